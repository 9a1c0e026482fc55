// The lock-in's part of the stimulus check: a computed lock-in channel's
// link and the defaults it takes, and a lock-in wave against the sample
// interval and its segments' timing.
#pragma once

#include "tree/Tree.h"

bool CheckLockInChannel_LockIn(TreeNode stimulation, TreeNode channel, bool showAlerts, bool autoCorrect);
bool CheckLockInWave_LockIn(TreeNode stimulation, TreeNode channel, bool showAlerts);
// The points one value of a lock-in channel spans: one averaging group of
// its DA source's wave (1 for the Avg kind and without a source).
int32_t CompressionFactor_LockIn(TreeNode stimulation, TreeNode channel);
// The build instruction a lock-in channel keeps: from its first semicolon
// on (the text before it named a computation of the recorded trace, which a
// computed channel has none of); one without a semicolon, or beginning with
// it, stays as it is.
void TrimBuildInstruction_LockIn(char (&instruction)[128]);
