// The samples of the target trace replaced from a file, or its shown page
// written to one: one number per text line, bare 4-byte reals, or a
// stimulus template, for TreeProcs; Igor waves in TreeProcsIgor.cpp.
#include "replay/TreeProcsOps.h"

#include "base/Decode.h"
#include "base/Encode.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIONames.h"
#include "datafile/FileIOStatus.h"
#include "datafile/FileIOStore.h"
#include "dialog/DialogUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "export/ExpASCII.h"
#include "platform/FileSys.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsIgor.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The real64 with the bits 41CDCD64FFFFFFFD, three steps of the last binary
// place below 1e9: the template loader reads such a file as current.
constexpr double kCurrentTemplateFactor = 999999999.9999996;
// The longest text line, line end excluded, that the ASCII import accepts; ImportFile also sizes
// its read limit from it.
constexpr int32_t kMaxLine = 225;

// The numbers of the Replay menu's formats; callers cast a plain int32 to it, so any other number
// reaches the switches' default branches.
enum class Format : int32_t { Ascii = 1, Binary = 2, Igor = 3, Template = 4 };

// The handle of the open data file, which also holds the selected target and, after
// Relatives_TreeProcs, its group, series, sweep and trace.
TreeHandle& H() { return State_StimBase.handle; }
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// With a person at the screen the text waits in an alert for OK; otherwise it goes to the notebook
// as an alert line and the work goes on.
void Message(const std::string& text, bool interactive) {
  if (interactive) {
    OK_Alert(StrRef(text));
  } else {
    WriteAlertLine_TermIO(StrRef(text));
  }
}

std::string FileWords(const char* text, int16_t code) {
  char words[80] = {};
  Message_IOFiles(code, words);
  return std::string(text) + ": " + words;
}

// The file's bytes, at most `limit` of them.
int16_t ReadFile(std::string_view name, int64_t limit, std::string& bytes, bool& opened) {
  // opened turns TRUE only after Open_FileSys succeeds, so the caller can tell a failed open from
  // a failed length or read.
  opened = false;
  int32_t fd = -1;
  int16_t code = Open_FileSys(name, kRead_FileSys, fd);
  if (code != kNoError_FileSys) return code;
  opened = true;
  int64_t length = 0;
  code = GetLength_FileSys(fd, length);
  if (code == kNoError_FileSys) {
    // Reading stops at the limit, so bytes past what the trace can use are never loaded.
    int64_t count = std::min(length, limit);
    bytes.resize(static_cast<size_t>(count));
    code = Read_FileSys(fd, bytes.data(), count);
    bytes.resize(static_cast<size_t>(std::max<int64_t>(count, 0)));
    // Reaching the end of the file counts as success; a file too short for the trace is reported
    // later by the parser.
    if (code == kEndOfFile_FileSys) code = kNoError_FileSys;
  }
  Close_FileSys(fd);
  return code;
}

// Accepts only a decimal number that fills the line once blanks and tabs are trimmed from both
// ends; the leading '+' is stepped over because std::from_chars does not take it. " +1.5e-3\t"
// gives 0.0015, "1.5 mV" fails, and a blank line fails through the a < b test. std::from_chars
// also reads "inf" and "nan", which StorableValues_TreeProcs catches for integer traces.
bool PlainNumber(std::string_view line, double& x) {
  size_t a = 0, b = line.size();
  while (a < b && (line[a] == ' ' || line[a] == '\t')) ++a;
  while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t')) --b;
  if (a < b && line[a] == '+') ++a;
  const char* first = line.data() + a;
  const char* last = line.data() + b;
  const auto [end, ec] = std::from_chars(first, last, x);
  return ec == std::errc() && end == last && a < b;
}

// Writes the bytes under a name of their own and renames them into place when
// all of them are on the disk; `opened` tells which of the two failed.
int16_t WriteWhole(std::string_view name, const void* bytes, int64_t count, bool& opened) {
  const std::string part = std::string(name) + ".part";
  int32_t fd = -1;
  opened = false;
  int16_t code = Open_FileSys(part, kWrite_FileSys | kCreate_FileSys | kTruncate_FileSys, fd);
  if (code != kNoError_FileSys) return code;
  opened = true;
  int64_t written = count;
  code = Write_FileSys(fd, bytes, written);
  if (code == kNoError_FileSys && written != count) code = kIOError_FileSys;
  // The bytes must be synced before closing and renaming, so the rename only happens for a file
  // whose contents reached the disk.
  if (code == kNoError_FileSys) code = Sync_FileSys(fd);
  const int16_t closed = Close_FileSys(fd);
  if (code == kNoError_FileSys) code = closed;
  if (code == kNoError_FileSys) code = Rename_FileSys(part, name);
  // On any failure the part file is removed; the target name was never touched, so an older file
  // of that name stays.
  if (code != kNoError_FileSys) Remove_FileSys(part);
  return code;
}

// The dialog gets a copy of the proposed name, so the remembered name changes only when a file is
// chosen; existing picks the dialog's mode, 1 on import and 0 on export.
bool ChooseFile(char (&name)[256], const char* prompt, const char* extension, bool existing) {
  CheckFilename_61(name, "trace");
  char path[256] = {};
  Assign_Strings(path, name);
  if (!SelectFile_FileIO(path, StrRef::FromC(prompt), StrRef::FromC(extension), existing ? 1 : 0, false)) return false;
  Assign_Strings(name, path);
  return true;
}

// Asynchronous updates are blocked while the samples are rewritten and restored to their saved
// state whether or not the write succeeds.
bool StoreImportedTrace_60(TreeNode trace, const std::vector<float>& samples, bool interactive) {
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  const bool ok = ReplaceTraceSamples_TreeProcs(trace, samples.data(), static_cast<int32_t>(samples.size()), interactive);
  RestoreAsyncUpdates_DialogUt(saved);
  return ok;
}

// Reads no more bytes than the trace can use, parses them, checks that an integer trace can hold
// every value, and writes only then; any failure leaves the trace unchanged and is reported
// through Message.
bool ImportFile(StrRef fileName, TreeNode trace, bool interactive, bool binary) {
  if (trace == nullptr) return false;
  const int32_t points = T(trace).dataPoints;
  // Binary takes four bytes per point, text at most kMaxLine plus a two-byte line end per point
  // and two bytes more: 500 points allow 2000 bytes binary or 113502 bytes of text.
  const int64_t limit = binary ? int64_t{points} * 4 : int64_t{points} * (kMaxLine + 2) + 2;
  std::string bytes;
  bool opened = false;
  const int16_t code = ReadFile(fileName.view(), limit, bytes, opened);
  if (code != kNoError_FileSys) {
    Message(FileWords(opened ? "Error reading file" : "Error opening file", code), interactive);
    return false;
  }
  std::vector<float> values;
  std::string error;
  const bool read = binary ? ParseBinaryTrace_TreeProcs(bytes, points, values, error)
                           : ParseAsciiTrace_TreeProcs(bytes, points, values, error);
  if (!read || !StorableValues_TreeProcs(trace, values, binary ? "point" : "line", error)) {
    Message(error, interactive);
    return false;
  }
  return StoreImportedTrace_60(trace, values, interactive);
}

// The part of the trace the oscilloscope shows.
bool GetExportParameters_64(TreeNode series, TreeNode sweep, TreeNode trace, const float*& data, int32_t& count) {
  int32_t first = 0;
  if (!GetDataOffsets_ExpASCII(series, sweep, trace, data, first, count)) return false;
  // The pointer is moved to the first shown sample, so the export writes exactly the page in view.
  data += first;
  return count > 0;
}

// One number per line in scientific notation through Scientific_Decode with 14, each followed by
// the one or two line-end characters of the setup's line-end mode; the reserve is only an
// estimate.
void AsciiText(const float* samples, int32_t count, std::string& text) {
  char end[4] = {};
  int32_t endCount = 0;
  LineEndMode_To_LineEndChars_IOBase(end, endCount);
  text.clear();
  text.reserve(static_cast<size_t>(count) * (14 + endCount));
  for (int32_t i = 0; i < count; ++i) {
    char number[32] = {};
    Scientific_Decode(samples[i], number, 14);
    text.append(number);
    text.append(end, static_cast<size_t>(endCount));
  }
}

// Binary writes the samples as they are, four bytes each in the machine's byte order; ASCII writes
// AsciiText's string; a template writes the samples times TemplateFactor_TreeProcs from a scaled
// copy, so the shown data stay untouched.
bool WriteFile(Format format, StrRef fileName, TreeNode trace, const float* samples, int32_t count) {
  std::string text;
  std::vector<float> scaled;
  const void* bytes = samples;
  int64_t length = int64_t{count} * 4;
  if (format == Format::Ascii) {
    AsciiText(samples, count, text);
    bytes = text.data();
    length = static_cast<int64_t>(text.size());
  } else if (format == Format::Template) {
    const double factor = TemplateFactor_TreeProcs(trace);
    // With factor 1.0 no copy is made and a template's bytes equal those of the binary export.
    if (factor != 1.0) {
      scaled.resize(static_cast<size_t>(count));
      for (int32_t i = 0; i < count; ++i) scaled[i] = static_cast<float>(samples[i] * factor);
      bytes = scaled.data();
    }
  }
  bool opened = false;
  const int16_t code = WriteWhole(fileName.view(), bytes, length, opened);
  if (code == kNoError_FileSys) return true;
  OK_Alert(StrRef(FileWords(opened ? "Error writing file" : "Error opening file", code)));
  return false;
}

}  // namespace

bool TargetIsTrace_TreeProcs() {
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  if (h.targetLevel != 4 || h.trace == nullptr) {
    OK_Alert("The selection in the Replay window is not a Trace!");
    return false;
  }
  return true;
}

// A name left by the last use is proposed again; else the default name in the
// data file's folder, or alone when that folder is hidden.
void CheckFilename_61(char (&name)[256], const char* defaultName) {
  if (name[0] != '\0') return;
  const std::string path(H().dataFileName);
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || IsHidden_FileIO(H().dataFileName, false)) {
    Assign_Strings(name, StrRef::FromC(defaultName));
    return;
  }
  // The data file's folder with its trailing slash plus the default: "/data/exp.dat" with "trace"
  // gives "/data/trace".
  Assign_Strings(name, StrRef(path.substr(0, slash + 1) + defaultName));
}

bool ParseAsciiTrace_TreeProcs(std::string_view text, int32_t points, std::vector<float>& values,
                               std::string& error) {
  // values gets its full length first, so on a refusal it holds the points read so far and zeros
  // after them.
  values.assign(static_cast<size_t>(std::max(points, 0)), 0.0f);
  size_t at = 0;
  for (int32_t i = 1; i <= points; ++i) {
    if (at >= text.size()) {
      error = "File has fewer points than Trace";
      return false;
    }
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end;
    // A line ends at '\r', '\n' or the pair "\r\n", which counts as one end.
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    double x = 0.0;
    // Longer lines are refused outright; a line PlainNumber refuses is tried with
    // Engineering_Encode, whose result -1 is taken as a good read and anything else as a
    // conversion error.
    if (line.size() > kMaxLine ||
        (!PlainNumber(line, x) && Engineering_Encode(StrRef(std::string(line)), x) != -1)) {
      error = "Conversion error in line " + std::to_string(i);
      return false;
    }
    values[static_cast<size_t>(i - 1)] = static_cast<float>(x);
  }
  return true;
}

bool StorableValues_TreeProcs(TreeNode trace, const std::vector<float>& values, const char* unit, std::string& error) {
  // Real formats hold infinities and NaN as they are, so only integer traces are checked; a null
  // trace passes.
  if (trace == nullptr || T(trace).dataFormat == kReal32_DataFormat || T(trace).dataFormat == kReal64_DataFormat) {
    return true;
  }
  size_t first = values.size();
  int64_t count = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    if (std::isfinite(values[i])) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return true;
  error = "Not a finite number in " + std::string(unit) + " " + std::to_string(first + 1);
  if (count > 1) error += " and " + std::to_string(count - 1) + " more";
  error += ": the trace is left unchanged";
  return false;
}

bool ParseBinaryTrace_TreeProcs(std::string_view bytes, int32_t points, std::vector<float>& values,
                                std::string& error) {
  const int64_t need = int64_t{std::max(points, 0)} * 4;
  if (static_cast<int64_t>(bytes.size()) < need) {
    error = "File has fewer points than Trace";
    return false;
  }
  values.resize(static_cast<size_t>(std::max(points, 0)));
  // The bytes are taken as floats with no byte-order conversion, so the file must be in the
  // machine's order, as the binary export writes it.
  if (need > 0) std::memcpy(values.data(), bytes.data(), static_cast<size_t>(need));
  return true;
}

double TemplateFactor_TreeProcs(TreeNode trace) {
  if (trace == nullptr) return 1.0;
  const bool patchClamp = ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1;
  return patchClamp && (T(trace).dataKind & CurrentMon_DataKind) != 0 ? kCurrentTemplateFactor : 1.0;
}

bool ImportTraceFromASCIIFile_TreeProcs(StrRef fileName, TreeNode trace, bool interactive) {
  return ImportFile(fileName, trace, interactive, false);
}

bool ImportTraceFromBinaryFile_TreeProcs(StrRef fileName, TreeNode trace, bool interactive) {
  return ImportFile(fileName, trace, interactive, true);
}

void ImportTrace_TreeProcs(int32_t format) {
  TreeHandle& h = H();
  // Each check ends the command with its alert before any file dialog appears.
  if (!h.dataFile.open) {
    OK_Alert("No open data file!");
    return;
  }
  if (!h.writable) {
    OK_Alert("File is read-only!");
    return;
  }
  if (!TargetIsTrace_TreeProcs()) return;
  TreeNode trace = h.trace;
  if (T(trace).dataPoints > State_StimBase.maxSamplePoints) {
    OK_Alert("Number of data cannot be > Max. Sample Points!");
    return;
  }
  switch (static_cast<Format>(format)) {
    case Format::Ascii:
      if (ChooseFile(ImportFileName_19, "ASCII-Trace file", ".asc", true))
        ImportTraceFromASCIIFile_TreeProcs(ImportFileName_19, trace, true);
      break;
    case Format::Binary:
      if (ChooseFile(ImportFileName_19, "binary Trace file", ".bin", true))
        ImportTraceFromBinaryFile_TreeProcs(ImportFileName_19, trace, true);
      break;
    case Format::Igor: GetFilenameAndImportWave_63(trace); break;
    default: WriteLine_TermIO("unknown import format"); return;
  }
  // Runs after every known format whatever the import's result, even after a cancelled dialog;
  // with FileFlush set the trace is handed to ReplaceTrace_FileIO at once.
  if (Settings_Setup.FileFlush != 0) ReplaceTrace_FileIO(trace);
  Erase_Display(true, true);
  LastTrace_Display();
}

bool ExportTraceToFile_TreeProcs(int32_t format, StrRef fileName) {
  TreeHandle& h = H();
  if (!h.dataFile.open) {
    OK_Alert("No open data file!");
    return false;
  }
  if (!TargetIsTrace_TreeProcs()) return false;
  const float* samples = nullptr;
  int32_t count = 0;
  if (!GetExportParameters_64(h.series, h.sweep, h.trace, samples, count)) {
    OK_Alert("There are no data to export");
    return false;
  }
  switch (static_cast<Format>(format)) {
    case Format::Ascii:
    case Format::Binary:
    case Format::Template: return WriteFile(static_cast<Format>(format), fileName, h.trace, samples, count);
    case Format::Igor: return WriteTraceToBinaryWave_67(fileName, h.trace, samples, count);
    default: WriteLine_TermIO("unknown export format"); return false;
  }
}

void ExportTrace_TreeProcs(int32_t format) {
  struct Choice {
    const char* prompt;
    const char* extension;
  };
  // Indexed by format minus 1, so the order must follow the Format numbers; the Igor row is never
  // reached, since that format returns before.
  static constexpr Choice kChoices[] = {
      {"ASCII Trace file", ".asc"}, {"binary Trace file", ".bin"}, {"IGOR-wave", ".ibw"}, {"Template file", ".tpl"}};
  if (format == static_cast<int32_t>(Format::Igor)) {
    ExportWave_TreeProcs();
    return;
  }
  if (format < 1 || format > 4) {
    // Unknown numbers pass through ExportTraceToFile_TreeProcs with an empty name, which runs its
    // checks and then reaches its default branch.
    ExportTraceToFile_TreeProcs(format, "");
    return;
  }
  TreeHandle& h = H();
  if (!h.dataFile.open) {
    OK_Alert("No open data file!");
    return;
  }
  if (!TargetIsTrace_TreeProcs()) return;
  const Choice& c = kChoices[format - 1];
  if (!ChooseFile(ExportFileName_20, c.prompt, c.extension, false)) return;
  ExportTraceToFile_TreeProcs(format, ExportFileName_20);
}
