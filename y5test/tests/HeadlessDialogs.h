// The headless desktop with the alerts and dialogs the self-test and the
// calibration ask their questions in, for fixtures whose code asks the user.
#pragma once

#include <gtest/gtest.h>

#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"

namespace y5test {

inline void OpenHeadlessDialogs() {
  DesktopOptions options;
  options.backend = "headless";
  ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
  Reset_Responder();
  ASSERT_TRUE(Initialize_Graphics());
  InitModule_DialogUtils();
}

}  // namespace y5test
