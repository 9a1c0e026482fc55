// The amplifier-state part of the Parameters window and its listings, by the
// configured amplifier: the Kelo40 layout (`Show_Kelo`) for the Kelo40, the
// YMP5/16 layout (`ShowYmp`) for every other amplifier. A state of another
// layout (a default state, say) shows its amplifier text and recording mode
// only.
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
// The amplifier's present state as one listing line: to the notebook, or to
// the clipboard (with the option key held the front window's picture
// instead). The Kelo40's present state belongs to its driver, not built:
// with a Kelo40 nothing is listed.
void ListState_ShowAmplifier();
void ToClipboard_ShowAmplifier();
