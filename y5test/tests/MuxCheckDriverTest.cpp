// The mux check run by the driver against an emulated board with its
// analogue model: the verdict follows the board's hidden multiplexer gain,
// found through the registers the driver sets and the ADC it reads.
#include "y5/tests/Y5Fixture.h"

#include "hardware/JvtEmu.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "y5test/Y5Tester.h"

#include <cstdlib>

namespace {

class MuxCheckDriver : public y5test::Y5Test {
 protected:
  void SetUp() override {
    Y5Test::SetUp();
    OpenPort();
    // A YMP16 board (not a USB one): its test DAC is DA 0.
    BoardVersion_Y5Base = 'S';
    CopyY5BaseFields_Y5Panel();
    FillAdcAndDac_Y5Panel(State_Y5Types);
    const Y5State& s = State_Y5Types;
    const int32_t stim = FrameworkOutput_JVT(s.StimDac);
    const int32_t dacs[4] = {stim, stim, stim, stim};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, false, FrameworkInput_JVT(s.MuxAdc), dacs));
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 5, FrameworkOutput_JVT(std::abs(s.TestDac))));
    InitAllModules_Y5Tester();
  }
};

TEST_F(MuxCheckDriver, PassesAtTheTrueGainAndFailsWithTheMuxGainFault) {
  for (const Ymp5FaultEmu fault : {Ymp5FaultEmu::None, Ymp5FaultEmu::MuxGain069}) {
    ASSERT_TRUE(SetYmp5ModelFault_JvtEmu(device_, fault));
    const bool ok = CheckMux_Y5Tester();
    const double truth = MuxGain_Ymp5ModelEmu(Ymp5Model_JvtEmu(device_), 0, 13);
    EXPECT_NEAR(MuxReference_Y5Tester[2].gain.value, truth, 0.01) << static_cast<int>(fault);
    EXPECT_EQ(ok, fault == Ymp5FaultEmu::None);
  }
}

}  // namespace
