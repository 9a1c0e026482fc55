// What every dialog test starts once its desktop is open: graphics, the
// terminal layer, the line editor, neutral shell globals and the dialog loop
// under the given hooks. One sequence, so that headless, X11 and file-dialog
// tests bring the toolkit up alike. Call through ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include "dialog/DialogHooks.h"
#include "dialog/ModDialogLoop.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"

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
