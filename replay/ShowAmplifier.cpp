#include "replay/ShowAmplifier.h"

#include "replay/ShowYmp.h"

bool Active_ShowAmplifier() { return true; }
int32_t GetItems_ShowAmplifier() { return GetItems_ShowYmp(); }
void FillAmplItems_ShowAmplifier(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  FillAmplItems_ShowYmp(x1, y1, x2, y2);
}
void FillAmplDragItems_ShowAmplifier() { FillAmplDragItems_ShowYmp(); }
void SetDefaultFlags_ShowAmplifier() { SetDefaultFlags_ShowYmp(); }
void EnableItems_ShowAmplifier(bool enabled) { EnableItems_ShowYmp(enabled); }
bool AmplTarget_ShowAmplifier(TreeNode series, TreeNode trace, int32_t level) {
  return AmplTarget_ShowYmp(series, trace, level);
}
void DecodeAmplIndex_ShowAmplifier(TreeNode series, TreeNode trace, StrVar text) {
  DecodeAmplIndex_ShowYmp(series, trace, text);
}
bool OutputAmplState_ShowAmplifier(TreeNode series, TreeNode trace, bool titles, bool allStates) {
  return OutputAmplState_ShowYmp(series, trace, titles, allStates);
}
