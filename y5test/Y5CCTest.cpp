#include "y5test/Y5CCTest.h"

#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Measure.h"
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
    transfer.gain.value = (mean - transfer.offset.value) / amplitude;
  } else {
    MeanAndRms_Y5Measure(adc, 5e-5, 512, transfer.offset.value, transfer.noise.value, quickMux);
    transfer.gain.value = Gain_Y5Measure(dac, adc, amplitude, quickTestDac, quickMux);
  }
  if (quickMux) CorrectGainAndOffset_Y5Tester(transfer);
  WriteTransfer_Protocol(transfer);
  return TestSignal_Y5Tester(dac, adc, 1.0, 5e-6, 1.0);
}
