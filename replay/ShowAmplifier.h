// The amplifier-state part of the Parameters window and its listings, by the
// layout of the stored state. Only the YMP5/16 layout is built (`ShowYmp`);
// a state of another layout (a default state, a Kelo40 state) shows its
// amplifier text and recording mode only, as the YMP layout shows any state
// it does not know.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

bool Active_ShowAmplifier();
int32_t GetItems_ShowAmplifier();
void FillAmplItems_ShowAmplifier(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void FillAmplDragItems_ShowAmplifier();
void SetDefaultFlags_ShowAmplifier();
void EnableItems_ShowAmplifier(bool enabled);
bool AmplTarget_ShowAmplifier(TreeNode series, TreeNode trace, int32_t level);
void DecodeAmplIndex_ShowAmplifier(TreeNode series, TreeNode trace, StrVar text);
bool OutputAmplState_ShowAmplifier(TreeNode series, TreeNode trace, bool titles, bool allStates);
