// The "Sinewave" window: the Zided Generator's sine and square wave
// parameters of its selected channel, edited in place. It keeps the old
// values for Cancel (with the sample interval and the segment durations the
// lock-in frequency may have changed), and while it is open the Zided
// Generator leaves its own deactivation alone. Main thread only.
#pragma once

#include <cstdint>

extern bool InPgfExtension_LockInPgf;

void InitModule_LockInPgf();
// Builds the window once (hidden); TRUE when it exists.
bool InitDialog_LockInPgf();
void SineExtension_LockInPgf();
void SquareExtension_LockInPgf();
// Cancel: the copied values back, the window hidden. Also when the Zided
// Generator closes.
void DoCancel_LockInPgf();
void Shutdown_LockInPgf();
