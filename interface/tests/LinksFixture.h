// The facade on the emulated framework with the device links started: the
// command port's cache hooked into the facade, and the links' waits moving
// the emulated clock, so EEPROM write cycles pass without real waiting.
#pragma once

#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "interface/tests/JvtFixture.h"

#include "hardware/EmuClock.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace linkstest {

inline void EmuWait(double seconds) {
  AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9)));
}

inline double EmuNow() {
  return static_cast<double>(Now_EmuClock()) * 1e-9;
}

class LinksTest : public jvttest::JvtTest {
 protected:
  void SetUp() override {
    JvtTest::SetUp();
    Clock_VexaBoards clock;
    clock.wait = EmuWait;
    clock.now = EmuNow;
    InstallClock_VexaBoards(clock);
    InitModule_VexaBoards();
    InitModule_VexaEEPROM();
  }

  void TearDown() override {
    JvtTest::TearDown();
    InstallClock_VexaBoards({});
    InstallCommandCacheHooks_JVT({});
  }

  // The commands the emulated amplifier latched, as (port bit, command).
  std::vector<uint16_t> Commands() const {
    std::vector<uint16_t> commands;
    for (const CommandPortEntry& e : CommandLog_JvtEmu(device_)) {
      commands.push_back(static_cast<uint16_t>((e.ympPort ? 0x8000 : 0) | e.command));
    }
    return commands;
  }
};

}  // namespace linkstest
