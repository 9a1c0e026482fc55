/*
 * Binds the amplifier window's items to values and procedures, and keeps those values in step with
 * the amplifier, its driver state and the settings. FillSetupProcs_AmplProcs and
 * FillCommonProcs_AmplProcs point each item the layout has at a field of the file's Values record,
 * a settings field or a driver field, together with the procedure the dialog calls when the item
 * is worked. Refresh_AmplWinProcs copies the amplifier's state back into Values. Each item
 * procedure hands its value to the amplifier procedures or the Y5 panel and redraws what changed.
 * A mode change runs ActivateMode_AmplProcs, then SetMode_AmplProcs, then ConfigureMode_AmplProcs.
 */
#include "amplwin/AmplWinProcs.h"
#include "amplwin/AmplWinYmp400.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AutoZero.h"
#include "amplifier/StimSeal.h"
#include "amplifier/Ymp4Ampl.h"
#include "amplifier/YmpInit.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/VavudUdi5.h"
#include "amplwin/Ymp400Debug.h"
#include "amplwin/Ymp5Debug.h"
#include "amplwin/VavudUdi5Items.h"
#include "amplwin/ZavarAvudI3.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/ModSound.h"
#include "tree/RunState.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

// -1 is below every mode ModeProc accepts (0..4), so the first SetMode_AmplProcs configures.
// FillSetupProcs_AmplProcs later resets it to 3, the mode Values starts with.
int32_t ConfiguredMode_AmplWinProcs = -1;
// The duration kZuzevDur edits. ConfigureMode_AmplProcs loads it from the present clamp's setting,
// and DurationProc stores it back there.
double ZuzevDuration_AmplWinProcs = 0.0;

namespace {

using namespace ampl;
using VT = ItemValueType;

// Every item access below goes through this record, indexed by the ampl item constants.
DialogRecord& D = Dialog_Ymp5Base;
Hooks_AmplWinProcs hooks;

// The values the window's items show and change; Refresh_AmplWinProcs fills
// them from the amplifier, each item's procedure hands its value on.
struct Values {
  // Most byte fields are entry indexes of their item's list; stimFilter and vmonX100 read 1 as on
  // and anything else as off.
  uint8_t gain = 0, mode = 3, testAdc = 0, zuzevMode = 0, stimFilter = 0, vmonX100 = 0, filter1 = 0, ccGain = 0;
  uint8_t windowSwitch = 0, adcRangeIndex = 0;
  bool zuzevOff = true, zuzevOn = false, soundOn = false, searchMode = false;
  float iScale = 1, vScale = 1;
  double ljunc = 0;
  double gainNumber = 0;  // V/A, where the gain is a number
};
Values v;

bool Y5() { return Kind_Amplifier() == AmplifierKind::Ymp5n; }
bool Kelo() { return Kind_Amplifier() == AmplifierKind::Kelo40; }
bool Ymp4Family() {
  const AmplifierKind kind = Kind_Amplifier();
  return kind == AmplifierKind::Ymp4 || kind == AmplifierKind::Ymp400;
}
// ActiveAmpl holds the model as a byte, so the enum is cast before comparing.
bool Model(AmplifierModel model) { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(model); }
bool CurrentClamp() { return State_Amplifier.recordingMode == RecordingMode::CClamp; }
// False both when the layout has no item array and when it marks this index NotKnown. Most
// accesses below check this before dereferencing an item.
bool Exists(int32_t item) { return D.Items != nullptr && D.Items[item]->Kind != ItemKind::NotKnown; }

void Redraw(int32_t item) { Redraw_RozudO5Zida(item); }

// A missing item is skipped silently. The value type is set only together with a value, so buttons
// bound with nullptr keep the layout's type.
void Bind(int32_t item, void* value, VT type, Proc_ModDialog action) {
  if (!Exists(item)) return;
  FillProcField_ModDialogUt(D, item, value, action, nullptr);
  if (value != nullptr) D.Items[item]->ValueType = type;
}

// An item whose procedure this window has: it can be worked.
void BindWorked(int32_t item, void* value, VT type, Proc_ModDialog action) {
  Bind(item, value, type, action);
  if (Exists(item)) D.Items[item]->Executable = true;
}

void IOControls() {
  if (hooks.updateIOControls != nullptr) hooks.updateIOControls();
}

int32_t Active() { return GetActiveItem_ModDialog(&D); }
bool Choosing() { return GetSelectionMode_ModDialog() == kSelectionChoosing; }

// ---- test zuzev ----

void ShowZuzevItems() {
  // Type 4 (sequence) disables the amplitude, duration and trace items, and any other type enables
  // them. The units are then set anew and every listed item except the active one is redrawn.
  const bool sequence = ZuzevType_AmplProcs == 4;
  for (int32_t item : {kZuzevAmp, kZuzevDur, kZuzevTrace}) EnableItem_RozudO5Zida(item, !sequence);
  SetAmplUnits_AmplProcs();
  const int32_t worked = Active();
  for (int32_t item : {kRmemb1, kZuzevOff, kZuzevOn, kZuzevMode, kNoiseOn, kZuzevAmp, kZuzevDur, kZuzevTrace})
    if (item != worked) Redraw(item);
}

void ZuzevOffProc() {
  SetZuzevOff_AmplProcs();
  ShowZuzevItems();
}

void ZuzevOnProc() {
  // Entries above 3 are not passed on as types; they fall back to 0. Afterwards the list shows the
  // index the amplifier procedures settled on.
  SetZuzevOn_AmplProcs(v.zuzevMode <= 3 ? v.zuzevMode : 0);
  v.zuzevMode = static_cast<uint8_t>(Window_AmplProcs.zuzevModeIndex);
  ShowZuzevItems();
}

// Stops a running test zuzev before the dialog, then edits the sequence name of the present
// clamp's slot (0 voltage clamp, 1 current clamp). A cancel, an empty name or a name
// ValidTestSequence_AmplProcs rejects puts the list back to its last index. Otherwise type 3 is
// switched on and the list text is renewed.
void AskTestSeries() {
  const DriverHooks_Amplifier& d = DriverHooks_AmplifierGet();
  if (d.stopTestZuzev != nullptr) d.stopTestZuzev();
  const int32_t slot = CurrentClamp() ? 1 : 0;
  char name[32] = {};
  // At most 31 bytes are copied, so the buffer stays terminated even when the stored name fills
  // all 32.
  std::memcpy(name, Settings_Setup.TestSeries[slot], sizeof name - 1);
  if (!EditString_Alert("Name of Test Zided Sequence:", name) || name[0] == '\0') {
    v.zuzevMode = static_cast<uint8_t>(Window_AmplProcs.zuzevModeIndex);
    return;
  }
  char old[32];
  std::memcpy(old, Settings_Setup.TestSeries[slot], sizeof old);
  // The new name goes into the settings before the check, because ValidTestSequence_AmplProcs
  // takes no argument and reads it from there.
  std::memcpy(Settings_Setup.TestSeries[slot], name, sizeof name);
  if (!ValidTestSequence_AmplProcs()) {
    // Not a sequence that can serve: the old name and the old type stay.
    std::memcpy(Settings_Setup.TestSeries[slot], old, sizeof old);
    v.zuzevMode = static_cast<uint8_t>(Window_AmplProcs.zuzevModeIndex);
    return;
  }
  SetZuzevOn_AmplProcs(3);
  UpdateTestSeries_AmplProcs();
}

// Does nothing while the choice is still being made. Entry 5 asks for a sequence unless the
// program is amplifier-only, entries 0..3 switch that type on, and entry 4 changes nothing. In
// every case the list then shows Window_AmplProcs.zuzevModeIndex, so a refused choice springs
// back.
void ZuzevModeProc() {
  if (Choosing()) return;
  if (v.zuzevMode == 5 && !AmplOnly_StimBase) {
    AskTestSeries();
  } else if (v.zuzevMode <= 3) {
    SetZuzevOn_AmplProcs(v.zuzevMode);
  }
  v.zuzevMode = static_cast<uint8_t>(Window_AmplProcs.zuzevModeIndex);
  ShowZuzevItems();
}

void NoiseProc() {
  // kNoiseOn has already written Settings_Setup.TestNoise; the present type is applied again with
  // the flag true.
  SetZuzevType_AmplProcs(true, ZuzevType_AmplProcs);
  ShowZuzevItems();
}

// The shared TestAmplitude is kept per clamp, and ConfigureMode_AmplProcs copies the clamp's value
// back into it on a mode change. The refresh request asks for the display to be renewed.
void AmplitudeProc() {
  SettingsRecord& s = Settings_Setup;
  (CurrentClamp() ? s.CCAmplitude : s.VCAmplitude) = s.TestAmplitude;
  Window_AmplProcs.refreshRequest = true;
}

// Works like AmplitudeProc: the edited duration is kept under the present clamp.
void DurationProc() {
  SettingsRecord& s = Settings_Setup;
  (CurrentClamp() ? s.CCDuration : s.VCDuration) = ZuzevDuration_AmplWinProcs;
  Window_AmplProcs.refreshRequest = true;
}

// ---- holding ----

void HoldingProc() {
  const AmplWindow_AmplProcs& w = Window_AmplProcs;
  // Only the present clamp's holding item is visible, so its value is the one sent: iHold in
  // current clamp, vHold otherwise.
  SetHolding_AmplProcs(CurrentClamp() ? w.iHold : w.vHold);
  IOControls();
}

// One procedure serves every step button from kIScaleInc to kHoldDec2, and the active item picks
// the step. Gain steps by one list entry, and the two holding pairs step by ±0.01 and ±0.001. Any
// other button is a display-scaling button, passed by name, whose new scale and offset are copied
// into the test zuzev state.
void StepProc() {
  const int32_t item = Active();
  switch (item) {
    case kGainInc: StepGain_AmplProcs(true); break;
    case kGainDec: StepGain_AmplProcs(false); break;
    case kHoldInc1: StepVHold_AmplProcs(0.01); break;
    case kHoldDec1: StepVHold_AmplProcs(-0.01); break;
    case kHoldInc2: StepVHold_AmplProcs(0.001); break;
    case kHoldDec2: StepVHold_AmplProcs(-0.001); break;
    default:
      StepDisplayScaling_AmplProcs(D.Items[item]->Name);
      State_StimSeal.currentScale = Window_AmplProcs.testCurrentScale;
      State_StimSeal.currentOffset = Window_AmplProcs.testCurrentOffset;
      break;
  }
  // The gain and holding steps change what the I/O Control window shows.
  if (item >= kGainInc && item <= kHoldDec2) IOControls();
  // A step can change several items at once, so Values is refreshed and the whole dialog updated.
  Refresh_AmplWinProcs();
  Update_ModDialog(&D);
}

void LastVHoldProc() {
  // Current clamp has no voltage holding to restore, so the button does nothing there.
  if (CurrentClamp()) return;
  SetHolding_AmplProcs(State_Y5Types.VHoldSet);
  IOControls();
  Redraw(kVHold);
}

// ---- gain ----

void GainProc() {
  if (Choosing()) return;
  if (Model(AmplifierModel::Ymp4Local)) {
    // The front panel sets a local amplifier's gain: the list goes back.
    v.gain = static_cast<uint8_t>(GainItem_AmplGain.entry);
    Redraw(kGain);
    return;
  }
  // The chosen entry is applied and then read back, because Update_AmplGain may settle on another
  // entry; the list shows the one that holds.
  GainItem_AmplGain.entry = v.gain;
  ApplyListGain_AmplProcs();
  Update_AmplGain();
  v.gain = static_cast<uint8_t>(GainItem_AmplGain.entry);
  IOControls();
  Redraw(kGain);
}

// A gain shown as a number: the stored gain, with fewer decimals as it
// grows.
void ShowGainNumber() {
  v.gainNumber = DisplayedGain_AmplGain();
  // The number of digits follows the value in display units, that is the gain times the item's
  // factor.
  if (Exists(kGain)) D.Items[kGain]->Digits = int16_t(NumberDigits_AmplGain(v.gainNumber * D.Items[kGain]->Factor));
}

void GainNumberProc() {
  AmplGainItem& g = GainItem_AmplGain;
  // Only the mouse drags: a typed or played number is no drag.
  if (Choosing()) g.drag += v.gainNumber - g.number;
  // The drag adds how far the mouse moved from the stored number: stored 2.0 and shown 2.5 adds
  // 0.5. The item's step goes along with it.
  g.dragStep = D.Items[kGain]->Incr.Step;
  SetProc_AmplGain(ConversionOK_ModDialogTools, v.gainNumber);
  Update_AmplGain();
  ShowGainNumber();
  IOControls();
}

// The YMP5/16 applies the gain list's entry: its range and its step.
void DriverSetGain() {
  // The list packs range and gain as entry = range * 7 + gain, the reverse of Ymp5Entry: entry 16
  // is range 2, gain 2. Separators and negative entries send nothing.
  const int32_t entry = GainItem_AmplGain.entry;
  if (IsSeparator_AmplGain(entry) || entry < 0) return;
  SetY5Range_VavudUdi5(entry / 7, entry % 7);
  UpdateAdcAndDacValues_AmplGain();
  UpdateItems_Ymp5Debug();
  SetClippingFlag_VavudUdi5();
  // In current clamp the gain range chooses the current-clamp gain, and
  // with it the range of the holding current.
  if (State_Y5Types.Mode == 2 && Open_RozudO5Zida()) ActivateCCGain_AmplProcs();
}

int32_t Ymp5Entry() { return State_Y5Types.GainRange * 7 + State_Y5Types.Gain; }

// ---- recording mode ----

void ModeProc() {
  // Acts only on a settled choice, and not while choosing is off. Entries above 4 are not modes
  // and are ignored.
  if (Choosing() || GetSelectionMode_ModDialog() == kSelectionNoChoice) return;
  if (v.mode > 4) return;
  SetMode_Amplifier(static_cast<RecordingMode>(v.mode));
  // The program state's copy, which the test zuzev and the Control window read.
  State_StimBase.recordingMode = v.mode;
  ActivateMode_AmplProcs();
}

// ---- monitor channel ----

void TestAdcProc() {
  // A new monitor channel always switches sound off. update is false, so kTestAdc is not redrawn
  // here.
  if (Choosing()) return;
  Off_ModSound();
  v.soundOn = false;
  DoSetOsciChannel_AmplProcs(v.testAdc, false);
}

// ---- YMP5/16 switches ----

// The monitor codes -2 (voltage monitor) and -3 (multiplexer input) read
// through the YMP5/16's multiplexer.
bool MonitorOnMux(int32_t channel) { return channel == -3 || channel == -2; }

void SetMonitorMux(int32_t channel) {
  // Code -2 selects multiplexer input 10 and -3 selects 14. The flush sends the setting to the
  // board.
  SetMux_Y5Panel(channel == -2 ? 10 : 14);
  Flush_Y5Panel();
}

// The external stimulus scale of the present clamp mode goes out again as
// the board stores it: the window keeps no scales of its own, so a zero
// sent here would switch off an external stimulus the board has on.
void RefreshExtScale() {
  Y5State& y = State_Y5Types;
  if (y.Mode == 2) {
    SetCCStimScale_Y5Panel(y.CCStimScale);
  } else {
    SetStimScale_Y5Panel(y.StimScale);
  }
  Flush_Y5Panel();
}

void StimFilterProc() {
  if (Choosing()) return;
  // Entry 1 switches the stimulus filter on; any other entry switches it off.
  SetStimFilter_Y5Panel(v.stimFilter == 1);
  Flush_Y5Panel();
}

void VmonX100Proc() {
  if (Choosing()) return;
  SetVmonX100_Y5Panel(v.vmonX100 == 1);
  Flush_Y5Panel();
  // The item is set back from the driver state after the flush, so it shows what the board state
  // holds.
  v.vmonX100 = State_Y5Types.VmonX100 ? 1 : 0;
  UpdateAdcAndDacValues_AmplGain();
}

// Rs compensation is tuned to filter 1: it cannot change under it.
void Filter1Proc() {
  if (!Filter1Allowed_VavudUdi5()) {
    // While dragging, the refusal is written as an alert line. Once the choice settles, the item
    // is put back to the board's filter and redrawn.
    if (Choosing()) {
      WriteAlertLine_TermIO("Cannot change Filter1 while RS-Comp is on!");
    } else {
      v.filter1 = State_Y5Types.Filter1;
      Redraw(kFilter1);
    }
    return;
  }
  SetFilter1_Y5Panel(v.filter1);
  Flush_Y5Panel();
  v.filter1 = State_Y5Types.Filter1;
  // While choosing, only filter 1 goes out. Filter 2's bandwidth is kept and its item enabled only
  // once the choice settles.
  if (Choosing()) return;
  KeepFilter2Bandwidth_VavudUdi5();
  EnableFilter2_RozudO5Zida(true);
}

void CCGainProc() {
  if (Choosing()) return;
  // The stimulus scale of one gain would be wrong by the ratio of the
  // gains in the other; the same gain keeps it.
  if (v.ccGain != State_Y5Types.CCGain) SetCCStimScale_Y5Panel(0);
  SetCCGain_Y5Panel(v.ccGain);
  Flush_Y5Panel();
  UpdateItems_Ymp5Debug();
  ActivateCCGain_AmplProcs();
  EnableCCGainAndCCTracking_RozudO5Zida(true);
}

// ---- offsets ----

void LjuncProc() {
  // The YMP5/16 keeps the liquid junction on the board, and the other amplifiers keep it in
  // AutoZero. Either way SetVLiquidJunction_AmplProcs then sets the zero and redraws kVzero.
  if (Y5()) {
    SetVLiquidJunction_Y5Panel(v.ljunc);
    Flush_Y5Panel();
  } else {
    LiquidJunction_AutoZero = v.ljunc;
  }
  SetVLiquidJunction_AmplProcs();
}

void VzeroProc() {
  Set_AutoZero();
  Redraw(kVzero);
}

void AutoZeroProc() {
  Compute_AutoZero();
  Refresh_AmplWinProcs();
  for (int32_t item : {kVzero, kVHold}) Redraw(item);
}

// ---- sound ----

void SoundProc() {
  // Switching on stops a running test zuzev first, and the switch goes back off if the tone cannot
  // start. The tone is 10 times SoundHz_StimSeal: 50 gives 500.
  if (v.soundOn) {
    const DriverHooks_Amplifier& d = DriverHooks_AmplifierGet();
    if (d.stopTestZuzev != nullptr) d.stopTestZuzev();
    if (!Start_ModSound(10.0 * SoundHz_StimSeal, SoundVolume_StimSeal)) v.soundOn = false;
  } else {
    Off_ModSound();
  }
  Redraw(kSoundOn);
}

void SoundDragProc() {
  // While the pitch or volume is dragged the tone plays even with sound off, so the setting can be
  // heard. With sound off, the tone stops once the drag ends.
  if (v.soundOn || Choosing()) {
    Start_ModSound(10.0 * SoundHz_StimSeal, SoundVolume_StimSeal);
  } else {
    Off_ModSound();
  }
}

// ---- the YMP4 family's switches and filter ----

void SearchProc() {
  SetSearchMode_AmplProcs();
  Redraw(kSearchMode);
}

void CCSpeedProc() { SetCCSpeed_AmplProcs(); }

// Sets the filter chosen by filter2Index, then lets another window show the new bandwidth through
// the hook.
void Filter2Proc() {
  if (Choosing()) return;
  SetYmp4Filter_AmplProcs();
  if (hooks.updateBandwidth != nullptr) hooks.updateBandwidth();
  Redraw(kFilter2);
}

// ---- the JVT23's input ranges ----

void AdcRangeProc() {
  if (Choosing()) return;
  // The bound settings element already holds the new range; the index names the input it belongs
  // to.
  SetInputRange_AmplInit(v.adcRangeIndex);
  Redraw(kAdcRange);
}

// The range list shows and sets the element of the selected input.
void BindAdcRange() {
  Bind(kAdcRange, &Settings_Setup.AdcInputRanges[v.adcRangeIndex], VT::Byte, AdcRangeProc);
}

void AdcRangeIndexProc() {
  if (Choosing()) return;
  // Rebinds kAdcRange to the newly selected input's element, so the list shows that input's range.
  BindAdcRange();
  Redraw(kAdcRange);
}

// ---- others ----

void ZapProc() {
  Zap_StimSeal();
}

void OneZuzevProc() { OneZuzev_StimSeal(); }

void ScalingProc() {
  // All four scaling items call this. The current scale goes to both the window and the test zuzev
  // state, together with the offset that kIOffset writes directly. The voltage scale goes to the
  // settings.
  Window_AmplProcs.testCurrentScale = v.iScale;
  State_StimSeal.currentScale = v.iScale;
  State_StimSeal.currentOffset = Window_AmplProcs.testCurrentOffset;
  Settings_Setup.TestVScale = v.vScale;
  Window_AmplProcs.refreshRequest = true;
}

void PaneProc() {
  const int32_t item = Active();
  // The active item decides which of the three panes is chosen.
  SetWindow_RozudO5Zida(item == kMonitor, item == kTune, item == kShowAll, true);
}

void WindowSwitchProc() {
  if (hooks.listSwitch != nullptr) hooks.listSwitch(v.windowSwitch);
}

// Row 0 feeds the kIpip items, row 1 kVmon and row 2 kRmemb, with one column per board, at most 8.
double readouts[3][8] = {};

void SaveRpipProc() {
  // The active board is clamped into the table: an index of 9 reads column 7. Row 2 becomes the
  // pipette resistance.
  const int32_t board = std::clamp<int32_t>(State_Y5Types.ActiveBoard, 0, 7);
  Settings_Setup.PipetteResistance.value = readouts[2][board];
  if (hooks.updateRpip != nullptr) hooks.updateRpip();
}

// "Assign": a protocol's name onto one of the protocol buttons. A name
// that no protocol has is not kept; a name kept leaves no other button.
void ProtAssignProc() {
  SettingsRecord& s = Settings_Setup;
  // The protocol count is clamped to what the window has buttons for. With n = 4 only 1..4 is
  // accepted, and k = 2 edits slot 1.
  const int32_t n = std::clamp<int32_t>(s.AmplProtocols, 0, kMaxProtocols_ZavarAvudI3);
  const int32_t k = Number_Alert(StrRef("Index of Amplifier Protocol [1.." + std::to_string(n) + "]:"), 0);
  if (k < 1 || k > n) return;
  char name[128] = {};
  std::memcpy(name, s.AmplProtName[k - 1], sizeof name - 1);
  if (!EditString_Alert(StrRef("Name of Amplifier Protocol [" + std::to_string(k) + "]:"), name)) return;
  // A name the hook knows is removed from every other button. An unknown name, or no hook at all,
  // clears the slot instead.
  if (hooks.protocolExists != nullptr && hooks.protocolExists(name)) {
    for (int32_t i = 0; i < n; ++i) {
      if (i == k - 1 || std::strncmp(s.AmplProtName[i], name, sizeof name) != 0) continue;
      s.AmplProtName[i][0] = '\0';
      if (Exists(kProtocol0 + i)) D.Items[kProtocol0 + i]->Text[0] = '\0';
      Redraw(kProtocol0 + i);
    }
  } else {
    name[0] = '\0';
  }
  std::memcpy(s.AmplProtName[k - 1], name, sizeof name);
  if (Exists(kProtocol0 + k - 1)) Assign_Strings(D.Items[kProtocol0 + k - 1]->Text, StrRef::FromC(name));
  Redraw(kProtocol0 + k - 1);
}

// Without the YMP5/16's own procedures (another amplifier's layout that
// names these items) they show the driver's values and cannot be worked, so
// that nothing changes on the screen that no board took.
void ShowDriverValues() {
  Y5State& y = State_Y5Types;
  Bind(kCSlow, &y.CSlow, VT::Double, nullptr);
  Bind(kCSlow2, &y.CSlow2, VT::Double, nullptr);
  Bind(kRSeries2, &y.RSeries2, VT::Double, nullptr);
  Bind(kCFastTau, &y.CFastTau, VT::Double, nullptr);
  Bind(kGLeak, &y.GLeak, VT::Double, nullptr);
  Bind(kRsComp, &y.RsFraction, VT::Double, nullptr);
  Bind(kRsPrediction, &y.RsPredFraction, VT::Double, nullptr);
  Bind(kFilter2, &y.F2Frequency, VT::Double, nullptr);
  Bind(kCSlowRange, &y.CSlowRange, VT::Byte, nullptr);
  Bind(kF2Response, &y.F2Response, VT::Byte, nullptr);
  // Every item listed is made unworkable, including those bound just above, and so is each board's
  // kAmpl and kTestDacToStim item.
  static const int32_t kShown[] = {
      kCFastTot,    kCFastTau,     kCFast2,     kAutoCFast,     kCSlowRange,   kCSlow,         kCSlowAndRSeries,
      kAutoCSlow,   kRSeries,      kCSlow2,     kRSeries2,      kGetCSlow2,    kSubtractCSlow2, kCapTrack,
      kDelay,       kRsComp,       kRsMode,     kAutoRsComp,    kRsOff,        kRsPredictOn,   kRsPrediction,
      kFilter2,     kF2Response,   kGLeak,      kAutoGLeak,     kTrackGLeak,   kExtScale,      kElectrMode,
      kReset,       kLFVCVmemb,    kVmembToLFVCVmemb, kVmonToLFVCVmemb, kLFVCVmembTau, kGentleSwitch, kCCSpeed,
      kAdcRange,    kAdcRangeIndex,
  };
  for (int32_t item : kShown)
    if (Exists(item)) D.Items[item]->Executable = false;
  for (int32_t b = 0; b < 8; ++b)
    for (int32_t item : {kAmpl1 + b, kTestDacToStim1 + b})
      if (Exists(item)) D.Items[item]->Executable = false;
}

}  // namespace

void InstallHooks_AmplWinProcs(const Hooks_AmplWinProcs& h) { hooks = h; }

void UpdateIOControls_AmplWinProcs() { IOControls(); }

// Gives the gain code the window's entry packing, the YMP5/16 gain setter and a kGain redraw.
// Gives the amplifier procedures two readout writers: setReadout always writes and redraws on
// request, while showReadout skips the soft panel and redraws only when the value changed. Both
// take the item's ValueRef to be a double, as the readout bindings make it.
void Install_AmplWinProcs() {
  GainHooks_AmplGain gain;
  gain.ymp5Entry = Ymp5Entry;
  gain.driverSetGain = DriverSetGain;
  gain.redraw = [] { Redraw_RozudO5Zida(kGain); };
  InstallGainHooks_AmplGain(gain);
  InstallDriverScaling_AmplGain(Ymp5Scaling_VavudUdi5);
  ReadoutHooks_AmplProcs readout;
  readout.setReadout = [](int32_t item, double value, bool redraw) {
    if (!Exists(item)) return;
    *static_cast<double*>(D.Items[item]->ValueRef) = value;
    if (redraw) Redraw_RozudO5Zida(item);
  };
  // The soft panel's read-outs are the unit's own.
  readout.showReadout = [](int32_t item, double value) {
    if (!Exists(item) || SoftPanel_RozudO5Zida()) return;
    double& shown = *static_cast<double*>(D.Items[item]->ValueRef);
    if (shown == value) return;
    shown = value;
    Redraw_RozudO5Zida(item);
  };
  InstallReadoutHooks_AmplProcs(readout);
}

void CreateWindowSwitch_AmplWinProcs(DialogRecord& dialog, int32_t item) {
  if (hooks.createWindowSwitchList != nullptr) hooks.createWindowSwitchList(dialog, item);
}

bool SoundOn_AmplWinProcs() { return v.soundOn; }

void SoundOff_AmplWinProcs() {
  v.soundOn = false;
  Redraw(kSoundOn);
}

bool InFront_AmplProcs() {
  // An alert of the Kelo that is in front counts as the window being in front.
  if (hooks.keloAlertInFront != nullptr && hooks.keloAlertInFront()) return true;
  return Open_RozudO5Zida() && D.InFront;
}

void ExecuteProtocol_AmplProcs() {
  const int32_t item = Active();
  if (!Exists(item)) return;
  // The active button's text, cut to 80 characters, names the protocol. No hook, or a hook that
  // answers false, gives an alert.
  char name[81] = {};
  std::strncpy(name, D.Items[item]->Text, 80);
  if (hooks.runProtocol != nullptr && hooks.runProtocol(name)) return;
  OK_Alert(StrRef("The amplifier protocol \"" + std::string(name) + "\" could not be run."));
}

void PeriodicSearch_AmplWinProcs() {
  // Each call inverts kAutoZero when the window is open, then searches and redraws the zero and
  // both holding items.
  if (Open_RozudO5Zida() && Exists(kAutoZero)) InvertItem_ModDialog(&D, kAutoZero);
  Search_AutoZero();
  for (int32_t item : {kAutoZero, kVzero, kVHold, kIHold}) Redraw(item);
}

void ShowHolding_AmplWinProcs() {
  AmplWindow_AmplProcs& w = Window_AmplProcs;
  // When the unit does not hold by itself, the present clamp's holding field takes
  // State_Amplifier.lastVHold.
  if (!UnitHolds_AmplProcs()) (CurrentClamp() ? w.iHold : w.vHold) = State_Amplifier.lastVHold;
  for (int32_t item : {kVHold, kIHold}) Redraw(item);
}

void SetVLiquidJunction_AmplProcs() {
  Set_AutoZero();
  Redraw(kVzero);
}

// Answers true for every code, and does nothing while the window is closed. Code 1 updates the
// dialog, 2 renews the colours and gain procedures, and 3 sets the font. Codes 5 and 6 move the
// window switch's icon (true for 5, false for 6), with a redraw for 5 and a full update for 6.
bool BroadcastCall_AmplProcs(int32_t code) {
  if (!Open_RozudO5Zida()) return true;
  switch (code) {
    case 1: Update_ModDialog(&D); break;
    case 2:
      FillDialogColors_RozudO5Zida(true);
      FillGainProcs_AmplProcs();
      Update_ModDialog(&D);
      break;
    case 3:
      SetFont_DialogUt(&D, nullptr);
      Update_ModDialog(&D);
      break;
    case 5:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], true);
      Redraw(kWindowSwitch);
      break;
    case 6:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], false);
      Update_ModDialog(&D);
      break;
    default: break;
  }
  return true;
}

bool StopTestZuzev_AmplProcs(int32_t) {
  const DriverHooks_Amplifier& d = DriverHooks_AmplifierGet();
  // Stops only a test zuzev that is on and only when the driver has a stop procedure.
  if (State_Amplifier.testZuzevOn && d.stopTestZuzev != nullptr) d.stopTestZuzev();
  return true;
}

bool CheckItem_AmplWinProcs(int32_t item) {
  if (!Exists(item)) return false;
  const DialogItem& it = *D.Items[item];
  return CheckItems_AmplProcs(it.Name, item, it.Visible);
}

void SetAmplUnits_AmplProcs() {
  if (D.Items == nullptr) return;
  // The board count is clamped to 1..8, matching the eight readout columns.
  const int32_t boards = std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 8);
  for (int32_t b = 0; b < boards; ++b) {
    DialogItem& it = *D.Items[kRmemb1 + b];
    // Every board's kRmemb readout takes the fixed unit string and is zeroed. With test noise the
    // heading reads "Noise" and only the active board's unit becomes " A".
    Assign_Strings(it.Unit, " \xBD");
    if (it.ValueRef != nullptr && it.ValueType == VT::Double) *static_cast<double*>(it.ValueRef) = 0.0;
  }
  if (Exists(kRmembH)) Assign_Strings(D.Items[kRmembH]->Text, StrRef::FromC(Settings_Setup.TestNoise ? "Noise" : "R-memb"));
  if (Settings_Setup.TestNoise) {
    // The active board is clamped to the boards present: with 3 boards, ActiveBoard 5 gives board
    // 2.
    const int32_t active = std::clamp<int32_t>(State_Y5Types.ActiveBoard, 0, boards - 1);
    Assign_Strings(D.Items[kRmemb1 + active]->Unit, " A");
  }
  Redraw(kRmembH);
}

void UpdateTestSeries_AmplProcs() {
  const int32_t slot = CurrentClamp() ? 1 : 0;
  // List entry 4 takes the present clamp's sequence name, read to at most 32 bytes because the
  // name need not be terminated. The zuzev type is then saved for that clamp.
  if (Exists(kZuzevMode) && D.Items[kZuzevMode]->EntryCount >= 4)
    ChangeListText_ModDialogUt(D, kZuzevMode, 4,
                               StrRef(std::string(Settings_Setup.TestSeries[slot],
                                                  strnlen(Settings_Setup.TestSeries[slot], 32))));
  (CurrentClamp() ? Settings_Setup.CCTestZuzev : Settings_Setup.VCTestZuzev) = ZuzevType_AmplProcs;
}

void UpdateReadChannel_AmplProcs(int32_t channel) {
  State_StimSeal.channel = channel;
  const AmplifierKind kind = Kind_Amplifier();
  // The YMP5/16 and the Kelo recompute their ADC and DAC values, and the others set the gain anew.
  if (kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Kelo40) {
    UpdateAdcAndDacValues_AmplGain();
  } else {
    Set_AmplGain();
  }
  if (Open_RozudO5Zida()) {
    UpdateY5Menus_RozudO5Zida();
    v.testAdc = static_cast<uint8_t>(std::clamp(channel, 0, 15));
    Redraw(kTestAdc);
    Redraw(kZuzevTrace);
  }
  // For these kinds, the zero and the zero button are enabled only while the read channel is the
  // current input.
  if (kind == AmplifierKind::Ymp4 || kind == AmplifierKind::Ymp400 || kind == AmplifierKind::Other) {
    const bool current = channel == Settings_Setup.CurrentIn;
    EnableItem_RozudO5Zida(kAutoZero, current);
    EnableItem_RozudO5Zida(kVzero, current);
  }
}

void DoSetOsciChannel_AmplProcs(int32_t channel, bool update) {
  if (!Open_RozudO5Zida()) return;
  if (Kelo()) {
    UpdateReadChannel_AmplProcs(channel);
    return;
  }
  // ShownAdc keeps the code as chosen, which may be -2 or -3, while the channel actually read is
  // the multiplexer's ADC for those codes. The code is also stored for the present clamp, and
  // ConfigureMode_AmplProcs restores it on a mode change.
  BoardState_Y5Base.ShownAdc = channel;
  int32_t read = channel;
  if (Y5() && MonitorOnMux(channel)) {
    SetMonitorMux(channel);
    read = State_Y5Types.MuxAdc;
  }
  EnableFilter2_RozudO5Zida(true);
  UpdateReadChannel_AmplProcs(read);
  if (update) Redraw(kTestAdc);
  (State_Y5Types.Mode == 2 ? BoardState_Y5Base.CCShownAdc : BoardState_Y5Base.VCShownAdc) = channel;
}

// x limits the holding current and the test amplitude in current clamp. It is 100 for a Ymp4 whose
// CC stimulus scale exceeds 9e-9, else 1. For the YMP5/16 it is 1, 10, 100 or 1000 by CCGain, so
// CCGain 2 gives ±100. For Other it is 1000.
void ActivateCCGain_AmplProcs() {
  if (Kelo() || State_Y5Types.Mode != 2) return;
  const AmplifierKind kind = Kind_Amplifier();
  double x = 1;
  if (kind == AmplifierKind::Ymp4) {
    x = Settings_Setup.CCStimScale > 9e-9 ? 100 : 1;
  } else if (kind == AmplifierKind::Ymp5n) {
    static const double kRange[4] = {1, 10, 100, 1000};
    x = State_Y5Types.CCGain < 4 ? kRange[State_Y5Types.CCGain] : 1;
  } else if (kind == AmplifierKind::Other) {
    x = 1000;
  }
  // x of 1, or the kind Other, chooses the flag passed to both drag fields.
  const bool flag = x == 1 || kind == AmplifierKind::Other;
  FillDragField_ModDialogUt(D, kZuzevAmp, " pA", flag ? 1 : 0, VT::Double, 9, 1, 0.0001, -x, x, 1000, false, 1);
  FillDragField_ModDialogUt(D, kIHold, " pA", flag ? 1 : 0, VT::Double, 10, 1, 0.001, -x, x, 1000, false, 0);
  Window_AmplProcs.iHoldMin = -x;
  Window_AmplProcs.iHoldMax = x;
}

void UpdateTestScaling_AmplWinProcs() {
  if (D.Items == nullptr) return;
  const bool enabled = Settings_Setup.TestScalingEnabled;
  // With scaling off, every kept current scale goes back to 1 and every offset to 0, and the two
  // current items are disabled. The voltage scale is left as it is.
  if (!enabled) {
    Window_AmplProcs.testCurrentScale = 1.0;
    Window_AmplProcs.testCurrentOffset = 0.0;
    v.iScale = 1.0F;
    State_StimSeal.currentScale = 1.0;
    State_StimSeal.currentOffset = 0.0;
  }
  for (int32_t item : {kIScale, kIOffset})
    if (Exists(item)) D.Items[item]->Enabled = enabled;
}

// Clears the error and tracking switches, then lays the window out for the present clamp. Only the
// matching holding item is shown, the gain menu is limited, and the monitor last used in this
// clamp comes back unless TestTrace is 2. The test zuzev's amplitude, duration and type are loaded
// from the clamp's settings.
void ConfigureMode_AmplProcs() {
  if (D.Items == nullptr) return;
  const bool cc = CurrentClamp();
  for (int32_t item : {kCFastError, kCSlowError, kCapTrack, kTrackGLeak})
    if (Exists(item) && D.Items[item]->ValueRef != nullptr) *static_cast<bool*>(D.Items[item]->ValueRef) = false;
  if (Exists(kZap))
    D.Items[kZap]->Enabled = State_Amplifier.recordingMode == RecordingMode::OnCell || !Settings_Setup.ZapOnCellOnly;
  for (int32_t item : {kVHold, kIHold}) {
    // On the soft panel both holding items stay as the layout has them. Elsewhere kIHold shows in
    // current clamp and kVHold otherwise.
    if (!Exists(item) || SoftPanel_RozudO5Zida()) continue;
    const bool shown = (item == kIHold) == cc;
    D.Items[item]->Visible = shown;
    D.Items[item]->Executable = shown;
    D.Items[item]->Enabled = shown;
  }
  ActivateGainMenu_AmplWinProcs();
  SettingsRecord& s = Settings_Setup;
  BoardState_Y5Base.WasCurrentClamp = cc;
  const int32_t channel = cc ? BoardState_Y5Base.CCShownAdc : BoardState_Y5Base.VCShownAdc;
  if (!Kelo() && BoardState_Y5Base.ShownAdc != channel && s.TestTrace != 2) DoSetOsciChannel_AmplProcs(channel, true);
  if (Exists(kVHoldH)) Assign_Strings(D.Items[kVHoldH]->Text, StrRef::FromC(cc ? "I-membrane" : "V-membrane"));
  if (cc) {
    ActivateCCGain_AmplProcs();
  } else {
    FillDragField_ModDialogUt(D, kZuzevAmp, " mV", 1, VT::Double, 9, 1, 0.0001, -0.1, 0.1, 1000, false, 1);
  }
  ZuzevDuration_AmplWinProcs = cc ? s.CCDuration : s.VCDuration;
  ZuzevType_AmplProcs = cc ? s.CCTestZuzev : s.VCTestZuzev;
  s.TestAmplitude = cc ? s.CCAmplitude : s.VCAmplitude;
  // Another procedure may have moved the multiplexer since the monitor was
  // chosen; the same monitor in both modes would leave it there.
  if (Y5() && MonitorOnMux(BoardState_Y5Base.ShownAdc)) SetMonitorMux(BoardState_Y5Base.ShownAdc);
  if (Y5()) RefreshExtScale();
  FillGainProcs_AmplProcs();
  Refresh_AmplWinProcs();
  EnableItems_RozudO5Zida();
}

void SetMode_AmplProcs(int32_t mode) {
  // A mode that is already configured is skipped, except for the kind Other, which is configured
  // on every call.
  if (mode == ConfiguredMode_AmplWinProcs && Kind_Amplifier() != AmplifierKind::Other) return;
  ConfiguredMode_AmplWinProcs = mode;
  Select_AutoZero();
  Update_AmplGain();
  for (int32_t item : {kGain, kVzero, kRsMode, kRsComp, kRsPrediction}) Redraw(item);
  IOControls();
  ConfigureMode_AmplProcs();
}

// The board switches mode before SetMode_AmplProcs lays out the window, so ConfigureMode_AmplProcs
// and ActivateCCGain_AmplProcs read the new State_Y5Types.Mode.
void ActivateMode_AmplProcs() {
  if (!Open_RozudO5Zida() || Choosing()) return;
  if (Settings_Setup.TestNoise) SetZuzevType_AmplProcs(false, ZuzevType_AmplProcs);
  const RecordingMode mode = State_Amplifier.recordingMode;
  State_Amplifier.currentInverted = InvertCurrent_Amplifier(mode);
  if (Ymp4Family()) {
    ActivateYmp4Mode_AmplProcs();
    v.gain = static_cast<uint8_t>(std::clamp(GainItem_AmplGain.entry, 0, 255));
    Redraw(kGain);
    Redraw(kFilter2);
  }
  State_Y5Types.InvertCurrent = State_Amplifier.currentInverted;
  if (Y5()) {
    CheckVinConnection_VavudUdi5();
    const bool toCC = mode == RecordingMode::CClamp;
    const bool wasCC = State_Y5Types.Mode == 2;
    // Coming from voltage clamp into current clamp, the current-clamp range is entered before the
    // switch.
    if (toCC && !wasCC) EnterCurrentClampRange_VavudUdi5();
    SwitchMode_VavudUdi5(toCC ? 2 : 1);
    // Back in voltage clamp the board holds what it was left at (the cell's
    // potential after a gentle switch): the program's holding follows it.
    if (wasCC && !toCC) {
      State_Amplifier.lastVHold = State_Y5Types.VHold;
      Window_AmplProcs.vHold = State_Y5Types.VHold;
    }
    UpdateItems_Ymp5Debug();
    EnableCCGainAndCCTracking_RozudO5Zida(true);
  } else {
    // The window's own copy of the mode, which the current-clamp ranges read.
    State_Y5Types.Mode = mode == RecordingMode::CClamp ? 2 : 1;
  }
  Off_ModSound();
  v.soundOn = false;
  Redraw(kSoundOn);
  // Zap works only on-cell unless ZapOnCellOnly is off.
  if (Exists(kZap))
    D.Items[kZap]->Enabled = mode == RecordingMode::OnCell || !Settings_Setup.ZapOnCellOnly;
  SetMode_AmplProcs(static_cast<int32_t>(mode));
  UpdateAdcAndDacValues_AmplGain();
  SetClippingFlag_VavudUdi5();
  if (Y5()) UpdateAmplState_VavudUdi5(State_Y5Types.ActiveBoard, false);
  SetAmplUnits_AmplProcs();
  Refresh_AmplWinProcs();
  Update_ModDialog(&D);
}

void ActivateGainMenu_AmplWinProcs() {
  AmplGainItem& g = GainItem_AmplGain;
  if (!Exists(kGain)) return;
  // In current clamp on the YMP5/16, entries from 14 on, which are ranges 2 and up by the
  // seven-per-range packing, are disabled. The list positions given to the toolkit are 1-based,
  // hence e + 1.
  const bool cc = Y5() && State_Y5Types.Mode == 2;
  for (int32_t e = 0; e < kGainEntries_AmplGain && e < D.Items[kGain]->EntryCount; ++e) {
    const bool on = !IsSeparator_AmplGain(e) && !(cc && e >= 14);
    g.enabled[e] = on;
    EnableItemInList_ModDialogUt(D, kGain, e + 1, on);
  }
  // Only as many entries as both the list and the gain table hold count. The list then shows the
  // entry Update_AmplGain settled on.
  g.entries = std::min<int32_t>(D.Items[kGain]->EntryCount, kGainEntries_AmplGain);
  Update_AmplGain();
  v.gain = static_cast<uint8_t>(g.entry);
}

void FillGainProcs_AmplProcs() {
  if (!Exists(kGain)) return;
  DialogItem& it = *D.Items[kGain];
  AmplGainItem& g = GainItem_AmplGain;
  g.built = true;
  // The layout made the item a list, or a number for a gain typed in or
  // read from a telegraph input.
  g.isList = it.Kind == ItemKind::List || it.Kind == ItemKind::FramedList;
  // A gain read from a telegraph input is shown, not chosen, in the colour
  // of what the hardware reports.
  const bool telegraph = !Y5() && !Kelo() && Settings_Setup.IGain.source < 16;
  if (g.isList) {
    Bind(kGain, &v.gain, VT::Byte, GainProc);
    Assign_Strings(it.Unit, Kelo() ? StrRef::FromC(" V/\xB5" "A") : StrRef::FromC(" mV/pA"));
  } else {
    const GainNumberFormat_AmplGain f = NumberFormat_AmplGain();
    // The number's unit and factor come from the gain code's format. The range runs from 0 up to
    // 1e300.
    FillDragField_ModDialogUt(D, kGain, StrRef::FromC(f.unit), 1, VT::Double, 13, 3, 0, 0, 1e300, f.factor, true, 0);
    // A telegraph gain gets no procedure and is not executable, only shown.
    FillProcField_ModDialogUt(D, kGain, &v.gainNumber, telegraph ? nullptr : GainNumberProc, ShowGainNumber);
    Update_AmplGain();
    ShowGainNumber();
  }
  it.Executable = !telegraph;
  const RGBColor_Setup& c = telegraph ? Settings_Setup.HardRGB : Settings_Setup.TextRGB;
  it.BackColor = RGBColor{c.red, c.green, c.blue};
}

// Binds the setup, test zuzev, holding and zap items, and binds mode and sound except on the Kelo.
// Resets the configured mode to 3 and sound off, then lets the YMP400 code and the debug code fill
// their own items.
void FillSetupProcs_AmplProcs() {
  if (D.Items == nullptr) return;
  if (!Kelo()) {
    Bind(kMode, &v.mode, VT::Byte, ModeProc);
    for (int32_t item : {kSetup, kOncell, kWholeCell}) Bind(item, nullptr, VT::Double, ExecuteProtocol_AmplProcs);
    Bind(kSoundOn, &v.soundOn, VT::Boolean, SoundProc);
    Bind(kSoundHz, &SoundHz_StimSeal, VT::Double, SoundDragProc);
    Bind(kSoundVol, &SoundVolume_StimSeal, VT::Double, SoundDragProc);
  }
  Bind(kZuzevOff, &v.zuzevOff, VT::Boolean, ZuzevOffProc);
  Bind(kZuzevOn, &v.zuzevOn, VT::Boolean, ZuzevOnProc);
  Bind(kZuzevMode, &v.zuzevMode, VT::Byte, ZuzevModeProc);
  Bind(kZuzevTrace, &Settings_Setup.TestTrace, VT::Byte, nullptr);
  Bind(kNoiseOn, &Settings_Setup.TestNoise, VT::Boolean, NoiseProc);
  Bind(kZuzevAmp, &Settings_Setup.TestAmplitude, VT::Double, AmplitudeProc);
  Bind(kZuzevDur, &ZuzevDuration_AmplWinProcs, VT::Double, DurationProc);
  Bind(kZap, nullptr, VT::Double, ZapProc);
  Bind(kZapDur, &Settings_Setup.ZapDur, VT::Double, nullptr);
  Bind(kZapAmpl, &Settings_Setup.ZapAmpl, VT::Double, nullptr);
  Bind(kVHold, &Window_AmplProcs.vHold, VT::Double, HoldingProc);
  Bind(kIHold, &Window_AmplProcs.iHold, VT::Double, HoldingProc);
  Bind(kLastVHold, nullptr, VT::Double, LastVHoldProc);
  Bind(kTestOverlay, &Settings_Setup.TestOverlay, VT::Boolean, nullptr);
  Bind(kOneZuzev, nullptr, VT::Double, OneZuzevProc);
  Bind(kListState, nullptr, VT::Double, ListState_YmpInit);
  // Only the Ymp4 binds search, filter 2 and CC speed here. Filter 2 is always workable, while
  // search and CC speed are workable only on a remote model.
  if (Kind_Amplifier() == AmplifierKind::Ymp4) {
    // The front panel of a local amplifier owns its switches: they only
    // show what it telegraphs.
    const bool remote = !Model(AmplifierModel::Ymp4Local);
    Bind(kSearchMode, &SearchMode_Ymp4Ampl, VT::Boolean, remote ? SearchProc : nullptr);
    BindWorked(kFilter2, &Window_AmplProcs.filter2Index, VT::Int32, Filter2Proc);
    Bind(kCCSpeed, &FastCCMode_Ymp4Ampl, VT::Boolean, remote ? CCSpeedProc : nullptr);
    for (int32_t item : {kSearchMode, kCCSpeed})
      if (Exists(item)) D.Items[item]->Executable = remote;
  }
  ConfiguredMode_AmplWinProcs = 3;
  v.soundOn = false;
  FillSetupProcs_AmplWinYmp400();
  FillProcFields_Ymp400Debug();
}

void FillCommonProcs_AmplProcs() {
  if (D.Items == nullptr) return;
  const AmplifierKind kind = Kind_Amplifier();
  // Every kind except the Kelo binds the liquid junction. Only the YMP5/16 adds filter 1 and the
  // CC gain.
  if (kind == AmplifierKind::Ymp4 || kind == AmplifierKind::Ymp400 || kind == AmplifierKind::Other)
    Bind(kLjunc, &v.ljunc, VT::Double, LjuncProc);
  if (kind == AmplifierKind::Ymp5n) {
    Bind(kLjunc, &v.ljunc, VT::Double, LjuncProc);
    Bind(kFilter1, &v.filter1, VT::Byte, Filter1Proc);
    Bind(kCCGain, &v.ccGain, VT::Byte, CCGainProc);
  }
  if (!Kelo()) Bind(kStimFilter, &v.stimFilter, VT::Byte, StimFilterProc);
  for (int32_t item : {kMonitor, kTune, kShowAll}) Bind(item, nullptr, VT::Boolean, PaneProc);
  Bind(kAutoZero, nullptr, VT::Double, AutoZeroProc);
  Bind(kTestAdc, &v.testAdc, VT::Byte, TestAdcProc);
  Bind(kVzero, &State_Amplifier.pipetteOffset, VT::Double, VzeroProc);
  Bind(kSearchMode, &State_Amplifier.autoSearchOn, VT::Boolean, nullptr);
  Bind(kVmonX100, &v.vmonX100, VT::Byte, VmonX100Proc);
  Bind(kIScale, &v.iScale, VT::Single, ScalingProc);
  Bind(kIOffset, &Window_AmplProcs.testCurrentOffset, VT::Double, ScalingProc);
  Bind(kVScale, &v.vScale, VT::Single, ScalingProc);
  Bind(kVOffset, &Settings_Setup.TestVOffset, VT::Double, ScalingProc);
  Bind(kSaveRpip, nullptr, VT::Double, SaveRpipProc);
  // Every item from kIScaleInc to kHoldDec2 shares StepProc, which tells them apart by the active
  // item.
  for (int32_t item = kIScaleInc; item <= kHoldDec2; ++item) Bind(item, nullptr, VT::Double, StepProc);
  Bind(kWindowSwitch, &v.windowSwitch, VT::Byte, WindowSwitchProc);
  Bind(kProtAssign, nullptr, VT::Double, ProtAssignProc);
  for (int32_t i = 0; i < kMaxProtocols_ZavarAvudI3; ++i)
    Bind(kProtocol0 + i, nullptr, VT::Double, ExecuteProtocol_AmplProcs);
  // The board readouts show the levels the acquisition and the monitor
  // hand them.
  const int32_t boards = std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 8);
  for (int32_t b = 0; b < boards; ++b) {
    Bind(kIpip1 + b, &readouts[0][b], VT::Double, nullptr);
    Bind(kVmon1 + b, &readouts[1][b], VT::Double, nullptr);
    Bind(kRmemb1 + b, &readouts[2][b], VT::Double, nullptr);
  }
  FillClippingProcs_VavudUdi5();
  // The YMP5/16 fills its own procedures, and any other kind shows the driver values unworkable.
  if (kind == AmplifierKind::Ymp5n) {
    FillY5Procs_VavudUdi5();
  } else {
    ShowDriverValues();
  }
  // The input range items are bound and made workable only with the JVT23 interface.
  if (Settings_Setup.ADBoard == static_cast<uint8_t>(InterfaceType::Jvt23)) {
    BindWorked(kAdcRangeIndex, &v.adcRangeIndex, VT::Byte, AdcRangeIndexProc);
    BindAdcRange();
    if (Exists(kAdcRange)) D.Items[kAdcRange]->Executable = true;
  }
  for (int32_t g = 1; g <= 3; ++g) SetGroupOwner_ModDialogUt(D, g, g + 1);
  if (Exists(kZuzevMode)) D.Items[kZuzevMode]->Enabled = true;
}

void Refresh_AmplWinProcs() {
  const SettingsRecord& s = Settings_Setup;
  v.gain = static_cast<uint8_t>(std::clamp(GainItem_AmplGain.entry, 0, 255));
  v.mode = static_cast<uint8_t>(State_Amplifier.recordingMode);
  // While test noise runs, both the off and the on switch read false.
  v.zuzevOff = ZuzevType_AmplProcs == 0 && !s.TestNoise;
  v.zuzevOn = ZuzevType_AmplProcs != 0 && !s.TestNoise;
  // The list index is clamped to 0..5. A channel outside 0..15 leaves testAdc as it was.
  v.zuzevMode = static_cast<uint8_t>(std::clamp(Window_AmplProcs.zuzevModeIndex, 0, 5));
  v.iScale = static_cast<float>(Window_AmplProcs.testCurrentScale);
  if (State_StimSeal.channel >= 0 && State_StimSeal.channel < 16) v.testAdc = static_cast<uint8_t>(State_StimSeal.channel);
  v.vScale = static_cast<float>(s.TestVScale);
  if (Y5()) {
    const Y5State& y = State_Y5Types;
    v.stimFilter = y.StimFilter ? 1 : 0;
    v.vmonX100 = y.VmonX100 ? 1 : 0;
    v.filter1 = y.Filter1;
    v.ccGain = y.CCGain;
    v.ljunc = y.VLiquidJunction;
    Refresh_VavudUdi5();
  } else {
    v.ljunc = LiquidJunction_AutoZero;
  }
  if (Ymp4Family()) Window_AmplProcs.filter2Index = Lists_Ymp4Ampl.filterIndex;
}
