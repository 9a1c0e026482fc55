/*
 * Runs the oscilloscope dialog, binding each item to a value variable (a local here, or a field of
 * the settings or display state), an action procedure run on edits and an update procedure that
 * refreshes the value from settings. Y scale and offset items edit one of three per-slot settings
 * arrays, chosen by FixedYScale and AutoYScaling, at the slot from SelectedIndex_OsciDialog. With
 * MultiChannels of 2 or more, slot 0 is the master and HandleMultiChannels_OsciDialog derives the
 * other slots from it. ModeProcedure keeps the cursor, measure and scan switches apart, consulting
 * the installed neighbour hooks. InitModule_OsciDialog resets module state and clears the record;
 * Initialize_OsciDialog then builds the record, binds items and sizes the drawing area.
 */
#include "display/OsciDialog.h"

#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "display/CursorUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciFill.h"
#include "display/OsciProcs.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/FastGraph.h"
#include "shell/GraphicsOutput.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DialogRecord Dialog_OsciDialog;
DialogItemPtr ItemVector_OsciBase[kItems_OsciDialog + 1];
// Trace selection as a count, converted to and from the trace menu entry by the OsciFill helpers;
// counts 33 to 36 can disable the Y items through TBufScale.
int32_t SelectedTrace_OsciDialog = 1;

namespace {

constexpr int32_t kLayoutVersion = 900;
// Equal to the largest finite float; used as the open bound of drag fields.
constexpr double kLimit = 3.402823466385288e38;
// Number format codes handed to FillDragField_ModDialogUt.
enum : int32_t { kEngineering = 3, kFixed = 1 };
// Message numbers understood by BroadcastCall_49; any other message is ignored.
enum : int32_t { kRedrawMessage = 1, kColourMessage = 2, kFontMessage = 3, kConfigStart = 5, kConfigEnd = 6 };

DialogRecord& D = Dialog_OsciDialog;
SettingsRecord& Set() { return Settings_Setup; }
DisplayState& S() { return State_Display; }

void NoList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
void NoColours(DialogRecord& d) { SetDialogColors_DialogUt(&d); }
bool No() { return false; }
void NothingToAdd(StrVar) {}

// Each hook defaults to a no-op or false, except setColors, which still applies the standard
// dialog colours.
const NeighbourHooks_OsciDialog kDefaults{NoList, NoSwitch, NoColours, No, No, NothingToAdd};
NeighbourHooks_OsciDialog hooks = kDefaults;

template <typename F>
void Pick(F& slot, F given, F fallback) {
  // A null given value restores the default, not the previously installed hook, so the slot is
  // never left null.
  slot = given != nullptr ? given : fallback;
}

// Item values that live in the window.
uint8_t freezeValue = 0;
// Menu entry of the trace selector, mapped to SelectedTrace_OsciDialog by SetSelectedTrace_59.
uint8_t traceEntry = 0;
uint8_t switchValue = 0;
uint8_t areaValue = 0;
double yScaleValue = 1, yOffsetValue = 0, filterValue = 0, xminValue = 0, xmaxValue = 1;
// The X window before the entry now being applied, so a refused entry
// leaves item and settings alike.
double lastStart = 0, lastEnd = 1;

// Every item redraw in this file goes through here, so none of them draws while the window is
// closed.
void Redraw(int32_t item) {
  if (D.Open) UpdateItem_ModDialog(&D, item);
}

void SetText(int32_t item, const char* text) {
  // Text longer than the item buffer is cut to kNameLength_ModDialog - 1 characters.
  Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), StrRef::FromC(text));
}

void Show(int32_t item, bool visible) {
  if (!D.Open) return;
  DialogItem& it = *D.Items[item];
  // Skipping an unchanged state avoids needless hide or redraw calls.
  if (it.Visible == visible) return;
  if (visible) {
    it.Visible = true;
    Redraw(item);
  } else {
    HideItem_ModDialog(&D, item);
    it.Visible = false;
  }
}

// The last part of a path.
const char* FileName(const char* path) {
  // Only '/' counts as a separator; a path without one is returned whole.
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// True while any one of the three pointer modes is on.
bool ModeOn() { return S().CursorMode || S().MeasureMode || S().ScanMode; }

double* YScaleArray() {
  // The fixed scale stores the Y-max per slot in place of a gain, so the Y-scale item then edits
  // an absolute maximum.
  if (Set().FixedYScale) return Set().FixedYmax;
  return Set().AutoYScaling ? Set().AutoGain : Set().DispGain;
}
double* YOffsetArray() {
  // Likewise the offset item edits the fixed Y-min in fixed mode.
  if (Set().FixedYScale) return Set().FixedYmin;
  return Set().AutoYScaling ? Set().AutoOffset : Set().DispOffset;
}

bool YItemsEnabled() {
  const int32_t c = SelectedTrace_OsciDialog;
  // E.g. a selection of 34 reads TBufScale[1]; when that is non-zero, the Y scale and offset items
  // are disabled.
  return !(c > 32 && c <= 36 && Set().TBufScale[c - 33] != 0);
}

// --- the Y items -------------------------------------------------------------

void SetYOffsetDrag_36() {
  DialogItem& it = *D.Items[kYOffset_OsciDialog];
  if (Set().FixedYScale) {
    // Fixed mode: step 0, full float range, reversed increments, as for the Y-max item.
    FillDragField_ModDialogUt(D, kYOffset_OsciDialog, "", kEngineering, ItemValueType::Double, 7, 6, 0, -kLimit,
                              kLimit, 1.0, true, 0);
  } else {
    // An absolute offset is in data units, so the step shrinks with the gain: a scale of 4 gives a
    // step of 0.0025; relative offsets, or a zero scale, keep 0.01.
    const double step = Set().FreezeZeroLine || Set().AutoYScaling || yScaleValue == 0 ? 0.01 : 0.01 / yScaleValue;
    FillDragField_ModDialogUt(D, kYOffset_OsciDialog, "", kEngineering, ItemValueType::Double, 7, 6, step, -kLimit,
                              kLimit, 2.0, false, 0);
  }
  it.Incr.Reversed = Set().FixedYScale;
}

// Relabels and reranges the Y items for the current scale mode and enables them per YItemsEnabled.
void DoConfigureTrace_51() {
  const bool enabled = YItemsEnabled();
  if (Set().FixedYScale) {
    SetText(kYScaleT_OsciDialog, "Y-max");
    SetText(kYOffsetT_OsciDialog, "Y-min");
    FillDragField_ModDialogUt(D, kYScale_OsciDialog, "", kEngineering, ItemValueType::Double, 7, 6, 0, -kLimit,
                              kLimit, 1.0, true, 0);
  } else {
    SetText(kYScaleT_OsciDialog, "Y-scale");
    SetText(kYOffsetT_OsciDialog, "Y-offs.");
    // Outside fixed mode the scale is a gain, kept at 1e-32 or more so it stays positive.
    FillDragField_ModDialogUt(D, kYScale_OsciDialog, "", kEngineering, ItemValueType::Double, 7, 6, 0.01, 1e-32,
                              kLimit, 1.0, false, 0);
  }
  D.Items[kYScale_OsciDialog]->Incr.Reversed = Set().FixedYScale;
  // The offset drag step depends on the scale mode and gain, so it is rebuilt together with the
  // scale field.
  SetYOffsetDrag_36();
  for (int32_t item : {kYScale_OsciDialog, kYOffset_OsciDialog, kResetY_OsciDialog, kYCenter_OsciDialog})
    D.Items[item]->Enabled = enabled;
}

// Reads from whichever array the current mode selects, so a mode change needs these refreshed
// before the items are redrawn.
void UpdateYScale_42() { yScaleValue = YScaleArray()[SelectedIndex_OsciDialog()]; }
void UpdateYOffset_39() { yOffsetValue = YOffsetArray()[SelectedIndex_OsciDialog()]; }
void SetYScale_43() {
  // Written to the selected slot, then propagated so multi-channel slots follow slot 0.
  YScaleArray()[SelectedIndex_OsciDialog()] = yScaleValue;
  HandleMultiChannels_OsciDialog();
}
void SetYOffset_40() {
  YOffsetArray()[SelectedIndex_OsciDialog()] = yOffsetValue;
  HandleMultiChannels_OsciDialog();
}
void DoYScale_44() {
  SetYScale_43();
  // A new gain changes the offset step, so the offset field is refitted before the redraw.
  SetYOffsetDrag_36();
  DrawLast_OsciProcs();
}
void DoYOffset_41() {
  SetYOffset_40();
  DrawLast_OsciProcs();
}

// Shared body of the four step keys; does nothing while the target item is disabled.
void Step(int32_t item, void (*change)(double& a, double& b)) {
  if (!D.Items[item]->Enabled) return;
  // Marks the stepped item as the one being edited before its value changes.
  D.EditItem = static_cast<int16_t>(item);
  // Reloads both values from settings first, so the step acts on the stored values and not on
  // stale item contents.
  UpdateYScale_42();
  UpdateYOffset_39();
  // The change sees both values, as fixed mode moves Y-max and Y-min together.
  change(yScaleValue, yOffsetValue);
  SetYScale_43();
  SetYOffset_40();
  RedrawYItems_OsciDialog();
  DrawLast_OsciProcs();
}

bool Fixed() { return Set().FixedYScale; }
bool Relative() { return Set().FreezeZeroLine || Set().AutoYScaling; }

void YScaleInc_32() {
  Step(kYScale_OsciDialog, [](double& a, double& b) {
    // Gain mode doubles the gain.
    if (!Fixed()) {
      a *= 2;
      return;
    }
    // Fixed mode halves the window about its centre: max 10, min -10 gives c 0, w 20, then max 5,
    // min -5.
    const double c = (a + b) / 2;
    const double w = a - b;
    a = c + w / 4;
    b = c - w / 4;
  });
}
void YScaleDec_33() {
  Step(kYScale_OsciDialog, [](double& a, double& b) {
    if (!Fixed()) {
      // Gain mode halves the gain.
      a /= 2;
      return;
    }
    // Fixed mode doubles the window about its centre: max 10, min -10 becomes max 20, min -20.
    const double c = (a + b) / 2;
    const double w = a - b;
    a = c + w;
    b = c - w;
  });
}
void YOffsetInc_34() {
  Step(kYOffset_OsciDialog, [](double& a, double& b) {
    if (Fixed()) {
      // Fixed mode moves both bounds down by a tenth of the span: max 10, min -10 gives d 2, then
      // max 8, min -12.
      const double d = 0.1 * (a - b);
      a -= d;
      b -= d;
    } else {
      // Relative offsets step by 0.1; absolute ones by 0.1 / gain, e.g. 0.05 for a gain of 2.
      b += Relative() ? 0.1 : 0.1 / a;
    }
  });
}
void YOffsetDec_35() {
  Step(kYOffset_OsciDialog, [](double& a, double& b) {
    if (Fixed()) {
      // Mirror of YOffsetInc_34: both bounds move up by a tenth of the span.
      const double d = 0.1 * (a - b);
      a += d;
      b += d;
    } else {
      b -= Relative() ? 0.1 : 0.1 / a;
    }
  });
}

void UpdateDigFilter_37() { filterValue = Set().DigBandwidth[SelectedIndex_OsciDialog()]; }
void SetDigFilter_38() {
  Set().DigBandwidth[SelectedIndex_OsciDialog()] = filterValue;
  HandleMultiChannels_OsciDialog();
  // The filter acts on the data, so the last trace is reloaded instead of only redrawn.
  ReloadLast_OsciProcs();
}

// --- the X items -------------------------------------------------------------

void DoConfigureXWidth_55() {
  // Fixed width: X-max/X-min in engineering format with reversed increments; otherwise Start/End
  // in a fixed format with a " %" unit.
  if (Set().FixedXWidth) {
    SetText(kXmaxT_OsciDialog, "X-max");
    SetText(kXminT_OsciDialog, "X-min");
    for (int32_t item : {kXmin_OsciDialog, kXmax_OsciDialog})
      FillDragField_ModDialogUt(D, item, "", kEngineering, ItemValueType::Double, 7, 6, 1e-6, -kLimit, kLimit, 1.0,
                                true, 0);
  } else {
    SetText(kXmaxT_OsciDialog, "End");
    SetText(kXminT_OsciDialog, "Start Time");
    for (int32_t item : {kXmin_OsciDialog, kXmax_OsciDialog})
      FillDragField_ModDialogUt(D, item, " %", kFixed, ItemValueType::Double, 10, 1, 0.001, -kLimit, kLimit, 100.0,
                                false, 0);
  }
}

bool EditingX() {
  const int32_t active = GetActiveItem_ModDialog(&D);
  return active == kXmin_OsciDialog || active == kXmax_OsciDialog;
}

void GetStartEndTime_54() {
  // While Xmin or Xmax is active, the update leaves the value being typed alone.
  if (EditingX()) return;
  xmaxValue = Set().FixedXWidth ? Set().FixedXmax : Set().EndTime;
  xminValue = Set().FixedXWidth ? Set().FixedXmin : Set().StartTime;
  // Keeps the window in force before the next entry so SetStartEndTime_52 can restore it.
  lastStart = Set().StartTime;
  lastEnd = Set().EndTime;
}

void SetStartEndTime_52() {
  // The fixed window is stored without any order check.
  if (Set().FixedXWidth) {
    Set().FixedXmax = xmaxValue;
    Set().FixedXmin = xminValue;
  } else {
    Set().EndTime = xmaxValue;
    Set().StartTime = xminValue;
    // Start must stay below End; how this is settled depends on whether the entry is still being
    // chosen.
    if (Set().StartTime >= Set().EndTime) {
      if (GetSelectionMode_ModDialog() == kSelectionChoosing) {
        // While choosing, the other bound gives way by 0.01: with Start 0.5, End 0.4 and Xmax
        // active, End becomes 0.51.
        if (GetActiveItem_ModDialog(&D) == kXmax_OsciDialog)
          Set().EndTime = Set().StartTime + 0.01;
        else
          Set().StartTime = Set().EndTime - 0.01;
        // Start is kept at 0 or more, and the second check keeps End above it after that clamp.
        if (Set().StartTime < 0) Set().StartTime = 0;
        if (Set().StartTime >= Set().EndTime) Set().EndTime = Set().StartTime + 0.01;
      } else {
        // A refused entry changes nothing: the item shows the window the
        // picture is drawn with.
        WriteAlertLine_TermIO("StartTime cannot be after EndTime!");
        Set().StartTime = lastStart;
        Set().EndTime = lastEnd;
      }
      // The corrected window goes back into the item values so the items match settings.
      xminValue = Set().StartTime;
      xmaxValue = Set().EndTime;
      Redraw(kXmin_OsciDialog);
      Redraw(kXmax_OsciDialog);
    }
    // The accepted window becomes the one a later refusal falls back to.
    lastStart = Set().StartTime;
    lastEnd = Set().EndTime;
    // The display state keeps its own copy of the user window.
    S().UserStartTime = Set().StartTime;
    S().UserEndTime = Set().EndTime;
  }
  DrawLast_OsciProcs();
}

// --- cursor, measure and scan modes --------------------------------------------

void ShowHideCursorItem_26() {
  // Showing goes through Show, but hiding paints the window background over the item instead of
  // hiding it through the dialog.
  if (!D.Open) return;
  DialogItem& it = *D.Items[kCursors_OsciDialog];
  if (S().CursorMode) {
    Show(kCursors_OsciDialog, true);
  } else if (it.Visible) {
    PaintItem_ModDialog(&D, kCursors_OsciDialog, Colour_Display(Set().WBackRGB));
    it.Visible = false;
  }
}

void ShowCursorItems_24() {
  // Unfreezes first, so the modes act on a live display.
  Unfreeze_OsciDialog(true);
  // No mode may stay on without an analysis function; all three are then cleared together.
  if (!hooks.analysisFunctionSelected() && ModeOn()) {
    WriteAlertLine_TermIO("An analysis function must be selected beforehand!");
    S().CursorMode = S().MeasureMode = S().ScanMode = false;
  }
  const bool any = ModeOn();
  // Walks the five cursor buttons, from kMoveLLeft to kMoveRRight.
  for (int32_t item = kMoveLLeft_OsciDialog; item <= kMoveRRight_OsciDialog; ++item) {
    bool visible = any;
    // Locked bounds hide the buttons in cursor mode.
    if (S().CursorMode && S().BoundsLocked) visible = false;
    // The notebook button shows only in measure or scan mode.
    if (item == kToNotebook_OsciDialog) visible = any && !S().CursorMode;
    // The two right-bound buttons are relabelled per mode; with no mode on their text is left as
    // it was.
    if (S().MeasureMode && (item == kMoveRLeft_OsciDialog || item == kMoveRRight_OsciDialog))
      SetText(item, item == kMoveRLeft_OsciDialog ? "v" : "^");
    else if (S().ScanMode && (item == kMoveRLeft_OsciDialog || item == kMoveRRight_OsciDialog))
      SetText(item, item == kMoveRLeft_OsciDialog ? "<<-" : "->>");
    else if (S().CursorMode && (item == kMoveRLeft_OsciDialog || item == kMoveRRight_OsciDialog))
      SetText(item, item == kMoveRLeft_OsciDialog ? "<-" : "->");
    Show(item, visible);
  }
  ShowHideCursorItem_26();
}

void SetCursorsOff_27() {
  // Clears the cursor properties, then drops all mode flags and bound locking before hiding the
  // buttons and redrawing.
  ResetCursorPropertiesProc_CursorUt();
  S().CursorMode = S().BoundsLocked = S().MeasureMode = S().ScanMode = false;
  ShowCursorItems_24();
  ShowHideCursorItem_26();
  UpdateWindow_OsciDialog();
}

// The item's own flag is read as the requested state; fromAnalysis is passed on to
// ShowCursors_CursorUt.
void ModeProcedure(int32_t item, bool fromAnalysis) {
  // Only the first other mode found on is cleared, and its switch is redrawn.
  if (S().CursorMode && item != kCursors_OsciDialog) {
    S().CursorMode = false;
    ShowHideCursorItem_26();
  } else if (S().MeasureMode && item != kMeasure_OsciDialog) {
    S().MeasureMode = false;
    Redraw(kMeasure_OsciDialog);
  } else if (S().ScanMode && item != kScan_OsciDialog) {
    S().ScanMode = false;
    Redraw(kScan_OsciDialog);
  }
  const bool on = item == kCursors_OsciDialog ? S().CursorMode
                                               : (item == kMeasure_OsciDialog ? S().MeasureMode : S().ScanMode);
  // Turning the item's mode off switches every mode off and resets cursor properties.
  if (!on) {
    SetCursorsOff_27();
    Redraw(item);
    return;
  }
  // Dragging cursors or scanning is refused during continuous acquisition; measure mode is not.
  if (hooks.continuousRunning() && (S().CursorMode || S().ScanMode)) {
    WriteAlertLine_TermIO(StrRef::FromC(S().CursorMode ? "Cannot drag cursors during continuous acquisition!"
                                                       : "Cannot scan during continuous acquisition!"));
    // The refused mode is not on: the switch must not say it is.
    S().CursorMode = S().ScanMode = false;
    Redraw(item);
    return;
  }
  ShowCursorItems_24();
  UpdateWindow_OsciDialog();
  // ShowCursorItems_24 may have cleared the modes for want of an analysis function, so the cursors
  // are shown only if a mode survived.
  if (!ModeOn()) return;
  ResetMeasure_CursorUt();
  ShowCursors_CursorUt(fromAnalysis);
}

void OsciCursors_29() { ModeProcedure(kCursors_OsciDialog, false); }
void SetScan_30() {
  // Refused before BoundsLocked is touched, so a refused scan leaves locking unchanged.
  if (hooks.continuousRunning()) {
    WriteAlertLine_TermIO("Cannot scan during continuous acquisition!");
    S().ScanMode = false;
    Redraw(kScan_OsciDialog);
    return;
  }
  S().BoundsLocked = false;
  ModeProcedure(kScan_OsciDialog, false);
}
void UpdateCursors_25() {
  // Update procedure of the three mode switches: each refresh drops the modes when no analysis
  // function is selected.
  if (!hooks.analysisFunctionSelected()) S().CursorMode = S().MeasureMode = S().ScanMode = false;
}

// --- the other items -------------------------------------------------------------

void ToggleFreeze_23() {
  if (!D.Open) return;
  // freezeValue holds the switch's new state here: non-zero freezes, zero unfreezes.
  if (freezeValue != 0) {
    Freeze_OsciDialog();
  } else {
    freezeValue = 1;  // still frozen: let Unfreeze see it
    Unfreeze_OsciDialog(true);
  }
}

void HandleWipe_62() {
  // Shift with a page above 1 (a small margin absorbs rounding) returns to page 1 before wiping.
  if (ShiftKey_OsciProcs() && S().PageNumber > 1.0000001) {
    AbsolutePageNumber_Display();
    S().PageNumber = 1.0;
    UpdatePageNumber_Display();
  }
  Unfreeze_OsciDialog(false);
  Wipe_Display();
}

void SetOverlaySweeps_46() {
  if (!Set().OverlaySweeps) Set().OverlayAll = false;
  UpdateOverlays_OsciDialog();
}

void PaintTraceColor_56() {
  // Paints nothing when no on-screen window is found.
  GraphicsWindow w = GetOnScreenWindow_Display();
  if (w == nullptr) return;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(w, x0, y0, x1, y1);
  // A tenth of the drawing scale on each axis: with scaling 0 to 100, the square spans 90 to 95
  // near the far corner.
  const double dx = 0.1 * (x1 - x0);
  const double dy = 0.1 * (y1 - y0);
  // Clamped to 0..36 so any selection indexes TraceRGB.
  SetRGBForeColor_Graphics(w, Colour_Display(Set().TraceRGB[std::clamp(SelectedTrace_OsciDialog, 0, 36)]));
  FilledRectangle_Graphics(w, x1 - dx, y1 - dy, x1 - 0.5 * dx, y1 - 0.5 * dy);
}

void SetSelectedTrace_59() {
  SelectedTrace_OsciDialog = TraceSelectionToTraceCount_OsciFill(traceEntry);
  // While the menu is still open, only the colour preview is painted; the trace is reconfigured
  // once a choice is made.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) {
    PaintTraceColor_56();
    return;
  }
  ConfigureTrace_OsciDialog();
  Redraw(kOsciWindow_OsciDialog);
  Redraw(kDispTraceCol_OsciDialog);
}
void UpdateSelectedTrace_58() {
  traceEntry = static_cast<uint8_t>(TraceCountToTraceSelection_OsciFill(SelectedTrace_OsciDialog));
}

void DrawColourBar(int32_t item) {
  // Paints the bar in the selected trace's colour, only when open and the bar is visible.
  if (!D.Open || !D.Items[item]->Visible) return;
  PaintItem_ModDialog(&D, item, Colour_Display(Set().TraceRGB[std::clamp(SelectedTrace_OsciDialog, 0, 36)]));
}

void NoDrawing(int32_t) {}

// The drawing area's own draw procedure, kept by BindItems before DoUpdateWindow_45 replaces it.
ItemProc_ModDialog frameDrawingItem = nullptr;
void DoUpdateWindow_45(int32_t item) {
  // Runs the kept draw procedure first, then refreshes the sweep and redraws the cursors over it.
  if (frameDrawingItem != nullptr) frameDrawingItem(item);
  UpdateWindow_OsciDialog();
  // The cursors survive every redraw of the sweep.
  if (ModeOn()) UpdateCursors_CursorUt();
}

void SwitchWindow() { SwitchToWindow_OsciProcs(); }

// --- handlers --------------------------------------------------------------------

bool HelpProc_60(int32_t item) {
  // Items 1 to 6 and 8 to 10 leave the modes alone; for every other item the modes are switched
  // off. The result is always false.
  if ((item >= 1 && item <= 6) || (item >= 8 && item <= 10)) return false;
  if (item == kDispTrace_OsciDialog) PaintTraceColor_56();
  CursorsOff_OsciDialog();
  return false;
}

void ResizeProc_50(int32_t item) {
  // Reacts only to the whole-window item and not while packed.
  if (item != 0 || D.Packed) return;
  const Rect16 r = D.Items[0]->Rect;
  const int32_t width = r.right - r.left;
  const int32_t height = r.bottom - r.top;
  // Items are rescaled from the stored size before it is overwritten below, so the order of these
  // steps matters.
  ResizeItems_OsciFill(width, height, Set().OsciWidth, Set().OsciHeight);
  // The drawing area's window is recreated at its new size and erased.
  CreateItemWindow_ModDialogUt(D, kOsciWindow_OsciDialog);
  Erase_Display(false, true);
  Set().OsciWidth = static_cast<int16_t>(width);
  Set().OsciHeight = static_cast<int16_t>(height);
}

void Activate_48() {
  // On activation the clipboard target is set and the modes are checked against the analysis
  // selection.
  SetCopyToClipboard_OsciProcs();
  UpdateCursors_25();
}
void Deactivate_47() { CursorsOff_OsciDialog(); }

bool HideDialog_61(int32_t) {
  // Hides instead of closing; true reports the request as handled.
  Hide_ModDialog(&D);
  return true;
}

void ResetColors_31() {
  if (!D.Open) return;
  hooks.setColors(D);
  Update_ModDialog(&D);
}

// Returns true for every message, known or not.
bool BroadcastCall_49(int32_t message) {
  switch (message) {
    case kRedrawMessage: Update_ModDialog(&D); break;
    case kColourMessage: ResetColors_31(); break;
    case kFontMessage:
      SetFont_DialogUt(&D, nullptr);
      Update_ModDialog(&D);
      break;
    // Moves the window switch icon out of view for the configuration phase and back when it ends.
    case kConfigStart: MoveHideIcon_DialogUt(*D.Items[kWindowSwitch_OsciDialog], false); break;
    case kConfigEnd:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch_OsciDialog], true);
      Update_ModDialog(&D);
      break;
    default: break;
  }
  return true;
}

// The four key items sit at the left edge of the Y items.
void PlaceStepItems() {
  auto place = [](int32_t item, int32_t beside, int32_t down) {
    DialogItem& it = *D.Items[item];
    const Rect16& b = D.Items[beside]->Rect;
    it.Rect = Rect16{static_cast<int16_t>(b.top + down - 13), b.left, static_cast<int16_t>(b.top + down),
                     static_cast<int16_t>(b.left + 20)};
  };
  place(kYScaleDec_OsciDialog, kYScale_OsciDialog, 12);
  place(kYScaleInc_OsciDialog, kYScale_OsciDialog, 24);
  place(kYOffsetDec_OsciDialog, kYOffset_OsciDialog, 12);
  place(kYOffsetInc_OsciDialog, kYOffset_OsciDialog, 24);
}

// Binds every item to its value, action and update procedures; called once from
// Initialize_OsciDialog, after the record is filled.
void BindItems() {
  FillProcField_ModDialogUt(D, kMoveLLeft_OsciDialog, nullptr, MoveLeftBoundLeft_CursorUt, nullptr);
  FillProcField_ModDialogUt(D, kMoveLRight_OsciDialog, nullptr, MoveLeftBoundRight_CursorUt, nullptr);
  FillProcField_ModDialogUt(D, kMoveRLeft_OsciDialog, nullptr, MoveRightBoundLeft_CursorUt, nullptr);
  FillProcField_ModDialogUt(D, kMoveRRight_OsciDialog, nullptr, MoveRightBoundRight_CursorUt, nullptr);
  FillProcField_ModDialogUt(D, kToNotebook_OsciDialog, nullptr, ToNotebook_CursorUt, nullptr);
  // A click in the drawing area is the cursors' or the lasso's.
  FillProcField_ModDialogUt(D, kOsciWindow_OsciDialog, &areaValue, HandleMouseClick_CursorUt, nullptr);
  D.Items[kOsciWindow_OsciDialog]->Executable = true;
  D.Items[kOsciWindow_OsciDialog]->ValueType = ItemValueType::Byte;
  // The original draw procedure is kept so DoUpdateWindow_45 can still call it.
  frameDrawingItem = D.Items[kOsciWindow_OsciDialog]->DrawProc;
  D.Items[kOsciWindow_OsciDialog]->DrawProc = DoUpdateWindow_45;
  FillProcField_ModDialogUt(D, kMeasure_OsciDialog, &S().MeasureMode, SetMeasure_OsciDialog, UpdateCursors_25);
  FillProcField_ModDialogUt(D, kScan_OsciDialog, &S().ScanMode, SetScan_30, UpdateCursors_25);
  FillProcField_ModDialogUt(D, kCursors_OsciDialog, &S().CursorMode, OsciCursors_29, UpdateCursors_25);
  FillProcField_ModDialogUt(D, kFreeze_OsciDialog, &freezeValue, ToggleFreeze_23, nullptr);
  FillProcField_ModDialogUt(D, kRepaint_OsciDialog, nullptr, Repaint_OsciProcs, nullptr);
  FillProcField_ModDialogUt(D, kWipe_OsciDialog, nullptr, HandleWipe_62, nullptr);
  FillProcField_ModDialogUt(D, kOverlSer_OsciDialog, &Set().OverlayAll, UpdateOverlays_OsciDialog, nullptr);
  FillProcField_ModDialogUt(D, kOverlSwp_OsciDialog, &Set().OverlaySweeps, SetOverlaySweeps_46, nullptr);
  D.Items[kDispTraceCol_OsciDialog]->DrawProc = DrawColourBar;
  FillProcField_ModDialogUt(D, kDispTrace_OsciDialog, &traceEntry, SetSelectedTrace_59, UpdateSelectedTrace_58);
  FillProcField_ModDialogUt(D, kDFilter_OsciDialog, &filterValue, SetDigFilter_38, UpdateDigFilter_37);
  // The display filter runs from 0 to 200000 Hz in steps of 1.
  FillDragField_ModDialogUt(D, kDFilter_OsciDialog, " Hz", kEngineering, ItemValueType::Double, 6, 6, 1.0, 0,
                            200000, 1.0, true, 1);
  FillProcField_ModDialogUt(D, kResetY_OsciDialog, nullptr, ResetY_OsciProcs, nullptr);
  FillProcField_ModDialogUt(D, kYScale_OsciDialog, &yScaleValue, DoYScale_44, UpdateYScale_42);
  FillProcField_ModDialogUt(D, kYCenter_OsciDialog, nullptr, AutoCenter_OsciProcs, nullptr);
  FillProcField_ModDialogUt(D, kYOffset_OsciDialog, &yOffsetValue, DoYOffset_41, UpdateYOffset_39);
  FillProcField_ModDialogUt(D, kResetX_OsciDialog, nullptr, ResetX_OsciProcs, nullptr);
  FillProcField_ModDialogUt(D, kAutoSweep_OsciDialog, nullptr, AutoYScaleSweep_OsciProcs, nullptr);
  FillProcField_ModDialogUt(D, kAutoSeries_OsciDialog, nullptr, AutoYScaleSeries_OsciProcs, nullptr);
  FillProcField_ModDialogUt(D, kXmin_OsciDialog, &xminValue, SetStartEndTime_52, GetStartEndTime_54);
  FillProcField_ModDialogUt(D, kXmax_OsciDialog, &xmaxValue, SetStartEndTime_52, GetStartEndTime_54);
  FillProcField_ModDialogUt(D, kResetP_OsciDialog, nullptr, ResetPage_53, nullptr);
  FillProcField_ModDialogUt(D, kPageLeft_OsciDialog, nullptr, MoveLeft_OsciProcs, nullptr);
  D.Items[kPageLeft_OsciDialog]->DrawProc = LeftArrow_DialogUt;
  FillProcField_ModDialogUt(D, kPage_OsciDialog, &S().PageNumber, SetPage_OsciProcs, nullptr);
  // Page numbers run from 1 to 10000 in steps of 0.1.
  FillDragField_ModDialogUt(D, kPage_OsciDialog, "", kFixed, ItemValueType::Double, 7, 1, 0.1, 1.0, 10000.0, 1.0,
                            false, 0);
  FillProcField_ModDialogUt(D, kPageRight_OsciDialog, nullptr, MoveRight_OsciProcs, nullptr);
  D.Items[kPageRight_OsciDialog]->DrawProc = RightArrow_DialogUt;
  FillProcField_ModDialogUt(D, kYScaleInc_OsciDialog, nullptr, YScaleInc_32, nullptr);
  FillProcField_ModDialogUt(D, kYScaleDec_OsciDialog, nullptr, YScaleDec_33, nullptr);
  FillProcField_ModDialogUt(D, kYOffsetInc_OsciDialog, nullptr, YOffsetInc_34, nullptr);
  FillProcField_ModDialogUt(D, kYOffsetDec_OsciDialog, nullptr, YOffsetDec_35, nullptr);
  // The step keys draw nothing; they act only as click areas beside the Y items.
  for (int32_t item = kYScaleInc_OsciDialog; item <= kYOffsetDec_OsciDialog; ++item)
    D.Items[item]->DrawProc = NoDrawing;
  FillProcField_ModDialogUt(D, kWindowSwitch_OsciDialog, &switchValue, SwitchWindow, nullptr);
  // Field ranges and labels are set after binding, since the configure calls refill the drag
  // fields.
  DoConfigureTrace_51();
  DoConfigureXWidth_55();
  PlaceStepItems();
  // The cursor buttons and the cursors switch start hidden until a mode is turned on.
  for (int32_t item = kMoveLLeft_OsciDialog; item <= kMoveRRight_OsciDialog; ++item) D.Items[item]->Visible = false;
  D.Items[kCursors_OsciDialog]->Visible = false;
  D.Items[kUsername_OsciDialog]->Visible = State_StimBase.glp;
  // With several channels the trace selector and its colour bar are hidden, as slot 0 is then
  // always edited.
  if (Set().MultiChannels > 1) {
    D.Items[kDispTrace_OsciDialog]->Visible = false;
    D.Items[kDispTraceCol_OsciDialog]->Visible = false;
  }
}

}  // namespace

// Each field is chosen separately, so a partial set replaces only the hooks it supplies; null
// fields go back to the defaults.
void InstallNeighbourHooks_OsciDialog(const NeighbourHooks_OsciDialog& h) {
  Pick(hooks.createWindowSwitchList, h.createWindowSwitchList, kDefaults.createWindowSwitchList);
  Pick(hooks.listSwitch, h.listSwitch, kDefaults.listSwitch);
  Pick(hooks.setColors, h.setColors, kDefaults.setColors);
  Pick(hooks.analysisFunctionSelected, h.analysisFunctionSelected, kDefaults.analysisFunctionSelected);
  Pick(hooks.continuousRunning, h.continuousRunning, kDefaults.continuousRunning);
  Pick(hooks.addToOsciTitle, h.addToOsciTitle, kDefaults.addToOsciTitle);
}

const NeighbourHooks_OsciDialog& NeighbourHooks_OsciDialogNow() { return hooks; }

// Resets the selected trace and the freeze, trace and switch values and clears the dialog record.
void InitModule_OsciDialog() {
  InitModule_CursorUt();
  SelectedTrace_OsciDialog = 1;
  freezeValue = traceEntry = switchValue = 0;
  ClearRecord_ModDialogUt(D);
}

bool Initialize_OsciDialog() {
  // A stored size under 100 in either direction falls back to the design size.
  if (Set().OsciWidth < 100 || Set().OsciHeight < 100) {
    Set().OsciWidth = kWidth_OsciFill;
    Set().OsciHeight = kHeight_OsciFill;
  }
  if (!InitializeRecord_ModDialogUt(D, ItemVector_OsciBase, true, true, "Oscilloscope", "Oscilloscope",
                                    Set().DialogFont, Set().DialogFontSize, kItems_OsciDialog, Set().OsciLeft,
                                    Set().OsciTop + Set().OsciHeight, Set().OsciWidth, Set().OsciHeight,
                                    kLayoutVersion)) {
    // A failed record setup is reported and ends initialization.
    OK_Alert("Cannot setup OsciDialog");
    return false;
  }
  const bool show = Set().OsciShow;
  // The stored OsciShow flag decides whether the window opens shown.
  if (!Initialize_ModDialog(D, 0, FillDialog_OsciFill, CreateMenuLists_OsciFill, true, true, show, show, false,
                            "O")) {
    OK_Alert("Cannot initialize OsciDialog");
    return false;
  }
  D.Resizable = true;
  // Items are bound before the window procedures are installed.
  BindItems();
  SetProcs_ModDialog(D, HelpProc_60, ResizeProc_50, Activate_48, Deactivate_47, nullptr, nullptr, nullptr, nullptr,
                     HideDialog_61, BroadcastCall_49, nullptr);
  // The stored size wins over the design size.
  const Rect16 r = D.Items[0]->Rect;
  // When the record was opened at a stored size differing from the design, the items are rescaled
  // from the design size.
  if (r.right - r.left != kWidth_OsciFill || r.bottom - r.top != kHeight_OsciFill) {
    ResizeItems_OsciFill(r.right - r.left, r.bottom - r.top, kWidth_OsciFill, kHeight_OsciFill);
    CreateItemWindow_ModDialogUt(D, kOsciWindow_OsciDialog);
  }
  // The size in force is written back, so ResizeProc_50 later scales from it.
  Set().OsciWidth = static_cast<int16_t>(r.right - r.left);
  Set().OsciHeight = static_cast<int16_t>(r.bottom - r.top);
  Erase_Display(true, true);
  SetTitle_OsciDialog(nullptr, false);
  return true;
}

void Shutdown_OsciDialog() { Shutdown_ModDialog(D); }

// A closed window never counts as frozen, whatever freezeValue holds.
bool Frozen_OsciDialog() { return D.Open && freezeValue != 0; }

void Freeze_OsciDialog() {
  if (!D.Open) return;
  freezeValue = 1;
  Redraw(kFreeze_OsciDialog);
}

void Unfreeze_OsciDialog(bool redraw) {
  // Does nothing unless frozen, so a redraw is requested only on a real change.
  if (!Frozen_OsciDialog()) return;
  freezeValue = 0;
  Redraw(kFreeze_OsciDialog);
  // Erases before the optional redraw of the last trace.
  Erase_Display(true, true);
  if (redraw) DrawLast_OsciProcs();
}

void UpdateUser_OsciDialog() { Redraw(kUsername_OsciDialog); }

void UpdateStatistics_OsciDialog(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace,
                                 int32_t sweepCount) {
  if (!D.Open) return;
  // Builds the line in place in the item's text buffer.
  StrVar text(D.Items[kStatistics_OsciDialog]->Text, kNameLength_ModDialog - 1);
  Clear_Strings(text);
  // A missing node is numbered -1.
  auto number = [](TreeNode n) { return n != nullptr ? GetEntry_Tree(n) : -1; };
  AppendTargetID_DialogUt(text, number(group), number(series), number(sweep), -1);
  // The slot and count follow only with a sweep and a positive count, e.g. " (3) of 10"; the slot
  // part also needs a trace.
  if (sweep != nullptr && sweepCount > 0) {
    if (trace != nullptr) {
      Concat_Strings(text, " (");
      Integer_Decode(static_cast<PulsedTrace*>(trace)->displaySlot, text, 0);
      Concat_Strings(text, ")");
    }
    Concat_Strings(text, " of ");
    Integer_Decode(sweepCount, text, 0);
  }
  Redraw(kStatistics_OsciDialog);
}

void ClearStatistics_OsciDialog() {
  if (!D.Open) return;
  char* text = D.Items[kStatistics_OsciDialog]->Text;
  // Skips the redraw when the line is already empty.
  if (text[0] == '\0') return;
  text[0] = '\0';
  Redraw(kStatistics_OsciDialog);
}

void SetTitle_OsciDialog(TreeNode series, bool amplifierInfo) {
  if (!D.Open) return;
  // A 128-character buffer, of which 79 at most reach the item text.
  char title[128] = {};
  const TreeHandle& h = State_StimBase.handle;
  // The display name wins over the file name; with no open file the title reads "no file".
  if (h.dataFile.open && h.displayName[0] != '\0')
    Assign_Strings(title, h.displayName);
  else if (h.dataFile.open)
    Assign_Strings(title, StrRef::FromC(FileName(h.dataFileName)));
  else
    Assign_Strings(title, "no file");
  if (series != nullptr) {
    Concat_Strings(title, " / ");
    // The series label contributes up to 31 characters.
    Concat_Strings(title, StrRef(static_cast<PulsedSeries*>(series)->label, 31));
  } else if (amplifierInfo) {
    // Amplifier words are asked for only when no series is named.
    hooks.addToOsciTitle(StrVar(title, sizeof title - 1));
  }
  CopyString_ModDialogUt(title, StrVar(D.Items[0]->Text, kNameLength_ModDialog - 1), 79, 79);
  SetTitle_ModDialog(&D, title);
}

int32_t SelectedIndex_OsciDialog() {
  // With two or more channels every edit goes to master slot 0; otherwise the clamped trace
  // selection is the slot.
  return Set().MultiChannels < 2 ? std::clamp(SelectedTrace_OsciDialog, 0, 36) : 0;
}

DialogItem* DrawingItem_OsciDialog() {
  // Null while the window is closed or its items are not yet built.
  if (!D.Open || D.Items == nullptr) return nullptr;
  return D.Items[kOsciWindow_OsciDialog];
}

void UpdateWindow_OsciDialog() {
  DialogItem* it = DrawingItem_OsciDialog();
  if (it == nullptr) return;
  // A window with a non-zero output device draws to the clipboard instead of the screen.
  if (it->DrawWindow != nullptr && GetOutputDevice_Graphics(it->DrawWindow) != 0) {
    DrawToClipboard_OsciProcs();
    return;
  }
  // With no valid last trace or offscreen window the area is erased; otherwise the offscreen
  // picture is copied when the dialog uses it.
  if (!S().LastTraceValid || it->OffscreenWindow == nullptr) {
    Erase_Display(true, false);
  } else if (UseOffscreen_DialogUt(&D, kOsciWindow_OsciDialog)) {
    Update_FastGraph(it->OffscreenWindow);
    MarkForUpdate_Display();
  }
  // The first cursor button's visibility stands for all five.
  if (D.Items[kMoveLLeft_OsciDialog]->Visible) {
    for (int32_t item = kMoveLLeft_OsciDialog; item <= kMoveRRight_OsciDialog; ++item) Redraw(item);
  }
}

void UpdateOverlays_OsciDialog() { UpdateOverlays_OsciProcs(); }

void CursorsOff_OsciDialog() {
  // Does nothing while no mode is on, so the switches are redrawn only when something changed.
  if (!ModeOn()) return;
  SetCursorsOff_27();
  Redraw(kMeasure_OsciDialog);
  Redraw(kScan_OsciDialog);
}

// The same path as the cursors switch, except the cursors are shown as coming from analysis.
void SetCursors_OsciDialog() { ModeProcedure(kCursors_OsciDialog, true); }

void SetMeasure_OsciDialog() {
  S().BoundsLocked = false;
  ModeProcedure(kMeasure_OsciDialog, false);
}

void ConcatTime_OsciDialog(StrVar text, double time) {
  // Time is formatted into a 40-character local buffer, then appended.
  char clock[40] = {};
  ToTime_RealTime(time, clock, true);
  Concat_Strings(text, clock);
}

void RefreshPageItems_OsciDialog() {
  Redraw(kPage_OsciDialog);
  // Xmin and Xmax are spared while one is being edited, so typed text is kept.
  if (EditingX()) return;
  Redraw(kXmin_OsciDialog);
  Redraw(kXmax_OsciDialog);
}

void RedrawYItems_OsciDialog() {
  Redraw(kYScale_OsciDialog);
  Redraw(kYOffset_OsciDialog);
}

void ConfigureTrace_OsciDialog() {
  // Reconfigures and redraws the whole dialog only while it is open.
  if (!D.Open) return;
  DoConfigureTrace_51();
  Update_ModDialog(&D);
}

void ConfigureFixedYScale_OsciDialog() {
  const TreeNode sweep = S().LastDrawnSweep;
  // Without a valid last drawn sweep, only the multi-channel propagation and reconfiguration run.
  if (S().LastTraceValid && S().LastDrawnSeries != nullptr && sweep != nullptr) {
    const int32_t n = Set().MultiChannels;
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      const TreeNode trace = Get_Tree(sweep, i);
      const int32_t s = GetScaleIndex_Display(trace);
      // Traces without a valid display slot, or with a zero span, are skipped.
      if (s < 0 || s >= kSlots_Display) continue;
      const double lo = S().DisplayBuffers[s].YMin;
      const double hi = S().DisplayBuffers[s].YMax;
      const double span = hi - lo;
      if (!(span != 0)) continue;
      double g = 0;
      if (Set().FixedYScale) {
        Set().FixedYmin[s] = lo;
        Set().FixedYmax[s] = hi;
      } else {
        // E.g. min -5, max 15 and yRange 10 give span 20, gain 1 and offset -0.25; an absolute
        // offset is then divided by the gain.
        g = 2.0 * static_cast<PulsedTrace*>(trace)->yRange / span;
        double e = -((hi + lo) * 0.5 / span);
        if (!Set().FreezeZeroLine) e /= g;
        Set().DispGain[s] = g;
        Set().DispOffset[s] = e;
      }
      // With several channels only the first usable trace is used; slot 0 is set so
      // HandleMultiChannels_OsciDialog can spread it.
      if (n >= 2) {
        if (Set().FixedYScale) {
          Set().FixedYmin[0] = hi - span / n;
          Set().FixedYmax[0] = hi;
        } else {
          Set().DispGain[0] = g * n;
          // For n = 2, c = -0.5 + 3 * 0.5 / 2 = 0.25, the band offset of the top channel.
          const double c = -0.5 + (2.0 * n - 1) * 0.5 / n;
          Set().DispOffset[0] = Set().FreezeZeroLine ? Set().DispOffset[s] - c : Set().DispOffset[s] - c / g;
        }
        break;
      }
    }
  }
  HandleMultiChannels_OsciDialog();
  ConfigureTrace_OsciDialog();
}

void ConfigureFreezeZero_OsciDialog() {
  // Converts every slot's offset between relative units (times gain) and absolute units: gain 4
  // and offset 0.5 become 2 and back.
  for (int32_t i = 0; i < kSlots_Display; ++i) {
    if (Set().FreezeZeroLine)
      Set().DispOffset[i] *= Set().DispGain[i];
    else if (Set().DispGain[i] != 0)
      Set().DispOffset[i] /= Set().DispGain[i];
  }
  HandleMultiChannels_OsciDialog();
  if (!D.Open) return;
  // The offset step depends on this setting, so the drag field is rebuilt.
  SetYOffsetDrag_36();
  Redraw(kYOffset_OsciDialog);
}

void ConfigureXWidth_OsciDialog() {
  if (D.Open) {
    DoConfigureXWidth_55();
    Redraw(kXmaxT_OsciDialog);
    Redraw(kXminT_OsciDialog);
    Redraw(kResetX_OsciDialog);
  }
  // The page number is refreshed whether or not the window is open.
  UpdatePageNumber_Display();
}

void HandleMultiChannels_OsciDialog() {
  const int32_t n = Set().MultiChannels;
  // A single channel keeps independent slots.
  if (n < 2) return;
  SettingsRecord& s = Set();
  // Fills slots 1 to n, stopping before kSlots_Display; slot 0 stays the master.
  for (int32_t i = 1; i <= n && i < kSlots_Display; ++i) {
    const int32_t k = n - i + 1;
    // Channels stack downward: for n = 2, slot 1 gets d = 0.25 and slot 2 gets d = -0.25.
    const double d = -0.5 + (2.0 * k - 1) * 0.5 / n;
    s.DispGain[i] = s.DispGain[0] / n;
    // A relative offset shifts by d; an absolute one by d divided by the slot's gain.
    s.DispOffset[i] = s.FreezeZeroLine ? s.DispOffset[0] + d : s.DispOffset[0] + d / s.DispGain[i];
    s.AutoGain[i] = s.AutoGain[0] / n;
    s.AutoOffset[i] = s.AutoOffset[0] + d;
    const double r = s.FixedYmax[0] - s.FixedYmin[0];
    // Each fixed window is n times the master span: for n = 2 with min 0, max 1, slot 1 spans -1
    // to 1 and slot 2 spans 0 to 2.
    s.FixedYmin[i] = s.FixedYmin[0] - r * (n - i);
    s.FixedYmax[i] = s.FixedYmin[i] + r * n;
    s.DigBandwidth[i] = s.DigBandwidth[0];
  }
}
