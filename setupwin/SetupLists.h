// The pop-up lists of the Configuration window: built once with the window
// (entries by run kind, amplifier and the devices present), the amplifier's
// short name in the parameter source lists, and the serial-port entries
// enabled unless a driver holds the port.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"

// Builds every list of the window's items (list procedure of the toolkit).
void CreateMenuLists_22();
// Fills the source list of the parameter group whose first item is c: the
// sixteen AD channels, "Default" and, when asked, the amplifier (entry 18).
void SourceList_20(int32_t c, bool withAmplifier);
// The amplifier's short name for the run kind, model and amplifier kind.
void YmpSourceText_18(uint8_t runKind, uint8_t activeAmpl, uint8_t amplifierKind, StrVar text);
// After an amplifier change: entry 18 of the amplifier-fed source lists.
void UpdateYmpLists_SetupDialogFill();
// The AD and DA lists named and enabled for the configured amplifier and
// interface ("I-mon", "Stim-out", "Trig-out", the amplifier's own channels),
// with the channels the interface does not have taken out of the channel
// lists and disabled in the parameter sources. `external`: the amplifier
// runs through channels chosen in the Hardware pane.
void RetitleChannelLists_SetupDialog(bool external);
void EnableSerial_SetupDialogFill();
// The board list's entry for board `index` (0-2) of a bus: its number and
// the configured interface's card name, or only the bus's name for an
// interface without a card on that bus.
void BoardText_SetupDialog(StrVar text, int32_t index, bool usb);
