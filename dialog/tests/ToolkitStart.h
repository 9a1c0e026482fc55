// What every dialog test starts once its desktop is open: graphics, the
// terminal layer, the line editor, neutral shell globals and the dialog loop
// under the given hooks. One sequence, so that headless, X11 and file-dialog
// tests bring the toolkit up alike. Call through ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/TermIO.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/EditState.h"
#include "editor/LineEditor.h"
#include "shell/Graphics.h"
#include "platform/Desktop.h"
#include "platform/Menus.h"
#include "platform/Responder.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

inline void StartToolkit_DialogTest(const Hooks_ModDialog& hooks) {
  ASSERT_TRUE(Initialize_Graphics());
  ASSERT_TRUE(Initialize_ANSITerm());
  Reset_ANSIEvents();
  InitModule_LineEditor();
  gInBackground_MacEnv = false;
  Terminated_MacEnv = false;
  CombinedNames_MacEnv = false;
  ScreenFactor_MacEnv = 1.0;
  FontFactor_MacEnv = 1.0;
  InstallHooks_ModDialog(hooks);
  InitAllModules_ModDialogLoop();
}

// The headless desk a toolkit test stands on: a desktop of the given size,
// menus and answers cleared, and the notebook's buffers (its text list is
// answered in `list`). The toolkit itself is started by the caller, which
// may start modules of its own first. Call through ASSERT_NO_FATAL_FAILURE.
inline void OpenDesk_DialogTest(int32_t width, int32_t height, BufferHandle& list) {
  DesktopOptions options;
  options.width = width;
  options.height = height;
  ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
  ClearAll_Menus();
  Reset_Responder();
  InitModule_Buffer();
  Create_Buffer("/Shell", BufferOrganization::Directory);
  list = Create_Buffer("/Shell/List", BufferOrganization::Text);
}

// Undoes StartToolkit_DialogTest and OpenDesk_DialogTest.
inline void CloseDesk_DialogTest() {
  ShutAllModules_ModDialogLoop();
  Console_EditState = nullptr;
  Flush_TermIO();
  Shutdown_Buffer();
  ForgetAll_ModWindow();
  ClearAll_Menus();
  Close_Desktop();
  Reset_Responder();
  Terminated_MacEnv = false;
}

// The notebook's lines so far.
inline std::vector<std::string> NotebookLines_DialogTest(BufferHandle list) {
  Flush_TermIO();
  std::vector<std::string> lines;
  for (int32_t n = 1; n <= RecordCount_BufferText(list); ++n) {
    char line[256] = {};
    Get_BufferText(list, n, line);
    lines.emplace_back(line);
  }
  return lines;
}
