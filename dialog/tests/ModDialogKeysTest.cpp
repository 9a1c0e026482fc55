// Key names and event-log descriptions against the vocabulary tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dialog/DialogHooks.h"
#include "dialog/ModDialogKeys.h"
#include "dialog/ModDialogLoop.h"

namespace {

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
  char text[40] = "stale";
  EXPECT_EQ(KeyToString_ModDialogUt(c.code, c.character, c.modifiers, text), c.answer);
  EXPECT_STREQ(text, c.name);
}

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
  ASSERT_TRUE(KeyToString_ModDialogUt(kEvCharacter, 'x', 31, text));
  EXPECT_STREQ(text, "sh-com-cap-op-ctr-x");
}

TEST(KeyNames, ANameIsCutAtTheArrayEnd) {
  char text[6] = {};
  ASSERT_TRUE(KeyToString_ModDialogUt(kEvPageDown, 0, kModCommand | kModShift, text));
  EXPECT_STREQ(text, "sh-co");
}

TerminalHandle FakeNotebook() { return reinterpret_cast<TerminalHandle>(0x1000); }

class EventDescriptionTest : public testing::Test {
 protected:
  void TearDown() override {
    InstallHooks_ModDialog(Hooks_ModDialog{});
    ActiveTerminal_5 = nullptr;
    ActiveDialogPtr_6 = nullptr;
  }
  static std::string Describe(EventCode code, uint8_t character, ModifierSet modifiers) {
    char text[100] = {};
    DecodeKey_ModDialogTools(code, character, modifiers, text);
    return text;
  }
};

TEST_F(EventDescriptionTest, Table) {
  EXPECT_EQ(Describe(kEvCharacter, 'q', kModCommand | kModControl), "KeyCharacter  :   q command control");
  EXPECT_EQ(Describe(kEvEnter, 0, kModShift), "Key:  17,   Char:  0 shift");
  EXPECT_EQ(Describe(kEvSuspendResume, 1, 0), "KeyOSEvent    :     1");
  EXPECT_EQ(Describe(kEvShown, 7, kModOption), "Key:  59,   Char:  7 option");
  EXPECT_EQ(Describe(kEvMenu, 0, 0), "Key:  61,   Char:  0");
  EXPECT_EQ(Describe(200, 255, kModCapsLock), "Key: 200,   Char:255 caps");
  EXPECT_EQ(Describe(kEvNone, 'x', kModShift), "");
  EXPECT_EQ(Describe(kEvConsumed, 'x', kModShift), "");
}

TEST_F(EventDescriptionTest, WindowEventsNameTheActiveWindow) {
  Hooks_ModDialog hooks{};
  hooks.notebookTerminal = FakeNotebook;
  InstallHooks_ModDialog(hooks);
  ActiveTerminal_5 = FakeNotebook();
  EXPECT_EQ(Describe(kEvDoubleClick, 0, 0), "KeyDoubleMouse:     0   Notebook");

  DialogRecord dialog;
  std::snprintf(dialog.Name, sizeof dialog.Name, "Oscilloscope");
  dialog.Terminal = reinterpret_cast<TerminalHandle>(0x2000);
  ActiveDialogPtr_6 = &dialog;
  ActiveTerminal_5 = dialog.Terminal;
  EXPECT_EQ(Describe(kEvDrag, 3, kModOption), "KeyMouseStillDown:  3   Oscilloscope option");
  EXPECT_EQ(Describe(kEvClose, 0, 0), "KeyWindowClose:     0   Oscilloscope");

  ActiveDialogPtr_6 = nullptr;
  ActiveTerminal_5 = nullptr;
  EXPECT_EQ(Describe(kEvUpdate, 0, 0), "KeyUpdate     :     0   wind:       0");
}

TEST_F(EventDescriptionTest, TextThatDoesNotFitIsCut) {
  char text[12] = "ab";
  DecodeKey_ModDialogTools(kEvCharacter, 'x', kModShift, text);
  EXPECT_STREQ(text, "abKeyCharac");
}

}  // namespace
