#include "app/KeloLinks.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/KeloAlert.h"
#include "amplwin/KeloDialog.h"
#include "amplwin/VavudUdi5.h"
#include "app/EmulatedLongRun.h"
#include "app/ModuleRegistry.h"
#include "app/QBInitialize.h"
#include "app/SeriesRun.h"
#include "base/EncodeNext.h"
#include "base/TermIO.h"
#include "hardware/EmuClock.h"
#include "hardware/Kelo40Emu.h"
#include "hardware/Kelo40EmuStock.h"
#include "hardware/Kyv44UnitEmu.h"
#include "kelo/KeClamp.h"
#include "kelo/KeFacade.h"
#include "kelo/KeHardLeak.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"
#include "kelo/KeMenu.h"
#include "kelo/KeMonitor.h"
#include "settings/TellTaleFile.h"
#include "shell/ModSound.h"
#include "tree/Pulsed.h"
#include "tree/PulsedFile.h"

#include <cmath>
#include <string>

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

void InstallDriverHooks() {
  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  if (driver.monitorLoop != MonitorLoop) otherMonitorLoop = driver.monitorLoop;
  driver.monitorLoop = MonitorLoop;
  if (driver.installMenu != InstallMenu) otherInstallMenu = driver.installMenu;
  driver.installMenu = InstallMenu;
  InstallDriverHooks_Amplifier(driver);

  ParamHooks_Amplifier params = ParamHooksGet_Amplifier();
  params.keloSetRecMode = SetRecMode_KeloDialog;
  InstallParamHooks_Amplifier(params);

  StartHooks_AmplInit start = StartHooksGet_AmplInit();
  start.keloSettings = ProcessSettings_KeMenu;
  InstallStartHooks_AmplInit(start);
}

// A calibration's instructions leave the emulated electrodes in the bath:
// "KeloCellIn.On" puts them back into the model cell, as after the start.
void LongRunEnds();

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
  // The loop's intervals (the open input's 3 s, the blink, the tracking)
  // keep the program's time: on a headless run's virtual clock a scripted
  // wait passes for them too, as it does for the amplifier's monitor.
  monitor.now = ProgramTime_SeriesRun;
  InstallHooks_KeMonitor(monitor);

  Hooks_KeMenu menu;
  menu.resetWindow = SetDefaultMode_KeClamp;
  menu.longRunBegins = Begins_EmulatedLongRun;
  menu.longRunEnds = LongRunEnds;
  InstallHooks_KeMenu(menu);
}

namespace {

bool BlankFrom(StrRef line, int32_t pos) {
  for (; pos < line.length(); ++pos) {
    if (line.chars[pos] != ' ' && line.chars[pos] != '\t') return false;
  }
  return true;
}

}  // namespace

bool ParseLiftedCell_KeloLinks(StrRef line, double& seconds) {
  double value = 0;
  int32_t pos = 0;
  // A sign alone is no number: only a blank line stands for at once.
  if (!Real_EncodeNext(line, pos, value)) {
    if (!BlankFrom(line, 0)) return false;
    value = 0;
  } else if (!BlankFrom(line, pos)) {
    return false;
  }
  constexpr double kDay = 86400;
  if (!(value >= 0 && value <= kDay)) return false;
  seconds = value;
  return true;
}

void StockEmulatedAmplifier_KeloLinks() { Stock_Kelo40EmuStock(StockEeprom_KeHooks); }

namespace {

// The switch file `file` moves the emulated model cell's electrodes to
// `position`: at once for an empty first line, else that many seconds of
// emulated time later.
void MoveEmulatedCell(int32_t unit, const char* file, Kelo40EmuCellSwitch position) {
  char line[256] = {};
  if (!FirstLine_TellTaleFile(StrRef::FromC(file), StrVar(line))) return;
  double seconds = 0;
  if (!ParseLiftedCell_KeloLinks(StrRef::FromC(line), seconds)) {
    WriteAlertLine_TermIO(StrRef::FromC(("\"" + std::string(file) +
                                         "\": empty, or the seconds until the electrodes move.").c_str()));
    return;
  }
  // The unit keeps one later move: a move at once takes effect here, so
  // that electrodes put into the cell at once may still leave it later.
  if (seconds == 0) {
    SetKelo40Cell_Kyv44UnitEmu(unit, position);
  } else {
    SetKelo40CellLater_Kyv44UnitEmu(unit, position, Now_EmuClock() + static_cast<int64_t>(std::llround(seconds * 1e9)));
  }
}

void LongRunEnds() {
  Ends_EmulatedLongRun();
  const int32_t unit = Kelo40Unit_Kyv44UnitEmu();
  if (unit >= 0) MoveEmulatedCell(unit, "KeloCellIn.On", Kelo40EmuCellSwitch::Cell);
}

}  // namespace

void PlaceEmulatedCell_KeloLinks() {
  const int32_t unit = Kelo40Unit_Kyv44UnitEmu();
  if (unit < 0) return;
  MoveEmulatedCell(unit, "KeloCellIn.On", Kelo40EmuCellSwitch::Cell);
  MoveEmulatedCell(unit, "KeloCellOut.On", Kelo40EmuCellSwitch::Open);
}

namespace {

bool seriesOnProgramClock = false;

}  // namespace

void SeriesBegins_KeloLinks() {
  if (seriesOnProgramClock || !KeloActive() || Kelo40Unit_Kyv44UnitEmu() < 0) return;
  seriesOnProgramClock = true;
  Begins_EmulatedLongRun();
  FollowProgramClockFromHere_QBInitialize();
}

void SeriesEnds_KeloLinks() {
  if (!seriesOnProgramClock) return;
  seriesOnProgramClock = false;
  Ends_EmulatedLongRun();
}
