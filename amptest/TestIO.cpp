/*
 * Gates every console write on TestOutputOn_TestIO. Most writers go through Busy, so the cursor
 * changes even when output is off, and both line writers redraw the console at once.
 */
#include "amptest/TestIO.h"

#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "shell/Mouse.h"

char ErrorText_TestIO[128] = "";

// Any nonzero level turns output on; the report fixture sets 1.
bool TestOutputOn_TestIO() { return TestWriteMode_ADMeasure != 0; }

// The cursor tells the user the program is busy even while the test is silent.
static bool Busy() {
  SetWaitOrWatchCursor_Mouse();
  return TestOutputOn_TestIO();
}

void WriteRealFixed_TestIO(double x, int32_t width, int32_t decimals) {
  if (Busy()) WriteRealFixed_TermIO(x, width, decimals);
}

void Write_TestIO(char character) {
  if (Busy()) Write_TermIO(character);
}

void WriteReal_TestIO(double x, int32_t width, int32_t digits) {
  if (Busy()) WriteReal_TermIO(x, width, digits);
}

void WriteEngineering_TestIO(double x, int32_t width, int32_t digits) {
  if (Busy()) WriteEngineering_TermIO(x, width, digits);
}

void WriteInt_TestIO(int32_t value, int32_t width) {
  if (Busy()) WriteInt_TermIO(value, width);
}

void WriteSet16_TestIO(uint16_t set) {
  if (Busy()) WriteSet16_TermIO(set, 16);
}

void WriteString_TestIO(StrRef text) {
  if (Busy()) WriteString_TermIO(text);
}

void WriteLine_TestIO(StrRef text) {
  if (!Busy()) return;
  WriteLine_TermIO(text);
  ForceUpdate_TermIO();
}

void WriteLn_TestIO() {
  // This also redraws, so the end of a line shows without waiting for the event loop.
  if (!TestOutputOn_TestIO()) return;
  WriteLn_TermIO();
  ForceUpdate_TermIO();
}

void ClearScreen_TestIO() {
  if (TestOutputOn_TestIO()) ClearScreen_TermIO();
}
