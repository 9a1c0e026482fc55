/*
 * Builds the Kelo40's part of the amplifier window (Dialog_Ymp5Base) and ties it to the Kelo
 * drivers. kRows describes each item once. FillKeloIcons_KeloDialog places the wanted rows in four
 * panes. CreateMenuLists_KeloDialog and FillDragFields_KeloDialog give the lists their entries and
 * the number fields their units and limits. FillIconProcs_KeloDialog binds items either to a local
 * copy of the driver state or straight to driver flags. Item procedures call the clamp and panel
 * setters, and each one ends in ShowClampState_KeloDialog, which reloads the copy from
 * State_KeTypes and redraws the values. The state-file functions convert amplifier state blocks
 * through a KeState record.
 */
#include "amplwin/KeloDialog.h"

#include "amplwin/AmplWinProcs.h"
#include "amplwin/KeloAlert.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/ZavarAvudI3.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "kelo/KeClamp.h"
#include "kelo/KeHardLeak.h"
#include "kelo/KeInit.h"
#include "kelo/KeMeasure.h"
#include "kelo/KeMonitor.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeStateFile.h"
#include "kelo/KeTypes.h"
#include "platform/Font.h"
#include "settings/Setup.h"
#include "settings/SetupProcs.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Whether the service rows (Shown::Debug) are placed. Each FillKeloIcons_KeloDialog call sets it,
// and CreateMenuLists_KeloDialog reads it afterwards to add the test modes.
bool ShowDebugItems_KeloDialog = false;

namespace {

using K = ItemKind;
using VT = ItemValueType;

DialogRecord& D = Dialog_Ymp5Base;

// Whether the sound-source rows are placed; taken from the setup at each layout.
bool showSound = false;
// The shift of the pane the current row belongs to, set per row in FillKeloIcons_KeloDialog.
int32_t itemYOffset = 0;

// The service pane's register: the address chosen and the value written.
int16_t registerAddress = 0;
int16_t registerValue = 0;

// The service items' transient-cancellation values: shown and edited only.
double tcAmp1 = 0, tcTau1 = 0.001, tcAmp2 = 0, tcTau2 = 0.01;

// The region a row belongs to; each pane shifts its rows by its own offset.
enum class Pane : uint8_t { Monitor, Tuning, Side, BelowVC };
// When a row is placed. Comp rows are placed like Always rows; FillIconProcs_KeloDialog hides them
// when there is no controller. Debug and Sound rows are not placed at all while their flag is off.
enum class Shown : uint8_t { Always, Comp, Debug, Sound };

// One item's layout: its number, kind, name and caption, whether it reacts, its rectangle (bottom
// before the pane shift), its text size, its pane and the condition for placing it.
struct Row {
  int32_t item;
  K kind;
  const char* name;
  const char* caption;
  bool reacts;
  int32_t left, bottom, width, height, size;
  Pane pane;
  Shown shown;
};

// A resistance's six digits and its unit at size 16 need more than the 68
// pixels the other value fields of its rows have; its track box moves right
// for them, within the pane.
constexpr int32_t kResistanceWidth = 84;
// The track boxes start 2 pixels right of the widened resistance field: 55 + 84 + 2 = 141.
constexpr int32_t kTrackLeft = 55 + kResistanceWidth + 2;

// Bottom edges before the pane's shift; the rows below "VCMode" count from
// its bottom edge as placed.
constexpr Row kRows[] = {
    {145, K::Text, "ModeH", "V Monitor", false, 109, 117, 100, 30, 9, Pane::Monitor, Shown::Comp},
    {58, K::FramedBool, "HighVoltage", "HV", false, 71, 13, 26, 10, 9, Pane::Monitor, Shown::Always},
    {138, K::List, "Gain", "", true, 4, 32, 98, 16, 12, Pane::Monitor, Shown::Always},
    {92, K::List, "VcompMon", "", true, 111, 115, 96, 14, 10, Pane::Monitor, Shown::Comp},
    {61, K::Switch, "TuneMode", "Tune", true, 3, 305, 72, 26, 16, Pane::Tuning, Shown::Always},
    {62, K::Switch, "ClampMode", "Clamp", true, 78, 305, 72, 26, 16, Pane::Tuning, Shown::Always},
    {63, K::Button, "ClampOff", "Off", true, 153, 305, 55, 26, 16, Pane::Tuning, Shown::Always},
    {59, K::Switch, "VCMode", "Voltage Clamp", true, 3, 324, 100, 16, 10, Pane::Tuning, Shown::Always},
    {60, K::Switch, "CCMode", "Current Clamp", true, 108, 324, 100, 16, 10, Pane::Tuning, Shown::Always},
    {193, K::Text, "CurrFilterH", "Current Filter", false, 3, 349, 207, 22, 10, Pane::Tuning, Shown::Always},
    {192, K::List, "CurrFilter", "", true, 107, 345, 49, 16, 10, Pane::Tuning, Shown::Always},
    {194, K::Text, "StimFilterH", "Stimulus Filter", false, 3, 369, 207, 21, 10, Pane::Tuning, Shown::Always},
    {135, K::List, "StimFilter", "", true, 107, 366, 49, 16, 10, Pane::Tuning, Shown::Always},
    {69, K::Text, "PelH", "Potential Electrode", false, 0, 432, 210, 60, 10, Pane::Tuning, Shown::Always},
    {68, K::Button, "ZeroVpel", "V-pel", true, 3, 405, 50, 16, 10, Pane::Tuning, Shown::Always},
    {67, K::Drag, "Vpel", "", true, 55, 406, 68, 18, 16, Pane::Tuning, Shown::Always},
    {64, K::Button, "Rpel", "R-pel", true, 3, 427, 50, 16, 10, Pane::Tuning, Shown::Always},
    {65, K::FramedNumber, "RpelValue", "", false, 55, 428, kResistanceWidth, 18, 16, Pane::Tuning, Shown::Always},
    {66, K::CheckBox, "RpelTrack", "Track", true, kTrackLeft, 427, 56, 16, 10, Pane::Tuning, Shown::Always},
    {83, K::Text, "ClampCtrlH", "Clamp Controller", false, 0, 520, 210, 85, 10, Pane::Tuning, Shown::Always},
    {81, K::Drag, "ClampCtrlOffset", "", true, 158, 453, 49, 16, 10, Pane::Tuning, Shown::Debug},
    {76, K::List, "ClampCtrlMode", "", true, 3, 471, 49, 16, 10, Pane::Tuning, Shown::Always},
    {78, K::Text, "ClampCtrlGainH", "Gain", false, 54, 471, 26, 16, 10, Pane::Tuning, Shown::Always},
    {77, K::Drag, "ClampCtrlGain", "", true, 81, 471, 49, 16, 10, Pane::Tuning, Shown::Always},
    {80, K::Text, "ClampCtrlTauH", "Tau", false, 132, 471, 25, 16, 10, Pane::Tuning, Shown::Always},
    {79, K::Drag, "ClampCtrlTau", "", true, 158, 471, 49, 16, 10, Pane::Tuning, Shown::Always},
    {74, K::Button, "ZeroVcel", "V-cel", true, 3, 493, 50, 16, 10, Pane::Tuning, Shown::Always},
    {73, K::Drag, "Vcel", "", true, 55, 494, 68, 18, 16, Pane::Tuning, Shown::Always},
    {75, K::Switch, "EnableVcel", "E", true, 127, 493, 20, 16, 10, Pane::Tuning, Shown::Always},
    {70, K::Button, "Rcel", "R-cel", true, 3, 515, 50, 16, 10, Pane::Tuning, Shown::Always},
    {71, K::FramedNumber, "RcelValue", "", false, 55, 516, kResistanceWidth, 18, 16, Pane::Tuning, Shown::Always},
    {72, K::CheckBox, "RcelTrack", "Track", true, kTrackLeft, 515, 56, 16, 10, Pane::Tuning, Shown::Always},
    {108, K::Text, "CompCtrlH", "Comp. Controller", false, 0, 649, 210, 126, 10, Pane::Tuning, Shown::Comp},
    {99, K::List, "CompCtrlMode", "", true, 3, 559, 49, 16, 10, Pane::Tuning, Shown::Comp},
    {106, K::Text, "CompCtrlGainH", "Gain", false, 54, 559, 26, 16, 10, Pane::Tuning, Shown::Comp},
    {100, K::Drag, "CompCtrlGain", "", true, 81, 559, 49, 16, 10, Pane::Tuning, Shown::Comp},
    {107, K::Text, "CompCtrlTauH", "Tau", false, 132, 559, 25, 16, 10, Pane::Tuning, Shown::Comp},
    {101, K::Drag, "CompCtrlTau", "", true, 158, 559, 49, 16, 10, Pane::Tuning, Shown::Comp},
    {93, K::Button, "ZeroVcomp", "V-comp", true, 3, 580, 50, 16, 10, Pane::Tuning, Shown::Comp},
    {91, K::Drag, "Vcomp", "", true, 55, 581, 68, 18, 16, Pane::Tuning, Shown::Comp},
    {94, K::Button, "EnableVcomp", "E", true, 127, 580, 20, 16, 10, Pane::Tuning, Shown::Comp},
    {88, K::Button, "Rcomp", "R-comp", true, 3, 602, 50, 16, 10, Pane::Tuning, Shown::Comp},
    {89, K::FramedNumber, "RcompValue", "", false, 55, 603, kResistanceWidth, 18, 16, Pane::Tuning, Shown::Comp},
    {90, K::CheckBox, "RcompTrack", "Track", true, kTrackLeft, 602, 56, 16, 10, Pane::Tuning, Shown::Comp},
    {102, K::Text, "CompScaleH", "Scale", false, 5, 623, 37, 16, 10, Pane::Tuning, Shown::Comp},
    {95, K::Drag, "CompScale", "", true, 42, 623, 49, 16, 10, Pane::Tuning, Shown::Comp},
    {103, K::Text, "CompScaleOffsetH", "Scale Offset", false, 94, 623, 63, 16, 10, Pane::Tuning, Shown::Comp},
    {96, K::Drag, "CompScaleOffset", "", true, 158, 623, 49, 16, 10, Pane::Tuning, Shown::Comp},
    {104, K::Text, "CompSourceH", "Source", false, 5, 644, 37, 16, 10, Pane::Tuning, Shown::Comp},
    {97, K::List, "CompSource", "", true, 42, 644, 49, 16, 10, Pane::Tuning, Shown::Comp},
    {105, K::Text, "CompCtrlOffsetH", "Ctrl. Offset", false, 94, 644, 63, 16, 10, Pane::Tuning, Shown::Comp},
    {98, K::Drag, "CompCtrlOffset", "", true, 158, 644, 49, 16, 10, Pane::Tuning, Shown::Comp},
    {113, K::Button, "KeReset", "Reset", true, 216, 35, 88, 16, 10, Pane::Side, Shown::Always},
    {110, K::Button, "Clear", "Clear", true, 305, 35, 64, 16, 10, Pane::Side, Shown::Always},
    {112, K::Text, "SoundSourceH", "Source", false, 215, 165, 81, 10, 9, Pane::Side, Shown::Sound},
    {111, K::List, "SoundList", "", true, 297, 167, 70, 14, 12, Pane::Side, Shown::Sound},
    {114, K::List, "MuxList", "", true, 217, 190, 150, 14, 12, Pane::Side, Shown::Debug},
    {115, K::List, "TestStim", "", true, 217, 209, 150, 14, 12, Pane::Side, Shown::Debug},
    {117, K::Text, "TCShiftH", "Shift", false, 217, 27, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {119, K::Text, "TCScaleH", "Scale", false, 269, 27, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {116, K::Drag, "TCShift", "", true, 217, 44, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {118, K::Drag, "TCScale", "", true, 269, 44, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {120, K::Drag, "TCAmp1", "", true, 217, 65, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {121, K::Drag, "TCTau1", "", true, 269, 65, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {122, K::Drag, "TCAmp2", "", true, 217, 86, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {123, K::Drag, "TCTau2", "", true, 269, 86, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {272, K::CheckBox, "DebugWrite", "Debug Write", true, 216, 107, 104, 16, 10, Pane::BelowVC, Shown::Debug},
    {85, K::Text, "Kelo_AdressH", "Address", true, 217, 149, 95, 16, 10, Pane::BelowVC, Shown::Debug},
    {84, K::Drag, "Kelo_Adress", "", true, 317, 149, 50, 16, 10, Pane::BelowVC, Shown::Debug},
    {87, K::Text, "Kelo_SwitchH", "Switch State", true, 217, 170, 95, 16, 10, Pane::BelowVC, Shown::Debug},
    {86, K::Drag, "Kelo_Switch", "", true, 317, 170, 50, 16, 10, Pane::BelowVC, Shown::Debug},
};

// An item exists when the item array is built and the layout gave the item a known kind; every
// binder and filler checks this first.
bool Exists(int32_t item) { return D.Items != nullptr && D.Items[item]->Kind != K::NotKnown; }
bool Comp() { return State_KeTypes.CompControllerPresent; }

void Define(const Row& r, int32_t bottom) {
  const bool text = r.kind == K::Text;
  // A group's frame carries its caption at its top left; the controls
  // centre theirs.
  const int32_t base = text && r.height > 20 ? r.size + 4 : r.height - 4;
  FillItemField_ModDialogUt(D, r.item, r.kind, StrRef::FromC(r.name), r.reacts, StrRef::FromC(r.caption), r.left,
                            bottom, r.width, r.height, text ? 3 : 0, base, r.size, 0, text ? 0 : 1, false, 0xFFFF,
                            0xFFFF, 0xFFFF);
}

bool Wanted(Shown shown) {
  switch (shown) {
    case Shown::Debug: return ShowDebugItems_KeloDialog;
    case Shown::Sound: return showSound;
    default: return true;
  }
}

// The values the items show: what the driver holds, copied before a draw.
struct Values {
  bool tune = false, clamp = false, off = false, vc = false, cc = false, enableVcel = false;
  bool rpelTrack = false, rcelTrack = false, rcompTrack = false;
  uint8_t currFilter = 0, stimFilter = 0, clampCtrlMode = 0, compCtrlMode = 0, compSource = 0, vcSource = 0;
  uint8_t mux = 0, testStim = 0;
  double vpel = 0, vcel = 0, vcomp = 0, clampCtrlGain = 0, clampCtrlTau = 0, compCtrlGain = 0, compCtrlTau = 0;
  double compScale = 0, compScaleOffset = 0, rpel = 0, rcel = 0, rcomp = 0;
};
Values v;

// Copies the clamp and driver state into v, which the bound items show.
void Load() {
  const KeState& s = State_KeTypes;
  v.tune = State_KeClamp.tune;
  v.clamp = State_KeClamp.clamp;
  // Only a value of exactly 1 counts as voltage clamp; any other value shows current clamp.
  // Because cc is always the negation of vc, exactly one of the two switches shows on.
  v.vc = s.VoltageClamp == 1;
  v.cc = !v.vc;
  v.enableVcel = s.VcelEnabled;
  v.currFilter = s.IcelFilter;
  v.stimFilter = s.StimFilter;
  v.clampCtrlMode = s.ClampCtrlMode;
  v.compCtrlMode = s.CompCtrlMode;
  v.compSource = s.CompSource;
  v.vcSource = s.VcSource;
  v.mux = s.MuxChannel;
  v.testStim = s.TestStimMode;
  v.vpel = s.VpelOffset;
  v.vcel = s.VcelOffset;
  v.vcomp = s.VcompOffset;
  v.clampCtrlGain = s.ClampCtrlGain;
  v.clampCtrlTau = s.ClampCtrlTau;
  v.compCtrlGain = s.CompCtrlGain;
  v.compCtrlTau = s.CompCtrlTau;
  v.compScale = s.CompScale;
  v.compScaleOffset = s.CompScaleOffset;
  v.rpel = s.Rpel;
  v.rcel = s.Rcel;
  v.rcomp = s.Rcomp;
}

// A panel change goes to the hardware at once and the window shows what it
// realised.
void Sent() {
  Flush_KePanel();
  ShowClampState_KeloDialog();
}

bool InterfaceOpen() { return Status_JVT() == InterfaceState::Open; }

// A monitor offset zeroed in save mode; without the interface the offset
// only counts as zeroed.
void ZeroOffset(bool (*zero)(StrVar), bool& ready) {
  bool previous = false;
  // Nothing happens when save mode cannot be entered. Otherwise the previous mode comes back
  // afterwards, whatever the zeroing returned.
  if (!SwitchToSaveMode_KeClamp(previous)) return;
  if (InterfaceOpen()) {
    char text[256] = {};
    // The zeroing writes its message into text; the size passed leaves room for the final zero. A
    // failure shows that message in an alert.
    if (!zero(StrVar(text, sizeof text - 1))) OK_Alert(StrRef::FromC(text));
  } else {
    ready = true;
  }
  RevertFromSaveMode_KeClamp(previous);
  ShowClampState_KeloDialog();
}

void TrackingOff() {
  Run_KeMonitor& m = State_KeMonitor;
  // Stops all three resistance trackers at once.
  m.trackRpel = m.trackRcel = m.trackRcomp = false;
}

// "Clear": every monitor offset back to 0 and no longer zeroed, the
// resistances no longer measured.
void ResetAllOffsets() {
  bool previous = false;
  if (!SwitchToSaveMode_KeClamp(previous)) return;
  SetVpelOffset_KePanel(0);
  SetVcelOffset_KePanel(0);
  SetVcompOffset_KePanel(0);
  SetIcelOffset_KePanel(0);
  SetIcompOffset_KePanel(0);
  // The ready flags are cleared too, so none of the five offsets counts as zeroed.
  ResetReadyFlags_KePanel();
  TrackingOff();
  // The five zero offsets are sent while still in save mode, before the previous mode returns.
  Flush_KePanel();
  RevertFromSaveMode_KeClamp(previous);
  ShowClampState_KeloDialog();
}

// "Reset": the amplifier started again (the panel's defaults when that
// fails or there is no hardware), in tune mode.
void KeloReset() {
  // Tracking is switched off in every branch, before the restart is tried.
  TrackingOff();
  if (InterfaceOpen()) {
    char text[256] = {};
    // InitDevice_KeInit reports into text. Any result other than Ok shows that text and falls back
    // to the panel's defaults.
    if (InitDevice_KeInit(true, true, StrVar(text, sizeof text - 1)) != KeInitResult::Ok) {
      OK_Alert(StrRef::FromC(text));
      Reset_KePanel();
    }
  } else {
    Reset_KePanel();
  }
  // Tune mode follows in every branch, including after a failed restart.
  SetTuneMode_KeClamp();
  ShowClampState_KeloDialog();
}

// A tracking box switched on measures at once; the monitor loop repeats it.
void Track(bool on, void (*measure)()) {
  if (on) measure();
  ShowClampState_KeloDialog();
}

// A null value leaves the item's value type as the layout set it; the plain buttons bind this way.
void Bind(int32_t item, void* value, VT type, Proc_ModDialog action) {
  if (!Exists(item)) return;
  FillProcField_ModDialogUt(D, item, value, action, nullptr);
  if (value != nullptr) D.Items[item]->ValueType = type;
}

// Gives an existing item a menu list with these entries in this order. The position chosen is the
// byte index that FillIconProcs_KeloDialog binds.
void List(int32_t item, std::initializer_list<const char*> entries) {
  if (!Exists(item)) return;
  CreateMenuList_ModDialogUt(D, item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D, item, StrRef::FromC(e));
}

// Makes an existing item a drag field. It sets the unit text, value type, width, digits, step,
// limits and display factor, and makes dragging relative unless told otherwise.
void Field(int32_t item, const char* unit, VT type, int32_t width, int32_t digits, double step, double min, double max,
           double factor, bool relative = true) {
  if (Exists(item)) FillDragField_ModDialogUt(D, item, StrRef::FromC(unit), 0, type, width, digits, step, min, max,
                                              factor, relative, 0);
}

}  // namespace

// Shifts each wanted row by its pane's offset: Monitor rows by monitorPos, Tuning rows by
// tuningPos − 120, Side rows not at all, and BelowVC rows by the bottom edge "VCMode" got when it
// was placed. Example: with tuningPos 150, "TuneMode" gets bottom 305 + 30 = 335. The third
// argument is not used.
void FillKeloIcons_KeloDialog(int32_t monitorPos, int32_t tuningPos, int32_t) {
  // The audited mode takes the service items away even when an earlier
  // build showed them: their register pokes bypass the audit.
  ShowDebugItems_KeloDialog =
      !State_StimBase.glp && (WriteAllDialogs_ModDialog || Exists_TellTaleFile(StrRef("KeloBoard.On")));
  showSound = ShowSound_SetupProcs();
  // Stays 0 until "VCMode" is placed. That row is Always and comes before every BelowVC row in
  // kRows, so those rows always see its edge.
  int32_t vcBottom = 0;
  for (const Row& r : kRows) {
    if (!Wanted(r.shown)) continue;
    switch (r.pane) {
      case Pane::Monitor: itemYOffset = monitorPos; break;
      case Pane::Tuning: itemYOffset = tuningPos - 120; break;
      case Pane::Side: itemYOffset = 0; break;
      case Pane::BelowVC: itemYOffset = vcBottom; break;
    }
    Define(r, r.bottom + itemYOffset);
    // Item 59 is read without Exists because its row was just defined.
    if (r.item == 59) vcBottom = D.Items[59]->Rect.bottom;
  }
  // The window-switch list goes 21 past VCMode's bottom edge, or 191 past it when the service
  // rows, which reach 170 past it, are placed.
  const int32_t windowSwitch = vcBottom + (ShowDebugItems_KeloDialog ? 191 : 21);
  Define({ampl::kWindowSwitch, K::List, "WindowSwitch", "", true, -367, 0, 150, 16, 10, Pane::Side, Shown::Always},
         windowSwitch);
  if (showSound && Exists(ampl::kSoundH)) {
    auto& frame = D.Items[ampl::kSoundH]->Rect;
    // With the sound rows placed, the sound frame's bottom edge moves 19 further to take them in.
    frame.bottom += 19;
  }
  FillProtocolItems_ZavarAvudI3(374, 40);
  // The monitor readouts show the Kelo40's currents in microamperes with
  // their unit: condensed and plain, they fit their fields at their size.
  for (int32_t item : {ampl::kIpip1, ampl::kVmon1, ampl::kRmemb1}) {
    // The style is set outright here, so any earlier style on these readouts is dropped. The
    // resistance fields below keep their style and only add condensing.
    if (Exists(item)) D.Items[item]->Style = kCondense_Font;
  }
  for (int32_t item : {65, 71, 89}) {
    if (Exists(item)) D.Items[item]->Style |= kCondense_Font;
  }
  // The monitor pane ends at the resistance caption's bottom. The tuning pane's height and the
  // zoom height both take the Kelo's maximum: 574 with the compensation controller, 434 without.
  YposMonitor_RuvadE5Vavu = D.Items[ampl::kRmembH]->Rect.bottom;
  YposTuning_RuvadE5Vavu = ZoomHeight_RuvadE5Vavu = MaxHeight_KeloDialog();
  WidthTuning_RuvadE5Vavu = 214;
}

void CreateMenuLists_KeloDialog() {
  if (Exists(ampl::kGain)) {
    CreateMenuList_ModDialogUt(D, ampl::kGain, StrRef::FromC(" V/\xB5" "A"));
    // Each of the ten entries is the panel's gain factor × the cell shunt resistance × 1e-6.
    // Shunts of 95000 or more show one decimal, smaller ones three. Example: factor 1 with a
    // 100000 shunt gives 0.1, printed as "    0.1" in seven places.
    const int32_t decimals = CelShuntResistor_KeScale >= 95000 ? 1 : 3;
    for (int32_t i = 0; i < 10; ++i) {
      double factor = 0;
      int32_t units = 0;
      IcelGainToUnits_KePanel(i, factor, units);
      char text[32];
      std::snprintf(text, sizeof text, "%7.*f", decimals, factor * CelShuntResistor_KeScale * 1e-6);
      AddListItem_ModDialogUt(D, ampl::kGain, StrRef::FromC(text));
    }
  }
  // The position chosen is what SetIcelFilter_KePanel receives, so the entries must stay in the
  // order of the panel's filter indices; the same holds for every list below.
  List(192, {"1 Hz", "2 Hz", "3 Hz", "5 Hz", "7 Hz", "10 Hz", "20 Hz", "30 Hz", "50 Hz", "70 Hz", "100 Hz", "200 Hz",
             "300 Hz", "500 Hz", "700 Hz", "1.0 kHz", "2.0 kHz", "3.0 kHz", "5.0 kHz", "7.0 kHz", "10 kHz", "20 kHz"});
  List(135, {"Off", "50 \xB5s", "70 \xB5s", "100 \xB5s", "150 \xB5s", "200 \xB5s", "300 \xB5s", "500 \xB5s",
             "700 \xB5s", "1 ms", "3 ms"});
  List(76, {"P", "PI"});
  List(99, {"Off", "P", "PI"});
  // Service layouts add the two test modes after the normal entries, so the positions of the
  // normal modes stay the same.
  if (ShowDebugItems_KeloDialog) {
    for (int32_t item : {76, 99}) {
      AddListItem_ModDialogUt(D, item, "P test");
      AddListItem_ModDialogUt(D, item, "PI test");
    }
  }
  List(97, {"TEST_STIM", "I-cel"});
  List(92, {"Monitor V-cel", "Monitor V-comp"});
  List(111, {"Off", "Vmon", "Vcel/comp", "Rpel", "Rcel", "Rcomp"});
  List(114, {"Mux: SETP", "Mux: VPEL", "Mux: ICEL", "Mux: OS_VPEL", "Mux: OS_ICEL", "Mux: OS_VCEL",
             "Mux: ERR_CTRL_A", "Mux: CTRL_A", "Mux: FILTER_SECT1", "Mux: IM_FILTER", "Mux: ICOMP", "Mux: OS_ICOMP",
             "Mux: OS_VCOMP", "Mux: ERR_CTRL_B", "Mux: CTRL_B", "Mux: TEST_STIM"});
  List(115, {"TestStim: Ext_Int", "TestStim: Int_Ext", "TestStim: Int_Int", "TestStim: Ext_Ext",
             "TestStim: Ground_Int", "TestStim: Ground_Ext"});
}

void FillDragFields_KeloDialog() {
  // The offsets are shown ×1000 with one decimal, so the 0.0001 step is shown as 0.1; the limits
  // are ±0.512.
  for (int32_t item : {67, 73, 91, 81, 98, 96}) Field(item, "mV", VT::Double, 9, 1, 0.0001, -0.512, 0.512, 1000);
  // Shown ×1e6 with no decimals, so the 1e-6 step is shown as 1.
  Field(116, " \xB5s", VT::Double, 9, 0, 1e-6, -10, 10, 1e6);
  Field(118, " ", VT::Double, 9, 3, 0.001, -100000, 100000, 1);
  for (int32_t item : {120, 122}) Field(item, " ", VT::Double, 9, 3, 0.001, -10, 10, 1);
  // Shown ×1000 with one decimal, so the 0.0001 step is shown as 0.1.
  for (int32_t item : {121, 123}) Field(item, " ms", VT::Double, 9, 1, 0.0001, 0, 999, 1000);
  Field(77, "", VT::Double, 9, 1, 0.1, ClampCtrlMinGain_KeScale, 256, 1);
  // The controller taus are shown ×1e6 with no decimals, so the 0.00004 step is shown as 40.
  for (int32_t item : {79, 101}) Field(item, " \xB5s", VT::Double, 9, 0, 0.00004, 0, 0.01, 1e6);
  Field(95, "", VT::Double, 9, 3, 0.005, 0.1, 1000, 1);
  Field(100, "", VT::Double, 9, 1, 0.1, CompCtrlMinGain_KeScale, 255, 1);
  // The register address and value are 16-bit integers stepped by 1: the address from 0 to 47, the
  // value from 0 to 4095.
  Field(84, "", VT::Int16, 5, 0, 1, 0, 47, 1);
  Field(86, "", VT::Int16, 5, 0, 1, 0, 4095, 1);
  // The resistance readouts show six decimals and are limited only by the largest float.
  for (int32_t item : {65, 71, 89}) Field(item, " \xBD", VT::Double, 6, 6, 1, -3.4028234663852886e38,
                                          3.4028234663852886e38, 1);
}

// Groups by number range: the HV lamp alone in group 1, items 59 to 110 in 2, items 114 to 123 in
// 4. Every number in these ranges is written without Exists, so the item array must hold them all.
void DefineItemGroups_KeloDialog() {
  auto group = [](int32_t first, int32_t last, int16_t g) {
    for (int32_t i = first; i <= last; ++i) D.Items[i]->Group = g;
  };
  group(58, 58, 1);
  group(59, 110, 2);
  group(114, 123, 4);
}

void SetCustomColors_KeloDialog() {
  // The HV lamp lights red on black; the V-cel enable lights red on the setup's background colour.
  constexpr RGBColor kRed{0xFFFF, 0, 0};
  if (Exists(58)) {
    D.Items[58]->HiliteColor = kRed;
    D.Items[58]->BackColor = RGBColor{0, 0, 0};
  }
  if (Exists(75)) {
    const RGBColor_Setup& back = Settings_Setup.BackRGB;
    D.Items[75]->HiliteColor = kRed;
    D.Items[75]->BackColor = RGBColor{back.red, back.green, back.blue};
  }
}

void FillIconProcs_KeloDialog() {
  // v is loaded first, so the bound items show the driver's state before any draw.
  Load();
  Bind(61, &v.tune, VT::Boolean, [] {
    SetTuneMode_KeClamp();
    ShowClampState_KeloDialog();
  });
  Bind(62, &v.clamp, VT::Boolean, [] {
    SetClampMode_KeClamp();
    ShowClampState_KeloDialog();
  });
  Bind(63, &v.off, VT::Boolean, [] {
    SetClampOff_KeClamp();
    ShowClampState_KeloDialog();
  });
  // The two switches stay exclusive through the reload: after either is chosen, Load sets both
  // from VoltageClamp.
  Bind(59, &v.vc, VT::Boolean, [] { SetRecMode_KeloDialog(false); });
  Bind(60, &v.cc, VT::Boolean, [] { SetRecMode_KeloDialog(true); });
  // HighVoltage is shown straight from the driver state and has no procedure, so the lamp only
  // shows the state.
  Bind(58, &State_KeTypes.HighVoltage, VT::Boolean, nullptr);
  Bind(75, &v.enableVcel, VT::Boolean, [] {
    EnableVcel_KePanel();
    Sent();
  });
  // Each panel item sends the value held in v for it. Sent then reloads v from State_KeTypes, so
  // the item shows what the driver recorded.
  Bind(192, &v.currFilter, VT::Byte, [] {
    SetIcelFilter_KePanel(v.currFilter);
    Sent();
  });
  Bind(135, &v.stimFilter, VT::Byte, [] {
    SetStimFilter_KePanel(v.stimFilter);
    Sent();
  });
  Bind(76, &v.clampCtrlMode, VT::Byte, [] {
    SetClampCtrlMode_KePanel(v.clampCtrlMode);
    Sent();
  });
  Bind(99, &v.compCtrlMode, VT::Byte, [] {
    SetCompCtrlMode_KePanel(v.compCtrlMode);
    Sent();
  });
  Bind(97, &v.compSource, VT::Byte, [] {
    SetCompSource_KePanel(v.compSource);
    Sent();
  });
  Bind(92, &v.vcSource, VT::Byte, [] {
    SetVCSource_KePanel(v.vcSource);
    Sent();
  });
  Bind(114, &v.mux, VT::Byte, [] {
    SetMuxChannel_KePanel(v.mux);
    Sent();
  });
  Bind(115, &v.testStim, VT::Byte, [] {
    SetTestStimMode_KePanel(v.testStim);
    Sent();
  });
  Bind(67, &v.vpel, VT::Double, [] {
    SetVpelOffset_KePanel(v.vpel);
    Sent();
  });
  Bind(73, &v.vcel, VT::Double, [] {
    SetVcelOffset_KePanel(v.vcel);
    Sent();
  });
  Bind(91, &v.vcomp, VT::Double, [] {
    SetVcompOffset_KePanel(v.vcomp);
    Sent();
  });
  Bind(77, &v.clampCtrlGain, VT::Double, [] {
    SetClampCtrlGain_KePanel(v.clampCtrlGain);
    Sent();
  });
  Bind(79, &v.clampCtrlTau, VT::Double, [] {
    SetClampCtrlTau_KePanel(v.clampCtrlTau);
    Sent();
  });
  Bind(100, &v.compCtrlGain, VT::Double, [] {
    SetCompCtrlGain_KePanel(v.compCtrlGain);
    Sent();
  });
  Bind(101, &v.compCtrlTau, VT::Double, [] {
    SetCompCtrlTau_KePanel(v.compCtrlTau);
    Sent();
  });
  Bind(95, &v.compScale, VT::Double, [] {
    SetCompScale_KePanel(v.compScale);
    Sent();
  });
  Bind(96, &v.compScaleOffset, VT::Double, [] {
    SetCompScaleOffset_KePanel(v.compScaleOffset);
    Sent();
  });
  // The measure buttons hold no value. Their results reach the resistance fields only through the
  // reload in ShowClampState_KeloDialog.
  Bind(64, nullptr, VT::Double, [] {
    MeasureRpel_KeClamp();
    ShowClampState_KeloDialog();
  });
  Bind(70, nullptr, VT::Double, [] {
    MeasureRcel_KeClamp();
    ShowClampState_KeloDialog();
  });
  Bind(88, nullptr, VT::Double, [] {
    MeasureRcomp_KeClamp();
    ShowClampState_KeloDialog();
  });
  // The resistance fields have no procedure; only Load writes their values.
  for (auto [item, value] : {std::pair{65, &v.rpel}, {71, &v.rcel}, {89, &v.rcomp}}) Bind(item, value, VT::Double, nullptr);
  // The debug-write flag is bound straight to the driver's own variable.
  Bind(272, &DebugWrite_KeSet, VT::Boolean, nullptr);
  // The leak template's shift and scale are the compensation's own.
  Bind(116, &State_KeHardLeak.shiftFactor, VT::Double, nullptr);
  Bind(118, &State_KeHardLeak.leakFactor, VT::Double, nullptr);
  Bind(120, &tcAmp1, VT::Double, nullptr);
  Bind(121, &tcTau1, VT::Double, nullptr);
  Bind(122, &tcAmp2, VT::Double, nullptr);
  Bind(123, &tcTau2, VT::Double, nullptr);
  // Each zero button pairs a measuring routine with the ready flag that is set when no interface
  // is open.
  Bind(68, nullptr, VT::Double, [] { ZeroOffset(ZeroVpelOffset_KeMeasure, State_KeTypes.VpelOffsetReady); });
  Bind(74, nullptr, VT::Double, [] { ZeroOffset(ZeroVcelOffset_KeMeasure, State_KeTypes.VcelOffsetReady); });
  Bind(93, nullptr, VT::Double, [] { ZeroOffset(ZeroVcompOffset_KeMeasure, State_KeTypes.VcompOffsetReady); });
  Bind(110, nullptr, VT::Double, ResetAllOffsets);
  Bind(113, nullptr, VT::Double, KeloReset);
  // The tracking boxes write the monitor's flags directly; Track then measures once if the box was
  // switched on.
  Bind(66, &State_KeMonitor.trackRpel, VT::Boolean, [] { Track(State_KeMonitor.trackRpel, MeasureRpel_KeClamp); });
  Bind(72, &State_KeMonitor.trackRcel, VT::Boolean, [] { Track(State_KeMonitor.trackRcel, MeasureRcel_KeClamp); });
  Bind(90, &State_KeMonitor.trackRcomp, VT::Boolean,
       [] { Track(State_KeMonitor.trackRcomp, MeasureRcomp_KeClamp); });
  // Controls whose procedures are not here yet are shown dimmed: a click
  // that does nothing would look like one that worked.
  Bind(84, &registerAddress, VT::Int16, [] {
    // Choosing an address shows that address's stored switch state. The address is clamped into
    // the table only for this lookup; the field keeps the value as typed.
    registerValue = static_cast<int16_t>(SwitchState_KeSet[static_cast<size_t>(std::clamp<int16_t>(
        registerAddress, 0, kAddresses_KeSet - 1))]);
    ShowClampState_KeloDialog();
  });
  Bind(86, &registerValue, VT::Int16, [] {
    // After a successful send, the board cache is flushed and the field shows the table's value
    // for that address. On failure the typed value stays.
    if (SendRegister_KeSet(registerAddress, registerValue)) {
      FlushCache_VexaBoards();
      registerValue = static_cast<int16_t>(SwitchState_KeSet[static_cast<size_t>(registerAddress)]);
    }
    ShowClampState_KeloDialog();
  });
  // The V-comp enable button and the sound list are always dimmed.
  for (int32_t item : {94, 111})
    if (Exists(item)) D.Items[item]->Enabled = false;
  const bool comp = Comp();
  // Items 88 to 108 cover every Comp row except the V-monitor caption 145, which is set next;
  // without the controller they are all hidden.
  for (int32_t item = 88; item <= 108; ++item)
    if (Exists(item)) D.Items[item]->Visible = comp;
  if (Exists(145)) D.Items[145]->Visible = comp;
  // The result is ignored; Show_KeloAlert tries to build the alert again when it is needed.
  SetupDialog_KeloAlert();
}

void SetRecMode_KeloDialog(bool currentClamp) {
  SetRecMode_KeClamp(currentClamp);
  ShowClampState_KeloDialog();
}

void ShowClampState_KeloDialog() {
  // Nothing is refreshed until the window is open and holds the Kelo layout (item 61).
  if (!Open_RozudO5Zida() || !Exists(61)) return;
  Load();
  UpdateValues_ModDialog(&D);
}

// The window's height with the compensation rows and without them.
int32_t MaxHeight_KeloDialog() { return Comp() ? 574 : 434; }
int32_t MaxWidth_KeloDialog() { return 373; }

bool IsStateRec_KeloDialog(const uint8_t* block) { return Is_Ke_State_KeStateFile(block); }

void FileToState_KeloDialog(const uint8_t* block, AmplifierStateBlock& state, bool swapped) {
  KeState record;
  FileToState_KeStateFile(block, record, swapped);
  // The block is zeroed first, so any bytes that StateToFile_KeStateFile does not write stay 0.
  std::memset(state.bytes, 0, sizeof state.bytes);
  StateToFile_KeStateFile(record, state.bytes);
}

bool StateToFile_KeloDialog(const AmplifierStateBlock& state, uint8_t* block) {
  KeState record;
  // The stored block is read with no byte swap and written out into the file block; the result is
  // always TRUE.
  FileToState_KeStateFile(state.bytes, record, false);
  StateToFile_KeStateFile(record, block);
  return true;
}
