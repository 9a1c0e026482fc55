/*
 * Runs the Sinewave/Squarewave Parameters window for the stimulus editor's current channel. Open
 * picks the sequence and channel, keeps a copy for Cancel, and binds the items to the channel's
 * fields or to the module's own values. Edits go through UpdateParams and ComputeParams, which set
 * the channel's cycle. In lock-in mode with checking on, they also derive a new sample interval
 * from cycle and points, and put the edited value back when that is refused. Done runs the pool
 * checks and Cancel restores the kept copy; both hide the window. All state is module-level, for
 * one window.
 */
#include "measure/LockInPgf.h"

#include "acquisition/TraceBuffer.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "interface/JVTBase.h"
#include "measure/LockInPgfModel.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "measure/MeasureWindows.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimedit/PgfBase.h"
#include "stimedit/PgfDialog.h"
#include "stimedit/PgfFill.h"
#include "stimedit/PgfProcs.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Set when the window opens and cleared by Cancel; DoCancel_LockInPgf restores the channel only
// while it is set.
bool InPgfExtension_LockInPgf = false;

namespace lockinpgf {

using K = ItemKind;
using VT = ItemValueType;

// Item numbers start at 1 and kItems is the last, so items holds kItems + 1 slots.
enum Item : int32_t {
  kDone = 1, kCancel, kCheck, kMode, kReqFreq, kCycle, kTotCycles, kPoints, kAmpl, kPosSource, kNegAmpl,
  kNegSource, kBaseIncr, kDurFactor, kSkip, kAverage, kVChannel, kRev, kSkipH, kAverageH, kRevH, kReqFreqH,
  kCycleH, kTotCyclesH, kPointsH, kAmplH, kNegAmplH, kBaseIncrH, kDurFactorH, kItems = kDurFactorH
};

constexpr int32_t kWidth = 283, kHeight = 208;
constexpr uint8_t kLockIn = static_cast<uint8_t>(WaveMode_LockInPgf::LockIn);
constexpr uint8_t kSeparate = static_cast<uint8_t>(WaveMode_LockInPgf::SeparateFrequency);
// The largest float value, used as an unbounded upper limit.
constexpr double kNoLimit = 3.402823466385288e38;
constexpr double kMostCycles = 9998.999999999998;

DialogRecord D;
DialogItemPtr items[kItems + 1];

bool square = false;
TreeNode sequence = nullptr;
TreeNode channel = nullptr;
// How many lock-in stimuli share the channel's time base; more than one makes a sample-interval
// change ask first.
int32_t sharedChannels = 0;
bool readOnly = false;
double blinkTime = 0.0;
// The sequence and channel as kept on opening, put back by Cancel.
Copy_LockInPgf kept;

// The window's own values.
bool checking = false;
uint8_t mode = 0;
double requestedFrequency = 1000.0;
double actualFrequency = 1000.0;
int32_t totalCycles = 0;
int32_t points = 0;
double amplitude = 0.0;
double negAmplitude = 0.0;
// Low byte of the channel's lockInCount3, written back whenever the list changes.
uint8_t voltageChannel = 0;

StimChannelRecord& C() { return *AsChannel_Stim(channel); }
StimulationRecord& S() { return *AsStimulation_Stim(sequence); }
// Editing needs both this window's sequence and the stimulus pool writable.
bool Editable() { return !readOnly && !State_StimBase.stimPoolReadOnly; }
// While a selection is being picked, parameter edits are ignored.
bool Tracking() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }
bool RunKindPatch() { return ProgramKind_StimBase <= 1; }

void Redraw(int32_t item) {
  // Redraws are skipped while the window is closed or hidden.
  if (D.Open && D.Visible) UpdateItem_ModDialog(&D, item);
}

void Show(int32_t item, bool visible, bool enabled = true) {
  D.Items[item]->Visible = visible;
  // A hidden item is always disabled as well.
  D.Items[item]->Enabled = visible && enabled;
}

void Define(int32_t item, K kind, const char* name, const char* text, bool recorded, int32_t x, int32_t bottom,
            int32_t width) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), recorded, StrRef::FromC(text), x, bottom, width, 16);
}

void Fill() {
  constexpr int32_t kLabel = 5, kValue = 130, kLabelWidth = 122, kValueWidth = 96;
  Define(kMode, K::List, "SineMode", "", true, kLabel, 22, 273);
  // Rows sharing a bottom, such as Skip and Neg. Ampl. at 114, never show together. SetModeItems
  // shows the first only in lock-in mode and the second only for a square wave outside it.
  const struct { int32_t label, value; const char *labelName, *valueName, *text; int32_t bottom; K kind; } rows[] = {
      {kReqFreqH, kReqFreq, "SineReqFreqH", "SineReqFreq", "Requested Freq.", 42, K::Drag},
      {kCycleH, kCycle, "SineCycleH", "SineCycle", "Actual Frequency", 60, K::FramedNumber},
      {kPointsH, kPoints, "SinePointsH", "SinePoints", "Points / Cycle", 78, K::Drag},
      {kAmplH, kAmpl, "SineAmplH", "SineAmpl", "Peak Ampl. [V]", 96, K::Drag},
      {kSkipH, kSkip, "SineSkipH", "SineSkip", "Cycles to Skip", 114, K::Drag},
      {kNegAmplH, kNegAmpl, "NegAmplH", "NegAmpl", "Neg. Ampl. [V]", 114, K::Drag},
      {kAverageH, kAverage, "SineAverageH", "SineAverage", "Cycles to Average", 132, K::Drag},
      {kBaseIncrH, kBaseIncr, "BaseIncrH", "BaseIncr", "Base Incr.", 132, K::Drag},
      {kTotCyclesH, kTotCycles, "SineTotCyclesH", "SineTotCycles", "Total Cycles", 150, K::FramedNumber},
      {kDurFactorH, kDurFactor, "DurFactorH", "DurFactor", "Pos. Dur. Factor", 150, K::Drag},
      {kRevH, kRev, "SineRevH", "SineRev", "V-reversal [mV]", 168, K::Drag},
  };
  for (const auto& r : rows) {
    // The V-reversal row exists only while ProgramKind_StimBase is at most 1.
    if ((r.value == kRev) && !RunKindPatch()) continue;
    Define(r.label, K::Text, r.labelName, r.text, false, kLabel, r.bottom, kLabelWidth);
    Define(r.value, r.kind, r.valueName, "", true, kValue, r.bottom, kValueWidth);
  }
  Define(kPosSource, K::List, "PosSource", "", true, 230, 96, 50);
  Define(kNegSource, K::List, "NegSource", "", true, 230, 114, 50);
  Define(kVChannel, K::List, "VChannelH", "", true, kLabel, 186, 221);
  Define(kCheck, K::Switch, "SineCheck", "Checking", true, kLabel, 204, 90);
  Define(kCancel, K::Button, "SineCancel", "Cancel", true, 115, 204, 75);
  Define(kDone, K::Button, "SineDone", "Done", true, 200, 204, 75);
  // Return triggers Done and Escape triggers Cancel.
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, true, true);
  SetCommandKey_ModDialogUt(D, kCancel, kEvCharacter, 27, 0, true, true);
  SetColors_DialogUt(&D, nullptr);
}

void SourceEntries(int32_t item) {
  CreateMenuList_ModDialogUt(D, item, "");
  // The entries are "value" and "-", then param-1 to param-10 at positions 3 to 12, which SetTexts
  // renames after the pool's parameter names.
  AddListItem_ModDialogUt(D, item, "value");
  AddListItem_ModDialogUt(D, item, "-");
  for (int32_t p = 1; p <= 10; ++p) AddListItem_ModDialogUt(D, item, StrRef("param-" + std::to_string(p)));
}

void Lists() {
  CreateMenuList_ModDialogUt(D, kMode, "");
  for (const char* e : {"Use as Simple Sinewave: Common Frequency", "Use as Simple Sinewave: Seperate Frequency",
                        "Use as LockIn Sinewave"})
    AddListItem_ModDialogUt(D, kMode, StrRef::FromC(e));
  SourceEntries(kPosSource);
  SourceEntries(kNegSource);
}

// The voltage-channel list: the theoretical stimulus, then the traces.
void VoltageChannelEntries() {
  // Rebuilt on every opening, so the list follows the traces available then.
  DisposeList_ModDialogUt(D, kVChannel);
  CreateMenuList_ModDialogUt(D, kVChannel, "");
  AddListItem_ModDialogUt(D, kVChannel, "Use Theoretical Stimulus");
  AppendTraceMenuList_TraceBuffer(D, kVChannel, false, "Use ");
}

double WaveCycle() { return Cycle_LockInPgf(C(), square); }
bool WorksOnSine() { return WorksOnSine_LockInPgf(C(), square); }

void ShowTotalCycles() {
  totalCycles = TotalCycles_LockInPgf(channel, square);
  Redraw(kTotCycles);
}

void ClampCounts() {
  if (mode != kLockIn) return;
  // Skip and Average are redrawn only when the helper reports that it changed them.
  if (ClampCounts_LockInPgf(C(), totalCycles)) {
    Redraw(kSkip);
    Redraw(kAverage);
  }
}

// The sequence's sample interval follows a changed lock-in interval; FALSE
// when the checks refuse it.
bool UpdateSampleInterval() {
  bool ok = true;
  // Without checking the interval is left as it is and the result is TRUE.
  if (checking) {
    S().sampleInterval = NearestSampleInterval_StimGen(sequence);
    bool accepted = true, changed = false;
    const bool intervalOk = CheckSampleInterval_CheckStim(sequence, false, accepted, changed);
    std::vector<StimSegmentRecord*> timing;
    TreeNode source = GetChannelTimeSource_StimDecode(channel);
    for (int32_t s = 1; s <= Count_Stim(source); ++s) timing.push_back(AsSegment_Stim(Child_Stim(source, s)));
    const bool waveOk = PgfCheck_LockIn(C(), S().sampleInterval, timing, false);
    ok = intervalOk && waveOk;
    // A failed check switches checking off instead of refusing the edit.
    if (!ok) {
      checking = false;
      Redraw(kCheck);
    }
  }
  // The editor's sample-interval field is refreshed on every call.
  UpdateItem_ModDialog(&Dialog_PgfDialog, kSampleInt);
  return ok;
}

// The question when the new interval touches other lock-in stimuli on the
// same time base; TRUE to modify.
bool ModifyShared(double newInterval) {
  if (sharedChannels <= 1) return true;
  // Intervals equal to the microsecond need no question: 10.0004 us and 10 us both round to 10.
  if (std::lround(newInterval * 1e6) == std::lround(S().sampleInterval * 1e6)) return true;
  const std::string text = std::string("The change requires that the sample interval should ") +
                           "be adapted. But there are " + std::to_string(sharedChannels) +
                           " LockIn stimuli and the modified sample interval " + "may conflict with them. " +
                           "\r\r" + "Do you want to keep the previous sample interval " + "or modify it? ";
  // Only the first button, Modify, allows the change.
  return Choice_Alert(StrRef(text), "Modify", "Keep", "", 2) == 1;
}

// FALSE when the change was refused and the edited value must go back.
bool ComputeParams(bool apply) {
  const double interval = S().sampleInterval;
  if (mode != kLockIn) {
    // Outside lock-in mode only display values change. A 1.05 ms cycle at 100 us gives 11 points
    // (10.5 rounds up) and an actual frequency of 1 / 1.1 ms, about 909.09 Hz.
    points = interval > 0.0 ? static_cast<int32_t>(std::lround(WaveCycle() / interval)) : 0;
    actualFrequency = points > 0 ? 1.0 / (points * interval) : 0.0;
    return true;
  }
  bool ok = true;
  // The sample interval is derived only when the change is applied with checking on.
  if (apply && checking) {
    const double cycle = WaveCycle();
    if (LengthenSegments_LockInPgf(channel, cycle)) WriteAlertLine_TermIO("Increased segment length to cycle length!");
    int32_t n = points;
    // With a measured voltage channel, the helper gives the point count to use.
    if (voltageChannel != 0) n = MeasuredVoltagePoints_LockInPgf(n);
    if (n < 1) n = 1;
    // For example, a 1 ms cycle with 50 points sets a 20 us interval.
    const double newInterval = cycle / n;
    // Keeping the old interval refuses the change, and the caller then puts the edited value back.
    if (!ModifyShared(newInterval)) {
      ok = false;
    } else {
      S().sampleInterval = newInterval;
      points = n;
      ok = UpdateSampleInterval();
    }
  }
  // Display values follow the interval actually in force, which may differ from the one derived
  // above.
  const double cycle = WaveCycle();
  actualFrequency = cycle > 0.0 ? 1.0 / cycle : 0.0;
  points = S().sampleInterval > 0.0 ? static_cast<int32_t>(std::lround(cycle / S().sampleInterval)) : 0;
  ShowTotalCycles();
  ClampCounts();
  return ok;
}

void RestoreEdited(int32_t item, double value) {
  switch (item) {
    // Restoring the frequency also puts the channel's cycle back.
    case kReqFreq: requestedFrequency = value; SetCycle_LockInPgf(C(), square, 1.0 / value); break;
    case kPoints: points = static_cast<int32_t>(value); break;
    case kVChannel: voltageChannel = static_cast<uint8_t>(value); C().lockInCount3 = voltageChannel; break;
    default: break;
  }
  Redraw(item);
  LastSelectedItem_ModDialog = 0;
}

double previousRequested = 1000.0;
int32_t previousPoints = 0;
uint8_t previousVoltageChannel = 0;

void RememberEdited() {
  // The remembered frequency is the actual one, taken from the channel's cycle, not the typed
  // request.
  previousRequested = 1.0 / WaveCycle();
  previousPoints = points;
  previousVoltageChannel = static_cast<uint8_t>(C().lockInCount3);
}

void UpdateParams(bool apply, int32_t item) {
  // Nothing changes while a selection is being picked.
  if (Tracking()) return;
  // The requested frequency is written to the channel as a cycle before the parameters are derived
  // from it.
  if (apply && requestedFrequency > 0.0) SetCycle_LockInPgf(C(), square, 1.0 / requestedFrequency);
  if (!ComputeParams(apply)) {
    // Only frequency and points have their own previous value; any other item puts back the
    // remembered voltage channel.
    const double value = item == kReqFreq ? previousRequested : item == kPoints ? previousPoints
                                                                                : previousVoltageChannel;
    RestoreEdited(item, value);
    // Recomputed without applying, so the display matches the restored value.
    ComputeParams(false);
  }
  RememberEdited();
  for (int32_t i : {kCycle, kPoints, kTotCycles}) Redraw(i);
  // The cartoon is redrawn only while checking.
  if (checking) UpdateCartoon_PgfBase();
}

void AdjustAmplitudeMode() {
  // Unit, digits, step and limits of the amplitude fields depend on the channel, the program kind
  // and the amplifier kind.
  const AmplitudeFormat_LockInPgf f =
      Amplitude_LockInPgf(C(), RunKindPatch(), Kind_Amplifier() == AmplifierKind::Kelo40);
  const struct { int32_t item, label; const char* base; } rows[] = {
      {kAmpl, kAmplH, "Peak Ampl."}, {kNegAmpl, kNegAmplH, "Neg. Ampl."}, {kBaseIncr, kBaseIncrH, "Base Incr."}};
  for (const auto& r : rows) {
    Assign_Strings(D.Items[r.label]->Text, StrRef(std::string(r.base) + f.unit));
    FillDragField_ModDialogUt(D, r.item, "", 1, VT::Double, 9, static_cast<uint8_t>(f.digits), f.step, f.low, f.high,
                              f.factor, f.relative, 0);
  }
}

void ShowAmplitudes() {
  StimChannelRecord& c = C();
  amplitude = square ? GetSquarePosAmplitude_LockIn(c) : GetSineAmplitude_LockIn(c);
  negAmplitude = GetSquareNegAmplitude_LockIn(c);
  // The source list is rebound to the source field of the wave the channel actually plays.
  D.Items[kPosSource]->ValueRef = WorksOnSine() ? &c.sineAmplitudeSource : &c.squarePosSource;
}

void SetModeItems() {
  StimChannelRecord& c = C();
  const bool lockIn = mode == kLockIn;
  for (int32_t i : {kTotCycles, kTotCyclesH, kSkip, kSkipH, kAverage, kAverageH}) Show(i, lockIn);
  if (RunKindPatch()) {
    Show(kRev, lockIn);
    Show(kRevH, lockIn);
  }
  Show(kCheck, lockIn && Editable());
  for (int32_t i : {kReqFreq, kReqFreqH, kCycle, kCycleH, kPoints, kPointsH}) Show(i, mode != kSeparate);
  const bool negative = square && !lockIn;
  // The negative amplitude is editable only with a duration factor below 1.
  const bool negEnabled = UseDurationFactor_LockIn(c) && c.squareDurationFactor < 1.0;
  for (int32_t i : {kNegAmpl, kNegAmplH, kNegSource}) Show(i, negative, negEnabled);
  for (int32_t i : {kDurFactor, kDurFactorH}) Show(i, negative);
  for (int32_t i : {kBaseIncr, kBaseIncrH}) Show(i, negative);
  const LockInSettings& s = Settings_LockInCalc;
  const bool manual = s.calibration == static_cast<uint8_t>(LockInCalibrationMode::Manual);
  // The voltage-channel list shows in lock-in mode but is editable only in basic spectroscopy with
  // manual calibration.
  Show(kVChannel, lockIn, s.mode == static_cast<uint8_t>(LockInMode::BasicSpectroscopy) && manual);
  ShowAmplitudes();
}

void SetMode(bool apply) {
  // The mode is written to the channel first, since items, cycle and counts are read back from it.
  SetMode_LockInPgf(C(), square, mode);
  SetModeItems();
  UpdateParams(apply, kMode);
}

void DoSetMode() {
  // A read-only window or a selection pick leaves the channel's mode unchanged.
  if (!Editable() || Tracking()) return;
  SetMode(true);
  Update_ModDialog(&D);
  UpdateCartoon_PgfBase();
}

void DoUpdateParams() { UpdateParams(true, GetActiveItem_ModDialog(&D)); }

void SetVoltageChannel() {
  C().lockInCount3 = voltageChannel;
  UpdateParams(true, kVChannel);
}

void SetAverage() {
  // The wave is checked with the new average count; a failure switches checking off.
  if (Editable() && checking) {
    std::vector<StimSegmentRecord*> timing;
    TreeNode source = GetChannelTimeSource_StimDecode(channel);
    for (int32_t s = 1; s <= Count_Stim(source); ++s) timing.push_back(AsSegment_Stim(Child_Stim(source, s)));
    if (!PgfCheck_LockIn(C(), S().sampleInterval, timing, false)) {
      checking = false;
      Redraw(kCheck);
    }
  }
  UpdateParams(true, kAverage);
}

void SetPosAmpl() {
  if (readOnly || Tracking()) return;
  if (WorksOnSine()) {
    // A sine stores the amplitude in the sine field; otherwise it goes to the square's positive
    // field.
    C().sineAmplitude = amplitude;
  } else {
    C().squarePosAmplitude = amplitude;
  }
  ShowAmplitudes();
  UpdateCartoon_PgfBase();
  Redraw(kNegAmpl);
}

void SetNegAmpl() {
  if (readOnly || Tracking()) return;
  StimChannelRecord& c = C();
  // Without a duration factor, the negative half copies the positive amplitude and source.
  if (UseDurationFactor_LockIn(c)) {
    c.squareNegAmplitude = negAmplitude;
  } else {
    c.squareNegAmplitude = c.squarePosAmplitude;
    c.squareNegSource = c.squarePosSource;
  }
  ShowAmplitudes();
  UpdateCartoon_PgfBase();
  Redraw(kNegAmpl);
}

void SetSource() {
  ShowAmplitudes();
  UpdateCartoon_PgfBase();
  Redraw(kAmpl);
  Redraw(kNegAmpl);
}

void SetDurationFactor() {
  if (readOnly || Tracking()) return;
  // The duration factor decides whether the negative amplitude is enabled, so the items are shown
  // again.
  SymmetricSquare_LockInPgf(C());
  SetModeItems();
  Update_ModDialog(&D);
  UpdateCartoon_PgfBase();
}

void HandleDone() {
  // Checks run only for an editable channel in lock-in mode.
  if (Editable() && Mode_LockInPgf(C(), square) == kLockIn) {
    if (!checking) {
      // With checking off, the parameters are refreshed without applying, and the editor's
      // checking switch is turned off too.
      UpdateParams(false, kDone);
      CheckingEnabled_PgfBase = false;
    }
    PgfScope scope = PoolScope_PgfProcs(CheckingEnabled_PgfBase);
    bool needsRedraw = false;
    EnableChecks_PgfProcs(scope, sequence, needsRedraw);
    UpdateEverything_PgfBase(true);
  }
  D.Done = true;
  Hide_ModDialog(&D);
}

bool ScanItems(int32_t item) {
  // The result is TRUE only when EditRefused_MeasureWindows is; Done and Cancel always give FALSE.
  if (item == kDone || item == kCancel) return false;
  // These counts mark the pool modified (unless it is read-only) and are never refused, even in a
  // read-only window.
  if (item == kSkip || item == kAverage || item == kRev) {
    if (!State_StimBase.stimPoolReadOnly) State_StimBase.pgfModified = true;
    return false;
  }
  if (EditRefused_MeasureWindows(readOnly)) return true;
  // Toggling Checking does not count as a change to the stimulus.
  if (item != kCheck) State_StimBase.pgfModified = true;
  return false;
}

void AfterFilterEvent(EventCode&, uint8_t&, ModifierSet&) {
  BlinkUnchecked_MeasureWindows(D, kCheck, checking, blinkTime);
}

bool HideDialog(int32_t) {
  // Closing the window acts as Done.
  HandleDone();
  return true;
}

bool Broadcast(int32_t message) { return Broadcast_MeasureWindows(D, message); }

void Bind() {
  StimChannelRecord& c = C();
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone, nullptr);
  FillProcField_ModDialogUt(D, kCancel, nullptr, DoCancel_LockInPgf, nullptr);
  FillProcField_ModDialogUt(D, kCheck, &checking, DoUpdateParams, nullptr);
  D.Items[kCheck]->ValueType = VT::Boolean;
  FillProcField_ModDialogUt(D, kMode, &mode, DoSetMode, nullptr);
  D.Items[kMode]->ValueType = VT::Byte;
  // The top requested frequency is 1 / MinSamplingTime_JVTBase when that is positive, else 1 MHz.
  const double fastest = MinSamplingTime_JVTBase > 0.0 ? 1.0 / MinSamplingTime_JVTBase : 1e6;
  FillDragField_ModDialogUt(D, kReqFreq, " Hz", 1, VT::Double, 9, 2, 0.01, 0.01, fastest, 1, true, 0);
  FillProcField_ModDialogUt(D, kReqFreq, &requestedFrequency, DoUpdateParams, nullptr);
  FillDragField_ModDialogUt(D, kCycle, " Hz", 1, VT::Double, 9, 2, 0.01, 0, kNoLimit, 1, false, 0);
  // Actual frequency and total cycles have no procedure; they only show derived values.
  FillProcField_ModDialogUt(D, kCycle, &actualFrequency, nullptr, nullptr);
  FillDragField_ModDialogUt(D, kTotCycles, "", 0, VT::Int32, 9, 0, 1, 0, kNoLimit, 1, false, 0);
  FillProcField_ModDialogUt(D, kTotCycles, &totalCycles, nullptr, nullptr);
  FillDragField_ModDialogUt(D, kPoints, "", 0, VT::Int32, 8, 0, 1, 0, 1000000, 1, false, 0);
  FillProcField_ModDialogUt(D, kPoints, &points, DoUpdateParams, nullptr);
  FillProcField_ModDialogUt(D, kAmpl, &amplitude, SetPosAmpl, nullptr);
  // Bound to addresses inside the current channel, so Bind must run after Open has chosen it.
  FillProcField_ModDialogUt(D, kPosSource, &c.sineAmplitudeSource, SetSource, nullptr);
  D.Items[kPosSource]->ValueType = VT::Byte;
  FillProcField_ModDialogUt(D, kNegAmpl, &negAmplitude, SetNegAmpl, nullptr);
  FillProcField_ModDialogUt(D, kNegSource, &c.squareNegSource, SetSource, nullptr);
  D.Items[kNegSource]->ValueType = VT::Byte;
  FillProcField_ModDialogUt(D, kBaseIncr, &c.squareIncrement, UpdateCartoon_PgfBase, nullptr);
  FillDragField_ModDialogUt(D, kDurFactor, "", 1, VT::Double, 8, 3, 0.001, 0, 1, 1, false, 0);
  FillProcField_ModDialogUt(D, kDurFactor, &c.squareDurationFactor, SetDurationFactor, nullptr);
  FillDragField_ModDialogUt(D, kSkip, "", 0, VT::Int32, 6, 0, 1, 0, kMostCycles, 1, false, 0);
  FillProcField_ModDialogUt(D, kSkip, &c.lockInCount1, DoUpdateParams, nullptr);
  FillDragField_ModDialogUt(D, kAverage, "", 0, VT::Int32, 6, 0, 1, 1, kMostCycles, 1, false, 0);
  FillProcField_ModDialogUt(D, kAverage, &c.lockInCount2, SetAverage, nullptr);
  // Only the low byte of lockInCount3 is shown and edited.
  voltageChannel = static_cast<uint8_t>(c.lockInCount3 & 0xFF);
  FillProcField_ModDialogUt(D, kVChannel, &voltageChannel, SetVoltageChannel, nullptr);
  D.Items[kVChannel]->ValueType = VT::Byte;
  if (RunKindPatch()) {
    FillDragField_ModDialogUt(D, kRev, "", 1, VT::Double, 7, 1, 0.001, -10, 10, 1000, false, 0);
    FillProcField_ModDialogUt(D, kRev, &c.chirpParam1, nullptr, nullptr);
  }
}

// The window's top left corner beside the Zided Generator's "Sine Wave".
void Place() {
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&Dialog_PgfDialog, top, left, height, width);
  const Rect16& r = Dialog_PgfDialog.Items[kSineWave]->Rect;
  int32_t ownTop = 0, ownLeft = 0, ownHeight = 0, ownWidth = 0;
  GetWindowPos_ModDialog(&D, ownTop, ownLeft, ownHeight, ownWidth);
  // Places the window 27 above the Sine Wave item's top and 180 left of its right edge, keeping
  // the window's own size.
  SetWindowPos_ModDialog(&D, top + r.top - 27, left + r.right - 180, ownHeight, ownWidth);
}

void SetTexts() {
  const char* wave = square ? "Squarewave" : "Sinewave";
  SetTitle_ModDialog(&D, StrRef(std::string(wave) + " Parameters"));
  ChangeListText_ModDialogUt(D, kMode, 1, StrRef(std::string("Use as Simple ") + wave + ": common frequency"));
  ChangeListText_ModDialogUt(D, kMode, 2, StrRef(std::string("Use as Simple ") + wave + ": separate frequency"));
  ChangeListText_ModDialogUt(D, kMode, 3, StrRef(std::string("Use as LockIn ") + wave));
  if (PgfPoolRoot_PgfBase == nullptr) return;
  const StimRootRecord& root = *AsRoot_Stim(PgfPoolRoot_PgfBase);
  for (int32_t p = 0; p < 10; ++p) {
    // The names are fixed-size fields, read up to their first zero byte or their full length.
    const std::string name(root.paramNames[p], strnlen(root.paramNames[p], sizeof root.paramNames[p]));
    // p + 3 skips the "value" and "-" entries.
    ChangeListText_ModDialogUt(D, kPosSource, p + 3, StrRef(name));
    ChangeListText_ModDialogUt(D, kNegSource, p + 3, StrRef(name));
  }
}

void Open(bool squareWave) {
  sequence = ShownSequence_PgfDialog();
  channel = sequence != nullptr ? GetCurrentChannel_PgfDialog() : nullptr;
  // Without a shown sequence there is no channel either.
  if (channel == nullptr) {
    OK_Alert("No valid channel is selected.");
    return;
  }
  InPgfExtension_LockInPgf = true;
  LastSelectedItem_ModDialog = 0;
  blinkTime = 0.0;
  if (!InitDialog_LockInPgf()) {
    OK_Alert("LockIn Parameter dialog not initialized!");
    return;
  }
  square = squareWave;
  StimChannelRecord& c = C();
  // A square wave is made symmetric before its values are shown.
  if (square) SymmetricSquare_LockInPgf(c);
  SetTexts();
  VoltageChannelEntries();
  sharedChannels = SharedTimeBase_LockInPgf(sequence, channel);
  // A sequence shown from replay opens read-only.
  readOnly = ShowReplaySeq_PgfBase;
  D.Done = false;
  D.Cancelled = false;
  // Outside manual calibration the channel's voltage-channel choice is reset to 0.
  if (Settings_LockInCalc.calibration != static_cast<uint8_t>(LockInCalibrationMode::Manual)) c.lockInCount3 = 0;
  // Kept after the symmetrising and the reset above but before Bind and any edit, so Cancel does
  // not undo those two.
  kept = Keep_LockInPgf(sequence, channel);
  Bind();
  checking = CheckingEnabled_PgfBase && Editable();
  // 1000 Hz is the request when the channel has no cycle yet.
  requestedFrequency = WaveCycle() > 0.0 ? 1.0 / WaveCycle() : 1000.0;
  mode = Mode_LockInPgf(c, square);
  // Computed without applying, so opening never changes the sample interval.
  ComputeParams(false);
  SetMode(false);
  RememberEdited();
  // The lock-in mode entry is enabled only while the lock-in option is on.
  EnableItemInList_ModDialogUt(D, kMode, 3, Settings_Setup.LockInOn);
  AdjustAmplitudeMode();
  Place();
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Update_ModDialog(&D);
}

}  // namespace lockinpgf

void InitModule_LockInPgf() {
  using namespace lockinpgf;
  InPgfExtension_LockInPgf = false;
  ClearRecord_ModDialogUt(D);
  sequence = channel = nullptr;
}

bool InitDialog_LockInPgf() {
  using namespace lockinpgf;
  // Built once; later calls only report that it exists.
  if (D.Open) return true;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Sinewave Parameters", "Sinewave",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, 300, 300,
                                    kWidth, kHeight, 0)) {
    return false;
  }
  if (!Initialize_ModDialog(D, 0, Fill, Lists, true, true, true, false, false, "Sinewave")) {
    // A failed layout releases the record again.
    Shutdown_ModDialog(D);
    return false;
  }
  Hide_ModDialog(&D);
  SetProcs_ModDialog(D, ScanItems, nullptr, nullptr, nullptr, nullptr, nullptr, AfterFilterEvent, nullptr,
                     HideDialog, Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "Sinewave");
  return true;
}

void SineExtension_LockInPgf() { lockinpgf::Open(false); }
void SquareExtension_LockInPgf() { lockinpgf::Open(true); }

void DoCancel_LockInPgf() {
  using namespace lockinpgf;
  // The channel is restored only while the window is open for one.
  if (InPgfExtension_LockInPgf && sequence != nullptr && channel != nullptr) {
    Restore_LockInPgf(kept, sequence, channel);
    UpdateCartoon_PgfBase();
    UpdateItem_ModDialog(&Dialog_PgfDialog, kSampleInt);
  }
  D.Done = true;
  D.Cancelled = true;
  InPgfExtension_LockInPgf = false;
  if (D.Open) Hide_ModDialog(&D);
}

void Shutdown_LockInPgf() {
  using namespace lockinpgf;
  if (D.Open) Shutdown_ModDialog(D);
}
