// The menu bar: the File menu's entries follow the open data file, the quit
// question offers what the configuration allows and stores the
// configuration when asked, the version-8 trace counts are checked, and the
// key file gives windows their function keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/MainMenus.h"
#include "app/MenuProcs.h"
#include "app/WindowSwitch.h"
#include "app/tests/AppFixture.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "dialog/TermWindow.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "shell/Program.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a temporary folder named after the process id as the IO base directory, with the
// settings file "Test.set" inside it. The window switch and main menus are initialised, and two
// switch entries are registered before the menus are installed. TearDown undoes the data-file
// state that tests change and returns to the working directory.
class MainMenus : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    Define_Program();
    home = fs::current_path();
    dir = fs::temp_directory_path() / ("qb_menus_" + std::to_string(::getpid()));
    // Clearing first removes a folder left by an earlier run that had the same process id.
    fs::remove_all(dir);
    fs::create_directories(dir);
    SetDirectory_IOBase(StrRef(std::string_view(dir.string() + "/")));
    Assign_Strings(Context_SetupProcs.settingsFile, StrRef(std::string_view((dir / "Test.set").string())));
    InitModule_WindowSwitch();
    InitModule_MainMenus();
    // The switch entries exist before InstallMenus_MainMenus, so the main menu lists them:
    // "Markers" is item 1, and index 1 is the "Notebook" window that the key-file test gives F5.
    SetSwitchProc_WindowSwitch(0, "Markers", nullptr, ToTarget_WindowSwitch);
    SetSwitchProc_WindowSwitch(1, "Notebook", nullptr, ToNotebook_WindowSwitch);
    // A fatal failure here skips the test body.
    ASSERT_TRUE(InstallMenus_MainMenus());
  }
  void TearDown() override {
    TreeHandle& h = State_StimBase.handle;
    // Returns the handle to no open data file in host byte order, because the File menu test
    // leaves its last case's flags behind.
    h.dataFile.open = h.writable = h.deleted = false;
    h.native = true;
    Menu_TermWindow = 0;
    AppFixture::TearDown();
    // The default directory is the process's working directory.
    SetDirectory_IOBase(StrRef(std::string_view(home.string() + "/")));
    fs::remove_all(dir);
  }
  // Reads whether a File menu entry is enabled after the last UpdateFileMenu_MainMenus.
  static bool Enabled(int32_t entry) { return GetItemEnabled_ModMenus(FileMenu_ModMenus, entry); }
  fs::path dir;
  fs::path home;
};

TEST_F(MainMenus, FileMenuFollowsTheOpenDataFile) {
  struct Case {
    const char* what;
    bool open, writable, native, deleted, audit;
    bool modify, merge, update, close, toPPC, toIntel;
  };
  // Rows list the handle flags and then the expected states. For example, "writable, other byte
  // order" has native false and enables both conversions, while "audit trail" disables Open
  // Modify, Merge and To PPC but keeps Update and Close.
  const Case cases[] = {
      {"no data file", false, false, true, false, false, true, false, false, false, false, false},
      {"read only", true, false, true, false, false, true, false, false, true, false, false},
      {"writable", true, true, true, false, false, true, true, true, true, true, false},
      {"writable, targets deleted", true, true, true, true, false, true, true, true, true, true, true},
      {"writable, other byte order", true, true, false, false, false, true, true, true, true, true, true},
      {"audit trail", true, true, true, false, true, false, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    TreeHandle& h = State_StimBase.handle;
    h.dataFile.open = c.open;
    h.writable = c.writable;
    h.native = c.native;
    h.deleted = c.deleted;
    State_StimBase.glp = c.audit;
    UpdateFileMenu_MainMenus();
    EXPECT_TRUE(Enabled(kNew_MainMenus)) << c.what;
    EXPECT_TRUE(Enabled(kOpenReadOnly_MainMenus)) << c.what;
    EXPECT_EQ(Enabled(kOpenModify_MainMenus), c.modify) << c.what;
    EXPECT_EQ(Enabled(kMerge_MainMenus), c.merge) << c.what;
    EXPECT_EQ(Enabled(kUpdate_MainMenus), c.update) << c.what;
    EXPECT_EQ(Enabled(kClose_MainMenus), c.close) << c.what;
    // This host is little-endian: PPC is the other order.
    EXPECT_EQ(Enabled(kToPPC_MainMenus), c.toPPC) << c.what;
    EXPECT_EQ(Enabled(kToIntel_MainMenus), c.toIntel) << c.what;
  }
  // TearDown does not reset the audit flag, so it is cleared here.
  State_StimBase.glp = false;
}

// A data-file fixture before this one left its sample heap as the program's,
// the desk's start freed it, and the trace buffers' menu allocated from it.
TEST_F(MainMenus, AHeapLeftByAnotherFixtureIsNotUsedOnTheNextDesk) {
  // TearDown and SetUp are called by hand so that the heap created between them is what a fresh
  // desk start finds. The fixture's own TearDown still runs after the test.
  TearDown();
  State_StimBase.dataBufferHeap = Create_Buffer("/LeftBehindHeap", BufferOrganization::Heap);
  ASSERT_NE(State_StimBase.dataBufferHeap, nullptr);
  SetUp();
  // SetUp must drop the left-over heap rather than keep its pointer, yet the Replay menu must
  // still be built with items.
  EXPECT_EQ(State_StimBase.dataBufferHeap, nullptr);
  EXPECT_GT(CountItems_ModMenus(ReplayMenu_MainMenus), 0);
}

TEST_F(MainMenus, TheEntriesOfSubsystemsNotBuiltAreAbsent) {
  char text[64];
  GetItemText_ModMenus(FileMenu_ModMenus, kPageNotebook_MainMenus, text);
  EXPECT_STREQ(text, "Page Properties Notebook...");
  GetItemText_ModMenus(FileMenu_ModMenus, kPageTraces_MainMenus, text);
  EXPECT_STREQ(text, "Page Properties Traces...");
  // The entry after Page Properties Traces is a separator, so no further page entries sit before
  // Quit.
  GetItemText_ModMenus(FileMenu_ModMenus, kPageTraces_MainMenus + 1, text);
  EXPECT_STREQ(text, "-") << "Quit follows the page entries";
  ASSERT_NE(ReplayMenu_MainMenus, 0);
  GetItemText_ModMenus(ReplayMenu_MainMenus, 3, text);
  EXPECT_STREQ(text, "Copy PGF to PGF-Pool");
  GetItemText_ModMenus(ReplayMenu_MainMenus, 4, text);
  EXPECT_STREQ(text, "Show Protocol Method");
  GetItemText_ModMenus(ReplayMenu_MainMenus, 11, text);
  EXPECT_STREQ(text, "Export Format: ASCII");
  GetItemText_ModMenus(ExportTargetMenu_MainMenus, 2, text);
  EXPECT_STREQ(text, "Igor Pro");
  GetItemText_ModMenus(ExportTargetMenu_MainMenus, 6, text);
  EXPECT_STREQ(text, "-") << "no version-8 format without its switch file";
  GetItemText_ModMenus(ReplayMenu_MainMenus, 16, text);
  EXPECT_STREQ(text, "Import Trace");
  GetItemText_ModMenus(ReplayMenu_MainMenus, 17, text);
  EXPECT_STREQ(text, "Export Trace");
  GetItemText_ModMenus(ReplayMenu_MainMenus, 19, text);
  EXPECT_STREQ(text, "With Marked Target and Children");
  GetItemText_ModMenus(MainMenu_MainMenus, 1, text);
  EXPECT_EQ(std::string(text).substr(0, 7), "Markers");
  // FileFlush 2 must check only item 3 of the write-trees submenu and leave items 1 and 2
  // unchecked.
  Settings_Setup.FileFlush = 2;
  UpdateFileMenu_MainMenus();
  for (int32_t e = 1; e <= 3; ++e)
    EXPECT_EQ(GetItemChecked_ModMenus(WriteTreesMenu_MainMenus, e), e == 3) << "FileFlush 2: after sweeps";
}

struct QuitCase {
  const char* what;
  bool verify, storeOnExit, locked, cancelAllowed;
  // With 0 no answer is pushed, and the responder takes the question's default.
  int32_t answer;  // responder item; 0 the default
  bool result, stored, asked;
  const char* buttons;
};

TEST_F(MainMenus, TheQuitQuestionOffersWhatTheConfigurationAllows) {
  const QuitCase cases[] = {
      {"no question, stored on exit", false, true, false, true, 0, true, true, false, ""},
      {"no question, nothing stored", false, false, false, true, 0, true, false, false, ""},
      {"asked, default saves", true, true, false, true, 0, true, true, true, "Save and Exit|Exit|Cancel|"},
      {"asked, default only quits", true, false, false, true, 0, true, false, true, "Save and Exit|Exit|Cancel|"},
      {"asked, cancelled", true, true, false, true, 4, false, false, true, "Save and Exit|Exit|Cancel|"},
      {"asked, locked configuration", true, true, true, true, 0, true, false, true, "Exit|Cancel|"},
      {"asked, no cancel", true, true, false, false, 0, true, true, true, "Save and Exit|Exit|"},
  };
  for (const QuitCase& c : cases) {
    Reset_Responder();
    // The settings file is removed before each case, so its existence afterwards shows whether
    // this call stored it.
    fs::remove(dir / "Test.set");
    Settings_Setup.VerifyExit = c.verify;
    Settings_Setup.StoreOnExit = c.storeOnExit;
    State_StimBase.configLocked = c.locked;
    // For example, "asked, cancelled" pushes item 4, which makes AskToQuit return false and store
    // nothing.
    if (c.answer) PushAnswer_Responder(ModalAnswer{c.answer, {}});
    EXPECT_EQ(AskToQuit_MainMenus("Exit", c.cancelAllowed), c.result) << c.what;
    EXPECT_EQ(fs::exists(dir / "Test.set"), c.stored) << c.what;
    EXPECT_EQ(!Asked_Responder().empty(), c.asked) << c.what;
    if (!c.asked) continue;
    const ModalQuestion& q = Asked_Responder().back();
    std::string buttons;
    // Only the three button texts are collected, in the order they appear. A locked configuration
    // drops "Save and Exit", and no cancel drops "Cancel".
    for (const std::string& t : q.texts)
      if (t == "Save and Exit" || t == "Exit" || t == "Cancel") buttons += t + "|";
    EXPECT_EQ(buttons, c.buttons) << c.what;
    const std::string all = Asked();
    EXPECT_NE(all.find("Exit Quillbrooke:"), std::string::npos) << all;
    // The sentence about saving the configuration appears only when the configuration is not
    // locked.
    EXPECT_EQ(all.find("save Configuration file as well.") != std::string::npos, !c.locked) << c.what;
  }
  // The lock is reset because later tests and TearDown do not clear it.
  State_StimBase.configLocked = false;
}

// An empty message means the pair is accepted. A second index of 0 is allowed ({3, 0}), but a
// negative one is not, and either index above 32 fails.
TEST_F(MainMenus, VersionEightTraceCountsAreCheckedInOrder) {
  struct Case {
    int32_t first, second;
    const char* message;
  };
  const Case cases[] = {
      {1, 2, ""},
      {3, 0, ""},
      {3, 3, "The first and second trace cannot be the same."},
      {0, 2, "The index of the first Trace cannot be < 1 !"},
      {2, -1, "The index of the second Trace cannot be < 0 !"},
      {33, 1, "Trace indexes cannot be > 32 !"},
      {1, 40, "Trace indexes cannot be > 32 !"},
  };
  for (const Case& c : cases) {
    // The message is written into this buffer for both accepted and rejected pairs, since
    // EXPECT_STREQ reads it in every case.
    char message[80];
    CheckTarvoTraces_MenuProcs(c.first, c.second, message);
    EXPECT_STREQ(message, c.message) << c.first << "," << c.second;
  }
}

TEST_F(MainMenus, TheKeyFileGivesWindowsTheirFunctionKeys) {
  // Slot 0 is set to a nonzero value first, so the test proves that loading clears keys of windows
  // the file does not name.
  FunctionKeys_WindowSwitch[0] = 9;
  // The file is a header line followed by one line binding the "Notebook" window to F5.
  std::ofstream(dir / "Quillbrooke.key", std::ios::binary) << "MACRO-FILE 900\n"
                                                               "  @  Windows  \"Notebook\"  Key F5\n";
  EXPECT_TRUE(LoadKeyFile_MenuProcs());
  EXPECT_EQ(FunctionKeys_WindowSwitch[1], 5);
  EXPECT_EQ(FunctionKeys_WindowSwitch[0], 0) << "a window without a line has no key";
  char text[64];
  // Switch index 1 sits at FirstSwitchItem_WindowSwitch + 1, and its menu text gains the key in
  // parentheses.
  GetItemText_ModMenus(MainMenu_MainMenus, FirstSwitchItem_WindowSwitch + 1, text);
  EXPECT_STREQ(text, "Notebook  (F5)");
  fs::remove(dir / "Quillbrooke.key");
  // A different value is set before the second load, so an unchanged 7 shows that a missing file
  // touches no key.
  FunctionKeys_WindowSwitch[1] = 7;
  EXPECT_FALSE(LoadKeyFile_MenuProcs());
  EXPECT_EQ(FunctionKeys_WindowSwitch[1], 7) << "a missing key file leaves the keys as they were";
  EXPECT_TRUE(Asked_Responder().empty()) << "and is no error";
}

}  // namespace
