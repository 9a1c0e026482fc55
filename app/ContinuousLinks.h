// The program's Oscilloscope for chunk-wise acquisition: the page being
// recorded is drawn into the display's off-screen window and shown.
#pragma once

// Installs the continuous display's procedures.
void Install_ContinuousLinks();
