#include "app/KeloLinks.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/KeloAlert.h"
#include "amplwin/KeloDialog.h"
#include "amplwin/VavudUdi5.h"
#include "app/ModuleRegistry.h"
#include "base/SysClock.h"
#include "hardware/EmuClock.h"
#include "interface/Kyv44Tools.h"
#include "interface/VexaBoards.h"
#include "kelo/KeClamp.h"
#include "kelo/KeFacade.h"
#include "kelo/KeHardLeak.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"
#include "kelo/KeMenu.h"
#include "kelo/KeMonitor.h"
#include "kyv44/Kyv44Clock.h"
#include "platform/Backend.h"
#include "platform/Desktop.h"
#include "settings/TellTaleFile.h"
#include "shell/ModSound.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"

#include <algorithm>
#include <cmath>

namespace {

bool KeloActive() { return Kind_Amplifier() == AmplifierKind::Kelo40; }

// The amplifier layer holds one channel scaling for the YMP5/16 and the
// Kelo40: each driver's for its own kind.
void ScaleChannels() {
  if (KeloActive()) {
    UpdateAdcAndDacValues_KeFacade();
  } else {
    Ymp5Scaling_VavudUdi5();
  }
}

// The periodic task's loop and the amplifier menu are one hook each; the
// Kelo40 takes them while it is the active kind.
void (*otherMonitorLoop)() = nullptr;
bool (*otherInstallMenu)() = nullptr;

void MonitorLoop() {
  if (KeloActive()) {
    MonitorLoop_KeMonitor();
  } else if (otherMonitorLoop != nullptr) {
    otherMonitorLoop();
  }
}

// The Kelo40's menu has no calibration submenu of the YMP5/16: FALSE keeps
// the amplifier layer from adding one.
bool InstallMenu() {
  if (!KeloActive()) {
    Shutdown_KeMenu();
    return otherInstallMenu != nullptr && otherInstallMenu();
  }
  Install_KeMenu(Exists_TellTaleFile(StrRef("KeloBoard.On")));
  return false;
}

// The state blocks of data files: the Kelo40's go through its driver, any
// other through the codec installed before.
NeighbourCodecs_PulsedFile otherCodecs{};

void FileToState(const uint8_t* block, AmplifierStateBlock& state, bool swapped) {
  if (IsStateRec_KeloDialog(block)) {
    FileToState_KeloDialog(block, state, swapped);
  } else {
    otherCodecs.fileToState(block, state, swapped);
  }
}

bool StateToFile(const AmplifierStateBlock& state, uint8_t* block) {
  return IsStateRec_KeloDialog(state.bytes) ? StateToFile_KeloDialog(state, block)
                                            : otherCodecs.stateToFile(state, block);
}

void InstallStateCodecs() {
  NeighbourCodecs_PulsedFile codecs = NeighbourCodecs_PulsedFileHooks();
  if (codecs.fileToState != FileToState) otherCodecs = codecs;
  codecs.fileToState = FileToState;
  codecs.stateToFile = StateToFile;
  InstallNeighbourCodecs_PulsedFile(codecs);
}

// The calibration and the self-test wait and acquire for minutes of the
// amplifier's time. On the emulated unit under a run's virtual clock that
// time need not pass on the host's: meanwhile the amplifier's waits move the
// emulated clock on at once, and the unit driver's polling delays by 10 ms
// at most each, so that an acquisition runs at most that far past its end.
// Afterwards the links sleep through their waits again, as the emulator's
// start set them.
bool virtualRun = false;

void EmulatedWait(double seconds) {
  if (seconds > 0) AdvanceClock_EmuClock(static_cast<int64_t>(std::llround(seconds * 1e9)));
}

void EmulatedPoll(double seconds) { EmulatedWait(std::min(seconds, 1e-2)); }

bool VirtualClock() {
  const Backend* backend = IsOpen_Desktop() ? Backend_Desktop() : nullptr;
  return backend != nullptr && (backend->capabilities() & kCapVirtualClock) != 0;
}

void LongRunBegins() {
  // Only the emulator's start puts its clock on the host's.
  if (Mode_EmuClock() != EmuClockMode::Real || !VirtualClock()) return;
  virtualRun = true;
  InstallClock_VexaBoards({EmulatedWait, nullptr});
  InstallSystemDelay_Kyv44(EmulatedPoll);
  InstallSettleWait_Kyv44Tools(EmulatedWait);
}

void LongRunEnds() {
  if (!virtualRun) return;
  virtualRun = false;
  InstallClock_VexaBoards({SleepSeconds, nullptr});
  InstallSystemDelay_Kyv44(nullptr);
  InstallSettleWait_Kyv44Tools(nullptr);
}

void InstallDriverHooks() {
  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  if (driver.monitorLoop != MonitorLoop) otherMonitorLoop = driver.monitorLoop;
  driver.monitorLoop = MonitorLoop;
  if (driver.installMenu != InstallMenu) otherInstallMenu = driver.installMenu;
  driver.installMenu = InstallMenu;
  InstallDriverHooks_Amplifier(driver);

  ParamHooks_Amplifier params = ParamHooksGet_Amplifier();
  params.keloSetRecMode = SetRecMode_KeClamp;
  InstallParamHooks_Amplifier(params);

  StartHooks_AmplInit start = StartHooksGet_AmplInit();
  start.keloSettings = ProcessSettings_KeMenu;
  InstallStartHooks_AmplInit(start);
}

}  // namespace

void Register_KeloLinks() {
  AddProc_ModuleRegistry(Phase_ModuleRegistry::InitSecond, 56, "InitAllModules_KeInit", InitAllModules_KeInit);
  AddProc_ModuleRegistry(Phase_ModuleRegistry::InitSecond, 56, "InitModule_KeloAlert", InitModule_KeloAlert);
  AddProc_ModuleRegistry(Phase_ModuleRegistry::Shutdown, 153, "Shutdown_KeloAlert", Shutdown_KeloAlert);
}

void Install_KeloLinks() {
  Install_KeHooks();
  InstallDriverScaling_AmplGain(ScaleChannels);
  InstallDriverHooks();
  InstallStateCodecs();

  Hooks_KeClamp clamp;
  clamp.modeChanged = ActivateMode_AmplProcs;
  clamp.soundOff = Off_ModSound;
  clamp.hideAlert = Hide_KeloAlert;
  clamp.showClampState = ShowClampState_KeloDialog;
  InstallHooks_KeClamp(clamp);
  Hooks_KeHardLeak leak;
  leak.redraw = ShowClampState_KeloDialog;
  InstallHooks_KeHardLeak(leak);

  Hooks_KeMonitor monitor;
  monitor.showAlert = Show_KeloAlert;
  InstallHooks_KeMonitor(monitor);

  Hooks_KeMenu menu;
  menu.resetWindow = SetDefaultMode_KeClamp;
  menu.longRunBegins = LongRunBegins;
  menu.longRunEnds = LongRunEnds;
  InstallHooks_KeMenu(menu);
}
