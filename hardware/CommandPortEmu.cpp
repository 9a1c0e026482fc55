// Strobe latch of the amplifier command port.
#include "hardware/CommandPortEmu.h"

// Resets the strobe state as well as the log, so a strobe low arriving before the next high word
// is dropped, as on a fresh line.
void Reset_CommandPortEmu(CommandPortEmu& port) {
  port = CommandPortEmu{};
}

void Output_CommandPortEmu(CommandPortEmu& port, uint16_t word, int64_t timeNs) {
  const bool strobe = (word & 0x4000) != 0;
  if (!strobe) {
    // Only the first low word of a strobe is kept. Later low words before the closing high are
    // ignored, and so is any low word seen before the line's first high.
    if (port.seenHigh && !port.strobeLow) {
      port.strobeLow = true;
      port.lowWord = word;
    }
    return;
  }
  // The entry is built from the kept low word but stamped with the time of the high word that
  // closes the strobe.
  if (port.strobeLow) {
    CommandPortEntry entry;
    entry.timeNs = timeNs;
    entry.word = port.lowWord;
    entry.ympPort = (port.lowWord & 0x8000) != 0;
    entry.command = port.lowWord & 0x3FFF;
    entry.chipSelect = (port.lowWord & 0x0400) != 0;
    port.log.push_back(entry);
    port.strobeLow = false;
  }
  port.seenHigh = true;
}
