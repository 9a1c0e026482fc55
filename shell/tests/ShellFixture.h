// A headless desktop on the virtual clock with a fresh buffer heap and empty
// menus, for the tests of the windows, menus, cursors, scroll bars and the
// start-up of the process.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Buffer.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/Menus.h"
#include "platform/Responder.h"
#include "shell/Graphics.h"
#include "shell/ModMenus.h"
#include "shell/ModWindow.h"
#include "shell/Shell.h"

class ShellDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    DesktopOptions options;
    options.backend = "headless";
    ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
    ClearAll_Menus();
    Reset_Responder();
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    InitModule_ModMenus();
  }
  void TearDown() override {
    InstallTrackingIdle_Desktop(nullptr);
    ForgetConsole_Shell();
    Shutdown_Buffer();
    ForgetAll_ModWindow();
    ClearAll_Menus();
    Close_Desktop();
    Reset_Responder();
  }

  static void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(RunScript_Headless(text, error)) << error;
  }

  // Takes every pending event, accepting updates.
  static void Settle() {
    Event e;
    std::vector<Rect> area;
    while (WaitEvent_Desktop(e, 0)) {
      if (e.kind == EventKind::Update) AcceptUpdate_Desktop(e.window, area);
    }
  }

  // Whether a modal question of the template showing the text was asked.
  static bool Asked(int32_t templateId, const std::string& text) {
    for (const ModalQuestion& q : Asked_Responder()) {
      if (q.templateId != templateId) continue;
      for (const std::string& t : q.texts) {
        if (t == text) return true;
      }
    }
    return false;
  }

  static WindowParameters Params(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t font = 22,
                                 int16_t size = 12) {
    WindowParameters p;
    p.top = top;
    p.left = left;
    p.bottom = bottom;
    p.right = right;
    p.font = font;
    p.size = size;
    return p;
  }

  static Rect Content(GraphicsWindow w) {
    Rect r;
    ContentRect_Desktop(GetMacWindow_ModWindow(w), r);
    return r;
  }
};
