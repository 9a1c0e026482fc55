// The emulated bench follows the instructions answered in alerts: the model
// circuit plugged onto the probe with its switch where the user confirmed
// it, or taken off. The switch gain, measured from the stimulus DAC to the
// current monitor as the probe tests measure it, then falls in the band that
// tells each position.
#include "y5/tests/Y5Fixture.h"

#include <cstdlib>
#include <limits>

#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/ADMeasure.h"
#include "interface/EmulatedBench.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/Alert.h"
#include "shell/DialogUtils.h"
#include "shell/Graphics.h"
#include "y5test/tests/HeadlessDialogs.h"

namespace {

enum : int32_t { kAbort = 2, kContinue = 4 };  // the choice alert's items

class ModelCircuitAnswers : public y5test::Y5Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(y5test::OpenHeadlessDialogs());
    Y5Test::SetUp();
    OpenPort();
    // A single YMP16 board: its current monitor on AD 6, its stimulus on DA 3.
    BoardVersion_Y5Base = 'S';
    CopyY5BaseFields_Y5Panel();
    FillAdcAndDac_Y5Panel(State_Y5Types);
    const Y5State& s = State_Y5Types;
    const int32_t stim = FrameworkOutput_JVT(s.StimDac);
    const int32_t dacs[4] = {stim, stim, stim, stim};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, false, FrameworkInput_JVT(s.MuxAdc), dacs));
    ASSERT_TRUE(AttachYmp5Model_JvtEmu(device_, 4, FrameworkOutput_JVT(std::abs(s.TestDac))));
    InstallAnsweredProc_Alert(Answered_EmulatedBench);
    // Each emulated call a quarter of the sampling interval: a sweep of 0.6 s
    // takes a few thousand polls, not thirty thousand.
    SetMode_EmuClock(EmuClockMode::Stepped, 125000);
  }
  void TearDown() override {
    InstallAnsweredProc_Alert(nullptr);
    Y5Test::TearDown();
    Close_Desktop();
    Reset_Responder();
  }
  // The probe's switch gain: the board at its power-on values, 10 ms later a
  // 1 V square wave from the stimulus DAC read on the current monitor.
  static double SwitchGain() {
    InitHardware_Y5Set();
    linkstest::EmuWait(0.01);
    return Gain_ADMeasure(State_Y5Types.StimDac, State_Y5Types.ImonAdc, 1.0, 0.5e-3);
  }
};

TEST_F(ModelCircuitAnswers, TheSwitchGainFollowsTheAnswersIntoItsBand) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  struct Case {
    const char* instruction;
    int32_t answer;
    double atLeast, below;
  };
  const Case cases[] = {
      {"Please connect the MQ16 Model Circuit and set the switch to the 10 MOhm position.", kContinue, 3.0, kNone},
      {"Please connect the MQ16 Model Circuit and set the switch to the 0.5 GOhm position.", kContinue, 0.05, 3.0},
      {"Please remove anything from the probe and shield the probe input:", kContinue, -kNone, 0.24},
      // Whoever aborts has not touched the bench: nothing is connected still.
      {"Please connect the MQ16 Model Circuit and set the switch to the 10 MOhm position.", kAbort, -kNone, 0.24},
      // The request asked again after a failed check.
      {"The switch does not seem to be in the 10 MOhm position.\r\rPlease set the switch to the 10 MOhm position:",
       kContinue, 3.0, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instruction);
    PushAnswer_Responder(ModalAnswer{c.answer, {}});
    Choice_Alert(StrRef::FromC(c.instruction), "Abort", "", "Continue", 3);
    const double gain = SwitchGain();
    EXPECT_GE(gain, c.atLeast);
    EXPECT_LT(gain, c.below);
  }
}

}  // namespace
