// A board backend that records what the host writes and answers from what a
// test put in: parameter and data images per task, a queue of answer lines
// on the serial task, and bytes waiting in the data buffer. The library's
// start-up calls are logged as text lines in call order, and each answers
// the statuses a test queued for it (then 0).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct BoardWrite_SECMBoardRecorder {
  int32_t task = 0;
  int32_t offset = 0;
  std::vector<uint8_t> bytes;
  bool data = false;  // a data-area write rather than a parameter
};

struct SECMBoardRecorder {
  std::vector<BoardWrite_SECMBoardRecorder> writes;
  std::vector<std::pair<int32_t, int32_t>> procs;  // (task, procedure) in call order
  std::vector<std::string> sent;                   // serial lines, CR removed
  std::vector<std::string> answers;                // serial answers still to come (CR LF added)
  uint8_t utilityParams[256] = {};
  uint8_t scanParams[256] = {};
  uint8_t serialParams[512] = {};  // task 784
  uint8_t utilityData[256] = {};
  std::vector<uint8_t> buffer;
  int32_t failingProcTask = -1;  // with failingProc: this procedure answers 1
  int32_t failingProc = -1;
  // Start-up calls: "init_lib", "reset_board 1 100", "install 665 16 <path>
  // 0 0 0 11776", "func 784 15 2 3", "load_mdd 3 32800", ... in call order.
  std::vector<std::string> calls;
  // Statuses still to come per call name ("init_lib", "reset_board",
  // "connect_cpu", "load_osx", "get_slot", "install", "prog_version",
  // "load_mdd", "open_channel", "read_channel", "exit_lib").
  std::map<std::string, std::deque<uint16_t>> statuses;
  // Program versions the installs put into the task images (major, minor).
  uint16_t utilityVersion[2] = {15, 2};
  uint16_t scanVersion[2] = {15, 0};
  uint16_t channelWords[4] = {102, 0, 0, 0};  // what an AD module's range reads
};

extern SECMBoardRecorder Recorder_SECMBoardRecorder;

// Clears the recorder and installs it as the board.
void Install_SECMBoardRecorder();
// The last value written to (task, offset), as `count` little-endian bytes;
// FALSE when nothing was written there.
bool Written_SECMBoardRecorder(int32_t task, int32_t offset, int32_t count, int64_t& value);
