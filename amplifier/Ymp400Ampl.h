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
