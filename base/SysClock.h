// The host's byte order and the monotonic clock: seconds since system start,
// 1/60-second ticks, sleeping until an absolute point of that clock, and a
// precise wait that sleeps most of the time and polls the last 20 ms. Safe on
// any thread.
#pragma once

#include <cstdint>

bool IsLittleEndian();

double ElapsedSeconds();
uint32_t Tick_Count();
// The tick count belonging to a clock reading (wraps at 2^32 ticks).
uint32_t TicksOfSeconds_SysClock(double seconds);

void Mach_Sleep(double seconds);
void SleepSeconds(double seconds);
void WaitSeconds(double seconds);

// What WaitSeconds hands to SleepSeconds for a wait of the given length
// (0 for waits of 20 ms or less, which only poll).
double SleepPartOfWait_SysClock(double seconds);
