// A self-test section against one emulated YMP16 board with its analogue
// model: the test output is caught, pausing is off, and the board's register mirror and
// DACs can be compared with the power-on values.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "base/TermIO.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "y5/tests/Y5Fixture.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5Tester.h"
#include "y5test/tests/Ymp16Board.h"

namespace y5test {

// Limits a quarter around each value a healthy board gave (and at least
// 20 mV around a value near 0).
inline void Around(TestValue& v) {
  const double tolerance = std::max(0.25 * std::abs(v.value), 0.02);
  v.min = v.value - tolerance;
  v.max = v.value + tolerance;
}

inline std::string& Output() {
  static std::string text;
  return text;
}

class SectionTest : public Y5Test {
 protected:
  void SetUp() override {
    Y5Test::SetUp();
    Output().clear();
    NotebookHooks_TermIO hooks{};
    hooks.write = [](StrRef text) { Output() += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    TestWriteMode_ADMeasure = 1;
    OpenPort();
    // Coarse steps: the auto-zero samples every 50 ms for 102 s, and an
    // acquisition polls until the device's clock has passed its samples.
    SetMode_EmuClock(EmuClockMode::Stepped, 10'000'000);
    // A YMP16 board on a KYV3200.
    ASSERT_TRUE(AttachYmp16Board(device_, 5));
    ASSERT_TRUE(AttachYmp5ModelImon_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.ImonAdc)));
    InitAllModules_Y5Tester();
    // The program starts the board at its power-on values before any test.
    InitHardware_Y5Set();
    InitModule_TestBase();
    InitModule_Y5TestGraphics();
    Pausing_TestBase = false;
  }
  void TearDown() override {
    InstallNotebookHooks_TermIO({});
    TestWriteMode_ADMeasure = 0;
    Y5Test::TearDown();
  }

  // The board's registers as the amplifier holds them.
  std::array<uint16_t, 48> Mirror() {
    FlushCache_VexaBoards();
    return Ymp5Rack_JvtEmu(device_).mirror[0];
  }

  // Registers and DACs after a fresh start to the power-on values.
  std::array<uint16_t, 48> PowerOnMirror() {
    InitHardware_Y5Set();
    return Mirror();
  }

  int16_t TestDacCode() { return DacCode_JvtEmu(device_, FrameworkOutput_JVT(std::abs(State_Y5Types.TestDac))); }
};

}  // namespace y5test
