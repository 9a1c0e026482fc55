/*
 * Exports the target as picture files in a newly created folder, one picture per exported sweep or
 * trace plus each series' analysis windows. Every picture is made the same way: the window's
 * graphics output is redirected to a file, the content is redrawn, a marker is drawn at the
 * scaling's far corner, and output is switched back to the screen. The steps are handed to
 * WalkTarget_ExpBase, and the group and series steps call down through the sweep step.
 * DoExport_ExpPict sets the file-level folder before the walk and turns the grey background and
 * overlays off for its duration, restoring them afterwards.
 */
#include "export/ExpPict.h"

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRunDraw.h"
#include "dialog/DialogTypes.h"
#include "dialog/ModDialog.h"
#include "base/IOFiles.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "settings/Setup.h"
#include "shell/GraphicsOutput.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <string>

namespace {

constexpr int32_t kPictureFile = 2;
constexpr int32_t kScreen = 0;

// The chosen folder, ending in '/'; every picture is named inside it from
// the file body and the target numbers, never from a label.
std::string folder;

// Builds the numbering suffix with an underscore before each entry number: entries 2 and 5 give
// "_2_5".
std::string Numbers(std::initializer_list<TreeNode> nodes) {
  std::string id;
  for (TreeNode n : nodes) id += "_" + std::to_string(GetEntry_Tree(n));
  return id;
}

// Draws a single marker in the grid colour at (x1, y1), the far corner of the window's current
// scaling.
void PositioningMarker(GraphicsWindow window) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  GetScaling_Graphics(window, x0, y0, x1, y1);
  SetRGBForeColor_Graphics(window, Colour_Display(Settings_Setup.GridRGB));
  SetMarker_Graphics(window, 1);
  Marker_Graphics(window, x1, y1);
}

// Draws into the named picture whatever draw() puts on the Oscilloscope.
bool Picture(const std::string& name, bool (*draw)(TreeNode, TreeNode, TreeNode, TreeNode), TreeNode group,
             TreeNode series, TreeNode sweep, TreeNode trace) {
  // Fails without an on-screen window or when output can't be sent to the file. LastSweepValid is
  // cleared before draw() runs.
  const GraphicsWindow window = GetOnScreenWindow_Display();
  if (window == nullptr) return false;
  const std::string path = folder + name;
  if (!SetOutputDevice_Graphics(window, kPictureFile, StrRef(std::string_view(path)))) return false;
  State_Display.LastSweepValid = false;
  const bool drawn = draw(group, series, sweep, trace);
  if (drawn) PositioningMarker(window);
  // Output goes back to the screen even when drawing failed, and the picture counts only when both
  // the draw and the switch back succeed.
  const bool closed = SetOutputDevice_Graphics(window, kScreen, StrRef());
  return drawn && closed;
}

// These adapters give the drawing calls the four-node signature that Picture takes; DrawSweep
// ignores its trace argument.
bool DrawSweep(TreeNode group, TreeNode series, TreeNode sweep, TreeNode) {
  return Sweep_Display(group, series, sweep, true, false, false);
}
bool DrawTrace(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  return Trace_Display(group, series, sweep, trace, true);
}

bool SweepStep(TreeNode group, TreeNode series, TreeNode sweep) {
  // Under marked-only, a sweep without marked children is skipped. Otherwise it is displayed even
  // when ExportSweep is off, so a display failure still stops the walk. The picture is named
  // <body>_g_s_w.Pict.
  if (State_StimBase.markedOnly && !HasMarkedChildren_ExpBase(sweep)) return true;
  if (!Hooks_ExpBaseNow().displaySweep(group, series, sweep)) return false;
  if (!Settings_Setup.ExportSweep) return true;
  return Picture(std::string(State_ExpBase.FileBody) + Numbers({group, series, sweep}) + ".Pict", DrawSweep, group,
                 series, sweep, nullptr);
}

// The drawing area of an analysis window (1 or 2) while it is open.
GraphicsWindow AnalysisArea(DialogRecord& dialog) {
  // Dialog items are indexed from 1 to ItemCount. The first graphics-window item that has a draw
  // window is returned, and a closed dialog or one with no items gives null.
  if (!dialog.Open || dialog.Items == nullptr) return nullptr;
  for (int32_t i = 1; i <= dialog.ItemCount; ++i) {
    const DialogItem* item = dialog.Items[i];
    if (item != nullptr && item->Kind == ItemKind::GWindow && item->DrawWindow != nullptr) return item->DrawWindow;
  }
  return nullptr;
}

// Analysis window n redrawn from the series' rows into its picture; a
// window that never showed a graph writes nothing.
bool AnalysisPicture(TreeNode group, TreeNode series, int32_t window) {
  // HasGraph_OnlineRun takes a zero-based window index, hence window - 1. A missing dialog, or one
  // that can't be brought to front, fails the export; one that can is updated before its drawing
  // area is looked up.
  if (!HasGraph_OnlineRun(window - 1)) return true;
  DialogRecord* dialog = GraphDialog_OnlineGraphs(window);
  if (dialog == nullptr || !BringToFront_ModDialog(dialog)) return false;
  Update_ModDialog(dialog);
  const GraphicsWindow area = AnalysisArea(*dialog);
  if (area == nullptr) return false;
  const std::string path = folder + "Analysis" + std::to_string(window) + Numbers({group, series}) + ".Pict";
  if (!SetOutputDevice_Graphics(area, kPictureFile, StrRef(std::string_view(path)))) return false;
  // DrawLast_OnlineRun's result is not checked; only the switch back to the screen decides this
  // step.
  DrawLast_OnlineRun(window);
  PositioningMarker(area);
  return SetOutputDevice_Graphics(area, kScreen, StrRef());
}

bool SeriesStep(TreeNode group, TreeNode series) {
  Hooks_ExpBaseNow().moveSelection(series);
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    if (!SweepStep(group, series, Get_Tree(series, i))) return false;
  }
  // Analysis pictures are made only when series-level analysis is due. Window 2 is not tried when
  // window 1 fails.
  if (!Hooks_ExpBaseNow().onlineDue(series, 1)) return true;
  return AnalysisPicture(group, series, 1) && AnalysisPicture(group, series, 2);
}

bool GroupStep(TreeNode group) {
  Hooks_ExpBaseNow().moveSelection(group);
  for (int32_t i = 1; i <= Entries_Tree(group); ++i) {
    if (!SeriesStep(group, Get_Tree(group, i))) return false;
  }
  return true;
}

bool TraceStep(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  // A skipped trace counts as success. Under marked-only, only the trace's own mark counts here,
  // not its sweep's. Hidden traces are skipped too.
  if (!Settings_Setup.ExportSweep || (State_StimBase.markedOnly && !GetMark_Tree(trace)) || !IsVisible_Display(trace))
    return true;
  // The trace is drawn on screen first; a failure there stops the walk before any file is made.
  // Picture then draws it again into the file.
  if (!Trace_Display(group, series, sweep, trace, true)) return false;
  return Picture(std::string(State_ExpBase.FileBody) + Numbers({group, series, sweep, trace}) + ".Pict", DrawTrace,
                 group, series, sweep, trace);
}

bool WalkTarget() {
  // Same step order as the other exports, but an unknown level writes an alert line instead of
  // showing a dialog message.
  static constexpr TargetSteps_ExpBase kSteps{GroupStep, SeriesStep, SweepStep, TraceStep};
  return WalkTarget_ExpBase(kSteps, [] { WriteAlertLine_TermIO("Illegal Tree level."); });
}

}  // namespace

void DoExport_ExpPict() {
  if (!SelectFile_ExpASCII("PICT folder", "")) return;
  SettingsRecord& s = Settings_Setup;
  // All four display switches are saved and cleared for the walk. They are restored on every path
  // after file selection, including a failed folder creation.
  const bool gray = s.GrayBackTrace, traces = s.OverlayTraces, sweeps = s.OverlaySweeps, all = s.OverlayAll;
  s.GrayBackTrace = s.OverlayTraces = s.OverlaySweeps = s.OverlayAll = false;
  // FileName is used as the folder path, and '/' is appended only once the folder exists.
  folder = State_ExpBase.FileName;
  if (!CreateDirectory_IOFiles(StrRef(std::string_view(folder)))) {
    ErrorMessage_ExpBase("Creating folder", true, true);
  } else {
    folder += '/';
    const Hooks_ExpBase& hooks = Hooks_ExpBaseNow();
    hooks.startRunning(StrRef::FromC("exporting"));
    hooks.moveTreeLevel();
    if (WalkTarget()) {
      hooks.moveLeft();
    } else {
      ErrorMessage_ExpBase("Problems generating PICT files.", false, true);
    }
    hooks.stopRunning();
  }
  s.GrayBackTrace = gray;
  s.OverlayTraces = traces;
  s.OverlaySweeps = sweeps;
  s.OverlayAll = all;
}
