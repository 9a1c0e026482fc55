// File descriptors the event loop watches besides the window system's input:
// device links (USB HID reports, unplug notices) hand their descriptor here
// and get their procedure called on the main thread whenever the loop waits
// for events (WaitEvent_Desktop, WaitForInput_Desktop, tracking loops, modal
// dialogs), in both backends. Main thread only.
#pragma once

#include <cstdint>

// Called with the descriptor and what poll() reported for it (POLLIN,
// POLLHUP, POLLERR, POLLNVAL). The procedure may watch or unwatch any
// descriptor, itself included.
using Proc_FdWatch = void (*)(int32_t fd, int16_t revents, void* datum);

// A watch id above 0, or 0 when fd is negative, the procedure is null or
// kMax_FdWatch descriptors are watched already.
int32_t Watch_FdWatch(int32_t fd, Proc_FdWatch proc, void* datum);
// Forgets the watch; an unknown id does nothing.
void Unwatch_FdWatch(int32_t id);
int32_t Count_FdWatch();
inline constexpr int32_t kMax_FdWatch = 64;

// Waits at most timeoutMillis (0: only looks) until a watched descriptor or
// extraFd (-1: none) is ready, then runs the procedures of the ready watched
// ones, each once. An owner unwatches a descriptor that has hung up: one that
// stays ready ends every wait at once. Returns kRan_FdWatch |
// kExtraReady_FdWatch as they apply.
inline constexpr int32_t kRan_FdWatch = 1;
inline constexpr int32_t kExtraReady_FdWatch = 2;
int32_t Dispatch_FdWatch(int64_t timeoutMillis, int32_t extraFd);

// Counts every procedure run, so a waiter can tell that one ran meanwhile.
uint64_t Runs_FdWatch();
