// The YMP400 driver: the conversation with the unit over its USB text link
// (one poll hands out every waiting reply and lets the link send the next
// line, or the inquiry query when its queue has run empty), the start that
// brings the unit into remote (or local) mode and reads its identity, the
// reset, the wiring test, the supervision of remote mode, clamp mode and the
// unit's own holding knobs, and the shutdown that hands the unit back.
// Reached through the YMP4 family's dispatcher (amplifier/Ymp4) when the
// configuration names a YMP400. Every wait polls the main loop and ends by a
// deadline on the driver's clock. Main thread only.
#pragma once

#include "amplifier/Amplifier.h"
#include "amplifier/Ymp4.h"
#include "base/BaseTypes.h"

#include <cstdint>

// 0 none; 1 every driver trace; 2 the link's trace of every line and the
// driver lines that need only a level above 0.
extern int32_t WriteDebug_Ymp400Ampl;
// FALSE: problems go to the notebook only.
extern bool ShowAlerts_Ymp400Ampl;

// The driver's clock: the time (TimeSeconds) and a wait that does not poll
// the main loop. Defaults GetTime_RealTime and Wait_RealTime.
struct Clock_Ymp400Ampl {
  double (*now)() = nullptr;
  void (*wait)(double seconds) = nullptr;
};
void InstallClock_Ymp400Ampl(const Clock_Ymp400Ampl& clock);

// The dispatcher's operations of this driver.
Ymp4Driver Driver_Ymp400Ampl();

void InitModule_Ymp400Ampl();
void InitVariables_Ymp400Ampl();
// The whole start. `firstButton` and `secondButton` label the alert shown
// when the link does not open (an empty text hides the button). TRUE: the
// program goes on (with the driver active, or inactive after "Demo").
bool Initialize_Ymp400Ampl(bool remote, StrRef firstButton, StrRef secondButton);
// Leaves remote mode (voltage clamp first) and closes the link.
void ShutdownHardware_Ymp400Ampl();
// The main loop's step: the inquiry and the supervision.
void PeriodicTask_Ymp400Ampl();
bool GetClipping_Ymp400Ampl();
bool IsActive_Ymp400Ampl();

// One drive of the link: every waiting reply handled; `inquire` sends the
// inquiry cycle's query when the queue is empty, else the wait query.
void Poll_USB_Loop_Ymp400Ampl(bool inquire);
// Queues a line (cut to 63 characters); traced and kept in the history.
void Send_Ymp400Ampl(StrRef text);
void SetSendDelay_Ymp400Ampl(double seconds);
double GetSendDelay_Ymp400Ampl();
// Sends "set_remote on/off" and waits up to 20 s for the "remote" reply.
bool SetRemote_Ymp400Ampl(bool on);
// The send delay a firmware revision asks for: 0.01 s for a dotted revision
// or a date after 1 August 2012, else 0.05 s.
double DelayOfRevision_Ymp400Ampl(StrRef revision);
// The unit's clamp mode agrees with the program's recording mode.
bool CompareMode_Ymp400Ampl();
// "VHold= ... mV" line of the holding values and their expected values.
void WriteHoldState_Ymp400Ampl();

// --- the amplifier window's YMP400 controls (Ymp400AmplSettings.cpp) ---
//
// The values of the amplifier window's items that the YMP400's setters read
// and its mirror writes; the window binds its items to these fields. The
// gain item is the amplifier layer's (GainItem_AmplGain).
struct Ymp400Items {
  double iMonitor = 0.0, vMonitor = 0.0, noise = 0.0;  // items 29, 37, 53 (no interface)
  uint8_t rsRange = 0;        // 124: 0 off, 1 100e-6 s, 2 10e-6 s, 3 2e-6 s
  uint8_t extStim = 0;        // 135: no interface 0 off, 1 2e-6, 2 20e-6; else 0 2e-6, 1 20e-6
  double iHold = 0.0;         // 140, nA
  double vHold = 0.0;         // 142, V
  uint8_t mode = 0;           // 144 without an interface: the Ymp400Mode
  double vZero = 0.0;         // 166, V
  double cFastTau = 0.0;      // 170, s
  double cFast = 0.0;         // 171, F
  uint8_t cSlowRange = 0;     // 177: 0 off, 1 30 pF, 2 100 pF, 3 1000 pF
  double rSeries = 0.0;       // 179, Ohm
  double cSlow = 0.0;         // 181, F
  double rsComp = 0.0;        // 189, fraction
  uint8_t filter = 0;         // 192: DecodeFilter positions
  double lfvcHold = 0.0;      // 203, V
  uint8_t lfvcMode = 0;       // 205: 0 plain CC, 2..6 LFVC-100 .. LFVC-1
};
extern Ymp400Items Window_Ymp400Ampl;

// Item numbers of the amplifier window that the mirror writes.
namespace ymp400item {
inline constexpr int32_t kIMonitor = 29, kVMonitor = 37, kNoise = 53, kRsRange = 124, kExtStim = 135, kGain = 138,
                         kIHold = 140, kVHold = 142, kMode = 144, kVZero = 166, kCFastTau = 170, kCFast = 171,
                         kCSlowRange = 177, kRSeries = 179, kCSlow = 181, kRsComp = 189, kFilter = 192,
                         kLfvcHold = 203, kLfvcMode = 205;
}

// What the settings and the mirror ask of the amplifier window above this
// folder. Defaults: no window (every setter does nothing, the mirror writes
// nothing), no item being dragged, nothing to redraw, the recording mode set
// without the window.
struct WindowHooks_Ymp400Ampl {
  // The amplifier window exists.
  bool (*exists)() = nullptr;
  // The window's active item: the one the user drags while the toolkit's
  // selection mode is 1.
  int32_t (*activeItem)() = nullptr;
  // An item whose value the mirror changed is drawn anew.
  void (*redraw)(int32_t item) = nullptr;
  // The 1000 pF entry of the C-slow range list can be chosen.
  void (*enableCSlowRange1000)(bool enabled) = nullptr;
  // The program's recording mode becomes `mode` and the window takes it.
  void (*takeMode)(RecordingMode mode) = nullptr;
};
void InstallWindowHooks_Ymp400Ampl(const WindowHooks_Ymp400Ampl& hooks);

// The setters: each reads its item, queues its command line and polls the
// link once; nothing without the window or with the local model.
void SetGain_Ymp400Ampl();
void SetFilter_Ymp400Ampl();
void SetAmplMode_Ymp400Ampl();
void SetMode_Ymp400Ampl();
void SetStimFilter_Ymp400Ampl();
void SetCFast_Ymp400Ampl();
void SetCFastTau_Ymp400Ampl();
void SetCSlowRange_Ymp400Ampl();
void SetCSlow_Ymp400Ampl();
void SetRSeries_Ymp400Ampl();
void SetRsMode_Ymp400Ampl();
void SetRsValue_Ymp400Ampl();
void SetLFVCMode_Ymp400Ampl();
void SetLFVCHold_Ymp400Ampl();
void SetVHold_Ymp400Ampl();
void SetIHold_Ymp400Ampl();
void SetVzero_Ymp400Ampl();
void AutoCFast_Ymp400Ampl();
void AutoCSlow_Ymp400Ampl();
void AutoOffset_Ymp400Ampl();
void Reset_Ymp400Ampl();
// The whole window state sent again (holding values left out).
void Resync_Ymp400Ampl();
// The recording-mode item takes the reported mode.
void UpdateAmplMode_Ymp400Ampl();
// The filter item takes the configured bandwidth's position.
void BandwidthToEnum_Ymp400Ampl();
// The reported values into the configuration's monitor readings; a reported
// 0 leaves a reading as it is.
void GetGain_Ymp400Ampl();
void GetFilter_Ymp400Ampl();
void GetCSlow_Ymp400Ampl();
void GetRSeries_Ymp400Ampl();
void GetRsValue_Ymp400Ampl();
// The low-gain range: the reported gain while the driver is active, else
// the gain the window's list shows.
bool IsLowGain_Ymp400Ampl();
// The reported state into the window's items: only the items whose value
// changed are written and drawn, never the item the user is dragging.
void SyncStateToQB_Ymp400Ampl();
// The start without an interface asked the mode list to be refreshed at the
// next mirror: the flag, cleared.
bool TakeModeMustBeSet_Ymp400Ampl();
// A YMP400 run without an interface holds the cell itself: the program's
// holding (`shown`: V, or nA in current clamp; in On-Cell less the cell
// potential, as an interface's output would be) goes to the unit's own
// holding and no interface output is driven. FALSE, doing nothing, for any
// other amplifier or with an interface.
bool SetUnitHolding_Ymp400Ampl(RecordingMode mode, double shown);
// A "soft_reset" of a unit under remote control: the window takes voltage
// clamp, as the unit did.
void SoftResetWindow_Ymp400Ampl();
// The program's recording mode follows the unit's: through the window when
// there is one, so that it shows the mode.
void TakeRecordingMode_Ymp400Ampl(RecordingMode mode);
