// The imaging partner's part of acquisition: the start line a sequence with
// a camera channel sends before it runs (the series then waits for the
// partner to start it through remote control), the sweep and series
// completion tests the engine asks while frames are still arriving, the
// break sent for a series the partner did not complete, the wavelength of an
// imaging trace's frame, and the frame the user selected. Main thread only.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// The series number a start line carries for the last group: one more than
// its last stored series (series never stored are counted back over). -1
// when the data tree has no group.
int32_t NextSeriesNumber_Photometry();
// Before a pool sequence starts: its camera channel's start line goes to the
// partner (at debug level 3 preceded by the "Echo ImagingPrimeSeq " line).
// TRUE when it went out; FALSE without a camera channel, without an active
// partner (with the notebook line "Stimulus for Imaging: Imaging not
// active, acquiring without.") and without a group in the data tree.
bool ImagingSendStartCommand_Photometry(TreeNode sequence);

// TRUE when `sequence` has a camera channel with a ROI: continuous
// acquisition of it waits for the partner's frames.
bool UseForImaging_Photometry(TreeNode sequence);
// The engine's call once a sweep's samples are in, before it is stored:
// its ROI traces take their codes, hold NaN for every frame, and the
// partner's values pending for them are copied in. FALSE when the copy
// failed.
bool ImagingProcessSweep_Photometry(TreeNode sweep);
// A series the partner did not complete: pending values dropped and
// "ImagingBreak" sent, while imaging is on.
void ImagingStopAcquisition_Photometry();
// The start of every sweep: the running sequence's imaging geometry is taken
// and the simulated values of the debug levels start again.
void ImagingSweepStart_Photometry();
// TRUE when the sweep being acquired needs no more frames: imaging off, no
// sweep or no camera channel, all frames received (or, with useProcessed,
// copied), or the wait for them over: the sweep's start time, its stimulus
// and "Photo_WaitPeriod" passed. A sweep given up on is told once in the
// notebook, so a silent partner never holds the acquisition.
bool ImagingSweepAcquired_Photometry(bool useProcessed);
// TRUE when imaging is off, nothing is acquired, or the series ran to its
// last sweep without a break and every frame of it was copied.
bool ImagingSeriesAcquired_Photometry();
// The wavelength set for an imaging ROI trace's frame in sweep `sweepCount`
// of `stimulation` (W1 to W3 from segments 3, 6, 9 of the wavelength
// channel); NaN for a ratio or calcium trace, any other trace, or a
// stimulation without a wavelength channel.
double ImagingTraceWavelength_Photometry(const PulsedTrace& trace, int32_t sweepCount, TreeNode stimulation);
// The frame under the oscilloscope's cursor (trace and time within the
// sweep), or the Replay target's first frame (nullptr, 0), sent to the
// partner while one is active, no series is acquired and the target's
// stimulation has a camera channel with a cycle.
void ImagingTargetSelected_Photometry(const PulsedTrace* trace, double time);
