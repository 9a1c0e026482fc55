// The acquisition cycle of high-throughput sequences over a rack of two
// boards behind a five-position selector with its window open: the pool
// sequence expanded per board, the passes over the active positions, the
// sweeps or series merged into one, and the stored sequence made to match.
// The engine's part (a sweep per pass, its traces) is played by the test.
#include "amplifier/ProbeSelector.h"

#include "amplifier/tests/AmpFixture.h"
#include "base/Strings.h"
#include "dialog/tests/DialogFixture.h"
#include "platform/Painter.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <string>
#include <vector>

namespace cycletest {

// Two boards of five positions give probes 1 to 10, numbered (position - 1) * kBoards + board + 1,
// so board 1 at position 3 is probe 6, as the expected probe lists below bear out.
constexpr int32_t kBoards = 2;
constexpr int32_t kPositions = 5;

// Selector position of each board as the emulated driver reports it; setBoard writes it and
// AcquireSweep reads it to number the traces, and only the first kBoards entries are used.
uint8_t positions[8];
// Board the emulated driver reports as active, changed only through the setBoard hook.
int32_t activeBoard = 0;
// A board flagged here is reported absent by the board hook, so the selector gets no state for it
// and gives it no channel.
bool boardMissing[8];
// Counts calls of the flushTraces cycle hook; the sweep test expects two over its three passes.
int32_t flushes = 0;

// Board b: current monitor on AD 2b, voltage monitor on AD 2b + 1, stimulus
// on DA b, holding (b + 1) * 10 mV.
void InstallRack() {
  BoardHooks_Ymp5n h;
  h.boards = [] { return kBoards; };
  h.activeBoard = [] { return activeBoard; };
  h.board = [](int32_t i, Y5BoardView& v) {
    // Boards out of range or flagged missing return false and leave v as it was.
    if (i < 0 || i >= kBoards || boardMissing[i]) return false;
    v = Y5BoardView{};
    v.imon = 2 * i;
    v.vmon = 2 * i + 1;
    v.stimDac = i;
    // Board 0 holds 0.01 and board 1 0.02; ExpandStim copies these into each board's channel and
    // FixupHolding later reports them per probe.
    v.vcHolding = (i + 1) * 0.01;
    v.position = positions[i];
    return true;
  };
  h.windowReady = [] { return true; };
  // A position of 0 or less only switches the active board and keeps its present position.
  h.setBoard = [](int32_t board, int32_t position) {
    activeBoard = board;
    if (position > 0) positions[board] = uint8_t(position);
  };
  InstallBoardHooks_Ymp5n(h);
}

// Reinterprets a tree node as a trace, so it is valid only for nodes at the trace level of the
// pulsed tree.
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

class ProbeCycle : public DialogFixture {
 protected:
  // Globals outlive a test, so positions, missing flags and counters are reset here, and the rack
  // and cycle hooks go in before Initialize_ProbeSelector so that it queries this emulated rack.
  void SetUp() override {
    DialogFixture::SetUp();
    amptest::ResetAmplifierWorld(AmplifierKind::Ymp5n);
    Settings_Setup.DialogFont = int16_t(Helvetica_Graphics);
    Settings_Setup.DialogFontSize = 10;
    Settings_Setup.AmplBoards = kBoards;
    Settings_Setup.Probes = kPositions;
    Settings_Setup.FileFlush = 0;
    for (uint8_t& p : positions) p = 1;
    for (bool& m : boardMissing) m = false;
    activeBoard = 0;
    flushes = 0;
    InstallRack();
    // Window hooks stay empty; the only cycle hook counts flushes.
    InstallWindowHooks_ProbeSelector(WindowHooks_ProbeSelector{});
    CycleHooks_ProbeSelector cycle;
    cycle.flushTraces = [] { ++flushes; };
    InstallCycleHooks_ProbeSelector(cycle);
    InitModule_ProbeSelector();
    ASSERT_TRUE(Initialize_ProbeSelector());
    RunLoop();

    // Three trees back the cycle: the pool holds templates, the stimulus tree holds the stored
    // sequences that StoredCopy appends, and the pulsed tree holds group_, under which NewSeries
    // places series.
    PgfPoolTree_PgfBase = DefineTree_PgfPool("CyclePool.VX");
    PgfPoolRoot_PgfBase = Create_Tree(PgfPoolTree_PgfBase, nullptr);
    TreeHandle& h = State_StimBase.handle;
    h.stimTree = DefineTree_PgfPool("CycleStim.VX");
    h.stimRoot = Create_Tree(h.stimTree, nullptr);
    InitModule_Pulsed();
    h.pulsedTree = Define_Tree("CyclePulsed.VX", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr,
                               nullptr);
    h.pulsedRoot = Create_Tree(h.pulsedTree, nullptr);
    group_ = Create_Tree(h.pulsedTree, h.pulsedRoot);
  }
  // Trees are shut down and their roots cleared so no later test sees a stale root, then the run
  // status, the selector module and both hook sets are put back to their empty states.
  void TearDown() override {
    TreeHandle& h = State_StimBase.handle;
    Shutdown_Tree(h.pulsedTree);
    Shutdown_Tree(h.stimTree);
    Shutdown_Tree(PgfPoolTree_PgfBase);
    h.pulsedRoot = h.stimRoot = nullptr;
    PgfPoolRoot_PgfBase = nullptr;
    State_StimBase.runStatus = RunStatus::Run;
    Shutdown_ProbeSelector();
    InstallBoardHooks_Ymp5n({});
    InstallCycleHooks_ProbeSelector({});
    DialogFixture::TearDown();
  }

  // A one-channel template recording board 0's current monitor.
  TreeNode Template(uint8_t mode, bool store, int32_t adc = 0) {
    // The stimulation sits directly under the pool root with one channel child; the tests run mode
    // 1 as sequential sweeps, mode 2 as sequential series and mode 0 as an ordinary sequence the
    // selector leaves alone.
    TreeNode s = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
    FillDefaultStimulation_PgfPool(AsStimulation_Stim(s), StrRef("HT"));
    AsStimulation_Stim(s)->runKindMode = mode;
    TreeNode c = Create_Tree(PgfPoolTree_PgfBase, s);
    FillDefaultChannel_PgfPool(AsChannel_Stim(c));
    // adc 0 is board 0's current monitor and 1 its voltage monitor; expansion gives every board
    // the same kind of monitor.
    AsChannel_Stim(c)->adcChannel = int16_t(adc);
    AsChannel_Stim(c)->storeTrace = store;
    return s;
  }
  TreeNode StoredCopy(TreeNode sequence) {
    TreeHandle& h = State_StimBase.handle;
    // The copy goes after the last entry, e.g. at 1 on an empty stimulus root, and the tests reuse
    // that index as the sweep's stimIndex.
    const int32_t at = Entries_Tree(h.stimRoot) + 1;
    EXPECT_TRUE(Copy_Tree(h.stimTree, sequence, h.stimRoot, at));
    return Get_Tree(h.stimRoot, at);
  }
  // Switches off a whole column: the probe at this position on every board.
  void Deactivate(int32_t position) {
    for (int32_t b = 0; b < kBoards; ++b) SetProbeActive_ProbeSelector(b, position, false);
  }
  TreeNode NewSeries() {
    // Series start stored and labelled HT; the series test expects EndOfSeries to clear the store
    // flag and mark the label when the channel is not stored.
    TreeNode s = Create_Tree(State_StimBase.handle.pulsedTree, group_);
    Assign_Strings(static_cast<PulsedSeries*>(s)->label, StrRef("HT"));
    SetStore_Tree(s, true);
    return s;
  }
  // The sweep the engine makes at the present position: a stored current
  // trace per board, then their averaged leak traces.
  TreeNode AcquireSweep(TreeNode series, int32_t stimIndex) {
    Tree tree = State_StimBase.handle.pulsedTree;
    TreeNode sweep = Create_Tree(tree, series);
    auto& w = *static_cast<PulsedSweep*>(sweep);
    w.stimIndex = stimIndex;
    // The label is the column active at acquisition, so a merged sweep ends with the label of its
    // last pass.
    Assign_Strings(w.label, StrRef(std::to_string(State_ProbeSelector.activeColumn)));
    SetStore_Tree(sweep, true);
    // Leak traces are counted after all 10 main probes: traceCount is the probe for a main trace
    // and 10 + probe for its leak trace.
    const int32_t probes = kBoards * kPositions;
    // Main traces for every board come first, then the leak traces in the same board order.
    for (bool leak : {false, true}) {
      for (int32_t b = 0; b < kBoards; ++b) {
        TreeNode t = Create_Tree(tree, sweep);
        SetStore_Tree(t, true);
        PulsedTrace& trace = T(t);
        // Numbered from the board's present position, e.g. board 1 at position 2 gives probe 4.
        const int32_t probe = StateToAmplIndex_ProbeSelector(b, positions[b]);
        trace.amplIndex = char(probe);
        trace.traceCount = leak ? probes + probe : probe;
        trace.leakTraces = leak ? probe : 0;
        trace.dataKind = leak ? Leak_DataKind : CurrentMon_DataKind;
        // Every pass uses channels 1 and 2 here; the merge renumbers them by place in the sweep,
        // which the tests check afterwards.
        trace.daChannel = trace.adChannel = trace.traceWordA = b + 1;
      }
    }
    return sweep;
  }
  bool NotebookHas(const std::string& text) {
    for (const std::string& l : NotebookLines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Lists the probes in trace order with leak traces negated, so one vector shows both which
  // probes were merged and that main traces precede leak traces.
  static std::vector<int32_t> Probes(TreeNode sweep) {
    std::vector<int32_t> out;
    for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
      const PulsedTrace& t = T(Get_Tree(sweep, k));
      out.push_back((t.dataKind & Leak_DataKind) != 0 ? -t.amplIndex : t.amplIndex);
    }
    return out;
  }

  // Group node of the pulsed tree under which the test's series are created; set in SetUp.
  TreeNode group_ = nullptr;
};

// Sequential sweeps with positions 2, 3 and 5 active: three passes, merged
// into the first sweep, main traces first in acquisition order, then the
// leak traces; the stored sequence gets one channel per probe.
TEST_F(ProbeCycle, SequentialSweepsMergeEveryPassIntoOneSweep) {
  // Leaves positions 2, 3 and 5 active.
  Deactivate(1);
  Deactivate(4);
  TreeNode pool = Template(1, true);
  ProbeCycle_ProbeSelector cycle;
  // The first active position is 2, sweepRepeats spans 2 to 5 including the inactive 4, and both
  // boards are moved to 2.
  ASSERT_TRUE(SetFirstActiveProbe_ProbeSelector(pool, cycle));
  EXPECT_EQ(cycle.startPosition, 2);
  EXPECT_EQ(cycle.sweepRepeats, 4) << "positions 2 to 5";
  EXPECT_EQ(cycle.seriesRepeats, 0);
  EXPECT_EQ(cycle.seriesCounter, 1);
  EXPECT_TRUE(cycle.store);
  EXPECT_EQ(State_ProbeSelector.activeColumn, 2);
  EXPECT_EQ(positions[0], 2);
  EXPECT_EQ(positions[1], 2);

  // One channel per board, each the template's channel with that board's DA, monitor and holding.
  ASSERT_TRUE(ExpandStim_ProbeSelector(pool, cycle.store));
  ASSERT_EQ(Count_Stim(pool), 2);
  for (int32_t b = 0; b < kBoards; ++b) {
    const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(pool, b + 1));
    EXPECT_EQ(c.dacChannel, b);
    EXPECT_EQ(c.adcChannel, 2 * b) << "the current monitor, as the template's channel";
    EXPECT_EQ(c.linkedChannel, b + 1);
    EXPECT_DOUBLE_EQ(c.holding, (b + 1) * 0.01);
  }
  EXPECT_TRUE(AsStimulation_Stim(pool)->probeParams);
  TreeNode stored = StoredCopy(pool);
  TreeNode series = NewSeries();

  std::vector<bool> goOns;
  TreeNode sweep = nullptr;
  // Up to sweepRepeats passes: each disables the stored channels of inactive probes, lets the
  // engine make a sweep and hands it to Resume, and the loop stops once Resume reports no further
  // pass.
  for (int32_t pass = 0; pass < 4; ++pass) {
    EXPECT_TRUE(DisableChannels_ProbeSelector(pool, stored, cycle.store));
    sweep = AcquireSweep(series, Entries_Tree(State_StimBase.handle.stimRoot));
    bool goOn = false;
    ASSERT_TRUE(Resume_ProbeSelector(pool, stored, series, sweep, cycle, goOn));
    goOns.push_back(goOn);
    if (!goOn) break;
  }
  // Position 4 is skipped, so three passes finish the cycle although sweepRepeats is 4.
  EXPECT_EQ(goOns, (std::vector<bool>{true, true, false})) << "one pass per active position";
  EXPECT_EQ(sweep, nullptr) << "the last pass was merged";
  EXPECT_EQ(flushes, 2);
  ASSERT_EQ(Entries_Tree(series), 1);
  TreeNode merged = Get_Tree(series, 1);
  // Positions 2, 3 and 5 give probes 3 and 4, 5 and 6, 9 and 10; all main traces come first in
  // that order, then the leak traces in the same order.
  EXPECT_EQ(Probes(merged), (std::vector<int32_t>{3, 4, 5, 6, 9, 10, -3, -4, -5, -6, -9, -10}));
  EXPECT_STREQ(static_cast<PulsedSweep*>(merged)->label, "5") << "the last pass's label";
  EXPECT_EQ(State_ProbeSelector.activeColumn, 2) << "back at the first active position";

  bool goOn = true, changed = true;
  // With the last sweep merged the stored sequence is widened to one channel per probe; for this
  // single series goOn and changed both come back false.
  ASSERT_TRUE(EndOfSeries_ProbeSelector(pool, stored, group_, series, merged, cycle, false, goOn, changed));
  EXPECT_FALSE(goOn);
  EXPECT_FALSE(changed);
  ASSERT_EQ(Count_Stim(stored), 6);
  // DA channels alternate between board 0 and board 1, one pair per active position.
  const int32_t dacs[6] = {0, 1, 0, 1, 0, 1};
  for (int32_t n = 1; n <= 6; ++n) {
    const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(stored, n));
    EXPECT_EQ(c.dacChannel, dacs[n - 1]) << n;
    EXPECT_EQ(c.linkedChannel, n);
    EXPECT_TRUE(c.storeTrace);
    // Main trace n and its leak trace n + 6 both refer to channel n after renumbering.
    const PulsedTrace& main = T(Get_Tree(merged, n));
    const PulsedTrace& leak = T(Get_Tree(merged, n + 6));
    EXPECT_EQ(main.adChannel, n);
    EXPECT_EQ(main.daChannel, n);
    EXPECT_EQ(main.traceWordA, n);
    EXPECT_EQ(leak.adChannel, n) << "a leak trace refers to its main trace's channel";
  }
  EXPECT_TRUE(GetStore_Tree(series));

  // Shrinks the template back to its single channel and clears probeParams.
  CollapseStimSeq_ProbeSelector(pool, cycle.store, true);
  EXPECT_EQ(Count_Stim(pool), 1);
  EXPECT_FALSE(AsStimulation_Stim(pool)->probeParams);
}

// Sequential series: each later series of the cycle joins the first one,
// sweep by sweep; the cycle ends with the series marked unstored when the
// template's channel is not stored.
TEST_F(ProbeCycle, SequentialSeriesMergeIntoTheFirstSeries) {
  // Only positions 1 and 2 stay active, so the cycle takes two series.
  Deactivate(3);
  Deactivate(4);
  Deactivate(5);
  // Mode 2 with an unstored channel, which the cycle carries over to the merged series.
  TreeNode pool = Template(2, false);
  ProbeCycle_ProbeSelector cycle;
  std::vector<bool> goOns;
  TreeNode first = nullptr;
  // Each round plays one series of the cycle: set the start, expand, store a copy, acquire two
  // sweeps, end the series and collapse the template; the loop stops once EndOfSeries reports no
  // further series.
  for (int32_t round = 0; round < 3; ++round) {
    ASSERT_TRUE(SetFirstActiveProbe_ProbeSelector(pool, cycle));
    ASSERT_TRUE(ExpandStim_ProbeSelector(pool, cycle.store));
    TreeNode stored = StoredCopy(pool);
    TreeNode series = NewSeries();
    if (first == nullptr) first = series;
    const int32_t stim = Entries_Tree(State_StimBase.handle.stimRoot);
    // Its result is not checked here.
    DisableChannels_ProbeSelector(pool, stored, cycle.store);
    AcquireSweep(series, stim);
    TreeNode sweep = AcquireSweep(series, stim);
    bool goOn = false, changed = false;
    // From the second round on, EndOfSeries moves the sweeps into the first series, sets series to
    // null and reports changed.
    ASSERT_TRUE(EndOfSeries_ProbeSelector(pool, stored, group_, series, sweep, cycle, false, goOn, changed));
    EXPECT_EQ(changed, round > 0);
    EXPECT_EQ(series == nullptr, round > 0) << "a later series is merged away";
    CollapseStimSeq_ProbeSelector(pool, cycle.store, false);
    goOns.push_back(goOn);
    if (!goOn) break;
  }
  EXPECT_EQ(goOns, (std::vector<bool>{true, false}));
  ASSERT_EQ(Entries_Tree(group_), 1);
  ASSERT_EQ(Entries_Tree(first), 2);
  for (int32_t k = 1; k <= 2; ++k) {
    // Each sweep joins position 1's probes 1 and 2 with position 2's probes 3 and 4.
    EXPECT_EQ(Probes(Get_Tree(first, k)), (std::vector<int32_t>{1, 2, 3, 4, -1, -2, -3, -4}));
    EXPECT_EQ(T(Get_Tree(Get_Tree(first, k), 3)).adChannel, 3) << "renumbered by place in the sweep";
  }
  EXPECT_FALSE(GetStore_Tree(first));
  // The label gains a leading # along with the cleared store flag.
  EXPECT_STREQ(static_cast<PulsedSeries*>(first)->label, "#HT");
}

TEST_F(ProbeCycle, NoActivePositionRefusesTheSeries) {
  for (int32_t p = 1; p <= kPositions; ++p) Deactivate(p);
  TreeNode pool = Template(1, true);
  ProbeCycle_ProbeSelector cycle;
  // With every column off no start position exists, so the call fails and the notebook names the
  // template by its label.
  EXPECT_FALSE(SetFirstActiveProbe_ProbeSelector(pool, cycle));
  EXPECT_TRUE(NotebookHas(" ## HT-Template: ProbeSelector start position could not be set. ## "));
}

TEST_F(ProbeCycle, OnlyBoardsWithAStateGetAChannel) {
  // Records board 0's voltage monitor; with board 0 absent only board 1 gets a channel.
  TreeNode pool = Template(1, true, 1);
  boardMissing[0] = true;
  ASSERT_TRUE(ExpandStim_ProbeSelector(pool, true));
  ASSERT_EQ(Count_Stim(pool), 1);
  EXPECT_EQ(AsChannel_Stim(Child_Stim(pool, 1))->dacChannel, 1);
  boardMissing[1] = true;
  // No board left, so expansion fails and the notebook says so.
  EXPECT_FALSE(ExpandStim_ProbeSelector(pool, true));
  EXPECT_TRUE(NotebookHas(" ## HT-Template: all ProbeSelector positions are inactive! ## "));
}

TEST_F(ProbeCycle, ATemplateRecordingAVoltageMonitorRecordsEveryBoardsVoltage) {
  TreeNode pool = Template(1, true, 1);
  ASSERT_TRUE(ExpandStim_ProbeSelector(pool, true));
  ASSERT_EQ(Count_Stim(pool), 2);
  // Board 1's voltage monitor is AD 2 * 1 + 1 = 3.
  EXPECT_EQ(AsChannel_Stim(Child_Stim(pool, 2))->adcChannel, 3);
  // A second expansion still yields two channels, not four.
  ASSERT_TRUE(ExpandStim_ProbeSelector(pool, true)) << "expanded again from one channel";
  EXPECT_EQ(Count_Stim(pool), 2);
}

TEST_F(ProbeCycle, AProbeSwitchedOffRecordsNothingAtItsPosition) {
  TreeNode pool = Template(1, true);
  ASSERT_TRUE(ExpandStim_ProbeSelector(pool, true));
  TreeNode stored = StoredCopy(pool);
  // Probe 2 is board 1 at position 1, the stored copy's second channel.
  SetProbeActive_ProbeSelector(1, 1, false);
  ASSERT_TRUE(DisableChannels_ProbeSelector(pool, stored, true));
  const StimChannelRecord& off = *AsChannel_Stim(Child_Stim(stored, 2));
  EXPECT_FALSE(off.storeTrace);
  EXPECT_FALSE(off.leakOn);
  // The switched-off channel is neither stored nor leak-subtracted and has bit 14 of its flags
  // set, while board 0's channel keeps its trace.
  EXPECT_NE(off.stimFlags & (1u << 14), 0u);
  EXPECT_TRUE(AsChannel_Stim(Child_Stim(stored, 1))->storeTrace);
  double holding = 0.0;
  // Probe 2's saved holding is board 1's 0.02.
  EXPECT_TRUE(FixupHolding_ProbeSelector(2, holding));
  EXPECT_DOUBLE_EQ(holding, 0.02) << "board 1's probe at position 1 kept its channel";
  // A mode 0 template is refused.
  EXPECT_FALSE(DisableChannels_ProbeSelector(Template(0, true), stored, true)) << "not high-throughput";
}

// Every probe of a full rack keeps its values, not only the first 32.
TEST_F(ProbeCycle, EveryProbeKeepsItsSavedChannel) {
  // p * 1e-3 gives each probe its own holding, so reading 0.128 back for probe 128 proves the last
  // slot kept its value.
  for (int32_t p = 1; p <= 128; ++p) EXPECT_TRUE(StoreChannel_ProbeSelector(p, p * 1e-3, p % 8, p % 16)) << p;
  double holding = 0.0;
  EXPECT_TRUE(FixupHolding_ProbeSelector(128, holding));
  EXPECT_DOUBLE_EQ(holding, 0.128);
}

TEST_F(ProbeCycle, OrdinarySequencesAreLeftAlone) {
  TreeNode pool = Template(0, true);
  ProbeCycle_ProbeSelector cycle;
  // Preset repeats are cleared for an ordinary sequence, and its expansion keeps the one channel.
  cycle.seriesRepeats = 3;
  ASSERT_TRUE(SetFirstActiveProbe_ProbeSelector(pool, cycle));
  EXPECT_EQ(cycle.sweepRepeats, 0);
  EXPECT_EQ(cycle.seriesRepeats, 0);
  EXPECT_TRUE(ExpandStim_ProbeSelector(pool, true));
  EXPECT_EQ(Count_Stim(pool), 1);
}

}  // namespace cycletest
