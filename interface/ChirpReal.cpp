/*
 * Measures the frequency response of a DAC-to-ADC path with a chirp whose length n is a power of
 * two of at least 4, working in a caller's float buffer of 4n values split into four quarters of
 * n. MakeChirp_ChirpReal leaves the chirp in the second real quarter; AcquireAverage_ChirpReal
 * scales it to DAC codes, plays it and leaves the averaged response in the first quarter;
 * TransformResponse_ChirpReal replaces the first two quarters by gain and phase per bin. The
 * finders then search such a transfer function (gains from index 0, phases from index n) for a
 * phase, a gain fraction, a maximum or the gain at one frequency. The quarter pointers are module
 * state reset by every call that takes the buffer, so these calls must get the same buffer and n,
 * in that order.
 */
#include "interface/ChirpReal.h"

#include "base/BaseTypes.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "numerics/BinSearch.h"
#include "numerics/FFTReal.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorReal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179585;
constexpr double kHalfPi = 1.570796326794896;
constexpr double kDegrees = 57.29577951308233;

// The quarters of the chirp buffer the last operation was given.
struct Quarters {
  float* real1 = nullptr;
  float* imag1 = nullptr;
  float* real2 = nullptr;
  float* imag2 = nullptr;
};
Quarters quarters_ChirpReal;

// n & (n - 1) clears the lowest set bit, leaving zero only for a power of two (8 & 7 = 0, 12 & 11
// = 8); n >= 4 also rejects zero and negatives.
bool PowerOfTwo(int32_t n) { return n >= 4 && (n & (n - 1)) == 0; }

// Points the quarters at `buffer`; FALSE when it cannot hold 4n values.
bool SetPointers(int32_t n, float* buffer, int32_t bound) {
  // bound is the highest usable index, and the product is formed in 64 bits so a large n cannot
  // overflow; n = 1024 needs bound >= 4095.
  if (buffer == nullptr || !PowerOfTwo(n) || static_cast<int64_t>(4) * n - 1 > bound) return false;
  quarters_ChirpReal = {buffer, buffer + n, buffer + 2 * n, buffer + 3 * n};
  return true;
}

// A transfer function of chirp length n reaches phase[n/2] = tf[n + n/2].
bool TransferFunctionFits(int32_t n, const float* tf, int32_t bound) {
  return tf != nullptr && PowerOfTwo(n) && n + n / 2 <= bound;
}

// Traces of the chirp, the transfer function and each search appear only above level 2 of
// TestWriteMode_ADMeasure.
bool Detailed() { return TestWriteMode_ADMeasure > 2; }

void WriteText(const char* text) { WriteString_TermIO(StrRef(text)); }

void WriteTransferFunction(int32_t n, const float* tf) {
  WriteLine_TermIO(StrRef("Gain"));
  for (int32_t i = 0; i < n / 2; ++i) {
    WriteInt_TermIO(i, 5);
    WriteEngineering_TermIO(tf[i], 12, 11);
    WriteLn_TermIO();
  }
  WriteLine_TermIO(StrRef("Phase"));
  for (int32_t i = 0; i < n / 2; ++i) {
    WriteInt_TermIO(i, 5);
    WriteRealFixed_TermIO(tf[n + i], 8, 2);
    WriteLn_TermIO();
  }
}

void WriteIndex(int32_t k, int32_t n) {
  WriteLn_TermIO();
  WriteText("index=");
  WriteInt_TermIO(k, 5);
  WriteText(", max.index=");
  WriteInt_TermIO(n / 2, 5);
  WriteLn_TermIO();
}

// The bin the searches start at.
int32_t StartBin(double startHz, double interval, int32_t n) {
  const double x = startHz * interval;
  // x is the start frequency as a fraction of the sample rate; from a quarter on, the search
  // starts at bin n/4. E.g. n = 1024, interval = 1e-4 s, startHz = 100: x = 0.01 and k0 =
  // trunc(10.24) = 10; a negative start gives bin 1.
  int32_t k0 = x < 0.25 ? static_cast<int32_t>(std::trunc(x * n)) : n / 4;
  return std::max(k0, 1);
}

// The bisection over bins 1 .. n/2 - 1 from bin k0, with `above` telling
// whether a bin lies above the crossing. Ends at the last bin answered FALSE,
// or at a limit (atLimit).
int32_t SearchBins(int32_t n, int32_t k0, bool& atLimit, auto above) {
  BinSearchRecord record;
  Init_BinSearch(1, n / 2 - 1, std::max(k0 / 2, 1), 1, record);
  int32_t k = std::clamp(k0, 1, n / 2 - 1);
  // Every probe halves the bracket or moves it by a step: far fewer probes
  // than bins; the count only keeps a broken answer from spinning.
  for (int32_t probes = 0; probes < 2 * n && !record.done; ++probes) Next_BinSearch(k, above(k), record);
  // atLimit is also set when the probe count ran out first; the clamp keeps k + 1 within n/2 for
  // the callers' interpolation.
  atLimit = record.atLimit || !record.done;
  return std::clamp(k, 1, n / 2 - 1);
}

}  // namespace

// Wraps phase into [low, low + 360) by whole turns. E.g. with low = -180, -400 becomes -40; with
// low = 0, 10000 is first reduced by fmod to 280, and -1000 to -280, then 80.
void KeepInBounds_ChirpReal(double& phase, double low) {
  if (std::isnan(phase)) return;
  if (!std::isfinite(phase) || !std::isfinite(low)) {
    phase = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  // A phase many turns away is brought near first: adding 360 to a large
  // value may not change it at all.
  if (std::fabs(phase - low) > 720.0) phase = low + std::fmod(phase - low, 360.0);
  // Near the bound a turn or two is left. For a bound so large that a turn
  // no longer changes it there is no window at all, and the turns would never
  // end.
  for (int32_t turns = 0; turns < 3 && low > phase; ++turns) phase += 360.0;
  for (int32_t turns = 0; turns < 3 && phase >= low + 360.0; ++turns) phase -= 360.0;
  if (low > phase || phase >= low + 360.0) phase = std::numeric_limits<double>::quiet_NaN();
}

// The angle is taken from 0 to 2π and a full turn subtracted in degrees: (1, 1) gives -315, (1, 0)
// gives 0, (-1, 0) gives -180. A zero magnitude leaves phase as the caller had it.
void ConvertToPolar_ChirpReal(double re, double im, double& magnitude, double& phase) {
  magnitude = std::sqrt(re * re + im * im);
  if (magnitude == 0.0) return;
  double angle = 0.0;
  // When re is under a thousandth of im, im / re would be huge or undefined; the angle is then
  // π/2, or 3π/2 for negative im, minus re / im, the first term of the arctangent there.
  if (std::fabs(re) > 0.001 * std::fabs(im)) {
    const double a = std::atan(im / re);
    if (re > 0.0) {
      angle = im > 0.0 ? a : kTwoPi + a;
    } else {
      angle = kPi + a;
    }
  } else if (im > 0.0) {
    angle = kHalfPi - re / im;
  } else {
    angle = kTwoPi - re / im - kHalfPi;
  }
  phase = 180.0 * angle / kPi - 360.0;
}

// The magnitude of a first-order low-pass with time constant tau at angular frequency omega; omega
// * tau = 1 gives 1/√2 ≈ 0.707.
double TimeConstant_ChirpReal(double tau, double omega) {
  return 1.0 / std::pow(1.0 + (omega * tau) * (omega * tau), 0.5);
}

bool MakeChirp_ChirpReal(int32_t n, float* buffer, int32_t bound) {
  if (!SetPointers(n, buffer, bound)) return false;
  const Quarters& q = quarters_ChirpReal;
  // Zeroing all 4n values also leaves bin 0 of the chirp spectrum at zero.
  Set_VectorReal(buffer, 4 * n, 0.0);
  // The transform of a unit sample at 1: bin k holds exp(-2 pi i k / n).
  q.real1[1] = 1.0f;
  Forward_FFTReal(n, q.real1, q.imag1);
  // Bin i of the chirp spectrum is bin i^2 mod n of that, the index advanced
  // by additions.
  int32_t c = 1;
  for (int32_t i = 1; i < n / 2; ++i) {
    q.real2[i] = q.real1[c];
    q.imag2[i] = q.imag1[c];
    // The upper bins get the complex conjugate, so the spectrum is Hermitian and its inverse
    // transform is a real signal.
    q.real2[n - i] = q.real1[c];
    q.imag2[n - i] = -q.imag1[c];
    c += 2 * i + 1;
    while (c >= n) c -= n;
  }
  // The Nyquist bin n/2 gets magnitude 1 like the others.
  q.real2[n / 2] = 1.0f;
  q.imag2[n / 2] = 0.0f;
  Reverse_FFTReal(n, q.real2, q.imag2);
  // Only the real quarter is scaled; the imaginary one is overwritten by AcquireAverage_ChirpReal
  // with the chirp in codes.
  Scale_VectorReal(q.real2, q.real2, n, std::sqrt(0.5 / n), 0.0);
  return true;
}

bool AcquireAverage_ChirpReal(int32_t dac, int32_t adc, double volts, double& interval, int32_t n,
                              int32_t repetitions, int32_t sweeps, float* buffer, int32_t bound, int16_t* samples,
                              int32_t samplesBound, double& amplitude) {
  amplitude = 0.0;
  if (!SetPointers(n, buffer, bound)) return false;
  // One lead-in period plus repetitions averaged periods per sweep, checked against samplesBound
  // (the highest index) and the int32 range; n = 1024 with repetitions = 3 needs 4096 samples.
  const int64_t total64 = static_cast<int64_t>(n) * (static_cast<int64_t>(repetitions) + 1);
  if (samples == nullptr || repetitions <= 0 || sweeps <= 0 || total64 - 1 > samplesBound || total64 > INT32_MAX) {
    return false;
  }
  const auto total = static_cast<int32_t>(total64);
  const Quarters& q = quarters_ChirpReal;
  // real1 becomes the running sum of response periods over all sweeps.
  Set_VectorReal(q.real1, n, 0.0);
  const double requested = volts;
  double a = VoltsToDacUnits_JVT(dac, volts);
  // The trace shows the stimulus in units of the requested volts.
  const double perCode = requested != 0.0 && a != 0.0 ? volts / a / requested : 0.0;
  // Codes beyond the 16-bit range would wrap round to the opposite sign: the
  // amplitude is held where the chirp's largest sample stays inside.
  double low = 0.0;
  double high = 0.0;
  int32_t lowIndex = 0;
  int32_t highIndex = 0;
  Limits_VectorReal(q.real2, n, low, high, lowIndex, highIndex, true);
  const double peak = std::max(std::fabs(low), std::fabs(high));
  // E.g. a chirp peak of 2.0 with a = 20000 codes reaches 40000, so a becomes 16383 with its sign;
  // amplitude reports the value actually used, which the transform divides by.
  if (peak > 0.0 && std::fabs(a) * peak > 32767.0) a = std::copysign(std::floor(32767.0 / peak), a);
  amplitude = a;
  Scale_VectorReal(q.real2, q.imag2, n, a, 0.0);

  bool acquired = true;
  for (int32_t s = 0; s < sweeps && acquired; ++s) {
    // The stimulus is rebuilt every sweep because StimAndSample_JVT is given samples as both
    // output and input, so the response overwrites it.
    Round_VectorInt(q.imag2, samples, n);
    for (int32_t r = 1; r <= repetitions; ++r) Copy_VectorInt(samples, samples + r * n, n);
    const bool trace = s == 0 && Detailed();
    if (trace) {
      WriteLn_TermIO();
      WriteText("AcquireAverage:  sample interval=");
      WriteEngineering_TermIO(interval, 12, 11);
      WriteLn_TermIO();
      WriteText("  out: ");
      for (int32_t i = 0; i < n; ++i) WriteRealFixed_TermIO(samples[i] * perCode, 7, 3);
    }
    acquired = StimAndSample_JVT(dac, adc, interval, samples, samples, total);
    // The DAC returns to 0 V after every sweep, also after a failed one.
    SetDacReal_JVT(dac, 0.0);
    if (trace) {
      WriteLn_TermIO();
      WriteText("   in: ");
      for (int32_t i = 0; i < n; ++i) {
        WriteRealFixed_TermIO(requested != 0.0 ? AdcUnitsToVolts_JVT(adc, samples[i]) / requested : 0.0, 7, 3);
      }
    }
    if (!acquired) break;
    // Aligns the record as for a latency of one sample: latency 0 shifts it one sample later, a
    // latency L > 1 moves it L - 1 samples earlier (L = 3 drops the first two), and latency 1
    // needs nothing.
    const int32_t latency = GetAdcLatency_ADMeasure(interval);
    if (latency == 0) {
      std::copy_backward(samples, samples + total - 1, samples + total);
    } else if (latency > 1) {
      std::copy(samples + latency - 1, samples + total, samples);
    }
    // Period 0 is played but never summed, so every averaged period follows a full period of the
    // same stimulus.
    for (int32_t r = 1; r <= repetitions; ++r) Accumulate_VectorReal(samples + r * n, q.real1, q.real1, n);
  }
  if (!acquired) {
    // A failed acquisition leaves nothing that could pass for a response.
    Set_VectorReal(q.real1, n, 0.0);
    return false;
  }
  // The sum is divided by repetitions × sweeps, multiplied in double so the count cannot overflow.
  Scale_VectorReal(q.real1, q.real1, n,
                   1.0 / (static_cast<double>(static_cast<uint32_t>(repetitions)) * static_cast<uint32_t>(sweeps)), 0.0);
  double min = 0.0;
  double max = 0.0;
  int32_t minIndex = 0;
  int32_t maxIndex = 0;
  Limits_VectorReal(q.real1, n, min, max, minIndex, maxIndex, true);
  // An averaged response beyond ±32000 codes fails as too close to the 16-bit limits; real1 still
  // holds it.
  return !(min < -32000.0 || max > 32000.0);
}

bool TransformResponseExt_ChirpReal(int32_t n, double amplitude, double low, int32_t dac, int32_t adc,
                                    double interval, float* re, float* im, float* gain, float* phase,
                                    int32_t spacing) {
  return TransformResponseBins_ChirpReal(n, n, amplitude, low, dac, adc, interval, re, im, gain, phase, spacing);
}

bool TransformResponseBins_ChirpReal(int32_t n, int32_t lastBin, double amplitude, double low, int32_t dac,
                                     int32_t adc, double interval, float* re, float* im, float* gain, float* phase,
                                     int32_t spacing) {
  if (!PowerOfTwo(n) || re == nullptr || im == nullptr || gain == nullptr || phase == nullptr) return false;
  // spacing 2 gives h = 1 and m = n; a larger spacing shrinks m = n / h, the bin count that
  // frequencies and the chirp phase are reckoned with, and scales gains by 1/√h. A spacing below 2
  // fails.
  const int32_t h = spacing / 2;
  if (h < 1 || amplitude == 0.0 || !(interval > 0.0)) return false;
  // The code amplitude of the stimulus is divided out together with a √2/√n factor; im is cleared
  // because the response is real.
  Scale_VectorReal(re, re, n, std::sqrt(2.0) / (amplitude * std::sqrt(static_cast<double>(n))), 0.0);
  Set_VectorReal(im, n, 0.0);
  Forward_FFTReal(n, re, im);

  const double phase0 = GetDacToAdcPhase_ADMeasure(dac, adc, interval) / h;
  const int32_t m = n / h;
  // The Ext form passes n as lastBin, so there only m/2 - 1 limits the bins.
  const int32_t last = std::min(m / 2 - 1, lastBin);
  const double dOmega = kTwoPi / (interval * m);
  const double norm = 1.0 / std::sqrt(static_cast<double>(h));
  const bool kyv44 = GetBoardType_JVT() == InterfaceType::Kyv44;
  // c tracks k² as in MakeChirp_ChirpReal (c += 2k + 1), here in double and without reduction.
  double c = 1.0;
  double phi = 0.0;
  // Without a filter its lag is 0 and its magnitude 1: not worth an atan
  // and a pow per bin.
  const double tauIn = InputFilterTau_ADMeasure, tauOut = OutputFilterTau_ADMeasure;
  const auto lag = [](double tau, double omega) { return tau != 0.0 ? kDegrees * std::atan(omega * tau) : 0.0; };
  const auto magnitude = [](double tau, double omega) { return tau != 0.0 ? TimeConstant_ChirpReal(tau, omega) : 1.0; };
  for (int32_t k = 1; k <= last; ++k) {
    double g = 0.0;
    // For a bin of zero magnitude ConvertToPolar_ChirpReal leaves phi at the previous bin's final
    // phase.
    ConvertToPolar_ChirpReal(re[k], im[k], g, phi);
    const double q = static_cast<double>(n) / k;
    const double omega = dOmega * k;
    double gi = magnitude(tauIn, omega);
    // The KYV44's input has two filter stages in its magnitude.
    if (kyv44) gi *= gi;
    // Adds 360·k²/m degrees, which undoes the chirp's own phase of -360·k²/n when h = 1, and
    // 180·k/n degrees, half a sample interval of delay; subtracts the DAC-to-ADC delay as ω·phase0
    // in degrees; adds back both filter lags atan(ωτ). For n = m = 1024 and k = 10 the first two
    // terms are 35.16° and 1.76°.
    phi += 360.0 * c / m + 180.0 / q - omega * phase0 * kDegrees + lag(tauIn, omega) + lag(tauOut, omega);
    // (π/q)/sin(π/q), with π/q = πk/n, divides out the sin(x)/x droop of a value held for one
    // sample (about 1.00016 at k = 10, n = 1024); the filter magnitudes are divided out as well.
    const double value = g * norm * (kPi / q) / std::sin(kPi / q) / gi / magnitude(tauOut, omega);
    c += 2.0 * k + 1.0;
    KeepInBounds_ChirpReal(phi, low);
    // gain and phase may alias re and im, as TransformResponse_ChirpReal passes them; bin k is
    // read before it is written and never read again.
    gain[k] = static_cast<float>(value);
    phase[k] = static_cast<float>(phi);
  }
  return true;
}

bool TransformResponse_ChirpReal(int32_t n, double amplitude, double low, int32_t dac, int32_t adc,
                                 double interval, float* buffer, int32_t bound) {
  if (!SetPointers(n, buffer, bound)) return false;
  const Quarters& q = quarters_ChirpReal;
  // Gains replace the response in the first quarter and phases go to the second, the layout the
  // finders read; bin 0 and the bins from n/2 on keep transform values.
  return TransformResponseExt_ChirpReal(n, amplitude, low, dac, adc, interval, q.real1, q.imag1, q.real1, q.imag1, 2);
}

void TransferFunctionRatioExt_ChirpReal(int32_t n, float* gainA, float* phaseA, const float* gainB,
                                        const float* phaseB, double low) {
  // Bins 0 to n/2 get the A / B gain and the A - B phase written back into A, each phase wrapped
  // from low.
  for (int32_t i = 0; i <= n / 2; ++i) {
    gainA[i] = static_cast<float>(static_cast<double>(gainA[i]) / gainB[i]);
    double phi = static_cast<double>(phaseA[i]) - phaseB[i];
    KeepInBounds_ChirpReal(phi, low);
    phaseA[i] = static_cast<float>(phi);
  }
}

bool TransferFunctionRatio_ChirpReal(int32_t n, float* a, int32_t boundA, const float* b, int32_t boundB, double low) {
  if (!TransferFunctionFits(n, a, boundA) || !TransferFunctionFits(n, b, boundB)) return false;
  // In both layouts the phases sit n values after the gains.
  TransferFunctionRatioExt_ChirpReal(n, a, a + n, b, b + n, low);
  return true;
}

bool FindCornerFrequencyAndQ_ChirpReal(double interval, int32_t n, const float* tf, int32_t bound, double seekPhase,
                                       double startHz, double& frequency, double& q) {
  frequency = 0.0;
  q = 0.0;
  if (!TransferFunctionFits(n, tf, bound)) return false;
  const float* gain = tf;
  const float* phase = tf + n;
  if (Detailed()) {
    WriteLn_TermIO();
    WriteLine_TermIO(StrRef("FindCornerFrequencyAndQ"));
    WriteText("SeekPhase, MinDegrees, MaxDegrees: ");
    WriteEngineering_TermIO(seekPhase, 12, 11);
    WriteEngineering_TermIO(seekPhase - 180.0, 12, 11);
    WriteEngineering_TermIO(seekPhase + 180.0, 12, 11);
    WriteLn_TermIO();
    WriteTransferFunction(n, tf);
  }
  const double g1 = gain[1];
  bool atLimit = false;
  double lastProbed = 0.0;
  // Each probed phase is wrapped to within ±180° of seekPhase; a bin counts as above the crossing
  // once its phase has fallen below the sought one.
  const int32_t k = SearchBins(n, StartBin(startHz, interval, n), atLimit, [&](int32_t bin) {
    double p = phase[bin];
    KeepInBounds_ChirpReal(p, seekPhase - 180.0);
    lastProbed = p;
    return seekPhase > p;
  });
  // Linear interpolation between bins k and k + 1 is used only when their phases differ by more
  // than 0.01° and the crossing lies strictly between. E.g. -88° and -92° seeking -90° give t =
  // 0.5; with n = 1024 and interval = 1e-4 s the frequency is 20.5 / 0.1024 ≈ 200.2 Hz.
  const double pk = phase[k];
  const double pk1 = phase[k + 1];
  double gk = gain[k];
  double kf = k;
  if (std::fabs(pk1 - pk) > 0.01) {
    const double t = (seekPhase - pk) / (pk1 - pk);
    if (t > 0.0 && t < 1.0) {
      kf = k + t;
      gk = (1.0 - t) * gk + t * gain[k + 1];
    }
  }
  frequency = kf / (interval * n);
  // Q is the interpolated gain at the crossing relative to the gain of bin 1, and 0 when that gain
  // is negligible against it.
  q = std::fabs(g1) > 1e-6 * gk ? gk / g1 : 0.0;
  if (Detailed()) {
    WriteIndex(k, n);
    WriteText("seeking=");
    WriteRealFixed_TermIO(seekPhase, 8, 2);
    WriteText(", found=");
    WriteRealFixed_TermIO(pk, 8, 2);
    WriteText(", Gain: ");
    WriteEngineering_TermIO(gk, 12, 11);
    WriteLn_TermIO();
    WriteText("Frequency: ");
    WriteEngineering_TermIO(frequency, 12, 11);
    WriteText(", Q: ");
    WriteEngineering_TermIO(q, 12, 11);
    WriteLn_TermIO();
  }
  if (atLimit && TestWriteMode_ADMeasure > 0) {
    WriteLn_TermIO();
    WriteText("FindCornerFrequencyAndQ: seeking=");
    WriteRealFixed_TermIO(seekPhase, 8, 2);
    WriteText(", found=");
    WriteRealFixed_TermIO(lastProbed, 8, 2);
  }
  // On FALSE, frequency and q still hold the values from the bin reached.
  return !atLimit;
}

bool FindFrequency_ChirpReal(double fraction, double interval, int32_t n, const float* tf, int32_t bound,
                             double startHz, double& frequency) {
  frequency = 0.0;
  if (!TransferFunctionFits(n, tf, bound)) return false;
  const float* gain = tf;
  if (Detailed()) {
    WriteLn_TermIO();
    WriteLine_TermIO(StrRef("FindFrequency"));
    WriteText("StartHz: ");
    WriteEngineering_TermIO(startHz, 12, 11);
    WriteLn_TermIO();
    WriteTransferFunction(n, tf);
  }
  const double g1 = gain[1];
  // The search ends at the last bin whose gain is not below this fraction of the gain of bin 1.
  const double target = fraction * g1;
  bool atLimit = false;
  const int32_t k =
      SearchBins(n, StartBin(startHz, interval, n), atLimit, [&](int32_t bin) { return target > gain[bin]; });
  double kf = k;
  const double step = static_cast<double>(gain[k + 1]) - gain[k];
  // Interpolation is used only when the gain changes from bin k to k + 1 by more than 1% of the
  // gain of bin 1.
  if (std::fabs(step / g1) > 0.01) {
    const double t = (target - gain[k]) / step;
    if (t > 0.0 && t < 1.0) kf = k + t;
  }
  frequency = kf / (interval * n);
  if (Detailed()) {
    WriteIndex(k, n);
    WriteText("Gain:");
    WriteEngineering_TermIO(gain[k], 12, 11);
    WriteText(", Frequency: ");
    WriteEngineering_TermIO(frequency, 12, 11);
    WriteLn_TermIO();
  }
  return !atLimit;
}

bool FindMinus3db_ChirpReal(double interval, int32_t n, const float* tf, int32_t bound, double startHz,
                            double& frequency) {
  // 0.707 is close to 1/√2, the -3 dB gain ratio.
  return FindFrequency_ChirpReal(0.707, interval, n, tf, bound, startHz, frequency);
}

void FindFrequencyAtMaximum_ChirpReal(double interval, int32_t n, const float* tf, int32_t bound, double startHz,
                                      int32_t window, double& frequency) {
  frequency = 0.0;
  if (!TransferFunctionFits(n, tf, bound)) return;
  if (Detailed()) {
    WriteLn_TermIO();
    WriteLine_TermIO(StrRef("FindFrequencyAtMaximum"));
    WriteText("StartHz: ");
    WriteEngineering_TermIO(startHz, 12, 11);
    WriteLn_TermIO();
    WriteTransferFunction(n, tf);
  }
  // Starting at the lowest double lets the first mean win; the strict comparison keeps the lowest
  // bin among equal means.
  double best = -1.797693134862314e308;
  int32_t bestIndex = 0;
  for (int32_t k = StartBin(startHz, interval, n); k <= n / 2 - 1; ++k) {
    // The window ends at the last gain; beyond it the buffer holds no gains.
    const int32_t count = std::clamp(window, 1, n / 2 - k);
    // E.g. window 5 at k = n/2 - 3 averages only 3 gains.
    const double mean = Mean_VectorReal(tf + k, count, false);
    if (mean > best) {
      best = mean;
      bestIndex = k;
    }
  }
  frequency = bestIndex / (interval * n);
  if (Detailed()) {
    WriteIndex(bestIndex, n);
    WriteText("Gain:");
    WriteEngineering_TermIO(tf[bestIndex], 12, 11);
    WriteText(", Frequency: ");
    WriteEngineering_TermIO(frequency, 12, 11);
    WriteLn_TermIO();
  }
}

bool FindGainFromFreq_ChirpReal(double interval, int32_t n, const float* tf, int32_t bound, double targetHz,
                                double& gain) {
  gain = 0.0;
  if (!TransferFunctionFits(n, tf, bound)) return false;
  // Rounds to the nearest bin: 200 Hz with interval = 1e-4 s and n = 1024 gives 20.48, so bin 20;
  // a NaN fails the negated test below.
  const double x = std::round(targetHz * interval * n);
  // Bins from n/2 on hold the scaled spectrum, not gains.
  if (!(x >= 1.0 && x < n / 2)) return false;
  const auto k = static_cast<int32_t>(x);
  gain = tf[k];
  if (Detailed()) {
    WriteLn_TermIO();
    WriteLine_TermIO(StrRef("FindGainFromFreq"));
    WriteText("TargetHz: ");
    WriteEngineering_TermIO(targetHz, 12, 11);
    WriteText(" => index = ");
    WriteInt_TermIO(k, 0);
    WriteText(", Gain = ");
    WriteEngineering_TermIO(gain, 12, 11);
    WriteLn_TermIO();
    WriteTransferFunction(n, tf);
  }
  return true;
}
