#include "echem/SECMBoardRecorder.h"

#include "echem/SECMBoard.h"

#include <algorithm>
#include <cstring>

SECMBoardRecorder Recorder_SECMBoardRecorder;

namespace {

SECMBoardRecorder& R() { return Recorder_SECMBoardRecorder; }

uint8_t* Params(int32_t task) {
  if (task == kUtilityTask_SECMBoard) return R().utilityParams;
  if (task == kScanTask_SECMBoard) return R().scanParams;
  return nullptr;
}

bool Fits(int32_t offset, int32_t count) { return offset >= 0 && count >= 0 && offset + count <= 256; }

void Record(int32_t task, int32_t offset, const void* bytes, int32_t count, bool data) {
  BoardWrite_SECMBoardRecorder w;
  w.task = task;
  w.offset = offset;
  w.data = data;
  const auto* b = static_cast<const uint8_t*>(bytes);
  w.bytes.assign(b, b + count);
  R().writes.push_back(std::move(w));
}

uint16_t ReadPar(int32_t task, int32_t offset, void* bytes, int32_t count) {
  uint8_t* area = Params(task);
  if (area == nullptr || !Fits(offset, count)) return 1;
  std::memcpy(bytes, area + offset, static_cast<std::size_t>(count));
  return 0;
}

uint16_t WritePar(int32_t task, int32_t offset, const void* bytes, int32_t count) {
  uint8_t* area = Params(task);
  if (area == nullptr || !Fits(offset, count)) return 1;
  Record(task, offset, bytes, count, false);
  std::memcpy(area + offset, bytes, static_cast<std::size_t>(count));
  return 0;
}

uint16_t GetData(int32_t task, int32_t offset, int32_t count, void* bytes) {
  if (task != kUtilityTask_SECMBoard || !Fits(offset, count)) return 1;
  std::memcpy(bytes, R().utilityData + offset, static_cast<std::size_t>(count));
  return 0;
}

uint16_t SetData(int32_t task, int32_t offset, int32_t count, const void* bytes) {
  if (task != kUtilityTask_SECMBoard || !Fits(offset, count)) return 1;
  Record(task, offset, bytes, count, true);
  std::memcpy(R().utilityData + offset, bytes, static_cast<std::size_t>(count));
  return 0;
}

uint16_t CallProc(int32_t task, int32_t proc) {
  R().procs.emplace_back(task, proc);
  return task == R().failingProcTask && proc == R().failingProc ? 1 : 0;
}

std::string pendingAnswer_;

uint16_t CallFunc(int32_t task, int32_t func, int32_t& a, int32_t& b, char* text, int32_t size) {
  if (task != kSerialTask_SECMBoard) return 1;
  if (func == 7) {
    std::string line(text, static_cast<std::size_t>(std::clamp(a, 0, size)));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    R().sent.push_back(line);
    if (!R().answers.empty()) {
      pendingAnswer_ += R().answers.front() + "\r\n";
      R().answers.erase(R().answers.begin());
    }
    return 0;
  }
  if (func == 16) {
    b = static_cast<int32_t>(pendingAnswer_.size());
    return 0;
  }
  if (func == 17) {
    const auto n = static_cast<std::size_t>(std::clamp<int32_t>(b, 0, size));
    const std::size_t taken = pendingAnswer_.copy(text, std::min(n, pendingAnswer_.size()));
    pendingAnswer_.erase(0, taken);
    b = static_cast<int32_t>(taken);
    return 0;
  }
  return 1;
}

uint16_t CreateBuffer(int32_t, int32_t& handle) {
  handle = 1;
  return 0;
}

uint16_t ClearBuffer(int32_t) {
  R().buffer.clear();
  return 0;
}

uint16_t BufferStatus(int32_t, int32_t& other, int32_t& ready) {
  ready = static_cast<int32_t>(R().buffer.size());
  other = 0;
  return 0;
}

uint16_t GetBuffer(int32_t, int32_t count, void* bytes) {
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), R().buffer.size());
  std::memcpy(bytes, R().buffer.data(), n);
  R().buffer.erase(R().buffer.begin(), R().buffer.begin() + static_cast<std::ptrdiff_t>(n));
  return 0;
}

}  // namespace

void Install_SECMBoardRecorder() {
  R() = SECMBoardRecorder{};
  pendingAnswer_.clear();
  Backend_SECMBoard b;
  b.readPar = ReadPar;
  b.writePar = WritePar;
  b.getData = GetData;
  b.setData = SetData;
  b.callProc = CallProc;
  b.callFunc = CallFunc;
  b.createBuffer = CreateBuffer;
  b.clearBuffer = ClearBuffer;
  b.bufferStatus = BufferStatus;
  b.getBuffer = GetBuffer;
  InstallBackend_SECMBoard(b);
}

bool Written_SECMBoardRecorder(int32_t task, int32_t offset, int32_t count, int64_t& value) {
  for (auto it = R().writes.rbegin(); it != R().writes.rend(); ++it) {
    if (it->task != task || it->offset != offset || it->data) continue;
    value = 0;
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(it->bytes.size()));
    uint64_t raw = 0;
    std::memcpy(&raw, it->bytes.data(), static_cast<std::size_t>(n));
    // Sign-extend from the written width.
    const int bits = n * 8;
    value = bits >= 64 ? static_cast<int64_t>(raw)
                       : static_cast<int64_t>(raw << (64 - bits)) >> (64 - bits);
    return true;
  }
  return false;
}
