// A record of the stimulus pool moved as a block: read in its file form and
// written back from a partner's block, which is checked field by field
// before it replaces anything.
#include "remote/QBCommProcs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/SysClock.h"
#include "remote/BatchComm.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"

namespace {

constexpr int32_t kMaxBlockCharacters = 10239;

struct PoolTarget {
  int32_t level = 0;
  TreeNode node = nullptr;
};

// Sequence, channel and segment index and the level (1 to 3): the node must
// exist; level 0, the pool itself, is never a target.
bool ExtractPoolTarget(PoolTarget& t) {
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
  if (t.node == nullptr) {
    Error_BatchComm = kRange_BatchComm;
    return false;
  }
  return true;
}

bool Finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool SoundSequence(const StimulationRecord& s) {
  return Finite({s.dataStartTime, s.sampleInterval, s.sweepInterval, s.leakDelay, s.filterFactor}) &&
         s.sampleInterval > 0.0 && s.sweepInterval >= 0.0 && s.filterFactor >= 0.0 && s.numberSweeps >= 1 &&
         s.numberLeaks >= 0 && s.averages >= 0 && s.dataStartSegment >= 0 && s.actualAdcChannels >= 0 &&
         s.actualDacChannels >= 0 && s.triggerMode <= static_cast<uint8_t>(TriggerMode::SweepMainOnly) &&
         strnlen(s.entryName, sizeof s.entryName) > 0;
}

bool SoundChannel(const StimChannelRecord& c) {
  return Finite({c.dacDelay, c.holding, c.leakHolding, c.leakSize, c.chirpParam1, c.sineCycle, c.sineAmplitude,
                 c.squareCycle, c.squarePosAmplitude, c.squareNegAmplitude, c.squareDurationFactor,
                 c.squareIncrement, c.chirpAmplitude, c.chirpParam2, c.chirpParam3, c.chirpParam4, c.adcDelay,
                 c.breakLevel}) &&
         c.dacChannel >= 0 && c.adcChannel >= 0 && c.digitalBit >= 0 &&
         c.stimOutputKind <= static_cast<uint8_t>(StimOutputKind::DigitalBit) &&
         c.adcInputKind <= static_cast<uint8_t>(AdcInputKind::Computed) &&
         c.leakHoldMode <= static_cast<uint8_t>(LeakHoldMode::AbsoluteLeakHold) &&
         c.leakStoreMode <= static_cast<uint8_t>(LeakStoreMode::StoreNone) && c.linkedChannel >= 0 &&
         c.zeroSegment >= 0 && c.relevantXSegment >= 0 && c.relevantYSegment >= 0 && c.compression >= 0 &&
         c.compressionSkip >= 0 && c.compressionOffset >= 0;
}

bool SoundSegment(const StimSegmentRecord& g) {
  constexpr int32_t kLastSource = ParamsPerBank_Stim + 1;
  return Finite({g.voltage, g.voltageFactor, g.voltageIncrement, g.duration, g.durationFactor, g.durationIncrement,
                 g.scanRate}) &&
         g.duration >= 0.0 && g.segClass <= static_cast<uint8_t>(SegmentClass::Chirp) &&
         g.storeKind <= static_cast<uint8_t>(SegmentStoreKind::LastSweep) &&
         g.voltageIncMode <= static_cast<uint8_t>(IncrementMode::ToggleScaled) &&
         g.durationIncMode <= static_cast<uint8_t>(IncrementMode::ToggleScaled) && g.voltageSource >= 0 &&
         g.voltageSource <= kLastSource && g.durationSource >= 0 && g.durationSource <= kLastSource;
}

bool SoundRecord(const void* record, int32_t level) {
  switch (level) {
    case 1: return SoundSequence(*static_cast<const StimulationRecord*>(record));
    case 2: return SoundChannel(*static_cast<const StimChannelRecord*>(record));
    default: return SoundSegment(*static_cast<const StimSegmentRecord*>(record));
  }
}

}  // namespace

void GetSeqBlock_QBCommProcs() {
  StartReply_BatchComm("GetSeqBlock  ");
  PoolTarget t;
  if (!ExtractPoolTarget(t)) return;
  void* image = nullptr;
  if (!RamToFile_StimFile(t.node, t.level, image)) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  const int32_t size = FileBlockSize_StimFile(t.level);
  std::string text = std::string(" ") + (IsLittleEndian() ? "1" : "0") + ", " + std::to_string(2 * size) + ",";
  if (!CharToBinhex_BatchComm(static_cast<const uint8_t*>(image), text, kLineSize_BatchComm - 1 -
                                                                            static_cast<int32_t>(OutputString_BatchComm.size()),
                              size)) {
    Error_BatchComm = kRange_BatchComm;
    return;
  }
  OutputString_BatchComm += text;
}

bool RecordFromBlock_QBCommProcs(std::string block, int32_t level, bool littleEndian, std::vector<uint8_t>& record) {
  const int32_t size = FileBlockSize_StimFile(level);
  if (level < 1 || level > 3 || static_cast<int32_t>(block.size()) != 2 * size) return false;
  BinhexToChar_BatchComm(block, static_cast<int32_t>(block.size()));
  record.assign(static_cast<size_t>(std::max(size, RamSizes_Stim[level])), 0);
  std::memcpy(record.data(), block.data(), static_cast<size_t>(size));
  return FileToRam_StimFile(record.data(), level, size, littleEndian != IsLittleEndian()) &&
         SoundRecord(record.data(), level);
}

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
  std::memcpy(t.node, record.data(), static_cast<size_t>(RamSizes_Stim[t.level]));
  if (t.level == 1) static_cast<StimulationRecord*>(t.node)->checkPassed = false;
  OutputString_BatchComm += std::to_string(t.level) + ", Done";
}
