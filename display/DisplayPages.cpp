/*
 * Works out the X window (page) and each display slot's Y window, reading Settings_Setup and the
 * shared State_Display. PageBounds_Display turns the page number into X bounds, and
 * GetDataRange_Display turns those bounds into loaded sample indices. FindSeriesYrange_Display
 * writes a series-wide Y range into every sweep's matching trace. NewSeriesYrange_Display then
 * applies auto gain and offset to set the slot window. SetYScaling_Display chooses between auto,
 * fixed and manual scaling, and in auto mode calls the two in that order.
 */
#include "display/DisplayPages.h"

#include "base/LongMath.h"
#include "base/Strings.h"
#include "display/DisplayBuffers.h"
#include "display/OsciDialog.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

PulsedTrace* T(TreeNode n) { return static_cast<PulsedTrace*>(n); }

// Same width as PageBounds_Display: the fixed X width, or the time span scaled by the series
// pageWidth (1 without a series).
double PageWidth(TreeNode series) {
  const SettingsRecord& s = Settings_Setup;
  if (s.FixedXWidth) return s.FixedXmax - s.FixedXmin;
  const double p = series != nullptr ? static_cast<PulsedSeries*>(series)->pageWidth : 1.0;
  return (s.EndTime - s.StartTime) * p;
}

// One pass over the series: the data range of the child at position s of
// every sweep, each sweep's range raised by d times its place.
bool SeriesRange(TreeNode series, int32_t s, double d, double& lo, double& hi) {
  // Sentinels: any contributing trace replaces both, and returning false means none did.
  lo = std::numeric_limits<double>::max();
  hi = -lo;
  for (int32_t k = 1; k <= Entries_Tree(series); ++k) {
    const TreeNode sweep = Get_Tree(series, k);
    // Stops at the first sweep too short to have child s.
    if (s < 1 || s > Entries_Tree(sweep)) break;
    const PulsedTrace& t = *T(Get_Tree(sweep, s));
    if (!t.yRangeValid) continue;
    // Each sweep is raised by d per place after the first. For example, d = 0.5 and sweepCount 3
    // add 1.0.
    double shift = d * (static_cast<PulsedSweep*>(sweep)->sweepCount - 1);
    if (Settings_Setup.SubtractZero) shift -= t.zeroOffset;
    MinMax_Display(t.yMin + shift, lo, hi);
    MinMax_Display(t.yMax + shift, lo, hi);
  }
  return lo != std::numeric_limits<double>::max() && hi != -std::numeric_limits<double>::max();
}

}  // namespace

void PageBounds_Display(TreeNode series, double& start, double& end) {
  const SettingsRecord& s = Settings_Setup;
  double width = 1.0;
  if (s.FixedXWidth) {
    start = s.FixedXmin;
    width = s.FixedXmax - s.FixedXmin;
  } else if (series != nullptr) {
    const double p = static_cast<PulsedSeries*>(series)->pageWidth;
    start = p * s.StartTime;
    width = p * (s.EndTime - s.StartTime);
  } else {
    start = 0;
  }
  // Page N starts N − 1 widths after page 1. For example, StartTime 0.1, EndTime 0.6, pageWidth 1
  // and page 3 give 1.1 to 1.6.
  start += width * (State_Display.PageNumber - 1.0);
  end = start + width;
  // Only a time-based page is clamped to start at 0 or later. A width that is not positive (or
  // NaN) makes end 0.
  if (!s.FixedXWidth) {
    if (start < 0) start = 0;
    if (!(end > start)) end = 0;
  }
}

bool OverFrequency_Display(const PulsedTrace& trace) {
  // Only traces with the Virtual data-kind bit can be over frequency.
  if ((trace.dataKind & Virtual_DataKind) == 0) return false;
  const StrRef unit(trace.xUnit, sizeof trace.xUnit - 1);
  return Equal_Strings(unit, "Hz") || Equal_Strings(unit, "log(Hz)");
}

void TraceBounds_Display(TreeNode series, const PulsedTrace& trace, double& start, double& end) {
  // Falls back to the page when the trace is not over frequency, has fewer than two points or has
  // no positive interval.
  if (!OverFrequency_Display(trace) || trace.dataPoints < 2 || !(trace.xInterval > 0)) {
    PageBounds_Display(series, start, end);
    return;
  }
  // Sample k lies at k intervals; the X start the labels add makes it the
  // frequency of its bin.
  start = trace.timeOffset;
  end = start + trace.xInterval * (trace.dataPoints - 1);
}

// Rebases the X-window settings to start at 0 while keeping their width. A page number below 1, or
// NaN, becomes 1.
void AbsolutePageNumber_Display() {
  SettingsRecord& s = Settings_Setup;
  if (s.FixedXWidth) {
    const double width = s.FixedXmax - s.FixedXmin;
    s.FixedXmin = 0;
    s.FixedXmax = width;
  } else {
    const double width = s.EndTime - s.StartTime;
    s.StartTime = 0;
    s.EndTime = width;
  }
  if (!(State_Display.PageNumber >= 1.0)) State_Display.PageNumber = 1.0;
}

// Duration of the longest visible time-based trace in page widths. The result may be fractional,
// and is 0 without series, sweep or positive width.
double GetLastPage_Display(TreeNode series, TreeNode sweep) {
  if (series == nullptr || sweep == nullptr) return 0;
  double longest = 0;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode n = Get_Tree(sweep, i);
    if (IsVisible_Display(n) && !OverFrequency_Display(*T(n))) {
      longest = std::max(longest, T(n)->dataPoints * T(n)->xInterval);
    }
  }
  const double width = PageWidth(series);
  return width > 0 ? longest / width : 0;
}

void UpdatePageNumber_Display() { RefreshPageItems_OsciDialog(); }

bool CheckCurentPage_78(bool newSeries) {
  // The tolerance treats a page number within rounding of 1 as page 1.
  if (!newSeries || State_Display.PageNumber <= 1.0000001) return false;
  AbsolutePageNumber_Display();
  State_Display.PageNumber = 1.0;
  UpdatePageNumber_Display();
  return true;
}

void GetDataRange_Display(TreeNode trace, int32_t& first, int32_t& count) {
  first = count = 0;
  if (trace == nullptr) return;
  const PulsedTrace& t = *T(trace);
  if (!(t.xInterval > 0)) return;
  double start = 0;
  double end = 0;
  TraceBounds_Display(State_Display.LastDrawnSeries, t, start, end);
  // Converts window times to sample numbers relative to the first loaded point. For example, start
  // 0.5, interval 0.001 and firstLoadedPoint 100 give 400.
  const double f = std::trunc(start / t.xInterval) - t.firstLoadedPoint;
  const double l = std::trunc(end / t.xInterval) - t.firstLoadedPoint;
  // first is clamped to 0 or more and last to loadedPoints or less. count is not clamped and is
  // zero or negative when the window misses the loaded samples.
  first = static_cast<int32_t>(std::clamp<double>(f, 0, INT32_MAX));
  const int32_t last = static_cast<int32_t>(std::clamp<double>(l, INT32_MIN, t.loadedPoints));
  count = last - first;
}

double CenterOffset_Display(TreeNode trace, double fraction) {
  int32_t first = 0;
  int32_t count = 0;
  GetDataRange_Display(trace, first, count);
  // Averages the first fraction of the in-window samples. For example, fraction 0.1 of 1000
  // samples averages 100 from first; fewer than one sample returns 0.
  const int32_t n = static_cast<int32_t>(std::trunc(fraction * count));
  if (n < 1 || T(trace)->samples == nullptr) return 0;
  return Mean_VectorReal(T(trace)->samples + first, n, false);
}

double GetXcoordCorrection_Display(TreeNode trace) {
  // No correction without a trace, or with a fixed X width unless the trace is over frequency.
  if (trace == nullptr || (Settings_Setup.FixedXWidth && !OverFrequency_Display(*T(trace)))) return 0;
  // The X-correction flag of the trace record.
  return T(trace)->traceFlag ? State_Display.XCoordCorrection : 0;
}

void MinMax_Display(double x, double& min, double& max) {
  if (x < min) min = x;
  if (x > max) max = x;
}

void FindSeriesYrange_Display(TreeNode series, TreeNode trace) {
  if (series == nullptr || trace == nullptr) return;
  const int32_t s = GetScaleIndex_Display(trace);
  double lo = 0;
  double hi = 0;
  if (!SeriesRange(series, s, 0.0, lo, hi)) return;
  // With a 3D shift, a second pass raises each sweep by GraphdY times the first pass's span.
  if (State_Display.Shift3DY > 0 && !SeriesRange(series, s, Settings_Setup.GraphdY * (hi - lo), lo, hi)) return;
  // A flat range becomes ±0.001 × yRange of the first sweep's trace. It stays flat when that trace
  // has no valid range.
  if (lo == hi) {
    const TreeNode sweep = Get_Tree(series, 1);
    if (sweep != nullptr && s >= 1 && s <= Entries_Tree(sweep) && T(Get_Tree(sweep, s))->yRangeValid) {
      hi = 0.001 * T(Get_Tree(sweep, s))->yRange;
      lo = -hi;
    }
  }
  // Every sweep's trace at scale index s gets the same range.
  for (int32_t k = 1; k <= Entries_Tree(series); ++k) {
    const TreeNode sweep = Get_Tree(series, k);
    if (s < 1 || s > Entries_Tree(sweep)) continue;
    T(Get_Tree(sweep, s))->seriesYMin = lo;
    T(Get_Tree(sweep, s))->seriesYMax = hi;
  }
}

bool NewSeriesYrange_Display(TreeNode trace) {
  if (trace == nullptr) return false;
  const PulsedTrace& t = *T(trace);
  const int32_t c = t.displaySlot;
  const int32_t s = GetScaleIndex_Display(trace);
  if (c < 0 || c >= kSlots_Display || s < 0 || s >= kSlots_Display) return false;
  DisplayBufferSlot& slot = State_Display.DisplayBuffers[c];
  const double r = std::fabs(t.seriesYMax - t.seriesYMin);
  const double g = Settings_Setup.AutoGain[s];
  const double o = Settings_Setup.AutoOffset[s];
  // Gain g trims r(1 − 1/g)/2 from each end, and the offset shifts the centre by r·o/g. For
  // example, r 10, g 2 and o 0 give d = 2.5 and a window 5 wide.
  const double d = r * (1.0 - 1.0 / g) * 0.5;
  const double centre = r * o / g;
  const double lo = t.seriesYMin + d - centre;
  const double hi = t.seriesYMax - d - centre;
  const double m = 0.02 * std::fabs(hi - lo);
  if (!IsValidNumber_LongMath(lo) || !IsValidNumber_LongMath(hi)) return false;
  // Returns false, leaving the slot unchanged, when the old window already holds the new one
  // within a 2% margin. Otherwise it widens the new window by that margin and returns true.
  if (slot.YMin <= lo && lo <= slot.YMin + m && slot.YMax - m <= hi && hi <= slot.YMax) return false;
  slot.YMin = lo - m;
  slot.YMax = hi + m;
  return true;
}

void SetYScaling_Display(TreeNode series, TreeNode trace, bool recompute, bool keep) {
  if (trace == nullptr) return;
  PulsedTrace& t = *T(trace);
  const int32_t c = t.displaySlot;
  const int32_t s = GetScaleIndex_Display(trace);
  if (c < 0 || c >= kSlots_Display || s < 0 || s >= kSlots_Display) return;
  DisplayBufferSlot& slot = State_Display.DisplayBuffers[c];
  const SettingsRecord& set = Settings_Setup;
  if (set.AutoYScaling) {
    // keep blocks recomputing. Otherwise the range is recomputed on request, after an erase, or
    // when it was never set (both 0).
    if (!keep && (recompute || State_Display.Erased || (t.seriesYMin == 0 && t.seriesYMax == 0)))
      FindSeriesYrange_Display(series, trace);
    NewSeriesYrange_Display(trace);
  } else if (set.FixedYScale) {
    slot.YMin = set.FixedYmin[s];
    slot.YMax = set.FixedYmax[s];
  } else {
    const double r = t.yRange;
    const double g = set.DispGain[s];
    const double o = set.DispOffset[s];
    // Manual scaling: the window is ±yRange around −yOffset, divided by gain and moved by the
    // offset. For example, r 10, yOffset 0, g 2 and o 0 give −5 to 5. FreezeZeroLine also divides
    // the offset shift by g.
    const double f = set.FreezeZeroLine ? 2.0 * o * r / g : 2.0 * o * r;
    slot.YMax = (r - t.yOffset) / g - f;
    slot.YMin = (-r - t.yOffset) / g - f;
  }
  // A 3D shift raises only the top, by Shift3DY window heights.
  if (State_Display.Shift3DY > 0) slot.YMax += State_Display.Shift3DY * (slot.YMax - slot.YMin);
}

void BandOf_Display(int32_t count, double& bottom, double& top) {
  // Splits slot count's window into MultiChannels equal bands, with count 1 at the top. For
  // example, YMin 0, YMax 3 and three channels put count 1 at 2 to 3. The clamp limits only the
  // slot lookup; the band formula uses count as given.
  const DisplayBufferSlot& s = State_Display.DisplayBuffers[std::clamp(count, 0, kSlots_Display - 1)];
  const int32_t m = std::max<int32_t>(Settings_Setup.MultiChannels, 1);
  const double h = (s.YMax - s.YMin) / m;
  bottom = s.YMin + (m - count) * h;
  top = bottom + h;
}
