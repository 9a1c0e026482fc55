/*
 * Models the command-port side of a rack. Command_Ymp5BoardEmu decodes each word into per-board
 * register mirrors under the board latch, and the query functions read those mirrors to answer
 * which board is selected, whether an EEPROM path is connected and selected, and what the monitor
 * multiplexer outputs. The pair 46/47 writes every mirror and the latch. Every other word goes
 * only to the latched boards, and the extension register takes the 44/45 pair while no board is
 * latched.
 */
#include "hardware/Ymp5BoardEmu.h"

void Reset_Ymp5BoardEmu(Ymp5BoardEmu& rack, int32_t boards, bool chipSelect) {
  rack = Ymp5BoardEmu{};
  // Clamped to 0..kMaxBoards_Ymp5BoardEmu.
  rack.boards = boards < 0 ? 0 : boards > kMaxBoards_Ymp5BoardEmu ? kMaxBoards_Ymp5BoardEmu : boards;
  rack.chipSelect = chipSelect;
}

void Command_Ymp5BoardEmu(Ymp5BoardEmu& rack, uint16_t command) {
  ++rack.words;
  const int32_t address = command >> 8 & 0x3F;
  const uint16_t data = command & 0xFF;
  // Written to all four mirrors, present or not; the latch keeps only the low nibble, so at most
  // four boards can be latched.
  if (address == 46 || address == 47) {
    for (auto& m : rack.mirror) {
      m[46] = data & 15;
      m[47] = data >> 4 & 15;
    }
    rack.latch = data & 15;
    return;
  }
  // The extension register gets the high nibble, which is the odd register 45 of the pair, from a
  // word at either 44 or 45.
  if ((address == 44 || address == 45) && (rack.latch & 15) == 0) rack.extension = data >> 4 & 15;
  for (int32_t b = 0; b < kMaxBoards_Ymp5BoardEmu; ++b) {
    if ((rack.latch >> b & 1) == 0) continue;
    std::array<uint16_t, 48>& m = rack.mirror[b];
    if (address <= 13) {
      m[address] = data;
    } else if (address <= 23) {
      // Even converter of the pair plus data bit 6: address 15 with data 0x45 writes nibble 5 into
      // bits 0..3 of pending register 15.
      const int32_t reg = (address & 0x3E) + ((data & 64) ? 1 : 0);
      if (reg > 23) continue;
      uint16_t& collect = rack.pending[b][reg - 14];
      const int32_t index = data >> 4 & 3;
      // The load copies the collected value but keeps the nibbles in pending, so a later load
      // without new nibbles repeats it.
      if (index == 3) {
        m[reg] = collect;
      } else {
        const int32_t shift = 4 * index;
        collect = static_cast<uint16_t>((collect & ~(15 << shift)) | ((data & 15) << shift));
      }
    } else if (address <= 45) {
      const int32_t even = address & 0x3E;
      m[even] = data & 15;
      m[even + 1] = data >> 4 & 15;
    }
  }
}

// Only single-bit latches name a board; 0 or several bits give -1.
int32_t SelectedBoard_Ymp5BoardEmu(const Ymp5BoardEmu& rack) {
  switch (rack.latch) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    default: return -1;
  }
}

bool EepromConnected_Ymp5BoardEmu(const Ymp5BoardEmu& rack) {
  const int32_t b = SelectedBoard_Ymp5BoardEmu(rack);
  return rack.eeprom != Ymp5EepromEmu::None && rack.chipSelect && b >= 0 && b < rack.boards &&
         (rack.mirror[b][45] & 8) != 0;
}

bool EepromSelected_Ymp5BoardEmu(const Ymp5BoardEmu& rack) {
  if (!EepromConnected_Ymp5BoardEmu(rack)) return false;
  const bool line = (rack.mirror[SelectedBoard_Ymp5BoardEmu(rack)][24] & 4) != 0;
  // Register 24 bit 2 is active low on the large EEPROM and active high on the small one.
  return rack.eeprom == Ymp5EepromEmu::Large ? !line : line;
}

bool ExtEepromSelected_Ymp5BoardEmu(const Ymp5BoardEmu& rack) {
  return rack.extEeprom && (rack.latch & 15) == 0 && (rack.extension & 8) != 0 && (rack.extension & 2) == 0;
}

double CCMonitorVolts_Ymp5BoardEmu(const Ymp5BoardEmu& rack, int32_t board) {
  if (board < 0 || board >= rack.boards) return 0.0;
  // Register 15 at 2100 gives 0 V; at 2200 it gives (2200 - 2100) × 1e-4 = 0.01 V.
  return (rack.mirror[board][15] - kCCOffsetZero_Ymp5BoardEmu) * kCCOffsetVoltsPerUnit_Ymp5BoardEmu;
}

double MuxVolts_Ymp5BoardEmu(const Ymp5BoardEmu& rack, double stimulusVolts, double testDacVolts) {
  const int32_t b = SelectedBoard_Ymp5BoardEmu(rack);
  if (b < 0 || b >= rack.boards) return 0.0;
  const std::array<uint16_t, 48>& m = rack.mirror[b];
  const bool x64 = (m[39] & 2) != 0;
  // Channels 1 and 10 answer on every board; the channels below answer only on boards without a
  // chip select.
  switch (m[41]) {
    case 1: return rack.chipSelect ? 5.0 : 0.0;
    case 10: return stimulusVolts * (x64 ? 64.0 : 1.0);
    default: break;
  }
  if (rack.chipSelect) return 0.0;
  const char old = rack.oldVersion;
  switch (m[41]) {
    case 13: return testDacVolts * (x64 && old == 'P' ? 64.0 : 1.0);
    // Register 17 at 3072 gives (3072 - 2048) / 2048 = +0.5 V.
    case 7: return old == 'A' || old == 'P' ? (static_cast<double>(m[17]) - 2048.0) / 2048.0 : 0.0;
    case 9: return old == 'C' ? -stimulusVolts : 0.0;
    default: return 0.0;
  }
}
