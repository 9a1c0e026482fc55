#include "amplifier/tests/AmpFixture.h"

#include "tree/Pulsed.h"

#include <gtest/gtest.h>

namespace {

// Kind 0: the active board's first I-mon is AD 0; a stored state names the
// board and position of the trace's amplifier (-1: none). The Kelo40's
// monitors are AD 5 to 8.
struct TraceCase {
  uint8_t model;
  bool quadro;
  uint16_t dataKind;
  int16_t adc;
  int32_t storedBoard;
  int32_t storedPosition;
  bool found;
  int32_t code;
};

int32_t storedBoard = -1;
int32_t storedPosition = 0;

class TraceAmplKind : public amptest::AmpTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceAmplKind, MonitorsGetTheirAmplifiersCode) {
  const TraceCase& c = GetParam();
  Settings_Setup.ActiveAmpl = c.model;
  Settings_Setup.Ymp16Quadro = c.quadro;
  Settings_Setup.AmplBoards = 2;
  Settings_Setup.Probes = 4;
  Setup_ProbeSelector();
  ActiveAmplToAmplKind_Amplifier();
  storedBoard = c.storedBoard;
  storedPosition = c.storedPosition;
  DriverHooks_Amplifier hooks;
  hooks.storedBoard = [](TreeNode, int32_t, int32_t& board, int32_t& position) {
    board = storedBoard;
    position = storedPosition;
    return storedBoard >= 0;
  };
  hooks.keloInputs = [](int32_t& imon, int32_t& vmon, int32_t& icomp, int32_t& vcel) {
    imon = 5;
    vmon = 6;
    icomp = 7;
    vcel = 8;
    return true;
  };
  InstallDriverHooks_Amplifier(hooks);
  BoardHooks_Ymp5n boards;
  boards.activeBoard = [] { return 0; };
  boards.board = [](int32_t, Y5BoardView& v) {
    v = Y5BoardView{};
    v.imon = 0;
    return true;
  };
  InstallBoardHooks_Ymp5n(boards);
  PulsedTrace trace{};
  trace.dataKind = c.dataKind;
  trace.sourceNumber = c.adc;
  trace.amplIndex = 1;
  int32_t code = -1;
  EXPECT_EQ(Trace_to_TcAmplKind_Amplifier(nullptr, trace, code), c.found);
  if (c.found) {
    EXPECT_EQ(code, c.code);
  }
}

constexpr uint16_t I = CurrentMon_DataKind;
constexpr uint16_t V = VoltageMon_DataKind;

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceAmplKind,
    ::testing::Values(TraceCase{9, false, I, 0, -1, 0, true, 0},   // one amplifier without driver
                      TraceCase{9, false, V, 1, -1, 0, true, 1},
                      TraceCase{9, false, 0, 2, -1, 0, false, 0},  // no monitor
                      TraceCase{0, false, 0, 7, -1, 0, true, 2},   // Kelo40 I-comp
                      TraceCase{0, false, I, 3, -1, 0, false, 0},  // not a Kelo40 monitor
                      TraceCase{3, false, I, 2, 1, 2, true, 6},    // board 1 at position 2: probe 4
                      TraceCase{3, false, V, 3, 0, 1, true, 1},
                      TraceCase{3, false, I, 0, 0, 1, false, 0},   // first I-mon without "Ymp16Quadro"
                      TraceCase{3, true, I, 0, 0, 1, true, 0},
                      TraceCase{3, false, I, 2, -1, 0, false, 0}));  // no stored state

}  // namespace
