// Square-wave voltammetry, the "SqrVoltamm" event: the potential runs from
// the start to the end potential as a square wave on a staircase (each cycle
// a forward and a reverse half of equal length, the base one increment
// higher each cycle). Current and potential are recorded; forward and
// reverse currents sampled in a window of each half, their difference and
// the mean potential per cycle are derived traces of trace kind 11. Its
// sequence and analysis are named "SWV". It changes no amplifier setting.
#pragma once

#include "protocol/ProtPayload.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// The timing a check settles on: every cycle exactly 100 samples.
struct SwvTiming_SqVoltammetry {
  double sampleInterval = 0.0;  // s
  double total = 0.0;           // s, tau x cycles
  int32_t cycles = 0;           // square-wave cycles of the whole scan
};

// Corrects the payload in place: I-diff and E-mean on; a scan rate of 0
// asked for (a cancelled prompt ends the check, nullptr); tau made a whole
// number of cycles over the scan, each of 100 sample intervals, the scan
// rate recomputed from that (signed like end minus start); a scan that
// yields no valid timing reset to 0 V .. 0.1 V at 1 V/s; the sampling
// window within each half kept 0.02 wide at least; the peak windows ordered
// left bound first. With `build`, builds and returns the sequence "SWV".
TreeNode CheckParameters_SqVoltammetry(SqrVoltammPayload& swv, bool build, SwvTiming_SqVoltammetry* timing = nullptr);
// The values the editor shows computed: the scan's total time
// |(start - end) / rate| x sweeps, the frequency 1 / tau, the potential
// increment rate x tau (0 for a null payload).
double GetTotLength_SqVoltammetry(const SqrVoltammPayload* swv);
double GetWaveFrequence_SqVoltammetry(const SqrVoltammPayload* swv);
double GetPotIncrement_SqVoltammetry(const SqrVoltammPayload* swv);
// Entering a frequency sets tau = 1 / frequency, entering a potential
// increment tau = increment / rate; both then run the check.
void SetWaveFrequence_SqVoltammetry(SqrVoltammPayload& swv, double hertz);
void SetPotIncrement_SqVoltammetry(SqrVoltammPayload& swv, double volts);
// The peak windows within start .. end, ordered with the left (TRUE) or the
// right bound first.
void OrderCursors_SqVoltammetry(SqrVoltammPayload& swv, bool leftFirst);
// The trace counts the last build chose for the channel kinds 0 to 5
// (current, potential, forward, reverse, difference, mean potential).
int32_t TraceCount_SqVoltammetry(int32_t kind);
// The method's start: checked and built, the analysis "SWV" built; nullptr
// after the reason was shown (or silently after a cancelled prompt).
TreeNode StartSequence_SqVoltammetry(ProtocolEventRecord& event, int32_t& methodIndex);
// A computed trace of the method: virtual, from the source code 91
// (difference current) or 92.
bool IsSWVTrace_SqVoltammetry(const PulsedTrace& trace);
// Such a trace's bandwidth is the square-wave frequency (1 / tau) of its DA
// source channel; nothing without a source channel or a cycle duration.
void FillTraceFields_SqVoltammetry(PulsedTrace& trace, TreeNode sequence);
// The analysis "SWV": difference current over mean potential, with none,
// one (automatic or given bounds) or two peak searches.
bool CreateAnalysis_SqVoltammetry(const SqrVoltammPayload& swv);
