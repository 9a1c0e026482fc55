// The emulated real-time board, stage controller and piezo stage as the
// board backend: what --emulate-hardware and the hardware tests run on.
#pragma once

#include "hardware/SecmRtBoardEmu.h"

extern SecmRtBoardEmu Board_SECMBoardEmu;

// Resets the emulated board, fits its piezo stage and counter to
// HW_SECMGlobal and installs it as the board. A cold board answers only
// after the SECM's board start-up has run, and carries the program's model
// sample (a disk near where the start-up leaves the probe); a warm one is
// ready at once, with no disk until a test places one.
void Install_SECMBoardEmu(bool cold = false);
