// The menu bar's Display and Protocols menus: both stand in the bar in their
// places, hold their entries in order, their marks follow the configuration
// and the macro option, each Display entry changes the configuration the
// display reads, and the key file gives their entries command keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/DisplayLinks.h"
#include "app/MainMenus.h"
#include "app/MenuProcs.h"
#include "app/WindowSwitch.h"
#include "app/tests/AppFixture.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "dialog/MacrosTools.h"
#include "dialog/TermWindow.h"
#include "display/CursorLasso.h"
#include "display/CursorUt.h"
#include "display/DisplayBuffers.h"
#include "display/OsciProcs.h"
#include "platform/Menus.h"
#include "settings/Setup.h"
#include "shell/Program.h"

namespace {

namespace fs = std::filesystem;

// kind is written to ProgramKind_StimBase before Define_Program, so a test can change it and rerun
// SetUp to build the menus for another kind. Each run gets its own temporary directory, named by
// process id and set as the IO directory with a trailing slash; TearDown restores the starting
// directory and deletes it.
class MenuBar : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ProgramKind_StimBase = kind;
    Define_Program();
    home = fs::current_path();
    dir = fs::temp_directory_path() / ("qb_menubar_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    SetDirectory_IOBase(StrRef(std::string_view(dir.string() + "/")));
    InitModule_WindowSwitch();
    InitModule_MainMenus();
    ASSERT_TRUE(InstallMenus_MainMenus());
    // As the program has it: the Oscilloscope's overlay switches refresh the
    // menus.
    Hooks_OsciProcs procs{};
    // Only updateMenus is set; every other Oscilloscope hook is left empty, as TearDown leaves all
    // of them.
    procs.updateMenus = Update_MainMenus;
    InstallHooks_OsciProcs(procs);
  }
  void TearDown() override {
    // State_Display is reset because tests write display slots, the X offset and the page number
    // into it.
    InstallHooks_OsciProcs(Hooks_OsciProcs{});
    Menu_TermWindow = 0;
    State_Display = DisplayState{};
    AppFixture::TearDown();
    SetDirectory_IOBase(StrRef(std::string_view(home.string() + "/")));
    fs::remove_all(dir);
  }

  // A menu of the table by its internal name; 0 when there is none.
  static MenuHandle Menu(const char* name) {
    // Handles are searched from 2 up to kMaxMenus_ModMenus; the first handle whose internal name
    // matches exactly wins.
    for (MenuHandle m = 2; m <= kMaxMenus_ModMenus; ++m) {
      char own[80] = {};
      GetMenuName_ModMenus(m, own);
      if (std::string(own) == name) return m;
    }
    return 0;
  }
  static std::string Text(MenuHandle menu, int32_t entry) {
    char text[80] = {};
    // Entries count from 1; the 80-byte buffer starts zeroed, so the text is terminated.
    GetItemText_ModMenus(menu, entry, text);
    return text;
  }
  static std::vector<std::string> Texts(MenuHandle menu) {
    std::vector<std::string> texts;
    // Counts are read again each pass, so the list always matches the menu as it stands now.
    for (int32_t e = 1; e <= CountItems_ModMenus(menu); ++e) texts.push_back(Text(menu, e));
    return texts;
  }
  // The entry with that text; 0 when there is none.
  static int32_t Entry(MenuHandle menu, const std::string& text) {
    // Returns the first entry whose text matches, including the leading spaces that Labeling
    // entries carry.
    for (int32_t e = 1; e <= CountItems_ModMenus(menu); ++e)
      if (Text(menu, e) == text) return e;
    return 0;
  }
  static void Choose(MenuHandle menu, const std::string& text) {
    // Fails the helper if no entry has this text, so a renamed entry shows up as a failed ASSERT
    // and not as entry 0 being run.
    const int32_t entry = Entry(menu, text);
    ASSERT_GT(entry, 0) << text;
    ExecuteMenuProc_ModMenus(menu, entry);
  }

  // Zero builds the menus with the leak-trace entries; TheDisplayMenuHoldsItsEntriesInOrder
  // rebuilds with 3, which leaves them out.
  uint8_t kind = 0;
  fs::path dir;
  fs::path home;
};

TEST_F(MenuBar, TheDisplayAndProtocolsMenusStandInTheBarInTheirPlaces) {
  // Each menu's title must start strictly right of the one before it, which checks both that it is
  // present and where it stands in the bar.
  const char* const order[] = {"File", "Edit", "Windows", "Replay", "Display", "Buffer", "Notebook", "Protocols"};
  int32_t lastLeft = -1;
  for (const char* name : order) {
    const MenuHandle menu = Menu(name);
    ASSERT_NE(menu, 0) << name;
    ASSERT_TRUE(InBar_Menus(menu)) << name;
    int32_t left = 0, right = 0;
    ASSERT_EQ(TitleRect_Menus(menu, left, right), 0) << name;
    EXPECT_GT(left, lastLeft) << name << " follows the menu before it";
    lastLeft = left;
  }
}

TEST_F(MenuBar, TheProtocolsMenuHoldsEveryProtocolEntry) {
  const MenuHandle protocols = Menu("Protocols");
  ASSERT_NE(protocols, 0);
  // Three fixed entries lead, so "Execute 1" is entry 4 and "Execute 28" is entry 31.
  std::vector<std::string> expected = {"Append Macros File", "Execute while Recording", "-"};
  for (int32_t n = 1; n <= 28; ++n) expected.push_back("Execute " + std::to_string(n));
  EXPECT_EQ(Texts(protocols), expected);
  // The pool is empty: no protocol entry can run.
  for (int32_t e = 4; e <= 31; ++e) EXPECT_FALSE(GetItemEnabled_ModMenus(protocols, e)) << e;
  // Its last entry keeps the name macros and key files know it by.
  char name[80] = {};
  GetItemName_ModMenus(protocols, 31, name);
  EXPECT_STREQ(name, "Execute Protocol 28");
  EXPECT_EQ(Entry(FileMenu_ModMenus, "Save Protocols File"), kSaveProtocols_MainMenus);
}

TEST_F(MenuBar, TheExecuteWhileRecordingMarkFollowsTheOption) {
  const MenuHandle protocols = Menu("Protocols");
  ASSERT_NE(protocols, 0);
  for (const bool on : {true, false}) {
    // The mark is checked only after Update_MainMenus, which copies the option onto entry 2.
    ExecuteWhileRecord_MacrosTools = on;
    Update_MainMenus();
    EXPECT_EQ(GetItemChecked_ModMenus(protocols, 2), on);
  }
}

TEST_F(MenuBar, TheDisplayMenuHoldsItsEntriesInOrder) {
  const std::vector<std::string> patchClamp = {
      "Auto Show", "Trace Properties", "Show Leak Traces", "Show Zero Line", "-",
      "Subtract Leak Traces", "Subtract Zero Offset", "Subtract Ref. Series", "Subtract Trace Buffers", "-",
      "Dimmed Overlay", "Overlay Pages", "Overlay Traces", "Overlay Sweeps", "Overlay Series", "-",
      "Auto Y-scale", "Fixed Y-scale", "Fixed X-width", "Freeze Zero Line", "-",
      "Labeling", "3D Mode", "-",
      "Show Tree Info"};
  // This list is for kind 0; entries appear in this order, "-" being a separator.
  EXPECT_EQ(Texts(DisplayMenu_MainMenus), patchClamp);
  // The menu sets no command keys of its own.
  for (int32_t e = 1; e <= CountItems_ModMenus(DisplayMenu_MainMenus); ++e) {
    char key = 'x';
    GetCommandKey_ModMenus(DisplayMenu_MainMenus, e, key);
    EXPECT_EQ(key, '\0') << Text(DisplayMenu_MainMenus, e);
  }
  EXPECT_EQ(Texts(LabelingMenu_MainMenus),
            (std::vector<std::string>{"Oscilloscope:", "   Labels Only", "   Grid + Labels", "   Grid + Values",
                                      "   No Labels", "-", "PGF-Editor Cartoon:", "   Labels Only [Pgf]",
                                      "   Grid + Labels [Pgf]", "   Grid + Values [Pgf]", "   No Labels [Pgf]"}));
  EXPECT_FALSE(GetItemEnabled_ModMenus(LabelingMenu_MainMenus, 1)) << "a heading chooses nothing";
  EXPECT_FALSE(GetItemEnabled_ModMenus(LabelingMenu_MainMenus, 7)) << "a heading chooses nothing";
  EXPECT_EQ(Texts(GrafModeMenu_MainMenus), (std::vector<std::string>{"3D Graph - On", "3D Graph - Color"}));
  EXPECT_TRUE(IsHiarchical_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, "Labeling")));
  EXPECT_TRUE(IsHiarchical_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, "3D Mode")));
  // The chart recorder has no leak traces.
  TearDown();
  kind = 3;
  SetUp();
  std::vector<std::string> chart = patchClamp;
  // std::erase drops every match, leaving 23 of the 25 entries.
  std::erase(chart, "Show Leak Traces");
  std::erase(chart, "Subtract Leak Traces");
  EXPECT_EQ(Texts(DisplayMenu_MainMenus), chart);
  EXPECT_TRUE(IsHiarchical_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, "3D Mode")));
}

// A pointer to a bool member, so one table drives the mark and toggle tests across many settings.
struct Toggled {
  const char* entry;
  bool SettingsRecord::*value;
};
// Overlay Traces, Overlay Sweeps and Subtract Ref. Series are left out: the first two pull other
// settings along, and the third needs a reference series. They are tested separately.
constexpr Toggled kToggles[] = {
    {"Auto Show", &SettingsRecord::AutoShow},
    {"Show Leak Traces", &SettingsRecord::ShowLeak},
    {"Show Zero Line", &SettingsRecord::ZeroLine},
    {"Subtract Leak Traces", &SettingsRecord::SubtractLeak},
    {"Subtract Zero Offset", &SettingsRecord::SubtractZero},
    {"Subtract Trace Buffers", &SettingsRecord::SubTBuffers},
    {"Dimmed Overlay", &SettingsRecord::GrayBackTrace},
    {"Overlay Pages", &SettingsRecord::OverlayPages},
    {"Overlay Series", &SettingsRecord::OverlayAll},
    {"Auto Y-scale", &SettingsRecord::AutoYScaling},
    {"Fixed Y-scale", &SettingsRecord::FixedYScale},
    {"Fixed X-width", &SettingsRecord::FixedXWidth},
    {"Freeze Zero Line", &SettingsRecord::FreezeZeroLine},
    {"Show Tree Info", &SettingsRecord::ShowTreeInfo},
};

TEST_F(MenuBar, EachDisplayMarkFollowsItsSetting) {
  SettingsRecord& s = Settings_Setup;
  for (const bool on : {true, false}) {
    for (const Toggled& t : kToggles) s.*t.value = on;
    // The three settings kept out of kToggles are set directly here; only their marks are checked.
    s.OverlayTraces = s.OverlaySweeps = s.SubRefSeries = on;
    Update_MainMenus();
    for (const Toggled& t : kToggles)
      EXPECT_EQ(GetItemChecked_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, t.entry)), on) << t.entry;
    for (const char* entry : {"Overlay Traces", "Overlay Sweeps", "Subtract Ref. Series"})
      EXPECT_EQ(GetItemChecked_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, entry)), on) << entry;
  }
  // Oscilloscope modes 0–3 mark entries 2–5, and the PGF modes mark entries 8–11. For example,
  // mode 1 marks entry 3, while PgfGridMode 2 marks entry 4 + 6 = 10. Running the two modes in
  // opposite directions catches one set of marks copying the other.
  for (int8_t mode = 0; mode < 4; ++mode) {
    s.GridMode = mode;
    s.PgfGridMode = int8_t(3 - mode);
    Update_MainMenus();
    for (int32_t e = 2; e <= 5; ++e) {
      EXPECT_EQ(GetItemChecked_ModMenus(LabelingMenu_MainMenus, e), e - 2 == mode) << int(mode) << " entry " << e;
      EXPECT_EQ(GetItemChecked_ModMenus(LabelingMenu_MainMenus, e + 6), e - 2 == 3 - mode)
          << int(mode) << " entry " << e + 6;
    }
  }
  // Bit 0 of Graph3D drives the "On" mark and bit 1 the "Color" mark; bits = 2 checks only Color.
  for (uint16_t bits = 0; bits < 4; ++bits) {
    s.Graph3D = bits;
    Update_MainMenus();
    EXPECT_EQ(GetItemChecked_ModMenus(GrafModeMenu_MainMenus, 1), (bits & 1u) != 0) << bits;
    EXPECT_EQ(GetItemChecked_ModMenus(GrafModeMenu_MainMenus, 2), (bits & 2u) != 0) << bits;
  }
}

TEST_F(MenuBar, EachDisplayEntryTogglesItsSetting) {
  SettingsRecord& s = Settings_Setup;
  for (const Toggled& t : kToggles) {
    // Both Y-scale settings are cleared before each round so that switching either one on cannot
    // change the other and spoil the comparison.
    s.AutoYScaling = s.FixedYScale = false;
    const bool before = s.*t.value;
    Choose(DisplayMenu_MainMenus, t.entry);
    EXPECT_EQ(s.*t.value, !before) << t.entry;
    EXPECT_EQ(GetItemChecked_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, t.entry)), !before)
        << t.entry << ": the mark follows";
    // A second choice must restore the value read before, so the table leaves the settings as it
    // found them.
    Choose(DisplayMenu_MainMenus, t.entry);
    EXPECT_EQ(s.*t.value, before) << t.entry;
  }
}

// The settings that go with a switch follow it.
TEST_F(MenuBar, DisplayEntriesTakeTheirDependentSettingsAlong) {
  SettingsRecord& s = Settings_Setup;
  struct Case {
    const char* what;
    const char* entry;
    bool tracesBefore, sweepsBefore, allBefore, autoBefore, fixedBefore;
    bool traces, sweeps, all, autoY, fixedY;
  };
  // Overlays nest: switching traces off clears sweeps and series, switching sweeps off clears
  // series, and switching series on sets all three. The two Y scales shut each other out.
  const Case cases[] = {
      {"traces off takes sweeps and series", "Overlay Traces", true, true, true, false, false,  //
       false, false, false, false, false},
      {"sweeps off takes series", "Overlay Sweeps", true, true, true, false, false,  //
       true, false, false, false, false},
      {"series on brings sweeps and traces", "Overlay Series", false, false, false, false, false,  //
       true, true, true, false, false},
      {"fixed Y on ends auto Y", "Fixed Y-scale", true, false, false, true, false,  //
       true, false, false, false, true},
      {"auto Y on ends fixed Y", "Auto Y-scale", true, false, false, false, true,  //
       true, false, false, true, false},
  };
  for (const Case& c : cases) {
    s.OverlayTraces = c.tracesBefore;
    s.OverlaySweeps = c.sweepsBefore;
    s.OverlayAll = c.allBefore;
    s.AutoYScaling = c.autoBefore;
    s.FixedYScale = c.fixedBefore;
    Choose(DisplayMenu_MainMenus, c.entry);
    EXPECT_EQ(s.OverlayTraces, c.traces) << c.what;
    EXPECT_EQ(s.OverlaySweeps, c.sweeps) << c.what;
    EXPECT_EQ(s.OverlayAll, c.all) << c.what;
    EXPECT_EQ(s.AutoYScaling, c.autoY) << c.what;
    EXPECT_EQ(s.FixedYScale, c.fixedY) << c.what;
    const std::pair<const char*, bool> marks[] = {{"Overlay Traces", c.traces},
                                                  {"Overlay Sweeps", c.sweeps},
                                                  {"Overlay Series", c.all},
                                                  {"Auto Y-scale", c.autoY},
                                                  {"Fixed Y-scale", c.fixedY}};
    // The marks must follow the dependent settings too, not only the entry that was chosen.
    for (const auto& [entry, checked] : marks)
      EXPECT_EQ(GetItemChecked_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, entry)), checked)
          << c.what << ": " << entry;
  }
}

TEST_F(MenuBar, LabelingAndThreeDEntriesSetTheirModes) {
  SettingsRecord& s = Settings_Setup;
  s.GridMode = 1;
  s.PgfGridMode = 0;
  struct Case {
    const char* entry;
    int8_t grid, pgfGrid;
  };
  // The cases run in sequence and each builds on the last; a choice changes only its own group.
  // For example, "   Grid + Labels [Pgf]" sets the PGF mode to 1 and leaves the grid at 2.
  const Case cases[] = {{"   No Labels", 3, 0},          {"   Labels Only", 0, 0},       {"   Grid + Values", 2, 0},
                        {"   Grid + Labels [Pgf]", 2, 1}, {"   No Labels [Pgf]", 2, 3},   {"   Grid + Labels", 1, 3},
                        {"   Labels Only [Pgf]", 1, 0}};
  for (const Case& c : cases) {
    Choose(LabelingMenu_MainMenus, c.entry);
    EXPECT_EQ(s.GridMode, c.grid) << c.entry;
    EXPECT_EQ(s.PgfGridMode, c.pgfGrid) << c.entry;
    EXPECT_TRUE(GetItemChecked_ModMenus(LabelingMenu_MainMenus, Entry(LabelingMenu_MainMenus, c.entry))) << c.entry;
  }
  s.Graph3D = 0;
  // Starting from 0: Color flips bit 1 (0→2), On flips bit 0 (2→3), Color gives 3→1, and On gives
  // 1→0.
  const std::pair<const char*, uint16_t> graf[] = {
      {"3D Graph - Color", 2}, {"3D Graph - On", 3}, {"3D Graph - Color", 1}, {"3D Graph - On", 0}};
  for (const auto& [entry, bits] : graf) {
    Choose(GrafModeMenu_MainMenus, entry);
    EXPECT_EQ(s.Graph3D, bits) << entry;
  }
}

TEST_F(MenuBar, SubtractingAReferenceSeriesNeedsOne) {
  Settings_Setup.SubRefSeries = false;
  Choose(DisplayMenu_MainMenus, "Subtract Ref. Series");
  EXPECT_FALSE(Settings_Setup.SubRefSeries);
  // The setting stays off, and the alert that Asked() records must carry this text.
  EXPECT_NE(Asked().find("No Reference Series selected to be subtracted!"), std::string::npos) << Asked();
  Settings_Setup.SubRefSeries = true;
  Choose(DisplayMenu_MainMenus, "Subtract Ref. Series");
  EXPECT_FALSE(Settings_Setup.SubRefSeries) << "switching off needs none";
}

// Switched on, the fixed X window is the stretch the Oscilloscope shows:
// the first display slot's page plus the display's X offset, kept where it
// is on a later page.
TEST_F(MenuBar, AFixedXWidthTakesTheRangeOnTheScreen) {
  SettingsRecord& s = Settings_Setup;
  struct Case {
    const char* what;
    double xStart, xEnd, offset, page;
    double xmin, xmax;
  };
  // Expected values fit the window shifted back by page − 1 widths. On page 3 the width is 0.75 −
  // 0.5 = 0.25, so the window starts at 0.5 − 2 × 0.25 = 0.0 and ends at 0.25. The X offset adds
  // to both ends, and a start equal to the end leaves −1..2 as it was.
  const Case cases[] = {
      {"page 1", 0.1, 0.3, 0.0, 1.0, 0.1, 0.3},
      {"with the X offset", 0.1, 0.3, 0.05, 1.0, 0.15, 0.35},
      {"page 3", 0.5, 0.75, 0.0, 3.0, 0.0, 0.25},
      {"nothing drawn keeps the window", 0.0, 0.0, 0.0, 1.0, -1.0, 2.0},
  };
  for (const Case& c : cases) {
    // Each case starts with the switch off and the window at −1..2, so the result comes only from
    // this case's display state.
    s.FixedXWidth = false;
    s.FixedXmin = -1.0;
    s.FixedXmax = 2.0;
    State_Display.DisplayBuffers[1].XStart = c.xStart;
    State_Display.DisplayBuffers[1].XEnd = c.xEnd;
    State_Display.XCoordCorrection = c.offset;
    State_Display.PageNumber = c.page;
    Choose(DisplayMenu_MainMenus, "Fixed X-width");
    EXPECT_TRUE(s.FixedXWidth) << c.what;
    EXPECT_NEAR(s.FixedXmin, c.xmin, 1e-12) << c.what;
    EXPECT_NEAR(s.FixedXmax, c.xmax, 1e-12) << c.what;
    Choose(DisplayMenu_MainMenus, "Fixed X-width");
    EXPECT_FALSE(s.FixedXWidth) << c.what;
    EXPECT_NEAR(s.FixedXmin, c.xmin, 1e-12) << c.what << ": switched off, the window is kept";
  }
}

// The Oscilloscope's own controls switch through the Display menu: "R"
// beside the X window cancelled gives an automatic fixed window, and a fixed
// Y scale chosen at the lasso's question ends the automatic one.
TEST_F(MenuBar, TheOscilloscopesControlsSwitchThroughTheDisplayMenu) {
  // Connects the Oscilloscope's controls to the Display menu. The answers queued below are taken
  // by the modal alerts in order.
  Install_DisplayLinks();
  SettingsRecord& s = Settings_Setup;
  s.FixedXWidth = true;
  s.FixedXmin = -1.0;
  s.FixedXmax = 2.0;
  State_Display.DisplayBuffers[1].XStart = 0.1;
  State_Display.DisplayBuffers[1].XEnd = 0.3;
  PushAnswer_Responder(ModalAnswer{2, {}});  // "Cancel"
  // Answering "Cancel" keeps the fixed window on but takes the range shown in display slot 1,
  // 0.1..0.3, and the menu mark stays on.
  ResetX_OsciProcs();
  EXPECT_TRUE(s.FixedXWidth);
  EXPECT_NEAR(s.FixedXmin, 0.1, 1e-12);
  EXPECT_NEAR(s.FixedXmax, 0.3, 1e-12);
  EXPECT_TRUE(GetItemChecked_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, "Fixed X-width")));
  s.AutoYScaling = true;
  s.FixedYScale = false;
  PushAnswer_Responder(ModalAnswer{3, {}});  // "Yes"
  AutoYScalingAlert_CursorLasso();
  EXPECT_FALSE(s.AutoYScaling);
  EXPECT_TRUE(s.FixedYScale);
  // Clears the cursor hooks that the link install set, so later tests start without them.
  InstallHooks_CursorUt(Hooks_CursorUt{});
}

// No command keys come with the menus; the key file gives them, and a key
// reaches its entry through the menu bar.
TEST_F(MenuBar, TheKeyFileGivesDisplayAndProtocolsEntriesCommandKeys) {
  // Written into the temporary IO directory that SetUp set, where LoadKeyFile_MenuProcs looks.
  // Each line names a menu, the entry's text without its leading spaces, and the key.
  std::ofstream(dir / "Quillbrooke.key", std::ios::binary)
      << "MACRO-FILE 900\n"
         "  @  Display  \"Auto Y-scale\"  Key \"j\"\n"
         "  @  Labeling  \"No Labels\"  Key \"l\"\n"
         "  @  Protocols  \"Execute while Recording\"  Key \"k\"\n";
  ASSERT_TRUE(LoadKeyFile_MenuProcs());
  char key = '\0';
  GetCommandKey_ModMenus(DisplayMenu_MainMenus, Entry(DisplayMenu_MainMenus, "Auto Y-scale"), key);
  EXPECT_EQ(key, 'j');
  Settings_Setup.AutoYScaling = Settings_Setup.FixedYScale = false;
  Settings_Setup.GridMode = 1;
  ExecuteWhileRecord_MacrosTools = false;
  // A key reaches its entry through the bar as a menu choice: "j" switches Auto Y-scale on, "l"
  // sets the grid mode to 3, and "k" pressed twice flips the option on and off again.
  ProcessMenuKey_ModMenus('j');
  EXPECT_TRUE(Settings_Setup.AutoYScaling);
  ProcessMenuKey_ModMenus('l');
  EXPECT_EQ(Settings_Setup.GridMode, 3);
  ProcessMenuKey_ModMenus('k');
  EXPECT_TRUE(ExecuteWhileRecord_MacrosTools);
  ProcessMenuKey_ModMenus('k');
  EXPECT_FALSE(ExecuteWhileRecord_MacrosTools);
  fs::remove(dir / "Quillbrooke.key");
}

}  // namespace
