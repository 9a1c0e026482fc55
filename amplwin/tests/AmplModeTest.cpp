// A change of recording mode on a YMP5/16 whose monitor reads through the
// multiplexer: the multiplexer is set again for that monitor.
#include "amplwin/tests/AmplWindowFixture.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"

namespace {

using namespace ampl;

struct MuxCase {
  int32_t monitor;
  uint8_t mux;
};

TEST_F(AmplWindowTest, AModeChangePutsTheMonitorsMultiplexerBack) {
  for (const MuxCase c : {MuxCase{-2, 10}, MuxCase{-3, 14}}) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(Macro("Mode 3"));
    DoSetOsciChannel_AmplProcs(c.monitor, true);
    BoardState_Y5Base.CCShownAdc = c.monitor;
    ASSERT_EQ(State_Y5Types.Mux, c.mux);
    // Another path of the driver moved the multiplexer meanwhile.
    SetMux_Y5Panel(5);
    Flush_Y5Panel();
    ASSERT_TRUE(Macro("Mode 4"));
    EXPECT_EQ(State_Y5Types.Mux, c.mux) << c.monitor;
    EXPECT_EQ(BoardState_Y5Base.ShownAdc, c.monitor);
    SetMux_Y5Panel(5);
    Flush_Y5Panel();
    ASSERT_TRUE(Macro("Mode 3"));
    EXPECT_EQ(State_Y5Types.Mux, c.mux) << c.monitor;
  }
}

}  // namespace
