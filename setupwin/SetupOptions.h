// The option handlers of the General, Display, I/O Control and Misc panes
// that do more than store their field: window scaling and memory limits
// that take effect at the next start, protocol buttons and I/O Control
// options that rebuild their windows, the analysis memory re-allocated and
// the test filter factor rounded.
#pragma once

#include <cstdint>

// A window scaling factor as confirmed in its dialog: nullptr when it can be
// stored (0 is off), otherwise the message that refuses it.
const char* WindowScaleRefused_SetupOptions(double factor);

// Rounds a test filter factor below 1: under one half it is off (0),
// otherwise 1.
double FilterFactor_SetupOptions(double factor);

// Binds the items of the four panes and fills their shown values.
void BindOptions_SetupOptions();
void UpdateMirrors_SetupOptions();
