// The YMP5/16 self-test's limits file and report: the limits file
// "Selftest_<version>.YMP" is read into a slot's records, and after a test run
// the records are written as the report, each value compared with its limits.
#pragma once

#include <cstdint>

#include "amptest/Protocol.h"
#include "base/BaseTypes.h"
#include "y5test/Y5TestRecords.h"

// The C-fast table's three noise checks: medium gain at 10 kHz, medium gain
// at 30 kHz, high gain at 30 kHz (value: measured rms noise in amperes).
extern TestValue CFastNoise_Y5Protocol[3];

// The main record's limits-read flag: TRUE only after a reading without any
// file error.
bool ReadProtocol_Y5Protocol(StrRef fileName, Y5MuxResults& mux, Y5MainResults& main, Y5HFResults& hf);
// The identification fields from the active amplifier.
void FillInfo_Y5Protocol(Y5MainResults& main);

// The filter-1 rise time's label in "Modifications:", by the interface the
// driver works with.
const char* RiseTimeLabel_Y5Protocol();

// A report (report flag TRUE) or a file of the limits file's layout, with
// every section a limits file has; the file name is empty for the test
// output only. TRUE unless a file operation failed.
bool WriteProtocol_Y5Protocol(StrRef fileName, const Y5MuxResults& mux, Y5MainResults& main, const Y5HFResults& hf,
                              bool print, bool report, bool trigger, bool digitalIO, bool noise, int32_t testNumber);
void WriteHeader_Y5Protocol(bool report, int32_t testNumber, const Y5MainResults& main);
void WriteTriggerTest_Y5Protocol(const TestBool& trigger);
