// The distance control's two runs, polled from the main loop: Z-tracking,
// in which the board keeps the probe on the surface by moving the Z piezo
// against the regulation input, and the shear-force spectrum, a sweep of
// the oscillator over a band whose lock-in amplitude and phase are stored
// as a two-trace sweep ("SF_Spectra") running over frequency. Also the
// Constant Distance Modes window's live readouts and the names of a scan's
// distance traces. Main thread only.
#pragma once

#include "echem/SECMShearForce.h"

#include <cstdint>

struct SpectrumRunRecord {
  double sweepRate;  // Hz/s
  int32_t points;
  int32_t pointsTaken;
  int32_t pointIndex;  // the next point of the traces, from 0
  uint8_t inputCodes[3];
};
extern SpectrumRunRecord SpectraParam_SECMShearForce;

// Neither run.
void InitModuleRun_SECMShearForce();

bool IsZTrackActive_SECMShearForce();
// The Track switch: starts tracking with the current Z-tracking record, or
// stops it when it runs.
void DoStartZTrack_SECMShearForce();
// Stops the board's tracking, leaving the Track switch as it is.
void DoPauseZTrack_SECMShearForce();
// A pause, then a new start when the Track switch is on.
void SyncZTrack_SECMShearForce();
// The poll while tracking runs: the board's scan state 3 ends it.
void DoZTracking_SECMShearForce();
// The current Z-tracking record as the window shows it.
SecmZTrackParams* GetTrackParameters_SECMShearForce(SecmZTrackParams& params);

bool IsSpectraRunning_SECMShearForce();
// The Record switch: stops a running spectrum, else checks the band (at
// least 10 kHz), sets the board's sweep going and opens the series.
void RecordSpectra_SECMShearForce();
// The protocol's start of a spectrum: the Record switch's action; TRUE.
bool StartSpectraScan_SECMShearForce();
// The poll while a spectrum runs: what the board has measured, at most
// 4096 points a poll, into the traces; the last point ends the run.
void DoSpectraScan_SECMShearForce();
// Stores `records` board records (amplitude, phase, unused; three 32-bit
// reals each) at the spectrum's next points; answers how many were taken.
// The spectrum ends when its last point is stored or a point cannot be.
int32_t StoreSpectrumRecords_SECMShearForce(const float* records, int32_t count);

// The window's lock-in, AD input and Z piezo readouts, while it is shown,
// from the board's state as last read (the caller reads it).
void DisplayLockIn_SECMShearForce();

// Names the distance traces of a sweep of the scan being acquired: trace 2
// "z_pos" in metres over half the Z piezo's range, trace 3 "z_slope" with
// the unit of the regulation signal per metre.
void SetTraceParameters_SECMShearForce(int32_t sweep);
