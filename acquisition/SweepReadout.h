// The read-out of a zuzev whose samples are in the acquisition buffers: the
// raw samples become the sweep's traces (scaled, masked, compressed, taken
// segment by segment when main and leak pulses differ in length), leak pulses
// accumulate into their leak traces, and after the last zuzev of the sweep
// the leaks are averaged and subtracted, trace math and zero offsets are
// computed, the traces are stored in the data file and handed to the running
// average. Works on the acquisition descriptor (StimRun) and the current
// sweep's trace records; main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

// Calls into the lock-in, chirp, photometry, trace-math and remote-control
// subsystems; nullptr fields restore the defaults noted beside them.
struct Hooks_SweepReadout {
  // Lock-in and chirp traces of the sweep; default: none, TRUE.
  bool (*computeLockIn)(TreeNode series, TreeNode sweep, TreeNode sequence);
  bool (*computeChirp)(TreeNode series, TreeNode sweep, TreeNode sequence);
  // Stores the lock-in values of the series; default: nothing.
  void (*storeLockInValues)(TreeNode series);
  // Traces delivered by an external program; default: none, TRUE.
  bool (*readExternalTraces)(TreeNode series, TreeNode sweep, TreeNode sequence, bool stored);
  // The imaging data of a sweep with imaging traces; default: no imaging, TRUE.
  bool (*processImaging)(TreeNode sweep);
  // Computes a virtual or photometry trace; FALSE with a message for the
  // notebook. Default: nothing to compute, TRUE.
  bool (*computeTraceMath)(TreeNode sweep, TreeNode trace, StrVar message);
  // Lock-in and chirp traces keep their own ranges and zero; default FALSE.
  bool (*isLockInTrace)(const PulsedTrace& trace);
  bool (*isChirpTrace)(const PulsedTrace& trace);
  // Some source's build instruction drops unstored traces; default FALSE.
  bool (*dropTemporaryTraces)(TreeNode sweep);
  // The online analysis of the finished sweep with its sequence; firstSweep
  // for the series' first sweep, lastSweep for the sequence's last. Default:
  // no analysis.
  void (*analyseSweep)(TreeNode series, TreeNode sweep, TreeNode sequence, bool firstSweep, bool lastSweep);
  // The amplifier's membrane resistance from a test sequence's stored sweep
  // (a series that is not a regular run); default: no value is changed.
  void (*membraneFromTestSeq)(TreeNode sweep);
  // The series has ended: what was opened for its sweeps' external traces
  // is closed. Default: nothing.
  void (*seriesEnded)();
};
void InstallHooks_SweepReadout(const Hooks_SweepReadout& hooks);

// The part of the zuzev read-out after its points have been read into the
// acquisition buffers (the sweep execution reads them and calls this): the
// samples go into the traces; when the descriptor's SweepComplete is set the
// sweep is finished as well. FALSE ends the series.
bool ReadOutZuzev_SweepReadout(int32_t pointsRead);

// The installed end of a series (the series' end calls it).
void SeriesEnded_SweepReadout();
// The installed reader of partner programs' traces for a sweep that
// continuous acquisition has stored already: it writes them to the file.
bool ReadStoredExternalTraces_SweepReadout(TreeNode series, TreeNode sweep, TreeNode sequence);

// --- the steps, for the sweep logic and the tests ---
// A computed trace from its channel's formula over the sweep's traces in
// memory (the installed trace math); FALSE with the message.
bool ComputeTraceMath_SweepReadout(TreeNode sweep, TreeNode trace, StrVar message);
// The installed online analysis of a sweep (chunk-wise acquisition runs it
// while the sweep is still being recorded).
void AnalyseSweep_SweepReadout(TreeNode series, TreeNode sweep, TreeNode sequence, bool firstSweep, bool lastSweep);
// The averaged leak traces become the mean leak response scaled to the main
// pulse, (sum - summed zero offsets) / LeakSize / NumberLeaks, and main :=
// main - leak for every trace with a leak partner (none with hardware leak
// compensation); "leak trace missing!" and FALSE when a partner is not in
// the sweep (every leak trace is averaged all the same).
bool AverageAndSubtractLeaks_SweepReadout(TreeNode sweep, TreeNode sequence);
// The opposite, for "SubtractLeak" off after storing.
void AddLeaksBack_SweepReadout(TreeNode sweep);
// Writes the sweep's traces (unstored ones are overwritten later); FALSE with
// "Storing traces failed." when a write fails.
bool StoreTraces_SweepReadout(TreeNode sweep);
