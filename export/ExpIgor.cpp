// The Igor text export: the file head, the walk over the target through the
// oscilloscope, pages, the graph decisions and stimulus graphs. What one
// wave writes lives in ExpIgorWaves, the graph commands in ExpIgorGraphs.
#include "export/ExpIgor.h"

#include "base/IOFiles.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "dialog/InputDialog.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgorLocal.h"
#include "export/IgorBinary.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/DataFile.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Reads a fixed char field up to its first NUL, or all `capacity` bytes when the field is full and
// has no NUL.
const PulsedTrace& T(TreeNode trace) { return *static_cast<const PulsedTrace*>(trace); }
std::string Chars(const char* text, std::size_t capacity) { return std::string(text, strnlen(text, capacity)); }
const Hooks_ExpBase& Hooks() { return Hooks_ExpBaseNow(); }
SettingsRecord& Set() { return Settings_Setup; }

// The units of the axes of the graph being filled, for one sweep.
struct Axes {
  std::string left, right;
  bool haveLeft = false, haveRight = false;
  bool request = false;  // a new graph is asked for
};

struct AxisResult {
  bool newGraph = false, left = false, right = false;
};

// Raw-data access needs samples that Igor can read as they lie in the file
// and a display that shows them unchanged.
bool Interleaved() {
  // Visits every trace of the whole file, not just the target. Tree children are numbered 1 to
  // Entries_Tree, and the first interleaved trace ends the search.
  const TreeNode root = State_StimBase.handle.pulsedRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    const TreeNode group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      const TreeNode series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        const TreeNode sweep = Get_Tree(series, w);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
          if (IsInterleaved_DataFile(T(Get_Tree(sweep, t)))) return true;
        }
      }
    }
  }
  return false;
}

bool UseRawAccess() {
  const SettingsRecord& s = Set();
  // Raw access is only for IgorMode 0 with no reference-series or trace-buffer subtraction. Any
  // positive digital bandwidth on channels 1 to 32 also rules it out.
  if (s.IgorMode != 0 || s.SubRefSeries || s.SubTBuffers) return false;
  for (int32_t c = 1; c <= 32; ++c) {
    if (s.DigBandwidth[c] > 0) return false;
  }
  return !Interleaved();
}

bool Marked(TreeNode node) { return !State_StimBase.markedOnly || HasMarkedChildren_ExpBase(node); }

// The level whose name the graph of a trace carries.
int32_t GraphLevel() {
  const SettingsRecord& s = Set();
  const int32_t target = State_ExpBase.TargetLevel;
  // Example: with OverlaySweeps the graph carries the series name (level 2), with only
  // OverlayTraces the sweep name (3), and with neither each trace is named at level 4.
  auto seriesLevel = [&] { return s.OverlaySweeps ? 2 : (s.OverlayTraces ? 3 : 4); };
  switch (target) {
    case 0:
    case 1:
      // A root or group target overlaid as a whole names the graph after the target level itself.
      return s.OverlayAll ? target : seriesLevel();
    case 2:
      return seriesLevel();
    case 3:
      return s.OverlayTraces ? 3 : 4;
    default:
      return 4;
  }
}

// `axes` lives for one sweep and carries from trace to trace the units already placed; each call
// decides whether the trace opens a graph and which axis it uses.
AxisResult DefineAxes(Axes& axes, TreeNode trace, bool firstOfSweep) {
  const SettingsRecord& s = Set();
  // Shown-window or one-wave export asks for a graph per trace without trace overlay and frees
  // only the left axis. Full-sweep page export asks per sweep (per trace without overlay) unless
  // pages overlay, and frees both axes.
  if (!State_ExpBase.FullSweep || State_ExpIgor.OneTracePerWave) {
    if (!s.OverlayTraces) {
      axes.request = true;
      axes.haveLeft = false;
    }
  } else if (!s.OverlayPages && (!s.OverlayTraces || firstOfSweep)) {
    axes.request = true;
    axes.haveLeft = axes.haveRight = false;
  }
  const std::string unit = Chars(T(trace).yUnit, sizeof T(trace).yUnit);
  AxisResult r;
  // For units A, V, A, mV: A takes the left axis with newGraph = request; V takes the right axis,
  // and newGraph = request becomes an append on the right; the second A joins the left; mV finds
  // both axes taken, so left and right both stay FALSE.
  if (!axes.haveLeft) {
    axes.left = unit;
    axes.haveLeft = true;
    r.newGraph = axes.request;
  } else if (axes.haveRight || unit == axes.left) {
    r.newGraph = false;
  } else {
    axes.right = unit;
    axes.haveRight = true;
    r.newGraph = axes.request;
  }
  r.left = unit == axes.left;
  r.right = !r.left && axes.haveRight && unit == axes.right;
  return r;
}

// One page of one trace; its scaling and graph commands on its last page.
bool ExportOnePage(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, bool firstPage, bool lastPage,
                   const AxisResult& axes) {
  ExportState& s = State_ExpBase;
  // With marked-only export a trace is skipped unless it or its sweep is marked. The answer is the
  // write state, so a skip is no failure.
  if (State_StimBase.markedOnly && !GetMark_Tree(trace) && !GetMark_Tree(sweep)) return s.WritingOK;
  if (!Set().ExportSweep) return true;
  const bool oneWave = State_ExpIgor.OneTracePerWave;
  const std::string wave = MakeWaveName_ExpIgor(group, series, sweep, trace, 4, s.FullSweep);
  const float* data = nullptr;
  int32_t first = 0, count = 0;
  // The offsets describe the page now displayed. When they cannot be had, only this trace is
  // skipped.
  if (!GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count)) return s.WritingOK;
  bool ok = false;
  // Raw access writes a load command for the data file, over the whole trace (from 0, dataPoints
  // samples) in one-wave mode, else over this page. IgorMode 2 writes text; any other mode writes
  // a binary wave, appended to after the first page.
  if (State_ExpIgor.UseGBLoad) {
    ok = oneWave ? WriteUsingGBLoad_ExpIgor(wave, sweep, trace, 0, T(trace).dataPoints)
                 : WriteUsingGBLoad_ExpIgor(wave, sweep, trace, first, count);
  } else if (Set().IgorMode == 2) {
    ok = WriteTraceAsASCII_ExpIgor(wave, data, first, count, firstPage, lastPage);
  } else {
    ok = WriteBinaryWave_ExpIgor(wave, trace, data, first, count, !firstPage);
  }
  if (!ok) return false;
  // Pages before the last write data only; scaling, graph, markers and stimulus follow once, on
  // the last page.
  if (!lastPage) return s.WritingOK;
  // Graph name and title come from GraphLevel, so traces overlaid in one graph share one name,
  // e.g. the level-2 wave name plus "g" when sweeps overlay.
  const int32_t level = GraphLevel();
  const std::string title = MakeWaveTitle_ExpIgor(group, series, sweep, trace, level, s.FullSweep);
  const std::string graph = MakeWaveName_ExpIgor(group, series, sweep, trace, level, s.FullSweep) + "g";
  PutWaveEnd_ExpIgor(wave, graph, title, series, sweep, trace, oneWave ? 0 : first, axes.newGraph, axes.left,
                     axes.right);
  AddMarkers_ExpIgor(group, series, sweep, trace);
  // Trace-buffer overlays go only into a graph this trace opened.
  if (axes.newGraph) AppendTraceBufferMacros_ExpIgor(graph);
  // Named at trace level without the full-sweep part: the same base AddDisplayStimCommand builds
  // its _Amp and _Dur names from.
  if (Set().ExportStimulus) AddPotential_ExpIgor(MakeWaveName_ExpIgor(group, series, sweep, trace, 4, false), sweep,
                                                 trace);
  // Only behind the last page: an empty line inside a text wave's block
  // would cut it.
  AddText_ExpIgor("");
  return s.WritingOK;
}

// The stimulus of one trace as amplitude against duration: a graph of its
// own for the first trace of a series, added to it for the others.
void AddDisplayStimCommand(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  const std::string base = MakeWaveName_ExpIgor(group, series, sweep, trace, 4, false);
  // Root and group targets are raised to level 2, so the title names at least the series.
  const int32_t level = std::max<int32_t>(State_ExpBase.TargetLevel, 2);
  const std::string title = MakeWaveTitle_ExpIgor(group, series, sweep, trace, level, false) + "_Stim";
  const std::string dur = LegalWaveName_IgorBinary(base + "_Dur");
  const std::string amp = LegalWaveName_IgorBinary(base + "_Amp");
  // Without NewSeries the pair is appended with no /W, so Igor puts it on whichever graph is on
  // top.
  if (State_ExpBase.NewSeries) {
    State_ExpBase.Work = "X Display ";
    // NextWindowPos_ExpIgor appends to the work line, and AddText_ExpIgor would overwrite it, so
    // this line is finished and written with AddWork_ExpASCII first.
    NextWindowPos_ExpIgor();
    State_ExpBase.Work += amp + " vs " + dur + " as \"" + EscapedString_IgorBinary(title) + "\"";
    AddWork_ExpASCII();
    const std::string window = LegalWaveName_IgorBinary(base + "_Stim");
    AddText_ExpIgor("X DoWindow/C " + window);
    AddText_ExpIgor("X TextBox/N=" + ObjectName_IgorBinary(window, "Label") + "/F=0/A=LT/Y=0 \"" + EscapedString_IgorBinary(title) + "\"");
    MoveToLayout_ExpIgor(window, 0, true);
  } else {
    AddText_ExpIgor("X AppendToGraph " + amp + " vs " + dur);
  }
}

bool ExportSweepStim(TreeNode group, TreeNode series, TreeNode sweep) {
  // Unmarked sweeps are left out unless the marked override is on. Without IgorGraph no stimulus
  // graph is made.
  if (State_StimBase.markedOnly && !State_StimBase.markedOverride && !GetMark_Tree(sweep)) return true;
  if (!Set().IgorGraph) return true;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode trace = Get_Tree(sweep, i);
    if (IsVisible_Display(trace)) AddDisplayStimCommand(group, series, sweep, trace);
    // Cleared after every entry, visible or not, so only the first entry can open a stimulus
    // window and later ones append.
    State_ExpBase.NewSeries = false;
  }
  return State_ExpBase.WritingOK;
}

// All pages of one trace, one wave after the other (or one wave over all
// pages), then its stimulus graph.
bool ExportAllPagesOfTrace(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, const AxisResult& axes) {
  // Kept from entry because the page loop may clear NewSeries, and the stimulus graph must follow
  // the value the trace started with.
  const bool newSeries = State_ExpBase.NewSeries;
  const bool oneWave = State_ExpIgor.OneTracePerWave, raw = State_ExpIgor.UseGBLoad;
  SetStartPage_ExpASCII();
  bool firstPage = true;
  for (;;) {
    if (!Trace_Display(group, series, sweep, trace, true) || Hooks().aborted()) return false;
    // Only one-wave export without raw access spreads one wave over pages and waits for the page
    // with no successor. Otherwise every page finishes its own wave and graph at once.
    const bool lastPage = oneWave && !raw ? !NextPageAvailable_ExpASCII(sweep, trace) : true;
    if (!ExportOnePage(group, series, sweep, trace, firstPage, lastPage, axes)) return false;
    // Raw one-wave export needs one pass. SetNextPage advances and answers FALSE past the end.
    if ((oneWave && raw) || !SetNextPage_ExpASCII(sweep, trace)) {
      if (Set().ExportStimulus && Set().ExportSweep && Set().IgorGraph) {
        State_ExpBase.NewSeries = newSeries;
        AddDisplayStimCommand(group, series, sweep, trace);
      }
      return State_ExpBase.WritingOK;
    }
    // One wave: later pages append to it. Overlaid pages join the same graph. Otherwise the
    // display is erased before the next page.
    if (oneWave) {
      firstPage = false;
    } else if (Set().OverlayPages) {
      State_ExpBase.NewSeries = false;
    } else {
      Erase_Display(true, true);
    }
  }
}

// A trace as the target. The display keeps no parametric pairs, so a trace
// is its own Y member without an X member.
bool DoExportTrace(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  AxisResult axes;
  // A lone trace always opens its own graph on the left axis.
  axes.newGraph = axes.left = true;
  return ExportAllPagesOfTrace(group, series, sweep, trace, axes);
}

bool DoExportSweep(TreeNode group, TreeNode series, TreeNode sweep) {
  ExportState& s = State_ExpBase;
  if (State_StimBase.markedOnly && !GetMark_Tree(sweep) && !State_StimBase.markedOverride) return s.WritingOK;
  SetWaitOrWatchCursor_Mouse();
  SetStartPage_ExpASCII();
  Axes axes;
  // A graph is asked for at the first sweep of a series, or at every sweep when sweeps are not
  // overlaid.
  axes.request = s.NewSeries || !Set().OverlaySweeps;
  const bool oneWave = State_ExpIgor.OneTracePerWave, raw = State_ExpIgor.UseGBLoad;
  // One-wave text export of several traces runs each shown trace through all its pages before the
  // next, so no trace's text block is split by another's.
  if (oneWave && Set().IgorMode == 2 && Entries_Tree(sweep) > 1) {
    if (!Hooks().displaySweep(group, series, sweep)) return false;
    bool firstOfSweep = true;
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      if (Hooks().aborted()) return false;
      const TreeNode trace = Get_Tree(sweep, i);
      if (!ShowTrace_ExpASCII(trace)) continue;
      const AxisResult r = DefineAxes(axes, trace, firstOfSweep);
      firstOfSweep = false;
      if (!ExportAllPagesOfTrace(group, series, sweep, trace, r)) return false;
      s.NewSeries = false;
    }
    return true;
  }
  // Otherwise all traces of a page are written before moving on. Axes are decided and NewSeries
  // cleared only on a last page, the only page that writes graph commands.
  bool firstPage = true;
  for (;;) {
    if (!Hooks().displaySweep(group, series, sweep)) return false;
    const bool lastPage = oneWave && !raw ? !NextPageAvailable_ExpASCII(sweep, nullptr) : true;
    bool firstOfSweep = true;
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      if (Hooks().aborted()) return false;
      const TreeNode trace = Get_Tree(sweep, i);
      if (!ShowTrace_ExpASCII(trace)) continue;
      AxisResult r;
      if (lastPage) r = DefineAxes(axes, trace, firstOfSweep);
      firstOfSweep = false;
      if (!ExportOnePage(group, series, sweep, trace, firstPage, lastPage, r)) return false;
      if (lastPage) s.NewSeries = false;
    }
    if (oneWave && raw) return true;
    if (!SetNextPage_ExpASCII(sweep, nullptr)) return true;
    if (oneWave) {
      firstPage = false;
    } else if (!Set().OverlayPages) {
      s.NewSeries = true;
      Erase_Display(true, true);
    }
  }
}

bool SeriesStep(TreeNode group, TreeNode series) {
  ExportState& s = State_ExpBase;
  // Set here so the first sweep opens its graphs, and set again before the stimulus pass so that
  // pass opens a fresh window.
  s.NewSeries = true;
  Hooks().moveSelection(series);
  // After a failed write the sweep loop stops, and the step answers the failed write state.
  for (int32_t i = 1; i <= Entries_Tree(series) && s.WritingOK; ++i) {
    if (Hooks().aborted() || !DoExportSweep(group, series, Get_Tree(series, i))) return false;
  }
  if (Set().ExportStimulus && Set().ExportSweep) {
    s.NewSeries = true;
    for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
      if (!ExportSweepStim(group, series, Get_Tree(series, i))) return false;
    }
  }
  // The series' analysis export (mode 1) runs only when due, and its failure fails the step.
  if (Hooks().onlineDue(series, 1) && !Hooks().onlineExport(series, 1)) return false;
  return s.WritingOK;
}

bool GroupStep(TreeNode group) {
  Hooks().moveSelection(group);
  for (int32_t i = 1; i <= Entries_Tree(group); ++i) {
    if (!SeriesStep(group, Get_Tree(group, i))) return false;
  }
  return State_ExpBase.WritingOK;
}

bool TargetSweepStep(TreeNode group, TreeNode series, TreeNode sweep) {
  ExportState& s = State_ExpBase;
  // With marked-only export, a sweep target under an unmarked series is skipped without failing.
  if (!Marked(series)) return s.WritingOK;
  s.NewSeries = true;
  if (!DoExportSweep(group, series, sweep)) return false;
  if (Set().ExportStimulus && Set().ExportSweep) {
    s.NewSeries = true;
    if (!ExportSweepStim(group, series, sweep)) return false;
  }
  // The single sweep's analysis export (mode 0) needs ExportOnline 1 and parametric data to
  // export.
  if (Set().ExportOnline == 1 && Hooks().parametricToExport() && !Hooks().onlineExport(series, 0)) return false;
  return s.WritingOK;
}

bool TraceStep(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace) {
  // A trace target starts as a new series, so its stimulus graph opens its own window.
  State_ExpBase.NewSeries = true;
  return DoExportTrace(group, series, sweep, trace);
}

// Cuts only a dot after the last slash: "/d/x.itx" gives "/d/x", "/d.b/x" stays whole.
std::string WithoutExtension(std::string path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path;
}

// The file head: "IGOR", the path command of the folder the load commands
// read from, an empty line. The "_Waves" folder is made here.
bool CreateMacroFile() {
  ExportState& s = State_ExpBase;
  char body[33] = {};
  // The body is made a legal wave name and cut to 16 characters. FileBody and its length keep the
  // cut form for every name built from them later.
  std::memcpy(body, s.FileBody, sizeof body - 1);
  CheckWaveName_IgorBinary(body);
  body[16] = '\0';
  std::memcpy(s.FileBody, body, sizeof body);
  s.FileBodyLength = int32_t(std::strlen(s.FileBody));
  State_ExpIgor.IgorPath = LegalWaveName_IgorBinary(std::string(s.FileBody) + "_Path");
  State_ExpIgor.WaveFolder.clear();
  if (!OpenOutput_ExpBase(10)) {
    ErrorMessage_ExpBase("Opening IGOR file", true, true);
    return false;
  }
  AddText_ExpIgor("IGOR");
  // Without sweep export the head is only "IGOR": no path command and no empty line.
  if (!Set().ExportSweep) return s.WritingOK;
  std::string folder;
  if (State_ExpIgor.UseGBLoad) {
    // The data file's folder keeps its trailing slash. A name without a slash gives npos + 1 = 0,
    // an empty folder and no path command.
    folder = State_StimBase.handle.dataFileName;
    folder.resize(folder.find_last_of('/') + 1);
  } else if (Set().IgorMode != 2) {
    folder = WithoutExtension(s.FileName) + "_Waves/";
    // "/d/x.itx" gives "/d/x_Waves/". Error -48 is let through; any other error removes the output
    // and ends the export.
    if (!CreateDirectory_IOFiles(StrRef(std::string_view(folder))) && GetError_IOFiles() != -48) {
      ErrorMessage_ExpBase("Creating path", true, true);
      DiscardOutput_ExpBase();
      return false;
    }
    State_ExpIgor.WaveFolder = folder;
  }
  if (!folder.empty()) {
    AddText_ExpIgor(AppendGivenPath_IgorBinary(State_ExpIgor.IgorPath, folder, Set().IgorOS == 1, Set().IgorOS == 2));
  }
  AddText_ExpIgor("");
  return s.WritingOK;
}

// "GraphsPerPage" in 1 to 32: asked for while a user is there.
bool GraphsPerPageReady() {
  SettingsRecord& s = Set();
  if (!s.IgorLayout) return true;
  const bool inRange = s.GraphsPerPage >= 1 && s.GraphsPerPage <= 32;
  // With no user to ask, an out-of-range count fails the export with an error.
  if (!State_StimBase.alertsAllowed) {
    if (!inRange) ErrorMessage_ExpBase("Graphs per page must be >= 1 and <= 32 !", false, true);
    return inRange;
  }
  // Out of range, 10 is the dialog's start value. The dialog repeats until the answer is in 1..32,
  // and Cancel ends the export.
  if (!inRange) s.GraphsPerPage = 10;
  for (;;) {
    int16_t value = s.GraphsPerPage;
    if (!One_InputDialog(StrRef::FromC("How many graphs per page?"), StrRef::FromC("     Graphs per page"), &value,
                         0))
      return false;
    if (value >= 1 && value <= 32) {
      s.GraphsPerPage = value;
      return true;
    }
    OK_Alert(StrRef::FromC("Graphs per page must be >= 1 and <= 32 !"));
  }
}

bool WalkTarget() {
  static constexpr TargetSteps_ExpBase kSteps{GroupStep, SeriesStep, TargetSweepStep, TraceStep};
  return WalkTarget_ExpBase(kSteps, [] { ErrorMessage_ExpBase("illegal Tree level.", false, false); });
}

}  // namespace

void InitModule_ExpIgor() { State_ExpIgor = IgorExportState{}; }

void DoExport_ExpIgor() {
  SettingsRecord& s = Set();
  ExportState& e = State_ExpBase;
  IgorExportState& igor = State_ExpIgor;
  // Saved because the export changes overlays and the time window; all are restored at the end.
  const bool overlayAll = s.OverlayAll, overlaySweeps = s.OverlaySweeps, overlayTraces = s.OverlayTraces;
  const bool stimulus = s.ExportStimulus, fixedX = s.FixedXWidth;
  const double startTime = s.StartTime, endTime = s.EndTime;
  igor.WindowCounter = igor.GraphIndex = 0;
  // Raw access and one-wave mode are settled before the format check. One wave per trace needs
  // full-sweep export and IgorOneGraph.
  igor.UseGBLoad = UseRawAccess();
  igor.OneTracePerWave = e.FullSweep && s.IgorOneGraph;
  if (ExportFormat(s.ExportTarget) != ExportFormat::Igor) return;
  if (!SelectFile_ExpASCII(StrRef::FromC("IGOR file"), StrRef::FromC(".itx"))) return;
  // Asked before the file is made: a cancelled export leaves no file behind.
  if (!GraphsPerPageReady()) return;
  if (!CreateMacroFile()) return;
  // Full-sweep export with a wave per page overlays a sweep's traces and nothing else, and the
  // oscilloscope dialog is updated to match.
  if (e.FullSweep && !igor.OneTracePerWave) {
    s.OverlayTraces = true;
    s.OverlaySweeps = s.OverlayAll = false;
    UpdateOverlays_OsciDialog();
  }
  bool reload = false;
  // One-wave export sets StartTime 0 and EndTime 1 with no fixed width, and reloads the display
  // after the settings come back.
  if (igor.OneTracePerWave && (s.StartTime > 0 || s.EndTime < 1 || s.FixedXWidth)) {
    s.StartTime = 0;
    s.EndTime = 1;
    s.FixedXWidth = false;
    reload = true;
  }
  Hooks().startRunning(StrRef::FromC("exporting"));
  Hooks().moveTreeLevel();
  // Trace buffers are written first. If that fails, the walk is skipped and only this error is
  // reported.
  if (s.ExportSweep && !ExportTraceBuffers_ExpIgor()) {
    ErrorMessage_ExpBase("Problems exporting IGOR trace buffer files.", false, true);
  } else {
    bool ok = WalkTarget();
    // The whole target's analysis export (series nullptr, mode 2) follows a good walk only for
    // root, group or series targets.
    if (ok && e.TargetLevel <= 2 && Hooks().onlineDue(nullptr, 2)) ok = Hooks().onlineExport(nullptr, 2);
    // Runs even after a failed walk, which it turns into a removed file, so one error report
    // covers both.
    const bool written = CloseOutput_ExpBase();
    if (ok && written) {
      Hooks().moveLeft();
    } else {
      ErrorMessage_ExpBase("Problems generating IGOR data.", false, true);
    }
  }
  s.OverlayAll = overlayAll;
  s.OverlaySweeps = overlaySweeps;
  s.OverlayTraces = overlayTraces;
  s.ExportStimulus = stimulus;
  s.StartTime = startTime;
  s.EndTime = endTime;
  s.FixedXWidth = fixedX;
  UpdateOverlays_OsciDialog();
  if (reload) ReloadLast_OsciProcs();
  Hooks().stopRunning();
  // Closes the output left open when the trace buffers failed. After the close above nothing is
  // open, and this answers TRUE.
  CloseOutput_ExpBase();
}
