/*
 * Rewrites the sample area of the open data file: it swaps traces to one byte order in place,
 * rebuilds a packed host-order copy, and compresses single traces. IsSequential_DataFile walks the
 * stored traces to find out whether they lie back to back, whether any is interleaved or differs
 * in byte order, and how far a packed copy would reach. ConvertTraces_49 uses that result either
 * to swap in place or, after asking, to rebuild. A rebuild copies the traces into a ".da0" file,
 * swaps file names through ".old", reopens the result and only then points the traces at their new
 * places. The installed tree-store hooks keep, store, restore or drop the tree files around that.
 * Everything works on the single handle in State_StimBase and its shared scratch vector.
 */
#include "tree/DataFileRaw.h"

#include "base/Bytes.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/SysClock.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"
#include "tree/VectorUt.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The margin of free disk space beyond the packed size that a rebuild needs. It is also the
// smallest hole that makes compaction worth it.
constexpr int32_t kSlack = 10485760;  // 10 MB
// Mode for the packed copy: read and write, created if absent, emptied if present.
constexpr FileOpenMode kCopyMode = kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode |
                                   kTruncate_FileOpenMode;  // 27
// Mode for reopening the renamed copy as the data file.
constexpr FileOpenMode kReopenMode = kRead_FileOpenMode | kWrite_FileOpenMode | kAppend_FileOpenMode |
                                     kShared_FileOpenMode;  // 39

PulsedTrace* T(TreeNode node) { return static_cast<PulsedTrace*>(node); }

// Bit 0 of dataKind set means the samples are stored little-endian. CopyTrace_DataFile and
// CompressTrace_DataFile rewrite this bit whenever they store samples.
bool IsLittle(const PulsedTrace& t) { return (t.dataKind & 1u) != 0; }

enum class SeriesRule { Stop, Skip };

// Visits the traces of the pulsed tree: series (and, with skipSweeps, sweeps)
// not marked stored end or skip as the walk asks; only stored traces that do
// not live in the temporary file are handed out. FALSE when visit said so.
template <typename Visit>
bool Walk(TreeHandle& handle, SeriesRule seriesRule, bool skipSweeps, Visit visit) {
  // With Stop, the rest of a group's series are dropped at its first unstored series; with Skip,
  // that series is passed over and the walk goes on. first is TRUE only for the first trace handed
  // out in each sweep.
  const TreeNode root = handle.pulsedRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    const TreeNode group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      const TreeNode series = Get_Tree(group, s);
      if (!GetStore_Tree(series)) {
        if (seriesRule == SeriesRule::Stop) break;
        continue;
      }
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        const TreeNode sweep = Get_Tree(series, w);
        if (skipSweeps && !GetStore_Tree(sweep)) continue;
        bool first = true;
        for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
          const TreeNode trace = Get_Tree(sweep, k);
          // Traces in the temporary file are skipped, since their samples are not in the data
          // file.
          if (!GetStore_Tree(trace) || T(trace)->inTempFile) continue;
          if (!visit(trace, first)) return false;
          first = false;
        }
      }
    }
  }
  return true;
}

void SwapToOrder(void* bytes, int32_t count, int32_t b, bool toBigEndian) {
  // Treats the bytes as host order and swaps them only when the target order differs from the
  // host's. count is in bytes. Example: 8 bytes of 2-byte points on a little-endian host bound for
  // big-endian swap 4 elements.
  if (toBigEndian == IsLittleEndian()) SwapArray_Bytes(b, bytes, bytes, count / b);
}

// Where a trace's samples lie and in which order.
struct TracePlace {
  PulsedTrace* trace;
  int32_t dataOffset;
  uint16_t dataKind;
  int32_t interleaveSize;
  int32_t interleaveSkip;
};

TracePlace PlaceOf(PulsedTrace& t) { return {&t, t.dataOffset, t.dataKind, t.interleaveSize, t.interleaveSkip}; }

// The places of the moved traces in the data file and in its packed copy. The
// traces keep describing the data file until the copy has replaced it, and go
// back to it when a later step fails, so that no trace ever names the samples
// of another.
struct MovedPlaces {
  std::vector<TracePlace> old, copy;
  // The write positions that go with each list: the handle's position before the move, and the end
  // of the copy's samples.
  int32_t oldWritePosition = 0;
  int32_t copyWritePosition = 0;
};

void PutPlace(const TracePlace& p) {
  p.trace->dataOffset = p.dataOffset;
  p.trace->dataKind = p.dataKind;
  p.trace->interleaveSize = p.interleaveSize;
  p.trace->interleaveSkip = p.interleaveSkip;
}

// Restores a whole list together with the handle's write position, so the traces and the position
// describe the same file.
void PutPlaces(const std::vector<TracePlace>& places, int32_t writePosition) {
  for (const TracePlace& p : places) PutPlace(p);
  State_StimBase.handle.writePosition = writePosition;
}

// Records each trace's old place and the place it got in the copy, for CreateCopy and
// RestoreOldImage to apply later.
bool MoveTraces_46(ByteFile& target, bool toBigEndian, MovedPlaces& places) {
  TreeHandle& h = State_StimBase.handle;
  places = MovedPlaces{};
  places.oldWritePosition = h.writePosition;
  places.copyWritePosition = h.writePosition;
  // With no data file open, both lists stay empty and both write positions equal the current one.
  if (!h.dataFile.open) return true;
  // The target already holds its fresh DAT1 header, so its samples start at 256.
  int32_t position = StartPosition_DataFile(target);
  // CopyTrace_DataFile rewrites the trace's order and interleave fields. They are read back into
  // after and the old values are put back at once. dataOffset, which the copy leaves alone,
  // becomes the copy position where the trace began.
  const bool moved = Walk(h, SeriesRule::Skip, true, [&](TreeNode trace, bool) {
    PulsedTrace& t = *T(trace);
    const TracePlace before = PlaceOf(t);
    const int32_t begin = position;
    const bool copied = CopyTrace_DataFile(trace, toBigEndian, position, h.dataFile, target);
    TracePlace after = PlaceOf(t);
    after.dataOffset = begin;
    PutPlace(before);
    if (!copied) return false;
    places.old.push_back(before);
    places.copy.push_back(after);
    return true;
  });
  // The copy must be on disk before it takes the data file's name.
  const bool ok = moved && Sync_IOBytes(target);
  // After a failed copy or sync the data set is closed; the traces copied so far were already put
  // back to describe the data file.
  if (!ok) {
    Hooks_DataFileNow().closeFiles();
    OkAlert_TreeHooks("Compacting Data File failed.");
    return false;
  }
  places.copyWritePosition = position;
  return true;
}

bool ByteSwapTraces_45(bool toBigEndian) {
  TreeHandle& h = State_StimBase.handle;
  const bool ok = Walk(h, SeriesRule::Stop, false, [&](TreeNode trace, bool) {
    // Each trace is rewritten where it lies, with source and target the same file. Traces already
    // in the wanted order are passed over by CopyTrace_DataFile's first check.
    int32_t position = T(trace)->dataOffset;
    return CopyTrace_DataFile(trace, toBigEndian, position, h.dataFile, h.dataFile);
  });
  if (!ok) {
    Hooks_DataFileNow().closeFiles();
    OkAlert_TreeHooks("Make Native failed.");
  }
  return ok;
}

// Besides the alert, every file of the data set is closed, since the data file itself may already
// be closed or renamed at this point.
bool Fail(const char* text) {
  IOErrorAlert_DataFile(StrRef::FromC(text));
  Hooks_DataFileNow().closeFiles();
  return false;
}

// Defaults for the tree-store hooks: every step succeeds and nothing is stored or restored.
bool Kept() { return true; }
bool Stored() { return true; }
void NoFiles() {}
constexpr TreeStore_DataFileRaw kNoTreeStore = {Kept, Stored, NoFiles, NoFiles};
TreeStore_DataFileRaw treeStore = kNoTreeStore;

bool CreateCopy(StrVar oldName, MovedPlaces& places);

// The rebuilt file's trees could not be stored: the old image with the tree
// files that describe it becomes the data set again, and the traces describe
// it before anything else may look at them.
void RestoreOldImage(StrRef oldName, const MovedPlaces& places) {
  TreeHandle& h = State_StimBase.handle;
  // The traces are pointed back at the old image first. Then the rebuilt file is closed and
  // deleted so that the ".old" file can take the ".dat" name again.
  PutPlaces(places.old, places.oldWritePosition);
  Hooks_DataFileNow().closeFiles();
  if (h.dataFile.open) Close_DataFile();
  treeStore.restore();
  char datName[256] = {};
  Assign_Strings(datName, oldName);
  StripExtension_IOBase(datName);
  Concat_Strings(datName, ".dat");
  Delete_IOFiles(datName);
  if (!Rename_IOFiles(oldName, datName)) IOErrorAlert_DataFile("Old data file not restored");
}

// The old image goes only once the trees that describe the rebuilt file are
// stored: until then it is, with the tree files stored for it, the data set.
bool Rebuild_47() {
  // keep must succeed before anything is copied. drop follows a failed copy or a successful store;
  // restore follows only a failed store.
  if (!treeStore.keep()) return false;
  char oldName[256] = {};
  MovedPlaces places;
  if (!CreateCopy(oldName, places)) {
    treeStore.drop();
    return false;
  }
  if (!treeStore.store()) {
    RestoreOldImage(oldName, places);
    return false;
  }
  treeStore.drop();
  // An ".old" file that cannot be deleted is at least cut to zero length.
  if (!Delete_IOFiles(oldName)) {
    IOErrorAlert_DataFile("Old data file not deleted");
    SetZeroLength_DataFile(oldName);
  }
  return true;
}

bool ConvertTraces_49(bool toBigEndian, bool rebuildOnly) {
  TreeHandle& h = State_StimBase.handle;
  const DataFileKind kind = h.dataFileKind;
  const bool headed = kind == DataFileKind::Dat1 || kind == DataFileKind::Dat2;
  // The analysis runs for old formats too: its packed end bounds the space a
  // rebuild needs.
  const Sequence_DataFile q = IsSequential_DataFile(h);
  // Only a headed, sequential file without interleaved traces can be converted in place.
  if (headed && q.sequential && !q.interleaved) {
    const bool hostBig = !IsLittleEndian();
    // Nothing is done when all traces share one order and either only a rebuild was asked or that
    // order already matches the target. Example on a little-endian host: native traces with
    // big-endian asked still need a swap, while uniformly non-native traces are already
    // big-endian.
    const bool nothingToDo =
        q.uniform && (rebuildOnly || (q.native && toBigEndian == hostBig) || (!q.native && toBigEndian != hostBig));
    if (nothingToDo) {
      WriteLine_TreeHooks(StrRef::FromC(rebuildOnly   ? "  ## This data file does not need to be rebuild. ## "
                          : toBigEndian ? "  ## This data file is already in PPC format. ## "
                                        : "  ## This data file is already in Intel format. ## "));
      return true;
    }
    // A rebuild request on a file that can be swapped in place only swaps it to the host's order.
    const bool target = rebuildOnly ? hostBig : toBigEndian;
    if (!ByteSwapTraces_45(target)) return false;
    WriteLine_TreeHooks(StrRef::FromC(rebuildOnly   ? "  ## This data file has successfully been made native. ## "
                        : toBigEndian ? "  ## This data file was successfully converted to PPC format. ## "
                                      : "  ## This data file was successfully converted to Intel format. ## "));
    return true;
  }
  // text is the question for the dialog and names the reason: no header, not sequential, or
  // interleaved.
  char text[80] = "This data file ";
  Concat_Strings(text, StrRef::FromC(!headed         ? "has an old format:"
                                     : !q.sequential ? "is not sequential anymore:"
                                                     : "is interleaved:"));
  WriteLine_TreeHooks(StrRef::FromC(headed && q.sequential ? "  ## This data file is interleaved:            ## "
                                                           : "  ## This data file is not sequential anymore: ## "));
  Ui_TreeHooks().beep();
  char folder[256] = {};
  ExtractPath_IOBase(h.dataFileName, folder);
  double free = 0.0;
  // When the free space can be read and is below the packed end plus 10 MB, the rebuild is refused
  // but TRUE is returned, as for No Change. Example: a packedEnd of 50 MB needs 60 MB free.
  if (FreeSpace_IOFiles(free, folder) && free < static_cast<double>(q.packedEnd) + kSlack) {
    WriteLine_TreeHooks("  ## Insufficient disk space to rebuild file.  ## ");
    OkAlert_TreeHooks("There is not enough disk space to rebuild this data file!");
    return true;
  }
  // The first button, No Change, leaves the file alone and counts as success.
  if (!Hooks_DataFileNow().choice(StrRef(text), StrRef("No Change"), StrRef("Rebuild"))) return true;
  WriteLine_TreeHooks("  ## The file is going to be rebuild...        ## ");
  const bool ok = Rebuild_47();
  WriteLine_TreeHooks(StrRef::FromC(ok ? "  ## Rebuild was successful.                   ## "
                                       : "  ## Rebuild failed!                           ## "));
  return ok;
}

}  // namespace

// Each missing step falls back to its do-nothing default, so treeStore never holds a null
// function.
void InstallTreeStore_DataFileRaw(const TreeStore_DataFileRaw& store) {
  treeStore.keep = store.keep != nullptr ? store.keep : kNoTreeStore.keep;
  treeStore.store = store.store != nullptr ? store.store : kNoTreeStore.store;
  treeStore.restore = store.restore != nullptr ? store.restore : kNoTreeStore.restore;
  treeStore.drop = store.drop != nullptr ? store.drop : kNoTreeStore.drop;
}

Sequence_DataFile IsSequential_DataFile(TreeHandle& handle) {
  // A closed file returns q just as it was constructed.
  Sequence_DataFile q;
  if (!handle.dataFile.open) return q;
  const int32_t start = StartPosition_DataFile(handle.dataFile);
  // position tracks where the next trace must start if the traces lie back to back. packed is its
  // furthest value, and dataEnd the furthest plain end of any trace. Example: with start 256, a
  // 100-point two-byte trace at 256 moves position to 456, so the next trace must sit at 456 to
  // stay sequential.
  int64_t position = start;
  int64_t packed = start;
  int64_t dataEnd = start;
  bool haveOrder = false;
  bool firstLittle = false;
  Walk(handle, SeriesRule::Stop, false, [&](TreeNode node, bool firstInSweep) {
    const PulsedTrace& t = *T(node);
    // Empty traces neither move the position nor affect byte order or nativeness.
    if (t.dataPoints <= 0) return true;
    const int64_t bytes = static_cast<int64_t>(t.dataPoints) * BytesPerPoint_DataFile(t.dataFormat);
    if (IsInterleaved_DataFile(t)) {
      q.interleaved = true;
      // For interleaved traces only the first one of a sweep is checked, and only for lying before
      // position. position then jumps to the end of the trace's last block.
      if (firstInSweep && t.dataOffset < position) q.sequential = false;
      position = TraceEnd_DataFile(t);
    } else {
      if (t.dataOffset != position) q.sequential = false;
      position += bytes;
    }
    packed = std::max(packed, position);
    // dataEnd uses offset plus sample bytes, even for interleaved traces.
    dataEnd = std::max(dataEnd, t.dataOffset + bytes);
    if (SwapTrace_DataFile(t)) q.native = false;
    // uniform turns FALSE once any trace's byte-order bit differs from that of the first non-empty
    // trace.
    if (!haveOrder) {
      haveOrder = true;
      firstLittle = IsLittle(t);
    } else if (IsLittle(t) != firstLittle) {
      q.uniform = false;
    }
    return true;
  });
  // Both ends are clamped to the format's 32-bit limit.
  q.dataEnd = static_cast<int32_t>(std::min<int64_t>(dataEnd, kMaxFileBytes_DataFile));
  q.packedEnd = static_cast<int32_t>(std::min<int64_t>(packed, kMaxFileBytes_DataFile));
  return q;
}

bool CopyTrace_DataFile(TreeNode trace, bool toBigEndian, int32_t& writePosition, ByteFile& source,
                        ByteFile& target) {
  if (trace == nullptr) return false;
  CursorGuard_TreeHooks cursor;
  Ui_TreeHooks().showWait();
  PulsedTrace& t = *T(trace);
  const int32_t b = BytesPerPoint_DataFile(t.dataFormat);
  const int32_t points = t.dataPoints;
  const int64_t bytes = static_cast<int64_t>(points) * b;
  // The same file is recognised either as the same object or by its ref, so rewriting the data
  // file in place takes the paths below.
  const bool sameFile = &source == &target || source.ref == target.ref;
  const bool inTargetOrder = IsLittle(t) != toBigEndian;
  // A trace that is already at the write position, in the target order and contiguous needs no
  // bytes moved; the position just passes over it.
  if (sameFile && t.dataOffset == writePosition && inTargetOrder && !IsInterleaved_DataFile(t)) {
    writePosition += static_cast<int32_t>(bytes);
    return true;
  }
  // Within one file, an interleaved trace at the write position is refused, because writing its
  // samples contiguously there could overwrite blocks of it not yet read.
  if (sameFile && t.dataOffset == writePosition && IsInterleaved_DataFile(t)) {
    OkAlert_TreeHooks("Copy trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  // The trace moves in pieces as large as the scratch vector holds, in whole points. Example:
  // 65536 scratch bytes and 8-byte points give pieces of 8192 points.
  const int32_t pieceLimit = State_StimBase.scratchBytes / b;
  if (State_StimBase.scratchVector == nullptr || pieceLimit <= 0) {
    WriteAlertLine_TreeHooks("Error: Trace too long for scratch vector.");
    return false;
  }
  int32_t done = 0;
  while (done < points) {
    const int32_t n = std::min(points - done, pieceLimit);
    int32_t got = 0;
    // got comes back as a byte count, as its uses in the swap, the write and the position show.
    if (!ReadSwapAndCheck_DataFile(source, t, done, n, State_StimBase.scratchVector, got, true)) return false;
    SwapToOrder(State_StimBase.scratchVector, got, b, toBigEndian);
    if (!SetPosition_IOBytes(target, 0, writePosition)) {
      IOErrorAlert_DataFile("Copy - Error seeking write data");
      return false;
    }
    if (!Write_IOBytes(target, got, State_StimBase.scratchVector)) {
      IOErrorAlert_DataFile("Copy - Error writing data");
      return false;
    }
    done += n;
    writePosition += got;
  }
  // Afterwards the trace is contiguous and in the target order: bit 0 is set for little-endian and
  // the interleave fields are cleared. The caller sets dataOffset.
  t.dataKind = static_cast<uint16_t>((t.dataKind & ~1u) | (toBigEndian ? 0u : 1u));
  t.interleaveSize = 0;
  t.interleaveSkip = 0;
  return true;
}

bool CreateCopy_DataFile(StrVar oldName) {
  MovedPlaces places;
  return CreateCopy(oldName, places);
}

namespace {

bool CreateCopy(StrVar oldName, MovedPlaces& places) {
  TreeHandle& h = State_StimBase.handle;
  const bool toBigEndian = !IsLittleEndian();
  char base[256] = {};
  Assign_Strings(base, h.dataFileName);
  StripExtension_IOBase(base);
  char datName[256] = {};
  char copyName[256] = {};
  char old[256] = {};
  Assign_Strings(datName, base);
  Concat_Strings(datName, ".dat");
  Assign_Strings(copyName, base);
  Concat_Strings(copyName, ".da0");
  Assign_Strings(old, base);
  Concat_Strings(old, ".old");
  // The caller gets the ".old" name, which RestoreOldImage renames back or Rebuild_47 deletes.
  Assign_Strings(oldName, old);

  BundleHeader header{};
  // The old header is read without checks, and its creation time is kept only when its kind is
  // nonzero. Headers of kind 0 get the current time, and so do headerless files, which read as
  // zero past their tag.
  const bool readOld = ReadHeader_DataFile(header, h.dataFile, false, false);
  const bool keepTime = readOld && header.fileKind != 0;
  ByteFile copy;
  if (!Open_IOBytes(copyName, nullptr, kCopyMode, copy)) {
    IOErrorAlert_DataFile("Temporary file not created");
    return false;
  }
  // With init the copy gets a new DAT1 header that keeps only the time.
  if (!WriteHeader_DataFile(header, copy, true, keepTime)) {
    IOErrorAlert_DataFile("Cannot write to temporary file");
    Close_IOBytes(copy);
    Delete_IOFiles(copyName);
    return false;
  }
  // On a failed move the copy is removed, or emptied if it cannot be deleted; the traces still
  // describe the data file.
  if (!MoveTraces_46(copy, toBigEndian, places)) {
    if (!Close_IOBytes(copy)) IOErrorAlert_DataFile("Temporary file not closed");
    if (!Delete_IOFiles(copyName)) {
      IOErrorAlert_DataFile("Temporary file not deleted");
      SetZeroLength_DataFile(copyName);
    }
    return false;
  }
  if (!Close_IOBytes(h.dataFile)) return Fail("Data file not closed");
  if (!Close_IOBytes(copy)) return Fail("Temporary file not closed");
  // Any ".old" left from before is deleted so the data file can be renamed to that name.
  Delete_IOFiles(old);
  if (!Rename_IOFiles(datName, old)) return Fail("Renaming data file");
  if (!Rename_IOFiles(copyName, datName)) {
    // Without a ".dat" the data set would be gone: the old image takes its
    // name again and the copy stays beside it.
    Rename_IOFiles(old, datName);
    return Fail("Renaming temporary file");
  }
  // If the copy cannot be reopened as the data file, it is deleted and the old image takes the
  // ".dat" name back. The traces were never moved to the copy's places, so they still describe
  // that image.
  if (!Open_IOBytes(datName, nullptr, kReopenMode, h.dataFile)) {
    IOErrorAlert_DataFile("Temporary file not re-opened");
    Delete_IOFiles(datName);
    Rename_IOFiles(old, datName);
    Hooks_DataFileNow().closeFiles();
    return false;
  }
  // Only now do the traces and the write position describe the copy. The file counts as DAT1
  // because the copy got a DAT1 header.
  PutPlaces(places.copy, places.copyWritePosition);
  h.dataFileKind = DataFileKind::Dat1;
  return true;
}

}  // namespace

bool ConvertToPPC_DataFile() { return ConvertTraces_49(true, false); }

bool ConvertToIntel_DataFile() { return ConvertTraces_49(false, false); }

// A rebuild-only pass in the host's byte order, after a beep.
bool Compact_DataFile() {
  Ui_TreeHooks().beep();
  return ConvertTraces_49(!IsLittleEndian(), true);
}

bool NoCompactionNeeded_DataFile() {
  TreeHandle& h = State_StimBase.handle;
  // Without deletions there is no hole to reclaim.
  if (!h.deleted) return true;
  const Sequence_DataFile q = IsSequential_DataFile(h);
  // A sequential file, or one without samples, needs no compaction.
  if (q.sequential || q.dataEnd <= 0) return true;
  // Compaction is needed only when the hole is at least 10 MB and the packed size is at most 90%
  // of the used size. Example: dataEnd 100 MB with packedEnd 80 MB gives a 20 MB hole and a ratio
  // of 0.8, so FALSE. 200 MB with 185 MB gives a ratio of 0.925, so TRUE.
  const bool bigHole = static_cast<int64_t>(q.dataEnd) - q.packedEnd >= kSlack;
  const bool poorRatio = static_cast<double>(q.packedEnd) / q.dataEnd <= 0.9;
  return !(bigHole && poorRatio);
}

bool IsNative_DataFile() {
  TreeHandle& h = State_StimBase.handle;
  if (h.dataFileKind != DataFileKind::Dat1 && h.dataFileKind != DataFileKind::Dat2) return false;
  const Sequence_DataFile q = IsSequential_DataFile(h);
  return q.sequential && q.native && !q.interleaved;
}

bool CompressTrace_DataFile(TreeNode trace, int32_t factor) {
  CursorGuard_TreeHooks cursor;
  Ui_TreeHooks().showWait();
  // A factor of 1 or less leaves the trace as it is and succeeds.
  if (factor <= 1) return true;
  TreeHandle& h = State_StimBase.handle;
  if (trace == nullptr || !GetCurrFileHandle_DataFile(*T(trace)).open) {
    WriteAlertLine_TreeHooks("Trace = NIL or file not opened.");
    return false;
  }
  PulsedTrace& t = *T(trace);
  ByteFile& file = GetCurrFileHandle_DataFile(t);
  if (IsInterleaved_DataFile(t)) {
    OkAlert_TreeHooks("Compress trace: interleaved traces must be de-interleaved beforehand.");
    return false;
  }
  // 32-bit integers and formats above kReal64 are refused. The switch below treats every remaining
  // format other than 16-bit integer and 32-bit real as 64-bit real.
  if (t.dataFormat == kInt32_DataFormat || t.dataFormat > kReal64_DataFormat) {
    WriteAlertLine_TreeHooks("Compress - unknown data-format.");
    return false;
  }
  const int32_t b = BytesPerPoint_DataFile(t.dataFormat);
  // Pieces are rounded down to a multiple of factor so that no group of samples is split between
  // two pieces. Example: room for 32768 points with factor 3 gives 32766.
  int32_t pieceLimit = State_StimBase.scratchVector == nullptr ? 0 : State_StimBase.scratchBytes / b;
  pieceLimit -= pieceLimit % factor;
  if (pieceLimit <= 0) {
    WriteAlertLine_TreeHooks("Error: Trace too long for scratch vector.");
    return false;
  }
  // The means go behind the stored data and the trace is switched to them
  // only when all of them are written: a failure leaves the old samples whole.
  const int32_t start = t.inTempFile ? GetWritePos_DataTempFile() : h.writePosition;
  // Points left over after the last full group are dropped. Example: 10 points with factor 3 give
  // 3 new points made from the first 9.
  const int32_t newPoints = t.dataPoints / factor;
  const int64_t newBytes = static_cast<int64_t>(newPoints) * b;
  // A size past 32 bits is passed as -1, which CheckFileLimit_DataFile always refuses.
  if (!CheckFileLimit_DataFile(start, newBytes > kMaxFileBytes_DataFile ? -1 : static_cast<int32_t>(newBytes))) {
    return false;
  }
  void* scratch = State_StimBase.scratchVector;
  // In GLP mode the checksum of the new samples is summed piece by piece.
  uint32_t crc = 0;
  int32_t readPoint = 0;
  int32_t remaining = t.dataPoints;
  int32_t position = start;
  while (remaining >= factor) {
    int32_t n = std::min(remaining, pieceLimit);
    n -= n % factor;
    int32_t got = 0;
    if (!ReadSwapAndCheck_DataFile(file, t, readPoint, n, scratch, got, true)) return false;
    // Each piece is reduced in place in the scratch vector, leaving out values at its start, which
    // are then written.
    const int32_t out = n / factor;
    switch (t.dataFormat) {
      case kInt16_DataFormat: {
        auto* s = static_cast<int16_t*>(scratch);
        CompressInt_VectorInt(s, s, n, factor);
        break;
      }
      case kReal32_DataFormat: {
        auto* s = static_cast<float*>(scratch);
        Compress_VectorReal(s, s, n, factor, 1.0, 0.0);
        break;
      }
      default: {
        auto* s = static_cast<double*>(scratch);
        Compress_VectorLongReal(s, s, n, factor, 1.0, 0.0);
        break;
      }
    }
    if (!SetPosition_IOBytes(file, 0, position)) {
      IOErrorAlert_DataFile("Compress - Error seeking write data");
      return false;
    }
    if (!Write_IOBytes(file, out * b, scratch)) {
      IOErrorAlert_DataFile("Compress - Error writing data");
      return false;
    }
    if (State_StimBase.glp) {
      crc += static_cast<uint32_t>(t.dataFormat == kInt16_DataFormat ? Checksum16_VectorInt(scratch, out * b)
                                                                     : Checksum32_VectorInt(scratch, out * b));
    }
    readPoint += n;
    remaining -= n;
    position += out * b;
  }
  // The old samples stay described until the new ones are surely stored.
  if (Settings_Setup.FileFlush != 0 && !Sync_IOBytes(file)) {
    IOErrorAlert_DataFile("Compress - Error writing data");
    return false;
  }
  t.dataOffset = start;
  t.dataPoints = newPoints;
  t.xInterval *= factor;
  t.loadedPoints = 0;
  // The reduced samples were written in host order, so the byte-order bit follows the host.
  t.dataKind = static_cast<uint16_t>((t.dataKind & ~1u) | (IsLittleEndian() ? 1u : 0u));
  t.dataCRC = crc;
  if (!t.inTempFile) {
    h.writePosition = position;
    // The replaced samples stay behind as a hole that only compaction
    // reclaims.
    h.deleted = true;
  }
  // The end of the new samples is checked against the MaxFileBytes setting.
  WarnFileLength_DataFile(position);
  return true;
}
