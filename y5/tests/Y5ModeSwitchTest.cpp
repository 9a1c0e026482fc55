// The register words of a clamp-mode switch prepared as a digital template:
// the board switches where the template's words are played, not while they
// are prepared, and a refused template leaves record, shadow and board alone.
#include "y5/tests/Y5Fixture.h"

#include "hardware/CommandPortEmu.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Y5ModeSwitch : public y5test::Y5Test {
 protected:
  // A board in voltage clamp whose rack mirrors the driver's shadow.
  void SetUp() override {
    Y5Test::SetUp();
    OpenPort();
    BoardVersion_Y5Base = 'T';
    HardwareVersion_Y5Base = 32766;
    CopyY5BaseFields_Y5Panel();
    GetDefaultState_Y5Panel();
    Reset_Ymp5BoardEmu(rack_, 1, true);
    SetY5BoardLatch_Y5Panel(0);
    InitHardware_Y5Set();
    SetMode_Y5Panel(1);
    Play(rack_);
    ASSERT_EQ(rack_.mirror[0], SwitchState_Y5Set);
  }

  // The template's samples played into the rack as the interface would put
  // them out; the sample index of each command's closing word.
  std::vector<int64_t> PlayTemplate(const std::vector<int16_t>& samples) {
    CommandPortEmu port;
    Reset_CommandPortEmu(port);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      Output_CommandPortEmu(port, static_cast<uint16_t>(samples[i]), static_cast<int64_t>(i));
    }
    std::vector<int64_t> closing;
    for (const CommandPortEntry& e : port.log) {
      if (!e.ympPort) continue;
      Command_Ymp5BoardEmu(rack_, e.command);
      closing.push_back(e.timeNs);
    }
    return closing;
  }

  Ymp5BoardEmu rack_;
  char error_[128] = {};
};

TEST_F(Y5ModeSwitch, TheCurrentClampTemplateSwitchesTheBoardAtItsIndex) {
  const Y5State before = State_Y5Types;
  std::vector<int16_t> samples(4000, 0);
  ASSERT_TRUE(MakeCCModeSwitchTemplate_Y5Panel(samples.data(), 2000, 4000, error_)) << error_;
  EXPECT_TRUE(Words().empty()) << "preparing switches nothing";
  EXPECT_EQ(State_Y5Types.Mode, 1);
  EXPECT_EQ(State_Y5Types.Filter1, before.Filter1);
  EXPECT_EQ(State_Y5Types.CSlowRange, before.CSlowRange);
  const std::vector<int64_t> closing = PlayTemplate(samples);
  ASSERT_FALSE(closing.empty());
  // The last word (the Rs value) is the reference: the board takes it on
  // the switch index, and the idle word follows.
  EXPECT_EQ(closing.back(), 2000);
  EXPECT_EQ(static_cast<uint16_t>(samples[2003]), static_cast<uint16_t>(samples[0]));
  EXPECT_EQ(static_cast<uint16_t>(samples[3999]), static_cast<uint16_t>(samples[0]));
  EXPECT_EQ(rack_.mirror[0], SwitchState_Y5Set) << "the board holds what the shadow expects after the switch";
  EXPECT_EQ(rack_.mirror[0][33] & 8, 8) << "current clamp latched";
}

TEST_F(Y5ModeSwitch, TheVoltageClampTemplateTakesItsReferenceAtTheScaleWrite) {
  SetMode_Y5Panel(2);
  SetCCGain_Y5Panel(1);
  Play(rack_);
  ASSERT_EQ(State_Y5Types.Mode, 2);
  std::vector<int16_t> samples(4000, 0);
  ASSERT_TRUE(MakeVCModeSwitchTemplate_Y5Panel(samples.data(), 100, 4000, error_)) << error_;
  EXPECT_TRUE(Words().empty());
  EXPECT_EQ(State_Y5Types.Mode, 2);
  const std::vector<int64_t> closing = PlayTemplate(samples);
  // Rs off, the current-clamp scale and the stimulus scale's words come
  // before the reference: the board takes the scale's last word on the index.
  ASSERT_GT(closing.size(), 3u);
  EXPECT_NE(std::find(closing.begin(), closing.end(), 100), closing.end());
  EXPECT_EQ(rack_.mirror[0], SwitchState_Y5Set);
  EXPECT_EQ(rack_.mirror[0][33] & 2, 2) << "voltage clamp latched";
}

TEST_F(Y5ModeSwitch, ARefusedTemplateLeavesRecordShadowAndBoardAlone) {
  struct Case {
    const char* name;
    bool toCC;
    int32_t switchIndex, length;
    void (*prepare)();
    const char* error;
  };
  const Case cases[] = {
      {"VC template in voltage clamp", false, 2000, 4000, [] {}, "Starting mode must be CC-mode."},
      {"CC template in current clamp", true, 2000, 4000, [] { SetMode_Y5Panel(2); },
       "Starting mode must be VC-mode."},
      {"high gain range", true, 2000, 4000, [] { SetRange_Y5Panel(2); }, "Gain range must be medium."},
      {"CC gain 10 pA/mV", true, 2000, 4000, [] { State_Y5Types.CCGain = 2; },
       "CC-gain must be 0.1pA/mV or 1.0pA/mV."},
      {"leak compensation", true, 2000, 4000, [] { State_Y5Types.GLeak = 1e-9; }, "Leak Comp. must be off."},
      {"LFVC", true, 2000, 4000, [] { State_Y5Types.CCTrackTau = 2; }, "LFVC must be off."},
      {"index before the reference", true, 0, 4000, [] {}, "Switch offset too small."},
      {"template too short", true, 2000, 2002, [] {}, "Stimulus too long."},
  };
  for (const Case& c : cases) {
    SetUp();
    c.prepare();
    Play(rack_);
    const Y5State before = State_Y5Types;
    const Y5SwitchState shadow = SwitchState_Y5Set;
    std::vector<int16_t> samples(static_cast<std::size_t>(c.length), 7);
    const bool made = c.toCC ? MakeCCModeSwitchTemplate_Y5Panel(samples.data(), c.switchIndex, c.length, error_)
                             : MakeVCModeSwitchTemplate_Y5Panel(samples.data(), c.switchIndex, c.length, error_);
    EXPECT_FALSE(made) << c.name;
    EXPECT_STREQ(error_, c.error) << c.name;
    EXPECT_EQ(samples.front(), 7) << c.name << ": the template is not written";
    EXPECT_EQ(SwitchState_Y5Set, shadow) << c.name;
    EXPECT_EQ(State_Y5Types.Mode, before.Mode) << c.name;
    EXPECT_EQ(State_Y5Types.Filter1, before.Filter1) << c.name;
    EXPECT_EQ(State_Y5Types.CSlowRange, before.CSlowRange) << c.name;
    EXPECT_EQ(State_Y5Types.RsOn, before.RsOn) << c.name;
    // A later flush sends nothing of the refused switch.
    Flush_Y5Panel();
    Play(rack_);
    EXPECT_EQ(rack_.mirror[0], SwitchState_Y5Set) << c.name;
    TearDown();
  }
}

}  // namespace
