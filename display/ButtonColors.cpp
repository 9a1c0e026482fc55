/*
 * Runs the "Color Selection" dialog, in which each of 13 buttons shows one interface colour of
 * Settings_Setup as its background. Loading copies the settings into a snapshot and onto the
 * buttons, and pressing a colour button opens the colour picker on that button's colour. Try It
 * and Done write the button colours back into the settings and broadcast message 2, and Done also
 * hides the dialog. Undo copies the snapshot back, broadcasts and reloads. Closing the window
 * counts as Done.
 */
#include "display/ButtonColors.h"

#include "dialog/DialogUt.h"
#include "dialog/ModColorPicker.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

DialogRecord Dialog_ButtonColors;

namespace {

// Items 1 to 3 are the buttons below the column, and the colours start at item 4.
enum : int32_t { kDone = 1, kUndo = 2, kTryIt = 3, kFirstColour = 4 };
constexpr int32_t kColourMessage = 2;
// Thirteen colours starting at item 4 fill items 4 to 16.
constexpr int32_t kColours = 13;

DialogRecord& D = Dialog_ButtonColors;
DialogItemPtr items[kItems_ButtonColors + 1];

// The configuration's interface colours in item order 4..16.
RGBColor_Setup* Colour(int32_t k) {
  SettingsRecord& s = Settings_Setup;
  RGBColor_Setup* table[kColours] = {&s.HardRGB,       &s.BackRGB,      &s.TextRGB,      &s.TextLowRGB,
                                     &s.ButtonRGB,     &s.SwitchOnRGB,  &s.SwitchOffRGB, &s.TreeIconRGB,
                                     &s.TreeSelectRGB, &s.TreeLineRGB,  &s.OsciBackRGB,  &s.TermWBackRGB,
                                     &s.WBackRGB};
  // Item i maps to table[i - 4], so item 15 is TermWBackRGB, the field with no text.
  return table[k];
}
// A fresh snapshot is taken on every Load and Undo restores it, so Try It can be undone until the
// next reload.
RGBColor_Setup snapshot[kColours];

void Field(int32_t item, const char* name, const char* text, int32_t x, int32_t y, int32_t width) {
  FillTextField_ModDialogUt(D, item, ItemKind::Button, StrRef::FromC(name), true, StrRef::FromC(text), x, y, width,
                            14);
}

// One column in the order of the original window, the buttons below.
void Fill() {
  struct Row {
    int32_t item;
    const char* name;
    const char* text;
  };
  static constexpr Row kRows[] = {{4, "Static", "Static Text"},        {5, "Background", "Background Color"},
                                  {7, "Inactive", "Inactive Parameter"}, {6, "Active", "Active Parameter"},
                                  {10, "SwitchOff", "Switch OFF"},      {9, "SwitchOn", "Switch ON"},
                                  {8, "Button", "Button"},              {11, "TreeField", "Tree Field Color"},
                                  {12, "TreeSelection", "Tree Selection"}, {13, "TreeLine", "Tree Line"},
                                  {14, "Oscilloscope", "Oscilloscope Background"}, {16, "Dialog", "Dialog Background"}};
  // Rows start at y 18, 16 apart. After the 12 rows y is 210, so the three buttons sit at 216.
  int32_t y = 18;
  for (const Row& r : kRows) {
    Field(r.item, r.name, r.text, 4, y, 172);
    y += 16;
  }
  // The terminal background field is placed at x -180 with no text, apart from the column of
  // visible rows.
  Field(15, "Terminal", "", -180, 18, 172);
  Field(kUndo, "Undo", "Undo", 4, y + 6, 54);
  Field(kTryIt, "TryIt", "Try It", 63, y + 6, 54);
  Field(kDone, "Done", "Done", 122, y + 6, 54);
}

void GetColors_7() {
  for (int32_t k = 0; k < kColours; ++k) {
    snapshot[k] = *Colour(k);
    // The button's background is the working copy that the picker edits and SetColors_5 reads
    // back.
    D.Items[kFirstColour + k]->BackColor = RGBColor{snapshot[k].red, snapshot[k].green, snapshot[k].blue};
  }
}

void Load() { SetColors_DialogUt(&D, GetColors_7); }

void CallColorPicker() {
  const int32_t a = GetActiveItem_ModDialog(&D);
  // Only colour items open the picker. The three buttons below have procedures of their own.
  if (a < kFirstColour || a > kItems_ButtonColors) return;
  DialogItem& it = *D.Items[a];
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D, top, left, height, width);
  GetColor_ModColorPicker(it.BackColor, left, top);
  SetInvertFlag_DialogUt(it);
  UpdateItem_ModDialog(&D, a);
}

// The terminal background is carried through: the dialog shows no item for it.
void SetColors_5() {
  for (int32_t k = 0; k < kColours; ++k) {
    // TermWBackRGB is therefore never written from this dialog, while Undo still restores it from
    // the snapshot.
    if (kFirstColour + k == 15) continue;
    const RGBColor& c = D.Items[kFirstColour + k]->BackColor;
    *Colour(k) = RGBColor_Setup{c.red, c.green, c.blue};
  }
  // One broadcast of message 2 goes out after all twelve stored colours are written.
  DoBroadcast_ModDialog(kColourMessage);
}

void HandleTryIt() { SetColors_5(); }

void HandleDone_8() {
  SetColors_5();
  D.Done = true;
  D.Cancelled = false;
  Hide_ModDialog(&D);
}

void HandleUndo_9() {
  for (int32_t k = 0; k < kColours; ++k) *Colour(k) = snapshot[k];
  DoBroadcast_ModDialog(kColourMessage);
  // Load takes a new snapshot, equal to the one just restored, and repaints the buttons.
  Load();
  Update_ModDialog(&D);
}

void Activate() {
  // Reloads only while the record's Activated flag is false.
  if (!D.Activated) Load();
}

bool HideWindow(int32_t) {
  // Closing the window stores the colours as Done does and reports the hide as handled.
  HandleDone_8();
  return true;
}

}  // namespace

void InitModule_ButtonColors() { ClearRecord_ModDialogUt(D); }

bool InitDialog_ButtonColors() {
  // An open dialog is returned as is, with nothing reinitialized.
  if (D.Open) return true;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Color Selection", "ButtonColors", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, kItems_ButtonColors, 80, 80 + 240, 180, 240, 1))
    return false;
  if (!Initialize_ModDialog(D, 0, Fill, nullptr, true, true, true, true, false, "ButtonColors")) return false;
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone_8, nullptr);
  FillProcField_ModDialogUt(D, kUndo, nullptr, HandleUndo_9, nullptr);
  FillProcField_ModDialogUt(D, kTryIt, nullptr, HandleTryIt, nullptr);
  for (int32_t item = kFirstColour; item <= kItems_ButtonColors; ++item)
    FillProcField_ModDialogUt(D, item, nullptr, CallColorPicker, nullptr);
  // Return (13) presses Done and Escape (27) presses Undo.
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, false, true);
  SetCommandKey_ModDialogUt(D, kUndo, kEvCharacter, 27, 0, false, true);
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow, nullptr,
                     nullptr);
  // The buttons get their colours and the snapshot is taken before the dialog is stored.
  Load();
  StoreAndAlert_ModDialog(D, "ButtonColors");
  return true;
}

void Select_ButtonColors() {
  if (!InitDialog_ButtonColors()) {
    OK_Alert("Could not initialize Color Selection Dialog");
    return;
  }
  if (!BringToFront_ModDialog(&D)) {
    OK_Alert("BringToFront failed");
    return;
  }
  Update_ModDialog(&D);
}

void Shutdown_ButtonColors() { Shutdown_ModDialog(D); }
