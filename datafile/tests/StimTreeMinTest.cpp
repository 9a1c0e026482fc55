/*
 * Builds a stimulation, channel and segment in a tree of the minimal stimulus codec, stores it,
 * and checks the file twice: once through an independent Python reader and once by loading it into
 * a second tree. Other tests check the sweep-by-sweep value of each increment mode and the codec's
 * registration with the tree tools. SetUp defines the tree and creates a root with default
 * contents. TearDown shuts the tree down before the base TearDown removes the temporary folder.
 */
#include "datafile/StimTreeMin.h"
#include "datafile/tests/V8TestSupport.h"
#include "base/Strings.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeTools.h"

#include <sstream>

using namespace StimMin;

namespace {

class StimTreeMinTest : public V8Test {
 protected:
  Tree tree = nullptr;
  TreeNode root = nullptr;
  void SetUp() override {
    V8Test::SetUp();
    // The tree is defined by its levels, its RAM and file record sizes, and the callbacks that
    // convert and initialise records.
    tree = Define_Tree("PoolBuf.VX", Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                       RamToFile_StimFile, RecordInit_StimFile);
    ASSERT_NE(tree, nullptr);
    root = Create_Tree(tree, nullptr);
    // The default root is what the reader later prints as version 1000 with the current
    // maxSamplePoints.
    FillDefaultRoot_PgfPool(root);
  }
  void TearDown() override {
    Shutdown_Tree(tree);
    V8Test::TearDown();
  }
};

TEST_F(StimTreeMinTest, RecordsStandAtTheirFileOffsets) {
  // Stimulation, channel and segment are created one level below each other, so each Get_Tree(…,
  // 1) below walks one level down.
  TreeNode stim = Create_Tree(tree, root);
  FillDefaultStimulation_PgfPool(AsStimulation(stim), "IV");
  AsStimulation(stim).sampleInterval = 5.0e-5;
  AsStimulation(stim).numberSweeps = 7;
  AsStimulation(stim).dataStartSegment = 2;
  AsStimulation(stim).dataStartTime = 0.003;
  AsStimulation(stim).useScanRates = true;
  TreeNode channel = Create_Tree(tree, stim);
  StimChannelRecord& c = AsStimChannel(channel);
  FillDefaultChannel_PgfPool(c);
  c.adcChannel = 4;
  c.dacChannel = 2;
  c.holding = -0.07;
  c.ownTiming = true;
  c.stimFlags = Scaling_StimFlags | LockIn_StimFlags;
  StimSegmentRecord& s = AsStimSegment(Create_Tree(tree, channel));
  FillDefaultStimSegment_PgfPool(s, 5.0e-5);
  s.segClass = SegmentClass::Ramp;
  s.voltageIncMode = IncrementMode::Alternate;
  s.durationIncMode = IncrementMode::LogIncrease;
  s.voltage = 0.04;
  s.voltageIncrement = 0.01;
  s.scanRate = 2.5;
  const std::string path = Path("pool.pgf");
  ASSERT_EQ(Store_TreeFiles(StrRef(std::string_view(path)), nullptr, tree, true), 0) << Error_Tree;

  // The path is single-quoted so the shell passes it as one argument. The reader prints one line
  // per record, which is split into `lines`.
  std::istringstream in(RunPython_V8Test("pgf_reader.py", "'" + path + "'"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The root line takes maxSamplePoints from the run state, which V8Test::SetUp sets to 100000.
  const std::vector<std::string> expected = {
      "root 1000 " + std::to_string(State_StimBase.maxSamplePoints),
      "stim IV 5e-05 7 2 0.003 1",
      "channel 1 A 4 2 -0.07 9 1",
      "segment 1 1 4 5 0.04 0.01 0.01 2.5",
  };
  EXPECT_EQ(lines, expected);

  // A second definition under a different name loads the file into a tree independent of the one
  // that was stored.
  Tree again = Define_Tree("Again.VX", Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                           RamToFile_StimFile, RecordInit_StimFile);
  TreeNode loaded = nullptr;
  ASSERT_EQ(Load(path, again, loaded), 0) << Error_Tree;
  const StimChannelRecord& back = AsStimChannel(Get_Tree(Get_Tree(loaded, 1), 1));
  EXPECT_EQ(back.adcChannel, 4);
  EXPECT_DOUBLE_EQ(back.holding, -0.07);
  EXPECT_STREQ(back.adcUnit, "A");
  const StimSegmentRecord& seg = AsStimSegment(Get_Tree(Get_Tree(Get_Tree(loaded, 1), 1), 1));
  EXPECT_EQ(seg.durationIncMode, IncrementMode::LogIncrease);
  EXPECT_DOUBLE_EQ(seg.scanRate, 2.5);
  // The fixture's TearDown shuts down only `tree`, so this second tree is freed here.
  Shutdown_Tree(again);
}

TEST_F(StimTreeMinTest, IncrementedValuesFollowTheModes) {
  // Six sweeps with every other field zero. InterleaveMinus needs the sweep count; with six
  // sweeps, sweeps 1 to 5 give 5, 3, 4, 1, 2.
  StimulationRecord s{};
  s.numberSweeps = 6;
  struct Case {
    double base, increment, factor;
    IncrementMode mode;
    double values[5];
  };
  // The Increase rows fit base·factor^(n−1) + increment·(n−1). For example, factor 2 at sweep 4
  // gives 10·8 + 5·3 = 95, and factor −1 flips 3 to −3 on every sweep.
  const Case cases[] = {
      {10, 5, 1, IncrementMode::Increase, {10, 15, 20, 25, 30}},
      {10, 5, 2, IncrementMode::Increase, {10, 25, 50, 95, 180}},
      {10, 5, 2, IncrementMode::LogIncrease, {10, 15, 20, 30, 50}},
      {0, 10, 1, IncrementMode::Toggle, {0, 10, -10, 20, -20}},
      {3, 0, -1, IncrementMode::Increase, {3, -3, 3, -3, 3}},
      {0, 1, 1, IncrementMode::InterleaveMinus, {5, 3, 4, 1, 2}},
  };
  for (const Case& c : cases) {
    // Sweeps count from 1, so sweep n is checked against values[n − 1].
    for (int32_t n = 1; n <= 5; ++n) {
      EXPECT_DOUBLE_EQ(IncrementedValue_StimDecode(n, s, c.base, c.increment, c.factor, c.mode), c.values[n - 1])
          << "mode " << int(c.mode) << " sweep " << n;
    }
  }
}

TEST_F(StimTreeMinTest, RegistersAsTheStimulusCodecOfTheTreeTools) {
  // The codec table is emptied first, so the root that CreateTrees makes can only come from the
  // registration that follows.
  ClearTreeCodecs_TreeTools();
  InitModule_StimTreeMin();
  TreeHandle handle;
  ASSERT_TRUE(CreateTrees_TreeTools(handle));
  ASSERT_NE(handle.stimRoot, nullptr);
  EXPECT_EQ(AsStimRoot(handle.stimRoot).version, 1000);
  DeleteTrees_TreeTools(handle);
}

}  // namespace
