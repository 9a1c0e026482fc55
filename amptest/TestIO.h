// The running commentary of amplifier tests and calibrations. Every writer
// shows the wait cursor, then writes to the notebook console only while the
// measurement library's test-output level is not 0, so a test can be silent
// without testing the level at each call.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

// The reason of the first failure of a calibration; callers show it after
// "Calibration failed - ".
extern char ErrorText_TestIO[128];

bool TestOutputOn_TestIO();

void WriteRealFixed_TestIO(double x, int32_t width, int32_t decimals);
void Write_TestIO(char character);
void WriteReal_TestIO(double x, int32_t width, int32_t digits);
void WriteEngineering_TestIO(double x, int32_t width, int32_t digits);
void WriteInt_TestIO(int32_t value, int32_t width);
void WriteSet16_TestIO(uint16_t set);
void WriteString_TestIO(StrRef text);
// The text as a line; the console is redrawn at once, so a long test that
// never returns to the event loop still shows its progress.
void WriteLine_TestIO(StrRef text);

// These two leave the cursor alone.
void WriteLn_TestIO();
void ClearScreen_TestIO();
