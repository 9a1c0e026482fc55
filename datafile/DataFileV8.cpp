/*
 * Writes the samples of a version-8 export into one byte file that stays open from Open_DataFileV8
 * to Close_DataFileV8. For each sweep, StoreSweepData_DataFileV8 picks the first trace, its leak
 * trace and, when allowed, the second trace through the export's hooks. It records the start
 * offset and which traces were stored in the version-8 sweep, then appends their samples one after
 * another through CopySamples. Calls come as open, one store per sweep, then close.
 */
#include "datafile/DataFileV8.h"

#include "datafile/Convert9to8.h"
#include "datafile/ExpTarvoV8.h"
#include "datafile/PulsedV8.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileRaw.h"
#include "tree/Pulsed.h"

#include <bit>

// The one output handle shared by open, every sweep's store and close.
ByteFile File_DataFileV8;

namespace {

// With withFileError TRUE the message both carries the file system's error text and is shown as an
// alert.
void Fail(const char* message, bool withFileError = false) {
  ErrorMessage_ExpTarvoV8(StrRef::FromC(message), withFileError, withFileError);
}

PulsedTrace& TraceOf(TreeNode node) { return *static_cast<PulsedTrace*>(node); }

// Copies the int16 samples of a trace to the write position. The copy
// routine relabels the byte order of the trace it copies; the records of the
// open data file must stay as they were, so that is undone.
bool CopySamples(TreeNode trace, int32_t& position) {
  PulsedTrace& t = TraceOf(trace);
  // Only data format 0 is accepted; any other format fails before anything is written.
  if (t.dataFormat != 0) {
    Fail("only int16 format can be converted");
    return false;
  }
  // These three fields are saved because the copy rewrites them, and restored right after it
  // whether or not it succeeded.
  const uint16_t kind = t.dataKind;
  const int32_t size = t.interleaveSize;
  const int32_t skip = t.interleaveSkip;
  // The byte-order argument is TRUE only on a big-endian host.
  const bool copied = CopyTrace_DataFile(trace, std::endian::native == std::endian::big, position,
                                         GetCurrFileHandle_DataFile(t), File_DataFileV8);
  t.dataKind = kind;
  t.interleaveSize = size;
  t.interleaveSkip = skip;
  if (!copied) Fail("error copying data");
  return copied;
}

}  // namespace

bool Open_DataFileV8(StrRef name) {
  if (!Open_IOBytes(name, nullptr, kWrite_FileOpenMode | kCreate_FileOpenMode, File_DataFileV8)) {
    Fail("error opening file", true);
    return false;
  }
  return true;
}

bool StoreSweepData_DataFileV8(TreeNode sweep, TreeNode sweepV8) {
  const Hooks_ExpTarvoV8& hooks = Hooks_ExpTarvoV8Now();
  TreeNode first = hooks.traceCountToTrace(sweep, Settings_Setup.ExpTrace1);
  if (first == nullptr) {
    Fail("could not get selected first trace");
    return false;
  }
  if ((TraceOf(first).dataKind & Leak_DataKind) != 0) {
    Fail("selected first trace is leak, aborting");
    return false;
  }
  TreeNode second = nullptr;
  if (SecondTrace_Convert9to8 && Settings_Setup.ExpTrace2 != 0) {
    second = hooks.traceCountToTrace(sweep, Settings_Setup.ExpTrace2);
    if (second != nullptr && (TraceOf(second).dataKind & Leak_DataKind) != 0) second = nullptr;
  }
  if (second != nullptr && TraceOf(second).dataPoints != TraceOf(first).dataPoints) {
    Fail("both traces must have the same nuber of data points");
    return false;
  }
  // The file's current end becomes this sweep's data offset, so sweeps follow each other in the
  // order they are stored.
  int32_t position = 0;
  if (!GetPosition_IOBytes(File_DataFileV8, position)) {
    Fail("file error");
    return false;
  }
  PulsedSweepV8& o = AsSweepV8(sweepV8);
  o.dataOffset = position;
  // One point count describes the whole sweep, which is why a second trace with another count is
  // refused above.
  o.oldDataPoints = TraceOf(first).dataPoints;
  if (!CopySamples(first, position)) return false;
  // The leak trace is looked up for the first trace only and goes between the first and second
  // trace's samples.
  TreeNode leak = hooks.leakTrace(sweep, first);
  o.leakStored = leak != nullptr;
  if (leak != nullptr && !CopySamples(leak, position)) return false;
  o.secondStored = second != nullptr;
  if (second != nullptr) {
    o.dataFactor2 = TraceOf(second).dataFactor;
    if (!CopySamples(second, position)) return false;
  }
  return true;
}

bool Close_DataFileV8() { return Close_IOBytes(File_DataFileV8); }
