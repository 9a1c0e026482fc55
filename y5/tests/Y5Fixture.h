// The driver on the emulated interface: a JVT21 with the amplifier command
// port attached, the driver's modules at their start values, and the words
// the port latched readable as register words or played into a board-rack
// emulator.
#pragma once

#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Selector.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include "hardware/Ymp5BoardEmu.h"
#include "interface/Y5AD.h"
#include "interface/tests/LinksFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace y5test {

inline void ResetDriver() {
  InitModule_Y5Base();
  InitModule_Y5Select();
  InitModule_Y5Selector();
  InitModule_Y5Set();
  InitModule_Y5Panel();
  LoadDefaults_Y5Scale();
  GetDefaultState_Y5Panel();
}

class Y5Test : public linkstest::LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    InitModule_Y5AD();
    ResetDriver();
  }
  void TearDown() override {
    SendToHardware_Y5Set = false;
    InitModule_Y5AD();
    LinksTest::TearDown();
    ResetDriver();
  }

  // Opens the emulated interface with the command port on its digital port 8.
  void OpenPort() {
    device_ = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, 8));
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    ASSERT_TRUE(InitInterface_Y5AD(2, 1, false));
    SendToHardware_Y5Set = true;
    Clear();
  }

  void Clear() {
    FlushCache_VexaBoards();
    ClearCommandLog_JvtEmu(device_);
  }

  // The register words the amplifier latched since the last Clear.
  std::vector<uint16_t> Words() {
    FlushCache_VexaBoards();
    std::vector<uint16_t> words;
    for (const CommandPortEntry& e : CommandLog_JvtEmu(device_)) {
      if (e.ympPort) words.push_back(static_cast<uint16_t>(e.command & 0x3FFF));
    }
    return words;
  }

  // Plays the latched words into the rack.
  void Play(Ymp5BoardEmu& rack) {
    for (uint16_t w : Words()) Command_Ymp5BoardEmu(rack, w);
    ClearCommandLog_JvtEmu(device_);
  }
};

}  // namespace y5test
