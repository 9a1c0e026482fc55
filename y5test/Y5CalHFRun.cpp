// The HF compensation calibration on the board: measured compressed
// responses, the reference rows, the quick fit of the main component, the
// model search over the time-constant grid with measured rows, and the
// bounded simplex optimisation of the six DACs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "base/Decode.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "numerics/LeastSquares.h"
#include "numerics/Simplex.h"
#include "shell/Alert.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5CalHF.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestRecords.h"

// Read at every range selection and clamped there to 1..8.
int32_t DefNumCycles_Y5CalHF = 8;
// Reset by InitModule_Y5CalHF; a range's pair and iteration count are written by each calibration
// of that range.
SearchInfo_Y5CalHF Search_Y5CalHF;

namespace {

// Holds one measurement at the most cycles: samples = 2 x 513 x (8 + 2) + 1 = 10261, one below
// this size; InitAndSelectRange clamps the cycles to 1..8, so the stimulus and input arrays are
// never exceeded.
constexpr int32_t kArraySamples = 10262;
// One full square-wave period of 1026 samples, the length of the per-cycle sums and average.
constexpr int32_t kCycleSamples = 2 * kHalfPeriod_Y5CalHF;
// Seconds waited after sending new DAC values before measuring.
constexpr double kSettle = 0.2;
// The simplex loop runs limit + 1 steps, 141 measurements, unless stopped.
constexpr int32_t kIterationLimit = 140;

// One range's acquisition.
struct Acquisition {
  // Defaults only; InitAndSelectRange overwrites every field from its per-range table and from
  // DefNumCycles_Y5CalHF.
  int32_t range = 1;
  double interval = 20e-6;
  int32_t first = 4;
  int32_t cycles = 8;
  double amplitude = 10;
  double expected = 2;
};

using Row = std::array<float, kMaxPoints_Y5CalHF>;

// The module's buffers, made on first use and kept until shut down.
struct Buffers {
  // The stimulus is built once per range selection and replayed on every measurement; input
  // receives the sampled monitor.
  std::array<int16_t, kArraySamples> stimulus{}, input{};
  // Per position in the cycle, the sum over the averaged cycles; GetCompressedResponse compresses
  // these sums, not the average.
  std::array<int32_t, kCycleSamples> sums{};
  std::array<int16_t, kCycleSamples> average{};
};
// Null until Initialize_Y5CalHF; every measuring function dereferences it, so the public entry
// points call Initialize first.
std::unique_ptr<Buffers> buffers;

// State shared by all functions below: acq.range selects Block(), and params, amplitudes, fastTau
// and slowTau are the working values that SetParams and SendParams turn into DAC values.
Acquisition acq;
References_Y5CalHF refs;
Params_Y5CalHF params{};
std::array<float, 4> amplitudes{};
// Overwritten by every grid evaluation and by BestIsInside, so after a completed search they hold
// its best pair.
double fastTau = 100e-6, slowTau = 1e-3;
// When set, each measured compressed response is plotted.
bool showResponse = false;
// Set by InitAndSelectRange and used for every measurement of that range.
int32_t samples = 0;  // of one measurement

Y5State& S() { return State_Y5Types; }
// Meaningful only after InitAndSelectRange set acq.range; before that it refers to range 1.
Y5ScaleRange& Block() { return Scale_Y5Scale.Range[acq.range]; }

void Buttons() { Activate_Y5TestGraphics(false, true, false, false, false); }

// Copies text into ErrorText_TestIO, truncated to its size, for the caller to report.
void Fail(const char* text) {
  std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "%s", text);
}

enum class UserEnd { None, Abort, Stop };

// Abort or Stop pressed in the Test Plot window, told in the output; an
// abort fails the calibration, a stop ends the search where it stands.
UserEnd AskedToEnd() {
  // Abort wins when both are pressed; only an abort sets the error text.
  const bool abort = Abort_Y5TestGraphics(true);
  if (!abort && !DoStop_Y5TestGraphics()) return UserEnd::None;
  WriteString_TestIO(StrRef(abort ? "    <aborted>" : "    <stop scan...>"));
  WriteLn_TestIO();
  WriteLn_TestIO();
  if (!abort) return UserEnd::Stop;
  Fail("aborted");
  return UserEnd::Abort;
}

// The first n parameters held to their limits into the block and sent by
// selecting the range again; the number held.
int32_t SendParams(int32_t n) {
  // Clipping only writes the block; selecting the range again makes the panel send the new values.
  const int32_t clipped = ClipIntoBlock_Y5CalHF(params, n, Block());
  SetRange_Y5Panel(acq.range);
  return clipped;
}

// The time-constant range bits are written into the block here, before any clipping.
void SetParams() { params = AssignParams_Y5CalHF(amplitudes, fastTau, slowTau, Block()); }

void SetCompression() {
  // The compression follows acq.first, so it is rebuilt whenever a range is selected.
  refs.compression = SetCompression_Y5CalHF(acq.first, kHalfPeriod_Y5CalHF);
  refs.dt = acq.interval;
}

bool InitAndSelectRange(int32_t range) {
  // Only 0..2 index the settings table below.
  if (range < 0 || range > 2) {
    Fail("No such gain range.");
    return false;
  }
  Y5State& s = S();
  InitHardware_Y5Set();
  SetMode_Y5Panel(0);
  // The test DAC is set to 0 and routed to the monitor before waiting, so the integrator can come
  // to rest.
  SetDacReal_Y5AD(s.TestDac, 0, true);
  SetTestDacPath_Y5Panel(4);
  SetMux_Y5Panel(4);
  WriteString_TestIO(StrRef("   Waiting for the test integrator to settle"));
  int32_t last = ReadAdc_Y5AD(s.MuxAdc, true);
  // Settled when a reading is below 640 in size and moved less than 7 since the previous one; at
  // 0.1 s per reading the wait gives up after about 50 s, printing a dot each second.
  for (int32_t reading = 1;; ++reading) {
    if (reading > 500) {
      Fail("Test integrator did not settle.");
      WriteLn_TestIO();
      WriteString_TestIO(StrRef("Error! "));
      WriteString_TestIO(StrRef::FromC(ErrorText_TestIO));
      WriteLn_TestIO();
      return false;
    }
    Wait_VexaBoards(0.1);
    if (reading % 10 == 0) Write_TestIO('.');
    const int32_t now = ReadAdc_Y5AD(s.MuxAdc, true);
    const bool settled = std::abs(now) < 640 && std::abs(now - last) < 7;
    last = now;
    if (settled) break;
  }
  WriteString_TestIO(StrRef(" done."));
  WriteLn_TestIO();
  // Clamped so a measurement never outgrows kArraySamples.
  acq.cycles = std::clamp(DefNumCycles_Y5CalHF, 1, 8);
  SetMux_Y5Panel(14);
  struct Setting {
    int32_t gain;
    double amplitude, expected, interval;
    int32_t first;
  };
  // Per range: gain setting, square-wave amplitude (V), expected response at 1 pF of injection
  // capacitance, sample interval (s) and the first-point argument of the compression.
  constexpr Setting kSettings[3] = {{5, 10, 0.2, 20e-6, 2}, {2, 10, 2, 20e-6, 4}, {0, 1, 5, 40e-6, 2}};
  const Setting& k = kSettings[range];
  acq.range = range;
  SetRange_Y5Panel(range);
  SetGain_Y5Panel(k.gain);
  // The widest filter 1: the first compressed points are to show the
  // compensation, not the filter's own rise.
  SetFilter1_Y5Panel(0);
  acq.amplitude = k.amplitude;
  // Scaled by the injection capacitance in pF: at 2 pF the medium range expects 2 x 2 = 4.
  acq.expected = k.expected * Scale_Y5Scale.InjectionCap[2] / 1e-12;
  acq.interval = k.interval;
  acq.first = k.first;
  // The present block is the starting point; only finite decoded time constants replace fastTau
  // and slowTau, so a time-constant DAC at 0 keeps the previous value.
  params = LoadParams_Y5CalHF(Block());
  const Decoded_Y5CalHF d = DecodeTaus_Y5CalHF(Block(), range);
  if (std::isfinite(d.tau1)) fastTau = d.tau1;
  if (std::isfinite(d.tau2)) slowTau = d.tau2;
  double volts = acq.amplitude;
  const int32_t units = VoltsToDacUnits_JVT(s.TestDac, volts);
  // cycles + 2 periods plus one sample: 10261 at 8 cycles.
  samples = 2 * kHalfPeriod_Y5CalHF * (acq.cycles + 2) + 1;
  // The square wave fills samples - 1 entries; the last two are then zeroed so the stimulus ends
  // at 0.
  MakeSquareWave_ADMeasure(units, kHalfPeriod_Y5CalHF, acq.cycles, buffers->stimulus.data(), samples - 1);
  buffers->stimulus[static_cast<size_t>(samples - 2)] = 0;
  buffers->stimulus[static_cast<size_t>(samples - 1)] = 0;
  SetCompression();
  return true;
}

// The compressed response into row: 1 at every point for an ideal answer.
void GetCompressedResponse(float* row) {
  if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
  Y5State& s = S();
  Buffers& b = *buffers;
  double interval = acq.interval;
  // Counted for every sweep, including those whose result is only plotted or discarded.
  ++Search_Y5CalHF.sweeps;
  StimAndSample_Y5AD(s.TestDac, s.MuxAdc, interval, b.stimulus.data(), b.input.data(), samples, true, true);
  // The KYV44 delivers its first sample one step late.
  const int32_t skip = GetBoardType_JVT() == InterfaceType::Kyv44 ? 1 : 0;
  AverageCycles_ADMeasure(kHalfPeriod_Y5CalHF, acq.cycles, b.input.data() + skip, samples - skip, b.sums.data(),
                          kCycleSamples, b.average.data(), kCycleSamples);
  DataArrayInfo_Y5Measure(StrRef("CompressedResponse"));
  // The ADC units of one volt, the inverse of the volts of one unit.
  const double unitsPerVolt = 1.0 / AdcRealUnitsToVolts_JVT(s.MuxAdc, 1.0);
  const Compression_Y5CalHF& c = refs.compression;
  const double cycles = acq.cycles;
  // Each point sums second-half minus first-half cycle sums over its samples, divided by the
  // cycles and by twice the expected response in ADC units, so a step of exactly twice the
  // expected size gives 1. start + length must stay within the half period for the second-half
  // index to stay below 1026.
  for (int32_t i = 0; i < c.count; ++i) {
    const int32_t start = c.start[static_cast<size_t>(i)], length = c.length[static_cast<size_t>(i)];
    double sum = 0;
    for (int32_t j = start; j < start + length; ++j)
      sum += b.sums[static_cast<size_t>(kHalfPeriod_Y5CalHF + j)] - b.sums[static_cast<size_t>(j)];
    row[i] = static_cast<float>(sum / cycles / (2 * acq.expected * unitsPerVolt * length));
  }
  // Above level 2 the first ten averaged samples and compressed points are printed.
  if (TestWriteMode_ADMeasure > 2) {
    WriteString_TestIO(StrRef("Average:  "));
    for (size_t j = 0; j < 10; ++j) WriteInt_TestIO(b.average[j], 9);
    WriteLn_TestIO();
    WriteString_TestIO(StrRef("Compress: "));
    for (int32_t i = 0; i < std::min(c.count, 10); ++i) WriteEngineering_TestIO(row[i], 9, 8);
    WriteLn_TestIO();
  }
  if (showResponse) PlotRealData_Y5TestGraphics(-0.5, 1.5, c.count, row);
}

// The mean square of half the deviation from 1; the peak its largest size.
double SquaredDeviation(double& peak) {
  // Measures a fresh response; the peak is in the same half-deviation units, so a point at 1.1
  // gives 0.05.
  Row row{};
  GetCompressedResponse(row.data());
  const int32_t n = refs.compression.count;
  double sum = 0;
  peak = 0;
  for (int32_t i = 0; i < n; ++i) {
    const double d = 0.5 * (row[static_cast<size_t>(i)] - 1);
    peak = std::max(peak, std::abs(d));
    sum += d * d;
  }
  // With no compressed points the result is 0.
  return n > 0 ? sum / n : 0;
}

// A reference row with the HF compensation off or on (its DAC at 0).
void GetReference(float* row, bool on, int32_t n) {
  // The block gets the present amplitudes and time constants clipped for its first n values; then
  // only the HF compensation is overridden: on means switches 2 in the high range and 1 otherwise,
  // with the DAC at 0, and off clears the switches.
  SetParams();
  ClipIntoBlock_Y5CalHF(params, n, Block());
  Y5ScaleRange& block = Block();
  if (on) {
    block.HFCompDac = 0;
    block.HFCompSwitches = acq.range == 2 ? 2 : 1;
  } else {
    block.HFCompSwitches = 0;
  }
  SetRange_Y5Panel(acq.range);
  Wait_VexaBoards(kSettle);
  GetCompressedResponse(row);
}

void WriteDecoded(const Decoded_Y5CalHF& d) {
  // Prints each value followed by its time in ms.
  const auto pair = [](double value, double time) {
    WriteRealFixed_TestIO(value, 6, 2);
    WriteRealFixed_TestIO(time * 1000, 7, 3);
    WriteString_TestIO(StrRef(" ms  "));
  };
  pair(d.gain, d.mainTau);
  pair(d.amp1, d.tau1);
  pair(d.amp2, d.tau2);
}

void WritePair(const char* label, double a, double b) {
  WriteString_TestIO(StrRef::FromC(label));
  WriteRealFixed_TestIO(a, 10, 4);
  WriteRealFixed_TestIO(b, 10, 4);
  WriteLn_TestIO();
}

// The least-squares amplitudes of rows 0 and 1 for the ideal response.
bool FitMain(const float* target, float* coeffs) {
  // Used both for the ideal target and for the residual corrections in SetMainComponent_Y5CalHF.
  const float* rows[2] = {refs.off.data(), refs.on.data()};
  return Fit_LeastSquares(2, rows, target, refs.compression.count, coeffs);
}

void SetDefaultAmplitudes() {
  // Main and gain at 1 with no exponentials, at the present time constants; the default amplitudes
  // are then computed from the two measured rows.
  amplitudes = {1, 1, 0, 0};
  GetReference(refs.off.data(), false, 6);
  GetReference(refs.on.data(), true, 6);
  SetDefaultAmplitudes_Y5CalHF(refs);
}

// The direct rows at the present time constants: each exponential at
// the direct amplitude, HF off and on.
void MeasureDirectRows() {
  // Six measurements at the present fastTau and slowTau; amplitudes ends at {1, 1, 0, 0} again.
  amplitudes = {1, 1, 0, 0};
  GetReference(refs.off.data(), false, 6);
  GetReference(refs.on.data(), true, 6);
  amplitudes[2] = kDirectAmplitude_Y5CalHF;
  GetReference(refs.fastOff.data(), false, 6);
  GetReference(refs.fastOn.data(), true, 6);
  amplitudes[2] = 0;
  amplitudes[3] = kDirectAmplitude_Y5CalHF;
  GetReference(refs.slowOff.data(), false, 6);
  GetReference(refs.slowOn.data(), true, 6);
  amplitudes[3] = 0;
}

// The model at the present time constants, its rows measured first in the
// direct mode; the theoretical rms error, the amplitudes of its best
// factor in `amplitudes`.
double Scan3Params(float* fitted) {
  // An abort gives an error of 1.0, so a matrix cell still counts as evaluated and prints as ###.
  if (DoAbort_Y5TestGraphics()) return 1.0;
  Buttons();
  // In direct mode every grid point costs six measurements; otherwise the model is computed from
  // the stored rows without measuring.
  if (refs.direct) MeasureDirectRows();
  std::array<float, 4> a{};
  const double error = EvaluateModel_Y5CalHF(refs, fastTau, slowTau, a, fitted);
  amplitudes = a;
  return error;
}

// Returns FALSE when the scan was aborted or stopped.
bool ScanTheRegion(double step, int32_t i0, int32_t i1, int32_t j0, int32_t j1, ErrorMatrix_Y5CalHF& m) {
  // Indices clamped both to the step's highest time constants and to the matrix size.
  const int32_t fi = std::min(HighestFast_Y5CalHF(step), kGrid_Y5CalHF - 1);
  const int32_t sj = std::min(HighestSlow_Y5CalHF(step), kGrid_Y5CalHF - 1);
  i0 = std::clamp(i0, 0, fi);
  i1 = std::clamp(i1, 0, fi);
  j0 = std::clamp(j0, 0, sj);
  j1 = std::clamp(j1, 0, sj);
  WriteString_TestIO(StrRef(" fast, us:"));
  for (int32_t i = i0; i <= i1; ++i) WriteInt_TestIO(static_cast<int32_t>(FastTau_Y5CalHF(i, step) * 1e6), 4);
  WriteLn_TestIO();
  WriteString_TestIO(StrRef(" slow:"));
  WriteLn_TestIO();
  Row fitted{};
  for (int32_t j = j0; j <= j1; ++j) {
    WriteInt_TestIO(static_cast<int32_t>(SlowTau_Y5CalHF(j, step) * 1e6), 6);
    WriteString_TestIO(StrRef(":    "));
    for (int32_t i = i0; i <= i1; ++i) {
      float& cell = m[static_cast<size_t>(i)][static_cast<size_t>(j)];
      // Only unevaluated points whose fast time constant lies below the slow one are evaluated;
      // the others keep their cell, 0 for the skipped ones.
      if (cell == 0 && FastTau_Y5CalHF(i, step) < SlowTau_Y5CalHF(j, step)) {
        fastTau = FastTau_Y5CalHF(i, step);
        slowTau = SlowTau_Y5CalHF(j, step);
        // An exact model is still an evaluated point.
        cell = std::max(static_cast<float>(Scan3Params(fitted.data())), std::numeric_limits<float>::min());
        if (showResponse) PlotRealData_Y5TestGraphics(-0.5, 1.5, refs.compression.count, fitted.data());
      }
      // Errors below 0.1 are printed in units of 1e-4: 0.0123 prints as 123.
      if (cell < 0.1f) WriteInt_TestIO(static_cast<int32_t>(cell * 10000), 3);
      else WriteString_TestIO(StrRef("###"));
      Write_TestIO(' ');
      Buttons();
      // Checked after every cell, evaluated or not; a stop returns FALSE just as an abort does.
      if (AskedToEnd() != UserEnd::None) return false;
    }
    WriteLn_TestIO();
  }
  WriteLn_TestIO();
  return true;
}

// The best point's time constants set; TRUE when it lies inside.
bool BestIsInside(const ErrorMatrix_Y5CalHF& m, double step, int32_t& i, int32_t& j) {
  // fastTau and slowTau are set to the best point even when it is not inside; (0, 0) gives 10 us
  // and 120 us.
  const bool inside = BestIsInside_Y5CalHF(m, step, i, j);
  fastTau = FastTau_Y5CalHF(i, step);
  slowTau = SlowTau_Y5CalHF(j, step);
  return inside;
}

void LeastSquaresScan() {
  if (DoAbort_Y5TestGraphics()) return;
  Buttons();
  // The coarse scan uses the computed model from rows measured once at 10 us and 120 us.
  refs.direct = false;
  fastTau = 10e-6;
  slowTau = 120e-6;
  SetDefaultAmplitudes();
  WriteLine_TestIO(StrRef("Convolution scan"));
  ErrorMatrix_Y5CalHF m{};
  if (!ScanTheRegion(kCoarseStep_Y5CalHF, 0, HighestFast_Y5CalHF(kCoarseStep_Y5CalHF), 0,
                     HighestSlow_Y5CalHF(kCoarseStep_Y5CalHF), m))
    return;
  int32_t i = 0, j = 0;
  // Its return value is ignored: the coarse best point only centres the fine scan.
  BestIsInside(m, kCoarseStep_Y5CalHF, i, j);
  m = {};
  refs.direct = true;
  WriteLine_TestIO(StrRef("First direct scan"));
  // 1.25^2 = 1.5625, so fine index 2i has the time constant of coarse index i; the fine region
  // spans 2i - 2 to 2i + 1 in each direction, clamped in ScanTheRegion. From here on each point is
  // evaluated with measured direct rows.
  if (!ScanTheRegion(kFineStep_Y5CalHF, 2 * i - 2, 2 * i + 1, 2 * j - 2, 2 * j + 1, m)) return;
  // Scans 3 x 3 around the best point until all its neighbours are evaluated; cells already
  // evaluated are not measured again.
  while (!DoAbort_Y5TestGraphics() && !DoStop_Y5TestGraphics() && !BestIsInside(m, kFineStep_Y5CalHF, i, j)) {
    WriteLine_TestIO(StrRef("repeat direct scan"));
    if (!ScanTheRegion(kFineStep_Y5CalHF, i - 1, i + 1, j - 1, j + 1, m)) return;
  }
}

void AssignPredictedAmplitudes(Y5HFRange& result) {
  showResponse = false;
  // Runs at the search's pair, measuring the direct rows if the search reached direct mode; the
  // amplitudes of the best gain factor are then sent and one response is plotted.
  result.rmsError = Scan3Params(nullptr);
  WriteString_TestIO(StrRef("Scan3Params: amplitudes"));
  WriteLn_TestIO();
  for (int32_t k = 0; k < 4; ++k) {
    WriteInt_TestIO(k, 2);
    WriteReal_TestIO(amplitudes[static_cast<size_t>(k)], 10, 2);
    WriteLn_TestIO();
  }
  WriteString_TestIO(StrRef("theoretical rms error : "));
  WriteReal_TestIO(result.rmsError, 12, 2);
  WriteLn_TestIO();
  SetParams();
  SendParams(6);
  showResponse = true;
  Wait_VexaBoards(kSettle);
  Row row{};
  GetCompressedResponse(row.data());
}

void WriteResult(const Y5HFRange& r) {
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("  Theoretical rms error    :"));
  WriteReal_TestIO(r.rmsError, 10, 3);
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("  Peak deviation (<="));
  WriteRealFixed_TestIO(r.maxPeakDeviation, 6, 3);
  WriteString_TestIO(StrRef("):"));
  WriteReal_TestIO(r.peakDeviation, 10, 3);
  if (r.peakDeviation > r.maxPeakDeviation) WriteString_TestIO(StrRef("  FAILED!"));
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("  Rms deviation            :"));
  WriteReal_TestIO(r.rmsDeviation, 10, 3);
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("  Final values: "));
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("  "));
  // The result array holds the decoded values in the order SimplexOptimization stores them.
  const Decoded_Y5CalHF d{r.result[0], r.result[1], r.result[2], r.result[3], r.result[4], r.result[5]};
  WriteDecoded(d);
  WriteLn_TestIO();
}

bool SimplexOptimization(int32_t n, int32_t limit, Y5HFRange& result) {
  if (DoAbort_Y5TestGraphics()) return false;
  showResponse = true;
  // n goes to Init_Simplex only; SendParams always clips and sends all six values.
  Stepsize_Simplex = 0.2f;
  Init_Simplex(n);
  Buttons();
  WriteLn_TestIO();
  WriteLine_TestIO(StrRef(" n   max dev   gain  main tau    amp1    tau1      amp2    tau2"));
  int32_t& iterations = Search_Y5CalHF.iterations[static_cast<size_t>(acq.range)];
  iterations = 0;
  bool stopped = false;
  // Each step reads back the block, which holds the clipped values, measures, gives the peak
  // deviation to the simplex as its cost, and sends the next vertex it proposes.
  for (int32_t k = 0; !stopped && k <= limit; ++k) {
    params = LoadParams_Y5CalHF(Block());
    double peak = 0;
    SquaredDeviation(peak);
    ++iterations;
    WriteInt_TestIO(k, 3);
    WriteRealFixed_TestIO(100 * peak, 6, 1);
    WriteString_TestIO(StrRef("%   "));
    WriteDecoded(DecodeTaus_Y5CalHF(Block(), acq.range));
    WriteLn_TestIO();
    Next_Simplex(params.data(), static_cast<float>(peak));
    SendParams(6);
    Buttons();
    const UserEnd end = AskedToEnd();
    if (end == UserEnd::Abort) return false;
    if (end == UserEnd::Stop) stopped = true;
  }
  // The centroid of the final simplex is sent and decoded as the result, then measured once more
  // after settling.
  Centroid_Simplex(params.data());
  SendParams(6);
  const Decoded_Y5CalHF d = DecodeTaus_Y5CalHF(Block(), acq.range);
  result.result[0] = d.gain;
  result.result[1] = d.mainTau;
  result.result[2] = d.amp1;
  result.result[3] = d.tau1;
  result.result[4] = d.amp2;
  result.result[5] = d.tau2;
  Wait_VexaBoards(kSettle);
  double peak = 0;
  // The root of the mean square of half the deviation.
  result.rmsDeviation = std::sqrt(SquaredDeviation(peak));
  result.peakDeviation = peak;
  WriteResult(result);
  WriteLn_TestIO();
  // A peak above the allowed one fails with both values in the error text; the result fields are
  // filled either way.
  if (result.peakDeviation > result.maxPeakDeviation) {
    char peak[32] = {}, allowed[32] = {};
    Engineering_Decode(result.peakDeviation, peak, 9);
    Engineering_Decode(result.maxPeakDeviation, allowed, 9);
    std::snprintf(ErrorText_TestIO, sizeof ErrorText_TestIO, "PeakDev (%s) > MaxDev (%s)", peak, allowed);
    return false;
  }
  return true;
}

bool CalibrateRange(int32_t range, Y5HFRange& result) {
  WriteString_TestIO(StrRef("Range : "));
  WriteInt_TestIO(range, 2);
  WriteLn_TestIO();
  if (!InitAndSelectRange(range)) return false;
  showResponse = false;
  // Default amplitudes are measured at 100 us and 1 ms first; the search measures them again at
  // its own start.
  fastTau = 100e-6;
  slowTau = 1e-3;
  SetDefaultAmplitudes();
  LeastSquaresScan();
  if (DoAbort_Y5TestGraphics()) return false;
  // Recorded even when the search was stopped.
  Search_Y5CalHF.fastTau[static_cast<size_t>(range)] = fastTau;
  Search_Y5CalHF.slowTau[static_cast<size_t>(range)] = slowTau;
  AssignPredictedAmplitudes(result);
  // Fails on a peak above the range's allowed deviation or on an abort.
  return SimplexOptimization(6, kIterationLimit, result) && !DoAbort_Y5TestGraphics();
}

}  // namespace

void InitModule_Y5CalHF() {
  // Frees the buffers, so Initialize_Y5CalHF must run before the next measurement.
  buffers.reset();
  DefNumCycles_Y5CalHF = 8;
  Search_Y5CalHF = {};
}

bool Initialize_Y5CalHF() {
  // Existing buffers are kept; nothrow allocation lets a failure be reported instead of thrown.
  if (buffers != nullptr) return true;
  buffers.reset(new (std::nothrow) Buffers);
  if (buffers == nullptr) {
    Fail("Heap creation failed!");
    OK_Alert(StrRef::FromC(ErrorText_TestIO));
    return false;
  }
  return true;
}

void Shutdown_Y5CalHF() { buffers.reset(); }

bool SetMainComponent_Y5CalHF(int32_t range) {
  if (!Initialize_Y5CalHF()) return false;
  Buttons();
  if (!InitAndSelectRange(range)) return false;
  showResponse = false;
  // The two time-constant range bits are saved because SetParams rewrites them from fastTau and
  // slowTau; send restores them before sending.
  const uint16_t bits = Block().RangeSwitches & 3;
  params = LoadParams_Y5CalHF(Block());
  // The block's present values as amplitudes, with the gain trim floored at 1 against division by
  // 0: HF comp 2048 and gain trim 4095 give 1 and 1.
  amplitudes[0] = 4095 * params[kHFComp_Y5CalHF] / (2048 * std::max(params[kGainTrim_Y5CalHF], 1.0f));
  amplitudes[1] = 4095 / std::max(params[kGainTrim_Y5CalHF], 1.0f);
  WritePair("   Original amplitudes:", amplitudes[0], amplitudes[1]);
  amplitudes = {1, 1, 0, 0};
  // Only the first two values, main component and gain trim, are clipped and sent in this fit.
  GetReference(refs.off.data(), false, 2);
  GetReference(refs.on.data(), true, 2);
  Row ideal{};
  std::fill(ideal.begin(), ideal.end(), 1.0f);
  float c[2] = {1, 1};
  FitMain(ideal.data(), c);
  amplitudes = {c[0], c[1], 0, 0};
  WritePair("   New estimates:      ", amplitudes[0], amplitudes[1]);
  const auto send = [&] {
    fastTau = 100e-6;
    slowTau = 1e-3;
    SetParams();
    Block().RangeSwitches = static_cast<uint16_t>((Block().RangeSwitches & ~3u) | bits);
    return SendParams(2);
  };
  int32_t clipped = send();
  showResponse = true;
  // Up to ten corrections: the residual 1 - response is fitted with the two rows and the
  // amplitudes are moved by the fit, ending once the two changes sum below 0.01.
  for (int32_t k = 1; k <= 10; ++k) {
    Wait_VexaBoards(kSettle);
    Row row{};
    GetCompressedResponse(row.data());
    for (int32_t i = 0; i < refs.compression.count; ++i) row[static_cast<size_t>(i)] = 1 - row[static_cast<size_t>(i)];
    float d[2] = {0, 0};
    FitMain(row.data(), d);
    amplitudes[0] += d[0];
    amplitudes[1] += d[1];
    if (TestWriteMode_ADMeasure > 2) WritePair("Deltas:   ", d[0], d[1]);
    clipped = send();
    WritePair("                       ", amplitudes[0], amplitudes[1]);
    if (Pausing_TestBase) Wait_Y5TestGraphics();
    if (DoAbort_Y5TestGraphics()) return false;
    if (std::abs(d[0]) + std::abs(d[1]) < 0.01f) break;
  }
  // Judged by the last send only.
  return clipped == 0;
}

bool CompleteCalibration_Y5CalHF(Y5HFRange* results, bool medium, bool high) {
  // Zeroed so WriteResults_Y5CalHF reports only ranges calibrated since; results must hold three
  // entries.
  for (int32_t r = 0; r < 3; ++r) results[r].peakDeviation = 0;
  if (!Initialize_Y5CalHF()) return false;
  Buttons();
  if (medium && !CalibrateRange(1, results[1])) return false;
  if (high && !CalibrateRange(2, results[2])) return false;
  return true;
}

bool OptimizeResponse_Y5CalHF(Y5HFRange* results, int32_t range) {
  if (!Initialize_Y5CalHF()) return false;
  WriteLn_TestIO();
  Buttons();
  if (!InitAndSelectRange(range)) return false;
  return SimplexOptimization(6, kIterationLimit, results[range]) && !DoAbort_Y5TestGraphics();
}

void WriteResults_Y5CalHF(const Y5HFRange* results) {
  // The negated test also skips a NaN peak.
  if (!(results[1].peakDeviation > 0)) return;
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("Final results:"));
  WriteLn_TestIO();
  WriteLn_TestIO();
  WriteString_TestIO(StrRef("MEDIUM range:"));
  WriteResult(results[1]);
  WriteLn_TestIO();
  if (results[2].peakDeviation > 0) {
    WriteString_TestIO(StrRef("HIGH range:"));
    WriteResult(results[2]);
    WriteLn_TestIO();
  }
}
