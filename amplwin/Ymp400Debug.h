// The YMP400 service pane of the amplifier window: a command line typed and
// sent over the unit's USB text link, the link's notebook trace and alerts,
// the delay between commands, the firmware revision and a new connection.
// The link and its commands are the amplifier core's; the pane sets its
// controls and shows what it reports. The pane exists only with the switch
// file "Y400Debug.On" (or the dialog-writing switch) and never in the
// audited mode. Main thread only.
#pragma once

#include <cstdint>

extern bool DebugOn_Ymp400Debug;

void InitModule_Ymp400Debug();
// Decides, before the window's layout, whether the pane is there.
void Initialize_Ymp400Debug();
// The pane's left edge: right of the panel's columns, or right of the
// narrower soft panel.
constexpr int32_t kPanelLeft_Ymp400Debug = 395;
constexpr int32_t kSoftPanelLeft_Ymp400Debug = 250;
// A window width of `width` widened, while the pane is there, so that the
// pane's items lie inside the window.
int32_t WindowWidth_Ymp400Debug(bool softPanel, int32_t width);
// The pane's items, left edge x, from bottom y on; y ends below the pane.
void FillDialog_Ymp400Debug(int32_t x, int32_t& y);
void CreateMenuLists_Ymp400Debug();
void FillProcFields_Ymp400Debug();
