// The self-test's framework pieces that the limits file and the report need:
// the version text a limits file must carry, the limits file's name and the
// filter-1 settings the tests step through.
#pragma once

#include <cstdint>

#include "amptest/Protocol.h"
#include "base/BaseTypes.h"

// The YMP5/16 test driver's own version; limits files are made for it.
inline constexpr char kSoftwareVersion_Y5Tester[] = "1.0";

// "Version " and the software version.
extern char RangeVersion_Y5Tester[40];

// prefix + the software version, every '.' of the whole name made 'x', then
// ".YMP": "Selftest_" gives "Selftest_1x0.YMP".
void MakeRangesName_Y5Tester(StrRef prefix, StrVar name);
// 2 on boards with the reference-gain trim, else 3.
int32_t LastF1Filter_Y5Tester();

// The mux check's verdict on the mux records just measured: the gain from
// the test DAC through channel 13 (record 2) must lie within 0.7 to 1.4; else
// the test output gets the line that says so and every section stops.
bool MuxGainOk_Y5Tester(const TestTransfer (&records)[4]);

// The self-test modules' reset, the report writer's and the flags' with it.
void InitAllModules_Y5Tester();
