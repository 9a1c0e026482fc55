// The run state's set-up for this program: the record State_StimBase itself
// lives with the data trees (tree/RunState.h), which read it from the first
// day; this module fixes its stimulus and acquisition defaults at start-up
// from the run kind and the switch files, and names the program's version
// and demonstration file.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// The version number written into files.
extern int32_t Version_StimBase;
extern char DemoFile_StimBase[40];

// Sets the run-kind defaults and, outside audit mode, reads the switch files
// "ForceJVT.Off", "AllowTestDac.On" and "AllowSlowAq.On".
void InitModule_StimBase();
// The version text, the demonstration file and the analysis-only flag of
// the run kind; a ".dat" file on the command line makes the program start
// without hardware.
void InitVersion_StimBase();
// The version text of the shell's version string: everything from the "v"
// of its first " v" on; empty when it has none, or has it only at its start.
void VersionText_StimBase(StrRef version, StrVar text);
// The number of template buffers of each kind kept within 2 to 9.
int32_t CorrectMaxStimTraces_StimBase(int32_t count);
