// The gap-free stream's memory from the run state's data heap: a transfer
// buffer of a block's samples for every channel, through which samples move
// between the block file and the interface, and the table of the stream's
// pulses. Both are made at the first build that needs them and kept; a
// failure is reported (the memory alert, a notebook line) and keeps what
// exists. Main thread only.
#pragma once

#include "acquisition/GapFree.h"

#include <cstdint>

// A buffer of `blockSize` samples for each of the first `channels` channels
// that has none of that size.
bool ProvideTransfer_GapFreeMemory(int32_t channels, int32_t blockSize);
// Channel c's buffer, nullptr when it has none.
int16_t* Transfer_GapFreeMemory(int32_t channel);
// Room for `pulses` pulses: the table is kept while it is large enough, else
// made anew for a whole multiple of 1024.
bool ProvideTable_GapFreeMemory(int64_t pulses);
AqBlock* Table_GapFreeMemory();
int32_t TableCapacity_GapFreeMemory();
// Forgets everything without giving it back (the data heap may be new).
void Forget_GapFreeMemory();
// Gives everything back to the heap it came from while the run state still
// has that heap, and forgets it.
void Release_GapFreeMemory();
