// The dialog utilities against in-memory stand-ins for the configuration, the
// run state and the window switcher: the key listing in the notebook and in
// the key file (with its backups), colours and fonts from the configuration,
// hiding items and the front-window commands.
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "DialogFixture.h"
#include "base/IOBase.h"
#include "dialog/DialogUt.h"
#include "dialog/MacrosTools.h"
#include "platform/FileSys.h"
#include "shell/ModMenus.h"

namespace {

// Configuration read through FakeServices: values, colours, the folder for the key file, the
// program name, function keys per switch slot, and the Windows menu handle.
struct FakeSetup {
  std::map<std::string, int32_t> values;
  std::map<std::string, RGBColor> colors;
  std::string commonPath;
  std::string program = "Quillbrooke";
  std::map<int32_t, int32_t> switchKeys;
  int32_t windowsMenu = 0;
};
// Global so the captureless service lambdas can reach it; it is reset in every SetUp.
FakeSetup F;

Services_DialogUt FakeServices() {
  Services_DialogUt s{};
  s.setupValue = [](StrRef key, int32_t) { return F.values[std::string(key.view())]; };
  s.setupColor = [](StrRef key) { return F.colors[std::string(key.view())]; };
  // Ignores the key and always answers with the temporary folder, so the key file and its backups
  // land there.
  s.setupText = [](StrRef, StrVar text) { Assign_Strings(text, StrRef(std::string_view(F.commonPath))); };
  s.programName = [](StrVar name) { Assign_Strings(name, StrRef(std::string_view(F.program))); };
  s.windowsMenu = [] { return F.windowsMenu; };
  // Switch entries of the Windows menu start at item 2. Slot 0 is named "Oscilloscope" and any
  // other slot "Replay".
  s.firstSwitchItem = [] { return 2; };
  s.switchFunctionKey = [](int32_t slot) { return F.switchKeys[slot]; };
  s.appendSwitchTarget = [](int32_t slot, StrVar text) {
    Concat_Strings(text, StrRef::FromC(slot == 0 ? "Oscilloscope" : "Replay"));
  };
  return s;
}

class DialogUtTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    F = FakeSetup{};
    InstallServices_DialogUt(FakeServices());
    InitModule_DialogUt();
    InitModule_MacrosTools();
    ASSERT_EQ(Initialize_IOBase(), 0);
    // The folder name carries the process id. TearDown removes each name in files and then the
    // folder.
    dir = testing::TempDir() + "qb_dialogut_" + std::to_string(getpid()) + "/";
    MakeFolder_FileSys(dir);
    F.commonPath = dir;
  }
  void TearDown() override {
    for (const std::string& f : files) Remove_FileSys(dir + f);
    RemoveFolder_FileSys(dir);
    // Empty services, so later tests do not see F.
    InstallServices_DialogUt(Services_DialogUt{});
    DialogFixture::TearDown();
  }

  // A File, Edit and Windows menu with command keys and one switch entry
  // with a function key, and the demo dialog with two command keys.
  void BuildMenusAndDialog() {
    InitModule_ModMenus();
    CreateMenu_ModMenus(FileMenu_ModMenus, "File");
    AppendItem_ModMenus(FileMenu_ModMenus, "Open");
    AppendItem_ModMenus(FileMenu_ModMenus, "Close");
    SetCommandKey_ModMenus(FileMenu_ModMenus, 1, 'O');
    CreateMenu_ModMenus(EditMenu_ModMenus, "Edit");
    for (const char* e : {"Undo", "-", "Cut", "Find..."}) AppendItem_ModMenus(EditMenu_ModMenus, StrRef::FromC(e));
    SetCommandKey_ModMenus(EditMenu_ModMenus, 1, 'Z');
    SetCommandKey_ModMenus(EditMenu_ModMenus, 3, 'X');
    SetCommandKey_ModMenus(EditMenu_ModMenus, 4, 'F');
    MenuHandle windows = 0;
    CreateMenu_ModMenus(windows, "Windows");
    for (const char* e : {"Close Front Window", "Oscilloscope", "Replay"}) AppendItem_ModMenus(windows, StrRef::FromC(e));
    SetCommandKey_ModMenus(windows, 1, 'W');
    F.windowsMenu = windows;
    // Slot 0 gets function key 5, so "Oscilloscope" is listed with "F5". "Replay" has no key and
    // gets no line.
    F.switchKeys[0] = 5;
    MenuHandle help = CreateHelpMenu_ModMenus();
    AppendItem_ModMenus(help, "Show Tooltips");
    SetCommandKey_ModMenus(help, 1, 'T');
    ASSERT_TRUE(demo::Open("D"));
  }

  std::vector<std::string> FileLines(const std::string& name) {
    // Records the name for clean-up. A trailing CR is stripped, so CRLF and LF files read alike.
    files.push_back(name);
    std::ifstream in(dir + name, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  static std::string Pad(std::string s, std::size_t column) {
    // Appends two blanks, then pads to the column; a longer string keeps just the two blanks. For
    // example "  @  File" (9 characters) becomes 11, then 19.
    s += "  ";
    if (s.size() < column) s.append(column - s.size(), ' ');
    return s;
  }
  static std::string MenuLine(const char* menu, const char* entry, const char* key) {
    // The menu name field ends at column 19 and the quoted entry at column 44, followed by "Key"
    // and the key.
    return Pad(Pad(std::string("  @  ") + menu, 19) + "\"" + entry + "\"", 44) + "Key " + key;
  }
  static std::vector<std::string> ExpectedListing() {
    std::string undo = MenuLine("Edit", "Undo", "\"Z\"");
    std::string cut = MenuLine("Edit", "Cut", "\"X\"");
    // Undo and Cut are written with ';' in the first column, below the note that standard keys
    // should not change.
    undo[0] = ';';
    cut[0] = ';';
    // Menu groups are separated by blank lines. Then come the dialog's keys under "; D -> Demo
    // Dialog", with item names in a 19-character field after "  D  ".
    return {"MACRO-FILE 900",
            "",
            "; MACRO-FILE -> Menu Keys",
            MenuLine("File", "Open", "\"O\""),
            "",
            ";     the standard keys should not be changed:",
            undo,
            cut,
            MenuLine("Edit", "Find...", "\"F\""),
            "",
            MenuLine("Windows", "Close Front Window", "\"W\""),
            MenuLine("Windows", "Oscilloscope", "F5"),
            "",
            "; D -> Demo Dialog",
            "  D  Filter             Key Char f option",
            "  D  OK                 Key RETURN",
            ""};
  }

  std::string dir;
  std::vector<std::string> files;
};

TEST_F(DialogUtTest, ListKeysWritesMenuAndDialogKeysToTheNotebook) {
  BuildMenusAndDialog();
  const std::size_t before = NotebookLines().size();
  ListKeys_DialogUt();
  std::vector<std::string> lines = NotebookLines();
  // Only the lines this call added are compared.
  lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(before));
  // The notebook gets a line end first, which ends whatever line was open.
  ASSERT_FALSE(lines.empty());
  lines.erase(lines.begin());
  EXPECT_EQ(lines, ExpectedListing());
}

TEST_F(DialogUtTest, SaveKeysMovesTheOldFileToTheFirstFreeBackup) {
  BuildMenusAndDialog();
  const std::string key = "Quillbrooke.key";
  // Backups .k00 to .k04 already exist, so the old key file moves to .k05, the first free one. The
  // new key file holds the listing.
  std::ofstream(dir + key) << "old";
  for (const char* b : {"Quillbrooke.k00", "Quillbrooke.k01", "Quillbrooke.k02", "Quillbrooke.k03",
                        "Quillbrooke.k04"}) {
    std::ofstream(dir + b) << "older";
    files.emplace_back(b);
  }
  SaveKeys_DialogUt();
  std::ifstream backup(dir + "Quillbrooke.k05");
  files.emplace_back("Quillbrooke.k05");
  std::stringstream old;
  old << backup.rdbuf();
  EXPECT_EQ(old.str(), "old");
  EXPECT_EQ(FileLines(key), ExpectedListing());
  // "List Keys" afterwards goes to the notebook again.
  const std::size_t before = NotebookLines().size();
  ListKeys_DialogUt();
  EXPECT_GT(NotebookLines().size(), before + 10);
  // The key file is left as it was saved.
  EXPECT_EQ(FileLines(key), ExpectedListing());
}

// The macro reader plays the key file back: the dialog's command keys come
// back after they were cleared.
TEST_F(DialogUtTest, TheSavedKeyFileLoadsBack) {
  BuildMenusAndDialog();
  SaveKeys_DialogUt();
  files.emplace_back("Quillbrooke.key");
  DialogItem& filter = *demo::Dialog.Items[demo::kCheck];
  // Clears the filter item's key, so only loading can bring back 'f' as a character key.
  filter.KeyCode = 0;
  filter.KeyChar = 0;
  int32_t functionKeys[32] = {};
  ASSERT_TRUE(LoadKeys_MacrosTools(StrRef(std::string_view(dir + "Quillbrooke.key")), functionKeys, 32, false));
  EXPECT_EQ(filter.KeyCode, kEvCharacter);
  EXPECT_EQ(filter.KeyChar, 'f');
}

TEST_F(DialogUtTest, ShortAndLongItemNamesInKeyLines) {
  BuildMenusAndDialog();
  DialogItem& ok = *demo::Dialog.Items[demo::kOK];
  // A 30-character name overflows the 19-character field, so "Key" follows it with no blank
  // between.
  Assign_Strings(ok.Name, "ThirtyCharacterLongItemNameXYZ");
  ListKeys_DialogUt();
  const std::vector<std::string> lines = NotebookLines();
  bool found = false;
  for (const std::string& l : lines)
    if (l.rfind("  D  ThirtyCharacterLongItemNameXYZ", 0) == 0) {
      EXPECT_EQ(l, "  D  ThirtyCharacterLongItemNameXYZKey RETURN");
      found = true;
    }
  EXPECT_TRUE(found);
}

struct ColorCase {
  int32_t item;
  const char* back;
};

TEST_F(DialogUtTest, ColoursByItemKind) {
  ASSERT_TRUE(demo::Open("D"));
  const char* keys[] = {"HardRGB", "ButtonRGB", "SwitchOnRGB", "SwitchOffRGB", "TextRGB", "OsciBackRGB", "WBackRGB"};
  // Seven shades rise from 0x1000 in steps of 0x2000: HardRGB is the darkest at 0x1000 and
  // WBackRGB the lightest at 0xD000.
  uint16_t shade = 0x1000;
  for (const char* k : keys) {
    F.colors[k] = RGBColor{shade, shade, shade};
    shade = uint16_t(shade + 0x2000);
  }
  // The user item keeps its colour, while item 0 takes WBackRGB.
  const RGBColor userBefore = demo::Dialog.Items[demo::kUser]->BackColor;
  SetColors_DialogUt(&demo::Dialog, nullptr);
  // kOK takes ButtonRGB, and kSwitch and kFramedBool take SwitchOffRGB, with SwitchOnRGB as the
  // switch's highlight. kRadioA, kLabel and kPaneA take HardRGB, kVolts and kRange TextRGB, and
  // kPlot and kCanvas OsciBackRGB.
  const ColorCase cases[] = {{demo::kOK, "ButtonRGB"},        {demo::kSwitch, "SwitchOffRGB"},
                             {demo::kFramedBool, "SwitchOffRGB"}, {demo::kRadioA, "HardRGB"},
                             {demo::kLabel, "HardRGB"},        {demo::kPaneA, "HardRGB"},
                             {demo::kVolts, "TextRGB"},        {demo::kRange, "TextRGB"},
                             {demo::kPlot, "OsciBackRGB"},     {demo::kCanvas, "OsciBackRGB"}};
  for (const ColorCase& c : cases) EXPECT_EQ(demo::Dialog.Items[c.item]->BackColor, F.colors[c.back]) << c.item;
  EXPECT_EQ(demo::Dialog.Items[demo::kSwitch]->HiliteColor, F.colors["SwitchOnRGB"]);
  EXPECT_EQ(demo::Dialog.Items[demo::kUser]->BackColor, userBefore);
  EXPECT_EQ(demo::Dialog.Items[0]->BackColor, F.colors["WBackRGB"]);
  // The darkest colour draws light text; the lightest does not.
  EXPECT_TRUE(demo::Dialog.Items[demo::kLabel]->DarkBack);
  EXPECT_FALSE(demo::Dialog.Items[0]->DarkBack);
}

int32_t fontProcCalls = 0;

TEST_F(DialogUtTest, SetFontScalesOpenDialogsOnly) {
  // Font 7 at size 18 comes from the configuration. With the dialog closed, the font procedure is
  // not called.
  F.values["DialogFont"] = 7;
  F.values["DialogFontSize"] = 18;
  fontProcCalls = 0;
  SetFont_DialogUt(&demo::Dialog, [] { ++fontProcCalls; });
  EXPECT_EQ(fontProcCalls, 0);
  ASSERT_TRUE(demo::Open("D"));
  DialogItem& label = *demo::Dialog.Items[demo::kLabel];
  const int32_t oldBase = label.TextBase;
  ASSERT_EQ(demo::Dialog.Items[0]->Size, 12);
  ASSERT_EQ(label.Size, 12);
  SetFont_DialogUt(&demo::Dialog, [] { ++fontProcCalls; });
  EXPECT_EQ(fontProcCalls, 1);
  EXPECT_EQ(label.Font, 7);
  EXPECT_EQ(label.Size, 18);
  // Line spacing is 18 x 13 / 10 = 23 in integer arithmetic, and the text base moves down 3 from
  // its size-12 value.
  EXPECT_EQ(label.LineSpacing, 18 * 13 / 10);
  EXPECT_EQ(label.TextBase, oldBase + 3);
  EXPECT_EQ(demo::Dialog.Items[0]->Size, 18);
}

struct HideCase {
  int16_t left, right;
  bool show;
  int16_t newLeft, newRight;
};

TEST_F(DialogUtTest, MoveHideIconMirrorsOnlyFromTheRightSide) {
  // An item right of 0 is mirrored across 0 when hidden (10..50 becomes -50..-10) and back when
  // shown. One starting at 0, or already on the asked-for side, stays put.
  const HideCase cases[] = {{10, 50, false, -50, -10}, {-50, -10, true, 10, 50}, {0, 40, false, 0, 40},
                            {0, 40, true, 0, 40},      {10, 50, true, 10, 50},  {-50, -10, false, -50, -10}};
  for (const HideCase& c : cases) {
    DialogItem item;
    item.Rect.left = c.left;
    item.Rect.right = c.right;
    MoveHideIcon_DialogUt(item, c.show);
    EXPECT_EQ(item.Rect.left, c.newLeft) << c.left << " " << c.show;
    EXPECT_EQ(item.Rect.right, c.newRight) << c.left << " " << c.show;
  }
}

TEST_F(DialogUtTest, CloseFrontDoesNothingWhileRecording) {
  ASSERT_TRUE(demo::Open("D"));
  Hooks_ModDialog hooks = InstalledHooks_ModDialog();
  // While recording is reported active, closing the front window leaves the dialog open. The hook
  // is removed afterwards.
  hooks.recordingActive = [] { return true; };
  InstallHooks_ModDialog(hooks);
  CloseFront_DialogUt();
  EXPECT_TRUE(demo::Dialog.Open);
  hooks.recordingActive = nullptr;
  InstallHooks_ModDialog(hooks);
}

TEST_F(DialogUtTest, StoreFrontWithoutDialogAlerts) {
  // No dialog is opened here, so the front window is not a dialog and the responder gets the
  // alert.
  StoreFront_DialogUt();
  ASSERT_FALSE(Asked_Responder().empty());
  bool found = false;
  for (const std::string& t : Asked_Responder().back().texts)
    found = found || t == "Cannot store:  Front Window is not a Dialog!";
  EXPECT_TRUE(found);
}

TEST_F(DialogUtTest, AsyncUpdatesAreBlockedAndRestored) {
  AllowAsyncUpdates_ModDialogLoop = true;
  bool saved = false;
  // Saves the previous setting (true) into saved and clears the flag; restoring puts the saved
  // value back.
  BlockAsyncUpdates_DialogUt(saved);
  EXPECT_TRUE(saved);
  EXPECT_FALSE(AllowAsyncUpdates_ModDialogLoop);
  RestoreAsyncUpdates_DialogUt(saved);
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop);
}

}  // namespace
