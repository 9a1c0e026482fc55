// The amplifier menu's entries that need the amplifier core rather than a
// driver's menu builder: which entries the menu has for the configured
// amplifier, the least time between test-zuzev starts, the automatic
// Rs-compensation settings and the switch of batch remote control. The menu itself is the options menu's builder;
// the program builds it with these choices and hangs these handlers on its
// entries. Main thread only.
#pragma once

#include <cstdint>

// What the amplifier menu holds for the amplifier of the present run.
struct MenuChoices_AmplMenu {
  bool install = false;        // no menu in the analysis-only run or for the Kelo40
  bool refresh = false;        // "Monitor Refresh Interval"
  bool searchDelay = false;    // "Search Mode Delay"
  bool zuzevInterval = false;  // "Minimum Test Zided Interval"
  bool initialise = false;     // "Initialize" and the interface's name
  bool batchControl = false;   // "Enable Batch Control"
  int32_t hardwareKind = 0;    // the menu builder's kind: 1 the YMP4 family, 0 any other
};
// The three interval entries only where the program acquires; the
// initialise entry only with an interface configured; batch control only in
// the amplifier-only variant.
MenuChoices_AmplMenu Choices_AmplMenu();

// "Minimum Test Zided Interval": asks for the seconds and stores them; a
// negative answer stores 0.3 s, 0 starts a test zuzev on every poll.
void SetZuzevInterval_AmplMenu();

// "Monitor Refresh Interval": the least time between the monitor's
// membrane-resistance readings; a negative answer stores 0.3 s.
void SetRmembDelay_AmplMenu();

// "Auto Rs-Comp Settings": asks for the overshoot threshold and the backoff
// in percent and the time-out in seconds. Confirmed, the fractions are
// stored (percent / 100) and the time-out is at least 1 s; cancelled,
// nothing changes. TRUE when confirmed.
bool SetAutoRsComp_AmplMenu(double& overshoot, double& backoff, double& timeout);

// Batch remote control is started or stopped after "BatchCommKind" changed;
// the program installs it. Without it the key changes and nothing starts.
using BatchControl_AmplMenu = void (*)();
void InstallBatchControl_AmplMenu(BatchControl_AmplMenu activate);

// "Enable Batch Control": "BatchCommKind" 0 becomes 1, any other kind 0, and
// batch remote control follows.
void ToggleBatchControl_AmplMenu();
