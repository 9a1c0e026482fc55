/*
 * Measures an analog path from a DAC to an ADC through the JVT interface. Stimulus templates are
 * built in StimArray, played while sampling into DataArray, and the repeated periods are summed
 * into SumArray and averaged into AvgArray. Those results are reduced to a gain, a time constant,
 * rise fractions, a delay, a gain and phase, or a ramp mean; noise measurements sample an ADC
 * alone and give a mean, rms, or within- and between-block variances. The work arrays and
 * LastPoints are shared module state, so each measurement overwrites the last and DataArrayInfo
 * reports on whichever acquisition ran most recently.
 */
#include "interface/ADMeasure.h"

#include "base/TermIO.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "numerics/VectorInt.h"

#include <algorithm>
#include <cmath>

// Samples of the most recent acquisition. Acquire and SampleOnly zero the first `points` entries
// when the interface call fails.
int16_t DataArray_ADMeasure[kArrayHigh_ADMeasure + 1];
int16_t StimArray_ADMeasure[kArrayHigh_ADMeasure + 1];
// Per-sample sums over the averaged periods. GetTauFromSquareWave reads these sums directly, which
// is why it divides its results by the cycle count.
int32_t SumArray_ADMeasure[kArrayHigh_ADMeasure + 1];
// The sums divided by the number of periods, one period long and starting at the averaging start.
int16_t AvgArray_ADMeasure[kArrayHigh_ADMeasure + 1];
// Set before every acquisition, whether or not it succeeds, so DataArrayInfo reports the attempted
// length.
int32_t LastPoints_ADMeasure = 0;
uint8_t TestWriteMode_ADMeasure = 0;
// Seconds added to every DAC-to-ADC phase shift.
double DacToAdcDelay_ADMeasure = 0.0;
double InputFilterTau_ADMeasure = 0.0;
double OutputFilterTau_ADMeasure = 0.0;
// Counted in sampling intervals: GetDacToAdcPhase adds it times the interval.
double SampleCorrection_ADMeasure = 0.0;
bool LastAcquisitionOk_ADMeasure = false;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179585;
constexpr double kHalfPi = 1.570796326794896;

// The square wave every step measurement plays: 1200 samples, H = 50, N = 10.
constexpr int32_t kHalf = 50;
constexpr int32_t kCycles = 10;
// 1200 = 24 H: a lead-in half at half amplitude, the first period, ten copies of it, and a closing
// half at minus half amplitude.
constexpr int32_t kPoints = 1200;

// Level 2 is used only by DataArrayInfo; levels above 2 turn on the step-by-step traces.
bool Detailed() { return TestWriteMode_ADMeasure > 2; }

void WriteText(const char* text) { WriteString_TermIO(StrRef(text)); }

// Nearest integer, halves away from zero.
int32_t Nearest(double x) { return static_cast<int32_t>(std::round(x)); }

// Returns seconds. Because the latency is always 0, this equals the DAC-to-ADC phase alone.
double GetPhaseShift(int32_t dac, int32_t adc, double interval) {
  return GetDacToAdcPhase_ADMeasure(dac, adc, interval) + GetAdcLatency_ADMeasure(interval) * interval;
}

// The DAC amplitude for `volts`, which becomes the voltage produced. The
// templates play the amplitude with both signs: -32768 has no positive
// counterpart in 16 bits, so the full negative scale is taken as -32767.
int32_t DacAmplitude(int32_t dac, double& volts) {
  // Example: with a = -65534 for volts = -20, volts becomes -20 * 32767 / 65534 = -10 and the code
  // is -32767, so the ratio of volts to code is kept.
  const int32_t a = VoltsToDacUnits_JVT(dac, volts);
  if (a >= -32767) return a;
  volts = volts * 32767.0 / -a;
  return -32767;
}

// A template value as a 16-bit DAC code. The negative of -32768, or an
// amplitude beyond 16 bits, would otherwise wrap round to the opposite sign.
int16_t DacCode(int32_t value) { return static_cast<int16_t>(std::clamp(value, -32768, 32767)); }

// A constant run of `count` samples at the fill position; a run that does not
// fit fills up to the capacity and ends the construction.
struct TemplateFill {
  int16_t* dest;
  int32_t capacity;
  int32_t fill = 0;
  // Index of the last sample written, or -1 before any. It locates the sample the square wave
  // zeroes at its end.
  int32_t lastWritten = -1;
  bool ended = false;
};

void FillSquareTemplate(TemplateFill& t, int32_t count, int32_t value) {
  if (t.ended) return;
  const int16_t v = DacCode(value);
  // Once a run overflows, `ended` makes every later run and the copy loop in MakeSquareWave do
  // nothing, so the template is cut at the capacity.
  if (t.fill + count > t.capacity) {
    for (int32_t i = t.fill; i < t.capacity; ++i) t.dest[i] = v;
    if (t.capacity > t.fill) t.lastWritten = t.capacity - 1;
    t.ended = true;
    return;
  }
  for (int32_t i = 0; i < count; ++i) t.dest[t.fill + i] = v;
  t.fill += count;
  t.lastWritten = t.fill - 1;
}

// One period of a sine (quarter-wave values mirrored) or of a triangle at
// `start`; offset j holds -f(j), negative half first.
void FillPeriodTemplate(int16_t* dest, int32_t start, int32_t amplitude, int32_t half, bool triangle) {
  // Clearing the whole period first leaves offsets 0 and H, the zero crossings, at zero.
  for (int32_t j = 0; j < 2 * half; ++j) dest[start + j] = 0;
  for (int32_t k = 1; k <= half / 2; ++k) {
    // The triangle reaches the full amplitude at k = H/2. Example: amplitude 1000 and H = 50 give
    // 40 per step, 1000 at k = 25.
    const double x = triangle ? 2.0 * amplitude / half * k : amplitude * std::sin(kPi * k / half);
    // Truncation toward zero gives the positive and negative halves equal magnitudes.
    const auto c = static_cast<int32_t>(std::trunc(x));
    dest[start + k] = DacCode(-c);
    dest[start + half - k] = DacCode(-c);
    dest[start + half + k] = DacCode(c);
    dest[start + 2 * half - k] = DacCode(c);
  }
}

// Sine and triangle waves: the template period at `start`, then up to N + 1
// copies (the first onto itself) while the fill count leaves room. The
// template itself ends at start + 2H - 1, so it is written only when that
// lies inside the capacity.
void MakePeriodicWave(int32_t amplitude, int32_t half, int32_t cycles, int16_t* dest, int32_t capacity,
                      int32_t start, bool triangle) {
  if (dest == nullptr || capacity <= 0) return;
  std::fill(dest, dest + capacity, int16_t{0});
  // In 64 bits: a half period near the integer limit must not wrap the end
  // of the template round to inside the capacity.
  if (half <= 0 || int64_t{start} + 2 * int64_t{half} > capacity) return;
  amplitude = std::clamp(amplitude, -32768, 32767);
  FillPeriodTemplate(dest, start, amplitude, half, triangle);
  // Counts samples from `half`, not from `start`. For the sine these are equal; for the ramp,
  // which starts at H/2, the copy limit is checked half a period further along.
  int32_t fill = half;
  int32_t position = start;
  int32_t lastWritten = -1;
  // Allows at most cycles + 1 periods, counting the template itself.
  for (int32_t copy = 0; copy <= cycles && fill + 2 * half <= capacity; ++copy) {
    if (position + 2 * half > capacity) break;
    if (position != start) std::copy(dest + start, dest + start + 2 * half, dest + position);
    position += 2 * half;
    fill += 2 * half;
    lastWritten = position - 1;
  }
  // Only the sine ends on its last sample being set to zero. The triangle's last sample is already
  // one step from zero.
  if (!triangle && lastWritten >= 0) dest[lastWritten] = 0;
}

void MakeRampWave(int32_t amplitude, int32_t half, int32_t cycles, int16_t* dest, int32_t capacity) {
  // Starting at H/2 puts the negative peak at index H, where MeanFromRamp's averaging begins. Each
  // averaged period is then a rising ramp followed by a falling one.
  MakePeriodicWave(amplitude, half, cycles, dest, capacity, half / 2, true);
}

void DoAverageCycles(int32_t half, int32_t start, int32_t cycles, const int16_t* data, int32_t dataBound,
                     int32_t* sums, int32_t sumsBound, int16_t* average, int32_t averageBound) {
  const int32_t period = 2 * half;
  // Requires the sums and average arrays to hold a full period; otherwise nothing is written.
  if (half <= 0 || start < 0 || period - 1 > sumsBound || period - 1 > averageBound) return;
  // The number of whole periods between `start` and the data bound. Example: a bound of 1199 with
  // start 100 and period 100 gives 11, so 10 requested cycles are all used.
  const int32_t fit = (dataBound + 1 - start) / period;
  const int32_t n = std::clamp(cycles, 0, std::max(fit, 0));
  std::fill(sums, sums + period, 0);
  // Each period is added sample by sample into `sums`, which are cleared just before.
  for (int32_t k = 0; k < n; ++k) AccumArray32_VectorInt(data + start + k * period, sums, sums, period);
  DivArray32_VectorInt(sums, average, period, n);
}

// One stimulate-and-sample of the work arrays. A failed acquisition leaves
// zeros in the data array, so nothing evaluated from it looks like a response.
bool Acquire(int32_t dac, int32_t adc, double& interval, int32_t points) {
  LastPoints_ADMeasure = points;
  LastAcquisitionOk_ADMeasure =
      StimAndSample_JVT(dac, adc, interval, StimArray_ADMeasure, DataArray_ADMeasure, points);
  if (!LastAcquisitionOk_ADMeasure) Set_VectorInt(DataArray_ADMeasure, points, 0);
  return LastAcquisitionOk_ADMeasure;
}

bool SampleOnly(int32_t adc, double& interval, int32_t points) {
  LastPoints_ADMeasure = points;
  const int16_t adcList[1] = {static_cast<int16_t>(adc)};
  int16_t* arrays[1] = {DataArray_ADMeasure};
  // No DACs and one ADC, so only sampling takes place.
  LastAcquisitionOk_ADMeasure =
      PolyStimAndSample_JVT(0, 1, 0, points, 0, adcList, adcList, interval, nullptr, arrays);
  if (!LastAcquisitionOk_ADMeasure) Set_VectorInt(DataArray_ADMeasure, points, 0);
  return LastAcquisitionOk_ADMeasure;
}

// Steps shared by the square-wave measurements: stimulus, acquisition and
// averaging. `volts` becomes the produced voltage.
bool SquareWaveResponse(int32_t dac, int32_t adc, double& volts, double& interval) {
  const int32_t a = DacAmplitude(dac, volts);
  MakeSquareWave_ADMeasure(a, kHalf, kCycles, StimArray_ADMeasure, kArrayHigh_ADMeasure);
  const bool ok = Acquire(dac, adc, interval, kPoints);
  // Runs even after a failed acquisition, so the averages of the zeroed data are zero.
  AverageCycles_ADMeasure(kHalf, kCycles, DataArray_ADMeasure, kArrayHigh_ADMeasure, SumArray_ADMeasure,
                          kArrayHigh_ADMeasure, AvgArray_ADMeasure, kArrayHigh_ADMeasure);
  return ok;
}

// Mean and rms of `count` samples; the samples are left shifted by the
// truncated mean. The squares are summed from the unshifted values in 64
// bits, so a spread beyond the 16-bit range around the mean cannot wrap.
void ComputeMeanAndRms(int32_t adc, int16_t* samples, int32_t count, double& mean, double& rms) {
  mean = 0.0;
  rms = 0.0;
  if (count <= 0) return;
  const double m = Mean_VectorInt(samples, count);
  // Truncated toward zero, so the shift keeps the samples in 16 bits.
  const auto shift = static_cast<int32_t>(std::trunc(m));
  int64_t squares = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Deviations are taken from the truncated mean, not the exact one.
    const int64_t x = samples[i] - shift;
    squares += x * x;
  }
  // The caller's samples are changed in place, left centred on zero.
  Offset_VectorInt(samples, samples, count, static_cast<int16_t>(-shift), false);
  mean = AdcRealUnitsToVolts_JVT(adc, m);
  // One sample has no spread to speak of.
  if (count > 1) rms = AdcRealUnitsToVolts_JVT(adc, std::sqrt(static_cast<double>(squares) / (count - 1)));
}

// Means of 50 samples at 20 us of one or two inputs, in volts.
bool SampleMeans(int32_t count, const int16_t* adcList, double* means) {
  for (int32_t i = 0; i < count; ++i) means[i] = 0.0;
  if (Status_JVT() == InterfaceState::Closed) return false;
  constexpr int32_t kMeanPoints = 50;
  // Holds at most two inputs, so `count` must be 1 or 2.
  int16_t rows[2][kMeanPoints] = {};
  int16_t* arrays[2] = {rows[0], rows[1]};
  double interval = 2e-5;
  if (!PolyStimAndSample_JVT(0, count, 0, kMeanPoints, 0, adcList, adcList, interval, nullptr, arrays)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t adc = adcList[i];
    // An ADC outside the table, or one with a zero scale, reports 0 V instead of dividing by zero.
    const double perVolt = adc >= 0 && adc < kAdcChannels_JVTBase ? AdcUnitsPerVolt_JVTBase[adc] : 0.0;
    means[i] = perVolt != 0.0 ? Mean_VectorInt(rows[i], kMeanPoints) / perVolt : 0.0;
  }
  return true;
}

}  // namespace

// Resets only the scalars. The work arrays keep their contents until the next acquisition.
void InitModule_ADMeasure() {
  DacToAdcDelay_ADMeasure = 0.0;
  InputFilterTau_ADMeasure = 0.0;
  OutputFilterTau_ADMeasure = 0.0;
  SampleCorrection_ADMeasure = 0.0;
  LastPoints_ADMeasure = 0;
  TestWriteMode_ADMeasure = 0;
  LastAcquisitionOk_ADMeasure = false;
}

void GetCorrections_ADMeasure(uint8_t type, double& delay, double& inputTau, double& outputTau,
                              double& sampleCorrection) {
  // Any type other than 0 to 3 leaves all four corrections at zero. Each known type subtracts one
  // sampling interval through a sampleCorrection of -1.
  delay = inputTau = outputTau = sampleCorrection = 0.0;
  switch (type) {
    case 0:
      delay = -1.1e-6;
      outputTau = 0.45e-6;
      sampleCorrection = -1.0;
      break;
    case 1:
      delay = -1.5e-6;
      inputTau = 1.1e-6;
      outputTau = 0.45e-6;
      sampleCorrection = -1.0;
      break;
    case 2:
      delay = 3.2e-6;
      inputTau = 1.1e-6;
      outputTau = 0.45e-6;
      sampleCorrection = -1.0;
      break;
    case 3:
      delay = -4.65e-6;
      inputTau = 0.15e-6;
      outputTau = 0.40e-6;
      sampleCorrection = -1.0;
      break;
    default:
      break;
  }
}

// Always 0 for any interval, so every `+ latency` in this file currently adds nothing.
int32_t GetAdcLatency_ADMeasure(double) { return 0; }

double GetDacToAdcPhase_ADMeasure(int32_t dac, int32_t adc, double interval) {
  const int16_t dacList[1] = {static_cast<int16_t>(dac)};
  const int16_t adcList[1] = {static_cast<int16_t>(adc)};
  double dacOffset[1] = {0.0};
  double adcOffset[1] = {0.0};
  double planned = interval;
  // If the interface cannot give the offsets, both are taken as zero, and only the module's delay
  // and sample correction remain.
  if (!GetOffsets_JVT(1, 1, 1, dacList, adcList, planned, dacOffset, adcOffset)) {
    dacOffset[0] = adcOffset[0] = 0.0;
  }
  return dacOffset[0] - adcOffset[0] + DacToAdcDelay_ADMeasure + SampleCorrection_ADMeasure * interval;
}

void MakeSquareWave_ADMeasure(int32_t amplitude, int32_t halfPeriod, int32_t cycles, int16_t* dest,
                              int32_t capacity) {
  if (dest == nullptr || halfPeriod <= 0 || capacity <= 0) return;
  amplitude = std::clamp(amplitude, -32768, 32767);
  TemplateFill t{dest, capacity};
  // The lead-in is half the amplitude, so the first full step, at index H, matches the size of
  // each later half-period step.
  FillSquareTemplate(t, halfPeriod, amplitude / 2);
  // Marks the start of the first full period (low half, then high half), which the loop copies.
  const int32_t start = t.fill;
  FillSquareTemplate(t, halfPeriod, -amplitude);
  FillSquareTemplate(t, halfPeriod, amplitude);
  int32_t copies = 0;
  // Example: H = 50 with ten cycles fills to 1150; the closing half then ends at 1199.
  while (!t.ended && copies < cycles && t.fill + 2 * halfPeriod <= capacity) {
    std::copy(dest + start, dest + start + 2 * halfPeriod, dest + t.fill);
    t.fill += 2 * halfPeriod;
    t.lastWritten = t.fill - 1;
    ++copies;
  }
  FillSquareTemplate(t, halfPeriod, -(amplitude / 2));
  // The output starts at 0 and, when any copy was made, also ends at 0.
  dest[0] = 0;
  if (copies > 0 && t.lastWritten >= 0) dest[t.lastWritten] = 0;
}

void MakeSineWave_ADMeasure(int32_t amplitude, int32_t halfPeriod, int32_t cycles, int16_t* dest,
                            int32_t capacity) {
  MakePeriodicWave(amplitude, halfPeriod, cycles, dest, capacity, halfPeriod, false);
}

void AverageCycles_ADMeasure(int32_t halfPeriod, int32_t cycles, const int16_t* data, int32_t dataBound,
                             int32_t* sums, int32_t sumsBound, int16_t* average, int32_t averageBound) {
  // Averaging starts at 2H, skipping the lead-in and the first low half. Each averaged period
  // therefore begins on a rising stimulus edge: its first half follows +amplitude and its second
  // follows -amplitude.
  DoAverageCycles(halfPeriod, 2 * halfPeriod, cycles, data, dataBound, sums, sumsBound, average, averageBound);
}

double PeakAmplitude_ADMeasure(const int16_t* average, int32_t bound, int32_t halfPeriod, int32_t window) {
  if (window <= 0 || halfPeriod < window) return 0.0;
  // Centres the window in each half. Example: H = 50 and window 40 give o = 5, so samples 5 to 44
  // are compared with 55 to 94.
  const int32_t o = (halfPeriod - window + 1) / 2;
  if (int64_t{o} + halfPeriod + window - 1 > bound) return 0.0;
  const double high = Sum_VectorInt(average + o, window);
  const double low = Sum_VectorInt(average + o + halfPeriod, window);
  // Half the difference between the plateaus, which equals the response amplitude of a symmetric
  // square wave with any offset removed.
  return (high - low) / window / 2.0;
}

bool GetTauFromSquareWave_ADMeasure(int32_t start, int32_t halfPeriod, int32_t cycles, double,
                                    bool freeAsymptote, const int32_t* v, int32_t bound, double& tau,
                                    double& amplitude, double& base) {
  const int32_t d = GetAdcLatency_ADMeasure(0.0);
  const int32_t h = halfPeriod;
  const int32_t i0 = start + d;
  amplitude = 0.0;
  base = 0.0;
  tau = freeAsymptote ? 1000000.0 : 0.0;
  // Needs both the start point and the point one half later inside the data.
  if (h <= 1 || i0 < 0 || int64_t{i0} + h > bound || h + d - 1 > bound) return false;
  const int32_t y1 = v[i0];
  // The last sample of the first half, taken as the settled level.
  const int32_t y3 = v[h + d - 1];
  const int32_t mid = static_cast<int32_t>((static_cast<int64_t>(y1) + y3) / 2);
  // The search for the midpoint crossing stops halfway through the half period.
  const auto limit = static_cast<int32_t>(static_cast<uint32_t>(h + d) / 2u);
  int32_t i = i0;
  const bool falling = y1 > y3;
  while (i < limit && (falling ? v[i] > mid : v[i] < mid)) ++i;
  const int32_t span = i - i0;
  if (i + span + h > bound) return false;
  // Each value is the high half minus the low half at the same offset. This removes the offset and
  // doubles the step. The three points are `span` apart.
  const int64_t f = static_cast<int64_t>(v[i0]) - v[i0 + h];
  const int64_t g = static_cast<int64_t>(v[i]) - v[i + h];
  const int64_t hh = static_cast<int64_t>(v[i + span]) - v[i + span + h];
  // Provisional value, left in place by the early returns below.
  base = static_cast<double>((f - hh) / 4);

  if (Detailed()) {
    WriteLn_TermIO();
    WriteLine_TermIO(StrRef("GetTauFromSquareWave"));
    WriteText("  start: ");
    WriteInt_TermIO(start, 0);
    WriteText(falling ? ", down: " : ", up: ");
    WriteInt_TermIO(i, 0);
    WriteText(" -> ");
    for (int32_t k = 0; k <= 9 && k <= bound; ++k) WriteInt_TermIO(v[k], 8);
    WriteLn_TermIO();
    WriteLn_TermIO();
    WriteText("   y1:");
    WriteInt_TermIO(y1, 8);
    WriteText(",  y2:");
    WriteInt_TermIO(mid, 8);
    WriteText(",  y3:");
    WriteInt_TermIO(y3, 8);
    WriteText(",  y1:");
    WriteInt_TermIO(static_cast<int32_t>(f), 8);
    WriteText(",  y2:");
    WriteInt_TermIO(static_cast<int32_t>(g), 8);
    WriteText(",  y3:");
    WriteInt_TermIO(static_cast<int32_t>(hh), 8);
    WriteLn_TermIO();
  }

  if (g == hh) return false;
  // For one exponential with a free asymptote, (f - g) / (g - h) = e^(span/tau). Example: f =
  // 1000, g = 600, h = 440 give ratio 2.5, so tau = span / 0.916.
  const double ratio = static_cast<double>(f - g) / static_cast<double>(g - hh);
  if (freeAsymptote) {
    if (!(ratio > 1.01)) {
      tau = 1000000.0;
      return false;
    }
    // Tau here is in samples; TimeConstant_ADMeasure scales it by the interval.
    tau = span / std::log(ratio);
  } else {
    // The ratio of the remaining distances; from 1 on (h = f included) the
    // response does not decay towards h.
    const double r = std::fabs(static_cast<double>(hh - g)) / std::fabs(static_cast<double>(hh - f));
    if (r < 0.01 || !(r < 1.0)) {
      tau = 0.0;
      return false;
    }
    tau = -span / std::log(r);
  }
  // The step above the asymptote at the start point. The extrapolation from
  // the ratio holds for a free asymptote; with h taken as settled the step is
  // f - h itself, and the extrapolation would divide by zero for an
  // exponential that has halved by the crossing (ratio 1).
  const double full = freeAsymptote ? static_cast<double>(f - g) * ratio / (ratio - 1.0) : static_cast<double>(f - hh);
  if (cycles == 0) return false;
  // The 0.25 takes half of the doubled difference and then gives it per half of the peak-to-peak
  // step. The division by cycles turns sums into averages. For a free asymptote with start > 0,
  // exp(start/tau) carries the amplitude back to the edge at index 0.
  amplitude = freeAsymptote && start > 0 ? full * std::exp(start / tau) * 0.25 / cycles : full * 0.25 / cycles;
  // The asymptote's half difference per cycle: the settled level of the high half.
  base = (static_cast<double>(f) - full) * 0.5 / cycles;
  if (Detailed()) {
    WriteText("amp1:");
    WriteEngineering_TermIO(full * 0.25 / cycles, 8, 7);
    WriteText(", ratio:");
    WriteEngineering_TermIO(ratio, 8, 7);
    WriteLn_TermIO();
    WriteText("Tau:");
    WriteEngineering_TermIO(tau, 8, 7);
    WriteText(",  Amp:");
    WriteEngineering_TermIO(amplitude, 8, 7);
    WriteText(",  Base:");
    WriteEngineering_TermIO(base, 8, 7);
    WriteLn_TermIO();
  }
  return true;
}

double DelayTime_ADMeasure(const int32_t* v, int32_t bound, int32_t start, int32_t halfPeriod, int32_t dac,
                           int32_t adc, double interval) {
  const int32_t h = halfPeriod;
  if (h <= 0 || 2 * int64_t{h} - 1 > bound) return 0.0;
  // Halfway between the settled ends of the two halves.
  const int32_t mid = static_cast<int32_t>((static_cast<int64_t>(v[h - 1]) + v[2 * h - 1]) / 2);
  int32_t i = std::max(start + GetAdcLatency_ADMeasure(interval), 0);
  // If the second half ends low, the first half rises, so the search runs while the samples are
  // still below the midpoint.
  if (v[2 * h - 1] < mid) {
    while (i < h && v[i] < mid) ++i;
  } else {
    while (i < h && v[i] > mid) ++i;
  }
  // No crossing in the first half, or a crossing already at the first sample, gives 0.
  if (i >= h || i == 0) return 0.0;
  // Interpolates back to the crossing. Example: v[i-1] = 100, v[i] = 300 and mid = 250 give -0.25,
  // so the crossing is at i - 0.25 samples.
  const double frac = static_cast<double>(mid - v[i]) / static_cast<double>(v[i] - v[i - 1]);
  const double t = interval * i + GetPhaseShift(dac, adc, interval);
  return std::fabs(frac) <= 1.0 ? t + interval * frac : t;
}

// Angles fall in (-3pi/2, pi/2]: a negative x rotates by -pi. Example: x = -1, y = 1 gives -5pi/4.
void ConvertToPolar_ADMeasure(double x, double y, double& magnitude, double& angle) {
  magnitude = std::sqrt(x * x + y * y);
  angle = 0.0;
  if (magnitude == 0.0) return;
  if (x < 0.0) {
    angle = -kPi;
    x = -x;
    y = -y;
  }
  // Close to the y axis, atan(y/x) is replaced by pi/2 minus the small angle x/y, which avoids
  // dividing by a tiny x.
  if (x > 0.001 * std::fabs(y)) {
    angle += std::atan(y / x);
  } else if (y > 0.0) {
    angle = kHalfPi + angle - x / y;
  } else if (y < 0.0) {
    angle = angle - kHalfPi + x / y;
  }
}

double Gain_ADMeasure(int32_t dac, int32_t adc, double volts, double interval) {
  // Gives a tiny gain, not 0, for a zero request.
  if (volts == 0.0) return 1e-10;
  const int32_t a = DacAmplitude(dac, volts);
  // A request below one DAC step produces nothing to divide by.
  if (volts == 0.0) return 1e-10;
  MakeSquareWave_ADMeasure(a, kHalf, kCycles, StimArray_ADMeasure, kArrayHigh_ADMeasure);
  StimArray_ADMeasure[kPoints] = 0;
  const bool ok = Acquire(dac, adc, interval, kPoints);
  AverageCycles_ADMeasure(kHalf, kCycles, DataArray_ADMeasure, kArrayHigh_ADMeasure, SumArray_ADMeasure,
                          kArrayHigh_ADMeasure, AvgArray_ADMeasure, kArrayHigh_ADMeasure);
  // The average still runs first, so a failed acquisition leaves zero averages.
  if (!ok) return 0.0;
  const double p = PeakAmplitude_ADMeasure(AvgArray_ADMeasure, kArrayHigh_ADMeasure, kHalf, 40);
  // Volts here is the voltage actually produced, so the result is the path's DC gain in volts per
  // volt.
  return AdcRealUnitsToVolts_JVT(adc, p) / volts;
}

bool TimeConstant_ADMeasure(int32_t dac, int32_t adc, double volts, double interval, int32_t start,
                            bool freeAsymptote, double& tau, double& amplitude, double& base) {
  // Returned unchanged when no voltage is requested.
  tau = 1e-6;
  amplitude = 0.0;
  base = 0.0;
  if (volts == 0.0) return false;
  if (!SquareWaveResponse(dac, adc, volts, interval) || volts == 0.0) {
    tau = 0.0;
    return false;
  }
  double samples = 0.0;
  const bool ok = GetTauFromSquareWave_ADMeasure(start, kHalf, kCycles, interval, freeAsymptote, SumArray_ADMeasure,
                                                 kArrayHigh_ADMeasure, samples, amplitude, base);
  // Samples are converted to seconds.
  tau = samples * interval;
  // Amplitude and base are scaled to fractions of the produced voltage.
  amplitude = AdcRealUnitsToVolts_JVT(adc, amplitude) / volts;
  base = AdcRealUnitsToVolts_JVT(adc, base) / volts;
  if (Detailed()) {
    WriteText("Tau:");
    WriteEngineering_TermIO(tau, 8, 7);
    WriteText(",  Amp:");
    WriteEngineering_TermIO(amplitude, 8, 7);
    WriteText(",  Base:");
    WriteEngineering_TermIO(base, 8, 7);
    WriteLn_TermIO();
  }
  return ok;
}

bool RiseTime_ADMeasure(int32_t dac, int32_t adc, double volts, double interval, double& gain, double& r1,
                        double& r2, double& r3) {
  gain = r1 = r2 = r3 = 0.0;
  if (volts == 0.0) return false;
  if (!SquareWaveResponse(dac, adc, volts, interval) || volts == 0.0) return false;
  const double peak = AdcRealUnitsToVolts_JVT(
      adc, PeakAmplitude_ADMeasure(AvgArray_ADMeasure, kArrayHigh_ADMeasure, kHalf, 40));
  if (peak == 0.0) return false;
  // (peak - r) / (2 peak) is the same fraction for an inverting path, whose
  // peak and samples both change sign, so the samples are taken as they are.
  double* r[3] = {&r1, &r2, &r3};
  for (int32_t k = 0; k < 3; ++k) {
    *r[k] = (peak - AdcUnitsToVolts_JVT(adc, AvgArray_ADMeasure[k])) / (2.0 * peak);
  }
  gain = std::fabs(peak / volts);
  return true;
}

bool GainAndPhase_ADMeasure(int32_t dac, int32_t adc, double volts, double interval, int32_t points,
                            int32_t cycles, double& gain, double& phase) {
  gain = 0.0;
  phase = 0.0;
  // One period must fit at most 100 samples and at least 2.
  if (points < 2 || cycles <= 0 || points > 100) return false;
  const int32_t fit = (kArrayHigh_ADMeasure) / points;
  // Keeps cycles + 2 periods within the array, since two extra periods are played for settling.
  if (cycles + 2 > fit) cycles = fit - 2;
  const int32_t periods = cycles + 2;
  const double requested = volts;
  const int32_t a = DacAmplitude(dac, volts);
  if (volts == 0.0) return false;
  const double omega = kTwoPi / points;
  for (int32_t k = 0; k < points; ++k) {
    // Sampled at half-sample centres, matching the angles used in the correlation below.
    StimArray_ADMeasure[k] = static_cast<int16_t>(Nearest(a * std::sin(omega * (k + 0.5))));
  }
  for (int32_t p = 1; p < periods; ++p) Copy_VectorInt(StimArray_ADMeasure, StimArray_ADMeasure + p * points, points);
  const bool ok = Acquire(dac, adc, interval, points * periods);
  // The DAC is returned to 0 V after the burst.
  SetDacReal_JVT(dac, 0.0);
  std::fill(SumArray_ADMeasure, SumArray_ADMeasure + points, 0);
  // The first two periods are skipped as settling; the later periods are summed.
  for (int32_t p = 2; p < periods; ++p) {
    AccumArray32_VectorInt(DataArray_ADMeasure + p * points, SumArray_ADMeasure, SumArray_ADMeasure, points);
  }
  if (!ok) return false;
  // The interface's delay, in samples like k and the half-sample centre.
  const double delta = GetPhaseShift(dac, adc, interval) / interval;
  double s = 0.0;
  double q = 0.0;
  for (int32_t k = 0; k < points; ++k) {
    const double angle = omega * (k + 0.5 + delta);
    s += SumArray_ADMeasure[k] * std::sin(angle);
    q += SumArray_ADMeasure[k] * std::cos(angle);
  }
  // A sine of amplitude A correlated over `points` samples gives A * points / 2; it is summed over
  // the cycles and scaled to the produced voltage.
  const double norm = points * cycles * volts / 2.0;
  s = AdcRealUnitsToVolts_JVT(adc, s) / norm;
  q = AdcRealUnitsToVolts_JVT(adc, q) / norm;
  // s is the in-phase part and q the quadrature part, so the angle is the response's phase lead.
  ConvertToPolar_ADMeasure(s, q, gain, phase);
  if (Detailed()) {
    WriteLn_TermIO();
    WriteLine_TermIO(StrRef("GainAndPhase"));
    const double perCode = volts / a / requested;
    WriteText("  out: ");
    for (int32_t k = 0; k <= std::min(points - 1, 4); ++k) WriteRealFixed_TermIO(StimArray_ADMeasure[k] * perCode, 8, 3);
    WriteLn_TermIO();
    WriteText("   in: ");
    for (int32_t k = 0; k <= std::min(points - 1, 4); ++k) {
      WriteRealFixed_TermIO(AdcRealUnitsToVolts_JVT(adc, SumArray_ADMeasure[k] / static_cast<double>(cycles)) /
                                requested, 8, 3);
    }
    WriteLn_TermIO();
    WriteText("Phase: ");
    WriteEngineering_TermIO(phase, 12, 11);
  }
  if (points > 2) {
    // Moves angles below -3pi/2 up by one turn, then converts radians to degrees.
    if (phase < -4.712388980384689) phase += kTwoPi;
    phase *= 57.29578;
    const double c = kPi / points;
    // Divides out the sin(c)/c by which holding each DAC value for one interval lowers the
    // fundamental. Example: 20 points give a factor of about 1.004.
    gain = gain * c / std::sin(c);
  } else {
    phase = 0.0;
    // With two points, the stimulus is a ±a square wave; the phase is reported as 0 and the gain
    // is halved.
    gain /= 2.0;
  }
  if (Detailed()) {
    WriteText(" => Phase: ");
    WriteEngineering_TermIO(phase, 12, 11);
    WriteText(", Gain: ");
    WriteEngineering_TermIO(gain, 12, 11);
    WriteLn_TermIO();
  }
  return true;
}

double MeanFromRamp_ADMeasure(int32_t dac, int32_t adc, double volts, double interval, double startFraction,
                              double endFraction) {
  const int32_t s = std::clamp(static_cast<int32_t>(std::trunc(kHalf * startFraction)), 0, kHalf);
  // Rounds up unless the value lies within 1e-4 above an integer. Example: fractions 0.2 and 0.81
  // give s = 10 and e = 41, so n = 31.
  const int32_t e = std::clamp(static_cast<int32_t>(std::trunc(kHalf * endFraction + 0.9998999999999999)), 0, kHalf);
  const int32_t n = e - s;
  LastPoints_ADMeasure = kPoints;
  const int32_t a = DacAmplitude(dac, volts);
  MakeRampWave(a, kHalf, kCycles, StimArray_ADMeasure, kArrayHigh_ADMeasure);
  StimArray_ADMeasure[kPoints] = 0;
  const bool ok = Acquire(dac, adc, interval, kPoints);
  // Averaging from H gives a rising ramp in the first half of each period and a falling ramp in
  // the second.
  DoAverageCycles(kHalf, kHalf, kCycles, DataArray_ADMeasure, kArrayHigh_ADMeasure, SumArray_ADMeasure,
                  kArrayHigh_ADMeasure, AvgArray_ADMeasure, kArrayHigh_ADMeasure);
  // An empty range has no mean.
  if (!ok || n <= 0) return 0.0;
  // The falling half at the same offsets is subtracted, which cancels any constant offset; halving
  // the difference leaves the mean of the rising part.
  const double sum = Sum_VectorInt(AvgArray_ADMeasure + s, n) - Sum_VectorInt(AvgArray_ADMeasure + s + kHalf, n);
  const double mean = AdcRealUnitsToVolts_JVT(adc, sum / n / 2.0);
  if (Detailed()) {
    WriteLn_TermIO();
    WriteLine_TermIO(StrRef("MeanAndSlope"));
    WriteText("  AvgLength:");
    WriteInt_TermIO(40, 8);
    WriteText("  HalfPeriod:");
    WriteInt_TermIO(kHalf, 8);
    WriteText("  StartIndex:");
    WriteInt_TermIO(s, 8);
    WriteText("  EndIndex:");
    WriteInt_TermIO(e, 8);
    WriteLn_TermIO();
    for (int32_t k = 0; k < kHalf; ++k) {
      WriteInt_TermIO(k, 3);
      WriteInt_TermIO(StimArray_ADMeasure[k + kHalf], 7);
      WriteInt_TermIO(DataArray_ADMeasure[k + kHalf], 7);
      WriteInt_TermIO(AvgArray_ADMeasure[k], 7);
      WriteLn_TermIO();
    }
    WriteText(" => Mean: ");
    WriteEngineering_TermIO(mean, 12, 11);
    WriteLn_TermIO();
  }
  return mean;
}

bool MeanAndRms_ADMeasure(int32_t adc, double interval, int32_t points, double& mean, double& rms) {
  mean = 0.0;
  rms = 0.0;
  if (points <= 1) return false;
  // Limited to the array length.
  if (points > kArrayHigh_ADMeasure) points = kArrayHigh_ADMeasure + 1;
  if (!SampleOnly(adc, interval, points)) return false;
  // The first sample is skipped.
  const int32_t first = 1 + GetAdcLatency_ADMeasure(interval);
  ComputeMeanAndRms(adc, DataArray_ADMeasure + first, points - first, mean, rms);
  return true;
}

bool Variance_ADMeasure(int32_t adc, double interval, double& within, double& between) {
  constexpr int32_t kSamples = 512;
  constexpr int32_t kBlock = 64;
  constexpr int32_t kBlocks = kSamples / kBlock;
  within = 0.0;
  between = 0.0;
  double withinSum = 0.0;
  double betweenSum = 0.0;
  for (int32_t pass = 1; pass <= 10; ++pass) {
    if (!SampleOnly(adc, interval, kSamples)) return false;
    if (Detailed() && pass <= 3) {
      WriteText("Variance-");
      WriteInt_TermIO(pass, 0);
      WriteText(":");
      for (int32_t k = 0; k < 16; ++k) WriteInt_TermIO(DataArray_ADMeasure[k], 7);
      WriteLn_TermIO();
    }
    int16_t means[kBlocks];
    // Each 64-sample block's value from CompressInt_VectorInt is used as that block's mean.
    CompressInt_VectorInt(DataArray_ADMeasure, means, kSamples, kBlock);
    int64_t squares = 0;
    for (int32_t b = 0; b < kBlocks; ++b) {
      for (int32_t i = 0; i < kBlock; ++i) {
        const int64_t x = DataArray_ADMeasure[b * kBlock + i] - means[b];
        squares += x * x;
      }
      Offset_VectorInt(DataArray_ADMeasure + b * kBlock, DataArray_ADMeasure + b * kBlock, kBlock,
                       static_cast<int16_t>(-means[b]), false);
    }
    withinSum += static_cast<double>(squares);
    const double m = Mean_VectorInt(means, kBlocks);
    for (int32_t b = 0; b < kBlocks; ++b) betweenSum += (means[b] - m) * (means[b] - m);
  }
  LastPoints_ADMeasure = kSamples;
  // Divides by 5040 = 10 passes x 8 blocks x 63 degrees of freedom, and by 70 = 10 passes x 7
  // degrees of freedom between the block means.
  within = withinSum / 5040.0;
  between = betweenSum / 70.0;
  return true;
}

// The success flag is dropped; on failure, including a closed interface, the mean is 0.
double SampleMean_ADMeasure(int32_t adc) {
  const int16_t list[1] = {static_cast<int16_t>(adc)};
  double mean[1];
  SampleMeans(1, list, mean);
  return mean[0];
}

void Sample2Means_ADMeasure(int32_t adcA, int32_t adcB, double& meanA, double& meanB) {
  const int16_t list[2] = {static_cast<int16_t>(adcA), static_cast<int16_t>(adcB)};
  double means[2];
  SampleMeans(2, list, means);
  meanA = means[0];
  meanB = means[1];
}

void DataArrayInfo_ADMeasure(StrRef name) {
  // Reports only at write mode 2.
  if (TestWriteMode_ADMeasure != 2) return;
  const int32_t points = std::clamp(LastPoints_ADMeasure, 0, kArrayHigh_ADMeasure + 1);
  WriteText("         DataArrayInfo - ");
  WriteString_TermIO(name);
  WriteText(":  points= ");
  WriteInt_TermIO(points, 5);
  if (points > 0) {
    int32_t max = DataArray_ADMeasure[0];
    int32_t min = max;
    bool overflow = false;
    bool underflow = false;
    for (int32_t i = 1; i < points; ++i) {
      const int32_t x = DataArray_ADMeasure[i];
      if (x > max) {
        max = x;
        // Flags samples at the ends of the 16-bit range, the ADC's full scale.
        if (x >= 32767) overflow = true;
      } else if (x < min) {
        min = x;
        if (x <= -32768) underflow = true;
      }
    }
    WriteText(",  max= ");
    WriteInt_TermIO(max, 6);
    WriteText(",  min= ");
    WriteInt_TermIO(min, 6);
    if (overflow) WriteText(" overflow ");
    if (underflow) WriteText(" underflow ");
  }
  WriteLn_TermIO();
}
