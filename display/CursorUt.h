// What happens in the Oscilloscope's drawing area while its cursor, measure
// or scan mode is on: the two bounds of the selected analysis function drawn
// over its trace, stepped with the arrow items or dragged, the cross-hair
// read out in the trace's units, the scan marker stepping sample by sample;
// the conversions between bounds, sample indices and display coordinates;
// and the dispatch of a click in the drawing area (with no mode on it starts
// the lasso of CursorLasso).
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

// The selected analysis function, as far as the cursors need it. The
// analysis lies above the display, so the program hands over a copy and
// takes the bounds back through Hooks_CursorUt::storeBounds.
struct CursorFunction_CursorUt {
  double LeftBound = 0.0, RightBound = 1.0;  // fractions of the reference span
  int32_t XSegOffset = 0, YSegOffset = 0;
  int32_t TraceCount = 0;
  bool RelativeToTrace = false;  // else relative to the relevant segment
  bool UsesXSegment = false;     // the kind measures in the X segment ("Ampl", "dt", "Rate", "t_abs", "t_seg")
  bool Baseline = false;         // kind "baseline": the segment before the relevant one
  bool AddsNextSegment = false;  // kinds "AP_ampl" .. "decay_tau": the next segment belongs to the span
  double AnchorPosition = 0.0;   // seconds from the trace start; 0 without an anchor function
};

// What the cursors ask of the modules above the display. Null fields keep
// the defaults noted.
struct Hooks_CursorUt {
  // The selected analysis function; default FALSE (none selected).
  bool (*selectedFunction)(CursorFunction_CursorUt& function);
  // Writes the bounds and the segment offset (the X one when `xSegment`)
  // back into the selected function; default nothing.
  void (*storeBounds)(double left, double right, int32_t segOffset, bool xSegment);
  // The Analysis window shows the new bounds; default nothing.
  void (*updateBounds)();
  // The stimulating and the recording channel of a trace of the series:
  // the recording channel's relevant X and Y segments and the stimulating
  // channel's segment count. Default FALSE (no channels).
  bool (*traceChannels)(TreeNode series, TreeNode trace, int32_t& relXSegment, int32_t& relYSegment,
                        int32_t& segments);
  // Start (samples) and duration (seconds) of segment k (1-based) of the
  // trace's stimulating channel in the sweep; default FALSE.
  bool (*segmentLength)(TreeNode series, TreeNode sweep, TreeNode trace, int32_t k, double interval,
                        int32_t& start, double& seconds);
  // The stimulus amplitude at a sample of the trace; default FALSE.
  bool (*amplitude)(TreeNode series, TreeNode sweep, TreeNode trace, int32_t index, double& value, StrVar unit);
  // The Control window's status line; default nothing.
  void (*startRunning)(StrRef status);
  void (*stopRunning)();
  // The Display menu's fixed-Y-scale toggle; default: the setting flips and
  // the Oscilloscope is configured for it.
  void (*toggleFixedYScale)();
  // The clock of the zoom-out steps, in seconds; default the desktop's clock.
  double (*now)();
  // A measure drag ended on a point of the trace, `time` seconds into its
  // sweep (the imaging partner is shown that frame); default nothing.
  void (*pointSelected)(TreeNode trace, double time);
};
void InstallHooks_CursorUt(const Hooks_CursorUt& hooks);
const Hooks_CursorUt& Hooks_CursorUtNow();

// Exported measure results (display coordinates of the slot).
extern double MeasureXpos_CursorUt, MeasureYpos_CursorUt;
extern double MeasuredX_CursorUt, MeasuredY_CursorUt;

void InitModule_CursorUt();
void ShowCursors_CursorUt(bool fromAnalysis);
void UpdateCursors_CursorUt();
void ResetMeasure_CursorUt();
bool GetTrace_CursorUt();
void MoveLeftBoundLeft_CursorUt();
void MoveLeftBoundRight_CursorUt();
void MoveRightBoundLeft_CursorUt();
void MoveRightBoundRight_CursorUt();
void ToNotebook_CursorUt();
void HandleMouseClick_CursorUt();
void ResetCursorPropertiesProc_CursorUt();

// The trace the cursors refer to (NIL before the first resolution), its
// display slot, the bounds as last drawn and the scan index.
TreeNode Trace_CursorUt();
int32_t ScaleIndex_CursorUt();
void Bounds_CursorUt(double& left, double& right);
int32_t ScanIndex_CursorUt();
// The last measure read-out line.
const char* MeasureText_CursorUt();

// The reference span and its conversions, for one trace.
struct CursorSpan_CursorUt {
  double XStart = 0.0;      // the trace's X start
  double Interval = 1.0;    // its sample interval
  int32_t SegStart = 0;     // samples
  double SegLength = 1.0;   // samples
  double Offset = 0.0;      // seconds: the anchor function's last position
};
double IndexToX_CursorUt(const CursorSpan_CursorUt& s, int32_t index);
int32_t XToIndex_CursorUt(const CursorSpan_CursorUt& s, double x);
double XToBound_CursorUt(const CursorSpan_CursorUt& s, double x);
double BoundToX_CursorUt(const CursorSpan_CursorUt& s, double bound);
// A bound stepped by k pixels of width dx.
double StepBound_CursorUt(const CursorSpan_CursorUt& s, double bound, int32_t k, double dx);
// The scan index kept inside the visible X range [left, right] (with the X
// correction c) and inside the loaded stretch first .. first + points - 1.
int32_t ClipScanIndex_CursorUt(int32_t index, double interval, double left, double right, double c, int32_t first,
                               int32_t points);
// A dragged bound at b moves the nearer of left and right; half-way, the left.
void DragBound_CursorUt(double b, double& left, double& right);
// The band (1..n, counted from the top) of y in a drawing area bottom..top
// split into n bands; 0 above all bands.
int32_t BandOf_CursorUt(double y, double bottom, double top, int32_t n);
// Where a read-out text of width w and height h goes at (x, y) with offsets
// (tdx, tdy) in a window left, right, bottom, top.
void PlaceText_CursorUt(double x, double y, double tdx, double tdy, double w, double h, double left, double right,
                        double bottom, double top, double& tx, double& ty);
