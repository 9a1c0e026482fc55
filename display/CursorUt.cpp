/*
 * Cursor, measure and scan modes of the Oscilloscope drawing area, and the hand-off to the lasso
 * zoom when no mode is on. GetTrace_CursorUt resolves the trace into tracePtr and its display slot
 * into scaleIndex. ReferenceSpan then combines that trace with the selected analysis function into
 * a span that maps sample indexes and fractional bounds to X. HandleCursors (show, update, arrow
 * steps) and Track (the mouse drag) both run GetTrace, ReferenceSpan and OpenFrame in that order
 * before drawing, and the bounds, scan index, measure position and notebook text persist between
 * calls. Other parts of the program are reached through an installable hook table whose null
 * entries fall back to do-nothing defaults.
 */
#include "display/CursorUt.h"

#include "base/Decode.h"
#include "base/LongMath.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "display/CursorLasso.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "shell/GraphicsOutput.h"
#include "shell/Mouse.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Cross-hair position in the slot's coordinates; MeasuredX/Y hold the last drag's offset from its
// click point.
double MeasureXpos_CursorUt = 0.0, MeasureYpos_CursorUt = 0.0;
double MeasuredX_CursorUt = 0.0, MeasuredY_CursorUt = 0.0;

namespace {

SettingsRecord& Set() { return Settings_Setup; }
DisplayState& S() { return State_Display; }
// Casts a tree node to its trace record; the node must not be null.
PulsedTrace& T(TreeNode trace) { return *static_cast<PulsedTrace*>(trace); }

constexpr int64_t kPassMillis = 50;  // a held, still mouse is looked at this often
// Capacity of the on-screen read-outs and the saved measure text; a notebook line may reach 256
// characters.
constexpr int32_t kTextLength = 80;
constexpr int32_t kNotebookLength = 256;

// --- installed procedures --------------------------------------------------------

bool NoFunction(CursorFunction_CursorUt&) { return false; }
// Defaults return false or do nothing, so a missing service makes the step that needs it stop
// quietly.
void NoStore(double, double, int32_t, bool) {}
void Nothing() {}
bool NoChannels(TreeNode, TreeNode, int32_t&, int32_t&, int32_t&) { return false; }
bool NoSegment(TreeNode, TreeNode, TreeNode, int32_t, double, int32_t&, double&) { return false; }
bool NoAmplitude(TreeNode, TreeNode, TreeNode, int32_t, double&, StrVar) { return false; }
void NoStatus(StrRef) {}
void FlipFixedYScale() {
  Set().FixedYScale = !Set().FixedYScale;
  ConfigureFixedYScale_OsciDialog();
}
// Seconds from the desktop's millisecond clock, or 0 while the desktop is closed.
double DesktopClock() { return IsOpen_Desktop() ? double(Now_Desktop()) / 1000.0 : 0.0; }
void NoPoint(TreeNode, double) {}

// Aggregate initialisation, so the order must follow the members of Hooks_CursorUt.
const Hooks_CursorUt kDefaults{NoFunction,  NoStore,  Nothing, NoChannels,      NoSegment,
                               NoAmplitude, NoStatus, Nothing, FlipFixedYScale, DesktopClock,
                               NoPoint};
// The live table; after InstallHooks_CursorUt no entry is null.
Hooks_CursorUt hooks = kDefaults;

template <typename F>
void Pick(F& slot, F given, F fallback) {
  // A null entry takes the fallback.
  slot = given != nullptr ? given : fallback;
}

// --- module state ----------------------------------------------------------------

TreeNode tracePtr = nullptr;
// The trace seen last; when tracePtr differs, RestartOnNewTrace zeroes the measure position and
// the scan index.
TreeNode lastTrace = nullptr;
// Display slot used for scaling and colour, always kept within 0 to kSlots_Display - 1.
int32_t scaleIndex = 0;
// Band of the click, counted from 1 at the top when several channels share the area.
int32_t startViewport = 1;
// Cursor bounds as fractions of the span: 0 is its first sample and 1 its end.
double leftBound = 0.0, rightBound = 1.0;
int32_t segOffset = 0;
double cursorOffset = 0.0;
int32_t scanIndex = 0;
// Makes the next measure display start at the centre of the area.
bool resetMeasurePos = true;
// The last measure read-out; ToNotebook_CursorUt writes it out in measure mode.
char notebookText[kTextLength + 1] = {};
// Set by ShowCursors_CursorUt; only then may a function's X segment choice apply.
bool calledFromOnline = false;
bool haveFunction = false;
bool xSegment = false;
CursorFunction_CursorUt function;
CursorSpan_CursorUt span;

bool ModeOn() { return S().CursorMode || S().MeasureMode || S().ScanMode; }
// Multi-channel count, at least 1.
int32_t Bands() { return std::max<int32_t>(Set().MultiChannels, 1); }
const DisplayBufferSlot& Slot(int32_t i) { return S().DisplayBuffers[std::clamp(i, 0, kSlots_Display - 1)]; }
RGBColor TraceColour(int32_t i) { return Colour_Display(Set().TraceRGB[std::clamp(i, 0, kSlots_Display - 1)]); }
RGBColor DimmedColour(int32_t i) {
  return Colour_Display(Set().DimmedTraceRGB[std::clamp(i, 0, kSlots_Display - 1)]);
}

// Unit fields hold up to 7 characters.
StrRef Unit(const char (&unit)[8]) { return StrRef(unit, 7); }

void Eng(double value, StrVar text, int32_t width) { Engineering_Decode(value, text, width); }
void Number(double value, StrVar text) {
  if (Set().ScientUnits)
    Scientific_Decode(value, text, Set().NotebookDigits);
  else
    Engineering_Decode(value, text, Set().NotebookDigits);
}

// --- the window and its coordinates --------------------------------------------------

struct Frame {
  GraphicsWindow w = nullptr;
  // Scaling bounds and per-pixel sizes of the window; tdx and tdy are the text offsets, 1% of the
  // width and 3% of the height.
  double left = 0, right = 1, bottom = 0, top = 1;
  double dx = 1, dy = 1, tdx = 0, tdy = 0;
};

void ToSlot(GraphicsWindow w) {
  const DisplayBufferSlot& s = Slot(scaleIndex);
  // Each slot has its own X and Y range, so the scaling is switched before drawing in a slot.
  SetScaling_Graphics(w, s.XStart, s.YMin, s.XEnd, s.YMax);
}

bool OpenFrame(Frame& f) {
  f.w = GetOnScreenWindow_Display();
  // Without an on-screen window no frame is made, and the caller draws nothing.
  if (f.w == nullptr) return false;
  ToSlot(f.w);
  // 3D coordinates are applied only when a trace and the last drawn series and sweep are all
  // known.
  if (tracePtr != nullptr && S().LastDrawnSeries != nullptr && S().LastDrawnSweep != nullptr)
    Set3DCoords_Display(S().LastDrawnSeries, S().LastDrawnSweep, tracePtr, f.w);
  GetScaling_Graphics(f.w, f.left, f.bottom, f.right, f.top);
  GetResolution_Graphics(f.w, f.dx, f.dy);
  f.dx = std::fabs(f.dx);
  f.dy = std::fabs(f.dy);
  f.tdx = 0.01 * (f.right - f.left);
  f.tdy = 0.03 * (f.top - f.bottom);
  SetRGBForeColor_Graphics(f.w, TraceColour(scaleIndex));
  return true;
}

double Correction() { return GetXcoordCorrection_Display(tracePtr); }

// With several bands the read-out keeps to the band of the click.
double PrintedY(double y) {
  // In cursor or measure mode with several bands, y is clamped to the band of the click. For
  // example, with n = 3, slot 3 ranging 0 to 3 and slot 1's YMin at 0, band 1 gives lo = 2, so y
  // stays within 2 to 3.
  const int32_t n = Bands();
  if (n <= 1 || !(S().CursorMode || S().MeasureMode)) return y;
  const DisplayBufferSlot& last = Slot(n);
  const double band = (last.YMax - last.YMin) / n;
  const double lo = Slot(startViewport).YMin + band * (n - startViewport);
  return std::clamp(y, lo, lo + band);
}

void DrawText(const Frame& f, double x, double y, StrRef text, const RGBColor& colour) {
  SetRGBForeColor_Graphics(f.w, colour);
  double tx = 0, ty = 0;
  PlaceText_CursorUt(x, y, f.tdx, f.tdy, TextWidth_Graphics(f.w, text), TextHeight_Graphics(f.w), f.left, f.right,
                     f.bottom, f.top, tx, ty);
  Text_Graphics(f.w, tx, ty, text);
}

void CrossLines(const Frame& f, double x, double y, const RGBColor& colour) {
  SetRGBForeColor_Graphics(f.w, colour);
  Line_Graphics(f.w, x, f.bottom, x, f.top);
  Line_Graphics(f.w, f.left, y, f.right, y);
}

// --- the reference trace and its span ----------------------------------------------------

// The default properties: the selected analysis function's bounds, or the
// own ones when none is selected.
bool Properties(int32_t& tc) {
  // Without a selected function the bounds return to 0 and 1, the offsets are cleared, and tc is
  // 0.
  haveFunction = hooks.selectedFunction(function);
  xSegment = false;
  if (!haveFunction) {
    leftBound = 0.0;
    rightBound = 1.0;
    segOffset = 0;
    cursorOffset = 0.0;
    tc = 0;
    return false;
  }
  // Cursor mode follows the function's trace; the other modes follow the selected trace.
  tc = S().CursorMode ? function.TraceCount : SelectedTrace_OsciDialog;
  cursorOffset = function.AnchorPosition;
  xSegment = calledFromOnline && function.UsesXSegment;
  return true;
}

bool ReferenceSpan() {
  const PulsedTrace& t = T(tracePtr);
  span = CursorSpan_CursorUt{};
  span.XStart = t.xStart;
  // A zero interval becomes 1, so the conversions never divide by zero; the span covers the whole
  // trace, at least one sample long.
  span.Interval = t.xInterval != 0.0 ? t.xInterval : 1.0;
  span.Offset = cursorOffset;
  span.SegLength = std::max(t.dataPoints, 1);
  int32_t relX = 0, relY = 0, segments = 0;
  if (!hooks.traceChannels(S().LastDrawnSeries, tracePtr, relX, relY, segments)) return false;
  // Only cursor mode with a function narrows the span, and a function relative to the trace keeps
  // the whole trace.
  if (!S().CursorMode || !haveFunction) return true;
  leftBound = function.LeftBound;
  rightBound = function.RightBound;
  segOffset = xSegment ? function.XSegOffset : function.YSegOffset;
  if (function.RelativeToTrace) return true;
  // The segment number is the trace's X or Y channel plus the function's offset, one less for a
  // baseline, and it must lie between 1 and the segment count.
  int32_t s = (xSegment ? relX : relY) + segOffset;
  if (function.Baseline) --s;
  if (s < 1 || s > segments) {
    WriteAlertLine_TermIO("  ## Relevant segment out of bounds. ## ");
    return false;
  }
  int32_t start = 0;
  double seconds = 0;
  if (!hooks.segmentLength(S().LastDrawnSeries, S().LastDrawnSweep, tracePtr, s, span.Interval, start, seconds))
    return false;
  // A next segment's length is added only when the hook finds that segment.
  if (function.AddsNextSegment) {
    int32_t nextStart = 0;
    double next = 0;
    if (hooks.segmentLength(S().LastDrawnSeries, S().LastDrawnSweep, tracePtr, s + 1, span.Interval, nextStart,
                            next))
      seconds += next;
  }
  if (!(seconds > 0.0)) return false;
  span.SegStart = start;
  // The length in seconds becomes samples: 0.02 s at an interval of 0.0001 gives 200.
  span.SegLength = seconds / span.Interval;
  return true;
}

// A trace resolved anew restarts the cross-hair and the scan marker.
void RestartOnNewTrace() {
  if (tracePtr == lastTrace) return;
  MeasureXpos_CursorUt = MeasureYpos_CursorUt = 0.0;
  scanIndex = 0;
  lastTrace = tracePtr;
}

// --- drawing -------------------------------------------------------------------------

void DrawCursors(const Frame& f) {
  // Bounds are put in order first. They go to the function only when one exists, while the bounds
  // display is updated in every case.
  if (leftBound > rightBound) std::swap(leftBound, rightBound);
  const double xl = BoundToX_CursorUt(span, leftBound);
  const double xr = BoundToX_CursorUt(span, rightBound);
  if (haveFunction) hooks.storeBounds(leftBound, rightBound, segOffset, xSegment);
  hooks.updateBounds();
  SetRGBForeColor_Graphics(f.w, TraceColour(scaleIndex));
  Line_Graphics(f.w, xl, f.bottom, xl, f.top);
  Line_Graphics(f.w, xr, f.bottom, xr, f.top);
}

void AppendS1(StrVar text, double xValue, double crossY) {
  const PulsedTrace& t = T(tracePtr);
  // Builds "index:  x unit,  y unit  ". The Y unit follows only a valid number, and an amplitude
  // in parentheses is added only for an X unit of "s" when the hook supplies a valid value.
  Integer_Decode(scanIndex, text, 0);
  Concat_Strings(text, ":  ");
  Eng(xValue, text, 7);
  Concat_Strings(text, Unit(t.xUnit));
  Concat_Strings(text, ",  ");
  Eng(PrintedY(crossY), text, 7);
  if (IsValidNumber_LongMath(crossY)) Concat_Strings(text, Unit(t.yUnit));
  Concat_Strings(text, "  ");
  double amplitude = 0;
  char unit[8] = {};
  if (std::strncmp(t.xUnit, "s", sizeof t.xUnit) == 0 &&
      hooks.amplitude(S().LastDrawnSeries, S().LastDrawnSweep, tracePtr, scanIndex, amplitude, StrVar(unit)) &&
      IsValidNumber_LongMath(amplitude)) {
    Concat_Strings(text, "(");
    Eng(amplitude, text, 7);
    Concat_Strings(text, StrRef(unit, 7));
    Concat_Strings(text, ")");
  }
}

// The loaded samples of the cursor trace and their first index.
const float* Loaded(int32_t& first, int32_t& points) {
  const PulsedTrace& t = T(tracePtr);
  // A negative first index counts as 0; the data pointer may be null.
  first = std::max(t.firstLoadedPoint, 0);
  points = t.loadedPoints;
  return GetTraceData_Display(S().LastDrawnSeries, S().LastDrawnSweep, tracePtr, false);
}

void DrawScanMarker(const Frame& f, StrRef prefix) {
  int32_t first = 0, points = 0;
  const float* samples = Loaded(first, points);
  // The index is kept inside the shown X range and the loaded samples; the X correction is left
  // out only in scan mode.
  scanIndex = ClipScanIndex_CursorUt(scanIndex, span.Interval, f.left, f.right, S().ScanMode ? 0.0 : Correction(),
                                     first, points);
  const double crossX = IndexToX_CursorUt(span, scanIndex);
  const double xValue = crossX + Correction();
  const int32_t k = scanIndex - first;
  if (samples == nullptr || k < 0 || k >= points) {
    WriteAlertLine_TermIO("  ## error: data point not loaded! ## ");
    return;
  }
  const double crossY = samples[k];
  MeasureXpos_CursorUt = crossX;
  MeasureYpos_CursorUt = crossY;
  char text[kTextLength + 1] = {};
  Assign_Strings(text, prefix);
  AppendS1(text, xValue, crossY);
  // An invalid sample is drawn at 0, with a cross 4 pixels to each side; its colour is slot 1's,
  // or slot 2's when scaleIndex is 1 or less.
  const double markerY = IsValidNumber_LongMath(crossY) ? crossY : 0.0;
  SetRGBForeColor_Graphics(f.w, TraceColour(scaleIndex > 1 ? 1 : 2));
  Line_Graphics(f.w, crossX - 4 * f.dx, markerY, crossX + 4 * f.dx, markerY);
  Line_Graphics(f.w, crossX, markerY - 4 * f.dy, crossX, markerY + 4 * f.dy);
  DrawText(f, crossX, markerY, text, TraceColour(scaleIndex));
}

void MeasureText(StrVar text, double x, double y) {
  const PulsedTrace& t = T(tracePtr);
  Assign_Strings(text, "   ");
  // Builds the measure read-out: corrected X and band-clamped Y, each with its unit.
  Eng(x + Correction(), text, 7);
  Concat_Strings(text, Unit(t.xUnit));
  Concat_Strings(text, ",  ");
  Eng(PrintedY(y), text, 7);
  Concat_Strings(text, Unit(t.yUnit));
}

// Show, update and the arrow steps.
void HandleCursors(int32_t s1, int32_t s2, bool update) {
  // The window is redrawn before the marks are drawn over it. Arrow steps move cursor bounds by
  // pixels, the cross-hair by pixels, or the scan index by samples.
  if (!GetTrace_CursorUt()) return;
  RestartOnNewTrace();
  if (!ReferenceSpan()) return;
  Frame f;
  if (!OpenFrame(f)) return;
  UpdateWindow_OsciDialog();
  ToSlot(f.w);
  if (S().CursorMode) {
    if (s1 != 0) leftBound = StepBound_CursorUt(span, leftBound, s1, f.dx);
    if (s2 != 0) rightBound = StepBound_CursorUt(span, rightBound, s2, f.dx);
    DrawCursors(f);
  } else if (S().MeasureMode) {
    if (resetMeasurePos) {
      MeasureXpos_CursorUt = (f.left + f.right) / 2.0;
      MeasureYpos_CursorUt = (f.bottom + f.top) / 2.0;
      resetMeasurePos = false;
    }
    MeasureXpos_CursorUt += s1 * f.dx;
    MeasureYpos_CursorUt += s2 * f.dy;
    // An update keeps the saved read-out; only a show or a step rebuilds it.
    if (!update) MeasureText(notebookText, MeasureXpos_CursorUt, MeasureYpos_CursorUt);
    char text[kTextLength + 3] = {};
    Assign_Strings(text, notebookText);
    Concat_Strings(text, "  ");
    CrossLines(f, MeasureXpos_CursorUt, MeasureYpos_CursorUt, TraceColour(scaleIndex));
    DrawText(f, 0.0, MeasureYpos_CursorUt, text, TraceColour(scaleIndex));
  } else if (S().ScanMode) {
    scanIndex += s1 + s2;
    DrawScanMarker(f, StrRef());
  }
  ToSlot(f.w);
}

// The drag loop of a mode.
void Track() {
  if (!GetTrace_CursorUt()) return;
  if (!ReferenceSpan()) return;
  Frame f;
  if (!OpenFrame(f)) return;
  SetCrossCursor_Mouse();
  double x0 = 0, y0 = 0;
  MouseButtons buttons = 0;
  ReadEvent_Mouse(f.w, f.w, x0, y0, buttons);
  // Starting at the corner makes the first position elsewhere count as a move.
  double lastX = f.left, lastY = f.bottom;
  const PulsedTrace& t = T(tracePtr);
  // The loop ends on abort, quit, a released button or locked bounds, and skips positions outside
  // the area or less than one pixel away in both directions.
  while (!AbortAction_ModDialog) {
    ForceUpdate_ModDialog(&Dialog_OsciDialog);
    // One pass of the program's periodic work; the window system's other
    // events wait in the desktop until the button is up.
    CallGlobalFilter_ModDialogLoop(0);
    EventPoint where;
    StillDownWithin_Desktop(where, kPassMillis);
    ToSlot(f.w);
    double x = 0, y = 0;
    const bool inside = Read_Mouse(f.w, f.w, x, y, buttons);
    if (S().BoundsLocked) {
      WriteAlertLine_TermIO("Bounds of this analysis function cannot be changed.");
      break;
    }
    if (buttons == 0 || State_StimBase.runStatus >= RunStatus::Quit) break;
    if (!inside || (std::fabs(x - lastX) < f.dx && std::fabs(y - lastY) < f.dy)) continue;
    lastX = x;
    lastY = y;
    UpdateWindow_OsciDialog();
    ToSlot(f.w);
    char text[kTextLength + 3] = "   ";
    int32_t first = 0, points = 0;
    Loaded(first, points);
    scanIndex = ClipScanIndex_CursorUt(XToIndex_CursorUt(span, x), span.Interval, f.left, f.right,
                                       S().ScanMode ? 0.0 : Correction(), first, points);
    MeasureXpos_CursorUt = x;
    MeasureYpos_CursorUt = y;
    if (S().CursorMode) {
      const double b = XToBound_CursorUt(span, x);
      // A bound above the midpoint of the two becomes the right one. The text shows the X offset
      // from the segment's start and the bound in percent.
      DragBound_CursorUt(b, leftBound, rightBound);
      Eng(x - IndexToX_CursorUt(span, span.SegStart), text, 7);
      Concat_Strings(text, Unit(t.xUnit));
      Concat_Strings(text, "  =  ");
      Eng(100.0 * b, text, 6);
      Concat_Strings(text, "%  ");
      DrawCursors(f);
      DrawText(f, x, y, text, TraceColour(scaleIndex));
    } else if (S().MeasureMode) {
      const char* sep = Set().ASCIISeparator;
      const StrRef separator(sep, sizeof Set().ASCIISeparator - 1);
      Number(x + Correction(), text);
      Concat_Strings(text, Unit(t.xUnit));
      Concat_Strings(text, separator);
      Number(PrintedY(y), text);
      Concat_Strings(text, Unit(t.yUnit));
      Concat_Strings(text, separator);
      Concat_Strings(text, " diff: ");
      // With a tab separator, " diff: " is followed by one more tab.
      if (sep[0] == '\t') Concat_Strings(text, separator);
      Number(x - x0, text);
      Concat_Strings(text, Unit(t.xUnit));
      Concat_Strings(text, separator);
      Number(PrintedY(y) - PrintedY(y0), text);
      Concat_Strings(text, Unit(t.yUnit));
      // Saved without the trailing blanks and cut to 80 characters, for the notebook.
      Assign_Strings(notebookText, StrRef(text, kTextLength));
      Concat_Strings(text, "  ");
      CrossLines(f, x0, y0, DimmedColour(scaleIndex));
      CrossLines(f, x, y, TraceColour(scaleIndex));
      DrawText(f, 0.0, y, text, TraceColour(scaleIndex));
      MeasuredX_CursorUt = x - x0;
      MeasuredY_CursorUt = y - y0;
    } else if (S().ScanMode) {
      MeasureXpos_CursorUt = IndexToX_CursorUt(span, scanIndex);
      DrawScanMarker(f, StrRef::FromC("   "));
    }
  }
  ToSlot(f.w);
  // Only measure mode reports the released point, with the X correction added.
  if (S().MeasureMode) hooks.pointSelected(tracePtr, MeasureXpos_CursorUt + Correction());
}

void Step(int32_t s1, int32_t s2) { HandleCursors(s1, s2, false); }

}  // namespace

void InstallHooks_CursorUt(const Hooks_CursorUt& h) {
  // Each entry is filled separately, so a caller may set only the services it has.
  Pick(hooks.selectedFunction, h.selectedFunction, kDefaults.selectedFunction);
  Pick(hooks.storeBounds, h.storeBounds, kDefaults.storeBounds);
  Pick(hooks.updateBounds, h.updateBounds, kDefaults.updateBounds);
  Pick(hooks.traceChannels, h.traceChannels, kDefaults.traceChannels);
  Pick(hooks.segmentLength, h.segmentLength, kDefaults.segmentLength);
  Pick(hooks.amplitude, h.amplitude, kDefaults.amplitude);
  Pick(hooks.startRunning, h.startRunning, kDefaults.startRunning);
  Pick(hooks.stopRunning, h.stopRunning, kDefaults.stopRunning);
  Pick(hooks.toggleFixedYScale, h.toggleFixedYScale, kDefaults.toggleFixedYScale);
  Pick(hooks.now, h.now, kDefaults.now);
  Pick(hooks.pointSelected, h.pointSelected, kDefaults.pointSelected);
}

const Hooks_CursorUt& Hooks_CursorUtNow() { return hooks; }

// Also unlocks the bounds.
void InitModule_CursorUt() {
  tracePtr = lastTrace = nullptr;
  scaleIndex = 0;
  startViewport = 1;
  leftBound = 0.0;
  rightBound = 1.0;
  segOffset = 0;
  cursorOffset = 0.0;
  scanIndex = 0;
  MeasureXpos_CursorUt = MeasureYpos_CursorUt = MeasuredX_CursorUt = MeasuredY_CursorUt = 0.0;
  resetMeasurePos = true;
  notebookText[0] = '\0';
  calledFromOnline = false;
  haveFunction = xSegment = false;
  function = CursorFunction_CursorUt{};
  span = CursorSpan_CursorUt{};
  ResetCursorPropertiesProc_CursorUt();
}

void ResetCursorPropertiesProc_CursorUt() { S().BoundsLocked = false; }

void ShowCursors_CursorUt(bool fromAnalysis) {
  // Records whether the call comes from analysis, which ReferenceSpan uses for the X segment
  // choice.
  calledFromOnline = fromAnalysis;
  HandleCursors(0, 0, false);
}

// Redraws without rebuilding the measure read-out.
void UpdateCursors_CursorUt() { HandleCursors(0, 0, true); }

void ResetMeasure_CursorUt() { resetMeasurePos = true; }

bool GetTrace_CursorUt() {
  // Cleared first, so any failure leaves no trace selected.
  tracePtr = nullptr;
  int32_t tc = 0;
  // Without a function a mode cannot run, but the zoom continues with the selected trace.
  if (!Properties(tc)) {
    // A zoom needs no analysis function: only the modes do.
    if (ModeOn()) {
      WriteAlertLine_TermIO("  ## Cannot select: no analysis function selected. ## ");
      return false;
    }
    tc = SelectedTrace_OsciDialog;
  }
  const int32_t n = Bands();
  const TreeNode sweep = S().LastSweepValid ? S().LastDrawnSweep : nullptr;
  // With several bands, scan and measure use the clicked band and the zoom uses 1. A count that is
  // not found falls back to the slot of the sweep's first trace.
  if (n > 1) {
    if (S().ScanMode || S().MeasureMode)
      tc = startViewport;
    else if (!S().CursorMode)
      tc = 1;
    TreeNode found = nullptr;
    if (sweep != nullptr && !TraceCountToTrace_Display(sweep, tc, found) && Entries_Tree(sweep) > 0)
      tc = T(Get_Tree(sweep, 1)).displaySlot;
  }
  // scaleIndex follows tc even when no valid sweep exists.
  scaleIndex = std::clamp(tc, 0, kSlots_Display - 1);
  if (sweep == nullptr) return false;
  TreeNode trace = nullptr;
  if (!TraceCountToTrace_Display(sweep, tc, trace) || trace == nullptr) return false;
  scaleIndex = std::clamp(GetScaleIndex_Display(trace), 0, kSlots_Display - 1);
  if (!CanBeVisible_Display(trace)) return false;
  // The zoom of a multi-band display scales slot 0.
  if (n > 1 && !ModeOn()) scaleIndex = 0;
  tracePtr = trace;
  return true;
}

void MoveLeftBoundLeft_CursorUt() { Step(-1, 0); }
void MoveLeftBoundRight_CursorUt() { Step(1, 0); }
// In scan mode the right arrows step 10 samples instead of 1.
void MoveRightBoundLeft_CursorUt() { Step(0, S().ScanMode ? -10 : -1); }
void MoveRightBoundRight_CursorUt() { Step(0, S().ScanMode ? 10 : 1); }

void ToNotebook_CursorUt() {
  if (S().MeasureMode) {
    WriteLine_TermIO(StrRef::FromC(notebookText));
    return;
  }
  // Outside measure mode only scan mode writes, as "name[index]:  x unit,  y unit", and only when
  // the sample is loaded.
  if (!S().ScanMode || !GetTrace_CursorUt() || !ReferenceSpan()) return;
  int32_t first = 0, points = 0;
  const float* samples = Loaded(first, points);
  const int32_t k = scanIndex - first;
  if (samples == nullptr || k < 0 || k >= points) return;
  const PulsedTrace& t = T(tracePtr);
  char line[kNotebookLength + 1] = {};
  TraceMenuIndex_to_Name_DialogUt(t.displaySlot - 1, StrRef(), line);
  Concat_Strings(line, "[");
  Integer_Decode(scanIndex, line, 0);
  Concat_Strings(line, "]:  ");
  Eng(IndexToX_CursorUt(span, scanIndex) + Correction(), line, 7);
  Concat_Strings(line, Unit(t.xUnit));
  Concat_Strings(line, ",  ");
  Eng(PrintedY(samples[k]), line, 7);
  Concat_Strings(line, Unit(t.yUnit));
  WriteLine_TermIO(StrRef::FromC(line));
}

void HandleMouseClick_CursorUt() {
  // Nothing happens in amplitude-only operation, and dragging is refused during acquisition or a
  // protocol.
  if (AmplOnly_StimBase) return;
  if (State_StimBase.acquiring || State_StimBase.protocolRunning) {
    WriteAlertLine_TermIO("Dragging not allowed while acquiring. ");
    return;
  }
  const CursorShape shape = GetCursorShape_Mouse();
  const int32_t n = Bands();
  const GraphicsWindow w = GetOnScreenWindow_Display();
  if (ModeOn()) {
    startViewport = 1;
    // The band is read from the click's Y in the last slot's scaling, which spans all bands.
    if (n > 1 && w != nullptr) {
      const DisplayBufferSlot& last = Slot(n);
      SetScaling_Graphics(w, last.XStart, last.YMin, last.XEnd, last.YMax);
      double x = 0, y = 0;
      MouseButtons buttons = 0;
      ReadEvent_Mouse(w, w, x, y, buttons);
      startViewport = std::max(1, BandOf_CursorUt(y, last.YMin, last.YMax, n));
    }
    scaleIndex = startViewport;
    Track();
  } else {
    if (n > 1) {
      scaleIndex = 1;
    } else {
      const int32_t tc = SelectedTrace_OsciDialog;
      // For selected traces 33 to 36, a nonzero matching TBufScale entry blocks the lasso.
      if (tc > 32 && tc <= 36 && Set().TBufScale[tc - 33] != 0) return;
      scaleIndex = std::clamp(tc, 0, kSlots_Display - 1);
    }
    startViewport = scaleIndex;
    // The lasso runs between the running hooks, with the slot's scaling set before and after it.
    hooks.startRunning(StrRef::FromC("lasso-ing"));
    if (w != nullptr) ToSlot(w);
    ChangeCoords_CursorLasso(scaleIndex);
    if (w != nullptr) ToSlot(w);
    hooks.stopRunning();
  }
  lastTrace = tracePtr;
  ForceUpdate_ModDialog(&Dialog_OsciDialog);
  // The cursor shape from before the click comes back.
  SetCursorShape_Mouse(shape);
}

TreeNode Trace_CursorUt() { return tracePtr; }
int32_t ScaleIndex_CursorUt() { return scaleIndex; }
void Bounds_CursorUt(double& left, double& right) {
  left = leftBound;
  right = rightBound;
}
int32_t ScanIndex_CursorUt() { return scanIndex; }
const char* MeasureText_CursorUt() { return notebookText; }

// --- conversions ---------------------------------------------------------------------

double IndexToX_CursorUt(const CursorSpan_CursorUt& s, int32_t index) { return s.XStart + index * s.Interval; }

int32_t XToIndex_CursorUt(const CursorSpan_CursorUt& s, double x) {
  // Rounds to the nearest sample and clamps to the int32 range.
  const double i = std::round((x - s.XStart) / s.Interval);
  return int32_t(std::clamp(i, -2147483648.0, 2147483647.0));
}

double XToBound_CursorUt(const CursorSpan_CursorUt& s, double x) {
  // The inverse of BoundToX_CursorUt. With interval 0.0001, SegStart 100, SegLength 200 and offset
  // 0, bound 0.5 maps to X 0.02 and back.
  return ((x - s.Offset) / s.Interval - s.SegStart) / s.SegLength;
}

double BoundToX_CursorUt(const CursorSpan_CursorUt& s, double bound) {
  return s.Interval * (s.SegStart + s.SegLength * bound) + s.Offset;
}

double StepBound_CursorUt(const CursorSpan_CursorUt& s, double bound, int32_t k, double dx) {
  // Moves a bound by k pixels, with a factor of 1.0001 making the step a hair over k pixels.
  return XToBound_CursorUt(s, BoundToX_CursorUt(s, bound) + 1.0001 * k * dx);
}

int32_t ClipScanIndex_CursorUt(int32_t index, double interval, double left, double right, double c, int32_t first,
                               int32_t points) {
  // The X range becomes indexes counted from X 0, truncated on the left and rounded on the right.
  // For example, 0 to 0.1 at 0.001 with c = 0 gives 0 to 100.
  if (interval != 0.0) {
    const double lo = std::trunc((left + c) / interval);
    const double hi = std::round((right + c) / interval);
    if (index < lo) index = int32_t(std::clamp(lo, -2147483648.0, 2147483647.0));
    if (index > hi) index = int32_t(std::clamp(hi, -2147483648.0, 2147483647.0));
  }
  // A page of a long trace holds only its own stretch of samples.
  return std::clamp(index, first, std::max(first, first + points - 1));
}

void DragBound_CursorUt(double b, double& left, double& right) {
  // A bound past the midpoint of the two replaces the right one; otherwise it replaces the left.
  if (2.0 * b > left + right)
    right = b;
  else
    left = b;
}

int32_t BandOf_CursorUt(double y, double bottom, double top, int32_t n) {
  // Band n is at the bottom and band 1 at the top; y above the top gives 0. With bottom 0, top 3
  // and n 3, y 0.5 gives 3 and y 2.5 gives 1.
  const double band = (top - bottom) / n;
  double a = bottom;
  for (int32_t k = n; k >= 1; --k) {
    a += band;
    if (y <= a) return k;
  }
  return 0;
}

void PlaceText_CursorUt(double x, double y, double tdx, double tdy, double w, double h, double left, double right,
                        double bottom, double top, double& tx, double& ty) {
  // Text goes right of the point unless it would pass the right edge, then to the left, never past
  // the left edge.
  if (left > x - tdx) {
    tx = left + tdx;
  } else if (right >= x + tdx + w) {
    tx = x + tdx;
  } else {
    tx = x - tdx - w;
    if (left > tx - tdx) tx = left + tdx;
  }
  // Text goes above the point when 3.2 text heights fit there, otherwise below, and is then kept
  // inside the top and bottom edges.
  ty = top >= y + tdy + 3.2 * h ? y + tdy : y - tdy - h;
  if (ty + tdy + h > top)
    ty = top - tdy - h;
  else if (bottom > ty - tdy)
    ty = bottom + tdy;
}
