// The layouts of the amplifier window. For the YMP5/16: every item's number,
// name, kind, text, rectangle and text attributes, and which items exist for
// the configured model, the boards of a rack, the active board's
// capabilities and the display switches "HideCompItems", "ShowCSlow2",
// "ShowCapTrack" and "Elec3Mode". Blocks left out leave no gap: a running
// vertical offset moves everything below them. Also the heights of the
// Monitor and Tuning views. Runs while the window's record is filled.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

void FillY5Dialog_ZavezEvizA5();
// The panel of every other amplifier but the Kelo40: the YMP4 family (with
// its search and fast current-clamp switches and its filter list), the
// YMP400 (with its compensation, low-frequency clamp and reset; run without
// an acquisition interface, only the controls its own link serves) and the
// telegraphing amplifiers. It shares the YMP5/16's item numbers and names
// for the same functions, so that macros and layout files address a control
// alike whatever amplifier is configured. A local YMP4's front panel owns
// its values and lists: the panel only shows them.
void FillY3Dialog_ZavezEvizA5();
// The Kelo40's share of the window: view tabs, gain and holding, monitor
// values, protocol buttons ("Set-up", "New Cell", "Zero Offsets"), input
// and test zuzev, list state and sound. Answers the tuning-pane position
// its own items are placed by.
int32_t FillKeloShared_ZavezEvizA5();
// The kind of that panel's gain item by the source of the configured gain:
// a list to choose from (shown only, where a local YMP4's front panel sets
// it), a number typed in, or a framed number read from a telegraph input.
ItemKind GainItemKind_ZavezEvizA5(uint8_t source);
// The rack flag the layout and the window read: more than one board.
bool Rack_ZavezEvizA5();
// The amplifier kind is not the Kelo40 and the active board has the
// V-monitor gain x100.
bool HasVmonX100_ZavezEvizA5();
// The texts of the three protocol buttons; an empty text shows "SETUP",
// "SEAL" and "WHOLE-CELL".
extern char ProtocolButtonTexts_ZavezEvizA5[3][32];
