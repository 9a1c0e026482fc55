// The measurements of the analysis on the samples of one trace between the
// cursor bounds of a function: mean of the valid samples, extremum with a
// cubic refinement, baseline-corrected copy, charges, threshold crossings,
// amplitudes in another trace and the action-potential measures. Every
// measurement that cannot be taken is NaN; nothing here stops a run. The
// arithmetic takes plain sample arrays so it is tested on its own; the
// operations on analysis functions and data-tree records wrap it. Main
// thread only: the work area is one module buffer.
#pragma once

#include "analysis/OnlineBase.h"
#include "base/BaseTypes.h"
#include "display/ParserProcs.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

// --- arithmetic on samples ---

// Mean of the valid samples; NaN for no samples or none valid.
double ComputeMean_OnlineFit(const float* samples, int32_t count);
// Sums in 64 bits of the samples above 0 / of the magnitudes below 0.
double ComputeAnodicIntegral_OnlineFit(const float* samples, int32_t count);
double ComputeCathodicIntegral_OnlineFit(const float* samples, int32_t count);

// Which extreme an extremum measurement reports.
enum class ExtremumChoice : uint8_t { Minimum, Maximum, Larger };

// The extreme of samples[0 .. n-1] (invalid samples skipped, first
// occurrence on ties, the maximum on equal magnitudes), refined with a cubic
// through a window of segmentPoints / 20 (5 .. 40) samples each side when
// `fit`. index is fractional, counted from samples[0]. FALSE with NaN and
// index 0 when no sample is valid or the fit fails.
bool ComputeExtrema_OnlineFit(ExtremumChoice choice, bool fit, const float* samples, int32_t n,
                              int32_t segmentPoints, double& value, double& index);

// The samples minus the straight line through the means of their first and
// last w samples (w 1, 3 or 5 by length), into `out` (n floats). FALSE for
// fewer than 2 samples.
bool MakeBaselineCorrectedTrace_OnlineFit(const float* samples, int32_t n, float* out);

// What a threshold search looks for.
enum class CrossingKind : uint8_t { Both = 0, Rising = 1, Falling = 2 };

// The first crossing of `level` by the moving mean of w samples (w < 1
// counts as 1; invalid samples skipped in the means) as a fractional sample
// index: i + w div 2 - (m(i) - level) / (m(i) - m(i - 1)). n + 1 when there
// is none, -1 for an unknown crossing kind. Rising and Falling first wait for
// the mean to be on the side the crossing starts from.
double FindThresholdCrossing_OnlineFit(double level, const float* samples, int32_t n, int32_t w, uint8_t kind);
// The number of crossings of the wanted direction (both for Both); -1 for an
// unknown crossing kind.
int32_t ComputeThresholdCrossings_OnlineFit(double level, const float* samples, int32_t n, int32_t w, uint8_t kind);

// Value at fractional position q of samples (points of them), linear between
// the samples (or, with `average` > 1, between means of `average` samples
// around them). NaN when q lies outside 0 .. points - 1.
double InterpolateAt_OnlineFit(const float* samples, int32_t points, double q, int32_t average);

// The action-potential measures of a window A[0 .. m-1] already relative to
// its baseline; f is the rise-time fraction (levels f and 1 - f of the
// maximum), dt the X-interval and o the window's first sample counted from
// its segment's first sample. Values not found stay NaN.
struct ActionPotentialValues {
  double amplitude, timeToMax, repolAmplitude, timeToMin;
  double riseTime, upSlope, riseDelay;
  double decayTime, downSlope, decayDelay, decayTau;
};
ActionPotentialValues ActionPotential_OnlineFit(const float* a, int32_t m, double f, double dt, int32_t o);

// --- operations on an analysis function and its trace ---

// The measured trace of one function in one sweep, located by the run.
struct TraceRange {
  TreeNode series, sweep, trace, stimulation;
  const float* samples;   // the whole trace from its first sample
  int32_t points;         // samples loaded
  int32_t segmentStart;   // first point of the segment (0 with whole-trace cursors)
  int32_t segmentPoints;  // its length in points
  int32_t left, right;    // the cursor range, both inclusive
  double dt;              // the trace's X-interval
};

// Seconds of position x (counted from the cursor range) from the segment's
// first sample, or from the trace's with whole-trace cursors; plus the
// trace's X start when that applies to it.
double OffsetFromLeftCursorToTime_OnlineFit(const AnalysisFunctionRecord& function, const TraceRange& r, double x);
// An imaging ROI trace's stimulus is the wavelength of its frames in sweep
// `sweepCount` (NaN when it has none): TRUE with it; FALSE for any other
// trace. nullptr restores the default: every trace has its stimulus
// amplitude (a program without imaging).
using FrameWavelength_OnlineFit = bool (*)(const PulsedTrace& trace, int32_t sweepCount, TreeNode stimulation,
                                           double& wavelength);
void InstallFrameWavelength_OnlineFit(FrameWavelength_OnlineFit wavelength);

// The amplitude at sample position p of the measured trace: in the X trace
// (trace count > 0, mean of `average` samples, NaN outside it), else in the
// trace's stimulus (an imaging trace's frames' wavelength, without a unit).
// unit receives the X trace's or the stimulus's unit.
double AmplitudeAt_OnlineFit(const TraceRange& r, double p, int32_t xTrace, int32_t average, StrVar unit);
// The kinds measured as an extremum: its value, its time or the amplitude there.
bool IsExtremumKind_OnlineFit(uint8_t kind);
// Extremum, its time or the amplitude there, by the function's kind; with
// baseline mode 1 on the baseline-corrected range. Writes the result time.
double MinMax_OnlineFit(AnalysisFunctionRecord& function, const TraceRange& r, StrVar unit);
// Narrows the cursor range of an extremum kind to the peak of its segment:
// from the steepest rise towards the peak to the steepest fall after it, in
// the segment smoothed at 10 Hz. Writes the bounds into the function and the
// range into left and right; FALSE (nothing changed) when no peak is found.
bool ComputeAutoPeak_OnlineFit(AnalysisFunctionRecord& function, const TraceRange& r, int32_t& left,
                               int32_t& right);
// Time of the first crossing of level by the mean of the function's
// "Average Points"; NaN when there is none or it lies at the range's first
// sample. Writes the result time.
double ComputeThresholdTime_OnlineFit(AnalysisFunctionRecord& function, const TraceRange& r, double level);
// Amplitude (in the X trace or the stimulus) at the first crossing.
double ComputeThresholdAmpl_OnlineFit(AnalysisFunctionRecord& function, const TraceRange& r, int32_t xTrace,
                                      double level, StrVar unit);
// The amplitude of segment `segment` (1-based) of the trace's stimulus
// channel in the sweep, in that channel's unit; NaN when the trace has no
// stimulus channel or the channel no such segment. While an analysis runs
// during acquisition, a holding the probe selector stored for the probe that
// recorded the trace replaces the channel's. An imaging trace's is its
// frames' wavelength.
double SegmentAmplitude_OnlineFit(TreeNode sweep, TreeNode trace, TreeNode stimulation, int32_t segment);
// The concentration of the trace's internal (or external) solution. The
// data file keeps no solution tree of its own, so it is the value stored
// with the trace.
double SolutionToValue_OnlineFit(TreeNode trace, bool internal);
// The action-potential measure of the function's kind (84..95).
double RiseTimeFit_OnlineFit(const AnalysisFunctionRecord& function, const TraceRange& r);

// Evaluates the equation once per sample with the symbols x (time from
// xStart), y (the sample), Q (the running trapezoidal integral), dt (the
// slope) and I (the index, from firstIndex), replacing each sample by its
// value; other traces are read through `access`. Returns the number of
// samples evaluated. On a parser error 0 with the parser's message, and the
// samples stay as they were. Without samples an equation of no trace data is
// evaluated once into `constant` (only with no sweep and count 1);
// otherwise "Equation: calling with illegal parameters".
int32_t ComputeTraceEquation_OnlineFit(TreeNode sweep, double xStart, double dt, int32_t count, int32_t firstIndex,
                                       float* samples, StrRef equation, TraceDataProc access, StrVar errorText,
                                       double* constant = nullptr);

// The module's work area of at least `count` floats, kept for later calls;
// nullptr when it cannot grow.
float* Scratch_OnlineFit(int32_t count);
// Frees the work area (at shutdown).
void Shutdown_OnlineFit();
