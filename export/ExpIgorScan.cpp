// The matrix waves of scanning-microscope data: a raster series (its sweeps
// are the lines) as one matrix per trace position, and a matrix scan group
// (its series are the points) as one matrix per analysis value. Indices
// and sizes come from the data file, so every one is checked before it is
// used: a damaged or foreign file must never make the export write outside
// its matrices.
#include "analysis/OnlineRun.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "display/DisplayBuffers.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "export/ExpIgorLocal.h"
#include "export/IgorBinary.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int32_t kMatrices = MaxNoteResults_OnlineRun;
// 16 matrices of 64-bit reals: at most 1 GB.
constexpr int64_t kMostValues = (int64_t(1) << 30) / (8 * kMatrices);
const char kMicrons[] = "\xB5m";

std::string Chars(const char* text, std::size_t capacity) { return std::string(text, strnlen(text, capacity)); }

std::string WithoutExtension(std::string path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path;
}

bool MakeFolder(const std::string& folder) {
  if (CreateDirectory_IOFiles(StrRef(std::string_view(folder))) || GetError_IOFiles() == -48) return true;
  ErrorMessage_ExpBase("Creating path", true, true);
  return false;
}

// A label of the data file as part of a file or folder name: a separator in
// it must not lead the file out of the export's folder.
std::string FilePart(const char* text, std::size_t capacity) {
  std::string part = Chars(text, capacity);
  std::replace(part.begin(), part.end(), '/', '_');
  return part;
}

void Note(const std::string& line) { WriteLine_TermIO(StrRef(std::string_view(line))); }

// The Replay selection and its first relatives below.
bool Selection(int32_t level, TreeNode& group, TreeNode& series, TreeNode& sweep, TreeNode& trace) {
  const TreeNode target = State_StimBase.handle.selectedTarget;
  if (target == nullptr || GetLevel_Tree(target) != level) return false;
  group = level == 1 ? target : GetParent_Tree(target);
  series = level == 2 ? target : Get_Tree(group, 1);
  sweep = series != nullptr ? Get_Tree(series, 1) : nullptr;
  trace = sweep != nullptr ? Get_Tree(sweep, 1) : nullptr;
  return true;
}

struct RasterRun {
  std::string file;
  int32_t position = 0;
  int32_t lines = 0;
  int32_t pointsPerLine = 0;
  std::vector<float> line;
};

// One line of the raster: the trace at the exported position, cut or filled
// (NaN) to the matrix's line length, so that no sweep writes into the next
// line or reads behind its samples.
bool ScanLine(RasterRun& run, TreeNode series, TreeNode sweep) {
  SetStartPage_ExpASCII();
  if (Hooks_ExpBaseNow().aborted()) return false;
  const TreeNode trace = Get_Tree(sweep, run.position);
  if (trace == nullptr) return false;
  const PulsedTrace& t = *static_cast<const PulsedTrace*>(trace);
  const float* data = GetTraceData_Display(series, sweep, trace, true);
  if (data == nullptr) return false;
  const int32_t have = std::max(0, std::min(t.loadedPoints > 0 ? t.loadedPoints : t.dataPoints, t.dataPoints));
  const int32_t n = std::min(have, run.pointsPerLine);
  std::fill(run.line.begin(), run.line.end(), std::numeric_limits<float>::quiet_NaN());
  std::memcpy(run.line.data(), data, std::size_t(n) * sizeof(float));
  const int32_t index = GetEntry_Tree(sweep);
  if (index < 1 || index > run.lines) return false;
  return Append2DimWave_IgorBinary(run.line.data(), index, run.pointsPerLine, 4, run.file);
}

}  // namespace

ScanFields_ExpIgor ReadScanFields_ExpIgor(TreeNode series) {
  ScanFields_ExpIgor f;
  if (series == nullptr) return f;
  const uint8_t* b = static_cast<const PulsedSeries*>(series)->scan.bytes;
  float y = 0, x = 0;
  uint16_t column = 0, row = 0;
  std::memcpy(&y, b + 44, 4);
  std::memcpy(&column, b + 72, 2);
  std::memcpy(&row, b + 74, 2);
  std::memcpy(&x, b + 76, 4);
  f.xStep = x;
  f.yStep = y;
  f.column = column;
  f.row = row;
  return f;
}

bool MatrixGeometry_ExpIgor(double width, double height, double xStep, double yStep, int32_t& columns,
                            int32_t& rows) {
  columns = rows = 0;
  if (!(width > 0) || !(xStep > 0) || !(height >= 0) || !(yStep > 0)) return false;
  const double c = std::nearbyint(width / xStep) + 1, r = std::nearbyint(height / yStep) + 1;
  // The indices of a point are 16-bit: a larger matrix can never be filled.
  if (!(c <= 65536) || !(r <= 65536) || c * r > double(kMostValues)) return false;
  columns = int32_t(c);
  rows = int32_t(r);
  return true;
}

bool StorePoint_ExpIgor(double* block, int32_t columns, int32_t rows, int32_t column, int32_t row,
                        const double* values, int32_t count) {
  if (column < 0 || row < 0 || column >= columns || row >= rows) return false;
  count = std::min(count, kMatrices);
  for (int32_t j = 0; j < count; ++j) {
    block[int64_t(columns) * (row + int64_t(j) * rows) + column] = values[j];
  }
  return true;
}

bool ExportSeries2Dim_ExpIgor() {
  TreeNode group = nullptr, series = nullptr, sweep = nullptr, trace = nullptr;
  if (!Selection(2, group, series, sweep, trace)) {
    OK_Alert(StrRef::FromC("Please select the Series Level in the Data Tree."));
    return false;
  }
  if (sweep == nullptr || trace == nullptr) return false;
  const ScanFields_ExpIgor scan = ReadScanFields_ExpIgor(series);
  const double yStep = scan.yStep > 0 ? scan.yStep : 1.0;
  RasterRun run;
  run.lines = Entries_Tree(series);
  if (run.lines < 4) {
    OK_Alert(StrRef::FromC("Not enough Scan Lines. At least 4 Scan Lines are required."));
    return false;
  }
  run.pointsPerLine = static_cast<const PulsedTrace*>(trace)->dataPoints;
  if (run.pointsPerLine < 1) return false;
  run.line.resize(std::size_t(run.pointsPerLine));
  const PulsedSeries& s = *static_cast<const PulsedSeries*>(series);
  const std::string folder = WithoutExtension(State_StimBase.handle.dataFileName) + "_" +
                             FilePart(s.label, sizeof s.label) + "_" + std::to_string(GetEntry_Tree(group)) + "_" +
                             std::to_string(GetEntry_Tree(series)) + "/";
  // Every trace position is tried; the export holds only when all were
  // written.
  bool all = true;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const TreeNode t = Get_Tree(sweep, i);
    State_ExpIgor.RelevantTrace = run.position = i;
    const PulsedTrace& tr = *static_cast<const PulsedTrace*>(t);
    if (tr.dataFormat != 2) {
      OK_Alert(StrRef::FromC("This is not a valid 3D Scan. Please contact the program's support if it should be one."));
      return false;
    }
    if (!MakeFolder(folder)) return false;
    const std::string label = Chars(tr.label, sizeof tr.label);
    run.file = folder + "Wave" + std::to_string(i) + "_" + FilePart(tr.label, sizeof tr.label) + ".ibw";
    Assign_Strings(State_ExpBase.FileName, StrRef(std::string_view(run.file)));
    bool ok = Write2DimWaveHeader_IgorBinary(run.lines, run.pointsPerLine, WaveSampleType::Real32, false,
                                        LegalWaveName_IgorBinary(label), kMicrons, Chars(tr.yUnit, sizeof tr.yUnit),
                                        1e6 * tr.xInterval, 1e6 * yStep, run.file);
    for (int32_t w = 1; ok && w <= run.lines; ++w) {
      SetWaitOrWatchCursor_Mouse();
      ok = ScanLine(run, series, Get_Tree(series, w));
    }
    if (ok) Note("Igor Wave was written to " + run.file);
    all = all && ok;
  }
  return all;
}

bool ExportMatrix2Dim_ExpIgor() {
  TreeNode group = nullptr, series = nullptr, sweep = nullptr, trace = nullptr;
  if (!Selection(1, group, series, sweep, trace)) {
    OK_Alert(StrRef::FromC("Please select the Group Level in the Data Tree."));
    return false;
  }
  if (series == nullptr || sweep == nullptr || trace == nullptr) return false;
  const PulsedGroup& g = *static_cast<const PulsedGroup*>(group);
  const ScanFields_ExpIgor first = ReadScanFields_ExpIgor(series);
  int32_t columns = 0, rows = 0;
  if (!MatrixGeometry_ExpIgor(g.matrixWidth, g.matrixHeight, first.xStep, first.yStep, columns, rows)) {
    ErrorMessage_ExpBase("Error: no information on Matrix dimensions found.", false, false);
    return false;
  }
  const std::string folder = WithoutExtension(State_StimBase.handle.dataFileName) + "_" +
                             FilePart(g.label, sizeof g.label) + "_" + std::to_string(GetEntry_Tree(group)) + "/";
  if (!MakeFolder(folder)) return false;
  std::vector<double> block;
  try {
    block.assign(std::size_t(columns) * std::size_t(rows) * kMatrices, 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  bool ok = true;
  for (int32_t s = 1; ok && s <= Entries_Tree(group); ++s) {
    const TreeNode ser = Get_Tree(group, s);
    const ScanFields_ExpIgor scan = ReadScanFields_ExpIgor(ser);
    for (int32_t w = 1; ok && w <= Entries_Tree(ser); ++w) {
      // The values of an earlier sweep must never be taken for this one: a
      // replay that does not analyse leaves none.
      StartSweep_OnlineRun();
      if (Hooks_ExpBaseNow().aborted() || !Hooks_ExpBaseNow().displaySweep(group, ser, Get_Tree(ser, w))) {
        ok = false;
        break;
      }
      double values[kMatrices] = {};
      const int32_t count = GetNoteResults_OnlineRun(values);
      if (count <= 0) {
        ok = false;
        break;
      }
      // Every series of the group must describe the same matrix, and its
      // point must lie inside it.
      int32_t c = 0, r = 0;
      if (!MatrixGeometry_ExpIgor(g.matrixWidth, g.matrixHeight, scan.xStep, scan.yStep, c, r) || c != columns ||
          r != rows) {
        ErrorMessage_ExpBase("Error: no information on Matrix dimensions found.", false, false);
        ok = false;
        break;
      }
      if (!StorePoint_ExpIgor(block.data(), columns, rows, scan.column, scan.row, values, count)) {
        ErrorMessage_ExpBase("Error: matrix index outside the scan.", false, false);
        ok = false;
      }
    }
  }
  if (!ok) return false;
  char descriptions[kMatrices][40] = {};
  GetNoteResultsDescr_OnlineRun(descriptions);
  const int32_t count = std::min(GetNoteResultCount_OnlineRun(), kMatrices);
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = Chars(descriptions[i], 32);
    const std::string unit = Chars(descriptions[i] + 32, 8);
    const std::string file = folder + "Wave" + std::to_string(i + 1) + "_" + FilePart(descriptions[i], 32) + ".ibw";
    const bool written =
        Write2DimWaveHeader_IgorBinary(rows, columns, WaveSampleType::Real64, false, LegalWaveName_IgorBinary(name),
                                       kMicrons, unit, 1e6 * first.xStep, 1e6 * first.yStep, file) &&
        Append2DimWave_IgorBinary(block.data() + std::size_t(i) * std::size_t(columns) * std::size_t(rows), 1,
                                  columns * rows, 8, file);
    Note(written ? "Igor Wave was written to " + file : "WARNING: Export to " + file + " failed!");
    ok = ok && written;
  }
  return ok;
}
