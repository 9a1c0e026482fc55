#include "app/ContinuousLinks.h"

#include "acquisition/Continuous.h"
#include "dialog/ModDialog.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayLabels.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "settings/Setup.h"
#include "shell/FastGraph.h"
#include "shell/GraphPoly.h"
#include "shell/Graphics.h"
#include "tree/Pulsed.h"

#include <algorithm>

namespace {

void Erase() { Erase_Display(false, true); }

// A page starts on an erased display: the trace's grid and labels are drawn
// again in its window, once per page.
void DrawGrid(TreeNode sweep, const PulsedTrace& t, GraphicsWindow window) {
  DisplayBufferSlot& s = State_Display.DisplayBuffers[t.displaySlot];
  if (s.LabelsDrawn) return;
  const SettingsRecord& set = Settings_Setup;
  const bool bands = set.MultiChannels > 1;
  const RGBColor grid = Colour_Display(set.GridRGB);
  auto label = [&](int32_t slot) {
    if (bands) return grid;
    return Colour_Display(set.GridMode == 2 ? set.DimmedTraceRGB[slot] : set.TraceRGB[slot]);
  };
  SetScaling_Graphics(window, s.XStart, s.YMin, s.XEnd, s.YMax);
  DrawLabels_Display(sweep, window, StrRef(t.xUnit, sizeof t.xUnit - 1), StrRef(t.yUnit, sizeof t.yUnit - 1),
                     t.displaySlot, State_Display.Erased, set.GridMode, label(1), label(t.displaySlot), grid, set.ZeroLine, bands);
  s.LabelsDrawn = true;
  State_Display.Erased = false;
}

// The points are drawn as the trace's loaded points in its slot's window of
// the page; the trace's own record is left as it was.
void DrawTrace(TreeNode series, TreeNode sweep, TreeNode trace, const float* samples, int32_t points, int32_t first,
               double xStart, double xEnd) {
  const GraphicsWindow window = GetOffScreenWindow_Display();
  if (window == nullptr || trace == nullptr || samples == nullptr || points <= 0) return;
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  const int32_t slot = t.displaySlot;
  if (slot < 0 || slot > 32 || !IsVisible_Display(trace)) return;
  float* const savedSamples = t.samples;
  const int32_t savedLoaded = t.loadedPoints, savedFirst = t.firstLoadedPoint;
  t.samples = const_cast<float*>(samples);
  t.loadedPoints = points;
  t.firstLoadedPoint = first;
  SetYScaling_Display(series, trace, false, true);
  DisplayBufferSlot& s = State_Display.DisplayBuffers[slot];
  s.XStart = xStart;
  s.XEnd = xEnd;
  DrawGrid(sweep, t, window);
  DrawTrace_Display(GetParent_Tree(series), series, sweep, trace, window, false, false);
  t.samples = savedSamples;
  t.loadedPoints = savedLoaded;
  t.firstLoadedPoint = savedFirst;
}

// A page going behind the next page or sweep is drawn again whole, in the
// trace's dimmed colour when grey back traces are asked for.
void DimPage(TreeNode series, TreeNode sweep, TreeNode trace, const float* samples, int32_t points, int32_t first,
             double xStart, double xEnd) {
  DrawTrace(series, sweep, trace, samples, points, first, xStart, xEnd);
  const GraphicsWindow window = GetOffScreenWindow_Display();
  const int32_t slot = static_cast<PulsedTrace*>(trace)->displaySlot;
  if (window == nullptr || slot < 0 || slot > 32 || !Settings_Setup.GrayBackTrace || !IsVisible_Display(trace)) return;
  SetRGBForeColor_Graphics(window, Colour_Display(Settings_Setup.DimmedTraceRGB[slot]));
  Draw_GraphPoly(window, slot);
}

void Update() {
  const GraphicsWindow window = GetOffScreenWindow_Display();
  if (window != nullptr) Update_FastGraph(window);
  MarkForUpdate_Display();
}

// A centred trace's Y window moves; the Y items show it. A hidden trace
// keeps its window.
void Center(TreeNode trace, double value) {
  if (!IsVisible_Display(trace)) return;
  SetTraceCenter_OsciProcs(trace, value, static_cast<PulsedTrace*>(trace)->displaySlot);
  RedrawYItems_OsciDialog();
}

// The last page stays in the trace's display slot; what does not fit is
// left to the data file.
void LastPage(TreeNode trace, const float* samples, int32_t points, int32_t first) {
  const int32_t slot = static_cast<PulsedTrace*>(trace)->displaySlot;
  int32_t bytes = 0;
  if (slot < 0 || slot > 32 || samples == nullptr || !AllocateTempBuffer_Display(slot, bytes)) return;
  DisplayBufferSlot& s = State_Display.DisplayBuffers[slot];
  const int32_t n = std::clamp(points, 0, bytes / static_cast<int32_t>(sizeof(float)));
  std::copy(samples, samples + n, s.Samples);
  s.Trace = trace;
  s.FirstSample = first;
}

void LastSweep(TreeNode series, TreeNode sweep) {
  State_Display.LastDrawnGroup = GetParent_Tree(series);
  State_Display.LastDrawnSeries = series;
  State_Display.LastDrawnSweep = sweep;
  State_Display.LastTraceValid = true;
  State_Display.LastSweepValid = true;
}

// A trace's series range takes in the new values; an empty one starts from
// them.
bool GrowYRange(TreeNode series, TreeNode trace, double low, double high) {
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  if (t.seriesYMin == t.seriesYMax) FindSeriesYrange_Display(series, trace);
  if (t.seriesYMin == t.seriesYMax) {
    t.seriesYMin = low;
    t.seriesYMax = high;
  }
  if (low < t.seriesYMin) t.seriesYMin = low;
  if (high > t.seriesYMax) t.seriesYMax = high;
  return NewSeriesYrange_Display(trace);
}

void YLimits(TreeNode trace, double low, double high) {
  if (!IsVisible_Display(trace)) return;
  SetTraceMinMax_OsciProcs(trace, high, low, static_cast<PulsedTrace*>(trace)->displaySlot);
}

bool RecordingCenter(bool all) { return AutoCenter_Continuous(all, SelectedTrace_OsciDialog); }
bool RecordingYScale() { return AutoYScaleSweep_Continuous(SelectedTrace_OsciDialog); }

// The filter item shows the selected trace's bandwidth, now the raised one.
void FilterRaised(TreeNode) {
  if (Dialog_OsciDialog.Open) UpdateItem_ModDialog(&Dialog_OsciDialog, kDFilter_OsciDialog);
}

void PageNumber(int32_t page) {
  State_Display.PageNumber = page;
  UpdatePageNumber_Display();
}

}  // namespace

void Install_ContinuousLinks() {
  DisplayHooks_Continuous hooks{};
  hooks.erase = Erase;
  hooks.drawTrace = DrawTrace;
  hooks.update = Update;
  hooks.pageNumber = PageNumber;
  hooks.center = Center;
  hooks.lastPage = LastPage;
  hooks.lastSweep = LastSweep;
  hooks.growYRange = GrowYRange;
  hooks.yLimits = YLimits;
  hooks.dimPage = DimPage;
  hooks.filterRaised = FilterRaised;
  InstallDisplayHooks_Continuous(hooks);
  InstallRecordingCommands_OsciProcs(RecordingCenter, RecordingYScale);
}
