// Macro files: header versions, the key-assignment loader, old identifiers
// and addressing brought up to date, whole files played with their faults
// reported in the notebook, and the listings of every addressable entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "dialog/MacrosTools.h"
#include "dialog/tests/DialogFixture.h"
#include "shell/ModMenus.h"

namespace {

// Counts calls of the procedure Menu installs on each entry; SetUp sets it back to 0.
int gMenuCalls = 0;
// Holds what FilePlaying_MacrosTools answered during the latest menu call, so a test can see that
// a file counts as playing while its menu line runs.
bool gFilePlayingAtCall = false;
void MenuCall() {
  ++gMenuCalls;
  gFilePlayingAtCall = FilePlaying_MacrosTools();
}

// Pads start with blanks to 19 characters, the column the listings put the value kind in, but
// always with at least two blanks. "  @  File" (9 characters) gets 10 blanks; a start of 19 or
// more characters gets 2.
std::string At19(const std::string& start) {
  return start + std::string(std::max<std::size_t>(2, 19 - std::min<std::size_t>(start.size(), 19)), ' ');
}

}  // namespace

// SetUp initialises both modules and the menu-call counter. TearDown clears the combined-names
// flag that some tests set and removes every path in files, including converted copies the tests
// add.
class MacrosToolsFiles : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_MacrosTools();
    InitModule_ModMenus();
    gMenuCalls = 0;
  }
  void TearDown() override {
    CombinedNames_MacEnv = false;
    for (const std::string& f : files) std::remove(f.c_str());
    DialogFixture::TearDown();
  }

  // Writes text to a new temporary file and remembers it for removal. The name carries the file
  // count and the test name so files don't share a path, and binary mode keeps the carriage
  // returns as written.
  std::string File(const std::string& text) {
    const std::string name = ::testing::TempDir() + "qb_macro_" + std::to_string(files.size()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".mac";
    std::ofstream(name, std::ios::binary) << text;
    files.push_back(name);
    return name;
  }

  static void Answer(int32_t item) {
    ModalAnswer a;
    a.item = item;
    PushAnswer_Responder(a);
  }

  // Joins the texts of the newest question, each followed by '|', so a case can search for a part
  // of it; the result is empty when nothing was asked.
  static std::string LastQuestion() {
    const auto& asked = Asked_Responder();
    if (asked.empty()) return "";
    std::string all;
    for (const std::string& t : asked.back().texts) all += t + "|";
    return all;
  }

  MenuHandle Menu(const char* title, std::initializer_list<const char*> entries) {
    MenuHandle m = 0;
    CreateMenu_ModMenus(m, StrRef::FromC(title));
    AppendMenu_ModMenus(m);
    int32_t e = 0;
    for (const char* entry : entries) {
      AppendItem_ModMenus(m, StrRef::FromC(entry));
      SetItemProc_ModMenus(m, ++e, MenuCall);
    }
    return m;
  }

  // Returns the notebook lines written after the first count lines; the start is clamped so a
  // count past the end gives an empty list.
  std::vector<std::string> Since(std::size_t count) {
    const auto lines = NotebookLines();
    return {lines.begin() + std::ptrdiff_t(std::min(count, lines.size())), lines.end()};
  }

  std::vector<std::string> files;
};

struct HeaderCase {
  const char* text;
  int32_t answer;  // 0: nobody answers, the default button (Cancel) is taken
  bool loaded;
  const char* asked;  // part of the question, "" when none
};

TEST_F(MacrosToolsFiles, HeaderVersions) {
  // The number may follow MACRO-FILE with or without blanks and may end at a ';' comment, with any
  // of the three line ends. 900x or a missing number is a version conflict. 910 asks, and answer 1
  // loads it anyway. A lower-case keyword is not a macro file at all.
  const HeaderCase cases[] = {
      {"MACRO-FILE 900\r  second\r", 0, true, ""},
      {"MACRO-FILE900\n  second\n", 0, true, ""},
      {"MACRO-FILE   900 ; made by hand\r\n  second\r\n", 0, true, ""},
      {"MACRO-FILE 900;x\n  second\n", 0, true, ""},
      {"MACRO-FILE 900x\n  second\n", 0, false, "Version conflict in Macro file: "},
      {"MACRO-FILE\n  second\n", 0, false, "   required: 900"},
      {"MACRO-FILE 910\n  second\n", 0, false, "   in file: \" 910\""},
      {"MACRO-FILE 910\n  second\n", 1, true, "Load anyway"},
      {"macro-file 900\n  second\n", 0, false, "Not a macro file: \""},
  };
  for (const HeaderCase& c : cases) {
    Reset_Responder();
    if (c.answer) Answer(c.answer);
    const std::string name = File(c.text);
    char line[256] = {};
    bool oldNames = true;
    ByteFile file;
    EXPECT_EQ(LoadMacroHeader_MacrosTools(StrRef(std::string_view(name)), 900, true, true, line, oldNames, file),
              c.loaded)
        << c.text;
    // Without combined names, no header is taken as an old-names file.
    EXPECT_FALSE(oldNames);
    EXPECT_EQ(file.open, c.loaded) << c.text;
    if (c.asked[0] == '\0')
      EXPECT_TRUE(Asked_Responder().empty()) << c.text;
    else
      EXPECT_NE(LastQuestion().find(c.asked), std::string::npos) << c.text << " asked " << LastQuestion();
    // A loaded header leaves the file open at the line after it, which the next read returns.
    if (c.loaded) {
      char next[256] = {};
      int32_t n = 255;
      ASSERT_TRUE(ReadLine_IOBytes(file, n, next));
      EXPECT_STREQ(next, "  second") << "the file stays after the header";
      Close_IOBytes(file);
    }
  }
}

TEST_F(MacrosToolsFiles, CombinedNamesAcceptOldFilesAsOldNames) {
  CombinedNames_MacEnv = true;
  // Initialised again after setting the flag; the two values checked next are the ones it sets
  // with the flag on.
  InitModule_MacrosTools();
  EXPECT_EQ(MacrosVersion_MacrosTools, 920);
  EXPECT_EQ(DefMinChars_MacrosTools, 30);
  struct Case {
    const char* text;
    bool loaded, oldNames, asked;
  };
  // In combined mode a 900 file loads and is flagged as old names, while 910 still asks; with no
  // reply queued, the default Cancel refuses it.
  const Case cases[] = {
      {"MACRO-FILE 920\n", true, false, false},
      {"MACRO-FILE 900\n", true, true, false},
      {"MACRO-FILE 910\n", false, false, true},
  };
  for (const Case& c : cases) {
    Reset_Responder();
    char line[256] = {};
    bool oldNames = false;
    ByteFile file;
    EXPECT_EQ(LoadMacroHeader_MacrosTools(StrRef(std::string_view(File(c.text))), MacrosVersion_MacrosTools, true, true,
                                          line, oldNames, file),
              c.loaded)
        << c.text;
    EXPECT_EQ(oldNames, c.oldNames) << c.text;
    EXPECT_EQ(!Asked_Responder().empty(), c.asked) << c.text;
  }
}

// The fourth argument decides whether a missing file is reported: off leaves the notebook empty,
// on writes one line, and neither way asks a question.
TEST_F(MacrosToolsFiles, MissingFilesAreReportedAsTheCallerAsks) {
  char line[256] = {};
  bool oldNames = false;
  ByteFile file;
  const std::string missing = ::testing::TempDir() + "qb_no_such_macro.mac";
  EXPECT_FALSE(LoadMacroHeader_MacrosTools(StrRef(std::string_view(missing)), 900, false, false, line, oldNames, file));
  EXPECT_TRUE(NotebookLines().empty());
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_FALSE(LoadMacroHeader_MacrosTools(StrRef(std::string_view(missing)), 900, false, true, line, oldNames, file));
  const auto lines = NotebookLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Error reading '" + missing + "':  ", 0), 0u) << lines[0];
  EXPECT_TRUE(Asked_Responder().empty());
}

TEST_F(MacrosToolsFiles, KeyFileAssignsKeysAndFunctionKeys) {
  OpenDemo();
  const MenuHandle windows = Menu("Windows", {"First", "Second", "Third"});
  const MenuHandle file = Menu("File", {"Open", "Close"});
  // Comment and blank lines are skipped. D lines set an item's key or second key, and @ lines set
  // a menu entry's key. The F7 line on the window menu's third entry fills a slot of keys.
  const std::string name = File(
      "MACRO-FILE 900\n"
      "; keys of the demo\n"
      "\n"
      "  D  Status              Key Char s command\n"
      "  D  Range               Key2 CursorDown back\n"
      "  @  Windows            \"Third\"  Key F7\n"
      "  @  File               \"Close\"  Key \"W\"\n");
  // -1 marks slots the loader did not touch; with room for 2, only the first two are written, both
  // with 0.
  int32_t keys[4] = {-1, -1, -1, -1};
  ASSERT_TRUE(LoadKeys_MacrosTools(StrRef(std::string_view(name)), keys, 2, true));
  EXPECT_EQ(keys[0], 0);
  EXPECT_EQ(keys[1], 0);
  EXPECT_EQ(keys[2], -1) << "only as many slots as the caller holds";
  ASSERT_TRUE(LoadKeys_MacrosTools(StrRef(std::string_view(name)), keys, 4, true));
  EXPECT_EQ(keys[2], 7) << "entry 3 of the window menu";
  EXPECT_EQ(keys[3], 0);
  const DialogItem& status = *demo::Dialog.Items[demo::kFramedText];
  EXPECT_EQ(status.KeyChar, 's') << "key files address every item";
  EXPECT_EQ(status.KeyModifiers, kModCommand);
  EXPECT_EQ(demo::Dialog.Items[demo::kRange]->SecondKeyCode, 4);
  char key = 0;
  GetCommandKey_ModMenus(file, 2, key);
  EXPECT_EQ(key, 'W');
  EXPECT_EQ(gMenuCalls, 0) << "key lines choose nothing";
  (void)windows;
}

// A 900 file in combined mode is read as old names and its lines converted without a question, so
// the OK item still gets its key.
TEST_F(MacrosToolsFiles, KeyFileOfOldNamesIsConvertedInCombinedMode) {
  CombinedNames_MacEnv = true;
  OpenDemo();
  InitModule_MacrosTools();
  const std::string name = File(
      "MACRO-FILE 900\n"
      "  D  OK                  Key Char k command\n");
  int32_t keys[32] = {};
  ASSERT_TRUE(LoadKeys_MacrosTools(StrRef(std::string_view(name)), keys, 32, true));
  EXPECT_TRUE(Asked_Responder().empty());
  EXPECT_EQ(demo::Dialog.Items[demo::kOK]->KeyChar, 'k') << demo::Dialog.Items[demo::kOK]->Name;
}

struct ReplaceCase {
  const char* line;
  const char* result;
};

TEST_F(MacrosToolsFiles, ReplaceNameByIDConvertsOnlyDialogWords) {
  // Old dialog words at the start of a line are replaced whatever their case, but only as whole
  // words. An item name like ControlMode, a longer word like OSCIX, the name after @, comments and
  // the empty line stay as they are.
  const ReplaceCase cases[] = {
      {"CONTROL  Store  TRUE", "N  Store  TRUE"},
      {"  control  Store TRUE", "  N  Store TRUE"},
      {"  CONTROL  ControlMode  TRUE", "  N  ControlMode  TRUE"},
      // An item name that contains an old identifier stays whole.
      {"  N  ControlMode  TRUE", "  N  ControlMode  TRUE"},
      {"  E  AmplifierGain  5", "  E  AmplifierGain  5"},
      {"  Replay  Start", "  R  Start"},
      {"  OSCIX  Start", "  OSCIX  Start"},
      {"  OSCI  Gain  5 M\xCE\xA9", "  O  Gain  5 MOhm"},
      {"  A  Tau  5 \xC2\xB5s", "  A  Tau  5 us"},
      {"  @  Control  \"Start\"", "  @  Control  \"Start\""},
      {"; CONTROL comment", "; CONTROL comment"},
      {"", ""},
  };
  for (const ReplaceCase& c : cases) {
    char line[256] = {};
    Assign_Strings(line, StrRef::FromC(c.line));
    ReplaceNameByID_MacrosTools(line);
    EXPECT_STREQ(line, c.result) << c.line;
  }
}

TEST_F(MacrosToolsFiles, ReplaceIDAndNameGivesCombinedAddresses) {
  OpenDemo();
  struct Case {
    const char* line;
    bool keep;
    const char* result;
  };
  // The id and item become the dialog's name and the item name joined by an underscore, and keep
  // decides whether the leading blanks stay. A quoted name loses its quotes and blanks, and a menu
  // line becomes menu and entry joined the same way with the dots dropped. Unknown ids, the header
  // and comments are unchanged.
  const Case cases[] = {
      {"  D  Power           TRUE", false, "DemoDialog_Power           TRUE"},
      {"  D  Power           TRUE", true, "  DemoDialog_Power           TRUE"},
      {"  d  \"Mode A\"  TRUE", false, "DemoDialog_ModeA  TRUE"},
      {"  Q  Power  TRUE", false, "  Q  Power  TRUE"},
      {"MACRO-FILE 900", false, "MACRO-FILE 900"},
      {"  @  File  \"Open...\"  KEY 'O'", false, "File_Open  KEY 'O'"},
      {"  @  YMP5  \"Reset\"", false, "AmplMenu_Reset"},
      {"; D Power", false, "; D Power"},
  };
  for (const Case& c : cases) {
    char line[256] = {};
    Assign_Strings(line, StrRef::FromC(c.line));
    ReplaceIDAndName_48(line, c.keep);
    EXPECT_STREQ(line, c.result) << c.line;
  }
}

TEST_F(MacrosToolsFiles, TransformFileWritesACombinedCopy) {
  OpenDemo();
  CombinedNames_MacEnv = true;
  InitModule_MacrosTools();
  const std::string name = File(
      "MACRO-FILE 900\n"
      "; comment stays\n"
      "\n"
      "  D  Power              TRUE\n"
      "  @  File               \"Open...\"\n");
  // The copy is written next to the input with _920 before the extension and a 920 header.
  // Comments and blank lines are copied, and the last argument true keeps the leading blanks of
  // converted lines.
  TransformFile_MacrosTools(StrRef(std::string_view(name)), ".mac", true);
  // Drops the four characters of .mac before adding the suffix; the copy joins files so TearDown
  // removes it.
  const std::string copy = name.substr(0, name.size() - 4) + "_920.mac";
  files.push_back(copy);
  std::ifstream in(copy, std::ios::binary);
  ASSERT_TRUE(in) << copy;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Carriage returns are stripped so the comparison does not depend on the copy's line ends.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  const std::vector<std::string> expected = {"MACRO-FILE 920", "; comment stays", "",
                                             "  DemoDialog_Power              TRUE", "  File_Open"};
  EXPECT_EQ(lines, expected);
  Reset_Responder();
  // An input that cannot be opened is reported by a question naming the failing step.
  TransformFile_MacrosTools("/nonexistent/dir/x.mac", ".mac", false);
  EXPECT_NE(LastQuestion().find("Opening input file:"), std::string::npos) << LastQuestion();
}

// The converter copies a line longer than it takes whole and unconverted, so
// the copy has the same lines as the original.
TEST_F(MacrosToolsFiles, TransformFileKeepsLongLinesWhole) {
  OpenDemo();
  CombinedNames_MacEnv = true;
  InitModule_MacrosTools();
  // The comment runs 1024 characters before a dialog line and the quoted name 2100, and the header
  // carries a comment of 1100 characters.
  const std::string longComment = ";" + std::string(1023, 'x') + "  D  Power  TRUE";
  const std::string longLine = "  D  Name  \"" + std::string(2100, 'n') + "\"";
  const std::string name = File("MACRO-FILE 900 ;" + std::string(1100, 'h') + "\n" + longComment + "\n" + longLine +
                                "\r\n  D  Power  TRUE\n");
  TransformFile_MacrosTools(StrRef(std::string_view(name)), ".mac", false);
  const std::string copy = name.substr(0, name.size() - 4) + "_920.mac";
  files.push_back(copy);
  std::ifstream in(copy, std::ios::binary);
  ASSERT_TRUE(in) << copy;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The header is still rewritten to 920 and the two long lines come back whole. The long line's
  // carriage return does not reach the copy even though nothing strips it here. With the last
  // argument false, the converted line loses its blanks.
  const std::vector<std::string> expected = {"MACRO-FILE 920", longComment, longLine, "DemoDialog_Power  TRUE"};
  EXPECT_EQ(lines, expected);
  const auto notes = NotebookLines();
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const std::string& l) { return l.find("copied unconverted") != std::string::npos; }),
            2);
}

TEST_F(MacrosToolsFiles, PlaysAMacroFile) {
  OpenDemo();
  Menu("File", {"Open", "Close"});
  // The lines play in order: a boolean, a value whose mV suffix makes it -0.0125, a quoted string,
  // then the File menu's Close entry.
  const std::string name = File(
      "MACRO-FILE 900\n"
      "; set up\n"
      "  D  Power              TRUE\n"
      "  D  Volts                   -12.50mV\n"
      "  D  Name               \"cell 2\"\n"
      "  @  File               \"Close\"\n");
  gFilePlayingAtCall = false;
  EXPECT_FALSE(FilePlaying_MacrosTools());
  EXPECT_TRUE(PlayFile_MacrosTools(StrRef(std::string_view(name)), false));
  // The menu call saw a file playing, but the flag is off again once PlayFile returns.
  EXPECT_TRUE(gFilePlayingAtCall) << "the menu line knows a file plays it";
  EXPECT_FALSE(FilePlaying_MacrosTools());
  EXPECT_EQ(demo::V.on, 1);
  EXPECT_DOUBLE_EQ(demo::V.volts, -0.0125);
  EXPECT_STREQ(demo::V.name, "cell 2");
  EXPECT_EQ(gMenuCalls, 1);
  EXPECT_TRUE(NotebookLines().empty());
}

struct BadFileCase {
  const char* text;
  const char* message;  // the notebook line
};

TEST_F(MacrosToolsFiles, BadMacroFilesStopWithAMessage) {
  OpenDemo();
  Menu("File", {"Open", "Close"});
  const BadFileCase cases[] = {
      {"MACRO-FILE 900\n  X  Power  TRUE\n  D  Power  TRUE\n", "line 2: no open dialog of that name: X  Power  TRUE"},
      {"MACRO-FILE 900\n;\n  D  Powder  TRUE\n  D  Power  TRUE\n", "line 3: no item of that name: D  Powder  TRUE"},
      {"MACRO-FILE 900\n  D  Gain  lots\n  D  Power  TRUE\n", "line 2: value not readable: D  Gain  lots"},
      {"MACRO-FILE 900\n  @  Edit  \"Open\"\n  D  Power  TRUE\n", "line 2: no menu of that name: @  Edit  \"Open\""},
      {"MACRO-FILE 900\n  @  File  \"Save\"\n  D  Power  TRUE\n", "line 2: no menu entry of that name"},
      {"MACRO-FILE 900\n  D  OK  KEY Nothing\n  D  Power  TRUE\n", "line 2: no key recognised"},
      {"MACRO-FILE 910\n  D  Power  TRUE\n", "Version conflict in Macro file: required: 900, in file: \" 910\""},
      {"Macro-File 900\n  D  Power  TRUE\n", "Not a macro file: \""},
  };
  for (const BadFileCase& c : cases) {
    // Reset so any line played after the fault would show up.
    demo::V.on = 0;
    const std::string name = File(c.text);
    EXPECT_FALSE(PlayFile_MacrosTools(StrRef(std::string_view(name)), false)) << c.text;
    EXPECT_FALSE(FilePlaying_MacrosTools()) << c.text;
    EXPECT_EQ(demo::V.on, 0) << "nothing after the bad line is played: " << c.text;
    const auto lines = NotebookLines();
    ASSERT_FALSE(lines.empty()) << c.text;
    EXPECT_EQ(lines.back().rfind(" ## ", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find(c.message), std::string::npos) << lines.back();
  }
  const std::string missing = ::testing::TempDir() + "qb_no_such_macro.mac";
  EXPECT_FALSE(PlayFile_MacrosTools(StrRef(std::string_view(missing)), false));
  EXPECT_EQ(NotebookLines().back().rfind("Error reading '", 0), 0u);
}

// A line longer than the reader takes is never cut into two lines: the rest
// of a long comment or header is dropped, any other long line is refused
// with a notebook line naming it.
TEST_F(MacrosToolsFiles, OverLongLinesAreNeverPlayedInPieces) {
  OpenDemo();
  const std::string hidden = "D  Power  TRUE\n";
  struct Case {
    std::string text;
    bool played;
    const char* message;  // the notebook line, "" when none
  };
  // The first three cases hide a Power line at the end of an over-long comment or header, and it
  // must not be played. The fourth is a 279-character item line, refused with one notebook line,
  // and playing stops there, so the Power line after it is not played either.
  const Case cases[] = {
      {"MACRO-FILE 900\n;" + std::string(254, 'x') + hidden, true, ""},
      {"MACRO-FILE 900\r\n;" + std::string(1000, 'x') + "\r\n" + std::string(255, ';') + hidden, true, ""},
      {"MACRO-FILE 900 ;" + std::string(240, 'x') + hidden, true, ""},
      {"MACRO-FILE 900\n  D  Name  \"" + std::string(250, 'n') + "\"  " + hidden + hidden, false,
       "line 2: line longer than 255 characters:   D  Name  \"nnn"},
  };
  for (const Case& c : cases) {
    demo::V.on = 0;
    const std::size_t before = NotebookLines().size();
    EXPECT_EQ(PlayFile_MacrosTools(StrRef(std::string_view(File(c.text))), false), c.played) << c.text;
    EXPECT_EQ(demo::V.on, 0) << c.text;
    const auto lines = Since(before);
    if (c.message[0] == '\0') {
      EXPECT_TRUE(lines.empty()) << c.text;
    } else {
      ASSERT_EQ(lines.size(), 1u) << c.text;
      EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    }
  }
  // A line of exactly 255 characters is whole and plays.
  const std::string full = "  D  Power" + std::string(255 - 10 - 4, ' ') + "TRUE";
  // 10 characters of item, 241 blanks and TRUE make 255.
  ASSERT_EQ(full.size(), 255u);
  EXPECT_TRUE(PlayFile_MacrosTools(StrRef(std::string_view(File("MACRO-FILE 900\n" + full + "\n"))), false));
  EXPECT_EQ(demo::V.on, 1);

  // Key files: the long line is skipped, the lines after it still assign.
  const std::size_t before = NotebookLines().size();
  const std::string keys = File("MACRO-FILE 900\n;" + std::string(254, 'x') + "D  Power  Key Char p\n  D  Name  \"" +
                                std::string(250, 'k') + "\"  D  Power  Key Char q\n  D  Filter  Key Char f\n");
  int32_t functionKeys[32] = {};
  ASSERT_TRUE(LoadKeys_MacrosTools(StrRef(std::string_view(keys)), functionKeys, 32, false));
  EXPECT_EQ(demo::Dialog.Items[demo::kSwitch]->KeyChar, 0);
  EXPECT_EQ(demo::Dialog.Items[demo::kCheck]->KeyChar, 'f');
  const auto lines = Since(before);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("line 3: line longer than 255 characters"), std::string::npos) << lines[0];
}

TEST_F(MacrosToolsFiles, ListingsShowWhatMacroLinesAddress) {
  OpenDemo();
  Menu("File", {"Open", "-", "Close"});
  demo::Dialog.Items[demo::kGain]->Executable = false;
  ListMacroItems_MacrosTools();
  // Menu entries come first, with the separator skipped, then each dialog under a line naming its
  // id and title. Items are padded by At19 and followed by their value kind, except OK, which has
  // none; Gain and Status are left out.
  const std::vector<std::string> macro = {
      ";    MENU items:",
      At19("  @  File") + "\"Open\"",
      At19("  @  File") + "\"Close\"",
      "",
      ";    DIALOG macro items:",
      ";    DIALOG: \"D\" = \"Demo Dialog\"",
      "  D  OK",
      At19("  D  Power") + "boolean",
      At19("  D  ModeA") + "boolean",
      At19("  D  ModeB") + "boolean",
      At19("  D  Filter") + "boolean",
      At19("  D  Channels") + "set16",
      At19("  D  Volts") + "real",
      At19("  D  Name") + "string",
      At19("  D  Range") + "list index",
      At19("  D  Marker") + "real",
      At19("  D  PageA") + "boolean",
      At19("  D  PageB") + "boolean",
      "",
  };
  EXPECT_EQ(NotebookLines(), macro);
  demo::Dialog.Items[demo::kRange]->AuxCount = 1;
  demo::Dialog.Items[demo::kFramedText]->Executable = true;
  std::size_t before = NotebookLines().size();
  ListItems_MacrosTools();
  // The full listing gives names only, and Status now appears since it was made executable.
  const std::vector<std::string> all = {
      ";    MENU items:",
      At19("  @  File") + "\"Open\"",
      At19("  @  File") + "\"Close\"",
      "",
      ";    DIALOG items:",
      ";    DIALOG: \"D\" = \"Demo Dialog\"",
      "  D  OK",
      "  D  Power",
      "  D  ModeA",
      "  D  ModeB",
      "  D  Filter",
      "  D  Channels",
      "  D  Status",
      "  D  Volts",
      "  D  Name",
      "  D  Range",
      "  D  Marker",
      "  D  PageA",
      "  D  PageB",
      "",
  };
  EXPECT_EQ(Since(before), all);
  // With an empty id the dialog gets no DIALOG: line; the id is put back afterwards.
  demo::Dialog.IdName[0] = '\0';
  before = NotebookLines().size();
  ListMacroItems_MacrosTools();
  const auto lines = Since(before);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("DIALOG:") != std::string::npos; }),
            0);
  demo::Dialog.IdName[0] = 'D';
}
