// The flags through which the test window, the menus and a running amplifier
// test steer one another. Plain bytes on the main thread: event handling
// writes them, the test reads them between its measurement steps.
#pragma once

extern bool DataPlotting_TestBase;  // while pausing, plot each step's data too
extern bool Pausing_TestBase;       // wait for the user after each step
extern bool Aborted_TestBase;       // end the whole test run
extern bool Stopped_TestBase;       // end the current step
extern bool Continue_TestBase;      // go on
extern bool Repeat_TestBase;        // repeat the step; the test clears it when it takes it
extern bool GeneratorOn_TestBase;   // keep the test stimulus generator running between steps
extern bool WriteState_TestBase;    // write the register state at each measurement step

// All flags FALSE.
void InitModule_TestBase();
