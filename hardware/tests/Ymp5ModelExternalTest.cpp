// The emulated board's front inputs through its registers: the test input's
// integrator on multiplexer channel 4 and the stimulus jack on channel 11.
#include "hardware/Ymp5ModelEmu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/tests/Ymp5ModelProbe.h"

namespace {

constexpr int64_t kMs = 1'000'000;

class Ymp5ModelExternal : public testing::Test {
 protected:
  void SetUp() override {
    Reset_Ymp5BoardEmu(rack_, 1, true);
    Seed_Ymp5ModelEmu(model_, 4);
    Set(46, 1);
  }
  void Set(int32_t reg, uint16_t value) { SetRegister_Ymp5ModelProbe(rack_, 0, reg, value); }
  void SetAt(int32_t reg, uint16_t value, int64_t timeNs) {
    Set(reg, value);
    FollowExternal_Ymp5ModelEmu(model_, rack_, timeNs);
  }
  double Mux(int64_t timeNs) { return ExternalOnMux_Ymp5ModelEmu(model_, rack_, timeNs); }

  Ymp5BoardEmu rack_;
  Ymp5ModelEmu model_;
};

// The test input charges the integrator only with both switches on: at its
// rate per volt, leaking back with its corner, and reset when a switch opens.
TEST_F(Ymp5ModelExternal, TheTestInputChargesTheIntegratorWhileItsSwitchesAreOn) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  const double mux = MuxGain_Ymp5ModelEmu(model_, 0, 4);
  Set(41, 4);
  Jacks_Ymp5ModelEmu(model_, rack_, 0, 0.1, 0, 0);
  struct Case {
    uint16_t reg45, reg42;
    bool charges;
  };
  const Case cases[] = {{1, 4, true}, {0, 4, false}, {1, 0, false}, {1, 12, true}};
  int64_t now = kMs;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reg45 << " " << c.reg42);
    SetAt(45, c.reg45, now);
    SetAt(42, c.reg42, now);
    EXPECT_EQ(TestInputIntegrating_Ymp5ModelEmu(rack_.mirror[0]), c.charges);
    now += 10 * kMs;
    const double w = 2 * std::numbers::pi * kTestInputCorner_Ymp5ModelEmu;
    const double expected = c.charges ? t.external.testInputRate * 0.1 / w * (1 - std::exp(-w * 0.01)) : 0.0;
    EXPECT_NEAR(Mux(now), expected * mux, 1e-9);
    // Reset before the next case.
    SetAt(45, 0, now);
  }
  EXPECT_NEAR(t.external.testInputRate, 100, 3);
  // A jack holding 10 V runs into the rails.
  SetAt(45, 1, now);
  SetAt(42, 4, now);
  Jacks_Ymp5ModelEmu(model_, rack_, 0, 10, 0, now);
  EXPECT_NEAR(Mux(now + 1000 * kMs), kTestInputRail_Ymp5ModelEmu * mux, 1e-9);
}

TEST_F(Ymp5ModelExternal, ChannelElevenShowsTheStimulusJackAndOtherChannelsNothing) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  Jacks_Ymp5ModelEmu(model_, rack_, 0, 0, 2.0, 0);
  Set(41, 11);
  EXPECT_NEAR(Mux(kMs), 2.0 * t.external.stimInputGain * MuxGain_Ymp5ModelEmu(model_, 0, 11), 1e-12);
  Set(39, 2);  // x64
  EXPECT_NEAR(Mux(kMs), 2.0 * t.external.stimInputGain * MuxGain_Ymp5ModelEmu(model_, 0, 11) * t.x64Gain, 1e-9);
  Set(39, 0);
  Set(41, 13);
  EXPECT_EQ(Mux(kMs), 0);
  // An open jack reads nothing.
  Set(41, 11);
  Jacks_Ymp5ModelEmu(model_, rack_, 0, 0, 0, 2 * kMs);
  EXPECT_EQ(Mux(2 * kMs), 0);
}

}  // namespace
