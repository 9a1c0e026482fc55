// The amplifier menu's entries that need the amplifier core rather than a
// driver's menu builder: the least time between test-zuzev starts and the
// automatic Rs-compensation settings. The menu itself is the driver's; the
// program hangs these handlers on its entries. Main thread only.
#pragma once

// "Minimum Test Zided Interval": asks for the seconds and stores them; a
// negative answer stores 0.3 s, 0 starts a test zuzev on every poll.
void SetZuzevInterval_AmplMenu();

// "Auto Rs-Comp Settings": asks for the overshoot threshold and the backoff
// in percent and the time-out in seconds. Confirmed, the fractions are
// stored (percent / 100) and the time-out is at least 1 s; cancelled,
// nothing changes. TRUE when confirmed.
bool SetAutoRsComp_AmplMenu(double& overshoot, double& backoff, double& timeout);
