/*
 * Tests for checking and setting photometry channels. The helpers build a sequence whose channel 0
 * is a DA source flagged for wavelength output, with one segment per given duration, followed by
 * input channels carrying a photo kind. The tests then call CheckPhotoChannel_Photometry,
 * SetPhotoChannel_Photometry or ValidStimChannel_Photometry on it and inspect the derived record
 * fields, the exact refusal message, and whether a refusal left the sequence untouched.
 * Params_Photometry is a global, so each test starts from a TillCairn setup.
 */
#include "measure/PhotoChannels.h"
#include "measure/PhotoSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const PhotoConfig_Photometry kPhotometry{true, false, 1e-4};

// Builds the DA channel the checks search for: the wavelength flag, output kind 1 and DA channel
// 1, with zeroed segments carrying only the given durations. A perCycle of 0 leaves the photometry
// properties undefined, which CheckMessages expects to be refused.
PhotoChannel_Photometry Source(std::vector<double> durations, int32_t perCycle) {
  PhotoChannel_Photometry ch;
  ch.record.stimFlags = Wavelength_StimFlags;
  ch.record.stimOutputKind = 1;
  ch.record.dacChannel = 1;
  ch.cycle.segmentsPerCycle = perCycle;
  for (double d : durations) {
    StimSegmentRecord s{};
    s.duration = d;
    ch.segments.push_back(s);
  }
  return ch;
}

// An analog input with the given photo kind; kind 0 is an input that SettingUpAChannel later
// assigns a kind.
PhotoChannel_Photometry Input(int32_t kind) {
  PhotoChannel_Photometry ch;
  ch.record.adcInputKind = 1;
  ch.record.photoKind = kind;
  return ch;
}

// The source always sits at index 0, so the input at position n of kinds is channel n + 1, which
// is the index the tests pass to the check.
PhotoSequence_Photometry Sequence(std::vector<int32_t> kinds, PhotoChannel_Photometry source) {
  PhotoSequence_Photometry seq;
  seq.channels.push_back(source);
  for (int32_t k : kinds) seq.channels.push_back(Input(k));
  return seq;
}

// Compares channel count, the raw record bytes and the two cycle fields only; segments are not
// compared, so a refusal that touched only segments would pass.
bool Same(const PhotoSequence_Photometry& a, const PhotoSequence_Photometry& b) {
  if (a.channels.size() != b.channels.size()) return false;
  for (size_t i = 0; i < a.channels.size(); ++i) {
    const PhotoChannel_Photometry &x = a.channels[i], &y = b.channels[i];
    if (std::memcmp(&x.record, &y.record, sizeof x.record) != 0) return false;
    if (x.cycle.segmentsPerCycle != y.cycle.segmentsPerCycle || x.cycle.adapt != y.cycle.adapt) return false;
  }
  return true;
}

class PhotoChannelsTest : public ::testing::Test {
 protected:
  // Each test gets a fresh TillCairn setup, because LightSourceOutputIsCorrectedOnce switches the
  // global to DG4.
  void SetUp() override { InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, false); }
};

TEST_F(PhotoChannelsTest, WavelengthChannelsAverageTheirSegmentWithoutTheDeadTime) {
  PhotoSequence_Photometry seq = Sequence({1, 2, 4}, Source({0.004, 0.006}, 2));
  std::string message;
  // Indices 1 to 3 are checked in order, so each wavelength channel is checked after the ones
  // before it.
  for (size_t i = 1; i <= 3; ++i) ASSERT_TRUE(CheckPhotoChannel_Photometry(seq, i, true, true, kPhotometry, message)) << message;
  const StimChannelRecord &w1 = seq.channels[1].record, &w2 = seq.channels[2].record, &ratio = seq.channels[3].record;
  EXPECT_EQ(w1.linkedChannel, 1);
  // The cycle is 0.004 + 0.006 = 0.010 s, and with the 1e-4 in kPhotometry that gives 100 points
  // per cycle.
  EXPECT_EQ(w1.compression, 100);  // one point per 10 ms cycle
  EXPECT_EQ(w1.compressionSkip, 80);
  EXPECT_EQ(w1.compressionOffset, -60);
  EXPECT_EQ(w2.compressionSkip, 60);
  EXPECT_EQ(w2.compressionOffset, 0);
  EXPECT_EQ(w2.adcChannel, Params_Photometry.Adc1Signal);
  EXPECT_EQ(w2.compressionFlags, 3);
  // The ratio input (kind 4) ends up with input kind 4 and no ADC channel of its own.
  EXPECT_EQ(ratio.adcInputKind, 4);
  EXPECT_EQ(ratio.adcChannel, 0);
}

TEST_F(PhotoChannelsTest, CheckMessages) {
  struct Row {
    std::vector<int32_t> kinds;
    PhotoChannel_Photometry source;
    size_t index;
    const char* message;
  };
  // Same source with its photometry flag cleared, so no DA channel qualifies.
  PhotoChannel_Photometry noFlag = Source({0.004, 0.006}, 2);
  noFlag.record.stimFlags = 0;
  const Row rows[] = {
      {{1, 4, 2}, Source({0.004, 0.006}, 2), 2, "Preceding \"Photo_W2\" channel not found!"},
      {{2, 1, 4}, Source({0.004, 0.006}, 2), 3, "\"Photo_W1\" channel must precede \"Photo_W2\"!"},
      {{1, 2, 3}, Source({0.004, 0.006}, 2), 3, "The stimulus has 2 segments but \"Photo_W3\" requires at least 3."},
      {{1, 2, 3}, noFlag, 3, "DA channel with activated \"use for Photometry\" not found!"},
      {{1, 2, 3}, Source({0.004, 0.006}, 0), 3, "Photometry Properties of the DA-channel are not defined!"},
      {{1, 2, 3}, Source({0.004, 0.006}, 3), 3, "Photometry: The stimulus has 2 segments but requires at least 3."},
  };
  for (const Row& r : rows) {
    PhotoSequence_Photometry seq = Sequence(r.kinds, r.source);
    std::string message;
    // Each row expects a refusal and the exact text. Row 1 checks a kind 4 before any W2. Row 2
    // puts W2 before W1. Row 3 has W3 against two segments. Rows 4 to 6 each spoil the source.
    EXPECT_FALSE(CheckPhotoChannel_Photometry(seq, r.index, true, true, kPhotometry, message));
    EXPECT_EQ(message, r.message);
  }
}

TEST_F(PhotoChannelsTest, SettingUpAChannel) {
  // The source's segmentsPerCycle is 0, so the first set must fill in the cycle defaults.
  PhotoSequence_Photometry seq = Sequence({0, 0, 0}, Source({0.004, 0.006}, 0));
  seq.channels[0].cycle.cycles = 7;
  std::string message;
  ASSERT_TRUE(SetPhotoChannel_Photometry(seq, 1, 1, kPhotometry, message)) << message;
  EXPECT_EQ(seq.channels[0].cycle.segmentsPerCycle, 2);  // never set before: defaults
  EXPECT_TRUE(seq.channels[0].cycle.adapt);

  // A second W1 is refused and the first stays.
  EXPECT_FALSE(SetPhotoChannel_Photometry(seq, 2, 1, kPhotometry, message));
  EXPECT_EQ(message, "Photometry: there is already a Photo Channel of this type!");
  EXPECT_EQ(seq.channels[1].record.photoKind, 1);
  EXPECT_EQ(seq.channels[2].record.photoKind, 0);

  // A refused W3 leaves the sequence as it was.
  const PhotoSequence_Photometry before = seq;
  // W3 needs three segments but the source has two, so the refusal must leave record and cycle
  // bytes as they were.
  EXPECT_FALSE(SetPhotoChannel_Photometry(seq, 3, 3, kPhotometry, message));
  EXPECT_TRUE(Same(seq, before));
}

TEST_F(PhotoChannelsTest, LightSourceOutputIsCorrectedOnce) {
  InitParams_Photometry(Params_Photometry, LightSourceDevice::DG4, false);
  PhotoChannel_Photometry ch = Source({0.004, 0.006}, 2);
  std::string message;
  // On a DG4 the first validation rewrites output kind 1 to 2 and reports it. A second call on the
  // corrected channel passes, so the correction happens once.
  EXPECT_FALSE(ValidStimChannel_Photometry(ch, message));
  EXPECT_EQ(message, "Photometry: Incorrect DA-channel!");
  EXPECT_EQ(ch.record.stimOutputKind, 2);
  EXPECT_TRUE(ValidStimChannel_Photometry(ch, message));
  ch.cycle.segmentsPerCycle = 3;
  // Three segments per cycle against two stimulus segments is refused with the counts in the text.
  EXPECT_FALSE(ValidStimChannel_Photometry(ch, message));
  EXPECT_EQ(message, "Photometry: The stimulus has 2 segments but requires at least 3.");
}

}  // namespace
