// The Configuration window's handler table: every item bound to the field it
// edits (or to its own value, mirrored from the setting it shows), number
// formats and limits, the handlers that only mark pending work, and the
// window's handler slots.
#pragma once

#include <cstdint>

// Binds the items; run once after the layout exists.
void FillProcs_186();
// Copies the settings shown through items' own values into those items.
void UpdateMirrors_SetupDialogProcs();
