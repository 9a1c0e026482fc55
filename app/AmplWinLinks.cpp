#include "app/AmplWinLinks.h"

#include "acquisition/Continuous.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/YmpInit.h"
#include "amplwin/AmplEvents.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/AmplWinSettings.h"
#include "amplwin/KeloAlert.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/VavudUdi5.h"
#include "app/ControlDialog.h"
#include "app/IOControls.h"
#include "app/MenuProcs.h"
#include "app/ModuleRegistry.h"
#include "app/SeriesRun.h"
#include "dialog/ModDialog.h"
#include "display/OsciDialog.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "replay/ShowAmplifier.h"
#include "tree/RunState.h"
#include "settings/Setup.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Select.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"
#include "y5test/Y5CalibMenu.h"

namespace {

using P = Phase_ModuleRegistry;

// With the write-all-dialogs switch the window's layouts are written for
// every amplifier it serves, whichever is configured.
bool BuildWindow() {
  if (ProgramKind_StimBase == 2) ShowLogo_ModuleRegistry("Initializing Potentiostat Window ...");
  if (ProgramKind_StimBase == 0) ShowLogo_ModuleRegistry("Initializing Amplifier Window ...");
  if (!HasWindow_AmplWinLinks() && !WriteAllDialogs_ModDialog) return true;
  if (!InitializeDialog_Amplifier()) return false;
  if (Open_RozudO5Zida()) Install_AmplEvents();
  return true;
}

// A window built again has lost its handlers and the command keys the key
// file gave its items.
void WindowRebuilt() {
  if (!Open_RozudO5Zida()) return;
  Install_AmplEvents();
  LoadKeyFile_MenuProcs();
  Unpack_ModDialog(&Dialog_Ymp5Base);
  Update_ModDialog(&Dialog_Ymp5Base);
}

// A change of model takes the old amplifier's menus and window with it. The
// calibration menu goes first: it hangs on the options menu, whose deletion
// would take it along and leave its handle to a menu made later.
void CloseWindow() {
  Shutdown_Y5CalibMenu();
  Shutdown_Ymp5Menus();
  Shutdown_RozudO5Zida();
}

// The new model's menu and window, as a start on it builds them; a model
// without a window gets its menu only.
void OpenWindow() {
  InstallMenu_Amplifier();
  if (HasWindow_AmplWinLinks() && InitializeDialog_Amplifier()) {
    WindowRebuilt();
  } else {
    LoadKeyFile_MenuProcs();
  }
}

// A start that found another amplifier renames the window and the menu.
void ShowTitle(StrRef title) {
  if (Open_RozudO5Zida()) SetTitle_ModDialog(&Dialog_Ymp5Base, title);
  Retitle_Ymp5Menus();
}

// The amplifier window came to the front: its own information may join the
// oscilloscope's title.
void RenewOscilloscope() {
  SetTitle_OsciDialog(nullptr, true);
  if (Frozen_OsciDialog()) Unfreeze_OsciDialog(true);
}

bool RunAmplProtocol(const char* name) { return RunProtocolbyName_ControlDialog(StrRef::FromC(name)); }

void RefreshIOControls() { Refresh_IOControls(); }

// The window is built and its dialog record initialised: the facade's
// periodic task and the full switch of boards and probes wait for it.
bool WindowReady() { return Open_RozudO5Zida(); }

// After a switch to a probe in another recording mode the window shows the
// new probe whole: its test series, monitor channel, I/O values, mode, gain
// list and clipping colours.
void RefreshAfterSwitch() {
  if (!Open_RozudO5Zida()) return;
  UpdateTestSeries_AmplProcs();
  const int32_t shown = BoardState_Y5Base.ShownAdc;
  DoSetOsciChannel_AmplProcs(shown == -3 || shown == -2 ? shown : ReadChannel_Ymp5n, true);
  UpdateAll_IOControls(0.0, true, false, false, true);
  ActivateMode_AmplProcs();
  FillGainProcs_AmplProcs();
  FillClippingColors_RozudO5Zida();
  Refresh_AmplWinProcs();
}

// Every switch of board or probe ends with the window's values drawn anew.
void RedrawValues() {
  if (Open_RozudO5Zida()) UpdateValues_ModDialog(&Dialog_Ymp5Base);
}

bool ProtocolExists(const char* name) {
  TreeNode protocol = nullptr;
  return FindProtocolByName_ProtProcs(StrRef::FromC(name), protocol, 0);
}

// The range entries of the amplifier's options menu: the window enables
// its items for the new range and shows the state the driver realised.
void RedrawWindow() {
  if (Open_RozudO5Zida()) Update_ModDialog(&Dialog_Ymp5Base);
}

void SyncWindowToState() {
  if (!Open_RozudO5Zida()) return;
  Refresh_AmplWinProcs();
  EnableItems_RozudO5Zida();
  UpdateValues_ModDialog(&Dialog_Ymp5Base);
}

void InstallMenuWindowHooks() {
  WindowHooks_Ymp5Menus menu;
  menu.enableItems = EnableItems_RozudO5Zida;
  menu.redraw = RedrawWindow;
  menu.syncToState = SyncWindowToState;
  InstallWindowHooks_Ymp5Menus(menu);
}

// The facade's periodic offset search shows its result in the window.
void InstallPeriodicSearch() {
  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  driver.searchAutoZero = PeriodicSearch_AmplWinProcs;
  InstallDriverHooks_Amplifier(driver);
}

}  // namespace

// Without an amplifier there is nothing to control.
bool HasWindow_AmplWinLinks() {
  return !State_StimBase.analysisOnly && Settings_Setup.ActiveAmpl < kNoAmplifier_Setup;
}

void Register_AmplWinLinks() {
  AddProc_ModuleRegistry(P::InitSecond, 56, "InitModule_RozudO5Zida", InitModule_RozudO5Zida);
  Entry_ModuleRegistry e;
  e.phase = P::Initialize;
  e.place = 21 * 10;
  e.name = "Initialize_RozudO5Zida";
  e.step = BuildWindow;
  Add_ModuleRegistry(e);
  // In the amplifier's place, after its driver and interface have gone.
  AddProc_ModuleRegistry(P::Shutdown, 153, "Shutdown_RozudO5Zida", Shutdown_RozudO5Zida);
}

void Install_AmplWinLinks() {
  Hooks_AmplWinProcs hooks;
  hooks.runProtocol = RunAmplProtocol;
  hooks.keloAlertInFront = InFront_KeloAlert;
  hooks.protocolExists = ProtocolExists;
  hooks.updateIOControls = RefreshIOControls;
  hooks.updateRpip = UpdateRpip_IOControls;
  hooks.updateBandwidth = UpdateBandwidth_IOControls;
  hooks.createWindowSwitchList = CreateMenuList_WindowSwitch;
  hooks.listSwitch = ListSwitch_WindowSwitch;
  InstallHooks_AmplWinProcs(hooks);
  Install_AmplWinProcs();
  WindowHooks_AmplProcs window;
  window.gapFreeRunning = [] { return Running_Continuous; };
  window.executingMacroText = MacroRunning_ProtMacros;
  InstallWindowHooks_AmplProcs(window);
  Hooks_AmplEvents events;
  events.gapFreeRunning = [] { return Running_Continuous; };
  events.renewOscilloscope = RenewOscilloscope;
  events.statusToRun = [] { SetStatus_ControlDialog(RunStatus::Run); };
  events.hardwareAccessAllowed = AllowHardwareAccess_ControlDialog;
  events.redrawStatus = UpdateStatus_ControlDialog;
  events.copyState = ToClipboard_ShowAmplifier;
  InstallHooks_AmplEvents(events);

  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  driver.windowReady = WindowReady;
  driver.windowInFront = InFront_AmplProcs;
  driver.drawHolding = ShowHolding_AmplWinProcs;
  driver.showTitle = ShowTitle;
  // The YMP5/16's capacitance and leak tracking runs from the periodic
  // task (the clipping indicators follow the monitor's passes).
  driver.monitorLoop = CheckCapTrack_VavudUdi5;
  InstallDriverHooks_Amplifier(driver);
  // Tracking keeps the program's time: a headless run's virtual clock.
  TrackProcs_VavudUdi5 track;
  track.now = ProgramTime_SeriesRun;
  track.timerStart = TimerStart_ControlDialog;
  InstallTrackProcs_VavudUdi5(track);
  StartHooks_AmplInit start = StartHooksGet_AmplInit();
  start.buildWindow = Initialize_RozudO5Zida;
  start.clearWindow = Shutdown_RozudO5Zida;
  start.windowRebuilt = WindowRebuilt;
  start.closeWindow = CloseWindow;
  start.openWindow = OpenWindow;
  start.resetDacs = ResetDacs_IOControls;
  start.stopProtocol = StopProtocol_ProtRun;
  start.resetSettings = ResetSettings_AmplWinSettings;
  start.window = &Dialog_Ymp5Base;
  start.windowName = "Amplifier";
  InstallStartHooks_AmplInit(start);
  BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  boards.windowReady = WindowReady;
  boards.refreshAll = RefreshAfterSwitch;
  boards.forgetShown = ClearOld_IOControls;
  boards.redrawValues = RedrawValues;
  // A sweep's clipping marks are what the indicators then show.
  boards.clipFlags = SweepClipping_VavudUdi5;
  // The automatic filter of every board: the window owns the filter rules.
  boards.changeImonBandwidth = [](int32_t board, double hz) {
    const Y5State* state = GetStateAdr_Y5Select(board);
    return state != nullptr && ChangeImonBandwidth_VavudUdi5(*state, hz);
  };
  boards.setCurrFilter = [](double hz) { SetCurrFilter_VavudUdi5(hz, false, true, true); };
  boards.setVmonFilter = [](int32_t board, double hz) { SetVMonFilter_VavudUdi5(hz, board, false); };
  InstallBoardHooks_Ymp5n(boards);
  // A protocol's amplifier event changes the mode as the window's mode
  // list does, so the board follows.
  ParamHooks_Amplifier params = ParamHooksGet_Amplifier();
  params.activateMode = ActivateMode_AmplProcs;
  // Its automatic compensations run as the window's buttons run them, so
  // the window shows what they found and lights a failure's indicator.
  params.autoCFast = AutoCFast_VavudUdi5;
  params.autoCSlow = EventAutoCSlow_VavudUdi5;
  // The open-circuit potential's current-clamp gain and gentle switch are
  // the window's, so the window shows what the measurement left.
  params.ccGain = [] { return static_cast<int32_t>(State_Y5Types.CCGain); };
  params.setCCGain = [](int32_t gain) {
    SetCCGain_Y5Panel(gain);
    Flush_Y5Panel();
    ActivateCCGain_AmplProcs();
    EnableCCGainAndCCTracking_RozudO5Zida(true);
  };
  params.gentleCCSwitch = &GentleCCSwitch_VavudUdi5;
  InstallParamHooks_Amplifier(params);
  InstallPeriodicSearch();
  InstallMenuWindowHooks();
  ListHooks_YmpInit list;
  list.registers = WriteState_Y5Set;
  list.state = ListState_ShowAmplifier;
  InstallListHooks_YmpInit(list);
}

void ToAmplifier_AmplWinLinks(Entry_WindowSwitch&) {
  if (AllowToSwitch_WindowSwitch()) ToFront_RozudO5Zida();
}
