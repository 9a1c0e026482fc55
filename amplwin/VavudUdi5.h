// The YMP5/16 controls of the amplifier window that the board's compensation
// circuits stand behind: C-fast, C-slow and series resistance, Rs
// compensation and prediction, leak, Filter 2, the external stimulus scale
// and paths, the current-clamp extras, the rack's board switches and
// clipping indicators, reset; and the automatic compensations with the
// periodic capacitance and leak tracking. Each procedure hands the item's
// value to the driver and shows what the board realised. Main thread only.
#pragma once

#include <cstdint>

struct Y5State;

// Binds the YMP5/16 items to their values and procedures (window set-up,
// after the common items).
void FillY5Procs_VavudUdi5();

// The "Gentle CC-Switch" choice: 1 changes the clamp mode in small steps.
extern uint8_t GentleCCSwitch_VavudUdi5;
// The clock and the two measurements of the automatic procedures and the
// tracking: the driver's and the real-time clock, unless a test puts a
// virtual clock and measurements of known duration in.
struct TrackProcs_VavudUdi5 {
  double (*now)() = nullptr;
  // The time the notebook's tracking lines count from (default: the
  // program's sweep timer start).
  double (*timerStart)() = nullptr;
  bool (*cSlow)(bool keep) = nullptr;
  bool (*gLeak)() = nullptr;
};
void InstallTrackProcs_VavudUdi5(const TrackProcs_VavudUdi5& procs);
// The next time a tracking step is due (seconds of Clock_VavudUdi5).
extern double NextCapTrack_VavudUdi5;

void SetCSlowRange_VavudUdi5();
void SetExtScale_VavudUdi5();
void UpdateExtScale_VavudUdi5();
// The clipping indicators' values (every amplifier kind that has them).
void FillClippingProcs_VavudUdi5();
// The indicators show the boards' clipping latches (read and cleared).
void SetClippingFlag_VavudUdi5();
// The bits a sweep's current traces are marked by, read as the indicators
// read them, so that they show the sweep's clipping; read from the latches
// alone where the window shows no indicator.
uint8_t SweepClipping_VavudUdi5();
void EraseClipping_VavudUdi5();
void ResetYmp5_VavudUdi5();
// The window follows a new driver state: external paths off, On-Cell,
// tracking and sound off.
void SyncToState_VavudUdi5();
// The board switches name their boards (and the recording mode with
// "ShowAmplState").
void UpdateAmplStates_VavudUdi5();
// One board's switch; without "ShowAmplState" only when forced.
void UpdateAmplState_VavudUdi5(int32_t board, bool force);

// The gain list's range and step: the gain goes down before a range switch
// and up after it; in current clamp the range stays (FALSE, with its alert
// line).
bool SetY5Range_VavudUdi5(int32_t range, int32_t step);
// Entering current clamp: the gain range that the current-clamp gain needs.
void EnterCurrentClampRange_VavudUdi5();
// The current filter of bandwidth `bw` (Hz): filter 1, the filter-2
// response or the monitor channel, then filter 2; not within 5 % of what is
// set unless forced.
void SetCurrFilter_VavudUdi5(double bw, bool allowChannelSwitch, bool force, bool update);
bool ChangeImonBandwidth_VavudUdi5(const Y5State& state, double bw);
// A board's voltage-monitor filter; the board stays the active one.
void SetVMonFilter_VavudUdi5(double bw, int32_t board, bool update);
// Filter 1 may change: not while Rs compensation is on (but in current
// clamp on boards other than the YMP5).
bool Filter1Allowed_VavudUdi5();
// After a filter-1 change filter 2 keeps the bandwidth the test zuzev or
// the monitor wants.
void KeepFilter2Bandwidth_VavudUdi5();
// The check that the voltage monitor is cabled to its input, once per
// program run (or until the user says "Don't check").
void CheckVinConnection_VavudUdi5();
extern bool VmonChecked_VavudUdi5;
// The clamp mode, in small steps with the "Gentle CC-Switch" on.
void SwitchMode_VavudUdi5(int32_t clampMode);

// The live channels of the YMP5/16 after a change of gain, mode, board,
// monitor or offset: the monitors and the stimulus scaled as the board is
// set (the amplifier layer's scaling for this driver).
void Ymp5Scaling_VavudUdi5();

// The automatic compensations, their button drawn pressed meanwhile.
void AutoCFast_VavudUdi5();
void AutoCSlow_VavudUdi5();
bool AutoGLeak_VavudUdi5();
// A protocol amplifier event's C-slow run, the window's; with the leak, a
// leak run first whose result goes again afterwards.
void EventAutoCSlow_VavudUdi5(bool withLeak);
// One step of the capacitance and leak tracking when it is due (the
// amplifier's periodic task).
void CheckCapTrack_VavudUdi5();
