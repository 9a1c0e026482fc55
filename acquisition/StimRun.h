// The running acquisition of a series: the one descriptor that the engine,
// the protocol interpreter, analysis and remote control read, the module's
// start and end, and the hand-over of a finished sweep to the open file.
// The sweep execution (StimRunSweep.cpp) starts each zuzev on the interface
// or simulates it, polls it, alternates main and leak pulses and hands every
// zuzev to the read-out (SweepReadout); the running average is TraceBuffer.
#pragma once

#include "amplifier/ProbeSelector.h"
#include "base/BaseTypes.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct PulsedSeries;

inline constexpr int32_t ListEntries_StimRun = 22;

// The kind of the zuzev being acquired.
enum class ZuzevKind : uint8_t { None = 0, LeakBeforeMain = 1, Main = 2, LeakAfterMain = 3 };

// Bits of AcquisitionDescriptor::StartFlags.
inline constexpr uint16_t DacOutput_StartFlags = 1u << 0;
inline constexpr uint16_t WaitTrigger_StartFlags = 1u << 3;

struct AcquisitionDescriptor {
  double NextStartTime;
  double RepeatStartTime;
  double ZuzevStartTime;
  double ZuzevEndTime;
  double ZuzevDuration;
  double SimulatedStartTime;
  double NextSlowSampleTime;
  double HardLeakOffset;
  // The leak response's samples in the hardware-leak buffer this sweep, and
  // the leak zuzev that gave them last (one feed per zuzev however many
  // leak traces take it).
  int32_t HardLeakPoints;
  int32_t HardLeakFedIndex;
  // One per AD list entry (22, not 16: a list has 22 entries).
  float SlowValues[ListEntries_StimRun];
  TreeNode ChannelTraces[ListEntries_StimRun];
  int16_t* DacBufferList[ListEntries_StimRun];
  int16_t* AdcBufferList[ListEntries_StimRun];
  int16_t DacList[ListEntries_StimRun];
  int16_t AdcList[ListEntries_StimRun];
  int16_t DacHolding[ListEntries_StimRun];
  TreeNode PoolSequence;  // StimulationRecord of the pool
  TreeNode FileSequence;  // its copy in the data file's stimulus tree
  TreeNode CurrentGroup, CurrentSeries, CurrentSweep;
  int32_t SweepNumber;
  int32_t LeakIndex;  // 1..NumberLeaks during a leak zuzev, 0 during the main zuzev
  int32_t Averages;
  int32_t MainPoints, LeakPoints;
  int32_t ZuzevPoints;
  int32_t SamplesDelivered;
  int32_t SlowSampleCount;
  int32_t ModeSwitchChannel;
  int32_t ModeSwitchSegment;
  uint16_t StartFlags;
  ZuzevKind Kind;
  bool SweepComplete;
  bool TimedNextSweep;
  uint8_t ImagingState;
  bool WaitingForStart;
  bool TriggerPending;
  bool StoreSeries;
  bool HasLockIn, HasChirp;
  bool RegularRun;
  bool SimulatedAq;
  bool SlowAq;
  bool ImmediateAq;
  bool ReadTimeout;
  uint8_t ProbeSelectorMode;
  int32_t ProbePosition;
  int32_t SweepRepeat;
  int32_t SweepRepeats;
  int32_t PositionsLeft;
  int32_t SeriesRepeats;
  // The probe selector's next pass of the same sweep follows.
  bool ProbeContinue;
  char MethodName[32];
  int32_t MethodNumber;
};

extern AcquisitionDescriptor AqDescr_StimRun;
// TRUE while the interface runs a zuzev of this module.
extern bool AqRunning_StimRun;

// --- life cycle ---
// Clears AqRunning and forgets the acquisition buffers.
void InitModule_StimRun();
// Releases the acquisition and stimulus buffers.
void Shutdown_StimRun();
// Resets the descriptor to the state between series.
void InitAqDescr_StimRun();

// The clock of the sweep execution (TimeSeconds): simulated samples, leak
// delays and sweep intervals follow it. nullptr restores GetTime_RealTime.
void InstallClock_StimRun(double (*now)());
double Now_StimRun();

// The Control window's "Resume" switch, which ends a simulated wait for the
// trigger. nullptr restores the default: the switch is off, so a simulated
// triggered zuzev waits until the user breaks.
void InstallResumeSwitch_StimRun(bool (*resumeOn)());

// The Control window's running-average count, read when a series is set
// up. nullptr restores the default: 1, no average.
void InstallRunningAverage_StimRun(int32_t (*count)());

// The last digital input word the I/O controls read, stored with each
// sweep. nullptr restores the default: 0, no word has been read.
void InstallDigitalInput_StimRun(uint16_t (*word)());

// While the SECM is on, fills the scan record of the series for every sweep
// stored. nullptr restores the default: the record stays as it is.
void InstallSeriesScan_StimRun(void (*fill)(PulsedSeries& series));
// A computed trace the square-wave voltammetry derives takes its fields from
// the method when the trace is made: `isSwv` tells such a trace, `fill` sets
// them from the trace's sequence. Default: no trace is one.
void InstallSwvTraces_StimRun(bool (*isSwv)(const PulsedTrace& trace),
                              void (*fill)(PulsedTrace& trace, TreeNode sequence));

// The digital outputs at the end of a zuzev, kept by the I/O controls.
// nullptr fields restore the defaults: nothing is set or reset, the outputs
// keep the template's last word.
struct OutputHooks_StimRun {
  // `word` becomes the digital output word (a channel holding its last
  // segment).
  void (*setDigitals)(uint16_t word);
  // The digital outputs return to the word the user set (a template ending
  // in a continuous segment).
  void (*resetDigitals)();
};
void InstallOutputHooks_StimRun(const OutputHooks_StimRun& hooks);

// The sweep execution's calls into the Control window, the protocol
// interpreter and the solution base above this folder. nullptr fields
// restore the defaults.
struct RunHooks_StimRun {
  // The Control window goes to break after an interface error; default: the
  // run state's status becomes break, which ends the run.
  void (*setBreak)();
  // A line of the event log ("WriteEvents"); default: the notebook line the
  // tree hooks write.
  void (*writeEvent)(StrRef text);
  // The solutions of a sweep join the data file's solutions; FALSE when one
  // cannot be added, which stops the start. Default TRUE: without a solution
  // base nothing has to be added.
  bool (*addSolution)(int32_t internal, int32_t external);
  // The online analysis takes the plot of the method the sequence names for
  // the new series; FALSE when it cannot be made. Default TRUE: no online
  // plot to copy.
  bool (*copyOnlinePlot)(StrRef analysisName);
  // A zuzev waits for its trigger (TRUE at its start) or no longer does
  // (its first samples came, or the series ended); the Control window tells
  // the wait. Default: nobody is told.
  void (*waitingForTrigger)(bool waiting);
  // A new series' set-up begins, before it talks to the interface; the
  // series ends (its end, or a refused set-up of one of its sweeps). Each
  // begin has its end; an end may also come without one (a run stopped
  // before any series, the end after a refused sweep). Default: nobody is
  // told.
  void (*seriesBegins)();
  void (*seriesEnds)();
};
void InstallRunHooks_StimRun(const RunHooks_StimRun& hooks);
// The installed copy of the online plot (the series set-up's step).
bool CopyOnlinePlot_StimRun(StrRef analysisName);
// The installed begin and end of a series (the set-up's and the end's steps).
void SeriesBegins_StimRun();
void SeriesEnds_StimRun();

// The lock-in's part of a series, above this folder. nullptr fields restore
// the defaults.
struct LockInHooks_StimRun {
  // Before the first sweep of a series with a lock-in stimulus: the
  // recording `channel` of the series' `sequence`, stimulated by the lock-in
  // stimulus `daSource`, may be computed; FALSE refuses the series after the
  // reason was shown. Default TRUE: without the lock-in nothing is computed.
  bool (*verify)(TreeNode sequence, TreeNode daSource, TreeNode channel);
  // The lock-in block of the series that passed; default: nothing.
  void (*storeValues)(TreeNode series);
  // The end of every series, with the run status it ended in (break and
  // quit do not complete a calibration); default: nothing.
  void (*seriesEnded)(RunStatus status);
};
void InstallLockInHooks_StimRun(const LockInHooks_StimRun& hooks);
// A trace of a sweep at the place of a chunk of continuous acquisition:
// its samples from there on, the points it holds there, and the room there.
struct PhotoChunk_StimRun {
  TreeNode trace = nullptr;
  float* samples = nullptr;
  int32_t points = 0;
  int32_t capacity = 0;
};
// Photometry's part of a series, above this folder. nullptr restores the
// default.
struct PhotoHooks_StimRun {
  // Before the series is made, photometry adapts the pool `sequence` (a
  // light source's cycle repeated over the sweep, an imaging cycle copied
  // through its segments), so that its copy and the buffers follow; FALSE
  // with the reason in message refuses the series. Default TRUE: without
  // photometry nothing is adapted.
  bool (*adjustStimulus)(TreeNode sequence, StrVar message);
  // A new trace of `channel`, its general fields set: a photometry channel's
  // trace takes its label, range and time offset, and the series the
  // photometry parameters. Default: nothing.
  void (*fillTrace)(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, TreeNode channel);
  // An acquired trace of a photometry channel: the background taken off a
  // wavelength, the ratio or calcium computed over its last `count` points
  // (0: the points its W1 trace gained beyond its own), `count` becoming the
  // points computed. FALSE for a trace of any other channel (default).
  bool (*computeTrace)(TreeNode sequence, TreeNode series, TreeNode sweep, TreeNode trace, int32_t& count);
  // The same per chunk of continuous acquisition, on `traces[self]` with the
  // sweep's other traces at the chunk's place: a wavelength's `count` new
  // points lose the background; a ratio or calcium (count 0) is computed
  // over the points its W1 and W2 hold beyond it, `count` becoming their
  // number (-1 when W1 or W2 is missing: that is told once, and the trace
  // is not asked again in the sweep). FALSE for a trace of any other channel
  // (default).
  bool (*computeChunk)(TreeNode sequence, TreeNode series, std::span<PhotoChunk_StimRun> traces, size_t self,
                       int32_t& count);
};
void InstallPhotoHooks_StimRun(const PhotoHooks_StimRun& hooks);
// The series set-up's photometry step; FALSE with the reason in message.
bool AdjustPhotometry_StimRun(TreeNode sequence, StrVar message);
// The installed photometry steps of a new trace and of an acquired one.
void FillPhotoTrace_StimRun(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, TreeNode channel);
bool ComputePhotoTrace_StimRun(TreeNode sequence, TreeNode series, TreeNode sweep, TreeNode trace, int32_t& count);
bool ComputePhotoChunk_StimRun(TreeNode sequence, TreeNode series, std::span<PhotoChunk_StimRun> traces, size_t self,
                               int32_t& count);
// The series set-up's lock-in step on the frozen copy `sequence`: every
// recorded channel whose stimulus plays a lock-in wave is verified, then the
// series' block is stored. FALSE (after "SetupSeries - illegal LockIn
// parameters.") refuses the series.
bool VerifyLockIn_StimRun(TreeNode sequence, TreeNode series);
// The end-of-series step of the lock-in.
void LockInSeriesEnded_StimRun(RunStatus status);

// --- operations ---
// Prepares sweep `sweepNumber` (below 1 counts as 1) of the pool `sequence`;
// with `newSeries` it first makes the series: the frozen copy of the sequence
// in the data file's stimulus tree, the buffers, the series record. A
// non-empty `label` names the series and is cleared. FALSE after the reason
// was shown; the sweep (and the records of a stored series) are removed.
bool SetupSweep_StimRun(StrVar label, TreeNode sequence, bool newSeries, int32_t sweepNumber, bool regularRun,
                        bool correctInterval, bool simulated);
// The amplifier state of the series (acts on the first sweep); FALSE when the
// amplifier refuses.
bool FillAmplFields_StimRun(int32_t sweepNumber);
// The recording-mode switch that the build instructions of `sequence` ask
// for: the DA of the channel that asks and the switch segment (positive: to
// voltage clamp, negative: to current clamp, 0: none). FALSE with the
// reason in `error` for a malformed or doubled instruction.
bool ModeSwitch_StimRun(TreeNode sequence, int32_t& dacChannel, int32_t& segment, StrVar error);
// The configuration's values at the start of each sweep: user parameters,
// pipette pressure, noise, temperature, digital outputs; with `firstSweep`
// the series' number of sweeps and its parameter names and units.
bool FillSweepFields_StimRun(bool firstSweep);
// Fills the channel tables of the descriptor for the next zuzev of `kind`:
// AD and DA lists, templates, holdings, trigger wait. FALSE after a notebook
// line for an illegal channel.
bool PrepareStimulus_StimRun(bool firstSweep, ZuzevKind kind, bool keepInterval);
// Starts the first zuzev of the current sweep (a leak before the main pulse
// when the sequence asks for it) no earlier than `plannedStart`.
bool StartSweep_StimRun(bool firstSweep, double& startTime, double plannedStart);
// TRUE while the zuzev is still being acquired; `running` FALSE after an
// interface error. `lastEndTime` moves on to the end of a triggered zuzev.
bool StillAcquiring_StimRun(double& lastEndTime, double& now, bool& running);
// After a zuzev: reads it out, then starts the next zuzev of the sweep or
// finishes it. `busy`: a zuzev was started or a leak delay still runs. With
// `stop` (a break) nothing more is started and no leak delay waited for; a
// sweep whose pulses are not all done stays unfinished.
bool ResumeMainOrLeak_StimRun(double& now, bool& busy, bool stop, bool last);
// Reads `points` samples of each sampled input into `buffers`.
bool ReadStimAndSample_StimRun(int32_t points, bool last, int16_t* const* buffers, int32_t count);
// Halts the interface and removes the guard.
void Halt_StimRun();
// A high-throughput sequence of sequential sweeps runs the probe
// selector's cycle while the boards can be switched (the amplifier window's
// driver layer is ready). Sequential series are not cycled yet: the protocol
// interpreter's repetition of a series does not follow the cycle's counters,
// so such a sequence runs as an ordinary series.
bool ProbeCycleRuns_StimRun(TreeNode sequence);
// The probe-selector cycle of a high-throughput sequence, kept in the
// descriptor's fields between the calls.
ProbeCycle_ProbeSelector ProbeCycle_StimRun();
void KeepProbeCycle_StimRun(const ProbeCycle_ProbeSelector& cycle);
// Closes the series: an unfinished last sweep is removed, the number of
// sweeps is the number acquired, the series is appended to the file.
bool EndOfSeries_StimRun(bool& repeat, bool stop);
// Appends the finished sweep to the data file while the series is stored and
// "FileFlush" is 2; the last sweep of a series is appended with the series.
void FlushSweep_StimRun();

// --- display of a finished sweep ---
struct DisplayHooks_StimRun {
  // The Replay window selects the sweep; default: nothing.
  void (*selectSweep)(TreeNode group, TreeNode series, TreeNode sweep);
  // Chunk-wise acquisition has shown the sweep already; default FALSE.
  bool (*shownAlready)();
  // Draws the sweep in the Oscilloscope and runs the online analysis on it;
  // default: nothing.
  void (*displayOnlineSweep)(TreeNode group, TreeNode series, TreeNode sweep);
  // The electrochemical methods' after-sweep steps; default: nothing.
  void (*afterSweep)(bool lastSweep);
  // The electrochemical methods' after-series steps, at the end of every
  // series that has a series record, after it was flushed and the outputs
  // reset, while the series is still the current one; default: nothing.
  void (*afterSeries)();
};
// nullptr fields restore the defaults.
void InstallDisplayHooks_StimRun(const DisplayHooks_StimRun& hooks);
// Selects the sweep being acquired in the Replay window.
void SelectSweep_StimRun();
// Selects the last sweep of the data tree in the Replay window (its last
// series or group when it has no sweep).
void SelectLastSweep_StimRun();
// Shows the sweep just finished: selected in the Replay window, the series'
// number of sweeps the sweep's number, drawn with its online analysis, then
// the after-sweep steps.
void DisplaySweep_StimRun(bool lastSweep);
// The after-series steps of the installed display hooks.
void AfterSeries_StimRun();

// --- one pulsed series from the main loop ---
// What the protocol interpreter does for one sequence, for callers that run
// a plain series (the Control window's sequence buttons, the tests): start
// it, then poll it from the main loop until it has ended.
//
// Sets up the pool `sequence` as a new series and starts its first sweep;
// `simulated`: without an interface the samples are simulated. A non-empty
// `label` names the series. FALSE after the reason was shown; nothing runs.
bool StartSeries_StimRun(TreeNode sequence, StrVar label, bool simulated);
// One poll: reads a finished zuzev and starts the next one, shows a finished
// sweep and starts the next sweep once its start time has come ("SweepInterval").
// The series ends after its last sweep; `stop` ends it after the sweep being
// acquired, a break in the run state at once (the unfinished sweep is not
// kept), and so does an interface error. FALSE once no series runs.
bool PollSeries_StimRun(bool stop);
// TRUE between StartSeries_StimRun and the poll that ended the series.
bool SeriesRunning_StimRun();
