/*
 * Replaces a trace's samples with those read from an Igor binary wave, and writes trace samples
 * out as a wave. Import reads the wave into a float vector sized to the trace's dataPoints, checks
 * it with StorableValues_TreeProcs, then replaces the samples with async dialog updates blocked.
 * Its messages go to an alert or the notebook by the interactive flag and the flag WaveMessage
 * sets. Export writes a ".part" file, syncs it and renames it over the chosen name. Both menu
 * entries pick their path through ChooseWave in the shared ImportFileName_19 and ExportFileName_20
 * buffers.
 */
#include "replay/TreeProcsIgor.h"

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIONames.h"
#include "datafile/FileIOStatus.h"
#include "dialog/DialogUt.h"
#include "export/IgorBinary.h"
#include "platform/FileSys.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "shell/Alert.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cstring>

namespace {

// WaveNameOf cuts the file's base name to this many characters before making it legal.
constexpr int32_t kMaxWaveName = 31;

TreeHandle& H() { return State_StimBase.handle; }
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// Example: "Error opening file: " followed by the IOFiles message for the code.
std::string WithFileWords(const char* text, int32_t code) {
  char words[80] = {};
  Message_IOFiles(static_cast<FileResultCode>(code), words);
  return std::string(text) + ": " + words;
}

void Tell(const std::string& text, bool interactive) {
  if (interactive) {
    OK_Alert(StrRef(text));
  } else {
    WriteAlertLine_TermIO(StrRef(text));
  }
}

// The reader's result as the user reads it; the format's own faults are
// alerts whoever asked.
std::string WaveMessage(int32_t code, bool& alwaysAlert) {
  alwaysAlert = false;
  // Codes that are not the wave reader's own are read as file results and described through
  // WithFileWords.
  switch (code) {
    case kBadVersion_IgorBinary: alwaysAlert = true; return "This IGOR-wave has an unknown format";
    case kBadType_IgorBinary: alwaysAlert = true; return "This IGOR-wave has an unknown data format";
    case kOtherType_IgorBinary: return "This IGOR-wave is not of type 4-byte real (float)";
    case kNoRoom_IgorBinary: alwaysAlert = true; return "Parameter error reading IGOR-wave";
    case kBadHeader_IgorBinary: return "This IGOR-wave is damaged: its header does not fit the file";
    default: return WithFileWords("Error reading wave", code);
  }
}

// Import asks for an existing file, export for one to save; the stored name changes only when the
// user confirms, so a cancel keeps the last one.
bool ChooseWave(char (&name)[256], const char* defaultName, bool existing) {
  CheckFilename_61(name, defaultName);
  char path[256] = {};
  Assign_Strings(path, name);
  if (!SelectFile_FileIO(path, "IGOR-wave", ".ibw", existing ? 1 : 0, false)) return false;
  Assign_Strings(name, path);
  return true;
}

// Unit fields are 8 bytes that may lack a terminator; strnlen stops at 8, so "mV" gives "mV" and a
// full field all 8 bytes.
std::string UnitText(const char (&unit)[8]) { return std::string(unit, strnlen(unit, sizeof unit)); }

// The file's name without its folder, made a legal wave name.
std::string WaveNameOf(std::string_view fileName) {
  // Example: "/data/cell 1.ibw" gives "cell 1.ibw" before shortening; a name with no slash is used
  // whole.
  const size_t slash = fileName.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  return LegalWaveName_IgorBinary(base.substr(0, kMaxWaveName));
}

int32_t SyncFile(const std::string& name) {
  int32_t fd = -1;
  int16_t code = Open_FileSys(name, kRead_FileSys, fd);
  if (code != kNoError_FileSys) return code;
  code = Sync_FileSys(fd);
  const int16_t closed = Close_FileSys(fd);
  // A sync failure is reported ahead of a close failure; a failed open returns at once.
  return code != kNoError_FileSys ? code : closed;
}

}  // namespace

bool ReadWaveTrace_TreeProcs(StrRef fileName, int32_t points, std::vector<float>& values, std::string& error,
                             bool& alwaysAlert) {
  alwaysAlert = false;
  // The vector is sized and zeroed before anything can fail, and a negative count gives an empty
  // one.
  values.assign(static_cast<size_t>(std::max(points, 0)), 0.0f);
  ByteFile file;
  if (!OpenIgorFile_IgorBinary(fileName, kRead_FileOpenMode, file)) {
    error = WithFileWords("Error opening file", GetError_IOFiles());
    return false;
  }
  int32_t read = 0;
  const int32_t code = ReadIgorData_IgorBinary(file, values.data(), WaveSampleType::Real32, points, read);
  Close_IOBytes(file);
  if (code != 0) {
    error = WaveMessage(code, alwaysAlert);
    return false;
  }
  // Reading stops at points samples, so a longer wave passes and a shorter one fails.
  if (read < points) {
    error = "Wave has fewer points than Trace";
    return false;
  }
  return true;
}

bool ImportTraceFromWave_TreeProcs(StrRef fileName, TreeNode trace, bool interactive) {
  if (trace == nullptr) return false;
  std::vector<float> values;
  std::string error;
  bool alwaysAlert = false;
  if (!ReadWaveTrace_TreeProcs(fileName, T(trace).dataPoints, values, error, alwaysAlert) ||
      !StorableValues_TreeProcs(trace, values, "point", error)) {
    Tell(error, interactive || alwaysAlert);
    return false;
  }
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  const bool ok =
      ReplaceTraceSamples_TreeProcs(trace, values.data(), static_cast<int32_t>(values.size()), interactive);
  RestoreAsyncUpdates_DialogUt(saved);
  return ok;
}

void GetFilenameAndImportWave_63(TreeNode trace) {
  if (ChooseWave(ImportFileName_19, "trace", true)) ImportTraceFromWave_TreeProcs(ImportFileName_19, trace, true);
}

bool WriteTraceToBinaryWave_67(StrRef fileName, TreeNode trace, const float* samples, int32_t count) {
  if (trace == nullptr || samples == nullptr || count <= 0) return false;
  const PulsedTrace& t = T(trace);
  const std::string name(fileName.view());
  const std::string part = name + ".part";
  int32_t code = kNoError_FileSys;
  if (!WriteWave_IgorBinary(samples, count, WaveSampleType::Real32, WaveSampleType::Real32, false, t.xInterval,
                            UnitText(t.xUnit), UnitText(t.yUnit), WaveNameOf(name), part, false)) {
    code = GetError_IOFiles();
    // A failed write with no recorded error still counts as kIOError_FileSys, so it is never taken
    // for success.
    if (code == kNoError_FileSys) code = kIOError_FileSys;
  }
  // Example: "cell.ibw" is first written as "cell.ibw.part" and synced before the rename makes it
  // "cell.ibw"; any failure removes the part file and alerts.
  if (code == kNoError_FileSys) code = SyncFile(part);
  if (code == kNoError_FileSys) code = Rename_FileSys(part, name);
  if (code == kNoError_FileSys) return true;
  Remove_FileSys(part);
  OK_Alert(StrRef(WithFileWords("Error writing file", code)));
  return false;
}

void ExportWave_TreeProcs() {
  if (!H().dataFile.open) {
    OK_Alert("No open data file!");
    return;
  }
  if (!TargetIsTrace_TreeProcs()) return;
  if (!ChooseWave(ExportFileName_20, "wave", false)) return;
  ExportTraceToFile_TreeProcs(3, ExportFileName_20);
}
