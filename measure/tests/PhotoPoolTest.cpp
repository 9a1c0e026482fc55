/*
 * Checks that the photometry cycle settings kept in a stimulus channel record survive the pool
 * file and the replacement of a sequence. FillPool writes three channels whose fields differ
 * everywhere. The first test stores them, checks through a Python dump where each field lies in
 * the record, converts the file to the other byte order and reads both files back. The second
 * expands a two-channel imaging sequence, replaces the pool from the model and trims it again. The
 * third uses a tree with no segment level to check that a failed Replace leaves the sequence as it
 * was.
 */
#include "measure/PhotoFields.h"
#include "measure/PhotoPool.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/TreeFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>

namespace {

// One channel to fill: its index within sequence 1 and the cycle fields written to it.
struct Stored {
  int32_t channel;
  PhotoCycleFields_Photometry fields;
};

// Values unlike each other and unlike the record's defaults, so a field read
// from the wrong place shows.
const Stored kStored[] = {
    {1, {.cycles = 12, .segmentsPerCycle = 9, .roiCount = 4, .binning = 3, .rows = 480, .adapt = true}},
    {2, {.cycles = 70000, .segmentsPerCycle = 5, .roiCount = 0, .binning = 0, .rows = 0, .adapt = false}},
    {3, {.cycles = 0, .segmentsPerCycle = 2, .roiCount = 6, .binning = 255, .rows = 1, .adapt = true}},
};

// Compares each cycle field and tags a failure with the channel index, so the row of kStored that
// broke shows.
void ExpectFields(const PhotoCycleFields_Photometry& got, const PhotoCycleFields_Photometry& want, int32_t channel) {
  EXPECT_EQ(got.cycles, want.cycles) << channel;
  EXPECT_EQ(got.segmentsPerCycle, want.segmentsPerCycle) << channel;
  EXPECT_EQ(got.roiCount, want.roiCount) << channel;
  EXPECT_EQ(got.binning, want.binning) << channel;
  EXPECT_EQ(got.rows, want.rows) << channel;
  EXPECT_EQ(got.adapt, want.adapt) << channel;
}

// Builds sequence 1 with one channel per row of kStored: channel 1 is the camera trigger, the
// others are wavelength channels. The fields are written after the flags are set, and each channel
// then gets a single 10 ms segment at 0 V.
void FillPool(TestPool_Stim& pool) {
  pool.AddSequence("Imaging", 1e-4, 1);
  for (const Stored& s : kStored) {
    StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
    c.stimFlags = s.channel == 1 ? CameraTrigger_StimFlags : Wavelength_StimFlags;
    // A chirp amplitude of 0 makes loading take the chirp fields from the
    // sine fields; the cycle settings must not be among them.
    if (s.channel == 3) c.chirpAmplitude = 0.0;
    Write_PhotoFields(s.fields, c);
    pool.AddSegment(pool.Channel(1, s.channel), 0.0, 0.01);
  }
}

TEST(PhotoPoolTest, CycleSettingsLieAtTheirOffsetsAndComeBackFromBothByteOrders) {
  TempFolder_Stim dir;
  const std::string native = dir.Path("native.pgf");
  const std::string swapped = dir.Path("swapped.pgf");
  {
    TestPool_Stim pool;
    FillPool(pool);
    ASSERT_EQ(Store_TreeFiles(StrRef(native), nullptr, PgfPoolTree_PgfBase, true), 0);
  }
  const std::string dump = RunPython_StimTest("pgf_file.py", "dump " + native);
  for (const Stored& s : kStored) {
    const std::string chan = "chan 1." + std::to_string(s.channel) + " ";
    // Each expected line is searched with its trailing newline so a value cannot match as a
    // prefix: without it, a search for cycles 7000 would also hit the stored 70000.
    for (const std::string& line :
         {chan + "ChirpCount2 " + std::to_string(s.fields.segmentsPerCycle),
          chan + "ChirpCount3 " + std::to_string(s.fields.cycles), chan + "ChirpCount4 " + std::to_string(s.fields.rows),
          chan + "ExtInt " + std::to_string(s.fields.roiCount), chan + "ExtByte3 " + std::to_string(s.fields.binning),
          chan + "ExtByte2 " + std::string(s.fields.adapt ? "1" : "0")})
      EXPECT_NE(dump.find(line + "\n"), std::string::npos) << line;
  }
  // The script writes a copy of the stored file in the other byte order, so the loop below reads
  // the same settings from both files.
  RunPython_StimTest("pgf_file.py", "swap " + native + " " + swapped);
  for (const std::string& path : {native, swapped}) {
    Tree tree = nullptr;
    TreeNode root = nullptr;
    ASSERT_TRUE(LoadPgfTree_PgfPool(StrRef(path), "P.VX", tree, root, false, true, false)) << path;
    for (const Stored& s : kStored) {
      // Child 1 of the loaded root is the sequence, and its children are the channels in kStored
      // order.
      ExpectFields(Read_PhotoFields(*AsChannel_Stim(Child_Stim(Child_Stim(root, 1), s.channel))), s.fields, s.channel);
    }
    Shutdown_Tree(tree);
  }
}

// Compares the whole segment record byte for byte.
bool SameSegment(const StimSegmentRecord& a, const StimSegmentRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PhotoPoolTest, AnExpandedSequenceReplacesThePoolsAndReadsBackTheSame) {
  TestPool_Stim pool;
  pool.AddSequence("Imaging", 1e-4, 1);
  // Channel 1 is the camera with two ROIs and channel 2 the wavelength channel with none; both
  // declare 3 cycles of 9 segments. Each gets ten segments whose voltage 100*c+k tells channel and
  // position apart, so segment 10 of channel 2 holds 210.
  for (int32_t c = 1; c <= 2; ++c) {
    StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
    ch.stimFlags = c == 1 ? CameraTrigger_StimFlags : Wavelength_StimFlags;
    Write_PhotoFields({.cycles = 3, .segmentsPerCycle = 9, .roiCount = c == 1 ? 2 : 0}, ch);
    for (int32_t k = 1; k <= 10; ++k) pool.AddSegment(pool.Channel(1, c), 100.0 * c + k, 0.001 * k);
  }
  // A segment beyond one cycle that the expansion is to drop.
  pool.AddSegment(pool.Channel(1, 2), -1.0, 0.5);
  TreeNode seq = pool.Sequence(1);
  PhotoSequence_Photometry model = Read_PhotoPool(seq);
  ASSERT_EQ(model.channels[0].cycle.cycles, 3);
  ExpandSetup_Photometry setup;
  setup.mode = PhotoMode_Photometry::Imaging;
  setup.imagingDevice = 1;
  std::string message;
  // Imaging mode with device 1 expands the model in memory; Replace then rebuilds the tree's
  // sequence from it.
  ASSERT_TRUE(ExpandSequence_Photometry(model, setup, message)) << message;
  ASSERT_TRUE(Replace_PhotoPool(PgfPoolTree_PgfBase, seq, model));

  // Two ROIs of three frames each: the camera exposes in segments 3, 6 and 9.
  ASSERT_EQ(Count_Stim(seq), static_cast<int32_t>(model.channels.size()));
  // The two source channels plus 2 ROIs times 3 frames give 8 channels.
  EXPECT_EQ(Count_Stim(seq), 2 + 2 * 3);
  for (int32_t c = 1; c <= 2; ++c) {
    TreeNode ch = Child_Stim(seq, c);
    // Each channel keeps its leading segment and then holds 3 cycles of 9, so 1 + 27 = 28; the
    // extra segment at -1 V is gone.
    ASSERT_EQ(Count_Stim(ch), 1 + 3 * 9) << c;
    // Cycle copies lie 9 apart: segment 11 repeats segment 2, and segment 28 repeats 19, which is
    // the tenth original segment with voltage 100*c + 10.
    EXPECT_TRUE(SameSegment(*AsSegment_Stim(Child_Stim(ch, 11)), *AsSegment_Stim(Child_Stim(ch, 2)))) << c;
    EXPECT_TRUE(SameSegment(*AsSegment_Stim(Child_Stim(ch, 28)), *AsSegment_Stim(Child_Stim(ch, 19)))) << c;
    EXPECT_EQ(AsSegment_Stim(Child_Stim(ch, 28))->voltage, 100.0 * c + 10) << c;
  }
  // The first ROI channel follows the two source channels and records code 31.
  EXPECT_EQ(AsChannel_Stim(Child_Stim(seq, 3))->adcChannel, 31);
  // Reading the replaced sequence back must give the same cycle fields and segment counts for
  // every channel.
  const PhotoSequence_Photometry again = Read_PhotoPool(seq);
  ASSERT_EQ(again.channels.size(), model.channels.size());
  for (size_t c = 0; c < model.channels.size(); ++c) {
    ExpectFields(again.channels[c].cycle, model.channels[c].cycle, static_cast<int32_t>(c));
    ASSERT_EQ(again.channels[c].segments.size(), model.channels[c].segments.size());
  }

  // Trimmed back to one cycle and without ROI channels.
  PhotoSequence_Photometry trimmed = again;
  // Dropping the six ROI channels and cutting each source to its first 10 segments, Replace must
  // shrink the tree to match.
  trimmed.channels.resize(2);
  for (PhotoChannel_Photometry& ch : trimmed.channels) ch.segments.resize(10);
  ASSERT_TRUE(Replace_PhotoPool(PgfPoolTree_PgfBase, seq, trimmed));
  EXPECT_EQ(Count_Stim(seq), 2);
  EXPECT_EQ(Count_Stim(Child_Stim(seq, 1)), 10);
  EXPECT_EQ(Count_Stim(Child_Stim(seq, 2)), 10);
}

// A tree one level short holds sequences and channels but no segments: the
// channel Replace made for the model is taken back with the segment it
// could not make, and the sequence keeps what it had.
TEST(PhotoPoolTest, ATreeThatCannotGrowKeepsTheSequence) {
  // Three levels from the stimulus sizes, for the root, sequences and channels, so no segment can
  // be created.
  Tree tree = Define_Tree("PhotoShort.VX", 3, std::span<const int32_t>(RamSizes_Stim, 3),
                          std::span<const int32_t>(FileSizes_StimFile, 3), nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  TreeNode root = Create_Tree(tree, nullptr);
  TreeNode seq = Create_Tree(tree, root);
  ASSERT_NE(Create_Tree(tree, seq), nullptr);
  AsChannel_Stim(Child_Stim(seq, 1))->holding = 0.25;
  // The model holds the one channel. Its holding is changed and a copy with one segment is added,
  // which this tree cannot store.
  PhotoSequence_Photometry model = Read_PhotoPool(seq);
  ASSERT_EQ(model.channels.size(), 1u);
  model.channels[0].record.holding = -1.0;
  model.channels.push_back(model.channels[0]);
  model.channels[1].segments.emplace_back();
  // Replace fails, and neither the added channel nor the changed holding of channel 1 remains.
  EXPECT_FALSE(Replace_PhotoPool(tree, seq, model));
  EXPECT_EQ(Count_Stim(seq), 1);
  EXPECT_EQ(AsChannel_Stim(Child_Stim(seq, 1))->holding, 0.25);
  // Segments on the kept channel are taken back one by one.
  model.channels.pop_back();
  // Two segments on the existing channel also fail: none of them is left, and the channel keeps
  // holding 0.25.
  model.channels[0].segments.resize(2);
  EXPECT_FALSE(Replace_PhotoPool(tree, seq, model));
  EXPECT_EQ(Count_Stim(Child_Stim(seq, 1)), 0);
  EXPECT_EQ(AsChannel_Stim(Child_Stim(seq, 1))->holding, 0.25);
  Shutdown_Tree(tree);
}

}  // namespace
