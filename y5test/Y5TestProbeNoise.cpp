// The noise of one probe range: the current path's transfer function from a
// chirp, then 50 blocks of noise whose averaged spectrum, divided by the
// squared transfer gain, gives four band densities near 1, 3, 10 and 30 kHz.
#include <cmath>
#include <cstdlib>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "base/TermIO.h"
#include "interface/ChirpReal.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/NoiseSpectrum.h"
#include "y5test/Y5ChirpReal.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestProbe.h"

// Shared with the chirp routines, which always get kProbeArray_Y5TestProbe - 1 as the last index.
// It takes the chirp and is used by the acquisition. After the transform, its first kPoints / 2
// entries are the per-bin gain that the noise spectrum is divided by.
float ChirpArray_Y5TestProbe[kProbeArray_Y5TestProbe];
int16_t IntArray_Y5TestProbe[kProbeArray_Y5TestProbe];

namespace {

// At kInterval (10 µs, 100 kHz), a block of 1024 samples spans 10.24 ms, so its bins lie about
// 97.7 Hz apart.
constexpr int32_t kPoints = 1024;
constexpr double kInterval = 1e-5;
constexpr int32_t kBlocks = 50;

// Per range: HF compensation switches, probe resistor code, probe speed, panel gain step, the
// factor on the chirp units, and the top of the gain plot (the axis runs down to top - 4).
struct RangeSetting {
  uint16_t hfSwitches;
  uint16_t resistor;
  bool speed;
  int32_t gainStep;
  double factor;
  double plotTop;
  const char* text;
};

// range must be 0, 1 or 2, since it indexes this table directly.
constexpr RangeSetting kRanges[3] = {{0, 0, true, 4, 20.0, -2.0, "Low range.  "},
                                     {1, 2, false, 2, 4.0, 1.0, "Medium range.  "},
                                     {2, 3, false, 0, 1.0, 1.0, "High range.  "}};

// The bands of the four noise values.
struct Band {
  int32_t first, count;
};
// First index and count in CompressedSpectrum::bands, one pair per entry of m.noise[range]; for
// example {28, 4} averages bands 28 to 31.
constexpr Band kBands[4] = {{9, 2}, {17, 3}, {28, 4}, {39, 4}};

// The low range clears the clamp and sets the speed before the resistor; the other ranges set the
// resistor first.
void SetProbeRange(int32_t range) {
  const RangeSetting& r = kRanges[range];
  HFCompSwitches_Y5Set(r.hfSwitches);
  if (range == 0) {
    LowGainCClamp_Y5Set(false);
    ProbeSpeed_Y5Set(r.speed);
    ProbeResistor_Y5Set(r.resistor);
  } else {
    ProbeResistor_Y5Set(r.resistor);
    LowGainCClamp_Y5Set(false);
    ProbeSpeed_Y5Set(r.speed);
  }
  SetGain_Y5Panel(r.gainStep);
  WriteString_TestIO(StrRef::FromC(r.text));
}

// The transfer gain per bin of the current path, in ChirpArray's first half.
void MeasureTransfer(double rangeFactor) {
  SetTestRange_Y5Panel(2);
  SetMux_Y5Panel(14);
  SetFilter1_Y5Panel(2);
  MakeChirp_ChirpReal(kPoints, ChirpArray_Y5TestProbe, kProbeArray_Y5TestProbe - 1);
  double amplitude = 8.0;
  double units = 0;
  bool acquired = false;
  // Tries 8, 4, 2, 1 and 0.5. After the 0.5 try fails, the amplitude drops to 0.25 and the loop
  // ends with acquired false.
  while (!acquired && amplitude >= 0.5) {
    double interval = kInterval;
    acquired = AcquireAverage_Y5ChirpReal(State_Y5Types.TestDac, State_Y5Types.MuxAdc, amplitude, interval, kPoints, 3,
                                          10, ChirpArray_Y5TestProbe, kProbeArray_Y5TestProbe - 1,
                                          IntArray_Y5TestProbe, kProbeArray_Y5TestProbe - 1, units, true, true);
    if (!acquired) amplitude /= 2;
  }
  // Runs even when no acquisition succeeded, with the units scaled by the range factor (20, 4 or
  // 1).
  TransformResponse_ChirpReal(kPoints, units * rangeFactor, -270, State_Y5Types.TestDac, State_Y5Types.MuxAdc,
                              kInterval, ChirpArray_Y5TestProbe, kProbeArray_Y5TestProbe - 1);
  if (!acquired) WriteLine_TermIO("Signal too large in Chirp.Acquire");
}

void SampleBlock() {
  double interval = kInterval;
  Sample_Y5AD(State_Y5Types.MuxAdc, interval, IntArray_Y5TestProbe, kPoints, true);
}

void WriteGain(double gain) {
  WriteString_TestIO("gain =");
  WriteRealFixed_TestIO(gain, 8, 0);
}

}  // namespace

// TRUE when every sample lies within bound of the truncated integer mean, with the limits clipped
// to ±8192; an empty block passes. A mean of 7000 with bound 2000 gives the limits 5000..8192.
bool InBounds_17(const int16_t* samples, int32_t count, int32_t bound) {
  if (count <= 0) return true;
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += samples[i];
  const auto mean = static_cast<int32_t>(sum / count);
  const int32_t upper = mean > 8192 - bound ? 8192 : mean + bound;
  const int32_t lower = mean < bound - 8192 ? -8192 : mean - bound;
  for (int32_t i = 0; i < count; ++i) {
    if (samples[i] < lower || samples[i] > upper) return false;
  }
  return true;
}

double AvgSpectrum_16(const CompressedSpectrum& spectrum, int32_t first, int32_t count) {
  double sum = 0;
  for (int32_t i = first; i < first + count; ++i) sum += spectrum.bands[i];
  return count > 0 ? sum / count : 0;
}

bool MeasureNoise_Y5TestProbe(int32_t range, double noiseScale, bool pause, Y5MainResults& m) {
  HFCompDac_Y5Set(4095);
  GainTrimDac_Y5Set(4095);
  SetProbeRange(range);
  MeasureTransfer(kRanges[range].factor);
  if (DataPlotting_TestBase) {
    const double top = kRanges[range].plotTop;
    AxesForGainAndPhase_Y5TestGraphics(kPoints, kInterval, top, top - 4, -90, TopWindow_Y5TestGraphics,
                                       BottomWindow_Y5TestGraphics);
    PlotGainAndPhase_Y5TestGraphics(kPoints, ChirpArray_Y5TestProbe, kInterval, TopWindow_Y5TestGraphics,
                                    BottomWindow_Y5TestGraphics);
  }
  // Test range 0 and gain step 5, then half a second to settle before sampling.
  SetTestRange_Y5Panel(0);
  SetGain_Y5Panel(5);
  Wait_VexaBoards(0.5);

  // Reported whenever it changes: 40, 80, 160, 320 as the trim goes 4096, 2048, 1024, 512. At 320
  // the gain test stops the doubling.
  double gain = 40;
  // Static, so kept off the stack; the window is rebuilt and the accumulator zeroed on each call.
  static float window[kPoints];
  static float re[kPoints];
  static float im[kPoints];
  static float accumulator[kPoints / 2 + 1];
  double power = 0;
  MakeWindow_SpectrumReal(kPoints, 128, window, power);
  Zero_SpectrumReal(accumulator, kPoints / 2);
  // Passed to every accumulation; divided by kBlocks, it is the mean level handed to the
  // compression.
  double meanSum = 0;
  WriteGain(gain);
  // Quiet enough a block, the output gain doubles as the gain trim halves;
  // three steps at most, so the output never goes past 320.
  int32_t trim = 4096;
  // Preview: five passes without pause, otherwise until the user continues. An abort returns FALSE
  // with nothing recorded.
  for (int32_t pass = 1;; ++pass) {
    SampleBlock();
    if (InBounds_17(IntArray_Y5TestProbe, kPoints, 2000) && trim > 256 && gain < 320) {
      trim /= 2;
      GainTrimDac_Y5Set(static_cast<uint16_t>(trim));
      gain *= 2;
      Wait_VexaBoards(0.1);
      WriteGain(gain);
    }
    if (DataPlotting_TestBase) PlotData_Y5TestGraphics(-32000, 32000, kPoints, IntArray_Y5TestProbe, true);
    if (Abort_Y5TestGraphics(false)) {
      WriteLn_TestIO();
      return false;
    }
    if (pause ? DoContinue_Y5TestGraphics() : pass >= 5) break;
  }
  WriteLn_TestIO();
  WriteString_TestIO("Go");
  // Takes the final output gain out of the samples: at gain 320 the scale is noiseScale /
  // 1,024,000, at gain 40 it is noiseScale / 128,000.
  const double factor = noiseScale / (3200 * gain);
  for (int32_t b = 0; b < kBlocks; ++b) {
    SampleBlock();
    AccumWithMeanAndWindow_SpectrumReal(IntArray_Y5TestProbe, re, im, factor, kInterval, kPoints, window, power,
                                        meanSum, accumulator);
    WriteString_TestIO(".");
    if (Abort_Y5TestGraphics(false)) return false;
  }
  WriteString_TestIO("done.");
  // Divided by the squared transfer gain, per bin.
  for (int32_t i = 0; i < kPoints / 2; ++i) {
    const float g = ChirpArray_Y5TestProbe[i];
    accumulator[i] = accumulator[i] / g / g;
  }
  CompressedSpectrum spectrum{};
  Compress_SpectrumReal(accumulator, meanSum / kBlocks, kInterval, kPoints, kBlocks, spectrum);
  MakePlotCoords_SpectrumReal(DataWindow_Y5TestGraphics, spectrum);
  PlotSpectrum_SpectrumReal(DataWindow_Y5TestGraphics, spectrum);
  // One value per band goes into m.noise[range][0..3], each on a new protocol line.
  for (int32_t k = 0; k < 4; ++k) {
    TestValue& v = m.noise[range][k];
    v.value = AvgSpectrum_16(spectrum, kBands[k].first, kBands[k].count);
    WriteLn_Protocol();
    WriteRealValue_Protocol(v);
  }
  WriteLn_TestIO();
  return true;
}
