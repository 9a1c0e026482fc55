// Filter 2 of the current monitor (which of its two circuits the board
// carries, its source switch, the V-monitor filter, the corners and Q of six
// settings, its offset DAC) and the test integrator that turns the test DAC's
// voltage into a current through 1 pF or 10 pF, with its slow auto-zero loop.
#pragma once

#include "y5test/Y5TestRecords.h"

// TRUE for the older filter-2 circuit, whose high-Q setting stays below Q 1;
// q receives the measured Q.
bool IsF2Orig_Y5Tester(double& q);
// Sets the board's filter-2 type in its calibration record (1 older, 2 newer)
// before measuring. FALSE when the mux check fails or the user aborts.
bool Filter2_Y5Tester(Y5MainResults& main);
// The auto-zero group alone covers about 102 s of the clock. FALSE when the
// mux check fails or the user aborts.
bool Integrator_Y5Tester(Y5MainResults& main);

// The filter-2 type for a measured Q: 1 below Q 1, else 2.
uint8_t F2Type_Y5Tester(double q);
