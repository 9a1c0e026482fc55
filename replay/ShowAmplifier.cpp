/*
 * Forwards each amplifier-state call of the Parameters window to the Kelo or the YMP layout,
 * according to State_StimBase.amplifierKind. The kind is checked on every call, so a changed
 * amplifier takes effect without any reinitialization. The Kelo side lists nothing, copies nothing
 * to the clipboard, and ignores the titles and allStates options.
 */
#include "replay/ShowAmplifier.h"

#include "dialog/CopyToClipboard.h"
#include "replay/ShowYmp.h"
#include "replay/Show_Kelo.h"
#include "tree/RunState.h"

namespace {

// The Kelo40 (amplifier kind 3) has its own state layout; every other kind
// stores the YMP layout.
bool Kelo() { return State_StimBase.amplifierKind == 3; }

}  // namespace

// Reports the amplifier part as active for every amplifier kind.
bool Active_ShowAmplifier() { return true; }
int32_t GetItems_ShowAmplifier() { return Kelo() ? GetItems_Show_Kelo() : GetItems_ShowYmp(); }
void FillAmplItems_ShowAmplifier(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (Kelo())
    FillAmplItems_Show_Kelo(x1, y1, x2, y2);
  else
    FillAmplItems_ShowYmp(x1, y1, x2, y2);
}
void FillAmplDragItems_ShowAmplifier() {
  if (Kelo())
    FillAmplDragItems_Show_Kelo();
  else
    FillAmplDragItems_ShowYmp();
}
void SetDefaultFlags_ShowAmplifier() {
  if (Kelo())
    SetDefaultFlags_Show_Kelo();
  else
    SetDefaultFlags_ShowYmp();
}
void EnableItems_ShowAmplifier(bool enabled) {
  if (Kelo())
    EnableItems_Show_Kelo(enabled);
  else
    EnableItems_ShowYmp(enabled);
}
bool AmplTarget_ShowAmplifier(TreeNode series, TreeNode trace, int32_t level) {
  return Kelo() ? AmplTarget_Show_Kelo(series, trace, level) : AmplTarget_ShowYmp(series, trace, level);
}
void DecodeAmplIndex_ShowAmplifier(TreeNode series, TreeNode trace, StrVar text) {
  if (Kelo())
    DecodeAmplIndex_Show_Kelo(series, trace, text);
  else
    DecodeAmplIndex_ShowYmp(series, trace, text);
}
bool OutputAmplState_ShowAmplifier(TreeNode series, TreeNode trace, bool titles, bool allStates) {
  // The Kelo output takes neither titles nor allStates, so both are dropped on that path.
  return Kelo() ? OutputAmplState_Show_Kelo(series, trace) : OutputAmplState_ShowYmp(series, trace, titles, allStates);
}
void ListState_ShowAmplifier() {
  if (!Kelo()) ListState_ShowYmp();
}
void ToClipboard_ShowAmplifier() {
  // When the option-key copy has handled the request, no state text is copied as well.
  if (OptionCopyDialog_CopyToClipboard()) return;
  if (!Kelo()) ToClipboard_ShowYmp();
}
