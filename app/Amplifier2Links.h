// The program's side of the test zuzev and of the amplifier menu's entries
// that the amplifier core answers: the sweep drawn into the Oscilloscope's
// off-screen window, the values shown in the I/O Control window, the run
// status, the Control window's and the display's copy of the test-zuzev
// state, the tone, the stop of a running protocol or sequence; the menu's
// "Minimum Test Zided Interval", "Auto Rs-Comp Settings" and "Enable Batch
// Control", which starts or stops batch remote control.
#pragma once

// Installs the test zuzev's procedures and the facade's test-zuzev hooks,
// the YMP4 family's drivers, the program's clock into the YMP400's, and the
// amplifier menu's builder (InstallMenu_Amplifier).
void Install_Amplifier2Links();
// Builds the amplifier menu for an amplifier whose driver puts none up, and
// hangs the handlers on whichever menu there is.
void InstallMenuHandlers_Amplifier2Links();
