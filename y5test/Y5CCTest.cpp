/*
 * Measures a DAC-to-ADC transfer as offset, noise and gain and writes it to the report. It also
 * runs the CC tracking test, which times how fast the tracking loop moves the mux signal after a
 * hold step at each time constant. Both functions end at the tester's pause point and return its
 * answer.
 */
#include "y5test/Y5CCTest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestProbe.h"
#include "y5test/Y5Tester.h"

bool GetTransfer_Y5CCTest(int32_t dac, int32_t adc, TestTransfer& transfer, double amplitude, bool stepMode,
                          bool quickTestDac, bool quickMux) {
  if (stepMode) {
    SetDacReal_Y5AD(dac, 0.0, quickTestDac);
    Wait_VexaBoards(0.1);
    MeanAndRms_Y5Measure(adc, 5e-5, 512, transfer.offset.value, transfer.noise.value, quickMux);
    SetDacReal_Y5AD(dac, amplitude, quickTestDac);
    Wait_VexaBoards(0.1);
    double mean = 0, rms = 0;
    MeanAndRms_Y5Measure(adc, 5e-5, 512, mean, rms, quickMux);
    SetDacReal_Y5AD(dac, 0.0, quickTestDac);
    // The gain is the settled step over the amplitude: offset 0.02 V and mean 1.02 V at 1 V give
    // 1.0.
    transfer.gain.value = (mean - transfer.offset.value) / amplitude;
  } else {
    MeanAndRms_Y5Measure(adc, 5e-5, 512, transfer.offset.value, transfer.noise.value, quickMux);
    transfer.gain.value = Gain_Y5Measure(dac, adc, amplitude, quickTestDac, quickMux);
  }
  if (quickMux) CorrectGainAndOffset_Y5Tester(transfer);
  WriteTransfer_Protocol(transfer);
  return TestSignal_Y5Tester(dac, adc, 1.0, 5e-6, 1.0);
}

namespace {

// One tracking step: its label, the longest wait for the signal to move, and the move that ends
// the wait.
struct TrackStep {
  const char* label;
  double limit;      // s
  double threshold;  // V
};

constexpr TrackStep kTrackSteps[6] = {{"   TauOff: ", 2, 0.5}, {"   Tau1:   ", 5, 0.5},  {"   Tau3:   ", 10, 0.2},
                                      {"   Tau10:  ", 10, 0.2}, {"   Tau30:  ", 20, 0.2}, {"   Tau100: ", 40, 0.2}};

double MuxVolts() { return ReadAdcReal_Y5AD(State_Y5Types.MuxAdc, true); }

}  // namespace

bool CCTrack_Y5CCTest(Y5MainResults& m) {
  if ((HardwareVersion_Y5Base & 0x0100) == 0) return true;
  if (!Request500MOhmResistor_Y5TestProbe()) return false;
  InitHardware_Y5Set();
  SetCCTrackTau_Y5Panel(0);
  SetCCTrackHold_Y5Panel(0.0);
  SetCCGain_Y5Panel(0);
  SetMode_Y5Panel(2);
  SetMux_Y5Panel(10);
  HFCompSwitches_Y5Set(0);
  PutString_Protocol(StrRef("CCTracking"));
  // The record holds six values whatever the limits file asked for.
  const int32_t last = std::min<int32_t>(m.ccTrackMax, 5);
  bool goOn = true;
  for (int32_t i = 0; i <= last && goOn; ++i) {
    const TrackStep& step = kTrackSteps[i];
    WriteLn_Protocol();
    WriteString_Protocol(StrRef::FromC(step.label));
    SetCCTrackHold_Y5Panel(0.0);
    // Each step first settles for 2 s with the hold at 0, at time constant 0 for the first step
    // and 1 for the rest. Only then is its own constant set and the hold stepped to 0.1.
    CCTrackTau_Y5Set(i == 0 ? 0 : 1);
    Wait_VexaBoards(2.0);
    CCTrackTau_Y5Set(i);
    SetCCTrackHold_Y5Panel(0.1);
    Wait_VexaBoards(0.01);
    const double start = MuxVolts();
    const double startTime = GetTime_VexaBoards();
    double level = start;
    double elapsed = 0;
    do {
      level = MuxVolts();
      elapsed = GetTime_VexaBoards() - startTime;
    } while (std::abs(level - start) < step.threshold && elapsed < step.limit);
    // The slope in V/s is positive when the signal falls: 0.3 V to -0.2 V in 0.5 s gives 1.0. When
    // the limit ends the wait, the move may be under the threshold.
    m.ccTracking[i].value = elapsed > 0 ? (start - level) / elapsed : 0;
    WriteRealValue_Protocol(m.ccTracking[i]);
    goOn = TestSignal_Y5Tester(State_Y5Types.StimDac, State_Y5Types.MuxAdc, 1.0, 5e-6, 1.0);
  }
  // Runs after an abort as well, so tracking is switched off and the board is left in mode 1
  // either way.
  CCTrackTau_Y5Set(0);
  SetCCTrackHold_Y5Panel(0.0);
  SetMux_Y5Panel(5);
  SetMode_Y5Panel(1);
  SetCCTrackTau_Y5Panel(0);
  return goOn;
}
