/*
 * Asks the user to set up the probe's model circuit and confirms each request by measuring the
 * switch gain; also searches the reference-gain trim DAC. Each request shows a dialog through Ask.
 * On Continue, Ask measures the gain from the stimulus DAC to the current monitor with
 * MQ5_SwitchGain_Y5TestProbe, which drives a 1 V square wave through MeasureGain_20, and tests it
 * with SwitchGainHolds_Y5TestProbe. The trim search steps a 0 V to 0.1 V response through
 * RefGainTrimResponse_12 and feeds the left-minus-right difference to a linear search, writing
 * each new DAC value as it goes. Both trim routines change the bath-sense and trim switches and
 * put them back from State_Y5Types when they end.
 */
#include "y5test/Y5TestProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/TermIO.h"
#include "interface/JVTBase.h"
#include "interface/Y5AD.h"
#include "shell/Alert.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "numerics/LinSearch.h"
#include "platform/Responder.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

namespace {

// NaN marks a level that was not measured: the trim routines start their outputs at it and test
// for it with std::isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Points of one trim-response acquisition: the first half holds the 0 V level, the second half the
// step.
constexpr int32_t kResponsePoints = 1200;

double MeanVolts(int32_t adc, const int16_t* samples, int32_t from, int32_t to) {
  double sum = 0;
  for (int32_t i = from; i <= to; ++i) sum += samples[i];
  return AdcRealUnitsToVolts_JVT(adc, sum / (to - from + 1));
}

// Clamps to the 12-bit DAC range before rounding half away from zero: 12.5 gives 13, 4100.4 gives
// 4095, -3 gives 0.
uint16_t Nearest(double value) { return static_cast<uint16_t>(std::lround(std::clamp(value, 0.0, 4095.0))); }

// The trim's register-level switches for a measurement, bath sense on.
void TrimAt(uint16_t dac) {
  BathSense_Y5Set(true);
  RefGainTrimOn_Y5Set(true);
  RefGainTrimDac_Y5Set(dac);
}

// Puts bath sense and the trim back through the panel from the saved amplifier state, then waits
// 10 ms for them to settle.
void RestoreTrimFromState() {
  const Y5State& s = State_Y5Types;
  SetBathSense_Y5Panel(s.BathSense);
  SetRefGainTrim_Y5Panel(s.RefGainTrimOn, s.RefGainTrim);
  Wait_VexaBoards(0.01);
}

// One line of the verbose trim trace: the pass number, the DAC value just written and the two
// response levels.
void Trace(int32_t count, uint16_t dac, double left, double right) {
  WriteInt_TermIO(count, 3);
  WriteString_TermIO(StrRef::FromC(": dac-units ="));
  WriteInt_TermIO(dac, 5);
  WriteString_TermIO(StrRef::FromC(" => left ="));
  WriteEngineering_TermIO(left, 9, 9);
  WriteString_TermIO(StrRef::FromC(", right ="));
  WriteEngineering_TermIO(right, 9, 9);
  WriteLn_TermIO();
}

// Expects bath sense and the trim already switched on; writes the trim DAC, waits 10 ms and
// returns the size of a 0.1 V step on DAC 0, NaN when the acquisition failed.
double Span(uint16_t dac) {
  RefGainTrimDac_Y5Set(dac);
  Wait_VexaBoards(0.01);
  double left = kNaN, right = kNaN;
  RefGainTrimResponse_12(0, State_Y5Types.ImonAdc, 0.1, left, right);
  return right - left;
}

// Line breaks for alert text: Lines(2) leaves a blank line between paragraphs.
std::string Lines(int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) text += LF_Alert;
  return text;
}

// Asks until the check holds: TRUE on an accepted request, FALSE on Abort.
bool Ask(const std::string& first, const std::string& failed, Y5ProbeSwitch check, bool offerCancel) {
  std::string message = first;
  bool cancelShown = false;
  for (;;) {
    Beep_Alert();
    // Buttons are Abort, Cancel (shown only after a failed check when offerCancel) and Continue,
    // the default.
    const int32_t choice =
        Choice_Alert(StrRef(std::string_view(message)), "Abort", cancelShown ? StrRef("Cancel") : StrRef(), "Continue", 3);
    // Any answer other than Cancel (2) or Continue (3) counts as Abort.
    if (choice != 2 && choice != 3) return false;
    // Cancel accepts without measuring; Continue accepts only when the measured gain fits check,
    // otherwise the dialog repeats with the failed text.
    if (choice == 2 || SwitchGainHolds_Y5TestProbe(check, MQ5_SwitchGain_Y5TestProbe())) break;
    // Nobody there to set the switch: asking again would fail the same way
    // for ever, so the request ends as refused.
    if (AnsweredByDefault_Responder()) return false;
    message = failed;
    cancelShown = offerCancel;
  }
  // Accepted: the busy cursor is turned on and the probe gets 50 ms to settle before the caller
  // measures.
  SpinCursor_JVTBase = true;
  Wait_VexaBoards(0.05);
  return true;
}

// The request sentence with the circuit's name and the board and probe ID inserted, e.g. "... to
// the 10 MOhm position (2. amplifier)."
std::string ConnectText(const char* position) {
  std::string text = "Please connect the ";
  Append_MQ5_Name_21(text);
  text += " Model Circuit and set the switch to the ";
  text += position;
  text += " position";
  AppendID_23(text);
  text += ".";
  return text;
}

std::string SwitchFailedText(const char* position) {
  return std::string("The switch does not seem to be in the ") + position + " position." + Lines(2) +
         "Please set the switch to the " + position + " position:";
}

}  // namespace

// The ranges overlap: a gain of 0.1 holds for both HalfGOhm and Nothing, so each check confirms
// only its own request. Nothing reaches the final return.
bool SwitchGainHolds_Y5TestProbe(Y5ProbeSwitch position, double gain) {
  switch (position) {
    case Y5ProbeSwitch::TenMOhm: return gain >= 3.0;
    case Y5ProbeSwitch::HalfGOhm: return gain >= 0.05 && gain < 3.0;
    case Y5ProbeSwitch::Nothing: break;
  }
  return gain < 0.24;
}

double MeasureGain_20(int32_t dac, int32_t adc, double interval, double volts, bool quickTestDac, bool quickMux) {
  constexpr int32_t half = 50;
  const int32_t units = VoltsToDacUnits_JVT(dac, volts);
  // The DAC units are derived first; a zero amplitude returns gain 0 rather than dividing by zero.
  if (volts == 0) return 0;
  MakeSquareWave_ADMeasure(units, half, 10, StimArray_ADMeasure, kArrayHigh_ADMeasure);
  // A failed acquisition gives gain 0, which holds for no switch position but Nothing.
  if (!StimAndSample_Y5AD(dac, adc, interval, StimArray_ADMeasure, DataArray_ADMeasure, 1200, quickTestDac,
                          quickMux)) {
    return 0;
  }
  AverageCycles_ADMeasure(half, 10, DataArray_ADMeasure, kArrayHigh_ADMeasure, SumArray_ADMeasure,
                          kArrayHigh_ADMeasure, AvgArray_ADMeasure, kArrayHigh_ADMeasure);
  // Half the step between the two plateaus, each over its last 25 samples,
  // signed as every other square-wave gain: the averaged cycle starts with
  // the half of the amplitude's own sign, so a path that does not invert
  // gives a positive gain.
  double first = 0, second = 0;
  for (int32_t i = half - 25; i < half; ++i) {
    first += AvgArray_ADMeasure[i];
    second += AvgArray_ADMeasure[half + i];
  }
  // Plateaus averaging +100 and -100 units sum to 2500 and -2500, so (2500 + 2500) / 50 = 100
  // units, half the 200-unit step, converted to volts and divided by the volts applied.
  return AdcRealUnitsToVolts_JVT(adc, (first - second) / 50) / volts;
}

double MQ5_SwitchGain_Y5TestProbe() {
  InitHardware_Y5Set();
  Wait_VexaBoards(0.01);
  // A 1 V wave at 0.5 ms per sample, from the stimulus DAC to the current monitor ADC, without the
  // quick test-DAC or mux options.
  const double gain = MeasureGain_20(State_Y5Types.StimDac, State_Y5Types.ImonAdc, 5e-4, 1.0, false, false);
  // The gain is written to the terminal only at test write modes above 2.
  if (TestWriteMode_ADMeasure > 2) {
    WriteLn_TermIO();
    WriteString_TermIO(StrRef("MQ5_SwitchGain: "));
    WriteRealFixed_TermIO(gain, 8, 3);
  }
  return gain;
}

void Append_MQ5_Name_21(std::string& text) { text += AmplKind_Y5Base > 2 ? "MQ16" : "MQ5"; }

// With ActiveBoard 1 and SelectorPosition 3 this appends " (2. amplifier, 3. probe)"; with neither
// condition it appends nothing.
void AppendID_23(std::string& text) {
  bool wrote = false;
  if (IsYmp5N_Y5Base) {
    text += " (" + std::to_string(State_Y5Types.ActiveBoard + 1) + ". amplifier";
    wrote = true;
  }
  if (MaxSelectors_Y5Base > 0) {
    text += wrote ? ", " : " (";
    text += std::to_string(State_Y5Types.SelectorPosition) + ". probe";
    wrote = true;
  }
  if (wrote) text += ")";
}

bool DoRequest10MOhmResistor_24(bool offerCancel) {
  return Ask(ConnectText("10 MOhm"), SwitchFailedText("10 MOhm"), Y5ProbeSwitch::TenMOhm, offerCancel);
}

bool Request10MOhmResistor_Y5TestProbe() { return DoRequest10MOhmResistor_24(false); }

bool Request500MOhmResistor_Y5TestProbe() {
  return Ask(ConnectText("0.5 GOhm"), SwitchFailedText("0.5 GOhm"), Y5ProbeSwitch::HalfGOhm, false);
}

bool RequestRemoveAndShield_Y5TestProbe(bool mentionModelCircuit, bool allProbes) {
  const std::string sentence = allProbes ? "Please remove anything from ALL probes and shield ALL probe inputs"
                                         : "Please remove anything from the probe and shield the probe input";
  std::string position;
  // The ID suffix alone, shared by both texts.
  AppendID_23(position);
  std::string first = sentence + position + ":";
  if (mentionModelCircuit) {
    first += Lines(2) + "You will need the ";
    Append_MQ5_Name_21(first);
    first += " Model Circuit shortly.";
  }
  const std::string failed = "Something seems to be connected to the probe input" + position + ". " + Lines(2) + sentence;
  // With Nothing, Continue succeeds only while the gain stays below 0.24.
  return Ask(first, failed, Y5ProbeSwitch::Nothing, false);
}

void RefGainTrimResponse_12(int32_t dac, int32_t adc, double amplitude, double& left, double& right) {
  // Both outputs are set to NaN first, so an early return leaves them NaN.
  left = right = kNaN;
  double zero = 0;
  const auto low = static_cast<int16_t>(VoltsToDacUnits_JVT(dac, zero));
  const auto high = static_cast<int16_t>(VoltsToDacUnits_JVT(dac, amplitude));
  int16_t* data = DataArray_ADMeasure;
  // First 600 points at the 0 V units, last 600 at the amplitude's units.
  for (int32_t i = 0; i < kResponsePoints; ++i) data[i] = i < kResponsePoints / 2 ? low : high;
  data[kResponsePoints - 1] = 0;
  double interval = 1e-4;
  if (!StimAndSample_JVT(dac, adc, interval, data, data, kResponsePoints)) return;
  // Each level averages the last 300 points of its half, after the step has settled.
  left = MeanVolts(adc, data, 300, 599);
  right = MeanVolts(adc, data, 900, 1199);
}

bool AdjustRefGainTrimDac_Y5TestProbe(bool verbose, double& value) {
  value = kNaN;
  // Without the extended stimulus range nothing is switched: FALSE at once, value NaN.
  if (!State_Y5Types.HasExtStimRange) return false;
  // Starts from the stored trim when that is positive, else from 1.0.
  double setting = State_Y5Types.RefGainTrim > 0 ? State_Y5Types.RefGainTrim : 1.0;
  LinSearchRecord search;
  Init_LinSearch(0, 4095.000000000001, 128, 1, 128, search);
  uint16_t dac = Nearest(setting);
  TrimAt(dac);
  bool found = false;
  for (int32_t count = 1; count <= 100 && !found; ++count) {
    Wait_VexaBoards(0.01);
    double left = kNaN, right = kNaN;
    RefGainTrimResponse_12(0, State_Y5Types.ImonAdc, 0.1, left, right);
    // A failed acquisition gives no error to steer by: the search cannot
    // be trusted with a NaN.
    if (std::isnan(left) || std::isnan(right)) break;
    // The error is zero when the step leaves the monitor unchanged; Next_LinSearch moves setting
    // towards that point.
    Next_LinSearch(setting, left - right, search);
    dac = Nearest(setting);
    RefGainTrimDac_Y5Set(dac);
    if (verbose) Trace(count, dac, left, right);
    if (search.done) {
      value = setting;
      found = true;
    }
  }
  // Reached on every exit: search done, NaN break or the 100-pass limit.
  RestoreTrimFromState();
  return found;
}

void RefGainTrimDacMinMax_Y5TestProbe(double& spanAt3995, double& spanAt100) {
  if (!State_Y5Types.HasExtStimRange) return;
  // Both spans are measured with VrefX2 off and the trim on.
  VrefX2_Y5Set(false);
  BathSense_Y5Set(true);
  RefGainTrimOn_Y5Set(true);
  spanAt100 = Span(100);
  spanAt3995 = Span(3995);
  const Y5State& s = State_Y5Types;
  // Each switch is restored from the state; the stored trim is cast to a DAC value.
  RefGainTrimDac_Y5Set(static_cast<uint16_t>(s.RefGainTrim));
  RefGainTrimOn_Y5Set(s.RefGainTrimOn);
  BathSense_Y5Set(s.BathSense);
  VrefX2_Y5Set(s.VrefX2);
  Wait_VexaBoards(0.01);
}

bool AdjustActiveRefGainTrim_Y5TestProbe(Y5MainResults& m) { return DoAdjustRefGainTrimDac_15(false, m); }

bool RequestRefGainTrimDac_Y5TestProbe() {
  const std::string text = std::string("Please connect: ") + LF_Alert + "- The MQ16 model circuit to the external probe." +
                           LF_Alert + "- The special BNC cable from DA-0 to the red probe input." + LF_Alert +
                           "- The cable of the model cell to the red probe input." + Lines(2) +
                           "Set the probe switch to the 10 MOhm position.";
  // Only Continue (3) returns TRUE; Abort and any other answer give FALSE.
  return Choice_Alert(StrRef(std::string_view(text)), "Abort", StrRef(), "Continue", 3) == 3;
}
