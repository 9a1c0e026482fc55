/*
 * Tests building and reading imaging templates. SetImagingParameters_PhotometryPgf writes a camera
 * trigger channel of 10 segments, 9 per cycle: the start wait, then for each of three frames a
 * dead time, a 5 V exposure and a 0 V gap. It adds a wavelength channel whose segments follow the
 * frames, or only the trigger channel for a camera without a light source.
 * GetImagingParameters_PhotometryPgf reads the values back. The cycle timing queries, the dialog's
 * checking switch and the camera options held in Camera_PhotometryPgf are tested alongside.
 */
#include "measure/PhotoPgf.h"
#include "measure/PhotoPgfDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

// A 1e-4 s sample interval, a 2 ms dead time and a 380 nm resting wavelength. The overlap flag
// selects how the gap after each exposure is derived.
ImagingSetup_PhotometryPgf CameraSetup(bool overlap) {
  ImagingSetup_PhotometryPgf s;
  s.sampleInterval = 1e-4;
  s.deadTime = 0.002;
  s.resting = 380.0;
  s.overlapReadout = overlap;
  return s;
}

// Three 5 ms exposures at 340, 380 and 360 nm after a 50 ms start wait, with a 10 ms readout, 3
// cycles and 2 ROIs.
ImagingParams_PhotometryPgf ThreeFrames() {
  ImagingParams_PhotometryPgf p;
  p.wavelength[0] = 340.0;
  p.wavelength[1] = 380.0;
  p.wavelength[2] = 360.0;
  p.startWait = 0.05;
  p.exposure[0] = p.exposure[1] = p.exposure[2] = 0.005;
  p.readout = 0.010;
  p.cycles = 3;
  p.roiCount = 2;
  return p;
}

// Both take 1-based segment numbers, as the channel layout is described, and do no bounds checks.
double Duration(const PhotoChannel_Photometry& ch, int32_t n) { return ch.segments[static_cast<size_t>(n - 1)].duration; }
double Voltage(const PhotoChannel_Photometry& ch, int32_t n) { return ch.segments[static_cast<size_t>(n - 1)].voltage; }

// One expected layout: the three gaps and the cycle length for an overlap mode and a requested
// cycle time.
struct GapCase {
  bool overlap;
  double cycleTime;
  double gap[3];
  double cycle;
};

}  // namespace

// The "Checking" switch of the parameters window: a template that cannot be
// edited reads "Read only" and leaves checking off, whatever it was.
TEST(PhotoPgfDialogTest, TheCheckingSwitchLeavesCheckingOffForAReadOnlyTemplate) {
  const struct {
    bool editable, passed, enabled;
    const char* text;
    bool value, enabledAfter;
  } cases[] = {
      {false, true, true, "Read only", true, false},
      {false, false, false, "Read only", true, false},
      {true, true, true, "Checking", true, true},
      {true, false, true, "NOT Checking", false, false},
      {true, true, false, "NOT Checking", false, false},
  };
  // A non-editable template always reads "Read only" with checking off. An editable one checks
  // only when the switch is both passed on and enabled.
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.editable << k.passed << k.enabled);
    const CheckSwitch_PhotometryPgf now = UpdateCheckSwitch_PhotometryPgf(k.editable, k.passed, k.enabled);
    EXPECT_STREQ(now.text, k.text);
    EXPECT_EQ(now.value, k.value);
    EXPECT_EQ(now.checkingEnabled, k.enabledAfter);
  }
}

TEST(PhotoPgfTest, GapsAndCycleOfThreeFrames) {
  // Without overlap each gap is the readout minus the dead time, 10 − 2 = 8 ms, so a frame lasts 2
  // + 5 + 8 = 15 ms and the cycle 45 ms. With overlap the gap is 10 − 2 − 5 = 3 ms, for a 30 ms
  // cycle. A 50 ms cycle time adds its 20 ms surplus to the last gap.
  const GapCase cases[] = {
      {false, 0.0, {0.008, 0.008, 0.008}, 0.045},
      {true, 0.0, {0.003, 0.003, 0.003}, 0.030},
      {true, 0.020, {0.003, 0.003, 0.003}, 0.030},  // shorter than the frames: no change
      {true, 0.050, {0.003, 0.003, 0.023}, 0.050},  // longer: only the last gap grows
  };
  for (const GapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "overlap " << c.overlap << " cycle time " << c.cycleTime);
    PhotoSequence_Photometry seq;
    ImagingParams_PhotometryPgf p = ThreeFrames();
    p.cycleTime = c.cycleTime;
    std::string message;
    ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, p, CameraSetup(c.overlap), true, message)) << message;
    ASSERT_EQ(seq.channels.size(), 2u);
    const PhotoChannel_Photometry& cam = seq.channels[0];
    ASSERT_EQ(cam.segments.size(), 10u);
    EXPECT_EQ(cam.record.stimFlags, CameraTrigger_StimFlags);
    EXPECT_EQ(cam.cycle.segmentsPerCycle, 9);
    EXPECT_NEAR(Duration(cam, 1), 0.05, 1e-12);
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(Duration(cam, 2 + 3 * i), 0.002, 1e-12);
      EXPECT_NEAR(Duration(cam, 3 + 3 * i), 0.005, 1e-12);
      EXPECT_DOUBLE_EQ(Voltage(cam, 3 + 3 * i), 5.0);
      EXPECT_DOUBLE_EQ(Voltage(cam, 4 + 3 * i), 0.0);
      EXPECT_NEAR(Duration(cam, 4 + 3 * i), c.gap[i], 1e-12);
    }
    // The cycle length counts the nine cycle segments only, not the 50 ms start wait.
    EXPECT_NEAR(CycleDuration_PhotometryPgf(cam), c.cycle, 1e-12);
    const PhotoChannel_Photometry& wave = seq.channels[1];
    EXPECT_EQ(wave.record.stimFlags, Wavelength_StimFlags);
    // Wavelength segment 1 rests at 380 nm, and segments 3, 6 and 9 carry the three exposure
    // wavelengths.
    EXPECT_DOUBLE_EQ(Voltage(wave, 1), 380.0);
    EXPECT_DOUBLE_EQ(Voltage(wave, 3), 340.0);
    EXPECT_DOUBLE_EQ(Voltage(wave, 6), 380.0);
    EXPECT_DOUBLE_EQ(Voltage(wave, 9), 360.0);
    // A gap longer than the dead time rests the light source.
    EXPECT_DOUBLE_EQ(Voltage(wave, 4), c.gap[0] > 0.002 ? 380.0 : 340.0);
  }
}

TEST(PhotoPgfTest, TwoFramesAndRefusedExposures) {
  PhotoSequence_Photometry seq;
  ImagingParams_PhotometryPgf p = ThreeFrames();
  p.exposure[2] = 0.0;
  p.cycleTime = 0.05;
  std::string message;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, p, CameraSetup(true), true, message)) << message;
  const PhotoChannel_Photometry& cam = seq.channels[0];
  // A zero third exposure zeroes segments 8 and 9. The 50 ms cycle time minus two 10 ms frames
  // leaves 30 ms for segment 10, and segment 9 rests at 380 nm.
  EXPECT_EQ(Duration(cam, 8), 0.0);
  EXPECT_EQ(Duration(cam, 9), 0.0);
  EXPECT_NEAR(Duration(cam, 10), 0.030, 1e-12);
  EXPECT_NEAR(CycleDuration_PhotometryPgf(cam), 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(Voltage(seq.channels[1], 9), 380.0);  // the resting wavelength

  struct Refusal {
    double exposure[3];
    const char* message;
  };
  // Exposure 1 must be at least one sample interval (4e-5 s is below 1e-4), and exposure 3 needs a
  // nonzero exposure 2.
  const Refusal refusals[] = {
      {{0.0, 0.005, 0.005}, "Imaging: Exposure Time 1 must be > zero!"},
      {{0.00004, 0.005, 0.005}, "Imaging: Exposure Time 1 must be > zero!"},  // below one sample interval
      {{0.005, 0.0, 0.005}, "Imaging: Exposure Time 3 cannot be > zero, if Exposure Time 2 = zero!"},
  };
  for (const Refusal& r : refusals) {
    const PhotoSequence_Photometry before = seq;
    ImagingParams_PhotometryPgf q = ThreeFrames();
    for (int32_t i = 0; i < 3; ++i) q.exposure[i] = r.exposure[i];
    std::string why;
    EXPECT_FALSE(SetImagingParameters_PhotometryPgf(seq, q, CameraSetup(true), true, why));
    EXPECT_EQ(why, r.message);
    ASSERT_EQ(seq.channels.size(), before.channels.size());
    EXPECT_EQ(seq.channels[0].segments.size(), before.channels[0].segments.size());
  }
}

// A sequence with room for the camera channel but not for the wavelength
// channel: the refusal must not leave a camera channel without its light.
TEST(PhotoPgfTest, RefusedWavelengthChannelLeavesTheSequenceUnchanged) {
  PhotoSequence_Photometry seq;
  // One channel short of the maximum leaves room for the camera channel but not the wavelength
  // channel.
  for (int32_t i = 0; i < kMaxChannels_Photometry - 1; ++i) {
    PhotoChannel_Photometry ch;
    ch.record.stimOutputKind = 1;
    ch.record.dacChannel = static_cast<int16_t>(i);
    seq.channels.push_back(ch);
  }
  const PhotoSequence_Photometry before = seq;
  std::string message;
  EXPECT_FALSE(SetImagingParameters_PhotometryPgf(seq, ThreeFrames(), CameraSetup(true), true, message));
  EXPECT_EQ(message, "Creating imaging channel failed: too many channels");
  ASSERT_EQ(seq.channels.size(), before.channels.size());
  for (size_t i = 0; i < seq.channels.size(); ++i) {
    EXPECT_EQ(std::memcmp(&seq.channels[i].record, &before.channels[i].record, sizeof(StimChannelRecord)), 0) << i;
  }
  // After the refusal no channel carries the camera trigger flag.
  EXPECT_EQ(TargetDASource_PhotometryPgf(seq, CameraTrigger_StimFlags), -1);
}

TEST(PhotoPgfTest, ParametersReadBack) {
  PhotoSequence_Photometry seq;
  ImagingParams_PhotometryPgf p = ThreeFrames();
  p.roiCount = 9;
  p.binning = 2;
  p.rowsToRead = 512;
  p.adapt = true;
  std::string message;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, p, CameraSetup(false), true, message)) << message;
  const ImagingReadBack_PhotometryPgf back = GetImagingParameters_PhotometryPgf(seq, false, CameraSetup(false));
  // Nine ROIs come back as six, and the 45 ms cycle comes back as the cycle time.
  EXPECT_EQ(back.params.roiCount, 6);
  EXPECT_EQ(back.params.binning, 2);
  EXPECT_EQ(back.params.rowsToRead, 512);
  EXPECT_EQ(back.params.cycles, 3);
  EXPECT_TRUE(back.params.adapt);
  EXPECT_NEAR(back.params.readout, 0.010, 1e-12);
  EXPECT_NEAR(back.params.startWait, 0.05, 1e-12);
  EXPECT_NEAR(back.params.exposure[2], 0.005, 1e-12);
  EXPECT_NEAR(back.params.cycleTime, 0.045, 1e-12);
  EXPECT_DOUBLE_EQ(back.params.wavelength[1], 380.0);
  EXPECT_DOUBLE_EQ(back.resting, 380.0);

  // A camera without a light source: only the trigger channel, no wavelengths.
  ImagingSetup_PhotometryPgf cameraOnly = CameraSetup(false);
  // Imaging device 5 gets only the trigger channel, so the wavelengths and the resting value read
  // back as 0.
  cameraOnly.imagingDevice = 5;
  PhotoSequence_Photometry camSeq;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(camSeq, p, cameraOnly, true, message)) << message;
  EXPECT_EQ(camSeq.channels.size(), 1u);
  const ImagingReadBack_PhotometryPgf camBack = GetImagingParameters_PhotometryPgf(camSeq, false, cameraOnly);
  EXPECT_EQ(camBack.params.wavelength[0], 0.0);
  EXPECT_EQ(camBack.resting, 0.0);
}

// Writing back what was read keeps the cycle: the dialog's Prime after
// opening must not lengthen it.
TEST(PhotoPgfTest, ReadBackWrittenAgainKeepsTheCycle) {
  for (bool overlap : {false, true}) {
    SCOPED_TRACE(overlap);
    PhotoSequence_Photometry seq;
    std::string message;
    ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, ThreeFrames(), CameraSetup(overlap), true, message));
    const double cycle = CycleDuration_PhotometryPgf(seq.channels[0]);
    // Two rounds of reading back and writing again, in both overlap modes, must give the same
    // cycle length and the 10 ms readout each time.
    for (int32_t round = 0; round < 2; ++round) {
      const ImagingReadBack_PhotometryPgf back = GetImagingParameters_PhotometryPgf(seq, false, CameraSetup(overlap));
      EXPECT_NEAR(back.params.readout, 0.010, 1e-12);
      ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, back.params, CameraSetup(overlap), true, message));
      EXPECT_NEAR(CycleDuration_PhotometryPgf(seq.channels[0]), cycle, 1e-12);
    }
  }
}

TEST(PhotoPgfTest, ExpandedCycleAfterParameters) {
  PhotoSequence_Photometry seq;
  std::string message;
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, ThreeFrames(), CameraSetup(true), true, message)) << message;
  ExpandSetup_Photometry expand;
  expand.mode = PhotoMode_Photometry::Imaging;
  ASSERT_TRUE(ExpandSequence_Photometry(seq, expand, message)) << message;
  // Three cycles expand to 1 + 3 × 9 = 28 segments. Wavelength segment 21 = 3 + 2 × 9 is the first
  // exposure of cycle 3.
  EXPECT_EQ(seq.channels[0].segments.size(), 28u);
  EXPECT_EQ(Duration(seq.channels[0], 11), Duration(seq.channels[0], 2));
  EXPECT_EQ(Voltage(seq.channels[1], 21), Voltage(seq.channels[1], 3));
}

TEST(PhotoPgfTest, TimingQueriesOfACycle) {
  PhotoSequence_Photometry seq;
  std::string message;
  // Overlap: start wait 50 ms, then per frame 2 ms dead, 5 ms exposure, 3 ms gap.
  ASSERT_TRUE(SetImagingParameters_PhotometryPgf(seq, ThreeFrames(), CameraSetup(true), true, message));
  const PhotoChannel_Photometry& cam = seq.channels[0];
  EXPECT_EQ(FramesPerCycle_PhotometryPgf(cam, 1e-4), 3);
  // Segment 3 is centred at 50 + 2 + 2.5 = 54.5 ms, and segment 6 one 10 ms frame later. Segment
  // 11 is outside the cycle, which gives 0.
  EXPECT_NEAR(TimePosition_PhotometryPgf(cam, 3), 0.0545, 1e-12);
  EXPECT_NEAR(TimePosition_PhotometryPgf(cam, 6), 0.0645, 1e-12);
  EXPECT_EQ(TimePosition_PhotometryPgf(cam, 11), 0.0);
  struct Case {
    int32_t kind, offset;
  };
  // The factor is 0.030 / 1e-4 = 300. The offset is minus the exposure centre in samples (545,
  // 645, 745 for frames 1 to 3). Kinds 14 and 15 take the midpoint of frames 1 and 2, (545 + 645)
  // / 2 = 595.
  for (const Case& c : {Case{11, -545}, Case{12, -645}, Case{13, -745}, Case{14, -595}, Case{15, -595}}) {
    const Compression_PhotometryPgf z = ImagingCompression_PhotometryPgf(cam, 0.030, c.kind, 1e-4);
    EXPECT_EQ(z.factor, 300) << c.kind;
    EXPECT_EQ(z.offset, c.offset) << c.kind;
  }
  // Kind 12 gives frame 2's 380 nm, while kind 14, and kind 11 with argument 5, give 0.
  EXPECT_EQ(ImagingWavelength_PhotometryPgf(seq, 12, 1), 380);
  EXPECT_EQ(ImagingWavelength_PhotometryPgf(seq, 14, 1), 0);
  EXPECT_EQ(ImagingWavelength_PhotometryPgf(seq, 11, 5), 0);

  PhotoChannel_Photometry shortCamera = cam;
  shortCamera.segments.resize(5);
  // Five segments hold one complete frame, and two hold none.
  EXPECT_EQ(FramesPerCycle_PhotometryPgf(shortCamera, 1e-4), 1) << "segment 6 missing";
  shortCamera.segments.resize(2);
  EXPECT_EQ(FramesPerCycle_PhotometryPgf(shortCamera, 1e-4), 0);
}

TEST(PhotoPgfTest, CameraOptionsFromThePartner) {
  // Camera_PhotometryPgf is a global, so the module is reset before the label checks.
  InitModule_PhotometryPgf();
  EXPECT_STREQ(Camera_PhotometryPgf.binningLabels[2], "      3");
  SetBinningLabel_PhotometryPgf(1, "2x2 binned");
  // Labels are cut to seven characters, and indices 5 and −1 are ignored.
  EXPECT_STREQ(Camera_PhotometryPgf.binningLabels[1], "2x2 bin");
  SetBinningLabel_PhotometryPgf(5, "x");
  SetBinningLabel_PhotometryPgf(-1, "x");
  EXPECT_STREQ(Camera_PhotometryPgf.binningLabels[4], "      5");
  EXPECT_STREQ(Camera_PhotometryPgf.binningLabels[0], "      1");
  // Counts of zero or less give one mode, and counts above five are held to five.
  for (const auto& [count, modes] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{3, 3}, std::pair{9, 5}}) {
    UpdateBinningModes_PhotometryPgf(count);
    EXPECT_EQ(Camera_PhotometryPgf.binningModes, modes) << count;
  }
  DoEnableOverlapReadout_PhotometryPgf(false);
  EXPECT_FALSE(Camera_PhotometryPgf.overlapReadout);
  // Re-initialising switches overlap readout back on.
  InitModule_PhotometryPgf();
  EXPECT_TRUE(Camera_PhotometryPgf.overlapReadout);
}
