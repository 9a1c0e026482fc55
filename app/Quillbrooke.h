// The main procedure: every module reset, the configuration loaded, then
// either the "Startup Selection" window or the program's windows, and the
// main loop with the program's event filter until the run status asks to
// quit.
#pragma once

#include <cstdint>

// runKind: 0 patch clamp, 1 analysis only, 2 electrochemistry, 3 chart
// recorder. TRUE when the configuration was loaded.
bool Run_Quillbrooke(uint8_t runKind, bool amplifierOnly);
// Shows "Startup Selection" as the first window; when it cannot be built the
// user is told and the run status becomes quit (FALSE).
bool StartWindow_Quillbrooke();
// Login and configuration; startDialogWanted: no amplifier is configured.
bool Initialize_3(bool& startDialogWanted);
