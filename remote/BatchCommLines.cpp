// The command line of the batch link: the command word, the argument
// readers every handler uses, the reply prefix, the error reply and binhex.
#include <algorithm>
#include <cmath>

#include "base/Encode.h"
#include "remote/BatchComm.h"

// The current line, its command word, reply, error and read position are shared by every reader
// and handler; StartLine_BatchComm resets all five before each line.
std::string InputString_BatchComm;
std::string Command_BatchComm;
std::string OutputString_BatchComm;
uint8_t Error_BatchComm = 0;
int32_t InIndex_BatchComm = 0;

namespace {

// Longest word a number reader takes; longer digit strings are cut here and the rest is left
// unread.
constexpr int32_t kWordSize = 127;

int32_t LineLength() { return static_cast<int32_t>(InputString_BatchComm.size()); }
// Gives '\0' past the end, so look-ahead such as the comma check after a quote never reads outside
// the line.
char At(int32_t i) { return i < LineLength() ? InputString_BatchComm[static_cast<size_t>(i)] : '\0'; }

void SkipBlanks() {
  while (InIndex_BatchComm < LineLength() && At(InIndex_BatchComm) == ' ') ++InIndex_BatchComm;
}

// A quoted word from the opening quote at the read position.
bool ReadQuoted(std::string& text, int32_t high) {
  // Fails on a missing closing quote or on more than high characters; one comma right after the
  // closing quote is skipped, so "a b",x leaves "a b" and the position at x.
  ++InIndex_BatchComm;
  while (true) {
    if (InIndex_BatchComm >= LineLength()) return false;
    const char c = At(InIndex_BatchComm);
    if (c == '"') break;
    if (static_cast<int32_t>(text.size()) >= high) return false;
    text.push_back(c);
    ++InIndex_BatchComm;
  }
  ++InIndex_BatchComm;
  if (At(InIndex_BatchComm) == ',') ++InIndex_BatchComm;
  return true;
}

// Integer with an optional magnitude letter right after its digits; the
// rest of the word is not read.
bool ReadInteger(std::string_view word, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  const size_t digits = i;
  value = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
    // Each step is capped at 2^40 so a long digit string cannot overflow; a sign is read only as
    // the first character, and "-" alone fails.
    value = std::min<int64_t>(value * 10 + (word[i] - '0'), int64_t{1} << 40);
    ++i;
  }
  if (i == digits) return false;
  if (i < word.size()) {
    // The magnitude keeps the value within the same bound, far beyond any
    // range a command accepts, so that no long number overflows.
    int64_t factor = 1;
    // An unknown letter keeps factor 1 and is ignored: "5x" reads 5, "12k" reads 12000.
    if (word[i] == 'k') factor = 1000;
    else if (word[i] == 'M') factor = 1000000;
    else if (word[i] == 'G') factor = 1000000000;
    // "3G" gives min(3, 2^40 / 10^9 = 1099) * 10^9 = 3 * 10^9, which every range check then
    // rejects.
    value = std::min<int64_t>(value, (int64_t{1} << 40) / factor) * factor;
  }
  if (negative) value = -value;
  return true;
}

}  // namespace

// The command word ends at a comma, which is dropped, or after a blank or '=', which are kept:
// "Echo hi" gives "Echo " with the position at "hi", "Heartbeat" gives "Heartbeat".
bool StartLine_BatchComm(std::string_view line) {
  InputString_BatchComm.assign(line.substr(0, kLineSize_BatchComm - 1));
  InIndex_BatchComm = 0;
  OutputString_BatchComm.clear();
  Error_BatchComm = kNoError_BatchComm;
  Command_BatchComm.clear();
  SkipBlanks();
  if (At(InIndex_BatchComm) == '"') {
    const bool closed = ReadQuoted(Command_BatchComm, kLineSize_BatchComm - 1);
    return closed && !Command_BatchComm.empty();
  }
  while (InIndex_BatchComm < LineLength()) {
    const char c = At(InIndex_BatchComm++);
    if (c == ',') break;
    Command_BatchComm.push_back(c);
    if (c == ' ' || c == '=') break;
  }
  return !Command_BatchComm.empty();
}

void FinishLine_BatchComm() {
  if (Error_BatchComm == kNoError_BatchComm) return;
  const std::string word = ErrorWord_BatchComm(Error_BatchComm);
  // The error word goes in front of any reply, then the command word in quotes: a range error on
  // "SetSleep " with no reply gives error_range: "SetSleep ".
  OutputString_BatchComm = OutputString_BatchComm.empty() ? word : word + ": " + OutputString_BatchComm;
  OutputString_BatchComm += ": \"" + Command_BatchComm + "\"";
  if (OutputString_BatchComm.size() > static_cast<size_t>(kLineSize_BatchComm - 1))
    OutputString_BatchComm.resize(kLineSize_BatchComm - 1);
}

const char* ErrorWord_BatchComm(uint8_t code) {
  switch (code) {
    case kNoError_BatchComm: return "";
    case kSyntax_BatchComm: return "error_syntax";
    case kRange_BatchComm: return "error_range";
    case kNotFound_BatchComm: return "error_not_found";
    case kIOError_BatchComm: return "error_ioerror";
    default: return "error_unknown";
  }
}

// A blank ends the word and is left for the next call to skip; a comma ends it and is consumed but
// dropped; '=' ends it and is kept, so "Gain=5" reads "Gain=" and then "5".
bool GetNextString_BatchComm(std::string& text, int32_t high) {
  text.clear();
  SkipBlanks();
  if (InIndex_BatchComm >= LineLength()) return false;
  if (At(InIndex_BatchComm) == '"') return ReadQuoted(text, high);
  while (InIndex_BatchComm < LineLength() && static_cast<int32_t>(text.size()) < high) {
    const char c = At(InIndex_BatchComm);
    if (c == ' ') break;
    ++InIndex_BatchComm;
    if (c == ',') break;
    text.push_back(c);
    if (c == '=') break;
  }
  // A word cut at high leaves its rest for the next read; a lone comma gives an empty word and
  // FALSE although the position moved past it.
  return !text.empty();
}

bool GetNextRestOfLine_BatchComm(std::string& text) {
  text.clear();
  SkipBlanks();
  if (At(InIndex_BatchComm) == '"') return ReadQuoted(text, kLineSize_BatchComm - 1);
  // Unquoted, the position is not advanced, so a later reader sees the same text again.
  text.assign(InputString_BatchComm, static_cast<size_t>(std::min(InIndex_BatchComm, LineLength())));
  return !text.empty();
}

bool GetNextNumber_BatchComm(int32_t& value, int32_t min, int32_t max) {
  value = 0;
  // Once an earlier reader has set an error this one fails at once, so the first error code is the
  // one reported.
  if (Error_BatchComm != kNoError_BatchComm) return false;
  std::string word;
  int64_t read = 0;
  if (!GetNextString_BatchComm(word, kWordSize) || !ReadInteger(word, read)) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  // Checked on the 64-bit value before narrowing, so 2^40 cannot wrap into the range.
  if (read < min || read > max) {
    Error_BatchComm = kRange_BatchComm;
    return false;
  }
  value = static_cast<int32_t>(read);
  return true;
}

bool GetNextReal_BatchComm(double& value) {
  value = 0.0;
  if (Error_BatchComm != kNoError_BatchComm) return false;
  std::string word;
  double read = 0.0;
  // Only a return of -1 from Engineering_Encode counts as a parsed number; infinite or NaN values
  // are syntax errors as well.
  if (!GetNextString_BatchComm(word, kWordSize) || Engineering_Encode(StrRef(word), read) != -1 ||
      !std::isfinite(read)) {
    Error_BatchComm = kSyntax_BatchComm;
    return false;
  }
  value = read;
  return true;
}

bool GetNextBlock_BatchComm(std::string& text, int32_t max) {
  text.clear();
  const int32_t from = std::min(InIndex_BatchComm, LineLength());
  // A rest longer than max fails without consuming anything; otherwise the whole rest is taken and
  // the position moves to the end.
  if (LineLength() - from > max) return false;
  text.assign(InputString_BatchComm, static_cast<size_t>(from));
  InIndex_BatchComm = LineLength();
  return !text.empty();
}

// Case-sensitive and with no blank skipping: the text must begin exactly at the read position.
bool IsNext_BatchComm(std::string_view text) {
  if (std::string_view(InputString_BatchComm).substr(static_cast<size_t>(std::min(InIndex_BatchComm, LineLength())))
          .starts_with(text)) {
    InIndex_BatchComm += static_cast<int32_t>(text.size());
    return true;
  }
  return false;
}

bool IsCommand_BatchComm(std::string_view text) { return Command_BatchComm == text; }

bool IsIndexedCommand_BatchComm(std::string_view text) {
  if (!std::string_view(Command_BatchComm).starts_with(text)) return false;
  // The rest of the word is read as the first argument.
  const size_t at = InputString_BatchComm.find(text);
  InIndex_BatchComm = static_cast<int32_t>(at == std::string::npos ? 0 : at + text.size());
  return true;
}

void StartReply_BatchComm(std::string_view text) { OutputString_BatchComm = AddPrefix_BatchComm(text); }

std::string AddPrefix_BatchComm(std::string_view text) {
  return UseReplyPrefix_BatchComm() ? "Reply_" + std::string(text) : std::string(text);
}

bool CharToBinhex_BatchComm(const uint8_t* bytes, std::string& text, int32_t high, int32_t count) {
  // Appends two characters per byte and fails when the result would reach high, leaving room below
  // it.
  if (count < 0 || static_cast<int64_t>(text.size()) + 2 * static_cast<int64_t>(count) >= high) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Low nibble first, each plus 32: byte 0xA5 becomes '%' (5 + 32) then '*' (10 + 32).
    text.push_back(static_cast<char>((bytes[i] & 0x0F) + 32));
    text.push_back(static_cast<char>((bytes[i] >> 4) + 32));
  }
  return true;
}

// Decodes in place: pair i becomes byte i, the bytes after the decoded ones are zeroed, an odd
// last character is ignored and the string keeps its length: "%*" becomes 0xA5 then '\0'.
void BinhexToChar_BatchComm(std::string& text, int32_t length) {
  length = std::clamp(length, 0, static_cast<int32_t>(text.size()));
  const int32_t bytes = length / 2;
  for (int32_t i = 0; i < bytes; ++i) {
    const auto low = static_cast<uint8_t>(text[static_cast<size_t>(2 * i)] - 32);
    const auto high = static_cast<uint8_t>(text[static_cast<size_t>(2 * i + 1)] - 32);
    text[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint8_t>(low + 16 * high));
  }
  for (int32_t i = bytes; i < 2 * bytes; ++i) text[static_cast<size_t>(i)] = '\0';
}
