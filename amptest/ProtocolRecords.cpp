// The record writers of the report: one line per record, every value compared
// with its limits, and a line of the limits after a failed record.
#include <initializer_list>

#include "amptest/Protocol.h"
#include "base/Strings.h"

namespace {

// How one value of a record is written, and how its limits are.
struct Column {
  const TestValue* value;
  const char* prefix;
  const char* label;
  // Multiplies the value and its limits for writing; the readers use the inverse, 1000 here
  // against 0.001 there for Offset, and 1e6 against 1e-6 for Tau.
  double factor;
  // width and digits format the value, while the limits are written with width 0 and limitsDigits.
  int32_t width;
  int32_t digits;
  const char* limitsPrefix;
  int32_t limitsDigits;
};

// Starts a new line and writes each column compared with its limits. Failed_Protocol holds one
// mark for the whole line, so if any column fails, FAILED follows. With ShowLimits_Protocol set, a
// second line then holds the limits of every column, not only the failing one.
void WriteRecord(std::initializer_list<Column> columns) {
  WriteLn_Protocol();
  for (const Column& c : columns) {
    PutAndCompare_Protocol(StrRef::FromC(c.prefix), StrRef::FromC(c.label), *c.value, c.factor, c.width, c.digits);
  }
  if (!Failed_Protocol[OutputIndex_Protocol]) return;
  WriteFailed_Protocol();
  if (!ShowLimits_Protocol) return;
  WriteLn_Protocol();
  for (const Column& c : columns) {
    WriteLimits_Protocol(StrRef::FromC(c.limitsPrefix), *c.value, c.factor, 0, c.limitsDigits, "");
  }
  Failed_Protocol[OutputIndex_Protocol] = true;
}

}  // namespace

void WriteTransfer_Protocol(const TestTransfer& r) {
  WriteRecord({{&r.gain, " ", "Gain", 1, 9, 3, " Gain ", 3},
               {&r.offset, "    ", "Offset", 1000, 9, 2, "  Offset ", 2},
               {&r.noise, "    ", "Noise", 1000, 7, 2, "  Noise ", 2}});
}

void WriteOffsetDac_Protocol(const TestOffsetDac& r) {
  WriteRecord({{&r.dac, " ", "Dac", 1, 9, 2, " Dac ", 3},
               {&r.offset, "    ", "Offset", 1000, 9, 2, "  Offset ", 2},
               {&r.noise, "    ", "Noise", 1000, 7, 2, "  Noise ", 2}});
}

void WriteSpan_Protocol(const TestSpan& r) {
  WriteRecord({{&r.min, " ", "Min ", 1000, 8, 1, " Min ", 1},
               {&r.max, "   ", "Max ", 1000, 8, 1, "  Max ", 1},
               {&r.offset, "   ", "Offset ", 1000, 9, 2, "  Offset ", 2},
               {&r.noise, "   ", "Noise", 1000, 7, 2, "  Noise ", 2}});
}

void WriteFQ_Protocol(const TestFQ& r) {
  WriteRecord({{&r.fo, " ", "Fo", 1, 11, -3, " Fo ", -3}, {&r.q, "    ", " Q", 1, 7, 2, "    Q ", 2}});
}

void WriteRisetime_Protocol(const TestRiseTime& r) {
  WriteRecord({{&r.amp, " ", "Amp", 1, 7, 3, " Amp ", -3},
               {&r.y1, "    ", " y1", 1, 7, 3, "    y1 ", -3},
               {&r.y2, "    ", " y2", 1, 7, 3, "    y2 ", -3},
               {&r.y3, "    ", " y3", 1, 7, 3, "    y3 ", -3}});
}

void WriteExponential_Protocol(const TestExponential& r) {
  WriteRecord({{&r.tau, " ", "Tau", 1e6, 9, 2, " Tau ", 2},
               {&r.amp, "   ", "Amp", 1, 9, 2, "  Amp ", 2},
               {&r.base, "   ", "Base", 1, 9, 2, "  Base ", 2}});
}

// A single value on the current line; the failed mark is the line's, so a
// value after one that failed is followed by "FAILED" too.
static void FailedTail(const TestValue& value, double factor, int32_t width, int32_t digits) {
  if (!Failed_Protocol[OutputIndex_Protocol]) return;
  // The limits go in parentheses directly behind the value, before FAILED.
  if (ShowLimits_Protocol) WriteLimits_Protocol(" (", value, factor, width, digits, ") ");
  WriteFailed_Protocol();
}

void WriteGain_Protocol(const TestValue& value) {
  PutAndCompare_Protocol(" ", "Gain", value, 1, 9, 3);
  FailedTail(value, 1, 9, 3);
}

void WriteRealScaled_Protocol(StrRef label, const TestValue& value, double factor, int32_t width, int32_t digits) {
  PutAndCompare_Protocol(label, "", value, factor, width, digits);
  FailedTail(value, factor, width, digits);
}

void WriteRealValue_Protocol(const TestValue& value) { WriteRealScaled_Protocol("", value, 1, 12, -3); }

// Nothing is written for a check that was not performed, and each failure adds one to
// TestErrors_Protocol.
void WriteBool_Protocol(StrRef message, const TestBool& result, bool blankLineFirst) {
  if (!result.performed) return;
  Flush_Protocol();
  if (blankLineFirst) WriteLn_Protocol();
  WriteLine_Protocol(message);
  if (result.passed) {
    WriteString_Protocol(" is OK");
  } else {
    ++TestErrors_Protocol;
    WriteFailed_Protocol();
  }
}
