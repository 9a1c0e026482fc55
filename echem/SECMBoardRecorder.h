// A board backend that records what the host writes and answers from what a
// test put in: parameter and data images per task, a queue of answer lines
// on the serial task, and bytes waiting in the data buffer.
#pragma once

#include <cstdint>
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
  uint8_t utilityData[256] = {};
  std::vector<uint8_t> buffer;
  int32_t failingProcTask = -1;  // with failingProc: this procedure answers 1
  int32_t failingProc = -1;
};

extern SECMBoardRecorder Recorder_SECMBoardRecorder;

// Clears the recorder and installs it as the board.
void Install_SECMBoardRecorder();
// The last value written to (task, offset), as `count` little-endian bytes;
// FALSE when nothing was written there.
bool Written_SECMBoardRecorder(int32_t task, int32_t offset, int32_t count, int64_t& value);
