/*
 * Builds the layout of the oscilloscope dialog and keeps it consistent when the window is resized.
 * FillDialog_OsciFill places every item at its design place: a top button row, the offscreen
 * drawing area, a right-hand column built top to bottom with a running y, and four key-stepping
 * items kept off the window. CreateMenuLists_OsciFill fills the two pop-up lists. The DispTrace
 * list holds the shown trace counts, a separator and four buffers, and the two conversion
 * functions map between its entries and trace counts. ResizeItems_OsciFill stretches the drawing
 * area and shifts the right-hand items sideways.
 */
#include "display/OsciFill.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "display/OsciDialog.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <algorithm>

namespace {

// Every function here works on this single dialog record.
DialogRecord& D = Dialog_OsciDialog;

// Bounded to 1..32 so the trace list has at least one trace entry and the counts above 32 stay
// free for the four buffers (33..36).
int32_t ShownTraces() { return std::clamp<int32_t>(Settings_Setup.ShownTraces, 1, 32); }

// Thin wrapper that turns C strings into StrRefs for FillTextField_ModDialogUt, so the calls below
// stay one line each.
void Field(int32_t item, ItemKind kind, const char* name, bool recordable, const char* text, int32_t x, int32_t y,
           int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), recordable, StrRef::FromC(text), x, y, width, height);
}

}  // namespace

void FillDialog_OsciFill() {
  using K = ItemKind;
  const bool audit = State_StimBase.glp;
  // h is the drawing area's height and t the top offset of the rows. When State_StimBase.glp is
  // set the rows move 18 pixels down and the area gets 18 pixels shorter.
  const int32_t h = audit ? 248 : 266;
  const int32_t t = audit ? 38 : 20;
  Field(kUsername_OsciDialog, K::Text, "Username", false, Settings_Setup.Username, 4, 17, 322, 14);
  // The first button row sits 3 pixels above t. The second row is 18 below t.
  const int32_t r1 = t - 3;
  Field(kStatistics_OsciDialog, K::FramedText, "Statistics", false, "", 4, r1, 91, 14);
  Field(kCursors_OsciDialog, K::Switch, "Cursors", true, "Cursors", 98, r1, 53, 14);
  Field(kMeasure_OsciDialog, K::Switch, "Measure", true, "Measure", 154, r1, 53, 14);
  Field(kScan_OsciDialog, K::Switch, "Scan", true, "Scan", 210, r1, 40, 14);
  Field(kFreeze_OsciDialog, K::Switch, "Freeze", true, "Freeze", 255, r1, 44, 14);
  Field(kWipe_OsciDialog, K::Button, "Wipe", true, "Wipe", 302, r1, 40, 14);
  Field(kRepaint_OsciDialog, K::Button, "Repaint", true, "Repaint", 345, r1, 53, 14);
  const int32_t r2 = t + 18;
  Field(kMoveLLeft_OsciDialog, K::Button, "MoveLLeft", true, "<-", 64, r2, 24, 14);
  Field(kMoveLRight_OsciDialog, K::Button, "MoveLRight", true, "->", 92, r2, 24, 14);
  Field(kMoveRLeft_OsciDialog, K::Button, "MoveRLeft", true, "<<-", 130, r2, 24, 14);
  Field(kMoveRRight_OsciDialog, K::Button, "MoveRRight", true, "->>", 158, r2, 24, 14);
  Field(kToNotebook_OsciDialog, K::Button, "ToNotebook", true, "To Notebook", 196, r2, 80, 14);
  // The area's bottom edge is t + h: 20 + 266 = 286 normally and 38 + 248 = 286 when glp is set,
  // so only its top moves with the rows.
  Field(kOsciWindow_OsciDialog, K::Offscreen, "OsciWindow", false, "", 4, t + h, 338, h);
  // The right-hand column, top to bottom; without the trace pop-up (several
  // amplifier bands) it starts 23 pixels higher.
  int32_t y = t + 13;
  // Adds dy to y and returns the new y. Items given plain y share the row set by the preceding
  // next(), placed to its right.
  auto next = [&y](int32_t dy = 15) { return y += dy; };
  Field(kOverlSwp_OsciDialog, K::Switch, "OverlSwp", true, "Overl.Swp", 345, y, 53, 14);
  Field(kOverlSer_OsciDialog, K::Switch, "OverlSer", true, "Overl.Ser", 345, next(), 53, 14);
  if (Settings_Setup.MultiChannels <= 1) {
    // A step of 8 then 15 gives the thin colour strip and the trace pop-up their rows; these are
    // the 23 pixels the other branch leaves out.
    Field(kDispTraceCol_OsciDialog, K::Text, "DispTraceCol", false, "", 346, next(8), 52, 4);
    Field(kDispTrace_OsciDialog, K::List, "DispTrace", true, "", 346, next(15), 50, 14);
  } else {
    // Negative x puts both items left of the window. y is not advanced, so the rest of the column
    // moves up. ResizeItems_OsciFill recognises them by their negative left edge and never moves
    // them back in.
    Field(kDispTraceCol_OsciDialog, K::Text, "DispTraceCol", false, "", -398, y, 52, 4);
    Field(kDispTrace_OsciDialog, K::List, "DispTrace", true, "", -396, y, 50, 14);
  }
  Field(kDFilterT_OsciDialog, K::Text, "DFilterT", false, "Dig. Filter", 345, next(), 53, 14);
  Field(kDFilter_OsciDialog, K::Drag, "DFilter", true, "", 346, next(), 50, 14);
  Field(kYScaleT_OsciDialog, K::Text, "YScaleT", false, "Y-scale", 345, next(), 36, 14);
  Field(kResetY_OsciDialog, K::Button, "ResetY", true, "R", 382, y, 16, 12);
  Field(kYScale_OsciDialog, K::Drag, "YScale", true, "", 346, next(), 50, 14);
  Field(kYOffsetT_OsciDialog, K::Text, "YOffsetT", false, "Y-offs.", 345, next(), 36, 14);
  Field(kYCenter_OsciDialog, K::Button, "YCenter", true, "><", 382, y, 16, 12);
  Field(kYOffset_OsciDialog, K::Drag, "YOffset", true, "", 346, next(), 50, 14);
  // A gap of 17 instead of 15 separates the two Auto buttons from the Y items above. The same gap
  // recurs before the X items.
  Field(kAutoSweep_OsciDialog, K::Button, "AutoSweep", true, "Auto Swp", 345, next(17), 53, 14);
  Field(kAutoSeries_OsciDialog, K::Button, "AutoYScaleSeries", true, "Auto Ser", 345, next(), 53, 14);
  Field(kXminT_OsciDialog, K::Text, "XminT", false, "X-min", 345, next(17), 53, 14);
  Field(kXmin_OsciDialog, K::Drag, "Xmin", true, "", 346, next(), 50, 14);
  Field(kXmaxT_OsciDialog, K::Text, "XmaxT", false, "X-max", 345, next(), 36, 14);
  Field(kResetX_OsciDialog, K::Button, "ResetX", true, "R", 382, y, 16, 12);
  Field(kXmax_OsciDialog, K::Drag, "Xmax", true, "", 346, next(), 50, 14);
  Field(kPageH_OsciDialog, K::Text, "PageH", false, "Page", 345, next(), 36, 14);
  Field(kResetP_OsciDialog, K::Button, "ResetP", true, "R", 382, y, 16, 12);
  // The page row packs four items on one y: two narrow arrows around the page field, then the
  // window-switch list.
  Field(kPageLeft_OsciDialog, K::Button, "PageLeft", true, "", 346, next(), 10, 14);
  Field(kPage_OsciDialog, K::Drag, "Page", true, "", 357, y, 28, 14);
  Field(kPageRight_OsciDialog, K::Button, "PageRight", true, "", 387, y, 10, 14);
  Field(kWindowSwitch_OsciDialog, K::List, "WindowSwitch", true, "", 396, y, 120, 12);
  // Key-stepping items: placed beside the Y items once the layout is known.
  for (int32_t item : {kYScaleInc_OsciDialog, kYScaleDec_OsciDialog, kYOffsetInc_OsciDialog, kYOffsetDec_OsciDialog}) {
    static constexpr const char* kNames[] = {"YScaleInc", "YScaleDec", "YOffsetInc", "YOffsetDec"};
    // x = -20 with width 20 keeps these User items just left of the window; they exist only for
    // key stepping.
    Field(item, K::User, kNames[item - kYScaleInc_OsciDialog], true, "", -20, 13, 20, 13);
  }
}

void CreateMenuLists_OsciFill() {
  CreateMenuList_ModDialogUt(D, kWindowSwitch_OsciDialog, "");
  // The window-switch list is emptied here and then filled by the neighbour hook, not by this
  // file.
  NeighbourHooks_OsciDialogNow().createWindowSwitchList(D, kWindowSwitch_OsciDialog);
  CreateMenuList_ModDialogUt(D, kDispTrace_OsciDialog, "");
  for (int32_t n = 1; n <= ShownTraces(); ++n) {
    char name[16];
    TraceListName_OsciFill(n, name);
    AddListItem_ModDialogUt(D, kDispTrace_OsciDialog, name);
  }
  AddListItem_ModDialogUt(D, kDispTrace_OsciDialog, "-");
  // Buffer entries follow the separator and map to trace counts 33..36.
  for (int32_t b = 1; b <= 4; ++b) {
    char name[16] = "Buffer ";
    Integer_Decode(b, name, 0);
    AddListItem_ModDialogUt(D, kDispTrace_OsciDialog, name);
  }
}

void TraceListName_OsciFill(int32_t count, StrVar name) {
  // Integer_Decode appends the number after "Trace ", giving names such as "Trace 3".
  Assign_Strings(name, "Trace ");
  Integer_Decode(count, name, 0);
}

// Converts a 0-based list entry to a trace count. With 8 traces shown, entry 3 gives 4, a negative
// entry gives 1, the separator (entry 8) gives 8, entry 9 gives 33 and entry 12 or beyond gives
// 36.
int32_t TraceSelectionToTraceCount_OsciFill(int32_t entry) {
  const int32_t shown = ShownTraces();
  if (entry < shown) return std::max(entry, 0) + 1;
  if (entry == shown) return shown;
  return std::min(32 + (entry - shown), 36);
}

// The inverse mapping. With 8 traces shown, count 33 gives entry 9 and count 3 gives entry 2. A
// count of 0 gives 0, and 20 gives 7, the last trace entry.
int32_t TraceCountToTraceSelection_OsciFill(int32_t count) {
  if (count > 32) return ShownTraces() + (count - 32);
  return std::clamp(count, 1, ShownTraces()) - 1;
}

void ResizeItems_OsciFill(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight) {
  const int32_t dx = newWidth - oldWidth;
  const int32_t dy = newHeight - oldHeight;
  DialogItem& area = *D.Items[kOsciWindow_OsciDialog];
  // Only the drawing area grows. The right and bottom edges move by the size change, cast back to
  // the record's 16-bit coordinates.
  area.Rect.right = static_cast<int16_t>(area.Rect.right + dx);
  area.Rect.bottom = static_cast<int16_t>(area.Rect.bottom + dy);
  const bool configuring = ConfigMode_ModDialogTools != 0;
  DialogItem& popup = *D.Items[kWindowSwitch_OsciDialog];
  // Outside configuration mode the window-switch pop-up is hidden while items move and shown again
  // afterwards.
  if (!configuring) MoveHideIcon_DialogUt(popup, false);
  // Everything from kFreeze_OsciDialog through kItems_OsciDialog is treated as right-aligned, so
  // these items move by dx only; vertical size changes never move them.
  for (int32_t item = kFreeze_OsciDialog; item <= kItems_OsciDialog; ++item) {
    if (item == kDispTraceCol_OsciDialog || item == kDispTrace_OsciDialog) {
      if (D.Items[item]->Rect.left < 0) continue;  // kept off the window with several bands
    }
    RepositionItem_ModDialogUt(D, item, dx, 0);
  }
  if (!configuring) MoveHideIcon_DialogUt(popup, true);
}

void CustomColors_OsciFill() { SetDialogColors_DialogUt(&D); }
