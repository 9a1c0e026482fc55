// Which tree the online analysis takes its methods from at start: the
// analysis pool, or in the assigned mode the open data file's own tree. The
// switching while the program runs is the protocol's (`ProtOnline`).
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// The stored mode taken up once the analysis file is loaded: the analysis
// pool becomes the master pool and, in the assigned mode, the data file's
// tree the tree in use. A mode above 3, and the assigned mode while the
// assigned pool is off, start as mode 1, so the popup never shows a mode
// other than the one in force.
void InitializeOnlineControl_40();
// The data file's tree takes over the analysis pool's graph-window table
// while its own was never set; TRUE when it did.
bool CopyWinNrToAssignedPool_39();
// Before the data file is stored for good: the methods of its own tree that
// no sequence of the file names go. A method left in use stays in use.
void CleanAssignedPool_OnlineDialog();
// A series is set up (or a stored one analysed in the assigned mode) whose
// sequence names `name`: with the assigned pool enabled, the method that
// analyses it is copied into the data file's analysis tree unless a method
// of that name is there already. In mode 0 that is the active method, whose
// name `name` then takes; in modes 1 and 2 the analysis pool's method of
// that name (a notebook alert line and nothing copied when the pool has
// none). FALSE, with the tree as it was, when the copy cannot be made.
bool CopyOnlinePlot_OnlineDialog(StrVar name);
// Entry of the `OnlineControl` popup that shows `mode`, and back: without the
// assigned pool the popup has no entry for mode 2 and "No Analysis" is entry 2.
int32_t EntryOfMode_OnlineControl(int32_t mode);
int32_t ModeOfEntry_OnlineControl(int32_t entry);
