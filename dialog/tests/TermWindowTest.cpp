// The Notebook over "List" on the headless desktop: installing it over the
// console, its menu as macros name the entries, clearing, saving, merging,
// the data-file block round trip and the events the main loop hands it.
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "DialogFixture.h"
#include "PictureCheck.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/RealTime.h"
#include "dialog/MacrosTools.h"
#include "dialog/TermWindow.h"
#include "editor/EditBuffers.h"
#include "editor/EditState.h"
#include "editor/Editor.h"
#include "platform/FileSys.h"
#include "shell/Shell.h"

namespace {

// Each test runs with the current directory set to a fresh folder, so relative names such as
// "cleared.txt" or the default "Notebook_<date>.txt" land there. TearDown returns to the starting
// directory and deletes only the names recorded in `files`.
class TermWindowTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    ASSERT_EQ(Initialize_IOBase(), 0);
    // The starting directory is saved before it is changed, so TearDown can return to it before
    // deleting the folder.
    home = StrRef(DefaultDir_IOBase).view();
    // The process id keeps concurrent runs apart, and the trailing slash lets every helper build
    // paths as dir + name.
    dir = testing::TempDir() + "qb_notebook_" + std::to_string(getpid()) + "/";
    MakeFolder_FileSys(dir);
    ASSERT_EQ(SetDirectory_IOBase(StrRef(std::string_view(dir))), 0);
    List_Shell = list;
    RootWindow_Shell = nullptr;
    RootTerminal_Shell = nullptr;
    Initialize_Editor();
    // These two lines are the text every test expects once the Notebook takes over "List":
    // NotebookLines() reads {"first line", "second line"} until a test changes it.
    for (const char* line : {"first line", "second line"}) Append_BufferText(list, StrRef::FromC(line));
    InitModule_TermWindow();
    // With clearing off, a successful save leaves the text in place. Only the test that calls
    // SetClearEnable_TermWindow(true) sees a save clear it.
    ClearingEnabled_TermWindow = false;
  }
  void TearDown() override {
    if (BufferWindowIsOpen_EditUtility(list)) CloseBufferWindow_EditUtility(list);
    if (RootWindow_Shell) Remove_ModWindow(RootWindow_Shell);
    RootWindow_Shell = nullptr;
    RootTerminal_Shell = nullptr;
    List_Shell = nullptr;
    EditBuffer_EditState = nullptr;
    Window_EditState = nullptr;
    ListConsole_EditState = nullptr;
    // Install swaps the line editor's filter for FilterGlueProc_TermWindow and renames "List" to
    // the Notebook title. Both are put back so the next test starts from the shell's defaults.
    FilterProc_LineEditor = DummyFilter_LineEditor;
    Assign_Strings(ListTitle_Shell, "List");
    // The directory is restored before the folder is removed, because until now the folder is the
    // current directory.
    SetDirectory_IOBase(StrRef(std::string_view(home)));
    // Files are deleted first, then the folder. A file created without being recorded stays
    // behind.
    for (const std::string& f : files) Remove_FileSys(dir + f);
    RemoveFolder_FileSys(dir);
    DialogFixture::TearDown();
  }

  // Installs the Notebook at fixed window parameters. visible=false leaves it hidden, as the macro
  // test needs before "Show Notebook" opens it.
  void Install(bool visible = true) {
    Install_TermWindow(WindowParameters{60, 40, 460, 640, 22, 10}, visible);
    ASSERT_NE(Window_TermWindow, nullptr);
    ASSERT_NE(Terminal_TermWindow, nullptr);
  }

  std::string Make(const std::string& name, const std::string& content) {
    // Recording the name makes TearDown delete the file. Binary mode keeps "\r\n" and a lone "\r"
    // exactly as given, which the merge test relies on.
    files.push_back(name);
    std::ofstream(dir + name, std::ios::binary) << content;
    return dir + name;
  }
  std::string Read(const std::string& name) {
    // The name is recorded here too, so a file written by the code under test is deleted once it
    // has been checked. A file that does not exist reads as an empty string.
    files.push_back(name);
    std::ifstream in(dir + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Gives the day-month-year form that both the title and the clear stamp begin with, 11
  // characters long as the regexes below show.
  static std::string Today() {
    char date[32];
    ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
    return date;
  }
  // Queues one scripted reply for the next question: the item to press and the texts to place in
  // its fields.
  static void Answer(int32_t item, std::vector<std::string> texts = {}) { PushAnswer_Responder({item, texts}); }
  // Joins the texts of the latest question with "|" after each one, so a test can find() a message
  // inside. With no question asked it returns "".
  static std::string LastAlert() {
    const auto& asked = Asked_Responder();
    if (asked.empty()) return "";
    std::string all;
    for (const std::string& t : asked.back().texts) all += t + "|";
    return all;
  }
  // Rows are numbered from 1, and each row's text, trailing blanks included, ends with "\n".
  static std::string ScreenText(TerminalHandle t) {
    int32_t rows = 0;
    int32_t columns = 0;
    GetSize_ANSITerm(t, rows, columns);
    std::string all;
    for (int32_t r = 1; r <= rows; ++r) all += RowText_ANSITerm(t, r) + "\n";
    return all;
  }
  // Returns the shown item text, which may carry a suffix such as "Set Length... (20000)", unlike
  // the bare name from GetItemName_ModMenus.
  std::string MenuText(int32_t entry) {
    char text[256] = {};
    GetItemText_ModMenus(Menu_TermWindow, entry, text);
    return text;
  }

  // The working directory at SetUp, returned to in TearDown.
  std::string home;
  std::string dir;
  // Names relative to dir, filled by Make, Read and the tests. A duplicate only means the same
  // file is removed twice.
  std::vector<std::string> files;
};

TEST_F(TermWindowTest, InstallTakesTheListWindowWithTheDefaultTitle) {
  Install();
  EXPECT_EQ(std::string(ListTitle_Shell), "Notebook_" + Today());
  EXPECT_TRUE(std::regex_match(ListTitle_Shell, std::regex("Notebook_[0-9]{2}-[A-Z][a-z]{2}-[0-9]{4}")));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // "Notebook_" takes 9 characters and "dd-Mon-" 7 more, so the year starts at index 16 and is
  // checked against the local clock.
  EXPECT_EQ(std::string(ListTitle_Shell).substr(16), std::to_string(local.tm_year + 1900));
  EXPECT_EQ(GetMaxLength_TermWindow(), 20000);
  // The Notebook's terminal becomes the list console, which is where console output is later
  // routed.
  EXPECT_EQ(Terminal_TermWindow, ListConsole_EditState);
  EXPECT_TRUE(Visible_TermWindow);
  EXPECT_EQ(FilterProc_LineEditor, FilterGlueProc_TermWindow);
  EXPECT_EQ(NotebookLines()[0], "first line");
}

// The program's start-up shows "List" in the shell's console window; the
// Notebook hides it and shows "List" in a buffer window of its own, into
// which console output then draws.
TEST_F(TermWindowTest, InstallHidesTheConsoleAndTakesOverItsOutput) {
  GraphicsWindow window = nullptr;
  TerminalHandle terminal = nullptr;
  // Builds the console window that start-up shows on "List" and registers it in the shell and
  // editor globals before Install runs.
  ASSERT_TRUE(CreateEditTerminal_EditUtility(list, 143, WindowParameters{50, 20, 400, 500, 22, 12}, 8, false, true,
                                             true, window, terminal));
  RootWindow_Shell = window;
  RootTerminal_Shell = terminal;
  Console_EditState = terminal;
  Window_EditState = window;
  Install();
  EXPECT_NE(Window_TermWindow, window);
  EXPECT_FALSE(IsVisible_Desktop(GetMacWindow_ModWindow(window)));
  EXPECT_TRUE(IsVisible_Desktop(GetMacWindow_ModWindow(Window_TermWindow)));
  // Output reaches the Notebook's terminal only once these hooks are installed, and Flush pushes
  // the written line through before the screen is read.
  InstallNotebookHooks_TermIO(NotebookHooks_ANSITerm());
  WriteLine_TermIO("drawn in the notebook");
  Flush_TermIO();
  EXPECT_NE(ScreenText(Terminal_TermWindow).find("drawn in the notebook"), std::string::npos);
  // The global is cleared before the terminal is closed, so no shell global points at a closed
  // terminal.
  RootTerminal_Shell = nullptr;
  Close_ANSITerm(terminal);
}

TEST_F(TermWindowTest, MenuEntriesAndTheirMacroNames) {
  Install();
  // With both flags false neither extra entry is added, so iOpen_TermWindow stays 0 and Zoom In
  // sits at 13.
  InstallMenu_TermWindow(false, false);
  ASSERT_NE(Menu_TermWindow, 0);
  struct Entry {
    int32_t* number;
    int32_t expected;
    const char* name;
  };
  // Positions 5, 10 and 12 hold no named command here. GetItemName_ModMenus gives the internal
  // name that macros use for each position.
  const Entry entries[] = {{&iSave_TermWindow, 1, "Save"},           {&iSaveAs_TermWindow, 2, "Save As..."},
                           {&iMerge_TermWindow, 3, "Merge..."},      {&iPrint_TermWindow, 4, "Print..."},
                           {&iClearEnable_TermWindow, 6, "Clear when Saved"}, {&iClear_TermWindow, 7, "Clear"},
                           {&iLength_TermWindow, 8, "Set Length..."}, {&iLineNumbers_TermWindow, 9, "Line Numbers"},
                           {&iFont_TermWindow, 11, "Font Size..."},  {&iZoomIn_TermWindow, 13, "Zoom In"},
                           {&iZoomOut_TermWindow, 14, "Zoom Out"}};
  for (const Entry& e : entries) {
    EXPECT_EQ(*e.number, e.expected) << e.name;
    char name[80] = {};
    GetItemName_ModMenus(Menu_TermWindow, e.expected, name);
    EXPECT_STREQ(name, e.name);
  }
  EXPECT_EQ(iOpen_TermWindow, 0);
  // The shown text carries the current length, 20000 by default.
  EXPECT_EQ(MenuText(iLength_TermWindow), "Set Length... (20000)");
  char menuName[80] = {};
  GetMenuName_ModMenus(Menu_TermWindow, menuName);
  // "Notebook" is the menu name that macro lines start with, as in "@  Notebook  \"Save\"".
  EXPECT_STREQ(menuName, "Notebook");
}

TEST_F(TermWindowTest, FormatAndOpenEntriesShiftTheZoomEntries) {
  Install();
  // Format takes position 12 and pushes the zoom entries down by one, and Open is appended after
  // them at 16.
  InstallMenu_TermWindow(true, true);
  EXPECT_EQ(iFormat_TermWindow, 12);
  EXPECT_EQ(iZoomIn_TermWindow, 14);
  EXPECT_EQ(iZoomOut_TermWindow, 15);
  EXPECT_EQ(iOpen_TermWindow, 16);
  EXPECT_EQ(MenuText(iOpen_TermWindow), "Show Notebook");
}

TEST_F(TermWindowTest, InstallAfterTheMenuExistsChangesNothing) {
  Install();
  InstallMenu_TermWindow(false, false);
  SetTitle_TermWindow("Kept");
  SetMaxLength_TermWindow(500);
  // A second install, even with other parameters and visible=false, keeps the title, the length
  // set above and the shown window.
  Install_TermWindow(WindowParameters{10, 10, 100, 100, 22, 10}, false);
  EXPECT_STREQ(ListTitle_Shell, "Kept");
  EXPECT_EQ(GetMaxLength_TermWindow(), 500);
  EXPECT_TRUE(Visible_TermWindow);
}

TEST_F(TermWindowTest, ClearLeavesTheDateLineAndAnEmptyLine) {
  Install();
  // Output pending before the clear does not survive it: only two lines remain.
  WriteLine_TermIO("pending output");
  ClearNotebook_TermWindow();
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("[0-9]{2}-[A-Z][a-z]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << lines[0];
  EXPECT_EQ(lines[0].substr(0, 11), Today());
  EXPECT_EQ(lines[1], "");
}

TEST_F(TermWindowTest, SaveWithoutNameWritesTitleDotTxtInTheDefaultDirectory) {
  Install();
  // With no file name yet, the name is the title plus ".txt", relative to the current directory
  // and therefore inside dir.
  ASSERT_TRUE(SaveNotebook_TermWindow());
  const std::string name = "Notebook_" + Today() + ".txt";
  EXPECT_EQ(std::string(FileName_TermWindow), name);
  const std::string text = Read(name);
  EXPECT_NE(text.find("first line"), std::string::npos);
  EXPECT_NE(text.find("second line"), std::string::npos);
  EXPECT_EQ(NotebookLines().size(), 2u);  // not cleared
}

struct NameCase {
  const char* given;
  const char* stored;
};

TEST_F(TermWindowTest, StoreAddsTxtOnlyToNamesWithoutExtension) {
  Install();
  // Only "notes", which has no extension, gains ".txt". The name buffer is rewritten in place with
  // the name actually stored.
  const NameCase cases[] = {{"notes", "notes.txt"}, {"notes.log", "notes.log"}, {"run.1.dat", "run.1.dat"}};
  for (const NameCase& c : cases) {
    char name[256] = {};
    Assign_Strings(name, StrRef::FromC(c.given));
    ASSERT_TRUE(StoreNotebook_TermWindow(name)) << c.given;
    EXPECT_STREQ(name, c.stored);
    EXPECT_NE(Read(c.stored).find("second line"), std::string::npos) << c.given;
  }
}

TEST_F(TermWindowTest, ClearWhenSavedFollowsSuccessOnly) {
  Install();
  SetClearEnable_TermWindow(true);
  char bad[256] = {};
  // Folders that do not exist make the store fail.
  Assign_Strings(bad, StrRef(std::string_view(dir + "missing/folder/x.txt")));
  EXPECT_FALSE(StoreNotebook_TermWindow(bad));
  // A failed save neither clears the text nor stays silent: its alert begins with "Saving Failed:
  // ".
  EXPECT_EQ(NotebookLines(), (std::vector<std::string>{"first line", "second line"}));
  EXPECT_NE(LastAlert().find("Saving Failed: "), std::string::npos) << LastAlert();
  char good[256] = "cleared.txt";
  ASSERT_TRUE(StoreNotebook_TermWindow(good));
  // The file holds the text from before the clear. Afterwards the Notebook is the cleared two-line
  // form, whose first line starts with today's date.
  EXPECT_NE(Read("cleared.txt").find("first line"), std::string::npos);
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 11), Today());
}

TEST_F(TermWindowTest, SaveAsTakesTheChosenName) {
  Install();
  // Item 1 with a name confirms. FileName_TermWindow may hold the path as well, so only the name
  // is searched for.
  Answer(1, {"chosen.txt"});
  ASSERT_TRUE(SaveNotebookAs_TermWindow());
  EXPECT_NE(std::string(FileName_TermWindow).find("chosen.txt"), std::string::npos);
  EXPECT_NE(Read("chosen.txt").find("first line"), std::string::npos);
  // Answering item 2 makes SaveNotebookAs_TermWindow report false.
  Answer(2);
  EXPECT_FALSE(SaveNotebookAs_TermWindow());
}

// The name stored under is the one asked about: "kept" over an existing
// "kept.txt" asks, "Cancel" (the default) keeps the file, "Replace" writes it.
TEST_F(TermWindowTest, SaveAsAsksBeforeReplacingTheNameWithItsExtension) {
  Install();
  { std::ofstream(dir + "kept.txt") << "keep"; }
  Answer(1, {"kept"});
  // Only the name reply is queued, so the replace question gets its default and the file keeps
  // "keep".
  EXPECT_FALSE(SaveNotebookAs_TermWindow());
  EXPECT_EQ(Read("kept.txt"), "keep");
  EXPECT_NE(LastAlert().find("Replace existing \"" + dir + "kept.txt\" ?"), std::string::npos) << LastAlert();
  Answer(1, {"kept"});
  Answer(4);  // "Replace"
  ASSERT_TRUE(SaveNotebookAs_TermWindow());
  EXPECT_NE(Read("kept.txt").find("first line"), std::string::npos);
}

struct LengthCase {
  const char* typed;
  int32_t length;
};

TEST_F(TermWindowTest, SetLengthClampsTheAnswer) {
  Install();
  InstallMenu_TermWindow(false, false);
  // Below 100 rises to 100 and above 100000 drops to 100000. 100000 and 5000 pass unchanged, and
  // "x" leaves the previous 5000.
  const LengthCase cases[] = {{"50", 100}, {"250000", 100000}, {"100000", 100000}, {"5000", 5000}, {"x", 5000}};
  for (const LengthCase& c : cases) {
    Answer(1, {c.typed});
    SetLength_TermWindow();
    EXPECT_EQ(GetMaxLength_TermWindow(), c.length) << c.typed;
  }
  Answer(1, {"50"});
  SetLength_TermWindow();
  // The menu text follows the new length after each change.
  EXPECT_EQ(MenuText(iLength_TermWindow), "Set Length... (100)");
}

TEST_F(TermWindowTest, MergeAppendsHeaderAndWrappedLines) {
  Install();
  // 100 a's, a space and 60 b's make 161 characters, so merging has to wrap this line.
  const std::string longLine = std::string(100, 'a') + " " + std::string(60, 'b');
  // The file mixes "\r\n", a lone "\r" and "\n" line ends, and each yields one line.
  const std::string path = Make("merge.txt", "one\r\ntwo\r" + longLine + "\n");
  ASSERT_TRUE(Revert_TermWindow(StrRef(std::string_view(path)), true));
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 8u);
  // After the two existing lines come an empty line, a header holding the full path and then the
  // file's lines.
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Merged file: " + path);
  EXPECT_EQ(lines[4], "one");
  EXPECT_EQ(lines[5], "two");
  // The first piece of the wrapped line holds at most 127 characters and begins with all 100 a's.
  EXPECT_LE(lines[6].size(), 127u);
  EXPECT_EQ(lines[6].substr(0, 100), std::string(100, 'a'));
}

TEST_F(TermWindowTest, MergeOfAnUnreadableFileChangesNothing) {
  Install();
  // Both merge (true) and revert (false) report failure and leave the two lines untouched.
  EXPECT_FALSE(Revert_TermWindow(StrRef(std::string_view(dir + "absent.txt")), true));
  EXPECT_FALSE(Revert_TermWindow(StrRef(std::string_view(dir + "absent.txt")), false));
  EXPECT_EQ(NotebookLines(), (std::vector<std::string>{"first line", "second line"}));
}

TEST_F(TermWindowTest, RevertReplacesTheText) {
  Install();
  const std::string path = Make("revert.txt", "alpha\nbeta\n");
  ASSERT_TRUE(Revert_TermWindow(StrRef(std::string_view(path)), false));
  // A revert puts an empty first line before the file's lines, and the final "\n" adds no empty
  // line at the end.
  EXPECT_EQ(NotebookLines(), (std::vector<std::string>{"", "alpha", "beta"}));
}

// The data-file module stores the Notebook as a block inside its own file and
// reads it back from the recorded position and length.
TEST_F(TermWindowTest, AppendAndLoadRoundTripAtAnOffset) {
  Install();
  files.push_back("bundle.dat");
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef(std::string_view(dir + "bundle.dat")), nullptr,
                           kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode, file));
  // The 16 bytes, "HEADER" followed by zeros, place the Notebook's block at offset 16.
  const char header[16] = "HEADER";
  ASSERT_TRUE(Write_IOBytes(file, 16, header));
  int32_t length = 0;
  // Appends at position 16 and reports the number of bytes written in length. The two lines alone
  // are 21 characters.
  ASSERT_TRUE(AppendNotebook_TermWindow(file, 16, length));
  EXPECT_GT(length, 20);
  ClearNotebook_TermWindow();
  // Loading from the same offset and length brings the lines back behind an empty first line, as a
  // revert does.
  ASSERT_TRUE(LoadNotebook_TermWindow(file, 16, length));
  Close_IOBytes(file);
  EXPECT_EQ(NotebookLines(), (std::vector<std::string>{"", "first line", "second line"}));
  const std::string bytes = Read("bundle.dat");
  // The file is exactly the header plus the block, and the block begins directly with the first
  // line's text.
  ASSERT_EQ(bytes.size(), std::size_t(16 + length));
  EXPECT_EQ(bytes.substr(16, 10), "first line");
}

// A stored Notebook of length 0 must not wipe the one on the screen.
TEST_F(TermWindowTest, LoadingAnEmptyStoredNotebookKeepsTheText) {
  Install();
  files.push_back("empty.dat");
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef(std::string_view(dir + "empty.dat")), nullptr,
                           kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode, file));
  const std::size_t asked = Asked_Responder().size();
  // Zero and negative lengths both return false without asking any question.
  for (int32_t length : {0, -5}) {
    EXPECT_FALSE(LoadNotebook_TermWindow(file, 0, length));
    EXPECT_EQ(NotebookLines(), (std::vector<std::string>{"first line", "second line"}));
  }
  EXPECT_EQ(Asked_Responder().size(), asked);  // no message
  // A length of 100 in an empty file fails with the "Loading notebook failed" alert and keeps the
  // text.
  EXPECT_FALSE(LoadNotebook_TermWindow(file, 0, 100));  // beyond the file's end
  EXPECT_EQ(NotebookLines(), (std::vector<std::string>{"first line", "second line"}));
  EXPECT_NE(LastAlert().find("Loading notebook failed"), std::string::npos) << LastAlert();
  Close_IOBytes(file);
}

// The length comes from the data file's header: a damaged one may claim
// nearly 2 GB for a file of a few bytes.
TEST_F(TermWindowTest, AClaimedLengthBeyondTheFileIsRefusedWithoutAllocatingIt) {
  Install();
  files.push_back("short.dat");
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef(std::string_view(dir + "short.dat")), nullptr,
                           kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode, file));
  ASSERT_TRUE(Write_IOBytes(file, 10, "0123456789"));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the peak resident size, and its rise is compared after the loads.
  const long before = usage.ru_maxrss;  // kilobytes
  struct Claim {
    int32_t position;
    int32_t length;
  } claims[] = {{0, 2147483647}, {4, 2147483000}, {50, 2000000000}, {-3, 2000000000}};
  for (const Claim& c : claims) {
    EXPECT_FALSE(LoadNotebook_TermWindow(file, c.position, c.length)) << c.position;
    EXPECT_EQ(NotebookLines(), (std::vector<std::string>{"first line", "second line"})) << c.position;
  }
  getrusage(RUSAGE_SELF, &usage);
  // The peak may rise by less than 256 MB (256 × 1024 kilobytes), far below any claimed length.
  EXPECT_LT(usage.ru_maxrss - before, 256L * 1024) << "kilobytes more at the peak";
  EXPECT_NE(LastAlert().find("Loading notebook failed"), std::string::npos) << LastAlert();
  // A block that does lie inside the file still loads.
  ASSERT_TRUE(LoadNotebook_TermWindow(file, 2, 5));
  // From "0123456789", position 2 with length 5 gives "23456", after the usual empty first line.
  EXPECT_EQ(NotebookLines(), (std::vector<std::string>{"", "23456"}));
  Close_IOBytes(file);
}

TEST_F(TermWindowTest, StoreRangeWritesTheChosenLines) {
  Install();
  // A third line gives the range 2..3 a first line to leave out.
  Append_BufferText(list, "third line");
  files.push_back("range.txt");
  ByteFile file;
  ASSERT_TRUE(Open_IOBytes(StrRef(std::string_view(dir + "range.txt")), nullptr,
                           kWrite_FileOpenMode | kCreate_FileOpenMode | kTruncate_FileOpenMode, file));
  ASSERT_TRUE(StoreRange_TermWindow(file, 2, 3));
  EXPECT_TRUE(StoreRange_TermWindow(file, 3, 2));
  Close_IOBytes(file);
  const std::string text = Read("range.txt");
  // Whatever the reversed call adds, the file holds no "first line" and begins with "second line".
  EXPECT_EQ(text.find("first line"), std::string::npos);
  EXPECT_EQ(text.rfind("second line", 0), 0u);
  EXPECT_NE(text.find("third line"), std::string::npos);
}

TEST_F(TermWindowTest, TypedKeysReachTheEditorButF4ToF15DoNot) {
  Install();
  // Activation enters the poll loop, and deactivation at the end leaves it.
  ProcessEvent_TermWindow(kEvActivate, 0, 0);
  EXPECT_TRUE(InPollLoop_TermWindow);
  // Each character goes through the event procedure to the editor and ends up on the last line.
  for (char c : std::string("hello")) ProcessEvent_TermWindow(kEvCharacter, uint8_t(c), 0);
  std::vector<std::string> lines = NotebookLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("hello"), std::string::npos) << lines.back();
  const std::vector<std::string> before = lines;
  // kEvF1 + 3 is F4, and no key from there to F15 changes the text.
  for (EventCode f = kEvF1 + 3; f <= kEvF15; ++f) ProcessEvent_TermWindow(f, 0, 0);
  EXPECT_EQ(NotebookLines(), before);
  ProcessEvent_TermWindow(kEvDeactivate, 0, 0);
  EXPECT_FALSE(InPollLoop_TermWindow);
}

TEST_F(TermWindowTest, CloseBoxHidesAndShowNotebookBringsItBack) {
  Install();
  // The close box hides the window and leaves the text as it was.
  ProcessEvent_TermWindow(kEvClose, 0, 0);
  EXPECT_FALSE(Visible_TermWindow);
  EXPECT_EQ(NotebookLines().size(), 2u);
  // Output written while hidden is kept and shows up as the last line once the window opens again.
  WriteLine_TermIO("while hidden");
  DoOpen_TermWindow();
  EXPECT_TRUE(Visible_TermWindow);
  EXPECT_TRUE(InPollLoop_TermWindow);
  EXPECT_TRUE(IsInFront_TermWindow());
  EXPECT_EQ(NotebookLines().back(), "while hidden");
  // DoOpen also puts the cursor on the last line, at the Notebook's length.
  EXPECT_EQ(CursorLine_EditState, GetLength_TermWindow());
}

TEST_F(TermWindowTest, SetWindowPosKeepsWhatIsZero) {
  // With a screen factor of 1.5, a height of 300 becomes 450 pixels.
  ScreenFactor_MacEnv = 1.5;
  Install();
  WindowParameters before;
  GetWindowParameters_TermWindow(before);
  // A zero for top, left or width keeps that value, so only the height changes.
  SetWindowPos_TermWindow(0, 0, 300, 0);
  WindowParameters after;
  GetWindowParameters_TermWindow(after);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(after.bottom - after.top, 450);
  // The factor is put back for later tests.
  ScreenFactor_MacEnv = 1.0;
}

TEST_F(TermWindowTest, ReplaceLastLineChangesTheBuffer) {
  Install();
  // The last line is replaced in place, so the line count stays at 2.
  ReplaceLastLine_TermWindow("measured 12 mV");
  EXPECT_EQ(NotebookLines().back(), "measured 12 mV");
  EXPECT_EQ(NotebookLines().size(), 2u);
}

TEST_F(TermWindowTest, HooksRouteTheToolkitToTheNotebook) {
  Install();
  Hooks_ModDialog hooks{};
  // FillHooks_TermWindow gives the toolkit a way to reach the Notebook's terminal and a way to
  // close it.
  FillHooks_TermWindow(hooks);
  EXPECT_EQ(hooks.notebookTerminal(), Terminal_TermWindow);
  hooks.notebookClose();
  EXPECT_FALSE(Visible_TermWindow);
}

// Macros address the Notebook's commands by the menu's internal names, and
// typed keys reach its text through its event procedure.
TEST_F(TermWindowTest, MacroLinesOpenTypeAndSave) {
  // The Notebook starts hidden, so "Show Notebook" has to make it visible.
  Install(false);
  InitModule_ModMenus();
  InstallMenu_TermWindow(true, false);
  InitModule_MacrosTools();
  // A macro line names the menu, then the entry's internal name in quotes.
  char open[80] = "@  Notebook  \"Show Notebook\"";
  ASSERT_TRUE(ExecuteString_MacrosTools(open));
  EXPECT_TRUE(Visible_TermWindow);
  for (char c : std::string("typed by a macro")) ProcessEvent_TermWindow(kEvCharacter, uint8_t(c), 0);
  char save[80] = "@  Notebook  \"Save\"";
  ASSERT_TRUE(ExecuteString_MacrosTools(save));
  // Save with no name chosen writes "Notebook_<date>.txt" in dir, and that file must hold the
  // typed text.
  EXPECT_NE(Read("Notebook_" + Today() + ".txt").find("typed by a macro"), std::string::npos);
}

// The Notebook as the screen shows it: ink along every row that holds text,
// as far as its text goes, none on the empty rows below, and its title.
TEST_F(TermWindowTest, Screenshot) {
  Install();
  // Six lines follow the two from SetUp, eight rows of text in all.
  for (int i = 1; i <= 6; ++i) WriteLine_TermIO(StrRef("Sweep " + std::to_string(i) + " stored, 12.5 mV"));
  DoOpen_TermWindow();
  // The window is drawn before the screen is saved and its pixels are checked.
  Update_TermWindow();
  PictureFolder_DialogTest pictures;
  ASSERT_TRUE(pictures.SaveScreen("notebook.png"));
  TerminalHandle t = Terminal_TermWindow;
  const int32_t window = GetMacWindow_ModWindow(Window_TermWindow);
  const Surface& content = *ContentSurface_Desktop(window);
  const Pixel white = MakePixel(255, 255, 255);
  int32_t textRows = 0, emptyRows = 0;
  for (int32_t row = 1; row <= t->rows; ++row) {
    const std::string text = RowText_ANSITerm(t, row);
    // Trailing blanks are cut, so length is the index just past the last non-blank. A blank row
    // gives 0 but is handled before length is used.
    const std::size_t length = text.find_last_not_of(' ') + 1;
    // Row r starts (r - 1) line heights below textTop.
    const int32_t top = t->textTop + (row - 1) * t->lineHeight;
    if (text.find_first_not_of(' ') == std::string::npos) {
      ++emptyRows;
      // A blank row has no non-white pixel anywhere across the text width.
      EXPECT_EQ(InkIn_DialogTest(content, {t->textLeft, top, t->textRight, top + t->lineHeight}, white), 0) << row;
      continue;
    }
    ++textRows;
    // The text ends length character widths right of textLeft, e.g. the 10-character "first line"
    // ends 10 × charWidth in.
    const int32_t end = t->textLeft + int32_t(length) * t->charWidth;
    // More inked pixels than characters are required, so the row as a whole carries real glyphs.
    EXPECT_GT(InkIn_DialogTest(content, {t->textLeft, top, end, top + t->lineHeight}, white), int32_t(length)) << text;
    // One character width past the end is left as slack, and beyond it the row must be white.
    EXPECT_EQ(InkIn_DialogTest(content, {end + t->charWidth, top, t->textRight, top + t->lineHeight}, white), 0)
        << text;
  }
  EXPECT_GE(textRows, 8);  // the two lines the list held and the six sweeps
  EXPECT_GT(emptyRows, 0);
  std::string title;
  ASSERT_EQ(GetTitle_Desktop(window, title), kDesktopOk);
  // The title read back from the desktop must appear where the window shows its title.
  ExpectTitleInPlace_DialogTest(window, title);
}

}  // namespace
