/*
 * Prints the target's traces, its analysis graphs, or both, onto pages cut into a grid of cells.
 * File-level state holds the open job: printerWindow is the page's drawing area (null when no job
 * is open), pageIndex is the next cell, and newPageRequired and newFrameRequired mark when the
 * walk needs a fresh cell and when the open cell still needs its title and frame. Print_ExpPrinter
 * resets that state and walks the tree through Walk and the Print* level functions; it then prints
 * the target-wide graphs and closes the job with PrintPage(true). The job itself is only started
 * by NextPage when the first cell is needed. PrintGraphs_ExpPrinter prints the analysis windows
 * alone.
 */
#include "export/ExpPrinter.h"

#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunDraw.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/OsciDialog.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/OnlineExport.h"
#include "shell/Graphics.h"
#include "shell/GraphicsOutput.h"
#include "shell/Printer.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

GraphicsWindow printerWindow = nullptr;  // the drawing area on the open page
// One-based index of the next cell on the current page; reset to 1 whenever a page is started or
// turned.
int32_t pageIndex = 1;
// Set by each level that wants a cell of its own, and cleared by NextPage once that cell is open.
bool newPageRequired = true;
// Set when a cell opens and cleared by PrintFrame, so each cell gets at most one title and frame.
bool newFrameRequired = false;
// Set once the page dialog has been accepted; after that the dialog reappears only when alerts are
// allowed.
bool propertiesSet = false;
// Set on a cancelled dialog, a failed job or page start, or an illegal level, so the caller does
// not add a second, generic error.
bool aborted = false;
// What a walk prints: the traces alone, the analysis graphs alone (the
// sweeps replayed for the analysis only), or the traces with each series'
// graphs after them.
enum class Phase { Traces, Graphs, Both };
// Phase of the current walk pass; set by Walk.
Phase phase = Phase::Traces;
bool newAnalSeries = true;  // the next analysed sweep starts a series
CellRect_ExpPrinter cell{0, 0, 1, 1};  // the open cell, as fractions of the page

const PrintLayout& Layout() { return Settings_Setup.PrinterParams; }
// Maps TargetLevel 0 to 4 onto the handle's root, group, series, sweep and trace, and gives null
// for any other level. Callers compare a node with it to learn whether that node is the target,
// which gets its own cell even when overlays are on.
TreeNode Target() {
  const TreeHandle& h = State_StimBase.handle;
  const TreeNode chain[] = {h.root, h.group, h.series, h.sweep, h.trace};
  const int32_t level = State_ExpBase.TargetLevel;
  return level >= 0 && level <= 4 ? chain[level] : nullptr;
}

// A failed page start closes the job it just opened. A failed window creation closes both page and
// job but leaves aborted false, so the caller still reports an error.
bool StartPrinting() {
  if (!propertiesSet || State_StimBase.alertsAllowed) {
    if (!PagePropertiesTraces_ExpPrinter()) {
      aborted = true;
      return false;
    }
  }
  if (!NewJob_Printer()) {
    aborted = true;
    return false;
  }
  if (!StartPage_Printer(GetOnScreenWindow_Display())) {
    aborted = true;
    CloseJob_Printer();
    return false;
  }
  printerWindow = CreateWindow_Graphics(PageWindow_Printer(), 0.1, 0, 1, 1);
  if (printerWindow == nullptr) {
    ClosePage_Printer();
    CloseJob_Printer();
    return false;
  }
  pageIndex = 1;
  return true;
}

// Widens the window to the page's margin area with 0..1 scaling and writes the user name in black
// at its bottom-left corner.
void WriteUsername() {
  const PrintLayout& p = Layout();
  ResizeWindow_Graphics(printerWindow, p.leftMargin, p.bottomMargin, 1 - p.rightMargin, 1 - p.topMargin);
  SetFont_Graphics(printerWindow, p.font, p.fontSize, 0);
  SetScaling_Graphics(printerWindow, 0, 0, 1, 1);
  SetRGBForeColor_Graphics(printerWindow, RGBColor{0, 0, 0});
  Text_Graphics(printerWindow, 0, 0, StrRef::FromC(State_ExpBase.Username));
}

// With last set, the page and job are closed and printerWindow is cleared; otherwise a new page is
// begun. In glp mode the user name goes on the finished page first, but only when at least one
// cell was opened on it (pageIndex above 1). Without a job, only pageIndex is reset.
bool PrintPage(bool last) {
  if (printerWindow != nullptr) {
    if (State_StimBase.glp && pageIndex > 1) WriteUsername();
    if (last) {
      ClosePage_Printer();
      CloseJob_Printer();
      printerWindow = nullptr;
    } else if (!NewPage_Printer()) {
      return false;
    }
  }
  pageIndex = 1;
  return true;
}

// Opens the next cell, starting a job first if none is open. Rows and columns count as at least 1.
// For example, with 2 rows and 3 columns the seventh cell finds pageIndex 7 above 6, so the page
// turns and the cell is computed for index 1, the top-left one.
bool NextPage() {
  if (printerWindow == nullptr && !StartPrinting()) return false;
  const PrintLayout& p = Layout();
  if (pageIndex > std::max<int32_t>(1, p.rows) * std::max<int32_t>(1, p.columns) && !PrintPage(false)) return false;
  const CellRect_ExpPrinter c = Cell_ExpPrinter(p, pageIndex, State_StimBase.glp);
  // The open cell is kept so that PrintHeader can shrink the window inside it.
  cell = c;
  ++pageIndex;
  ResizeWindow_Graphics(printerWindow, c.x0, c.y0, c.x1, c.y1);
  newPageRequired = false;
  newFrameRequired = true;
  return true;
}

// Draws a black rectangle around the window's scaling when printFrame is set. newFrameRequired is
// cleared either way, so a cell with frames switched off still counts as framed.
void PrintFrame() {
  if (Layout().printFrame) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GetScaling_Graphics(printerWindow, x0, y0, x1, y1);
    SetRGBForeColor_Graphics(printerWindow, RGBColor{0, 0, 0});
    Rectangle_Graphics(printerWindow, x0, y0, x1, y1);
  }
  newFrameRequired = false;
}

void PrintHeader(const std::string& title, const std::string& comment, bool shrink = false) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetScaling_Graphics(printerWindow, x1, y1, x2, y2);
  // Lines are 1.3 text heights apart and run from the top of the scaling downwards; the sign flips
  // when the y axis runs down (y2 < y1). Text starts 10% of the width in from the left.
  const double step = 1.3 * TextHeight_Graphics(printerWindow) * (y2 < y1 ? -1 : 1);
  const double x = x1 + 0.1 * (x2 - x1);
  double y = y2;
  SetRGBForeColor_Graphics(printerWindow, RGBColor{0, 0, 0});
  if (!title.empty()) {
    y -= step;
    Text_Graphics(printerWindow, x, y, StrRef(std::string_view(title)));
  }
  if (Layout().printComment && !comment.empty()) {
    y -= step;
    Text_Graphics(printerWindow, x, y, StrRef(std::string_view(comment)));
  }
  // The graphs below the lines get the rest of the cell.
  if (shrink && y2 != y1) {
    y -= step / 2;
    // The last line's y plus half a step is mapped from the scaling into page fractions and
    // clamped to the cell. For example, cell y 0.5..0.9 with scaling 0..1 and y at 0.8 gives a new
    // top of 0.5 + 0.4 × 0.8 = 0.82.
    const double top = cell.y0 + (cell.y1 - cell.y0) * (y - y1) / (y2 - y1);
    ResizeWindow_Graphics(printerWindow, cell.x0, cell.y0, cell.x1, std::clamp(top, cell.y0, cell.y1));
  }
}

// Copies a fixed-size character array up to its first NUL or its full capacity, whichever comes
// first.
std::string Text(const char* chars, std::size_t capacity) { return std::string(chars, strnlen(chars, capacity)); }

// The title is the data file name without its folder path, plus "_", or "Root_" when there is no
// file; a name with no '/' stays whole, since npos + 1 is 0. Entry numbers follow up to the first
// null node, e.g. "exp.dat_1_2" for group 1, series 2. In full-sweep mode without page overlay,
// "/" and the rounded page number are appended. The header is left out in the Graphs phase, but
// the frame is always drawn.
void TitleAndFrame(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, int32_t level) {
  if (printerWindow == nullptr) return;
  std::string title = "Root_";
  const char* file = State_StimBase.handle.dataFileName;
  if (file[0] != '\0') {
    title = file;
    title.erase(0, title.find_last_of('/') + 1);
    title += "_";
  }
  std::string id;
  for (TreeNode n : {group, series, sweep, trace}) {
    if (n == nullptr) break;
    id += (id.empty() ? "" : "_") + std::to_string(GetEntry_Tree(n));
  }
  title += id;
  if (State_ExpBase.FullSweep && !Settings_Setup.OverlayPages)
    title += "/" + std::to_string(std::lround(State_Display.PageNumber));
  std::string comment;
  if (level >= 2) comment = Text(static_cast<const PulsedSeries*>(series)->comment, sizeof PulsedSeries::comment);
  if (level == 1) comment = Text(static_cast<const PulsedGroup*>(group)->text, sizeof PulsedGroup::text);
  if (phase != Phase::Graphs) PrintHeader(title, comment);
  PrintFrame();
}

bool PrintTrace(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  // Hidden or filtered traces are still loaded, just not printed, and the load result becomes the
  // step's result.
  if (!IsVisible_Display(trace) || (State_StimBase.markedOnly && !GetMark_Tree(trace) && !GetMark_Tree(sweep)))
    return LoadTrace_Display(series, sweep, trace, true);
  Assign_Strings(State_ExpBase.Username,
                 StrRef(std::string_view(Text(static_cast<const PulsedSeries*>(series)->userName, 80))));
  // The trace gets a cell of its own when it is the target or when traces are not overlaid.
  const bool owns = Target() == trace || !Settings_Setup.OverlayTraces;
  if (owns) newPageRequired = true;
  if (!Trace_Display(group, series, sweep, trace, true)) return false;
  // In the Graphs phase the trace is displayed but nothing goes on the page.
  if (phase == Phase::Graphs) return true;
  // Each pass draws into the current cell, and fresh tells DoTrace_Display whether the cell was
  // just opened. Only a trace target loops: SetNextPage_ExpASCII moves it through its pages, each
  // page opening a new cell and clearing the display unless pages are overlaid. Any pass may stop
  // on a display failure or an abort.
  for (;;) {
    bool fresh = false;
    if (newPageRequired) {
      if (!NextPage()) return false;
      fresh = true;
    }
    State_Display.Printing = true;
    const bool drawn = DoTrace_Display(printerWindow, group, series, sweep, trace, fresh, true, false);
    State_Display.Printing = false;
    if (!drawn || Target() != trace) return true;
    if (newFrameRequired && owns) TitleAndFrame(group, series, sweep, trace, 4);
    if (!SetNextPage_ExpASCII(sweep, trace)) return true;
    if (!Settings_Setup.OverlayPages) {
      newPageRequired = true;
      Erase_Display(true, true);
    }
    if (!Trace_Display(group, series, sweep, trace, true) || Hooks_ExpBaseNow().aborted()) return false;
  }
}

bool PrintSweep(TreeNode group, TreeNode series, TreeNode sweep) {
  if (State_StimBase.markedOnly && !HasMarkedChildren_ExpBase(sweep)) return true;
  const bool owns = Target() == sweep || !Settings_Setup.OverlaySweeps;
  if (owns) newPageRequired = true;
  // The sweep feeds the analysis only outside the Traces phase and for targets at level 2 or less,
  // and only on its first page.
  bool analyse = phase != Phase::Traces && State_ExpBase.TargetLevel <= 2;
  SetStartPage_ExpASCII();
  for (;;) {
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      if (!PrintTrace(group, series, sweep, Get_Tree(sweep, i))) return false;
    }
    State_Display.LastSweepValid = false;
    if (phase != Phase::Graphs && owns && newFrameRequired) TitleAndFrame(group, series, sweep, nullptr, 3);
    if (analyse) {
      // The stimulation is found among the stimRoot entries by the sweep's stimIndex.
      const TreeNode stimulation =
          Get_Tree(State_StimBase.handle.stimRoot, static_cast<const PulsedSweep*>(sweep)->stimIndex);
      OfflineAnalysis_OnlineRun(series, sweep, stimulation, newAnalSeries, true);
      analyse = false;
    }
    // Only a sweep that owns its cell, outside the Graphs phase, goes on to later pages.
    if (phase == Phase::Graphs || !owns || !SetNextPage_ExpASCII(sweep, nullptr)) {
      // After the first sweep of a series returns, newAnalSeries is false, so the series' later
      // sweeps add to the same analysis instead of starting a new one.
      newAnalSeries = false;
      return true;
    }
    if (!Settings_Setup.OverlayPages) {
      newPageRequired = true;
      Erase_Display(true, true);
    }
  }
}

// Declared here because PrintSeries uses them; they are defined after it.
bool ActiveOnlineGraphs(int32_t mode, bool& window1, bool& window2);
bool PrintOnline(TreeNode series, int32_t mode);

bool PrintSeries(TreeNode group, TreeNode series) {
  // The selection moves even to a series the marked-only filter then skips.
  Hooks_ExpBaseNow().moveSelection(series);
  if (State_StimBase.markedOnly && !HasMarkedChildren_ExpBase(series)) return true;
  newAnalSeries = true;
  if (!Settings_Setup.OverlayAll) newPageRequired = true;
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    if (!PrintSweep(group, series, Get_Tree(series, i))) return false;
  }
  // The series frames its cell when series are not overlaid, or when it is itself the target.
  const bool ownsFrame = !Settings_Setup.OverlayAll || Target() == series;
  if (newFrameRequired && phase != Phase::Graphs && ownsFrame) TitleAndFrame(group, series, nullptr, nullptr, 2);
  bool window1 = false, window2 = false;
  // In the Both or Graphs phase, the series' own graphs (mode 1) follow its traces in fresh cells.
  if (phase != Phase::Traces && ActiveOnlineGraphs(1, window1, window2)) {
    newPageRequired = true;
    if (!PrintOnline(series, 1)) return false;
    if (newFrameRequired && ownsFrame) PrintFrame();
  }
  return true;
}

bool PrintGroup(TreeNode group) {
  Hooks_ExpBaseNow().moveSelection(group);
  if (State_StimBase.markedOnly && !HasMarkedChildren_ExpBase(group)) return true;
  if (!Settings_Setup.OverlayAll) newPageRequired = true;
  for (int32_t i = 1; i <= Entries_Tree(group); ++i) {
    if (!PrintSeries(group, Get_Tree(group, i))) return false;
  }
  // The group's title and frame are drawn unless everything is overlaid and the group is not the
  // target.
  if (newFrameRequired && !(Settings_Setup.OverlayAll && Target() != group))
    TitleAndFrame(group, nullptr, nullptr, nullptr, 1);
  return true;
}

bool PrintRoot(TreeNode root) {
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) {
    if (!PrintGroup(Get_Tree(root, i))) return false;
  }
  // A root target's title has no entry numbers, only the file name and "_" or "Root_".
  if (newFrameRequired) TitleAndFrame(nullptr, nullptr, nullptr, nullptr, 0);
  return true;
}

// Graphs are printed after each series' sweeps, unless the series share a
// cell: then the traces come first and a second pass prints the graphs.
bool Walk(bool traces, bool graphs) {
  const TreeHandle& h = State_StimBase.handle;
  const int32_t level = State_ExpBase.TargetLevel;
  switch (level) {
    case 0:
    case 1: {
      // Only graphs gives Graphs. Graphs without OverlayAll gives Both, with graphs after each
      // series. Otherwise the pass is Traces, and when graphs were asked for a second pass in the
      // Graphs phase follows. For example, OverlayAll with both requested prints all traces first,
      // then all graphs.
      phase = !traces ? Phase::Graphs : (!Settings_Setup.OverlayAll && graphs) ? Phase::Both : Phase::Traces;
      const auto pass = [&] { return level == 0 ? PrintRoot(h.root) : PrintGroup(h.group); };
      if (!pass()) return false;
      if (!graphs || phase != Phase::Traces) return true;
      phase = Phase::Graphs;
      return pass();
    }
    case 2:
      phase = !traces ? Phase::Graphs : graphs ? Phase::Both : Phase::Traces;
      return PrintSeries(h.group, h.series);
    // Sweep and trace targets print traces only; their graphs are never printed here, since
    // Print_ExpPrinter asks for graphs only at level 2 or less.
    case 3:
      phase = Phase::Traces;
      return PrintSweep(h.group, h.series, h.sweep);
    case 4:
      phase = Phase::Traces;
      SetStartPage_ExpASCII();
      return PrintTrace(h.group, h.series, h.sweep, h.trace);
    default:
      // aborted is set after the message so the caller does not report the failure again.
      aborted = true;
      ErrorMessage_ExpBase("Illegal tree level.", false, true);
      return false;
  }
}

// FALSE when the analysis has nothing to print; else which windows hold
// graphs of the pass: all shown ones (mode 0), those of the series (mode 1,
// no overlay) or those across series (mode 2, overlay).
bool ActiveOnlineGraphs(int32_t mode, bool& window1, bool& window2) {
  window1 = window2 = false;
  if (!SomethingToExport_OnlineExport(mode)) return false;
  // Both flags start with the windows that currently show graphs. Outside mode 0, a window stays
  // only if OverlayInGraphs_OnlineExport accepts it, with true as its second argument in mode 2.
  SetActive_OnlineRun(window1, window2);
  if (mode != 0) {
    window1 = window1 && OverlayInGraphs_OnlineExport(1, mode == 2);
    window2 = window2 && OverlayInGraphs_OnlineExport(2, mode == 2);
  }
  return window1 || window2;
}

// The analysis windows' graphs, one cell per window; FALSE when a cell
// could not be opened.
bool PrintOnline(TreeNode series, int32_t mode) {
  // With no analysis root or method there is nothing to print, and that counts as success.
  AnalysisRootRecord* root = OnlineRoot_OnlineBase;
  if (root == nullptr || OnlineMethod_OnlineBase == nullptr) return true;
  uint8_t saved[Graphs_OnlineBase];
  std::memcpy(saved, root->graphWindow, sizeof saved);
  // Index 0 of keep is never kept, so for the pass each graph is cleared from graphWindow when its
  // window number is 0, above 2, not kept for the mode, or inactive. For example, in mode 1 a
  // graph in window 2 that OverlayInGraphs_OnlineExport(2, false) rejects is cleared. The saved
  // copy is restored afterwards on every path.
  const bool keep[3] = {false, mode == 0 || OverlayInGraphs_OnlineExport(1, mode == 2),
                        mode == 0 || OverlayInGraphs_OnlineExport(2, mode == 2)};
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    const uint8_t w = root->graphWindow[g];
    if (w > 2 || !keep[w] || !GraphActive_OnlineGraphs(g)) root->graphWindow[g] = 0;
  }
  if (series != nullptr) {
    Assign_Strings(State_ExpBase.Username,
                   StrRef(std::string_view(Text(static_cast<const PulsedSeries*>(series)->userName, 80))));
  }
  bool ok = true;
  bool window1 = false, window2 = false;
  if (ActiveOnlineGraphs(mode, window1, window2)) {
    State_Display.Printing = true;
    StartPrinting_OnlineGraphs();
    // Each active window gets a fresh cell with a frame, then the series comment as a shrinking
    // header, then its graph. A failed NextPage ends the loop, but EndPrinting_OnlineGraphs, the
    // Printing flag reset and the restore still run.
    for (int32_t window = 1; window <= 2 && ok; ++window) {
      if (!(window == 1 ? window1 : window2)) continue;
      if (!NextPage()) {
        ok = false;
        break;
      }
      PrintFrame();
      if (series != nullptr) {
        PrintHeader("", Text(static_cast<const PulsedSeries*>(series)->comment, sizeof PulsedSeries::comment), true);
      }
      PrintGraph_OnlineRun(series, printerWindow, window);
    }
    EndPrinting_OnlineGraphs();
    State_Display.Printing = false;
  }
  std::memcpy(root->graphWindow, saved, sizeof saved);
  return ok;
}

}  // namespace

// Cells are numbered from 1 in row-major order, so index 3 with 2 columns is row 1, column 0. Each
// cell shrinks to 94% width and 96% height when more than one column or row shares the page. Audit
// mode takes another 4% off each row, freeing the bottom strip where WriteUsername writes. With
// all margins 0.05, a 2×2 grid and index 3, the result is {0.05, 0.068, 0.473, 0.5}.
CellRect_ExpPrinter Cell_ExpPrinter(const PrintLayout& p, int32_t index, bool audit) {
  const int32_t rows = std::max<int32_t>(1, p.rows), columns = std::max<int32_t>(1, p.columns);
  const int32_t cell = index - 1;
  const int32_t row = cell / columns, column = cell % columns;
  const double w = (1 - p.rightMargin - p.leftMargin) / columns;
  const double drawnW = columns == 1 ? w : 0.94 * w;
  const double h = (1 - p.topMargin - p.bottomMargin) / rows * (audit ? 0.96 : 1.0);
  const double drawnH = rows == 1 ? h : 0.96 * h;
  const double x = p.leftMargin + w * column;
  const double top = 1 - p.topMargin - h * row;
  return {x, top - drawnH, x + drawnW, top};
}

// Clears the open window and forces the page dialog on the next job.
void InitModule_ExpPrinter() {
  printerWindow = nullptr;
  propertiesSet = false;
}

bool PagePropertiesTraces_ExpPrinter() {
  PrintLayout& p = Settings_Setup.PrinterParams;
  bool frame = p.printFrame, comment = p.printComment;
  int32_t rows = p.rows, columns = p.columns, font = p.font, size = p.fontSize;
  double analysisHeight = 0;
  // The dialog edits copies of the switches, grid and font; the margins are passed in directly.
  // analysisHeight is read but not stored.
  if (!GetSettings_Printer(true, false, StrRef::FromC("Print Frame"), StrRef::FromC("Print Comment"), frame, comment,
                           rows, columns, font, size, p.leftMargin, p.rightMargin, p.topMargin, p.bottomMargin,
                           analysisHeight))
    return false;
  p.printFrame = frame;
  p.printComment = comment;
  // Rows and columns are kept within 1 to 100.
  p.rows = int16_t(std::clamp(rows, 1, 100));
  p.columns = int16_t(std::clamp(columns, 1, 100));
  p.font = int16_t(font);
  p.fontSize = int16_t(size);
  propertiesSet = true;
  return true;
}

void Print_ExpPrinter() {
  // Printing does not start while a job is open or the display is already printing.
  if (printerWindow != nullptr || State_Display.Printing) {
    ErrorMessage_ExpBase("Cannot print: already printing.", false, true);
    return;
  }
  newPageRequired = true;
  newFrameRequired = false;
  newAnalSeries = true;
  aborted = false;
  SettingsRecord& s = Settings_Setup;
  const bool printTraces = s.ExportSweep;
  // Graphs are printed only when an analysis root exists, the target is at level 2 or less, and
  // ExportOnline is nonzero.
  const bool printGraphs = OnlineRoot_OnlineBase != nullptr && State_ExpBase.TargetLevel <= 2 && s.ExportOnline != 0;
  if (!printTraces && !printGraphs) {
    ErrorMessage_ExpBase("Neither Traces nor Analysis to print!", false, true);
    return;
  }
  const bool all = s.OverlayAll, sweeps = s.OverlaySweeps, traces = s.OverlayTraces;
  // Whole sweeps are printed trace by trace, page after page; the
  // Oscilloscope's switches show it while it lasts.
  if (State_ExpBase.FullSweep) {
    // The overlay switches are saved before this change and restored after the walk, with the
    // dialog refreshed both times.
    s.OverlayAll = s.OverlaySweeps = false;
    s.OverlayTraces = true;
    UpdateOverlays_OsciDialog();
  }
  const Hooks_ExpBase& hooks = Hooks_ExpBaseNow();
  hooks.startRunning(StrRef::FromC("printing"));
  hooks.moveTreeLevel();
  bool ok = Walk(printTraces, printGraphs);
  bool window1 = false, window2 = false;
  // The target-wide graphs (mode 2) are printed only after a successful walk, for the handle's
  // series.
  if (ok && State_ExpBase.TargetLevel <= 2 && printGraphs && ActiveOnlineGraphs(2, window1, window2))
    ok = PrintOnline(State_StimBase.handle.series, 2);
  // PrintPage(true) sits left of the && so the job is always closed, even after a failure.
  ok = PrintPage(true) && ok;
  s.OverlayAll = all;
  s.OverlaySweeps = sweeps;
  s.OverlayTraces = traces;
  if (State_ExpBase.FullSweep) UpdateOverlays_OsciDialog();
  hooks.stopRunning();
  if (ok) {
    hooks.moveLeft();
  } else if (!aborted) {
    ErrorMessage_ExpBase("Error while printing.", false, true);
  }
}

void PrintGraphs_ExpPrinter() {
  if (printerWindow != nullptr || State_Display.Printing) {
    ErrorMessage_ExpBase("Cannot print: already printing.", false, true);
    return;
  }
  SettingsRecord& s = Settings_Setup;
  // ExportOnline is forced to 1 for the check and the printing, then restored on both paths.
  const int8_t online = s.ExportOnline;
  s.ExportOnline = 1;
  if (!SomethingToExport_OnlineExport(0)) {
    ErrorMessage_ExpBase("Cannot print: nothing to export.", false, true);
  } else {
    const Hooks_ExpBase& hooks = Hooks_ExpBaseNow();
    hooks.startRunning(StrRef::FromC("printing"));
    bool blocked = false;
    // Asynchronous dialog updates are blocked while the graphs print and restored afterwards. Mode
    // 0 prints every window that shows graphs.
    BlockAsyncUpdates_DialogUt(blocked);
    printerWindow = nullptr;
    newPageRequired = true;
    newFrameRequired = false;
    aborted = false;
    bool ok = PrintOnline(State_StimBase.handle.series, 0);
    ok = PrintPage(true) && ok;
    hooks.stopRunning();
    RestoreAsyncUpdates_DialogUt(blocked);
    if (!ok && !aborted) ErrorMessage_ExpBase("Error while printing.", false, true);
  }
  s.ExportOnline = online;
}
