// The amplifier fields of a trace recorded on a YMP5/16 board's inputs.
#include "amplifier/ProbeSelector.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/Ymp5nStates.h"
#include "amplifier/tests/AmpFixture.h"
#include "tree/Pulsed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using amptest::AmpTest;

Y5BoardView (&tbpRack)[2] = amptest::Rack_AmpTest.boards;

class TraceBoardParams : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    InstallBoardHooks_Ymp5n(amptest::TwoBoardHooks());
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.AmplBoards = 2;
    Settings_Setup.Bandwidth.value = 3000.0;
    Settings_Setup.CellPotential.value = 0.005;
    Settings_Setup.IntSols[0] = 11;
    Settings_Setup.IntSols[1] = 12;
    Settings_Setup.ExtSols[1] = 22;
    for (Y5BoardView& b : tbpRack) {
      b.imonBandwidth = 10000.0;
      b.vmonBandwidth = 2000.0;
      b.filter1Bandwidth = 30000.0;
      b.vcHolding = -0.07;
      b.ccHolding = 5e-11;
      b.cSlow = 2e-11;
      b.cSlowOn = true;
      b.rsValue = 5e6;
      b.rsOn = true;
      b.gSeries = 1e-7;
      b.gLeak = 1e-9;
      b.gMembrane = 3e-9;
    }
    tbpRack[1].imon2 = 6;
    InitState_Ymp5n();
    std::memset(static_cast<void*>(&trace_), 0, sizeof trace_);
  }
  void TearDown() override {
    InstallBoardHooks_Ymp5n({});
    InitState_Ymp5n();
    AmpTest::TearDown();
  }
  AmplChannelView Channel(int32_t adc) {
    AmplChannelView c;
    c.adcInputKind = 1;
    c.adcChannel = adc;
    c.holding = 0.01;
    return c;
  }
  PulsedTrace trace_;
};

// Which input of which board a trace records decides its bandwidth and
// amplifier index; a trace on no board's input keeps the configured values.
TEST_F(TraceBoardParams, EachBoardInputGivesItsBandwidthAndIndex) {
  struct Row {
    int32_t adc;
    int32_t active;
    uint8_t mux;
    int32_t amplIndex;
    double bandwidth;
    double holding;
  };
  const Row rows[] = {
      {2, 0, 0, 2, 10000.0, -0.07},  // board 1's current monitor
      {3, 0, 0, 2, 2000.0, -0.07},   // board 1's voltage monitor
      {0, 1, 0, 1, 10000.0, -0.07},  // board 0's current monitor ("CurrentIn" too)
      {6, 1, 10, 2, 2000.0, -0.07},  // the active board's multiplexer on the voltage monitor
      {6, 1, 11, 2, 10000.0, -0.07},
      {6, 1, 14, 2, 30000.0, -0.07},
      {6, 1, 3, 2, 0.0, -0.07},      // other selections leave the bandwidth alone
      {6, 0, 10, 1, 0.0, 0.01},      // a multiplexer of a board that is not active: no board
      {9, 0, 0, 1, 0.0, 0.01},       // no board records it
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.adc * 100 + r.mux);
    amptest::Rack_AmpTest.active = r.active;
    tbpRack[1].muxSelect = r.mux;
    std::memset(static_cast<void*>(&trace_), 0, sizeof trace_);
    FillTraceParams_Ymp5n(false, trace_, Channel(r.adc), r.adc);
    EXPECT_EQ(trace_.amplIndex, r.amplIndex);
    EXPECT_DOUBLE_EQ(trace_.bandwidth, r.bandwidth);
    EXPECT_DOUBLE_EQ(trace_.holding, r.holding);
  }
}

TEST_F(TraceBoardParams, ClampModeDecidesHoldingAndCSlow) {
  tbpRack[1].clampMode = 2;
  tbpRack[1].rsOn = false;
  FillTraceParams_Ymp5n(false, trace_, Channel(2), 2);
  EXPECT_DOUBLE_EQ(trace_.holding, 5e-11);
  EXPECT_DOUBLE_EQ(trace_.cSlow, 0.0);
  EXPECT_DOUBLE_EQ(trace_.rsValue, 0.0);
  EXPECT_DOUBLE_EQ(trace_.gSeries, 1e-7);
  EXPECT_DOUBLE_EQ(trace_.leakCompensation, 1e-9);
  EXPECT_DOUBLE_EQ(trace_.membraneConductance, 3e-9);
  // A probe never left takes the amplifier's present mode.
  SetMode_Amplifier(RecordingMode::OnCell);
  FillTraceParams_Ymp5n(false, trace_, Channel(2), 2);
  EXPECT_EQ(trace_.recordingMode, static_cast<uint8_t>(RecordingMode::OnCell));
  EXPECT_DOUBLE_EQ(trace_.cellPotential, 0.005);

  tbpRack[1].clampMode = 0;
  tbpRack[1].rsOn = true;
  FillTraceParams_Ymp5n(false, trace_, Channel(3), 3);
  EXPECT_DOUBLE_EQ(trace_.holding, -0.07);
  EXPECT_DOUBLE_EQ(trace_.cSlow, 2e-11);
  EXPECT_DOUBLE_EQ(trace_.rsValue, 5e6);
}

TEST_F(TraceBoardParams, SavedProbeValuesAndPerBoardSolutions) {
  Y5ProbeState& saved = Y5States_Ymp5n[StateIndex_Ymp5n(1, 1)];
  saved.valid = true;
  saved.recordingMode = RecordingMode::CClamp;
  saved.pipetteResistance = 4e6;
  saved.sealResistance = 2e9;
  saved.cellPotential = -0.06;
  FillTraceParams_Ymp5n(false, trace_, Channel(3), 3);
  EXPECT_EQ(trace_.recordingMode, static_cast<uint8_t>(RecordingMode::CClamp));
  EXPECT_DOUBLE_EQ(trace_.pipetteResistance, 4e6);
  EXPECT_DOUBLE_EQ(trace_.sealResistance, 2e9);
  EXPECT_DOUBLE_EQ(trace_.cellPotential, -0.06);
  EXPECT_EQ(trace_.intSolution, 11);
  Settings_Setup.ShowSol = 2;
  FillTraceParams_Ymp5n(false, trace_, Channel(3), 3);
  EXPECT_EQ(trace_.intSolution, 12);
  EXPECT_EQ(trace_.extSolution, 22);
}

TEST_F(TraceBoardParams, HighThroughputTracesAreLabelledByProbe) {
  Settings_Setup.Probes = 4;
  Setup_ProbeSelector();
  tbpRack[1].position = 2;
  AmplChannelView c = Channel(2);
  FillTraceParams_Ymp5n(true, trace_, c, 2);
  // Board 1 at position 2 of a two-board rack is probe 4.
  EXPECT_EQ(trace_.amplIndex, 4);
  EXPECT_EQ(std::string(trace_.label), "Imon-04");
  c.storeTrace = false;
  FillTraceParams_Ymp5n(true, trace_, c, 3);
  EXPECT_EQ(std::string(trace_.label), "#Vmon-04");
  // Outside a high-throughput sequence the label stays the channel's.
  std::strcpy(trace_.label, "I-mon");
  FillTraceParams_Ymp5n(false, trace_, Channel(2), 2);
  EXPECT_EQ(std::string(trace_.label), "I-mon");
  EXPECT_EQ(trace_.amplIndex, 2);
  Settings_Setup.Probes = 0;
  Setup_ProbeSelector();
}

TEST_F(TraceBoardParams, CompressedBandwidthFollowsTheBoard) {
  AmplChannelView c = Channel(2);
  c.compression = 4;
  c.compressionFlags = 0x4;
  FillTraceParams_Ymp5n(false, trace_, c, 2);
  EXPECT_DOUBLE_EQ(trace_.bandwidth, 2500.0);
}

}  // namespace
