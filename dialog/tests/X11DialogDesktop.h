// The start and end of a dialog test on the X11 backend, shared by the tests
// that drive dialogs with real X input so that both bring up and tear down
// the same modules in the same order.
#pragma once

#include <gtest/gtest.h>

#include "base/Buffer.h"
#include "dialog/tests/ToolkitStart.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "platform/Desktop.h"
#include "platform/Menus.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

// Opens a 640x480 desktop on the X11 backend (the display must already be
// chosen) and starts what a dialog needs, ending with the dialog loop started
// under `hooks`. A failed step is a fatal failure: callers check
// HasFatalFailure() before going on.
inline void OpenDesktop_X11DialogTest(const Hooks_ModDialog& hooks) {
  DesktopOptions options;
  options.backend = "x11";
  options.width = 640;
  options.height = 480;
  ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
  ClearAll_Menus();
  InitModule_Buffer();
  StartToolkit_DialogTest(hooks);
}

// Undoes OpenDesktop_X11DialogTest.
inline void CloseDesktop_X11DialogTest() {
  ShutAllModules_ModDialogLoop();
  Shutdown_Buffer();
  ForgetAll_ModWindow();
  ClearAll_Menus();
  Close_Desktop();
}
