#include "amptest/Protocol.h"

#include <cmath>
#include <cstdio>

#include "amptest/TestIO.h"
#include "base/RealText.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "shell/MacEnv.h"

bool Buffering_Protocol = false;
char Lines_Protocol[kLines_Protocol][kLineLength_Protocol] = {};
int32_t OutputIndex_Protocol = 0;
bool Failed_Protocol[kLines_Protocol] = {};
bool DoCompare_Protocol = true;
bool ShowLimits_Protocol = true;
int32_t TestErrors_Protocol = 0;
bool WriteToFile_Protocol = false;
bool WriteToPrinter_Protocol = false;
bool FileError_Protocol = false;

static void NoStateWriter() {}
// The default writer does nothing, so callers can always call through the pointer.
void (*WriteStateProc_Protocol)() = NoStateWriter;

static ByteFile OutFile_1;

static void EmptyBuffer() {
  OutputIndex_Protocol = 0;
  Lines_Protocol[0][0] = '\0';
  Failed_Protocol[0] = false;
}

void InitModule_Protocol() {
  Close_IOBytes(OutFile_1);
  Buffering_Protocol = false;
  for (int32_t i = 0; i < kLines_Protocol; ++i) {
    Lines_Protocol[i][0] = '\0';
    Failed_Protocol[i] = false;
  }
  OutputIndex_Protocol = 0;
  DoCompare_Protocol = true;
  ShowLimits_Protocol = true;
  TestErrors_Protocol = 0;
  WriteToFile_Protocol = false;
  WriteToPrinter_Protocol = false;
  FileError_Protocol = false;
  WriteStateProc_Protocol = NoStateWriter;
  CloseInFile_Protocol();
  InLine_Protocol[0] = '\0';
  InPosition_Protocol = 0;
}

// Any earlier file is closed and unflushed buffer text is dropped before the new file opens.
bool OpenOutFile_Protocol(StrRef fileName) {
  Close_IOBytes(OutFile_1);
  EmptyBuffer();
  WriteToFile_Protocol = Open_IOBytes(fileName, nullptr, kWrite_FileOpenMode | kCreate_FileOpenMode, OutFile_1);
  FileError_Protocol = !WriteToFile_Protocol;
  return WriteToFile_Protocol;
}

void CloseOutFile_Protocol() {
  // Ends the current line and sends out the buffer before the file closes, so the last buffered
  // lines reach the file.
  if (OutFile_1.open) {
    WriteLn_Protocol();
    Flush_Protocol();
    Close_IOBytes(OutFile_1);
  }
  WriteToFile_Protocol = false;
  EmptyBuffer();
}

// Each line always goes to the test output. A failed file write stops all later file output and
// leaves FileError_Protocol set.
static void OutputLine(int32_t index) {
  const StrRef line(Lines_Protocol[index]);
  WriteLine_TestIO(line);
  if (!WriteToFile_Protocol) return;
  int32_t count = line.length();
  if (!WriteLine_IOBytes(OutFile_1, count, line)) {
    FileError_Protocol = true;
    WriteToFile_Protocol = false;
  }
}

void Flush_Protocol() {
  if (!Buffering_Protocol) return;
  // Text written after a flush and before the next line break sits in line 0;
  // it is the start of the report's next line and must not be lost.
  const int32_t first = Lines_Protocol[0][0] != '\0' ? 0 : 1;
  for (int32_t i = first; i <= OutputIndex_Protocol; ++i) OutputLine(i);
  EmptyBuffer();
}

void WriteLn_Protocol() {
  if (Buffering_Protocol) {
    // A full buffer goes out rather than the last line being overwritten.
    if (OutputIndex_Protocol == kLines_Protocol - 1) Flush_Protocol();
    ++OutputIndex_Protocol;
    Lines_Protocol[OutputIndex_Protocol][0] = '\0';
  } else {
    WriteLn_TestIO();
  }
  // The new line starts unmarked even when unbuffered, where the index stays 0.
  Failed_Protocol[OutputIndex_Protocol] = false;
}

void WriteString_Protocol(StrRef text) {
  if (Buffering_Protocol) {
    // Appends to whichever line is current, so text written after a WriteLn_Protocol lands on the
    // new line.
    Concat_Strings(Lines_Protocol[OutputIndex_Protocol], text);
  } else {
    WriteString_TestIO(text);
  }
}

void WriteLine_Protocol(StrRef text) {
  WriteLn_Protocol();
  WriteString_Protocol(text);
}

void Save_Protocol(int32_t count, StrRef text) {
  // Appends to the buffer even while buffering is off; the line breaks that follow still obey
  // Buffering_Protocol.
  Concat_Strings(Lines_Protocol[OutputIndex_Protocol], text);
  for (int32_t i = 0; i < count; ++i) WriteLn_Protocol();
}

void PutString_Protocol(StrRef text) {
  Flush_Protocol();
  // Together with WriteLine_Protocol's own break, this puts one empty line before the text.
  WriteLn_Protocol();
  WriteLine_Protocol(text);
}

// Fixed-point text; beyond the range where decimals mean anything it turns
// scientific so the text never outgrows its 40 characters.
static void NumberText(double x, int32_t digits, char (&text)[kNumberLength_Protocol + 1]) {
  char work[400] = "";
  if (digits >= 0) {
    // Values at or beyond 1e15, and NaN or infinity, use scientific form with digits + 1 as its
    // precision argument.
    if (std::isfinite(x) && std::fabs(x) < 1e15) {
      RealToFixed(x, digits, work);
    } else {
      RealToFloat(x, digits + 1, work);
    }
  } else {
    const int32_t n = -digits;
    char number[80] = "";
    RealToFloat(x, n + 1, number);
    // For example, digits = -3 gives a field of 10, so a 9-character number gets one leading
    // space; padding is capped at 60.
    const int32_t field = 7 + n;
    const int32_t pad = field - Length_Strings(number);
    for (int32_t i = 0; i < pad && i < 60; ++i) work[i] = ' ';
    work[pad > 0 ? (pad < 60 ? pad : 60) : 0] = '\0';
    Concat_Strings(work, number);
  }
  Assign_Strings(text, work);
}

void WriteReal_Protocol(double x, int32_t width, int32_t digits, bool trim) {
  char number[kNumberLength_Protocol + 1];
  NumberText(x, digits, number);
  char text[kNumberLength_Protocol + 1] = "";
  // For example, width 10 and the text "3.14" give six leading spaces; padding never exceeds 40.
  const int32_t pad = width - Length_Strings(number);
  int32_t i = 0;
  for (; i < pad && i < kNumberLength_Protocol; ++i) text[i] = ' ';
  text[i] = '\0';
  Concat_Strings(text, number);
  if (trim) TrimLeading_Strings(text, ' ');
  WriteString_Protocol(text);
}

static const char* const kUnits_2[] = {
    "Units:    Gain    : dimensionless ratio",
    "          Offset  : mV",
    "          Noise   : mV rms",
    "          Max     : maximum range in mV",
    "          Min     : minimum range in mV",
    "          Offset  : offset from zero in mV at mid-range",
    "          Noise   : mV rms",
    "          Fo      : Hz",
    "          Q       : dimensionless",
    "          Tau     : micro-seconds",
    "          Amp     : ",
    "          Base    : ",
};

void WriteHeader_Protocol(bool createdBy, StrRef firstLine, StrRef secondLine, StrRef title) {
  // Without a file or printer the header is skipped, since the test output needs no date or title.
  if (!WriteToFile_Protocol && !WriteToPrinter_Protocol) return;
  char date[64] = "";
  ToDate_RealTime(GetTime_RealTime(), date, true, true);
  WriteString_Protocol(date);
  WriteLn_Protocol();
  WriteLn_Protocol();
  // Unlike the other writers, these lines end with a break instead of starting with one; empty
  // lines are left out.
  for (const StrRef line : {firstLine, secondLine}) {
    if (line.length() == 0) continue;
    WriteString_Protocol(line);
    WriteLn_Protocol();
  }
  WriteString_Protocol("Test Protocol - ");
  WriteString_Protocol(title);
  WriteLn_Protocol();
  WriteString_Protocol("Date - ");
  WriteString_Protocol(date);
  WriteLn_Protocol();
  if (createdBy) {
    WriteString_Protocol("Created by ");
    WriteString_Protocol(Version_MacEnv);
    WriteLn_Protocol();
  } else {
    WriteLn_Protocol();
    for (const char* line : kUnits_2) {
      WriteString_Protocol(StrRef::FromC(line));
      WriteLn_Protocol();
    }
  }
  Flush_Protocol();
}

void PutAndCompare_Protocol(StrRef prefix, StrRef label, const TestValue& value, double factor, int32_t width,
                            int32_t digits) {
  WriteString_Protocol(prefix);
  // The raw value is compared while the scaled value is shown. With the default limits of ±1e20 a
  // value practically never fails.
  if (DoCompare_Protocol && (value.value < value.min || value.value > value.max)) {
    Failed_Protocol[OutputIndex_Protocol] = true;
    SetHighlight_TermIO(true);
    char capitals[kLineLength_Protocol] = "";
    // Two characters of the buffer are kept free, so the capitalized label stays shorter than a
    // report line.
    Capitalize_Strings(label, StrVar(capitals, kLineLength_Protocol - 2));
    WriteString_Protocol(capitals);
    ++TestErrors_Protocol;
  } else {
    WriteString_Protocol(label);
  }
  WriteReal_Protocol(factor * value.value, width, digits, false);
  // Highlighting is switched off after the number, so a failing label and its value are both
  // highlighted.
  SetHighlight_TermIO(false);
}

void WriteLimits_Protocol(StrRef prefix, const TestValue& value, double factor, int32_t width, int32_t digits,
                          StrRef suffix) {
  WriteString_Protocol(prefix);
  // Both limits are trimmed, giving text like "min/max" with no padding between them.
  WriteReal_Protocol(factor * value.min, width, digits, true);
  WriteString_Protocol("/");
  WriteReal_Protocol(factor * value.max, width, digits, true);
  WriteString_Protocol(suffix);
}

void WriteFailed_Protocol() {
  SetHighlight_TermIO(true);
  WriteString_Protocol("  FAILED");
  SetHighlight_TermIO(false);
}

void WriteErrorNumber_Protocol() {
  // No summary is written when comparison is off, since no errors were counted.
  if (!DoCompare_Protocol) return;
  if (TestErrors_Protocol == 0) {
    PutString_Protocol("No error conditions found.");
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Failed parameters: %d", static_cast<int>(TestErrors_Protocol));
  PutString_Protocol(text);
}
