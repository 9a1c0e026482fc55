/*
 * Builds the unit's "word value" command lines into a caller's buffer, and maps reported values
 * back to window list positions. A gain table ties each list position to its gain and the text
 * sent. The mode table's index is both the recording-mode list position and the LFVC list
 * position. Every line is written through PutYmp400Line, which cuts it to the buffer and
 * terminates it. Makers that refuse a value write an empty line instead.
 */
#include "amplifier/Ymp400Commands.h"

#include "base/Decode.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct Ymp400GainEntry {
  int32_t position;
  double gain;
  const char* text;
};
// Positions 6 and 13 are absent, so lookups scan the table by position rather than indexing it.
constexpr Ymp400GainEntry kYmp400Gains[] = {
    {0, 0.005, "0.005"}, {1, 0.01, "0.010"},  {2, 0.02, "0.020"},   {3, 0.05, "0.050"},  {4, 0.1, "0.100"},
    {5, 0.2, "0.200"},   {7, 0.5, "0.500"},   {8, 1.0, "1.0"},      {9, 2.0, "2.0"},     {10, 5.0, "5.0"},
    {11, 10.0, "10.0"},  {12, 20.0, "20.0"},  {14, 50.0, "50.0"},   {15, 100.0, "100.0"}, {16, 200.0, "200.0"},
    {17, 500.0, "500.0"}, {18, 1000.0, "1000"}, {19, 2000.0, "2000"},
};

constexpr const char* kYmp400Modes[] = {"vc", "cc", "lfvc100", "lfvc30", "lfvc10", "lfvc3", "lfvc1"};

void PutYmp400Line(StrVar line, std::string_view text) {
  // `high` is the last writable index. Keeping n at most `high` leaves room for the terminator. A
  // negative `high` writes nothing.
  if (line.high < 0) return;
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(line.high));
  if (n > 0) std::memcpy(line.chars, text.data(), n);
  line.chars[n] = 0;
}

void PutYmp400Value(StrVar line, std::string_view word, std::string_view value) {
  PutYmp400Line(line, std::string(word) + " " + std::string(value));
}

std::string Ymp400Scientific(double value) {
  char text[32] = {};
  // The real is formatted ten characters wide; its leading blanks are dropped. An all-blank result
  // gives an empty value.
  Scientific_Decode(value, text, 10);
  std::string_view v(text);
  const size_t first = v.find_first_not_of(' ');
  return std::string(first == std::string_view::npos ? std::string_view() : v.substr(first));
}

}  // namespace

double GainOfPosition_Ymp400Commands(int32_t position) {
  for (const Ymp400GainEntry& g : kYmp400Gains)
    if (g.position == position) return g.gain;
  return 0.0;
}

bool GainCommand_Ymp400Commands(int32_t position, StrVar line) {
  for (const Ymp400GainEntry& g : kYmp400Gains) {
    if (g.position == position) {
      PutYmp400Value(line, "set_gain", g.text);
      return true;
    }
  }
  PutYmp400Line(line, "");
  return false;
}

void FilterCommand_Ymp400Commands(double hz, StrVar line) {
  const double rounded = std::round(hz);
  // The value is clamped to the 32-bit unsigned range. For example, 2999.6 Hz sends "set_filter
  // 3000", and a negative bandwidth sends 0.
  const uint32_t value = rounded <= 0.0 ? 0u : rounded >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(rounded);
  PutYmp400Value(line, "set_filter", std::to_string(value));
}

bool AmplModeCommand_Ymp400Commands(int32_t position, StrVar line) {
  if (position < 0 || position > 6) {
    PutYmp400Line(line, "");
    return false;
  }
  PutYmp400Value(line, "set_mode", kYmp400Modes[position]);
  return true;
}

bool LfvcModeCommand_Ymp400Commands(int32_t recordingMode, int32_t lfvcPosition, StrVar line) {
  // Outside current clamp (4) the line is empty. An LFVC position outside 2 to 6 sends plain "cc".
  if (recordingMode != 4) {
    PutYmp400Line(line, "");
    return false;
  }
  PutYmp400Value(line, "set_mode", lfvcPosition >= 2 && lfvcPosition <= 6 ? kYmp400Modes[lfvcPosition] : "cc");
  return true;
}

bool ModeCommand_Ymp400Commands(int32_t recordingMode, int32_t lfvcPosition, StrVar line) {
  if (recordingMode == 4) return LfvcModeCommand_Ymp400Commands(recordingMode, lfvcPosition, line);
  if (recordingMode >= 0 && recordingMode <= 3) {
    PutYmp400Value(line, "set_mode", "vc");
    return true;
  }
  PutYmp400Line(line, "");
  return false;
}

void ExtStimCommand_Ymp400Commands(int32_t position, bool noInterface, StrVar line) {
  if (noInterface) {
    // Without an interface: 2 sends 20e-6, 1 sends 2e-6, anything else sends "off". With one: 1
    // sends 20e-6 and anything else 2e-6, so "off" is never sent.
    PutYmp400Value(line, "set_extstim", position == 2 ? "20e-6" : position == 1 ? "2e-6" : "off");
  } else {
    PutYmp400Value(line, "set_extstim", position == 1 ? "20e-6" : "2e-6");
  }
}

void CSlowRangeCommand_Ymp400Commands(int32_t position, StrVar line) {
  PutYmp400Value(line, "set_cslowrange",
               position == 3 ? "1000e-12" : position == 2 ? "100e-12" : position == 1 ? "30e-12" : "0");
}

void RsRangeCommand_Ymp400Commands(int32_t position, StrVar line) {
  PutYmp400Value(line, "set_rsrange", position == 3 ? "2e-6" : position == 2 ? "10e-6" : position == 1 ? "100e-6" : "0");
}

void RealCommand_Ymp400Commands(StrRef word, double value, StrVar line) {
  PutYmp400Value(line, word.view(), Ymp400Scientific(value));
}

void IHoldCommand_Ymp400Commands(double nanoAmperes, StrVar line) {
  // For example, 0.5 nA goes out as 5e-10.
  RealCommand_Ymp400Commands(StrRef::FromC("set_ihold"), 1e-9 * nanoAmperes, line);
}

void RsCompCommand_Ymp400Commands(double fraction, StrVar line) {
  // For example, a fraction of 0.7 goes out as 70.
  RealCommand_Ymp400Commands(StrRef::FromC("set_rscomp"), 100.0 * fraction, line);
}

int32_t DecodeFilter_Ymp400Commands(double hz) {
  // The result is the number of limits at or below `hz`, from 0 to 10. For example, 3000 Hz gives
  // 5, and 50000 Hz or more gives 10.
  constexpr double kLimits[] = {200, 400, 600, 800, 2000, 4000, 6000, 8000, 15000, 50000};
  int32_t position = 0;
  for (double limit : kLimits) {
    if (hz < limit) return position;
    ++position;
  }
  return position;
}

int32_t CSlowRangePosition_Ymp400Commands(double farad) {
  // For example, 100e-12 F is below 5e-10, so it gives position 2 (100 pF).
  if (farad < 1e-12) return 0;
  if (farad < 5e-11) return 1;
  if (farad < 5e-10) return 2;
  return 3;
}

int32_t RsRangePosition_Ymp400Commands(double seconds) {
  // Longer times give lower positions. For example, 10e-6 s exceeds 5e-6 and gives 2. A value of
  // 1e-6 s or less gives 0 (off).
  if (seconds > 5e-5) return 1;
  if (seconds > 5e-6) return 2;
  if (seconds > 1e-6) return 3;
  return 0;
}

// The table's 0.2 counts as low; 0.5 counts as high.
bool IsLowGain_Ymp400Commands(double gain) { return gain <= 0.201; }

double CCStimScale_Ymp400Commands(double gain) { return IsLowGain_Ymp400Commands(gain) ? 1e-8 : 1e-10; }
