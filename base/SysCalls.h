// The operating-system side of the platform helpers: the alert beep, the free
// space of a volume and launching another program. The beep is counted here
// and sounded by whatever procedure the desktop layer installs.
#pragma once

#include <cstdint>

void Sys_Beep(int16_t duration);
// Beeps since the program started.
int32_t BeepCount_SysCalls();
// nullptr restores the default, which only counts.
void InstallBeepProc_SysCalls(void (*beep)(int16_t duration));

// Free bytes of the volume holding the path (Mac OS Roman); 0.0 for a path of
// more than 1024 characters or when the volume cannot be asked.
double FreeDiskBytes(const char* path);

// Starts the program at the path (Mac OS Roman) without arguments and without
// waiting for it; TRUE when it was started. The desktop decides which window
// gets the focus, so toFront is only a wish.
bool ApplicationStart(const char* path, const char* unused, bool toFront);
