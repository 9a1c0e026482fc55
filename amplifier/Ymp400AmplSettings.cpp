// The YMP400's settings from the amplifier window's items and the mirror of
// what the unit reports back into them.
#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp400Commands.h"
#include "amplifier/Ymp400Reply.h"
#include "dialog/DialogTypes.h"
#include "dialog/ModDialog.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cmath>

// The values the window's items bind to. The setters read them, SyncStateToQB_Ymp400Ampl writes
// them back from the unit's report, and UpdateAmplMode_Ymp400Ampl copies the reported mode into
// `mode`.
Ymp400Items Window_Ymp400Ampl;

namespace {

using namespace ymp400item;
using Line = char[kLine_Ymp400];

// Empty until InstallWindowHooks_Ymp400Ampl. With a null `exists`, WindowExists is FALSE, so
// Settable fails and every setter returns at once.
WindowHooks_Ymp400Ampl hooks;

bool NoInterface() { return State_StimBase.noInterface; }
// The local model fails this test, so it leaves every setter inert even when a window exists.
bool RemoteModel() { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Remote); }
bool WindowExists() { return hooks.exists != nullptr && hooks.exists(); }
// While this holds, the mirror keeps the active item as the user left it. It also skips every
// setting after the monitor readings.
bool Dragging() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }

// The setters act only on a window and a unit under remote control.
bool Settable() { return WindowExists() && RemoteModel(); }

// The line leaves at the link's next free send slot; waiting replies are
// handled at once.
void SendLine(const char* line) {
  // A maker writes an empty line for a value that has no command (gain position 6, for example).
  // Such a line is never queued.
  if (line[0] == '\0') return;
  Send_Ymp400Ampl(StrRef::FromC(line));
}

// The poll runs with `inquire` FALSE. If the queue has run empty, it sends the wait query rather
// than the next inquiry.
void SendAndPoll(const char* line) {
  SendLine(line);
  Poll_USB_Loop_Ymp400Ampl(false);
}

void SendReal(const char* word, double value) {
  // The buffer is zeroed, so a maker that writes nothing still leaves an empty, terminated line.
  Line line = {};
  RealCommand_Ymp400Commands(StrRef::FromC(word), value, line);
  SendAndPoll(line);
}

// Only the item under the user's mouse is kept from the unit's report.
bool AllowItemUpdate(int32_t item) {
  // FALSE only while dragging with this item active. Without an activeItem hook, every item may be
  // updated.
  return !(Dragging() && hooks.activeItem != nullptr && hooks.activeItem() == item);
}

void Redraw(int32_t item) {
  if (hooks.redraw != nullptr) hooks.redraw(item);
}

void UpdateRealIcon(int32_t item, double& field, double value) {
  // A NaN on either side counts as a change, so the item is written and redrawn.
  const bool differs = std::isnan(field) || std::isnan(value) || field != value;
  if (!differs || !AllowItemUpdate(item)) return;
  field = value;
  Redraw(item);
}

void UpdateListIcon(int32_t item, uint8_t& field, int32_t position) {
  // The position is compared in the list field's 8-bit width.
  const auto value = static_cast<uint8_t>(position);
  if (field == value || !AllowItemUpdate(item)) return;
  field = value;
  Redraw(item);
}

// The current-clamp stimulus scale of the present gain range.
double CCStimScale() { return IsLowGain_Ymp400Ampl() ? 1e-8 : 1e-10; }

// The monitor's reading takes a reported value above 0.
void Take(double reported, ParamChannelRecord& channel) {
  // A reading of 0 or less leaves the reading alone. Soft-reset zeros such as C-slow are values of
  // this kind. On an accepted value, both the value and its default take it.
  if (reported <= 0.0) return;
  channel.value = reported;
  channel.defaultValue = reported;
}

}  // namespace

void InstallWindowHooks_Ymp400Ampl(const WindowHooks_Ymp400Ampl& h) { hooks = h; }

void SetGain_Ymp400Ampl() {
  if (!Settable()) return;
  const int32_t position = GainItem_AmplGain.entry;
  Line line = {};
  GainCommand_Ymp400Commands(position, line);
  SendAndPoll(line);
  // With no unit report, the stimulus scale follows the gain the window shows. While the driver is
  // active, GetGain_Ymp400Ampl sets it from the reported gain instead.
  if (!IsActive_Ymp400Ampl()) Settings_Setup.CCStimScale = CCStimScale();
  // Positions below 14 are the gains up to 20 mV/pA in the gain table. Only these allow the 1000
  // pF C-slow range.
  if (hooks.enableCSlowRange1000 != nullptr) hooks.enableCSlowRange1000(position < 14);
}

void SetFilter_Ymp400Ampl() {
  // Only the model is checked, because the line comes from the configured bandwidth and not from a
  // window item.
  if (!RemoteModel()) return;
  Line line = {};
  FilterCommand_Ymp400Commands(Settings_Setup.Bandwidth.value, line);
  SendAndPoll(line);
}

void SetAmplMode_Ymp400Ampl() {
  if (!Settable()) return;
  const uint8_t position = Window_Ymp400Ampl.mode;
  // When active, "set_mode" is sent. When inactive without an interface, the local state takes the
  // position directly, for positions up to Lfvc1. The poll below runs in every case that gets this
  // far, even when nothing was sent.
  if (IsActive_Ymp400Ampl()) {
    Line line = {};
    AmplModeCommand_Ymp400Commands(position, line);
    SendLine(line);
  } else if (NoInterface() && position <= static_cast<uint8_t>(Ymp400Mode::Lfvc1)) {
    ActiveState_Ymp400.mode = static_cast<Ymp400Mode>(position);
  }
  Poll_USB_Loop_Ymp400Ampl(false);
}

void SetMode_Ymp400Ampl() {
  // Recording modes 0 to 3 all send "vc". Mode 4 sends the LFVC list's mode, or "cc". Any other
  // mode gives an empty line.
  if (!Settable() || !IsActive_Ymp400Ampl()) return;
  Line line = {};
  ModeCommand_Ymp400Commands(static_cast<int32_t>(State_Amplifier.recordingMode), Window_Ymp400Ampl.lfvcMode, line);
  SendAndPoll(line);
}

void SetStimFilter_Ymp400Ampl() {
  if (!Settable()) return;
  Line line = {};
  // The item's positions mean different scales with and without an interface. The maker reads them
  // by `NoInterface()`.
  ExtStimCommand_Ymp400Commands(Window_Ymp400Ampl.extStim, NoInterface(), line);
  SendAndPoll(line);
}

void SetCFast_Ymp400Ampl() {
  if (Settable()) SendReal("set_cfast", Window_Ymp400Ampl.cFast);
}

void SetCFastTau_Ymp400Ampl() {
  if (Settable()) SendReal("set_tfast", Window_Ymp400Ampl.cFastTau);
}

void SetCSlowRange_Ymp400Ampl() {
  if (!Settable()) return;
  Line line = {};
  CSlowRangeCommand_Ymp400Commands(Window_Ymp400Ampl.cSlowRange, line);
  SendAndPoll(line);
}

void SetCSlow_Ymp400Ampl() {
  if (Settable()) SendReal("set_cslowvalue", Window_Ymp400Ampl.cSlow);
}

void SetRSeries_Ymp400Ampl() {
  if (Settable()) SendReal("set_rseries", Window_Ymp400Ampl.rSeries);
}

void SetRsMode_Ymp400Ampl() {
  if (!Settable()) return;
  Line line = {};
  RsRangeCommand_Ymp400Commands(Window_Ymp400Ampl.rsRange, line);
  SendAndPoll(line);
}

void SetRsValue_Ymp400Ampl() {
  if (!Settable()) return;
  Line line = {};
  RsCompCommand_Ymp400Commands(Window_Ymp400Ampl.rsComp, line);
  SendAndPoll(line);
}

void SetLFVCMode_Ymp400Ampl() {
  if (!Settable()) return;
  Line line = {};
  LfvcModeCommand_Ymp400Commands(static_cast<int32_t>(State_Amplifier.recordingMode), Window_Ymp400Ampl.lfvcMode,
                                 line);
  SendAndPoll(line);
}

void SetLFVCHold_Ymp400Ampl() {
  if (Settable()) SendReal("set_lfvc", Window_Ymp400Ampl.lfvcHold);
}

void SetVHold_Ymp400Ampl() {
  if (Settable()) SendReal("set_vhold", Window_Ymp400Ampl.vHold);
}

void SetIHold_Ymp400Ampl() {
  if (!Settable()) return;
  Line line = {};
  IHoldCommand_Ymp400Commands(Window_Ymp400Ampl.iHold, line);
  SendAndPoll(line);
}

void SetVzero_Ymp400Ampl() {
  if (Settable()) SendReal("set_vp", Window_Ymp400Ampl.vZero);
}

void AutoCFast_Ymp400Ampl() {
  if (Settable()) SendAndPoll("auto_cfast on");
}

void AutoCSlow_Ymp400Ampl() {
  if (Settable()) SendAndPoll("auto_cslow on");
}

void AutoOffset_Ymp400Ampl() {
  if (Settable()) SendAndPoll("auto_offset on");
}

void Reset_Ymp400Ampl() {
  if (!Settable()) return;
  // Without an interface and without an active link there is no unit to reset. The local state
  // takes the soft-reset values and the mirror shows them.
  if (NoInterface() && !IsActive_Ymp400Ampl()) {
    StateAfterSoftReset_Ymp400Reply();
    SyncStateToQB_Ymp400Ampl();
    return;
  }
  SendLine("soft_reset");
  // Both lines are queued before the single poll, so they leave in this order.
  if (!NoInterface()) SendLine("set_extstim 20e-6");
  Poll_USB_Loop_Ymp400Ampl(false);
}

void Resync_Ymp400Ampl() {
  if (!RemoteModel()) return;
  // Each setter checks its own conditions and polls once. The holding values (V-hold, I-hold,
  // V-zero) and the recording-mode item are not sent.
  SetMode_Ymp400Ampl();
  SetStimFilter_Ymp400Ampl();
  SetGain_Ymp400Ampl();
  SetFilter_Ymp400Ampl();
  SetCFast_Ymp400Ampl();
  SetCFastTau_Ymp400Ampl();
  SetCSlowRange_Ymp400Ampl();
  SetCSlow_Ymp400Ampl();
  SetRSeries_Ymp400Ampl();
  SetRsMode_Ymp400Ampl();
  SetRsValue_Ymp400Ampl();
  SetLFVCMode_Ymp400Ampl();
  SetLFVCHold_Ymp400Ampl();
}

void UpdateAmplMode_Ymp400Ampl() {
  // The field is copied without a redraw.
  Window_Ymp400Ampl.mode = static_cast<uint8_t>(ActiveState_Ymp400.mode);
}

void BandwidthToEnum_Ymp400Ampl() {
  if (!WindowExists()) return;
  // For example, 3000 Hz falls below the 4000 Hz limit, which is position 5.
  Window_Ymp400Ampl.filter = static_cast<uint8_t>(DecodeFilter_Ymp400Commands(Settings_Setup.Bandwidth.value));
}

void GetGain_Ymp400Ampl() {
  // The reported gain is in mV/pA. IGain takes 1e-9 divided by it, so a gain of 2.0 gives 5e-10. A
  // gain that has not been reported (0) changes nothing.
  if (Dragging()) return;
  const double gain = ActiveState_Ymp400.gain;
  if (gain <= 0.0) return;
  Take(1e-9 / gain, Settings_Setup.IGain);
  Settings_Setup.CCStimScale = CCStimScale();
}

void GetFilter_Ymp400Ampl() { Take(ActiveState_Ymp400.filter, Settings_Setup.Bandwidth); }
void GetCSlow_Ymp400Ampl() { Take(ActiveState_Ymp400.cSlow, Settings_Setup.CSlow); }
void GetRSeries_Ymp400Ampl() { Take(ActiveState_Ymp400.rSeries, Settings_Setup.RSeries); }
void GetRsValue_Ymp400Ampl() { Take(ActiveState_Ymp400.rsComp, Settings_Setup.RsValue); }

bool IsLowGain_Ymp400Ampl() {
  // When inactive, the gain list's separators and outside positions give 0, which counts as not
  // low.
  if (IsActive_Ymp400Ampl()) return IsLowGain_Ymp400Commands(ActiveState_Ymp400.gain);
  const double shown = GainOfPosition_Ymp400Commands(GainItem_AmplGain.entry);
  return shown > 0.0 && IsLowGain_Ymp400Commands(shown);
}

bool SetUnitHolding_Ymp400Ampl(RecordingMode mode, double shown) {
  if (Kind_Amplifier() != AmplifierKind::Ymp400 || !NoInterface()) return false;
  // For example, a shown 0.05 with a cell potential of 0.06 sends -0.01. The sent value is also
  // kept as the last holding output.
  const double output = mode == RecordingMode::OnCell ? shown - Settings_Setup.CellPotential.value : shown;
  State_Amplifier.lastVHoldOutput = output;
  if (mode == RecordingMode::CClamp) {
    // In current clamp the value is in nA; IHoldCommand converts it to A. The window field is
    // written even when Settable fails; only the send is skipped.
    Window_Ymp400Ampl.iHold = output;
    SetIHold_Ymp400Ampl();
  } else {
    Window_Ymp400Ampl.vHold = output;
    SetVHold_Ymp400Ampl();
  }
  return true;
}

void SoftResetWindow_Ymp400Ampl() {
  // A soft reset puts the unit in voltage clamp, shown as WholeCell.
  if (Settable()) TakeRecordingMode_Ymp400Ampl(RecordingMode::WholeCell);
}

void TakeRecordingMode_Ymp400Ampl(RecordingMode mode) {
  // Without a window or a takeMode hook, the amplifier layer's mode is set directly.
  if (WindowExists() && hooks.takeMode != nullptr) {
    hooks.takeMode(mode);
  } else {
    SetMode_Amplifier(mode);
  }
}

void SyncStateToQB_Ymp400Ampl() {
  if (!WindowExists()) return;
  const Ymp400State& s = ActiveState_Ymp400;
  Ymp400Items& w = Window_Ymp400Ampl;
  // Without an interface, the monitor readings are mirrored even while dragging. AllowItemUpdate
  // still spares the dragged item.
  if (NoInterface()) {
    UpdateRealIcon(kVMonitor, w.vMonitor, s.vMonitor);
    UpdateRealIcon(kIMonitor, w.iMonitor, s.iMonitor);
    UpdateRealIcon(kNoise, w.noise, s.noise);
  }
  if (Dragging()) return;
  if (NoInterface()) {
    // TakeModeMustBeSet_Ymp400Ampl is tested first, so its flag is consumed on every mirror that
    // gets this far.
    if (TakeModeMustBeSet_Ymp400Ampl() || w.mode != static_cast<uint8_t>(s.mode)) {
      w.mode = static_cast<uint8_t>(s.mode);
      Redraw(kMode);
    }
    // IGain is updated first; the gain list entry is then derived from it.
    GetGain_Ymp400Ampl();
    const int32_t entry = GainToEnum_AmplGain(Settings_Setup.IGain.value);
    if (entry != GainItem_AmplGain.entry && AllowItemUpdate(kGain)) {
      GainItem_AmplGain.entry = entry;
      Redraw(kGain);
    }
    UpdateRealIcon(kVHold, w.vHold, s.vHold);
    // The reported I-hold is in A and the item is in nA. For example, 5e-10 A shows as 0.5.
    UpdateRealIcon(kIHold, w.iHold, s.iHold / 1e-9);
    UpdateRealIcon(kVZero, w.vZero, s.vp);
  } else {
    const auto mode = static_cast<uint8_t>(s.mode);
    // Reported modes 2 to 6 keep their number in the LFVC list. Any other mode shows 0, plain
    // current clamp.
    UpdateListIcon(kLfvcMode, w.lfvcMode, mode >= 2 && mode <= 6 ? mode : 0);
  }
  UpdateRealIcon(kCFast, w.cFast, s.cFast);
  UpdateRealIcon(kCFastTau, w.cFastTau, s.cFastTau);
  UpdateRealIcon(kCSlow, w.cSlow, s.cSlow);
  UpdateRealIcon(kRSeries, w.rSeries, s.rSeries);
  UpdateRealIcon(kRsComp, w.rsComp, s.rsComp);
  UpdateRealIcon(kLfvcHold, w.lfvcHold, s.lfvcHold);
  UpdateListIcon(kFilter, w.filter, DecodeFilter_Ymp400Commands(s.filter));
  UpdateListIcon(kCSlowRange, w.cSlowRange, CSlowRangePosition_Ymp400Commands(s.cSlowRange));
  UpdateListIcon(kRsRange, w.rsRange, RsRangePosition_Ymp400Commands(s.rsRange));
  const auto ext = static_cast<uint8_t>(s.extStim);
  // With an interface the list has two entries: a reported value of 2 shows position 1, and any
  // other value shows position 0.
  UpdateListIcon(kExtStim, w.extStim, NoInterface() ? ext : ext == 2 ? 1 : 0);
}
