// The Hardware pane's choice of interface, board, amplifier and demonstration
// mode, and the refresh that makes the pane's amplifier-dependent items agree
// with the configured hardware.
#pragma once

#include <cstdint>

// Which buses an interface type has; the board number (0-2 PCI, 3-5 USB) is
// clamped to them in place.
void GetBusTypes_SetupDialog(uint8_t interfaceType, uint8_t& board, bool& pci, bool& usb);
// Enables the amplifier-dependent items and the board entries for the
// configured hardware.
void UpdateY5Lists_SetupDialog(bool redraw);
// The amplifier list's choice: FALSE (nothing changed) while a data file is
// open for writing.
bool SetAmplifier_SetupInterface(int32_t entry);

void BindInterface_SetupInterface();
void UpdateMirrors_SetupInterface();
