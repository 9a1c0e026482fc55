// The fourth test-zuzev kind: an ordinary sequence of the stimulus pool, or a
// protocol (a name beginning with "#"), chosen by name per amplifier, runs as
// a series while the test zuzev is on. After each stored sweep of it the
// membrane resistance comes from the step between two consecutive segments,
// with the test zuzev's resistance rule.
//
// The protocols, the start of a series and the I/O Control window sit above
// this folder and are reached through Hooks_TestSequence; without them no
// protocol is found, no series starts and nothing is refreshed. Main thread
// only.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

struct Hooks_TestSequence {
  // Finds the protocol named `name` and, with `start`, starts it; default
  // FALSE (no protocol).
  bool (*protocol)(StrRef name, bool start) = nullptr;
  // Starts the acquisition of a pool sequence as a test series (not a
  // regular run); default FALSE.
  bool (*startSequence)(TreeNode sequence) = nullptr;
  // The user still drags or tracks an item; default FALSE.
  bool (*tracking)() = nullptr;
  // The I/O Control window's amplifier values show `r`; default nothing.
  void (*showValues)(double r) = nullptr;
};
void InstallHooks_TestSequence(const Hooks_TestSequence& hooks);

// The test-series name of the active amplifier (configuration "TestSeries"
// 0..7), without trailing blanks.
std::string TestSeriesName_TestSequence();

// Starts the active amplifier's test sequence or protocol; FALSE (after an
// alert) when there is none of that name.
bool ExecuteTestSeq_TestSequence();
// Starts the protocol of a "#" name; FALSE when there is none.
bool ExecuteTestProtocol_TestSequence();
// Whether `name` is usable as a test sequence; the refusal is reported.
bool ValidTestSeq_TestSequence(StrRef name);
// The same for the active amplifier's name.
bool ValidZuzevSeq_TestSequence();

// The membrane resistance from a stored sweep of the test sequence: on
// success "SealResistance" holds it and the I/O controls show it; otherwise
// no value changes.
void RmembFromTestSeq_TestSequence(TreeNode sweep);

// The mean of a segment of `count` samples from `first`: its second half
// (an odd sample at the end left out), invalid samples skipped. FALSE for
// fewer than 2 samples.
bool SegmentMean_TestSequence(const float* samples, int64_t first, int64_t count, double& mean);
// The 1-based segment whose step into the next one is measured, from a
// channel's relevant Y segment.
int32_t MeasuredSegment_TestSequence(int32_t relevantYSegment);
