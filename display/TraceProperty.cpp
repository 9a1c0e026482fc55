/*
 * Builds and runs the Trace Properties dialog. Rows 1 to 32 are data traces and rows 33 to 36 are
 * trace buffers. Each row's items are bound to one byte in the arrays below, and those bytes
 * mirror bit fields of Settings_Setup.DrawKind for that count. UpdateParams_7 decodes DrawKind
 * into the bytes, and the per-item procs encode an edited byte back into DrawKind at once; after
 * any change made outside the items, Refresh reruns the decoding. Initialize_TraceProperty lays
 * out the items, fills the lists, binds bytes and procs, and then loads them. A repaint, from the
 * Repaint button or on closing after an edit, copies borrowed buffer scaling, finds the first
 * shown trace and redraws the oscilloscope.
 */
#include "display/TraceProperty.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "editor/ANSIBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <algorithm>

DialogRecord Dialog_TraceProperty;

namespace {

enum : int32_t {
  kDone = 1,
  kRepaint = 2,
  kExtendShow = 3,
  kExtendVector,
  kExtendMarker,
  kExtendCenter,
  kExtendRefCorr,
  kExtendTBuffer,
  kShow = 8,
  kVector = 44,
  kMarker = 80,
  kRefCorr = 116,
  kCenter = 148,
  kTBuffer = 180,
  kTBufScale = 212,
  kLabel = 216,
  kCopyToAll = 253,
  kWindowSwitch = 254,
};
constexpr int32_t kLayoutVersion = 910;
enum : int32_t { kRedrawMessage = 1, kColourMessage = 2, kFontMessage = 3, kConfigStart = 5, kConfigEnd = 6 };

DialogRecord& D = Dialog_TraceProperty;
// Indexed by item number from 1, hence one more than the item count.
DialogItemPtr items[kItems_TraceProperty + 1];
// Set when an edit item is used and cleared by a repaint or by showing; it decides whether closing
// repaints.
bool ParamsModified_4 = false;

// One byte per count, with index 0 unused: counts 1..36 for properties of both traces and buffers,
// 1..32 for trace-only properties.
uint8_t show[37], vector[37], marker[37], refCorr[33], center[33], tbuffer[33];
uint8_t switchValue = 0;

uint16_t& Kind(int32_t c) { return Settings_Setup.DrawKind[c]; }
// ShownTraces is clamped to 0..32, so no setting can place more than 32 trace rows.
int32_t Shown() { return std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32); }
// Buffer rows (33..36) always exist; trace rows exist only up to the shown count.
bool RowExists(int32_t c) { return c > 32 || c <= Shown(); }

void SetBit(int32_t c, int32_t bit, bool on) {
  Kind(c) = on ? uint16_t(Kind(c) | (1u << bit)) : uint16_t(Kind(c) & ~(1u << bit));
}
// Marker index 1..6 is stored one-hot in bits 4..9, so index 2 sets bit 5 (0x0020); 0 or any other
// value leaves no marker.
void SetMarkerIndex(int32_t c, int32_t index) {
  Kind(c) = uint16_t(Kind(c) & ~0x03F0u);
  if (index >= 1 && index <= 6) Kind(c) = uint16_t(Kind(c) | (1u << (3 + index)));
}
// The TBuffer index goes into bits 11..13 after masking to 0..7, so index 3 gives 0x1800.
void SetTBufferIndex(int32_t c, int32_t index) {
  Kind(c) = uint16_t((Kind(c) & ~0x3800u) | ((uint32_t(index) & 7u) << 11));
}

// Writes base followed by n, e.g. "Trace" and 5 for an item name, or "Trace " and 5 for label
// text.
void Name(char (&name)[24], const char* base, int32_t n) {
  Assign_Strings(name, StrRef::FromC(base));
  Integer_Decode(n, name, 0);
}

void Field(int32_t item, ItemKind kind, const char* name, bool recordable, const char* text, int32_t x, int32_t y,
           int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), recordable, StrRef::FromC(text), x, y, width, height);
}

// One row per shown data trace, then the four trace buffers; rows of trace
// counts that are not shown exist off the window.
void FillDialog_35() {
  using K = ItemKind;
  // Height grows by 18 pixels per shown trace, and the Repaint, Done and window switch items are
  // placed up from its bottom.
  const int32_t height = 18 * Shown() + 101;
  Field(kCopyToAll, K::Text, "CopyToAll", false, "Copy 1. to all", 9, 21, 60, 14);
  static constexpr const char* kExtend[] = {"ExtendShow", "ExtendVector", "ExtendMarker",
                                            "ExtendCenter", "ExtendRefCorr", "ExtendTBuffer"};
  static constexpr int32_t kExtendX[] = {77, 142, 207, 425, 320, 490};
  for (int32_t k = 0; k < 6; ++k) Field(kExtendShow + k, K::Button, kExtend[k], true, "Extend", kExtendX[k], 21, 56, 14);
  int32_t row = 0;
  for (int32_t c = 1; c <= 36; ++c) {
    const bool placed = RowExists(c);
    // Existing rows stack 18 apart from y 40 in count order. With Shown() 2, traces 1 and 2 sit at
    // 40 and 58 and buffers 1..4 at 76..130. Other rows stay at y 40 but 700 pixels to the left,
    // outside the window, and keep their items and bindings.
    const int32_t y = placed ? 40 + 18 * row++ : 40;
    const int32_t dx = placed ? 0 : -700;
    char name[24];
    char text[24];
    if (c <= 32) {
      Name(name, "Trace", c);
      Name(text, "Trace ", c);
    } else {
      Name(name, "Buffer", c - 32);
      Name(text, "Buffer ", c - 32);
    }
    Field(kLabel + c, K::Text, name, false, text, 9 + dx, y, 64, 16);
    Name(name, "Show", c);
    Field(kShow + c, K::CheckBox, name, true, "Show", 75 + dx, y, 64, 16);
    Name(name, "Vector", c);
    Field(kVector + c, K::CheckBox, name, true, "Vectors", 140 + dx, y, 64, 16);
    Name(name, "Marker", c);
    Field(kMarker + c, K::List, name, true, "", 206 + dx, y, 104, 16);
    if (c <= 32) {
      Name(name, "RefCorr", c);
      Field(kRefCorr + c, K::CheckBox, name, true, "Ref. Series Corr.", 319 + dx, y, 104, 16);
      Name(name, "Center", c);
      Field(kCenter + c, K::CheckBox, name, true, "Center", 423 + dx, y, 64, 16);
      Name(name, "TBuffer", c);
      Field(kTBuffer + c, K::List, name, true, "", 489 + dx, y, 104, 16);
    } else {
      Name(name, "TBufScale", c - 32);
      // Buffer rows take no offset, since RowExists is always true for them.
      Field(kTBufScale + c - 32, K::List, name, true, "", 321, y, 120, 16);
    }
  }
  Field(kRepaint, K::Button, "Repaint", true, "Repaint", 524, height - 24, 68, 16);
  Field(kDone, K::Button, "Done", true, "Done", 524, height - 4, 68, 16);
  Field(kWindowSwitch, K::List, "WindowSwitch", true, "", -126, height - 4, 120, 14);
}

void CreateMenuLists_36() {
  static constexpr const char* kMarkers[] = {"No Marker",      "Marker Point", "Marker Plus", "Marker Star",
                                             "Marker Diamond", "Marker Cross", "Marker Square"};
  for (int32_t c = 1; c <= 36; ++c) {
    // A marker list position equals the marker index: 0 is "No Marker" and 1..6 match
    // SetMarkerIndex.
    CreateMenuList_ModDialogUt(D, kMarker + c, "");
    for (const char* m : kMarkers) AddListItem_ModDialogUt(D, kMarker + c, StrRef::FromC(m));
    if (c > 32) continue;
    // Position 0 means no correction; 1..4 is the buffer number stored in bits 11..13.
    CreateMenuList_ModDialogUt(D, kTBuffer + c, "");
    AddListItem_ModDialogUt(D, kTBuffer + c, "No TBuffer Corr.");
    for (int32_t n = 1; n <= 4; ++n) {
      char entry[24];
      Name(entry, "TBuffer", n);
      Concat_Strings(entry, " Corr.");
      AddListItem_ModDialogUt(D, kTBuffer + c, StrRef::FromC(entry));
    }
  }
  for (int32_t b = 1; b <= 4; ++b) {
    CreateMenuList_ModDialogUt(D, kTBufScale + b, "");
    AddListItem_ModDialogUt(D, kTBufScale + b, "Use Separate Scaling");
    // Only traces shown at creation are offered, and list position j selects trace j as
    // SyncTBufScale_TraceProperty reads it.
    for (int32_t j = 1; j <= Shown(); ++j) {
      char entry[40] = "Use Trace";
      Integer_Decode(j, entry, 0);
      Concat_Strings(entry, " Scaling");
      AddListItem_ModDialogUt(D, kTBufScale + b, StrRef::FromC(entry));
    }
  }
  CreateMenuList_ModDialogUt(D, kWindowSwitch, "");
  NeighbourHooks_OsciDialogNow().createWindowSwitchList(D, kWindowSwitch);
}

// Marker takes the lowest set bit among 4..9, so a kind with several marker bits shows the first
// one. Trace-only bytes are loaded just for shown traces.
void UpdateParams_7() {
  for (int32_t c = 1; c <= 36; ++c) {
    const uint16_t k = Kind(c);
    show[c] = (k & 1u) != 0;
    vector[c] = (k & 4u) != 0;
    marker[c] = 0;
    for (int32_t bit = 4; bit <= 9; ++bit) {
      if ((k & (1u << bit)) != 0) {
        marker[c] = uint8_t(bit - 3);
        break;
      }
    }
    if (c <= Shown()) {
      center[c] = (k & 8u) != 0;
      refCorr[c] = (k & 0x400u) != 0;
      tbuffer[c] = uint8_t(TBufferCorrIndex_TraceProperty(c));
    }
  }
}

// The active item minus a column base is the row's count, e.g. item 47 under kVector is count 3.
int32_t RowOf(int32_t base) { return GetActiveItem_ModDialog(&D) - base; }

// Each setter reads the byte bound to the active item and writes it into the matching DrawKind
// bits of that row.
void SetShow_9() { SetBit(RowOf(kShow), 0, show[RowOf(kShow)] != 0); }
void SetVector_11() { SetBit(RowOf(kVector), 2, vector[RowOf(kVector)] != 0); }
void SetCenter_13() { SetBit(RowOf(kCenter), 3, center[RowOf(kCenter)] != 0); }
void SetMarker_15() { SetMarkerIndex(RowOf(kMarker), marker[RowOf(kMarker)]); }
void SetRefCorr_17() { SetBit(RowOf(kRefCorr), 10, refCorr[RowOf(kRefCorr)] != 0); }
void SetTBuffer_19() { SetTBufferIndex(RowOf(kTBuffer), tbuffer[RowOf(kTBuffer)]); }

// Reloads the bytes from DrawKind and redraws the items if the dialog is open.
void Refresh() {
  UpdateParams_7();
  if (D.Open) Update_ModDialog(&D);
}

// Extend buttons copy row 1's value to the other rows. Show, lines and marker go to every count
// 2..36, including hidden traces and the buffers; the trace-only properties go only to shown
// traces.
void ExtendShow_23() {
  for (int32_t c = 2; c <= 36; ++c) SetBit(c, 0, show[1] != 0);
  Refresh();
}
void ExtendVector_24() {
  for (int32_t c = 2; c <= 36; ++c) SetBit(c, 2, vector[1] != 0);
  Refresh();
}
void ExtendMarker_25() {
  for (int32_t c = 2; c <= 36; ++c) SetMarkerIndex(c, marker[1]);
  Refresh();
}
void ExtendCenter_26() {
  for (int32_t c = 2; c <= Shown(); ++c) SetBit(c, 3, center[1] != 0);
  Refresh();
}
void ExtendRefCorr_27() {
  for (int32_t c = 2; c <= Shown(); ++c) SetBit(c, 10, refCorr[1] != 0);
  Refresh();
}
void ExtendTBuffer_28() {
  for (int32_t c = 2; c <= Shown(); ++c) SetTBufferIndex(c, tbuffer[1]);
  Refresh();
}

void DoRepaint_22() {
  // Borrowed scaling is copied first so the redraw uses it.
  SyncTBufScale_TraceProperty();
  // A kind whose only set bit among 0..9 is show (say 0x0001 or 0x0401) gets the line bit, so a
  // shown trace without a marker is drawn as lines.
  for (int32_t c = 1; c <= 36; ++c)
    if ((Kind(c) & 0x3FFu) == 0x001u) Kind(c) = uint16_t(Kind(c) | 4u);
  // Becomes the lowest count with the show bit, or 0 when no trace is shown.
  State_Display.FirstShownTrace = 0;
  for (int32_t c = 1; c <= 36; ++c) {
    if ((Kind(c) & 1u) != 0) {
      State_Display.FirstShownTrace = c;
      break;
    }
  }
  ParamsModified_4 = false;
  Refresh();
  UpdateMenus_OsciProcs();
  DrawLast_OsciProcs();
}

// Repaints only when an item was edited since the last repaint or show, and always lets the dialog
// close.
bool DoBeforeDone_29() {
  if (ParamsModified_4) DoRepaint_22();
  return true;
}

void HandleDone_30() {
  DoBeforeDone_29();
  D.Done = true;
  D.Cancelled = false;
  Hide_ModDialog(&D);
}

// Hiding by any route applies pending edits the same way.
bool HideDialog_31(int32_t) { return DoBeforeDone_29(); }

void SwitchToWindow_32() {
  // Acts only on the final list selection.
  if (GetSelectionMode_ModDialog() != kSelectionFinal) return;
  DoBeforeDone_29();
  // FrontOnly is cleared during the switch and then restored.
  const bool front = D.FrontOnly;
  D.FrontOnly = false;
  NeighbourHooks_OsciDialogNow().listSwitch(switchValue);
  D.FrontOnly = front;
}

bool CheckModification_20(int32_t item) {
  // Item numbers outside 1..ItemCount are ignored.
  if (item < 1 || item > D.ItemCount) return false;
  const DialogItem& it = *D.Items[item];
  // Items that are not executable, hidden or disabled return TRUE without marking anything.
  if (!it.Executable || !it.Visible || !it.Enabled) return true;
  // Only the Extend buttons and the row items 3..216 mark the parameters modified; labels, Copy to
  // all and the window switch do not.
  if (item >= 3 && item <= 216) ParamsModified_4 = true;
  return false;
}

void Activate_33() { DisableEditMenu_CopyToClipboard(); }

void EventNotProcessed_34(EventCode& code, uint8_t& character, ModifierSet&) {
  // Only the Escape character (27) acts. It closes like Done and brings the oscilloscope dialog
  // forward when that dialog is open and visible.
  if (code != kEvCharacter || character != 27) return;
  HandleDone_30();
  if (Dialog_OsciDialog.Open && Dialog_OsciDialog.Visible) BringToFront_ModDialog(&Dialog_OsciDialog);
}

// Message 4 and unknown messages do nothing, and every message returns TRUE.
bool BroadcastCall_21(int32_t message) {
  switch (message) {
    case kRedrawMessage: Update_ModDialog(&D); break;
    case kColourMessage:
      SetColors_DialogUt(&D, nullptr);
      Update_ModDialog(&D);
      break;
    case kFontMessage:
      SetFont_DialogUt(&D, nullptr);
      Update_ModDialog(&D);
      break;
    case kConfigStart: MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], false); break;
    case kConfigEnd:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], true);
      Update_ModDialog(&D);
      break;
    default: break;
  }
  return true;
}

void FillProcs_37() {
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone_30, nullptr);
  FillProcField_ModDialogUt(D, kRepaint, nullptr, DoRepaint_22, nullptr);
  const Proc_ModDialog extend[] = {ExtendShow_23, ExtendVector_24, ExtendMarker_25,
                                   ExtendCenter_26, ExtendRefCorr_27, ExtendTBuffer_28};
  for (int32_t k = 0; k < 6; ++k) FillProcField_ModDialogUt(D, kExtendShow + k, nullptr, extend[k], nullptr);
  for (int32_t c = 1; c <= 36; ++c) {
    FillProcField_ModDialogUt(D, kShow + c, &show[c], SetShow_9, nullptr);
    FillProcField_ModDialogUt(D, kVector + c, &vector[c], SetVector_11, nullptr);
    FillProcField_ModDialogUt(D, kMarker + c, &marker[c], SetMarker_15, nullptr);
    if (c <= 32) {
      FillProcField_ModDialogUt(D, kRefCorr + c, &refCorr[c], SetRefCorr_17, nullptr);
      FillProcField_ModDialogUt(D, kCenter + c, &center[c], SetCenter_13, nullptr);
      FillProcField_ModDialogUt(D, kTBuffer + c, &tbuffer[c], SetTBuffer_19, nullptr);
    }
  }
  // The buffer scale lists write straight into Settings_Setup.TBufScale with no proc; the choice
  // takes effect at the next SyncTBufScale_TraceProperty.
  for (int32_t b = 1; b <= 4; ++b)
    FillProcField_ModDialogUt(D, kTBufScale + b, &Settings_Setup.TBufScale[b - 1], nullptr, nullptr);
  FillProcField_ModDialogUt(D, kWindowSwitch, &switchValue, SwitchToWindow_32, nullptr);
  // Return (13) triggers Done.
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, false, true);
  SetProcs_ModDialog(D, CheckModification_20, nullptr, Activate_33, nullptr, nullptr, EventNotProcessed_34, nullptr,
                     nullptr, HideDialog_31, BroadcastCall_21, nullptr);
}

void InitAlert() {
  Beep_Alert();
  OK_Alert("Trace properties dialog not initialized!");
}

}  // namespace

void InitModule_TraceProperty() {
  ParamsModified_4 = false;
  ClearRecord_ModDialogUt(D);
}

bool Initialize_TraceProperty() {
  if (D.Open) return true;
  const int32_t height = 18 * Shown() + 101;
  if (!InitializeRecord_ModDialogUt(D, items, true, true, "Trace Properties", "TrProperties",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems_TraceProperty,
                                    100, 100 + height, 604, height, kLayoutVersion) ||
      !Initialize_ModDialog(D, 2, FillDialog_35, CreateMenuLists_36, true, true, false, false, true, "T")) {
    // If either step fails the dialog is unusable, so it reports and returns FALSE before anything
    // is bound.
    InitAlert();
    return false;
  }
  // Procs are bound once the items exist, and then the bytes are loaded from DrawKind.
  FillProcs_37();
  UpdateParams_7();
  StoreAndAlert_ModDialog(D, "TrProperties");
  return true;
}

void Shutdown_TraceProperty() { Shutdown_ModDialog(D); }

void Show_TraceProperty() {
  // Showing starts a fresh edit session: closing repaints only for edits made after this point.
  ParamsModified_4 = false;
  if (!D.Open) {
    InitAlert();
    return;
  }
  // Reloads the bytes, since DrawKind may have changed while the dialog was hidden.
  UpdateParams_7();
  if (!BringToFront_ModDialog(&D)) {
    Beep_Alert();
    OK_Alert("Trace properties dialog: BringToFront failed!");
    return;
  }
  Update_ModDialog(&D);
}

int32_t TBufferCorrIndex_TraceProperty(int32_t count) {
  // Counts outside 0..36 give 0 (no correction); otherwise the result is bits 11..13 of DrawKind,
  // 0..7.
  if (count < 0 || count > 36) return 0;
  return (Settings_Setup.DrawKind[count] >> 11) & 7;
}

void SyncTBufScale_TraceProperty() {
  SettingsRecord& s = Settings_Setup;
  for (int32_t b = 1; b <= 4; ++b) {
    const int32_t j = s.TBufScale[b - 1];
    // 0 (Use Separate Scaling) or any value beyond 32 leaves the buffer its own scaling.
    if (j < 1 || j > 32) continue;
    // Buffer b's settings live at index 32+b. With TBufScale[0] set to 3, buffer 1 (index 33)
    // takes trace 3's fixed limits, gain, offset and auto flags.
    const int32_t i = 32 + b;
    s.FixedYmin[i] = s.FixedYmin[j];
    s.FixedYmax[i] = s.FixedYmax[j];
    s.DispGain[i] = s.DispGain[j];
    s.DispOffset[i] = s.DispOffset[j];
    s.AutoGain[i] = s.AutoGain[j];
    s.AutoOffset[i] = s.AutoOffset[j];
  }
}
