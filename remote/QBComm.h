// Remote control of this program through the batch link: switched on and
// off from the "BatchComm..." configuration keys, polled from the main loop,
// the program's own command words dispatched to their handlers, the state
// query "Query", the remote login of the audit mode, and the stimulus, value
// and sweep-information commands. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tree/Tree.h"

// What remote control asks of the windows and the program above it. Every
// default is safe without them: nothing is waiting, running or locked, no
// login succeeds, nothing quits, nothing is redrawn, no sweep was drawn,
// the hardware-access flag alone records "HardwareAccess ".
struct Hooks_QBComm {
  // "Query": the acquisition waits for its trigger; a named long operation
  // runs (the Control window's running status); the test zuzev runs.
  bool (*waitingForTrigger)();
  bool (*activityRunning)();
  bool (*testZuzevRunning)();
  // The audit layer: locked, audit mode, a login with decoded words, logout,
  // the inactivity timer restarted.
  bool (*locked)();
  bool (*auditMode)();
  bool (*login)(std::string_view user, std::string_view password);
  void (*logout)();
  void (*restartInactivity)();
  // The program quits (the partner's "Shutdown").
  void (*quit)();
  // The Control window's pool list scrolled to its start; the Configuration
  // window closed by its own exit; the Oscilloscope brought to the front.
  void (*beginSeqScroll)();
  void (*exitSetupDialog)();
  void (*toOsci)();
  // The Control window releases (FALSE) or takes (TRUE) the acquisition
  // interface after "HardwareAccess ".
  void (*hardwareAccess)(bool open);
  // The I/O Control window's value item redrawn (0-based).
  void (*valueChanged)(int32_t index);
  // The Zided Generator window rebuilt after "SetPGF ".
  void (*pgfChanged)();
  // The Control window shows the protocol that "ExecuteProtocol " made current.
  void (*protocolChanged)();
  // "GetParameters ": the digital input word, the lock-in block.
  uint16_t (*digitalIn)();
  bool (*lockIn)(double& first, double& second);
  // The running acquisition or protocol is broken off (a partner's file
  // message waits for it).
  void (*breakRun)();
  // All windows brought back from behind the icon window (TRUE) or hidden
  // behind it.
  void (*allWindows)(bool show);
  // The partner ended the communication ("Terminate" or "Shutdown"), after
  // the link was closed: the imaging side asks what to do without its
  // partner. Default: nobody is told.
  void (*partnerEnded)();
};
void InstallHooks_QBComm(const Hooks_QBComm& hooks);
const Hooks_QBComm& Installed_QBComm();

// The run-state fields of remote control.
extern bool BatchActive_QBComm;        // switched on: the main loop polls the link
extern int32_t BatchTargetIndex_QBComm;  // this program's own connection, 0 to 3

// --- life cycle ---
void InitModules_QBComm();
void Activate_QBComm();
void Close_QBComm();
// The main-loop hook: polls the link while batch control is on.
bool Process_QBComm();
bool Running_QBComm();

// --- the procedures the link calls ---
bool Process_QBCommands();
void Process_EndCommunication();
void Process_ShutdownProgram();

// --- queries ---
// The "Query" word of the program's state.
std::string QueryState_QBComm();
// Login: the key handed out last and the end of its validity.
uint16_t LoginKey_QBComm();
double KeyTimeout_QBComm();
// A login word decoded with the key (the encoding the partner uses backwards).
std::string DecodeLogin_QBComm(std::string_view word, uint16_t key);

// --- the stimulus, value and sweep-information commands ---
void DoSetPGF();
void DoSetValue();
void DoSweepInfo();
void DoSweepInfoExt();

// The longest the main loop may sleep before the link's next poll is due
// (milliseconds); a large value while batch control is off.
int64_t WaitHint_QBComm();
