// The amplifier window after the configuration changed: the oscilloscope
// reads the current monitor again, the automatic offset and the third
// electrode follow the configuration, and the window's test-scaling and zap
// items are enabled as it says. Main thread only.
#pragma once

// The oscilloscope's channel back to "CurrentIn", then the settings below.
void ResetSettings_AmplWinSettings();
// Only with the window built: the test sequence's name, the test scaling
// (reset to 1 and 0 while the configuration does not enable it), the zap
// button, the amplifiers' states; `redraw` redraws the items it enables.
void UpdateSettings_AmplWinSettings(bool redraw);
