/*
 * Tests editing photometry and imaging stimuli on pool sequences. It covers setting up an imaging
 * cycle, expanding it into cycles and ROI channels, the series-start adjustment, the ROI count,
 * trimming a model to one cycle, and photometry channels tied to a light source. PhotoStimulusTest
 * switches the setup to imaging; PhotoChannelPoolTest switches it to photometry and builds a
 * three-channel sequence. Each fixture saves the global setup in SetUp and restores it in
 * TearDown, resetting the photometry module, so no test leaks its settings into the next.
 */
#include "interface/JVTBase.h"
#include "measure/PhotoFields.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"
#include "measure/PhotoStimulus.h"
#include "measure/PhotoTrim.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/TreeFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The imaging configuration of a grating monochromator with a 2 ms dead time
// and the camera triggered on digital bit 0.
class PhotoStimulusTest : public ::testing::Test {
 protected:
  // The whole global setup is copied before any field changes, so TearDown can restore it exactly.
  void SetUp() override {
    saved = Settings_Setup;
    Settings_Setup.PhotoKind = 0;
    Settings_Setup.ImagingKind = 1;
    Settings_Setup.Pagemir = false;
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, true);
    Params_Photometry.DeadTime = 0.002;
    InitModule_PhotometryPgf();
  }
  void TearDown() override {
    Settings_Setup = saved;
    InitModule_Photometry();
  }

  // One imaging cycle of three frames at 340, 380 and 360 nm, each with a 5 ms exposure and a 10
  // ms readout, over 3 cycles with 2 ROIs. The cycle time is left for the code to compute.
  static ImagingParams_PhotometryPgf ThreeFrames() {
    ImagingParams_PhotometryPgf p;
    p.wavelength[0] = 340.0;
    p.wavelength[1] = 380.0;
    p.wavelength[2] = 360.0;
    p.exposure[0] = p.exposure[1] = p.exposure[2] = 0.005;
    p.readout = 0.010;
    p.cycles = 3;
    p.roiCount = 2;
    p.binning = 2;
    p.rowsToRead = 100;
    return p;
  }

  // Collects, in channel order, the AD channel code of every channel whose photo kind is an
  // imaging kind.
  static std::vector<int32_t> RoiCodes(TreeNode seq) {
    std::vector<int32_t> codes;
    for (int32_t i = 1; i <= Count_Stim(seq); ++i) {
      const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, i));
      if (IsImagingKind_Photometry(c.photoKind)) codes.push_back(c.adcChannel);
    }
    return codes;
  }

  SettingsRecord saved{};
};

// Wavelengths must match exactly, while the times are compared within 1e-12.
void ExpectSameParams(const ImagingParams_PhotometryPgf& got, const ImagingParams_PhotometryPgf& want) {
  for (int32_t f = 0; f < 3; ++f) {
    EXPECT_DOUBLE_EQ(got.wavelength[f], want.wavelength[f]) << f;
    EXPECT_NEAR(got.exposure[f], want.exposure[f], 1e-12) << f;
  }
  EXPECT_NEAR(got.readout, want.readout, 1e-12);
  EXPECT_NEAR(got.cycleTime, want.cycleTime, 1e-12);
  EXPECT_EQ(got.cycles, want.cycles);
  EXPECT_EQ(got.roiCount, want.roiCount);
  EXPECT_EQ(got.binning, want.binning);
  EXPECT_EQ(got.rowsToRead, want.rowsToRead);
  EXPECT_EQ(got.adapt, want.adapt);
}

// Prime on a pool sequence: the cycle is written and expanded, and the
// parameters read back from the stored pool are those written.
TEST_F(PhotoStimulusTest, APrimedSequenceKeepsItsImagingParametersThroughThePoolFile) {
  TempFolder_Stim dir;
  const std::string path = dir.Path("imaging.pgf");
  ImagingParams_PhotometryPgf written;
  {
    TestPool_Stim pool;
    pool.AddSequence("Imaging", 1e-4, 1);
    pool.AddChannel(pool.Sequence(1));
    pool.AddSegment(pool.Channel(1, 1), -0.07, 0.2);
    TreeNode seq = pool.Sequence(1);
    std::string message;
    // Set writes the cycle settings and the first cycle, and Expand then repeats it and adds the
    // ROI channels. The camera and wavelength channels come after the existing recording channel,
    // at 2 and 3.
    ASSERT_TRUE(SetImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, ThreeFrames(), true, message)) << message;
    ASSERT_TRUE(ExpandImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, true, message)) << message;
    const int32_t camera = FindRole_PhotometryPgf(seq, CameraTrigger_StimFlags);
    const int32_t wave = FindRole_PhotometryPgf(seq, Wavelength_StimFlags);
    ASSERT_EQ(camera, 2);
    ASSERT_EQ(wave, 3);
    // One leading segment plus 3 cycles of 9 segments gives 28 on both the camera and the
    // wavelength channel.
    EXPECT_EQ(Count_Stim(Child_Stim(seq, camera)), 1 + 3 * 9);
    EXPECT_EQ(Count_Stim(Child_Stim(seq, wave)), 1 + 3 * 9);
    // Two ROIs with three frames each: ROI 1 takes codes 31 to 33 and ROI 2 codes 36 to 38.
    EXPECT_EQ(RoiCodes(seq), (std::vector<int32_t>{31, 32, 33, 36, 37, 38}));
    // The parameters are read back from the channels rather than taken from ThreeFrames, so the
    // comparison checks what was stored.
    written = GetImaging_PhotometryPgf(seq, false).params;
    // Overlap readout: gaps of 10 - 5 - 2 ms, a cycle of 30 ms.
    EXPECT_NEAR(written.cycleTime, 0.030, 1e-12);
    ImagingParams_PhotometryPgf want = ThreeFrames();
    want.cycleTime = 0.030;
    ExpectSameParams(written, want);
    ASSERT_EQ(Store_TreeFiles(StrRef(path), nullptr, PgfPoolTree_PgfBase, true), 0);
  }
  Tree tree = nullptr;
  TreeNode root = nullptr;
  // A separate tree loaded from the file, whose first sequence must give the same parameters and
  // six ROI channels.
  ASSERT_TRUE(LoadPgfTree_PgfPool(StrRef(path), "I.VX", tree, root, false, true, false));
  TreeNode loaded = Child_Stim(root, 1);
  ExpectSameParams(GetImaging_PhotometryPgf(loaded, false).params, written);
  EXPECT_EQ(RoiCodes(loaded).size(), 6u);
  Shutdown_Tree(tree);
}

TEST_F(PhotoStimulusTest, ARefusedCycleLeavesThePoolSequenceAsItWas) {
  TestPool_Stim pool;
  pool.AddSequence("Imaging", 1e-4, 1);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), -0.07, 0.2);
  TreeNode seq = pool.Sequence(1);
  ImagingParams_PhotometryPgf p = ThreeFrames();
  // A zero exposure for the first frame is refused before any channel is added.
  p.exposure[0] = 0.0;
  std::string message;
  EXPECT_FALSE(SetImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, p, true, message));
  EXPECT_EQ(message, "Imaging: Exposure Time 1 must be > zero!");
  EXPECT_EQ(Count_Stim(seq), 1);
  // Nothing to expand without a cycle: the sequence stays.
  EXPECT_TRUE(ExpandImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, true, message));
  EXPECT_EQ(Count_Stim(seq), 1);
  EXPECT_EQ(Count_Stim(Child_Stim(seq, 1)), 1);
  // A camera channel whose cycle count was never set is refused whole.
  ASSERT_TRUE(SetImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, ThreeFrames(), true, message)) << message;
  StimChannelRecord& camera = *AsChannel_Stim(Child_Stim(seq, 2));
  PhotoCycleFields_Photometry f = Read_PhotoFields(camera);
  // With zero cycles on the camera, Expand refuses and leaves every channel as it was.
  f.cycles = 0;
  Write_PhotoFields(f, camera);
  EXPECT_FALSE(ExpandImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, true, message));
  EXPECT_EQ(message, "Expand Photo/Imaging channel: too few cycles defined.");
  EXPECT_EQ(Count_Stim(seq), 3);
  EXPECT_EQ(Count_Stim(Child_Stim(seq, 2)), 10);
}

// A series start copies an edited first cycle through the imaging cycles the
// sequence has (nothing resized) and gives the ROI channels the compression
// of the new cycle; without a wavelength channel it refuses and changes
// nothing.
TEST_F(PhotoStimulusTest, ASeriesStartCopiesTheFirstCycleThroughTheSegments) {
  TestPool_Stim pool;
  pool.AddSequence("Imaging", 1e-4, 1);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), -0.07, 0.2);
  TreeNode seq = pool.Sequence(1);
  std::string message;
  ASSERT_TRUE(SetImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, ThreeFrames(), true, message)) << message;
  ASSERT_TRUE(ExpandImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, true, message)) << message;
  TreeNode camera = Child_Stim(seq, FindRole_PhotometryPgf(seq, CameraTrigger_StimFlags));
  TreeNode wave = Child_Stim(seq, FindRole_PhotometryPgf(seq, Wavelength_StimFlags));
  ASSERT_EQ(Count_Stim(camera), 28);
  // Segment 3 of the first cycle is edited on both channels: a 7 ms exposure on the camera and a
  // value of 350 on the wavelength channel.
  AsSegment_Stim(Child_Stim(camera, 3))->duration = 0.007;
  AsSegment_Stim(Child_Stim(wave, 3))->voltage = 350.0;
  TreeNode roi = nullptr;
  // Walking down from the last channel leaves the lowest-numbered channel of kind 11.
  for (int32_t i = Count_Stim(seq); i >= 1; --i) {
    if (AsChannel_Stim(Child_Stim(seq, i))->photoKind == 11) roi = Child_Stim(seq, i);
  }
  ASSERT_NE(roi, nullptr);
  EXPECT_EQ(AsChannel_Stim(roi)->compressionFlags, Real4_CompressionFlags) << "the partner's values are reals";
  // The ROI channel's compression is cleared, so the adjustment must compute it again.
  AsChannel_Stim(roi)->compression = 0;
  AsChannel_Stim(roi)->compressionFlags = 0;

  ASSERT_TRUE(AdjustStimulus_PhotometryPgf(seq, message)) << message;
  // One real a cycle, taken from the middle of the frame.
  EXPECT_EQ(AsChannel_Stim(roi)->compressionFlags, Real4_CompressionFlags);
  EXPECT_LT(AsChannel_Stim(roi)->compressionOffset, 0);
  EXPECT_EQ(AsChannel_Stim(roi)->compressionSkip, -AsChannel_Stim(roi)->compressionOffset);
  EXPECT_EQ(Count_Stim(camera), 28);
  // Segments 12 and 21 are segment 3 of cycles 2 and 3, nine segments apart.
  for (const int32_t k : {12, 21}) {
    EXPECT_DOUBLE_EQ(AsSegment_Stim(Child_Stim(camera, k))->duration, 0.007) << k;
    EXPECT_DOUBLE_EQ(AsSegment_Stim(Child_Stim(wave, k))->voltage, 350.0) << k;
  }
  // The 7 ms exposure lengthens the 30 ms cycle by 2 ms. At the sequence's 100 us sample interval,
  // 32 ms is 320 samples.
  EXPECT_EQ(AsChannel_Stim(roi)->compression, 320) << "a cycle of 32 ms at 100 us";

  AsSegment_Stim(Child_Stim(camera, 3))->duration = 0.009;
  // With the wavelength flag cleared, the adjustment finds no wavelength channel and refuses. The
  // 9 ms edit is not copied and the compression stays at 320.
  AsChannel_Stim(wave)->stimFlags &= static_cast<uint16_t>(~Wavelength_StimFlags);
  EXPECT_FALSE(AdjustStimulus_PhotometryPgf(seq, message));
  EXPECT_EQ(message, "Imaging: wavelength channel not found.");
  EXPECT_DOUBLE_EQ(AsSegment_Stim(Child_Stim(camera, 12))->duration, 0.007);
  EXPECT_EQ(AsChannel_Stim(roi)->compression, 320);
}

TEST_F(PhotoStimulusTest, TheSequencesRoiCountIsClampedAndItsChannelsFollow) {
  TestPool_Stim pool;
  pool.AddSequence("Imaging", 1e-4, 1);
  pool.AddChannel(pool.Sequence(1));
  pool.AddSegment(pool.Channel(1, 1), -0.07, 0.2);
  TreeNode seq = pool.Sequence(1);
  std::string message;
  ASSERT_TRUE(SetImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq, ThreeFrames(), true, message)) << message;
  const struct {
    int32_t asked, stored;
  } cases[] = {{9, 6}, {1, 1}, {-3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    ASSERT_TRUE(SetSequenceRois_PhotometryPgf(PgfPoolTree_PgfBase, seq, c.asked));
    EXPECT_EQ(Read_PhotoFields(*AsChannel_Stim(Child_Stim(seq, 2))).roiCount, c.stored);
    EXPECT_EQ(RoiCodes(seq).size(), static_cast<size_t>(3 * c.stored));
  }
  // Without a camera channel there is nothing to count ROIs for.
  ASSERT_TRUE(RemoveImaging_PhotometryPgf(PgfPoolTree_PgfBase, seq));
  EXPECT_EQ(FindRole_PhotometryPgf(seq, CameraTrigger_StimFlags), 0);
  EXPECT_FALSE(SetSequenceRois_PhotometryPgf(PgfPoolTree_PgfBase, seq, 2));
}

// Builds a model channel. Non-zero flags make it an output, and every channel gets input kind 1, 2
// cycles, and segments lasting 1 ms, 2 ms and so on.
PhotoChannel_Photometry Channel(uint16_t flags, int32_t segments, int32_t perCycle, int32_t kind = 0) {
  PhotoChannel_Photometry ch;
  ch.record.stimFlags = flags;
  ch.record.stimOutputKind = flags != 0 ? 1 : 0;
  ch.record.adcInputKind = 1;
  ch.record.photoKind = kind;
  ch.cycle.segmentsPerCycle = perCycle;
  ch.cycle.cycles = 2;
  for (int32_t i = 1; i <= segments; ++i) {
    StimSegmentRecord s{};
    s.duration = 0.001 * i;
    ch.segments.push_back(s);
  }
  return ch;
}

TEST(PhotoTrimTest, TruncKeepsOneCycleOfEachRole) {
  struct Case {
    const char* name;
    PhotoMode_Photometry mode;
    int32_t imagingDevice;
    int32_t photoKind;  // of an AD channel after the DA sources
    int32_t perCycle;   // of the wavelength channel, the edited one in photometry mode
    size_t waveSegments;
  };
  // waveSegments is the count the wavelength channel must keep, and 0 means the channel is
  // removed. In photometry mode, the recording channel's photo kind and the segments per cycle
  // decide it: ratio keeps 2, and W3 with two segments a cycle keeps 3.
  const Case cases[] = {
      {"imaging", PhotoMode_Photometry::Imaging, 1, 0, 9, 10},
      {"imaging without a light source", PhotoMode_Photometry::Imaging, 5, 0, 9, 0},
      {"photometry, W1", PhotoMode_Photometry::Photometry, 0, 1, 1, 1},
      {"photometry, ratio", PhotoMode_Photometry::Photometry, 0, 4, 1, 2},
      {"photometry, W3", PhotoMode_Photometry::Photometry, 0, 3, 2, 3},
      {"photometry, two a cycle", PhotoMode_Photometry::Photometry, 0, 1, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool imaging = c.mode == PhotoMode_Photometry::Imaging;
    PhotoSequence_Photometry seq;
    // The camera-trigger channel and the wavelength channel have no input.
    if (imaging) seq.channels.push_back(Channel(CameraTrigger_StimFlags, 28, 9));
    seq.channels.push_back(Channel(Wavelength_StimFlags, 28, c.perCycle));
    for (PhotoChannel_Photometry& ch : seq.channels) ch.record.adcInputKind = 0;
    // The recording AD channel carries the case's photo kind and must remain as the last channel.
    seq.channels.push_back(Channel(0, 1, 0, c.photoKind));
    // Two ROI channels without an output, which Trunc takes away.
    seq.channels.push_back(Channel(0, 10, 0, 11));
    seq.channels.back().record.adcInputKind = 4;
    seq.channels.push_back(Channel(0, 10, 0, 12));
    seq.channels.back().record.adcInputKind = 4;
    ExpandSetup_Photometry setup;
    setup.mode = c.mode;
    setup.imagingDevice = c.imagingDevice;
    // Index of the wavelength channel: after the camera in imaging mode, first in photometry mode.
    const int32_t wave = imaging ? 1 : 0;
    Truncate_Photometry(seq, setup, wave);
    // Without a wavelength to keep, the light source's channel goes.
    const size_t kept = (imaging ? 2u : 1u) + (c.waveSegments > 0 ? 1u : 0u);
    ASSERT_EQ(seq.channels.size(), kept);
    if (imaging) {
      // The camera keeps its leading segment and one cycle of 9.
      EXPECT_EQ(seq.channels[0].segments.size(), 10u);
    }
    if (c.waveSegments > 0) {
      EXPECT_EQ(seq.channels[static_cast<size_t>(wave)].segments.size(), c.waveSegments);
    }
    EXPECT_EQ(seq.channels.back().record.photoKind, c.photoKind);
  }
}

TEST(PhotoTrimTest, RemovingImagingTakesTheRolesAndTheRoiChannels) {
  PhotoSequence_Photometry seq;
  seq.channels.push_back(Channel(0, 1, 0));  // the recording channel
  seq.channels.push_back(Channel(CameraTrigger_StimFlags, 28, 9));
  seq.channels.back().record.adcInputKind = 0;
  seq.channels.push_back(Channel(Wavelength_StimFlags, 28, 9));
  seq.channels.back().record.adcInputKind = 0;
  seq.channels.push_back(Channel(0, 10, 0, 11));
  seq.channels.back().record.adcInputKind = 4;
  // Removing imaging drops the camera, wavelength and ROI channels and leaves the recording
  // channel with its one segment.
  RemoveImaging_Photometry(seq);
  ASSERT_EQ(seq.channels.size(), 1u);
  EXPECT_EQ(seq.channels[0].segments.size(), 1u);
}

}  // namespace

namespace {

// A photometry configuration: the light source on its DA channel, channel 1
// driving it, channels 2 and 3 recording.
class PhotoChannelPoolTest : public ::testing::Test {
 protected:
  // Every channel gets three 5 ms segments at 380 and the filter DA channel from the parameters,
  // which the stimulus check test depends on.
  void SetUp() override {
    saved = Settings_Setup;
    Settings_Setup.PhotoKind = 1;
    Settings_Setup.ImagingKind = 0;
    Settings_Setup.Pagemir = false;
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, false);
    pool.AddSequence("Light", 1e-4, 1);
    for (int32_t c = 1; c <= 3; ++c) {
      StimChannelRecord& ch = pool.AddChannel(pool.Sequence(1));
      ch.stimOutputKind = c == 1 ? 1 : 0;
      ch.stimFlags = c == 1 ? Wavelength_StimFlags : 0;
      ch.dacChannel = Params_Photometry.DacFilter;
      for (int32_t k = 1; k <= 3; ++k) pool.AddSegment(pool.Channel(1, c), 380.0, 0.005);
    }
  }
  void TearDown() override {
    Settings_Setup = saved;
    InitModule_Photometry();
  }
  SettingsRecord saved{};
  TestPool_Stim pool;
};

TEST_F(PhotoChannelPoolTest, ARecordingChannelBecomesAPhotometryChannelOfItsLightSource) {
  TreeNode seq = pool.Sequence(1);
  int32_t source = 0;
  bool newCycle = false;
  std::string message;
  // Makes channel 2 a W1 channel (kind 1). The light source found is channel 1, which had no
  // cycle, so a cycle of 2 segments with adapt on is made for it.
  ASSERT_TRUE(SetPhotoChannel_PhotometryPgf(PgfPoolTree_PgfBase, seq, 2, 1, source, newCycle, message)) << message;
  EXPECT_EQ(source, 1);
  EXPECT_TRUE(newCycle) << "the light source had no cycle";
  const StimChannelRecord& w1 = *AsChannel_Stim(Child_Stim(seq, 2));
  EXPECT_EQ(w1.photoKind, 1);
  EXPECT_EQ(w1.linkedChannel, 1);
  const PhotoCycleFields_Photometry light = Read_PhotoFields(*AsChannel_Stim(Child_Stim(seq, 1)));
  EXPECT_EQ(light.segmentsPerCycle, 2);
  EXPECT_TRUE(light.adapt);

  // A second W1 is refused and changes nothing; W2 finds the cycle made.
  const StimChannelRecord before = *AsChannel_Stim(Child_Stim(seq, 3));
  // A second channel of the same kind is refused, and channel 3 stays byte for byte as it was.
  EXPECT_FALSE(SetPhotoChannel_PhotometryPgf(PgfPoolTree_PgfBase, seq, 3, 1, source, newCycle, message));
  EXPECT_EQ(message, "Photometry: there is already a Photo Channel of this type!");
  EXPECT_EQ(std::memcmp(&before, AsChannel_Stim(Child_Stim(seq, 3)), sizeof before), 0);
  // W2 uses the light source's existing cycle, so newCycle comes back false.
  ASSERT_TRUE(SetPhotoChannel_PhotometryPgf(PgfPoolTree_PgfBase, seq, 3, 2, source, newCycle, message)) << message;
  EXPECT_FALSE(newCycle);
  EXPECT_EQ(AsChannel_Stim(Child_Stim(seq, 3))->photoKind, 2);
}

// A series start repeats an adapting light source's cycle over the longest
// other output; a light source with no cycles to repeat refuses the series
// and the sequence stays.
TEST_F(PhotoChannelPoolTest, ASeriesStartRepeatsTheLightSourcesCycleOverTheSweep) {
  TreeNode seq = pool.Sequence(1);
  int32_t source = 0;
  bool newCycle = false;
  std::string message;
  ASSERT_TRUE(SetPhotoChannel_PhotometryPgf(PgfPoolTree_PgfBase, seq, 2, 1, source, newCycle, message)) << message;
  // Channel 3 becomes an output on DA 0 with three 20 ms segments, a 60 ms sweep.
  StimChannelRecord& output = *AsChannel_Stim(Child_Stim(seq, 3));
  output.stimOutputKind = 1;
  output.dacChannel = 0;
  for (int32_t k = 1; k <= 3; ++k) AsSegment_Stim(Child_Stim(Child_Stim(seq, 3), k))->duration = 0.02;
  TreeNode light = Child_Stim(seq, 1);

  // The light's 10 ms cycle of two 5 ms segments is repeated six times to fill 60 ms, giving 12
  // segments and a cycle count of 6.
  ASSERT_TRUE(AdjustStimulus_PhotometryPgf(seq, message)) << message;
  EXPECT_EQ(Count_Stim(light), 12) << "six cycles of 10 ms fill 60 ms";
  EXPECT_EQ(Read_PhotoFields(*AsChannel_Stim(light)).cycles, 6);

  PhotoCycleFields_Photometry cycle = Read_PhotoFields(*AsChannel_Stim(light));
  cycle.adapt = false;
  cycle.cycles = 0;
  Write_PhotoFields(cycle, *AsChannel_Stim(light));
  // With adapt off and zero cycles there is nothing to repeat, and the refusal leaves all 12
  // segments in place.
  EXPECT_FALSE(AdjustStimulus_PhotometryPgf(seq, message));
  EXPECT_EQ(message, "Expand Photo/Imaging channel: too few cycles defined.");
  EXPECT_EQ(Count_Stim(light), 12);
}

// The stimulus check asks photometry about its channels: a photometry
// channel is linked to its light source and given its compression, one whose
// light source has no cycle is refused, and a light source driven through
// the wrong DA channel is refused once and set right for the next check.
TEST_F(PhotoChannelPoolTest, TheStimulusCheckAsksPhotometryAboutItsChannels) {
  // The hooks and the interface channel counts are globals, and both are put back at the end of
  // the test.
  InstallPhotoHooks_CheckStim(CheckHooks_PhotometryPgf());
  const int32_t adcs = NumberAdcChannels_JVTBase, dacs = NumberDacChannels_JVTBase;
  NumberAdcChannels_JVTBase = 16;
  NumberDacChannels_JVTBase = 4;
  TreeNode seq = pool.Sequence(1);
  int32_t source = 0;
  bool newCycle = false;
  std::string message;
  ASSERT_TRUE(SetPhotoChannel_PhotometryPgf(PgfPoolTree_PgfBase, seq, 2, 1, source, newCycle, message)) << message;
  StimChannelRecord& light = *AsChannel_Stim(Child_Stim(seq, 1));
  StimChannelRecord& w1 = *AsChannel_Stim(Child_Stim(seq, 2));
  const int32_t compression = w1.compression;
  EXPECT_EQ(compression, 100) << "two 5 ms segments a cycle at 100 us";
  bool report = false;

  w1.linkedChannel = 3;
  w1.compression = 7;
  // A wrong link and compression are not refused; the check sets them back to channel 1 and 100.
  EXPECT_TRUE(Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, true)) << ErrorMessage_CheckStim;
  EXPECT_EQ(w1.linkedChannel, 1) << ErrorMessage_CheckStim;
  EXPECT_EQ(w1.compression, compression);

  PhotoCycleFields_Photometry cycle = Read_PhotoFields(light);
  cycle.segmentsPerCycle = 0;
  Write_PhotoFields(cycle, light);
  // Zero segments per cycle on the light source makes the check fail, and the value is restored
  // afterwards.
  EXPECT_FALSE(Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, true));
  EXPECT_NE(std::string(ErrorMessage_CheckStim).find("Properties of the DA-channel are not defined!"),
            std::string::npos)
      << ErrorMessage_CheckStim;
  cycle.segmentsPerCycle = 2;
  Write_PhotoFields(cycle, light);

  // Any DA channel other than the filter one makes the check fail once but also corrects it, so
  // the next check passes.
  light.dacChannel = static_cast<int16_t>(Params_Photometry.DacFilter == 0 ? 1 : 0);
  EXPECT_FALSE(Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, true));
  EXPECT_NE(std::string(ErrorMessage_CheckStim).find("Photometry: Incorrect DA-channel!"), std::string::npos)
      << ErrorMessage_CheckStim;
  EXPECT_EQ(light.dacChannel, Params_Photometry.DacFilter);
  EXPECT_TRUE(Check_CheckStim(PgfPoolTree_PgfBase, seq, report, false, true)) << ErrorMessage_CheckStim;
  InstallPhotoHooks_CheckStim({});
  NumberAdcChannels_JVTBase = adcs;
  NumberDacChannels_JVTBase = dacs;
}

}  // namespace
