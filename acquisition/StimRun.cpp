/*
 * Owns the acquisition descriptor and the running flag that the sweep execution shares, and starts
 * and stops the acquisition modules underneath. Start-up brings up allocation, continuous and
 * gap-free in that order; shutdown ends gap-free first, then frees the trace and ADC buffers and
 * the stimulus generator. The other functions work on the descriptor: its reset between series,
 * appending a finished sweep to the file, and the probe-selector cycle, which is parked in
 * descriptor fields between calls.
 */
#include "acquisition/StimRun.h"

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "amplifier/Ymp5n.h"
#include "datafile/FileIOStore.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"

#include <algorithm>

AcquisitionDescriptor AqDescr_StimRun{};
bool AqRunning_StimRun = false;

void InitModule_StimRun() {
  AqRunning_StimRun = false;
  InitModule_ContAlloc();
  InitModule_Continuous();
  InitModule_GapFree();
}

void Shutdown_StimRun() {
  Shutdown_GapFree();
  DeallocateTraceAndAdcBuffers_ContAlloc();
  Shutdown_StimGen();
}

void InitAqDescr_StimRun() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // Fields not set here keep what they held, among them the slow values, the DA and AD lists,
  // StartFlags, ProbePosition, PositionsLeft and SeriesRepeats.
  d.NextStartTime = d.ZuzevStartTime = d.ZuzevEndTime = d.ZuzevDuration = d.SimulatedStartTime = 0.0;
  std::fill(std::begin(d.ChannelTraces), std::end(d.ChannelTraces), nullptr);
  std::fill(std::begin(d.DacBufferList), std::end(d.DacBufferList), nullptr);
  std::fill(std::begin(d.AdcBufferList), std::end(d.AdcBufferList), nullptr);
  std::fill(std::begin(d.DacHolding), std::end(d.DacHolding), int16_t{0});
  d.PoolSequence = d.FileSequence = nullptr;
  d.CurrentGroup = d.CurrentSeries = d.CurrentSweep = nullptr;
  d.SweepNumber = d.LeakIndex = 0;
  // Averages and SweepRepeat start at 1 as the neutral counts; the rest start at zero, null or
  // false.
  d.Averages = 1;
  d.MainPoints = d.LeakPoints = d.ZuzevPoints = d.SamplesDelivered = 0;
  d.Kind = ZuzevKind::None;
  d.SweepComplete = d.TimedNextSweep = d.WaitingForStart = d.TriggerPending = false;
  d.ImagingState = 0;
  d.StoreSeries = d.RegularRun = d.SimulatedAq = d.SlowAq = d.ImmediateAq = d.ReadTimeout = false;
  d.ProbeSelectorMode = 0;
  d.SweepRepeat = 1;
  d.SweepRepeats = 0;
  d.ProbeContinue = false;
  d.MethodNumber = 0;
  std::fill(std::begin(d.MethodName), std::end(d.MethodName), char{0});
}

void FlushSweep_StimRun() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  // Only a stored series with FileFlush 2 and a pool sequence is flushed sweep by sweep.
  if (!d.StoreSeries || Settings_Setup.FileFlush != 2 || d.PoolSequence == nullptr) return;
  // A sweep numbered at or past the sequence's numberSweeps is skipped here, leaving it to be
  // appended with the series.
  if (d.SweepNumber >= AsStimulation_Stim(d.PoolSequence)->numberSweeps) return;
  // Repeated sweeps or series are not appended sweep by sweep.
  if (d.SweepRepeats > 1 || d.SeriesRepeats > 1) return;
  AppendSweep_FileIO(d.CurrentGroup, d.CurrentSeries, d.CurrentSweep, false);
}

// Reads the same six fields that KeepProbeCycle_StimRun writes, so a cycle that is read, advanced
// and kept round-trips. ProbeSelectorMode carries only whether `store` is set, as 1 or 0.
ProbeCycle_ProbeSelector ProbeCycle_StimRun() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  ProbeCycle_ProbeSelector c;
  c.store = d.ProbeSelectorMode != 0;
  c.startPosition = d.ProbePosition;
  c.pass = d.SweepRepeat;
  c.sweepRepeats = d.SweepRepeats;
  c.seriesCounter = d.PositionsLeft;
  c.seriesRepeats = d.SeriesRepeats;
  return c;
}

void KeepProbeCycle_StimRun(const ProbeCycle_ProbeSelector& c) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  d.ProbeSelectorMode = c.store ? 1 : 0;
  d.ProbePosition = c.startPosition;
  d.SweepRepeat = c.pass;
  d.SweepRepeats = c.sweepRepeats;
  d.PositionsLeft = c.seriesCounter;
  d.SeriesRepeats = c.seriesRepeats;
}

bool ProbeCycleRuns_StimRun(TreeNode sequence) {
  // Only a sequence with runKindMode 1 and a setup with at least one probe can qualify.
  if (sequence == nullptr || AsStimulation_Stim(sequence)->runKindMode != 1 || Settings_Setup.Probes < 1) return false;
  // Traces must not be filed under probes the boards never switched to.
  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  // Without an installed windowReady hook the cycle does not run.
  return boards.windowReady != nullptr && boards.windowReady();
}
