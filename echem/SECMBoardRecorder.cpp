/*
 * Provides a scripted board backend for tests: writes are applied to in-memory task images and
 * also logged, while answers come from values a test placed in Recorder_SECMBoardRecorder.
 * Parameter and data calls check bounds against fixed-size images; start-up calls log a text line
 * and pop the next queued status through Call. The serial task emulates a line exchange: a sent
 * line moves one scripted answer into a pending text that later calls report and drain.
 * Install_SECMBoardRecorder clears all of this and installs the table, and
 * Written_SECMBoardRecorder lets a test read back the latest parameter write.
 */
#include "echem/SECMBoardRecorder.h"

#include "echem/SECMBoard.h"

#include <algorithm>
#include <cstring>

SECMBoardRecorder Recorder_SECMBoardRecorder;

namespace {

SECMBoardRecorder& R() { return Recorder_SECMBoardRecorder; }

// Maps a task to its parameter image; an unknown task gives null, which the callers turn into
// status 1.
uint8_t* Params(int32_t task) {
  if (task == kUtilityTask_SECMBoard) return R().utilityParams;
  if (task == kScanTask_SECMBoard) return R().scanParams;
  if (task == kSerialTask_SECMBoard) return R().serialParams;
  return nullptr;
}

// The serial task's parameter image is 512 bytes; the others are 256.
int32_t AreaBytes(int32_t task) { return task == kSerialTask_SECMBoard ? 512 : 256; }

// Rejects negative values and any range past the end, for example offset 250 with count 8 fails
// against 256 while offset 248 fits.
bool Fits(int32_t offset, int32_t count, int32_t area = 256) {
  return offset >= 0 && count >= 0 && offset + count <= area;
}

// The next queued status of a call, and the call logged.
uint16_t Call(const std::string& name, const std::string& arguments = "") {
  // The call is logged before its status is chosen, so failed calls still show in the call order.
  R().calls.push_back(arguments.empty() ? name : name + " " + arguments);
  std::deque<uint16_t>& queue = R().statuses[name];
  // With nothing queued for this name the call succeeds with 0.
  if (queue.empty()) return 0;
  const uint16_t status = queue.front();
  queue.pop_front();
  return status;
}

std::string Args(std::initializer_list<int64_t> values) {
  std::string text;
  // Joins numbers with single spaces, for example {1, 100} gives "1 100".
  for (const int64_t v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text;
}

// Stores a 16-bit word byte-for-byte at the offset, in the host's byte order.
void PutWord(uint8_t* area, int32_t offset, uint16_t value) { std::memcpy(area + offset, &value, sizeof value); }

// At most 13 characters and the end mark.
void Text(char* target, const char* text) {
  std::size_t n = 0;
  for (; n < 13 && text[n] != '\0'; ++n) target[n] = text[n];
  target[n] = '\0';
}

void Record(int32_t task, int32_t offset, const void* bytes, int32_t count, bool data) {
  BoardWrite_SECMBoardRecorder w;
  w.task = task;
  w.offset = offset;
  w.data = data;
  const auto* b = static_cast<const uint8_t*>(bytes);
  // Copies the bytes, so the log stays valid after the caller's buffer changes.
  w.bytes.assign(b, b + count);
  R().writes.push_back(std::move(w));
}

uint16_t ReadPar(int32_t task, int32_t offset, void* bytes, int32_t count) {
  uint8_t* area = Params(task);
  if (area == nullptr || !Fits(offset, count, AreaBytes(task))) return 1;
  std::memcpy(bytes, area + offset, static_cast<std::size_t>(count));
  return 0;
}

uint16_t WritePar(int32_t task, int32_t offset, const void* bytes, int32_t count) {
  uint8_t* area = Params(task);
  if (area == nullptr || !Fits(offset, count, AreaBytes(task))) return 1;
  // Logged before the image is changed, but only when the bounds check passed.
  Record(task, offset, bytes, count, false);
  std::memcpy(area + offset, bytes, static_cast<std::size_t>(count));
  return 0;
}

uint16_t GetData(int32_t task, int32_t offset, int32_t count, void* bytes) {
  // Only the utility task has a data image; any other task fails with 1.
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
  // Every call is logged; only the one (task, procedure) pair a test chose fails.
  return task == R().failingProcTask && proc == R().failingProc ? 1 : 0;
}

// Answer text produced by sent lines but not yet read; it lives outside the recorder struct, so
// the installer clears it separately.
std::string pendingAnswer_;

uint16_t CallFunc(int32_t task, int32_t func, int32_t& a, int32_t& b, char* text, int32_t size) {
  if (task != kSerialTask_SECMBoard) return 1;
  // Functions 15 and 5 are start-up calls: they are logged as "func" lines with all four arguments
  // and answer from the "func" status queue.
  if (func == 15 || func == 5) return Call("func", Args({task, func, a, b}));
  if (func == 7) {
    // Function 7 sends a line: a gives its length, clamped to the text buffer size; one trailing
    // CR is removed before logging.
    std::string line(text, static_cast<std::size_t>(std::clamp(a, 0, size)));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    R().sent.push_back(line);
    // Each sent line releases at most one scripted answer, with CR LF appended, into the pending
    // text.
    if (!R().answers.empty()) {
      pendingAnswer_ += R().answers.front() + "\r\n";
      R().answers.erase(R().answers.begin());
    }
    return 0;
  }
  if (func == 16) {
    // Function 16 reports in b how many answer bytes are pending.
    b = static_cast<int32_t>(pendingAnswer_.size());
    return 0;
  }
  if (func == 17) {
    // Function 17 reads up to b bytes, clamped to size, and removes them from the pending text;
    // for example 10 pending and b = 4 hands out 4 and leaves 6.
    const auto n = static_cast<std::size_t>(std::clamp<int32_t>(b, 0, size));
    const std::size_t taken = pendingAnswer_.copy(text, std::min(n, pendingAnswer_.size()));
    pendingAnswer_.erase(0, taken);
    // b is overwritten with the number actually copied.
    b = static_cast<int32_t>(taken);
    return 0;
  }
  return 1;
}

uint16_t CreateBuffer(int32_t, int32_t& handle) {
  // There is one buffer, so every creation gets handle 1 and the size is ignored.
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
  // Reads from the front of the buffer and removes what it copied; a negative count reads nothing.
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), R().buffer.size());
  std::memcpy(bytes, R().buffer.data(), n);
  R().buffer.erase(R().buffer.begin(), R().buffer.begin() + static_cast<std::ptrdiff_t>(n));
  return 0;
}

uint16_t Install(int32_t cpu, SecmProgramDescriptor& d) {
  // The queued status is checked first, so a scripted failure stops the install before anything is
  // written.
  const uint16_t status =
      Call("install", Args({d.program, d.task}) + " " + d.path + " " + Args({d.word10, d.word12, d.word14, d.word16}));
  if (status != 0) return status;
  // CPU handle 0 counts as not connected and fails with 1.
  if (cpu == 0) return 1;
  if (d.task == kUtilityTask_SECMBoard) {
    // The version words go to the offsets the host reads versions from: 0 and 30 for the utility
    // task, 0 and 14 for the scan task.
    PutWord(R().utilityParams, 0, R().utilityVersion[0]);
    PutWord(R().utilityParams, 30, R().utilityVersion[1]);
  } else if (d.task == kScanTask_SECMBoard) {
    PutWord(R().scanParams, 0, R().scanVersion[0]);
    PutWord(R().scanParams, 14, R().scanVersion[1]);
  }
  return 0;
}

}  // namespace

void Install_SECMBoardRecorder() {
  // Value-initialising the struct empties the logs and queues and restores the default versions
  // and channel words.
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
  b.initLib = [] { return Call("init_lib"); };
  b.exitLib = [] { return Call("exit_lib"); };
  b.libVersion = [](char* version, char* date) {
    Text(version, "rec 1.0");
    Text(date, "2001-01-01");
    return uint16_t{0};
  };
  b.resetBoard = [](int32_t board, int32_t argument) { return Call("reset_board", Args({board, argument})); };
  b.connectCpu = [](int32_t board, int32_t cpu, int32_t flags, int32_t& handle) {
    const uint16_t status = Call("connect_cpu", Args({board, cpu, flags}));
    // A successful connection always gives handle 7; a failed one gives 0.
    handle = status == 0 ? 7 : 0;
    return status;
  };
  b.loadOs = [](int32_t, const char* source) { return Call("load_osx", source); };
  b.osVersion = [](int32_t, char* version, char* date) {
    Text(version, "os 2.0");
    Text(date, "2002-02-02");
    return uint16_t{0};
  };
  b.getSlot = [](int32_t, int32_t& slot, int32_t& layer) {
    slot = 5;
    layer = 1;
    return Call("get_slot");
  };
  b.install = Install;
  b.progVersion = [](int32_t, int32_t task, char* version) {
    Text(version, task == kScanTask_SECMBoard ? "scan" : "util");
    return Call("prog_version", Args({task}));
  };
  b.loadMdd = [](int32_t, int32_t slot, int32_t, int32_t, int32_t code, int32_t& handle) {
    const uint16_t status = Call("load_mdd", Args({slot, code}));
    // A driver loaded into slot s gets handle 100 + s, for example slot 3 gives 103.
    handle = status == 0 ? 100 + slot : 0;
    return status;
  };
  b.mddVersion = [](int32_t, int32_t& version) {
    version = 3;
    return uint16_t{0};
  };
  b.openChannel = [](int32_t module, int32_t channel, const uint16_t* d) {
    // Logs the first five words of the channel description, which must hold at least five.
    return Call("open_channel", Args({module, channel, d[0], d[1], d[2], d[3], d[4]}));
  };
  b.readChannel = [](int32_t module, int32_t channel, int32_t count, void* bytes) {
    // Copies at most 8 bytes, the size of channelWords, before the status is chosen, so a failing
    // read still fills the target.
    std::memcpy(bytes, R().channelWords, static_cast<std::size_t>(std::clamp<int32_t>(count, 0, 8)));
    return Call("read_channel", Args({module, channel}));
  };
  b.led = [](bool on) {
    // LED calls are logged, but their queued status is discarded and they always answer 0.
    Call(on ? "led_on" : "led_off");
    return uint16_t{0};
  };
  InstallBackend_SECMBoard(b);
}

bool Written_SECMBoardRecorder(int32_t task, int32_t offset, int32_t count, int64_t& value) {
  // Searches from the newest write, so the latest value at (task, offset) wins; data-area writes
  // are skipped.
  for (auto it = R().writes.rbegin(); it != R().writes.rend(); ++it) {
    if (it->task != task || it->offset != offset || it->data) continue;
    value = 0;
    // Reads no more than the write held, for example count 4 against a 2-byte write uses 2 bytes.
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(it->bytes.size()));
    uint64_t raw = 0;
    std::memcpy(&raw, it->bytes.data(), static_cast<std::size_t>(n));
    // Sign-extend from the written width.
    const int bits = n * 8;
    // For 2 bytes 0xFFFE the shift by 48 and back gives -2; full 8-byte writes are taken as they
    // are.
    value = bits >= 64 ? static_cast<int64_t>(raw)
                       : static_cast<int64_t>(raw << (64 - bits)) >> (64 - bits);
    return true;
  }
  return false;
}
