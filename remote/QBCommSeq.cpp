// A record of the stimulus pool moved as a block: read in its file form and
// written back from a partner's block, which is checked field by field
// before it replaces anything.
#include "remote/QBCommProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/SysClock.h"
#include "interface/Digitizer.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "stimulus/CheckStim.h"
#include "tree/RunState.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"

namespace {

// The longest block text "SetSeqBlock " accepts: it bounds both the character count the partner
// announces and the block that is read.
constexpr int32_t kMaxBlockCharacters = 10239;

// Where a block command points in the stimulus pool: the level (1 sequence, 2 channel, 3 segment),
// the node at that level, and the sequence that holds it, whose check flag a replaced record
// clears.
struct PoolTarget {
  int32_t level = 0;
  TreeNode node = nullptr;
  TreeNode sequence = nullptr;
};

// Sequence, channel and segment index and the level (1 to 3): the node must
// exist; level 0, the pool itself, is never a target.
bool ExtractPoolTarget(PoolTarget& t) {
  // All three indices are always read and each must be at least 1, even when the level names a
  // sequence or a channel. For "2, 1, 3, 2" the target is channel 1 of sequence 2, and segment 3
  // need not exist. A level of 0 passes the number check, but nodes[0] stays nullptr, so it ends
  // as a range error.
  int32_t index[3] = {};
  for (int32_t& i : index) {
    if (!GetNextNumber_BatchComm(i, 1, INT32_MAX)) return false;
  }
  if (!GetNextNumber_BatchComm(t.level, 0, 3)) return false;
  TreeNode nodes[4] = {};
  nodes[1] = GetIndexedSequence_PgfSelect(index[0]);
  nodes[2] = Get_Tree(nodes[1], index[1]);
  nodes[3] = Get_Tree(nodes[2], index[2]);
  t.node = nodes[t.level];
  t.sequence = nodes[1];
  if (t.node == nullptr) {
    Error_BatchComm = kRange_BatchComm;
    return false;
  }
  return true;
}

// True when no value is NaN or infinite; an empty list counts as finite.
bool Finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The name counts only when its first byte is not zero. strnlen stops at the end of the array, so
// a name without a terminator is still measured within its field. The trigger mode must not exceed
// SweepMainOnly.
bool SoundSequence(const StimulationRecord& s) {
  return Finite({s.dataStartTime, s.sampleInterval, s.sweepInterval, s.leakDelay, s.filterFactor}) &&
         s.sampleInterval > 0.0 && s.sweepInterval >= 0.0 && s.filterFactor >= 0.0 && s.numberSweeps >= 1 &&
         s.numberLeaks >= 0 && s.averages >= 0 && s.dataStartSegment >= 0 && s.actualAdcChannels >= 0 &&
         s.actualDacChannels >= 0 && s.triggerMode <= static_cast<uint8_t>(TriggerMode::SweepMainOnly) &&
         strnlen(s.entryName, sizeof s.entryName) > 0;
}

// The widest output index any stimulus check accepts (digital ports 0 to
// 15); the check narrows it to what the present interface brings.
constexpr int16_t kLastOutput = 15;

// DAC channels run from 0 to kLastOutput. ADC channels must lie below the digitizer's AD channel
// count. Each kind and mode field must not exceed its highest named value, and the link and
// segment fields must not be negative.
bool SoundChannel(const StimChannelRecord& c) {
  return Finite({c.dacDelay, c.holding, c.leakHolding, c.leakSize, c.chirpParam1, c.sineCycle, c.sineAmplitude,
                 c.squareCycle, c.squarePosAmplitude, c.squareNegAmplitude, c.squareDurationFactor,
                 c.squareIncrement, c.chirpAmplitude, c.chirpParam2, c.chirpParam3, c.chirpParam4, c.adcDelay,
                 c.breakLevel}) &&
         c.dacChannel >= 0 && c.dacChannel <= kLastOutput && c.adcChannel >= 0 &&
         c.adcChannel < kAdChannels_Digitizer && c.digitalBit >= 0 &&
         c.stimOutputKind <= static_cast<uint8_t>(StimOutputKind::DigitalBit) &&
         c.adcInputKind <= static_cast<uint8_t>(AdcInputKind::Computed) &&
         c.leakHoldMode <= static_cast<uint8_t>(LeakHoldMode::AbsoluteLeakHold) &&
         c.leakStoreMode <= static_cast<uint8_t>(LeakStoreMode::StoreNone) && c.linkedChannel >= 0 &&
         c.zeroSegment >= 0 && c.relevantXSegment >= 0 && c.relevantYSegment >= 0 && c.compression >= 0 &&
         c.compressionSkip >= 0 && c.compressionOffset >= 0;
}

bool SoundSegment(const StimSegmentRecord& g) {
  // A voltage or duration source may lie anywhere from 0 to ParamsPerBank_Stim + 1, both ends
  // included.
  constexpr int32_t kLastSource = ParamsPerBank_Stim + 1;
  return Finite({g.voltage, g.voltageFactor, g.voltageIncrement, g.duration, g.durationFactor, g.durationIncrement,
                 g.scanRate}) &&
         g.duration >= 0.0 && g.segClass <= static_cast<uint8_t>(SegmentClass::Chirp) &&
         g.storeKind <= static_cast<uint8_t>(SegmentStoreKind::LastSweep) &&
         g.voltageIncMode <= static_cast<uint8_t>(IncrementMode::ToggleScaled) &&
         g.durationIncMode <= static_cast<uint8_t>(IncrementMode::ToggleScaled) && g.voltageSource >= 0 &&
         g.voltageSource <= kLastSource && g.durationSource >= 0 && g.durationSource <= kLastSource;
}

// Any level other than 1 or 2 is read as a segment; the only caller has already limited the level
// to 1 to 3.
bool SoundRecord(const void* record, int32_t level) {
  switch (level) {
    case 1: return SoundSequence(*static_cast<const StimulationRecord*>(record));
    case 2: return SoundChannel(*static_cast<const StimChannelRecord*>(record));
    default: return SoundSegment(*static_cast<const StimSegmentRecord*>(record));
  }
}

}  // namespace

// The reply is the byte-order flag (1 little-endian), the text length and the binhex bytes. A
// level-3 record of 80 file bytes on a little-endian host gives " 1, 160," followed by 160 hex
// characters.
void GetSeqBlock_QBCommProcs() {
  StartReply_BatchComm("GetSeqBlock  ");
  PoolTarget t;
  if (!ExtractPoolTarget(t)) return;
  void* image = nullptr;
  // The node is converted to its file form, and image points at those bytes; a node that cannot be
  // converted is reported as a range error.
  if (!RamToFile_StimFile(t.node, t.level, image)) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  const int32_t size = FileBlockSize_StimFile(t.level);
  std::string text = std::string(" ") + (IsLittleEndian() ? "1" : "0") + ", " + std::to_string(2 * size) + ",";
  // The room given to the hex text is the line size less one and less what the reply already
  // holds; when the bytes do not fit, the answer is a range error.
  if (!CharToBinhex_BatchComm(static_cast<const uint8_t*>(image), text, kLineSize_BatchComm - 1 -
                                                                            static_cast<int32_t>(OutputString_BatchComm.size()),
                              size)) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  OutputString_BatchComm += text;
}

// The block is taken by value because it is decoded in place. It must hold exactly two hex
// characters per file byte, so a level-3 record of 80 bytes needs 160 characters. The record
// buffer is zero-filled and as long as the larger of the file size and the in-memory size, which
// leaves room for the conversion. Bytes are swapped only when the partner's order differs from the
// host's, and the converted record must then pass the field checks.
bool RecordFromBlock_QBCommProcs(std::string block, int32_t level, bool littleEndian, std::vector<uint8_t>& record) {
  const int32_t size = FileBlockSize_StimFile(level);
  if (level < 1 || level > 3 || static_cast<int32_t>(block.size()) != 2 * size) return false;
  // After decoding, the first size bytes of the block hold the record's file bytes, which are
  // copied out next.
  BinhexToChar_BatchComm(block, static_cast<int32_t>(block.size()));
  record.assign(static_cast<size_t>(std::max(size, RamSizes_Stim[level])), 0);
  std::memcpy(record.data(), block.data(), static_cast<size_t>(size));
  return FileToRam_StimFile(record.data(), level, size, littleEndian != IsLittleEndian()) &&
         SoundRecord(record.data(), level);
}

// The arguments are the target, the byte order (1 little-endian, 0 big-endian), the character
// count and the block. A count that differs from the block's real length is refused before
// anything is decoded.
void SetSeqBlock_QBCommProcs() {
  StartReply_BatchComm("SetSeqBlock  ");
  PoolTarget t;
  int32_t order = 0, count = 0;
  if (!ExtractPoolTarget(t) || !GetNextNumber_BatchComm(order, 0, 1) ||
      !GetNextNumber_BatchComm(count, 0, kMaxBlockCharacters)) {
    return;
  }
  std::string block;
  if (!GetNextBlock_BatchComm(block, kMaxBlockCharacters)) return;
  if (static_cast<int32_t>(block.size()) != count) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  // The partner's bytes replace the pool's record only when every field of
  // the converted record holds a value the pool can work with.
  std::vector<uint8_t> record;
  if (!RecordFromBlock_QBCommProcs(std::move(block), t.level, order == 1, record)) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  // Only the in-memory size of the target's level is copied, and the record buffer is never
  // shorter than that.
  std::memcpy(t.node, record.data(), static_cast<size_t>(RamSizes_Stim[t.level]));
  // Any replaced record may break what the stimulus check passed, so the
  // sequence is checked again before it runs.
  static_cast<StimulationRecord*>(t.sequence)->checkPassed = false;
  // The reply is the level and "Done".
  OutputString_BatchComm += std::to_string(t.level) + ", Done";
}

// --- a new sequence cloned from another ------------------------------------------

namespace {

// The reading position stays where it is when the marker is not there.
bool Marker(std::string_view marker) { return IsNext_BatchComm(marker); }

// Steps 5 and 6 of "NewSequence ": the segments of every channel and the
// values of the first channel's. An empty result: all went well.
std::string ShapeSegments(TreeNode source, TreeNode copy, int32_t segments) {
  Tree tree = PgfPoolTree_PgfBase;
  // For each channel, segments past the requested count are deleted from the end. Missing ones are
  // copies of the source channel's segment at the position of the last one kept. A channel of 3
  // asked for 5 keeps 3 and gets the source's segment 3 twice, at positions 4 and 5. Asked for 2,
  // it loses segment 3 and copies nothing.
  for (int32_t c = 1; c <= Entries_Tree(copy); ++c) {
    TreeNode channel = Get_Tree(copy, c);
    while (Entries_Tree(channel) > segments) {
      TreeNode last = Get_Tree(channel, Entries_Tree(channel));
      Delete_Tree(tree, last);
    }
    const int32_t kept = Entries_Tree(channel);
    TreeNode model = Get_Tree(Get_Tree(source, c), kept);
    while (Entries_Tree(channel) < segments) {
      const int32_t count = Entries_Tree(channel);
      if (model == nullptr || !Copy_Tree(tree, model, channel, count + 1)) return "copy_seg_failed";
      // A copy reported as done must also have raised the channel's count by exactly one.
      if (Entries_Tree(channel) != count + 1) return "seg_not_created";
    }
  }
  // Only the first channel takes values from the command: per segment a duration and a voltage,
  // then an optional "Tincr:" and "Vincr:" each followed by a number. A number that cannot be
  // read, or a negative duration, ends with an empty string, and the caller then goes by
  // Error_BatchComm.
  TreeNode first = Get_Tree(copy, 1);
  for (int32_t s = 1; s <= segments; ++s) {
    TreeNode node = Get_Tree(first, s);
    if (node == nullptr) return "seg_not_found";
    StimSegmentRecord& segment = *AsSegment_Stim(node);
    double duration = 0.0, voltage = 0.0;
    if (!GetNextReal_BatchComm(duration)) return {};
    if (duration < 0.0) {
      Error_BatchComm = kRange_BatchComm;
      return {};
    }
    if (!GetNextReal_BatchComm(voltage)) return {};
    segment.duration = duration;
    segment.voltage = voltage;
    if (Marker("Tincr:") && !GetNextReal_BatchComm(segment.durationIncrement)) return {};
    if (Marker("Vincr:") && !GetNextReal_BatchComm(segment.voltageIncrement)) return {};
  }
  return {};
}

}  // namespace

// The arguments are the source name and the new name (each 1 to 31 characters), the sweep interval
// (not negative), the trigger mode 0 to 3, the sweep count and the segment count (each at least
// 1), then the segment values. Name, source and copy failures are answered as reply words, not
// error codes.
void NewSequence_QBCommProcs() {
  StartReply_BatchComm("NewSequence  ");
  std::string source, name;
  double interval = 0.0;
  int32_t trigger = 0, sweeps = 0, segments = 0;
  if (!GetNextString_BatchComm(source, 31) || source.empty() || !GetNextString_BatchComm(name, 31) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  if (!GetNextReal_BatchComm(interval)) return;
  if (interval < 0.0) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  if (!GetNextNumber_BatchComm(trigger, 0, 3) || !GetNextNumber_BatchComm(sweeps, 1, INT32_MAX) ||
      !GetNextNumber_BatchComm(segments, 1, INT32_MAX)) {
    return;
  }
  // A new name with a blank at either end is refused as "illegal_name".
  if (name.front() == ' ' || name.back() == ' ') {
    OutputString_BatchComm += "illegal_name";
    return;
  }
  TreeNode model = FindSequence_QBCommProcs(source);
  if (model == nullptr) {
    OutputString_BatchComm += "source_not_found";
    return;
  }
  if (FindSequence_QBCommProcs(name) != nullptr) {
    OutputString_BatchComm += "target_exists";
    return;
  }
  TreeNode root = PgfPoolRoot_PgfBase;
  const int32_t count = Entries_Tree(root);
  // The copy goes in as the last entry of the pool root. It is found by that position, and the
  // entry count must have grown by exactly one.
  if (!Copy_Tree(PgfPoolTree_PgfBase, model, root, count + 1)) {
    OutputString_BatchComm += "copy_failed";
    return;
  }
  TreeNode copy = Entries_Tree(root) == count + 1 ? Get_Tree(root, count + 1) : nullptr;
  if (copy == nullptr) {
    OutputString_BatchComm += "not_created";
    return;
  }
  StimulationRecord& sequence = *AsStimulation_Stim(copy);
  // The name field is cleared first, so a shorter new name leaves none of the source's name
  // behind.
  std::memset(sequence.entryName, 0, sizeof sequence.entryName);
  std::memcpy(sequence.entryName, name.data(), std::min(name.size(), sizeof sequence.entryName));
  sequence.checkPassed = false;
  sequence.sweepInterval = interval;
  sequence.triggerMode = static_cast<uint8_t>(trigger);
  sequence.numberSweeps = sweeps;
  // The stimulus check runs only when the segments were shaped and every number was read.
  std::string failure = ShapeSegments(model, copy, segments);
  if (failure.empty() && Error_BatchComm == kNoError_BatchComm) {
    bool reportAmplitude = false;
    if (!Check_CheckStim(PgfPoolTree_PgfBase, copy, reportAmplitude, false, false)) failure = "not_valid";
  }
  // A sequence that did not come out whole is taken out again: the pool is
  // as it was before the command.
  if (!failure.empty() || Error_BatchComm != kNoError_BatchComm) {
    Delete_Tree(PgfPoolTree_PgfBase, copy);
    OutputString_BatchComm += failure;
  } else {
    State_StimBase.pgfModified = true;
    OutputString_BatchComm += "Done";
  }
  // The change is announced on every path that made a copy, including the one that removed it
  // again.
  Installed_QBComm().pgfChanged();
}

// --- the stimulus check on a partner's request ------------------------------------

namespace {

// A digest of the stored fields of the sequence, its channels and segments:
// the corrections of the check may change any of them, while the values the
// check computes for memory alone do not count.
uint64_t Digest(TreeNode sequence) {
  // A 64-bit FNV-1a hash over the file-form bytes: the sequence first, then each channel followed
  // by its segments. A node that cannot be converted adds nothing.
  uint64_t hash = 1469598103934665603ull;
  const auto add = [&hash](TreeNode node, int32_t level) {
    void* image = nullptr;
    if (!RamToFile_StimFile(node, level, image)) return;
    const auto* bytes = static_cast<const uint8_t*>(image);
    for (int32_t i = 0; i < FileBlockSize_StimFile(level); ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  add(sequence, 1);
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) {
    TreeNode channel = Get_Tree(sequence, c);
    add(channel, 2);
    for (int32_t s = 1; s <= Entries_Tree(channel); ++s) add(Get_Tree(channel, s), 3);
  }
  return hash;
}

void CheckError() {
  OutputString_BatchComm += "error: \"";
  // The message is bounded by its array, so an unterminated message is cut at the array's end.
  OutputString_BatchComm.append(ErrorMessage_CheckStim, strnlen(ErrorMessage_CheckStim, sizeof ErrorMessage_CheckStim));
  OutputString_BatchComm += '"';
}

}  // namespace

void CheckSequence_QBCommProcs() {
  StartReply_BatchComm("CheckSequence  ");
  // With no argument left on the line, the reply is the bare header.
  if (InIndex_BatchComm >= static_cast<int32_t>(InputString_BatchComm.size())) return;
  std::string name;
  if (!GetNextString_BatchComm(name, 31) || name.empty()) {
    Error_BatchComm = kSyntax_BatchComm;
    return;
  }
  TreeNode sequence = FindSequence_QBCommProcs(name);
  if (sequence == nullptr) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  AsStimulation_Stim(sequence)->checkPassed = true;
  // The digest before the check and the one after it tell whether the check's corrections changed
  // any stored field.
  const uint64_t before = Digest(sequence);
  bool reportAmplitude = false;
  if (!Check_CheckStim(PgfPoolTree_PgfBase, sequence, reportAmplitude, false, true)) {
    CheckError();
    return;
  }
  const bool modified = Digest(sequence) != before;
  bool accepted = true, changed = false;
  // A change by the sample-interval check also makes the answer "Modified".
  if (!CheckSampleInterval_CheckStim(sequence, false, accepted, changed)) {
    CheckError();
    return;
  }
  OutputString_BatchComm += modified || changed ? "Modified" : "Passed";
  Installed_QBComm().pgfChanged();
}
