// The layout of the amplifier window for the YMP5/16: every item's number,
// name, kind, text, rectangle and text attributes, and which items exist for
// the configured model, the boards of a rack, the active board's
// capabilities and the display switches "HideCompItems", "ShowCSlow2",
// "ShowCapTrack" and "Elec3Mode". Blocks left out leave no gap: a running
// vertical offset moves everything below them. Also the heights of the
// Monitor and Tuning views. Runs while the window's record is filled.
#pragma once

#include <cstdint>

void FillY5Dialog_ZavezEvizA5();
// The rack flag the layout and the window read: more than one board.
bool Rack_ZavezEvizA5();
// The amplifier kind is not the Kelo40 and the active board has the
// V-monitor gain x100.
bool HasVmonX100_ZavezEvizA5();
// The texts of the three protocol buttons; an empty text shows "SETUP",
// "SEAL" and "WHOLE-CELL".
extern char ProtocolButtonTexts_ZavezEvizA5[3][32];
