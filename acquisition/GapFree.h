// Gap-free acquisition: a series whose sweeps, running-average repetitions
// and leak pulses are output and sampled as one uninterrupted stream. This
// module holds what decides and lays out such a stream: whether a sequence
// runs gap-free, the rules that refuse what would disturb the stream, the
// stream's table of pulses (where each zuzev starts, how long it lasts, the
// holding samples after it), the number of a zuzev in that table and the
// place of a sample in the stream's block file. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <vector>

// The samples that pad the end of a stream.
inline constexpr int32_t DacExcessSamples_GapFree = 100;

// One pulse of the stream.
struct AqBlock {
  int32_t BlockStart;    // stream index of its first sample
  int32_t BlockSamples;  // samples of the zuzev
  int32_t BlockWait;     // holding samples after it
};

// TRUE when the descriptor's pool sequence asks for a gap-free stream and one
// is worth it: sampled on an interface, with more than one sweep, leak pulses
// or a running average.
bool IsGapFree_GapFree();
// The same of a sequence run with `averages` repetitions a sweep.
bool IsGapFreeSequence_GapFree(TreeNode sequence, int32_t averages);
// The rules of a gap-free sequence; FALSE with the first broken rule's text.
// A sequence without the gap-free option passes.
bool CheckStimulus_GapFree(TreeNode sequence, StrVar message);

// What one sweep puts into the stream.
struct SweepPulses_GapFree {
  int32_t mainPoints;
  int32_t leakPoints;
};
// The stream's table: for every sweep its repetitions, each with its leak
// pulses before or after the main pulse. FALSE with the message for the
// notebook when a sweep interval is shorter than the pulses before it.
// `tail` is the holding samples the stream ends with.
bool PlanStream_GapFree(const std::vector<SweepPulses_GapFree>& sweeps, double sampleInterval, double sweepInterval,
                        int32_t leaks, double leakDelay, int32_t averages, int32_t tail, std::vector<AqBlock>& table,
                        int64_t& streamSamples, StrVar message);
// The table index of a zuzev: sweep from 1, repetition from 0, kind as
// ZuzevKind (0 none, 1 leak before, 2 main, 3 leak after), leak from 1.
int32_t ZuzevIndex_GapFree(int32_t sweep, int32_t repetition, int32_t kind, int32_t leak, int32_t averages,
                           int32_t leaks, double leakDelay);
// The byte place of stream sample s of channel c in the block file.
int64_t StreamOffset_GapFree(int64_t s, int32_t channel, int32_t channels, int32_t blockSize);

// --- the stream ---
// The stream is written into the block file "TempTemplate.tmp" of the
// configuration's temporary folder, one block of every channel after the
// other; the interface is fed from it and its input written back into it,
// and each zuzev of the sweep logic is read from it.
//
// The rules for the descriptor's sequence when it runs gap-free; TRUE else.
bool SetupSeries_GapFree(StrVar message);
// Builds the stream when the series runs gap-free (the sweep templates are
// made again for every sweep, the first sweep's last); TRUE without a stream.
bool BuildStimulus_GapFree();
// A zuzev starts: the first one starts the interface with the first block;
// FALSE when no stream is set up or the start failed.
bool StartStimulus_GapFree(double& startTime);
// Moves what the interface took and wants; the samples of the current zuzev
// available so far. FALSE when no stream runs or on an error. `stalled` once
// the interface has stopped delivering (no sample for five seconds of the
// stream's clock, or halted under way): the zuzev ends with what arrived and
// no later zuzev starts.
bool AvailableSamples_GapFree(int32_t& available, bool& running, bool& stalled);
// The next `count` samples of the current zuzev of every AD channel.
bool ReadSamples_GapFree(int32_t count, int16_t* const* buffers);
bool IsAcquiring_GapFree();
// Paces a later sweep by the stream's clock: waits until its place in the
// stream (start + (sweep - 1) x sweep interval) and sets `now` to it. FALSE
// when no stream runs or for the first sweep; the caller then waits itself.
bool WaitBeforeSweep_GapFree(double& now);
// The time of the current zuzev's first sample, from the stream's start and
// its place in the stream; FALSE when no stream runs.
bool SweepStartTime_GapFree(double& time);
// The main loop's turn: services a running stream.
void PeriodicTask_GapFree();
// The end of every series: the template length of pulses is restored.
void EndOfSeries_GapFree();
// Forgets every buffer without releasing it (the data heap may be new).
void InitModule_GapFree();
// Closes and deletes the block file and gives the transfer buffers and the
// table back to the data heap; the next run sizes its blocks anew.
void Shutdown_GapFree();
// The table of the stream built last and its samples taken so far.
std::vector<AqBlock> Table_GapFree();
int64_t AcquiredSamples_GapFree();
