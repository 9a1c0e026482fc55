/*
 * Connects the YMP5/16 controls of the amplifier window to the board. FillY5Procs_VavudUdi5 binds
 * each item either to a field of State_Y5Types or to Own, the window-side copy of values that the
 * board keeps in other units or encodings. Each action writes through a Y5Panel setter and then
 * Flush_Y5Panel. The update procedures, gathered in Refresh_VavudUdi5, convert the board state
 * back into Own. Many actions finish, by redrawing or clearing error flags, only once the
 * selection is final. The file also runs the clipping indicators, the per-board stimulus paths and
 * the resynchronisation after a board reset.
 */
#include "amplwin/VavudUdi5.h"
#include "amplwin/VavudUdi5Items.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AutoZero.h"
#include "amplifier/Ymp4.h"
#include "amplifier/Ymp5nStates.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/Ymp5Debug.h"
#include "amplwin/ZavezEvizA5.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogUt.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "settings/Setup.h"
#include "shell/ModSound.h"
#include "tree/RunState.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Select.h"
#include "y5/Y5Types.h"

#include <algorithm>
#include <cmath>
#include <string>

// Bound to the Gentle CC-Switch list with no action, so the list writes its entry straight into
// this byte.
uint8_t GentleCCSwitch_VavudUdi5 = 0;

namespace y5win {

using namespace ampl;

DialogRecord& D = Dialog_Ymp5Base;
// Reset by every FillY5Procs_VavudUdi5 call except for its clipping flags, then refilled from the
// board state by Refresh_VavudUdi5.
OwnValues Own;

bool Exists(int32_t item) { return D.Items != nullptr && D.Items[item]->Kind != ItemKind::NotKnown; }
void Redraw(int32_t item) { Redraw_RozudO5Zida(item); }
// False while the user is still choosing. Setters such as SetCFastTau write to the board at every
// step, but they clear error flags and redraw only when this is true.
bool Final() { return GetSelectionMode_ModDialog() != kSelectionChoosing; }
bool VoltageClamp() { return State_Y5Types.Mode == 1; }
// Keeps board indices in 0..7 even when AmplBoards is 0 or above 8.
int32_t Boards() { return std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 8); }
bool Rack() { return Rack_ZavezEvizA5(); }

// Redraws only on a change, so repeated reports of the same state cost nothing.
void SetIndicator(int32_t item, bool& flag, bool on) {
  if (flag == on) return;
  flag = on;
  Redraw(item);
}

void SetCFastError(bool on) { SetIndicator(kCFastError, Own.cFastError, on); }
void SetCSlowError(bool on) { SetIndicator(kCSlowError, Own.cSlowError, on); }

// The series resistance in the shown unit is 1e-6 divided by the conductance; for example, G =
// 1e-7 S gives 10. A conductance of 0 or below shows the item's lower limit, or 0 when the item is
// missing.
void UpdateRSeries() {
  const double g = State_Y5Types.GSeries;
  Own.rSeries = g > 0 ? 1e-6 / g : (Exists(kRSeries) ? D.Items[kRSeries]->Min : 0.0);
  UpdateIOControls_AmplWinProcs();
}

void UpdateCSlowRange() {
  UpdateRSeries();
  for (int32_t item : {kCSlowRange, kCSlow, kRSeries, kGLeak}) Redraw(item);
}

}  // namespace y5win

namespace {

using namespace ampl;
using namespace y5win;
using VT = ItemValueType;

// ---- series resistance ----

// With prediction on in voltage clamp the Rs item edits the prediction and
// the prediction item the correction: the one the user works most sits in
// the larger field.
void SetRsPointers() {
  // Under the reference gain trim these items are neither created nor bound, so there is nothing
  // to repoint.
  if (HasRefGainTrim_Y5Panel() || D.Items == nullptr) return;
  Y5State& y = State_Y5Types;
  const bool swapped = y.RsPredOn && VoltageClamp();
  if (Exists(kRsComp)) D.Items[kRsComp]->ValueRef = swapped ? &y.RsPredFraction : &y.RsFraction;
  if (Exists(kRsPrediction)) D.Items[kRsPrediction]->ValueRef = swapped ? &y.RsFraction : &y.RsPredFraction;
}

// Sends both fractions and the prediction flag together, so either item's edit re-sends the whole
// correction.
void SetRsComp() {
  const Y5State& y = State_Y5Types;
  SetRsCorrection_Y5Panel(y.RsFraction, y.RsPredFraction, y.RsPredOn);
  Flush_Y5Panel();
  Redraw(kRsComp);
  Redraw(kRsPrediction);
  UpdateIOControls_AmplWinProcs();
}

// Prediction without any correction (or the reverse) makes the clamp ring;
// the other fraction is raised to 1 % when it is below 0.95 %.
void RaiseOther(double set, double& other) {
  // The test equals the swapped state of SetRsPointers. For example, with set 0.5 and other 0.005,
  // other becomes 0.01. A set of 0.009 leaves other unchanged.
  if (State_Y5Types.RsPredOn && VoltageClamp() && set >= 0.0095 && other < 0.0095) other = 0.01;
}

// When swapped, this item edits RsPredFraction, so that is the value tested and the correction is
// the one raised. Outside the swap, RaiseOther changes nothing.
void DoSetRsComp() {
  Y5State& y = State_Y5Types;
  if (y.RsPredOn && VoltageClamp()) RaiseOther(y.RsPredFraction, y.RsFraction);
  SetRsComp();
}

void DoSetRsPred() {
  Y5State& y = State_Y5Types;
  if (y.RsPredOn && VoltageClamp()) RaiseOther(y.RsFraction, y.RsPredFraction);
  SetRsComp();
}

// The pointers are switched first so the two fields show the right fractions after the toggle.
// EnableItems then re-enables the prediction field by RsPredOn.
void SetRsPredict() {
  SetRsPointers();
  SetRsComp();
  EnableItems_RozudO5Zida();
}

void SetRsOff() {
  const Y5State& y = State_Y5Types;
  // Sends a correction of 0 without changing RsFraction in State_Y5Types here.
  SetRsCorrection_Y5Panel(0, y.RsPredFraction, y.RsPredOn);
  Flush_Y5Panel();
  Redraw(kRsComp);
  Redraw(kRsPrediction);
  UpdateIOControls_AmplWinProcs();
}

// The list reads "Off", "100 µs", "10 µs", "5 µs", "2 µs"; the board counts
// its modes 1 (100 µs), 2 (10 µs), 3 (2 µs), 4 (5 µs).
constexpr int32_t kRsModeOfEntry[5] = {0, 1, 2, 4, 3};
// The mapping only swaps 3 and 4, so it is its own inverse and both tables hold the same numbers.
// For example, list entry 3 sends board mode 4.
constexpr uint8_t kEntryOfRsMode[5] = {0, 1, 2, 4, 3};

void SetRsMode() {
  if (!Final()) return;
  // Any entry from 5 up sends mode 0 (Off).
  SetRsMode_Y5Panel(Own.rsMode < 5 ? kRsModeOfEntry[Own.rsMode] : 0);
  Flush_Y5Panel();
  for (int32_t item : {kRsComp, kRsPrediction, kFilter1, kFilter2}) Redraw(item);
}

void UpdateRsMode() {
  const int32_t m = GetRsMode_Y5Panel(State_Y5Types.RsTau);
  // A board mode outside 0..4 shows as entry 0.
  Own.rsMode = m >= 0 && m < 5 ? kEntryOfRsMode[m] : 0;
}

// ---- C-fast ----

void SetCFastTau() {
  SetCFastTauReal_Y5Panel(Own.cFastTau);
  Flush_Y5Panel();
  if (!Final()) return;
  SetCFastError(false);
  Redraw(kCFastTot);
}

void UpdateCFastTau() {
  const Y5State& y = State_Y5Types;
  Own.cFastTau = GetCFastTauReal_Y5Panel(y.CFastAmp1, y.CFastAmp2, y.CFastTau);
}

void SetTotCFast() {
  SetCFastTot_Y5Panel(Own.cFastTot);
  Flush_Y5Panel();
  if (!Final()) return;
  SetCFastError(false);
  Redraw(kCFastTau);
}

// The total shown is the sum of the two C-fast amplitudes, and SetTotCFast hands the edited total
// back to the board as one number.
void UpdateTotCFast() { Own.cFastTot = State_Y5Types.CFastAmp1 + State_Y5Types.CFastAmp2; }

// ---- C-slow and series resistance ----

void SetCSlow() {
  SetCSlow_Y5Panel(State_Y5Types.CSlow);
  Flush_Y5Panel();
  // Any edit of C-slow clears a pending C-slow error indicator.
  SetCSlowError(false);
  UpdateIOControls_AmplWinProcs();
}

// A resistance of 0 would be an infinite conductance: the item's lower
// limit stands in. With C-slow off the board has no series conductance to
// set; the value waits in the state for the range to come on.
void SetRSeries() {
  if (Own.rSeries == 0 && Exists(kRSeries)) Own.rSeries = D.Items[kRSeries]->Min;
  if (!(Own.rSeries > 0)) return;
  // For example, a resistance of 20 in the shown unit gives g = 1e-6 / 20 = 5e-8 S.
  const double g = 1e-6 / Own.rSeries;
  if (State_Y5Types.CSlowRange != 0) {
    SetGSeries_Y5Panel(g);
  } else {
    State_Y5Types.GSeries = g;
  }
  // The correction is re-sent because it depends on the series resistance.
  SetRsComp();
}

// ---- leak ----

void SetGLeak() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return;
  SetGLeak_Y5Panel(State_Y5Types.GLeak);
  Flush_Y5Panel();
  UpdateIOControls_AmplWinProcs();
}

// ---- Filter 2 ----

bool VmonResponse() { return State_Y5Types.F2Response == 3 || State_Y5Types.F2Response == 4; }

// Response 2 (bypass) and any value above 4 send nothing and skip the flush.
void SetFilter2() {
  const uint8_t r = State_Y5Types.F2Response;
  if (r == 3 || r == 4) {
    SetVmonFilter_Y5Panel(Own.filter2);
  } else if (r == 0 || r == 1) {
    SetF2Bandwidth_Y5Panel(Own.filter2);
  } else {
    return;
  }
  Flush_Y5Panel();
}

void UpdateFilter2() {
  const Y5State& y = State_Y5Types;
  Own.filter2 = VmonResponse() ? y.VmonBandwidth : y.ImonBandwidth;
  // Fewer digits are shown as the bandwidth grows: 50 Hz gets 3 digits (0.050 shown), 500 Hz gets
  // 2, and 2500 Hz gets 1 (2.5 shown).
  if (Exists(kFilter2)) D.Items[kFilter2]->Digits = Own.filter2 < 100 ? 3 : Own.filter2 < 1000 ? 2 : 1;
}

void SetF2Response() {
  SetF2Response_Y5Panel(State_Y5Types.F2Response);
  // The response is sent at every step. Only when final is the bandwidth for the new response
  // re-sent and the Filter 2 enabling redone. The single flush at the end covers both paths.
  if (Final()) {
    const Y5State& y = State_Y5Types;
    if (VmonResponse()) {
      SetVmonFilter_Y5Panel(y.VmonBandwidth);
    } else if (y.F2Response <= 1) {
      SetF2Bandwidth_Y5Panel(y.ImonBandwidth);
    }
    EnableFilter2_RozudO5Zida(true);
  }
  Flush_Y5Panel();
}

// ---- current clamp ----

void SetCCSpeed() {
  // With any other active model the toggle is undone, so the item returns to its last value.
  if (Settings_Setup.ActiveAmpl != static_cast<uint8_t>(AmplifierModel::Ymp5)) {
    RestoreLastValue_ModDialog(&D);
    return;
  }
  SetCCSpeed_Y5Panel(State_Y5Types.CCSpeed);
  Flush_Y5Panel();
}

// Entries: "Off", "-", then the time constants 100, 30, 10, 3, 1 which the
// board numbers 5 down to 1.
void SetCCTrackTau() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n || !Final()) return;
  // Own.lfvcTau is the list index from 0. Indices 0 and 1 (Off, separator) send 0, and indices
  // 2..6 send 5 down to 1; for example, index 4 sends 3.
  SetCCTrackTau_Y5Panel(Own.lfvcTau > 1 ? 7 - Own.lfvcTau : 0);
  Flush_Y5Panel();
}

void UpdateCCTrackTau() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return;
  const uint8_t tau = State_Y5Types.CCTrackTau;
  // This is the inverse of SetCCTrackTau: board 5 shows index 2. Values 0 and above 5 show Off.
  Own.lfvcTau = tau != 0 && tau <= 5 ? static_cast<uint8_t>(7 - tau) : 0;
}

void SetCCVHold() {
  SetCCTrackHold_Y5Panel(State_Y5Types.CCTrackVHold);
  Flush_Y5Panel();
}

void SetCCVHoldToVmemb() {
  const double v = State_Y5Types.VHold;
  // The tracking potential takes the holding potential, with its sign flipped when the current is
  // inverted in this recording mode.
  State_Y5Types.CCTrackVHold = InvertCurrent_Amplifier(State_Amplifier.recordingMode) ? -v : v;
  SetCCVHold();
  Redraw(kLFVCVmemb);
}

void SetCCVmonToVmemb() {
  // Reads the active board's V-monitor readout, which MultiField binds as a double. It does
  // nothing when no value is bound.
  const int32_t item = kVmon1 + std::clamp<int32_t>(State_Y5Types.ActiveBoard, 0, 7);
  if (!Exists(item) || D.Items[item]->ValueRef == nullptr) return;
  State_Y5Types.CCTrackVHold = *static_cast<const double*>(D.Items[item]->ValueRef);
  SetCCVHold();
  Redraw(kLFVCVmemb);
}

void SetBathSense() {
  const Y5State& y = State_Y5Types;
  SetBathSense_Y5Panel(y.BathSense);
  // The reference gain trim is re-sent with the same bath-sense flag, and the debug items are then
  // refreshed.
  SetRefGainTrim_Y5Panel(y.BathSense, y.RefGainTrim);
  Flush_Y5Panel();
  UpdateItems_Ymp5Debug();
}

// ---- external stimulus ----

// The board's scale of a path: none for the test DAC alone, the common
// stimulus's for path 1, else the present clamp mode's.
double PathScale(const Y5State& y, int32_t path) {
  const Y5BoardState& b = BoardState_Y5Base;
  if (path == 0) return 0;
  const double s = path == 1 ? b.ExtScaleDefault : y.Mode == 2 ? b.CCExtScale : b.VCExtScale;
  // The scale is negated when the current is inverted; for example, path 2 in board mode 2 gives
  // −CCExtScale.
  return State_Amplifier.currentInverted ? -s : s;
}

// The stimulus path renames the DA channel the board's stimulus comes
// from, so that the stimulus editor's lists say where it goes. A damaged
// "VCStimScale" (0, negative, not a number) would make the common
// stimulus's scale infinite: the YMP5/16's own 0.1 stands in.
void ActivateStimPath(int32_t path) {
  const Y5State& y = State_Y5Types;
  const int32_t d = y.StimDac;
  // With a StimDac outside the digitizer's channels, only the board's path is set and no DA
  // channel is renamed.
  if (d >= 0 && d < kDaChannels_Digitizer) {
    DigitizerChannel& ch = IO_Digitizer.da[d];
    if (path == 1) {
      double scale = Settings_Setup.VCStimScale;
      if (!(scale > 0.0) || !std::isfinite(scale)) scale = 0.1;
      Assign_Strings(ch.name, StrRef("CommonStim"));
      // The channel's scale is the reciprocal of the stimulus scale: 0.1 gives 10.
      ch.scale = 1.0 / scale;
      ch.offset = 0;
    } else {
      const DacChannelRecord& c = Settings_Setup.DacTheo[d];
      Assign_Strings(ch.name, StrRef("Dac" + std::to_string(d)));
      ch.scale = c.scale;
      ch.offset = c.offset;
    }
    Assign_Strings(ch.unit, StrRef("V"));
  }
  SetExtStimPath_Y5Panel(PathScale(y, path), path);
  Flush_Y5Panel();
}

void SetStimPath() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n || !Rack()) return;
  const int32_t board = std::clamp<int32_t>(State_Y5Types.ActiveBoard, 0, 7);
  ActivateStimPath(Own.stimPath[board]);
}

void DoSetStimPath() {
  if (!Ymp5Enabled_RuvadE5Vavu || !Final()) return;
  // The board is the offset from the first path list; for example, kTestDacToStim1 + 3 is board 3.
  // The active board is switched before the state is read.
  const int32_t board = GetActiveItem_ModDialog(&D) - kTestDacToStim1;
  if (board < 0 || board > 7) return;
  if (board != State_Y5Types.ActiveBoard) SetY5Board_Ymp5n(board, 173);
  Y5State& y = State_Y5Types;
  const int32_t p = Own.stimPath[board];
  // Bit 0 of the list's toggles decides whether the stimulus goes via the test DAC.
  y.StimViaTestDac = (Own.stimToggles[board] & 1) != 0;
  // Only paths 0..2 are sent, and only on a change. For path 2 a zero scale becomes 1.0 in mode 2,
  // otherwise the reciprocal of StimDacScale, or 0.1 without one. For example, StimDacScale 5
  // gives 0.2.
  if (p <= 2 && p != y.ExtStimPath) {
    if (p == 2) {
      double& scale = y.Mode == 2 ? BoardState_Y5Base.CCExtScale : BoardState_Y5Base.VCExtScale;
      // An input switched on at a scale of 0 would look dead.
      if (scale == 0) scale = y.Mode == 2 ? 1.0 : (y.StimDacScale > 0 ? 1.0 / y.StimDacScale : 0.1);
    }
    SetStimPath();
  }
  Redraw(kExtScale);
}

void UpdateStimPath(int32_t board) {
  const Y5State* state = GetStateAdr_Y5Select(board);
  if (state == nullptr || D.Items == nullptr) return;
  Own.stimPath[board] = state->ExtStimPath;
  // The five entries built by TestDacToStim are restated on every refresh.
  D.Items[kTestDacToStim1 + board]->AuxCount = 5;
  Own.stimToggles[board] = state->StimViaTestDac ? 1 : 0;
}

// Update procedures take no argument, so each of the eight boards gets its own instance, collected
// in kUpdateStimPath.
template <int32_t Board>
void UpdateStimPathOf() {
  UpdateStimPath(Board);
}
constexpr Proc_ModDialog kUpdateStimPath[8] = {UpdateStimPathOf<0>, UpdateStimPathOf<1>, UpdateStimPathOf<2>,
                                               UpdateStimPathOf<3>, UpdateStimPathOf<4>, UpdateStimPathOf<5>,
                                               UpdateStimPathOf<6>, UpdateStimPathOf<7>};

void DoSetExtScale() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n || !Ymp5Enabled_RuvadE5Vavu || !Final()) return;
  // A magnitude below 1e-4 becomes 0, and any other is clamped to 0.01..1. The sign survives only
  // below −1e-6. For example, −0.005 becomes −0.01, 0.00005 becomes 0 and 3 becomes 1.
  double m = std::fabs(Own.extScale);
  if (m < 1e-4) {
    m = 0;
  } else {
    m = std::clamp(m, 0.01, 1.0);
  }
  double v = Own.extScale < -1e-6 ? -m : m;
  const Y5State& y = State_Y5Types;
  Y5BoardState& b = BoardState_Y5Base;
  // On a rack, paths other than 2 store the scale under path 1's default or the VC scale.
  if (Rack() && y.ExtStimPath != 2) {
    (y.ExtStimPath == 1 ? b.ExtScaleDefault : b.VCExtScale) = v;
  } else if (y.Mode == 2) {
    // The 10 and 100 pA/mV ranges take the external current only whole.
    if (y.CCGain == 2 || y.CCGain == 3) v = std::fabs(v) < 1e-4 ? 0.0 : 1.0;
    b.CCExtScale = v;
  } else {
    b.VCExtScale = v;
  }
  // Written back so that the field shows the clamped value.
  Own.extScale = v;
  SetExtScale_VavudUdi5();
  Redraw(kTestDacToStim1 + std::clamp<int32_t>(y.ActiveBoard, 0, 7));
}

// ---- boards ----

void DoSetY5Board() {
  // Items past the configured boards are ignored. After a switch, every bound value is reloaded
  // for the new board.
  const int32_t board = GetActiveItem_ModDialog(&D) - kAmpl1;
  if (board < 0 || board >= Boards()) return;
  if (board != State_Y5Types.ActiveBoard) SetY5Board_Ymp5n(board, 173);
  UpdateValues_ModDialog(&D);
}

// ---- binding ----

void Bind(int32_t item, void* value, VT type, Proc_ModDialog action, Proc_ModDialog update = nullptr) {
  // Missing items are skipped. The value type is set only when a value is bound, and Executable
  // follows the action, so items bound without an action must set it afterwards, as kDelay,
  // kGentleSwitch and kSubtractCSlow2 do.
  if (!Exists(item)) return;
  FillProcField_ModDialogUt(D, item, value, action, update);
  if (value != nullptr) D.Items[item]->ValueType = type;
  D.Items[item]->Executable = action != nullptr;
}

void BindBoard(int32_t board) {
  Bind(kAmpl1 + board, &Own.boardSwitch[board], VT::Boolean, DoSetY5Board);
  Bind(kTestDacToStim1 + board, &Own.stimPath[board], VT::Byte, DoSetStimPath, kUpdateStimPath[board]);
  if (Exists(kTestDacToStim1 + board)) {
    DialogItem& it = *D.Items[kTestDacToStim1 + board];
    it.AuxCount = 5;
    it.AuxRef = &Own.stimToggles[board];
  }
  // Boards hidden in the configuration lose their button, indicator, path list and readouts, and
  // EnableItem then keeps them disabled.
  if (!Settings_Setup.Amplifier.visible[board]) {
    for (int32_t first : {kAmpl1, kClipping1, kTestDacToStim1, kIpip1, kVmon1, kRmemb1})
      if (Exists(first + board)) D.Items[first + board]->Visible = false;
  }
}

// Links a two-way stepper to its two drag fields. The item numbers are stored as 16-bit values.
void Pair(int32_t stepper, int32_t first, int32_t second) {
  if (!Exists(stepper)) return;
  D.Items[stepper]->FirstDrag = static_cast<int16_t>(first);
  D.Items[stepper]->SecondDrag = static_cast<int16_t>(second);
  D.Items[stepper]->Executable = true;
}

}  // namespace

// Kinds other than the YMP5/16 get nothing bound. Own is cleared except for its clipping flags,
// and Refresh_VavudUdi5 at the end refills it from the board state.
void FillY5Procs_VavudUdi5() {
  if (D.Items == nullptr || Kind_Amplifier() != AmplifierKind::Ymp5n) return;
  Y5State& y = State_Y5Types;
  const OwnValues kept = Own;
  Own = OwnValues{};
  std::copy(std::begin(kept.clipping), std::end(kept.clipping), std::begin(Own.clipping));
  Bind(kAutoCSlow, nullptr, VT::Double, DoAutoCSlow_VavudUdi5);
  Bind(kAutoCFast, nullptr, VT::Double, DoAutoCFast_VavudUdi5);
  Bind(kReset, nullptr, VT::Double, ResetYmp5_VavudUdi5);
  // Clicking an error indicator runs the procedure that failed again.
  Bind(kCSlowError, &Own.cSlowError, VT::Boolean, AutoCSlow_VavudUdi5);
  Bind(kCFastError, &Own.cFastError, VT::Boolean, AutoCFast_VavudUdi5);
  Bind(kCapTrack, &Own.capTrack, VT::Boolean, SetCapTrack_VavudUdi5);
  Bind(kDelay, &Own.delay, VT::Double, nullptr);
  if (Exists(kDelay)) D.Items[kDelay]->Executable = true;
  Bind(kCCSpeed, &y.CCSpeed, VT::Boolean, SetCCSpeed);
  Bind(kGentleSwitch, &GentleCCSwitch_VavudUdi5, VT::Byte, nullptr);
  if (Exists(kGentleSwitch)) D.Items[kGentleSwitch]->Executable = true;
  if (Rack())
    for (int32_t b = 0; b < Boards(); ++b) BindBoard(b);
  Bind(kElectrMode, &y.BathSense, VT::Boolean, SetBathSense);
  Bind(kCSlowRange, &y.CSlowRange, VT::Byte, SetCSlowRange_VavudUdi5);
  Bind(kExtScale, &Own.extScale, VT::Double, DoSetExtScale, UpdateExtScale_VavudUdi5);
  if (!HasRefGainTrim_Y5Panel()) {
    Bind(kAutoRsComp, nullptr, VT::Double, DoAutoRsComp_VavudUdi5);
    Bind(kRsOff, nullptr, VT::Double, SetRsOff);
    Bind(kRsMode, &Own.rsMode, VT::Byte, SetRsMode, UpdateRsMode);
    Bind(kRsComp, &y.RsFraction, VT::Double, DoSetRsComp);
    Bind(kRsPrediction, &y.RsPredFraction, VT::Double, DoSetRsPred);
    Bind(kRsPredictOn, &y.RsPredOn, VT::Boolean, SetRsPredict);
    // Runs after the Rs items are bound, so the swapped or plain pointers it sets are the last
    // written.
    SetRsPointers();
  }
  Bind(kRSeries, &Own.rSeries, VT::Double, SetRSeries, UpdateRSeries);
  Bind(kCSlow, &y.CSlow, VT::Double, SetCSlow);
  Bind(kSubtractCSlow2, &y.HasCSlow2, VT::Boolean, nullptr);
  Bind(kGetCSlow2, &y.CSlowRangeOffPending, VT::Boolean, DoGetCSlow2_VavudUdi5);
  Bind(kCSlow2, &y.CSlow2, VT::Double, nullptr);
  Bind(kRSeries2, &y.RSeries2, VT::Double, nullptr);
  for (int32_t item : {kSubtractCSlow2})
    if (Exists(item)) D.Items[item]->Executable = true;
  Bind(kCFastTau, &Own.cFastTau, VT::Double, SetCFastTau, UpdateCFastTau);
  Bind(kCFastTot, &Own.cFastTot, VT::Double, SetTotCFast, UpdateTotCFast);
  Bind(kAutoGLeak, nullptr, VT::Double, ExecAutoGLeak_VavudUdi5);
  Bind(kTrackGLeak, &Own.trackGLeak, VT::Boolean, SetGLeakTrack_VavudUdi5);
  Bind(kGLeak, &y.GLeak, VT::Double, SetGLeak);
  Bind(kLFVCVmembTau, &Own.lfvcTau, VT::Byte, SetCCTrackTau, UpdateCCTrackTau);
  Bind(kLFVCVmemb, &y.CCTrackVHold, VT::Double, SetCCVHold);
  Bind(kVmembToLFVCVmemb, nullptr, VT::Double, SetCCVHoldToVmemb);
  Bind(kVmonToLFVCVmemb, nullptr, VT::Double, SetCCVmonToVmemb);
  // The tracking items are enabled only when the board has a true current clamp, whatever
  // EnableItems decides for other items.
  for (int32_t item : {kLFVCVmemb, kVmembToLFVCVmemb, kVmonToLFVCVmemb})
    if (Exists(item)) D.Items[item]->Enabled = y.HasTrueCC;
  Bind(kFilter2, &Own.filter2, VT::Double, SetFilter2, UpdateFilter2);
  Bind(kF2Response, &y.F2Response, VT::Byte, SetF2Response);
  Pair(kCFast2, kCFastTau, kCFastTot);
  Pair(kCSlowAndRSeries, kRSeries, kCSlow);
  if (Exists(kF2Response)) D.Items[kF2Response]->Digits = y.HasExtStimRange ? 10 : 8;
  FillProcFields_Ymp5Debug();
  Refresh_VavudUdi5();
}

// Does nothing unless the table exists and the amplifier is a YMP5/16. It converts every board
// value that Own mirrors, repoints the Rs fields, and on a rack reloads each board's stimulus
// path.
void Refresh_VavudUdi5() {
  if (D.Items == nullptr || Kind_Amplifier() != AmplifierKind::Ymp5n) return;
  UpdateCFastTau();
  UpdateTotCFast();
  UpdateRSeries();
  UpdateRsMode();
  UpdateCCTrackTau();
  UpdateFilter2();
  UpdateExtScale_VavudUdi5();
  SetRsPointers();
  if (Rack())
    for (int32_t b = 0; b < Boards(); ++b) UpdateStimPath(b);
}

// The range is sent at every step. When the selection is final, the series resistance is
// recomputed, the related fields are redrawn and any C-slow error is cleared.
void SetCSlowRange_VavudUdi5() {
  SetCSlowRange_Y5Panel(State_Y5Types.CSlowRange);
  Flush_Y5Panel();
  if (!Final()) return;
  UpdateCSlowRange();
  SetCSlowError(false);
}

// While the user is still choosing, Own is left as it is. On a rack, path 1 shows 0 and is
// disabled. Otherwise the field is enabled only on path 2 with Mux not 11, and in board mode 2
// only on the Ymp5 model; path 0 therefore stays disabled.
void UpdateExtScale_VavudUdi5() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n || !Final() || !Exists(kExtScale)) return;
  const Y5State& y = State_Y5Types;
  const Y5BoardState& b = BoardState_Y5Base;
  Own.extScale = y.Mode == 2 ? b.CCExtScale : b.VCExtScale;
  if (!Rack()) return;
  if (y.ExtStimPath == 1) {
    Own.extScale = 0;
    D.Items[kExtScale]->Enabled = false;
    return;
  }
  D.Items[kExtScale]->Enabled =
      y.ExtStimPath == 2 && y.Mux != 11 &&
      (Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp5) || y.Mode != 2);
}

void SetExtScale_VavudUdi5() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n || !Ymp5Enabled_RuvadE5Vavu) return;
  const Y5State& y = State_Y5Types;
  const Y5BoardState& b = BoardState_Y5Base;
  // On a rack the scale reaches the board through the stimulus path, and PathScale picks it.
  if (Rack()) {
    SetStimPath();
    return;
  }
  if (y.Mode == 2) {
    // Without a rack, the CC scale multiplies the board's present CC stimulus scale. The VC scale
    // is negated when the current is inverted.
    SetCCStimScale_Y5Panel(b.CCExtScale * GetCCStimScale_Y5Panel());
  } else {
    SetStimScale_Y5Panel(State_Amplifier.currentInverted ? -b.VCExtScale : b.VCExtScale);
  }
  Flush_Y5Panel();
}

void FillClippingProcs_VavudUdi5() {
  if (D.Items == nullptr) return;
  // All eight flags are cleared even when an indicator item is missing, and no action is bound, so
  // a click does nothing.
  for (int32_t b = 0; b < 8; ++b) {
    Own.clipping[b] = false;
    if (Exists(kClipping1 + b)) {
      FillProcField_ModDialogUt(D, kClipping1 + b, &Own.clipping[b], nullptr, nullptr);
      D.Items[kClipping1 + b]->ValueType = VT::Boolean;
    }
  }
}

namespace {
// Updates stop while the window is closed, the first indicator is disabled or the user is still
// choosing.
bool IndicatorsShown() {
  return Open_RozudO5Zida() && Exists(kClipping1) && D.Items[kClipping1]->Enabled && Final();
}
}  // namespace

void SetClippingFlag_VavudUdi5() {
  if (!IndicatorsShown()) return;
  uint8_t bits = ClippingSet_Y5Base;
  if (Ymp5Enabled_RuvadE5Vavu) {
    // The latches are read and cleared; without the interface the last
    // reading stands.
    if (Status_JVT() == InterfaceState::Open) bits = ReadClipping_Y5Panel();
    ClippingSet_Y5Base = bits;
  } else if (Kind_Amplifier() == AmplifierKind::Ymp400) {
    bits = GetClipping_Ymp4() ? 1 : 0;
  } else {
    return;
  }
  if (Rack() && Exists(kClipping2) && D.Items[kClipping2]->Enabled) {
    // Each board's bit shows or hides its indicator. A change redraws the indicator when it
    // appears and the board button underneath when it goes; for example, bits 101 show boards 0
    // and 2.
    for (int32_t b = 0; b < Y5Boards_Y5Base && b < 8; ++b) {
      const bool on = (bits >> b & 1) != 0;
      DialogItem& it = *D.Items[kClipping1 + b];
      const bool changed = Own.clipping[b] != on;
      Own.clipping[b] = on;
      it.Visible = on;
      if (changed) Redraw(on ? kClipping1 + b : kAmpl1 + b);
    }
    return;
  }
  // Without per-board indicators, any set bit lights the single one.
  const bool on = bits != 0;
  if (Own.clipping[0] != on) {
    Own.clipping[0] = on;
    Redraw(kClipping1);
  }
}

uint8_t SweepClipping_VavudUdi5() {
  // When the indicators cannot be shown, or the board is not a YMP5/16, the latches are read
  // directly and nothing on screen changes.
  if (!IndicatorsShown() || !Ymp5Enabled_RuvadE5Vavu) return ReadClipping_Y5Panel();
  SetClippingFlag_VavudUdi5();
  return ClippingSet_Y5Base;
}

void EraseClipping_VavudUdi5() {
  if (!Exists(kClipping1)) return;
  // On a rack every board's indicator is hidden and its button redrawn; otherwise only the first
  // flag is cleared.
  if (Rack() && Exists(kClipping2) && D.Items[kClipping2]->Enabled) {
    for (int32_t b = 0; b < Boards(); ++b) {
      Own.clipping[b] = false;
      D.Items[kClipping1 + b]->Visible = false;
      Redraw(kAmpl1 + b);
    }
    return;
  }
  Own.clipping[0] = false;
  Redraw(kClipping1);
}

void ResetYmp5_VavudUdi5() {
  Reset_Y5Panel();
  Flush_Y5Panel();
  SyncToState_VavudUdi5();
}

void SyncToState_VavudUdi5() {
  // Sound is stopped even when the window is closed.
  Off_ModSound();
  SoundOff_AmplWinProcs();
  if (!Open_RozudO5Zida()) return;
  // On a rack the active board falls back to path 0 with a zero external scale.
  if (Rack()) {
    Own.stimPath[std::clamp<int32_t>(State_Y5Types.ActiveBoard, 0, 7)] = 0;
    Own.extScale = 0;
    ActivateStimPath(0);
  }
  // Both mode records are set to On Cell before ConfigureMode_AmplProcs runs, then Own and every
  // bound value are refreshed from the reset state.
  State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::OnCell);
  State_Amplifier.recordingMode = RecordingMode::OnCell;
  ConfiguredMode_AmplWinProcs = 2;
  State_Amplifier.autoSearchOn = false;
  Own.capTrack = false;
  ConfigureMode_AmplProcs();
  Refresh_VavudUdi5();
  UpdateValues_ModDialog(&D);
}

void UpdateAmplStates_VavudUdi5() {
  for (int32_t b = 0; b < Y5Boards_Y5Base && b < 8; ++b) UpdateAmplState_VavudUdi5(b, true);
}

void UpdateAmplState_VavudUdi5(int32_t board, bool force) {
  // Applies only to a YMP5/16 rack board that has its button. Without ShowAmplState, only forced
  // calls write, and they give the plain "N. Amplifier".
  if (Kind_Amplifier() != AmplifierKind::Ymp5n || !Rack() || !Exists(kAmpl1 + board)) return;
  if (!Settings_Setup.ShowAmplState && !force) return;
  static const char* const kModes[5] = {". Ampl: InOut", ". Ampl: OnCell", ". Ampl: OutOut", ". Ampl: WholeCell",
                                        ". Ampl: CClamp"};
  // Modes above 4 show as CClamp. For example, board 0 in mode 3 reads "1. Ampl: WholeCell".
  const uint8_t mode = std::min<uint8_t>(State_StimBase.recordingMode, 4);
  const std::string text = std::to_string(board + 1) + (Settings_Setup.ShowAmplState ? kModes[mode] : ". Amplifier");
  Assign_Strings(D.Items[kAmpl1 + board]->Text, StrRef(text));
  Redraw(kAmpl1 + board);
}
