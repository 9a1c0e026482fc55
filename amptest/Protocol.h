// The report writer of every amplifier test and calibration, and the reader
// of the limits its values are compared with. A test keeps each measured
// quantity with its lower and upper limit; the limits come from the lines of
// a limits text file, the values go into a report (a file, the test output, or
// both), each compared with its limits, failures marked and counted.
//
// Report lines are collected in a buffer of 32 lines and written out by a
// flush; writers begin every line with a line break. Free of any amplifier's
// types, so every amplifier's tests share it.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "base/IOBytes.h"

// Values in SI units. Limits not given by a limits file never fail.
struct TestValue {
  double value = 0.0;
  double min = -1e20;
  double max = 1e20;
};

struct TestTransfer {
  TestValue gain, offset, noise;
};

struct TestOffsetDac {
  TestValue dac, offset, noise;
  uint8_t flag = 0;  // reading the limits clears it
};

// The range's maximum comes first in memory; reports and limits name the
// minimum first.
struct TestSpan {
  TestValue max, min, offset, noise;
};

struct TestFQ {
  TestValue fo, q;
};

struct TestRiseTime {
  TestValue amp, y1, y2, y3;
};

struct TestExponential {
  TestValue tau, amp, base;
};

struct TestBool {
  uint8_t passed = 0;
  uint8_t performed = 0;
};

inline constexpr double kNoMin_Protocol = -1e20;
inline constexpr double kNoMax_Protocol = 1e20;
inline constexpr int32_t kLines_Protocol = 32;
inline constexpr int32_t kLineLength_Protocol = 128;
// A number text never holds more characters.
inline constexpr int32_t kNumberLength_Protocol = 40;

// ---- module state ----
extern bool Buffering_Protocol;
extern char Lines_Protocol[kLines_Protocol][kLineLength_Protocol];
extern int32_t OutputIndex_Protocol;
extern bool Failed_Protocol[kLines_Protocol];
extern bool DoCompare_Protocol;
extern bool ShowLimits_Protocol;
extern int32_t TestErrors_Protocol;
extern bool WriteToFile_Protocol;
extern bool WriteToPrinter_Protocol;
extern bool FileError_Protocol;
extern char InLine_Protocol[kLineLength_Protocol];
extern int32_t InPosition_Protocol;
// Called by tests while WriteState_TestBase is set; writes the amplifier's
// register state to the notebook. The YMP5/16 tester mode installs its own.
extern void (*WriteStateProc_Protocol)();

void InitModule_Protocol();

// ---- report output ----
bool OpenOutFile_Protocol(StrRef fileName);
void CloseOutFile_Protocol();
void WriteLn_Protocol();
void WriteString_Protocol(StrRef text);
void WriteLine_Protocol(StrRef text);
// Always into the buffer, whatever Buffering_Protocol says.
void Save_Protocol(int32_t count, StrRef text);
// A flush, an empty line and the text as a title line.
void PutString_Protocol(StrRef text);
void Flush_Protocol();
// digits < 0: scientific with -digits decimals.
void WriteReal_Protocol(double x, int32_t width, int32_t digits, bool trim);
void WriteHeader_Protocol(bool createdBy, StrRef firstLine, StrRef secondLine, StrRef title);
void PutAndCompare_Protocol(StrRef prefix, StrRef label, const TestValue& value, double factor, int32_t width,
                            int32_t digits);
void WriteLimits_Protocol(StrRef prefix, const TestValue& value, double factor, int32_t width, int32_t digits,
                          StrRef suffix);
void WriteFailed_Protocol();

void WriteGain_Protocol(const TestValue& value);
void WriteRealScaled_Protocol(StrRef label, const TestValue& value, double factor, int32_t width, int32_t digits);
void WriteRealValue_Protocol(const TestValue& value);
void WriteTransfer_Protocol(const TestTransfer& record);
void WriteOffsetDac_Protocol(const TestOffsetDac& record);
void WriteSpan_Protocol(const TestSpan& record);
void WriteFQ_Protocol(const TestFQ& record);
void WriteRisetime_Protocol(const TestRiseTime& record);
void WriteExponential_Protocol(const TestExponential& record);
void WriteBool_Protocol(StrRef message, const TestBool& result, bool blankLineFirst);
void WriteErrorNumber_Protocol();

// ---- limits file input ----
bool OpenInFile_Protocol(StrRef fileName);
void CloseInFile_Protocol();
// Lines longer than 127 characters are refused whole: the input line stays
// empty and the notebook says why (a cut line would split a label).
bool ReadLine_Protocol();
void FindString_Protocol(StrRef text);
bool FindBeginning_Protocol(StrRef label, StrRef message);
bool ExtractValue_Protocol(double& x, double factor);
bool NextMinMax_Protocol(TestValue& value, double factor);
bool GetMinMax_Protocol(StrRef label, TestValue& value, double factor);

bool ReadRealValue_Protocol(TestValue& value, double factor);
bool ReadGain_Protocol(TestValue& value, bool newLine);
bool ReadTransfer_Protocol(TestTransfer& record);
bool ReadOffsetDac_Protocol(TestOffsetDac& record);
bool ReadSpan_Protocol(TestSpan& record);
bool ReadFQ_Protocol(TestFQ& record);
bool ReadRisetime_Protocol(TestRiseTime& record);
bool ReadExponential_Protocol(TestExponential& record);
// The present interface's "<type>-Calib" section into the measurement
// library's timing corrections; the reading position is kept.
void ReadCalibFactors_Protocol();

// The open limits file, for readers of sections that remember positions.
ByteFile& InFile_Protocol();
