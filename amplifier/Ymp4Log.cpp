/*
 * Keeps the log file open from its first entry until it is closed. Append_Ymp4Log opens it lazily
 * while the switch is on; when the file is absent it creates it with a 16-character placeholder
 * line. Each dated line is then written to the file. Close_Ymp4Log reads back every line, sums the
 * line checksums of those not starting with "CRC", and overwrites the first 16 bytes with the sum.
 * An existing file that is opened again keeps its old header until the next close rewrites it.
 */
#include "amplifier/Ymp4Log.h"

#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/TextFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr char kName[] = "Y4Protocol.txt";
// The width of both the placeholder and the final "CRC %12X" header (4 + 12 characters).
constexpr int32_t kHeader = 16;
constexpr size_t kMostText = 128;

bool switchOn = false;
std::unique_ptr<ByteFile> logFile;

void TellError() {
  char message[256] = {};
  Message_IOFiles(GetError_IOFiles(), StrVar(message));
  WriteAlertLine_TermIO(StrRef(std::string_view(std::string("Y4Protocol error: ") + message)));
}

bool Open() {
  auto file = std::make_unique<ByteFile>();
  const StrRef name = StrRef::FromC(kName);
  int64_t length = 0;
  if (Lookup_IOFiles(name, length)) {
    if (!Open_IOBytes(name, nullptr, kRead_FileOpenMode | kWrite_FileOpenMode | kShared_FileOpenMode, *file)) {
      return false;
    }
  } else {
    if (!Open_IOBytes(name, nullptr,
                      kRead_FileOpenMode | kWrite_FileOpenMode | kCreate_FileOpenMode | kShared_FileOpenMode, *file)) {
      return false;
    }
    int32_t count = kHeader;
    // "CRC" and 13 blanks fill exactly kHeader characters, so the final header overwrites this
    // line in place without moving the lines after it.
    if (!WriteLine_IOBytes(*file, count, StrRef("CRC             "))) return false;
  }
  // The file is kept only after a successful open. On failure logFile stays empty, and the next
  // entry tries again.
  logFile = std::move(file);
  return true;
}

}  // namespace

void InitModule_Ymp4Log() {
  switchOn = false;
  logFile.reset();
}

void SetOn_Ymp4Log(bool value) { switchOn = value; }

void Append_Ymp4Log(StrRef text) {
  if (!switchOn) return;
  if (!logFile && !Open()) {
    TellError();
    return;
  }
  char date[64] = {};
  ToAltDate_RealTime(GetTime_RealTime(), StrVar(date), true, false);
  // Only the first 128 characters of the text are written.
  const std::string line = std::string(date) + "   " + std::string(text.view().substr(0, kMostText));
  int32_t count = static_cast<int32_t>(line.size());
  // The position is set before every write; a failed position or write is reported, and the file
  // stays open.
  if (!SetPosition_IOBytes(*logFile, 1, 0) || !WriteLine_IOBytes(*logFile, count, StrRef(std::string_view(line)))) {
    TellError();
  }
}

void Close_Ymp4Log() {
  if (!logFile) return;
  uint32_t sum = 0;
  if (SetPosition_IOBytes(*logFile, 0, 0)) {
    char line[512] = {};
    for (;;) {
      int32_t count = sizeof line - 1;
      // Reading stops only when a read fails and returns nothing. A failed read that still
      // returned characters is summed.
      if (!ReadLine_IOBytes(*logFile, count, StrVar(line)) && count == 0) break;
      const std::string_view text(line, static_cast<size_t>(count));
      // Lines starting with "CRC", the header among them, stay out of the sum, so an old sum never
      // enters a new one.
      if (text.substr(0, 3) != "CRC") sum += LineCRC_TextFile(line, count);
    }
  }
  char header[kHeader + 1] = {};
  // The buffer holds "CRC " and 12 hexadecimal digits plus the terminator. A 32-bit sum needs at
  // most 8 digits, so it is padded on the left with blanks.
  std::snprintf(header, sizeof header, "CRC %12X", static_cast<unsigned>(sum));
  // Exactly kHeader bytes are written, without the terminator, so the line break after the
  // placeholder is kept.
  if (!SetPosition_IOBytes(*logFile, 0, 0) || !Write_IOBytes(*logFile, kHeader, header)) TellError();
  Close_IOBytes(*logFile);
  logFile.reset();
}
