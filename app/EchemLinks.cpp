#include "app/EchemLinks.h"

#include "anedit/OnlineDialog.h"
#include "acquisition/StimRun.h"
#include "amplwin/Ymp5Debug.h"
#include "app/ControlDialog.h"
#include "app/EmulatedLongRun.h"
#include "app/ModuleRegistry.h"
#include "app/QBInitialize.h"
#include "app/StartUp.h"
#include "app/WindowSwitch.h"
#include "datafile/FileIOHooks.h"
#include "dialog/ModDialog.h"
#include "echem/EISCalib.h"
#include "echem/EchemMethods.h"
#include "echem/MethodDialog.h"
#include "echem/MethodProcs.h"
#include "echem/SqVoltammetry.h"
#include "echem/ThalesLink.h"
#include "hardware/EchemCell.h"
#include "hardware/JvtEmu.h"
#include "interface/Digitizer.h"
#include "interface/JVTState.h"
#include "measure/LockInDialog.h"
#include "measure/LockInSettings.h"
#include "protedit/ProtDialog.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

namespace {

using P = Phase_ModuleRegistry;

MethodStore* Store(void* store) { return static_cast<MethodStore*>(store); }

bool AppendMethods(void* store, StrRef dataFileName, StrVar message) {
  return AppendToFile_MethodProcs(Store(store), dataFileName, message);
}
bool StoreMethodsToBundle(void* store, ByteFile& file, int32_t position, int32_t& length, StrVar message) {
  return StoreToBundle_MethodProcs(Store(store), file, position, length, message);
}
bool StoreMethodsToFile(void* store, StrRef path, StrVar message) {
  return StoreToFile_MethodProcs(Store(store), path, true, message);
}
bool LoadMethods(void* store, StrRef dataFileName, ByteFile& file, const BundleHeader& header, bool inBundle,
                 StrVar message) {
  return LoadFromFile_MethodProcs(Store(store), dataFileName, file, header, inBundle, message);
}
int32_t MethodEntries(void* store) { return GetEntries_MethodProcs(Store(store)); }
void DeleteMethod(void* store, int32_t index) { Delete_MethodProcs(Store(store), index); }
void CloseMethodFile(void* store) { CloseFile_MethodProcs(Store(store)); }

// Under --emulate-hardware the electrochemistry run kind's interface has an
// electrochemical cell behind its holding output, its current and potential
// on the configuration's inputs, scaled as the amplifier in front of it
// scales its stimulus and monitors then. It is attached when the first
// method starts, so that it is at rest until then.
bool cellAttached = false;

double Inverse(double scale) { return scale != 0.0 ? 1.0 / scale : 1.0; }

void AttachEmulatedCell() {
  if (cellAttached || !EmulateHardware_StartUp() || ProgramKind_StimBase != 2) return;
  cellAttached = true;
  const SettingsRecord& s = Settings_Setup;
  if (s.HoldOut < 0 || s.HoldOut >= kDaChannels_Digitizer || s.CurrentIn < 0 ||
      s.CurrentIn >= kAdChannels_Digitizer || s.VoltageIn < 0 || s.VoltageIn >= kAdChannels_Digitizer) {
    return;
  }
  EchemCellParams cell;
  cell.currentGain = Inverse(IO_Digitizer.ad[s.CurrentIn].scale);
  cell.potentialGain = Inverse(IO_Digitizer.ad[s.VoltageIn].scale);
  cell.commandGain = Inverse(IO_Digitizer.da[s.HoldOut].scale);
  // The potentiostat's current monitor is filtered to the sampling: a
  // reading is the charge of its sample interval, not a point on the spike
  // each step of the stimulus sets off.
  cell.averagedCurrent = true;
  for (int32_t id = 0; id < 16; ++id) {
    if (!Status_JvtEmu(id).open) continue;
    SetEchemCell_JvtEmu(id, FrameworkOutput_JVT(s.HoldOut), FrameworkInput_JVT(s.CurrentIn),
                        FrameworkInput_JVT(s.VoltageIn), cell);
  }
}

// A protocol's methods on the emulated cell run on the emulated clock alone,
// from the first method to the run's stop: the cell and the interface move
// on by the program's own calls, waits and acquisitions, not by the host's
// time, and the program's waits move them from where they stand, however
// far the host's time carried them before. So the rest before a sine, a
// scan's timing and the program's clock at the run's end are the same on a
// loaded machine as on an idle one. Outside a headless run's virtual clock
// nothing changes.
bool onEmulatedClock = false;

bool StartMethod(ProtocolEventRecord& event, TreeNode& sequence, int32_t& methodIndex) {
  AttachEmulatedCell();
  if (cellAttached && !onEmulatedClock) {
    onEmulatedClock = true;
    Begins_EmulatedLongRun();
    FollowProgramClockFromHere_QBInitialize();
  }
  return Start_EchemMethods(event, sequence, methodIndex);
}

// Every stop of a run (the interpreter tells it with the workstation link's).
void StopRun() {
  Stop_ThalesLink();
  Stop_EISCalib();
  if (!onEmulatedClock) return;
  onEmulatedClock = false;
  Ends_EmulatedLongRun();
}

bool MethodWindow() {
  Initialize_MethodDialog();
  return true;
}

// The lock-in window shows the phase range a calibration run switches.
void SetPhaseRange180(bool on) {
  if (Settings_LockInCalc.phaseRange180 == on) return;
  Settings_LockInCalc.phaseRange180 = on;
  if (Dialog_LockInDialog.Open) Update_ModDialog(&Dialog_LockInDialog);
}

}  // namespace

bool CreateMethodStore_EchemLinks(void*& store, StrVar message) {
  MethodStore* made = nullptr;
  const bool ok = Create_MethodProcs(made, StrRef::FromC("Methods.VX"), message);
  store = made;
  return ok;
}

void ShutdownMethodStore_EchemLinks(void*& store) {
  MethodStore* owned = Store(store);
  Shutdown_MethodProcs(owned);
  store = nullptr;
}

void ToMethods_EchemLinks(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) ToFront_MethodDialog();
}

void Register_EchemLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 47, "InitModule_EchemMethods", InitModule_EchemMethods);
  AddProc_ModuleRegistry(P::InitSecond, 48, "InitModule_MethodDialog", InitModule_MethodDialog);
  AddProc_ModuleRegistry(P::InitSecond, 48, "InitModule_ThalesLink", InitModule_ThalesLink);
  Entry_ModuleRegistry step;
  step.phase = P::Initialize;
  step.place = 26 * 10 + 6;
  step.name = "Initialize_MethodDialog";
  step.step = MethodWindow;
  Add_ModuleRegistry(step);
  // Right after the SECM's task: a reply of the workstation ends its hold.
  AddProc_ModuleRegistry(P::Periodic, kPeriodicSkippable_ModuleRegistry + 4, "PeriodicTask_ThalesLink",
                         PeriodicTask_ThalesLink);
  AddProc_ModuleRegistry(P::Shutdown, 171, "Shutdown_MethodDialog", Shutdown_MethodDialog);
}

void Install_EchemLinks() {
  Hooks_ProtRun run = Hooks_ProtRun_Installed();
  run.methodStart = StartMethod;
  run.methodBreak = AfterBreak_EchemMethods;
  run.methodRefused = Refused_EchemMethods;
  run.thalesEis = ThEisEvent_ThalesLink;
  run.thales = ThalesEvent_ThalesLink;
  run.thalesStop = StopRun;
  run.repeatEnded = EndRepeat_EISCalib;
  InstallHooks_ProtRun(run);
  InstallSwvTraces_StimRun(IsSWVTrace_SqVoltammetry, FillTraceFields_SqVoltammetry);
  Hooks_EchemMethods methods = Hooks_EchemMethods_Installed();
  methods.activateStore = ActivateStore_ControlDialog;
  InstallHooks_EchemMethods(methods);

  NeighbourHooks_FileIO files = Neighbours_FileIO();
  files.appendMethods = AppendMethods;
  files.storeMethodsToBundle = StoreMethodsToBundle;
  files.storeMethodsToFile = StoreMethodsToFile;
  files.loadMethods = LoadMethods;
  files.methodEntries = MethodEntries;
  files.deleteMethod = DeleteMethod;
  files.closeMethodFile = CloseMethodFile;
  InstallNeighbourHooks_FileIO(files);

  Hooks_MethodDialog window{};
  window.createSwitchList = CreateMenuList_WindowSwitch;
  window.switchTo = ListSwitch_WindowSwitch;
  window.selectAnalysis = [](StrRef name) { SelectAnalysis_OnlineDialog(name); };
  window.showProtocol = [] {
    ToFront_ProtDialog();
    UpdateEvents_ProtDialog(true);
  };
  InstallHooks_MethodDialog(window);

  Hooks_EISCalib calibration{};
  calibration.manualCorrection = UpdateManualCorrection_LockInDialog;
  calibration.basicSpectroscopy = [] {
    return Settings_LockInCalc.mode == static_cast<uint8_t>(LockInMode::BasicSpectroscopy);
  };
  calibration.phaseRange180 = [] { return Settings_LockInCalc.phaseRange180; };
  calibration.setPhaseRange180 = SetPhaseRange180;
  calibration.debugPane = [] { return DebugOn_Ymp5Debug; };
  calibration.showWindows = [] {
    ToFront_ProtDialog();
    BringToFront_ModDialog(&Dialog_ControlDialog);
  };
  InstallHooks_EISCalib(calibration);
}
