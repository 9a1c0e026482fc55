// The Kelo40's automatic calibration on an emulated KYV44 unit with the
// emulated amplifier and its bench (the alerts answered by their defaults):
// the host time one whole run takes against the virtual time of the waits
// and acquisitions it covers. A real calibration takes those virtual
// minutes; the emulated one must take less than a twentieth of them.
#include "BenchScratch.h"
#include "base/IOBase.h"
#include "base/Strings.h"
#include "base/SysClock.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "hardware/Kelo40EmuStock.h"
#include "hardware/Kyv44UnitEmu.h"
#include "interface/EmulatedBench.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44InterfaceState.h"
#include "interface/Kyv44Tools.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "kelo/KeAutoCalib.h"
#include "kelo/KeCalibSteps.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"
#include "kyv44/Kyv44File.h"
#include "kyv44/Kyv44MountTable.h"
#include "platform/Responder.h"
#include "shell/Alert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace {

const Kyv44FileTransfer kTransfer = {ReadOrFile_Kyv44UnitEmu, WriteOrFile_Kyv44UnitEmu, SyncOrFile_Kyv44UnitEmu};

// Only the calibration's own thread moves the emulated clock, as in the
// program's emulated runs: the unit's polling thread sleeps through its
// waits on the host's clock, or it would drive the clock on as fast as the
// host lets it and the virtual time covered would depend on the host.
std::atomic<std::thread::id> runner{};

void Wait(double seconds) {
  if (std::this_thread::get_id() != runner.load()) {
    SleepSeconds(seconds);
    return;
  }
  if (seconds > 0) AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9)));
}
// The unit driver's polling delay moves the clock by a millisecond at most,
// so that an acquisition covers no more virtual time than it lasts.
void PollDelay(double seconds) { Wait(std::min(seconds, 1e-3)); }
double Now() { return static_cast<double>(Now_EmuClock()) * 1e-9; }

// A KYV44 unit in `root` with the Kelo40 behind its amplifier port, its
// EEPROM stocked as the program stocks it, the driver started.
bool StartAmplifier(const std::string& root) {
  runner.store(std::this_thread::get_id());
  SetDirectory_IOBase(StrRef(root));
  Reset_EmuClock();
  Reset_JvtEmu();
  SetFramework_JvtBinding(&Framework_JvtEmu());
  InitModule_JVTBase();
  InitModule_JVT();
  Reset_Kyv44UnitEmu();
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  InstallTransfer_Kyv44File(&kTransfer);
  InstallSystemDelay_Kyv44(PollDelay);
  InstallSettleWait_Kyv44Tools(PollDelay);
  const std::string volume = root + "VEXA KYV44 1";
  std::string escaped;
  for (char c : volume) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
  std::ofstream(root + "mounts") << "/dev/root / ext4 rw 0 0\n/dev/sda " << escaped << " vfat rw 0 0\n";
  SetMountTablePath_Kyv44(root + "mounts");
  SetVolumePrefixes_Kyv44({root + "VEXA KYV44"});
  SetMode_EmuClock(EmuClockMode::Stepped, 2000);
  InitModule_Kyv44Tools();
  Clock_VexaBoards clock;
  clock.wait = Wait;
  clock.now = Now;
  InstallClock_VexaBoards(clock);
  InitModule_VexaBoards();
  InitModule_VexaEEPROM();
  InitAllModules_KeInit();
  Kyv44UnitEmuSetup setup;
  setup.deviceSerial = "654321000000000";
  setup.unitSerial = "654321000000000";
  setup.unitCount = 1;
  setup.logic = 255;
  const int32_t unit = Create_Kyv44UnitEmu(volume, setup);
  Kyv44UnitEmuLines lines;
  lines.out = lines.in = Kyv44UnitEmuPort::Amplifier;
  lines.lineMode = 2;
  if (!AttachCommandPort_Kyv44UnitEmu(unit, Kyv44UnitEmuPort::Amplifier) ||
      !AttachEeprom_Kyv44UnitEmu(unit, Kyv44UnitEmuEeprom::SpiPage, lines) ||
      !AttachKelo40_Kyv44UnitEmu(unit, Kyv44UnitEmuPort::Amplifier, 11)) {
    return false;
  }
  // The model cell's electrodes.
  Kelo40EmuTruth truth = Kelo40_Kyv44UnitEmu(unit).truth;
  truth.rpel = 10e3;
  truth.rcel = 680e3;
  truth.rcomp = 90e3;
  SetKelo40Truth_Kyv44UnitEmu(unit, truth);
  Stock_Kelo40EmuStock(StockEeprom_KeHooks);
  InstallAnsweredProc_Alert(Answered_EmulatedBench);
  char message[256] = {};
  return InitDevice_KeInit(true, true, StrVar(message)) == KeInitResult::Ok;
}

void Stop() {
  InstallAnsweredProc_Alert(nullptr);
  InitAllModules_KeInit();
  InstallClock_VexaBoards({});
  Shutdown_JVT();
  Close_Kyv44Interface();
  InstallSettleWait_Kyv44Tools(nullptr);
  InstallSystemDelay_Kyv44(nullptr);
  InstallTransfer_Kyv44File(nullptr);
  ResetDiscovery_Kyv44();
  Reset_Kyv44UnitEmu();
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::ByBackend);
  SetFramework_JvtBinding(nullptr);
  Reset_JvtEmu();
}

void AutoCalibration(benchmark::State& state) {
  const BenchScratch scratch("kelo");
  if (!scratch.Made() || !StartAmplifier(scratch.Folder())) {
    state.SkipWithError("the emulated amplifier did not start");
    Stop();
    return;
  }
  double host = 0, covered = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const double virtualStart = Now();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = All_KeAutoCalib();
    host += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    covered += Now() - virtualStart;
    ++runs;
    if (!ok) state.SkipWithError((std::string("the calibration failed in ") + LastStep_KeCalibSteps()).c_str());
  }
  if (runs > 0) {
    state.counters["virtual_s"] = covered / static_cast<double>(runs);
    state.counters["host_per_virtual"] = covered > 0 ? host / covered : 0;
  }
  Stop();
}
BENCHMARK(AutoCalibration)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
