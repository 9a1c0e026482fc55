// The probe resistor switched inside a short stimulus: the templates' words
// and pulse at their samples, and the emulated board switched by the played
// stimulus with everything the switch borrowed given back.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Init.h"
#include "y5/Y5SwitchRange.h"

#include "hardware/CommandPortEmu.h"
#include "interface/JVTState.h"

#include <algorithm>
#include <vector>

namespace {

// Each test calls StartBoard itself, so a board is attached only where a test asks for it.
class Y5SwitchRange : public y5test::Y5Test {
 protected:
  // A KYV3200 with one YMP16 board whose mirror holds the driver's shadow.
  void StartBoard() {
    ASSERT_TRUE(Init(InterfaceType::Kyv3200));
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, true, FrameworkInput_JVT(7), dacs));
    InitAllModules_Y5Init();
    ASSERT_TRUE(InitInterface_Y5Init(3, 2));
    // The board and hardware versions are set by hand before the panel copies the base fields, so
    // the loaded state is built from these values.
    BoardVersion_Y5Base = 'S';
    HardwareVersion_Y5Base = 16382;
    CopyY5BaseFields_Y5Panel();
    LoadTheState_Y5Panel();
    FlushCache_VexaBoards();
    // The start counts only if the emulated board's first mirror equals the driver's shadow after
    // the flush; both tests take this agreement as their baseline.
    ASSERT_EQ(Ymp5Rack_JvtEmu(device_).mirror[0], SwitchState_Y5Set);
  }
};

TEST_F(Y5SwitchRange, TheTemplatesPutTheirWordsAndPulseAtTheirSamples) {
  StartBoard();
  Scale_Y5Scale.Range[0].ProbeResistor = 1;
  // The spans below cover samples 0 to 2019, so they assume 2020 switch points.
  std::vector<uint16_t> digital(kSwitchPoints_Y5SwitchRange);
  std::vector<int16_t> dac(kSwitchPoints_Y5SwitchRange);
  MakeTemplates_Y5SwitchRange(0, digital.data(), dac.data());
  EXPECT_EQ(digital.front(), 0xC000);
  EXPECT_EQ(digital.back(), 0x4000);
  const int16_t pulse = dac[9];
  EXPECT_NEAR(pulse, -6.0 * 3200.0, 1.0);
  struct Span {
    int32_t first, last;
    bool pulsed;
  };
  // The DAC template is zero outside two 1000-sample pulses, 9 to 1008 and 1014 to 2018, with a
  // five-sample gap and one zero sample at the end.
  for (const Span& span : {Span{0, 8, false}, Span{9, 1008, true}, Span{1009, 1013, false}, Span{1014, 2018, true},
                           Span{2019, 2019, false}}) {
    for (int32_t i = span.first; i <= span.last; ++i) ASSERT_EQ(dac[i], span.pulsed ? pulse : 0) << i;
  }
  CommandPortEmu port;
  Reset_CommandPortEmu(port);
  // Each sample's index is passed as its time, so a logged timeNs is a sample number; only five of
  // the 2020 words played may be logged.
  for (std::size_t i = 0; i < digital.size(); ++i) Output_CommandPortEmu(port, digital[i], static_cast<int64_t>(i));
  struct Word {
    int64_t closing;
    int32_t reg;
  };
  const Word expected[] = {{7, 42}, {10, 39}, {1012, 40}, {1015, 42}, {2017, 39}};
  ASSERT_EQ(port.log.size(), std::size(expected));
  for (std::size_t k = 0; k < port.log.size(); ++k) {
    EXPECT_EQ(port.log[k].timeNs, expected[k].closing) << k;
    // Bit 0 of the register is masked off on both sides, so 39 is matched by a logged 38 or 39,
    // since 39 & 0x3E is 38.
    EXPECT_EQ(port.log[k].command >> 8 & 0x3E, expected[k].reg & 0x3E) << k;
  }
  EXPECT_EQ(SwitchState_Y5Set[40] >> 2 & 3, 1) << "the probe resistor of range 0";
  EXPECT_EQ(SwitchState_Y5Set[42] & 4, 0);
  EXPECT_EQ(SwitchState_Y5Set[39] & 4, 0);
}

TEST_F(Y5SwitchRange, ThePlayedStimulusSwitchesTheBoardAndGivesBackWhatItBorrowed) {
  // TearDown and SetUp at the end of each pass give the next path a fresh fixture, and the last
  // SetUp leaves one for the framework's own TearDown.
  for (const int32_t path : {0, 1}) {
    StartBoard();
    Scale_Y5Scale.Range[2].ProbeResistor = 2;
    SetMux_Y5Panel(5);
    SetTestDacPath_Y5Panel(path);
    Flush_Y5Panel();
    ClearCommandLog_JvtEmu(device_);
    ASSERT_TRUE(NewRange_Y5SwitchRange(2)) << path;
    FlushCache_VexaBoards();
    // The stimulus's five words reached the board one after the other.
    std::vector<int32_t> registers;
    for (const CommandPortEntry& e : CommandLog_JvtEmu(device_)) {
      // Here the register keeps all six bits, unlike the masked comparison in the first test.
      if (e.ympPort) registers.push_back(e.command >> 8 & 0x3F);
    }
    const std::vector<int32_t> played = {42, 39, 40, 42, 39};
    // std::search needs the five registers back to back, in this order, among the YMP port
    // entries.
    EXPECT_NE(std::search(registers.begin(), registers.end(), played.begin(), played.end()), registers.end())
        << path;
    const Ymp5BoardEmu rack = Ymp5Rack_JvtEmu(device_);
    EXPECT_EQ(rack.mirror[0][40] >> 2 & 3, 2) << path << ": the board took the range's resistor";
    EXPECT_EQ(rack.mirror[0], SwitchState_Y5Set) << path << ": and holds what the driver believes";
    EXPECT_EQ(State_Y5Types.Mux, 5) << path;
    EXPECT_EQ(State_Y5Types.TestDacPath, path) << path;
    EXPECT_EQ(rack.mirror[0][42] & 4, 0) << path << ": the injection capacitor is off again";
    TearDown();
    SetUp();
  }
}

}  // namespace
