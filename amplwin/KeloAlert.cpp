/*
 * Builds and runs the Kelo40 clamp alert. SetupDialog_KeloAlert builds the window once through
 * Fill: three state buttons, a check box and three message lines. It binds the buttons to the
 * clamp-state setters and the box straight to State_KeMonitor.showAlert. Show_KeloAlert builds the
 * window if needed, frames the present state's button as the default, brings the window to front
 * and beeps. Each button hides the alert before it changes the clamp state. The showAlert flag is
 * shared with the monitor: clearing the box stops Show_KeloAlert, and DoCheck_KeloAlert reports
 * the same flag.
 */
#include "amplwin/KeloAlert.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"
#include "kelo/KeClamp.h"
#include "kelo/KeMonitor.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/TemplateDialog.h"

DialogRecord Dialog_KeloAlert;

namespace {

DialogRecord& D = Dialog_KeloAlert;
DialogItemPtr items[kItems_KeloAlert + 1];

constexpr int32_t kLeft = 80, kBottom = 265, kWidth = 380, kHeight = 185;
// The text size of the program's other alerts: the longest line fits its item.
constexpr int32_t kTextSize = kDialogFontSize;
constexpr int32_t kTextInset = 5;
constexpr uint8_t kPlain = 0;
constexpr uint8_t kLeftJustified = 0;

// One static text line, 370 pixels wide (the 380-pixel window less an inset of 5 on each side) and
// 36 high, plain and left-justified in the dialog font size.
void Text(int32_t item, const char* name, const char* text, int32_t bottom) {
  FillItemField_ModDialogUt(D, item, ItemKind::Text, StrRef::FromC(name), false, StrRef::FromC(text), kTextInset,
                            bottom, kWidth - 2 * kTextInset, 36, 3, 24, kTextSize, kPlain, kLeftJustified, false,
                            0xFFFF, 0xFFFF, 0xFFFF);
}

void Fill() {
  // Item layout, run by Initialize_ModDialog when the record is built: the three state buttons in
  // one row 95 pixels apart, the check box, then the message lines.
  FillTextField_ModDialogUt(D, kTune_KeloAlert, ItemKind::Button, "TuneMode", true, "Tune", 55, 174, 80, 18);
  FillTextField_ModDialogUt(D, kClamp_KeloAlert, ItemKind::Button, "ClampMode", true, "Clamp", 150, 174, 80, 18);
  FillTextField_ModDialogUt(D, kOff_KeloAlert, ItemKind::Button, "OffMode", true, "Off", 245, 174, 80, 18);
  FillTextField_ModDialogUt(D, kShowAlert_KeloAlert, ItemKind::CheckBox, "ShowAlert", true, "Show Alert", 55, 148, 80,
                            18);
  Text(kText1_KeloAlert, "Text1", "Open feedback loop detected.", 48);
  Text(kText2_KeloAlert, "Text2", "To continue, insert pipettes into bath and", 74);
  Text(kText3_KeloAlert, "Text3", "choose clamp mode:", 100);
  SetColors_DialogUt(&D, nullptr);
}

// Each button leaves the alert first: the clamp state it sets may show it
// again.
void Tune() {
  Hide_KeloAlert();
  SetTuneMode_KeClamp();
}

void Clamp() {
  Hide_KeloAlert();
  SetClampMode_KeClamp();
}

void Off() {
  Hide_KeloAlert();
  SetClampOff_KeClamp();
}

// The present clamp state's button is the default, Return its key.
void FrameState() {
  // Clamp is tested before tune, so Clamp would be framed if both flags were set; when neither is
  // set, Off is framed.
  const int32_t present = InClamp_KeClamp() ? kClamp_KeloAlert : InTune_KeClamp() ? kTune_KeloAlert : kOff_KeloAlert;
  for (const int32_t item : {kTune_KeloAlert, kClamp_KeloAlert, kOff_KeloAlert}) {
    DialogItem& it = *D.Items[item];
    const bool framed = item == present;
    // The default button's thick frame lies outside a plain button's own
    // area: erased while the button still draws as the default, or it would
    // stay round a button that is no longer the default.
    if (D.Open && !framed && it.DrawProc == KindDraw_ModDialogTools.FrameDefaultButton) HideItem_ModDialog(&D, item);
    it.DrawProc = framed ? KindDraw_ModDialogTools.FrameDefaultButton : KindDraw_ModDialogTools.FrameButton;
    // Only the framed button gets a character key, code 13 (Return); the other buttons have their
    // keys cleared.
    SetCommandKey_ModDialogUt(D, item, framed ? kEvCharacter : 0, framed ? 13 : 0, 0, true, true);
  }
}

}  // namespace

void InitModule_KeloAlert() {
  // The alert starts enabled at every start of the program; clearing the box lasts only for this
  // run.
  State_KeMonitor.showAlert = true;
  ClearRecord_ModDialogUt(D);
}

bool SetupDialog_KeloAlert() {
  // The window is already built: it is not built twice, and the call counts as success.
  if (D.Open) return true;
  if (!InitializeRecord_ModDialogUt(D, items, true, false, "Kelo40 Clamp Control", "KeloAlert",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems_KeloAlert, kLeft,
                                    kBottom, kWidth, kHeight, 0)) {
    return false;
  }
  if (!Initialize_ModDialog(D, 0, Fill, nullptr, false, false, false, false, false, "KeloAlert")) return false;
  FillProcField_ModDialogUt(D, kTune_KeloAlert, nullptr, Tune, nullptr);
  FillProcField_ModDialogUt(D, kClamp_KeloAlert, nullptr, Clamp, nullptr);
  FillProcField_ModDialogUt(D, kOff_KeloAlert, nullptr, Off, nullptr);
  // The box edits showAlert directly and has no procedure of its own.
  FillProcField_ModDialogUt(D, kShowAlert_KeloAlert, &State_KeMonitor.showAlert, nullptr, nullptr);
  StoreAndAlert_ModDialog(D, "KeloAlert");
  return D.Open;
}

void Show_KeloAlert() {
  // With the box cleared, or a window that cannot be built, there is no alert and no beep.
  if (!State_KeMonitor.showAlert || !SetupDialog_KeloAlert()) return;
  // The frames are set before the window shows, so the right default is drawn on the first draw.
  FrameState();
  D.Visible = true;
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Update_ModDialog(&D);
  Beep_Alert();
}

void Hide_KeloAlert() {
  // A window that was never built has nothing to hide.
  if (!D.Open) return;
  D.Visible = false;
  Hide_ModDialog(&D);
}

bool InFront_KeloAlert() { return D.Open && D.InFront; }

bool DoCheck_KeloAlert() { return State_KeMonitor.showAlert; }

void Shutdown_KeloAlert() { Shutdown_ModDialog(D); }
