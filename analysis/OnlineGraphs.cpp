/*
 * Manages the two analysis graph windows: it opens their dialogs, lays out each graph of the
 * current method in a cell of its window's drawing area, and fills each graph's axes, title and
 * units from the method. GraphInit_OnlineGraphs works out the grid per window and calls
 * SetupGraph_25 for each graph, which creates the cell and graph and then calls
 * InitGraphProperties_OnlineGraphs. RecreateGraphs_OnlineGraphs uses the LayoutChanged and
 * LaidOutWith state to decide which graphs must be cleared and drawn again. Printing swaps the
 * graph descriptions out and back, so StartPrinting_OnlineGraphs must always be followed by
 * EndPrinting_OnlineGraphs. Resizing, clipboard copies and mouse measuring are handled through the
 * dialogs' procedures.
 */
#include "analysis/OnlineGraphs.h"

#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRunDraw.h"
#include "analysis/OnlineRunState.h"

#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "dialog/ModDialogUt.h"
#include "dialog/TermWindow.h"
#include "display/DisplayDraw.h"
#include "display/OsciDialog.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/GraphicsOutput.h"
#include "shell/Mouse.h"
#include "stimulus/StimBase.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// One description per graph index: its cell window, the graph drawn in that cell, and the axis
// limits copied from the method.
AnalysisGraphDescription GraphDescr_OnlineGraphs[Graphs_OnlineBase];
DialogRecord GraphDialog1_OnlineDialog;
DialogRecord GraphDialog2_OnlineDialog;
// While either flag is set, SetupGraph_25 leaves the cell's background alone and
// MarkForUpdate_OnlineGraphs does nothing, so the screen windows are not touched.
bool Printing_OnlineGraphs = false;
bool DrawingToClipboard_OnlineGraphs = false;

namespace {

// Item numbers in each window's dialog; kItems is the number of items after item 0, the dialog
// itself.
enum : int32_t { kWindowSwitch = 1, kGraphWindow = 2, kUpdater = 3, kItems = 3 };
// The messages Broadcast acts on; any other message is ignored.
enum : int32_t { kRedrawMessage = 1, kColourMessage = 2, kFontMessage = 3, kConfigStart = 5, kConfigEnd = 6 };

// Holds the screen descriptions while printing, and EndPrinting_OnlineGraphs restores them from
// it.
AnalysisGraphDescription StoreDescr_5[Graphs_OnlineBase];
// Indexed by window number 1 or 2. When set, the next RecreateGraphs_OnlineGraphs clears that
// window's area and marks its graphs for clearing; SetupGraph_25 resets it.
bool LayoutChanged[3] = {true, true, true};
// The method whose graphs each window was last laid out with: the layout
// (which graph stands in which window) belongs to the pool and survives a
// method switch, but every graph's ranges, units and title are the method's.
const AnalysisMethodRecord* LaidOutWith[3] = {};
// The earliest time the next measurement may start, so DoMeasure_OnlineGraphs acts at most once
// every 0.1 s.
double NextMeasureTime_2 = 0.0;
// Item 0 plus the three items of each window.
DialogItemPtr items1[kItems + 1];
DialogItemPtr items2[kItems + 1];
// Value bytes written by the switch list and the drawing area, indexed by window number.
uint8_t switchValue[3] = {};
uint8_t areaValue[3] = {};

SettingsRecord& Set() { return Settings_Setup; }

DialogRecord& Dialog(int32_t window) { return window == 2 ? GraphDialog2_OnlineDialog : GraphDialog1_OnlineDialog; }

// Returns null when there is no root, even if a method is set.
const AnalysisMethodRecord* Method() { return OnlineRoot_OnlineBase != nullptr ? OnlineMethod_OnlineBase : nullptr; }

// Returns 0, meaning the graph is in no window, when there is no root or the index is out of
// range.
int32_t WindowOf(int32_t g) {
  if (OnlineRoot_OnlineBase == nullptr || g < 0 || g >= Graphs_OnlineBase) return 0;
  return OnlineRoot_OnlineBase->graphWindow[g];
}

// The drawing-area item of window 1 or 2, but only while that dialog is open.
DialogItem* Area(int32_t window) {
  if (window != 1 && window != 2) return nullptr;
  DialogRecord& d = Dialog(window);
  if (!d.Open || d.Items[kGraphWindow] == nullptr) return nullptr;
  return d.Items[kGraphWindow];
}

// Also needs the dialog and the item to be visible and to have a drawing window.
bool ShownArea(int32_t window) {
  DialogItem* it = Area(window);
  return it != nullptr && Dialog(window).Visible && it->Visible && it->DrawWindow != nullptr;
}

// Frees the graph and its cell and marks the stored rows for clearing, so the graph is drawn
// afresh once it is set up again.
void DeleteGraph(int32_t g) {
  AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
  Delete_Graph(d.graph);
  d.graph.host = nullptr;
  if (d.cell != nullptr) RemoveWindow_Graphics(d.cell);
  d.cell = nullptr;
  onlinerun::Graphs[g].needsClear = true;
}

RGBColor OsciBack() { return Colour_Display(Set().OsciBackRGB); }

// Fills the whole area with the scope background colour and forces a redraw.
void ClearArea(int32_t window) {
  DialogItem* it = Area(window);
  if (it == nullptr || it->DrawWindow == nullptr) return;
  SetRGBBackColor_Graphics(it->DrawWindow, OsciBack());
  ClearWindow_Graphics(it->DrawWindow);
  Dialog(window).Changed = true;
  ForceUpdate_Graphics(Dialog(window).Window);
}

// --- one graph in its cell ---

bool SetupGraph_25(int32_t window, GraphicsWindow page, int32_t g, int32_t running, int32_t columns, int32_t rows) {
  // The old graph is always deleted first. A graph that gets no cell from CellOf_OnlineGraphs is
  // left without one, but the call returns TRUE so GraphInit_OnlineGraphs goes on with the next
  // graph.
  DeleteGraph(g);
  const AnalysisMethodRecord* method = Method();
  if (method == nullptr || columns < 1 || rows < 1) return false;
  int32_t column = 0, row = 0;
  if (!CellOf_OnlineGraphs(g, running, column, row)) return true;
  AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
  double pixelWidth = 0, pixelHeight = 0;
  if (page == nullptr) {
    DialogItem* it = Area(window);
    if (it == nullptr || it->DrawWindow == nullptr) return false;
    const int32_t width = it->Rect.right - it->Rect.left;
    const int32_t height = it->Rect.bottom - it->Rect.top;
    // On screen the cell is one pixel wider than an even share, so rounding leaves no gap. For
    // example, width 400 with 3 columns gives cw 134 and cells at 0, 134 and 268, with the last
    // ending at 402.
    const int32_t cw = width / columns + 1;
    const int32_t ch = height / rows;
    SetScalingInt_Graphics(it->DrawWindow, 0, 0, width, height);
    d.cell = CreateWindowInt_Graphics(it->DrawWindow, column * cw, row * ch, column * cw + cw, row * ch + ch);
    pixelWidth = cw;
    pixelHeight = ch;
  } else {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GetScaling_Graphics(page, x0, y0, x1, y1);
    const double cw = (x1 - x0) / columns;
    const double ch = (y1 - y0) / rows;
    double left = x0 + column * cw, right = left + cw;
    // Page y grows upward, so row 0 starts at the top, y1.
    double top = y1 - row * ch, bottom = top - ch;
    // With more than one row, each page cell is moved in by 2% of its size on every side so
    // neighbouring graphs do not touch; with cw 100 the cell loses 2 on the left and 2 on the
    // right.
    if (rows > 1) {
      left += 0.02 * cw;
      right -= 0.02 * cw;
      top -= 0.02 * ch;
      bottom += 0.02 * ch;
    }
    d.cell = CreateWindow_Graphics(page, left, bottom, right, top);
    // The cell's own size in pixels, so that its coordinates are the cell's
    // pixels as on the screen, not the whole page's.
    double dx = 0, dy = 0;
    GetResolution_Graphics(page, dx, dy);
    pixelWidth = dx > 0 ? (right - left) / dx : 0;
    pixelHeight = dy > 0 ? (top - bottom) / dy : 0;
  }
  if (d.cell == nullptr) return false;
  // The cell's coordinates span its pixel size, so the margins below are worked out in pixels.
  SetScaling_Graphics(d.cell, 3, 0, pixelWidth, pixelHeight);
  SetFont_Graphics(d.cell, Set().OnlineFont, Set().OnlineFontSize, 0);
  const double h = TextHeight_Graphics(d.cell);
  const double w = TextWidth_Graphics(d.cell, "-8.88mA");
  // The margins come from the font: 1.8 widths of a sample label on the left, two text heights
  // below, 0.57 widths on the right and one height on top. A cell too small for these fails
  // creation and writes the notebook message.
  double px0 = 1.8 * w, py0 = 2 * h, px1 = pixelWidth - 0.57 * w, py1 = pixelHeight - h;
  const AnalysisGraphRecord& graph = method->graphs[g];
  if (px1 <= px0 || py1 <= py0 ||
      !Create_Graph(d.graph, d.cell, px0, py0, px1, py1, 0, 0, 1, 1, graph.xScaling.transform,
                    graph.yScaling.transform, Set().OnlineFont, Set().OnlineFontSize, Set().OnlineFont,
                    Set().OnlineFontSize)) {
    WriteAlertLine_TermIO("Error: \"Analysis Graph could not be created.\"");
    WriteAlertLine_TermIO("There might be to many graphs in the Analysis Window?");
    WriteAlertLine_TermIO("Increasing the height of the Analysis window might help.");
    RemoveWindow_Graphics(d.cell);
    d.cell = nullptr;
    return false;
  }
  // From here on the cell uses a unit square, and DrawLabels_OnlineGraphs and the title position
  // depend on this.
  SetScaling_Graphics(d.cell, 0, 0, 1, 1);
  InitGraphProperties_OnlineGraphs(*method, g);
  if (!Printing_OnlineGraphs && !DrawingToClipboard_OnlineGraphs) {
    SetRGBBackColor_Graphics(d.cell, OsciBack());
    ClearWindow_Graphics(d.cell);
  }
  // The layout counts as done, and the stored rows are marked for a full clear and rescale,
  // starting at wrap page 0.
  LayoutChanged[window] = false;
  onlinerun::GraphStore& s = onlinerun::Graphs[g];
  s.needsClear = s.rescale = s.scaleChanged = true;
  s.foldWrap = false;
  s.wrapPage = 0;
  return true;
}

// Units come only from the first active entry. They are cleared first, so a graph with no active
// entry, or with both units omitted, shows no units.
void SetGraphUnits_18(const AnalysisMethodRecord& method, int32_t g) {
  AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
  const AnalysisGraphRecord& graph = method.graphs[g];
  d.graph.xAxis.unit[0] = d.graph.yAxis.unit[0] = '\0';
  if (graph.xScaling.omitUnit && graph.yScaling.omitUnit) return;
  for (const GraphEntryRecord& e : graph.entries) {
    if (!e.active) continue;
    const AnalysisFunctionRecord* fx = GetFunction_OnlineBase(&method, e.xFunction);
    const AnalysisFunctionRecord* fy = GetFunction_OnlineBase(&method, e.yFunction);
    if (!graph.xScaling.omitUnit && fx != nullptr)
      std::memcpy(d.graph.xAxis.unit, fx->unit, strnlen(fx->unit, sizeof fx->unit));
    if (!graph.yScaling.omitUnit && fy != nullptr)
      std::memcpy(d.graph.yAxis.unit, fy->unit, strnlen(fy->unit, sizeof fy->unit));
    return;
  }
}

// Uses the trace colour of the Y function when the entry asks for trace colour and the function is
// not a constant with a trace number from 1 to kTraceEntries_Setup-1; otherwise it uses the
// entry's own colour.
RGBColor MarkerColour(const AnalysisMethodRecord& method, const GraphEntryRecord& e) {
  const AnalysisFunctionRecord* f = GetFunction_OnlineBase(&method, e.yFunction);
  if (e.traceColor && f != nullptr && f->kind != static_cast<uint8_t>(AnalysisFunctionKind::Constant) &&
      f->yTrace > 0 && f->yTrace < kTraceEntries_Setup)
    return Colour_Display(Set().TraceRGB[f->yTrace]);
  return e.color;
}

// --- the windows' procedures ---

void SwitchWindow1() { NeighbourHooks_OsciDialogNow().listSwitch(switchValue[1]); }
void SwitchWindow2() { NeighbourHooks_OsciDialogNow().listSwitch(switchValue[2]); }
// A click in a drawing area starts a measurement in that window.
void Measure1() { DoMeasure_OnlineGraphs(1); }
void Measure2() { DoMeasure_OnlineGraphs(2); }

// The drawing area is drawn by redrawing the window's graphs from the
// stored rows.
void UpdateWindow(int32_t window) {
  if (!ShownArea(window)) return;
  DrawLast_OnlineRun(window);
}
void DrawArea1(int32_t) { UpdateWindow(1); }
void DrawArea2(int32_t) { UpdateWindow(2); }

void Copy1() { ToClipboard_OnlineGraphs(1); }
void Copy2() { ToClipboard_OnlineGraphs(2); }
// Activating a window installs a copy procedure, so a clipboard copy takes that window's graphs.
void Activate1() { SetCopyPasteProcs_CopyToClipboard(true, Copy1, false, nullptr); }
void Activate2() { SetCopyPasteProcs_CopyToClipboard(true, Copy2, false, nullptr); }

bool Hide1(int32_t) {
  Hide_ModDialog(&GraphDialog1_OnlineDialog);
  return true;
}
bool Hide2(int32_t) {
  Hide_ModDialog(&GraphDialog2_OnlineDialog);
  return true;
}

// Only item 0 (the dialog itself) of an open, unpacked dialog resizes, and heights below 20 are
// ignored. The window's graphs are deleted and the layout is marked changed, so the next
// RecreateGraphs_OnlineGraphs lays them out again. The area then fills the dialog and the new size
// is stored in the settings.
void Resize(int32_t window, int32_t item) {
  DialogRecord& d = Dialog(window);
  if (item != 0 || !d.Open || d.Packed) return;
  const Rect16 r = d.Items[0]->Rect;
  const int32_t width = r.right - r.left;
  const int32_t height = r.bottom - r.top;
  if (height < 20) return;
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    if (WindowOf(g) == window) DeleteGraph(g);
  }
  LayoutChanged[window] = true;
  DialogItem& area = *d.Items[kGraphWindow];
  area.Rect.left = 0;
  area.Rect.top = 0;
  area.Rect.right = static_cast<int16_t>(width);
  area.Rect.bottom = static_cast<int16_t>(height);
  CreateItemWindow_ModDialogUt(d, kGraphWindow);
  if (window == 1) {
    Set().Graph1Width = static_cast<int16_t>(width);
    Set().Graph1Height = static_cast<int16_t>(height);
  } else {
    Set().Graph2Width = static_cast<int16_t>(width);
    Set().Graph2Height = static_cast<int16_t>(height);
  }
}
void Resize1(int32_t item) { Resize(1, item); }
void Resize2(int32_t item) { Resize(2, item); }

// Handles the message for each open window and always returns TRUE. Configuration start and end
// move the switch list's hide icon.
bool Broadcast(int32_t message) {
  for (int32_t w = 1; w <= 2; ++w) {
    DialogRecord& d = Dialog(w);
    if (!d.Open) continue;
    switch (message) {
      case kRedrawMessage: Update_ModDialog(&d); break;
      case kColourMessage:
        SetDialogColors_DialogUt(&d);
        Update_ModDialog(&d);
        break;
      case kFontMessage:
        SetFont_DialogUt(&d, nullptr);
        Update_ModDialog(&d);
        break;
      case kConfigStart:
        MoveHideIcon_DialogUt(*d.Items[kWindowSwitch], false);
        UpdateItem_ModDialog(&d, kWindowSwitch);
        break;
      case kConfigEnd:
        MoveHideIcon_DialogUt(*d.Items[kWindowSwitch], true);
        Update_ModDialog(&d);
        break;
      default: break;
    }
  }
  return true;
}

// Fill and Lists take no window argument, so Open sets this before calling Initialize_ModDialog.
int32_t FillWindow = 1;
void Fill() {
  DialogRecord& d = Dialog(FillWindow);
  const int32_t width = FillWindow == 1 ? Set().Graph1Width : Set().Graph2Width;
  const int32_t height = FillWindow == 1 ? Set().Graph1Height : Set().Graph2Height;
  // The area is sized to the stored width and height.
  FillTextField_ModDialogUt(d, kGraphWindow, ItemKind::GWindow, "GraphWindow", false, "", 0, height, width, height);
  FillTextField_ModDialogUt(d, kWindowSwitch, ItemKind::List, "WindowSwitch", true, "", -240, 16, 120, 14);
  FillTextField_ModDialogUt(d, kUpdater, ItemKind::User, "Updater", false, "", -20, 0, 0, 0);
}
void Lists() {
  DialogRecord& d = Dialog(FillWindow);
  CreateMenuList_ModDialogUt(d, kWindowSwitch, "");
  NeighbourHooks_OsciDialogNow().createWindowSwitchList(d, kWindowSwitch);
}

// Stored values below the minimums are replaced. Each window is offset by its number, so window 2
// defaults to left 460 and top 100.
void Defaults(int16_t& left, int16_t& top, int16_t& width, int16_t& height, int32_t window) {
  if (width < 100) width = 400;
  if (height < 20) height = 300;
  if (left < 1) left = static_cast<int16_t>(420 + 20 * window);
  if (top < 1) top = static_cast<int16_t>(40 + 30 * window);
}

bool Prepare(int32_t window) {
  DialogRecord& d = Dialog(window);
  int16_t& left = window == 1 ? Set().Graph1Left : Set().Graph2Left;
  int16_t& top = window == 1 ? Set().Graph1Top : Set().Graph2Top;
  int16_t& width = window == 1 ? Set().Graph1Width : Set().Graph2Width;
  int16_t& height = window == 1 ? Set().Graph1Height : Set().Graph2Height;
  Defaults(left, top, width, height, window);
  const char* title = window == 1 ? "Analysis Window 1" : "Analysis Window 2";
  const char* name = window == 1 ? "Analysis1" : "Analysis2";
  if (!InitializeRecord_ModDialogUt(d, window == 1 ? items1 : items2, true, true, StrRef::FromC(title),
                                    StrRef::FromC(name), Set().DialogFont, Set().DialogFontSize, kItems, left,
                                    top + height, width, height, 900)) {
    OK_Alert(window == 1 ? "Cannot setup Analysis Graph1" : "Cannot setup Analysis Graph2");
    return false;
  }
  return true;
}

// The item procedures are attached only after Initialize_ModDialog has created the items. The area
// becomes an executable byte item with its own draw procedure, and Resize(window, 0) then fits the
// area to the stored size before the area is cleared.
bool Open(int32_t window) {
  DialogRecord& d = Dialog(window);
  const bool show = window == 1 ? Set().Graph1Show : Set().Graph2Show;
  FillWindow = window;
  if (!Initialize_ModDialog(d, 0, Fill, Lists, true, true, show, show, false,
                            window == 1 ? "Analysis1" : "Analysis2")) {
    OK_Alert(window == 1 ? "Cannot initialize Analysis Graph1" : "Cannot initialize Analysis Graph2");
    return false;
  }
  d.Resizable = true;
  FillProcField_ModDialogUt(d, kWindowSwitch, &switchValue[window], window == 1 ? SwitchWindow1 : SwitchWindow2,
                            nullptr);
  FillProcField_ModDialogUt(d, kGraphWindow, &areaValue[window], window == 1 ? Measure1 : Measure2, nullptr);
  d.Items[kGraphWindow]->Executable = true;
  d.Items[kGraphWindow]->ValueType = ItemValueType::Byte;
  d.Items[kGraphWindow]->DrawProc = window == 1 ? DrawArea1 : DrawArea2;
  SetProcs_ModDialog(d, nullptr, window == 1 ? Resize1 : Resize2, window == 1 ? Activate1 : Activate2, nullptr,
                     nullptr, nullptr, nullptr, nullptr, window == 1 ? Hide1 : Hide2, Broadcast, nullptr);
  // The stored size wins over the one of the configuration.
  Resize(window, 0);
  ClearArea(window);
  return true;
}

}  // namespace

// Returns null for any number other than 1 or 2.
DialogRecord* GraphDialog_OnlineGraphs(int32_t window) {
  return window == 1 || window == 2 ? &Dialog(window) : nullptr;
}

// Empties every description and the print store, clears both dialog records, and marks both
// layouts as changed and as laid out with no method.
void InitModule_OnlineGraphs() {
  for (AnalysisGraphDescription& d : GraphDescr_OnlineGraphs) d = AnalysisGraphDescription{};
  std::copy(std::begin(GraphDescr_OnlineGraphs), std::end(GraphDescr_OnlineGraphs), std::begin(StoreDescr_5));
  ClearRecord_ModDialogUt(GraphDialog1_OnlineDialog);
  ClearRecord_ModDialogUt(GraphDialog2_OnlineDialog);
  NextMeasureTime_2 = 0.0;
  LayoutChanged[0] = LayoutChanged[1] = LayoutChanged[2] = true;
  std::fill(std::begin(LaidOutWith), std::end(LaidOutWith), nullptr);
  Printing_OnlineGraphs = DrawingToClipboard_OnlineGraphs = false;
}

// Both windows are prepared before either is opened, and window 2 is opened before window 1. The
// call stops at the first failure.
bool Initialize_OnlineGraphs() {
  if (!Prepare(1) || !Prepare(2)) return false;
  if (!Open(2) || !Open(1)) return false;
  StoreAndAlert_ModDialog(GraphDialog1_OnlineDialog, "Analysis1");
  StoreAndAlert_ModDialog(GraphDialog2_OnlineDialog, "Analysis2");
  return true;
}

// Graphs are deleted before the dialogs that hold their cells are shut down.
void Shutdown_OnlineGraphs() {
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) DeleteGraph(g);
  Shutdown_ModDialog(GraphDialog2_OnlineDialog);
  Shutdown_ModDialog(GraphDialog1_OnlineDialog);
}

bool GraphActive_OnlineGraphs(int32_t g) {
  const AnalysisMethodRecord* m = Method();
  return m != nullptr && WindowOf(g) != 0 && m->graphs[g].active != 0;
}

// With more than one amplifier channel, window 1 holds a grid with one row per channel and one
// column for each of graphs 0 and 1 that is active, and window 2 gets 0 rows. For example, 3
// channels with both graphs active give 2 columns and 3 rows. Otherwise there is one column and
// one row for each graph in the window.
void GridSize_OnlineGraphs(int32_t window, int32_t& columns, int32_t& rows) {
  columns = 1;
  rows = 0;
  const AnalysisMethodRecord* m = Method();
  if (m == nullptr) return;
  const int32_t amplifiers = Set().MultiChannels;
  if (amplifiers > 1) {
    if (window == 1) {
      rows = amplifiers;
      columns = (m->graphs[0].active ? 1 : 0) + (m->graphs[1].active ? 1 : 0);
    }
    return;
  }
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    if (WindowOf(g) == window) ++rows;
  }
}

// With several channels, an inactive graph has no cell. Graph g goes in row g/2 and in column 1
// when g is odd and graph 0 is active; for example, g 5 with graph 0 active goes to column 1, row
// 2. Otherwise the graph takes column 0 and the row given by its running number.
bool CellOf_OnlineGraphs(int32_t g, int32_t running, int32_t& column, int32_t& row) {
  const AnalysisMethodRecord* m = Method();
  if (m == nullptr) return false;
  if (Set().MultiChannels > 1) {
    if (!m->graphs[g].active) return false;
    column = (g % 2 == 1 && m->graphs[0].active) ? 1 : 0;
    row = g / 2;
    return true;
  }
  column = 0;
  row = running;
  return true;
}

void GraphInit_OnlineGraphs(GraphicsWindow page, bool window1, bool window2) {
  if (Method() == nullptr || ActiveGraphIndex_OnlineBase < 0 || ActiveGraphIndex_OnlineBase >= Graphs_OnlineBase) {
    WriteAlertLine_TermIO("Not Active Graph Index");
    return;
  }
  int32_t columns[3] = {}, rows[3] = {};
  GridSize_OnlineGraphs(1, columns[1], rows[1]);
  GridSize_OnlineGraphs(2, columns[2], rows[2]);
  int32_t running[3] = {};
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    const int32_t w = WindowOf(g);
    if (w != 1 && w != 2) continue;
    // The running number counts graphs of windows that were not asked for as well, so each graph
    // keeps its row whichever windows are set up.
    const int32_t number = running[w]++;
    if ((w == 1 && !window1) || (w == 2 && !window2)) continue;
    // The first failing setup stops the loop, and later graphs keep no cell.
    if (!SetupGraph_25(w, page, g, number, columns[w], rows[w])) return;
  }
}

// Returns TRUE when an asked window needs its graphs drawn again: it is forced, it was laid out
// with another method, its layout changed (its area is cleared once), or an active graph has no
// plot area or cell. Once a window is flagged, the graph that caused it and every later graph in
// that window are marked for clearing.
bool RecreateGraphs_OnlineGraphs(bool force, bool window1, bool window2) {
  const bool asked[3] = {false, window1, window2};
  bool flag[3] = {false, force, force};
  for (int32_t w = 1; w <= 2; ++w) {
    // LaidOutWith is updated only for the windows asked for.
    if (!asked[w] || LaidOutWith[w] == Method()) continue;
    flag[w] = true;
    LaidOutWith[w] = Method();
  }
  bool checked[3] = {};
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    for (int32_t w = 1; w <= 2; ++w) {
      if (!asked[w] || WindowOf(g) != w) continue;
      bool marked = false;
      if (!checked[w] && LayoutChanged[w] && Area(w) != nullptr) {
        checked[w] = true;
        LayoutChanged[w] = false;
        ClearArea(w);
        marked = true;
      }
      const AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
      const bool missing = Area(w) != nullptr && onlinerun::Graphs[g].active &&
                           (d.graph.plotArea == nullptr || d.cell == nullptr);
      if (flag[w] || marked || missing) {
        flag[w] = true;
        onlinerun::Graphs[g].needsClear = true;
      }
    }
  }
  return flag[1] || flag[2];
}

// Accepts 0 to 2; only 1 and 2 are read elsewhere.
void MarkAsChanged_OnlineGraphs(int32_t window) {
  if (window >= 0 && window <= 2) LayoutChanged[window] = true;
}

void MarkForUpdate_OnlineGraphs(bool window1, bool window2) {
  if (Printing_OnlineGraphs || DrawingToClipboard_OnlineGraphs) return;
  for (int32_t w = 1; w <= 2; ++w) {
    if ((w == 1 && !window1) || (w == 2 && !window2) || !ShownArea(w)) continue;
    Dialog(w).Changed = true;
    ForceUpdate_Graphics(Dialog(w).Window);
  }
}

void ClearGraphs_OnlineGraphs() {
  for (int32_t w = 1; w <= 2; ++w) {
    if (ShownArea(w)) ClearArea(w);
  }
}

// Copies the axis limits and colours every axis part with the grid colour. The tick count is taken
// from the nice count when nice values are on and that count is positive, and the grid factor
// falls back to 1. The title is placed top centre in unit coordinates; units and the label type
// follow.
void InitGraphProperties_OnlineGraphs(const AnalysisMethodRecord& method, int32_t g) {
  if (g < 0 || g >= Graphs_OnlineBase) return;
  AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
  const AnalysisGraphRecord& graph = method.graphs[g];
  d.xMin = graph.xScaling.min;
  d.xMax = graph.xScaling.max;
  d.yMin = graph.yScaling.min;
  d.yMax = graph.yScaling.max;
  d.graph.layout = 1;
  const RGBColor grid = Colour_Display(Set().GridRGB);
  auto axis = [&grid](GraphAxis& a, const AxisScalingRecord& s) {
    a.axisColor = a.gridColor = a.labelColor = grid;
    a.labelFormat = 4;
    a.digits = 6;
    a.tickCount = s.niceValues && s.niceTicCount > 0 ? s.niceTicCount : s.ticCount;
    a.gridOn = s.grid;
    a.gridSubdivision = s.gridFactor > 0 ? s.gridFactor : 1.0;
    a.tickSide = s.axisOption;
  };
  axis(d.graph.xAxis, graph.xScaling);
  axis(d.graph.yAxis, graph.yScaling);
  std::memset(d.graph.title1.text, 0, sizeof d.graph.title1.text);
  std::memcpy(d.graph.title1.text, graph.title, strnlen(graph.title, sizeof graph.title));
  d.graph.title1.color = grid;
  d.graph.title1.x = 0.5;
  d.graph.title1.y = 0.97;
  SetGraphUnits_18(method, g);
  SetLabelType_OnlineGraphs(g);
}

void SetGraphScale_OnlineGraphs(int32_t g) {
  if (Method() != nullptr) InitGraphProperties_OnlineGraphs(*Method(), g);
}

// Only the first active entry's X function counts, and a missing function leaves the format
// unchanged. A clock-type X axis with a maximum of 600 or more gets label format 6, with zero
// digits when the span is over 3.5; for example, 0 to 900 gives format 6 and 0 digits.
void SetLabelType_OnlineGraphs(int32_t g) {
  const AnalysisMethodRecord* m = Method();
  if (m == nullptr || g < 0 || g >= Graphs_OnlineBase) return;
  AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
  for (const GraphEntryRecord& e : m->graphs[g].entries) {
    if (!e.active) continue;
    const AnalysisFunctionRecord* f = GetFunction_OnlineBase(m, e.xFunction);
    if (f == nullptr) return;
    d.graph.xAxis.labelFormat = 4;
    d.graph.xAxis.digits = 6;
    const auto kind = static_cast<AnalysisFunctionKind>(f->kind);
    const bool clock =
        kind == AnalysisFunctionKind::Time || kind == AnalysisFunctionKind::Timer || kind == AnalysisFunctionKind::RealTime;
    if (clock && d.xMax >= 600.0) {
      d.graph.xAxis.labelFormat = 6;
      if (d.xMax - d.xMin > 3.5) d.graph.xAxis.digits = 0;
    }
    return;
  }
}

void SetMarkerColor_OnlineGraphs(int32_t g, int32_t entry, GraphicsWindow area) {
  const AnalysisMethodRecord* m = Method();
  if (m == nullptr || area == nullptr || g < 0 || g >= Graphs_OnlineBase || entry < 0 ||
      entry >= EntriesPerGraph_OnlineBase)
    return;
  SetRGBForeColor_Graphics(area, MarkerColour(*m, m->graphs[g].entries[entry]));
}

// Y labels stack downward from the top at x 0.2, one step of 1.2 text heights per active entry. X
// labels are right-aligned at 0.98 and stack upward from 0.16. Each label is cut to 63 characters
// and drawn in its marker colour.
void DrawLabels_OnlineGraphs(int32_t g) {
  const AnalysisMethodRecord* m = Method();
  if (m == nullptr || g < 0 || g >= Graphs_OnlineBase || !onlinerun::Graphs[g].active) return;
  GraphicsWindow cell = GraphDescr_OnlineGraphs[g].cell;
  if (cell == nullptr) return;
  const AnalysisGraphRecord& graph = m->graphs[g];
  const double step = 1.2 * TextHeight_Graphics(cell);
  if (graph.yScaling.labels) {
    double y = 1.0;
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!graph.entries[e].active) continue;
      y -= step;
      std::string label = GenerateFunctionLabel_OnlineProcs(graph.entries[e].yFunction, true);
      if (label.size() > 63) label.resize(63);
      SetMarkerColor_OnlineGraphs(g, e, cell);
      Text_Graphics(cell, 0.2, y, StrRef(std::string_view(label)));
    }
  }
  if (graph.xScaling.labels) {
    double y = 0.16;
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      if (!graph.entries[e].active) continue;
      std::string label = GenerateFunctionLabel_OnlineProcs(graph.entries[e].xFunction, true);
      if (label.size() > 63) label.resize(63);
      const StrRef text(std::string_view{label});
      SetMarkerColor_OnlineGraphs(g, e, cell);
      Text_Graphics(cell, 0.98 - TextWidth_Graphics(cell, text), y, text);
      y += step;
    }
  }
}

// The larger side of the graph's drawing area in pixels, or 0 when the graph is in no open window.
int32_t WindowMaxSize_OnlineGraphs(int32_t g) {
  DialogItem* it = Area(WindowOf(g));
  if (it == nullptr) return 0;
  return std::max(it->Rect.right - it->Rect.left, it->Rect.bottom - it->Rect.top);
}

// The screen descriptions are saved and their handles cleared, so printing creates new graphs on
// the page without deleting the screen ones.
void StartPrinting_OnlineGraphs() {
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    StoreDescr_5[g] = GraphDescr_OnlineGraphs[g];
    GraphDescr_OnlineGraphs[g].cell = nullptr;
    GraphDescr_OnlineGraphs[g].graph.host = nullptr;
    GraphDescr_OnlineGraphs[g].graph.axisArea = nullptr;
    GraphDescr_OnlineGraphs[g].graph.plotArea = nullptr;
  }
  Printing_OnlineGraphs = true;
}

// Deletes the graphs made for printing and restores the saved screen descriptions.
void EndPrinting_OnlineGraphs() {
  for (int32_t g = Graphs_OnlineBase - 1; g >= 0; --g) {
    AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
    Delete_Graph(d.graph);
    if (d.cell != nullptr) RemoveWindow_Graphics(d.cell);
    d = StoreDescr_5[g];
  }
  Printing_OnlineGraphs = false;
}

// The name is built from the default name, the window tag and the group and series numbers, and
// nothing is copied without a group, a series or an area. After copying, the output is reset and
// the window is redrawn on screen.
void ToClipboard_OnlineGraphs(int32_t window) {
  if (OptionCopyDialog_CopyToClipboard()) return;
  const TreeHandle& h = State_StimBase.handle;
  DialogItem* it = Area(window);
  if (h.group == nullptr || h.series == nullptr || it == nullptr || it->DrawWindow == nullptr) return;
  char name[256] = {};
  DefaultName_CopyToClipboard(name);
  Concat_Strings(name, window == 1 ? "_Anal1_" : "_Anal2_");
  Integer_Decode(GetEntry_Tree(h.group), name, 0);
  Concat_Strings(name, "_");
  Integer_Decode(GetEntry_Tree(h.series), name, 0);
  bool saved = false;
  if (!SetOutput_CopyToClipboard(it->DrawWindow, saved, name)) return;
  ToClipboard_OnlineRun(window);
  ResetOutput_CopyToClipboard(it->DrawWindow, saved);
  DrawLast_OnlineRun(window);
}

// Works on copies of the axes with no transform and 7 digits, so values appear as plain numbers;
// an X axis in format 6 keeps it. The "diff" part is added only when the point differs from the
// anchor.
void MeasureText_OnlineGraphs(int32_t g, double x, double y, double anchorX, double anchorY, StrVar text) {
  const AnalysisGraphDescription& d = GraphDescr_OnlineGraphs[g];
  GraphAxis xAxis = d.graph.xAxis;
  xAxis.transform = 0;
  if (xAxis.labelFormat != 6) {
    xAxis.labelFormat = 4;
  }
  xAxis.digits = 7;
  GraphAxis yAxis = d.graph.yAxis;
  yAxis.transform = 0;
  yAxis.labelFormat = 4;
  yAxis.digits = 7;
  auto number = [](const GraphAxis& a, double v) {
    char t[128] = {};
    LabelText_Graph(a, v, t);
    return std::string(t);
  };
  // Values that sum to zero differ by all of their size unless both are zero.
  auto differs = [](double p, double q) { return p + q == 0.0 ? p != q : std::fabs((p - q) / (p + q)) > 1e-6; };
  std::string s = "  " + number(xAxis, x) + std::string(d.graph.xAxis.unit, strnlen(d.graph.xAxis.unit, 16)) +
                  ",  " + number(yAxis, y) + std::string(d.graph.yAxis.unit, strnlen(d.graph.yAxis.unit, 16));
  if (differs(x, anchorX) || differs(y, anchorY)) {
    s += ",   diff: " + number(xAxis, x - anchorX) + std::string(d.graph.xAxis.unit, strnlen(d.graph.xAxis.unit, 16)) +
         ",  " + number(yAxis, y - anchorY) + std::string(d.graph.yAxis.unit, strnlen(d.graph.yAxis.unit, 16)) + "  ";
  }
  Assign_Strings(text, StrRef(std::string_view(s)));
}

// Acts on the first graph in the window whose plot area contains the pointer, then returns; if no
// plot area contains it, nothing happens. While the button stays down, the first point is the
// anchor and each later point replaces the notebook line.
void DoMeasure_OnlineGraphs(int32_t window) {
  const AnalysisMethodRecord* m = Method();
  DialogItem* it = Area(window);
  if (m == nullptr || it == nullptr) return;
  const double now = GetTime_RealTime();
  if (now < NextMeasureTime_2) return;
  NextMeasureTime_2 = now + 0.1;
  double cx = 0, cy = 0;
  MouseButtons buttons{};
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    if (WindowOf(g) != window || onlinerun::Graphs[g].needsClear) continue;
    GraphicsWindow plot = GraphDescr_OnlineGraphs[g].graph.plotArea;
    if (plot == nullptr) continue;
    Read_Mouse(plot, plot, cx, cy, buttons);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GetScaling_Graphics(plot, x0, y0, x1, y1);
    if (cx < std::min(x0, x1) || cx > std::max(x0, x1) || cy < std::min(y0, y1) || cy > std::max(y0, y1)) continue;
    const CursorShape saved = GetCursorShape_Mouse();
    double dx = 0, dy = 0;
    GetResolution_Graphics(plot, dx, dy);
    bool first = true;
    double ax = 0, ay = 0, lx = x0, ly = y0;
    char text[256] = {};
    while (!AbortAction_ModDialog) {
      // One pass of the program's periodic work; the window system's other
      // events wait until the button is up.
      CallGlobalFilter_ModDialogLoop(0);
      EventPoint where;
      StillDownWithin_Desktop(where, 20);
      Read_Mouse(plot, plot, cx, cy, buttons);
      if (buttons == 0 || State_StimBase.runStatus >= RunStatus::Quit) break;
      SetCrossCursor_Mouse();
      if (cx < std::min(x0, x1) || cx > std::max(x0, x1) || cy < std::min(y0, y1) || cy > std::max(y0, y1)) continue;
      // A new line is written only after the pointer has moved at least one pixel in X or in Y.
      if (std::fabs(cx - lx) < std::fabs(dx) && std::fabs(cy - ly) < std::fabs(dy)) continue;
      lx = cx;
      ly = cy;
      if (first) {
        ax = cx;
        ay = cy;
      }
      MeasureText_OnlineGraphs(g, cx, cy, ax, ay, text);
      // One notebook line per measurement, following the pointer.
      if (first)
        WriteLine_TermIO(StrRef::FromC(text));
      else
        ReplaceLastLine_TermWindow(StrRef::FromC(text));
      first = false;
    }
    // Restores the cursor and redraws the window when the button is released.
    SetCursorShape_Mouse(saved);
    Dialog(window).Changed = true;
    ForceUpdate_Graphics(Dialog(window).Window);
    return;
  }
}
