/*
 * Derives each interface type's buses from its InterfaceType value and clamps board numbers into
 * them: Jvt21 and Jvt23 have both buses, Kyv3200 only PCI, Kyv44 only USB, and any other type
 * none.
 */
#include "interface/InterfaceBus.h"

#include "interface/JVTBase.h"

namespace {

constexpr uint8_t kFirstUsb = 3, kLastUsb = 5, kFirstPci = 0;

bool Is(uint8_t type, InterfaceType t) { return type == static_cast<uint8_t>(t); }

}  // namespace

InterfaceBuses BusesOf_InterfaceBus(uint8_t type) {
  const bool both = Is(type, InterfaceType::Jvt21) || Is(type, InterfaceType::Jvt23);
  return {both || Is(type, InterfaceType::Kyv3200), both || Is(type, InterfaceType::Kyv44)};
}

uint8_t ClampBoard_InterfaceBus(uint8_t type, uint8_t board) {
  const InterfaceBuses buses = BusesOf_InterfaceBus(type);
  if (buses.pci && buses.usb) return board > kLastUsb ? kFirstUsb : board;
  if (buses.pci) return board >= kFirstUsb ? kFirstPci : board;
  // Example: board 2 on a USB-only type becomes 3.
  return board > kLastUsb || board < kFirstUsb ? kFirstUsb : board;
}
