// Chunk-wise acquisition: a sweep that is read, processed and stored while
// it still runs. Two kinds of sequence are acquired this way: a continuous
// one (a channel ends in a segment of class Continuous) and a long sweep (no
// continuous segment, no leak pulses, no running average, lasting 1 s or
// more). The samples come through a ring of acquisition buffers; every poll
// reads what arrived (never across the ring's end), compresses it segment by
// segment into the trace buffers, measures the zero offsets on the way and
// writes each trace's chunk into the data file, one after the other or in
// interleaved blocks for traces above 500000 points. The sweep execution of
// StimRun calls in at series set-up, sweep start, every poll, sweep stop and
// display; ContinuousChunk.cpp holds the processing, ContinuousStore.cpp the
// storage. Main thread only.
#pragma once

#include "acquisition/StimRun.h"
#include "base/BaseTypes.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t Traces_Continuous = 33;  // index 0 unused or the end mark

struct ContinuousRun {
  TreeNode SweepRecord, SeriesRecord, GroupRecord;
  TreeNode Sequence;
  TreeNode ReferenceTrace;
  int32_t SampleBytes;
  double DisplayWidth;
  double DisplayRate;
  int32_t PagePoints;
  int32_t DisplayStep;
  int32_t RingPoints;
  int32_t CycleSamples;
  int32_t MinPagePoints;
  int64_t TotalSamples;
  int32_t TraceBufferSize;
  int32_t AnalysisPoints;
  int32_t CompressionMultiple;
  int64_t DelaySamples;
  int64_t MaxZeroEnd;
  int64_t RemainingSamples;
  // Raw samples of the sweep consumed from the source, the dropped delay
  // included; SamplesDelivered of the descriptor counts those after it.
  int64_t SamplesConsumed;
  int64_t SamplesRead;
  int32_t Page;
  // The page: points of each trace, display steps drawn in it, whether the
  // reference trace filled it, redraws of the sweep.
  int32_t TracePagePoints[Traces_Continuous];
  int32_t StepsShown;
  bool PageFull;
  int32_t DrawsDone;
  // Points each ordered trace is centred on once it shows them; 0 when done
  // or not asked for.
  int32_t CenterPoints[Traces_Continuous];
  // Points of the page each ordered trace shows already: a redraw adds the
  // new ones to the line, an erased display starts it again.
  int64_t ShownPoints[Traces_Continuous];
  // Points of each ordered trace whose values the automatic Y scaling saw.
  int64_t ScaledPoints[Traces_Continuous];
  int64_t PointsDone[Traces_Continuous];
  int64_t SkippedSamples[Traces_Continuous];
  int32_t ChunkStart[Traces_Continuous];
  int32_t ChunkPoints[Traces_Continuous];
  int64_t PendingZeroPoints[Traces_Continuous];
  // The buffer place and length of the chunk chunk-wise trace math works on.
  int32_t MathOffset;
  int32_t MathPoints;
  bool MathFirstChunk;
  // The online analysis of the sweep has not run yet.
  bool AnalysisPending;
  // The zero window's sum so far and whether the window is complete.
  double ZeroSum[Traces_Continuous];
  bool ZeroDone[Traces_Continuous];
  // The furthest byte written for each trace, so that the next sweep never
  // lands inside it.
  int64_t WrittenEnd[Traces_Continuous];
  TreeNode OrderedTraces[Traces_Continuous];
  TreeNode AdSources[Traces_Continuous];
  TreeNode DaSources[Traces_Continuous];
  // The trace buffer (1..32) of each ordered trace.
  int32_t BufferIndex[Traces_Continuous];
  double NextSizeWarning;
  bool Limited;
  bool AllRead;
  bool Simulated;
  bool FirstChunk;
  bool BrokenOff;
  bool DataBroke;
  bool ZeroValid;
  bool LongSweep;
  bool SlowSamples;
  bool StoreData;
  bool Interleaved;
  bool WriteFailed;
  // The sweep was broken off too early to be kept.
  bool Discarded;
  // The sweeps wait for the imaging partner's frames, which come into
  // their ROI traces chunk by chunk.
  bool UseImaging;
  // When the sweep's records next go to the tree files (0: with the next
  // chunk).
  double NextTreeUpdate;
  char Message[256];
};

extern ContinuousRun Run_Continuous;
// TRUE from a series set-up in chunk-wise mode to the end of the series.
extern bool Running_Continuous;
// TRUE when a broken-off sweep keeps its data.
extern bool Stopped_Continuous;

// The samples of the simulated acquisition: `count` samples of acquisition
// buffer `input` (AD list position) from sweep sample `first` on (the delay
// included). Default: what the DA template of the same list position puts
// out, then its holding. Tests put a signal of their own in its place.
using SimulatedSource_Continuous = void (*)(int32_t input, int64_t first, int32_t count, int16_t* samples);
void InstallSimulatedSource_Continuous(SimulatedSource_Continuous source);

// What the continuous display draws with: the Oscilloscope sits above this
// folder, so the program installs it. nullptr fields restore the defaults,
// which draw nothing.
struct DisplayHooks_Continuous {
  // Erases the Oscilloscope's drawing.
  void (*erase)();
  // Draws `points` points of `trace` from `samples` (point `first` of the
  // sweep is samples[0]) into the window of [xStart, xEnd] seconds.
  void (*drawTrace)(TreeNode series, TreeNode sweep, TreeNode trace, const float* samples, int32_t points,
                    int32_t first, double xStart, double xEnd);
  // Shows what was drawn.
  void (*update)();
  // The page being recorded, from 1.
  void (*pageNumber)(int32_t page);
  // Centres `trace` on `value` in the Oscilloscope.
  void (*center)(TreeNode trace, double value);
  // The finished sweep's last page of `trace`, `points` points from sweep
  // point `first` on, stays with the display, which redraws it from there.
  void (*lastPage)(TreeNode trace, const float* samples, int32_t points, int32_t first);
  // The sweep is on screen as it ended.
  void (*lastSweep)(TreeNode series, TreeNode sweep);
  // With automatic Y scaling: `trace` has values from `low` to `high` in
  // the points recorded since the last call; TRUE when its Y window grew.
  bool (*growYRange)(TreeNode series, TreeNode trace, double low, double high);
  // The Oscilloscope's Y window of `trace` shows `low` to `high`.
  void (*yLimits)(TreeNode trace, double low, double high);
  // With overlaid pages or sweeps: the whole page of `trace` is drawn again
  // in the trace's dimmed colour, as the next page or sweep goes over it.
  void (*dimPage)(TreeNode series, TreeNode sweep, TreeNode trace, const float* samples, int32_t points,
                  int32_t first, double xStart, double xEnd);
  // The display bandwidth of `trace` was raised to the lowest its filter
  // gives: the Oscilloscope's filter item shows the new value.
  void (*filterRaised)(TreeNode trace);
};
void InstallDisplayHooks_Continuous(const DisplayHooks_Continuous& hooks);
const DisplayHooks_Continuous& DisplayHooksNow_Continuous();

// The lock-in's computation chunk by chunk, above this folder. nullptr
// fields restore the defaults, which compute nothing.
struct LockInHooks_Continuous {
  // A chunk-wise series of the frozen `sequence` starts; FALSE: the lock-in
  // computes nothing in it.
  bool (*setupSequence)(TreeNode sequence);
  // A sweep starts; the buffers of its traces hold bufferPoints points.
  void (*setupSweep)(TreeNode series, TreeNode sweep, int32_t bufferPoints);
  // `count` new points of `trace`, recorded during segment `segment` (from
  // 1) of its stimulus.
  void (*chunk)(TreeNode trace, int32_t segment, const float* points, int32_t count);
  // The sweep is stored: the traces the lock-in fills get their results,
  // and their loaded points are what is stored of them.
  void (*results)(TreeNode series);
  // The series has ended.
  void (*finish)();
  // A trace the lock-in fills.
  bool (*fills)(const PulsedTrace& trace);
};
void InstallLockInHooks_Continuous(const LockInHooks_Continuous& hooks);

// The spectroscopy chunk by chunk, above this folder: the chirps of a
// recorded trace are summed as its points arrive, so that a sweep too long
// for one read gives the spectra a whole sweep gives. nullptr fields restore
// the defaults, which compute nothing.
struct ChirpHooks_Continuous {
  // A chunk-wise series of the frozen `sequence` starts; FALSE: no spectra
  // in it.
  bool (*setupSequence)(TreeNode sequence);
  // A sweep starts.
  void (*setupSweep)(TreeNode series, TreeNode sweep);
  // `count` new points of `trace`, the first of them its point `first`.
  void (*chunk)(TreeNode trace, int64_t first, const float* points, int32_t count);
  // The sweep is recorded: the traces the spectroscopy fills get their
  // spectra in their buffers of bufferPoints points, and their loaded
  // points are what is stored of them.
  void (*results)(TreeNode series, TreeNode sweep, int32_t bufferPoints);
  // The series has ended.
  void (*finish)();
  // A trace the spectroscopy fills.
  bool (*fills)(const PulsedTrace& trace);
};
void InstallChirpHooks_Continuous(const ChirpHooks_Continuous& hooks);

// Module reset: not running, not stopped, the state at its defaults.
void InitModule_Continuous();

// The mode of a sequence: its longest sweep in seconds, whether it is a long
// sweep and whether it is a continuous one. `averages` is the running
// average count of the run.
void WillBeContinuous_Continuous(TreeNode sequence, int32_t averages, double& longest, bool& longSweep,
                                 bool& continuous);
// Series set-up, once the descriptor holds the sequence's copy: FALSE means
// ordinary acquisition; TRUE with Running_Continuous means chunk-wise (the
// buffers are allocated); TRUE without it means the set-up fails.
bool SetupSequence_Continuous();
// Sweep start, after the stimulus and sweep fields are prepared; FALSE stops
// the sweep. TRUE and nothing done when not running chunk-wise.
bool SetupSweep_Continuous(TreeNode series, TreeNode sweep);
// The samples the source has ready now (the interface's count, or the
// simulation's at `now`).
bool Available_Continuous(double startTime, double now, int32_t& available, bool& running, bool& timeout);
// One poll: reads and processes what is available; TRUE once the sweep is
// complete (or broken off, or a read or a write failed).
bool ReadNow_Continuous(int32_t available);
// The end of a sweep: cuts, compacts or discards, moves the write position
// and appends the sweep; FALSE when not chunk-wise.
bool Stored_Continuous();
// The end of a chunk-wise sweep's display: the last page of each trace is
// handed to the display. FALSE: the sweep is drawn the ordinary way once it
// ended (not chunk-wise, or a trace computed from the whole sweep).
bool Displayed_Continuous();
void FinishedSequence_Continuous();
bool Aborted_Continuous();
bool DataBreak_Continuous();

// --- the steps, for the engine's other parts and the tests ---
// The common multiple of the compression factors of the inputs, grown by
// each factor that does not divide it (not the least common multiple); 0
// when it would pass the 32-bit range.
int32_t CompressionMultiple_Continuous(TreeNode sequence);
// The smallest page width at a sample interval: 0.4 s, or less when
// maxSamplePoints samples do not last that long.
double MinPageWidth_Continuous(double sampleInterval, int32_t maxSamplePoints);
// Redraw step: reference points of 1 / 20 s.
int32_t DisplayStep_Continuous(double sampleInterval, int32_t compression, double displayRate);
// Lays out the interleaved region of the sweep's traces (offsets from the
// write position `position`); TRUE when interleaved.
bool CalculateInterleaveParameter_Continuous(TreeNode sweep, int32_t position);
// Writes `points` real32 points as the trace's next chunk; FALSE when the
// chunk was not written (it is not counted then).
bool StoreTraceChunk_Continuous(int32_t order, const float* samples, int32_t points);
// While a stored sweep is recorded, its records reach the tree files with
// its first chunk and again every `TreeUpdate_Continuous` seconds, each
// trace counting the points it has in the data file; a recording the
// program does not live to finish (killed, the machine stopped) then opens
// with what it had recorded.
inline constexpr double TreeUpdate_Continuous = 1.0;
void KeepRecorded_Continuous();
// Processes the samples read so far into the traces (ContinuousChunk.cpp);
// FALSE ends the sweep.
bool ProcessAndStore_Continuous();
// Computed traces, chunk by chunk, from the chunks of their operands; a
// trace whose instruction says NOCONT waits for the online analysis;
// photometry's ratio and calcium from the points their wavelengths gained.
// FALSE (after the formula's message) ends the sweep.
bool ProcessTraceMathChunkwise_Continuous();
// A trace photometry computed chunk by chunk in this sweep.
bool PhotoChunkWise_Continuous(int32_t order);
// Every sample of the sweep has come from the interface.
bool AllSamplesIn_Continuous();
// The imaging partner's values that arrived go into the sweep's ROI traces
// at their place and are stored; `complete` is FALSE while the sweep waits
// for more of them. FALSE when storing failed.
bool ImagingChunk_Continuous(bool& complete);
// With "SubtractZero" on, the chunks in the trace buffers lose their
// trace's zero offset once it is measured; points shown before then lose it
// with the first chunk after. The stored samples keep their raw values.
void SubtractZero_Continuous();
// The online analysis of the sweep so far, once the reference trace has a
// pass of points (or `now`): NOCONT traces are computed first; the analysis
// reads the whole sweep so far from the trace buffers. Once per sweep.
void CallOnlineAnalysis_Continuous(bool now);
// The continuous display (ContinuousDisplay.cpp). At a sweep's start: the
// page points of each trace, page 1, the display erased unless sweeps
// overlay.
void SetupDisplay_Continuous();
// The points a trace with automatic centring is centred on: those of a tenth
// of the page, at most 0.2 s, at least 4.
int32_t CenterPoints_Continuous(double displayWidth, double sampleInterval, int32_t compression);
// After each chunk: about 20 redraws per second of data of the page being
// filled, each going on from the last point shown to the last one recorded;
// a full page starts the next on an erased display (or over the old one
// when pages overlay).
void DisplayTraceChunk_Continuous();
// After each chunk with automatic Y scaling: a trace whose new points leave
// its Y window widens it, and the page is drawn again.
void CheckYScaling_Continuous();
// The Oscilloscope's centring on command while a sweep is recorded: all
// traces, or those of trace count `selected`, are centred on the mean of the
// points they show, and the page is drawn again. FALSE when not recording
// chunk-wise (the Oscilloscope centres the last sweep drawn itself).
bool AutoCenter_Continuous(bool all, int32_t selected);
// Likewise its Y scaling of trace count `selected`: the Y window spans the
// points it shows.
bool AutoYScaleSweep_Continuous(int32_t selected);
// A trace whose instruction says NOCONT: computed once from the sweep.
bool PerSweepMath_Continuous(TreeNode trace);
// The lock-in's steps (ContinuousLockIn.cpp), while it computes in this
// series: at the series' and each sweep's set-up, with each delivered chunk
// of the trace at `order`, when the sweep is stored, after the series.
void LockInSequence_Continuous(TreeNode sequence);
void LockInSweep_Continuous(TreeNode series, TreeNode sweep);
void LockInChunk_Continuous(int32_t order, int32_t segment, const float* points, int32_t count);
void LockInResults_Continuous();
void LockInFinished_Continuous();
bool LockInFills_Continuous(const PulsedTrace& trace);
// The spectroscopy's steps (ContinuousChirp.cpp), likewise; a chunk is
// the trace's points from PointsDone of the trace at `order` on.
void ChirpSequence_Continuous(TreeNode sequence);
void ChirpSweep_Continuous(TreeNode series, TreeNode sweep);
void ChirpChunk_Continuous(int32_t order, const float* points, int32_t count);
void ChirpResults_Continuous();
void ChirpFinished_Continuous();
bool ChirpFills_Continuous(const PulsedTrace& trace);
