/*
 * Sends command lines to the stage controller and reads its answers through the board's serial
 * task via max_call_func. Send_String first drains any bytes still waiting with DropStale, appends
 * a carriage return and writes the line, then waits the fixed command time and may read an answer.
 * Ask sends without reading and then calls Rcv_String itself. Each call's status is summed into a
 * one-byte flag that saturates at 255.
 */
#include "echem/SECMLink.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMBoard.h"
#include "echem/SECMGlobal.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr double kCommandTime = 0.1;

// Saturating sum: a flag of 250 plus a status of 10 gives 255, not a wrapped 4.
uint8_t Add(uint8_t flag, uint16_t status) { return static_cast<uint8_t>(std::min<uint32_t>(255u, flag + status)); }

// Answers that came too late for their command.
void DropStale() {
  int32_t a = 0;
  int32_t b = 8;
  // Call 16 leaves the waiting count in b; when nothing waits or the call fails, the function
  // returns at once.
  if (max_call_func(kSerialTask_SECMBoard, 16, a, b, nullptr, 0) != 0 || b <= 0) return;
  char scratch[256];
  while (b > 0) {
    // Reads in pieces of at most 256 bytes; a failed or empty read ends the loop, so it cannot
    // spin.
    int32_t take = std::min<int32_t>(b, sizeof scratch);
    a = 0;
    if (max_call_func(kSerialTask_SECMBoard, 17, a, take, scratch, sizeof scratch) != 0 || take <= 0) return;
    b -= take;
  }
}

}  // namespace

uint8_t Send_String_SECMGlobal(StrRef text, bool readAnswer) {
  if (MaxDebug_SECMGlobal) WriteLine_TermIO("max: Send_String");
  uint8_t flag = 0;
  if (!SECM_Demo_SECMGlobal) {
    DropStale();
    char line[258] = "";
    // At most 255 characters are taken, so the appended carriage return still fits in the buffer.
    Assign_Strings(StrVar(line, 255), text);
    auto length = static_cast<int32_t>(std::strlen(line));
    line[length++] = '\r';
    int32_t b = 0;
    flag = Add(flag, max_call_func(kSerialTask_SECMBoard, 7, length, b, line, length));
  }
  if (ComCheck_SECMGlobal) {
    WriteString_TermIO("Write: ");
    WriteLine_TermIO(text);
  }
  Wait_SECMGlobal(kCommandTime);
  if (readAnswer) {
    char scratch[256] = "";
    flag = Add(flag, Rcv_String_SECMGlobal(scratch));
  }
  return flag;
}

uint8_t Rcv_String_SECMGlobal(StrVar answer) {
  if (answer.capacity() > 0) answer[0] = '\0';
  if (MaxDebug_SECMGlobal) WriteLine_TermIO("max: Rcv_String");
  if (SECM_Demo_SECMGlobal) return 0;
  uint8_t flag = 0;
  int32_t a = 0;
  int32_t waiting = 8;
  const uint16_t status = max_call_func(kSerialTask_SECMBoard, 16, a, waiting, nullptr, 0);
  if (status != 0) {
    WriteLine_TermIO("Murovelde: COM-Error (Buffer)");
    return Add(flag, status);
  }
  if (waiting > 0 && answer.capacity() > 1) {
    char bytes[256] = "";
    // Reads no more than what is waiting, and no more than 255 bytes or answer.high.
    int32_t count = std::min<int32_t>(waiting, std::min<int32_t>(255, answer.high));
    a = 0;
    const uint16_t read = max_call_func(kSerialTask_SECMBoard, 17, a, count, bytes, count);
    if (read != 0) {
      WriteLine_TermIO("Murovelde: COM-Error (Receive data)");
      flag = Add(flag, read);
    } else {
      // Drops the last two bytes read from the answer; a read of 1 or 2 bytes gives an empty
      // answer.
      count = std::clamp<int32_t>(count - 2, 0, answer.high);
      std::memcpy(answer.chars, bytes, static_cast<std::size_t>(count));
      answer[count] = '\0';
    }
  }
  if (ComCheck_SECMGlobal && answer.length() > 0) {
    WriteString_TermIO("Read: ");
    WriteLine_TermIO(answer);
  }
  return flag;
}

uint8_t Ask_SECMGlobal(StrRef command, StrVar answer) {
  const uint8_t flag = Send_String_SECMGlobal(command, false);
  return static_cast<uint8_t>(std::min<uint32_t>(255u, flag + Rcv_String_SECMGlobal(answer)));
}
