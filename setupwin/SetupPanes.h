// The seven panes of the Configuration window: which items each tab shows,
// the tab procedures, and the bold style that marks the active tab.
#pragma once

#include <cstdint>

// The seven tab items, pane 1 to 7.
inline constexpr int32_t kTabs_SetupPanes[7] = {25, 77, 119, 144, 279, 379, 396};

void SetPaneRanges_SetupPanes();
void FillPaneProcFields_SetupPanes();
// Plain text for all tabs, bold for this one, and its pane made active.
void ChangeTextStyle_10(int32_t tab);
void DoGeneralPane_SetupPanes();
void DoHardwarePane_SetupPanes();
void DoFilesPane_SetupPanes();
void DoDisplayPane_SetupPanes();
void DoIOPane_SetupPanes();
// Shows only as many trace rows as "ShownTraces" allows.
void DoTrKindPane_SetupPanes();
void DoMiscPane_SetupPanes();
// Makes the seven tab items and their rider rectangles.
void FillPaneItems_SetupPanes();
