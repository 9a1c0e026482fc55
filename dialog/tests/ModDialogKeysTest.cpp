// Key names and event-log descriptions against the vocabulary tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dialog/DialogHooks.h"
#include "dialog/ModDialogKeys.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/tests/DialogFixture.h"
#include "shell/Logo.h"

namespace {

// One row of the name table: the event code, character and modifiers fed in, and the expected text
// and return value.
struct NameCase {
  EventCode code;
  uint8_t character;
  ModifierSet modifiers;
  const char* name;
  bool answer;
};

class KeyNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(KeyNameTest, ShortName) {
  const NameCase& c = GetParam();
  // Filled with "stale" so that rows returning false also show that the function writes an empty
  // string.
  char text[40] = "stale";
  EXPECT_EQ(KeyToString_ModDialogUt(c.code, c.character, c.modifiers, text), c.answer);
  EXPECT_STREQ(text, c.name);
}

// A lower-case letter with shift keeps the sh- prefix, while 'A' with shift is just "A".
// Characters 1 to 31 are named ctr- plus the character 64 higher (1 gives A, 26 gives Z, 31 gives
// _), and a control modifier adds no second prefix. Code 12 names keypad 5 and code 29 names F5.
// Consumed, empty and mouse events give false and an empty name.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyNameTest,
    testing::Values(NameCase{kEvCharacter, 'a', kModShift, "sh-a", true},
                    NameCase{kEvCharacter, 'A', kModShift, "A", true},
                    NameCase{kEvCharacter, 1, kModControl, "ctr-A", true},
                    NameCase{kEvCharacter, 1, 0, "ctr-A", true},
                    NameCase{kEvCharacter, 26, 0, "ctr-Z", true},
                    NameCase{kEvCharacter, 28, 0, "ctr-\\", true},
                    NameCase{kEvCharacter, 31, kModShift, "sh-ctr-_", true},
                    NameCase{29, 0, kModCommand | kModOption, "com-op-F5", true},
                    NameCase{kEvCharacter, 0, kModCommand, "com-", true},
                    NameCase{kEvCharacter, 13, 0, "return", true},
                    NameCase{kEvCharacter, 27, 0, "esc", true},
                    NameCase{kEvCharacter, 32, kModOption, "op-space", true},
                    NameCase{kEvCharacter, 0xB5, 0, "\xB5", true},
                    NameCase{kEvLeft, 0, kModShift, "sh-left", true},
                    NameCase{kEvUp, 0, kModCapsLock, "cap-up", true},
                    NameCase{12, 0, 0, "nu 5", true},
                    NameCase{kEvEnter, 0, 0, "enter", true},
                    NameCase{kEvKeypadMinus, 0, 0, "nu -", true},
                    NameCase{kEvKeypadPlus, 0, 0, "nu +", true},
                    NameCase{kEvKeypadPoint, 0, 0, "nu .", true},
                    NameCase{kEvKeypadClear, 0, 0, "clear", true},
                    NameCase{kEvKeypadEquals, 0, 0, "nu =", true},
                    NameCase{kEvKeypadDivide, 0, 0, "nu /", true},
                    NameCase{kEvKeypadMultiply, 0, 0, "nu *", true},
                    NameCase{kEvF15, 0, kModControl, "ctr-F15", true},
                    NameCase{kEvHome, 0, 0, "home", true},
                    NameCase{kEvEnd, 0, 0, "end", true},
                    NameCase{kEvPageUp, 0, 0, "p-up", true},
                    NameCase{kEvPageDown, 0, 0, "p-down", true},
                    NameCase{kEvHelp, 0, 0, "help", true},
                    NameCase{kEvInsert, 0, 0, "ins", true},
                    NameCase{kEvDelete, 0, 0, "backspace", true},
                    NameCase{kEvForwardDelete, 0, kModShift | kModCommand, "sh-com-delete", true},
                    NameCase{kEvConsumed, 'x', kModCommand, "", false},
                    NameCase{kEvNone, 0, 0, "", false},
                    NameCase{kEvMouseDown, 0, kModShift, "", false}));

TEST(KeyNames, ModifierPrefixesComeInTheirFixedOrder) {
  char text[40] = {};
  // Modifier set 31 gives every prefix, in the order shift, command, caps lock, option, control.
  ASSERT_TRUE(KeyToString_ModDialogUt(kEvCharacter, 'x', 31, text));
  EXPECT_STREQ(text, "sh-com-cap-op-ctr-x");
}

TEST(KeyNames, ANameIsCutAtTheArrayEnd) {
  char text[6] = {};
  // "sh-com-p-down" in a 6-byte array keeps its first 5 characters plus the terminator.
  ASSERT_TRUE(KeyToString_ModDialogUt(kEvPageDown, 0, kModCommand | kModShift, text));
  EXPECT_STREQ(text, "sh-co");
}

class EventDescriptionTest : public testing::Test {
 protected:
  // Resets the installed hooks and the active terminal and dialog globals, so later tests start
  // without them.
  void TearDown() override {
    InstallHooks_ModDialog(Hooks_ModDialog{});
    ActiveTerminal_5 = nullptr;
    ActiveDialogPtr_6 = nullptr;
  }
  static std::string Describe(EventCode code, uint8_t character, ModifierSet modifiers) {
    // Zeroed first because DecodeKey_ModDialogTools appends to what the array already holds.
    char text[100] = {};
    DecodeKey_ModDialogTools(code, character, modifiers, text);
    return text;
  }
};

TEST_F(EventDescriptionTest, Table) {
  // Character events print the character, then one word per modifier. Other codes print the code
  // and character right-aligned three wide, and suspend/resume has its own label.
  EXPECT_EQ(Describe(kEvCharacter, 'q', kModCommand | kModControl), "KeyCharacter  :   q command control");
  EXPECT_EQ(Describe(kEvEnter, 0, kModShift), "Key:  17,   Char:  0 shift");
  EXPECT_EQ(Describe(kEvSuspendResume, 1, 0), "KeyOSEvent    :     1");
  EXPECT_EQ(Describe(kEvShown, 7, kModOption), "Key:  59,   Char:  7 option");
  EXPECT_EQ(Describe(kEvMenu, 0, 0), "Key:  61,   Char:  0");
  EXPECT_EQ(Describe(200, 255, kModCapsLock), "Key: 200,   Char:255 caps");
  // No-event and consumed codes add nothing.
  EXPECT_EQ(Describe(kEvNone, 'x', kModShift), "");
  EXPECT_EQ(Describe(kEvConsumed, 'x', kModShift), "");
}

TEST_F(EventDescriptionTest, TextThatDoesNotFitIsCut) {
  char text[12] = "ab";
  DecodeKey_ModDialogTools(kEvCharacter, 'x', kModShift, text);
  // The 12-byte array already holds "ab", so 9 more characters fit before the terminator.
  EXPECT_STREQ(text, "abKeyCharac");
}

// A second dialog with two item slots, opened behind the demo so that events can be aimed at a
// window that is not active.
DialogRecord gBack;
DialogItemPtr gBackItems[2];
TerminalHandle gNotebook = nullptr;

// The fill routine passed to Initialize_ModDialog; it makes item 1 a button titled "Low".
void FillBack() { FillTextField_ModDialogUt(gBack, 1, ItemKind::Button, "Low", false, "Low", 10, 30, 60, 20); }

// The event log of the main loop names the window each event is for, which
// is not always the active one.
class EventLogTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    OpenDemo();
    ClearRecord_ModDialogUt(gBack);
    ASSERT_TRUE(InitializeRecord_ModDialogUt(gBack, gBackItems, false, false, "Back", "Back", 3, 12, 1, 600, 500, 150,
                                             100, 0));
    ASSERT_TRUE(Initialize_ModDialog(gBack, 0, FillBack, nullptr, false, true, false, true, false, "B"));
    // Brings the demo to front so that Back is the dialog behind it.
    BringToFront_ModDialog(&demo::Dialog);
    // Pending events from opening both dialogs are run before the log hook is installed.
    RunLoop();
    Hooks_ModDialog hooks = InstalledHooks_ModDialog();
    hooks.writeKey = WriteKey_ModDialogTools;
    InstallHooks_ModDialog(hooks);
    // Turns the event log on; its lines are read back through NotebookLines.
    DoProtocol_2 = true;
  }
  void TearDown() override {
    DoProtocol_2 = false;
    // The logo pointer and the notebook are globals, so they are cleared here for the next test.
    LogoWindowPtr_MacEnv = 0;
    if (gNotebook) Close_ANSITerm(gNotebook);
    gNotebook = nullptr;
    DialogFixture::TearDown();
  }
  // The event-log lines written since the last call.
  std::vector<std::string> Logged() {
    std::vector<std::string> lines = NotebookLines();
    // The min handles the case of fewer lines than already seen, where the result is empty.
    std::vector<std::string> fresh(lines.begin() + std::min(seen, lines.size()), lines.end());
    seen = lines.size();
    return fresh;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::size_t seen = 0;
};

TEST_F(EventLogTest, NamesTheWindowOfTheEvent) {
  ASSERT_EQ(ActiveDialogPtr_6, &demo::Dialog);
  // Discards the lines logged so far, so that the checks see only what follows.
  Logged();
  // A redraw of the dialog behind the active one is logged under its name.
  InvalidateRect_Desktop(gBack.MacWindow, {0, 0, 40, 40});
  RunLoop();
  std::vector<std::string> lines = Logged();
  EXPECT_TRUE(Has(lines, "KeyUpdate     :     0   Back")) << testing::PrintToString(lines);
  EXPECT_FALSE(Has(lines, "KeyUpdate     :     0   Demo Dialog")) << testing::PrintToString(lines);

  // The start-up logo by its name, not its window number.
  WindowRequest request;
  request.content = {800, 600, 900, 680};
  // The logo window opens behind, and its update must be logged under the name Logo.
  request.inFront = false;
  LogoWindowPtr_MacEnv = NewWindow_Desktop(request);
  ASSERT_GT(LogoWindowPtr_MacEnv, 0);
  RunLoop();
  lines = Logged();
  EXPECT_TRUE(Has(lines, "KeyUpdate     :     0   Logo")) << testing::PrintToString(lines);
  DisposeWindow_Desktop(LogoWindowPtr_MacEnv);
  LogoWindowPtr_MacEnv = 0;

  // The notebook's window by its name.
  WindowParameters p;
  p.top = 400;
  p.left = 500;
  p.bottom = 500;
  p.right = 700;
  p.font = 22;
  p.size = 12;
  // A notebook window is made and wrapped in a terminal. The hook hands this terminal to the log,
  // so its update is named Notebook.
  GraphicsWindow window = Create_ModWindow(0, p, 4, StrRef("Notebook"), false, true, true);
  ASSERT_NE(window, nullptr);
  gNotebook = Create_ANSITerm(false, window);
  ASSERT_NE(gNotebook, nullptr);
  Hooks_ModDialog hooks = InstalledHooks_ModDialog();
  hooks.notebookTerminal = [] { return gNotebook; };
  InstallHooks_ModDialog(hooks);
  InvalidateRect_Desktop(GetMacWindow_ModWindow(window), {0, 0, 40, 40});
  RunLoop();
  lines = Logged();
  EXPECT_TRUE(Has(lines, "KeyUpdate     :     0   Notebook")) << testing::PrintToString(lines);
  // Redrawing the other windows leaves the demo as the active dialog.
  EXPECT_EQ(ActiveDialogPtr_6, &demo::Dialog);

  // A click into the dialog behind, logged before it becomes the active one.
  Click("B", "Low");
  RunLoop();
  lines = Logged();
  EXPECT_TRUE(Has(lines, "KeyWindow     :     0   Back")) << testing::PrintToString(lines);
  EXPECT_EQ(ActiveDialogPtr_6, &gBack);
}

}  // namespace
