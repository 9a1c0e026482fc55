/*
 * Collects the results of one analysed sweep and passes them on. PutInMatrix_OnlineRun is called
 * once per result, in order, and fills the 1-based result matrix that the graphs read, the
 * notebook text, the remote text and any target Value setting. The call order is
 * StartSweep_OnlineRun, then the results, then WriteNotebookLines_OnlineRun and
 * SendAnalysisResults_OnlineRun. Header texts are built only while NewSeries_OnlineRun is set, and
 * the header's column widths are kept through the series so that later value lines break at the
 * same columns.
 */
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunState.h"

#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/TermIO.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "settings/Setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

bool NewSeries_OnlineRun = true;
// 0 sends nothing, 1 sends the results marked for the notebook, and 2 sends every result.
uint8_t SendAnalysisMode_OnlineRun = 0;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Results of the current sweep, with slot n-1 holding result n; ResultNumber_5 is the next result
// number, and slots not reached stay NaN.
double* Matrix_3 = nullptr;
int32_t MatrixSize_4 = 0;
int32_t ResultNumber_5 = 0;
int32_t NoteResultsCount_13 = 0;
double NoteResults_12[MaxNoteResults_OnlineRun];
// Each description holds up to 32 characters of label followed by 8 of unit, zero-filled.
char NoteResultsDescr_11[MaxNoteResults_OnlineRun][40];
std::string NoteHeader_9, NoteText_10, FirstSendText_7, SendText_8;
// The width of each notebook column, separator included: of the series'
// header (kept while the series goes on) and of this sweep's values.
std::vector<size_t> HeaderWidths_, ValueWidths_;

// The notebook keeps at most this many characters of a line.
constexpr size_t kNotebookLine = 255;
// Continuation lines start below the first column, past the sweep number.
constexpr size_t kIndent = 7;

// Text past TextLength_OnlineRun characters is cut off without notice.
void Append(std::string& text, std::string_view more) {
  const size_t room = TextLength_OnlineRun - std::min<size_t>(text.size(), TextLength_OnlineRun);
  text.append(more.substr(0, room));
}

std::string_view Separator() {
  const StrRef s = StrRef(Settings_Setup.ASCIISeparator);
  return s.length() > 0 ? s.view() : std::string_view(", ");
}

int32_t Digits() { return std::clamp<int32_t>(Settings_Setup.NotebookDigits, 4, 40); }

void FillNaN() {
  for (int32_t i = 0; i < MatrixSize_4; ++i) Matrix_3[i] = kNaN;
}

// Column "label[unit]" right-aligned in NotebookDigits + 1 characters.
void AddNotebookText_37(StrRef label, StrRef unit) {
  if (!Settings_Setup.IncludeAnaHeaders) return;
  if (NoteHeader_9.empty()) Append(NoteHeader_9, "Sweep #");
  const size_t before = NoteHeader_9.size();
  Append(NoteHeader_9, Separator());
  // Example with 8 digits: label Peak and unit mV give l = 8, so one blank of padding and the
  // 9-character column Peak[mV]; a label longer than the digits gets no padding.
  const int32_t l = unit.length() == 0 ? label.length() : label.length() + unit.length() + 2;
  if (l <= Digits()) Append(NoteHeader_9, std::string(static_cast<size_t>(Digits() - l + 1), ' '));
  Append(NoteHeader_9, label.view());
  if (unit.length() > 0) {
    Append(NoteHeader_9, "[");
    Append(NoteHeader_9, unit.view());
    Append(NoteHeader_9, "]");
  }
  HeaderWidths_.push_back(NoteHeader_9.size() - before);
}

// The first value of a text gets no separator, since the notebook lead supplies it; each value
// starts with a blank.
void AppendValue_35(std::string& text, double value, bool isInteger) {
  if (!text.empty()) Append(text, Separator());
  Append(text, " ");
  char number[64] = {};
  const int32_t width = Digits();
  // Integer results are rounded, and a non-finite one falls back to scientific notation.
  if (isInteger) {
    const double r = std::round(value);
    const int32_t v = std::isfinite(r) && std::fabs(r) < 2e9 ? static_cast<int32_t>(r) : 0;
    if (std::isfinite(value)) {
      Integer_Decode(v, StrVar(number), width);
    } else {
      Scientific_Decode(value, StrVar(number), width);
    }
  } else if (Settings_Setup.ScientUnits) {
    Scientific_Decode(value, StrVar(number), width);
  } else {
    Engineering_Decode(value, StrVar(number), width);
    std::string_view v = StrRef(number).view();
    if (!v.empty() && v.back() == ' ') {
      // No magnitude letter: the blank moves to the front so the digits stay
      // right-aligned with those that have one.
      Append(text, " ");
      v.remove_suffix(1);
    }
    Append(text, v);
    return;
  }
  Append(text, StrRef(number).view());
}

// The remote header gives its columns unpadded, as label[unit] after a separator.
void AppendHeader_36(std::string& text, StrRef label, StrRef unit) {
  if (!text.empty()) Append(text, Separator());
  Append(text, label.view());
  if (unit.length() > 0) {
    Append(text, "[");
    Append(text, unit.view());
    Append(text, "]");
  }
}

size_t Width(const std::vector<size_t>& widths, size_t k) { return k < widths.size() ? widths[k] : 0; }

// Writes `lead` and the columns of `text` as notebook lines. A line that
// would not fit is broken between columns, the same columns for header and
// values, and goes on indented so the columns stay one above the other.
void WriteColumns(std::string_view lead, std::string_view text, const std::vector<size_t>& widths) {
  std::string line(lead);
  size_t at = 0;
  for (size_t k = 0; k < widths.size() && at < text.size(); ++k) {
    // Each column takes the wider of the header and value widths, so header and value lines break
    // before the same column.
    const size_t room = std::max(Width(HeaderWidths_, k), Width(ValueWidths_, k));
    // A line still at the indent is never flushed, so a column wider than the room stays on that
    // line.
    if (line.size() + room > kNotebookLine && line.size() > kIndent) {
      WriteLine_TermIO(StrRef(std::string_view(line)));
      onlinerun::Hooks.countNotebookLine();
      line.assign(kIndent, ' ');
    }
    const size_t w = std::min(widths[k], text.size() - at);
    line.append(text.substr(at, w));
    at += w;
  }
  // Any text beyond the recorded widths goes on the last line.
  line.append(text.substr(at));
  WriteLine_TermIO(StrRef(std::string_view(line)));
  onlinerun::Hooks.countNotebookLine();
}

// Zero-fills the whole field, then copies up to `capacity` characters.
void CopyBounded(char* dest, int32_t capacity, std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(capacity));
  std::memset(dest, 0, static_cast<size_t>(capacity));
  std::memcpy(dest, text.data(), n);
}

}  // namespace

namespace onlinerun {

// The new block is taken before the old one is freed, so on failure the previous matrix and its
// size remain. The size is written back to OnlineResults, and every slot starts as NaN.
bool AllocateMatrix(int32_t columns) {
  if (columns < 1) columns = 1;
  double* fresh = new (std::nothrow) double[static_cast<size_t>(columns)];
  if (fresh == nullptr) {
    if (Matrix_3 != nullptr) {
      WriteAlertLine_TermIO("Allocating Analysis storage failed");
    } else {
      OK_Alert("Allocating Analysis storage failed");
    }
    return false;
  }
  delete[] Matrix_3;
  Matrix_3 = fresh;
  MatrixSize_4 = columns;
  Settings_Setup.OnlineResults = columns;
  FillNaN();
  return true;
}

void DeallocateMatrix() {
  delete[] Matrix_3;
  Matrix_3 = nullptr;
  MatrixSize_4 = 0;
}

int32_t ResultNumber() { return ResultNumber_5; }

}  // namespace onlinerun

// n is 1-based; the result is NaN outside the matrix or beyond OnlineResults.
double GetLastResult_OnlineRun(int32_t n) {
  if (Matrix_3 == nullptr || n < 1 || n > MatrixSize_4 || n > Settings_Setup.OnlineResults) return kNaN;
  return Matrix_3[n - 1];
}

// PutInMatrix_OnlineRun also counts results past the stored maximum, hence the clamp.
int32_t GetNoteResultCount_OnlineRun() { return std::min(NoteResultsCount_13, MaxNoteResults_OnlineRun); }

int32_t GetNoteResults_OnlineRun(double* values) {
  const int32_t n = GetNoteResultCount_OnlineRun();
  // With a null buffer only the count is returned.
  for (int32_t i = 0; values != nullptr && i < n; ++i) values[i] = NoteResults_12[i];
  return n;
}

int32_t GetNoteResultsDescr_OnlineRun(char (*descriptions)[40]) {
  const int32_t n = GetNoteResultCount_OnlineRun();
  for (int32_t i = 0; descriptions != nullptr && i < n; ++i) std::memcpy(descriptions[i], NoteResultsDescr_11[i], 40);
  return n;
}

void StartSweep_OnlineRun() {
  FillNaN();
  NoteHeader_9.clear();
  NoteText_10.clear();
  ValueWidths_.clear();
  // HeaderWidths_ survives within a series because the header line is written only at the series
  // start.
  if (NewSeries_OnlineRun) HeaderWidths_.clear();
  FirstSendText_7.clear();
  SendText_8.clear();
  ResultNumber_5 = 1;
  NoteResultsCount_13 = 0;
}

void PutInMatrix_OnlineRun(const AnalysisFunctionRecord& function, double value, bool isInteger, StrRef label,
                           StrRef unit) {
  if (function.toNotebook) {
    // Results past MaxNoteResults_OnlineRun still go into the notebook text but are not kept as
    // values.
    const bool keep = NoteResultsCount_13 < MaxNoteResults_OnlineRun;
    if (NewSeries_OnlineRun) {
      AddNotebookText_37(label, unit);
      if (keep) {
        std::memset(NoteResultsDescr_11[NoteResultsCount_13], 0, 40);
        CopyBounded(NoteResultsDescr_11[NoteResultsCount_13], 32, label.view());
        CopyBounded(NoteResultsDescr_11[NoteResultsCount_13] + 32, 8, unit.view());
      }
    }
    const size_t before = NoteText_10.size();
    AppendValue_35(NoteText_10, value, isInteger);
    ValueWidths_.push_back(NoteText_10.size() - before);
    if (keep) NoteResults_12[NoteResultsCount_13] = value;
    ++NoteResultsCount_13;
  }
  if (SendAnalysisMode_OnlineRun == 2 || (SendAnalysisMode_OnlineRun == 1 && function.toNotebook)) {
    if (NewSeries_OnlineRun) AppendHeader_36(FirstSendText_7, label, unit);
    AppendValue_35(SendText_8, value, isInteger);
  }
  // Target values 1 to 32 write the matching Value setting and call the valueChanged hook.
  if (function.targetValue >= 1 && function.targetValue <= 32) {
    Settings_Setup.Value[function.targetValue - 1] = value;
    onlinerun::Hooks.valueChanged(function.targetValue);
  }
  // Once the matrix or OnlineResults is full, ResultNumber_5 stops advancing and later results are
  // not stored.
  if (ResultNumber_5 > 0 && ResultNumber_5 <= MatrixSize_4 && ResultNumber_5 <= Settings_Setup.OnlineResults) {
    Matrix_3[ResultNumber_5 - 1] = value;
    ++ResultNumber_5;
  }
}

void WriteNotebookLines_OnlineRun(int32_t sweepCount, bool anyNotebook) {
  if (!anyNotebook) return;
  if (NewSeries_OnlineRun && !NoteHeader_9.empty()) {
    const std::string_view header(NoteHeader_9);
    // The header's first kIndent characters, Sweep #, serve as the lead so its columns line up
    // with the value lines.
    WriteColumns(header.substr(0, kIndent), header.substr(kIndent), HeaderWidths_);
  }
  if (NoteText_10.empty()) return;
  char count[16];
  // The sweep count fills the same 7 characters. With separator ", " the lead is 9 characters, and
  // its last 2 go ahead of the first value, so widths[0] grows by 2.
  std::snprintf(count, sizeof count, "%7d", static_cast<int>(sweepCount));
  std::string lead = count;
  lead.append(Separator());
  // The first value's separator is the lead's.
  std::vector<size_t> widths = ValueWidths_;
  widths[0] += lead.size() - kIndent;
  WriteColumns(std::string_view(lead).substr(0, kIndent), std::string(lead.substr(kIndent)) + NoteText_10, widths);
}

void SendAnalysisResults_OnlineRun(StrRef prefix, TreeNode series, TreeNode sweep) {
  // Nothing is sent unless a mode is chosen, a batch communication kind is set and the remote link
  // reports active.
  if (SendAnalysisMode_OnlineRun == 0 || Settings_Setup.BatchCommKind == 0 || !onlinerun::Hooks.remoteActive()) {
    return;
  }
  if (series == nullptr || sweep == nullptr) return;
  const PulsedSeries& s = *static_cast<const PulsedSeries*>(series);
  const PulsedSweep& w = *static_cast<const PulsedSweep*>(sweep);
  const int32_t group = GetEntry_Tree(GetParent_Tree(series));
  constexpr size_t kLine = 2112;
  // Each line is cut to kLine characters before it is sent.
  auto send = [](std::string line) {
    if (line.size() > kLine) line.resize(kLine);
    onlinerun::Hooks.remoteLine(StrRef(std::string_view(line)));
  };
  std::string p(prefix.view());
  if (NewSeries_OnlineRun) {
    std::string line = p + std::to_string(group) + ", " + std::to_string(s.seriesCount) + ", 0, \"SweepTime[s],";
    line.append(Separator());
    line.append(FirstSendText_7);
    line.push_back('"');
    send(line);
  }
  const double seconds = SecSinceMidnight_RealTime(w.time);
  // Time of day from the sweep time: 3723.5 s gives 3723500 ms and 01:02:03.500; the modulo keeps
  // the value within one day.
  const int64_t ms = static_cast<int64_t>(std::llround(seconds * 1000.0)) % 86400000;
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
  std::string line = p + std::to_string(group) + ", " + std::to_string(s.seriesCount) + ", " +
                     std::to_string(w.sweepCount) + ", " + clock + ", " + SendText_8;
  send(line);
}

// The pointers stay valid only until these texts change next, for example in StartSweep_OnlineRun.
const char* NotebookHeader_OnlineRun() { return NoteHeader_9.c_str(); }
const char* NotebookValues_OnlineRun() { return NoteText_10.c_str(); }
const char* RemoteHeader_OnlineRun() { return FirstSendText_7.c_str(); }
const char* RemoteValues_OnlineRun() { return SendText_8.c_str(); }
