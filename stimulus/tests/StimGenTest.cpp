/*
 * Checks the stimulus template generator. Stimulus_StimGen fills per-slot sample templates in
 * SlotTable_StimGen: main, leak and alternate leak for each DA, plus a digital word slot. It also
 * reports the total and leak sample counts. ValidSeq_StimGen tells whether a later sweep can reuse
 * the present template. ScaledDacValue_StimGen, ImmediateMode_StimGen, GetChannelInfo_StimGen and
 * PresentHolding_StimGen are checked on their own. SetUp fixes the scaling at 3200 units per volt,
 * holding 0, scale 1 and no lookup tables, so voltages translate directly: 0.01 V becomes 32
 * units. After editing a segment, a test calls ComputeStimFixed_CheckStim again before asking
 * ValidSeq_StimGen.
 */
#include "dialog/ModDialogTools.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimGen.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every line the generator writes through the tree UI hooks, in order.
std::vector<std::string> notebook;

class StimGenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notebook.clear();
    UiHooks_Tree h{};
    h.writeLine = [](StrRef t) { notebook.emplace_back(t.view()); };
    h.writeAlertLine = [](StrRef t) { notebook.emplace_back(t.view()); };
    InstallUiHooks_TreeHooks(h);
    InitModule_StimGen();
    // Every template ends with 8 samples after its last segment. A 4 + 4 sample sweep therefore
    // has a total of 16.
    AfterStimPoints_StimGen = 8;
    State_StimBase.maxStimPoints = 2000000;
    State_StimBase.maxStimTraces = 5;
    // At 3200 units per volt, 0.01 V is 32 units and 0.04 V is 128 units.
    for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
    for (DigitizerChannel& d : IO_Digitizer.da) {
      d.holding = 0.0;
      d.scale = 1.0;
    }
    // Mode 0 keeps each DA off the lookup-table scaling tested below.
    for (DacChannelRecord& d : Settings_Setup.DacTheo) d.mode = 0;
  }
  void TearDown() override {
    // Hooks are cleared before Shutdown_StimGen, so no test's hook functions stay installed for
    // the next test.
    InstallHoldingHooks_StimGen(HoldingHooks_StimGen{});
    InstallHooks_StimGen(Hooks_StimGen{});
    Shutdown_StimGen();
    InstallUiHooks_TreeHooks(UiHooks_Tree{});
  }

  // Copies the first `count` samples of the slot's main template.
  static std::vector<int16_t> Main(int32_t dac, int32_t count) {
    const int16_t* p = SlotTable_StimGen[dac].main;
    return std::vector<int16_t>(p, p + count);
  }
};

// The ramp goes from holding 0 to 0.04 V (128 units) in 4 samples of 32 units each. The first
// sample is already one step up, and the last is exactly 128. The 8 after-samples return to the
// holding.
TEST_F(StimGenTest, RampOfFourSamplesEndsExactlyAtItsAmplitude) {
  TestPool_Stim pool;
  pool.AddSequence("ramp", 1e-4);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 4e-4);
  pool.AddSegment(pool.Channel(1, 1), 0.04, 4e-4, SegmentClass::Ramp);
  int32_t total = 0, leak = 0;
  // Arguments after the sweep number: the total and leak outputs, a mode-switch segment (0 for
  // none), 0, and a flag. The stimulus-scale test shows the flag keeps the sweep-1 scaling (true)
  // or takes it anew (false).
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  EXPECT_EQ(total, 16);
  const std::vector<int16_t> expected = {0, 0, 0, 0, 32, 64, 96, 128, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Main(0, 16), expected);
  EXPECT_EQ(HoldDacUnits_StimGen[0], 0);
}

TEST_F(StimGenTest, AfterTheLastSegmentTheHoldingOrTheLastLevelWithCarryOver) {
  TestPool_Stim pool;
  pool.AddSequence("tail", 1e-4);
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.01, 2e-4);
  IO_Digitizer.da[0].holding = -0.02;
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  // The tail is at the DA holding: -0.02 V is -64 units.
  EXPECT_EQ(Main(0, total).back(), -64);
  ch.holdLastSeg = true;
  // With holdLastSeg the tail keeps the last level of 0.01 V (32 units), and that level becomes
  // the DA's hold value.
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  EXPECT_EQ(Main(0, total).back(), 32);
  EXPECT_EQ(HoldDacUnits_StimGen[0], 32);
}

TEST_F(StimGenTest, TemplateOfExactlyMaxStimPointsIsAcceptedOneMoreIsRefused) {
  TestPool_Stim pool;
  State_StimBase.maxStimPoints = 1000;
  pool.AddSequence("long", 1e-4);
  pool.AddChannel(pool.Sequence(1));
  StimSegmentRecord& seg = pool.AddSegment(pool.Channel(1, 1), 0.01, 1000 * 1e-4);
  int32_t total = 0, leak = 0;
  EXPECT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  // A segment of exactly 1000 samples is accepted. The total of 1008 shows that the limit counts
  // only segment samples, not the 8 after-samples.
  EXPECT_EQ(total, 1008);
  seg.duration = 1001 * 1e-4;
  EXPECT_FALSE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  // A refused template leaves no last generated sequence.
  EXPECT_EQ(LastGeneratedSeq_StimGen, nullptr);
}

TEST_F(StimGenTest, LeakPulsesAreScaledAroundTheLeakHoldingAndMirrored) {
  TestPool_Stim pool;
  StimulationRecord& s = pool.AddSequence("leak", 1e-4);
  s.numberLeaks = 2;
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  ch.leakOn = true;
  ch.leakAlternate = true;
  ch.leakSize = 0.25;
  ch.leakHolding = -0.1;
  pool.AddSegment(pool.Channel(1, 1), 0.0, 2e-4).storeKind = 0;  // conditioning: left out of leaks
  pool.AddSegment(pool.Channel(1, 1), 0.04, 2e-4);
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  EXPECT_EQ(total, 12);
  // Main: 2 + 2 samples + 8 = 12. Leak: only the 2 test samples + 8 = 10, since the storeKind 0
  // segment is left out.
  EXPECT_EQ(leak, 10);
  // J = -0.1 V; 0.04 V above holding becomes 0.01 V above J; mirrored 2J - s.
  const int16_t* l = SlotTable_StimGen[0].leak;
  const int16_t* a = SlotTable_StimGen[0].altLeak;
  // Traced: J = -0.1 V is -320 units; 0.04 V × 0.25 = 0.01 V above J gives -0.09 V, which is -288
  // units. The mirror 2J - s = -0.11 V gives -352 units.
  EXPECT_EQ(l[0], -288);
  EXPECT_EQ(l[1], -288);
  EXPECT_EQ(l[2], -320);
  EXPECT_EQ(a[0], -352);
  EXPECT_EQ(LeakHoldDacUnits_StimGen[0], -320);
}

TEST_F(StimGenTest, PoolParametersStayAtTheirSweepOneValuesDuringASeries) {
  TestPool_Stim pool;
  pool.AddSequence("params", 1e-4, 3);
  pool.AddChannel(pool.Sequence(1));
  // voltageSource 2 takes the voltage from the pool's params[0].
  pool.AddSegment(pool.Channel(1, 1), 0.0, 2e-4).voltageSource = 2;  // parameter 1
  pool.Root().params[0] = 0.01;
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  EXPECT_EQ(Main(0, 1)[0], 32);
  // A change of the parameter before sweep 2 does not take effect. The generator puts the sweep-1
  // value 0.01 back into the pool, and the output stays at 32 units.
  pool.Root().params[0] = 0.05;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 2, total, leak, 0, 0, true));
  EXPECT_EQ(pool.Root().params[0], 0.01);
  EXPECT_EQ(Main(0, 1)[0], 32);
}

TEST_F(StimGenTest, UnchangedSweepsAreNotComputedAgain) {
  TestPool_Stim pool;
  pool.AddSequence("cache", 1e-4, 3);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.02, 1e-3);
  ComputeStimFixed_CheckStim(pool.Sequence(1));
  int32_t total = 0, leak = 0;
  // No template exists yet, so not even sweep 1 is valid.
  EXPECT_FALSE(ValidSeq_StimGen(pool.Sequence(1), 1));
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  EXPECT_TRUE(ValidSeq_StimGen(pool.Sequence(1), 2));
  EXPECT_TRUE(ValidSeq_StimGen(pool.Sequence(1), 3));
  // The sequence has 3 sweeps, so sweep 4 never counts as valid.
  EXPECT_FALSE(ValidSeq_StimGen(pool.Sequence(1), 4));
  // A varying amplitude makes every sweep its own template.
  pool.AsSegment(1, 1, 1).voltageIncrement = 0.01;
  ComputeStimFixed_CheckStim(pool.Sequence(1));
  EXPECT_FALSE(ValidSeq_StimGen(pool.Sequence(1), 2));
  // The holding moved: a template that depends on it is stale.
  pool.AsSegment(1, 1, 1).voltageIncrement = 0.0;
  pool.AsSegment(1, 1, 1).voltageSource = Holding_Source;
  ComputeStimFixed_CheckStim(pool.Sequence(1));
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  EXPECT_TRUE(ValidSeq_StimGen(pool.Sequence(1), 2));
  IO_Digitizer.da[0].holding = 0.03;
  // A voltage taken from the holding makes the template depend on the DA's holding, so moving that
  // holding to 0.03 V makes it stale.
  EXPECT_FALSE(ValidSeq_StimGen(pool.Sequence(1), 2));
}

TEST_F(StimGenTest, ShortTemplateFileIsPaddedWithTheHoldingNotWithAnEarlierSweep) {
  TempFolder_Stim dir;
  TestPool_Stim pool;
  const std::string pgf = dir.Path("pool.pgf");
  // The template file is looked up next to the pool file, as "<sequence name>_<sweep>.tpl".
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", pgf.c_str());
  pool.AddSequence("File", 1e-4);
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.05, 8e-4);
  int32_t total = 0, leak = 0;
  // An earlier sweep leaves 0.05 V everywhere in the buffer.
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  ch.stimFlags |= FileTemplate_StimFlags;
  const float samples[3] = {0.01f, 0.02f, 0.03f};
  FILE* f = std::fopen(dir.Path("File_1.tpl").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(samples, sizeof samples, 1, f);
  std::fclose(f);
  IO_Digitizer.da[0].holding = -0.01;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  // Three file values of 0.01 to 0.03 V give 32, 64 and 96 units. The segment needs 8 samples, so
  // the other 5 come from the holding, -0.01 V or -32 units, and the notebook reports the
  // shortfall.
  const std::vector<int16_t> expected = {32, 64, 96, -32, -32, -32, -32, -32};
  EXPECT_EQ(Main(0, 8), expected);
  EXPECT_NE(std::find(notebook.begin(), notebook.end(), dir.Path("File_1.tpl") + " - requested: 8 -> missing: 5"),
            notebook.end());
}

// With mode 1 the DA uses its lookup table of `count` entries with falling thresholds. 6.0 is
// above 5 and gives 2.0. 0.0 is above -5 and gives 1.0. -9.0 is below both and still gives the
// last value 1.0.
TEST_F(StimGenTest, LookupScalingBelowEveryThresholdTakesTheLastValue) {
  Settings_Setup.DacTheo[1].mode = 1;
  DacLookup_StimGen& t = DacTables_StimGen[1];
  t.count = 2;
  t.threshold[0] = 5.0;
  t.value[0] = 2.0;
  t.threshold[1] = -5.0;
  t.value[1] = 1.0;
  t.value[2] = 1234.0;  // beyond the table: never read
  EXPECT_EQ(ScaledDacValue_StimGen(6.0, 1, true), 2.0);
  EXPECT_EQ(ScaledDacValue_StimGen(0.0, 1, true), 1.0);
  EXPECT_EQ(ScaledDacValue_StimGen(-9.0, 1, true), 1.0);
  // With the scaling flag off, the input comes back unchanged.
  EXPECT_EQ(ScaledDacValue_StimGen(-9.0, 1, false), -9.0);
  t.count = 0;
  // An empty table yields 0.
  EXPECT_EQ(ScaledDacValue_StimGen(3.0, 1, true), 0.0);
  Settings_Setup.DacTheo[1].mode = 0;
  IO_Digitizer.da[1].scale = 2.0;
  // Without lookup, the DA's digitizer scale multiplies: 3.0 × 2 = 6.0.
  EXPECT_EQ(ScaledDacValue_StimGen(3.0, 1, true), 6.0);
}

// A sine cycle of 8e-4 s is 8 samples. A 3-sample segment outputs 0 V, 0.1 × sin(π/4) V and 0.1 V,
// which are 226 and 320 units. The next sample is the holding.
TEST_F(StimGenTest, SineShorterThanOneCycleHoldsItsFirstSamples) {
  TestPool_Stim pool;
  pool.AddSequence("sine", 1e-4);
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  ch.sineCycle = 8e-4;
  ch.sineAmplitude = 0.1;
  pool.AddSegment(pool.Channel(1, 1), 0.0, 3e-4, SegmentClass::Sine);
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  const std::vector<int16_t> expected = {0, 226, 320, 0};  // 0.1 V x sin(2 pi j / 8), then the holding
  EXPECT_EQ(Main(0, 4), expected);
}

// A digital bit output (kind 3) on bit 2 sets 0x4 in the present word 0x0100 while its segment is
// at 1.0, and clears it at -1.0. The tail keeps the present word.
TEST_F(StimGenTest, DigitalBitAndWordChannelsShareTheWordTemplate) {
  TestPool_Stim pool;
  State_StimBase.maxDigOutBit = 15;
  DigitalOutState_JVTBase = 0x0100;
  pool.AddSequence("dig", 1e-4);
  StimChannelRecord& bit = pool.AddChannel(pool.Sequence(1));
  bit.stimOutputKind = 3;
  bit.digitalBit = 2;
  pool.AddSegment(pool.Channel(1, 1), 1.0, 2e-4);
  pool.AddSegment(pool.Channel(1, 1), -1.0, 2e-4);
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  const std::vector<int16_t> expected = {0x104, 0x104, 0x100, 0x100, 0x100};
  // All digital channels write into the one slot DigitalSlot_StimGen.
  EXPECT_EQ(Main(DigitalSlot_StimGen, 5), expected);
  // The present word is global state, so it is restored for other tests.
  DigitalOutState_JVTBase = 0;
}

// The leak pulses of a digital output leave its conditioning segment out; the
// main template keeps it.
TEST_F(StimGenTest, DigitalLeakWithoutTheConditioningKeepsTheMainTemplateWhole) {
  TestPool_Stim pool;
  State_StimBase.maxDigOutBit = 15;
  DigitalOutState_JVTBase = 0x0100;
  pool.AddSequence("digleak", 1e-4).numberLeaks = 1;
  StimChannelRecord& bit = pool.AddChannel(pool.Sequence(1));
  bit.stimOutputKind = 3;
  bit.digitalBit = 2;
  bit.leakOn = true;
  // The conditioning segment at -1.0 clears the bit; storeKind 0 leaves it out of the leak
  // template.
  pool.AddSegment(pool.Channel(1, 1), -1.0, 2e-4).storeKind = 0;
  pool.AddSegment(pool.Channel(1, 1), 1.0, 2e-4);
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  ASSERT_EQ(total, 12);
  ASSERT_EQ(leak, 10);
  // Main: the bit clear for 2 samples and set for 2, then only 2 of the 8 tail words are compared.
  const std::vector<int16_t> main = {0x100, 0x100, 0x104, 0x104, 0x100, 0x100};
  EXPECT_EQ(Main(DigitalSlot_StimGen, 6), main);
  const int16_t* l = SlotTable_StimGen[DigitalSlot_StimGen].leak;
  // Leak: the set bit for 2 samples, then all 8 tail words at the present word, 10 in all.
  const std::vector<int16_t> leakWords = {0x104, 0x104, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100};
  EXPECT_EQ(std::vector<int16_t>(l, l + 10), leakWords);
  DigitalOutState_JVTBase = 0;
}

}  // namespace

namespace {

// A template that differs between sweeps by which segments are output (a
// sweep list in the build instruction, a segment of the first or the last
// sweep only) is never taken over from another sweep.
TEST_F(StimGenTest, TemplatesOfSweepsThatOutputOtherSegmentsAreNotReused) {
  // A build instruction limited to sweep 1, or a segment with storeKind 2 or 3, makes the sweeps
  // differ by which segments are output.
  struct Case {
    const char* name;
    const char* instruction;
    uint8_t storeKind;
  };
  const Case cases[] = {{"sweep list", "STIMSWP(1)", 1}, {"first sweep", "", 2}, {"last sweep", "", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPool_Stim pool;
    pool.AddSequence("sweeps", 1e-4, 3);
    StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
    std::strcpy(ch.buildInstruction, c.instruction);
    pool.AddSegment(pool.Channel(1, 1), 0.0, 2e-4);
    pool.AddSegment(pool.Channel(1, 1), 0.05, 2e-4).storeKind = c.storeKind;
    ComputeStimFixed_CheckStim(pool.Sequence(1));
    int32_t total = 0, leak = 0;
    // Indexed by sweep number 1 to 3; element 0 stays unused.
    std::vector<int16_t> templates[4];
    for (int32_t n = 1; n <= 3; ++n) {
      ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), n, total, leak, 0, 0, true));
      templates[n] = Main(0, 4);
    }
    int32_t differing = 0;
    for (int32_t n = 1; n <= 2; ++n) {
      if (templates[n] == templates[n + 1]) continue;
      ++differing;
      // Sweep n is generated again just before the check, so the reuse question is about the
      // template that is actually present.
      ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), n, total, leak, 0, 0, true));
      EXPECT_FALSE(ValidSeq_StimGen(pool.Sequence(1), n + 1)) << "sweep " << n + 1;
    }
    // Each case must show at least one change between sweeps, so the check on ValidSeq_StimGen has
    // actually run.
    EXPECT_GT(differing, 0);
  }
}

}  // namespace

namespace {

TEST_F(StimGenTest, ImmediateModeForShortSweeps) {
  struct Case {
    double length, limit;
    bool interactive;
    uint8_t selection;
    bool immediate;
  };
  // Fields: sweep length in s, ImmediateLimit_StimGen, interactive, selection mode, expected
  // result. Interactively, selection 1 takes a 0.2 s sweep at limit 0 but not a 0.2001 s sweep at
  // limit 1, and selection 0 declines. Non-interactively, selection 1 declines, and selection 0
  // takes 0.1 s only within a 0.15 limit.
  const Case cases[] = {{0.2, 0.0, true, 1, true},    {0.2001, 1.0, true, 1, false}, {0.1, 0.0, true, 0, false},
                        {0.1, 0.0, false, 1, false},  {0.1, 0.15, false, 0, true},   {0.1, 0.05, false, 0, false}};
  for (const Case& c : cases) {
    ImmediateLimit_StimGen = c.limit;
    ActiveSelectionMode_ModDialogTools = c.selection;
    EXPECT_EQ(ImmediateMode_StimGen(c.length, c.interactive), c.immediate)
        << c.length << " s, limit " << c.limit << ", interactive " << c.interactive;
  }
  // Both globals are put back for the other tests.
  ImmediateLimit_StimGen = 0.0;
  ActiveSelectionMode_ModDialogTools = 0;
}

// The AD delay of a compressed trace: the samples skipped and offset, and with
// the mean the middle of the averaged samples.
TEST_F(StimGenTest, AdDelayOfACompressedTrace) {
  struct Case {
    int32_t compression, skip, offset;
    uint16_t flags;
    double intervals;  // beyond the interface's own delay
  };
  // Fields: compression, skip, offset, flags, and the expected extra delay in sample intervals of
  // 1e-4 s. Compression 1 adds nothing even with skip and offset set.
  const Case cases[] = {{1, 3, 2, 0, 0.0}, {4, 1, 0, 0, 1.0}, {4, 1, 2, 0, 3.0}, {4, 1, 0, Mean_CompressionFlags, 2.0},
                        {5, 0, 1, Mean_CompressionFlags, 3.0}};
  TestPool_Stim pool;
  pool.AddSequence("delay", 1e-4);
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 1e-3);
  double minimum = 0.0;
  // The first call gives the delay with the channel's default compression settings; every case is
  // measured from that.
  GetChannelInfo_StimGen(pool.Sequence(1), false, minimum);
  const double own = ch.adcDelay;
  for (const Case& c : cases) {
    ch.compression = c.compression;
    ch.compressionSkip = c.skip;
    ch.compressionOffset = c.offset;
    ch.compressionFlags = c.flags;
    GetChannelInfo_StimGen(pool.Sequence(1), false, minimum);
    EXPECT_NEAR(ch.adcDelay - own, c.intervals * 1e-4, 1e-12) << c.compression << "/" << c.skip << "/" << c.offset;
  }
  // GetChannelInfo_StimGen also stores the counts of DA and AD channels in use, one of each here.
  EXPECT_EQ(AsStimulation_Stim(pool.Sequence(1))->actualDacChannels, 1);
  EXPECT_EQ(AsStimulation_Stim(pool.Sequence(1))->actualAdcChannels, 1);
}

}  // namespace

namespace {

// Stands in for an amplifier that scales only DA 0, at 6400 units per volt plus an offset of 10
// units.
bool TestStimFactor(int32_t dac, double& factor, double& offset) {
  if (dac != 0) return false;
  factor = 6400.0;
  offset = 10.0;
  return true;
}

// A stimulus-scaled output takes the amplifier's factor and offset, in sweep
// 1 only while they are held; a change of them makes the template stale.
TEST_F(StimGenTest, StimulusScaledOutputTakesTheAmplifiersFactor) {
  // The first hook slot receives the stimulus factor; the others stay empty.
  InstallHooks_StimGen({TestStimFactor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  TestPool_Stim pool;
  pool.AddSequence("scaled", 1e-4, 2);
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  ch.stimFlags = StimScale_StimFlags;
  pool.AddSegment(pool.Channel(1, 1), 0.01, 2e-4);
  ComputeStimFixed_CheckStim(pool.Sequence(1));
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  // 0.01 V × 6400 + 10 = 74 units. The channel stores the factor and offset, so sweep 2 can reuse
  // the template.
  EXPECT_EQ(Main(0, 2), (std::vector<int16_t>{74, 74}));  // 0.01 V x 6400 + 10
  EXPECT_EQ(ch.dacFactor, 6400.0);
  EXPECT_EQ(ch.dacOffset, 10.0);
  EXPECT_TRUE(ValidSeq_StimGen(pool.Sequence(1), 2));
  // Without the stimulus-scale flag the interface's units per volt hold.
  ch.stimFlags = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  EXPECT_EQ(Main(0, 2), (std::vector<int16_t>{32, 32}));
  // A factor held from sweep 1 stays while the amplifier's changes; the
  // template is then stale.
  ch.stimFlags = StimScale_StimFlags;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  // Writing 3200 into the channel makes the held factor differ from the amplifier's 6400.
  ch.dacFactor = 3200.0;
  EXPECT_FALSE(ValidSeq_StimGen(pool.Sequence(1), 2));
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 2, total, leak, 0, 0, true));
  // With the flag true the held 3200 is used: 0.01 × 3200 + 10 = 42.
  EXPECT_EQ(Main(0, 1)[0], 42);  // held: 0.01 V x 3200 + 10
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 2, total, leak, 0, 0, false));
  EXPECT_EQ(Main(0, 1)[0], 74);  // taken anew
  InstallHooks_StimGen({});
}

// The probe selector and the gap-free stream as the holding hooks see them.
bool probeKeepsHolding = false;
bool gapFreeRuns = false;
// The probe selector answers -0.03 V for any channel. The source hook claims -0.04 V only while
// probeKeepsHolding is set.
double TestProbeHolding(TreeNode, TreeNode) { return -0.03; }
bool TestSourceHolding(TreeNode, TreeNode, double& holding) {
  if (!probeKeepsHolding) return false;
  holding = -0.04;
  return true;
}
bool TestGapFree() { return gapFreeRuns; }

// The holding a channel starts from: a stimulus-scaled output of a DA the
// amplifier scales asks the probe selector, others their output; from sweep
// 2 on a probe's own holding, or while a gap-free stream runs the channel's
// holding the stream was built from, stays.
TEST_F(StimGenTest, PresentHoldingOfEveryKindOfOutput) {
  struct Case {
    const char* name;
    StimOutputKind kind;
    int16_t dac;
    bool stimScale;
    int32_t sweep;
    bool probeKeeps, gapFree;
    double expected, channelAfter;
  };
  // Fields: output kind, DA, stimulus-scale flag, sweep, the two hook switches, the expected
  // holding and the channel holding afterwards. Only the case where the probe keeps its holding in
  // sweep 2 writes a new holding (-0.04) into the channel.
  const Case cases[] = {
      {"the DA's holding", StimOutputKind::Analog, 1, false, 1, false, false, -0.06, -0.07},
      {"a DA the amplifier scales: the probe's", StimOutputKind::Analog, 0, true, 1, false, false, -0.03, -0.07},
      {"a DA the amplifier does not scale", StimOutputKind::Analog, 1, true, 1, false, false, -0.06, -0.07},
      {"a DA above 7", StimOutputKind::Analog, 9, false, 1, false, false, 0.0, -0.07},
      {"the digital word", StimOutputKind::DigitalWord, 0, false, 1, false, false, 5.0, -0.07},
      {"no output", StimOutputKind::None, 1, false, 1, false, false, 0.0, -0.07},
      {"sweep 2, the probe keeps its own", StimOutputKind::Analog, 1, false, 2, true, false, -0.04, -0.04},
      {"sweep 1, the probe's does not count yet", StimOutputKind::Analog, 1, false, 1, true, false, -0.06, -0.07},
      {"sweep 2, a gap-free stream runs", StimOutputKind::Analog, 1, false, 2, false, true, -0.07, -0.07},
      {"sweep 1, a gap-free stream runs", StimOutputKind::Analog, 1, false, 1, false, true, -0.06, -0.07},
      {"sweep 2, nothing keeps it", StimOutputKind::Analog, 1, false, 2, false, false, -0.06, -0.07},
  };
  InstallHooks_StimGen({TestStimFactor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  InstallHoldingHooks_StimGen({TestProbeHolding, TestSourceHolding, TestGapFree});
  IO_Digitizer.da[0].holding = -0.02;
  IO_Digitizer.da[1].holding = -0.06;
  // The present digital word 5 is the holding of a digital word output; the old word is restored
  // at the end.
  const uint16_t word = DigitalOutState_JVTBase;
  DigitalOutState_JVTBase = 5;
  for (const Case& c : cases) {
    TestPool_Stim pool;
    pool.AddSequence("hold", 1e-4, 3);
    StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
    ch.holding = -0.07;
    ch.stimOutputKind = static_cast<uint8_t>(c.kind);
    ch.dacChannel = c.dac;
    ch.stimFlags = c.stimScale ? StimScale_StimFlags : 0;
    probeKeepsHolding = c.probeKeeps;
    gapFreeRuns = c.gapFree;
    // Each case builds a fresh pool, so no earlier case changes the channel holding.
    EXPECT_DOUBLE_EQ(PresentHolding_StimGen(pool.Sequence(1), pool.Channel(1, 1), c.sweep), c.expected) << c.name;
    EXPECT_DOUBLE_EQ(ch.holding, c.channelAfter) << c.name;
  }
  // The templates of a later sweep of a running stream hold where the
  // stream was built to hold, whatever the DA was set to meanwhile.
  TestPool_Stim pool;
  pool.AddSequence("stream", 1e-4, 2);
  StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
  ch.holding = -0.07;
  ch.dacChannel = 1;
  ch.stimFlags = 0;
  pool.AddSegment(pool.Channel(1, 1), 0.01, 2e-4);
  probeKeepsHolding = false;
  gapFreeRuns = true;
  int32_t total = 0, leak = 0;
  // Sweep 2 while a stream runs holds at the channel's -0.07 V, not at the DA's -0.06 V.
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 2, total, leak, 0, 0, true));
  EXPECT_DOUBLE_EQ(SlotTable_StimGen[1].holding, -0.07);
  // -0.07 V × 3200 = -224 units at the end of the tail.
  EXPECT_EQ(Main(1, total).back(), -224);  // -0.07 V x 3200
  gapFreeRuns = false;
  DigitalOutState_JVTBase = word;
  InstallHoldingHooks_StimGen({});
  InstallHooks_StimGen({});
}

// A table that knows only DA 2 and answers +7 or -7 by the sign of the input.
bool TestDacTable(int32_t dac, double x, double& value) {
  if (dac != 2) return false;
  value = x > 0.0 ? 7.0 : -7.0;
  return true;
}

// A light source in the tests: 100 nm a volt above 300 nm, its resting
// value 320 nm, and a filter changer whose word keeps 0x1230 beside the
// position.
double TestWavelengthVolts(double nm) { return (nm - 300.0) / 100.0; }
double TestFilterWord(double position) { return 0x1230 + position; }
double TestResting(int32_t) { return 320.0; }

// Every value of a "use for Wavelength" channel is converted, the ramp from
// the resting value too; the template ends at the last wavelength, and the
// output then holds the resting value's volts. A filter changer's channel
// gets the words of its positions. Such a template is made anew every sweep:
// the conversion may have changed between them.
TEST_F(StimGenTest, ALightSourcesChannelPutsOutTheConversionOfItsWavelengths) {
  IO_Digitizer.da[1].holding = -0.06;
  State_StimBase.maxDigOutBit = 15;
  const uint16_t word = DigitalOutState_JVTBase;
  DigitalOutState_JVTBase = 0x0100;
  struct Case {
    const char* name;
    StimOutputKind kind;
    double (*convert)(double);
    std::vector<int16_t> expected;
    int16_t holdAfter;
    double holding;
  };
  const Case cases[] = {
      {"monochromator", StimOutputKind::Analog, TestWavelengthVolts,
       {960, 1280, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560, 2560}, 640, 320.0},
      {"filter changer", StimOutputKind::DigitalWord, TestFilterWord,
       {0x1232, 0x1232, 0x1235, 0x1235, 0x1235, 0x1235, 0x1235, 0x1235, 0x1235, 0x1235, 0x1235, 0x1235}, 0x1235,
       double{0x0100}},
  };
  for (const Case& c : cases) {
    Hooks_StimGen hooks{};
    hooks.wavelengthToOutput = c.convert;
    hooks.restingWavelength = TestResting;
    InstallHooks_StimGen(hooks);
    const bool digital = c.kind != StimOutputKind::Analog;
    TestPool_Stim pool;
    pool.AddSequence("light", 1e-4, 2);
    StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
    ch.stimOutputKind = static_cast<uint8_t>(c.kind);
    ch.dacChannel = 1;
    ch.stimFlags = Wavelength_StimFlags;
    const SegmentClass first = digital ? SegmentClass::Constant : SegmentClass::Ramp;
    // Digital: positions 2 then 5. Analog: a ramp to 340 nm from the resting value, then 380 nm.
    pool.AddSegment(pool.Channel(1, 1), digital ? 2.0 : 340.0, 2e-4, first);
    pool.AddSegment(pool.Channel(1, 1), digital ? 5.0 : 380.0, 2e-4);
    const int32_t slot = digital ? DigitalSlot_StimGen : 1;
    int32_t total = 0, leak = 0;
    ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true)) << c.name;
    EXPECT_EQ(Main(slot, total), c.expected) << c.name;
    EXPECT_EQ(HoldDacUnits_StimGen[slot], c.holdAfter) << c.name;
    EXPECT_DOUBLE_EQ(SlotTable_StimGen[slot].holding, c.holding) << c.name;
    // Even an unchanged sweep 2 is not reused for a wavelength channel.
    EXPECT_FALSE(ValidSeq_StimGen(pool.Sequence(1), 2)) << c.name;
  }
  DigitalOutState_JVTBase = word;
  InstallHooks_StimGen({});
}

// With mode 1, a DA that the installed table hook knows takes the hook's value. DA 3 is refused by
// the hook and yields 0.
TEST_F(StimGenTest, TableScalingAsksTheInstalledTables) {
  Settings_Setup.DacTheo[2].mode = 1;
  InstallHooks_StimGen({nullptr, TestDacTable, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(ScaledDacValue_StimGen(0.5, 2, true), 7.0);
  EXPECT_EQ(ScaledDacValue_StimGen(-0.5, 2, true), -7.0);
  Settings_Setup.DacTheo[3].mode = 1;
  EXPECT_EQ(ScaledDacValue_StimGen(0.5, 3, true), 0.0);  // no valid table
  InstallHooks_StimGen({});
  Settings_Setup.DacTheo[2].mode = 0;
  Settings_Setup.DacTheo[3].mode = 0;
}

// What the amplifier was asked for a switch inside the sweep.
struct SwitchAsked {
  int32_t calls = 0;
  bool toVoltageClamp = false;
  int32_t index = -1, length = -1;
};
SwitchAsked asked;

// Marks the whole word template with 7 and the switch sample with 0x1234, so the test sees the
// length handed over and where the switch was placed.
bool WriteSwitchWords(bool toVoltageClamp, int16_t* words, int32_t index, int32_t length, StrVar) {
  ++asked.calls;
  asked.toVoltageClamp = toVoltageClamp;
  asked.index = index;
  asked.length = length;
  std::fill(words, words + length, int16_t{7});
  words[index] = 0x1234;
  return true;
}

// A mode switch at segment 2: the digital word template takes the
// amplifier's switch words at the segment's first sample, and the analogue
// template of the switching DA is rescaled from there by its current-clamp
// multiplier (divided on the way to voltage clamp, multiplied on the way to
// current clamp); without an amplifier that can switch the templates are
// refused.
TEST_F(StimGenTest, AModeSwitchWritesTheSwitchWordsAndRescalesItsDA) {
  TestPool_Stim pool;
  pool.AddSequence("switch", 1e-4);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), 0.0, 4e-4);
  pool.AddSegment(pool.Channel(1, 1), 0.04, 4e-4);
  StimChannelRecord& word = pool.AddChannel(pool.Sequence(1));
  word.stimOutputKind = static_cast<uint8_t>(StimOutputKind::DigitalWord);
  word.dacChannel = DigitalSlot_StimGen;
  pool.AddSegment(pool.Channel(1, 2), 0.0, 4e-4);
  pool.AddSegment(pool.Channel(1, 2), 0.0, 4e-4);
  Hooks_StimGen hooks{};
  hooks.modeSwitch = WriteSwitchWords;
  // Only DA 0 has a current-clamp multiplier other than 1.
  hooks.ccMultiplier = [](int32_t dac) { return dac == 0 ? 2.0 : 1.0; };
  InstallHooks_StimGen(hooks);
  struct Case {
    int32_t segment;
    bool toVoltageClamp;
    int16_t stepUnits;
  };
  // The sign of the segment argument gives the direction: 2 switches to voltage clamp, -2 to
  // current clamp.
  for (const Case c : {Case{2, true, 64}, Case{-2, false, 256}}) {
    asked = SwitchAsked{};
    int32_t total = 0, leak = 0;
    ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, c.segment, 0, true)) << c.segment;
    EXPECT_EQ(asked.calls, 1);
    EXPECT_EQ(asked.toVoltageClamp, c.toVoltageClamp);
    EXPECT_EQ(asked.index, 4);
    EXPECT_EQ(asked.length, total);
    const std::vector<int16_t> words = Main(DigitalSlot_StimGen, total);
    EXPECT_EQ(words[4], 0x1234);
    EXPECT_EQ(words[0], 7);
    const std::vector<int16_t> analog = Main(0, total);
    EXPECT_EQ(analog[3], 0);
    EXPECT_EQ(analog[4], c.stepUnits) << c.segment;
    EXPECT_EQ(analog[7], c.stepUnits) << c.segment;
  }
  // No switch asked: the templates as ever.
  asked = SwitchAsked{};
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  EXPECT_EQ(asked.calls, 0);
  EXPECT_EQ(Main(0, total)[4], 128);
  // With the hooks removed there is no amplifier that can switch, so asking for a switch at
  // segment 2 fails.
  InstallHooks_StimGen(Hooks_StimGen{});
  EXPECT_FALSE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 2, 0, true));
}

}  // namespace
