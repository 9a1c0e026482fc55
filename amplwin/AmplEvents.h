// The amplifier window's own handlers of the dialog toolkit: what happens
// when it comes to the front, when another window takes the front, and
// before each event it handles. Main thread only.
#pragma once

#include "dialog/DialogTypes.h"

// What the handlers ask of the windows above this folder. Defaults: no
// gap-free acquisition, the hardware may be reached, nothing to renew.
struct Hooks_AmplEvents {
  bool (*gapFreeRunning)() = nullptr;
  // The Oscilloscope's title is renewed and a frozen Oscilloscope thawed.
  void (*renewOscilloscope)() = nullptr;
  // The Control window's run status becomes "run".
  void (*statusToRun)() = nullptr;
  // Windows may reach the hardware now (AllowHardwareAccess).
  bool (*hardwareAccessAllowed)() = nullptr;
  // The Control window's status field is drawn anew.
  void (*redrawStatus)() = nullptr;
  // Copy while the window is in front: the amplifier state's listing line
  // to the clipboard (not installed: Copy does nothing).
  void (*copyState)() = nullptr;
};
void InstallHooks_AmplEvents(const Hooks_AmplEvents& hooks);

// The window came to the front: outside gap-free acquisition the
// Oscilloscope is renewed and Copy copies the state listing; unless a protocol
// runs or a series acquires, the templates are made anew at the next run,
// the test zuzev's filter is set and the run status becomes "run".
void Activate_AmplEvents();
// Another window took the front: a running test zuzev is stopped only when
// windows may not reach the hardware (else the test zuzev's own check stops
// it); the Control window's status is redrawn.
void Deactivate_AmplEvents();
// While capacitance tracking, G-leak tracking or the search mode runs the
// cursor is the (animated) watch; otherwise the arrow.
void BeforeEvent_AmplEvents(EventCode& code, uint8_t& character, ModifierSet& modifiers);

// Puts the three handlers into the amplifier window's record.
void Install_AmplEvents();
