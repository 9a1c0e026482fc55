/*
 * Tests expansion of cyclic camera and wavelength channels. The Imaging helper gives each channel
 * 10 segments with 9 per cycle, so n cycles expand to 1 + 9n segments: 28 for three and 19 for
 * two. The tests check that later cycles are byte copies of the first and that ROI input channels
 * are created per ROI and kind with predictable ADC codes. They also check that a refused
 * expansion changes nothing, that adapting cycles fit the longest other channel, and which message
 * each ExpandChannel_Photometry refusal gives.
 */
#include "measure/PhotoCycles.h"
#include "measure/PhotoSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

StimSegmentRecord Segment(double value, double duration) {
  StimSegmentRecord s{};
  s.voltage = value;
  s.duration = duration;
  return s;
}

// Segment i gets voltage i and duration i ms, so every segment differs and a copy can be told
// apart from its neighbours by bytes.
PhotoChannel_Photometry Channel(uint16_t flags, int32_t segments, int32_t perCycle, int32_t cycles) {
  PhotoChannel_Photometry ch;
  ch.record.stimFlags = flags;
  ch.record.stimOutputKind = 1;
  ch.record.adcInputKind = 1;
  ch.cycle.segmentsPerCycle = perCycle;
  ch.cycle.cycles = cycles;
  for (int32_t i = 1; i <= segments; ++i) ch.segments.push_back(Segment(i, 0.001 * i));
  return ch;
}

// Bytewise comparison, which works only because Segment zero-initialises the whole record.
bool SameSegment(const StimSegmentRecord& a, const StimSegmentRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The ROI count lives on the camera channel (index 0), and the wavelength channel is index 1.
PhotoSequence_Photometry Imaging(int32_t rois, int32_t cycles) {
  PhotoSequence_Photometry seq;
  seq.channels.push_back(Channel(CameraTrigger_StimFlags, 10, 9, cycles));
  seq.channels.push_back(Channel(Wavelength_StimFlags, 10, 9, cycles));
  seq.channels[0].cycle.roiCount = rois;
  return seq;
}

// Device 1 with ratio and calcium on. ChannelRefusals switches to device 5 to show that a
// wavelength channel is then not required.
ExpandSetup_Photometry ImagingSetup() {
  ExpandSetup_Photometry s;
  s.mode = PhotoMode_Photometry::Imaging;
  s.imagingDevice = 1;
  s.ratio = s.calcium = true;
  return s;
}

// Collects the ADC codes of imaging-kind channels in sequence order, so the tests compare both the
// set of codes and their order.
std::vector<int32_t> RoiCodes(const PhotoSequence_Photometry& seq) {
  std::vector<int32_t> codes;
  for (const PhotoChannel_Photometry& ch : seq.channels) {
    if (IsImagingKind_Photometry(ch.record.photoKind)) codes.push_back(ch.record.adcChannel);
  }
  return codes;
}

TEST(PhotoCyclesTest, ImagingCyclesAreCopiesOfTheFirst) {
  PhotoSequence_Photometry seq = Imaging(0, 3);
  std::string message;
  // Three cycles: 1 + 3 × 9 = 28 segments. Segment 11 is the second segment of cycle 2, so it
  // equals segment 2.
  ASSERT_TRUE(ExpandSequence_Photometry(seq, ImagingSetup(), message)) << message;
  const std::vector<StimSegmentRecord>& cam = seq.channels[0].segments;
  ASSERT_EQ(cam.size(), 28u);
  EXPECT_TRUE(SameSegment(cam[10], cam[1]));   // segment 11 = segment 2
  EXPECT_TRUE(SameSegment(cam[27], cam[18]));  // segment 28 = segment 19
  EXPECT_EQ(seq.channels[1].segments.size(), 28u);

  // Expanding the 28-segment channel again with 2 cycles gives 1 + 2 × 9 = 19, so expansion
  // rebuilds from the first cycle rather than appending.
  seq.channels[0].cycle.cycles = 2;
  seq.channels[1].cycle.cycles = 2;
  ASSERT_TRUE(ExpandSequence_Photometry(seq, ImagingSetup(), message));
  EXPECT_EQ(seq.channels[0].segments.size(), 19u);
}

TEST(PhotoCyclesTest, RoiChannelsPerRoiAndKind) {
  PhotoSequence_Photometry seq = Imaging(2, 1);
  std::string message;
  ASSERT_TRUE(ExpandSequence_Photometry(seq, ImagingSetup(), message)) << message;
  std::vector<int32_t> expected;
  // Two ROIs with ratio and calcium give five kinds each. The expected codes fit 30 + 5 × (ROI −
  // 1) + k, with k from 1 to 5: 31–35 for ROI 1 and 36–40 for ROI 2.
  for (int32_t code = 31; code <= 40; ++code) expected.push_back(code);
  EXPECT_EQ(RoiCodes(seq), expected);
  EXPECT_EQ(seq.channels.back().record.linkedChannel, 1);
  // One cycle gives 1 + 9 = 10 segments for the ROI channel, the same as the unexpanded channels.
  EXPECT_EQ(seq.channels.back().segments.size(), 10u);

  PhotoSequence_Photometry nine = Imaging(9, 1);
  // Segment 6 is the second exposure in the camera layout. Its zero duration drops W2 and the
  // kinds built on it.
  nine.channels[0].segments[5].duration = 0.0;  // no second exposure
  ASSERT_TRUE(ExpandSequence_Photometry(nine, ImagingSetup(), message));
  // Nine ROIs requested are held to six. By the formula above, ROI 6's third kind gives 30 + 25 +
  // 3 = 58.
  EXPECT_EQ(nine.channels[0].cycle.roiCount, 6);
  const std::vector<int32_t> codes = RoiCodes(nine);
  ASSERT_EQ(codes.size(), 12u);  // W1 and W3 of six ROIs, no ratio or calcium
  EXPECT_EQ(codes.front(), 31);
  EXPECT_EQ(codes[1], 33);
  EXPECT_EQ(codes.back(), 58);

  // Fewer ROIs: the channels are reused and the surplus ones removed.
  seq.channels[0].cycle.roiCount = 1;
  ASSERT_TRUE(ExpandSequence_Photometry(seq, ImagingSetup(), message));
  EXPECT_EQ(RoiCodes(seq), (std::vector<int32_t>{31, 32, 33, 34, 35}));
}

TEST(PhotoCyclesTest, FailedExpansionLeavesTheSequenceUnchanged) {
  PhotoSequence_Photometry seq = Imaging(2, 3);
  // Four segments cannot hold the 10 the layout needs, so the whole expansion must be refused.
  seq.channels[1].segments.resize(4);  // the wavelength channel is too short
  const PhotoSequence_Photometry before = seq;
  std::string message;
  EXPECT_FALSE(ExpandSequence_Photometry(seq, ImagingSetup(), message));
  EXPECT_EQ(message, "Expand Photo/Imaging channel: too few segments in stimulus");
  ASSERT_EQ(seq.channels.size(), before.channels.size());
  // The camera channel comes first but keeps its 10 segments, and no ROI channels were added, so
  // nothing changes before every channel passes.
  EXPECT_EQ(seq.channels[0].segments.size(), 10u);  // the camera channel was not expanded
  EXPECT_TRUE(RoiCodes(seq).empty());
}

TEST(PhotoCyclesTest, AdaptingCyclesFillTheLongestOtherChannel) {
  PhotoSequence_Photometry seq;
  PhotoChannel_Photometry light = Channel(Wavelength_StimFlags, 3, 3, 7);
  // Each cycle is 3 × 0.1 = 0.3 s. The other channel lasts 0.4 + 0.6 = 1.0 s, so 3 cycles (0.9 s)
  // fit where a fourth would need 1.2 s, and 3 × 3 = 9 segments result.
  for (StimSegmentRecord& s : light.segments) s.duration = 0.1;  // a cycle of 0.3 s
  light.cycle.adapt = true;
  seq.channels.push_back(light);
  PhotoChannel_Photometry stimulus = Channel(0, 2, 0, 0);
  stimulus.segments[0].duration = 0.4;
  stimulus.segments[1].duration = 0.6;
  seq.channels.push_back(stimulus);
  ExpandSetup_Photometry photometry;
  photometry.mode = PhotoMode_Photometry::Photometry;
  std::string message;
  ASSERT_TRUE(ExpandSequence_Photometry(seq, photometry, message)) << message;
  EXPECT_EQ(seq.channels[0].cycle.cycles, 3);
  EXPECT_EQ(seq.channels[0].segments.size(), 9u);

  // Nothing to fill: no cycle, and the refusal keeps the stored count.
  seq.channels.pop_back();
  EXPECT_FALSE(ExpandSequence_Photometry(seq, photometry, message));
  EXPECT_EQ(message, "Expand Photo/Imaging channel: too few cycles defined.");
  EXPECT_EQ(seq.channels[0].cycle.cycles, 3);
}

TEST(PhotoCyclesTest, ChannelRefusals) {
  struct Row {
    int32_t perCycle, cycles, segments;
    const char* message;
  };
  const Row rows[] = {
      {0, 3, 10, "Expand Photo/Imaging channel: number of segments is zero."},
      {9, 0, 10, "Expand Photo/Imaging channel: too few cycles defined."},
      {8, 3, 10, "Expand Photo/Imaging channel: too few segments per cycles defined."},
      {9, 3, 9, "Expand Photo/Imaging channel: too few segments in stimulus"},
  };
  for (const Row& r : rows) {
    PhotoChannel_Photometry ch = Channel(CameraTrigger_StimFlags, r.segments, r.perCycle, r.cycles);
    std::string message;
    // One row per refusal: zero segments per cycle, zero cycles, eight per cycle where nine are
    // asked for, and nine segments where the layout needs ten.
    EXPECT_FALSE(ExpandChannel_Photometry(ch, 1, 9, message));
    EXPECT_EQ(message, r.message);
  }
  PhotoSequence_Photometry seq = Imaging(1, 2);
  // Erasing index 1 removes the wavelength channel and leaves only the camera channel.
  seq.channels.erase(seq.channels.begin() + 1);
  std::string message;
  EXPECT_FALSE(ExpandSequence_Photometry(seq, ImagingSetup(), message));
  EXPECT_EQ(message, "Expand Photo/Imaging channel: wavelength channel not found.");
  ExpandSetup_Photometry noLight = ImagingSetup();
  noLight.imagingDevice = 5;
  // With imaging device 5 the missing wavelength channel is accepted.
  EXPECT_TRUE(ExpandSequence_Photometry(seq, noLight, message)) << message;
}

}  // namespace
