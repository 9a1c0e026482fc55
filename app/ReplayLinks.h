// The program's links to the Replay window and the current target: the
// Control window's activity and stop request for replays, the window-switch
// list, and the Replay menu's target commands.
#pragma once

// Installs the Replay window's and the target procedures' installed
// procedures, and the Replay window's part of a stored configuration.
void Install_ReplayLinks();

// The Replay menu: the target replayed; the marked part of the target
// replayed or deleted (only when the target has marks).
void ShowTarget_ReplayLinks();
void ShowMarked_ReplayLinks();
void DeleteMarked_ReplayLinks();
