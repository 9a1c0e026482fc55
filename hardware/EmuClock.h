// The clock that drives the emulated hardware. Emulated devices never read
// the host's clock themselves: they ask this module, so a test (or the
// program) decides how time passes and the same script of calls gives the
// same samples on any machine.
//
// Three modes:
// - Virtual: time stands still until AdvanceClock_EmuClock moves it.
// - Stepped: every emulated call moves time on by a fixed step first, so a
//   driver that polls in a loop sees data arrive without a second thread.
// - Real: the host's monotonic clock, for the running program; moved on
//   ahead of it where the program's own clock jumps (a headless run's
//   virtual clock), so that the devices see the time the program sees.
// Time is counted in whole nanoseconds from zero (the last reset or the
// change of mode), so sample times on the emulated tick grids are exact.
//
// Thread-safe: every procedure may be called from any thread.
#pragma once

#include <cstdint>

enum class EmuClockMode : uint8_t { Virtual = 0, Stepped = 1, Real = 2 };

// Back to Virtual mode at time 0.
void Reset_EmuClock();
// Changes the mode; the time goes on from where it was. `stepNs` is the
// advance per emulated call in Stepped mode (at least 1).
void SetMode_EmuClock(EmuClockMode mode, int64_t stepNs = 1000);
EmuClockMode Mode_EmuClock();

// Moves time on (in Real mode ahead of the host's clock from now on);
// ignored for negative steps.
void AdvanceClock_EmuClock(int64_t ns);
// Moves time on to `ns` where it is behind it; a time already passed stays.
// A program whose own clock jumps keeps the devices at its time this way
// without counting twice what the host's clock has already run.
void AdvanceTo_EmuClock(int64_t ns);
// The emulated time in nanoseconds.
int64_t Now_EmuClock();
// Called by each emulated device call: in Stepped mode moves time on by the
// step, then returns the time.
int64_t Tick_EmuClock();
