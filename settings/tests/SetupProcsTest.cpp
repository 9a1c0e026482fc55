/*
 * Tests the settings module's whole cycle through its public calls: the first load, or its
 * absence, the store, and the checks and corrections made on loading. Each test relies on the
 * SetupTest fixture for a fresh folder and the settings path. It also relies on the fixture's
 * recorded alerts, notebook lines and scripted dialog answers in g_choices. Tests that reload call
 * InitModule_SetupProcs before Start, so the values read come from the file and not from what is
 * left in memory. Fault plans from the file layer make single opens or writes fail, and are
 * cleared right after the call they target.
 */
#include "settings/SetupProcs.h"

#include "base/BufferText.h"
#include "numerics/Parser.h"
#include "platform/Desktop.h"
#include "platform/FileSys.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupFile.h"
#include "settings/tests/SetupTestSupport.h"

using namespace setup_test;

namespace {

// Adds one helper that runs the load the way a program start does and keeps the flag it reports.
class SetupProcsTest : public SetupTest {
 protected:
  // Resets the flag first, so a load that never touches it cannot pass on the value from an
  // earlier Start in the same test.
  bool Start() {
    startDialog = false;
    return LoadSettings_SetupProcs(startDialog);
  }
  bool startDialog = false;
};

// With no file, the load still succeeds on the defaults but is marked invalid and asks for the
// start dialog. Nothing is written until the first store creates the file.
TEST_F(SetupProcsTest, MissingFileStartsWithDefaultsAndNextSaveCreatesIt) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(startDialog);
  EXPECT_TRUE(HasAlert("Default CONFIGURATION File not found:"));
  EXPECT_FALSE(SettingsValid_SetupProcs);
  EXPECT_EQ(Settings_Setup.NextMaxSamplePoints, 500000);
  EXPECT_FALSE(std::filesystem::exists(settingsPath));
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  EXPECT_EQ(ReadWhole(settingsPath).substr(0, 14), "CONFIGURATION ");
}

// Choice 1 ends the start (Start returns false). Choice 2 goes on, through the file dialog, to a
// file picked elsewhere.
TEST_F(SetupProcsTest, QuitAndFindFileAnswers) {
  g_choices = {1};
  EXPECT_FALSE(Start());

  g_choices = {2};  // Find File, then the file dialog is cancelled
  EXPECT_TRUE(Start());
  EXPECT_FALSE(SettingsValid_SetupProcs);

  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const std::string other = folder + "Other.set";
  std::filesystem::rename(settingsPath, other);
  // The hook lambda has no capture, so the path it hands back is kept in a static it can reach.
  static std::string chosen;
  chosen = other;
  AlertHooks_Setup hooks{};
  hooks.selectFile = [](StrVar path, StrRef) {
    Assign_Strings(path, StrRef::FromC(chosen.c_str()));
    return true;
  };
  InstallAlerts_Setup(hooks);
  g_choices = {2};
  // The same answer now loads the renamed file, and the context remembers that path as the
  // settings file.
  EXPECT_TRUE(Start());
  EXPECT_TRUE(SettingsValid_SetupProcs);
  EXPECT_STREQ(Context_SetupProcs.settingsFile, other.c_str());
}

// Values stored are read back after a reset of the module; the stored display end time returns
// both as EndTime and in the context.
TEST_F(SetupProcsTest, StoredSettingsLoadAgain) {
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.NextExpNumber = 9;
  Settings_Setup.MinWaitTime = 0.5;
  Context_SetupProcs.displayEndTime = 2.5;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  // Drops the in-memory state so the values checked below can only come from the file.
  InitModule_SetupProcs();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(SettingsValid_SetupProcs);
  EXPECT_FALSE(startDialog);
  EXPECT_FALSE(Settings_Setup.NeverStored);
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 3);
  // OldAmpl is expected to follow the loaded ActiveAmpl.
  EXPECT_EQ(Settings_Setup.OldAmpl, 3);
  EXPECT_EQ(Settings_Setup.NextExpNumber, 9);
  EXPECT_EQ(Settings_Setup.MinWaitTime, 0.5);
  EXPECT_EQ(Settings_Setup.EndTime, 2.5);
  EXPECT_EQ(Context_SetupProcs.displayEndTime, 2.5);
}

// Stores out-of-range or empty values on purpose, then checks that the load replaces each one with
// the value listed below.
TEST_F(SetupProcsTest, CorrectionsAfterLoading) {
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.ShownTraces = 0;
  Settings_Setup.MinWaitTime = 0.0;
  Settings_Setup.OverlayAll = true;
  Settings_Setup.OverlaySweeps = false;
  Settings_Setup.OverlayTraces = false;
  Settings_Setup.ShowLevel = 0;
  Settings_Setup.IgorOS = 2;
  Settings_Setup.SolLeft = 0;
  Settings_Setup.VmonInScale = 0.0;
  Settings_Setup.VCStimScale = 0.25;
  // Clears every DrawKind entry so the expected non-zero kinds below can only come from the load's
  // correction.
  for (uint16_t& d : Settings_Setup.DrawKind) d = 0;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  InitModule_SetupProcs();
  ASSERT_TRUE(Start());
  const SettingsRecord& s = Settings_Setup;
  EXPECT_EQ(s.ShownTraces, 16);
  EXPECT_EQ(s.MinWaitTime, 0.1);
  EXPECT_TRUE(s.OverlaySweeps);
  EXPECT_TRUE(s.OverlayTraces);
  EXPECT_EQ(s.ShowLevel, 4);
  EXPECT_EQ(s.IgorOS, 0);
  EXPECT_EQ(s.SolLeft, 80);
  EXPECT_EQ(s.SolTop, 44 + 80);
  // VmonInScale was stored as zero and is expected to come back with VCStimScale's 0.25.
  EXPECT_EQ(s.VmonInScale, 0.25);
  EXPECT_EQ(s.DrawKind[0], 5);
  EXPECT_EQ(s.DrawKind[1], 5 | 1024);
  EXPECT_EQ(s.DrawKind[33], 4);
  EXPECT_EQ(Context_SetupProcs.firstDisplayedTrace, 1);
}

// Truncated, garbage and oversized files are refused with their message; the
// program starts with the defaults.
TEST_F(SetupProcsTest, BadFilesLeaveTheDefaults) {
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const std::string good = ReadWhole(settingsPath);
  struct Case {
    std::string bytes;
    const char* alert;
  };
  // Appends whole copies of the good file until the text is larger than the limit, so the only
  // fault in this case is size.
  std::string oversized = good;
  while (oversized.size() <= static_cast<std::size_t>(kMaxFileBytes_SetupFile)) oversized += good;
  std::string garbage(5000, '\0');
  // A fixed, repeatable byte pattern with no header, so the load fails at its format check rather
  // than on a short read.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  const Case cases[] = {
      {good.substr(0, 20), "Error reading Configuration Header"},
      {good.substr(0, good.size() / 2), "Error loading Configuration:"},
      {garbage, "is not a correct Configuration file!"},
      {oversized, "Error loading Configuration:\n\nThe file is too large"},
  };
  // Each case writes its bytes and resets the module, then starts and expects that case's message
  // with the defaults in place.
  for (const Case& c : cases) {
    WriteWhole(settingsPath, c.bytes);
    g_alerts.clear();
    InitModule_SetupProcs();
    // A non-default marker; the next check on NextMaxSamplePoints shows the defaults came back in
    // its place.
    Settings_Setup.NextExpNumber = 55;
    ASSERT_TRUE(Start()) << c.alert;
    EXPECT_TRUE(HasAlert(c.alert)) << c.alert;
    EXPECT_FALSE(SettingsValid_SetupProcs);
    EXPECT_TRUE(startDialog);
    EXPECT_EQ(Settings_Setup.NextMaxSamplePoints, 500000) << c.alert;
    EXPECT_EQ(Settings_Setup.ActiveAmpl, kNoAmplifier_Setup);
    // The next store writes the defaults; the refused file stays beside it.
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
    // The refused bytes must appear unchanged in the ".old" copy after the store.
    EXPECT_EQ(ReadWhole(settingsPath + ".old"), c.bytes) << c.alert;
  }
}

// A file that exists but cannot be read (as root no permission bit stops a
// read, so the file layer's fault plan refuses the open) is never replaced
// unseen: the first store moves it aside whole, and when even that fails
// nothing is stored over it.
TEST_F(SetupProcsTest, UnreadableFileIsKeptBeforeTheNextStore) {
  // A value the defaults do not have, so the file written later can be told apart from this one.
  Settings_Setup.NextExpNumber = 42;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const std::string before = ReadWhole(settingsPath);
  auto startUnreadable = [&](int16_t code) {
    g_notebook.clear();
    g_alerts.clear();
    InitModule_SetupProcs();
    FaultPlan_FileSys plan;
    // Only the first open fails, with the given code: the read of the settings file during Start.
    plan.failOpenAt = 1;
    plan.openCode = code;
    SetFaultPlan_FileSys(plan);
    const bool started = Start();
    ClearFaultPlan_FileSys();
    EXPECT_TRUE(started);
    EXPECT_FALSE(SettingsValid_SetupProcs);
    EXPECT_TRUE(HasAlert("Error reading Configuration File " + std::to_string(code)));
    EXPECT_TRUE(HasNotebook("!Configuration file \"" + settingsPath + "\" could not be read: it is kept"));
  };
  // Both a permission refusal and a general read error are expected to take the same keep-aside
  // path.
  for (const int16_t code : {kPermission_FileSys, kIOError_FileSys}) {
    startUnreadable(code);
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false)) << code;
    EXPECT_EQ(ReadWhole(settingsPath + ".old"), before) << code;
    EXPECT_TRUE(HasNotebook("!Configuration file kept as \"" + settingsPath + ".old\"")) << code;
    // The new file holds the defaults, since nothing was read from the unreadable one.
    EXPECT_EQ(ReadWhole(settingsPath).find("\nNextExpNumber 42\n"), std::string::npos) << "the defaults were stored";
    // Later stores replace the new file as usual.
    g_notebook.clear();
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
    EXPECT_EQ(ReadWhole(settingsPath + ".old"), before) << code;
    // Once the kept copy exists, a second store leaves it as it is and writes no notebook line.
    EXPECT_TRUE(g_notebook.empty());
    // Restores the original file and removes the kept copy, so the next code starts from the same
    // state.
    WriteWhole(settingsPath, before);
    std::filesystem::remove(settingsPath + ".old");
  }

  // A folder in the way of the kept name: the file cannot be moved aside.
  std::filesystem::create_directory(settingsPath + ".old");
  // The folder is not empty, so neither a rename nor a plain removal can clear the ".old" name.
  WriteWhole(settingsPath + ".old/inside", "x");
  startUnreadable(kIOError_FileSys);
  EXPECT_FALSE(StoreSettings_SetupProcs(false, false));
  EXPECT_EQ(ReadWhole(settingsPath), before);
  EXPECT_TRUE(HasNotebook("!Cannot save settings: the Configuration file \"" + settingsPath +
                          "\" was not taken and cannot be kept."));

  // A refused file whose copy fails is moved aside at the store instead.
  std::filesystem::remove_all(settingsPath + ".old");
  // A header followed by a FileVersion that will not parse, so the load refuses this file.
  const std::string refused = "CONFIGURATION Quillbrooke\nFileVersion x\n" + std::string(40, 'y');
  WriteWhole(settingsPath, refused);
  g_notebook.clear();
  InitModule_SetupProcs();
  FaultPlan_FileSys full;
  // The first write fails with disk full; during Start that write is the copy of the refused file.
  full.failWriteAt = 1;
  full.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(full);
  const bool started = Start();
  ClearFaultPlan_FileSys();
  ASSERT_TRUE(started);
  EXPECT_TRUE(HasNotebook("\" was refused and could not be copied: it is kept"));
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  EXPECT_EQ(ReadWhole(settingsPath + ".old"), refused);
}

// A folder where the settings file belongs is neither read nor moved; the
// store over it fails with its alert and the folder keeps what it holds.
TEST_F(SetupProcsTest, FolderInPlaceOfTheFileStaysWhereItIs) {
  // A directory that is not empty stands at the settings path, so it can be neither opened as a
  // file nor replaced by one.
  std::filesystem::create_directory(settingsPath);
  WriteWhole(settingsPath + "/inside", "kept");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(SettingsValid_SetupProcs);
  EXPECT_TRUE(HasAlert("Error reading Configuration File"));
  EXPECT_FALSE(StoreSettings_SetupProcs(false, false));
  EXPECT_TRUE(HasAlert("Error creating Configuration File"));
  EXPECT_EQ(ReadWhole(settingsPath + "/inside"), "kept");
  // The folder is never moved aside as a kept copy.
  EXPECT_FALSE(std::filesystem::exists(settingsPath + ".old"));
}

// Each case gives sample and stim point counts and a stim trace count. It then checks the counts
// after the check runs, and the one alert expected, or none.
TEST_F(SetupProcsTest, PointLimits) {
  struct Case {
    int32_t samples, stims;
    uint8_t traces;
    int32_t samplesAfter, stimsAfter;
    const char* message;
  };
  // The cases in order: both counts below 16382 are raised to it; the sample count alone is
  // raised; with one stim trace, very large counts are cut down to 104857600 and 419430400; and a
  // valid pair stays unchanged with no alert.
  static const Case kCases[] = {
      {10000, 10000, 5, 16382, 16382, "Max. Stim. Points must be >= Max. Sample Points"},
      {10000, 2000000, 5, 16382, 2000000, "Max. Sample Points must be >= 16382"},
      {200000000, 500000000, 1, 104857600, 419430400, "Max. Stim. Points must be <= 419430400"},
      {500000, 2000000, 5, 500000, 2000000, nullptr},
  };
  for (const Case& c : kCases) {
    g_alerts.clear();
    Settings_Setup.NextMaxSamplePoints = c.samples;
    Settings_Setup.NextMaxStimPoints = c.stims;
    Settings_Setup.MaxStimTraces = c.traces;
    CheckMaxStimAndSampePoints_SetupProcs(true);
    EXPECT_EQ(Settings_Setup.NextMaxSamplePoints, c.samplesAfter);
    EXPECT_EQ(Settings_Setup.NextMaxStimPoints, c.stimsAfter);
    if (c.message == nullptr) {
      EXPECT_TRUE(g_alerts.empty());
    } else {
      ASSERT_EQ(g_alerts.size(), 1u);
      EXPECT_EQ(g_alerts[0], c.message);
    }
  }
  Settings_Setup.NextMaxSamplePoints = 500000;
  Settings_Setup.NextMaxStimPoints = 2000000;
  // Both expected scratch sizes in this file equal four bytes per NextMaxStimPoints plus 16:
  // 2000000 * 4 + 16 = 8000016, and 1000000 * 4 + 16 = 4000016 below.
  EXPECT_EQ(ScratchHeapSize_SetupProcs(), 8000016);
}

TEST_F(SetupProcsTest, LockedConfigurationWritesNothing) {
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const std::string before = ReadWhole(settingsPath);
  // With the lock set, the store must fail without touching the file, even though a setting has
  // changed.
  Context_SetupProcs.configLocked = true;
  Settings_Setup.NextExpNumber = 1234;
  EXPECT_FALSE(StoreSettings_SetupProcs(false, false));
  EXPECT_TRUE(HasNotebook("!Cannot save settings: Configuration is locked."));
  EXPECT_EQ(ReadWhole(settingsPath), before);
}

// A store that fails part way leaves the old file whole and no stray copy.
TEST_F(SetupProcsTest, FailedStoreKeepsTheOldFile) {
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const std::string before = ReadWhole(settingsPath);
  Settings_Setup.NextExpNumber = 1234;

  FaultPlan_FileSys plan;
  plan.failWriteAt = 1;
  plan.writeCode = kDiskFull_FileSys;
  // The first write of the store fails, which must leave the earlier file whole and no ".new" file
  // behind.
  SetFaultPlan_FileSys(plan);
  const bool stored = StoreSettings_SetupProcs(false, false);
  ClearFaultPlan_FileSys();
  EXPECT_FALSE(stored);
  EXPECT_TRUE(HasAlert("Error creating Configuration File -34"));
  EXPECT_EQ(ReadWhole(settingsPath), before);
  EXPECT_FALSE(std::filesystem::exists(settingsPath + ".new"));

  // The machine stops before anything reaches the disk: the old file stays.
  FaultPlan_FileSys crash;
  // Simulates a crash before any write is done; the return value is not checked, only that the
  // file on disk is unchanged.
  crash.crashAfterWrites = 0;
  SetFaultPlan_FileSys(crash);
  StoreSettings_SetupProcs(false, false);
  ClearFaultPlan_FileSys();
  EXPECT_EQ(ReadWhole(settingsPath), before);

  // With the faults cleared, the changed value is stored and the temporary ".new" file is gone
  // again.
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  EXPECT_NE(ReadWhole(settingsPath).find("\nNextExpNumber 1234\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(settingsPath + ".new"));
}

TEST_F(SetupProcsTest, StoreDefSwitchWritesADefaultsFile) {
  Settings_Setup.ActiveAmpl = 3;
  // The presence of this empty file alone makes the store write the defaults in place of the
  // current settings.
  WriteWhole(folder + "StoreDef.On", "");
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const std::string text = ReadWhole(settingsPath);
  EXPECT_NE(text.find("\nNeverStored  TRUE\n"), std::string::npos);
  EXPECT_NE(text.find("\nActiveAmpl \"Undefined\"\n"), std::string::npos);
  // The defaults file ends with a CRC line of 0, which the load accepts.
  EXPECT_EQ(text.substr(text.size() - 7), "\nCRC 0\n");
  EXPECT_TRUE(HasNotebook("!TellTaleFile: \"StoreDef.On\""));
  // Edited by hand, it still loads.
  std::filesystem::remove(folder + "StoreDef.On");
  // Edits one line by hand without updating the CRC, to show that such a file still loads.
  WriteWhole(settingsPath, ReplaceLine(text, "NextExpNumber", "NextExpNumber 31"));
  InitModule_SetupProcs();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(SettingsValid_SetupProcs);
  EXPECT_EQ(Settings_Setup.NextExpNumber, 31);
  // The loaded defaults record still asks for the start dialog.
  EXPECT_TRUE(startDialog);
}

TEST_F(SetupProcsTest, MissingDataFolderIsReported) {
  Settings_Setup.ActiveAmpl = 3;
  // The default data folder is "Data/" beside the common path.
  std::filesystem::create_directory(folder + "Data");
  // The common path points at "app/", so the default data folder resolved beside it is folder +
  // "Data/".
  std::filesystem::create_directory(folder + "app");
  Assign_Strings(Settings_Setup.CommonPath, StrRef::FromC((folder + "app/").c_str()));
  const std::string gone = folder + "gone/Cell.dat";
  Assign_Strings(Settings_Setup.DataFile, StrRef::FromC(gone.c_str()));
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  InitModule_SetupProcs();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(HasNotebook("## Data-Path \"" + folder + "gone/\" NOT found ##"));
  EXPECT_TRUE(HasAlert("Some incorrect file paths have been found !"));
  // The data file keeps its name but is moved to the default folder.
  EXPECT_STREQ(Settings_Setup.DataFile, (folder + "Data/Cell.dat").c_str());
}

// Checks selected entries of a fresh record: colours repeated across trace slots, window
// positions, generated names and switch values.
TEST_F(SetupProcsTest, DefaultsOfTheRecord) {
  const SettingsRecord& s = Settings_Setup;
  EXPECT_EQ(s.TraceRGB[9], s.TraceRGB[2]);
  EXPECT_EQ(s.TraceRGB[16], s.TraceRGB[1]);
  EXPECT_EQ(s.TraceRGB[4], (RGBColor_Setup{0, 45900, 0}));
  EXPECT_EQ(s.DimmedTraceRGB[2], (RGBColor_Setup{65535, 32767, 32767}));
  EXPECT_EQ(s.TraceRGB[36], (RGBColor_Setup{32768, 0, 0}));
  // The Control window's frame beside the widest amplifier window's Show
  // All view (374 pixels; the Kelo40's 373 reaches below the Oscilloscope),
  // below the first graph window, and with its width (760) and usual height
  // (some 100) on the default screen.
  EXPECT_GE(s.CtrlLeft, s.AmplLeft + 374);
  // The Control window's top, less its title bar, must not overlap the first graph window.
  EXPECT_GE(s.CtrlTop - kTitleBarHeight, s.Graph1Top + s.Graph1Height);
  EXPECT_LE(s.CtrlLeft + 760, kDefaultScreenWidth);
  EXPECT_LE(s.CtrlTop + 100, kDefaultScreenHeight);
  EXPECT_EQ(s.OsciLeft, 213);
  EXPECT_EQ(s.NotebookWDescr.top, 44 + 307 + 23);
  EXPECT_EQ(s.NotebookWDescr.bottom, 44 + 307 + 23 + 92);
  EXPECT_STREQ(s.AdcTheo[15].name, "Adc-15");
  EXPECT_STREQ(s.DacTheo[7].name, "Dac-7");
  EXPECT_STREQ(s.TestSeries[0], "TestSeries");
  EXPECT_STREQ(s.TestSeries[7], "TestSeries8");
  EXPECT_STREQ(s.ValueName[31], "Value-32");
  EXPECT_STREQ(s.PipetteResistance.unit, " \xBD");
  EXPECT_EQ(s.WindowSwitch[78], 3);
  EXPECT_EQ(s.WindowSwitch[71], 3);
  EXPECT_EQ(s.TcEnumerator[0], -1);
  EXPECT_EQ(s.TcEnumerator[5], 4);
  EXPECT_EQ(s.LowShow, 0);
  EXPECT_EQ(s.HighShow, 4) << "the Replay window of a first start shows the tree down to the traces";
  EXPECT_EQ(s.Tracing, 3);

  struct Row {
    uint8_t kind;
    uint8_t amplifier;
    uint8_t gainSource;
    uint8_t cslowSource;
  };
  // Rows of program kind, amplifier, and the sources that IGain, CSlow and Bandwidth are expected
  // to get; Bandwidth always follows IGain's source.
  static const Row kRows[] = {{0, 3, 17, 17}, {0, 0, 17, 16}, {0, 10, 16, 16}, {2, 2, 16, 16}, {2, 4, 17, 16}};
  for (const Row& row : kRows) {
    Context_SetupProcs.programKind = row.kind;
    Settings_Setup.ActiveAmpl = row.amplifier;
    // Recomputes only the parameter records for the kind and amplifier just set.
    InitParams_SetupProcs(false);
    EXPECT_EQ(s.IGain.source, row.gainSource) << int(row.kind) << " " << int(row.amplifier);
    EXPECT_EQ(s.CSlow.source, row.cslowSource) << int(row.kind) << " " << int(row.amplifier);
    EXPECT_EQ(s.Bandwidth.source, row.gainSource);
  }
  // Program kind 2 is expected to switch on the options checked below when the record is rebuilt.
  Context_SetupProcs.programKind = 2;
  InitSettings_SetupProcs(false);
  EXPECT_TRUE(s.BreakStore);
  EXPECT_EQ(s.TestVScale, 1.0);
  EXPECT_TRUE(s.AutoFilter);
  EXPECT_TRUE(s.SkipTimeRangeCheck);
  EXPECT_EQ(s.IGain.defaultValue, 1.0);
  EXPECT_STREQ(s.CellPotential.name, "OCP");
  EXPECT_EQ(s.FileFlush, 2) << "a fresh configuration appends every finished sweep";
}

// With true, the board, amplifier and gain default survive a rebuild while other fields, such as
// the experiment number, return to their defaults; with false the hardware choice is reset too.
TEST_F(SetupProcsTest, KeepHardwareKeepsTheChoice) {
  Settings_Setup.ADBoard = 3;
  Settings_Setup.ActiveAmpl = 4;
  Settings_Setup.IGain.defaultValue = 5.0e-10;
  Settings_Setup.NextExpNumber = 77;
  InitSettings_SetupProcs(true);
  EXPECT_EQ(Settings_Setup.ADBoard, 3);
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 4);
  EXPECT_EQ(Settings_Setup.IGain.defaultValue, 5.0e-10);
  EXPECT_EQ(Settings_Setup.NextExpNumber, 1);
  InitSettings_SetupProcs(false);
  EXPECT_EQ(Settings_Setup.ADBoard, 0);
  EXPECT_EQ(Settings_Setup.ActiveAmpl, kNoAmplifier_Setup);
}

// The second start stage sizes and allocates the scratch buffer from the point limits, and
// corrects a zero ADC scale to 1. It also fills in the amplifier mode names and sets CommonPath to
// the test folder.
TEST_F(SetupProcsTest, SecondStageStart) {
  Settings_Setup.NextMaxSamplePoints = 100000;
  Settings_Setup.NextMaxStimPoints = 1000000;
  Settings_Setup.AdcTheo[3].value = 0.0;
  Settings_Setup.ADBoard = 4;
  ASSERT_TRUE(Initialize_SetupProcs());
  const SetupContext& c = Context_SetupProcs;
  // 1000000 stim points * 4 + 16 = 4000016 bytes.
  EXPECT_EQ(c.scratchBytes, 4000016);
  EXPECT_NE(c.scratchVector, nullptr);
  EXPECT_EQ(c.maxSamplePoints, 100000);
  // Board 4 is expected to leave the program running without an interface.
  EXPECT_TRUE(c.noInterface);
  EXPECT_EQ(Settings_Setup.AdcTheo[3].value, 1.0);
  EXPECT_STREQ(Settings_Setup.Amplifier.startupName, "SETUP");
  EXPECT_STREQ(Settings_Setup.Amplifier.wholeCellName, "WHOLE-CELL");
  EXPECT_STREQ(Settings_Setup.CommonPath, folder.c_str());
  // Shutdown releases the scratch buffer and clears its pointer.
  Shutdown_SetupProcs();
  EXPECT_EQ(c.scratchVector, nullptr);
}

TEST_F(SetupProcsTest, EquationsFile) {
  const std::string path = folder + "Equations.txt";
  Assign_Strings(Settings_Setup.EquationsFile, StrRef::FromC(path.c_str()));
  // A missing equations file fails with an alert and a notebook line naming the file, and leaves
  // no handle open.
  EXPECT_FALSE(LoadEquations_SetupProcs());
  EXPECT_TRUE(HasAlert("Loading Equations"));
  EXPECT_TRUE(HasNotebook("Equations.txt\". ## "));
  EXPECT_EQ(EquationsHandle_Parser, nullptr);

  // The file is written with CR LF endings; the load still counts one record per line.
  WriteWhole(path, "@a 1+2\r\n@b a*3\r\n");
  ASSERT_TRUE(LoadEquations_SetupProcs());
  ASSERT_NE(EquationsHandle_Parser, nullptr);
  EXPECT_EQ(RecordCount_BufferText(EquationsHandle_Parser), 2);
  Append_BufferText(EquationsHandle_Parser, "@c b-1");
  // With line-end mode 2 the saved text is expected to end each line with LF only, including the
  // appended record.
  LineEndMode_IOBase = 2;
  ASSERT_TRUE(SaveEquations_SetupProcs());
  EXPECT_EQ(ReadWhole(path), "@a 1+2\n@b a*3\n@c b-1\n");
  CloseEquations_SetupProcs();
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  g_alerts.clear();
  // Saving after the handle is closed fails with its own alert.
  EXPECT_FALSE(SaveEquations_SetupProcs());
  EXPECT_TRUE(HasAlert("Save Equations: buffer handle = nil."));
}

// Set from the capture-free install hook, so each case can see which device was asked for.
int32_t g_installed = -1;

TEST_F(SetupProcsTest, SoundDeviceBySoundMode) {
  NeighbourHooks_Setup hooks{};
  // The install of device 3 fails on purpose, to test what happens to the mode after a failed
  // install.
  hooks.installSound = [](int32_t device) {
    g_installed = device;
    return device != 3;
  };
  hooks.interfaceRunning = [] { return true; };
  InstallNeighbours_Setup(hooks);
  struct Case {
    uint8_t mode;
    int32_t device;
    uint8_t modeAfter;
  };
  // Mode 1 installs device 2 and is kept. Mode 2 asks for device 3, whose install fails, so the
  // mode drops to 0. Mode 0 and the unknown mode 7 both install device 0.
  static const Case kCases[] = {{1, 2, 1}, {2, 3, 0}, {0, 0, 0}, {7, 0, 0}};
  for (const Case& c : kCases) {
    Settings_Setup.SoundMode = c.mode;
    g_installed = -1;
    OpenSound_SetupProcs();
    EXPECT_EQ(g_installed, c.device) << int(c.mode);
    EXPECT_EQ(Settings_Setup.SoundMode, c.modeAfter) << int(c.mode);
  }
  EXPECT_FALSE(ShowSound_SetupProcs());
}

// The welcome text is expected to be exactly four notebook lines, with the version and the loaded
// file's path on the second and third.
TEST_F(SetupProcsTest, WelcomeLines) {
  Assign_Strings(Context_SetupProcs.textVersion, "v1.0");
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  ASSERT_TRUE(Start());
  g_notebook.clear();
  Welcome_SetupProcs();
  ASSERT_EQ(g_notebook.size(), 4u);
  EXPECT_EQ(g_notebook[1], "Welcome to Quillbrooke - v1.0");
  EXPECT_EQ(g_notebook[2], "Configuration file: \"" + settingsPath + "\"");
}

// Records the flag the default-pool hook last received.
bool g_relative = false;

TEST_F(SetupProcsTest, NegativeVersionAsksForRelativePaths) {
  NeighbourHooks_Setup hooks{};
  hooks.loadDefaultPool = [](bool relative) {
    g_relative = relative;
    return true;
  };
  InstallNeighbours_Setup(hooks);
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.NotebookLength = 50;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  // A negative FileVersion, with the CRC set to 0 so the edited file still passes the check.
  std::string text = ReplaceLine(ReadWhole(settingsPath), "FileVersion", "FileVersion -949");
  WriteWhole(settingsPath, ReplaceLine(text, "CRC", "CRC 0"));
  InitModule_SetupProcs();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(SettingsValid_SetupProcs);
  // After loading such a file, the default pool is first asked for with relative paths.
  EXPECT_TRUE(LoadDefPool_SetupProcs());
  EXPECT_TRUE(g_relative);
  // Activating the settings is expected to raise NotebookLength from the stored 50 to 1000. The
  // next pool load is then asked for without relative paths.
  ActivateSettings_SetupProcs();
  EXPECT_EQ(Settings_Setup.NotebookLength, 1000);
  EXPECT_TRUE(LoadDefPool_SetupProcs());
  EXPECT_FALSE(g_relative);
}

}  // namespace
