// The interface polling thread of JVT21 and JVT23 acquisitions whose
// stimulus or response does not fit the interface FIFO. It wakes at a fixed
// period, reads every whole frame waiting in the input FIFO into the input
// ring and refills the output FIFO from the output ring (the facade's FIFO
// cache); the facade reads responses from the input ring and appends
// stimulus to the output ring instead of using the FIFOs itself.
//
// Rings. Both rings are fixed-capacity single-producer/single-consumer rings
// of whole frames: the input ring is allocated when an acquisition starts (on
// the caller's thread, grow-only) and the output ring is the facade's cache,
// so the polling path never allocates. Their positions are atomic counters
// (release on publish, acquire on use): the transfer step produces input and
// consumes output; the main thread consumes input (ReadData_ADTimerTask) and
// produces output (AppendData_ADTimerTask) without waiting for the step.
//
// Threads and the lock. One mutex serialises transfer steps, that is every
// interface FIFO call, whether the step runs on the polling thread or inside
// GetAvailableData_ADTimerTask on the main thread. The mutex is never held
// across a sleep, a join, or a debug-log file write. The thread stops
// cooperatively: Stop_ADTimerTask raises a stop flag, wakes the sleeping
// thread and joins it; nothing is ever cancelled.
//
// Which calls are thread-safe: IsRunning_ADTimerTask and Overflows_ADTimerTask
// from any thread. Every other procedure is for the main thread.
#pragma once

#include <cstdint>

void InitModule_ADTimerTask();

// Where a transfer step meets the interface: by default the facade's FIFO
// calls (GetReadAvailable_JVT, ReadFromAdcFIFO_JVT, WriteToDacFIFO_JVT) and
// its error state. Tests install their own FIFO; nullptr entries restore the
// defaults. Only while no thread runs.
struct FifoProcs_ADTimerTask {
  int32_t (*readAvailable)() = nullptr;
  void (*read)(int16_t* buffer, int32_t count) = nullptr;
  void (*write)(const int16_t* buffer, int32_t count, bool unused, bool last) = nullptr;
  bool (*failed)() = nullptr;
};
void InstallFifoProcs_ADTimerTask(FifoProcs_ADTimerTask procs);

// Stops a running thread, sets up the rings and starts the thread. Returns 0,
// -1 (the lock could not be made), -2 (the thread did not start) or -3 (no
// output data, or no memory for the input ring).
int32_t Start_ADTimerTask(int16_t* outputData, int32_t inputTotal, int32_t outputTotal, int32_t outputPreloaded,
                          int32_t cacheSamples, int32_t frameSize, double sampleTime, int32_t sequenceLength,
                          bool continuous);
// Ends the thread and returns to idle; harmless when nothing runs.
void Stop_ADTimerTask();
// TRUE while running or in overflow.
bool IsRunning_ADTimerTask();
// One transfer step on the caller's thread, then the input samples waiting in
// the ring. `overflow` tells that input was lost (the ring was full, or the
// interface reported an error); `overflows` counts the steps that lost input
// since the start.
int32_t GetAvailableData_ADTimerTask(bool& overflow, int32_t& overflows);
// Copies up to `count` frames (one sample per channel each) into the
// buffers; `count` becomes the frames delivered.
void ReadData_ADTimerTask(int32_t& count, int32_t compression, int32_t average, int32_t inputChannels,
                          int32_t channelsToRead, int16_t* const* buffers);
// Expands `frames` frames of per-channel stimulus into the output ring behind
// the samples not yet sent. FALSE (nothing done) unless the acquisition is
// continuous with output and the frames fit the free part of the ring.
bool AppendData_ADTimerTask(int32_t frames, int32_t compression, int32_t channels, const int16_t* const* buffers);
void SetDebug_ADTimerTask(bool on);
// The period of the polling loop in seconds: an eighth of the time the
// interface needs to fill its FIFO, at most 0.05 s.
double Period_ADTimerTask(int32_t fifoLength, double sampleTime);
int32_t Overflows_ADTimerTask();
// TRUE on the thread that is inside a transfer step (holding the lock): the
// facade then queues its error texts instead of writing to the notebook.
bool InTransferStep_ADTimerTask();
// Stops and releases the input ring.
void Shutdown_ADTimerTask();
