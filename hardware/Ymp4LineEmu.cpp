/*
 * Decodes latched YMP4-port command words into the amplifier's range, gain step, mode, filter and
 * remote state, and packs that state back into the status word. A planned mode-switch turn is
 * checked against the emulated clock. Status shows it as soon as it is due. Command writes it into
 * modeCode at the next command, before that command's own decoding, so a mode word in the same
 * command overrides it.
 */
#include "hardware/Ymp4LineEmu.h"

#include "hardware/EmuClock.h"

namespace {

bool Turned(const Ymp4LineEmu& amp) { return amp.turnAtNs >= 0 && Now_EmuClock() >= amp.turnAtNs; }

// Gathers word bits 10, 9, 7, 6 into value bits 0..3; for example 0x0440 (bits 10 and 6) gives 1 +
// 8 = 9.
uint8_t SpreadValue(uint16_t word) {
  return static_cast<uint8_t>(((word >> 10) & 1) | (((word >> 9) & 1) << 1) | (((word >> 7) & 1) << 2) |
                              (((word >> 6) & 1) << 3));
}

}  // namespace

// The variant survives the reset; every other field returns to its default.
void Reset_Ymp4LineEmu(Ymp4LineEmu& amp) {
  const char version = amp.version;
  amp = Ymp4LineEmu{};
  amp.version = version;
}

void Command_Ymp4LineEmu(Ymp4LineEmu& amp, uint16_t command) {
  if (Turned(amp)) {
    amp.modeCode = amp.turnModeCode;
    amp.turnAtNs = -1;
  }
  const bool b13 = (command & 0x2000) != 0;
  const bool b12 = (command & 0x1000) != 0;
  const bool b11 = (command & 0x0800) != 0;
  // Remote words count as commands whether or not bit 13 is set.
  if (b12 && b11) {
    amp.remote = b13;
    ++amp.commands;
    return;
  }
  if (!b13) {
    ++amp.ignored;
    return;
  }
  ++amp.commands;
  if (b12) {
    const Ymp4EmuRange range =
        (command & 0x0400) ? Ymp4EmuRange::High : (command & 0x0200) ? Ymp4EmuRange::Low : Ymp4EmuRange::Medium;
    // A refused low-range word has already been counted in `commands`.
    if (range == Ymp4EmuRange::Low && amp.version == 'A' && amp.modeCode >= 3) return;
    amp.range = range;
  } else if (b11) {
    amp.modeCode = SpreadValue(command);
  } else if (command & 0x0020) {
    amp.filterCode = SpreadValue(command);
  } else {
    amp.step = SpreadValue(command);
  }
}

// Entries with ympPort set are skipped. The returned log size is the `first` to pass next time, so
// no entry is taken twice.
size_t TakeLog_Ymp4LineEmu(Ymp4LineEmu& amp, const std::vector<CommandPortEntry>& log, size_t first) {
  for (size_t i = first; i < log.size(); ++i) {
    if (!log[i].ympPort) Command_Ymp4LineEmu(amp, log[i].command);
  }
  return log.size();
}

uint16_t Status_Ymp4LineEmu(const Ymp4LineEmu& amp) {
  uint16_t s = 0;
  if (amp.range == Ymp4EmuRange::High) s |= 0x1;
  if (amp.range == Ymp4EmuRange::Low) s |= 0x2;
  s |= static_cast<uint16_t>((amp.step & 0x7) << 2);
  const uint8_t mode = Turned(amp) ? amp.turnModeCode : amp.modeCode;
  // Mode code + 1 kept to three bits; the default mode 2 puts 3 in bits 5..7, and mode 7 wraps to
  // 0.
  s |= static_cast<uint16_t>(((mode + 1) & 0x7) << 5);
  if (amp.remote) s |= 0x0400;
  s |= static_cast<uint16_t>((amp.filterCode & 0xF) << 11);
  return s;
}

void TurnMode_Ymp4LineEmu(Ymp4LineEmu& amp, uint8_t modeCode, int64_t atNs) {
  amp.turnModeCode = modeCode;
  amp.turnAtNs = atNs;
}
