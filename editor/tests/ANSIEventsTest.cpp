/*
 * Tests the ANSI event layer: the table-driven translation of one key event into an event code and
 * character, then, through the terminal fixture, the delivery of clicks, drags, keys, updates,
 * menu shortcuts, quit requests and window actions as sequences of codes. The fixture injects
 * input with Key, Type, Click, Mouse and Script, and Drain collects what the terminal delivers,
 * which Codes reduces to a list of codes. Several tests change module globals such as the
 * keypad-mode switch, the quit procedure or the shell hooks, and restore them before ending so
 * that later tests start from the defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/ANSIEvents.h"
#include "editor/tests/TerminalFixture.h"
#include "platform/Menus.h"

namespace {

using CodeList = std::vector<EventCode>;

// One table row: the platform key code, the character reported with it, the platform modifier bits
// and the keypad mode going in, then the expected event code and character. Every row with a code
// other than 2 expects the character 0.
struct KeyCase {
  uint8_t keyCode;
  uint8_t character;
  uint16_t modifiers;
  bool application;
  EventCode code;
  uint8_t out;
};

class TranslateTest : public testing::TestWithParam<KeyCase> {};

TEST_P(TranslateTest, KeyBecomesCodeAndCharacter) {
  const KeyCase& k = GetParam();
  Event e;
  e.kind = EventKind::KeyDown;
  e.keyCode = k.keyCode;
  e.character = k.character;
  e.modifiers = k.modifiers;
  // Both outputs start at 99, so a translation that leaves either one untouched fails the
  // comparison instead of passing on a zero.
  EventCode code = 99;
  uint8_t character = 99;
  TranslateCharacterCode_ANSIEvents(e, k.application, code, character);
  // Cast to int so a failure prints numbers rather than raw bytes.
  EXPECT_EQ(int(code), int(k.code));
  EXPECT_EQ(int(character), int(k.out));
}

// Worked pairs: keypad key 0x57 gives 12 in application mode but code 2 with '5' in numeric mode.
// Key 0x41 with ',' gives '.' in numeric mode. Control with the digits 1, 3 and 0 gives 25, 27 and
// 34, the ends of a run of ten codes. Key 0x33 gives 46 plain but 47 with Command, the same code
// as key 0x75.
INSTANTIATE_TEST_SUITE_P(
    Table, TranslateTest,
    testing::Values(
        // plain characters, escape, delete keys, arrows by key and by character
        KeyCase{0x00, 'a', 0, true, 2, 'a'}, KeyCase{0x35, 27, 0, true, 2, 27}, KeyCase{0x33, 8, 0, true, 46, 0},
        KeyCase{0x75, 127, 0, true, 47, 0}, KeyCase{0x7B, 28, 0, true, 5, 0}, KeyCase{0x7C, 29, 0, true, 6, 0},
        KeyCase{0x7D, 31, 0, true, 4, 0}, KeyCase{0x7E, 30, 0, true, 3, 0}, KeyCase{0x0A, 30, 0, true, 3, 0},
        KeyCase{0x24, 13, 0, true, 2, 13}, KeyCase{0x30, 9, 0, true, 2, 9},
        // enter: the main enter key always 17, the keypad enter by mode
        KeyCase{0x34, 3, 0, false, 17, 0}, KeyCase{0x4C, 3, 0, true, 17, 0}, KeyCase{0x4C, 3, 0, false, 2, 13},
        // keypad: application mode gives codes, numeric mode the characters
        KeyCase{0x57, '5', 0, true, 12, 0}, KeyCase{0x57, '5', 0, false, 2, '5'}, KeyCase{0x52, '0', 0, true, 7, 0},
        KeyCase{0x5B, '8', 0, true, 15, 0}, KeyCase{0x5C, '9', 0, true, 16, 0}, KeyCase{0x41, '.', 0, true, 20, 0},
        KeyCase{0x41, ',', 0, false, 2, '.'}, KeyCase{0x4E, '-', 0, true, 18, 0}, KeyCase{0x45, '+', 0, true, 19, 0},
        KeyCase{0x47, 27, 0, true, 21, 0}, KeyCase{0x51, '=', 0, true, 22, 0}, KeyCase{0x4B, '/', 0, true, 23, 0},
        KeyCase{0x43, '*', 0, true, 24, 0}, KeyCase{0x43, '*', 0, false, 2, '*'},
        // function and navigation keys
        KeyCase{0x7A, 16, 0, true, 25, 0}, KeyCase{0x60, 16, 0, true, 29, 0}, KeyCase{0x6D, 16, 0, true, 34, 0},
        KeyCase{0x71, 16, 0, true, 39, 0}, KeyCase{0x73, 1, 0, true, 40, 0}, KeyCase{0x77, 4, 0, true, 41, 0},
        KeyCase{0x74, 11, 0, true, 42, 0}, KeyCase{0x79, 12, 0, true, 43, 0}, KeyCase{0x72, 5, 0, true, 44, 0},
        // Control+digit are the first ten function keys; Control+letter a character
        KeyCase{0x14, '3', kControlKey, true, 27, 0}, KeyCase{0x12, '1', kControlKey, true, 25, 0},
        KeyCase{0x1D, '0', kControlKey, true, 34, 0}, KeyCase{0x04, 8, kControlKey, true, 2, 8},
        // Command: shortcuts are menu events, some keys keep a meaning
        KeyCase{0x0C, 'q', kCommandKey, true, 61, 0}, KeyCase{0x7B, 28, kCommandKey, true, 5, 0},
        KeyCase{0x7E, 30, kCommandKey, true, 3, 0}, KeyCase{0x33, 8, kCommandKey, true, 47, 0},
        KeyCase{0x2C, '/', kCommandKey, true, 44, 0}, KeyCase{0x2C, '?', kCommandKey | kShiftKey, true, 44, 0}));

class ANSIEventsTest : public TerminalFixture {
 protected:
  // Waits first, so waitMillis is the gap since the previous click, which decides whether this
  // click pairs with it. dh and dv shift the click in pixels away from the cell's point.
  void ClickCell(int32_t row, int32_t column, int32_t dh = 0, int32_t dv = 0, int32_t waitMillis = 100) {
    const EventPoint p = CellPoint(row, column);
    Wait(waitMillis);
    Click({p.h + dh, p.v + dv});
  }
};

// Four clicks 100 ms apart on one cell give 48, 49, 50 and then 48 again, so the count stops at
// three and restarts. The mouse cell reported afterwards is the clicked one.
TEST_F(ANSIEventsTest, ClicksCountUpToThreeAndStartAgain) {
  for (int i = 0; i < 4; ++i) ClickCell(3, 4);
  EXPECT_EQ(Codes(Drain()), (CodeList{48, 49, 50, 48}));
  int32_t row = 0, column = 0;
  GetMouseCUP_ANSITerm(t, row, column);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 4);
}

TEST_F(ANSIEventsTest, MultipleClicksNeedTheSameSpotAndTime) {
  struct Case {
    int32_t dh, dv, waitMillis;
    CodeList codes;
  };
  // Off by 4 pixels in both directions the second click is single, off by 2 and 3 it still pairs,
  // and in the same spot after 900 ms it is single again.
  const Case cases[] = {{4, 4, 100, {48, 48}}, {2, 3, 100, {48, 49}}, {0, 0, 900, {48, 48}}};
  for (const Case& c : cases) {
    // The 1000 ms wait keeps the first click of each case from pairing with the last click of the
    // case before.
    ClickCell(5, 5, 0, 0, 1000);
    ClickCell(5, 5, c.dh, c.dv, c.waitMillis);
    EXPECT_EQ(Codes(Drain()), c.codes) << c.dh << " " << c.dv << " " << c.waitMillis;
  }
}

// The typed key between two clicks 20 ms apart makes the second a fresh click 48 rather than 49.
TEST_F(ANSIEventsTest, AKeyBetweenClicksPreventsADoubleClick) {
  ClickCell(2, 2);
  Wait(20);
  Type("x");
  ClickCell(2, 2, 0, 0, 20);
  const std::vector<Delivered> events = Drain();
  EXPECT_EQ(Codes(events), (CodeList{48, 2, 48}));
  EXPECT_EQ(events[1].character, 'x');
}

// Platform modifier bits come back as kMod bits, for example kShiftKey | kOptionKey as kModShift |
// kModOption.
TEST_F(ANSIEventsTest, KeysCarryTheirModifiersAndUseTheTerminalsKeypadMode) {
  Key(0x57, '5');
  Key(0x00, 'A', kShiftKey);
  EXPECT_EQ(Codes(Drain()), (CodeList{12, 2}));
  DECKPNM_ANSITerm(t);
  Key(0x57, '5');
  Key(0x00, 'A', kShiftKey | kOptionKey);
  const std::vector<Delivered> events = Drain();
  ASSERT_EQ(Codes(events), (CodeList{2, 2}));
  EXPECT_EQ(events[0].character, '5');
  EXPECT_EQ(events[1].modifiers, kModShift | kModOption);
  DECKPAM_ANSITerm(t);
  // With this global off, keypad 5 gives a character event even though DECKPAM has just set
  // application mode, so the global overrides the terminal's mode.
  EnableApplicationMode_ANSITerm = false;
  Key(0x57, '5');
  EXPECT_EQ(Codes(Drain()), (CodeList{2}));
  EnableApplicationMode_ANSITerm = true;
}

// A click into a back window gives 55, then the click itself as 48, then 52 and 53 for the
// activation.
TEST_F(ANSIEventsTest, AClickIntoABackWindowIsReportedThenDeliveredAsAClick) {
  NewWindow(50, 30, 200, 300, "Front");
  Settle();
  ASSERT_NE(FrontWindow_Desktop(), window);
  ClickCell(8, 40);
  // The window's activation follows.
  EXPECT_EQ(Codes(Drain()), (CodeList{55, 48, 52, 53}));
  EXPECT_EQ(FrontWindow_Desktop(), window);

  NewWindow(50, 30, 200, 300, "Front again");
  Settle();
  // With the report turned off the click is not delivered as 48, but the window is still recorded
  // in FoundWindow_ANSIEvents.
  ReportFrontClick_ANSITerm = false;
  ClickCell(8, 40);
  EXPECT_EQ(Codes(Drain()), (CodeList{55, 52, 53}));
  EXPECT_EQ(FoundWindow_ANSIEvents, window);
}

int updates = 0;
void CountUpdate(TerminalHandle) { ++updates; }

// An invalidated area of the terminal's window runs the update procedure once, delivers 1 and
// marks the terminal changed.
TEST_F(ANSIEventsTest, UpdatesGoToTheTerminalOfTheirWindow) {
  updates = 0;
  SetEventProcs_ANSITerm(t, CountUpdate, nullptr, nullptr);
  InvalidateRect_Desktop(window, {0, 0, 10, 10});
  std::vector<Delivered> events = Drain();
  ASSERT_EQ(Codes(events), (CodeList{1}));
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(t->changed);

  // A window without a terminal: delivered as 54 with its window found.
  GraphicsWindow plain = NewWindow(420, 700, 600, 900, "Plain");
  const int32_t id = GetMacWindow_ModWindow(plain);
  Settle();
  // With the reference value cleared, the window is treated as one without a terminal.
  SetRefCon_Desktop(id, 0);
  InvalidateRect_Desktop(id, {0, 0, 10, 10});
  events = Drain();
  ASSERT_EQ(Codes(events), (CodeList{54}));
  EXPECT_EQ(events[0].character, 0);
  EXPECT_EQ(FoundWindow_ANSIEvents, id);
  EXPECT_EQ(ActiveWindow_ANSITerm(), id);
}

// A move of one pixel inside the pressed cell delivers nothing, while the move into another cell
// delivers a single 51, and the release leaves the mouse cell at row 6, column 9.
TEST_F(ANSIEventsTest, HoldingTheButtonDragsAcrossCells) {
  const EventPoint a = CellPoint(5, 5);
  const EventPoint b = CellPoint(6, 9);
  const EventPoint top = CellPoint(1, 9);
  Mouse(EventKind::MouseDown, a);
  Wait(100);
  Mouse(EventKind::MouseMoved, {a.h + 1, a.v + 1});
  Wait(100);
  Mouse(EventKind::MouseMoved, b);
  Wait(100);
  Mouse(EventKind::MouseUp, b);
  EXPECT_EQ(Codes(Drain()), (CodeList{48, 51}));
  int32_t row = 0, column = 0;
  GetMouseCUP_ANSITerm(t, row, column);
  EXPECT_EQ(row, 6);
  EXPECT_EQ(column, 9);

  // The pause keeps the next press from pairing with the earlier one as a double click.
  Wait(1000);
  Mouse(EventKind::MouseDown, top);
  Wait(100);
  Mouse(EventKind::MouseUp, top);
  // A press held on row 1 may give several 51 events after the 48, and the release ends the
  // dragging state.
  const CodeList codes = Codes(Drain());
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes[0], 48);
  for (size_t i = 1; i < codes.size(); ++i) EXPECT_EQ(codes[i], 51);
  EXPECT_FALSE(Dragging_ANSIEvents);
}

// ReadAgain puts the last event back exactly once: Poll sees it, it is delivered unchanged and
// nothing follows. Flush discards the next one that was put back and clears the last key code.
TEST_F(ANSIEventsTest, AnEventCanBeReadAgainOnce) {
  Type("k");
  Delivered first;
  ASSERT_EQ(Drain().size(), 1u);
  ReadAgain_ANSITerm(t);
  EXPECT_TRUE(Poll_ANSITerm(t));
  ASSERT_TRUE(Poll(first));
  EXPECT_EQ(first.code, 2);
  EXPECT_EQ(first.character, 'k');
  EXPECT_TRUE(Drain().empty());
  ReadAgain_ANSITerm(t);
  Flush_ANSITerm();
  EXPECT_FALSE(Poll_ANSITerm(t));
  EXPECT_EQ(LastKeyCode_ANSIBase, 0);
}

int32_t chosen = 0;

// Command+Q matches the item's 'Q' shortcut: the hook receives that item's menu result before 61
// is delivered with the Command modifier.
TEST_F(ANSIEventsTest, CommandKeysAndMenuClicksCarryOutTheMenuFirst) {
  chosen = 0;
  ShellHooks_ANSIEvents hooks{};
  hooks.menuCommand = [](int32_t result) { chosen = result; };
  InstallShellHooks_ANSIEvents(hooks);
  NewMenu_Menus(2, "File");
  InsertMenu_Menus(2, 0);
  AppendItem_Menus(2, "Quit");
  SetItemCommand_Menus(2, 1, 'Q');
  Key(0x0C, 'q', kCommandKey);
  const std::vector<Delivered> events = Drain();
  ASSERT_EQ(Codes(events), (CodeList{61}));
  EXPECT_EQ(events[0].modifiers, kModCommand);
  EXPECT_EQ(chosen, MenuResult_Menus(2, 1));
  // Empty hooks and cleared menus keep later tests free of this menu.
  InstallShellHooks_ANSIEvents({});
  ClearAll_Menus();
}

int quits = 0;
void CountQuit() { ++quits; }

// The request arrives between keys: the poll hands it to the quit procedure,
// delivers nothing for it and goes on with the keys behind it.
TEST_F(ANSIEventsTest, TheWindowSystemsQuitRequestRunsTheQuitProcedure) {
  const Proc_MacEnv saved = QuitProc_MacEnv;
  QuitProc_MacEnv = CountQuit;
  quits = 0;
  Script("key a\nquit\nkey b\n");
  const std::vector<Delivered> events = Drain();
  ASSERT_EQ(Codes(events), (CodeList{2, 2}));
  EXPECT_EQ(events[0].character, 'a');
  EXPECT_EQ(events[1].character, 'b');
  EXPECT_EQ(quits, 1);

  // Asking whether an event waits takes the request as well.
  Script("quit\n");
  // Even a poll that answers false runs the quit procedure for the waiting request.
  EXPECT_FALSE(Poll_ANSITerm(t));
  EXPECT_EQ(quits, 2);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(quits, 2);
  QuitProc_MacEnv = saved;
}

// A window waiting for its next key (the one-line editor, a help screen)
// gives up when the window system asks the program to end meanwhile.
TEST_F(ANSIEventsTest, WaitingForInputEndsAtTheQuitRequest) {
  // Terminate_MacEnv ends the wait at the request, so Input returns code 0 without reading the key
  // scripted after the further 5000 ms.
  const Proc_MacEnv saved = QuitProc_MacEnv;
  QuitProc_MacEnv = Terminate_MacEnv;
  Script("wait 100\nquit\nwait 5000\nkey z\n");
  EventCode code = 99;
  uint8_t character = 99;
  Input_ANSITerm(t, code, character);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_GT(Pending_Headless(), 0u) << "the key behind the request is still to come";
  // Reset so the terminated flag does not carry into later tests.
  Terminated_MacEnv = false;
  QuitProc_MacEnv = saved;
}

int resizes = 0;
// SetSize lets the terminal take the window's new size, which is what makes the row count grow.
void CountResize(TerminalHandle t) {
  ++resizes;
  SetSize_ANSITerm(t);
}

TEST_F(ANSIEventsTest, TitleBarGrowBoxAndCloseBoxOfAGrowableWindow) {
  resizes = 0;
  GraphicsWindow w = NewWindow(100, 100, 300, 400, "Grow", 8);
  TerminalHandle g = Create_ANSITerm(true, w);
  others.push_back(g);
  SetEventProcs_ANSITerm(g, nullptr, CountResize, nullptr);
  const int32_t id = GetMacWindow_ModWindow(w);
  Settle();
  Rect content;
  ContentRect_Desktop(id, content);
  // The title bar point lies 8 pixels above the content, and the drag moves it 30 pixels right, so
  // the content's left edge is expected at 130.
  const std::string title = std::to_string(content.left + 60) + " " + std::to_string(content.top - 8);
  const std::string moved = std::to_string(content.left + 90) + " " + std::to_string(content.top + 22);
  Script("drag " + title + " " + moved + "\n");
  EXPECT_EQ(Codes(Drain(g)), (CodeList{56}));
  ContentRect_Desktop(id, content);
  EXPECT_EQ(content.left, 130);

  const int32_t oldRows = g->rows;
  // The grow point lies 3 pixels inside the content's bottom-right corner and is dragged 100
  // pixels down and right.
  const std::string grow = std::to_string(content.right - 3) + " " + std::to_string(content.bottom - 3);
  const std::string grown = std::to_string(content.right + 97) + " " + std::to_string(content.bottom + 97);
  Script("drag " + grow + " " + grown + "\n");
  const CodeList codes = Codes(Drain(g));
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes[0], 1);  // the resize procedure took it
  EXPECT_EQ(resizes, 1);
  EXPECT_GT(g->rows, oldRows);

  // The close box point lies 12 pixels right of the content's left edge and 9 above its top, and
  // its click is delivered as 60.
  const std::string close = std::to_string(content.left + 12) + " " + std::to_string(content.top - 9);
  Script("click " + close + "\n");
  EXPECT_EQ(Codes(Drain(g)), (CodeList{60}));
}

}  // namespace

namespace {

// Input blocks through the 300 ms until the key arrives, then returns it with the cursor hidden
// again. With nothing more queued, a second call returns code 0.
TEST_F(ANSIEventsTest, InputWaitsForTheNextEventAndShowsTheCursor) {
  Wait(300);
  Type("q");
  EventCode code = 0;
  uint8_t character = 0;
  Input_ANSITerm(t, code, character);
  EXPECT_EQ(code, kEvCharacter);
  EXPECT_EQ(character, 'q');
  EXPECT_FALSE(t->cursorVisible);  // a delivered key removes it again
  Input_ANSITerm(t, code, character);  // nothing more will come
  EXPECT_EQ(code, 0);
}

}  // namespace
