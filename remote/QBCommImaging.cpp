// The imaging partner's transfers of region and histogram values: the
// numbers and the block are read and checked here and handed to photometry
// through installed procedures, which answer "not active" until it exists.
#include "remote/QBCommProcs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/SysClock.h"
#include "remote/BatchComm.h"

namespace {

bool NoRoi(const ImagingRoi_QBCommProcs&, const std::vector<float>&, std::string& reason) {
  reason = "not active";
  return false;
}
bool NoHisto(const ImagingHisto_QBCommProcs&, const std::vector<int32_t>&, std::string& reason) {
  reason = "not active";
  return false;
}

ImagingHooks_QBCommProcs imaging{NoRoi, NoHisto};

constexpr int32_t kMaxBlockCharacters = 10239;

// The block as 4-byte values in this machine's order, at most `count` of
// them. FALSE: no block (no result, no error) or a count mismatch (range).
bool ReadValues(int32_t order, int32_t characters, int32_t count, std::vector<uint8_t>& bytes) {
  std::string block;
  if (!GetNextBlock_BatchComm(block, kMaxBlockCharacters)) return false;
  if (static_cast<int32_t>(block.size()) != characters) {
    Error_BatchComm = kRange_BatchComm;
    return false;
  }
  BinhexToChar_BatchComm(block, characters);
  bytes.assign(block.begin(), block.begin() + characters / 2);
  if ((order == 1) != IsLittleEndian()) {
    const size_t values = std::min(static_cast<size_t>(std::max(count, 0)), bytes.size() / 4);
    for (size_t i = 0; i < values; ++i) std::reverse(bytes.begin() + 4 * i, bytes.begin() + 4 * i + 4);
  }
  return true;
}

void Answer(bool ok, const std::string& reason) {
  OutputString_BatchComm += ok ? std::string("Done") : "failed (" + reason + ")";
}

}  // namespace

void InstallImagingHooks_QBCommProcs(const ImagingHooks_QBCommProcs& hooks) {
  imaging.setSeriesRoi = hooks.setSeriesRoi != nullptr ? hooks.setSeriesRoi : NoRoi;
  imaging.setHisto = hooks.setHisto != nullptr ? hooks.setHisto : NoHisto;
}

void ImagingSetSeriesROI_QBCommProcs() {
  StartReply_BatchComm("ImagingSetSeriesROI  ");
  ImagingRoi_QBCommProcs r;
  int32_t offline = 0, order = 0, characters = 0;
  if (!GetNextNumber_BatchComm(r.group, 0, INT32_MAX) || !GetNextNumber_BatchComm(r.series, 0, INT32_MAX) ||
      !GetNextNumber_BatchComm(offline, 0, 1) || !GetNextNumber_BatchComm(r.regions, 0, 6) ||
      !GetNextNumber_BatchComm(r.offset, 0, INT32_MAX) || !GetNextNumber_BatchComm(r.count, 0, INT32_MAX) ||
      !GetNextNumber_BatchComm(order, 0, 1) || !GetNextNumber_BatchComm(characters, 0, kMaxBlockCharacters)) {
    return;
  }
  r.offline = offline == 1;
  std::vector<uint8_t> bytes;
  if (!ReadValues(order, characters, r.count, bytes)) return;
  std::vector<float> values(std::min(static_cast<size_t>(r.count), bytes.size() / 4));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
  std::string reason;
  Answer(imaging.setSeriesRoi(r, values, reason), reason);
}

void ImagingSetHisto_QBCommProcs() {
  StartReply_BatchComm("ImagingSetHisto  ");
  ImagingHisto_QBCommProcs h;
  int32_t order = 0, characters = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t low = i == 0 || i == 1 || i == 3 ? 0 : 1;
    if (!GetNextNumber_BatchComm(h.numbers[i], low, INT32_MAX)) return;
  }
  if (!GetNextReal_BatchComm(h.value) || !GetNextNumber_BatchComm(order, 0, 1) ||
      !GetNextNumber_BatchComm(characters, 0, kMaxBlockCharacters)) {
    return;
  }
  const int64_t wanted = static_cast<int64_t>(h.numbers[5]) * h.numbers[7];
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(wanted, kMaxBlockCharacters));
  std::vector<uint8_t> bytes;
  if (!ReadValues(order, characters, count, bytes)) return;
  std::vector<int32_t> values(std::min(static_cast<size_t>(count), bytes.size() / 4));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
  std::string reason;
  Answer(imaging.setHisto(h, values, reason), reason);
}
