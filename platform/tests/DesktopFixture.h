// A headless desktop on the virtual clock for the desktop, menu and event tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/Menus.h"
#include "platform/Responder.h"

class HeadlessDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    DesktopOptions options;
    options.backend = "headless";
    options.width = 640;
    options.height = 480;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
    ClearAll_Menus();
    Reset_Responder();
  }
  void TearDown() override {
    InstallTrackingIdle_Desktop(nullptr);
    ClearAll_Menus();
    Close_Desktop();
    Reset_Responder();
  }

  static void Script(const char* text) {
    std::string error;
    ASSERT_TRUE(RunScript_Headless(text, error)) << error;
  }

  // The next event, skipping the activate and update events that window
  // changes bring along, unless asked for.
  static Event Next(bool all = false) {
    Event e;
    while (WaitEvent_Desktop(e, 10000)) {
      if (all || (e.kind != EventKind::Activate && e.kind != EventKind::Update)) return e;
      if (e.kind == EventKind::Update) {
        std::vector<Rect> area;
        AcceptUpdate_Desktop(e.window, area);
      }
    }
    return Event{};
  }

  // Takes every pending event, accepting updates, so a test starts quiet.
  static void Settle() {
    Event e;
    std::vector<Rect> area;
    while (WaitEvent_Desktop(e, 0)) {
      if (e.kind == EventKind::Update) AcceptUpdate_Desktop(e.window, area);
    }
  }

  static int32_t Window(Rect content, WindowFrame frame, const char* title, bool inFront = true) {
    WindowRequest request;
    request.content = content;
    request.frame = frame;
    request.title = title;
    request.inFront = inFront;
    return NewWindow_Desktop(request);
  }

  static void Paint(int32_t window, Pixel p) {
    Surface* s = ContentSurface_Desktop(window);
    ASSERT_NE(s, nullptr);
    FillRect_Surface(*s, s->Bounds(), p);
    ContentDrawn_Desktop(window, s->Bounds());
  }
};
