/*
 * Runs the "Line Colors" dialog. Fill lays out one button per colour. GetLineColors_5 copies the
 * settings colours into the button backgrounds. A click opens the picker for that button and, for
 * a main trace or buffer colour, derives its dimmed partner. Done writes every button back to the
 * settings, broadcasts a redraw and hides the dialog. Undo reloads from the settings.
 */
#include "display/LineColors.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModColorPicker.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <algorithm>

DialogRecord Dialog_LineColors;

namespace {

// Items 1 to 5 are Done, Undo, grid and labels, fits, and an unseen spare. Colour slot items
// follow from 6.
enum : int32_t { kDone = 1, kUndo = 2, kGridLabels = 3, kFits = 4 };
constexpr int32_t kRedrawMessage = 1;
constexpr int32_t kWidth = 300;
constexpr int32_t kHeight = 300;

DialogRecord& D = Dialog_LineColors;
// Indexed from 1 up to kItems_LineColors.
DialogItemPtr items[kItems_LineColors + 1];

// Slot n uses item 2n + 4 and its dimmed colour the next item. For example, slot 1 uses 6 and 7,
// and slot 36 uses 76 and 77, the last item.
int32_t TraceItem(int32_t slot) { return 2 * slot + 4; }

RGBColor ToRGB(const RGBColor_Setup& c) { return RGBColor{c.red, c.green, c.blue}; }
RGBColor_Setup ToSetup(const RGBColor& c) { return RGBColor_Setup{c.red, c.green, c.blue}; }

void Field(int32_t item, const char* name, const char* text, int32_t x, int32_t y, int32_t width) {
  FillTextField_ModDialogUt(D, item, ItemKind::Button, StrRef::FromC(name), true, StrRef::FromC(text), x, y, width,
                            14);
}

// Traces 1..16 and 17..32 in two columns of pairs, buffers, grid and fits in
// the third; the dimmed buffer colours and slot 5 are kept off the window.
void Fill() {
  // Traces 1–16 fill column 0 and 17–32 column 1, 16 pixels apart. For example, trace 17 sits at x
  // 104, y 18.
  for (int32_t k = 1; k <= 32; ++k) {
    char name[24] = "Trace";
    Integer_Decode(k, name, 0);
    char caption[24] = "Trace_";
    Integer_Decode(k, caption, 0);
    const int32_t column = (k - 1) / 16;
    const int32_t y = 18 + 16 * ((k - 1) % 16);
    Field(TraceItem(k), name, caption, 4 + 100 * column, y, 48);
    Concat_Strings(name, "Dimmed");
    Concat_Strings(caption, " dimmed");
    Field(TraceItem(k) + 1, name, caption, 54 + 100 * column, y, 48);
  }
  for (int32_t b = 1; b <= 4; ++b) {
    char name[24] = "Buffer";
    Integer_Decode(b, name, 0);
    char caption[24] = "Buffer_";
    Integer_Decode(b, caption, 0);
    Field(TraceItem(32 + b), name, caption, 204, 18 + 16 * (b - 1), 90);
    Concat_Strings(name, "Dimmed");
    // Buffer dimmed buttons are placed at x −100, off the window, with no caption.
    Field(TraceItem(32 + b) + 1, name, "", -100, 18 + 16 * (b - 1), 90);
  }
  Field(5, "Spare", "", -100, 100, 90);
  Field(kGridLabels, "GridLabels", "Grid and Labels", 204, 98, 90);
  Field(kFits, "Fits", "Fits", 204, 114, 90);
  Field(kUndo, "Undo", "Undo", 204, 278, 44);
  Field(kDone, "Done", "Done", 252, 278, 44);
}

void SetColour(int32_t item, const RGBColor_Setup& c) {
  D.Items[item]->BackColor = ToRGB(c);
  SetInvertFlag_DialogUt(*D.Items[item]);
}

void GetLineColors_5() {
  const SettingsRecord& s = Settings_Setup;
  SetColour(kGridLabels, s.GridRGB);
  SetColour(kFits, s.FitRGB);
  for (int32_t i = 1; i <= 36; ++i) {
    SetColour(TraceItem(i), s.TraceRGB[i]);
    SetColour(TraceItem(i) + 1, s.DimmedTraceRGB[i]);
  }
}

void CallColorPicker_11() {
  const int32_t a = GetActiveItem_ModDialog(&D);
  // Only colour items (3 and up) open the picker, placed at the dialog's position.
  if (a < kGridLabels || a > kItems_LineColors) return;
  DialogItem& it = *D.Items[a];
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D, top, left, height, width);
  GetColor_ModColorPicker(it.BackColor, left, top);
  SetInvertFlag_DialogUt(it);
  UpdateItem_ModDialog(&D, a);
  // Only even items from 6 upward have a dimmed partner, so picking a dimmed item directly changes
  // just that one.
  if ((a - 4) % 2 != 0 || a == kFits || a >= kItems_LineColors) return;
  DialogItem& dimmed = *D.Items[a + 1];
  MakeDimmedRGB_ModColorPicker(it.BackColor, dimmed.BackColor);
  SetInvertFlag_DialogUt(dimmed);
  UpdateItem_ModDialog(&D, a + 1);
}

void HandleDone_6() {
  SettingsRecord& s = Settings_Setup;
  s.GridRGB = ToSetup(D.Items[kGridLabels]->BackColor);
  s.FitRGB = ToSetup(D.Items[kFits]->BackColor);
  // All 36 slots and their dimmed colours are stored. The spare item 5 is not.
  for (int32_t i = 1; i <= 36; ++i) {
    s.TraceRGB[i] = ToSetup(D.Items[TraceItem(i)]->BackColor);
    s.DimmedTraceRGB[i] = ToSetup(D.Items[TraceItem(i) + 1]->BackColor);
  }
  DoBroadcast_ModDialog(kRedrawMessage);
  D.Done = true;
  D.Cancelled = false;
  Hide_ModDialog(&D);
}

void HandleUndo_7() {
  GetLineColors_5();
  Update_ModDialog(&D);
}

void Activate() {
  // Reloads from the settings only while Activated is false.
  if (!D.Activated) GetLineColors_5();
}

// Closing the window stores the colours as Done does.
bool HideWindow(int32_t) {
  HandleDone_6();
  return true;
}

void Bind() {
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone_6, nullptr);
  FillProcField_ModDialogUt(D, kUndo, nullptr, HandleUndo_7, nullptr);
  for (int32_t item = kGridLabels; item <= kItems_LineColors; ++item)
    FillProcField_ModDialogUt(D, item, nullptr, CallColorPicker_11, nullptr);
  // Return (13) triggers Done and Escape (27) triggers Undo.
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, false, true);
  SetCommandKey_ModDialogUt(D, kUndo, kEvCharacter, 27, 0, false, true);
}

}  // namespace

void InitModule_LineColors() { ClearRecord_ModDialogUt(D); }

bool InitDialog_LineColors() {
  // An open dialog is reused as it stands.
  if (D.Open) return true;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Line Colors", "LineColors", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, kItems_LineColors, 60, 60 + kHeight, kWidth,
                                    kHeight, 1))
    return false;
  if (!Initialize_ModDialog(D, 0, Fill, nullptr, true, true, true, true, false, "LineColors")) return false;
  Bind();
  SetProcs_ModDialog(D, nullptr, nullptr, Activate, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow, nullptr,
                     nullptr);
  SetColors_DialogUt(&D, GetLineColors_5);
  StoreAndAlert_ModDialog(D, "LineColors");
  return true;
}

void Select_LineColors() {
  // Each failure shows an alert and stops before the update.
  if (!InitDialog_LineColors()) {
    OK_Alert("Could not initialize Line Colors Dialog");
    return;
  }
  if (!BringToFront_ModDialog(&D)) {
    OK_Alert("BringToFront failed");
    return;
  }
  Update_ModDialog(&D);
}

void Shutdown_LineColors() { Shutdown_ModDialog(D); }
