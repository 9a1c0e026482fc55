// The Igor Pro export's entries of the "ExportTarget" submenu: the way the
// samples reach Igor, graphs, layouts and one graph per full sweep.
#pragma once

#include "shell/ModMenus.h"

#include <cstdint>

// Appends the six Igor entries; the first one's number.
int32_t AppendEntries_IgorLinks(MenuHandle menu);
// Their checks from the configuration, enabled for the Igor format only.
void UpdateEntries_IgorLinks(MenuHandle menu, int32_t first, bool enabled);
