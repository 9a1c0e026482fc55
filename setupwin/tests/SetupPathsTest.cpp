// The Files pane's handlers: paths in hidden folders, the clear buttons, the
// solution base switch, the file-name descriptor, the start-up protocol and
// a path edited as text with shift held.
#include "setupwin/SetupPaths.h"
#include "setupwin/tests/SetupWinFixture.h"

#include "datafile/FileIOHooks.h"
#include "dialog/ModDialogTools.h"
#include "editor/ANSIBase.h"
#include "numerics/Parser.h"

namespace setupwintest {
namespace {

// TearDown installs default neighbour hooks, so an administrator hook set by a test ends with it.
// Item reads a setup window item by number.
class SetupPathsTest : public SetupWinTest {
 protected:
  void Play(const std::string& line) { ASSERT_TRUE(PlayLine_DialogTest(line)) << line; }
  void TearDown() override {
    InstallNeighbourHooks_FileIO(NeighbourHooks_FileIO{});
    SetupWinTest::TearDown();
  }
  static const DialogItem& Item(int32_t n) { return *W().Items[n]; }
};

// A temp path in the Private$ folder shows 'HIDDEN' on a disabled button, while the batch path
// beside it shows as typed.
TEST_F(SetupPathsTest, APathInAHiddenFolderShowsHiddenExceptToAnAdministrator) {
  Assign_Strings(Settings_Setup.TempPath, "/data/Private$/temp/");
  Assign_Strings(Settings_Setup.BatchCommPath, "/data/batch/");
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneFiles");
  EXPECT_STREQ(Item(102).Text, "HIDDEN");
  EXPECT_FALSE(Item(102).Enabled);
  EXPECT_STREQ(Item(91).Text, "/data/batch/");
  EXPECT_TRUE(Item(91).Enabled);
  // The disabled item has no action: the path stays.
  PlayLine_DialogTest("S TempPath");
  EXPECT_STREQ(Settings_Setup.TempPath, "/data/Private$/temp/");

  NeighbourHooks_FileIO admin{};
  admin.isAdmin = [] { return true; };
  InstallNeighbourHooks_FileIO(admin);
  // The admin hook only shows once the path items are defined again; then the real path appears on
  // an enabled button.
  DefinePathProcs_81();
  EXPECT_STREQ(Item(102).Text, "/data/Private$/temp/");
  EXPECT_TRUE(Item(102).Enabled);
}

// With shift held a path button edits the path as text: the typed text is
// taken, a cancelled edit keeps the path.
TEST_F(SetupPathsTest, ShiftClickEditsThePathAsText) {
  // The cases run in order: the first confirms (item 1) and stores the typed path, and the second
  // cancels (item 2), so the path from the first case must remain.
  Assign_Strings(Settings_Setup.TempPath, "/data/temp/");
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneFiles");
  const struct {
    int32_t item;
    const char* typed;
    const char* kept;
  } cases[] = {{1, "/data/other/", "/data/other/"}, {2, "/data/never/", "/data/other/"}};
  for (const auto& c : cases) {
    Reset_Responder();
    PushAnswer_Responder(ModalAnswer{c.item, {c.typed}});
    // Shift is set only around the action call and cleared right after, so later code sees no
    // modifier.
    ActiveModifiers_ModDialogTools = kModShift;
    W().Items[102]->ActionProc();
    ActiveModifiers_ModDialogTools = 0;
    EXPECT_TRUE(AskedAbout("Temp. Path:")) << c.typed;
    EXPECT_STREQ(Settings_Setup.TempPath, c.kept) << c.typed;
    EXPECT_STREQ(Item(102).Text, c.kept) << "the button shows the path";
  }
}

// The equations are loaded first, so clearing their file can be seen releasing the parser's
// handle. All four paths point into the test folder.
TEST_F(SetupPathsTest, ClearButtonsEmptyTheirPathsAndTheEquationsGo) {
  Put("equ.txt", "@double 2*x\r");
  const std::string equations = InFolder("equ.txt");
  Assign_Strings(Settings_Setup.EquationsFile, StrRef(std::string_view(equations)));
  ASSERT_TRUE(LoadEquations_SetupProcs());
  ASSERT_NE(EquationsHandle_Parser, nullptr);
  const std::string folder = InFolder("");
  Assign_Strings(Settings_Setup.TempPath, StrRef(std::string_view(folder)));
  Assign_Strings(Settings_Setup.BatchCommPath, StrRef(std::string_view(folder)));
  Assign_Strings(Settings_Setup.DiaFilesPath, StrRef(std::string_view(folder)));
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneFiles");
  EXPECT_STREQ(Item(94).Text, equations.c_str());
  for (const char* line : {"S EquFileClear", "S TempPathClear", "S BatchPathClear", "S DiaFilesPathClear"}) Play(line);
  // After the four clear lines, the handle is gone, every path is empty, and the buttons show
  // empty text.
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  for (const char* path : {Settings_Setup.EquationsFile, Settings_Setup.TempPath, Settings_Setup.BatchCommPath,
                           Settings_Setup.DiaFilesPath})
    EXPECT_STREQ(path, "");
  EXPECT_STREQ(Item(94).Text, "");
  EXPECT_STREQ(Item(102).Text, "");
}

// Switching auto-naming on with an empty descriptor fills in the default descriptor. The notebook
// line with the resulting filename is checked only up to the user name, since the rest varies.
TEST_F(SetupPathsTest, AutoNameFillsAnEmptyDescriptorAndNotesTheName) {
  Assign_Strings(Settings_Setup.Username, "anna");
  Settings_Setup.NameDescr[0] = '\0';
  Settings_Setup.AutoName = false;
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneFiles");
  Play("S AutoName TRUE");
  EXPECT_STREQ(Settings_Setup.NameDescr, "[USER]_[DATE2]_[001]");
  EXPECT_TRUE(Settings_Setup.AutoName);
  EXPECT_TRUE(NotebookHas_DialogTest(list_, "Name descriptor: \"[USER]_[DATE2]_[001]\" "));
  EXPECT_TRUE(NotebookHas_DialogTest(list_, "    => Filename: \"anna_"));
}

// A descriptor that builds no name raises an alert and turns auto-naming off, even though it was
// on.
TEST_F(SetupPathsTest, ADescriptorThatBuildsNoNameSwitchesAutoNameOff) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneFiles");
  Settings_Setup.AutoName = true;
  Play("S NameDescr '[NOSUCHTERM]'");
  EXPECT_TRUE(AskedAbout("Incorrect name descriptor: "));
  EXPECT_FALSE(Settings_Setup.AutoName);
}

// Surrounding spaces are trimmed before the lookup. For a protocol that isn't found, Keep stores
// the trimmed name and Clear empties it.
TEST_F(SetupPathsTest, AStartProtocolIsTrimmedAndAMissingOneClearedOrKept) {
  constexpr int32_t kClear = 2, kKeep = 3;  // button n is item n + 1
  ASSERT_NO_FATAL_FAILURE(Open());
  Play("S PaneFiles");
  PushAnswer_Responder(ModalAnswer{kKeep, {}});
  Play("S StartProtocol '  Ramp  '");
  EXPECT_TRUE(AskedAbout("Startup Protocol \"Ramp\" not found!"));
  EXPECT_STREQ(Settings_Setup.StartProtocol, "Ramp");
  PushAnswer_Responder(ModalAnswer{kClear, {}});
  Play("S StartProtocol 'Ramp'");
  EXPECT_STREQ(Settings_Setup.StartProtocol, "");
}

}  // namespace
}  // namespace setupwintest
