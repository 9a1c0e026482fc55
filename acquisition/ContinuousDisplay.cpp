// Chunk-wise acquisition on the Oscilloscope: the sweep grows from left to
// right in pages of the page width, redrawn about 20 times per second of
// data; a full page starts the next one. The drawing itself is the
// program's (DisplayHooks_Continuous): this module keeps the pages.
#include "acquisition/Continuous.h"

#include "base/TermIO.h"
#include "numerics/Filter.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

void NoErase() {}
void NoDraw(TreeNode, TreeNode, TreeNode, const float*, int32_t, int32_t, double, double) {}
void NoUpdate() {}
void NoPage(int32_t) {}
void NoCenter(TreeNode, double) {}
void NoLastPage(TreeNode, const float*, int32_t, int32_t) {}
void NoLastSweep(TreeNode, TreeNode) {}
bool NoGrowth(TreeNode, TreeNode, double, double) { return false; }
void NoLimits(TreeNode, double, double) {}
void NoFilter(TreeNode) {}

DisplayHooks_Continuous hooks{NoErase,     NoDraw,   NoUpdate, NoPage,   NoCenter, NoLastPage,
                              NoLastSweep, NoGrowth, NoLimits, NoDraw,   NoFilter};

// The display is erased: every line starts again.
void Erase() {
  ContinuousRun& r = Run_Continuous;
  for (int64_t& shown : r.ShownPoints) shown = 0;
  hooks.erase();
}

int32_t ReferenceOrder() {
  const ContinuousRun& r = Run_Continuous;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    if (r.OrderedTraces[i] == r.ReferenceTrace) return i;
  }
  return 0;
}

bool Overlaid() { return Settings_Setup.OverlayAll || Settings_Setup.OverlaySweeps; }

// The page's window in seconds: pages follow each other in a continuous
// sequence; a long sweep shows the Oscilloscope's time window of one page.
void PageWindow(double& start, double& end) {
  const ContinuousRun& r = Run_Continuous;
  const SettingsRecord& s = Settings_Setup;
  if (!r.LongSweep) {
    start = (r.Page - 1) * r.DisplayWidth;
    end = start + r.DisplayWidth;
  } else if (s.FixedXWidth) {
    start = s.FixedXmin;
    end = s.FixedXmax;
  } else {
    start = s.StartTime * r.DisplayWidth;
    end = s.EndTime * r.DisplayWidth;
  }
  if (!(end > start)) end = start + r.DisplayWidth;
}

// The page width of one screen of the Oscilloscope's time window (whose
// "EndTime" counts in these) when it is not fixed.
double basePageWidth = 0.0;

// A Y window grew or moved: the page is drawn again now.
bool rescaled = false;

// The page width the Oscilloscope's time window asks for.
double WidthFromWindow() {
  const ContinuousRun& r = Run_Continuous;
  const SettingsRecord& s = Settings_Setup;
  if (r.LongSweep) return r.DisplayWidth;
  if (s.FixedXWidth) return std::fabs(s.FixedXmax - s.FixedXmin);
  const double screens = s.EndTime - s.StartTime;
  return basePageWidth * (screens > 0.0 ? screens : 1.0);
}

// The time window shows the page from its start, one page wide, and the page
// number is the one being recorded.
void Publish() {
  const ContinuousRun& r = Run_Continuous;
  SettingsRecord& s = Settings_Setup;
  if (!r.LongSweep) {
    if (s.FixedXWidth) {
      s.FixedXmin = 0.0;
      s.FixedXmax = r.DisplayWidth;
    } else {
      s.StartTime = 0.0;
      s.EndTime = r.DisplayWidth / basePageWidth;
    }
  }
  hooks.pageNumber(r.Page);
}

// The points of a page of each ordered trace for `samples` raw samples; in
// passes of the trace buffers (or a page narrower than the window) a page
// holds whole compressed points of every trace.
void SetDisplayLimits(int64_t samples) {
  ContinuousRun& r = Run_Continuous;
  const int32_t multiple = std::max(1, r.CompressionMultiple);
  if ((r.Limited || Settings_Setup.EndTime < 1.0) && multiple > 1) samples = (samples + multiple - 1) / multiple * multiple;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    const int32_t compression = std::max(1, C(r.AdSources[i]).compression);
    r.TracePagePoints[i] = static_cast<int32_t>(std::clamp<int64_t>(samples / compression, 1, INT32_MAX));
  }
}

// The user changed the time window while the sweep is recorded: the page
// takes the new width, within what the recording allows, and the display
// starts the page holding the last point recorded. TRUE when it changed.
bool NewPageSize() {
  ContinuousRun& r = Run_Continuous;
  const SettingsRecord& s = Settings_Setup;
  const double interval = AsStimulation_Stim(r.Sequence)->sampleInterval;
  if (r.LongSweep || !(interval > 0.0)) return false;
  const int64_t old = std::llround(r.DisplayWidth / interval);
  int64_t wanted = std::llround(WidthFromWindow() / interval);
  if (r.Limited) wanted = wanted / std::max(1, r.CompressionMultiple) * std::max(1, r.CompressionMultiple);
  if (wanted > r.CycleSamples && !r.Limited && !s.FixedXWidth) wanted = r.CycleSamples;
  if (wanted == old) return false;
  if (wanted < r.MinPagePoints) {
    wanted = r.MinPagePoints;
    if (wanted == old) {
      // The window shows the page kept.
      Publish();
      return false;
    }
    if (!r.Limited) {
      char line[128];
      std::snprintf(line, sizeof line,
                    "# Minimal possible display width is %8.3f seconds (internal limit for continuous display) !",
                    r.MinPagePoints * interval);
      WriteLine_TermIO(StrRef::FromC(line));
    }
  }
  SetDisplayLimits(wanted);
  const int32_t ref = ReferenceOrder();
  r.DisplayWidth = static_cast<double>(wanted) * interval;
  r.Page = static_cast<int32_t>(r.PointsDone[ref] / std::max(1, r.TracePagePoints[ref])) + 1;
  r.StepsShown = 0;
  r.PageFull = false;
  Publish();
  Erase();
  return true;
}

// The Gaussian filter each ordered trace is shown through, at the corner it
// was computed for (0: off).
struct DisplayFilter {
  GaussFilterRecord record;
  double corner = 0.0;
  int32_t halfWidth = 0;
};
DisplayFilter filters[Traces_Continuous];

// The filter of trace `order` follows its display bandwidth; a bandwidth
// below what the filter can give is raised to the lowest it gives, and the
// user is told so. Returns the half-width, 0 when the trace is shown as
// recorded.
int32_t FilterHalfWidth(int32_t order) {
  const ContinuousRun& r = Run_Continuous;
  const PulsedTrace& t = T(r.OrderedTraces[order]);
  DisplayFilter& f = filters[order];
  const int32_t slot = std::clamp<int32_t>(t.displaySlot, 0, kTraceEntries_Setup - 1);
  const double bandwidth = Settings_Setup.DigBandwidth[slot];
  const double interval =
      t.xInterval > 0.0 ? t.xInterval
                        : AsStimulation_Stim(r.Sequence)->sampleInterval * std::max(1, C(r.AdSources[order]).compression);
  if (!(bandwidth > 0.0) || !(interval > 0.0) || !std::isfinite(bandwidth)) {
    f.corner = 0.0;
    f.halfWidth = 0;
    return 0;
  }
  double corner = bandwidth * interval;
  if (corner == f.corner) return f.halfWidth;
  const double asked = corner;
  f.halfWidth = SetGaussFilterParam_Filter(f.record, corner, 0.0, false);
  f.corner = corner;
  f.record.historyBeforeStart = f.record.mirrorAtEnd = f.record.skipTail = false;
  if (corner != asked) {
    Beep_Alert();
    WriteString_TermIO("Filter: lowest corner frequency = ");
    WriteReal_TermIO(corner / interval, 12, 5);
    WriteLine_TermIO(" Hz");
    Settings_Setup.DigBandwidth[slot] = corner / interval;
    hooks.filterRaised(r.OrderedTraces[order]);
  }
  return f.halfWidth;
}

std::vector<float> filterIn, filterOut;

// Shows the points [from, held) of the page of trace `order` through its
// filter. Each point is filtered with its neighbours on both sides; a point
// whose right-hand neighbours are not recorded yet waits for the next redraw
// unless the page or the sweep is complete, where the missing ones repeat
// the last point (as the points before the sweep repeat its first).
void DrawFiltered(int32_t order, int32_t n, int64_t from, int64_t held, bool finished, double xStart, double xEnd) {
  ContinuousRun& r = Run_Continuous;
  TreeNode node = r.OrderedTraces[order];
  const PulsedTrace& t = T(node);
  const int32_t size = r.TraceBufferSize;
  const int64_t page = std::max(1, r.TracePagePoints[order]);
  const int64_t pageStart = (r.Page - 1) * page;
  const int64_t done = r.PointsDone[order];
  const int64_t after = done - (pageStart + held);
  int64_t end = held;
  if (!finished && held < page) end = held - std::max<int64_t>(0, n - after);
  if (end <= r.ShownPoints[order]) return;
  // Only the latest pass of the buffer is still there.
  const int64_t oldest = std::max<int64_t>(0, done - size);
  const int64_t a = std::max(pageStart + from, oldest), b = pageStart + end;
  if (b <= a) return;
  const int64_t lo = std::max(oldest, a - n), hi = std::min(done, b + n);
  const size_t length = static_cast<size_t>(b - a + 2 * int64_t{n});
  filterIn.resize(length);
  filterOut.resize(length);
  for (size_t k = 0; k < length; ++k) {
    const int64_t at = std::clamp<int64_t>(a - n + static_cast<int64_t>(k), lo, hi - 1);
    filterIn[k] = t.samples[at % size];
  }
  if (!RealParam_Filter(filters[order].record, filterIn.data(), filterOut.data(), static_cast<int32_t>(length))) return;
  r.ShownPoints[order] = end;
  hooks.drawTrace(r.SeriesRecord, r.SweepRecord, node, filterOut.data() + n, static_cast<int32_t>(b - a),
                  static_cast<int32_t>(a), xStart, xEnd);
}

// The points of the current page that trace `order` holds, in one piece
// (the page may wrap round the end of a trace buffer used in passes), and
// the sweep point of the first.
int64_t PageOf(int32_t order, std::vector<float>& page) {
  const ContinuousRun& r = Run_Continuous;
  const PulsedTrace& t = T(r.OrderedTraces[order]);
  const int32_t size = r.TraceBufferSize;
  const int64_t points = std::max(1, r.TracePagePoints[order]);
  const int64_t first = (r.Page - 1) * points;
  page.clear();
  if (t.samples == nullptr || size <= 0) return first;
  const int64_t held = std::clamp<int64_t>(r.PointsDone[order] - first, 0, std::min<int64_t>(points, size));
  page.resize(static_cast<size_t>(held));
  for (int64_t k = 0; k < held; ++k) page[static_cast<size_t>(k)] = t.samples[(first + k) % size];
  return first;
}

// The points of the current page of trace `order` as they were drawn:
// through the trace's filter, each end with the neighbours it was drawn
// with (those the buffer holds around the page; beyond them the nearest
// one repeats).
int64_t ShownPageOf(int32_t order, std::vector<float>& page) {
  const int64_t first = PageOf(order, page);
  const int32_t n = page.empty() ? 0 : FilterHalfWidth(order);
  if (n <= 0) return first;
  const ContinuousRun& r = Run_Continuous;
  const float* buffer = T(r.OrderedTraces[order]).samples;
  const int32_t size = r.TraceBufferSize;
  const int64_t held = static_cast<int64_t>(page.size());
  const int64_t done = r.PointsDone[order];
  const int64_t hi = std::max(first + held, std::min(done, first + held + n));
  const int64_t lo = std::min(first, std::max<int64_t>({0, done - size, first - n}));
  filterIn.resize(static_cast<size_t>(held + 2 * int64_t{n}));
  for (int64_t k = 0; k < static_cast<int64_t>(filterIn.size()); ++k) {
    const int64_t at = std::clamp(first - n + k, lo, hi - 1);
    filterIn[static_cast<size_t>(k)] =
        at >= first && at < first + held ? page[static_cast<size_t>(at - first)] : buffer[at % size];
  }
  filterOut.resize(filterIn.size());
  if (RealParam_Filter(filters[order].record, filterIn.data(), filterOut.data(),
                       static_cast<int32_t>(filterIn.size()))) {
    std::copy(filterOut.begin() + n, filterOut.begin() + n + static_cast<int64_t>(page.size()), page.begin());
  }
  return first;
}

// The page shown goes behind the next page or sweep: every trace drawn on
// it is drawn again dimmed, whole.
void DimPage() {
  const ContinuousRun& r = Run_Continuous;
  double xStart = 0.0, xEnd = 0.0;
  PageWindow(xStart, xEnd);
  std::vector<float> page;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    TreeNode node = r.OrderedTraces[i];
    if (T(node).delayed || PerSweepMath_Continuous(node)) continue;
    const int64_t first = ShownPageOf(i, page);
    if (page.empty()) continue;
    hooks.dimPage(r.SeriesRecord, r.SweepRecord, node, page.data(), static_cast<int32_t>(page.size()),
                  static_cast<int32_t>(first), xStart, xEnd);
  }
  hooks.update();
}

// Whether the reference trace's page asks for a redraw now.
bool RedrawDue(bool finished) {
  ContinuousRun& r = Run_Continuous;
  const int32_t ref = ReferenceOrder();
  const int64_t page = std::max(1, r.TracePagePoints[ref]);
  const int64_t held = std::clamp<int64_t>(r.PointsDone[ref] - (r.Page - 1) * page, 0, page);
  r.PageFull = held >= page;
  if (r.PageFull) {
    r.StepsShown = 0;
    return true;
  }
  const int32_t steps = static_cast<int32_t>(held / std::max(1, r.DisplayStep));
  if (steps <= r.StepsShown && !finished) return false;
  // Falling behind by more than a step skips the steps in between.
  const bool due = steps > r.StepsShown + 1 ? r.DisplayStep <= 4 || finished : steps > 0 || finished;
  r.StepsShown = steps;
  return due;
}

// The points of the current page that trace `order` holds and does not show
// yet, from the last one shown on (so that the line goes on), split where its
// buffer ends.
void DrawPage(int32_t order, bool finished, double xStart, double xEnd) {
  ContinuousRun& r = Run_Continuous;
  TreeNode node = r.OrderedTraces[order];
  const PulsedTrace& t = T(node);
  const int32_t size = r.TraceBufferSize;
  if (t.samples == nullptr || size <= 0) return;
  const int64_t page = std::max(1, r.TracePagePoints[order]);
  const int64_t held = std::clamp<int64_t>(r.PointsDone[order] - (r.Page - 1) * page, 0, page);
  const int64_t from = std::max<int64_t>(0, r.ShownPoints[order] - 1);
  if (held <= r.ShownPoints[order]) return;
  const int32_t n = FilterHalfWidth(order);
  if (n > 0) {
    DrawFiltered(order, n, from, held, finished, xStart, xEnd);
    return;
  }
  const int64_t first = (r.Page - 1) * page + from;
  // A pass of the buffers holds the latest points only.
  const int64_t count = std::min<int64_t>(held - from, size);
  r.ShownPoints[order] = held;
  for (int64_t done = 0; done < count;) {
    const int32_t at = static_cast<int32_t>((first + done) % size);
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, size - at));
    hooks.drawTrace(r.SeriesRecord, r.SweepRecord, node, t.samples + at, n, static_cast<int32_t>(first + done), xStart,
                    xEnd);
    done += n;
  }
}

// Traces with automatic centring are centred once, on the mean of their
// first points of the page, as soon as they show enough of them; the display
// is then drawn anew.
void SelfCenter() {
  ContinuousRun& r = Run_Continuous;
  bool any = false;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    const int32_t n = r.CenterPoints[i];
    const PulsedTrace& t = T(r.OrderedTraces[i]);
    if (n <= 0 || t.samples == nullptr || r.TraceBufferSize <= 0) continue;
    const int64_t first = (r.Page - 1) * int64_t{std::max(1, r.TracePagePoints[i])};
    if (r.PointsDone[i] - first < n) continue;
    double sum = 0.0;
    for (int64_t k = first; k < first + n; ++k) sum += t.samples[k % r.TraceBufferSize];
    hooks.center(r.OrderedTraces[i], sum / n);
    r.CenterPoints[i] = 0;
    any = true;
  }
  if (any) Erase();
}

// The points trace `order` shows now, as a place in its buffer: on the
// first page those recorded so far, later the page width of points that
// ends with the last one recorded. Fewer than 10 show nothing worth a
// command.
bool ShownSpan(int32_t order, int64_t& first, int64_t& count) {
  const ContinuousRun& r = Run_Continuous;
  const PulsedTrace& t = T(r.OrderedTraces[order]);
  if (t.samples == nullptr || t.delayed || r.TraceBufferSize <= 0) return false;
  const int64_t page = std::max(1, r.TracePagePoints[order]);
  const int64_t done = r.PointsDone[order];
  first = r.Page == 1 ? 0 : std::max<int64_t>(0, done - page);
  // Only the latest pass of the buffer is still there.
  first = std::max<int64_t>(first, done - r.TraceBufferSize);
  count = done - first;
  return count >= 10;
}

// Whether ordered trace `order` is one the command asks for.
bool Chosen(int32_t order, bool all, int32_t selected) {
  return all || T(Run_Continuous.OrderedTraces[order]).displaySlot == selected;
}

}  // namespace

bool AutoCenter_Continuous(bool all, int32_t selected) {
  if (!Running_Continuous) return false;
  const ContinuousRun& r = Run_Continuous;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    int64_t first = 0, count = 0;
    if (!Chosen(i, all, selected) || !ShownSpan(i, first, count)) continue;
    double sum = 0.0;
    int64_t finite = 0;
    for (int64_t k = first; k < first + count; ++k) {
      const double v = T(r.OrderedTraces[i]).samples[k % r.TraceBufferSize];
      if (!std::isfinite(v)) continue;
      sum += v;
      ++finite;
    }
    if (finite > 0) hooks.center(r.OrderedTraces[i], sum / static_cast<double>(finite));
  }
  Erase();
  rescaled = true;
  return true;
}

bool AutoYScaleSweep_Continuous(int32_t selected) {
  if (!Running_Continuous) return false;
  const ContinuousRun& r = Run_Continuous;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    int64_t first = 0, count = 0;
    if (!Chosen(i, false, selected) || !ShownSpan(i, first, count)) continue;
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (int64_t k = first; k < first + count; ++k) {
      const double v = T(r.OrderedTraces[i]).samples[k % r.TraceBufferSize];
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    if (!(low < high)) continue;
    hooks.yLimits(r.OrderedTraces[i], low, high);
    Erase();
    rescaled = true;
  }
  return true;
}

int32_t CenterPoints_Continuous(double displayWidth, double sampleInterval, int32_t compression) {
  const double seconds = std::min(0.1 * displayWidth, 0.2);
  const double points = seconds / sampleInterval / std::max(1, compression);
  return static_cast<int32_t>(std::max<double>(4.0, std::round(points)));
}

void InstallDisplayHooks_Continuous(const DisplayHooks_Continuous& h) {
  hooks.erase = h.erase != nullptr ? h.erase : NoErase;
  hooks.drawTrace = h.drawTrace != nullptr ? h.drawTrace : NoDraw;
  hooks.update = h.update != nullptr ? h.update : NoUpdate;
  hooks.pageNumber = h.pageNumber != nullptr ? h.pageNumber : NoPage;
  hooks.center = h.center != nullptr ? h.center : NoCenter;
  hooks.lastPage = h.lastPage != nullptr ? h.lastPage : NoLastPage;
  hooks.lastSweep = h.lastSweep != nullptr ? h.lastSweep : NoLastSweep;
  hooks.growYRange = h.growYRange != nullptr ? h.growYRange : NoGrowth;
  hooks.yLimits = h.yLimits != nullptr ? h.yLimits : NoLimits;
  hooks.dimPage = h.dimPage != nullptr ? h.dimPage : NoDraw;
  hooks.filterRaised = h.filterRaised != nullptr ? h.filterRaised : NoFilter;
}

const DisplayHooks_Continuous& DisplayHooksNow_Continuous() { return hooks; }

void SetupDisplay_Continuous() {
  ContinuousRun& r = Run_Continuous;
  for (int32_t i = 0; i < Traces_Continuous; ++i) r.TracePagePoints[i] = r.CenterPoints[i] = 0;
  for (DisplayFilter& f : filters) f = DisplayFilter{};
  const double pageWidth = PageWidth_StimDecode(r.Sequence);
  basePageWidth = pageWidth > 0.0 ? pageWidth : r.DisplayWidth;
  SetDisplayLimits(r.PagePoints);
  const double interval = AsStimulation_Stim(r.Sequence)->sampleInterval;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    const int32_t compression = std::max(1, C(r.AdSources[i]).compression);
    // The trace property "Center" of its display slot.
    const int32_t slot = std::clamp<int32_t>(T(r.OrderedTraces[i]).displaySlot, 0, kTraceEntries_Setup - 1);
    if ((Settings_Setup.DrawKind[slot] & (1u << 3)) != 0) {
      r.CenterPoints[i] = CenterPoints_Continuous(r.DisplayWidth, interval, compression);
    }
  }
  r.Page = 1;
  r.StepsShown = 0;
  r.PageFull = false;
  r.DrawsDone = 0;
  for (int64_t& scaled : r.ScaledPoints) scaled = 0;
  Publish();
  for (int64_t& shown : r.ShownPoints) shown = 0;
  if (!Overlaid()) Erase();
}

void CheckYScaling_Continuous() {
  ContinuousRun& r = Run_Continuous;
  if (!Settings_Setup.AutoYScaling || r.TraceBufferSize <= 0) return;
  bool grew = false;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    const PulsedTrace& t = T(r.OrderedTraces[i]);
    // A NOCONT trace has no points before the sweep ends.
    if (t.samples == nullptr || t.delayed) continue;
    // Only the latest pass of the buffer is still there.
    const int64_t from = std::max(r.ScaledPoints[i], r.PointsDone[i] - r.TraceBufferSize);
    if (from >= r.PointsDone[i]) continue;
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (int64_t k = from; k < r.PointsDone[i]; ++k) {
      const double v = t.samples[k % r.TraceBufferSize];
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    r.ScaledPoints[i] = r.PointsDone[i];
    if (low <= high && hooks.growYRange(r.SeriesRecord, r.OrderedTraces[i], low, high)) grew = true;
  }
  // The page is drawn anew in the wider window at once.
  if (grew) {
    Erase();
    rescaled = true;
  }
}

void DisplayTraceChunk_Continuous() {
  ContinuousRun& r = Run_Continuous;
  if (r.ReferenceTrace == nullptr) return;
  const int32_t ref = ReferenceOrder();
  const bool finished = r.AllRead || r.PointsDone[ref] >= T(r.ReferenceTrace).dataPoints;
  // The page width first: a new one, or a wider Y window, draws the page at
  // once.
  const bool newPage = NewPageSize();
  const bool due = RedrawDue(finished);
  if (!newPage && !due && !rescaled) return;
  rescaled = false;
  SelfCenter();
  int32_t last = 0;
  while (r.OrderedTraces[last] != nullptr) ++last;
  for (;;) {
    double xStart = 0.0, xEnd = 0.0;
    PageWindow(xStart, xEnd);
    for (int32_t i = last - 1; i >= 0; --i) {
      const PulsedTrace& t = T(r.OrderedTraces[i]);
      // A trace waits for its zero offset before it is shown; a NOCONT
      // trace is drawn with the finished sweep.
      const int64_t processed = r.PointsDone[i] * std::max(1, C(r.AdSources[i]).compression) + r.SkippedSamples[i];
      if (t.delayed || (r.ZeroValid && processed <= r.MaxZeroEnd)) continue;
      DrawPage(i, finished, xStart, xEnd);
    }
    hooks.update();
    ++r.DrawsDone;
    if (!r.PageFull) return;
    // The sweep's last chunk may run past the page it filled: its end is
    // shown on the next page now, as no later redraw will come.
    const bool beyond = r.PointsDone[ref] > int64_t{r.Page} * std::max(1, r.TracePagePoints[ref]);
    if (finished && !beyond) return;
    const bool overlaid = Settings_Setup.OverlayPages || Overlaid();
    if (overlaid) DimPage();
    ++r.Page;
    r.PageFull = false;
    r.StepsShown = 0;
    Publish();
    for (int64_t& shown : r.ShownPoints) shown = 0;
    if (!overlaid) Erase();
    if (!finished) return;
    RedrawDue(finished);
  }
}

bool Displayed_Continuous() {
  if (!Running_Continuous) return false;
  const ContinuousRun& r = Run_Continuous;
  // Broken off before anything arrived: there is nothing to show.
  if (r.BrokenOff && r.FirstChunk) return true;
  bool perSweep = false;
  std::vector<float> page;
  for (int32_t i = 0; r.OrderedTraces[i] != nullptr; ++i) {
    TreeNode node = r.OrderedTraces[i];
    perSweep = perSweep || PerSweepMath_Continuous(node);
    if (T(node).samples == nullptr || r.TraceBufferSize <= 0) continue;
    // The display keeps the page as the recording showed it.
    const int64_t first = ShownPageOf(i, page);
    hooks.lastPage(node, page.data(), static_cast<int32_t>(page.size()), static_cast<int32_t>(first));
  }
  hooks.lastSweep(r.SeriesRecord, r.SweepRecord);
  if (!r.StoreData) return true;
  // The next sweep is drawn over this one.
  if (Overlaid()) DimPage();
  return !perSweep;
}
