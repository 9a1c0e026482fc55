// The one switch through which the program plays a continuous tone (seal-test
// feedback, amplifier monitor). It makes no sound itself: it forwards to three
// installed procedures, built-in silent ones until the device layer redirects
// it. Alerts and the About box silence it before they beep.
#pragma once

using StartProc_ModSound = bool (*)(double frequency, double volume);
using StopProc_ModSound = void (*)();
using IsOnProc_ModSound = bool (*)();

// A frequency of 0 or below answers TRUE without calling the device.
bool Start_ModSound(double frequency, double volume);
void Off_ModSound();
bool IsOn_ModSound();
void Redirect_ModSound(StartProc_ModSound start, StopProc_ModSound stop, IsOnProc_ModSound isOn);
// Stops the present device, then installs the built-in procedures.
void Reset_ModSound();
void InitModule_ModSound();
