/*
 * Measures Kelo40 quantities through the interface's converters, switching the front panel's
 * routing for each measurement and putting it back afterwards. Offsets are zeroed by an iterative
 * search that applies an offset, reads a monitor through a corrected mean and adds the reading to
 * the offset. The five Zero entries run this search and store each outcome in a ready flag of the
 * state. Resistances come either from a ramp or from a square wave stimulated on one output and
 * sampled on two inputs, whose half-period ends are averaged. Calibration quantities of the test
 * DAC, gain stage, filters and divider use the test module's gain reading.
 */
#include "kelo/KeMeasure.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTest.h"
#include "kelo/KeTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Most offset adjustments one search makes; a search takes at most one reading more than this.
constexpr int32_t kMaxAdjustments = 26;
// Samples in each corrected mean, whatever its duration.
constexpr int32_t kMeanPoints = 512;

// Length of the static square-wave buffers; the shape divides it among the periods.
constexpr int32_t kSquareSamples = 1200;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Over 0.04 s the 512 samples lie about 78 µs apart; the V-cel reading spreads them over 1 s,
// about 2 ms apart.
double MuxReading() { return CorrectedMean_KeMeasure(State_KeTypes.MuxAdc, 0.04); }
double VcelReading() { return CorrectedMean_KeMeasure(State_KeTypes.VcelAdc, 1.0); }

// Fills in the procedures and tolerance and runs the search; offset, reading and count are reset
// by the search itself.
bool Run(ZeroSearch_KeMeasure& search, void (*apply)(double), double (*read)(), double tolerance) {
  search.apply = apply;
  search.read = read;
  search.tolerance = tolerance;
  return Search_KeMeasure(search);
}

// "<name> failed: " and the value in six characters.
void FailureText(StrVar message, const char* name, double value, int32_t decimals) {
  // With three decimals a reading of 0.012 gives "VpelOffset failed:  0.012 V"; the unit reads V
  // for the current searches too.
  char text[64];
  std::snprintf(text, sizeof text, "%s failed: %6.*f V", name, static_cast<int>(decimals), value);
  Assign_Strings(message, StrRef::FromC(text));
}

// What a failed search's message shows: the voltage searches their last
// reading, the current searches the offset they reached.
enum class Shown : uint8_t { LastReading, Offset };

// The ready flag is written on every run, so a failure clears a flag left set by an earlier
// success.
bool Zero(StrVar message, bool& ready, bool (*run)(ZeroSearch_KeMeasure&), const char* name, Shown shown) {
  ZeroSearch_KeMeasure search;
  ready = run(search);
  if (!ready) {
    if (shown == Shown::LastReading) FailureText(message, name, search.lastReading, 3);
    else FailureText(message, name, search.offset, 2);
  }
  return ready;
}

// Only the multiplexer's channel is corrected: with offset 0.01, gain 2 and 1.01 V read, it gives
// 0.5 V. Other channels pass unchanged.
double MuxCorrected(int32_t adc, double volts) {
  return adc == State_KeTypes.MuxAdc ? (volts - Scale_KeScale.MuxOffset) / Scale_KeScale.MuxGain : volts;
}

// The mean ends of the two half periods of the averaged cycles, as a
// difference in volts.
double MeanFromDataArray_23(const SquareWave_KeMeasure& shape, int32_t cycles, const int16_t* data, int32_t adc) {
  // The buffers are static, so this must not run twice at once. Each window holds n samples ending
  // one before its half's last sample: with h 50 and n 25 they are samples 24 to 48 and 74 to 98.
  // The difference of the sums over n is the mean step in AD units, then turned into volts.
  static int32_t sums[kSquareSamples];
  static int16_t average[kSquareSamples];
  const int32_t h = shape.half;
  const int32_t n = shape.averaged;
  AverageCycles_ADMeasure(h, cycles, data, shape.samples - 1, sums, kSquareSamples - 1, average, kSquareSamples - 1);
  double first = 0, second = 0;
  for (int32_t i = h - n - 1; i <= h - 2; ++i) first += average[i];
  for (int32_t i = 2 * h - n - 1; i <= 2 * h - 2; ++i) second += average[i];
  return MuxCorrected(adc, AdcRealUnitsToVolts_JVT(adc, (first - second) / n));
}

// A resistance reading is trusted only with the potential well inside the
// interface's input range.
bool PotentialInRange(double volts) { return volts <= 0.9 * MaxInVolts_JVTBase && volts >= 0.1; }

void NotebookLine(const char* head, const char* text) {
  char line[300];
  std::snprintf(line, sizeof line, "%s%s", head, text);
  WriteLine_TermIO(StrRef::FromC(line));
}

// The readings of one error amplifier driven to zero through its offset.
void ZeroErrorAmplifier(int32_t channel, double start, double tolerance, void (*apply)(double)) {
  // Unlike the search, it starts from the offset in force and reads before the first change. It
  // reports no success, leaving the last offset applied even after 26 adjustments.
  const uint8_t saved = State_KeTypes.MuxChannel;
  SetMuxChannel_KePanel(channel);
  double offset = start;
  for (int32_t adjustments = 0;; ++adjustments) {
    const double reading = MuxReading();
    if (std::fabs(reading) < tolerance || adjustments == kMaxAdjustments) break;
    offset += reading;
    apply(offset);
  }
  SetMuxChannel_KePanel(saved);
}

// The tune settings of the clamp, which the resistance measurements leave;
// the state keeps the user's gain and time constant.
void BackToTune(double gain, double tau) {
  // The setters leave the hardware at tau 0.01 and the minimum gain. The two assignments come
  // after them, so the state ends with the user's values whatever the setters stored.
  SetClampCtrlTau_KePanel(0.01);
  SetClampCtrlGain_KePanel(ClampCtrlMinGain_KeScale);
  State_KeTypes.ClampCtrlGain = gain;
  State_KeTypes.ClampCtrlTau = tau;
}

}  // namespace

double CorrectedMean_KeMeasure(int32_t adc, double seconds) {
  double mean = 0, rms = 0;
  // The sample interval is seconds/512; the rms is computed but not returned.
  MeanAndRms_ADMeasure(adc, seconds / kMeanPoints, kMeanPoints, mean, rms);
  if (adc == State_KeTypes.MuxAdc) mean = (mean - Scale_KeScale.MuxOffset) / Scale_KeScale.MuxGain;
  return mean;
}

// Starts from offset 0, not the offset in force. It converges only where raising the offset lowers
// the reading by about as much. At unity slope, a reading of 0.01 V moves the offset to 0.01 and
// the next reading to about 0, which succeeds after two readings.
bool Search_KeMeasure(ZeroSearch_KeMeasure& s) {
  s.offset = 0;
  s.readings = 0;
  for (int32_t adjustments = 0;; ++adjustments) {
    s.apply(s.offset);
    s.lastReading = s.read();
    ++s.readings;
    if (std::fabs(s.lastReading) < s.tolerance) return s.readings <= kMaxAdjustments;
    if (adjustments == kMaxAdjustments) return false;
    s.offset += s.lastReading;
  }
}

bool VpelOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  // The multiplexer channel in force is saved and restored around the search, whatever its result.
  const uint8_t channel = State_KeTypes.MuxChannel;
  SetMuxChannel_KePanel(1);
  const bool ok = Run(search, SetVpelOffset_KePanel, MuxReading, 1.5e-4);
  SetMuxChannel_KePanel(channel);
  return ok;
}

bool VcelOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  // The V-cel monitor is enabled and source 0 selected; only the source is put back afterwards.
  const uint8_t source = State_KeTypes.VcSource;
  EnableVcel_KePanel();
  SetVCSource_KePanel(0);
  const bool ok = Run(search, SetVcelOffset_KePanel, VcelReading, 0.001);
  SetVCSource_KePanel(source);
  return ok;
}

bool IcelOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  const uint8_t channel = State_KeTypes.MuxChannel;
  SetMuxChannel_KePanel(2);
  const bool ok = Run(search, SetIcelOffset_KePanel, MuxReading, 1.5e-4);
  SetMuxChannel_KePanel(channel);
  // Only this search also reports its failure on the terminal.
  if (!ok) WriteLine_TermIO(StrRef::FromC("IcelOffset: too many iterations."));
  return ok;
}

bool VcompOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  const uint8_t source = State_KeTypes.VcSource;
  EnableVcomp_KePanel();
  SetVCSource_KePanel(1);
  const bool ok = Run(search, SetVcompOffset_KePanel, VcelReading, 0.001);
  SetVCSource_KePanel(source);
  return ok;
}

bool IcompOffset_KeMeasure(ZeroSearch_KeMeasure& search) {
  // The whole state is copied so the mode, channel and active flag come back; active is restored
  // last, after mode and channel.
  const KeState before = State_KeTypes;
  SetActive_KePanel(false);
  SetMuxChannel_KePanel(10);
  SetClampMode_KePanel(1);
  const bool ok = Run(search, SetIcompOffset_KePanel, MuxReading, 5e-4);
  SetClampMode_KePanel(before.VoltageClamp);
  SetMuxChannel_KePanel(before.MuxChannel);
  SetActive_KePanel(before.Active);
  return ok;
}

bool ZeroVpelOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.VpelOffsetReady, VpelOffset_KeMeasure, "VpelOffset", Shown::LastReading);
}

bool ZeroVcelOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.VcelOffsetReady, VcelOffset_KeMeasure, "VcelOffset", Shown::LastReading);
}

bool ZeroIcelOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.IcelOffsetReady, IcelOffset_KeMeasure, "IcelOffset", Shown::Offset);
}

bool ZeroVcompOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.VcompOffsetReady, VcompOffset_KeMeasure, "VcompOffset", Shown::LastReading);
}

bool ZeroIcompOffset_KeMeasure(StrVar message) {
  return Zero(message, State_KeTypes.IcompOffsetReady, IcompOffset_KeMeasure, "IcompOffset", Shown::Offset);
}

bool SquareShape_KeMeasure(int32_t cycles, double fraction, SquareWave_KeMeasure& shape, StrVar error) {
  // The shape is cleared first, so a rejected call leaves zeros. With 10 cycles there are 12
  // periods, half is 1200/12/2 = 50 and there are 1200 samples. A fraction of 0.5 averages 25
  // samples, and a fraction of 1 is cut to 49. With 1200 cycles or more, half is 0 and the
  // four-sample check fails.
  shape = SquareWave_KeMeasure{};
  // Written negated, so a NaN fraction is refused as well.
  if (!(fraction >= 0.01 && fraction <= 1.0)) {
    Assign_Strings(error, StrRef::FromC("Parameter error: fraction must be >= 0.01 and <= 1.0"));
    return false;
  }
  const int32_t periods = cycles + 2;
  shape.half = periods > 0 && cycles < kSquareSamples ? kSquareSamples / periods / 2 : 0;
  shape.samples = 2 * shape.half * (periods > 0 ? periods : 0);
  // The averaged samples end one before each half period's end, so a whole
  // half period would reach into the half before it.
  shape.averaged = std::clamp(static_cast<int32_t>(shape.half * fraction), 0, std::max(shape.half - 1, 0));
  if (shape.averaged < 4) {
    Assign_Strings(error, StrRef::FromC("Parameter error: less than 4 points to average"));
    return false;
  }
  return true;
}

// The buffers are static, as in the averaging. The sample interval is the cycle length over one
// period's samples, as the interface accepts it: 0.01 s with half 50 asks for 100 µs. Amplitude
// and offset are multiplied by the command scale before conversion to DAC units.
bool Square_1Dac_2Adc_24(int32_t dac, int32_t adc1, int32_t adc2, double amplitude, double offset,
                         double cycleLength, int32_t cycles, double fraction, double& result1, double& result2,
                         StrVar error) {
  static int16_t stimulus[kSquareSamples];
  static int16_t data1[kSquareSamples];
  static int16_t data2[kSquareSamples];
  result1 = result2 = 0;
  SquareWave_KeMeasure shape;
  if (!SquareShape_KeMeasure(cycles, fraction, shape, error)) return false;
  double interval = CheckSampleInterval_JVT(cycleLength / (2 * shape.half));
  double a = amplitude * State_KeTypes.StimDacScale;
  double o = offset * State_KeTypes.StimDacScale;
  const int32_t aUnits = VoltsToDacUnits_JVT(dac, a);
  const int32_t oUnits = VoltsToDacUnits_JVT(dac, o);
  MakeSquareWave_ADMeasure(aUnits, shape.half, cycles, stimulus, kSquareSamples);
  // The offset is added per sample and clamped to the 16-bit range, so a large offset flattens the
  // wave instead of wrapping.
  for (int32_t i = 0; i < shape.samples; ++i) {
    stimulus[i] = static_cast<int16_t>(std::clamp(stimulus[i] + oUnits, -32768, 32767));
  }
  const int16_t dacList[1] = {static_cast<int16_t>(dac)};
  const int16_t adcList[2] = {static_cast<int16_t>(adc1), static_cast<int16_t>(adc2)};
  const int16_t* dacData[1] = {stimulus};
  int16_t* adcData[2] = {data1, data2};
  if (!PolyStimAndSample_JVT(1, 2, shape.samples, shape.samples, kDacOutput_JVT, dacList, adcList, interval, dacData,
                             adcData)) {
    Assign_Strings(error, StrRef::FromC("StimAndSample failed"));
    return false;
  }
  // Both channels are reduced the same way; only the multiplexer channel gets its correction.
  result1 = MeanFromDataArray_23(shape, cycles, data1, adc1);
  result2 = MeanFromDataArray_23(shape, cycles, data2, adc2);
  return true;
}

void Rpel_KeMeasure() {
  KeState& s = State_KeTypes;
  // Cleared first; set again only when the reading is in range.
  s.RpelReady = false;
  const uint8_t routing = s.TestStimMode;
  const uint8_t channel = s.MuxChannel;
  EnableRpel_KeSet(true);
  SetMuxChannel_KePanel(1);
  SetTestStimMode_KePanel(2);
  constexpr double kInterval = 3e-5;
  constexpr double kAmplitude = 1.0;
  // The slope of the 50-sample ramp half period into the 1.2e-11 F test
  // capacitance.
  constexpr double kSlope = 2 * kAmplitude / (50 * kInterval);
  const double v = MeanFromRamp_ADMeasure(s.TestDac, s.VpelAdc, kAmplitude, kInterval, 0.8, 1.0);
  // The test current is the capacitance times the slope: 1.2e-11 × 1333 V/s = 16 nA. A reading of
  // 0.5 V with VpelScale 1 then gives 3.1e7 Ω.
  const double r = v * s.VpelScale / kSlope / 1.2e-11;
  // Out-of-range readings store NaN rather than the value.
  s.RpelReady = PotentialInRange(v) && MinRpelValue_KePanel < r && r < MaxRpelValue_KePanel;
  s.Rpel = s.RpelReady ? r : kNaN;
  EnableRpel_KeSet(false);
  SetMuxChannel_KePanel(channel);
  SetTestStimMode_KePanel(routing);
}

void Rcel_KeMeasure() {
  KeState& s = State_KeTypes;
  // Outside tune mode nothing is measured or changed.
  if (!s.TuneMode) {
    WriteAlertLine_TermIO(StrRef::FromC("KeMeasure.Rcel: not in \"save mode\"!"));
    return;
  }
  // The settings in force are saved so they can be put back after the measurement, whatever its
  // result.
  const double gain = s.ClampCtrlGain, tau = s.ClampCtrlTau;
  const uint8_t filter = s.StimFilter, channel = s.MuxChannel, source = s.VcSource;
  s.RcelReady = false;
  SetStimFilter_KePanel(0);
  SetMuxChannel_KePanel(2);
  SetClampCtrlTau_KePanel(1e-4);
  SetClampCtrlGain_KePanel(ClampCtrlMinGain_KeScale);
  EnableVcel_KePanel();
  SetVCSource_KePanel(0);
  char error[128] = {};
  double vc = 0, vi = 0;
  // The step amplitude is the voltage that drives the step current through the shunt resistor; the
  // two inputs give the V-cel and multiplexer ends.
  if (Square_1Dac_2Adc_24(s.StimDac, s.VcelAdc, s.MuxAdc, CelShuntResistor_KeScale * RcelStepCurrent_KePanel, 0,
                          RcelCycleLength_KePanel, RcelCycleCount_KePanel, 0.5, vc, vi, StrVar(error))) {
    const double g = Scale_KeScale.IcelHeadstageGain;
    // The bracket is a conductance formed from both readings; subtracting the inverse input
    // resistance before inverting removes the input's own load from the result.
    const double r = 1 / ((vi / g + vc / InputResCompFactor_KeScale) / (CelShuntResistor_KeScale * (vc - vi / g)) -
                          1 / IcelInputResistance_KeScale);
    s.RcelReady = PotentialInRange(vc) && MinRcelValue_KePanel < r && r < MaxRcelValue_KePanel;
    s.Rcel = s.RcelReady ? r : kNaN;
  } else {
    // A failed stimulation stores 0, not NaN, and the ready flag stays cleared.
    s.Rcel = 0;
    NotebookLine("KePanel.MeasureRcel: ", error);
  }
  SetVCSource_KePanel(source);
  SetStimFilter_KePanel(filter);
  SetMuxChannel_KePanel(channel);
  BackToTune(gain, tau);
}

void Rcomp_KeMeasure() {
  KeState& s = State_KeTypes;
  if (!s.TuneMode) {
    WriteAlertLine_TermIO(StrRef::FromC("KeMeasure.Rcomp: not in \"save mode\"!"));
    return;
  }
  // The whole state is copied so every changed setting can be put back from it.
  const KeState before = s;
  s.RcompReady = false;
  SetStimFilter_KePanel(1);
  SetMuxChannel_KePanel(10);
  SetClampCtrlTau_KePanel(1e-4);
  SetClampCtrlGain_KePanel(ClampCtrlMinGain_KeScale);
  SetTestStimMode_KePanel(4);
  SetCompSource_KePanel(0);
  SetCompScale_KePanel(1);
  SetCompCtrlMode_KePanel(2);
  SetCompCtrlGain_KePanel(CompCtrlMinGain_KeScale);
  SetCompCtrlTau_KePanel(1e-4);
  SetTestStimMode_KePanel(2);
  EnableVcomp_KePanel();
  SetVCSource_KePanel(1);
  char error[128] = {};
  double vc = 0, vi = 0;
  if (Square_1Dac_2Adc_24(s.TestDac, s.VcelAdc, s.MuxAdc, CompShuntResistor_KeScale * RcompStepCurrent_KePanel, 0,
                          RcompCycleLength_KePanel, RcompCycleCount_KePanel, 0.5, vc, vi, StrVar(error))) {
    // The compensation headstage: gain 1, injection factor 15, input
    // resistance 150 kOhm.
    const double r = 1 / ((vi / 1 + vc / 15) / (CompShuntResistor_KeScale * (vc - vi / 1)) - 6.666666666666668e-6);
    s.RcompReady = PotentialInRange(vc) && MinRcompValue_KePanel < r && r < MaxRcompValue_KePanel;
    s.Rcomp = s.RcompReady ? r : kNaN;
  } else {
    s.Rcomp = 0;
    NotebookLine("KePanel.MeasureRcomp: ", error);
  }
  SetStimFilter_KePanel(before.StimFilter);
  SetMuxChannel_KePanel(before.MuxChannel);
  // As in BackToTune, the hardware goes to tau 0.01 and the minimum gain, while the state gets the
  // saved gain and time constant back at the end.
  SetClampCtrlTau_KePanel(0.01);
  SetClampCtrlGain_KePanel(ClampCtrlMinGain_KeScale);
  SetCompCtrlMode_KePanel(before.CompCtrlMode);
  SetCompCtrlGain_KePanel(before.CompCtrlGain);
  SetCompCtrlTau_KePanel(before.CompCtrlTau);
  SetVCSource_KePanel(before.VcSource);
  SetCompSource_KePanel(before.CompSource);
  SetTestStimMode_KePanel(before.TestStimMode);
  s.ClampCtrlGain = before.ClampCtrlGain;
  s.ClampCtrlTau = before.ClampCtrlTau;
}

void ZeroClampErrorOffset_KeMeasure() {
  // Starts from the offsets the state holds; the two error amplifiers differ only in multiplexer
  // channel, tolerance and setter.
  ZeroErrorAmplifier(6, State_KeTypes.PIClampCtrlOffset, 1.5e-4, SetClampCtrlOffset_KePanel);
}

void ZeroCompErrorOffset_KeMeasure() {
  ZeroErrorAmplifier(13, State_KeTypes.PICompCtrlOffset, 5e-4, SetCompCtrlOffset_KePanel);
}

// Two multiplexer readings with the DAC at 0, under two test-stimulus routings; their difference
// is returned, and routing and channel are put back.
double TestDacOffset_KeMeasure() {
  KeState& s = State_KeTypes;
  const uint8_t routing = s.TestStimMode, channel = s.MuxChannel;
  SetTestStimMode_KePanel(2);
  SetMuxChannel_KePanel(15);
  SetDacReal_JVT(s.TestDac, 0);
  const double a = MuxReading();
  SetTestStimMode_KePanel(4);
  const double b = MuxReading();
  SetTestStimMode_KePanel(routing);
  SetMuxChannel_KePanel(channel);
  return a - b;
}

// The DAC is set to 0 V before the test module's gain reading; routing and channel are put back
// afterwards.
double TestDacGain_KeMeasure() {
  KeState& s = State_KeTypes;
  const uint8_t routing = s.TestStimMode, channel = s.MuxChannel;
  SetDacReal_JVT(s.TestDac, 0);
  SetTestStimMode_KePanel(2);
  SetMuxChannel_KePanel(15);
  const double gain = CorrectedGain_KeTest(s.TestDac, s.MuxAdc, 8, 1e-4);
  SetTestStimMode_KePanel(routing);
  SetMuxChannel_KePanel(channel);
  return gain;
}

bool IcelGainAmpOffset_KeMeasure(int32_t gainIndex, double& gain, double& muxOffset, double& icelOffset,
                                 int32_t mode) {
  KeState& s = State_KeTypes;
  const uint8_t routing = s.TestStimMode, channel = s.MuxChannel, filterMode = s.IcelFiltMode;
  SetMuxChannel_KePanel(9);
  SetIcelFiltMode_KePanel(4);
  double factor = 1;
  int32_t units = 0;
  // The table gives a factor and register units; indices above 2 also switch the gain range.
  IcelGainToUnits_KePanel(gainIndex, factor, units);
  IcelGain_KeSet(static_cast<uint16_t>(units));
  IcelGainRange_KeSet(gainIndex > 2);
  SetTestStimMode_KePanel(2);
  SetDacReal_JVT(s.TestDac, 0);
  // Three volts at the gain stage's output whatever the gain (the table's
  // gain is the factor times the shunt resistor).
  gain = CorrectedGain_KeTest(s.TestDac, s.MuxAdc, 3 / factor, 1e-4);
  // The gain is measured in every mode; the offsets only for modes 0 and 1. Routing, channel and
  // filter mode are put back in all cases.
  const bool known = mode == 0 || mode == 1;
  if (mode == 0) {
    SetTestStimMode_KePanel(4);
  } else if (mode == 1) {
    SetTestStimMode_KePanel(2);
    SetDacReal_JVT(s.TestDac, 0);
  }
  if (known) {
    muxOffset = CorrectedMean_KeMeasure(s.MuxAdc, 0.1);
    icelOffset = CorrectedMean_KeMeasure(s.IcelAdc, 0.1);
  }
  SetTestStimMode_KePanel(routing);
  SetMuxChannel_KePanel(channel);
  SetIcelFiltMode_KePanel(filterMode);
  return known;
}

bool IcelFilterGainAndOffset_KeMeasure(int32_t filterIndex, double& gain, double& offset) {
  KeState& s = State_KeTypes;
  double g3 = 0, o3 = 0, unused = 0;
  // The gain stage at index 3 is measured first; its gain and multiplexer offset scale the
  // readings below.
  if (!IcelGainAmpOffset_KeMeasure(3, g3, o3, unused, 0)) return false;
  SetIcelFiltMode_KePanel(2);
  SetIcelFilter_KePanel(filterIndex);
  // The 0.35/bandwidth rule gives the rise time, and each wait spans 20 of them: a 1 kHz bandwidth
  // gives 0.35 ms and 7 ms waits.
  const double t = 0.35 / IcelFilterToBandwidth_KePanel(filterIndex);
  SetMuxChannel_KePanel(9);
  SetTestStimMode_KePanel(2);
  SetDacReal_JVT(s.TestDac, 0.6);
  Wait_VexaBoards(20 * t);
  const double up = CorrectedMean_KeMeasure(s.MuxAdc, 0.1);
  SetDacReal_JVT(s.TestDac, -0.6);
  Wait_VexaBoards(20 * t);
  const double down = CorrectedMean_KeMeasure(s.MuxAdc, 0.1);
  // 1.2 is the swing from +0.6 V to -0.6 V.
  gain = (up - down) / (1.2 * g3);
  SetTestStimMode_KePanel(4);
  Wait_VexaBoards(20 * t);
  const double zero = CorrectedMean_KeMeasure(s.MuxAdc, 0.1);
  // The grounded reading less the gain stage's offset, in units of the gain stage's input.
  offset = (zero - o3) / g3;
  return true;
}

void HVDividerGain_KeMeasure(double& ratio) {
  // Starts from the test module's hardware setup and leaves the clamp as set; the ratio is the
  // second gain reading over the first.
  KeState& s = State_KeTypes;
  InitHW_KeTest();
  SetTestStimMode_KePanel(2);
  ClampCtrlMode_KeSet(2);
  ClampCtrlGain_KeSet(255);
  ClampCtrlOffset_KeSet(2048);
  EnableCmdCel_KeSet(true);
  GroundActual_KeSet(true);
  SetDacReal_JVT(s.TestDac, 0);
  SetActive_KeSet(true);
  Wait_VexaBoards(5);
  EnableVcel_KeSet();
  const double g1 = CorrectedGain_KeTest(s.TestDac, s.VcelAdc, 0.01, 1e-4);
  const double g2 = CorrectedGain_KeTest(s.TestDac, s.VcelAdc, 0.1, 1e-4);
  ratio = g2 / g1;
}
