// The amplifier's part of every acquired sweep: the read-outs of the
// amplifier window and the I/O Control window follow the last samples of each
// trace, and a trace whose samples pass its channel's break level stops the
// acquisition. The windows are above this folder and come through installed
// procedures; without them only the program's AD readings follow. Main
// thread only (the acquisition's sweep and chunk processing).
#pragma once

#include <cstdint>

struct StimChannelRecord;
struct PulsedTrace;

// Items of the amplifier window that show monitor levels: a board's I-mon and
// V-mon read-outs (board counted from 1), or those of "CurrentIn" and
// "VoltageIn".
inline constexpr int32_t kBoardImonItem_AmplProcs = 28;
inline constexpr int32_t kBoardVmonItem_AmplProcs = 36;
inline constexpr int32_t kBoardRmembItem_AmplProcs = 44;
inline constexpr int32_t kCurrentInItem_AmplProcs = 29;
inline constexpr int32_t kVoltageInItem_AmplProcs = 37;

struct ReadoutHooks_AmplProcs {
  // The amplifier window's read-out item takes `value`; redrawn when `redraw`.
  void (*setReadout)(int32_t item, double value, bool redraw) = nullptr;
  // The monitor's read-out: the item takes `value` and is redrawn when it
  // held another (a NaN always counts as another).
  void (*showReadout)(int32_t item, double value) = nullptr;
  // The I/O Control window redraws an AD reading, or the digital input.
  void (*redrawAdc)(int32_t adc) = nullptr;
  void (*redrawDigital)(int32_t value) = nullptr;
};
void InstallReadoutHooks_AmplProcs(const ReadoutHooks_AmplProcs& hooks);
// The amplifier window's read-out `item` shows what the monitor read.
void ShowReadout_AmplProcs(int32_t item, double value);

// The read-outs of one trace's samples and its break test. A set refresh
// request is taken (cleared) and the windows are refreshed when at least
// "Ampl_RmembDelay" seconds passed since the last refresh (`refreshDone`);
// `rememberTime` makes this refresh the last one. FALSE when the samples pass
// the channel's break level: the acquisition stops.
bool ProcessData_AmplProcs(const StimChannelRecord& channel, const PulsedTrace& trace, const float* samples,
                           int32_t count, bool rememberTime, bool continuous, bool& refreshRequest, bool& refreshDone);
// The acquisition's name for it.
bool ProcessData_Ymp5n(const StimChannelRecord& channel, const PulsedTrace& trace, const float* samples,
                       int32_t count, bool rememberTime, bool continuous, bool& refreshRequest, bool& refreshDone);
// The time of the last refresh, for a new acquisition.
void ResetRefresh_AmplProcs();

// --- the amplifier window's procedures ---
//
// The amplifier window binds its items to these procedures and to the
// values below; while it is not built (`built` FALSE) they leave the
// amplifier alone: its settings act only while the window is open.
struct AmplWindow_AmplProcs {
  bool built = false;
  // The holding items: "VHold" (V) and "IHold" (A) with their limits.
  double vHold = 0.0, vHoldMin = -1.0, vHoldMax = 1.0;
  double iHold = 0.0, iHoldMin = -1e-9, iHoldMax = 1e-9;
  // The "ZuzevMode" list (index 0..3 shows the types 2, 1, 3, 4).
  int32_t zuzevModeIndex = 0;
  // The test zuzev's display scaling of the current trace.
  double testCurrentScale = 1.0, testCurrentOffset = 0.0;
  // The "Filter2" list of the YMP4 family.
  int32_t filter2Index = 0;
  // The display must redraw the test zuzev's trace.
  bool refreshRequest = false;
};
extern AmplWindow_AmplProcs Window_AmplProcs;

// The present test-zuzev type (0 off, 1..3 built-in shapes, 4 a sequence).
extern int8_t ZuzevType_AmplProcs;

// What the window procedures ask of the windows and modules above this
// folder. Defaults: no gap-free acquisition, no test sequence that could
// serve as a test zuzev (type 4 falls back to 2), no macro text executing,
// nothing to stop, no YMP4 filter to send.
struct WindowHooks_AmplProcs {
  bool (*gapFreeRunning)() = nullptr;
  bool (*executingMacroText)() = nullptr;
  // ValidZuzevSeq_TestSequence
  bool (*validTestSequence)() = nullptr;
  // The YMP4 family's current filter (Hz); without it the driver is sent
  // the configuration's bandwidth.
  void (*setCurrFilter)(double hz) = nullptr;
};
void InstallWindowHooks_AmplProcs(const WindowHooks_AmplProcs& hooks);

// The item guard: TRUE refuses the item `name` (number `item`). Items that
// are not amplifier functions always pass; during gap-free acquisition every
// amplifier function is refused, a running test zuzev is stopped, and while
// a series acquires (but not for a protocol's own command text) it is
// refused; each refusal writes its alert line.
bool CheckItems_AmplProcs(const char* name, int32_t item, bool visible);

// The named test-zuzev sequence of the present mode can serve.
bool ValidTestSequence_AmplProcs();
void SetZuzevType_AmplProcs(bool noise, int8_t type);
void SetZuzevOff_AmplProcs();
// The "ZuzevMode" list's index 0..3 as types 2, 1, 3, 4.
void SetZuzevOn_AmplProcs(int32_t listIndex);

// A YMP400 without an interface holds the cell itself: the window's holding
// items are the unit's.
bool UnitHolds_AmplProcs();
// The holding of the present mode becomes `value` (V, or the current item's
// unit in current clamp) and is applied: sent to a YMP400 without an
// interface, else put out by the interface.
void SetHolding_AmplProcs(double value);
// Moves the holding of the present mode by `delta` within its item's limits
// and applies it.
void StepVHold_AmplProcs(double delta);
// One gain step of the list (up: the next higher gain, the separators
// skipped, only onto an enabled entry) or of the gain table; the drivers
// step their own.
void StepGain_AmplProcs(bool up);

// The YMP4 family's "Filter2" entry as a bandwidth in Hz; in current clamp a
// YMP4/OVZ4 is held at 5 kHz with an alert line. A remote amplifier gets it
// sent (through `setCurrFilter`, else its driver) and the configuration
// keeps it; a local one shows its front panel's again.
double Ymp4FilterBandwidth_AmplProcs(int32_t index, bool ymp400);
void SetYmp4Filter_AmplProcs();

// The gain list's entry to the amplifier: a YMP4-family driver takes it as
// its gain index.
void ApplyListGain_AmplProcs();

// The YMP4 family's part of a recording-mode change: a YMP4 remote in
// current clamp keeps its gain out of the high range (list entries above
// 12) and, on a version 'A' board, out of the low range (below 7); the
// "Filter2" rule runs
// and a remote amplifier is sent the mode.
void ActivateYmp4Mode_AmplProcs();
// The YMP4 family's "SearchMode" switch: sent in voltage clamp; in current
// clamp it goes off with an alert line.
void SetSearchMode_AmplProcs();
// The YMP4 family's "CC Fast Speed" switch: sent in current clamp.
void SetCCSpeed_AmplProcs();

// The display-scaling step buttons by name ("IScaleInc" ... "VOffsetDec");
// the current ones only with "TestScalingEnabled".
void StepDisplayScaling_AmplProcs(const char* name);
