// The gap-free stream's debug lines in the notebook, for following a stream
// that misbehaves on a user's interface. The switch file "GapFreeWrite.On"
// asks for them at the first build of a run; the number on its first line
// is the level (3 when it is below 1). Level 1 and up: every write of a
// pulse or holding stretch into the block file and the build's summary;
// level 1 and from level 3 on: every read of the inputs; level 2 and up: the
// name of every procedure the sweep logic calls; level 3 and up: the values
// of the start, availability, service, wait and sweep-time steps. Main
// thread only.
#pragma once

#include "acquisition/GapFree.h"

#include <cstdint>

// Looks the switch file up; without it the level is 0 and nothing is written.
void ReadLevel_GapFreeDebug();
// Forgets the level: the next run reads it again.
void Reset_GapFreeDebug();

// A write into the block file of one channel: `what` names it
// ("WriteDacBlock", "WriteHoldingToFile"), with the byte place of its first
// sample, its bytes and its first and last five samples.
void Write_GapFreeDebug(const char* what, int32_t channel, int64_t offset, const int16_t* samples, int64_t count);
// The built stream: its samples per channel, the block file's length, the
// block size and one line per pulse of the table.
void Summary_GapFreeDebug(int64_t total, int64_t fileLength, int32_t blockSize, const AqBlock* table, int32_t pulses);
// The inputs' samples taken from the interface into the stream.
void InputRead_GapFreeDebug(int64_t streamIndex, int64_t samples);
// A procedure of the module was called, and whether the stream runs.
void Call_GapFreeDebug(const char* procedure, bool running);
// A labelled value of a step, or a bare note.
void Value_GapFreeDebug(const char* label, double value);
void Note_GapFreeDebug(const char* text);
