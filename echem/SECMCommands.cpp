/*
 * Builds the numbers of the stage controller's command lines and pulls values out of its text
 * answers. Each function works only on its own arguments and keeps nothing between calls.
 */
#include "echem/SECMCommands.h"

#include "base/Decode.h"
#include "base/Strings.h"

#include <charconv>
#include <string>
#include <string_view>

namespace {

// A real at the start of `text`; FALSE when none is there.
bool LeadingReal(std::string_view text, double& value) {
  // std::from_chars takes no leading '+', so one is dropped first. No other leading text, spaces
  // included, is skipped, and at least one character must parse.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr != text.data();
}

double RealOrZero(std::string_view text) {
  double value = 0.0;
  return LeadingReal(text, value) ? value : 0.0;
}

}  // namespace

void AppendValue_SECMCommands(StrVar line, StrRef label, double value, int32_t decimals) {
  char number[32] = "";
  // The number is formatted first, then the label and the number are appended.
  Fixed_Decode(value, number, 10, decimals);
  Concat_Strings(line, label);
  Concat_Strings(line, number);
}

// 12.5 µm on an axis of direction -1 goes out as -1250.
double ControllerValue_SECMCommands(double um, int32_t direction) { return 100.0 * um * direction; }

void ParsePositions_SECMCommands(StrRef answer, bool hasFocus, double readings[4]) {
  std::string s(answer.view());
  s += ' ';
  // Drops everything up to the last ":A", then one more character, which is the space after it; an
  // answer with no ":A" only loses its first character. The trailing space added above ends the
  // last token.
  for (;;) {
    const std::size_t at = s.find(":A");
    if (at == std::string::npos) {
      if (!s.empty()) s.erase(0, 1);
      break;
    }
    s.erase(0, at + 2);
  }
  const int tokens = hasFocus ? 5 : 4;
  for (int i = 0; i < 4; ++i) readings[i] = 0.0;
  for (int i = 0; i < tokens; ++i) {
    const std::size_t start = s.find_first_not_of(' ');
    s.erase(0, start == std::string::npos ? s.size() : start);
    const std::size_t end = s.find(' ');
    const std::string token = s.substr(0, end);
    s.erase(0, end == std::string::npos ? s.size() : end);
    // Missing or non-numeric tokens leave 0. Only the first four tokens are stored, so with the
    // focus the fifth is read and not kept.
    if (i < 4) readings[i] = RealOrZero(token);
  }
}

void ParseLowerLimits_SECMCommands(StrRef answer, bool hasFocus, double limits[4]) {
  std::string s(answer.view());
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  for (int i = 0; i < 4; ++i) limits[i] = 0.0;
  const int wanted = hasFocus ? 4 : 3;
  int index = -1;  // the first token is skipped
  std::size_t pos = 0;
  // The first token is skipped, and the next three, or four with the focus, give the limits from
  // the text after '='. ":A X=-1.5 Y=0.25 Z=2" gives -1.5, 0.25 and 2; a token without '=' gives
  // 0.
  while (pos < s.size() && index < wanted) {
    const std::size_t start = s.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    std::size_t end = s.find(' ', start);
    if (end == std::string::npos) end = s.size();
    if (index >= 0) {
      const std::string_view token(s.data() + start, end - start);
      const std::size_t eq = token.find('=');
      limits[index] = eq == std::string_view::npos ? 0.0 : RealOrZero(token.substr(eq + 1));
    }
    ++index;
    pos = end;
  }
}

bool ParseSpeed_SECMCommands(StrRef answer, double& mmPerSecond) {
  std::string_view s = answer.view();
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // Reads the number after "Z=" when that text is there, else from the start: " Z= 1.25" gives
  // 1.25.
  const std::size_t at = s.find("Z=");
  if (at != std::string_view::npos) s.remove_prefix(at + 2);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  mmPerSecond = 0.0;
  return LeadingReal(s, mmPerSecond);
}

bool IsMovingAnswer_SECMCommands(StrRef answer) {
  const std::string_view s = answer.view();
  // Only "N" alone, or "N" followed by anything but '-', counts as idle; "N-", an empty answer and
  // any other first letter count as moving.
  return !(s.size() >= 1 && s[0] == 'N' && (s.size() < 2 || s[1] != '-'));
}
