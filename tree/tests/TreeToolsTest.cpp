/*
 * Tests of the tree tools work on the family of trees that one data file keeps in the run state's
 * handle. They cover clearing a handle, the record checksum in and out of audit mode, creating and
 * deleting the trees, the numbering of new records, mark propagation, labels, the neighbour hooks
 * that describe stimulation channels, the codec registry, relatives that follow a target, and the
 * ForAll iterators. Nearly every test reads or changes the global State_StimBase, so a test that
 * sets a global flag, hook or status puts it back before it ends. FamilyTest creates the trees in
 * SetUp and deletes them in TearDown, so its helpers can add records under the one group that
 * creation leaves.
 */
#include "tree/TreeTools.h"

#include "numerics/VectorInt.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/ForAll.h"
#include "tree/MarkerProcs.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each field is first moved away from its cleared value, so each expectation shows that the clear
// wrote it. Pointing series and methodStore at the handle only makes them non-null. viewLimit2 and
// dataFile.open are checked without being set first.
TEST(TreeHandle, ClearingGivesTheDocumentedState) {
  TreeHandle h;
  h.writable = true;
  h.native = false;
  h.deleted = true;
  h.dataFileKind = DataFileKind::Dat2;
  h.viewLimit1 = 4;
  h.targetLevel = 3;
  h.series = &h;
  h.markerTree = reinterpret_cast<Tree>(&h);
  h.methodStore = &h;
  h.writePosition = 1234;
  std::strcpy(h.dataFileName, "x.dat");
  ClearTreeHandle_TreeTools(h);
  EXPECT_EQ(h.dataFileKind, DataFileKind::Dat1);
  EXPECT_TRUE(h.native);
  EXPECT_FALSE(h.writable);
  EXPECT_FALSE(h.deleted);
  EXPECT_EQ(h.viewLimit1, 1);
  EXPECT_EQ(h.viewLimit2, 1);
  EXPECT_EQ(h.targetLevel, 0);
  EXPECT_EQ(h.series, nullptr);
  EXPECT_EQ(h.markerTree, nullptr);
  EXPECT_EQ(h.methodStore, nullptr);
  EXPECT_EQ(h.writePosition, 0);
  EXPECT_EQ(h.dataFileName[0], '\0');
  EXPECT_FALSE(h.dataFile.open);
}

// The 104-byte record holds 100 data bytes and then a 4-byte checksum slot at offset 100. The
// counters {1, 3} at level 1 name the record "MarkerTree_1_3" in the alert. The last argument true
// writes the checksum and false checks it.
TEST(RecordChecksum, WrittenOnlyInAuditModeCheckedByMode) {
  NotebookCapture_TreeTest ui;
  std::vector<uint8_t> image(104, 0);
  for (std::size_t i = 0; i < 100; ++i) image[i] = static_cast<uint8_t>(i * 7);
  const int32_t counters[2] = {1, 3};
  State_StimBase.glp = false;
  ASSERT_TRUE(ProcessCRC_TreeTools("Marker", counters, 1, 100, 104, image.data(), true));
  // crc starts at 9, so a zero read back means the slot really holds zero after a write with glp
  // off.
  uint32_t crc = 9;
  std::memcpy(&crc, image.data() + 100, 4);
  EXPECT_EQ(crc, 0u);
  State_StimBase.glp = true;
  ASSERT_TRUE(ProcessCRC_TreeTools("Marker", counters, 1, 100, 104, image.data(), true));
  std::memcpy(&crc, image.data() + 100, 4);
  std::vector<uint8_t> zeroed = image;
  std::memset(zeroed.data() + 100, 0, 4);
  // In audit mode the stored value is Checksum32 over all 104 bytes with the slot taken as zero,
  // so the sum covers its own slot.
  EXPECT_EQ(crc, static_cast<uint32_t>(Checksum32_VectorInt(zeroed.data(), 104)));
  EXPECT_TRUE(ProcessCRC_TreeTools("Marker", counters, 1, 100, 104, image.data(), false));
  // Flipping one data bit makes the check fail. false is queued as the answer to the next question
  // the notebook capture is asked.
  image[3] ^= 0x40;
  ui.answers = {false};
  EXPECT_FALSE(ProcessCRC_TreeTools("Marker", counters, 1, 100, 104, image.data(), false));
  EXPECT_EQ(ui.alertLines.back(), "CRC error in \"MarkerTree_1_3\". ");
  // Outside audit mode a checksum is ignored for reading, refused for writing.
  State_StimBase.glp = false;
  State_StimBase.handle.writable = false;
  EXPECT_TRUE(ProcessCRC_TreeTools("Marker", counters, 1, 100, 104, image.data(), false));
  State_StimBase.handle.writable = true;
  EXPECT_FALSE(ProcessCRC_TreeTools("Marker", counters, 1, 100, 104, image.data(), false));
  // The handle goes back to read-only for the tests that follow.
  State_StimBase.handle.writable = false;
}

// A data file's family of trees in the run state's handle.
class FamilyTest : public ::testing::Test {
 protected:
  // NextExpNumber 5 gives the first group the label "E-5", and Username is copied into each new
  // series. markedOnly and markedOverride are cleared because the iterator tests change them on
  // the shared state.
  void SetUp() override {
    InitModule_PulsedFile();
    Settings_Setup.NextExpNumber = 5;
    Settings_Setup.ShowLevel = 4;
    Settings_Setup.SolBaseOn = false;
    std::strcpy(Settings_Setup.Username, "anna");
    State_StimBase.markedOnly = false;
    State_StimBase.markedOverride = false;
    ASSERT_TRUE(CreateTrees_TreeTools(h()));
    pulsed = h().pulsedTree;
    root = h().pulsedRoot;
  }
  void TearDown() override { DeleteTrees_TreeTools(h()); }
  // The handle is the global one, so trees made here outlive the test unless TearDown deletes
  // them.
  static TreeHandle& h() { return State_StimBase.handle; }

  // A count of 0 lets the tools number the record, and any other count is taken as given. EXPECT
  // is used because ASSERT cannot return from a non-void helper, so on failure the helper returns
  // s as left, which starts as nullptr.
  TreeNode Series(TreeNode group, int32_t count = 0) {
    TreeNode s = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(pulsed, group, s, count));
    return s;
  }
  TreeNode Sweep(TreeNode series, int32_t count = 0) {
    TreeNode w = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(pulsed, series, w, count));
    return w;
  }
  TreeNode Trace(TreeNode sweep, int32_t count = 0) {
    TreeNode t = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(pulsed, sweep, t, count));
    return t;
  }
  // The cast only holds for a sweep node of the pulsed tree.
  static int32_t SweepCount(TreeNode w) { return static_cast<PulsedSweep*>(w)->sweepCount; }

  Tree pulsed = nullptr;
  TreeNode root = nullptr;
};

// A new family gets version 1000, conversionFlags 7 and the run state's maxSamplePoints. It has
// exactly one group, which is also the selected target at level 1, and an empty marker tree.
TEST_F(FamilyTest, CreateTreesGivesOneGroupAndTheDefaults) {
  const auto& r = *static_cast<PulsedRoot*>(root);
  EXPECT_EQ(r.version, 1000);
  EXPECT_EQ(r.conversionFlags, 7);
  EXPECT_EQ(r.maxSamplePoints, State_StimBase.maxSamplePoints);
  ASSERT_EQ(Entries_Tree(root), 1);
  TreeNode g = Get_Tree(root, 1);
  EXPECT_STREQ(static_cast<PulsedGroup*>(g)->label, "E-5");
  EXPECT_EQ(static_cast<PulsedGroup*>(g)->experimentNumber, 5);
  EXPECT_EQ(h().group, g);
  EXPECT_EQ(h().selectedTarget, g);
  EXPECT_EQ(h().targetLevel, 1);
  ASSERT_NE(h().amplTree, nullptr);
  EXPECT_EQ(static_cast<AmplTreeRoot*>(h().amplRoot)->version, 1000);
  ASSERT_NE(h().markerTree, nullptr);
  EXPECT_EQ(GetEntries_MarkerProcs(), 0);
  // Nothing registered for the higher trees: they are left out.
  EXPECT_EQ(h().stimTree, nullptr);
  EXPECT_EQ(h().solutionTree, nullptr);
}

// The hook is a plain function pointer and cannot capture, so the value it returns is held in a
// global.
bool statesInTree = true;
bool StatesInTree() { return statesInTree; }

TEST_F(FamilyTest, TheAmplifierStateTreeIsMadeOnlyWhenTheAmplifierKeepsItsStatesThere) {
  NeighbourHooks_TreeTools hooks{};
  hooks.useStateTree = StatesInTree;
  InstallNeighbourHooks_TreeTools(hooks);
  // The trees are deleted and made again for each answer of the hook.
  for (const bool kept : {false, true}) {
    DeleteTrees_TreeTools(h());
    statesInTree = kept;
    ASSERT_TRUE(CreateTrees_TreeTools(h())) << kept;
    EXPECT_EQ(h().amplTree != nullptr, kept);
    EXPECT_EQ(h().amplRoot != nullptr, kept);
    EXPECT_NE(h().markerTree, nullptr) << "the trees after it are made either way";
  }
  // A default-constructed hooks struct puts the defaults back, and its useStateTree then answers
  // true.
  InstallNeighbourHooks_TreeTools(NeighbourHooks_TreeTools{});
  EXPECT_TRUE(NeighbourHooks_TreeToolsNow().useStateTree()) << "the default keeps them";
}

TEST_F(FamilyTest, NumberingOfNewRecords) {
  TreeNode g = Get_Tree(root, 1);
  // An empty last group is reused and keeps its count.
  const int32_t count = static_cast<PulsedGroup*>(g)->groupCount;
  TreeNode again = nullptr;
  // AddGroup with experiment number 6 reuses the empty last group: it is relabelled "E-6" and
  // keeps its groupCount.
  ASSERT_TRUE(AddGroup_TreeTools(pulsed, root, again, 6, 0));
  EXPECT_EQ(again, g);
  EXPECT_EQ(static_cast<PulsedGroup*>(g)->groupCount, count);
  EXPECT_STREQ(static_cast<PulsedGroup*>(g)->label, "E-6");

  TreeNode s = Series(g);
  EXPECT_EQ(static_cast<PulsedSeries*>(s)->seriesCount, 1);
  EXPECT_STREQ(static_cast<PulsedSeries*>(s)->userName, "anna");
  // Unnumbered sweeps count on from the last one: 1, 2, then 7 as given, then 8.
  EXPECT_EQ(SweepCount(Sweep(s)), 1);
  EXPECT_EQ(SweepCount(Sweep(s)), 2);
  EXPECT_EQ(SweepCount(Sweep(s, 7)), 7);
  EXPECT_EQ(SweepCount(Sweep(s)), 8);
  TreeNode w = Get_Tree(s, 1);
  // w is the first sweep, count 1. An unnumbered trace after traces 1 and 4 gets 5 and the label
  // "Trace5".
  Trace(w, 1);
  Trace(w, 4);
  TreeNode t = Trace(w);
  const auto& tr = *static_cast<PulsedTrace*>(t);
  EXPECT_EQ(tr.traceCount, 5);
  EXPECT_STREQ(tr.label, "Trace5");
  EXPECT_EQ(tr.averageCount, 1);
  EXPECT_EQ(tr.recordingMode, 6);
  EXPECT_EQ(tr.amplIndex, 1);
  EXPECT_EQ(tr.dataFactor, 1.0);
  EXPECT_EQ(tr.bandwidth, 1000000.0);
  EXPECT_STREQ(tr.yUnit, "V");
  EXPECT_STREQ(tr.xUnit, "s");
  EXPECT_EQ(tr.dataKind & LittleEndian_DataKind, LittleEndian_DataKind);  // the test hosts are little-endian

  // A group with children is not reused; the new one counts on.
  TreeNode g2 = nullptr;
  // g now has a series, so a new group is made with groupCount one higher, and its series
  // numbering starts again at 1.
  ASSERT_TRUE(AddGroup_TreeTools(pulsed, root, g2, 7, 0));
  EXPECT_NE(g2, g);
  EXPECT_EQ(static_cast<PulsedGroup*>(g2)->groupCount, count + 1);
  EXPECT_EQ(static_cast<PulsedSeries*>(Series(g2))->seriesCount, 1);
}

// Level 4 marks traces. Marking a trace marks its sweep, series and group but never the root.
// Unmarking with nullptr clears a parent only once none of its children is marked.
TEST_F(FamilyTest, MarkPropagationAndUnmarkStop) {
  TreeNode g = Get_Tree(root, 1);
  TreeNode s = Series(g);
  TreeNode w1 = Sweep(s);
  TreeNode w2 = Sweep(s);
  TreeNode t1 = Trace(w1);
  TreeNode t2 = Trace(w1);
  TreeNode u1 = Trace(w2);
  int on = 1;
  SetMark_TreeTools(t1, &on, 4);
  SetMark_TreeTools(u1, &on, 4);
  EXPECT_TRUE(GetMark_Tree(w1));
  EXPECT_TRUE(GetMark_Tree(s));
  EXPECT_TRUE(GetMark_Tree(g));
  EXPECT_FALSE(GetMark_Tree(root));
  SetMark_TreeTools(t2, &on, 4);
  SetMark_TreeTools(t1, nullptr, 4);
  EXPECT_TRUE(GetMark_Tree(w1));  // t2 still marked
  SetMark_TreeTools(t2, nullptr, 4);
  EXPECT_FALSE(GetMark_Tree(w1));
  EXPECT_TRUE(GetMark_Tree(s));   // the sister sweep's trace is still marked
  // With the series as target at level 2, UnmarkAllChildren clears every mark below it and also
  // the group above, which has no other marked child.
  h().selectedTarget = s;
  EXPECT_TRUE(TargetHasMarks_TreeTools(h()));
  h().targetLevel = 2;
  UnmarkAllChildren_TreeTools(h(), s, false);
  EXPECT_FALSE(GetMark_Tree(u1));
  EXPECT_FALSE(GetMark_Tree(g));
  EXPECT_FALSE(TargetHasMarks_TreeTools(h()));
}

// Only w[1] is marked and w[4] is the target. The first call marks w[1] through w[4], and the call
// with the third flag set clears all five.
TEST_F(FamilyTest, SetMarkFromLastMarksBackToTheFirstMarkedSister) {
  TreeNode s = Series(Get_Tree(root, 1));
  std::vector<TreeNode> w;
  for (int i = 0; i < 5; ++i) w.push_back(Sweep(s));
  int on = 1;
  SetMark_TreeTools(w[1], &on, 3);
  h().selectedTarget = w[4];
  SetMarkFromLast_TreeTools(h(), false, true, false);
  const bool expect[5] = {false, true, true, true, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetMark_Tree(w[i]), expect[i]) << i;
  SetMarkFromLast_TreeTools(h(), false, false, true);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(GetMark_Tree(w[i])) << i;
}

// AppendLabel adds to the text already there. It writes "NIL" for null, "root" for the root, and
// otherwise the counts joined by underscores. For the trace it uses displaySlot 2 rather than its
// traceCount 1, so the trace reads "1_3_4_2".
TEST_F(FamilyTest, LabelsAndShowChildren) {
  TreeNode g = Get_Tree(root, 1);
  static_cast<PulsedGroup*>(g)->groupCount = 1;
  TreeNode s = Series(g, 3);
  TreeNode w = Sweep(s, 4);
  TreeNode t = Trace(w);
  static_cast<PulsedTrace*>(t)->displaySlot = 2;
  struct Case {
    TreeNode node;
    const char* text;
  };
  for (const Case& c : {Case{nullptr, "NIL"}, Case{root, "root"}, Case{g, "1"}, Case{s, "1_3"}, Case{w, "1_3_4"},
                        Case{t, "1_3_4_2"}}) {
    char text[64] = "@";
    AppendLabel_TreeTools(c.node, text);
    EXPECT_EQ(std::string(text), std::string("@") + c.text);
  }
  h().selectedTarget = s;
  // Hiding from the series clears show-children on the series and on its descendants, and the
  // toggle shows them again.
  HideChildren_TreeTools(h(), false);
  EXPECT_FALSE(GetShowChildren_Tree(s));
  EXPECT_FALSE(GetShowChildren_Tree(t));
  ToggleShowAllChildren_TreeTools(h(), false);
  EXPECT_TRUE(GetShowChildren_Tree(s));
  EXPECT_TRUE(GetShowChildren_Tree(w));
  // The single trace decides the answer, and the marked variant stays false because nothing is
  // marked.
  EXPECT_FALSE(AllTargetsAreInTempfile_TreeTools(h()));
  static_cast<PulsedTrace*>(t)->inTempFile = true;
  EXPECT_TRUE(AllTargetsAreInTempfile_TreeTools(h()));
  EXPECT_FALSE(AllMarkedTargetsAreInTempfile_TreeTools(h()));
}

// Stimulation channels described by a table; the stimulation's children in
// the test are plain nodes whose first word selects the row.
StimChannelInfo_TreeTools channelRows[4];
// GetEntry_Tree is 1-based, so the first child reads row 0.
StimChannelInfo_TreeTools ChannelRow(TreeNode channel) { return channelRows[GetEntry_Tree(channel) - 1]; }
int32_t TwoLeaks(TreeNode) { return 2; }

// A two-level tree with 16-byte nodes gives one stimulation with four channel children, each
// reading its own row of channelRows.
TEST(SourceChannel, FollowsTheStoringOrderOfTheStimulation) {
  const int32_t sizes[2] = {16, 16};
  Tree stim = Define_Tree("SourceStim.VX", 2, sizes, sizes, nullptr, nullptr, nullptr);
  TreeNode stimulation = Create_Tree(stim, nullptr);
  for (int i = 0; i < 4; ++i) Create_Tree(stim, stimulation);
  channelRows[0] = {1, true, 2};   // stores, and its leaks with mode 2
  channelRows[1] = {0, false, 0};  // a DA-only channel
  channelRows[2] = {3, true, 0};   // digital bit
  channelRows[3] = {1, true, 1};   // one leak trace
  NeighbourHooks_TreeTools hooks{};
  hooks.channelInfo = ChannelRow;
  hooks.numberOfLeaks = TwoLeaks;
  InstallNeighbourHooks_TreeTools(hooks);
  PulsedTrace trace{};
  trace.daChannel = 77;
  // Slots 1-3: the storing channels 1, 3, 4; then channel 1's share of 1 + 2
  // leaks (slots 4-6) and channel 4's one leak trace (slot 7).
  const int32_t expect[] = {0, 1, 3, 4, 1, 1, 1, 4, 77};
  for (int32_t slot = 1; slot <= 8; ++slot) {
    trace.displaySlot = slot;
    EXPECT_EQ(GetSourceChannel_TreeTools(stimulation, &trace), expect[slot]) << slot;
  }
  // A non-zero adChannel is returned instead of the table's answer, and a null stimulation gives
  // 0.
  trace.adChannel = 9;
  EXPECT_EQ(GetSourceChannel_TreeTools(stimulation, &trace), 9);
  EXPECT_EQ(GetSourceChannel_TreeTools(nullptr, &trace), 0);
  InstallNeighbourHooks_TreeTools(NeighbourHooks_TreeTools{});
  Shutdown_Tree(stim);
}

// This counts the calls to fillDefaultRoot.
int stimRoots = 0;
void FillStimRoot(TreeNode) { ++stimRoots; }

TEST(FamilyRegistry, TheRegisteredCodecOfEachKindCanBeFetched) {
  // sizes is static because the registered codec refers to the array itself, as the pointer
  // comparison below shows.
  static const int32_t sizes[3] = {24, 48, 96};
  ClearTreeCodecs_TreeTools();
  for (auto kind : {TreeKind_TreeTools::Stimulus, TreeKind_TreeTools::OnlinePlot, TreeKind_TreeTools::Solution}) {
    EXPECT_EQ(GetTreeCodec_TreeTools(kind), nullptr);
  }
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::OnlinePlot, {3, sizes, sizes, nullptr, nullptr, nullptr, FillStimRoot});
  const TreeCodec_TreeTools* codec = GetTreeCodec_TreeTools(TreeKind_TreeTools::OnlinePlot);
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(codec->levels, 3);
  EXPECT_EQ(codec->ramSizes, sizes);
  EXPECT_EQ(codec->fillDefaultRoot, &FillStimRoot);
  EXPECT_EQ(GetTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus), nullptr);
  EXPECT_EQ(GetTreeCodec_TreeTools(TreeKind_TreeTools::Solution), nullptr);
  ClearTreeCodecs_TreeTools();
  EXPECT_EQ(GetTreeCodec_TreeTools(TreeKind_TreeTools::OnlinePlot), nullptr);
}

TEST(FamilyRegistry, RegisteredTreesAreCreatedAndRelativesFollowTheTarget) {
  static const int32_t sizes[4] = {32, 32, 32, 32};
  // Stimulus is registered only for this CreateTrees and cleared at once, so later families are
  // made without a stimulus tree. The tree already made stays.
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                              {4, sizes, sizes, nullptr, nullptr, nullptr, FillStimRoot});
  TreeHandle& h = State_StimBase.handle;
  stimRoots = 0;
  ASSERT_TRUE(CreateTrees_TreeTools(h));
  ClearTreeCodecs_TreeTools();
  ASSERT_NE(h.stimTree, nullptr);
  EXPECT_EQ(stimRoots, 1);
  for (int i = 0; i < 3; ++i) Create_Tree(h.stimTree, h.stimRoot);
  TreeNode group = Get_Tree(h.pulsedRoot, 1);
  TreeNode series = nullptr, sweep = nullptr, trace = nullptr;
  AddSeries_TreeTools(h.pulsedTree, group, series, 0);
  AddSweep_TreeTools(h.pulsedTree, series, sweep, 0);
  AddTrace_TreeTools(h.pulsedTree, sweep, trace, 0);
  // stimIndex 2 ties the sweep to the second of the three stimulations added under stimRoot.
  static_cast<PulsedSweep*>(sweep)->stimIndex = 2;
  // Nothing moves while no tree view exists.
  GetRelatives_TreeTools(h, trace);
  EXPECT_EQ(h.targetLevel, 1);
  int view = 0;
  // Any non-null view pointer will do. DeleteTrees sets it back to nullptr, so it does not outlive
  // the local view.
  h.treeView = &view;
  GetRelatives_TreeTools(h, trace);
  EXPECT_EQ(h.targetLevel, 4);
  EXPECT_EQ(h.root, h.pulsedRoot);
  EXPECT_EQ(h.group, group);
  EXPECT_EQ(h.series, series);
  EXPECT_EQ(h.sweep, sweep);
  EXPECT_EQ(h.stimulation, Get_Tree(h.stimRoot, 2));
  // Selecting the group sets level 1 but keeps the lower relatives, filled with first descendants,
  // so trace is still the one trace.
  GetRelatives_TreeTools(h, group);
  EXPECT_EQ(h.targetLevel, 1);
  EXPECT_EQ(h.trace, trace);  // first descendants downwards
  GetRelatives_TreeTools(h, nullptr);
  EXPECT_EQ(h.root, nullptr);
  EXPECT_EQ(h.stimulation, nullptr);
  char label[64] = {}, number[16] = {};
  bool highlighted = true;
  // The root draws as "Root", not highlighted. A series draws its seriesCount right-aligned in
  // three places, and it is highlighted when it is the handle's referenceSeries.
  IconZuzev_TreeTools(h.pulsedRoot, 0, &h, label, number, highlighted);
  EXPECT_STREQ(label, "Root");
  EXPECT_FALSE(highlighted);
  h.referenceSeries = series;
  static_cast<PulsedSeries*>(series)->seriesCount = 3;
  IconZuzev_TreeTools(series, 2, &h, label, number, highlighted);
  EXPECT_STREQ(number, "  3");
  EXPECT_TRUE(highlighted);
  IconZuzev_TreeTools(nullptr, 2, &h, label, number, highlighted);
  EXPECT_STREQ(label, "nil");
  DeleteTrees_TreeTools(h);
  EXPECT_EQ(h.pulsedTree, nullptr);
  EXPECT_EQ(h.stimTree, nullptr);
  EXPECT_EQ(h.treeView, nullptr);
}

// visits is static so that the lambdas capture nothing and can be passed as plain function
// pointers. A visitor returns whether the iteration goes on.
TEST_F(FamilyTest, IteratorsHonourMarkedOnly) {
  TreeNode g = Get_Tree(root, 1);
  TreeNode s = Series(g);
  Sweep(s);
  Sweep(s);
  static int visits = 0;
  visits = 0;
  auto visit = [](TreeNode, TreeNode, TreeNode, bool) {
    ++visits;
    return true;
  };
  State_StimBase.markedOnly = true;
  // With markedOnly set and nothing marked, no sweep is visited yet the call still succeeds.
  // markedOverride makes both sweeps count.
  EXPECT_TRUE(InSeries_ForAll(g, s, visit, false));
  EXPECT_EQ(visits, 0);
  State_StimBase.markedOverride = true;
  EXPECT_TRUE(InSeries_ForAll(g, s, visit, false));
  EXPECT_EQ(visits, 2);
  State_StimBase.markedOverride = false;
  State_StimBase.markedOnly = false;
  auto stopAtFirst = [](TreeNode, TreeNode, TreeNode, bool) {
    ++visits;
    return false;
  };
  visits = 0;
  EXPECT_FALSE(InSeries_ForAll(g, s, stopAtFirst, false));
  EXPECT_EQ(visits, 1);
  std::vector<int32_t> order;
  static std::vector<int32_t>* seen = nullptr;
  seen = &order;
  TreeNode w = Get_Tree(s, 1);
  Trace(w);
  Trace(w);
  auto collect = [](TreeNode, TreeNode, TreeNode, TreeNode t) {
    seen->push_back(static_cast<PulsedTrace*>(t)->traceCount);
    return true;
  };
  // With true the traces come last first, so the counts are 2, then 1.
  EXPECT_TRUE(InSweep_ForAll(g, s, w, collect, true));
  EXPECT_EQ(order, (std::vector<int32_t>{2, 1}));
  // A Stop status makes the iteration return false before it goes on.
  State_StimBase.runStatus = RunStatus::Stop;
  EXPECT_TRUE(Stopped_ForAll());
  EXPECT_FALSE(InSeries_ForAll(g, s, visit, false));
  State_StimBase.runStatus = RunStatus::Run;
}

// A wait of the run status is ended by the Control window's check; while it
// lasts the iteration sleeps on the desktop. Without the check nothing could
// end it, so the iteration stops instead of spinning for ever.
TEST_F(FamilyTest, WaitOfTheRunStatusNeverSpins) {
  TreeNode g = Get_Tree(root, 1);
  TreeNode s = Series(g);
  Sweep(s);
  Sweep(s);
  static int visits = 0;
  static int checks = 0;
  visits = 0;
  auto visit = [](TreeNode, TreeNode, TreeNode, bool) {
    ++visits;
    return true;
  };
  State_StimBase.runStatus = RunStatus::Wait;
  // The promise is shared with the detached thread, so a hung iteration can still set it after the
  // test has given up at the ten-second limit.
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> result = done->get_future();
  std::thread([done, g, s, visit] { done->set_value(InSeries_ForAll(g, s, visit, false)); }).detach();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "spins for ever";
  // Without an abort check the Wait ends the iteration after the first visit, with false.
  EXPECT_FALSE(result.get());
  EXPECT_EQ(visits, 1);

  // The desktop is opened only if it is not open already, and then closed again at the end.
  const bool ownDesktop = !IsOpen_Desktop();
  if (ownDesktop) {
    ASSERT_EQ(Open_Desktop(DesktopOptions{}), kDesktopOk);
  }
  const int64_t start = Now_Desktop();
  visits = checks = 0;
  // The check never asks to abort. On its fourth call it sets the status to Run, as the Continue
  // button would.
  InstallAbortCheck_ForAll([] {
    if (++checks == 4) State_StimBase.runStatus = RunStatus::Run;  // "Continue" pressed
    return false;
  });
  State_StimBase.runStatus = RunStatus::Wait;
  EXPECT_TRUE(InSeries_ForAll(g, s, visit, false));
  EXPECT_EQ(visits, 2);
  EXPECT_GE(checks, 4);
  // The elapsed time shows that the iteration paused between the checks rather than polling
  // without pause.
  EXPECT_GE(Now_Desktop() - start, 3 * 50);  // slept between the checks
  InstallAbortCheck_ForAll(nullptr);
  if (ownDesktop) Close_Desktop();
  State_StimBase.runStatus = RunStatus::Run;
}

}  // namespace
