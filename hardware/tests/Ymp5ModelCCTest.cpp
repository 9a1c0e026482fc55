// The emulated board's current-clamp circuits through its registers: the CC
// gain the registers choose on the current monitor, and the tracking
// integrator that moves the V-monitor with its time constant, each interval
// with the settings written before it.
#include "hardware/Ymp5ModelEmu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/tests/Ymp5ModelProbe.h"

namespace {

constexpr int64_t kSecond = 1'000'000'000;

class Ymp5ModelCC : public testing::Test {
 protected:
  void SetUp() override {
    Reset_Ymp5BoardEmu(rack_, 1, true);
    Seed_Ymp5ModelEmu(model_, 3);
    Set(46, 1);
    Set(33, 8);  // current clamp
    // The gain trim at its power-on value: at 0 the monitor's gain, and the
    // probe noise it carries, would be thousands of times their size.
    rack_.mirror[0][19] = 1024;
  }
  void Set(int32_t reg, uint16_t value) { SetRegister_Ymp5ModelProbe(rack_, 0, reg, value); }
  // Writes the register at timeNs as the command port would.
  void SetAt(int32_t reg, uint16_t value, int64_t timeNs) {
    Set(reg, value);
    FollowCC_Ymp5ModelEmu(model_, rack_, timeNs);
  }
  // The tracking DAC (a 12-bit converter) set directly.
  void HoldAt(uint16_t dac, int64_t timeNs) {
    rack_.mirror[0][14] = dac;
    FollowCC_Ymp5ModelEmu(model_, rack_, timeNs);
  }
  double Potential() const { return model_.ccLive.potential[0]; }

  Ymp5BoardEmu rack_;
  Ymp5ModelEmu model_;
};

TEST_F(Ymp5ModelCC, TheRegistersChooseTheCCGainOnTheCurrentMonitor) {
  Set(41, 14);
  struct Case {
    uint16_t reg24, reg40;
    int32_t gain;
  };
  // Register 24 bit 0 clear is the higher CC range; register 40 bits 2 and 3
  // clear is the probe's low range.
  const Case cases[] = {{1, 4, 0}, {0, 4, 1}, {1, 0, 2}, {0, 0, 3}, {0, 12, 1}};
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  for (const Case& c : cases) {
    Set(24, c.reg24);
    Set(40, c.reg40);
    EXPECT_EQ(CCGainIndex_Ymp5ModelEmu(rack_.mirror[0]), c.gain);
    const double gain = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus));
    EXPECT_NEAR(gain, t.cc.gain[c.gain] * t.imonGain * MuxGain_Ymp5ModelEmu(model_, 0, 14), 2e-3) << c.gain;
  }
  EXPECT_NE(t.cc.gain[0], t.cc.gain[1]);
  // In voltage clamp the stimulus reaches the monitor only through a
  // circuit on the probe, and there is none.
  Set(33, 0);
  EXPECT_EQ(MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus).gain, 0);
}

TEST_F(Ymp5ModelCC, TheTrackingIntegratorFollowsItsTimeConstant) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  struct Case {
    uint16_t code;
    int32_t step;
    double nominal;
  };
  const Case cases[] = {{14, 1, 1}, {12, 2, 3}, {8, 3, 10}, {13, 4, 30}, {9, 5, 100}};
  int64_t now = kSecond;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_NEAR(t.cc.trackTau[c.step], c.nominal, 0.05 * c.nominal + 1e-12);
    SetAt(25, 0, now);
    HoldAt(2047, now);
    SetAt(33, 0, now);  // voltage clamp holds the membrane at 0
    SetAt(33, 8, now + 1);
    SetAt(25, c.code, now + 2);
    HoldAt(1047, now + 2);  // 0.1 V
    const double tau = t.cc.trackTau[c.step];
    now += 2 + static_cast<int64_t>(tau * kSecond);
    FollowCC_Ymp5ModelEmu(model_, rack_, now);
    EXPECT_NEAR(Potential(), 0.1 * (1 - std::exp(-1.0)), 1e-6);
    // The loop opened: the potential stays.
    SetAt(25, 0, now);
    now += 10 * kSecond;
    FollowCC_Ymp5ModelEmu(model_, rack_, now);
    EXPECT_NEAR(Potential(), 0.1 * (1 - std::exp(-1.0)), 1e-6);
  }
}

TEST_F(Ymp5ModelCC, ASettingTakesEffectWhenWrittenNotWhenRead) {
  // Tracking to 0.1 V for a second, then back to 0 V for two seconds, read
  // only at the end.
  const double tau = Truth_Ymp5ModelEmu(model_, 0).cc.trackTau[1];
  SetAt(25, 14, 0);
  HoldAt(1047, 0);
  HoldAt(2047, kSecond);
  FollowCC_Ymp5ModelEmu(model_, rack_, 3 * kSecond);
  EXPECT_NEAR(Potential(), 0.1 * (1 - std::exp(-1 / tau)) * std::exp(-2 / tau), 1e-6);
}

TEST_F(Ymp5ModelCC, TheVMonitorChannelShowsThePotentialAndTheDeadIntegratorNone) {
  Set(41, 10);
  Set(45, 4);  // the slow mux path: its section passes a slow potential unchanged
  for (const bool dead : {false, true}) {
    SCOPED_TRACE(dead);
    model_.faults = FaultBit_Ymp5ModelEmu(dead ? Ymp5FaultEmu::DeadCCTracking : Ymp5FaultEmu::None);
    model_.ccLive = {};
    SetAt(25, 14, kSecond);
    HoldAt(1047, kSecond);
    const double start = CCTrackOnMux_Ymp5ModelEmu(model_, rack_, kSecond);
    const double later = CCTrackOnMux_Ymp5ModelEmu(model_, rack_, 30 * kSecond);
    const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
    EXPECT_NEAR(start, 0, 1e-9);
    EXPECT_NEAR(later, dead ? 0.0 : 0.1 * t.vmonGain * MuxGain_Ymp5ModelEmu(model_, 0, 10), 1e-6);
  }
  Set(41, 14);
  EXPECT_EQ(CCTrackOnMux_Ymp5ModelEmu(model_, rack_, 40 * kSecond), 0);
}

// The first CC amplifier drives the open probe input with the stimulus's
// current from the moment it comes on, each CC range with its own null and
// slew, up to its rails; switched off, the voltage clamp takes the input back
// to 0. Meanwhile channel 10 shows the input, not the stimulus, which it
// shows inverted in voltage clamp.
TEST_F(Ymp5ModelCC, TheFirstCCAmplifierDrivesTheProbeInputFromItsNull) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  Set(33, 2);  // voltage clamp
  Set(41, 10);
  EXPECT_LT(DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus)), -0.9);
  struct Case {
    uint16_t reg24;
    int32_t range;
    double fromNull;  // stimulus volts above the range's null
  };
  const Case cases[] = {{1, 0, 0.004}, {1, 0, -0.002}, {0, 1, 0.0005}, {1, 0, 1.0}};
  int64_t now = kSecond;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromNull);
    Set(24, c.reg24);
    const auto r = static_cast<size_t>(c.range);
    StimulusCC_Ymp5ModelEmu(model_, rack_, 0, t.cc.oldNull[r] + c.fromNull, now);
    SetAt(32, 0x0C, now);
    EXPECT_EQ(OldCCRange_Ymp5ModelEmu(rack_.mirror[0]), c.range);
    EXPECT_EQ(MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus).gain, 0);
    now += kSecond / 10;
    const double onMux = CCTrackOnMux_Ymp5ModelEmu(model_, rack_, now);
    const double expected =
        std::clamp(-t.cc.oldSlew[r] * c.fromNull * 0.1, -kOldCCRail_Ymp5ModelEmu, kOldCCRail_Ymp5ModelEmu);
    EXPECT_NEAR(onMux, expected * t.vmonGain * MuxGain_Ymp5ModelEmu(model_, 0, 10), 1e-9);
    SetAt(32, 0, now);
    now += kSecond / 10;
    EXPECT_EQ(CCTrackOnMux_Ymp5ModelEmu(model_, rack_, now), 0);
  }
  // Current clamp is another circuit.
  Set(32, 0x0C);
  Set(33, 8);
  EXPECT_EQ(OldCCRange_Ymp5ModelEmu(rack_.mirror[0]), -1);
  // The ranges' slews differ by the tenfold current per volt.
  EXPECT_NEAR(t.cc.oldSlew[1] / t.cc.oldSlew[0], 10, 0.6);
}

// A newer board arms current clamp with register 24 bit 3 and the
// activation (register 32 bit 3) while register 33 still holds voltage
// clamp: the V-monitor shows no stimulus, and no first CC amplifier drives
// the probe input, whichever CC range register 24 bit 0 names. Without bit 3
// of register 24 the same activation is the older boards' first amplifier.
TEST_F(Ymp5ModelCC, ANewerBoardArmedForCurrentClampKeepsTheStimulusOffTheVMonitor) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  Set(33, 2);
  Set(41, 10);
  struct Case {
    uint16_t reg24;
    uint16_t reg32;
    int32_t oldRange;
    bool armed;
  };
  const Case cases[] = {{0x8, 0x4, -1, false}, {0x8, 0xC, -1, true}, {0x9, 0xC, -1, true}, {0x1, 0xC, 0, false},
                        {0x0, 0xC, 1, false}};
  int64_t now = kSecond;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reg24 * 16 + c.reg32);
    StimulusCC_Ymp5ModelEmu(model_, rack_, 0, t.cc.oldNull[0] + 1.0, now);
    Set(24, c.reg24);
    SetAt(32, c.reg32, now);
    EXPECT_EQ(CCArmed_Ymp5ModelEmu(rack_.mirror[0]), c.armed);
    EXPECT_EQ(OldCCRange_Ymp5ModelEmu(rack_.mirror[0]), c.oldRange);
    const double gain = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus));
    if (c.oldRange < 0) {
      // Armed, nothing but the board's leakage; else the voltage clamp's
      // inverted command.
      EXPECT_NEAR(gain, c.armed ? 0.0 : -1.0, c.armed ? 1e-4 : 0.1);
      now += kSecond / 10;
      EXPECT_EQ(CCTrackOnMux_Ymp5ModelEmu(model_, rack_, now), 0);
    } else {
      EXPECT_NEAR(gain, 0, 1e-4);
      now += kSecond / 10;
      EXPECT_LT(CCTrackOnMux_Ymp5ModelEmu(model_, rack_, now), -0.5);
    }
    SetAt(32, 0, now);
    now += kSecond / 10;
  }
}

// In current clamp, register 24 bit 1 hands the CC path from the stimulus
// to the external CC stimulus input, the test input's jack: the current
// monitor then shows the jack's volts through the CC gain and none of the
// stimulus, whichever CC range bit 0 names.
TEST_F(Ymp5ModelCC, TheExternalCCStimulusTakesTheTestInputsJackInPlaceOfTheStimulus) {
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model_, 0);
  Set(33, 8);
  Set(41, 14);
  int64_t now = kSecond;
  for (const uint16_t reg24 : {0x0, 0x1, 0x2, 0x3}) {
    SCOPED_TRACE(reg24);
    Set(24, reg24);
    const bool external = (reg24 & 2) != 0;
    EXPECT_EQ(CCExternalStimulus_Ymp5ModelEmu(rack_.mirror[0]), external);
    const double cc = t.imonGain * CCStimulusGain_Ymp5ModelEmu(t.cc, rack_.mirror[0]) * MuxGain_Ymp5ModelEmu(model_, 0, 14);
    const double stimulus = DcGain_Ymp5ModelProbe(model_, MuxPath_Ymp5ModelEmu(model_, rack_, Ymp5SourceEmu::Stimulus));
    EXPECT_NEAR(stimulus, external ? 0.0 : cc, 1e-3);
    Jacks_Ymp5ModelEmu(model_, rack_, 0, 2.0, 0, now);
    now += kSecond / 10;
    EXPECT_NEAR(ExternalOnMux_Ymp5ModelEmu(model_, rack_, now), external ? 2.0 * cc : 0.0, 1e-6);
    Jacks_Ymp5ModelEmu(model_, rack_, 0, 0, 0, now);
  }
}

}  // namespace
