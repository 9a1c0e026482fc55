/*
 * Tests the chirp waveforms and the spectroscopy chirp template against a Python reference script
 * whose printed values are read back line by line. Channel builds a constant segment followed by
 * one chirp segment in a TestPool_Stim. MakeChirpTemplate_Chirp fills a buffer from the chirp's
 * start and may write a pre-chirp backwards into the room in front of it, returning that
 * pre-chirp's length. Notebook output is captured so alerts can be checked, and
 * ReleaseTemplate_Chirp runs before and after each test. The last test runs the stimulus generator
 * through the template hook and compares its DAC values.
 */
#include "measure/ChirpTemplate.h"

#include "base/TermIO.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "stimulus/StimGen.h"
#include "stimulus/tests/StimTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the reference script with the given arguments and parses one double per output line. If the
// pipe cannot be opened the result is empty, which the callers' size checks reject. A line that
// does not parse adds 0.0, since from_chars then leaves v as it was.
std::vector<double> Reference(const std::string& arguments) {
  const std::string command =
      "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/measure/tests/chirp_template_reference.py " + arguments;
  std::vector<double> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char line[128];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    double v = 0.0;
    std::from_chars(line, line + std::strlen(line), v);
    out.push_back(v);
  }
  pclose(pipe);
  return out;
}

// Collects the notebook text routed here by the hooks installed in SetUp; it is cleared at the
// start of each test.
std::string notebook;
void NoteText(StrRef text) { notebook += std::string(text.view()); }
void NoteLine() { notebook += '\n'; }

class ChirpTemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notebook.clear();
    InstallNotebookHooks_TermIO({NoteLine, NoteText, nullptr, nullptr, nullptr});
    // Released first as well, so that a template left by an earlier test cannot serve this one.
    ReleaseTemplate_Chirp();
  }
  void TearDown() override {
    ReleaseTemplate_Chirp();
    InstallNotebookHooks_TermIO({});
  }

  // Builds in the fixture's own pool; the static form takes a pool, so a test can make a fresh one
  // per case.
  StimChannelRecord& Channel(ChirpMode mode, int32_t before, int32_t points) {
    return Channel(pool, mode, before, points);
  }
  // A constant segment of `before` samples, then one chirp segment of `points`.
  static StimChannelRecord& Channel(TestPool_Stim& pool, ChirpMode mode, int32_t before, int32_t points,
                                    double dt = 1e-5) {
    // dt defaults to 1e-5, matching the durations the tests pass, such as 128e-5 for 128 points.
    pool.AddSequence("chirp", dt);
    StimChannelRecord& c = pool.AddChannel(pool.Sequence(1));
    c.chirpMode = static_cast<uint8_t>(mode);
    c.chirpAmplitude = 0.01;
    pool.AddSegment(pool.Channel(1, 1), 0.0, before * dt);
    pool.AddSegment(pool.Channel(1, 1), 0.0, points * dt, SegmentClass::Chirp);
    return c;
  }

  TestPool_Stim pool;
};

TEST_F(ChirpTemplateTest, SweepsEqualTheirSynthesisSampleBySample) {
  struct Case {
    ChirpMode mode;
    double f1, f2;
    int32_t points;
  };
  const double dt = 1e-5;
  // The cases cover rising and falling linear sweeps, exponential sweeps in both directions, and a
  // constant 50 Hz sweep.
  for (const Case& c : {Case{ChirpMode::Linear, 10.0, 1000.0, 1000}, Case{ChirpMode::Linear, 1000.0, 10.0, 1000},
                        Case{ChirpMode::Exponential, 10.0, 1000.0, 2000},
                        // So short that its rate per second overflows a double.
                        Case{ChirpMode::Exponential, 5000.0, 20.0, 777}, Case{ChirpMode::Linear, 50.0, 50.0, 300}}) {
    SCOPED_TRACE(std::to_string(c.f1) + " -> " + std::to_string(c.f2));
    const double duration = c.points * dt;
    std::vector<float> v(static_cast<std::size_t>(c.points));
    SweepChirp_Chirp(c.mode, c.f1, c.f2, duration, dt, v.data(), c.points);
    char args[160];
    // %.17g prints each double with enough digits for the script to recover the same value.
    std::snprintf(args, sizeof args, "sweep %d %.17g %.17g %.17g %.17g %d", static_cast<int>(c.mode), c.f1, c.f2,
                  duration, dt, c.points);
    const std::vector<double> ref = Reference(args);
    ASSERT_EQ(ref.size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_NEAR(v[i], ref[i], 2.5e-7) << "sample " << i;
  }
}

TEST_F(ChirpTemplateTest, AFallingChirpIsTheRisingOneFromItsEnd) {
  const int32_t n = 1000;
  const double dt = 1e-5;
  std::vector<float> rising(n + 1), falling(n);
  // The rising chirp gets one extra sample so that index n, at time T, exists for the comparison.
  SweepChirp_Chirp(ChirpMode::Linear, 10.0, 1000.0, n * dt, dt, rising.data(), n + 1);
  SweepChirp_Chirp(ChirpMode::Linear, 1000.0, 10.0, n * dt, dt, falling.data(), n);
  // Sample i is the rising chirp at T - i dt: the last is its sample 1, not 0.
  for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(falling[i], rising[n - i], 1e-5) << i;
  // The falling chirp's last sample is the rising one's sample 1, so it must differ from sample 0.
  EXPECT_NE(falling[n - 1], rising[0]);
}

TEST_F(ChirpTemplateTest, TheSpectroscopyTemplateAndItsPreChirpEqualTheirSynthesis) {
  struct Case {
    int32_t points;
    int32_t before;  // samples of the preceding constant segment
    int32_t expectedPre;
  };
  // The pre-chirp ends at the preceding segment's length, at the template's
  // length however long that segment, or right after a value below 0.003.
  for (const Case& c : {Case{128, 5, 5}, Case{128, 400, -1}, Case{1024, 2048, -1}}) {
    SCOPED_TRACE(std::to_string(c.points) + " after " + std::to_string(c.before));
    TestPool_Stim pool;
    StimChannelRecord& ch = Channel(pool, ChirpMode::Spectroscopy, c.before, c.points);
    ch.extByte1 = 1;
    // Filled with 99 so that samples left untouched in front of the pre-chirp can be told apart.
    std::vector<float> v(static_cast<std::size_t>(c.before + c.points), 99.0F);
    float* chirp = v.data() + c.before;
    // The returned length counts the samples written before chirp in reverse order: chirp[-1 - j]
    // is pre-chirp sample j.
    const int64_t pre = MakeChirpTemplate_Chirp(pool.Sequence(1), pool.Channel(1, 1), Child_Stim(pool.Channel(1, 1), 2),
                                                1, c.points * 1e-5, chirp, c.points, c.before);
    // The script is given the room available, the smaller of the constant segment and the
    // template, and prints the template followed by the pre-chirp.
    const std::vector<double> ref = Reference("spectro " + std::to_string(c.points) + " " +
                                              std::to_string(std::min(c.before, c.points)));
    // The output therefore has points + pre values; with 128 points after 5 samples, the pre-chirp
    // fills all 5 and the total is 133.
    ASSERT_EQ(static_cast<int64_t>(ref.size()), c.points + pre);
    if (c.expectedPre >= 0) {
      EXPECT_EQ(pre, c.expectedPre);
    }
    EXPECT_LE(pre, c.points);
    for (int32_t i = 0; i < c.points; ++i) ASSERT_NEAR(chirp[i], ref[static_cast<std::size_t>(i)], 2e-6) << i;
    for (int64_t j = 0; j < pre; ++j)
      ASSERT_NEAR(chirp[-1 - j], ref[static_cast<std::size_t>(c.points + j)], 2e-6) << "pre " << j;
    // Nothing in front of the pre-chirp is touched.
    for (int64_t j = 0; j < c.before - pre; ++j) ASSERT_EQ(v[static_cast<std::size_t>(j)], 99.0F) << j;
    // Only when the pre-chirp stopped before using all the room must its earliest sample,
    // chirp[-pre], be below 0.003.
    if (pre < std::min(c.before, c.points)) {
      EXPECT_LT(chirp[-pre], 0.003F);
    }
  }
}

TEST_F(ChirpTemplateTest, NoPreChirpWithoutAPrecedingConstantSegmentOrRoom) {
  StimChannelRecord& ch = Channel(ChirpMode::Spectroscopy, 64, 128);
  ch.extByte1 = 1;
  std::vector<float> v(192, 99.0F);
  TreeNode chan = pool.Channel(1, 1);
  // No room in front: nothing is written there.
  EXPECT_EQ(MakeChirpTemplate_Chirp(pool.Sequence(1), chan, Child_Stim(chan, 2), 1, 128e-5, v.data() + 64, 128, 0), 0);
  // With room 64 but the preceding segment turned into a ramp, no pre-chirp is made either.
  AsSegment_Stim(Child_Stim(chan, 1))->segClass = static_cast<uint8_t>(SegmentClass::Ramp);
  EXPECT_EQ(MakeChirpTemplate_Chirp(pool.Sequence(1), chan, Child_Stim(chan, 2), 1, 128e-5, v.data() + 64, 128, 64), 0);
  for (int32_t j = 0; j < 64; ++j) ASSERT_EQ(v[static_cast<std::size_t>(j)], 99.0F);
}

TEST_F(ChirpTemplateTest, ATemplateThatCannotBeMadeIsSilentWithItsAlert) {
  Channel(ChirpMode::Spectroscopy, 8, 100);
  std::vector<float> v(100, 5.0F);
  TreeNode chan = pool.Channel(1, 1);
  // The failed template returns 0 and zeroes the whole output, overwriting the 5s, besides writing
  // the alert.
  EXPECT_EQ(MakeChirpTemplate_Chirp(pool.Sequence(1), chan, Child_Stim(chan, 2), 1, 1e-3, v.data(), 100, 0), 0);
  for (float x : v) ASSERT_EQ(x, 0.0F);
  EXPECT_NE(notebook.find("Chirp: creating FFT template failed."), std::string::npos);
}

TEST_F(ChirpTemplateTest, AModeAboveTwoIsLinear) {
  StimChannelRecord c{};
  c.chirpMode = 7;
  // The mode is normalized in the record too: the field is rewritten to 0.
  EXPECT_EQ(CheckChirpMode_Chirp(c), ChirpMode::Linear);
  EXPECT_EQ(c.chirpMode, 0);
}

// The generator plays the level plus the amplitude times the chirp, its
// pre-chirp over the end of the constant segment before it.
TEST_F(ChirpTemplateTest, TheGeneratorPlaysTheChirpAndItsPreChirp) {
  InitModule_StimGen();
  // No trailing points, so the expected total is just 5 constant plus 128 chirp samples.
  AfterStimPoints_StimGen = 0;
  State_StimBase.maxStimPoints = 100000;
  State_StimBase.maxStimTraces = 5;
  // Every channel converts at 3200 units per volt with holding 0 and scale 1, so each expected DAC
  // value is round(3200 × volts).
  for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) DacUnitsPerVolt_JVTBase[i] = 3200.0;
  for (DigitizerChannel& d : IO_Digitizer.da) {
    d.holding = 0.0;
    d.scale = 1.0;
  }
  for (DacChannelRecord& d : Settings_Setup.DacTheo) d.mode = 0;
  Hooks_StimGen hooks{};
  // The generator calls MakeChirpTemplate_Chirp through this hook, so the template made below for
  // comparison is the one it plays.
  hooks.chirpTemplate = MakeChirpTemplate_Chirp;
  InstallHooks_StimGen(hooks);
  StimChannelRecord& ch = Channel(ChirpMode::Spectroscopy, 5, 128);
  ch.extByte1 = 1;
  ch.chirpAmplitude = 2.0;
  // The chirp segment's level is 1 V, after a constant segment at 0.
  AsSegment_Stim(Child_Stim(pool.Channel(1, 1), 2))->voltage = 1.0;
  int32_t total = 0, leak = 0;
  ASSERT_TRUE(Stimulus_StimGen(pool.Sequence(1), 1, total, leak, 0, 0, true));
  ASSERT_EQ(total, 133);
  std::vector<float> unit(133, 0.0F);
  // Built into position 5 of a 133-sample buffer, so index j lines up with DAC sample j, pre-chirp
  // included.
  const int64_t pre = MakeChirpTemplate_Chirp(pool.Sequence(1), pool.Channel(1, 1),
                                              Child_Stim(pool.Channel(1, 1), 2), 1, 128e-5, unit.data() + 5, 128, 5);
  ASSERT_EQ(pre, 5);
  const int16_t* da = SlotTable_StimGen[0].main;
  for (int32_t j = 0; j < 133; ++j) {
    // Since the pre-chirp fills all 5 constant samples, no sample stays at 0: from j = 0, each is
    // round(3200 × (1 + 2u)) for template value u, within one unit.
    const double level = j < 5 - pre ? 0.0 : 1.0;
    ASSERT_NEAR(da[j], std::round(3200.0 * (level + 2.0 * unit[static_cast<std::size_t>(j)])), 1.0) << j;
  }
  // The hooks and the generator state are reset so that later tests do not play through this hook.
  InstallHooks_StimGen(Hooks_StimGen{});
  Shutdown_StimGen();
}

}  // namespace
