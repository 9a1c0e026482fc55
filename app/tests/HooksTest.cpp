// The user-rights and analysis-only hooks answer with their fixed results;
// the data folder comes from the configured data file; the memory estimate
// and its notebook table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "amplifier/Lookups.h"
#include "amplifier/ProbeSelector.h"
#include "app/IOControls.h"
#include "app/Login.h"
#include "app/LowerHooks.h"
#include "app/Loomcrest.h"
#include "app/MemoryUsage.h"
#include "app/tests/AppFixture.h"
#include "base/Strings.h"
#include "datafile/FileIOHooks.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogTools.h"
#include "display/DisplayDraw.h"
#include "display/ParserProcs.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "numerics/Parser.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimGen.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"

namespace {

class Hooks : public AppFixture {};

// The array's initializers run in order, so InitialLogin_Login has already run when
// BeforeProc_ModMenus is compared at the end.
TEST_F(Hooks, EveryRightIsGrantedAndNoAuditRuns) {
  struct Answer {
    const char* hook;
    bool value;
    bool expected;
  };
  int32_t slot = 3;
  TreeHandle handle;
  const Answer answers[] = {
      {"InitialLogin_Login", InitialLogin_Login(), true},
      {"BeforeMenu_29", BeforeMenu_29(2, 1), true},
      {"IsGLP_Login", IsGLP_Login(), false},
      {"IsAdmin_Login", IsAdmin_Login(), false},
      {"IsQMAdmin_Login", IsQMAdmin_Login(), false},
      {"IsReadOnly_Login", IsReadOnly_Login(), false},
      {"IsLocked_Login", IsLocked_Login(), false},
      {"AddGroup_Loomcrest", AddGroup_Loomcrest(nullptr), false},
      {"AddSeries_Loomcrest", AddSeries_Loomcrest(nullptr, nullptr), false},
      {"CreateAnalysisTree_Loomcrest", CreateAnalysisTree_Loomcrest(handle), false},
      {"InstallMenu_Loomcrest", InstallMenu_Loomcrest(), true},
      {"Initialize_Loomcrest", Initialize_Loomcrest(), false},
      {"ProcessSettings_Loomcrest", ProcessSettings_Loomcrest(true), true},
  };
  for (const Answer& a : answers) EXPECT_EQ(a.value, a.expected) << a.hook;
  AddFitConfig_Loomcrest(slot);
  AddTraceFit_Loomcrest(slot);
  // Both calls take the slot counter by reference; it still reads 3 afterwards because neither
  // adds an entry.
  EXPECT_EQ(slot, 3) << "no window-switch entries of their own";
  EXPECT_EQ(BeforeProc_ModMenus, BeforeMenu_29) << "the login installs the menu check";
}

TEST_F(Hooks, UserNameAndDataFolderComeFromTheConfiguration) {
  Assign_Strings(Settings_Setup.Username, "anna");
  char name[80];
  GetUsername_Login(name);
  EXPECT_STREQ(name, "anna");
  struct Case {
    const char* dataFile;
    bool found;
    const char* path;
  };
  // The folder is the configured data file's path up to and including its last slash:
  // "/data/cells/day1.dat" gives "/data/cells/". A bare file name or an empty name finds nothing
  // and raises the alert.
  const Case cases[] = {{"/data/cells/day1.dat", true, "/data/cells/"}, {"day1.dat", false, ""}, {"", false, ""}};
  for (const Case& c : cases) {
    // Cleared for each case, so Asked() holds only the alert raised by this case.
    Reset_Responder();
    Assign_Strings(Settings_Setup.DataFile, StrRef::FromC(c.dataFile));
    char path[256] = "unchanged";
    EXPECT_EQ(GetDataPath_Login(path), c.found) << c.dataFile;
    if (c.found) {
      EXPECT_STREQ(path, c.path);
    }
    EXPECT_EQ(Asked().find("No data file path found!") != std::string::npos, !c.found) << c.dataFile;
  }
}

// The total is 2.4e7 plus each count times its factor. For the second case that is 2.4e7 + 100000
// × 436 + 200000 × 122 = 9.2e7. One stimulus point fewer in the first case switches to the
// sample-side factors 452 and 114.
TEST_F(Hooks, MemoryFactorsFollowTheRatioOfTheLimits) {
  struct Case {
    int32_t samples, stim, traces;
    int32_t sampleFactor, stimFactor;
  };
  const Case cases[] = {
      {100000, 199999, 2, 452, 114},  // twice the samples exceed the stimulus points
      {100000, 200000, 2, 436, 122},  // exactly twice: the stimulus side counts
      {100000, 500000, 9, 436, 206},
  };
  for (const Case& c : cases) {
    const Estimate_MemoryUsage e = Compute_MemoryUsage(c.samples, c.stim, c.traces);
    EXPECT_EQ(e.sampleFactor, c.sampleFactor) << c.stim;
    EXPECT_EQ(e.stimulusFactor, c.stimFactor) << c.stim;
    EXPECT_DOUBLE_EQ(e.total, 2.4e7 + double(c.samples) * c.sampleFactor + double(c.stim) * c.stimFactor);
  }
}

// These are the same limits as the second memory case, so the table shows its factors 436 and 122.
// The eight last notebook lines are the header, two factor rows, four summary rows and the single
// allocation line.
TEST_F(Hooks, UsageTableAndAllocLineGoToTheNotebook) {
  Settings_Setup.NextMaxSamplePoints = 100000;
  Settings_Setup.NextMaxStimPoints = 200000;
  Settings_Setup.MaxStimTraces = 2;
  WriteUsage_MemoryUsage();
  WriteAlloc_MemoryUsage();
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_GE(lines.size(), 8u);
  const std::size_t n = lines.size();
  EXPECT_EQ(lines[n - 8], "                          Factor    Bytes");
  EXPECT_EQ(lines[n - 7].substr(0, 15), "MaxSamplePoints");
  EXPECT_NE(lines[n - 7].find("   436"), std::string::npos) << lines[n - 7];
  EXPECT_EQ(lines[n - 6].substr(0, 15), "MaxStimPoints  ");
  EXPECT_NE(lines[n - 6].find("   122"), std::string::npos) << lines[n - 6];
  EXPECT_EQ(lines[n - 5].substr(0, 32), "Minimum Program Usage           ");
  EXPECT_EQ(lines[n - 4].substr(0, 32), "Estimated Total Usage           ");
  EXPECT_EQ(lines[n - 3].substr(0, 32), "Allocate Memory                 ");
  EXPECT_EQ(lines[n - 2].substr(0, 32), "Free Space                      ");
  EXPECT_EQ(lines[n - 1].substr(0, 16), "Allocate Memory:");
  EXPECT_NE(lines[n - 1].find("B  -  Free:"), std::string::npos) << lines[n - 1];
  // Every row below the header, the allocation line included, ends in a byte figure followed by "B
  // ".
  for (std::size_t i = n - 7; i < n; ++i) EXPECT_EQ(lines[i].substr(lines[i].size() - 3), "B  ") << lines[i];
}

TEST_F(Hooks, MemoryAlertAddsItsWordsToTheCallersMessage) {
  char text[256];
  // The caller's text is kept as it is and followed by two carriage returns and the fixed memory
  // sentence.
  AlertText_MemoryUsage("Trace buffers not allocated", text);
  EXPECT_EQ(std::string(text),
            "Trace buffers not allocated\r\rThere seems to be insufficient memory on this computer for the present "
            "Configuration settings (memory = total available or \"virtual\").");
  ErrorAlert_MemoryUsage("Trace buffers not allocated");
  ASSERT_FALSE(Asked_Responder().empty());
  EXPECT_NE(Asked().find("OK"), std::string::npos);
}

}  // namespace

namespace {

// The stimulus check and templates know the amplifier's stimulus DA and read
// the DA lookup tables among the telegraph tables.
TEST_F(Hooks, StimulusTemplatesUseTheAmplifiersDaAndTables) {
  // The channel counts are globals. They are raised here for the check and restored after the tree
  // is shut down.
  Install_LowerHooks();
  Settings_Setup.HoldOut = 0;
  const int32_t adcs = NumberAdcChannels_JVTBase, dacs = NumberDacChannels_JVTBase;
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  Tree tree = DefineTree_PgfPool("HooksPool.VX");
  ASSERT_NE(tree, nullptr);
  TreeNode root = Create_Tree(tree, nullptr);
  TreeNode seq = GenDefStimulus_PgfPool(tree, root, "Stim");
  ASSERT_NE(seq, nullptr);
  StimChannelRecord& channel = *AsChannel_Stim(Get_Tree(seq, 1));
  // The channel starts with the DA-scaling flag. The check has to swap it for the stimulus-scale
  // flag because DA 0 is the HoldOut DA.
  channel.stimFlags = DacScaling_StimFlags;
  bool report = false;
  EXPECT_TRUE(Check_CheckStim(tree, seq, report, false, false)) << ErrorMessage_CheckStim;
  // DA 0 is the amplifier's stimulus DA: the stimulus scale, not the DA scaling.
  EXPECT_EQ(channel.stimFlags & (StimScale_StimFlags | DacScaling_StimFlags), StimScale_StimFlags);
  Shutdown_Tree(tree);
  NumberAdcChannels_JVTBase = adcs;
  NumberDacChannels_JVTBase = dacs;

  // DA table 1 is copied to kept before it is edited and written back afterwards, so later tests
  // see the original table.
  LookupTable& table = Tables_LookupsAll.da[1];
  const LookupTable kept = table;
  table.entries[0] = {1.0, 5.0};
  table.entries[1] = {-1.0, 2.0};
  table.count = 0;  // two entries
  table.valid = true;
  Settings_Setup.DacTheo[1].mode = 1;
  // With lookup mode 1 on DA 1, 3.0 maps to 5.0 and -3.0 to 2.0, the second values of the two
  // entries. Once the table is marked invalid the same call yields 0.0.
  EXPECT_EQ(ScaledDacValue_StimGen(3.0, 1, true), 5.0);
  EXPECT_EQ(ScaledDacValue_StimGen(-3.0, 1, true), 2.0);
  table.valid = false;
  EXPECT_EQ(ScaledDacValue_StimGen(3.0, 1, true), 0.0);
  table = kept;
  Settings_Setup.DacTheo[1].mode = 0;
  // Empty hook sets are installed, so the lower hooks installed above do not reach later tests.
  InstallHooks_CheckStim({});
  InstallHooks_StimGen({});
}

// From sweep 2 on a high-throughput sequence's channel holds where its probe
// holds: the probe selector sets the channel's holding; an ordinary
// sequence's channel keeps its own and starts from its DA's.
TEST_F(Hooks, TheTemplatesHoldWhereTheProbeHolds) {
  Install_LowerHooks();
  Tree tree = DefineTree_PgfPool("HoldingPool.VX");
  ASSERT_NE(tree, nullptr);
  TreeNode root = Create_Tree(tree, nullptr);
  TreeNode seq = GenDefStimulus_PgfPool(tree, root, "Probe");
  ASSERT_NE(seq, nullptr);
  StimChannelRecord& channel = *AsChannel_Stim(Get_Tree(seq, 1));
  channel.dacChannel = 1;
  channel.stimFlags = 0;
  const double kept = IO_Digitizer.da[1].holding;
  IO_Digitizer.da[1].holding = -0.05;
  // Channel 1 belongs to board 0, whatever holding its probe keeps.
  const double probe = PresentHolding_ProbeSelector(true, 1, 1);
  // The probe's holding must differ from the channel's own -0.07, or the two modes below could not
  // be told apart.
  ASSERT_NE(probe, -0.07);
  // With mode 0 the call returns the DA's holding of -0.05 and leaves the channel at -0.07. With
  // mode 1 it returns the probe's holding and also writes it into the channel.
  for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
    AsStimulation_Stim(seq)->runKindMode = mode;
    channel.holding = -0.07;
    const double own = mode != 0 ? probe : -0.05;
    EXPECT_DOUBLE_EQ(PresentHolding_StimGen(seq, Get_Tree(seq, 1), 2), own) << int(mode);
    EXPECT_DOUBLE_EQ(channel.holding, mode != 0 ? probe : -0.07) << int(mode);
  }
  // The DA holding and every hook set touched here are put back before the test ends.
  IO_Digitizer.da[1].holding = kept;
  Shutdown_Tree(tree);
  InstallHoldingHooks_StimGen({});
  InstallHooks_CheckStim({});
  InstallHooks_StimGen({});
}

// An older data file keeps the amplifier state in its series records; its
// conversion hands them to the amplifier-state tree, which is what a store
// writes.
TEST_F(Hooks, AnOlderFilesAmplifierStatesMoveIntoTheAmplifierTree) {
  // Byte 100 of the series' amplifier state is set to 42 as a marker. Finding 42 in the single
  // child created under record shows the whole state was moved into the amplifier tree.
  Install_LowerHooks();
  InitModule_AmplTree();
  Tree tree = nullptr;
  ASSERT_TRUE(DefineTree_AmplTree(tree));
  TreeNode root = Create_Tree(tree, nullptr);
  TreeNode record = Create_Tree(tree, root);
  PulsedSeries series{};
  series.amplState.bytes[100] = 42;
  EXPECT_TRUE(Neighbours_FileIO().moveStates(tree, &series, record));
  ASSERT_EQ(Entries_Tree(record), 1);
  EXPECT_EQ(static_cast<AmplTreeState*>(Get_Tree(record, 1))->state.bytes[100], 42);
  Shutdown_Tree(tree);
  InstallNeighbourHooks_FileIO({});
}

// A loaded file's current and voltage monitors are classified as the
// amplifier's traces, not as plain AD inputs.
// The channel lists ask the program's state what to offer: the stimulus
// editor's DA list enables the digital bits up to the interface's highest
// output bit and the test DA where it is allowed, and cleaned lists keep the
// interface's channels.
TEST_F(Hooks, TheChannelListsTakeTheInterfacesChannelsFromTheState) {
  // Each state value is read through the installed dialog services after the globals are set, and
  // the globals are restored at the end. allowTestDac true reads as TestDA 1.
  Install_LowerHooks();
  const int32_t bit = State_StimBase.maxDigOutBit;
  const bool testDac = State_StimBase.allowTestDac;
  const int32_t adc = NumberAdcChannels_JVTBase, dac = NumberDacChannels_JVTBase;
  State_StimBase.maxDigOutBit = 7;
  State_StimBase.allowTestDac = true;
  NumberAdcChannels_JVTBase = 8;
  NumberDacChannels_JVTBase = 4;
  const auto state = [](const char* key) { return Services_DialogUtInstalled().stateValue(StrRef::FromC(key)); };
  EXPECT_EQ(state("HighestDigitalBit"), 7);
  EXPECT_EQ(state("TestDA"), 1);
  EXPECT_EQ(state("NumberAdcChannels"), 8);
  EXPECT_EQ(state("NumberDacChannels"), 4);
  EXPECT_EQ(state("MultiAmplifier"), 0);
  EXPECT_EQ(state("ActiveAmplifier"), 0);
  State_StimBase.maxDigOutBit = bit;
  State_StimBase.allowTestDac = testDac;
  NumberAdcChannels_JVTBase = adc;
  NumberDacChannels_JVTBase = dac;
}

TEST_F(Hooks, TheAmplifierNamesItsMonitorTraces) {
  Install_LowerHooks();
  // ActiveAmpl is converted to the amplifier kind before the trace is asked about; a
  // voltage-monitor trace then gets amplifier code 1.
  Settings_Setup.ActiveAmpl = 9;
  ActiveAmplToAmplKind_Amplifier();
  PulsedTrace trace{};
  trace.dataKind = VoltageMon_DataKind;
  int32_t code = -1;
  EXPECT_TRUE(Neighbours_FileIO().amplifierCode(nullptr, &trace, code));
  EXPECT_EQ(code, 1);
  InstallNeighbourHooks_FileIO({});
}

}  // namespace

namespace {

// The program's parser reads the analysis results: f[n] is function n of the
// last analysed sweep; the display's wipe forgets the graphs' rows.
TEST_F(Hooks, TheParserReadsTheAnalysisResultsAndTheWipeClearsTheGraphs) {
  // The result, sweep and row limits are set before Initialize_OnlineRun sizes its buffers.
  // StartSweep_OnlineRun opens the sweep that the two PutInMatrix calls fill in order.
  Install_LowerHooks();
  Settings_Setup.OnlineResults = 8;
  Settings_Setup.OnlineSweeps = 100;
  Settings_Setup.OnlineMaxSwp = 10;
  InitModule_OnlineRun();
  ASSERT_TRUE(Initialize_OnlineRun());
  StartSweep_OnlineRun();
  AnalysisFunctionRecord f{};
  PutInMatrix_OnlineRun(f, 1.5, false, "a", "");
  PutInMatrix_OnlineRun(f, 4.0, false, "b", "");
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  char text[32] = "f[1]+f[2]*2";
  char error[128] = {};
  double value = 0.0;
  int32_t position = 0;
  // f[1] is 1.5 and f[2] is 4.0, so f[1]+f[2]*2 = 1.5 + 8.0 = 9.5.
  ASSERT_TRUE(StringToReal_Parser(StrRef(text), value, StrVar(error), position, ParserExtension_ParserProcs, &args))
      << error;
  EXPECT_EQ(value, 9.5);

  Tree tree = DefineTree_OnlineProcs("HooksAnalysis.VX");
  TreeNode root = Create_Tree(tree, nullptr);
  AnalysisMethodRecord& method = *AsMethod_OnlineBase(Create_Tree(tree, root));
  FillDefaultMethod_OnlineProcs(AsRoot_OnlineBase(root), &method);
  FillDefaultFunction_OnlineProcs(AsFunction_OnlineBase(Create_Tree(tree, &method)), 28);
  method.graphs[0].active = true;
  method.graphs[0].entries[0].active = true;
  // Storing one function result into the active graph entry makes row 0 the graph's last row;
  // Wipe_Display resets it to -1.
  ASSERT_TRUE(StoreFunctionResultsToGraph_OnlineRun(method, nullptr, 1, 0, true));
  ASSERT_EQ(LastRow_OnlineRun(0), 0);
  Wipe_Display();
  EXPECT_EQ(LastRow_OnlineRun(0), -1);
  Shutdown_Tree(tree);
  Shutdown_OnlineRun();
}

// icon[...] reads a dialog item by its macro address, here item "Gain" of
// the open dialog "F"; an item that does not exist or holds no number is
// refused.
TEST_F(Hooks, TheParserReadsDialogItemsByTheirAddress) {
  Install_LowerHooks();
  DialogRecord dialog;
  DialogItem items[3];
  DialogItemPtr pointers[3] = {&items[0], &items[1], &items[2]};
  int16_t gain = 5;
  char name[32] = "cell 3";
  std::strcpy(dialog.Name, "Formula Dialog");
  std::strcpy(dialog.IdName, "F");
  dialog.Open = true;
  dialog.ItemCount = 2;
  dialog.Items = pointers;
  std::strcpy(items[1].Name, "Gain");
  items[1].Kind = ItemKind::Drag;
  items[1].ValueType = ItemValueType::Int16;
  items[1].ValueRef = &gain;
  std::strcpy(items[2].Name, "Name");
  items[2].Kind = ItemKind::EditText;
  items[2].ValueType = ItemValueType::String;
  items[2].ValueRef = name;
  // The test dialog is spliced into the list right after the root dialog so the parser can find it
  // by its id "F". The old successor is saved and relinked once the cases are done.
  DialogPtr next = RootDialog_ModDialogTools.Next;
  RootDialog_ModDialogTools.Next = &dialog;
  dialog.Prev = &RootDialog_ModDialogTools;
  dialog.Next = next;
  struct Case {
    const char* formula;
    bool read;
    double value;
  };
  // Gain holds 5, so doubling it gives 10. A missing item and a text item are both refused with
  // the same error.
  const Case cases[] = {
      {"icon[F Gain]*2", true, 10.0},
      {"icon[F Nothing]", false, 0.0},
      {"icon[F Name]", false, 0.0},
  };
  for (const Case& c : cases) {
    ParserExtensionArgs args;
    InitExtensionArgs_ParserProcs(args);
    char text[64] = {};
    std::strcpy(text, c.formula);
    char error[128] = {};
    double value = 0.0;
    int32_t position = 0;
    const bool read =
        StringToReal_Parser(StrRef(text), value, StrVar(error), position, ParserExtension_ParserProcs, &args);
    EXPECT_EQ(read, c.read) << c.formula << ": " << error;
    if (c.read) {
      EXPECT_EQ(value, c.value) << c.formula;
    } else {
      EXPECT_STREQ(error, "Incorrect function index") << c.formula;
    }
  }
  RootDialog_ModDialogTools.Next = next;
}

// Each sweep stores the digital input word the I/O controls read last.
TEST_F(Hooks, ASweepKeepsTheIOControlsDigitalInputWord) {
  Install_LowerHooks();
  // FillSweepFields_StimRun copies the last digital input word into the current sweep, so the
  // series and sweep pointers must be set first.
  DigitalIn_IOControls = 0x0F0F;
  PulsedSeries series{};
  PulsedSweep sweep{};
  AqDescr_StimRun.CurrentSeries = &series;
  AqDescr_StimRun.CurrentSweep = &sweep;
  EXPECT_TRUE(FillSweepFields_StimRun(false));
  EXPECT_EQ(sweep.digitalIn, 0x0F0F);
  DigitalIn_IOControls = 0;
  // The acquisition descriptor, its pointers and the digital-input source are reset, so later
  // tests see no stale local records.
  InitAqDescr_StimRun();
  AqDescr_StimRun.CurrentSeries = AqDescr_StimRun.CurrentSweep = nullptr;
  InstallDigitalInput_StimRun(nullptr);
}

}  // namespace
