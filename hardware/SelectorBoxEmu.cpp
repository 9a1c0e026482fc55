/*
 * Decodes the box's command words into per-board probe positions, DAC values and the EEPROM line
 * level; DAC words fill one shared nibble accumulator, which a load word commits to the board the
 * last position word named.
 */
#include "hardware/SelectorBoxEmu.h"

#include <algorithm>
#include <cstring>

void Reset_SelectorBoxEmu(SelectorBoxEmu& box) {
  box = SelectorBoxEmu{};
  box.dacUnits.fill(2048);
  Init_Eeprom93C46Emu(box.eeprom);
}

void SetText_SelectorBoxEmu(SelectorBoxEmu& box, const std::string& text) {
  std::memset(box.eeprom.memory, 0xFF, sizeof box.eeprom.memory);
  const std::size_t n = std::min(text.size(), sizeof box.eeprom.memory - 1);
  std::memcpy(box.eeprom.memory, text.data(), n);
  box.eeprom.memory[n] = 0;
}

void Command_SelectorBoxEmu(SelectorBoxEmu& box, uint16_t command) {
  ++box.words;
  const int32_t field = command >> 8 & 15;
  const int32_t top = command >> 12 & 3;
  if ((command & 0x0040) != 0) {
    box.eepromLevel = (command & 0x0800) != 0;
  } else if ((command & 0x0080) != 0) {
    if (top == 3) {
      box.dacUnits[static_cast<std::size_t>(box.lastBoard)] = box.pending;
      ++box.dacLoads[static_cast<std::size_t>(box.lastBoard)];
    } else {
      const int32_t shift = 4 * top;
      // Only the addressed nibble changes: top 1 with field 0xA replaces bits 4..7. Nibbles
      // persist after a load, so a later load without new nibbles repeats the old value.
      box.pending = static_cast<uint16_t>((box.pending & ~(15 << shift)) | field << shift);
    }
  } else {
    box.position[static_cast<std::size_t>(top)] = field;
    box.lastBoard = top;
  }
}

double HoldingVolts_SelectorBoxEmu(const SelectorBoxEmu& box, int32_t board) {
  // The board index is masked to 0..3. For example, 1024 units gives (2048 − 1024) / 10240 = 0.1
  // V.
  return (2048.0 - box.dacUnits[static_cast<std::size_t>(board & 3)]) / 10240.0;
}
