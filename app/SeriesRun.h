// The start of one pool sequence from the Control window or a macro line: the
// protocol interpreter sets up the series and the main loop steps it sweep by
// sweep (each read out, stored and shown in the Oscilloscope) until its last
// sweep, a stop (after the sweep that runs) or a break (at once); the start
// returns once the run has ended, serving the main loop's events meanwhile so
// that the windows redraw and the Control window's switches reach the run.
// Without an interface the samples are simulated: every input reads the DA
// template of its list position, at the pace of the program's clock (the
// desktop's: the virtual one when headless).
#pragma once

#include "tree/Tree.h"

#include <cstdint>

// The program's time scale (TimeSeconds) on the desktop's clock.
double ProgramTime_SeriesRun();
// A wait on that clock: on the virtual clock it moves the time on at once,
// so a headless run never sleeps for a wait meant for a device; on the
// wall clock it sleeps.
void ProgramWait_SeriesRun(double seconds);
// Shifts the program's time scale by `seconds` (the clock's resync).
void Resync_SeriesRun(double seconds);
// Installs the program's clock and the Control window's "Resume" switch
// into the acquisition engine.
void Install_SeriesRun();
// Runs `sequence` (a sequence of the stimulus pool) as a new series to its
// end; FALSE when the series could not be set up or a sweep failed (the
// reason is shown).
bool StartSeq_SeriesRun(TreeNode sequence);
// The sweeps acquired by the last run.
int32_t SweepsDone_SeriesRun();
