// The mux check run by the driver against an emulated board with its
// analogue model: the verdict follows the board's hidden multiplexer gain,
// found through the registers the driver sets and the ADC it reads.
#include "y5/tests/Y5Fixture.h"

#include "hardware/JvtEmu.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "y5test/Y5Tester.h"
#include "y5test/tests/Ymp16Board.h"

#include <cstdlib>

namespace {

class MuxCheckDriver : public y5test::Y5Test {
 protected:
  void SetUp() override {
    Y5Test::SetUp();
    OpenPort();
    ASSERT_TRUE(y5test::AttachYmp16Board(device_, 5));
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
