// The amplifier window's YMP400 controls: its compensation, filter,
// stimulus, reset and low-frequency-clamp items bound to the YMP400's
// settings and mirror (amplifier/Ymp400Ampl), and without an acquisition
// interface also its holding, pipette-offset, recording-mode and monitor
// items. Main thread only.
#pragma once

// Binds the YMP400's items when the configured amplifier is a YMP400 and
// gives the driver the window's hooks. Items the window's layout lacks stay
// as they are.
void FillSetupProcs_AmplWinYmp400();
