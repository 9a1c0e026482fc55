// Which buses each interface type has and the board number clamped to them:
// boards 0-2 are PCI boards 1-3, 3-5 USB units 1-3. The start-up window and
// the Configuration window choose boards by this one rule.
#pragma once

#include <cstdint>

struct InterfaceBuses {
  bool pci = false;
  bool usb = false;
};

InterfaceBuses BusesOf_InterfaceBus(uint8_t interfaceType);
// A board the interface's buses cannot reach becomes the first board of a
// bus it has: with both buses a number past the USB units becomes USB unit
// 1; a PCI-only interface takes PCI board 1 for a USB unit; every other
// interface (USB only, or none) takes USB unit 1 for anything but a USB unit.
uint8_t ClampBoard_InterfaceBus(uint8_t interfaceType, uint8_t board);
