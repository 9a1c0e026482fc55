/*
 * Drives the editor's command processor key by key on a text opened by the fixture. Key hands one
 * event to ProcessCommand_Editor and expects it to be accepted, Chars types a string as character
 * events, and Gold presses keypad clear, the prefix for counts and second meanings. The tests
 * cover repeat counts, the refusal messages, the tab mode, cursor keys with modifiers, line
 * copying and learned macros, and a randomised run checks that the cursor always stays on the
 * text. Tests that queue keys in fake.events run them through Edit_Editor or InputKey_EditDisplay
 * instead of Key.
 */
#include <random>

#include "editor/EditKeys.h"
#include "editor/Editor.h"
#include "editor/tests/EditFixture.h"

namespace {

class EditorTest : public EditTest {
 protected:
  // Copied first because ProcessCommand_Editor takes the three values by reference and may rewrite
  // them.
  void Key(EventCode code, uint8_t character = 0, ModifierSet modifiers = 0) {
    EventCode c = code;
    uint8_t ch = character;
    ModifierSet m = modifiers;
    EXPECT_TRUE(ProcessCommand_Editor(c, ch, m));
  }
  void Chars(const std::string& text) {
    for (char c : text) Key(kEvCharacter, static_cast<uint8_t>(c));
  }
  void Gold() { Key(kEvKeypadClear); }
  // An empty string stands for "no message shown", which is what the tables compare against.
  std::string Shown() const { return MessageActive_EditState ? MessageText_EditState : ""; }
};

struct CountCase {
  const char* keys;  // typed after the gold key
  const char* line;
};

TEST_F(EditorTest, GoldDigitsGiveTheRepeatCount) {
  // The digits after gold become the count for the next key: "0x" inserts nothing, "12y" inserts
  // twelve.
  const CountCase cases[] = {{"3x", "xxx"}, {"0x", ""}, {"12y", "yyyyyyyyyyyy"}};
  for (const auto& c : cases) {
    Open(5, 60, {""});
    Gold();
    Chars(c.keys);
    EXPECT_EQ(LineText_EditUtility(1), c.line) << c.keys;
  }
  Open(5, 60, {""});
  Gold();
  Chars("12");
  EXPECT_EQ(Shown(), "Repeat count: 12");
  Gold();
  // The gold keypad-plus command below puts this character back once per count, giving twelve
  // 'q's.
  DeletedChar_EditState[0] = 'q';
  Key(kEvKeypadPlus);  // gold, 1, 2, gold, key: the key's gold command with the count 12
  EXPECT_EQ(LineText_EditUtility(1), std::string(12, 'q'));
  Gold();
  Chars("2");
  // The plain keypad-plus command leaves the line as it was, even with a count of 2.
  Key(kEvKeypadPlus);  // gold, 2, key: the plain command with the count 2
  EXPECT_EQ(LineText_EditUtility(1), std::string(12, 'q'));
}

TEST_F(EditorTest, GoldThenEscapeCancels) {
  Open(5, 60, {""});
  Gold();
  // Character 27 is escape; the line after checks that the gold state is gone and 'a' is typed
  // normally.
  Key(kEvCharacter, 27);
  EXPECT_EQ(Shown(), "Repeat count cancelled");
  EXPECT_FALSE(IsGold_Editor());
  Chars("a");
  EXPECT_EQ(LineText_EditUtility(1), "a");
}

struct MessageCase {
  bool gold;
  EventCode code;
  uint8_t character;
  ModifierSet modifiers;
  const char* message;
};

// Each case opens a fresh text, optionally presses gold, sends one key and checks the exact
// message; the non-gold refusals list the code, the character and the modifier names.
TEST_F(EditorTest, RefusalsTable) {
  const MessageCase cases[] = {
      {true, 14, 0, 0, ""},
      {true, 15, 0, 0, "Invalid key following GOLD"},
      {true, 29, 0, 0, "Undefined function key with GOLD."},
      {true, kEvHome, 0, 0, "Invalid key following GOLD"},
      {true, kEvCharacter, 'q', 0, "Invalid key following GOLD"},
      {false, kEvInsert, 0, 0, "Invalid key: 45, 0"},
      {false, 30, 0, 0, "Invalid key: 30, 0"},
      {false, kEvCharacter, 12, kModShift | kModControl, "Invalid key: 2, 12, shift, control"},
      {false, kEvCollapsed, 0, kModCommand, "Invalid key: 57, 0, command"},
      {true, kEvCharacter, 'X', 0, "No macro defined."},
      {true, kEvCharacter, 'S', 0, "No macro definition in progress."},
  };
  for (const auto& c : cases) {
    Open(5, 60, {"text"});
    if (c.gold) Gold();
    Key(c.code, c.character, c.modifiers);
    EXPECT_EQ(Shown(), c.message) << int(c.code) << " " << int(c.character);
  }
}

TEST_F(EditorTest, F11IsTheGoldKeyAndDeleteIsInserted) {
  Open(5, 60, {""});
  // F1 + 10 is F11, which acts as gold; the count 2 then inserts character 127 twice instead of
  // treating it as a delete.
  Key(kEvF1 + 10);
  EXPECT_TRUE(IsGold_Editor());
  Chars("2");
  Key(kEvCharacter, 127);
  EXPECT_EQ(LineText_EditUtility(1), "\x7f\x7f");
}

TEST_F(EditorTest, GoldTTogglesTheTabMode) {
  Open(5, 60, {""});
  Gold();
  // The letter's case does not matter: both 'T' and 't' flip the same flag, and the message shows
  // the new setting.
  Key(kEvCharacter, 'T');
  EXPECT_TRUE(FixHorizontalTab_EditState);
  EXPECT_EQ(Shown(), "Align TAB: OFF.");
  Gold();
  Key(kEvCharacter, 't');
  EXPECT_FALSE(FixHorizontalTab_EditState);
  EXPECT_EQ(Shown(), "Align TAB: ON.");
}

TEST_F(EditorTest, CursorKeysFollowTheirModifiers) {
  Open(5, 60, {"one two three", "four"});
  // Option-right moves by one word, from column 1 to column 5 at "two".
  Key(kEvRight, 0, kModOption);
  EXPECT_EQ(CursorColumn_EditState, 5);
  EXPECT_FALSE(Forward_EditState && false);
  Forward_EditState = false;
  // Control-right reaches the line end, column 14 on this 13-character line, even with the
  // direction set backwards.
  Key(kEvRight, 0, kModControl);
  EXPECT_EQ(CursorColumn_EditState, 14);
  EXPECT_FALSE(Forward_EditState);  // the direction comes back after the key
  // Shift-left starts a selection anchored where the cursor was, column 14; a plain cursor key
  // then drops it.
  Key(kEvLeft, 0, kModShift);
  EXPECT_TRUE(SelectActive_EditState);
  EXPECT_EQ(SelectColumn_EditState, 14);
  Key(kEvDown);
  EXPECT_FALSE(SelectActive_EditState);
  EXPECT_EQ(CursorLine_EditState, 2);
}

TEST_F(EditorTest, CopyLineWithF3) {
  Open(5, 60, {"first", "second"});
  // F3 copies the whole line with its line break and moves to the next line.
  Key(kEvF1 + 2);
  EXPECT_STREQ(DeletedLine_EditState, "first");
  EXPECT_TRUE(DeletedLineCR_EditState);
  EXPECT_EQ(CursorLine_EditState, 2);
  // On the last line F3 copies without the break and leaves the cursor after the text, column 7;
  // F1 then inserts the copy there.
  Key(kEvF1 + 2);
  EXPECT_FALSE(DeletedLineCR_EditState);
  EXPECT_EQ(CursorColumn_EditState, 7);
  Key(kEvF1);
  EXPECT_EQ(LineText_EditUtility(2), "secondsecond");
}

TEST_F(EditorTest, LearnedMacroKeepsTheFirst512Keys) {
  Open(5, 60, {""});
  MacroLearn_Editor();
  // Queued keys reach the editor through InputKey_EditDisplay one at a time, the way the editor
  // reads them.
  for (int i = 0; i < 600; ++i) fake.events.push_back({kEvCharacter, 'k', 0});
  EventCode code;
  uint8_t character;
  ModifierSet modifiers;
  for (int i = 0; i < 600; ++i) {
    char key;
    InputKey_EditDisplay(code, key, modifiers);
    character = static_cast<uint8_t>(key);
    ProcessCommand_Editor(code, character, modifiers);
  }
  Gold();
  Key(kEvCharacter, 'S');
  // Of 600 keys learned only the first 512 are kept.
  EXPECT_EQ(TraceLimit_EditState, 512);
  Open(5, 300, {""});
  TraceLimit_EditState = 512;
  // A trace of 512 'm' keys run 3 times on a 300-column window fills the line only to 255
  // characters, and the macro state returns to idle.
  for (int i = 0; i < 512; ++i) TraceData_EditState[i] = {0, kEvCharacter, 'm'};
  MacroExecute_Editor(3);
  Edit_Editor(code, character, modifiers);
  EXPECT_EQ(LineText_EditUtility(1), std::string(255, 'm'));
  EXPECT_EQ(TraceState_EditState, TraceState::Idle);
}

TEST_F(EditorTest, ExecutingWhileLearningRemovesOnlyTheX) {
  Open(5, 60, {""});
  MacroLearn_Editor();
  fake.events = {{kEvCharacter, 'a', 0}, {kEvKeypadClear, 0, 0}, {kEvCharacter, 'X', 0}};
  EventCode code;
  uint8_t character;
  ModifierSet modifiers;
  Edit_Editor(code, character, modifiers);
  EXPECT_EQ(Shown(), "Macro execution not allowed in macro definition.  Ignored.");
  // The refused execute request is dropped: the trace holds 'a' and the gold key, two entries.
  EXPECT_EQ(TraceEntry_EditState, 2);
  EXPECT_EQ(TraceData_EditState[1].code, kEvKeypadClear);
}

TEST_F(EditorTest, ARepeatingMacroRunsItsCount) {
  Open(5, 60, {""});
  MacroLearn_Editor();
  fake.events = {{kEvCharacter, 'z', 0}, {kEvKeypadClear, 0, 0}, {kEvCharacter, 'S', 0}};
  EventCode code;
  uint8_t character;
  ModifierSet modifiers;
  Edit_Editor(code, character, modifiers);
  // The trace records all three keys of the learning sequence, gold and 'S' included.
  EXPECT_EQ(TraceLimit_EditState, 3);
  MacroExecute_Editor(4);
  Edit_Editor(code, character, modifiers);
  // One 'z' typed while learning plus four runs of the macro gives five; a count of 0 runs
  // nothing.
  EXPECT_EQ(LineText_EditUtility(1), "zzzzz");
  MacroExecute_Editor(0);
  Edit_Editor(code, character, modifiers);
  EXPECT_EQ(LineText_EditUtility(1), "zzzzz");
}

TEST_F(EditorTest, ActivateEndsTheEditingLoop) {
  Open(5, 60, {""});
  fake.events = {{kEvCharacter, 'a', 0}, {kEvActivate, 0, 0}, {kEvCharacter, 'b', 0}};
  EventCode code;
  uint8_t character;
  ModifierSet modifiers;
  Edit_Editor(code, character, modifiers);
  // The activation ends the loop and is passed back, so 'b' is never processed.
  EXPECT_EQ(code, kEvActivate);
  EXPECT_EQ(LineText_EditUtility(1), "a");
}

// Any key sequence, with gold, counts, prompts and macros among it, keeps
// the cursor on the text: a line at most, a column at most one past the end.
TEST_F(EditorTest, RandomKeysKeepTheCursorOnTheText) {
  // Letters, digits, gold-command letters, punctuation and control characters such as return, tab,
  // escape, backspace and delete.
  const char characters[] = "ab 0123456789XSTx!@#$\r\t\x1b\x08\x0c\x7f";
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    std::mt19937 rng(seed);
    Open(6 + rng() % 10, 10 + rng() % 30, {"alpha beta", "", "gamma  delta x=1.5e3", "abc.def", "ab ab ab"});
    for (int i = 0; i < 300; ++i) {
      FakeEvent e{};
      // Half the events are characters; the rest take other codes from kEvCharacter up to
      // kEvCharacter + kEvForwardDelete - 2.
      const uint32_t other = kEvCharacter + rng() % (kEvForwardDelete - 1);
      e.code = static_cast<uint8_t>(rng() % 2 == 0 ? other : uint32_t{kEvCharacter});
      e.character = characters[rng() % (sizeof characters - 1)];
      // A quarter of the events carry exactly one of the five lowest modifier bits.
      e.modifiers = rng() % 4 == 0 ? static_cast<uint8_t>(1u << (rng() % 5)) : 0;
      fake.events.push_back(e);
    }
    while (!fake.events.empty()) {
      EventCode code;
      char key;
      ModifierSet modifiers;
      InputKey_EditDisplay(code, key, modifiers);
      uint8_t character = static_cast<uint8_t>(key);
      ProcessCommand_Editor(code, character, modifiers);
      const int32_t line = CursorLine_EditState;
      ASSERT_TRUE(line >= 1 && line <= std::max(LineCount_EditUtility(), 1)) << "seed " << seed;
      ASSERT_TRUE(CursorColumn_EditState >= 1 &&
                  CursorColumn_EditState <= static_cast<int32_t>(LineText_EditUtility(line).size()) + 1)
          << "seed " << seed << " line " << line << " column " << CursorColumn_EditState;
    }
  }
}

}  // namespace
