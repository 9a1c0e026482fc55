/*
 * Converts the analysis tree's records to and from their fixed-size file images, one record per
 * call: level 0 is the root, level 1 a method and any higher level a function. Reading and writing
 * share the same field walkers (Root, Method, Function and their Graph, Scaling and Entry blocks).
 * These call the Process*_Bytes routines at explicit offsets once InitProcs_Bytes has bound the
 * shared image and its mode. Every record passes through the one static image buffer, and the
 * per-level counters handed to the CRC routine are kept here too. Reading a root sets the file
 * version and its trace count, which the function records read after it use for conversion, so a
 * root must be read before its functions.
 */
#include "analysis/OnlineFile.h"

#include "analysis/OnlineFill.h"
#include "base/Bytes.h"
#include "dialog/DialogUt.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

int32_t FileSizes_OnlineFile[Levels_OnlineBase] = {64, 2640, 168};
uint8_t LoadResult_OnlineFile = 0;

namespace {

constexpr int32_t kFileSizes[Levels_OnlineBase] = {64, 2640, 168};
// Where each level's checksum sits within its image; it lies in a gap that the level's field
// offsets leave free (root bytes 44..47, function bytes 92..95).
constexpr int32_t kChecksumOffsets[Levels_OnlineBase] = {44, 1868, 92};
// The trace count this writer stores in the root; a file declaring another count has its higher
// trace numbers shifted on reading.
constexpr int32_t kWriterTraces = 32;

// Used by every read and write and sized for the largest record, the method; the pointer
// RamToFile_OnlineFile hands out refers to it and is overwritten by the next call.
alignas(8) uint8_t image[2640];
// Records processed per level, passed to the checksum routine; reading a record zeroes the
// counters of all deeper levels.
int32_t levels[Levels_OnlineBase] = {};
int32_t readFileMaxTraces = kWriterTraces;
// Version of the last root read; functions read afterwards are converted when it is 10 or lower.
int32_t currentVersion = 0;

void AlertLine(const std::string& text) { WriteAlertLine_TreeHooks(StrRef(text)); }

// A text filling its whole field in the file has no terminator there; the
// memory field's last byte stays 0 so that it always ends.
void Text(int32_t offset, char* field, int32_t count) {
  // Moves count bytes between the image at offset and the field, so the field must hold at least
  // count bytes.
  ProcessPoly8_Bytes(offset, field, count);
  field[count - 1] = '\0';
}

// A 40-byte scaling block; byte 33 is never touched, so on writing it keeps the zero the image was
// cleared to.
void Scaling(int32_t s, AxisScalingRecord& a) {
  ProcessLReal_Bytes(s + 0, a.min);
  ProcessLReal_Bytes(s + 8, a.max);
  ProcessLReal_Bytes(s + 16, a.gridFactor);
  ProcessInt16_Bytes(s + 24, a.reserved);
  ProcessInt16_Bytes(s + 26, a.ticCount);
  ProcessByte_Bytes(s + 28, a.axisOption);
  ProcessByte_Bytes(s + 29, a.position);
  ProcessByte_Bytes(s + 30, a.transform);
  ProcessByte_Bytes(s + 31, a.mode);
  ProcessBool_Bytes(s + 32, a.omitUnit);
  ProcessBool_Bytes(s + 34, a.zeroLine);
  ProcessBool_Bytes(s + 35, a.grid);
  ProcessBool_Bytes(s + 36, a.niceValues);
  ProcessBool_Bytes(s + 37, a.labels);
  ProcessBool_Bytes(s + 38, a.centered);
  ProcessBool_Bytes(s + 39, a.includeZero);
}

void Entry(int32_t e, GraphEntryRecord& entry) {
  ProcessInt16_Bytes(e + 0, entry.xFunction);
  ProcessInt16_Bytes(e + 2, entry.yFunction);
  ProcessInt16_Bytes(e + 4, entry.markerSize);
  ProcessCard16_Bytes(e + 6, entry.color.red);
  ProcessCard16_Bytes(e + 8, entry.color.green);
  ProcessCard16_Bytes(e + 10, entry.color.blue);
  ProcessByte_Bytes(e + 12, entry.marker);
  ProcessBool_Bytes(e + 13, entry.active);
  ProcessBool_Bytes(e + 14, entry.connect);
  ProcessBool_Bytes(e + 15, entry.traceColor);
}

// Method places these blocks 152 bytes apart, so the entries starting at 88 must end within that
// span; bytes 6 and 7 are left untouched.
void Graph(int32_t g, AnalysisGraphRecord& graph) {
  // Version 9 keeps the window number (0, 1, 2) here; repaired after loading.
  ProcessByte_Bytes(g + 0, graph.active);
  ProcessBool_Bytes(g + 1, graph.overlay);
  ProcessByte_Bytes(g + 2, graph.wrap);
  ProcessBool_Bytes(g + 3, graph.overlaySweeps);
  ProcessByte_Bytes(g + 4, graph.normalize);
  ProcessBool_Bytes(g + 5, graph.sort);
  Scaling(g + 8, graph.xScaling);
  Scaling(g + 48, graph.yScaling);
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) Entry(g + 88 + 16 * e, graph.entries[e]);
}

// On writing, the version number and text are set in the record first, so the image always carries
// this writer's values rather than whatever the record held.
void Root(AnalysisRootRecord& r, bool writing) {
  if (writing) {
    r.version = CurrentVersion_OnlineBase;
    std::memset(r.versionText, 0, sizeof r.versionText);
    // At most 31 bytes are copied into the zeroed buffer, so the text stays terminated.
    std::memcpy(r.versionText, TextVersion_StimBase, strnlen(TextVersion_StimBase, sizeof r.versionText - 1));
  }
  ProcessInt32_Bytes(0, r.version);
  ProcessInt32_Bytes(4, r.mark);
  Text(8, r.versionText, 32);
  // The trace count goes through a local, so writing always stores 32 and reading never alters the
  // record with it.
  uint8_t traces = kWriterTraces;
  ProcessByte_Bytes(41, traces);
  ProcessBool_Bytes(42, r.windowsValid);
  ProcessPoly8_Bytes(48, r.graphWindow, StoredGraphs_OnlineBase);
  if (!writing) {
    currentVersion = r.version;
    // A file storing 0 here counts as 16 traces.
    readFileMaxTraces = traces == 0 ? 16 : traces;
  }
}

// Layout: graph blocks from 40, their titles from 1872, then four arrays of last fixed axis limits
// at 2256, 2352, 2448 and 2544.
void Method(AnalysisMethodRecord& m, bool writing) {
  ProcessInt32_Bytes(0, m.mark);
  Text(4, m.name, 32);
  ProcessBool_Bytes(36, m.sharedX1);
  ProcessBool_Bytes(37, m.sharedX2);
  for (int32_t i = 0; i < StoredGraphs_OnlineBase; ++i) Graph(40 + 152 * i, m.graphs[i]);
  for (int32_t i = 0; i < StoredGraphs_OnlineBase; ++i) Text(1872 + 32 * i, m.graphs[i].title, 32);
  for (int32_t i = 0; i < StoredGraphs_OnlineBase; ++i) {
    ProcessLReal_Bytes(2256 + 8 * i, m.graphs[i].xScaling.lastFixedMin);
    ProcessLReal_Bytes(2352 + 8 * i, m.graphs[i].xScaling.lastFixedMax);
    ProcessLReal_Bytes(2448 + 8 * i, m.graphs[i].yScaling.lastFixedMin);
    ProcessLReal_Bytes(2544 + 8 * i, m.graphs[i].yScaling.lastFixedMax);
  }
  // The expanded flag has no place in the file, so a record just read always starts collapsed.
  if (!writing) m.expanded = false;
}

// The configuration's trace table: the trace kind of a trace count and its
// 0-based index within that kind. Counts 33..36 are the user trace buffers.
void TraceCountToEnumerator(int32_t count, uint8_t& kind, int16_t& index) {
  // Example: count 34 gives kind 0 and index 33 without consulting the settings table.
  if (count >= 33 && count <= 36) {
    kind = 0;
    index = int16_t(count - 1);
    return;
  }
  // Counts outside the settings table fall back to entry 1.
  if (count < 0 || count >= kTraceEntries_Setup) count = 1;
  kind = uint8_t(Settings_Setup.TcKind[count]);
  index = Settings_Setup.TcEnumerator[count];
}

int16_t TcKindToTraceCount(AnalysisFunctionRecord& f, uint8_t kind, int32_t number, const char* word) {
  // The stored number is 1-based and the dialog lookup takes it 0-based; a result of 0 or below
  // means the configuration has no such trace.
  const int32_t count = GetTraceIndex_DialogUt(kind, number - 1, number - 1);
  if (count > 0) return int16_t(count);
  // The fallback is the stored number itself when it lies in 1..37, else 1; the label is rebuilt
  // before the alert so the message names the function as it now stands.
  const int16_t fallback = number >= 1 && number <= 37 ? int16_t(number) : int16_t(1);
  FunctionName_OnlineFill(f);
  AlertLine(std::string(" ## Error loading function \"") + f.label + "\": " + word + "\" assignment failed. ## ");
  return fallback;
}

void Version2x73ToVersion2x74(AnalysisFunctionRecord& f) {
  const int32_t kind = f.kind;
  // Kinds 13, 102 and 105 lose their right operand; kinds 28, 77, 79, 98 and 99 move their target
  // value into the source value, and all others get a zero source value.
  if (kind == 13 || kind == 102 || kind == 105) f.rightOperand = 0;
  if (kind == 28 || kind == 77 || kind == 79 || kind == 98 || kind == 99) {
    f.sourceValue = f.targetValue;
    f.targetValue = 0;
  } else {
    f.sourceValue = 0;
  }
  // Trace-valued kinds get the bounds 0..1 and cursor mode 1, except kinds 50 and 51, which get
  // mode 0.
  if (IsTraceValued_OnlineBase(kind)) {
    f.leftBound = 0.0;
    f.rightBound = 1.0;
    f.cursorMode = (kind == 50 || kind == 51) ? 0 : 1;
  }
}

// On writing, the y trace, and for kinds that store their x trace by kind the right operand,
// become trace kind plus 1-based number in locals, so the record is unchanged; reading converts
// them back once the fields are in.
void Function(AnalysisFunctionRecord& f, bool writing) {
  int16_t traceNumber = 0;
  uint8_t traceKind = 0;
  uint8_t xTraceKind = 0;
  // Starts as the record's operand, so kinds that do not store a trace there write and read it
  // unconverted.
  int16_t right = f.rightOperand;
  // Always written as 1; a file holding 0 here has the name cleared on reading.
  uint8_t nameValid = 1;
  if (writing) {
    TraceCountToEnumerator(f.yTrace, traceKind, traceNumber);
    ++traceNumber;
    if (StoresXTraceByKind_OnlineBase(f.kind) && f.rightOperand > 0) {
      TraceCountToEnumerator(f.rightOperand, xTraceKind, right);
      ++right;
    }
  }
  ProcessInt32_Bytes(0, f.mark);
  Text(4, f.name, 32);
  Text(36, f.unit, 8);
  ProcessInt16_Bytes(44, f.leftOperand);
  ProcessInt16_Bytes(46, right);
  ProcessLReal_Bytes(48, f.leftBound);
  ProcessLReal_Bytes(56, f.rightBound);
  ProcessLReal_Bytes(64, f.constant);
  ProcessInt32_Bytes(72, f.xSegOffset);
  ProcessInt32_Bytes(76, f.ySegOffset);
  ProcessInt16_Bytes(80, traceNumber);
  ProcessByte_Bytes(82, f.kind);
  ProcessBool_Bytes(83, f.toNotebook);
  ProcessBool_Bytes(84, f.doFit);
  ProcessByte_Bytes(85, nameValid);
  ProcessInt16_Bytes(86, f.targetValue);
  ProcessByte_Bytes(88, f.cursorMode);
  ProcessByte_Bytes(89, traceKind);
  ProcessByte_Bytes(90, xTraceKind);
  ProcessByte_Bytes(91, f.cursorSource);
  Text(96, f.equation, 64);
  ProcessByte_Bytes(160, f.baselineMode);
  ProcessByte_Bytes(161, f.searchDirection);
  ProcessInt16_Bytes(162, f.sourceValue);
  ProcessInt16_Bytes(164, f.anchorFunction);
  // Everything below repairs a record that has just been read.
  if (writing) return;

  f.rightOperand = right;
  // Kinds measuring no trace get trace 1 without a lookup or alert.
  if (MeasuresNoTrace_OnlineBase(f.kind))
    f.yTrace = 1;
  else
    f.yTrace = TcKindToTraceCount(f, traceKind, traceNumber, "Trace");
  if (StoresXTraceByKind_OnlineBase(f.kind) && f.rightOperand > 0)
    f.rightOperand = TcKindToTraceCount(f, xTraceKind, f.rightOperand, "RightOperand");
  // Example: in a file declaring 16 traces, y trace 17 becomes 17 + 32 − 16 = 33.
  if (readFileMaxTraces != kWriterTraces && f.yTrace > readFileMaxTraces)
    f.yTrace = int16_t(f.yTrace + kWriterTraces - readFileMaxTraces);
  if (nameValid == 0) std::memset(f.name, 0, sizeof f.name);
  // Kinds 51 and 66 may carry their operand in the constant; example: 2.5 gives left operand 3,
  // −2.5 gives −3 and 40000 gives 32767.
  if ((f.kind == 51 || f.kind == 66) && f.constant != 0.0) {
    // The integer nearest, halves away from zero, within the field's range;
    // a damaged file's NaN has no nearest integer and keeps the stored operand.
    if (std::isfinite(f.constant))
      f.leftOperand = int16_t(std::round(std::clamp(f.constant, -32768.0, 32767.0)));
    f.constant = 0.0;
  }
  // Kind 69 is read as kind 10 with cursor mode 1 and both segment offsets zero.
  if (f.kind == 69) {
    f.kind = 10;
    f.cursorMode = 1;
    f.xSegOffset = 0;
    f.ySegOffset = 0;
  }
  // Runs after the kind 69 change, so such a function is converted as kind 10.
  if (currentVersion <= 10) Version2x73ToVersion2x74(f);
  // The label is built last so it reflects the name, kind and operands after every repair.
  FunctionName_OnlineFill(f);
}

// Versions 9 and 10 are older layouts this reader converts; anything else but
// the current one is unknown, and loading it is the user's decision.
bool AcceptVersion(int32_t version) {
  // The question about an unknown version defaults to No.
  if (version == CurrentVersion_OnlineBase || version == 9 || version == 10) return true;
  const std::string question = "This is an unknown \"online\"-file version (v" + std::to_string(version) + ")." +
                               LF_Alert + "Load anyway?";
  return YesNo_Alert(StrRef(question), false);
}

bool Checksum(int32_t level, bool writing) {
  return ProcessCRC_TreeTools("Online", levels, level, kChecksumOffsets[level], kFileSizes[level], image,
                              writing);
}

}  // namespace

// Resets all module state, including the trace count and version taken from the last root.
void InitModule_OnlineFile() {
  std::copy(std::begin(kFileSizes), std::end(kFileSizes), FileSizes_OnlineFile);
  std::fill(std::begin(levels), std::end(levels), 0);
  readFileMaxTraces = kWriterTraces;
  currentVersion = 0;
  LoadResult_OnlineFile = 0;
}

// The file record is copied into the image first and the record then zeroed to its RAM size, so
// fields the file lacks read as zero; the record must be valid for both sizes. Returns false on a
// bad level, a refused version or a checksum mismatch, each setting LoadResult_OnlineFile to 3.
bool FileToRam_OnlineFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped) {
  (void)fileRecordSize;
  if (level < 0 || level >= Levels_OnlineBase) {
    LoadResult_OnlineFile = 3;
    AlertLine("Fatal error: Illegal OnlineTree.Tree level!");
    return false;
  }
  std::memcpy(image, record, size_t(kFileSizes[level]));
  std::memset(record, 0, size_t(RamSizes_OnlineTree[level]));
  LoadResult_OnlineFile = swapped ? 2 : 1;
  InitProcs_Bytes(image, swapped ? 1 : 0);
  // Example: reading a method zeroes the function counter and adds one to the method counter.
  for (int32_t l = level + 1; l < Levels_OnlineBase; ++l) levels[l] = 0;
  ++levels[level];
  switch (level) {
    case 0: {
      int32_t version = 0;
      // The version is read before Root so that an unknown one can be refused before any field is
      // converted.
      ProcessInt32_Bytes(0, version);
      if (!AcceptVersion(version)) {
        LoadResult_OnlineFile = 3;
        AlertLine("User cancelled loading wrong version !");
        return false;
      }
      InitProcs_Bytes(image, swapped ? 1 : 0);
      Root(*AsRoot_OnlineBase(record), false);
      break;
    }
    case 1: Method(*AsMethod_OnlineBase(record), false); break;
    default: Function(*AsFunction_OnlineBase(record), false); break;
  }
  // The checksum is tested after the fields are converted, so on a mismatch the record is filled
  // but false is returned.
  const bool accepted = Checksum(level, false);
  if (!accepted) {
    AlertLine("Loading Analysis Tree: CRC error !");
    LoadResult_OnlineFile = 3;
  }
  return accepted;
}

// The image is cleared first so that gap bytes are zero when the checksum is taken.
// LoadResult_OnlineFile is left as it was, and false comes back only for a bad level.
bool RamToFile_OnlineFile(void* record, int32_t level, void*& out) {
  if (level < 0 || level >= Levels_OnlineBase) {
    AlertLine("Fatal error: Illegal OnlineTree.Tree level!");
    return false;
  }
  std::memset(image, 0, size_t(kFileSizes[level]));
  InitProcs_Bytes(image, 2);
  switch (level) {
    case 0: Root(*AsRoot_OnlineBase(record), true); break;
    case 1: Method(*AsMethod_OnlineBase(record), true); break;
    default: Function(*AsFunction_OnlineBase(record), true); break;
  }
  Checksum(level, true);
  out = image;
  return true;
}

// Does nothing for any record or level.
void RecordInit_OnlineFile(void* record, int32_t level) {
  (void)record;
  (void)level;
}
