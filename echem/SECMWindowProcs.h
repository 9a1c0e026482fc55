// The procedures the modeless SECM windows share: activating one leaves the
// Edit menu nothing to copy, closing one hides it as done (not cancelled),
// a broadcast recolours it (2) and redraws it (1 and 2); made, each stands
// where the configuration left it, and the menu brings it to the front.
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

void Activate_SECMWindowProcs();
void Hide_SECMWindowProcs(DialogRecord& dialog);
void Broadcast_SECMWindowProcs(DialogRecord& dialog, int32_t message);
// A window just made stands as the configuration left it: shown or hidden.
void ShowAsStored_SECMWindowProcs(DialogRecord& dialog, bool shown);
// The menu's way to a window: shown, in front and drawn anew.
void Reveal_SECMWindowProcs(DialogRecord& dialog);
