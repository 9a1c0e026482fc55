#include "app/SecmLinks.h"

#include "amplifier/AmplParams.h"
#include "analysis/OnlineRun.h"
#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "app/ModuleRegistry.h"
#include "app/SeriesRun.h"
#include "app/StartUp.h"
#include "dialog/MacrosTools.h"
#include "dialog/ModDialogLoop.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMProcs.h"
#include "echem/SECMScan.h"
#include "echem/SECMScanRecord.h"
#include "echem/SECMScanWindow.h"
#include "echem/SECMSettings.h"
#include "echem/SECMShearForceRun.h"
#include "echem/SECMShearForceWindow.h"
#include "settings/SetupFile.h"
#include "protocol/ProtRun.h"
#include "protedit/ProtDialog.h"
#include "replay/ShowPulsed.h"
#include "tree/PulsedFile.h"
#include "settings/SetupContext.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

namespace {

using P = Phase_ModuleRegistry;

void (*amplifierShutdown_)() = nullptr;

// The amplifier's hardware shutdown stops a running scan first.
void ShutdownHardware() {
  Stop_SECMProcs();
  if (amplifierShutdown_ != nullptr) amplifierShutdown_();
}

// A scan that a macro file's line starts from the Scan window runs to its
// end before the next line plays, as a protocol that a line starts does;
// the window then offers its controls again at once.
void WaitForPlayedScan() {
  if (!FilePlaying_MacrosTools()) return;
  while (ScanFlag_SECMScan != 0 && State_StimBase.runStatus < RunStatus::Quit) {
    PollSignals_MacEnv();
    if (Terminated_MacEnv) return;
    Poll_ModDialogLoop();
    PeriodicTask_SECMProcs();
    // The headless clock moves only while the loop sleeps.
    WaitForPoll_ModDialogLoop(10);
  }
  Refresh_SECMScan();
}

// A shear-force spectrum that a macro file's line records runs to its end
// before the next line plays, as a scan does.
void WaitForPlayedSpectrum() {
  if (!FilePlaying_MacrosTools()) return;
  while (IsSpectraRunning_SECMShearForce() && State_StimBase.runStatus < RunStatus::Quit) {
    PollSignals_MacEnv();
    if (Terminated_MacEnv) return;
    Poll_ModDialogLoop();
    PeriodicTask_SECMProcs();
    WaitForPoll_ModDialogLoop(10);
  }
}

void (*earlierPlaces_)(SettingsRecord&, bool) = nullptr;

// The configuration's window places: those installed before (the Replay
// window's), then the SECM windows'.
void ScaleAllDialogPos(SettingsRecord& settings, bool toRecord) {
  if (earlierPlaces_ != nullptr) earlierPlaces_(settings, toRecord);
  ScaleAllDialogPos_SECMProcs(toRecord);
}

bool Bringup() {
  UseEmulatedHardware_SECMProcs(EmulateHardware_StartUp());
  return InitDialog_SECMProcs();
}

}  // namespace

void Register_SecmLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 46, "InitAllModules_SECMProcs", InitAllModules_SECMProcs);
  Entry_ModuleRegistry start;
  start.phase = P::Initialize;
  start.place = 10 * 10;
  start.name = "InitDialog_SECMProcs";
  start.logo = "Initializing Murovelde ...";
  start.step = Bringup;
  Add_ModuleRegistry(start);
  // Right after the amplifier's task, in the recording case too.
  Entry_ModuleRegistry task;
  task.phase = P::Periodic;
  task.place = kPeriodicSkippable_ModuleRegistry + 3;
  task.name = "PeriodicTask_SECMProcs";
  task.proc = PeriodicTask_SECMProcs;
  task.recording = true;
  Add_ModuleRegistry(task);
  AddProc_ModuleRegistry(P::Shutdown, 140, "Shutdown_SECMProcs", Shutdown_SECMProcs);
  AddSettings_ModuleRegistry(Section_SetupFile::SECMProcs, ProcessSettings_SECMSettings);
}

void Install_SecmLinks() {
  Hooks_ProtRun run = Hooks_ProtRun_Installed();
  run.secmEvent = SECM_Event_SECMProcs;
  run.protocolStart = ProtocolStart_SECMProcs;
  run.protocolStop = ProtocolStop_SECMProcs;
  InstallHooks_ProtRun(run);

  ParamHooks_Amplifier params = ParamHooksGet_Amplifier();
  params.secmParam = GetParam_SECMProcs;
  InstallParamHooks_Amplifier(params);
  InstallSeriesScan_StimRun(GetSeriesParam_SECMProcs);
  ScanHooks_SECMProcs scan;
  scan.step = DoScan_SECMScan;
  scan.start = StartScan_SECMScan;
  scan.abort = AbortScan_SECMScan;
  scan.stop = StopRunning_SECMScan;
  scan.storeParams = SeriesParams_SECMScan;
  InstallScanHooks_SECMProcs(scan);
  InstallStarted_SECMScan(WaitForPlayedScan);
  InstallRecorded_SECMShearForce(WaitForPlayedSpectrum);
  InstallEventsChanged_SECMProcs([] { UpdateEvents_ProtDialog(true); });
  InstallClock_SECMGlobal(ProgramTime_SeriesRun, ProgramWait_SeriesRun);

  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  if (driver.shutdownHardware != ShutdownHardware) {
    amplifierShutdown_ = driver.shutdownHardware;
    driver.shutdownHardware = ShutdownHardware;
    InstallDriverHooks_Amplifier(driver);
  }

  NeighbourCodecs_PulsedFile codecs = NeighbourCodecs_PulsedFileHooks();
  codecs.fileToScan = FileToScan_SECMScanRecord;
  codecs.scanToFile = ScanToFile_SECMScanRecord;
  InstallNeighbourCodecs_PulsedFile(codecs);
  InstallScanIndices_OnlineRun(MatrixIndices_SECMScanRecord);
  Hooks_ShowPulsed pane = InstalledHooks_ShowPulsed();
  pane.scanParameters = ScanParameters_SECMProcs;
  InstallHooks_ShowPulsed(pane);

  NeighbourHooks_Setup setup{};
  setup.setInitSettingsSECM = SetInitSettings_SECMProcs;
  if (Neighbours_Setup.scaleAllDialogPos != ScaleAllDialogPos) {
    earlierPlaces_ = Neighbours_Setup.scaleAllDialogPos;
    setup.scaleAllDialogPos = ScaleAllDialogPos;
  }
  InstallNeighbours_Setup(setup);
}
