/*
 * Builds and lays out the amplifier window held in the shared dialog record `D`. Initialize picks
 * a size from the stored settings or the Show All size, fills the items through the Kelo40,
 * Ymp5-style or older layout, then sets groups, draw procs, value procs and colours, and shows the
 * window if the settings ask for it. SetWindow switches between the monitor, tuning and Show All
 * panes by resizing the window and storing the mode, and UpdateWindowPane replays the stored mode.
 * Shutdown clears the built flags, closes the dialog and resets the record through InitModule, so
 * Initialize can build it again.
 */
#include "amplwin/RozudO5Zida.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplifier/StimSeal.h"
#include "amplifier/YmpInit.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/KeloDialog.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/Ymp400Debug.h"
#include "amplwin/Ymp5Debug.h"
#include "amplwin/ZavarAvudI3.h"
#include "amplwin/ZavezEvizA5.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/RunState.h"
#include "y5/Y5Types.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>

namespace {

using namespace ampl;

// Every function here reads and writes the window through this alias.
DialogRecord& D = Dialog_Ymp5Base;

constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr RGBColor kBlack{0, 0, 0};

// Guards the optional items: it is false while no item table exists and for items whose kind is
// unknown in the current layout.
bool Exists(int32_t item) { return D.Items != nullptr && D.Items[item]->Kind != ItemKind::NotKnown; }
// The board count is clamped to 1..8, so a setting of 0 gives one board and a setting of 12 gives
// eight.
int32_t Boards() { return std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 8); }

// The view tabs' values.
bool tabs[3] = {false, false, true};

bool Kelo() { return Kind_Amplifier() == AmplifierKind::Kelo40; }

// The Ymp5n and the Kelo40 share the Ymp5 layout path, which includes the monitor multiplexer that
// Initialize relies on.
bool Ymp5Layout() {
  const AmplifierKind kind = Kind_Amplifier();
  return kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Kelo40;
}

// Stores the Show All size by amplifier kind. Kelo40 and Ymp400 set both dimensions themselves,
// other non-Ymp5 kinds get height 308, and the Ymp5n height is built from 519.
void ShowAllSize() {
  const SettingsRecord& s = Settings_Setup;
  ZoomWidth_RuvadE5Vavu = 374 + DebugWidth_Ymp5Debug();
  if (Kelo()) {
    ZoomWidth_RuvadE5Vavu = MaxWidth_KeloDialog();
    ZoomHeight_RuvadE5Vavu = MaxHeight_KeloDialog();
    return;
  }
  if (Kind_Amplifier() == AmplifierKind::Ymp400) {
    ZoomWidth_RuvadE5Vavu = WindowWidth_Ymp400Debug(SoftPanel_RozudO5Zida(), 374);
    ZoomHeight_RuvadE5Vavu = s.HideCompItems && !SoftPanel_RozudO5Zida() ? 312 : 438;
    return;
  }
  if (!Ymp5Layout()) {
    ZoomHeight_RuvadE5Vavu = 308;
    return;
  }
  // Example: a rack of 3 boards gives 519 + 37*2 + 17 = 610; with ShowCSlow2 off that becomes 593,
  // and with HideCompItems on it becomes 426.
  int32_t h = 519;
  if (Rack_ZavezEvizA5()) h += 37 * (s.AmplBoards - 1) + 17;
  if (State_Y5Types.HasBathSense && s.Elec3Mode) h += 18;
  if (!s.ShowCSlow2) {
    h -= 17;
  } else if (s.ShowCapTrack) {
    h += 19;
  }
  if (s.HideCompItems) {
    h -= 167;
  } else if (HasRefGainTrim_Y5Panel()) {
    h -= 40;
  }
  ZoomHeight_RuvadE5Vavu = h;
}

// This is the fill proc handed to Initialize_ModDialog. The Kelo40 items get monitor shift 17 and
// the tuning shift returned by the shared fill; the command keys, setup fields, units and colours
// follow for every kind.
void FillDialog_28() {
  if (Kelo()) {
    FillKeloIcons_KeloDialog(17, FillKeloShared_ZavezEvizA5(), 0);
  } else if (Ymp5Layout()) {
    FillY5Dialog_ZavezEvizA5();
    FillY5DragFields_RozudO5Zida();
  } else {
    FillY3Dialog_ZavezEvizA5();
  }
  FillCommandKeyItems_ZavarAvudI3();
  FillSetupDragFields_RozudO5Zida();
  SetAmplUnits_AmplProcs();
  FillDialogColors_RozudO5Zida(true);
}

// The order of these calls matters, because a later range overrides an earlier one. Items 5–321
// first get group 3, so item 60 ends in group 2 and item 200 stays in group 3.
void DefineItemGroups_30() {
  auto group = [](int32_t first, int32_t last, int16_t g) {
    for (int32_t i = first; i <= last; ++i) D.Items[i]->Group = g;
  };
  group(1, 4, 0);
  group(kWindowSwitch, kWindowSwitch, 0);
  group(5, 321, 3);
  group(5, 57, 1);
  group(138, 143, 1);
  group(238, 243, 1);
  group(144, 193, 2);
  group(124, 127, 2);
  group(272, 321, 4);
  group(58, 58, 1);
  group(59, 110, 2);
  group(114, 123, 4);
}

// When the test channel is the current input, TestTrace 0, 1 and 2+ give "current", "voltage" and
// "show both". Otherwise the trace is named from the test ADC list entry.
void FrameZuzevTraceButton_14(int32_t item) {
  const SettingsRecord& s = Settings_Setup;
  std::string text;
  if (State_StimSeal.channel == s.CurrentIn) {
    text = s.TestTrace == 0 ? "current" : s.TestTrace == 1 ? "voltage" : "show both";
  } else {
    char entry[80] = {};
    if (Exists(kTestAdc)) {
      const DialogItem& adc = *D.Items[kTestAdc];
      // The list value is read as one byte and the list text is fetched 1-based, so value 0 (or no
      // value reference) gives the first entry.
      const uint8_t index = adc.ValueRef != nullptr ? *static_cast<const uint8_t*>(adc.ValueRef) : 0;
      GetListText_ModDialogUt(D, kTestAdc, index + 1, entry);
    }
    text = s.TestTrace == 0 ? entry : s.TestTrace == 1 ? "voltage" : std::string(entry) + " + voltage";
  }
  Assign_Strings(D.Items[item]->Text, StrRef(text));
  DropShadow_ModDialogIcons(item);
}

// The button's value is set to true only for the active board, taking item minus kAmpl1 as the
// board index. The item eight places on is redrawn after the frame when its value is set.
void FrameAmplifierButton_15(int32_t item) {
  DialogItem& it = *D.Items[item];
  if (it.ValueRef != nullptr) *static_cast<bool*>(it.ValueRef) = item - kAmpl1 == State_Y5Types.ActiveBoard;
  FrameButton_ModDialogIcons(item);
  const int32_t clip = item + 8;
  if (Exists(clip) && D.Items[clip]->ValueRef != nullptr && *static_cast<bool*>(D.Items[clip]->ValueRef))
    UpdateItem_ModDialog(&D, clip);
}

// Each time the auto button is framed, its error icon is redrawn too.
void FrameAutoCFastButton_12(int32_t item) {
  FrameButton_ModDialogIcons(item);
  if (Exists(kCFastError)) ErrorIcon_ModDialogIcons(kCFastError);
}

void FrameAutoCSlowButton_13(int32_t item) {
  FrameButton_ModDialogIcons(item);
  if (Exists(kCSlowError)) ErrorIcon_ModDialogIcons(kCSlowError);
}

// A switch that only shows what the amplifier's front panel set keeps its
// label, lit by its value like the switch it stands for, in a frame.
void FrameShownSwitch_17(int32_t item) {
  TextOnly_ModDialogIcons(item);
  SimpleFrame_ModDialogIcons(item);
}

// Draw procs are set only on items that exist. Non-Ymp5 layouts draw the front-panel switches as
// shown values. Only the Ymp5n gets the auto-compensation buttons and the per-board amplifier and
// clipping procs, so the Kelo40 returns at the kind check.
void SetFrameProcs_16() {
  auto set = [](int32_t item, ItemProc_ModDialog proc) {
    if (Exists(item)) D.Items[item]->DrawProc = proc;
  };
  set(kZuzevTrace, FrameZuzevTraceButton_14);
  set(kDragFrame, SimpleFrame_ModDialogIcons);
  if (!Ymp5Layout()) {
    for (int32_t item : {kCCSpeed, kSearchMode})
      if (Exists(item) && D.Items[item]->Kind == ItemKind::FramedBool) set(item, FrameShownSwitch_17);
    set(kClipping1, TextOnly_ModDialogIcons);
  }
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return;
  set(kCFastError, ErrorIcon_ModDialogIcons);
  set(kCSlowError, ErrorIcon_ModDialogIcons);
  set(kAutoCFast, FrameAutoCFastButton_12);
  set(kAutoCSlow, FrameAutoCSlowButton_13);
  for (int32_t b = 0; b < Boards(); ++b) {
    set(kAmpl1 + b, FrameAmplifierButton_15);
    set(kClipping1 + b, TextOnly_ModDialogIcons);
  }
}

// With every flag false, SetWindow stores mode 0, sets the Show All tab value and neither resizes
// nor redraws.
void ResizeProc_19(int32_t) { SetWindow_RozudO5Zida(false, false, false, false); }

// Closing the window only hides it; the record and its items stay built.
bool Hide(int32_t) {
  Hide_ModDialog(&D);
  return true;
}

void PrepareUpdate() { Refresh_AmplWinProcs(); }

}  // namespace

bool Open_RozudO5Zida() { return D.Open && D.Items != nullptr; }

// A soft panel is a Ymp400 running without its interface.
bool SoftPanel_RozudO5Zida() { return Kind_Amplifier() == AmplifierKind::Ymp400 && State_StimBase.noInterface; }

void Redraw_RozudO5Zida(int32_t item) {
  if (Open_RozudO5Zida() && Exists(item)) UpdateItem_ModDialog(&D, item);
}

// Empties the record and the item vector. Shutdown calls this too, which leaves the module ready
// for another Initialize.
void InitModule_RozudO5Zida() {
  ClearRecord_ModDialogUt(D);
  std::fill(std::begin(ItemVector_RuvadE5Vavu), std::end(ItemVector_RuvadE5Vavu), nullptr);
  InitModule_Ymp5Debug();
  InitModule_Ymp400Debug();
}

bool Initialize_RozudO5Zida() {
  // An already open window is kept as it is, not rebuilt.
  if (D.Open) return true;
  SettingsRecord& s = Settings_Setup;
  char title[41] = {};
  SetAmplifierName_YmpInit(title);
  Initialize_Ymp5Debug();
  Initialize_Ymp400Debug();
  ShowAllSize();
  int32_t width = ZoomWidth_RuvadE5Vavu, height = ZoomHeight_RuvadE5Vavu;
  // A stored size of 0 or less (a damaged or hand-edited configuration)
  // would give a window that cannot be seen or grabbed: the Show All size
  // stands in for it.
  if (!s.NeverStored && s.ActiveAmpl == s.OldAmpl && !DifferentAmplifier_AmplInit()) {
    if (s.AmplWidth > 0) width = s.AmplWidth;
    if (s.AmplHeight > 0) height = s.AmplHeight;
  }
  if (!InitializeRecord_ModDialogUt(D, ItemVector_RuvadE5Vavu, true, true, title, "Amplifier", s.DialogFont,
                                    s.DialogFontSize, kItems_RuvadE5Vavu, s.AmplLeft, s.AmplTop + height, width,
                                    height, kVersion_RuvadE5Vavu)) {
    Beep_Alert();
    OK_Alert("Amplifier Dialog could not be initialized!");
    // Done is set on each failure path before returning false.
    D.Done = true;
    return false;
  }
  if (!Initialize_ModDialog(D, 0, FillDialog_28, CreateMenuLists_RozudO5Zida, true, true, false, false, false, "Y")) {
    Beep_Alert();
    OK_Alert("Amplifier Dialog could not be opened!");
    D.Done = true;
    return false;
  }
  // Groups are defined after the fill; the Kelo40 calls come after the common ones, so they can
  // override them.
  DefineItemGroups_30();
  if (Kelo()) {
    FillDragFields_KeloDialog();
    DefineItemGroups_KeloDialog();
    SetCustomColors_KeloDialog();
  }
  UpdateWindowPane_RozudO5Zida();
  // The zoom limit comes from the Show All size computed above.
  SetMaxZoom_ModDialogUt(&D, s.AmplLeft, s.AmplTop, ZoomWidth_RuvadE5Vavu, ZoomHeight_RuvadE5Vavu, false, false);
  // The other amplifiers have no monitor multiplexer: the window starts on
  // the current input.
  if (!Ymp5Layout()) {
    BoardState_Y5Base.ShownAdc = s.CurrentIn;
    BoardState_Y5Base.VCShownAdc = s.CurrentIn;
    BoardState_Y5Base.CCShownAdc = s.CurrentIn;
  }
  BoardState_Y5Base.SecondShownAdc = BoardState_Y5Base.ShownAdc;
  Ymp5Enabled_RuvadE5Vavu = Ymp5Layout();
  SetFrameProcs_16();
  FillGainProcs_AmplProcs();
  FillCommonProcs_AmplProcs();
  FillSetupProcs_AmplProcs();
  if (Kelo()) FillIconProcs_KeloDialog();
  // The three view tabs are bound to `tabs`, which SetWindow keeps current.
  for (int32_t i = 0; i < 3; ++i) {
    if (!Exists(kMonitor + i)) continue;
    D.Items[kMonitor + i]->ValueRef = &tabs[i];
    D.Items[kMonitor + i]->ValueType = ItemValueType::Boolean;
  }
  UpdateY5Menus_RozudO5Zida();
  Window_AmplProcs.built = true;
  // The holding-potential range is symmetric about zero, from minus to plus MaxHolding; the
  // holding current range is ±1.
  Window_AmplProcs.vHoldMin = -MaxHolding_RozudO5Zida();
  Window_AmplProcs.vHoldMax = MaxHolding_RozudO5Zida();
  Window_AmplProcs.iHoldMin = -1;
  Window_AmplProcs.iHoldMax = 1;
  SetProcs_ModDialog(D, CheckItem_AmplWinProcs, ResizeProc_19, nullptr, nullptr, nullptr, nullptr, nullptr,
                     PrepareUpdate, Hide, BroadcastCall_AmplProcs, StopTestZuzev_AmplProcs);
  // The oscilloscope starts on the multiplexer's shown ADC in the Ymp5 layout, otherwise on the
  // test channel.
  DoSetOsciChannel_AmplProcs(Ymp5Layout() ? BoardState_Y5Base.ShownAdc : State_StimSeal.channel, false);
  UpdateTestScaling_AmplWinProcs();
  ConfigureMode_AmplProcs();
  if (s.AmplShow) {
    Show_ModDialog(&D);
    Update_ModDialog(&D);
  }
  return true;
}

void Shutdown_RozudO5Zida() {
  // The built flags are cleared before the dialog is shut down.
  Window_AmplProcs.built = false;
  GainItem_AmplGain.built = false;
  if (D.Items != nullptr) Shutdown_ModDialog(D);
  InitModule_RozudO5Zida();
}

// Refreshes the values before showing, so the raised window draws current state.
bool ToFront_RozudO5Zida() {
  if (!Open_RozudO5Zida()) return false;
  Refresh_AmplWinProcs();
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Update_ModDialog(&D);
  return true;
}

// The first true flag wins, in the order monitor, tuning, Show All, and gives mode 1, 2 or 3; all
// false gives mode 0 and no resize. Every tab style is cleared first, so at most one tab is
// highlighted.
void SetWindow_RozudO5Zida(bool monitor, bool tuning, bool showAll, bool redraw) {
  if (D.Items == nullptr) return;
  for (int32_t item : {kMonitor, kTune, kShowAll}) D.Items[item]->Style = 0;
  int32_t width = 0, height = 0;
  uint8_t mode = 0;
  if (monitor) {
    D.Items[kMonitor]->Style = 1;
    mode = 1;
    width = WidthTuning_RuvadE5Vavu;
    height = YposMonitor_RuvadE5Vavu;
  } else if (tuning) {
    D.Items[kTune]->Style = 1;
    mode = 2;
    width = WidthTuning_RuvadE5Vavu;
    height = YposTuning_RuvadE5Vavu;
  } else if (showAll) {
    D.Items[kShowAll]->Style = 1;
    mode = 3;
    width = ZoomWidth_RuvadE5Vavu;
    height = ZoomHeight_RuvadE5Vavu;
  }
  Settings_Setup.AmplWindMode = mode;
  tabs[0] = monitor;
  tabs[1] = tuning;
  tabs[2] = showAll || (!monitor && !tuning);
  if (mode != 0 && D.Open) {
    int32_t top = 0, left = 0, h = 0, w = 0;
    // Only the current top and left are kept; the height and width read here are replaced by the
    // pane's size.
    GetWindowPos_ModDialog(&D, top, left, h, w);
    SetWindowPos_ModDialog(&D, top, left, height, width);
  }
  if (redraw && D.Open) Update_ModDialog(&D);
}

// Tuning is the pane used when nothing was ever stored. A stored mode 0 leaves the pane as it is.
void UpdateWindowPane_RozudO5Zida() {
  const uint8_t mode = Settings_Setup.AmplWindMode;
  if (Settings_Setup.NeverStored || mode == 2) {
    SetWindow_RozudO5Zida(false, true, false, false);
  } else if (mode == 1) {
    SetWindow_RozudO5Zida(true, false, false, false);
  } else if (mode == 3) {
    SetWindow_RozudO5Zida(false, false, true, false);
  }
}

// The default colours are applied first and then overridden item by item. Invert flags are
// computed after the overrides, and then Zap and the first clipping indicator are forced to dark
// text.
void FillDialogColors_RozudO5Zida(bool) {
  if (D.Items == nullptr) return;
  SetColors_DialogUt(&D, nullptr);
  auto on = [](int32_t item, RGBColor c) {
    if (Exists(item)) D.Items[item]->HiliteColor = c;
  };
  auto back = [](int32_t item, RGBColor c) {
    if (Exists(item)) D.Items[item]->BackColor = c;
  };
  for (int32_t item : {kCCSpeed, kSoundOn, kCapTrack, kSearchMode, kTrackGLeak}) on(item, kRed);
  back(kClipping1, kBlack);
  on(kClipping1, kRed);
  for (int32_t item : {kGainH, kIHoldH, kVHoldH, kLFVCVmembH}) back(item, kBlack);
  back(kZap, kRed);
  // Each error icon takes its auto button's background colour.
  if (Exists(kAutoCFast)) back(kCFastError, D.Items[kAutoCFast]->BackColor);
  if (Exists(kAutoCSlow)) back(kCSlowError, D.Items[kAutoCSlow]->BackColor);
  SetInvertFlags_DialogUt(&D);
  // Dark text on their dark grounds: the indicator's "Clip" stays unseen on
  // black until clipping turns it red, where its text turns light.
  for (int32_t item : {kZap, kClipping1})
    if (Exists(item)) D.Items[item]->DarkBack = false;
  if (Rack_ZavezEvizA5()) {
    for (int32_t b = 0; b < Boards(); ++b) on(kAmpl1 + b, kRed);
    FillClippingColors_RozudO5Zida();
  }
}

// Runs only in a rack whose second clipping indicator is enabled. The active board's indicator
// swaps the amplifier button's fill and highlight colours; the other boards keep the button's own
// colours.
void FillClippingColors_RozudO5Zida() {
  if (!Rack_ZavezEvizA5() || !Exists(kClipping2) || !D.Items[kClipping2]->Enabled) return;
  const DialogItem& board = *D.Items[kAmpl1];
  for (int32_t b = 0; b < Boards(); ++b) {
    DialogItem& it = *D.Items[kClipping1 + b];
    const bool active = b == State_Y5Types.ActiveBoard;
    it.BackColor = active ? board.HiliteColor : board.BackColor;
    it.HiliteColor = active ? board.BackColor : board.HiliteColor;
    // An indicator that is on draws its text light exactly when this flag is
    // off: dark on the active board's light fill, light on the others' red.
    it.DarkBack = active;
  }
}
