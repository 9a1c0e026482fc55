// What the Protocol Editor's own items do besides the panes: the current
// event stepped, paged and chosen with the mouse in the list, the protocol
// number field, the Edit menu while the editor is in front, the Zided
// Generator opened and the AD names of the IF channel list.
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "platform/Desktop.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "shell/Mouse.h"

#include <algorithm>
#include <cmath>

namespace {

// The list and the pane follow the new current event.
void ScrollTo(int32_t index) {
  DoScroll_ProtProcs(index);
  Rebuild_ProtProcs();
}

// One step at once, then one more each "ScrollRate" seconds while the
// button that started it stays down. The wait gives up as soon as the
// button is released, and without a button down there is only the first.
void Step(int32_t step) {
  const int64_t rate = std::llround(std::max(Settings_Setup.ScrollRate, 0.01) * 1000.0);
  bool held = true;
  while (held) {
    const int64_t start = Now_Desktop();
    ScrollTo(CurrentEvent_ProtBase + step);
    StepButton_ProtProcs(step, true);
    held = ButtonDown_Mouse();
    while (held) {
      const int64_t left = start + rate - Now_Desktop();
      if (left <= 0) break;
      EventPoint where;
      held = StillDownWithin_Desktop(where, left);
    }
  }
  StepButton_ProtProcs(step, false);
}

void CopyProtocol() {
  if (OptionCopyDialog_CopyToClipboard()) return;
  ToClipboard_ProtProcs();
}

}  // namespace

void DoUp_ProtProcs() { Step(1); }
void DoDown_ProtProcs() { Step(-1); }
void DoUpPage_ProtProcs() { ScrollTo(CurrentEvent_ProtBase + std::max(EventsInList_ProtBase - 1, 1)); }
void DoDownPage_ProtProcs() { ScrollTo(CurrentEvent_ProtBase - std::max(EventsInList_ProtBase - 1, 1)); }
void DoHome_ProtProcs() { ScrollTo(0); }
void DoEnd_ProtProcs() { ScrollTo(LastEvent_ProtBase); }

int32_t GetRectCoords_ProtProcs(const EventListPlace_ProtProcs& place, int32_t row, int32_t& top, int32_t& bottom) {
  const int32_t h = static_cast<int32_t>(std::lround(place.fontSize * FontFactor_MacEnv));
  bottom = place.firstTextRow + row * h + 3;
  top = bottom - h + 1;
  return top;
}

void MouseInEventList_ProtProcs() {
  if (EventsInList_ProtBase <= 1 || AbortAction_ModDialog) return;
  EventListPlace_ProtProcs place;
  if (!ReadEventList_ProtProcs(place)) return;
  // A list without a row height has no rows to hit.
  if (std::lround(place.fontSize * FontFactor_MacEnv) < 1) return;
  const int32_t v = static_cast<int32_t>(std::lround(place.mouseV));
  int32_t index = LastEvent_ProtBase;
  for (int32_t i = 0; i < EventsInList_ProtBase && FirstEvent_ProtBase + i <= LastEvent_ProtBase; ++i) {
    int32_t top = 0, bottom = 0;
    GetRectCoords_ProtProcs(place, i, top, bottom);
    if (v < top) {
      index = FirstEvent_ProtBase;
      break;
    }
    if (v <= bottom) {
      index = FirstEvent_ProtBase + i;
      break;
    }
  }
  ScrollTo(index);
}

void DoSetProtIndex_ProtProcs(int32_t position) {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  SetProtIndex_ProtProcs(position);
}

bool UpdateProtIndex_ProtProcs(int32_t& field) {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return false;
  const int32_t position = ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase;
  if (field == position) return false;
  field = position;
  return true;
}

void Activate_ProtProcs() { SetCopyPasteProcs_CopyToClipboard(true, CopyProtocol, true, FromClipboard_ProtASCII); }

void UpdateAdcMenu_ProtProcs(DialogPtr dialog, int32_t item) {
  if (Event_ProtBase == nullptr) return;
  const uint8_t kind = AsEvent_ProtTree(Event_ProtBase)->kind;
  if (kind != static_cast<uint8_t>(ProtocolEventKind::If) && kind != static_cast<uint8_t>(ProtocolEventKind::Elsif))
    return;
  UpdateAdcMenu_DialogUt(dialog, item, false, false, false);
}
