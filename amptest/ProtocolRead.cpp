// The limits side of the report writer: lines of a limits file, labels in
// them and the limit text after each label.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "amptest/Protocol.h"
#include "base/RealText.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "shell/Alert.h"

// The line the readers parse; ReadLine_Protocol replaces it, and the grammar tests fill it
// directly without a file.
char InLine_Protocol[kLineLength_Protocol] = "";
// Index in InLine_Protocol where parsing goes on; it is -1 after a search failed, and every later
// search and value read takes that as the end.
int32_t InPosition_Protocol = 0;

static ByteFile InFile_3;

ByteFile& InFile_Protocol() { return InFile_3; }

// Any file still open is closed first and the line and position cleared, so nothing of the old
// file is parsed; FileError_Protocol is set by a failed open and cleared by a good one.
bool OpenInFile_Protocol(StrRef fileName) {
  Close_IOBytes(InFile_3);
  InLine_Protocol[0] = '\0';
  InPosition_Protocol = 0;
  const bool ok = Open_IOBytes(fileName, nullptr, kRead_FileOpenMode, InFile_3);
  FileError_Protocol = !ok;
  return ok;
}

void CloseInFile_Protocol() { Close_IOBytes(InFile_3); }

bool ReadLine_Protocol() {
  InPosition_Protocol = 0;
  InLine_Protocol[0] = '\0';
  if (!InFile_3.open) return false;
  // One character more than a line may hold tells a longer line apart.
  char line[kLineLength_Protocol + 1];
  int32_t count = kLineLength_Protocol;
  // A failed read counts as a file error, the end of the file included; the limits file test
  // expects this after the last line.
  if (!ReadLine_IOBytes(InFile_3, count, line)) {
    FileError_Protocol = true;
    return false;
  }
  // count comes back as the number of characters read, so fewer than the limit means the whole
  // line fit.
  if (count < kLineLength_Protocol) {
    Assign_Strings(InLine_Protocol, line);
    // A file error left from an earlier read makes this FALSE even for a good line.
    return !FileError_Protocol;
  }
  // The rest of the line is skipped with it: read on, a label would be cut.
  while (count == kLineLength_Protocol) {
    count = kLineLength_Protocol;
    if (!ReadLine_IOBytes(InFile_3, count, line)) break;
  }
  // The overlong line leaves InLine_Protocol empty but still gives TRUE, so the label searches on
  // it fail and the caller's next read takes the following line.
  WriteLine_TermIO("WARNING: a line of the limits file is longer than 127 characters and is ignored.");
  return !FileError_Protocol;
}

static int32_t LineLength() { return StrRef(InLine_Protocol).length(); }

// Searches the current line from its start, not from InPosition_Protocol, then each following
// line. On success the position stands just behind the text: "HFCal:" found at 12 gives 18. At the
// end of the file the position is -1.
void FindString_Protocol(StrRef text) {
  int32_t found = Search_Strings(InLine_Protocol, text, 0);
  while (found < 0) {
    if (!ReadLine_Protocol()) {
      InPosition_Protocol = -1;
      return;
    }
    found = Search_Strings(InLine_Protocol, text, 0);
  }
  InPosition_Protocol = found + text.length();
}

// A found non-empty label always leaves the position above 0, so only a missing one alerts, echoes
// the message to the console and closes the file.
bool FindBeginning_Protocol(StrRef label, StrRef message) {
  FindString_Protocol(label);
  if (InPosition_Protocol > 0) return true;
  FileError_Protocol = true;
  Beep_Alert();
  OK_Alert(message);
  WriteString_TermIO(message);
  CloseInFile_Protocol();
  return false;
}

// Only spaces are skipped, so a TAB stays in front of the parser for NextMinMax_Protocol to warn
// about.
static void SkipBlanks() {
  const int32_t n = LineLength();
  while (InPosition_Protocol >= 0 && InPosition_Protocol < n && InLine_Protocol[InPosition_Protocol] == ' ') {
    ++InPosition_Protocol;
  }
}

static bool AtEnd() { return InPosition_Protocol < 0 || InPosition_Protocol >= LineLength(); }

// '-' and the exponent letter are handled apart, since their meaning depends on where they stand.
static bool IsNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '.'; }

// Gathers the number's characters into text up to the first other character and leaves the
// position on it. It then converts and multiplies by factor, writing x only on success. Example
// "-1E-1" with factor 0.001: the first '-' sets negative, "1E-1" is taken, and 0.1 is negated and
// scaled to -0.0001.
bool ExtractValue_Protocol(double& x, double factor) {
  SkipBlanks();
  if (AtEnd()) return false;
  const int32_t n = LineLength();
  char text[kNumberLength_Protocol + 1] = "";
  int32_t length = 0;
  bool negative = false;
  bool exponent = false;
  while (InPosition_Protocol < n) {
    const char c = InLine_Protocol[InPosition_Protocol];
    char taken = '\0';
    if (IsNumberCharacter(c)) {
      taken = c;
    } else if (c == 'E' || c == 'e') {
      taken = 'E';
      exponent = true;
    } else if (c == '-') {
      // A '-' before any exponent letter only sets the sign, wherever it stands among the digits;
      // after one, it belongs to the exponent.
      if (exponent) {
        taken = '-';
      } else {
        negative = true;
      }
    } else if (c == '?') {
      // The preset stays; the reading goes on behind the question marks.
      while (InPosition_Protocol < n && InLine_Protocol[InPosition_Protocol] == '?') ++InPosition_Protocol;
      // TRUE only when text follows the question marks, so a "?" at the line's end fails; digits
      // gathered before a '?' are dropped.
      return InPosition_Protocol < n;
    } else {
      break;
    }
    ++InPosition_Protocol;
    if (taken == '\0') continue;
    // A number longer than the buffer is refused whole rather than cut to a different value.
    if (length == kNumberLength_Protocol) {
      WriteLine_TermIO("WARNING: a number of the limits file is longer than 40 characters and is refused.");
      return false;
    }
    text[length++] = taken;
    text[length] = '\0';
  }
  if (length == 0) return false;
  double number = 0.0;
  uint8_t result = 0;
  StrToReal(text, number, result);
  if (result != 0) return false;
  x = factor * (negative ? -number : number);
  return true;
}

// '#' and two high bytes all stand for the plus-minus sign; the grammar test accepts each of them
// the same way.
static bool IsPlusMinus(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '#' || u == 0xB1 || u == 0xF1;
}

// Parses one limit text at the position. "< n" gives plus or minus |n| times factor, and "> n"
// gives only the lower limit. "a # t" gives a plus or minus factor times t, and "a # t%" gives a
// times (1 plus or minus t/100). "a / b" gives a and b, both scaled. Fields not reached keep what
// they held, which the record readers preset.
bool NextMinMax_Protocol(TestValue& value, double factor) {
  SkipBlanks();
  if (AtEnd()) return false;
  const char first = InLine_Protocol[InPosition_Protocol];
  if (first == '\t') {
    WriteLine_TermIO("WARNING: TABs are not allowed here! Please uses SPACEs instead.");
    return false;
  }
  if (first == '<') {
    ++InPosition_Protocol;
    // Starting from the current max lets a '?' after '<' spread the preset evenly to both sides.
    double n = value.max;
    if (!ExtractValue_Protocol(n, factor)) return false;
    value.max = std::fabs(n);
    value.min = -std::fabs(n);
    return true;
  }
  if (first == '>') {
    ++InPosition_Protocol;
    // The upper limit stays as preset: "Gain > 0.5" reads 0.5 to 1e20.
    return ExtractValue_Protocol(value.min, factor);
  }
  const bool starts = IsNumberCharacter(first) || first == '-' || first == '?' || first == 'E' || first == 'e';
  // "Gain 1" alone sets min to 1, then fails at the end of the line.
  if (!starts || !ExtractValue_Protocol(value.min, factor)) return false;
  SkipBlanks();
  if (AtEnd() || InPosition_Protocol >= kLineLength_Protocol - 1) return false;
  const char separator = InLine_Protocol[InPosition_Protocol];
  ++InPosition_Protocol;
  if (IsPlusMinus(separator)) {
    // The tolerance is read unscaled, because a percentage is a ratio and an absolute tolerance is
    // scaled below.
    if (!ExtractValue_Protocol(value.max, 1.0)) return false;
    const double t = value.max;
    // The '%' must follow the number directly; "3000 # 10 %" stops at the blank and reads as plus
    // or minus 10, giving 2990 to 3010.
    if (!AtEnd() && InLine_Protocol[InPosition_Protocol] == '%') {
      // The character before '%' is a '?' when the tolerance was unknown, and then both limits
      // keep their values.
      const bool unknown = InLine_Protocol[InPosition_Protocol - 1] == '?';
      ++InPosition_Protocol;
      if (!unknown) {
        value.max = value.min * (1 + 0.01 * t);
        value.min = value.min * (1 - 0.01 * t);
      }
    } else {
      value.max = value.min + factor * t;
      value.min = value.min - factor * t;
    }
  } else if (separator == '/') {
    if (!ExtractValue_Protocol(value.max, factor)) return false;
  } else {
    return false;
  }
  // A negative nominal with a percentage comes out reversed: "-100 # 10%" gives max -110 and min
  // -90, and the swap puts them back in order.
  if (value.min > value.max) {
    const double lower = value.max;
    value.max = value.min;
    value.min = lower;
  }
  return true;
}

// Searches the label only from the current position onward, so labels must come in the given order
// on the line. Once the position is -1, every further label fails until a new line is read.
bool GetMinMax_Protocol(StrRef label, TestValue& value, double factor) {
  const int32_t found = InPosition_Protocol < 0 ? -1 : Search_Strings(InLine_Protocol, label, InPosition_Protocol);
  if (found < 0) {
    InPosition_Protocol = -1;
    return false;
  }
  InPosition_Protocol = found + label.length();
  return NextMinMax_Protocol(value, factor);
}

// Sets each value to the no-limit bounds, which the tests read as -1e20 and 1e20, so a field a
// failed read never reached carries no limit.
static void Preset(std::initializer_list<TestValue*> values) {
  for (TestValue* v : values) {
    v->min = kNoMin_Protocol;
    v->max = kNoMax_Protocol;
  }
}

// One label of a record line, the value it fills, and the factor each number under it is
// multiplied by; 0.001 turns "Offset 0 # 5" into plus or minus 0.005.
struct Label {
  const char* text;
  TestValue* value;
  double factor;
};

// Reads one new line, then each label on it in order; the first failure stops, leaving later
// values at their preset.
static bool ReadLabels(std::initializer_list<Label> labels) {
  if (!ReadLine_Protocol()) return false;
  for (const Label& l : labels) {
    if (!GetMinMax_Protocol(StrRef::FromC(l.text), *l.value, l.factor)) return false;
  }
  return true;
}

bool ReadRealValue_Protocol(TestValue& value, double factor) {
  Preset({&value});
  return NextMinMax_Protocol(value, factor);
}

// Searches "Gain" from the current position, reading a new line first only when newLine is set.
bool ReadGain_Protocol(TestValue& value, bool newLine) {
  Preset({&value});
  if (newLine && !ReadLine_Protocol()) return false;
  return GetMinMax_Protocol("Gain", value, 1);
}

bool ReadTransfer_Protocol(TestTransfer& r) {
  Preset({&r.gain, &r.offset, &r.noise});
  return ReadLabels({{"Gain", &r.gain, 1}, {"Offset", &r.offset, 0.001}, {"Noise", &r.noise, 0.001}});
}

bool ReadOffsetDac_Protocol(TestOffsetDac& r) {
  Preset({&r.dac, &r.offset, &r.noise});
  r.flag = 0;
  return ReadLabels({{"Dac", &r.dac, 1}, {"Offset", &r.offset, 0.001}, {"Noise", &r.noise, 0.001}});
}

bool ReadSpan_Protocol(TestSpan& r) {
  Preset({&r.max, &r.min, &r.offset, &r.noise});
  return ReadLabels(
      {{"Min", &r.min, 0.001}, {"Max", &r.max, 0.001}, {"Offset", &r.offset, 0.001}, {"Noise", &r.noise, 0.001}});
}

bool ReadFQ_Protocol(TestFQ& r) {
  Preset({&r.fo, &r.q});
  // "Q " is searched with its blank, so "Q0.7" does not match and Q stays preset; the y labels
  // below carry a blank the same way.
  return ReadLabels({{"Fo", &r.fo, 1}, {"Q ", &r.q, 1}});
}

bool ReadRisetime_Protocol(TestRiseTime& r) {
  Preset({&r.amp, &r.y1, &r.y2, &r.y3});
  return ReadLabels({{"Amp", &r.amp, 1}, {"y1 ", &r.y1, 1}, {"y2 ", &r.y2, 1}, {"y3 ", &r.y3, 1}});
}

bool ReadExponential_Protocol(TestExponential& r) {
  Preset({&r.tau, &r.amp, &r.base});
  // Tau numbers are scaled by 1e-6, so "Tau 20 # 10%" gives 18e-6 to 22e-6.
  return ReadLabels({{"Tau", &r.tau, 1e-6}, {"Amp", &r.amp, 1}, {"Base", &r.base, 1}});
}

// The section header for the board type in use; with no board there is none, and no factors are
// read.
static const char* CalibSection() {
  switch (GetBoardType_JVT()) {
    case InterfaceType::Jvt21: return "JVT21-Calib";
    case InterfaceType::Jvt23: return "JVT23-Calib";
    case InterfaceType::Kyv3200: return "KYV3200-Calib";
    case InterfaceType::Kyv44: return "KYV44-Calib";
    case InterfaceType::None: break;
  }
  return nullptr;
}

// One "name number" of the calibration section; FALSE stops the section.
static bool ReadFactor(const char* name, double& target) {
  // The name may stand on any later line, since the search reads on.
  FindString_Protocol(StrRef::FromC(name));
  if (InPosition_Protocol < 0) return false;
  // Starting from the current target lets a '?' keep the factor as it was.
  double x = target;
  if (!ExtractValue_Protocol(x, 1)) return false;
  target = x;
  return true;
}

// The file position and file error are saved first and restored at the end. A search that runs to
// the end of the file is therefore no error, and the next ReadLine_Protocol goes on behind the
// line read before. InLine_Protocol itself is not restored.
void ReadCalibFactors_Protocol() {
  int32_t position = 0;
  if (!GetPosition_IOBytes(InFile_3, position)) return;
  const bool fileError = FileError_Protocol;
  const char* section = CalibSection();
  if (section == nullptr) return;
  FindString_Protocol(StrRef::FromC(section));
  // Each factor is read only when all before it were found; SampleCorr comes last.
  if (InPosition_Protocol >= 0 && ReadFactor("DA-AD_Delay", DacToAdcDelay_ADMeasure) &&
      ReadFactor("InFilterTau", InputFilterTau_ADMeasure) && ReadFactor("OutFilterTau", OutputFilterTau_ADMeasure)) {
    ReadFactor("SampleCorr", SampleCorrection_ADMeasure);
  }
  // A failed restore is a file error, whatever the saved state was.
  if (SetPosition_IOBytes(InFile_3, 0, position)) {
    FileError_Protocol = fileError;
  } else {
    FileError_Protocol = true;
  }
}
