// Macro lines written from item-value records, lines played back into the
// demo dialog and the menus, key descriptions both ways, and recording with
// its gate, all addressed by the dialog's identifier and item names.
#include <gtest/gtest.h>

#include <string>

#include "dialog/MacrosTools.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/tests/DialogFixture.h"
#include "shell/ModMenus.h"

namespace {

// The start of an item line up to the value column 19: at least two blanks.
std::string At19(const std::string& start) {
  // Pads the start of an item line to 19 characters, but always adds at least two blanks. For
  // example, "  D  Power" has 10 characters and gets 9 blanks, so it ends at exactly 19. A start
  // of 18 characters gets 2 blanks and ends at 20. A start longer than 19 still gets 2 blanks, so
  // the value column moves right.
  return start + std::string(std::max<std::size_t>(2, 19 - std::min<std::size_t>(start.size(), 19)), ' ');
}

// Writes the record into a zeroed buffer and returns the text up to the first NUL. The bool from
// MacroItemToText_MacrosTools is dropped here, so tests that care whether a record can be written
// call it directly.
std::string Line(const ItemValueRecord& r) {
  char text[256] = {};
  MacroItemToText_MacrosTools(r, text);
  return text;
}

// Counts calls of MenuCall, which FileMenu installs on every entry; the menu tests compare this
// count to tell whether a line chose an entry or only changed it.
int gMenuCalls = 0;
void MenuCall() { ++gMenuCalls; }

// Collects every record passed to Notify, the notify procedure given to SetRecordMode_MacrosTools,
// in the order they arrive; Notify always answers true.
std::vector<ItemValueRecord> gRecorded;
bool Notify(const ItemValueRecord& r) {
  gRecorded.push_back(r);
  return true;
}
// Counts calls of Update, which the recording tests pass as both owner procedures to
// SetRecordMode_MacrosTools, so one start or stop of recording adds 2.
int gUpdates = 0;
void Update() { ++gUpdates; }

}  // namespace

// Each test starts with the macro tools and menus initialised, the three counters cleared and the
// demo dialog open, on top of DialogFixture's own setup.
class MacrosTools : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_MacrosTools();
    InitModule_ModMenus();
    gMenuCalls = 0;
    gRecorded.clear();
    gUpdates = 0;
    OpenDemo();
  }
  void TearDown() override {
    // A test that leaves recording on would make the next test's Play calls fail, because playback
    // is refused while recording. Recording is therefore switched off before the fixture closes
    // the dialog, using the same arguments as the stop call in the gate test.
    if (RecordingActive_MacrosTools) SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, "", -1);
    DialogFixture::TearDown();
  }

  static DialogPtr Demo() { return &demo::Dialog; }
  // No range check is made: the index must name an existing item of the demo dialog.
  static DialogItem& It(int32_t item) { return *demo::Dialog.Items[item]; }

  // Takes the item's current value into a fresh record, which is what the writer and the list
  // functions consume.
  static ItemValueRecord Record(int32_t item) {
    ItemValueRecord r;
    StoreItemValue_ModDialog(Demo(), item, r, false);
    return r;
  }

  // The line goes into a writable zeroed buffer because the macro tools rewrite a line in place,
  // as ExtractMacroItem_MacrosTools does when it cuts the address off.
  static bool Play(const std::string& line) {
    char text[256] = {};
    Assign_Strings(text, StrRef(std::string_view(line)));
    return ExecuteString_MacrosTools(text);
  }

  // Builds a "File" menu whose entries are numbered from 1: Open is 1, Close is 2, Check Me is 3
  // and Keys is 4. Each entry runs MenuCall, and the menu tests address these entries both by name
  // and by number.
  MenuHandle FileMenu() {
    MenuHandle m = 0;
    CreateMenu_ModMenus(m, "File");
    AppendMenu_ModMenus(m);
    for (const char* entry : {"Open", "Close", "Check Me", "Keys"}) AppendItem_ModMenus(m, StrRef::FromC(entry));
    for (int32_t e = 1; e <= 4; ++e) SetItemProc_ModMenus(m, e, MenuCall);
    return m;
  }
};

// ---------------------------------------------------------------- writing

TEST_F(MacrosTools, WritesItemLinesByValueType) {
  demo::V.on = 1;
  // With four boxes, 0x5 is written as the binary digits 0101, followed by the last box clicked,
  // here 2.
  demo::V.multi = 0x5;
  It(demo::kMulti).LastBox = 2;
  // The fixed format with factor 1000 turns 0.0125 into the text 12.50 followed by the unit mV.
  demo::V.volts = 0.0125;
  Assign_Strings(demo::V.name, "cell");
  // The number comes first, and the text after the semicolon follows it; on playback that text is
  // ignored, as "D Range 0; whatever" shows.
  demo::V.range = 3;
  demo::V.gain = 42;
  struct Case {
    int32_t item;
    std::string line;
  };
  // Every valued line is the address padded by At19, then the value text. Integers and reals are
  // right-aligned in fixed widths: "42" in 11 columns and "12.50" in 12. Booleans get two leading
  // blanks, while strings start at the column itself.
  const Case cases[] = {
      // Value kinds: aligned to column 19, the value text after two blanks.
      {demo::kSwitch, At19("  D  Power") + "  TRUE"},
      {demo::kMulti, At19("  D  Channels") + "       0101, 2"},
      {demo::kVolts, At19("  D  Volts") + "       12.50mV"},
      {demo::kName, At19("  D  Name") + "\"cell\""},
      {demo::kRange, At19("  D  Range") + "  3; 1000 nA"},
      {demo::kGain, At19("  D  Gain") + "         42"},
      // Buttons, drag2 and user items by name only.
      {demo::kOK, "  D  OK"},
      {demo::kBoth, "  D  Both"},
      {demo::kUser, "  D  Marker"},
  };
  for (const Case& c : cases) EXPECT_EQ(Line(Record(c.item)), c.line) << c.item;
  ASSERT_EQ(At19("  D  Power").size(), 19u);
  // The 19-character prefix and the two blanks of "  TRUE" put the T at index 21.
  EXPECT_EQ(Line(Record(demo::kSwitch)).find("TRUE"), 21u) << "two columns after column 19";
}

TEST_F(MacrosTools, RealFormatsDecideWhetherTheFactorIsWritten) {
  struct Case {
    uint8_t format;
    int32_t digits;
    const char* value;
  };
  // Traced with 0.0125 and factor 1000. Integer format: 12.5 rounds to 13, shown in 6 columns.
  // Fixed: 12.50 in 12 columns. Scientific: 1.2500E-02 is the unscaled value in Digits = 11
  // columns. Format 4 drops both the number and the unit.
  const Case cases[] = {
      {0, 6, "    13mV"},        // integer: value x factor, rounded, in Digits columns
      {1, 2, "       12.50mV"},  // fixed: value x factor in 12 columns
      {2, 11, " 1.2500E-02mV"},  // scientific: the value itself
      {4, 2, ""},                // no such format: no number and no unit
  };
  demo::V.volts = 0.0125;
  for (const Case& c : cases) {
    It(demo::kVolts).NumberFormat = c.format;
    It(demo::kVolts).Digits = int16_t(c.digits);
    EXPECT_EQ(Line(Record(demo::kVolts)), At19("  D  Volts") + c.value) << int(c.format);
  }
  // The engineering format writes 0.0125 as 12.50000 plus its magnitude letter "m", 10 characters
  // with the leading blank, and then still appends the unit mV.
  It(demo::kVolts).NumberFormat = 3;
  It(demo::kVolts).Digits = 10;
  const std::string engineering = Line(Record(demo::kVolts));
  EXPECT_EQ(engineering, At19("  D  Volts") + " 12.50000mmV") << "the value, its magnitude letter, the unit";
}

TEST_F(MacrosTools, StringsPickTheirQuotes) {
  struct Case {
    const char* value;
    const char* written;
  };
  // The quote character that occurs first in the value decides the wrapping: a double quote first
  // gives single quotes, a single quote first gives double quotes, and no quote at all gives
  // double quotes. The value is never escaped. The round-trip test shows that such a line still
  // reads back whole.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a\"b'c", "'a\"b'c'"},  // the double quote comes first
      {"it's \"x\"", "\"it's \"x\"\""},
  };
  for (const Case& c : cases) {
    Assign_Strings(demo::V.name, StrRef::FromC(c.value));
    EXPECT_EQ(Line(Record(demo::kName)), At19("  D  Name") + c.written) << c.value;
  }
}

TEST_F(MacrosTools, RecordsThatCannotBeWritten) {
  char text[256] = {};
  // The framed status text is not recordable, so the writer refuses it.
  ItemValueRecord status = Record(demo::kFramedText);
  EXPECT_FALSE(MacroItemToText_MacrosTools(status, text)) << "not recordable";
  ItemValueRecord none = Record(demo::kSwitch);
  // Item index 0 cannot be written as an item line.
  none.ItemIndex = 0;
  EXPECT_FALSE(MacroItemToText_MacrosTools(none, text));
  ItemValueRecord gone = Record(demo::kSwitch);
  // Naming a dialog that is not open is not a failure: the call succeeds but produces an empty
  // line.
  Assign_Strings(gone.DialogName, "Q");
  EXPECT_TRUE(MacroItemToText_MacrosTools(gone, text));
  EXPECT_STREQ(text, "") << "a dialog that is not open gives an empty line";
}

TEST_F(MacrosTools, MenuLinesNameTheEntryOrItsNumber) {
  const MenuHandle m = FileMenu();
  ItemValueRecord r;
  // A menu record is marked by ItemIndex -2 and the dialog name "@". Text holds the menu title,
  // and Integer holds the entry number.
  r.ItemIndex = -2;
  Assign_Strings(r.DialogName, "@");
  Assign_Strings(r.Text, "File");
  r.MenuNumber = m;
  r.Integer = 2;
  EXPECT_EQ(Line(r), At19("  @  File") + "\"Close\"");
  // Entry 9 is past the four entries, so it has no name and is written as a number in 11 columns,
  // the same width as the integer items.
  r.Integer = 9;  // an entry without a name
  EXPECT_EQ(Line(r), At19("  @  File") + "          9");
}

struct AppendKeyCase {
  EventCode code;
  uint8_t character;
  ModifierSet modifiers;
  bool anyCase, frontOnly, quoted;
  const char* text;
};

// Code 2 carries a character. Without a character, nothing is written, not even " back". Any-case
// writes the letter in upper case with "any" in place of the modifiers. frontOnly false appends "
// back". Quoted mode puts a control character as caret plus letter inside quotes, while unquoted
// mode writes "Char" and the letter without the control modifier. Codes outside 2..47 write
// nothing.
TEST_F(MacrosTools, AppendKeyWritesTheVocabulary) {
  const AppendKeyCase cases[] = {
      {2, 'a', kModCommand | kModShift, false, true, false, "Char a command shift"},
      {2, 'a', kModCommand | kModShift, true, true, false, "Char A any"},
      {2, 0, kModCommand, false, false, false, ""},  // no key: nothing, not even " back"
      {2, 'o', 0, false, true, true, "\"o\""},
      {2, 1, 0, false, true, true, "\"^A\""},
      {2, 1, 0, false, true, false, "Char A"},
      {2, 13, 0, false, false, false, "RETURN back"},
      {2, 27, kModOption, false, true, false, "ESC option"},
      {2, 32, kModControl, false, true, false, "SPACE control"},
      {29, 0, kModCommand | kModShift, false, false, false, "F5 command shift back"},
      {4, 0, kModCapsLock, false, true, false, "CursorDown caps"},
      {21, 0, 0, false, true, false, "NumericClear"},
      {47, 0, 0, false, true, false, "DeleteRight"},
      {48, 0, 0, false, true, false, ""},  // outside 2..47
  };
  for (const AppendKeyCase& c : cases) {
    char text[80] = {};
    AppendKey_MacrosTools(c.code, c.character, c.modifiers, c.anyCase, c.frontOnly, c.quoted, text);
    EXPECT_STREQ(text, c.text) << int(c.code) << " " << int(c.character);
  }
}

// ---------------------------------------------------------------- key descriptions

struct DecodeKeyCase {
  const char* text;
  bool recognised;
  EventCode code;
  uint8_t character;
  ModifierSet modifiers;
  bool anyCase, frontOnly;
};

TEST_F(MacrosTools, DecodeKeyReadsTheVocabulary) {
  // Words are matched without regard to case. F1 is 25, F5 is 29 and F15 is 39. A quoted capital
  // adds shift, and a quoted caret form adds control. "Char x control" gives 24, the control code
  // of x (120). A lone CHAR or CODE is recognised with code 0, meaning no key. A modifier word may
  // carry extra letters, as "shifted" counts as shift. An unknown word ends the reading but keeps
  // what came before it, so "back" after "nonsense" is lost.
  const DecodeKeyCase cases[] = {
      {"F5 COMMAND SHIFT BACK", true, 29, 0, kModCommand | kModShift, false, false},
      {"f15", true, 39, 0, 0, false, true},
      {"F1", true, 25, 0, 0, false, true},
      {"CODE 65 SHIFT", true, 2, 65, kModShift, false, true},
      {"Char a command shift", true, 2, 'a', kModCommand | kModShift, false, true},
      {"Char A any", true, 2, 'A', 0, true, true},
      {"'A'", true, 2, 'A', kModShift, false, true},
      {"\"a\" option", true, 2, 'a', kModOption, false, true},
      {"\"^A\"", true, 2, 1, kModControl, false, true},
      {"Char x control", true, 2, 24, kModControl, false, true},
      {"CursorDown", true, 4, 0, 0, false, true},
      {"RETURN back", true, 2, 13, 0, false, false},
      {"CHAR", true, 0, 0, 0, false, true},  // no key
      {"CODE", true, 0, 0, 0, false, true},
      {"Numeric- shifted", true, 18, 0, kModShift, false, true},  // words may go on
      {"F5 command nonsense back", true, 29, 0, kModCommand, false, true},
      {"Nonsense", false, 0, 0, 0, false, true},
      {"", false, 0, 0, 0, false, true},
  };
  for (const DecodeKeyCase& c : cases) {
    // All outputs start at values no case expects, so each case proves that every output is
    // written, even when the text is not recognised.
    EventCode code = 99;
    uint8_t character = 99;
    ModifierSet modifiers = 99;
    bool anyCase = true, frontOnly = false, recognised = false;
    DecodeKey_MacrosTools(StrRef::FromC(c.text), 0, code, character, modifiers, anyCase, frontOnly, recognised);
    EXPECT_EQ(recognised, c.recognised) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
    EXPECT_EQ(character, c.character) << c.text;
    EXPECT_EQ(modifiers, c.modifiers) << c.text;
    EXPECT_EQ(anyCase, c.anyCase) << c.text;
    EXPECT_EQ(frontOnly, c.frontOnly) << c.text;
  }
}

TEST_F(MacrosTools, KeyWordsWrittenAreReadBack) {
  // Code 2 is left out because it needs a character. Every named key from 3 to 47 must decode back
  // to its own code, with the option modifier and the "back" flag intact.
  for (EventCode code = 3; code <= 47; ++code) {
    char text[80] = {};
    AppendKey_MacrosTools(code, 0, kModOption, false, false, false, text);
    EventCode read = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    bool anyCase = false, frontOnly = true, recognised = false;
    DecodeKey_MacrosTools(text, 0, read, character, modifiers, anyCase, frontOnly, recognised);
    EXPECT_TRUE(recognised) << text;
    EXPECT_EQ(read, code) << text;
    EXPECT_EQ(modifiers, kModOption) << text;
    EXPECT_FALSE(frontOnly) << text;
  }
}

// ---------------------------------------------------------------- playback

TEST_F(MacrosTools, PlaysItemLinesLikeTheUser) {
  // With one aux value allowed, the range item accepts the "(5)" of its line.
  It(demo::kRange).AuxCount = 1;
  struct Case {
    const char* line;
    bool (*holds)();
  };
  // The dialog letter and item name match without regard to case. Booleans accept TRUE, FALSE, 1
  // and t. An item can be addressed by its number, as 11 addresses the volts item here. A real
  // with no number becomes 0. A name may be quoted, and text after a colon is taken literally. A
  // lone quote is taken as the text itself.
  const Case cases[] = {
      {"D Power TRUE", [] { return demo::V.on == 1; }},
      {"d power false", [] { return demo::V.on == 0; }},
      {"D Power 1", [] { return demo::V.on == 1; }},
      {"D Power t", [] { return demo::V.on == 1; }},
      {"  D  Volts      5 mV", [] { return std::abs(demo::V.volts - 0.005) < 1e-12; }},
      {"D 11 -7mV", [] { return std::abs(demo::V.volts + 0.007) < 1e-12; }},
      {"D Volts", [] { return demo::V.volts == 0.0; }},
      {"D \"Name\" 'abc'", [] { return std::string(demo::V.name) == "abc"; }},
      {"D Name \"x y\"", [] { return std::string(demo::V.name) == "x y"; }},
      {"D Name '", [] { return std::string(demo::V.name) == "'"; }},
      {"D Name:plain text", [] { return std::string(demo::V.name) == "plain text"; }},
      {"D Range 3 (5); 1000 nA", [] { return demo::V.range == 3 && It(demo::kRange).AuxValue == 5; }},
      {"D Range 0; whatever", [] { return demo::V.range == 0; }},
      {"D Channels 0110, 1", [] { return demo::V.multi == 0x6 && It(demo::kMulti).LastBox == 1; }},
      {"D Gain 17", [] { return demo::V.gain == 17; }},
  };
  for (const Case& c : cases) {
    demo::Calls.clear();
    EXPECT_TRUE(Play(c.line)) << c.line;
    EXPECT_TRUE(c.holds()) << c.line;
    EXPECT_EQ(LastFault_MacrosTools, LineFault_MacrosTools::None) << c.line;
    // A played line must also run the item's action, just as a click would.
    EXPECT_NE(std::find(demo::Calls.begin(), demo::Calls.end(), "action"), demo::Calls.end()) << c.line;
  }
}

TEST_F(MacrosTools, RealValuesAreCutAtTheirUnit) {
  // Fixed format and factor 1000: 5 mV is 0.005.
  ASSERT_TRUE(Play("D Volts 5 mV"));
  EXPECT_DOUBLE_EQ(demo::V.volts, 0.005);
  // The unit M and the ohm sign: 2 MOhm finds the pair M, O.
  Assign_Strings(It(demo::kVolts).Unit, " M\xBD");
  // Factor 1 makes the number be taken as written, and the raised maximum keeps 2 and 3 within the
  // item's limits.
  It(demo::kVolts).Factor = 1;
  It(demo::kVolts).Max = 1e9;
  ASSERT_TRUE(Play("D Volts 2 MOhm"));
  EXPECT_DOUBLE_EQ(demo::V.volts, 2.0);
  ASSERT_TRUE(Play("D Volts 3 M\xBD"));
  EXPECT_DOUBLE_EQ(demo::V.volts, 3.0);
}

TEST_F(MacrosTools, NoNumberNeverReachesAnItemWithLimits) {
  // A value that is not a number changes nothing and runs no action. The line still counts as
  // played, and afterwards a real number is accepted as usual.
  for (const char* value : {"nan", "NaN mV", "inf", "INF mV"}) {
    demo::V.volts = 0.0125;
    demo::Calls.clear();
    EXPECT_TRUE(Play(std::string("  D  Volts  ") + value));
    EXPECT_EQ(demo::V.volts, 0.0125) << value;
    EXPECT_EQ(std::find(demo::Calls.begin(), demo::Calls.end(), "action"), demo::Calls.end()) << value;
  }
  EXPECT_TRUE(Play("  D  Volts  100 mV"));
  EXPECT_DOUBLE_EQ(demo::V.volts, 0.1);
}

TEST_F(MacrosTools, LinesThatAddressNothingAreIgnored) {
  struct Case {
    const char* line;
    LineFault_MacrosTools fault;
  };
  // Every one of these lines returns true and only records its fault. Empty and ';' comment lines
  // are not faults. The status item, index 0 and index 22 all fail as NoItem. An unreadable key, a
  // non-number for the integer item and an unknown menu each have their own fault.
  const Case cases[] = {
      {"", LineFault_MacrosTools::None},
      {";D Power TRUE", LineFault_MacrosTools::None},
      {"X Power TRUE", LineFault_MacrosTools::NoDialog},
      {"D Nothing TRUE", LineFault_MacrosTools::NoItem},
      {"D Status idle", LineFault_MacrosTools::NoItem},  // not recordable
      {"D 0 TRUE", LineFault_MacrosTools::NoItem},
      {"D 22 TRUE", LineFault_MacrosTools::NoItem},
      {"D Power KEY Nonsense", LineFault_MacrosTools::NoKey},
      {"D Gain many", LineFault_MacrosTools::BadValue},
      {"@ Nomenu Open", LineFault_MacrosTools::NoMenu},
  };
  for (const Case& c : cases) {
    // The switch is reset before each case and checked afterwards, so no case, including the
    // commented-out Power line, may set it.
    demo::V.on = 0;
    demo::Calls.clear();
    EXPECT_TRUE(Play(c.line)) << c.line;
    EXPECT_EQ(LastFault_MacrosTools, c.fault) << c.line;
    EXPECT_EQ(demo::V.on, 0) << c.line;
  }
}

TEST_F(MacrosTools, NonRecordableItemsAnswerToAllItemsAndKeyMode) {
  struct Case {
    bool keyMode, allItems;
    int32_t item;
  };
  // The status item is found only when key mode or all-items is asked for; otherwise the result is
  // false and ItemIndex stays 0.
  const Case cases[] = {{false, false, 0}, {true, false, demo::kFramedText}, {false, true, demo::kFramedText}};
  for (const Case& c : cases) {
    char line[80] = "D Status busy";
    ItemValueRecord r;
    EXPECT_EQ(ExtractMacroItem_MacrosTools(line, r, c.keyMode, c.allItems), c.item != 0);
    EXPECT_EQ(r.ItemIndex, c.item);
  }
  // In key mode the line is rewritten to the text after the address and colon, quotes kept, while
  // the record gets the unquoted text.
  char line[80] = "  D  Status:  'busy'";
  ItemValueRecord r;
  ASSERT_TRUE(ExtractMacroItem_MacrosTools(line, r, true, false));
  EXPECT_STREQ(line, "'busy'") << "the address is cut off the text";
  EXPECT_STREQ(r.Text, "busy");
}

// A dialog may be driven by macro lines although none of its items is ever
// recorded.
TEST_F(MacrosTools, DialogsThatPlayUnrecordedItems) {
  // PlaysUnrecorded lets the plain lookup find the status item, but the writer still refuses to
  // write it. The flag is cleared again at the end so the demo dialog keeps its usual setup.
  demo::Dialog.PlaysUnrecorded = true;
  char line[80] = "D Status busy";
  ItemValueRecord r;
  EXPECT_TRUE(ExtractMacroItem_MacrosTools(line, r, false, false));
  EXPECT_EQ(r.ItemIndex, demo::kFramedText);
  char text[256] = {};
  EXPECT_FALSE(MacroItemToText_MacrosTools(Record(demo::kFramedText), text)) << "still not recorded";
  demo::Dialog.PlaysUnrecorded = false;
}

TEST_F(MacrosTools, ItemKeyClauses) {
  // "BACK" clears KeyFrontOnly, and the two modifier words end up in KeyModifiers.
  ASSERT_TRUE(Play("D OK KEY F5 COMMAND SHIFT BACK"));
  EXPECT_EQ(It(demo::kOK).KeyCode, 29);
  EXPECT_EQ(It(demo::kOK).KeyModifiers, kModCommand | kModShift);
  EXPECT_FALSE(It(demo::kOK).KeyFrontOnly);
  // The KEY2 clause sets the item's second key, and ExecuteKeyString_MacrosTools takes the line
  // directly.
  char line[80] = "D Range KEY2 CursorDown";
  ASSERT_TRUE(ExecuteKeyString_MacrosTools(line));
  EXPECT_EQ(It(demo::kRange).SecondKeyCode, 4);
  // CHAR with no character decodes to code 0, which removes the item's key.
  ASSERT_TRUE(Play("D OK KEY CHAR"));
  EXPECT_EQ(It(demo::kOK).KeyCode, 0) << "CHAR alone removes the key";
  const EventCode before = It(demo::kCheck).KeyCode;
  // Filter is the item checked through demo::kCheck. An unreadable key leaves its key as it was.
  ASSERT_TRUE(Play("D Filter KEY Nothing"));
  EXPECT_EQ(It(demo::kCheck).KeyCode, before);
}

TEST_F(MacrosTools, KeyFlagsTravelInTheRecord) {
  // "ANY" without "BACK": any-case and front-only, decoded into the record.
  char line[80] = "D OK KEY 'k' ANY";
  ItemValueRecord r;
  ASSERT_TRUE(ExtractMacroItem_MacrosTools(line, r, false, false));
  EXPECT_TRUE(r.KeyAssignment);
  EXPECT_TRUE(r.AnyCase);
  EXPECT_TRUE(r.FrontOnly);
  char back[80] = "D OK KEY 'k' BACK";
  ASSERT_TRUE(ExtractMacroItem_MacrosTools(back, r, false, false));
  EXPECT_FALSE(r.AnyCase);
  EXPECT_FALSE(r.FrontOnly);
  // Played, the item takes both flags from the line, not from before.
  It(demo::kOK).KeyAnyCase = false;
  It(demo::kOK).KeyFrontOnly = false;
  ASSERT_TRUE(Play("D OK KEY 'k' ANY"));
  EXPECT_TRUE(It(demo::kOK).KeyAnyCase);
  EXPECT_TRUE(It(demo::kOK).KeyFrontOnly);
  // With ANY, the key character is stored in upper case, the same rule the configuration window
  // applies.
  EXPECT_EQ(It(demo::kOK).KeyChar, 'K');
  ASSERT_TRUE(Play("D OK KEY 'k' BACK"));
  EXPECT_FALSE(It(demo::kOK).KeyAnyCase);
  EXPECT_FALSE(It(demo::kOK).KeyFrontOnly);
}

TEST_F(MacrosTools, MenuLines) {
  const MenuHandle m = FileMenu();
  // An entry can be chosen by name, by a quoted name containing blanks, or by number, and the menu
  // title matches without regard to case.
  ASSERT_TRUE(Play("@ File Open"));
  EXPECT_EQ(gMenuCalls, 1);
  ASSERT_TRUE(Play("  @  File           \"Check Me\""));
  EXPECT_EQ(gMenuCalls, 2);
  // CHECK chooses the entry only while it has no check mark. UNCHECK chooses it only while it has
  // one. The menu procedure itself never sets a mark, which is why CheckItem_ModMenus sets it
  // here.
  ASSERT_TRUE(Play("@ file 3 CHECK"));
  EXPECT_EQ(gMenuCalls, 3) << "no check mark: chosen";
  CheckItem_ModMenus(m, 3, true);
  ASSERT_TRUE(Play("@ File 3 CHECK"));
  EXPECT_EQ(gMenuCalls, 3) << "checked: not chosen";
  ASSERT_TRUE(Play("@ File 3 UNCHECK"));
  EXPECT_EQ(gMenuCalls, 4);
  // Entry 32 does not exist: the line still counts as played and leaves NoEntry.
  ASSERT_TRUE(Play("@ File 32"));
  EXPECT_EQ(LastFault_MacrosTools, LineFault_MacrosTools::NoEntry);
  // A KEY clause assigns a command key to the entry without choosing it.
  ASSERT_TRUE(Play("@ File Open KEY 'O'"));
  char key = 0;
  GetCommandKey_ModMenus(m, 1, key);
  EXPECT_EQ(key, 'O');
  EXPECT_EQ(gMenuCalls, 4) << "a key clause chooses nothing";
  // For entry 4 the function key is stored at index 3, as its number 5 rather than the event code
  // 29.
  ASSERT_TRUE(Play("@ File 4 KEY F5"));
  EXPECT_EQ(TempFKeys_6[3], 5);
  EXPECT_EQ(gMenuCalls, 4);
}

TEST_F(MacrosTools, MenuLinesPlayWithoutAnOpenDialog) {
  FileMenu();
  // Both the dialog and its module are shut, so only the menu path can handle the line.
  Close_ModDialog(&demo::Dialog);
  Shutdown_ModDialog(demo::Dialog);
  ASSERT_TRUE(Play("@ File Close"));
  EXPECT_EQ(gMenuCalls, 1);
}

TEST_F(MacrosTools, GetDialogItemResolvesAddresses) {
  FileMenu();
  DialogPtr d = nullptr;
  ItemValueRecord r;
  // The number is the start position of the address in the text. "xx " is three characters, so 3
  // skips it. This lookup finds any item, recordable or not.
  EXPECT_TRUE(GetDialogItem_MacrosTools("D 7", 0, d, r));
  EXPECT_EQ(d, Demo());
  EXPECT_EQ(r.ItemIndex, 7);
  EXPECT_TRUE(GetDialogItem_MacrosTools("xx d status", 3, d, r)) << "every item, recordable or not";
  EXPECT_EQ(r.ItemIndex, demo::kFramedText);
  EXPECT_FALSE(GetDialogItem_MacrosTools("D nothing", 0, d, r));
  EXPECT_FALSE(GetDialogItem_MacrosTools("Z 1", 0, d, r));
  // A menu address fills the record as the writer expects it: "@", index -2, and entry 2 for
  // Close.
  EXPECT_TRUE(GetDialogItem_MacrosTools("@ File Close", 0, d, r));
  EXPECT_STREQ(r.DialogName, "@");
  EXPECT_EQ(r.ItemIndex, -2);
  EXPECT_EQ(r.Integer, 2);
  EXPECT_TRUE(WaitForMacroCompletion_MacrosTools());
}

// Every item kind of the demo dialog: its value is recorded, written as a
// line, the item changed, and the line played back gives the value again.
TEST_F(MacrosTools, RoundTripOverEveryItemKind) {
  // With one aux value allowed, the range line carries "(12)", which the round trip must bring
  // back.
  It(demo::kRange).AuxCount = 1;
  struct Kind {
    int32_t item;
    void (*set)();    // the value to record
    void (*other)();  // a different value
    bool (*same)();   // the recorded value is back
  };
  // For each kind, "set" gives the value to record, "other" gives a different value, and "same"
  // checks that the recorded value came back.
  const Kind kinds[] = {
      {demo::kSwitch, [] { demo::V.on = 1; }, [] { demo::V.on = 0; }, [] { return demo::V.on == 1; }},
      {demo::kRadioB, [] { demo::V.radio = 1; }, [] { demo::V.radio = 0; }, [] { return demo::V.radio == 1; }},
      {demo::kCheck, [] { demo::V.check = 1; }, [] { demo::V.check = 0; }, [] { return demo::V.check == 1; }},
      {demo::kMulti,
       [] {
         demo::V.multi = 0xA;
         It(demo::kMulti).LastBox = 3;
       },
       [] { demo::V.multi = 0; }, [] { return demo::V.multi == 0xA; }},
      {demo::kVolts, [] { demo::V.volts = -0.1375; }, [] { demo::V.volts = 0.2; },
       [] { return std::abs(demo::V.volts + 0.1375) < 1e-12; }},
      {demo::kName, [] { Assign_Strings(demo::V.name, "it's a \"cell\""); }, [] { Assign_Strings(demo::V.name, "x"); },
       [] { return std::string(demo::V.name) == "it's a \"cell\""; }},
      {demo::kRange,
       [] {
         demo::V.range = 3;
         It(demo::kRange).AuxValue = 12;
       },
       [] {
         demo::V.range = 0;
         It(demo::kRange).AuxValue = 0;
       },
       [] { return demo::V.range == 3 && It(demo::kRange).AuxValue == 12; }},
      {demo::kPaneB, [] { demo::V.paneB = 1; }, [] { demo::V.paneB = 0; }, [] { return demo::V.paneB == 1; }},
      {demo::kGain, [] { demo::V.gain = 77; }, [] { demo::V.gain = 3; }, [] { return demo::V.gain == 77; }},
  };
  for (const Kind& k : kinds) {
    k.set();
    const std::string line = Line(Record(k.item));
    k.other();
    demo::Calls.clear();
    ASSERT_TRUE(Play(line)) << line;
    EXPECT_EQ(LastFault_MacrosTools, LineFault_MacrosTools::None) << line;
    EXPECT_TRUE(k.same()) << line;
    // Writing again after playback must give the identical line, so no value text is lost or
    // reformatted on the way.
    EXPECT_EQ(Line(Record(k.item)), line);
  }
  // Kinds written by name only: the line runs the action.
  for (int32_t item : {demo::kOK, demo::kBoth, demo::kUser}) {
    const std::string line = Line(Record(item));
    demo::Calls.clear();
    ASSERT_TRUE(Play(line)) << line;
    EXPECT_NE(std::find(demo::Calls.begin(), demo::Calls.end(), "action"), demo::Calls.end()) << line;
  }
}

// ---------------------------------------------------------------- recording

TEST_F(MacrosTools, GateHoldsActionsBackWhileRecording) {
  // The gate allows everything while not recording. Starting to record calls both owner procedures
  // once, so gUpdates reaches 2.
  EXPECT_TRUE(DoExecute_MacrosTools("D", 3)) << "not recording";
  ExecuteWhileRecord_MacrosTools = false;
  SetRecordMode_MacrosTools(true, Notify, Update, Update, "D", demo::kCheck);
  EXPECT_EQ(gUpdates, 2);
  // While recording without execution, only the stop item of the stop dialog runs. Dialog names
  // are compared with regard to case. Item 0 and the menu index -2 always pass.
  EXPECT_FALSE(DoExecute_MacrosTools("D", demo::kSwitch));
  EXPECT_TRUE(DoExecute_MacrosTools("D", demo::kCheck)) << "the stop item";
  EXPECT_FALSE(DoExecute_MacrosTools("d", demo::kCheck)) << "the stop dialog matches with regard to case";
  EXPECT_TRUE(DoExecute_MacrosTools("D", 0));
  EXPECT_TRUE(DoExecute_MacrosTools("D", -2));
  SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, "", -1);
  // Stopping calls both owner procedures again, so gUpdates goes from 2 to 4.
  EXPECT_EQ(gUpdates, 4) << "the owner's procedures run once more when recording stops";
  SetRecordMode_MacrosTools(true, Notify, Update, Update, "ABCDEFGHI", demo::kCheck);
  // A stop dialog name longer than 8 characters matches nothing, neither in full nor cut to its
  // first 8 characters.
  EXPECT_FALSE(DoExecute_MacrosTools("ABCDEFGHI", demo::kCheck)) << "longer than 8 never matches";
  EXPECT_FALSE(DoExecute_MacrosTools("ABCDEFGH", demo::kCheck)) << "nor does its cut form";
}

TEST_F(MacrosTools, PlaybackRefusedWhileRecording) {
  SetRecordMode_MacrosTools(true, Notify, Update, Update, "D", demo::kCheck);
  // Even an empty line or a comment is refused while recording, and the refusal message goes to
  // the notebook.
  for (const char* line : {"D Power TRUE", "; a comment", ""}) {
    EXPECT_FALSE(Play(line)) << line;
  }
  EXPECT_EQ(demo::V.on, 0);
  const auto lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Cannot start macro interpreter while a macro is recording"), std::string::npos);
}

TEST_F(MacrosTools, RecordingWithoutExecutionKeepsTheOldValue) {
  ExecuteWhileRecord_MacrosTools = false;
  SetRecordMode_MacrosTools(true, Notify, Update, Update, "D", demo::kCheck);
  // The click is recorded with the new value TRUE, but without execution the switch keeps 0 and no
  // action runs.
  Click("D", "Power");
  RunLoop();
  ASSERT_EQ(gRecorded.size(), 1u);
  EXPECT_EQ(gRecorded[0].ItemIndex, demo::kSwitch);
  EXPECT_TRUE(gRecorded[0].Boolean);
  EXPECT_EQ(Line(gRecorded[0]), At19("  D  Power") + "  TRUE");
  EXPECT_EQ(demo::V.on, 0) << "the switch shows its previous state";
  EXPECT_EQ(std::count(demo::Calls.begin(), demo::Calls.end(), "action"), 0);
  // The stop item still runs its action while recording.
  Click("D", "Filter");
  RunLoop();
  EXPECT_EQ(std::count(demo::Calls.begin(), demo::Calls.end(), "action"), 1) << "the stop item runs";
}

TEST_F(MacrosTools, ExecuteWhileRecordingKeepsTheNewValue) {
  ExecuteWhileRecord_MacrosTools = true;
  SetRecordMode_MacrosTools(true, Notify, Update, Update, "D", demo::kCheck);
  // With execution on, the click is recorded, the action runs once, and the switch keeps its new
  // value.
  Click("D", "Power");
  RunLoop();
  ASSERT_EQ(gRecorded.size(), 1u);
  EXPECT_EQ(std::count(demo::Calls.begin(), demo::Calls.end(), "action"), 1);
  EXPECT_EQ(demo::V.on, 1) << "window and program agree on the value the action ran with";
}

TEST_F(MacrosTools, KeyStrokesNoItemTakesAreNotRecorded) {
  SetRecordMode_MacrosTools(true, Notify, Update, Update, "D", demo::kCheck);
  // No item takes "z", so nothing is recorded.
  Key("z");
  RunLoop();
  EXPECT_TRUE(gRecorded.empty());
}

TEST_F(MacrosTools, RecordingTurnedOffAtShutdown) {
  SetRecordMode_MacrosTools(true, Notify, Update, Update, "D", demo::kCheck);
  // While recording, the dialog tools' record procedure is RecordMacro_50; shutting all modules
  // turns recording off and puts back the no-op procedure.
  EXPECT_EQ(RecordProc_ModDialogTools, RecordMacro_50);
  ShutAllModules_ModDialogLoop();
  EXPECT_FALSE(RecordingActive_MacrosTools);
  EXPECT_EQ(RecordProc_ModDialogTools, NoRecordProc_ModDialogUt);
  // The modules are started again so that the fixture's TearDown finds them running.
  InitAllModules_ModDialogLoop();
}

TEST_F(MacrosTools, ListPlaybackWritesTheLineToTheNotebook) {
  demo::V.on = 1;
  EXPECT_TRUE(ListPlayback_MacrosTools(Record(demo::kSwitch)));
  EXPECT_TRUE(ListMacroItem_MacrosTools(Record(demo::kSwitch)));
  ItemValueRecord gone = Record(demo::kSwitch);
  Assign_Strings(gone.DialogName, "Q");
  // The record of a dialog that is not open gives false and writes no line, so the two last
  // notebook lines come from the two earlier calls.
  EXPECT_FALSE(ListPlayback_MacrosTools(gone));
  const auto lines = NotebookLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 1], At19("  D  Power") + "  TRUE");
  EXPECT_EQ(lines[lines.size() - 2], At19("  D  Power") + "  TRUE");
}
