/*
 * Builds and runs the autofocus window from a table of placed items. Each item is bound either to
 * a value shown or to a focus setting, and three controls send the calibration commands. The
 * calibration steps only send a command and set flags in shown_. UpdateStatus_SECMAutoFocus runs
 * periodically: it queries the status, copies it into the window and, by the state's first
 * letters, reads SNR and AGC or the gain once each, or ends the poll. In demonstration mode each
 * query gets a fixed answer instead of asking the unit. The record D, shown_, sum_, error_ and the
 * switch flag are file-scope state, reset by InitModuleWindow_SECMAutoFocus.
 */
#include "echem/SECMAutoFocusWindow.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "echem/SECMAutoFocus.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMLink.h"
#include "echem/SECMMotorsWindow.h"
#include "echem/SECMSettings.h"
#include "echem/SECMWindowProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Item numbers run from 1 to 29 in this order. kItems equals the last one, and items has kItems +
// 1 slots, so every number indexes it directly.
enum : int32_t {
  kLogAmpCal = 1,
  kDither,
  kSetGain,
  kStep1H,
  kStep2H,
  kStep3H,
  kGainH,
  kGain,
  kStateH,
  kState,
  kSumH,
  kSum,
  kErrH,
  kErr,
  kAgcH,
  kAgc,
  kSnrH,
  kSnr,
  kBack,
  kLedH,
  kLed,
  kApertureH,
  kAperture,
  kLoopGainH,
  kLoopGain,
  kAveragingH,
  kAveraging,
  kLockRangeH,
  kLockRange,
  kItems = kLockRange
};

constexpr int32_t kWidth = 260;
constexpr int32_t kHeight = 230;
constexpr uint8_t kLeft = 0, kCentre = 1, kRight = 2;

DialogRecord D;
DialogItemPtr items[kItems + 1];

AutoFocusShown_SECMAutoFocus shown_{};
// Double copies of the integer shown_.sum and shown_.error, because the Sum and Error fields are
// bound as Double values.
double sum_ = 0.0, error_ = 0.0;
bool logAmpOn_ = false;

SecmFocusSettings& F() { return Focus_SECMAutoFocus; }

// One item's layout: its number, kind, stored name, fixed text, left edge, bottom and width, and
// its justification.
struct Place {
  int32_t item;
  ItemKind kind;
  const char* name;
  const char* text;
  int32_t x, bottom, w;
  uint8_t justify;
};

void Fill() {
  using K = ItemKind;
  static const Place kPlaces[] = {
      {kBack, K::Text, "BackItem", "AF Calibration", 2, 134, 256, kLeft},
      {kState, K::FramedText, "LcdStateItem", "", 3, 16, 80, kCentre},
      {kSum, K::FramedNumber, "LcdSumItem", "", 88, 16, 80, kCentre},
      {kErr, K::FramedNumber, "LcdErrItem", "", 173, 16, 80, kCentre},
      {kStateH, K::Text, "LcdStateH", "State", 3, 31, 80, kCentre},
      {kSumH, K::Text, "LcdSumH", "Sum", 88, 31, 80, kCentre},
      {kErrH, K::Text, "LcdErrH", "Error", 173, 31, 80, kCentre},
      {kStep1H, K::Text, "Step1H", "Step 1 of 3", 3, 71, 70, kLeft},
      {kLogAmpCal, K::Switch, "LogAmpCalBtn", "Log Amp Cal", 78, 71, 80, kCentre},
      {kAgcH, K::Text, "AgcH", "AGC", 163, 71, 40, kRight},
      {kAgc, K::FramedNumber, "AgcItem", "", 208, 71, 45, kCentre},
      {kSnrH, K::Text, "SnrH", "SNR", 163, 86, 40, kRight},
      {kSnr, K::FramedNumber, "SnrItem", "", 208, 86, 45, kCentre},
      {kStep2H, K::Text, "Step2H", "Step 2 of 3", 3, 106, 70, kLeft},
      {kDither, K::Button, "DitherBtn", "Dither", 78, 106, 80, kCentre},
      {kStep3H, K::Text, "Step3H", "Step 3 of 3", 3, 126, 70, kLeft},
      {kSetGain, K::Button, "SetGainBtn", "Set Gain", 78, 126, 80, kCentre},
      {kGainH, K::Text, "GainItemH", "Gain", 163, 126, 40, kRight},
      {kGain, K::FramedNumber, "GainItem", "", 208, 126, 45, kCentre},
      {kLedH, K::Text, "LedIntensityH", "LED Intensity", 3, 156, 80, kLeft},
      {kLed, K::Drag, "LedIntensityItem", "", 88, 156, 80, kCentre},
      {kApertureH, K::Text, "ApertureH", "Objective NA", 3, 171, 80, kLeft},
      {kAperture, K::Drag, "ApertureItem", "", 88, 171, 80, kCentre},
      {kLoopGainH, K::Text, "LoopGainH", "Loop Gain", 3, 186, 80, kLeft},
      {kLoopGain, K::Drag, "LoopGainItem", "", 88, 186, 80, kCentre},
      {kAveragingH, K::Text, "AveragingH", "Averaging", 3, 201, 80, kLeft},
      {kAveraging, K::Drag, "AveragingItem", "", 88, 201, 80, kCentre},
      {kLockRangeH, K::Text, "LockRangeH", "Lock Range", 3, 216, 80, kLeft},
      {kLockRange, K::Drag, "LockRangeItem", "", 88, 216, 80, kCentre},
  };
  for (const Place& p : kPlaces) {
    // The flag uses raw item numbers. 9–16 run from State's heading through AGC, and 26–29 from
    // Averaging's heading through Lock Range, so reordering the enum changes which items get it.
    const bool recorded = (p.item >= 9 && p.item <= 16) || (p.item >= 26 && p.item <= 29);
    FillTextField_ModDialogUt(D, p.item, p.kind, StrRef::FromC(p.name), recorded, StrRef::FromC(p.text), p.x,
                              p.bottom, p.w, p.item == kBack ? 100 : 13);
    D.Items[p.item]->Justify = p.justify;
  }
  SetColors_DialogUt(&D, nullptr);
}

void Redraw(int32_t item) {
  // Drawing is skipped while the window is closed or hidden; the bound variable still holds the
  // new value.
  if (D.Open && D.Visible) UpdateItem_ModDialog(&D, item);
}

void Number(int32_t item, const char* unit, uint8_t format, ItemValueType type, int32_t digits, double step,
            double min, double max) {
  FillDragField_ModDialogUt(D, item, StrRef::FromC(unit), format, type, 9, digits, step, min, max, 1.0, true, 0);
}

void LogAmpAction() { LogAmpCal_SECMAutoFocus(); }

// An answer the unit gives to a query line; the demonstration's is fixed.
void Query(const char* command, const char* demo, char* answer, std::size_t size) {
  // In demonstration mode the unit is not asked, and the fixed text is copied as the answer,
  // truncated to size.
  if (SECM_Demo_SECMGlobal) {
    std::snprintf(answer, size, "%s", demo);
    return;
  }
  char line[256] = "";
  Ask_SECMGlobal(StrRef::FromC(command), line);
  // The unit's reply is copied into answer, truncated to size when longer.
  std::snprintf(answer, size, "%s", line);
}

void SnrUpdate() {
  char answer[256] = "";
  Query("EXTRA y?", "6.8", answer, sizeof answer);
  char* end = nullptr;
  // SNR is the leading number of the whole answer, so the demo's "6.8" gives 6.8. An answer with
  // no number keeps the old SNR.
  const double snr = std::strtod(answer, &end);
  if (end != answer) shown_.snr = snr;
  Query("AL x?", "X=23.0", answer, sizeof answer);
  // An answer with no readable number after "X=" leaves AGC unchanged; the demo's "X=23.0" gives
  // 23.0.
  AfterX_SECMAutoFocus(StrRef::FromC(answer), shown_.agc);
  Redraw(kAgc);
  Redraw(kSnr);
  // Clearing the flag makes this reading happen once per LogAmpCal_SECMAutoFocus.
  shown_.snrPending = false;
}

void GainUpdate() {
  char answer[256] = "";
  Query("LR x?", "X=12.0", answer, sizeof answer);
  AfterX_SECMAutoFocus(StrRef::FromC(answer), shown_.gain);
  Redraw(kGain);
  // Once the gain is read, the Motors window's Autofocus switch is enabled.
  AF_Enable_SECMMotors(true);
  // Cleared so that one SetGain_SECMAutoFocus brings exactly one gain reading.
  shown_.gainPending = false;
}

// Each setting's action sends the current value held in Focus_SECMAutoFocus through that setting's
// Send function.
void SettingSent(void (*send)()) { send(); }
void LedAction() { SettingSent(SendLedIntensity_SECMAutoFocus); }
void ApertureAction() { SettingSent(SendAperture_SECMAutoFocus); }
void LoopGainAction() { SettingSent(SendLoopGain_SECMAutoFocus); }
void AveragingAction() { SettingSent(SendAveraging_SECMAutoFocus); }
void LockRangeAction() { SettingSent(SendLockRange_SECMAutoFocus); }

// Closing the window only hides it, and TRUE reports the close as handled.
bool HideWindow(int32_t) {
  Hide_SECMWindowProcs(D);
  return true;
}

bool Broadcast(int32_t message) {
  Broadcast_SECMWindowProcs(D, message);
  return true;
}

// Runs after Fill has created the items. Display items are bound to shown_, sum_ and error_. The
// five settings are bound directly to Focus_SECMAutoFocus, so an edit changes the value that is
// saved and sent.
void Bind() {
  using T = ItemValueType;
  FillProcField_ModDialogUt(D, kLogAmpCal, &logAmpOn_, LogAmpAction, nullptr);
  FillProcField_ModDialogUt(D, kDither, nullptr, Dither_SECMAutoFocus, nullptr);
  FillProcField_ModDialogUt(D, kSetGain, nullptr, SetGain_SECMAutoFocus, nullptr);
  FillProcField_ModDialogUt(D, kState, shown_.state, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kSum, &sum_, nullptr, nullptr);
  Number(kSum, "", 0, T::Double, 0, 1.0, 0.0, 1000.0);
  FillProcField_ModDialogUt(D, kErr, &error_, nullptr, nullptr);
  Number(kErr, "", 0, T::Double, 0, 1.0, 0.0, 1000.0);
  FillProcField_ModDialogUt(D, kAgc, &shown_.agc, nullptr, nullptr);
  Number(kAgc, "", 1, T::Double, 1, 1.0, 0.0, 1000.0);
  FillProcField_ModDialogUt(D, kSnr, &shown_.snr, nullptr, nullptr);
  Number(kSnr, "", 1, T::Double, 1, 1.0, 0.0, 1000.0);
  FillProcField_ModDialogUt(D, kGain, &shown_.gain, nullptr, nullptr);
  Number(kGain, "", 1, T::Double, 1, 1.0, 0.0, 1000.0);
  FillProcField_ModDialogUt(D, kLed, &F().ledIntensity, LedAction, nullptr);
  Number(kLed, " %", 0, T::Int32, 0, 1.0, 0.0, 100.0);
  FillProcField_ModDialogUt(D, kAperture, &F().aperture, ApertureAction, nullptr);
  Number(kAperture, "", 1, T::Double, 2, 0.05, 0.1, 1.4);
  FillProcField_ModDialogUt(D, kLoopGain, &F().loopGain, LoopGainAction, nullptr);
  Number(kLoopGain, "", 0, T::Int32, 0, 1.0, 0.0, 100.0);
  FillProcField_ModDialogUt(D, kAveraging, &F().averaging, AveragingAction, nullptr);
  Number(kAveraging, "", 0, T::Int32, 0, 1.0, 0.0, 10.0);
  FillProcField_ModDialogUt(D, kLockRange, &F().lockRange, LockRangeAction, nullptr);
  // Lock range is edited in metres, from 2e-5 to 0.002 in steps of 1e-5 with six decimals;
  // SendLockRange_SECMAutoFocus multiplies it by 1000 for the unit.
  Number(kLockRange, " m", 3, T::Double, 6, 1e-5, 2e-5, 0.002);
}

}  // namespace

// Resets the record and every shown value, which leaves polling and both pending flags FALSE.
void InitModuleWindow_SECMAutoFocus() {
  ClearRecord_ModDialogUt(D);
  shown_ = {};
  sum_ = error_ = 0.0;
  logAmpOn_ = false;
}

bool InitDialog_SECMAutoFocus() {
  // The window is built once; a later call while it is open does nothing more.
  if (D.Open) return true;
  const SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  // The stored place is used only when its left edge is positive, and then both coordinates come
  // from it; otherwise the place is 6, 277. With those defaults the record receives 507 (277 +
  // kHeight 230) ahead of the width and height.
  const int32_t left = s.autoFocusLeft > 0 ? s.autoFocusLeft : 6;
  const int32_t top = s.autoFocusLeft > 0 ? s.autoFocusTop : 277;
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Murovelde: AutoFocus", "SECMAutoFocus",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, left,
                                    top + kHeight, kWidth, kHeight, 0)) {
    OK_Alert("Cannot setup AutoFocus Dialog");
    return false;
  }
  // Fill creates the items inside this call, so Bind must come after it, because Bind attaches
  // variables to items that already exist.
  if (!Initialize_ModDialog(D, 0, Fill, nullptr, false, true, true, true, false, "SECMAutoFocus")) {
    OK_Alert("Cannot initialize AutoFocusDialog");
    return false;
  }
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow,
                     Broadcast, nullptr);
  StoreAndAlert_ModDialog(D, "SECMAutoFocus");
  CheckAllValues_ModDialogUt(D);
  // The window is shown or left hidden as the stored configuration says.
  ShowAsStored_SECMWindowProcs(D, s.autoFocusShow);
  return true;
}

DialogPtr Dialog_SECMAutoFocus() { return &D; }

void Show_SECMAutoFocus() {
  if (!InitDialog_SECMAutoFocus()) return;
  Reveal_SECMWindowProcs(D);
}

void Shutdown_SECMAutoFocus() {
  // Only an open window is shut down, so calling this before the window was built is harmless.
  if (D.Open) Shutdown_ModDialog(D);
}

void LogAmpCal_SECMAutoFocus() {
  // The switch turns on at once and is cleared only by the poll, when the state ends the
  // calibration.
  logAmpOn_ = true;
  Redraw(kLogAmpCal);
  Send_String_SECMGlobal("LK F=72", true);
  // Marks SNR and AGC to be read at the next "GL" state and starts the poll, the only place that
  // turns it on.
  shown_.snrPending = true;
  shown_.polling = true;
}

void Dither_SECMAutoFocus() { Send_String_SECMGlobal("LK F=102", true); }

void SetGain_SECMAutoFocus() {
  Send_String_SECMGlobal("LK F=67", true);
  // Only marks the gain for the next "RL" state; it is read only while a poll started by
  // LogAmpCal_SECMAutoFocus is running.
  shown_.gainPending = true;
}

void UpdateStatus_SECMAutoFocus() {
  // A closed, hidden or collapsed window, or one that is not polling, makes no query.
  if (!D.Open || !D.Visible || D.Packed || !shown_.polling) return;
  char answer[256] = "";
  Query("Extra x?", "LR   55   3", answer, sizeof answer);
  // An empty reply changes nothing, and the poll goes on.
  if (answer[0] == '\0') return;
  const SecmFocusStatus st = ParseStatus_SECMAutoFocus(StrRef::FromC(answer));
  std::snprintf(shown_.state, sizeof shown_.state, "%s", st.state);
  if (st.sumRead) shown_.sum = st.sum;
  if (st.errorRead) shown_.error = st.error;
  // ParseStatus gives an empty state when no blank follows the first field, so an answer of just
  // "LR" ends the poll, just as a state starting with 'I' does.
  if (st.state[0] == '\0' || st.state[0] == 'I') {
    shown_.polling = false;
    Beep_Alert();
    logAmpOn_ = false;
    Redraw(kLogAmpCal);
    // Ending the poll also turns off and disables the Motors window's autofocus.
    AF_TurnOff_SECMMotors();
    AF_Enable_SECMMotors(false);
  } else if (st.state[0] == 'G' && st.state[1] == 'L' && shown_.snrPending) {
    SnrUpdate();
  } else if (st.state[0] == 'R' && st.state[1] == 'L' && shown_.gainPending) {
    GainUpdate();
  }
  // Sum and error keep their last values when a field did not parse.
  sum_ = shown_.sum;
  error_ = shown_.error;
  Redraw(kState);
  Redraw(kSum);
  Redraw(kErr);
}

// Returns a copy, so the caller cannot change what the window shows.
AutoFocusShown_SECMAutoFocus Shown_SECMAutoFocus() { return shown_; }
