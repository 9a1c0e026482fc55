/*
 * Lays out the seven tabs of the Configuration window from one table, which gives each pane its
 * item name, tab label, item range and entry procedure. FillPaneItems_SetupPanes makes the tab
 * items in a row, SetPaneRanges_SetupPanes gives panes 1 to 7 their item ranges, and
 * FillPaneProcFields_SetupPanes binds each tab to its procedure and makes it the pane's owner.
 * Each tab procedure bolds its own tab and activates its pane. The trace pane first hides the
 * trace rows beyond the configured count.
 */
#include "setupwin/SetupPanes.h"

#include <algorithm>

#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "setupwin/SetupDialogBase.h"
#include "setupwin/SetupLayout.h"

namespace {

DialogRecord& Panes = Dialog_SetupDialog;
constexpr uint8_t kBoldTab = 1;

struct PaneRow {
  const char* name;
  const char* label;
  int32_t first, last;
  void (*entry)();
};
// Each range ends just before the next tab item; General, for example, holds items 5 to 24 and tab
// 25 follows. Row p belongs to pane p+1 and to tab kTabs_SetupPanes[p].
const PaneRow kPanes[7] = {
    {"PaneGeneral", "General", 5, 24, DoGeneralPane_SetupPanes},
    {"PaneHardware", "Hardware", 26, 76, DoHardwarePane_SetupPanes},
    {"PaneFiles", "Files", 78, 118, DoFilesPane_SetupPanes},
    {"PaneDisplay", "Display", 120, 143, DoDisplayPane_SetupPanes},
    {"PaneIO", "I/O Control", 145, 278, DoIOPane_SetupPanes},
    {"PaneTrKind", "Trace Assign", 280, 378, DoTrKindPane_SetupPanes},
    {"PaneMisc", "Misc.", 380, 395, DoMiscPane_SetupPanes},
};

}  // namespace

void FillPaneItems_SetupPanes() {
  for (int32_t p = 0; p < 7; ++p)
    FillTextField_6(kTabs_SetupPanes[p], ItemKind::Pane, kPanes[p].name, kPanes[p].label, 3 + 93 * p, 48, 97, 20);
}

void SetPaneRanges_SetupPanes() {
  for (int32_t p = 0; p < 7; ++p) SetPaneRange_ModDialogUt(Panes, p + 1, kPanes[p].first, kPanes[p].last);
}

void FillPaneProcFields_SetupPanes() {
  for (int32_t p = 0; p < 7; ++p) {
    FillProcField_ModDialogUt(Panes, kTabs_SetupPanes[p], nullptr, kPanes[p].entry, nullptr);
    SetPaneOwner_ModDialogUt(Panes, p + 1, kTabs_SetupPanes[p]);
  }
}

void ChangeTextStyle_10(int32_t tab) {
  for (int32_t t : kTabs_SetupPanes)
    if (Made_SetupDialogBase(t)) Panes.Items[t]->Style = t == tab ? kBoldTab : 0;
  SetActivePane_ModDialog(&Panes, tab);
}

void DoGeneralPane_SetupPanes() { ChangeTextStyle_10(kTabs_SetupPanes[0]); }
void DoHardwarePane_SetupPanes() { ChangeTextStyle_10(kTabs_SetupPanes[1]); }
void DoFilesPane_SetupPanes() { ChangeTextStyle_10(kTabs_SetupPanes[2]); }
void DoDisplayPane_SetupPanes() { ChangeTextStyle_10(kTabs_SetupPanes[3]); }
void DoIOPane_SetupPanes() { ChangeTextStyle_10(kTabs_SetupPanes[4]); }
void DoMiscPane_SetupPanes() { ChangeTextStyle_10(kTabs_SetupPanes[6]); }

// The rows are hidden before the pane is drawn, so no row beyond the count
// is drawn at all.
void DoTrKindPane_SetupPanes() {
  // Out-of-range counts are clamped, so 40 shows all 32 rows and a negative count hides them all.
  const int32_t shown = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  // Each trace row has three items: row r covers kFirstTraceRow + 3(r-1) through kFirstTraceRow +
  // 3r - 1. Row 2, for example, is items +3 to +5.
  for (int32_t r = 1; r <= 32; ++r)
    for (int32_t item = kFirstTraceRow_SetupDialogBase + 3 * (r - 1); item <= kFirstTraceRow_SetupDialogBase + 3 * r - 1;
         ++item)
      if (Made_SetupDialogBase(item)) Panes.Items[item]->Visible = r <= shown;
  ChangeTextStyle_10(kTabs_SetupPanes[5]);
  // The whole dialog is updated because the visibility of many items may have changed.
  Update_ModDialog(&Panes);
}
