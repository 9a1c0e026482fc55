// Impedance spectroscopy ("EIS"): one frequency a pass of the REPEAT block
// owned by "EIS" around the event. The first pass plans the run (the
// block's count becomes the number of distinct frequencies), builds the
// analysis method "EIS" and a new group, may load the calibration table and
// search the current range; every pass measures the next frequency as one
// series of one sweep (the sequence "EIS") and keeps its event text as a
// method block. A pass after an overload break measures the same frequency
// again with the next lower gain.
#pragma once

#include "protocol/ProtPayload.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>
#include <vector>

// The sequence "EIS" for frequency `index` of the payload's plan: a rest of
// 0.05 s at the holding potential, then the lock-in sine of the event's
// amplitude for at least 1 s, both in whole periods (below 20 Hz the rest is
// a period or more), sampled as the plan says; the current (with a
// break at 95 % of its range) and the potential recorded, the lock-in's
// admittance, phase and impedance traces computed; in calibration mode
// nothing is stored. nullptr after an alert or when the stimulus check
// refuses it.
TreeNode CreateSequence_EISMethod(const EisPayload& eis, int32_t index);

// One period stimulated on the holding output while the current input is
// sampled: the smallest and largest current monitor reading (V). FALSE when
// the interface could not.
using Measure_EISMethod = bool (*)(const std::vector<int16_t>& dacCodes, double interval, double& low, double& high);
// The interface's: the holding output and the current input of the
// configuration, one period at a time.
bool MeasurePeriod_EISMethod(const std::vector<int16_t>& dacCodes, double interval, double& low, double& high);

// The most rounds the range search takes: an amplifier whose range steps
// kept alternating would otherwise hold the start for ever.
inline constexpr int32_t kMostRangeRounds_EISMethod = 12;
// The range search before a run: FALSE (nothing to start) when the start
// frequency needs more than 1024 points a period or the interface cannot
// measure; a range that does not settle within the rounds is told in the
// notebook and kept as it is.
bool RangeSearch_EISMethod(const EisPayload& eis, Measure_EISMethod measure);

// The interpreter's start of the "EIS" event (the current event of the
// running protocol): the sequence of the pass's frequency, the method
// block's index out; nullptr when nothing is to be acquired (told, except
// for a plan of no frequency and a failed range search).
TreeNode StartSequence_EISMethod(ProtocolEventRecord& event, int32_t& methodIndex);
// The analysis method "EIS": the lock-in's frequency, admittance, phase and
// impedance averaged per series, their logarithms, the current's extremes;
// Nyquist and Bode plots of impedance and admittance. FALSE after an alert.
bool CreateAnalysis_EISMethod(const EisPayload& eis);
// After each sweep: a calibration pass's sweep adds the phase and the
// admittance it measured to its frequency's record.
void AfterSweep_EISMethod();
// The steps after a series and after a stop: the amplifier's automatic
// current ranging and stimulus ranging, which each pass switches off for its
// series, are handed back as the pass found them, once.
void AfterSeries_EISMethod();
void AfterBreak_EISMethod();
// The run's progress: "<pass> of <frequencies> - hh:mm:ss ..." while a
// protocol runs (the range first in calibration mode), else
// "<frequencies> -> hh:mm:ss"; "--:--:--" for a plan of no frequency.
// `now` is the protocol clock's.
std::string TotLength_EISMethod(const EisPayload* eis, bool running, double now);
// The Protocol Editor's "Total Length" of `eis`: its progress while a
// protocol runs, else its frequencies and time.
std::string EditorLength_EISMethod(const EisPayload& eis);
// The Control window's timer tick: while a protocol runs an "EIS" event, its
// progress in the Protocol Editor's status line.
void UpdateTimeTic_EISMethod();
// Clears the run's start time and the ranging kept for a series.
void InitModule_EISMethod();
