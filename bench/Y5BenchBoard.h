#pragma once
// The emulated YMP16 board the y5test benchmarks run on: a YMP16 board with
// its model (seed 5) and the free probe's currents on the emulated
// interface, the driver and the tester at their start values, the board's
// waits moving the emulated clock on.
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "interface/Y5AD.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Selector.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Tester.h"
#include "y5test/tests/Ymp16Board.h"

#include <cmath>

namespace y5bench {

inline void EmuWait(double seconds) { AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9))); }
inline double EmuNow() { return static_cast<double>(Now_EmuClock()) * 1e-9; }

inline bool OpenBoard() {
  Reset_JvtEmu();
  SetFramework_JvtBinding(&Framework_JvtEmu());
  InitModule_JVTBase();
  InitModule_JVT();
  InstallClock_VexaBoards(Clock_VexaBoards{EmuWait, EmuNow});
  InitModule_VexaBoards();
  InitModule_VexaEEPROM();
  InitModule_Y5AD();
  InitModule_Y5Base();
  InitModule_Y5Select();
  InitModule_Y5Selector();
  InitModule_Y5Set();
  InitModule_Y5Panel();
  LoadDefaults_Y5Scale();
  GetDefaultState_Y5Panel();
  const int32_t device = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
  if (!AttachCommandPort_JvtEmu(device, 8)) return false;
  SetMode_EmuClock(EmuClockMode::Stepped, 1'000'000);
  if (!InitInterface_Y5AD(2, 1, false)) return false;
  SendToHardware_Y5Set = true;
  if (!y5test::AttachYmp16Board(device, 5) ||
      !AttachYmp5ModelImon_JvtEmu(device, FrameworkInput_JVT(State_Y5Types.ImonAdc)) ||
      !SetYmp5ProbeCurrents_JvtEmu(device, Ymp5ProbeCurrentsEmu::On)) {
    return false;
  }
  InitAllModules_Y5Tester();
  InitHardware_Y5Set();
  return true;
}

}  // namespace y5bench
