// Builds an odd data tree from the bytes (empty series, 1-point and unequal
// traces, NaN and infinite samples, long labels, odd sample intervals),
// stores it in a data file and exports its series as text, as MAT-file, as
// pictures and to the printer (a PDF file, through the Oscilloscope on a
// headless desk) under settings the bytes choose, with or without the
// analysis graphs: an ordinary graph of odd values and titles and a
// trace-valued graph over the sweeps' traces, rows whose sweeps are missing
// included. Every export ends; the MAT-file's elements add up to its
// length, so no matrix is shorter than its tags say; pictures stay inside
// their folder, and a print of traces is a finished PDF file.
#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "base/Buffer.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "display/DisplayBuffers.h"
#include "display/OsciDialog.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "editor/LineEditor.h"
#include "export/ExpBase.h"
#include "export/Export.h"
#include "export/OnlineExport.h"
#include "fuzz/FuzzFolder.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "shell/Graphics.h"
#include "shell/Printer.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

FuzzFolder folder("qb-fuzz-export");
std::vector<uint64_t> scratch(100000);

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
  float Float() {
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits = bits << 8 | Next();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
};

TreeHandle& H() { return State_StimBase.handle; }

void Prepare() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // Pictures and printed pages are drawn by the Oscilloscope's own code.
  if (Open_Desktop(DesktopOptions{}) != kDesktopOk) std::abort();
  InitModule_Buffer();
  if (!Initialize_Graphics() || !Initialize_ANSITerm()) std::abort();
  Reset_ANSIEvents();
  InitModule_LineEditor();
  InstallHooks_ModDialog(Hooks_ModDialog{});
  InitAllModules_ModDialogLoop();
  InitSettings_SetupProcs(false);
  Settings_Setup.OsciShow = true;
  Settings_Setup.DialogFont = int16_t(Helvetica_Graphics);
  Settings_Setup.DialogFontSize = 10;
  State_StimBase.maxSamplePoints = 4096;
  State_StimBase.dataBufferHeap = Create_Buffer("/FuzzExportHeap", BufferOrganization::Heap);
  State_StimBase.scratchVector = scratch.data();
  State_StimBase.scratchBytes = int32_t(scratch.size() * 8);
  State_StimBase.alertsAllowed = false;
  InitModule_PulsedFile();
  InitModule_DataFile();
  InitModule_Display();
  InitAllModules_Export();
  Hooks_ExpBase hooks{};
  hooks.onlineDue = ExportOnline_OnlineExport;
  hooks.onlineExport = Export_OnlineExport;
  hooks.parametricToExport = ParametricPlotToExport_OnlineExport;
  InstallHooks_ExpBase(hooks);
  InitModule_OnlineRun();
  InitModule_ParametricPlot();
  InitModule_OnlineGraphs();
  if (!Initialize_OsciDialog()) std::abort();
  BringToFront_ModDialog(&Dialog_OsciDialog);
  InstallDevice_Printer({[](int32_t&, int32_t&) { return kNotImplemented_Printer; }, [](StrRef) { return 0; }, nullptr});
}

bool OpenDataFile(const std::string& path) {
  std::snprintf(H().dataFileName, sizeof H().dataFileName, "%s", path.c_str());
  if (!Open_IOBytes(StrRef::FromC(H().dataFileName), nullptr, 27, H().dataFile)) return false;
  BundleHeader header{};
  if (!WriteHeader_DataFile(header, H().dataFile, true, false)) return false;
  H().writable = true;
  H().dataFileKind = DataFileKind::Dat1;
  ResetCurrWritePos_DataFile();
  return true;
}

bool AddTrace(TreeNode sweep, Bytes& in, int32_t count) {
  TreeNode node = nullptr;
  if (!AddTrace_TreeTools(H().pulsedTree, sweep, node, 0)) return false;
  auto& t = *static_cast<PulsedTrace*>(node);
  const int32_t n = 1 + in.Next() % 48;
  const uint8_t labelLength = in.Next() % 40;
  for (uint8_t k = 0; k < labelLength && k < sizeof t.label - 1; ++k) t.label[k] = char(in.Next() | 1);
  constexpr double kIntervals[] = {1e-4, 1e-6, 0.5, 3.3e-5};
  t.dataFormat = 2;
  t.dataFactor = t.scaleFactor = 1.0;
  t.xInterval = kIntervals[in.Next() % 4];
  t.yRange = 10;
  t.dataPoints = n;
  t.displaySlot = count;
  std::memcpy(t.yUnit, "A", 2);
  const char* unit = in.Next() % 2 ? "s" : "Hz";
  std::memcpy(t.xUnit, unit, std::strlen(unit) + 1);
  void* block = nullptr;
  Allocate_Buffer(State_StimBase.dataBufferHeap, n * 4, block);
  if (block == nullptr) return false;
  float* samples = static_cast<float*>(block);
  for (int32_t i = 0; i < n; ++i) samples[i] = in.Float();
  t.samples = samples;
  t.sampleBuffer = State_StimBase.dataBufferHeap;
  t.blockBytes = n * 4;
  t.loadedPoints = n;
  t.firstLoadedPoint = 0;
  if (!StoreTrace_DataFile(node, false, false, true)) return false;
  DeallocateTrace_DataFile(node);
  t.loadedPoints = 0;
  return true;
}

// The pictures' folder holds pictures alone, none named outside it.
void CheckPictures(const std::string& path) {
  namespace fs = std::filesystem;
  if (!fs::exists(path)) return;
  for (const auto& e : fs::directory_iterator(path)) Check(e.path().extension() == ".Pict");
  for (const auto& e : fs::directory_iterator(folder.path)) Check(e.path().extension() != ".Pict");
  fs::remove_all(path);
}

// A print that reported nothing and drew traces is a whole PDF file.
void CheckPrint(const std::string& path, bool traces) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!traces || !State_ExpBase.Error.empty()) return;
  Check(bytes.rfind("%PDF", 0) == 0);
  Check(bytes.find("%%EOF") != std::string::npos);
}

// Header, then elements whose byte counts add up to the file's length.
void CheckMatFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return;  // refused before the header
  Check(bytes.size() >= 128);
  size_t at = 128;
  while (at + 8 <= bytes.size()) {
    int32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    Check(size >= 56 && size % 8 == 0);
    at += 8 + size_t(size);
  }
  Check(at == bytes.size());
}

AnalysisFunctionRecord& AddFunction(AnalysisFunctionKind kind, Bytes& in) {
  AnalysisFunctionRecord& f = *AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase));
  std::memset(&f, 0, sizeof f);
  f.kind = static_cast<uint8_t>(kind);
  f.yTrace = int16_t(in.Next() % 3);
  f.cursorMode = 1;
  f.rangeFirst = int32_t(in.Next() % 8) - 2;
  f.rangeCount = in.Next() % 64;
  for (size_t k = 0, n = in.Next() % 40; k < n && k < sizeof f.label - 1; ++k) f.label[k] = char(in.Next() | 1);
  for (size_t k = 0, n = in.Next() % 12; k < n && k < sizeof f.unit; ++k) f.unit[k] = char(in.Next() | 1);
  return f;
}

// Graph 0 plots two single values, graph 1 a trace against its time axis;
// each sweep stores a row in both, the values and sweep numbers from the
// bytes (a number past the series' sweeps names a sweep that is gone).
void AnalysisGraphs(TreeNode series, Bytes& in) {
  OnlinePool_OnlineBase = DefineTree_OnlineProcs("FuzzExportAnalysis");
  TreeNode root = Create_Tree(OnlinePool_OnlineBase, nullptr);
  OnlineRoot_OnlineBase = AsRoot_OnlineBase(root);
  OnlineMethod_OnlineBase = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, root));
  for (AnalysisFunctionKind k : {AnalysisFunctionKind::Constant, AnalysisFunctionKind::Constant,
                                 AnalysisFunctionKind::TraceX, AnalysisFunctionKind::Trace})
    AddFunction(k, in);
  for (int32_t g = 0; g < 2; ++g) {
    AnalysisGraphRecord& graph = OnlineMethod_OnlineBase->graphs[g];
    graph.active = 1;
    graph.overlay = in.Next() & 1;
    for (size_t k = 0, n = in.Next() % 40; k < n && k < sizeof graph.title - 1; ++k) graph.title[k] = char(in.Next() | 1);
    OnlineRoot_OnlineBase->graphWindow[g] = uint8_t(1 + g);
    graph.entries[0] = GraphEntryRecord{int16_t(1 + 2 * g), int16_t(2 + 2 * g), 4, {}, 1, true, false, false};
  }
  const int32_t rows = in.Next() % 6;
  for (int32_t r = 0; r < rows; ++r) {
    StartSweep_OnlineRun();
    for (int32_t f = 0; f < 4; ++f) PutInMatrix_OnlineRun(AnalysisFunctionRecord{}, double(in.Float()), false, "v", "");
    const int32_t sweep = 1 + in.Next() % 5;
    for (int32_t g = 0; g < 2; ++g)
      StoreFunctionResultsToGraph_OnlineRun(*OnlineMethod_OnlineBase, series, sweep, g, r == 0);
  }
}

void ReleaseAnalysis() {
  ClearGraphs_OnlineRun();
  OnlineMethod_OnlineBase = nullptr;
  OnlineRoot_OnlineBase = nullptr;
  Shutdown_Tree(OnlinePool_OnlineBase);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  if (folder.path.empty()) return 0;
  Bytes in{data, size};
  if (!CreateTrees_TreeTools(H()) || !OpenDataFile(folder.path + "Fuzz.dat")) std::abort();
  TreeNode group = Get_Tree(H().pulsedRoot, 1);
  TreeNode series = nullptr;
  Check(AddSeries_TreeTools(H().pulsedTree, group, series, 0));
  const int32_t sweeps = in.Next() % 4;
  bool shown = false;  // a trace the Oscilloscope draws
  double longest = 0;  // seconds
  for (int32_t w = 0; w < sweeps; ++w) {
    TreeNode sweep = nullptr;
    Check(AddSweep_TreeTools(H().pulsedTree, series, sweep, 0));
    const int32_t traces = in.Next() % 4;
    for (int32_t k = 1; k <= traces; ++k) {
      Check(AddTrace(sweep, in, k));
      shown = shown || k == 1;
      const auto* t = static_cast<PulsedTrace*>(Get_Tree(sweep, k));
      longest = std::max(longest, t->dataPoints * t->xInterval);
    }
  }
  constexpr double kPages[] = {0.0, 0.3, 1.0};  // none, pages, the whole sweep
  static_cast<PulsedSeries*>(series)->pageWidth = kPages[in.Next() % 3] * longest;
  const uint8_t flags = in.Next();
  SettingsRecord& s = Settings_Setup;
  s.ExportSweep = true;
  s.ExportStimulus = flags & 1;
  s.ASCIIHeaders = flags & 2;
  s.ScientUnits = flags & 4;
  s.ExportTime = int8_t(flags >> 3 & 3);
  s.StartTime = 0;
  s.EndTime = 1;
  s.ExportOnline = flags & 0x40 ? 1 : 0;
  s.OnlineSweeps = 16;
  s.OnlineMaxSwp = 10;
  s.OnlineResults = 8;
  Check(Initialize_OnlineRun());
  AnalysisGraphs(series, in);
  std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s", folder.path.c_str());
  for (const ExportFormat format :
       {ExportFormat::Ascii, ExportFormat::MatLab, ExportFormat::Pict, ExportFormat::Printer}) {
    s.ExportTarget = int8_t(format);
    const std::string out = folder.path + (format == ExportFormat::Ascii    ? "Fuzz.asc"
                                           : format == ExportFormat::MatLab ? "Fuzz.mat"
                                           : format == ExportFormat::Pict   ? "Fuzz"
                                                                            : "Print.pdf");
    std::filesystem::remove_all(out);
    std::snprintf(State_ExpBase.FileName, sizeof State_ExpBase.FileName, "%s", out.c_str());
    State_ExpBase.IsProtExport = true;
    State_ExpBase.AutoOverwrite = true;
    State_ExpBase.FullSweep = flags & 0x20;
    DoExportOf_Export(series);
    State_ExpBase.FullSweep = false;
    Check(!State_ExpBase.Exporting && !State_ExpBase.IOHandle.open);
    if (format == ExportFormat::MatLab) CheckMatFile(out);
    if (format == ExportFormat::Pict) CheckPictures(out);
    if (format == ExportFormat::Printer) CheckPrint(out, shown);
  }
  ReleaseAnalysis();
  Shutdown_OnlineRun();
  DeallocateRoot_DataFile(H().pulsedRoot);
  Close_DataFile();
  Shutdown_DataFile();
  DeleteTrees_TreeTools(H());
  InitModule_Display();
  Reset_Responder();
  return 0;
}
