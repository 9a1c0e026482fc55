// Waiting on the host's monotonic clock. Tests and a program run against the
// unit emulator install their own wait, so that time passes as the emulated
// units see it (a 30-second stream need not take 30 seconds).
#pragma once

// Raises seconds to at least 0.001 and blocks the calling thread until the
// monotonic clock has advanced that far (or the installed wait returns).
void Kyv44_SystemDelay(double seconds);

// nullptr restores the monotonic clock.
void InstallSystemDelay_Kyv44(void (*wait)(double seconds));
bool HasInstalledDelay_Kyv44();
