// The chirp steps of the sections and the searches on their transfer
// functions, with the lines a failure leaves on the test output.
#include "amptest/TestIO.h"
#include "interface/ChirpReal.h"
#include "y5test/Y5ChirpReal.h"
#include "y5test/Y5Tester.h"

float ChirpArray_Y5Tester[4 * kChirp_Y5Tester];
float BigChirp_Y5Tester[4 * kBigChirp_Y5Tester];
int16_t IntArray_Y5Tester[kIntArray_Y5Tester];

// Builds the 256-point chirp; the last argument is the last valid index of the 1024-float array.
void MakeChirp_Y5Tester() { MakeChirp_ChirpReal(kChirp_Y5Tester, ChirpArray_Y5Tester, 4 * kChirp_Y5Tester - 1); }

// The line break comes first, so each error starts on a line of its own.
void WriteError_Y5Tester(const char* text) {
  WriteLn_TestIO();
  WriteString_TestIO(StrRef::FromC(text));
}

// The units reported by the acquisition go into the transform. The first n samples are multiplied
// by scale before transforming, so -1 flips an inverting path. The transform runs even when the
// acquisition failed.
bool ChirpStep_Y5Tester(int32_t dac, int32_t adc, double volts, double& interval, int32_t n, int32_t repetitions,
                        float* buffer, int32_t bufferBound, bool quickTestDac, bool quickMux, double scale, double bound,
                        const char* failText) {
  double units = 0;
  const bool ok = AcquireAverage_Y5ChirpReal(dac, adc, volts, interval, n, repetitions, 1, buffer, bufferBound,
                                             IntArray_Y5Tester, kIntArray_Y5Tester - 1, units, quickTestDac,
                                             quickMux);
  if (!ok) WriteError_Y5Tester(failText);
  for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<float>(buffer[i] * scale);
  TransformResponse_ChirpReal(n, units, bound, dac, adc, interval, buffer, bufferBound);
  return ok;
}

void CornerAndQ_Y5Tester(double interval, int32_t n, const float* tf, int32_t bound, double seekPhase,
                         double startHz, TestFQ& record) {
  // The search's result is not returned. A failure shows only as the error line on the test
  // output.
  if (!FindCornerFrequencyAndQ_ChirpReal(interval, n, tf, bound, seekPhase, startHz, record.fo.value,
                                         record.q.value)) {
    WriteError_Y5Tester("Error in FindCornerFrequencyAndQ");
  }
}

void Minus3db_Y5Tester(double interval, int32_t n, const float* tf, int32_t bound, double startHz, TestValue& fo) {
  if (!FindMinus3db_ChirpReal(interval, n, tf, bound, startHz, fo.value)) WriteError_Y5Tester("Error in FindMinus3db");
}

void GainAt_Y5Tester(double interval, int32_t n, const float* tf, int32_t bound, double hz, TestValue& gain) {
  if (!FindGainFromFreq_ChirpReal(interval, n, tf, bound, hz, gain.value)) {
    WriteError_Y5Tester("Error in FindGainFromFreq");
  }
}
