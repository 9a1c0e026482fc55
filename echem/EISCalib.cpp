// The impedance calibration table, its file and the calibration protocol.
#include "echem/EISCalib.h"

#include "amplifier/Amplifier.h"
#include "base/EncodeNext.h"
#include "base/Load.h"
#include "base/Store.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/MethodProcs.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtEncode.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/ProtTree.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One name serves three things: the text buffer that collects records, the calibration protocol,
// and the owner tag of that protocol's outer REPEAT.
constexpr const char* kBuffer = "EIS_Calibrate";
// Longest record, in characters, that is loaded, read back from the buffer or written by
// Collect_EISCalib.
constexpr int32_t kMaxLine = 1024;

// Defaults for hooks the amplifier may not offer: they do nothing or report false.
void NoCorrection(double, double) {}
bool NotSpectroscopy() { return false; }
bool Off() { return false; }
void NoPhaseRange(bool) {}
void NoWindows() {}

// Positional: the order must follow the members of Hooks_EISCalib, since each entry fills the slot
// at its place.
const Hooks_EISCalib kDefaults{NoCorrection,
                               EIS_GetCurrentRanges_Amplifier,
                               NotSpectroscopy,
                               EIS_SetCurrentRange_Amplifier,
                               ModelCellResistance_Amplifier,
                               SetVoltageRange_Amplifier,
                               Off,
                               NoPhaseRange,
                               Off,
                               NoWindows};
Hooks_EISCalib hooks = kDefaults;

// A null `given` puts the default back, not the hook installed before. So a later install that
// leaves a member null resets it.
template <typename F>
void Pick(F& slot, F given, F fallback) {
  slot = given != nullptr ? given : fallback;
}

// Row layout: rows[i][0] holds the frequency, rows[i][1 + r] the phase for current range r, and
// rows[i][1 + kRanges_EISCalib + r] its attenuation.
Table_EISCalib table;
bool tableRead = false;  // a table read from a file is in memory
bool usable = false;     // it belongs to the amplifier in use
std::string readFrom;    // the file name (without its folder) it was read from
// The protocol MakeProtocol_EISCalib built. EndRun_EISCalib deletes a protocol only when it is
// this one.
TreeNode madeProtocol = nullptr;
// The lock-in's phase range before a calibration run switched it, until the
// run's end or a stop gives it back.
struct {
  bool defined = false;
  bool on = false;
} heldPhaseRange;

// Keeps what follows the last '/', or the whole path when there is none. For example, "cal/X.EIS"
// gives "X.EIS".
std::string Body(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ClearTable(Table_EISCalib& t) { std::memset(t.rows, 0, sizeof t.rows); }

// Width 10 with four decimals. For example, 25000 gives "2.5000E+04".
std::string Scientific(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%10.4E", x);
  return text;
}

using K = ProtocolEventKind;

// Creates a node under `protocol` and zeroes its record. It then sets the kind, a name taken from
// the kind's keyword, and the level. Returns nullptr when the node cannot be created.
ProtocolEventRecord* AddEvent(TreeNode protocol, K kind, int16_t level) {
  TreeNode node = Create_Tree(ProtocolTree_ProtBase, protocol);
  if (node == nullptr) return nullptr;
  ProtocolEventRecord* e = AsEvent_ProtTree(node);
  std::memset(e, 0, sizeof *e);
  e->kind = static_cast<uint8_t>(kind);
  std::snprintf(e->name, sizeof e->name, "%s", Keyword_ProtTree(e->kind));
  e->level = level;
  return e;
}

}  // namespace

// Each line i must start with counter i + 1 and a frequency, followed by one phase/attenuation
// pair per current range up to lastRange. Lines beyond kRows_EISCalib are ignored. For example,
// with two current ranges, each line carries four values after the frequency, and ranges 2 and up
// copy range 1.
bool ConvertText_EISCalib(TextBuffer text, int32_t currentRanges, Table_EISCalib& t, std::string& error) {
  ClearTable(t);
  const int32_t lines = RecordCount_BufferText(text);
  if (lines < 1) {
    error = "Error loading EIS Calibration table: no line.";
    return false;
  }
  const int32_t last = std::min(lines - 1, kRows_EISCalib - 1);
  // With no current ranges lastRange is negative: no pairs are read, the copy loop below does not
  // run, and the row keeps zeros after its frequency.
  const int32_t lastRange = std::min(currentRanges - 1, kRanges_EISCalib - 1);
  char line[kMaxLine + 1];
  for (int32_t i = 0; i <= last; ++i) {
    // Cleared so that a record shorter than the previous one ends where it should.
    std::memset(line, 0, sizeof line);
    Get_BufferText(text, i + 1, StrVar(line, kMaxLine));
    const StrRef l = StrRef::FromC(line);
    int32_t pos = 0;
    int32_t counter = 0;
    double* row = t.rows[i];
    if (!Integer_EncodeNext(l, pos, counter)) {
      error = "Error loading EIS Calibration table: counter encode error.";
    } else if (counter != i + 1) {
      error = "Error loading EIS Calibration tabel: counter mismatch.";
    } else if (!Engineering_EncodeNext(l, pos, row[0])) {
      error = "Error loading EIS Calibration table: frequency mismatch.";
    }
    // Runs only while no error is set, so a bad counter or frequency skips the pairs entirely.
    for (int32_t j = 0; error.empty() && j <= lastRange; ++j) {
      if (!Engineering_EncodeNext(l, pos, row[1 + j])) {
        error = "Error loading EIS Calibration table: phase encode error.";
      } else if (!Engineering_EncodeNext(l, pos, row[1 + kRanges_EISCalib + j])) {
        error = "Error loading EIS Calibration table: attenuation mismatch.";
      }
    }
    if (!error.empty()) {
      // A table that stopped part-way would correct with zeros: none is used.
      ClearTable(t);
      return false;
    }
    // Ranges the amplifier lacks repeat the last range that was read. Starting at 1 at the lowest
    // keeps range 0 from being copied onto itself.
    for (int32_t j = std::max(lastRange + 1, 1); j < kRanges_EISCalib && lastRange >= 0; ++j) {
      row[1 + j] = row[1 + lastRange];
      row[1 + kRanges_EISCalib + j] = row[1 + kRanges_EISCalib + lastRange];
    }
  }
  // Rows past the last line repeat it, so a lookup that runs to the table's end gets the lowest
  // frequency that was read.
  for (int32_t i = last + 1; i < kRows_EISCalib; ++i) std::memcpy(t.rows[i], t.rows[last], sizeof t.rows[i]);
  return true;
}

// Rows are walked while their frequency lies more than 0.1 % above the one asked for. For example,
// with rows at 25000, 20000 and 15000, a request for 18000 (limit 18018) stops at the row for
// 15000.
void Lookup_EISCalib(const Table_EISCalib& t, double frequency, int32_t range, double& phase, double& attenuation) {
  range = std::clamp(range, 0, kRanges_EISCalib - 1);
  int32_t row = 0;
  while (row < kRows_EISCalib - 1 && t.rows[row][0] > 1.001 * frequency) ++row;
  phase = t.rows[row][1 + range];
  attenuation = t.rows[row][1 + kRanges_EISCalib + range];
}

// The counter is right-aligned in three places, for example 7 gives "  7". The trailing space lets
// pairs be appended directly.
std::string RecordStart_EISCalib(int32_t number, double frequency) {
  char counter[16];
  std::snprintf(counter, sizeof counter, "%3d", static_cast<int>(number));
  return std::string(counter) + " " + Scientific(frequency) + " ";
}

std::string RecordPair_EISCalib(double phase, double attenuation) {
  return Scientific(phase) + " " + Scientific(attenuation) + " ";
}

void InstallHooks_EISCalib(const Hooks_EISCalib& h) {
  Pick(hooks.manualCorrection, h.manualCorrection, kDefaults.manualCorrection);
  Pick(hooks.currentRanges, h.currentRanges, kDefaults.currentRanges);
  Pick(hooks.basicSpectroscopy, h.basicSpectroscopy, kDefaults.basicSpectroscopy);
  Pick(hooks.setCurrentRange, h.setCurrentRange, kDefaults.setCurrentRange);
  Pick(hooks.modelCellResistance, h.modelCellResistance, kDefaults.modelCellResistance);
  Pick(hooks.setVoltageRange, h.setVoltageRange, kDefaults.setVoltageRange);
  Pick(hooks.phaseRange180, h.phaseRange180, kDefaults.phaseRange180);
  Pick(hooks.setPhaseRange180, h.setPhaseRange180, kDefaults.setPhaseRange180);
  Pick(hooks.debugPane, h.debugPane, kDefaults.debugPane);
  Pick(hooks.showWindows, h.showWindows, kDefaults.showWindows);
}

const Hooks_EISCalib& Hooks_EISCalib_Installed() { return hooks; }

// Resets the table, its flags, the remembered protocol and the held phase range. The installed
// hooks stay as they are.
void InitModule_EISCalib() {
  ClearTable(table);
  tableRead = usable = false;
  readFrom.clear();
  madeProtocol = nullptr;
  heldPhaseRange.defined = false;
}

// CommonPath is read only up to its array size, so it needs no terminator. The file name is the
// amplifier's name and serial number plus ".EIS".
std::string FileName_EISCalib(TreeNode series) {
  char name[64] = {};
  NameAndSerialNumber_Amplifier(series, StrVar(name, sizeof name - 1));
  return std::string(Settings_Setup.CommonPath, strnlen(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath)) +
         name + ".EIS";
}

// usable is cleared first, so any return before success leaves Correction_EISCalib refusing. A
// file whose name without folder matches the table already read is not read again.
void Load_EISCalib(TreeNode series) {
  usable = false;
  if (EIS_GetCurrentRangeIndex_Amplifier(series) < 0) return;
  const std::string path = FileName_EISCalib(series);
  if (tableRead && readFrom == Body(path)) {
    usable = true;
    return;
  }
  TextBuffer text = Create_Buffer(StrRef::FromC(kBuffer), BufferOrganization::Text);
  if (text == nullptr) {
    OK_Alert(StrRef::FromC("Impedance Spectroscopy: EIS_Calibration buffer failed to be created."));
    return;
  }
  // A nonzero result is a failure. tableRead and readFrom then keep their earlier values, but
  // usable stays false.
  if (Text_Load(StrRef(path), nullptr, text, kMaxLine, false) != 0) {
    WriteAlertLine_TermIO(StrRef("Error loading EIS Calibration file: \"" + path + "\"."));
    IOError_Alert(StrRef::FromC("Error loading EIS Calibration file"));
  } else {
    std::string error;
    tableRead = ConvertText_EISCalib(text, hooks.currentRanges(), table, error);
    if (tableRead) {
      readFrom = Body(path);
      usable = true;
    } else {
      readFrom.clear();
      OK_Alert(StrRef(error));
    }
  }
  // Reached on both load outcomes, so the buffer never outlives this call.
  Delete_Buffer(text);
}

// Applies nothing unless the payload asks for the table and a usable table covers the range.
void Correct_EISCalib(const EisPayload& eis, double frequency, int32_t range) {
  double phase = 0.0, attenuation = 0.0;
  if (eis.EisUseTable != 0 && Correction_EISCalib(frequency, range, phase, attenuation))
    hooks.manualCorrection(phase, attenuation);
}

bool Usable_EISCalib() { return usable; }

// The series must come from the "EIS" method with a positive method index. Its stored method text
// is decoded into a local event, not into the protocol. Only when that event is EIS with the table
// on is the series' calibration file loaded and looked up.
bool SeriesCorrection_EISCalib(TreeNode series, double frequency, double& phase, double& attenuation) {
  if (series == nullptr) return false;
  const PulsedSeries& s = *static_cast<const PulsedSeries*>(series);
  if (strncmp(s.methodName, "EIS", sizeof s.methodName) != 0 || s.methodIndex <= 0) return false;
  char text[kMaxBlock_MethodProcs + 1] = {};
  char error[256] = {};
  int32_t length = 0;
  if (!GetMethod_MethodProcs(static_cast<const MethodStore*>(State_StimBase.handle.methodStore), s.methodIndex,
                             text, sizeof text - 1, length, StrVar(error, sizeof error - 1))) {
    return false;
  }
  ProtocolEventRecord event{};
  OpenBlocks_ProtEncode blocks;
  if (!EncodeEvent_ProtEncode(ProtocolTree_ProtBase, Protocol_ProtBase, &event, 0, 0, 0, false, blocks,
                              StrRef::FromC(text)) ||
      event.kind != static_cast<uint8_t>(ProtocolEventKind::EIS)) {
    return false;
  }
  if (As_ProtPayload<EisPayload>(event).EisUseTable == 0) return false;
  Load_EISCalib(series);
  return Correction_EISCalib(frequency, EIS_GetCurrentRangeIndex_Amplifier(series), phase, attenuation);
}

// Looks up the table only for a non-negative range and a table that belongs to the amplifier in
// use.
bool Correction_EISCalib(double frequency, int32_t range, double& phase, double& attenuation) {
  if (range < 0 || !usable) return false;
  Lookup_EISCalib(table, frequency, range, phase, attenuation);
  return true;
}

// Replaces any protocol of this name, switching away from it first if it is current. It builds
// REPEAT, nested REPEAT, EIS, END REPEAT, END REPEAT at levels 0, 1, 2, 1, 0. If any event fails,
// the whole protocol is deleted.
bool MakeProtocol_EISCalib(TreeNode& protocol) {
  protocol = nullptr;
  if (ProtocolTree_ProtBase == nullptr || ProtocolRoot_ProtBase == nullptr) return false;
  TreeNode old = nullptr;
  if (FindProtocolByName_ProtProcs(StrRef::FromC(kBuffer), old, 0) && old != nullptr) {
    if (old == Protocol_ProtBase) SwitchProtocol_ProtProcs(nullptr);
    Delete_Tree(ProtocolTree_ProtBase, old);
  }
  TreeNode made = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  if (made == nullptr) {
    OK_Alert(StrRef::FromC("Protocol \"EIS_Calibrate\" could not be created."));
    return false;
  }
  std::snprintf(AsProtocol_ProtTree(made)->name, sizeof AsProtocol_ProtTree(made)->name, "%s", kBuffer);
  ProtocolEventRecord* outer = AddEvent(made, K::Repeat, 0);
  ProtocolEventRecord* owned = outer != nullptr ? AddEvent(made, K::Repeat, 1) : nullptr;
  ProtocolEventRecord* eis = owned != nullptr ? AddEvent(made, K::EIS, 2) : nullptr;
  if (eis == nullptr || AddEvent(made, K::EndRepeat, 1) == nullptr || AddEvent(made, K::EndRepeat, 0) == nullptr) {
    Delete_Tree(ProtocolTree_ProtBase, made);
    OK_Alert(StrRef::FromC("Protocol event \"EIS\" could not be created."));
    return false;
  }
  RepeatPayload& r = As_ProtPayload<RepeatPayload>(*outer);
  std::snprintf(r.RepOwner, sizeof r.RepOwner, "%s", kBuffer);
  // The outer REPEAT makes one pass per current range, and at least one pass. `spare` keeps the
  // phase-range setting in effect when the protocol was built.
  r.RepCount = std::max(hooks.currentRanges(), 1);
  r.RepMode = 0;
  r.spare = hooks.phaseRange180() ? 1 : 0;
  // The inner REPEAT is owned by "EIS" and runs once per outer pass. Both payloads share one type,
  // so the outer owner's size applies.
  std::snprintf(As_ProtPayload<RepeatPayload>(*owned).RepOwner, sizeof r.RepOwner, "EIS");
  As_ProtPayload<RepeatPayload>(*owned).RepCount = 1;
  EisPayload& p = As_ProtPayload<EisPayload>(*eis);
  p.EisStartFreq = 25000.0;
  p.EisEndFreq = 1.0;
  p.EisSine = 0.01;
  p.EisFreqPerDecade = 100;
  p.EisCycles = 3;
  p.EisSkip = 1;
  p.EisTheoStim = ProgramKind_StimBase == 2 ? 0 : 1;
  p.EisAutoRange = 0;
  p.EisCalibrate = 1;
  p.EisUseTable = 1;
  // Remembered so that EndRun_EISCalib deletes only this protocol.
  madeProtocol = made;
  protocol = made;
  return true;
}

// Stores the collected records, if there are any, to the amplifier's file. Returns false only when
// storing fails; the buffer then stays until the next run's first range clears it.
bool EndRun_EISCalib(TreeNode protocol, bool keepProtocol) {
  bool stored = true;
  TextBuffer text = Lookup_Buffer(StrRef::FromC(kBuffer));
  if (text != nullptr && RecordCount_BufferText(text) >= 1) {
    const std::string path = FileName_EISCalib(nullptr);
    if (Text_Store(text, StrRef(path), nullptr) != 0) {
      WriteAlertLine_TermIO(StrRef("Error storing EIS Calibration file: \"" + path + "\"."));
      IOError_Alert(StrRef::FromC("Error storing EIS Calibration file"));
      stored = false;
    } else {
      WriteLine_TermIO(StrRef("EIS Calibration file stored: \"" + path + "\"."));
      std::string error;
      // Its result is not checked: the table it fills is not marked usable.
      ConvertText_EISCalib(text, hooks.currentRanges(), table, error);
      // The file is read again before the table is used.
      tableRead = usable = false;
      readFrom.clear();
      Delete_Buffer(text);
    }
  }
  // A kept protocol, or one not made here, stays in the tree.
  if (!keepProtocol && protocol != nullptr && protocol == madeProtocol) {
    if (protocol == Protocol_ProtBase) SwitchProtocol_ProtProcs(nullptr);
    Delete_Tree(ProtocolTree_ProtBase, protocol);
    madeProtocol = nullptr;
  }
  return stored;
}

// Called at the first range of a run. It resets the outer REPEAT to the current range count and
// holds the phase range for Stop_EISCalib. It then prepares one empty record per frequency, for
// Collect_EISCalib to fill.
bool FirstRange_EISCalib(RepeatPayload& outer, int32_t frequencies) {
  outer.RepCount = hooks.currentRanges();
  outer.RepMode = 0;
  outer.spare = hooks.phaseRange180() ? 1 : 0;
  heldPhaseRange.defined = true;
  heldPhaseRange.on = outer.spare != 0;
  // Records left by a run whose file could not be stored give way to the
  // new run's.
  TextBuffer text = Lookup_Buffer(StrRef::FromC(kBuffer));
  if (text != nullptr) {
    Remove_BufferText(text, 1, RecordCount_BufferText(text));
  } else {
    text = Create_Buffer(StrRef::FromC(kBuffer), BufferOrganization::Text);
  }
  if (text == nullptr) {
    OK_Alert(StrRef::FromC("Impedance Spectroscopy: EIS_Calibration buffer failed to be created."));
    return false;
  }
  if (!Insert_BufferText(text, 1, frequencies)) {
    OK_Alert(StrRef::FromC("Impedance Spectroscopy: EIS_Calibration buffer failed to be initialized."));
    return false;
  }
  return true;
}

// k is a 1-based record within the buffer. The first range starts the record with its counter and
// frequency. Each call appends one pair whose attenuation is the admittance times the model cell
// resistance, so after N ranges a line has the N pairs ConvertText_EISCalib reads.
bool Collect_EISCalib(int32_t k, double frequency, double phase, double admittance) {
  TextBuffer text = Lookup_Buffer(StrRef::FromC(kBuffer));
  if (text == nullptr || k < 1 || k > RecordCount_BufferText(text)) return false;
  char record[kMaxLine + 1] = {};
  Get_BufferText(text, k, StrVar(record, kMaxLine));
  std::string line = record[0] == '\0' ? RecordStart_EISCalib(k, frequency) : std::string(record);
  line += RecordPair_EISCalib(phase, admittance * hooks.modelCellResistance());
  if (line.size() > static_cast<std::size_t>(kMaxLine) || !Replace_BufferText(text, k, StrRef(line))) {
    WriteAlertLine_TermIO(StrRef::FromC("Impedance Spectroscopy: error storing calibration values"));
    return false;
  }
  return true;
}

// Acts only on a REPEAT owned by "EIS_Calibrate". The protocol is kept when the debug-pane hook
// reports true.
void EndRepeat_EISCalib(const ProtocolEventRecord* repeat) {
  if (repeat == nullptr || repeat->kind != static_cast<uint8_t>(K::Repeat)) return;
  const RepeatPayload& r = As_ProtPayload<RepeatPayload>(*repeat);
  if (strncmp(r.RepOwner, kBuffer, sizeof r.RepOwner) != 0) return;
  // The REPEAT goes with its protocol: what it kept is read first.
  const bool phaseRange180 = r.spare != 0;
  EndRun_EISCalib(Protocol_ProtBase, hooks.debugPane());
  // Cleared before the phase range is set, so a later Stop_EISCalib does not set it a second time.
  heldPhaseRange.defined = false;
  hooks.setPhaseRange180(phaseRange180);
}

// Gives the phase range back only while a run holds it, and only once.
void Stop_EISCalib() {
  if (!heldPhaseRange.defined) return;
  heldPhaseRange.defined = false;
  hooks.setPhaseRange180(heldPhaseRange.on);
}

// Refuses while a protocol runs or a series is acquired, and for an amplifier without current
// ranges. A protocol that fails to start stays in the tree as the made protocol.
void Calibrate_EISCalib() {
  if (State_StimBase.protocolRunning) {
    WriteAlertLine_TermIO(StrRef::FromC("Cannot start a Calibration while executing a protocol!"));
    return;
  }
  if (State_StimBase.acquiring) {
    WriteAlertLine_TermIO(StrRef::FromC("Cannot start a Calibration while acquiring a series!"));
    return;
  }
  // Every pass would stop at its range selection: the user hears it now,
  // before a protocol is made.
  if (hooks.currentRanges() < 1) {
    WriteAlertLine_TermIO(StrRef::FromC("Impedance Spectroscopy: this amplifier does not support EIS_Calibration."));
    return;
  }
  TreeNode made = nullptr;
  if (!MakeProtocol_EISCalib(made)) return;
  hooks.setVoltageRange(0.2);
  hooks.showWindows();
  if (!ExecuteChain_ProtRun(StrRef::FromC(kBuffer), false, nullptr))
    OK_Alert(StrRef::FromC("Protocol \"EIS_Calibration\" failed to start."));
}
