/*
 * Keeps the focus-lock unit's five settings, loads and saves them through the settings pass, and
 * sends each to the unit as one fixed-point command line that is also written out with
 * WriteLine_TermIO. It also reads the unit's answers: a status line of three blank-separated
 * fields, and the number that follows "X=". Both parsers work on std::string copies of the answer
 * and only read the caller's text.
 */
#include "echem/SECMAutoFocus.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLink.h"
#include "settings/TextFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

SecmFocusSettings Focus_SECMAutoFocus;

// Start values in field order: LED intensity 90, averaging 5, loop gain 10, aperture 1.0, lock
// range 0.002 m.
void InitModule_SECMAutoFocus() { Focus_SECMAutoFocus = {90, 5, 10, 1.0, 0.002}; }

void ProcessSettings_SECMAutoFocus() {
  SecmFocusSettings& f = Focus_SECMAutoFocus;
  ProcessLongReal_TextFile("SECM_AF_Aperture", f.aperture);
  ProcessLongReal_TextFile("SECM_AF_LockRangeLimit", f.lockRange);
  ProcessInt32_TextFile("SECM_AF_Averaging", f.averaging);
  ProcessInt32_TextFile("SECM_AF_LedIntensity", f.ledIntensity);
  ProcessInt32_TextFile("SECM_AF_LoopGain", f.loopGain);
}

namespace {

// Builds the prefix followed by the number that Fixed_Decode formats at the given width and
// decimals, sends that line to the unit, then writes the same line out; the 64-byte line has room
// for a five-character prefix and the 32-byte number.
void Send(const char* prefix, double value, int32_t width, int32_t decimals) {
  char number[32] = "";
  Fixed_Decode(value, number, width, decimals);
  char line[64] = "";
  Assign_Strings(line, StrRef::FromC(prefix));
  Concat_Strings(line, number);
  Send_String_SECMGlobal(line, true);
  WriteLine_TermIO(line);
}

}  // namespace

void SendLedIntensity_SECMAutoFocus() { Send("UL X=", Focus_SECMAutoFocus.ledIntensity, 8, 1); }

void SendAveraging_SECMAutoFocus() { Send("RT F=", Focus_SECMAutoFocus.averaging, 8, 1); }

void SendLoopGain_SECMAutoFocus() { Send("LR T=", Focus_SECMAutoFocus.loopGain, 10, 1); }

void SendAperture_SECMAutoFocus() { Send("LR Y=", Focus_SECMAutoFocus.aperture, 8, 1); }

// The unit gets the lock range times 1000 with three decimals, so the default 0.002 m goes out as
// 2.000, in millimetres.
void SendLockRange_SECMAutoFocus() { Send("LR Z=", 1000.0 * Focus_SECMAutoFocus.lockRange, 12, 3); }

void InitFocusSettings_SECMAutoFocus() {
  SendLedIntensity_SECMAutoFocus();
  SendAveraging_SECMAutoFocus();
  SendLoopGain_SECMAutoFocus();
  SendAperture_SECMAutoFocus();
  SendLockRange_SECMAutoFocus();
}

void AF_Lock_SECMAutoFocus(bool lock) {
  if (HW_SECMGlobal.hasFocusAxis == 0) return;
  // Both lines are sent whether locking or releasing; only the first one differs.
  Send_String_SECMGlobal(StrRef::FromC(lock ? "LK F=83" : "LK F=85"), true);
  Send_String_SECMGlobal("j f+", true);
}

namespace {

// Takes the next field out of `s`: leading blanks skipped, the text up to
// the next blank; without a blank after it the field is the rest, which
// stays. TRUE when a blank followed.
bool Field(std::string& s, std::string& field) {
  const std::size_t start = s.find_first_not_of(' ');
  if (start == std::string::npos) {
    field.clear();
    s.clear();
    return false;
  }
  s.erase(0, start);
  const std::size_t blank = s.find(' ');
  if (blank == std::string::npos) {
    field = s;
    return false;
  }
  field = s.substr(0, blank);
  s.erase(0, blank);
  return true;
}

bool Integer(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  // std::from_chars takes a minus sign but not a plus, so a leading '+' is stepped over; a lone
  // "+" leaves an empty range and fails.
  const auto r = std::from_chars(text.data() + (text[0] == '+' ? 1 : 0), end, value);
  // The whole field must be consumed, so "55x" reads as nothing rather than as 55.
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

SecmFocusStatus ParseStatus_SECMAutoFocus(StrRef answer) {
  SecmFocusStatus st{};
  std::string s(answer.view());
  std::string field;
  // The "%.8s" cut keeps at most 8 characters plus the terminator in the 9-byte state. For "LR
  // 55   3" the three fields are "LR", "55" and "3".
  if (Field(s, field)) std::snprintf(st.state, sizeof st.state, "%.8s", field.c_str());
  Field(s, field);
  st.sumRead = Integer(field, st.sum);
  Field(s, field);
  st.errorRead = Integer(field, st.error);
  return st;
}

bool AfterX_SECMAutoFocus(StrRef answer, double& value) {
  std::string s(answer.view());
  // With std::min, an all-blank answer is erased entirely and becomes empty.
  s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
  const std::size_t at = s.find("X=");
  s.erase(0, at == std::string::npos ? std::min<std::size_t>(1, s.size()) : at + 2);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // If strtod read no digits, or gave an infinity or NaN, value is left as it was.
  if (end == s.c_str() || !std::isfinite(v)) return false;
  value = v;
  return true;
}
