// The procedures the modeless SECM windows share: activating one leaves the
// Edit menu nothing to copy, closing one hides it as done (not cancelled),
// and a broadcast recolours it (2) and redraws it (1 and 2).
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

void Activate_SECMWindowProcs();
void Hide_SECMWindowProcs(DialogRecord& dialog);
void Broadcast_SECMWindowProcs(DialogRecord& dialog, int32_t message);
