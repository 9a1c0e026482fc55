// A headless desktop with the shell console and one text buffer of 60
// lines, drawn through the real terminals, and helpers that post mouse events
// and run the editor on them; the screen is checked through the terminals'
// cells.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/EditBuffers.h"
#include "editor/EditDisplay.h"
#include "editor/EditKeys.h"
#include "editor/EditUtility.h"
#include "editor/Editor.h"
#include "platform/Desktop.h"
#include "platform/HeadlessBackend.h"
#include "shell/MacEnv.h"
#include "shell/Shell.h"

using TextLines = std::vector<std::string>;

// SetUp makes the shell's console window the editor's window, and TearDown clears the shell and
// editor globals that pointed at it.
class EditWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    DesktopOptions options;
    options.width = 1024;
    options.height = 768;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk);
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    // These globals persist across tests, so they are reset before the editor is initialised.
    gInBackground_MacEnv = false;
    Terminated_MacEnv = false;
    WindowParameters console{500, 20, 700, 600, 22, 10};
    RootWindow_Shell = Create_ModWindow(0, console, 4, StrRef("Console"), true, false, true);
    ASSERT_NE(RootWindow_Shell, nullptr);
    RootTerminal_Shell = Create_ANSITerm(false, RootWindow_Shell);
    ASSERT_NE(RootTerminal_Shell, nullptr);
    Initialize_Editor();
    Window_EditState = RootWindow_Shell;
    // The "/List" buffer gets five lines, "console 1" to "console 5".
    List_Shell = Create_Buffer("/List", BufferOrganization::Text);
    for (int i = 1; i <= 5; ++i) Append_BufferText(List_Shell, StrRef("console " + std::to_string(i)));
    text = Create_Buffer("/Notes", BufferOrganization::Text);
    // Sixty lines, more than the console shows at once, so scrolling can be exercised.
    for (int i = 1; i <= 60; ++i) Append_BufferText(text, StrRef("note line " + std::to_string(i)));
  }
  void TearDown() override {
    // Only tests that called OpenText have a window on the text to close.
    if (BufferWindowIsOpen_EditUtility(text)) CloseBufferWindow_EditUtility(text);
    Close_ANSITerm(static_cast<TerminalHandle>(RootTerminal_Shell));
    Remove_ModWindow(RootWindow_Shell);
    // Cleared after the window and terminal are gone, so no global keeps a handle to them into the
    // next test.
    RootTerminal_Shell = nullptr;
    List_Shell = nullptr;
    EditBuffer_EditState = nullptr;
    Console_EditState = nullptr;
    Window_EditState = nullptr;
    Shutdown_Buffer();
    Close_Desktop();
  }

  // Runs the editor on the queued input until it is used up.
  void RunEditor() {
    // At most 50 editor calls, so a loop that never reports kEvNone cannot hang the test; it
    // returns as soon as a call ends with kEvNone, the input being used up.
    for (int i = 0; i < 50; ++i) {
      EventCode code = 0;
      uint8_t character = 0;
      ModifierSet modifiers = 0;
      Edit_Editor(code, character, modifiers);
      if (code == kEvNone) return;
    }
  }

  void Post(Event e) {
    // Events are stamped one millisecond apart from now, so they are delivered in the order they
    // were posted.
    e.when = Now_Desktop() + at;
    InjectEvent_Headless(e);
    at += 1;
  }
  void Mouse(EventKind kind, EventPoint where, uint16_t modifiers = 0) {
    Event e;
    e.kind = kind;
    e.where = where;
    e.modifiers = modifiers;
    Post(e);
  }
  void Click(EventPoint where, int times = 1) {
    for (int i = 0; i < times; ++i) {
      Mouse(EventKind::MouseDown, where);
      Mouse(EventKind::MouseUp, where);
    }
  }
  // Middle of the cell, rows and columns from 1; with charWidth 7 and lineHeight 12, row 2 column
  // 3 lies 2*7+3 = 17 right and 12+6 = 18 down from the text origin.
  EventPoint CellPoint(TerminalHandle t, int32_t row, int32_t column) const {
    Rect content;
    ContentRect_Desktop(t->window, content);
    return {content.left + t->textLeft + (column - 1) * t->charWidth + t->charWidth / 2,
            content.top + t->textTop + (row - 1) * t->lineHeight + t->lineHeight / 2};
  }
  void OpenText() {
    ASSERT_TRUE(OpenBufferWindow_EditUtility(text, true));
    // The editor state is set up after the window exists, and RunEditor then consumes whatever
    // events opening produced.
    SetupBuffer_EditUtility(text, true, false, true);
    RunEditor();
  }
  // Every shown row equals the buffer's line (the message strip aside).
  void ExpectRowsShowText() const {
    for (int32_t row = 1; row <= WindowHeight_EditState; ++row) {
      // Row 1 shows FirstLine_EditState, so row r shows line FirstLine_EditState + r - 1.
      const int32_t line = FirstLine_EditState + row - 1;
      EXPECT_EQ(RowText_ANSITerm(Console_EditState, row), LineText_EditUtility(line)) << "row " << row;
    }
  }

  TextBuffer text = nullptr;
  // Delay in milliseconds added to the next posted event; it only grows.
  int64_t at = 0;
};
