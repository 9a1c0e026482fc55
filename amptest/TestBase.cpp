/*
 * Defines the steering flags, all starting FALSE; InitModule_TestBase puts them back to FALSE, as
 * the report fixture does before each test.
 */
#include "amptest/TestBase.h"

bool DataPlotting_TestBase = false;
bool Pausing_TestBase = false;
bool Aborted_TestBase = false;
bool Stopped_TestBase = false;
bool Continue_TestBase = false;
bool Repeat_TestBase = false;
bool GeneratorOn_TestBase = false;
bool WriteState_TestBase = false;

void InitModule_TestBase() {
  DataPlotting_TestBase = false;
  Pausing_TestBase = false;
  Aborted_TestBase = false;
  Stopped_TestBase = false;
  Continue_TestBase = false;
  Repeat_TestBase = false;
  GeneratorOn_TestBase = false;
  WriteState_TestBase = false;
}
