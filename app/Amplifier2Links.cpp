#include "app/Amplifier2Links.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplMenu.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "amplifier/StimSeal.h"
#include "amplifier/TestSequence.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp4Ampl.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/VavudUdi5.h"
#include "app/ControlDialog.h"
#include "acquisition/Continuous.h"
#include "app/IOControls.h"
#include "app/Login.h"
#include "app/SeriesRun.h"
#include "dialog/MacrosTools.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayLabels.h"
#include "interface/Digitizer.h"
#include "interface/Y5AD.h"
#include "interface/Ymp400_USB.h"
#include "kelo/KeFacade.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "remote/QBComm.h"
#include "settings/Setup.h"
#include "shell/FastGraph.h"
#include "shell/GraphPoly.h"
#include "shell/Graphics.h"
#include "shell/ModMenus.h"
#include "shell/ModSound.h"
#include "tree/RunState.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Hooks.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int32_t kCurrentSlot = 1;
constexpr int32_t kVoltageSlot = 2;

void DrawAxis(GraphicsWindow window, int32_t slot, const float* samples, const TestZuzevPicture& p, double span,
              double offset, bool update) {
  SetScaling_Graphics(window, 0.0, -offset, p.totLength, span - offset);
  SetRGBForeColor_Graphics(window, Colour_Display(Settings_Setup.TraceRGB[slot]));
  PolylineReal_GraphPoly(window, slot, 0.0, p.samples * p.interval, samples, p.samples, true, false, update);
}

// The grid and labels of one axis, in the trace's colour (dimmed with the
// dimmed grid style), the unit being its input's.
void DrawFrame(GraphicsWindow window, int32_t slot, int32_t adc, double span, double offset, double length) {
  const SettingsRecord& s = Settings_Setup;
  SetScaling_Graphics(window, 0.0, -offset, length, span - offset);
  const RGBColor label = Colour_Display(s.GridMode == 2 ? s.DimmedTraceRGB[slot] : s.TraceRGB[slot]);
  const char* unit = adc >= 0 && adc < kAdChannels_Digitizer ? IO_Digitizer.ad[adc].unit : "";
  DrawLabels_Display(nullptr, window, StrRef("s"), StrRef(std::string_view(unit, strnlen(unit, 8))), slot, true,
                     s.GridMode, label, label, Colour_Display(s.GridRGB), s.ZeroLine, false);
}

// The previous sweep's polyline of a slot again, in the slot's dimmed colour.
void DrawDimmed(GraphicsWindow window, int32_t slot) {
  SetRGBForeColor_Graphics(window, Colour_Display(Settings_Setup.DimmedTraceRGB[slot]));
  Draw_GraphPoly(window, slot);
}

// The voltage first, so the current is drawn on top of it.
void Draw(const TestZuzevPicture& p) {
  const GraphicsWindow window = GetOffScreenWindow_Display();
  if (window == nullptr || p.samples <= 0) return;
  // An overlay needs the last test-zuzev picture still on the screen: any
  // other drawing since erased it and cleared the flag.
  const bool overlay = p.overlay && State_Display.TestZuzevPicture;
  if (overlay && Settings_Setup.GrayBackTrace) {
    if (p.traces == 1 || p.traces == 2) DrawDimmed(window, kVoltageSlot);
    if (p.traces == 0 || p.traces == 2) DrawDimmed(window, kCurrentSlot);
  }
  if (!overlay) {
    Erase_Display(false, true);
    if (p.traces == 0 || p.traces == 2) {
      DrawFrame(window, kCurrentSlot, p.currentAdc, p.currentSpan, p.currentOffset, p.totLength);
    }
    if (p.traces == 1 || p.traces == 2) {
      DrawFrame(window, kVoltageSlot, p.voltageAdc, p.voltageSpan, p.voltageOffset, p.totLength);
    }
  }
  if (p.traces == 1 || p.traces == 2) {
    DrawAxis(window, kVoltageSlot, p.voltage, p, p.voltageSpan, p.voltageOffset, p.traces == 1);
  }
  if (p.traces == 0 || p.traces == 2) {
    DrawAxis(window, kCurrentSlot, p.current, p, p.currentSpan, p.currentOffset, false);
  }
  State_Display.TestZuzevPicture = true;
  TestZuzevWarning_Display();
  Update_FastGraph(window);
  MarkForUpdate_Display();
}

// The figure goes to the telegraph monitor with the I/O Control window's
// refresh; the zuzev's own sampling stands for reading the inputs.
void ShowValues(double value, bool noZuzev, bool force) { UpdateAll_IOControls(value, false, true, noZuzev, force); }

// The active YMP5/16 board's or the Kelo40's values for channels the
// amplifier supplies.
bool Ymp5Value(MonitorValue which, double& value) {
  if (Kind_Amplifier() == AmplifierKind::Kelo40) return DriverValue_KeFacade(which, value);
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return false;
  const Y5State& s = State_Y5Types;
  switch (which) {
    case MonitorValue::Bandwidth: value = s.F1Bandwidth; return true;
    case MonitorValue::CSlow: value = s.Mode == 1 && s.CSlowRange != 0 ? s.CSlow : 0.0; return true;
    case MonitorValue::RSeries: value = s.GSeries != 0.0 ? 1.0 / s.GSeries : 0.0; return true;
    case MonitorValue::GLeak: value = s.GLeak; return true;
    case MonitorValue::RsValue: value = s.RsOn ? s.RsValue : 0.0; return true;
  }
  return false;
}

void StateChanged(TestZuzevState state) {
  TestZuzevState_ControlDialog = static_cast<uint8_t>(state);
  State_Display.TestZuzevState = static_cast<uint8_t>(state);
  State_Display.TestZuzevIScale = State_StimSeal.currentScale;
}

void StopRun() {
  if (State_StimBase.protocolRunning) {
    StopProtocol_ProtRun();
  } else {
    StopSeq_ProtRun();
  }
}

// The last step of the amplifier's periodic work: the test zuzev's cycle
// while the amplifier window is in front, else the I/O Control window's
// readings (at the monitor's own pace).
void MonitorAll() {
  const DriverHooks_Amplifier& d = DriverHooks_AmplifierGet();
  if (d.windowInFront != nullptr && d.windowInFront()) {
    MonitorAllParameters_StimSeal(false);
  } else {
    UpdateAll_IOControls(0.0, true, false, false, false);
  }
}

void AutoRsComp() {
  AmplSettings s = GetAmplSettings_AmplInit();
  if (SetAutoRsComp_AmplMenu(s.rsCompOvershoot, s.rsCompBackoff, TimeoutRsComp_Y5Base)) {
    s.timeoutRsComp = TimeoutRsComp_Y5Base;
    SetAmplSettings_AmplInit(s);
  }
}

// The menu's mark shows whether batch remote control is configured on.
void ShowBatchControl(bool enabled) {
  BatchControlEnabled_Ymp5Base = enabled;
  UpdateMenu_Ymp5Menus();
}

// The YMP5/16's start puts its own menu up, the others get theirs from the
// menu handlers' install. A YMP5/16 started before a change of model has
// left its start's title behind, which the new model's menu must not take.
bool InstallMenu() {
  if (Kind_Amplifier() == AmplifierKind::Ymp5n) InstallMenu_Y5Hooks();
  InstallMenuHandlers_Amplifier2Links();
  return Ymp5Menu_Ymp5Menus != 0;
}

}  // namespace

void Install_Amplifier2Links() {
  Hooks_StimSeal seal;
  seal.namedActivity = ActivityRunning_ControlDialog;
  seal.stopRun = StopRun;
  seal.statusToRun = [] { SetStatus_ControlDialog(RunStatus::Run); };
  seal.draw = Draw;
  seal.showValues = ShowValues;
  seal.stateChanged = StateChanged;
  seal.soundOn = SoundOn_AmplWinProcs;
  seal.soundSwitchOff = SoundOff_AmplWinProcs;
  seal.startTone = Start_ModSound;
  seal.toneOff = Off_ModSound;
  seal.gapFreeRunning = [] { return Running_Continuous; };
  seal.macroRecording = [] { return RecordingActive_MacrosTools; };
  seal.locked = IsLocked_Login;
  seal.readAllInputs = AllAdc_Monitor;
  // The clipping indicators follow a cycle that only reads the inputs (a
  // series acquiring) and every monitor pass, a test zuzev sweep's too.
  seal.showClipping = SetClippingFlag_VavudUdi5;
  seal.muxAdc = [] { return Kind_Amplifier() == AmplifierKind::Ymp5n ? int32_t{State_Y5Types.MuxAdc} : -1; };
  seal.measureVariance = MeasureVariance_Y5Auto;
  InstallHooks_StimSeal(seal);
  Reset_StimSeal();

  // A test sequence runs as a series that is not a regular run, so its
  // stored sweeps come back to the amplifier for the membrane resistance.
  Hooks_TestSequence sequence;
  sequence.protocol = TestProtocol_ProtProcs;
  sequence.startSequence = [](TreeNode s) { return StartSeq_ProtRun(s, false, false); };
  sequence.showValues = [](double r) { UpdateAll_IOControls(r, false, true, false, false); };
  InstallHooks_TestSequence(sequence);

  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  driver.testZuzevAcquiring = [] { return Acquiring_StimSeal(false); };
  driver.stopTestZuzev = StopTestZuzev_Amplifier;
  driver.showBatchControl = ShowBatchControl;
  driver.monitorAll = MonitorAll;
  driver.installMenu = InstallMenu;
  InstallDriverHooks_Amplifier(driver);

  Hooks_Monitor monitor;
  monitor.showDigitalIn = UpdateDigIn_IOControls;
  monitor.refresh = [] {
    Refresh_IOControls();
    FollowTelegraph_AmplGain();
  };
  monitor.gapFreeRunning = [] { return Running_Continuous; };
  monitor.driverValue = Ymp5Value;
  monitor.lastUpdate = &MonitorLastUpdate_IOControls;
  // The monitor's pace keeps the program's time: a headless run on the
  // virtual clock reads its inputs as often as a real one would.
  monitor.now = ProgramTime_SeriesRun;
  monitor.showClipping = SetClippingFlag_VavudUdi5;
  InstallHooks_Monitor(monitor);
  InstallMonitor_IOControls(AllParameters_Monitor);

  InstallDrivers_Ymp4(Driver_Ymp4Ampl(), Driver_Ymp400Ampl());
  // The YMP400's waits and its link's pacing keep the program's time: a
  // headless run on the virtual clock (the emulated unit answers at once)
  // does not sleep through the power-up wait, a run on the wall clock gives
  // a real unit its time.
  InstallClock_Ymp400Ampl({ProgramTime_SeriesRun, ProgramWait_SeriesRun});
  InstallClock_Ymp400_USB(ProgramTime_SeriesRun);
  // A mode the program takes from the YMP4 reaches the amplifier window.
  Hooks_Ymp4Ampl ymp4;
  ymp4.activateMode = ActivateMode_AmplProcs;
  // While a protocol's command event plays macro text the supervision
  // leaves the mode alone.
  ymp4.executingMacroText = MacroRunning_ProtMacros;
  // The window's fast current-clamp and search switches show what the
  // amplifier reports.
  ymp4.redrawItem = Redraw_RozudO5Zida;
  InstallHooks_Ymp4Ampl(ymp4);

  StartHooks_AmplInit start = StartHooksGet_AmplInit();
  start.stopTestZuzev = StopTestZuzev_Amplifier;
  InstallStartHooks_AmplInit(start);
  InstallBatchControl_AmplMenu(Activate_QBComm);
}

void InstallMenuHandlers_Amplifier2Links() {
  // The YMP5/16's start puts its own menu up; every other amplifier but the
  // Kelo40 gets the amplifier menu here, with the core's handlers.
  const MenuChoices_AmplMenu c = Choices_AmplMenu();
  if (Ymp5Menu_Ymp5Menus == 0 && c.install) {
    const char* title = Board_Y5AD.title[0] != '\0' ? Board_Y5AD.title : State_StimBase.amplifierName;
    Install_Ymp5Menus(StrRef(std::string_view(title, strnlen(title, sizeof Board_Y5AD.title))), c.hardwareKind, false,
                      c.refresh, c.searchDelay, c.zuzevInterval, false, c.initialise, c.batchControl);
    if (iRmembDelay_Ymp5Menus > 0) SetItemProc_ModMenus(Ymp5Menu_Ymp5Menus, iRmembDelay_Ymp5Menus, SetRmembDelay_AmplMenu);
    if (iInitYmp5_Ymp5Menus > 0) {
      SetItemProc_ModMenus(Ymp5Menu_Ymp5Menus, iInitYmp5_Ymp5Menus, [] { ReInitializeHardware_AmplInit(); });
    }
  }
  if (Ymp5Menu_Ymp5Menus == 0) return;
  if (iZuzevInterval_Ymp5Menus > 0) {
    SetItemProc_ModMenus(Ymp5Menu_Ymp5Menus, iZuzevInterval_Ymp5Menus, SetZuzevInterval_AmplMenu);
  }
  if (iAutoRsComp_Ymp5Menus > 0) SetItemProc_ModMenus(Ymp5Menu_Ymp5Menus, iAutoRsComp_Ymp5Menus, AutoRsComp);
  if (iBatchControl_Ymp5Menus > 0) {
    SetItemProc_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus, ToggleBatchControl_AmplMenu);
    UpdateBatchComm_Amplifier();
  }
}
