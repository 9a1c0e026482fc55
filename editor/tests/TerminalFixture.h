// A headless desktop with one program window and a terminal on it, on the
// virtual clock, with helpers that type keys, click cells and poll the
// terminal the way a window's event loop does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Buffer.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/EditState.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "platform/KeyMap.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

struct Delivered {
  EventCode code = 0;
  uint8_t character = 0;
  ModifierSet modifiers = 0;
};

class TerminalFixture : public testing::Test {
 public:
  void SetUp() override {
    DesktopOptions options;
    options.width = 1024;
    options.height = 768;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    gInBackground_MacEnv = false;
    Terminated_MacEnv = false;
    root = NewWindow(60, 40, 400, 640, "Terminal");
    ASSERT_NE(root, nullptr);
    window = GetMacWindow_ModWindow(root);
    t = Create_ANSITerm(false, root);
    ASSERT_NE(t, nullptr);
    Console_EditState = t;
    Settle();
  }
  void TearDown() override {
    Console_EditState = nullptr;
    for (TerminalHandle other : others) Close_ANSITerm(other);
    Close_ANSITerm(t);
    for (GraphicsWindow w : windows) Remove_ModWindow(w);
    Shutdown_Buffer();
    Close_Desktop();
  }

  GraphicsWindow NewWindow(int32_t top, int32_t left, int32_t bottom, int32_t right, const char* title,
                           int32_t defProc = 4) {
    WindowParameters p;
    p.top = int16_t(top);
    p.left = int16_t(left);
    p.bottom = int16_t(bottom);
    p.right = int16_t(right);
    p.font = 22;
    p.size = 12;
    GraphicsWindow w = Create_ModWindow(0, p, defProc, StrRef::FromC(title), true, true, true);
    if (w) windows.push_back(w);
    return w;
  }

  // Every pending event is taken, so that a test starts quiet.
  void Settle() {
    Delivered d;
    while (!InputExhausted_MacEnv() && Poll(d)) {
    }
    while (NextEvent_ANSITerm(t, d.code, d.character, d.modifiers)) {
    }
  }

  bool Poll(Delivered& d, TerminalHandle on = nullptr) {
    return NextEvent_ANSITerm(on ? on : t, d.code, d.character, d.modifiers);
  }

  // The events delivered until the input runs out (consumed ones included).
  std::vector<Delivered> Drain(TerminalHandle on = nullptr, int32_t limit = 200) {
    std::vector<Delivered> out;
    at = 0;
    Delivered d;
    while (limit-- > 0) {
      if (Poll(d, on))
        out.push_back(d);
      else if (InputExhausted_MacEnv() && !Button_Desktop())
        break;
    }
    return out;
  }

  static std::vector<EventCode> Codes(const std::vector<Delivered>& events) {
    std::vector<EventCode> codes;
    for (const Delivered& d : events) codes.push_back(d.code);
    return codes;
  }

  static void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(RunScript_Headless(text, error)) << error;
  }

  // Input is queued in time order: each event a millisecond after the last,
  // Wait adds a pause. Polling takes the queue; the next input starts anew.
  void Post(Event e) {
    e.when = Now_Desktop() + at;
    InjectEvent_Headless(e);
    at += 1;
  }
  void Wait(int64_t millis) { at += millis; }
  void Key(uint8_t keyCode, uint8_t character, uint16_t modifiers = 0) {
    Event e;
    e.kind = EventKind::KeyDown;
    e.keyCode = keyCode;
    e.character = character;
    e.modifiers = modifiers;
    Post(e);
  }
  void Type(std::string_view text) {
    for (char c : text) Key(KeyCodeOfCharacter_KeyMap(uint8_t(c)), uint8_t(c));
  }
  void Control(char letter) { Key(KeyCodeOfCharacter_KeyMap(uint8_t(letter)), uint8_t(letter & 0x1F), kControlKey); }
  void Return() { Key(0x24, 13); }
  void Mouse(EventKind kind, EventPoint where) {
    Event e;
    e.kind = kind;
    e.where = where;
    Post(e);
  }
  void Click(EventPoint where) {
    Mouse(EventKind::MouseDown, where);
    Mouse(EventKind::MouseUp, where);
  }

  // Global position of the middle of a cell (rows and columns from 1).
  EventPoint CellPoint(int32_t row, int32_t column) const {
    Rect content;
    ContentRect_Desktop(window, content);
    return {content.left + t->textLeft + (column - 1) * t->charWidth + t->charWidth / 2,
            content.top + t->textTop + (row - 1) * t->lineHeight + t->lineHeight / 2};
  }

  std::string Row(int32_t row) const { return RowText_ANSITerm(t, row); }

  GraphicsWindow root = nullptr;
  int32_t window = 0;
  TerminalHandle t = nullptr;
  std::vector<GraphicsWindow> windows;
  std::vector<TerminalHandle> others;
  int64_t at = 0;
};
