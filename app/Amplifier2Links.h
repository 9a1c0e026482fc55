// The program's side of the test zuzev and of the amplifier menu's entries
// that the amplifier core answers: the sweep drawn into the Oscilloscope's
// off-screen window, the values shown in the I/O Control window, the run
// status, the Control window's and the display's copy of the test-zuzev
// state, the tone, the stop of a running protocol or sequence; the menu's
// "Minimum Test Zided Interval", "Auto Rs-Comp Settings" and "Enable Batch
// Control", which starts or stops batch remote control.
#pragma once

// Installs the test zuzev's procedures and the facade's test-zuzev hooks,
// the YMP4 family's drivers, and the program's clock into the YMP400's.
void Install_Amplifier2Links();
// Hangs the handlers on the amplifier menu once the driver has built it.
void InstallMenuHandlers_Amplifier2Links();
