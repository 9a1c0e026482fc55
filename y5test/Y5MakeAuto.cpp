/*
 * Measures the C-fast table: for each of three amplifier conditions it checks the current noise,
 * then for each time constant measures four averaged square-wave responses with C-fast amplitude
 * 1, amplitude 2 and tau nudged, turns them into weighting functions through inverted Gram
 * matrices, and writes them into that condition's section. The helpers share file-level stimulus,
 * sample and sum buffers and the global amplifier state, so calls must run one after another. The
 * finished table reaches CFastTable_Y5Auto only when no Gram matrix was singular, and the saved
 * amplifier state and cursor are restored at the end.
 */
#include "y5test/Y5MakeAuto.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "amptest/TestIO.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "shell/Mouse.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

TestValue Nominal_Y5MakeAuto[3];
int32_t Sweeps_Y5MakeAuto = 0;

namespace {

constexpr int32_t kCycles = 40;
// Two half-periods of 16 points for 42 cycles: 2 x 16 x 42 = 1344 samples, the 40 averaged cycles
// plus two spare.
constexpr int32_t kSamples = 2 * kPoints_Y5MakeAuto * (kCycles + 2);
constexpr double kSaturationVolts = 6.0;
// Below this share of the diagonal's product a Gram matrix's rows are
// dependent within the single precision they are stored in.
constexpr double kSingularRatio = 1e-6;

struct Condition {
  int32_t range;
  int32_t filter1;
  int32_t gain;
  double interval;
  double frequency;
  const char* text;
};

constexpr Condition kConditions[3] = {
    {1, 2, 3, 15e-6, 10000, "  med range, 10 kHz"},
    {1, 1, 2, 5e-6, 30000, "  med range, 30 kHz"},
    {2, 1, 0, 5e-6, 30000, "  high range, 30 kHz"},
};

int16_t Stimulus[kSamples];
int16_t Samples[kSamples];
int32_t Sums[2 * kPoints_Y5MakeAuto];
int16_t Averages[2 * kPoints_Y5MakeAuto];

Y5State& S() { return State_Y5Types; }

// The square wave from the stimulus DAC to the mux ADC at amplitude a
// (volts of the command), halved until the answer after the first edges
// stays within 6 V; a returns the amplitude used. FALSE when it still
// saturates at the DAC's smallest step.
bool AutoSample(double& a, double interval) {
  // The stimulus is built in DAC volts (command volts times StimDacScale) and offset by the
  // holding level so the square wave sits on VHold.
  Y5State& s = S();
  const double c = s.StimDacScale;
  double holdVolts = s.VHold * c;
  const int32_t hold = VoltsToDacUnits_JVT(s.StimDac, holdVolts);
  double dacVolts = a * c;
  bool good = false;
  while (true) {
    double used = dacVolts;
    const int32_t units = VoltsToDacUnits_JVT(s.StimDac, used);
    MakeSquareWave_ADMeasure(units, kPoints_Y5MakeAuto, kCycles, Stimulus, kSamples);
    // Adding the holding offset can leave int16 range, so each sample is clamped to -32768..32767.
    for (int16_t& x : Stimulus) x = static_cast<int16_t>(std::clamp(x + hold, -32768, 32767));
    double actual = interval;
    ++Sweeps_Y5MakeAuto;
    if (!StimAndSample_Y5AD(s.StimDac, s.MuxAdc, actual, Stimulus, Samples, kSamples, false, true)) break;
    int32_t peak = 0;
    // Only samples 33..80 decide saturation, the window after the first edges of the sweep.
    for (int32_t i = 33; i <= 80; ++i) peak = std::max(peak, std::abs(static_cast<int32_t>(Samples[i])));
    good = AdcRealUnitsToVolts_JVT(s.MuxAdc, peak) <= kSaturationVolts;
    a = used / c;
    // The loop also ends once one DAC unit cannot be halved further (units / 2 == 0) or the
    // acquisition itself fails, which leaves good false.
    if (good || units / 2 == 0) break;
    dacVolts /= 2;
  }
  // The DAC returns to the holding level whether or not a usable amplitude was found.
  SetDac_Y5AD(s.StimDac, static_cast<int16_t>(hold), false);
  return good;
}

// One averaged response (A per volt of the step, per point).
bool GetFunction(double interval, double amplitude, ResponseRow_Y5MakeAuto& row) {
  const Y5State& s = S();
  double a = amplitude;
  const bool good = AutoSample(a, interval);
  // Averaging runs even when AutoSample failed, so the row holds data from the last attempt while
  // FALSE reports the failure.
  AverageCycles_ADMeasure(kPoints_Y5MakeAuto, kCycles, Samples, kSamples - 1, Sums, 2 * kPoints_Y5MakeAuto - 1,
                          Averages, 2 * kPoints_Y5MakeAuto - 1);
  const double unitsPerVolt = 1.0 / AdcRealUnitsToVolts_JVT(s.MuxAdc, 1.0);
  // Divides by ADC units per volt, the amplitude actually used, the current gain and 2 x 40,
  // giving amperes per volt of the step.
  const double scale = unitsPerVolt * a * s.RealCurrentGain * 2 * kCycles;
  for (int32_t i = 0; i < kPoints_Y5MakeAuto; ++i) {
    row[i] = static_cast<float>((Sums[i + kPoints_Y5MakeAuto] - static_cast<double>(Sums[i])) / scale);
  }
  return good;
}

void Difference(ResponseRow_Y5MakeAuto& row, const ResponseRow_Y5MakeAuto& reference, double divisor) {
  for (int32_t i = 0; i < kPoints_Y5MakeAuto; ++i) {
    row[i] = static_cast<float>((row[i] - static_cast<double>(reference[i])) / divisor);
  }
}

// The four response functions of the present time constant; FALSE when a
// measurement saturated or the reference failed.
bool MakeFunctions(double dt, double f, std::array<ResponseRow_Y5MakeAuto, 4>& rows) {
  Y5State& s = S();
  const uint8_t gain = s.Gain, mux = s.Mux;
  const double hold = s.VHold;
  // Series resistance, mux, gain and holding potential are forced to fixed values for every
  // response; gain, mux and hold are saved above and restored at the end.
  SetRsOn_Y5Panel(false);
  SetRsFraction_Y5Panel(0);
  SetMux_Y5Panel(14);
  SetGain_Y5Panel(0);
  SetVHold_Y5Panel(-0.02);
  const bool high = s.GainRange == 2;
  // The high range uses half the amplitude and a fifth of the C-fast step of the medium range.
  const double a = high ? 0.05 : 0.1;
  const double dC = high ? 0.2e-12 : 1e-12;
  const double c1 = s.CFastAmp1, c2 = s.CFastAmp2, tau = s.CFastTau;
  ResponseRow_Y5MakeAuto reference{};
  if (!GetFunction(dt, a, reference)) return false;
  SetCFast1_Y5Panel(c1 + dC);
  // Once ok is false, the && below skips every later acquisition, while the C-fast settings still
  // change and are restored.
  bool ok = GetFunction(dt, a, rows[1]);
  Difference(rows[1], reference, dC * f);
  // Amplitude 1 goes back before amplitude 2 is nudged, so each difference reflects one changed
  // setting.
  SetCFast1_Y5Panel(c1);
  SetCFast2_Y5Panel(c2 + dC);
  ok = ok && GetFunction(dt, a, rows[2]);
  Difference(rows[2], reference, dC * f);
  // Tau is measured at -0.5 us and +0.5 us around its value, a central difference over 1 us.
  SetCFastTau_Y5Panel(tau - 0.5e-6);
  ok = ok && GetFunction(dt, a, reference);
  SetCFastTau_Y5Panel(tau + 0.5e-6);
  ok = ok && GetFunction(dt, a, rows[3]);
  Difference(rows[3], reference, 2 * s.CFastAmp2 * f);
  SetCFastTau_Y5Panel(tau);
  SetCFast2_Y5Panel(c2);
  ok = ok && GetFunction(dt, a, reference);
  // Row 0 is the trapezoid integral of row 2 and needs no acquisition of its own.
  rows[0] = RunningIntegral_Y5MakeAuto(rows[2], dt, f);
  SetGain_Y5Panel(gain);
  SetMux_Y5Panel(mux);
  SetVHold_Y5Panel(hold);
  return ok;
}

// The noise of condition q against its limits; the problem's code or 0.
uint8_t CheckNoise(int32_t q, bool verbose) {
  TestValue& v = Nominal_Y5MakeAuto[q];
  v.value = MeasureNoise_Y5Auto();
  const bool low = v.value < v.min, high = v.value > v.max;
  // In limits and not verbose: nothing is written and 0 returned.
  if (!low && !high && !verbose) return 0;
  if (low || high) WriteLn_TestIO();
  WriteString_TestIO(StrRef("  noise"));
  WriteReal_TestIO(v.value, 10, 2);
  if (low || high) {
    WriteString_TestIO(low ? StrRef(" ### suspiciously low! ### should be >") : StrRef("  ### is high! ### should be <"));
    WriteReal_TestIO(low ? v.min : v.max, 10, 2);
  }
  // Low takes precedence, though both cannot hold while min <= max.
  return low ? kNoiseLow_Y5MakeAuto : high ? kNoiseHigh_Y5MakeAuto : 0;
}

float* Entry(float* section, int32_t block, int32_t t) {
  // A section is the interval at [0], then 3 blocks of 16 taus x 16 points: 1 + 3 x 256 = 769
  // floats; block 2, tau 15 starts at 1 + 512 + 240 = 753.
  return section + 1 + block * 16 * kPoints_Y5MakeAuto + t * kPoints_Y5MakeAuto;
}

// One section of the table; r carries the result code along.
void MakeSection(int32_t q, bool verbose, float* section, uint8_t& r) {
  const Condition& c = kConditions[q];
  SetWaitCursor_Mouse();
  if (verbose) {
    WriteLn_TestIO();
    WriteLn_TestIO();
    WriteString_TestIO(StrRef("Table index:"));
    WriteInt_TestIO(q, 2);
  }
  // Range 1 is always set first; the high range then sets gain before switching to range 2 and the
  // filter after it, the order the two branches keep.
  SetRange_Y5Panel(1);
  if (c.range == 2) {
    SetGain_Y5Panel(c.gain);
    SetRange_Y5Panel(2);
    SetFilter1_Y5Panel(c.filter1);
  } else {
    SetFilter1_Y5Panel(c.filter1);
    SetGain_Y5Panel(c.gain);
  }
  section[0] = static_cast<float>(c.interval);
  if (verbose) WriteString_TestIO(StrRef::FromC(c.text));
  // Waits one second after the settings change before the noise is measured.
  Wait_VexaBoards(1.0);
  if (const uint8_t noise = CheckNoise(q, verbose); noise != 0) r = Result_Y5MakeAuto(r, noise);
  for (int32_t t = 2; t < 16; ++t) {
    SetWaitCursor_Mouse();
    // Tau index t means (t + 1) x 0.5 us, so t = 2 is 1.5 us and t = 15 is 8 us; indices 0 and 1
    // are not measured.
    SetCFastTau_Y5Panel((t + 1) * 0.5e-6);
    std::array<ResponseRow_Y5MakeAuto, 4> rows{};
    const bool measured = MakeFunctions(c.interval, c.frequency, rows);
    double determinant = 0;
    // Weighting functions are written even after a saturated measurement; only a singular matrix
    // leaves the entries unwritten.
    const bool regular = WeightingFunctions_Y5MakeAuto(rows, c.frequency, Entry(section, 0, t),
                                                       Entry(section, 1, t), Entry(section, 2, t), determinant);
    if (verbose) {
      WriteLn_TestIO();
      WriteString_TestIO(StrRef("  Tau"));
      WriteRealFixed_TestIO((t + 1) * 0.5, 6, 1);
      WriteString_TestIO(StrRef("  determinant "));
      WriteReal_TestIO(determinant, 10, 2);
    }
    if (!measured) {
      WriteString_TestIO(StrRef("   ### saturation ### "));
      r = Result_Y5MakeAuto(r, kSaturation_Y5MakeAuto);
    }
    if (!regular) {
      WriteString_TestIO(StrRef("   ### singular ### "));
      r = Result_Y5MakeAuto(r, kSingular_Y5MakeAuto);
    }
  }
  // The unmeasured taus 0.5 and 1 us take the 1.5 us functions.
  CopyShortTaus_Y5MakeAuto(section);
}

}  // namespace

void InitModule_Y5MakeAuto() {
  const double upper[3] = {4.5e-12, 6e-12, 2.4e-12};
  // Minimum is a ninth of the maximum, e.g. 4.5e-12 / 9 = 0.5e-12 for the first section.
  for (int32_t q = 0; q < 3; ++q) Nominal_Y5MakeAuto[q] = TestValue{0.0, upper[q] / 9, upper[q]};
}

uint8_t Result_Y5MakeAuto(uint8_t previous, uint8_t problem) {
  // Once singular, the result stays singular; otherwise the newest problem replaces the older one,
  // so a saturation after a noise problem reports 3.
  return previous == kSingular_Y5MakeAuto ? previous : problem;
}

void GramMatrix_Y5MakeAuto(const ResponseRow_Y5MakeAuto* rows, int32_t n, float* m) {
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      double sum = 0;
      // Products are summed in double and stored as float; both triangles are computed, so m is
      // symmetric.
      for (int32_t k = 0; k < kPoints_Y5MakeAuto; ++k) sum += static_cast<double>(rows[i][k]) * rows[j][k];
      m[i * n + j] = static_cast<float>(sum);
    }
  }
}

double InvertMatrix_Y5MakeAuto(float* m, int32_t n) {
  constexpr int32_t kMost = 4;
  // Sizes outside 1..4 return 0 and leave m unchanged.
  if (n < 1 || n > kMost) return 0;
  double a[kMost][kMost] = {};
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) a[i][j] = m[i * n + j];
  }
  int32_t pivotRow[kMost] = {}, pivotColumn[kMost] = {};
  bool used[kMost] = {};
  double determinant = 1;
  for (int32_t step = 0; step < n; ++step) {
    int32_t row = 0, column = 0;
    // Starting at -1 makes a pivot get chosen even when every remaining entry is 0.
    double largest = -1;
    for (int32_t i = 0; i < n; ++i) {
      if (used[i]) continue;
      for (int32_t j = 0; j < n; ++j) {
        if (!used[j] && std::abs(a[i][j]) > largest) {
          largest = std::abs(a[i][j]);
          row = i;
          column = j;
        }
      }
    }
    // used marks diagonal positions: after the row exchange below, the pivot sits at
    // [column][column], so the same flags exclude rows and columns.
    used[column] = true;
    // The pivot comes to the diagonal by exchanging rows row and column.
    if (row != column) {
      for (int32_t j = 0; j < n; ++j) std::swap(a[row][j], a[column][j]);
      // Each row exchange flips the determinant's sign.
      determinant = -determinant;
    }
    pivotRow[step] = row;
    pivotColumn[step] = column;
    const double pivot = a[column][column];
    determinant *= pivot;
    // A zero pivot makes the determinant 0; the step skips elimination and the loop goes on.
    if (pivot == 0) {
      WriteLn_TestIO();
      WriteString_TestIO(StrRef(" Inversion impossible "));
      WriteLn_TestIO();
      WriteLn_TestIO();
      continue;
    }
    // Setting the pivot's place to 1 before dividing leaves 1/pivot there, so the inverse builds
    // in place; for a 1 x 1 matrix {4} the result is 0.25 with determinant 4.
    a[column][column] = 1;
    for (int32_t j = 0; j < n; ++j) a[column][j] /= pivot;
    for (int32_t i = 0; i < n; ++i) {
      if (i == column) continue;
      const double factor = a[i][column];
      a[i][column] = 0;
      for (int32_t j = 0; j < n; ++j) a[i][j] -= a[column][j] * factor;
    }
  }
  // The row exchanges are undone as column exchanges in reverse order to give the inverse of the
  // unpermuted matrix.
  for (int32_t step = n - 1; step >= 0; --step) {
    if (pivotRow[step] == pivotColumn[step]) continue;
    for (int32_t i = 0; i < n; ++i) std::swap(a[i][pivotRow[step]], a[i][pivotColumn[step]]);
  }
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) m[i * n + j] = static_cast<float>(a[i][j]);
  }
  return determinant;
}

bool Singular_Y5MakeAuto(const float* gram, int32_t n, double determinant) {
  double diagonal = 1;
  for (int32_t i = 0; i < n; ++i) diagonal *= gram[i * n + i];
  // The negated comparison also counts a NaN determinant as singular; for a diagonal product
  // 1e-20, any |det| <= 1e-26 is singular.
  return !(std::abs(determinant) > kSingularRatio * diagonal) || !std::isfinite(determinant);
}

ResponseRow_Y5MakeAuto RunningIntegral_Y5MakeAuto(const ResponseRow_Y5MakeAuto& row, double dt, double f) {
  ResponseRow_Y5MakeAuto out{};
  double sum = 0;
  for (int32_t i = 1; i < kPoints_Y5MakeAuto; ++i) {
    // out[0] stays 0; with a row of all 1, out[i] = dt x f x i.
    sum += (static_cast<double>(row[i - 1]) + row[i]) / 2;
    out[i] = static_cast<float>(dt * f * sum);
  }
  return out;
}

namespace {

// Row `which` of the inverse applied to the rows, divided by f.
void Project(const float* inverse, int32_t n, int32_t which, const ResponseRow_Y5MakeAuto* rows, double f,
             float* entry) {
  for (int32_t i = 0; i < kPoints_Y5MakeAuto; ++i) {
    double sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += static_cast<double>(inverse[which * n + k]) * rows[k][i];
    entry[i] = static_cast<float>(sum / f);
  }
}

}  // namespace

bool WeightingFunctions_Y5MakeAuto(const std::array<ResponseRow_Y5MakeAuto, 4>& rows, double f, float* entry1,
                                   float* entry2, float* entry3, double& determinant) {
  float gram3[9] = {}, inverse3[9] = {};
  GramMatrix_Y5MakeAuto(rows.data(), 3, gram3);
  // Inversion works on a copy so the Gram matrix itself stays for the singularity check.
  std::copy(gram3, gram3 + 9, inverse3);
  determinant = InvertMatrix_Y5MakeAuto(inverse3, 3);
  float gram4[16] = {}, inverse4[16] = {};
  GramMatrix_Y5MakeAuto(rows.data(), 4, gram4);
  std::copy(gram4, gram4 + 16, inverse4);
  const double determinant4 = InvertMatrix_Y5MakeAuto(inverse4, 4);
  // On FALSE none of the three entries is written.
  if (Singular_Y5MakeAuto(gram3, 3, determinant) || Singular_Y5MakeAuto(gram4, 4, determinant4)) return false;
  Project(inverse3, 3, 1, rows.data(), f, entry1);
  Project(inverse3, 3, 2, rows.data(), f, entry2);
  Project(inverse4, 4, 3, rows.data(), f, entry3);
  return true;
}

void CopyShortTaus_Y5MakeAuto(float* section) {
  for (int32_t block = 0; block < 3; ++block) {
    // Copies the 16 points of tau index 2 into indices 0 and 1 of each block.
    for (int32_t t = 0; t < 2; ++t) std::copy(Entry(section, block, 2), Entry(section, block, 3), Entry(section, block, t));
  }
}

uint8_t MakeCFastTable_Y5MakeAuto(bool verbose) {
  // The whole amplifier state is saved by value and written back at the end, so the default state
  // and settings here do not outlast the call.
  const Y5State saved = State_Y5Types;
  const CursorShape shape = GetCursorShape_Mouse();
  SetWaitCursor_Mouse();
  GetDefaultState_Y5Panel();
  LoadTheState_Y5Panel();
  InitHardware_Y5Set();
  SetStimFilter_Y5Panel(false);
  SetMux_Y5Panel(14);
  SetCFast1_Y5Panel(0.5e-12);
  SetCFast2_Y5Panel(0.4e-12);
  SetCFastTau_Y5Panel(1.5e-6);
  SetF2Response_Y5Panel(1);
  SetF2Frequency_Y5Panel(25e3);
  static float table[kCFastValues_Y5Scale];
  // The static table is cleared on every call, so entries never carry over from an earlier run.
  std::fill(std::begin(table), std::end(table), 0.0f);
  uint8_t r = 0;
  Sweeps_Y5MakeAuto = 0;
  for (int32_t q = 0; q < 3; ++q) MakeSection(q, verbose, table + q * kSection_Y5MakeAuto, r);
  // A singular matrix anywhere leaves the active table untouched; noise or saturation problems
  // still write it.
  if (r != kSingular_Y5MakeAuto) std::copy(std::begin(table), std::end(table), CFastTable_Y5Auto);
  State_Y5Types = saved;
  LoadTheState_Y5Panel();
  SetCursorShape_Mouse(shape);
  return r;
}
