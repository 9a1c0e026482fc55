// The program's lock-in: its module, its start step and settings section,
// and its answers to the acquisition engine, the data tree, the protocol
// interpreter and remote control.
#pragma once

#include "tree/Tree.h"

void Register_MeasureLinks();
void Install_MeasureLinks();

// The block of a series and of its amplifier states after a sweep.
void StoreLockInValues_MeasureLinks(TreeNode series);
// The remote query's values: the last computation's GM and CM (printed CM
// first); FALSE before any computation.
bool LockInValues_MeasureLinks(double& first, double& second);

// The Configuration window's switches: the lock-in and spectroscopy brought
// up with their windows, or their windows hidden. FALSE when a window cannot
// be built (it has said so): the switch then stays off.
bool SwitchLockIn_MeasureLinks(bool on);
bool SwitchChirp_MeasureLinks(bool on);
