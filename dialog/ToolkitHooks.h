// Plugs the toolkit's second half (layout files, item-value snapshots, the
// pop-up menus, the event log, the item configuration window and the full
// item-kind drawing) into the seams of the toolkit's core, keeping whatever
// else is already installed there.
#pragma once

// Call once at start-up, before the first dialog opens.
void InstallToolkitHooks_ToolkitHooks();
