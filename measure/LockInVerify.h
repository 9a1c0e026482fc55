// The lock-in's check of a series before its first sweep is acquired, and
// the settings' V-reversal and cycles to skip copied into the stimulus.
#pragma once

#include "stimulus/Stim.h"
#include "tree/Tree.h"

// With "LockIn_SetVrev" and "LockIn_SetSkip" the settings' values replace
// the channel's V-reversal and cycles to skip.
void UpdateVrevAndSkip_LockInCalc(StimChannelRecord& da);

// The recorded (or computed lock-in) `channel` of `sequence` whose stimulus
// `da` plays the lock-in wave: FALSE, after the alert, when the series cannot
// be computed with the calibration in force and the amplifier's settings.
bool Verify_LockIn(TreeNode sequence, TreeNode da, TreeNode channel);
