#include "echem/SECMProcs.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/LoopDialog.h"
#include "dialog/ModDialog.h"
#include "echem/SECMAutoFocus.h"
#include "echem/SECMAutoFocusWindow.h"
#include "echem/SECMBoard.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMController.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHPGL.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLink.h"
#include "echem/SECMMotion.h"
#include "echem/SECMMotorsWindow.h"
#include "echem/SECMPositionWindow.h"
#include "echem/SECMScan.h"
#include "echem/SECMScanWindow.h"
#include "echem/SECMSettings.h"
#include "echem/SECMSettingsWindow.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/SECMShearForceWindow.h"
#include "echem/SECMStartup.h"
#include "export/ExpIgor.h"
#include "platform/FileSys.h"
#include "replay/ShowPulsed.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcsOps.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"
#include "shell/ModMenus.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <cstring>

bool SECMskipUpdate_SECMGlobal = false;

namespace {

MenuHandle SECMMenu_4 = 0;
double NextUpdateTime_3 = 0.0;
bool emulated_ = false;
int16_t reportedFlag_ = 0;  // the unknown ScanFlag last reported
ScanHooks_SECMProcs scan_;
void (*eventsChanged_)() = nullptr;

// The move dialog's clock marks.
double moveStart_ = 0.0;
double nextElapsed_ = 0.0;
double nextCheck_ = 0.0;
double silentSince_ = -1.0;  // when the controller stopped answering; -1 while it answers
bool moveSilent_ = false;     // the move ended because the controller fell silent

constexpr char kAbortWarning[] = "Aborting leaves probe at unknown position.";

ProgramState& P() { return State_StimBase; }

bool On() { return Settings_Setup.SECM; }

// Whether the configuration's common path holds a hardware description.
bool HardwareFileThere() {
  char name[512] = "";
  Assign_Strings(name, Settings_Setup.CommonPath);
  Concat_Strings(name, "Murovelde.config");
  return Exists_FileSys(name);
}

bool Install_41() {
  DebugMode_SECMGlobal = Exists_TellTaleFile("SECMDebug.On");
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("Murovelde is starting in Debug Mode");
    WriteLn_TermIO();
  }
  MaxDebug_SECMGlobal = Exists_TellTaleFile("MaxDebug.On");
  ComCheck_SECMGlobal = Exists_TellTaleFile("ComCheck.On");
  if (ComCheck_SECMGlobal) {
    WriteString_TermIO("Murovelde: ComCheck flag is set");
    WriteLn_TermIO();
  }
  Exists_TellTaleFile("MuroveldeDemo.On");
  measure_mode_SECMGlobal = 0;
  if (emulated_ && HardwareFileThere()) {
    // The installation's description drives the emulated instrument; a file
    // that does not load leaves the demonstration, with its summary.
    SECM_Demo_SECMGlobal = false;
    if (LoadHardwareSettings_SECMSettings()) {
      Install_SECMBoardEmu(true);
    } else {
      LoadHardwareSettings_SECMSettings();
    }
  } else if (emulated_) {
    // The emulated instrument describes itself: the defaults with the piezo
    // directions its stage runs in.
    SECM_Demo_SECMGlobal = false;
    SetHardwareDefaults_109(HW_SECMGlobal);
    Assign_Strings(HW_SECMGlobal.name, "SECM Emulated");
    HW_SECMGlobal.xPiezoDirection = HW_SECMGlobal.yPiezoDirection = HW_SECMGlobal.zPiezoDirection = 1;
    Install_SECMBoardEmu(true);
    WriteHardwareSummary_SECMSettings();
  } else {
    SECM_Demo_SECMGlobal = true;
    OK_Alert("Not implemented -> running in demo mode only.");
    if (!LoadHardwareSettings_SECMSettings() && !SECM_Demo_SECMGlobal) return false;
  }
  // The windows stand from the start where the configuration left them.
  if (!InitDialog_SECMSettings() || !InitDialog_SECMScan() || !InitDialog_SECMMotors() ||
      !InitDialog_SECMPosition())
    return false;
  if (HW_SECMGlobal.hasAutofocus != 0 && !InitDialog_SECMAutoFocus()) return false;
  if (HW_SECMGlobal.hasXYMotors == 0 && HW_SECMGlobal.hasXYPiezo == 0) {
    OK_Alert(
        "Murovelde error: We either need XX, YY axes or a X, Y piezo stage! Please check your HW Configuration "
        "file.");
    return false;
  }
  if (SECM_Demo_SECMGlobal) {
    // A configured shear-force unit counts as there.
    HW_SECMGlobal.slotNumbers[4] = 10;
  } else {
    Do_Initialize_39();
  }
  if (!InitDialog_SECMShearForce()) return false;
  MurovIsActive_SECMGlobal = true;
  return true;
}

// One step of what runs on the board: a piezo relaxation, a shear-force
// spectrum or the scan.
void StepRun() {
  if (RelaxPiezoIsRunning_SECMGlobal) {
    rt_relax_z_piezo_SECMGlobal();
    return;
  }
  if (IsSpectraRunning_SECMShearForce()) {
    DoSpectraScan_SECMShearForce();
    return;
  }
  const int16_t flag = ScanFlag_SECMScan;
  if ((flag >= 1 && flag <= 8) || (flag >= 14 && flag <= 19) || flag == 30) {
    if (scan_.step != nullptr) scan_.step();
  } else if (flag != 0 && flag != reportedFlag_) {
    // Once per value: the notebook is a ring that a line per poll would empty.
    reportedFlag_ = flag;
    WriteString_TermIO("Unknown ScanFlag: ");
    WriteInt_TermIO(flag, 3);
    WriteLn_TermIO();
  }
  if (flag == 0) reportedFlag_ = 0;
}

// The move dialog's procedures.
bool MoveStart(void*) {
  moveStart_ = Now_SECMGlobal();
  nextElapsed_ = moveStart_;
  nextCheck_ = moveStart_;
  silentSince_ = -1.0;
  moveSilent_ = false;
  return true;
}

void MoveLoop() {
  // The dialog holds the main loop: its polling keeps the positions shown,
  // so the Positions map draws the probe's way while it moves.
  PeriodicTask_SECMProcs();
  const double now = Now_SECMGlobal();
  if (now < nextElapsed_) return;
  nextElapsed_ = now + 2.0;
  char elapsed[32] = "";
  ToTime_RealTime(now - moveStart_, elapsed, false);
  NewMessages_LoopDialog(kAbortWarning, elapsed);
}

bool MoveDone(void*) {
  // Without a board the motors stand still: the move is complete at once.
  if (SECM_Demo_SECMGlobal) return true;
  const double now = Now_SECMGlobal();
  if (now < nextCheck_) return false;
  nextCheck_ = now + 1.0;
  // A controller that stopped answering would hold the protocol for ever:
  // after the same silence a motor wait allows, the move ends as failed.
  const SecmMotion motion = motor_Motion_SECMGlobal();
  if (motion != SecmMotion::Silent) {
    silentSince_ = -1.0;
    return motion == SecmMotion::Idle;
  }
  if (silentSince_ < 0.0) silentSince_ = now;
  if (now - silentSince_ < kSilentLimit_SECMMotion) return false;
  WriteLine_TermIO("Murovelde: position controller does not answer; the move failed");
  moveSilent_ = true;
  return true;
}

bool MoveAbort(bool) {
  motor_halt_SECMGlobal();
  return true;
}

bool MoveProbe_28() {
  bool aborted = false;
  const bool ran = Show_LoopDialog("Moving Probe...", MoveStart, nullptr, MoveAbort, MoveDone, MoveLoop, "", "   ", "",
                                   "Abort", kAbortWarning, kAbortWarning, aborted, false);
  return ran && !aborted && !moveSilent_;
}

// Scan modes whose series hold one line per sweep, and those that leave a
// group of one series per point.
bool RasterMode(uint8_t mode) {
  return mode == 3 || mode == 4 || mode == 7 || mode == 13 || mode == 15 || mode == 17;
}
bool MatrixMode(uint8_t mode) { return mode == 5 || mode == 8 || mode == 14 || mode == 16; }

uint8_t ScanModeOf(TreeNode series) {
  SecmScanRecord r;
  FromStored_SECMScanRecord(static_cast<const PulsedSeries*>(series)->scan.bytes, r, false);
  return std::memcmp(r.label, "SCM", 4) == 0 ? r.mode : 0;
}

bool GroupOf(TreeNode group, bool (*wanted)(uint8_t)) {
  for (int32_t s = 1; s <= Entries_Tree(group); ++s)
    if (wanted(ScanModeOf(Get_Tree(group, s)))) return true;
  return false;
}

// Whether a series (level 2) or group (1) holds a scan of the wanted modes.
bool Holds(TreeNode node, int32_t level, bool (*wanted)(uint8_t)) {
  return level == 1 ? GroupOf(node, wanted) : wanted(ScanModeOf(node));
}

// A scan export works on the series (level 2) or group (1) the Replay
// target lies in when that holds a scan of its kind. Otherwise, as after a
// protocol run or a scan of the Scan window, which leave the target at the
// root (or none selected), the newest series or group of the wanted modes
// (the scan just run) becomes the target. The scan it found, or nullptr
// (the target stays and the export tells).
TreeNode TargetScan(int32_t level, bool (*wanted)(uint8_t)) {
  const TreeHandle& h = P().handle;
  if (h.pulsedRoot == nullptr) return nullptr;
  TreeNode target = h.selectedTarget;
  while (target != nullptr && GetLevel_Tree(target) > level) target = GetParent_Tree(target);
  if (target != nullptr && GetLevel_Tree(target) == level && Holds(target, level, wanted)) {
    if (target != h.selectedTarget) NewSelection_TreeDialog(target, false);
    return target;
  }
  for (int32_t g = Entries_Tree(h.pulsedRoot); g >= 1; --g) {
    const TreeNode group = Get_Tree(h.pulsedRoot, g);
    const int32_t last = level == 1 ? 0 : Entries_Tree(group);
    for (int32_t s = last; s >= 0; --s) {
      const TreeNode node = s == 0 ? group : Get_Tree(group, s);
      if (GetLevel_Tree(node) == level && Holds(node, level, wanted)) {
        NewSelection_TreeDialog(node, false);
        return node;
      }
    }
  }
  return nullptr;
}

// The export of the scan found. The Replay's tree may show fewer levels
// than the scan's (its selection then falls back to the root): the export
// takes the scan all the same, and the Replay keeps what it shows.
void ExportScan(int32_t level, bool (*wanted)(uint8_t), bool (*exporter)()) {
  const TreeNode scan = TargetScan(level, wanted);
  TreeNode& target = P().handle.selectedTarget;
  const TreeNode shown = target;
  if (scan != nullptr) target = scan;
  exporter();
  if (scan != nullptr) target = shown;
}

void ExportRaster() { ExportScan(2, RasterMode, ExportSeries2Dim_ExpIgor); }

void ExportMatrix() { ExportScan(1, MatrixMode, ExportMatrix2Dim_ExpIgor); }

struct ScanKind {
  int32_t code;  // ScanModeCode; 0 none, -1 the spectrum
  bool goBack;
};

// What a scan kind starts, with and without the X/Y piezo stage; FALSE for
// a kind outside the table.
bool KindOf(uint8_t kind, ScanKind& k) {
  static constexpr ScanKind kPiezo[16] = {{0, false}, {1, true},  {11, true}, {2, true},  {3, true},  {4, true},
                                          {5, true},  {6, true},  {7, true},  {8, true},  {-1, false}, {13, true},
                                          {14, true}, {15, true}, {16, true}, {17, true}};
  if (HW_SECMGlobal.hasXYPiezo != 0) {
    if (kind > 15) return false;
    k = kPiezo[kind];
    return true;
  }
  if (kind <= 10) {
    k = kPiezo[kind];
    if (kind == 1) k.goBack = false;
    return true;
  }
  if (kind == 11) {
    k = {17, true};
    return true;
  }
  return false;
}

}  // namespace

void InstallScanHooks_SECMProcs(ScanHooks_SECMProcs hooks) { scan_ = hooks; }

void UseEmulatedHardware_SECMProcs(bool on) { emulated_ = on; }

void InitAllModules_SECMProcs() {
  SECMMenu_4 = 0;
  NextUpdateTime_3 = 0.0;
  reportedFlag_ = 0;
  SECMskipUpdate_SECMGlobal = false;
  InitModule_SECMBase();
  InitModule_SECMGlobal();
  Reset_SECMScanRecord(ScanParams_SECMProcs);
  InitModule_SECMScan();
  InitModule_SECMSettings();
  InitModuleWindow_SECMScan();
  InitModule_SECMAutoFocus();
  InitModule_SECMHPGL();
  InitModule_SECMShearForce();
  InitModule_SECMMotors();
  InitModule_SECMPosition();
  InitModuleWindow_SECMShearForce();
  InitModuleWindow_SECMAutoFocus();
}

void SetInitSettings_SECMProcs() {
  SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
  SetInitSettings_SECMShearForce();
}

bool InitDialog_SECMProcs() {
  if (!On()) return true;
  return Install_41();
}

void AppendMenu_SECMProcs() {
  if (!On() || SECMMenu_4 != 0) return;
  CreateMenu_ModMenus(SECMMenu_4, "Murovelde");
  static constexpr const char* kEntries[] = {"Settings",
                                             "Motors",
                                             "Scan   ",
                                             "Constant Distance Modes",
                                             "Position",
                                             "AutoFocus Calibration",
                                             "-",
                                             "Deconvolution",
                                             "Export 3D Scan (Igor)",
                                             "Export Matrix Scan (Igor)",
                                             "-",
                                             "Reset Murovelde Board",
                                             "Calibrate Motor Axes",
                                             "Write Hardware Info to Notebook"};
  for (const char* text : kEntries) AppendItem_ModMenus(SECMMenu_4, StrRef::FromC(text));
  // The other SECM windows are not built; their entries stay off.
  for (int32_t entry = 2; entry <= 6; ++entry)
    if (entry != 3) EnableItem_ModMenus(SECMMenu_4, entry, false);
  // The Motors, Constant Distance Modes and Positions windows are built:
  // their entries are on, the AutoFocus window's with an autofocus unit.
  EnableItem_ModMenus(SECMMenu_4, 2, true);
  EnableItem_ModMenus(SECMMenu_4, 4, true);
  EnableItem_ModMenus(SECMMenu_4, 5, true);
  EnableItem_ModMenus(SECMMenu_4, 6, HW_SECMGlobal.hasAutofocus != 0);
  SetItemProc_ModMenus(SECMMenu_4, 1, Show_SECMSettings);
  SetItemProc_ModMenus(SECMMenu_4, 2, Show_SECMMotors);
  SetItemProc_ModMenus(SECMMenu_4, 4, Show_SECMShearForce);
  SetItemProc_ModMenus(SECMMenu_4, 5, Show_SECMPosition);
  SetItemProc_ModMenus(SECMMenu_4, 6, Show_SECMAutoFocus);
  SetItemProc_ModMenus(SECMMenu_4, 3, Show_SECMScan);
  SetItemProc_ModMenus(SECMMenu_4, 8, DeconvoluteSeries_TreeProcs);
  SetItemProc_ModMenus(SECMMenu_4, 9, ExportRaster);
  SetItemProc_ModMenus(SECMMenu_4, 10, ExportMatrix);
  SetItemProc_ModMenus(SECMMenu_4, 12, Do_Initialize_39);
  SetItemProc_ModMenus(SECMMenu_4, 13, CalibrateMotors_38);
  SetItemProc_ModMenus(SECMMenu_4, 14, WriteHWInfo_37);
  // The template parser's test operations, for the one who asks for them.
  if (Exists_TellTaleFile("SECMHPGL.On")) {
    AppendItem_ModMenus(SECMMenu_4, "-");
    AppendItem_ModMenus(SECMMenu_4, "HPGL Scan File");
    AppendItem_ModMenus(SECMMenu_4, "HPGL Test Parser");
    SetItemProc_ModMenus(SECMMenu_4, 16, TestScan_SECMHPGL);
    SetItemProc_ModMenus(SECMMenu_4, 17, Test_SECMHPGL);
  }
  AppendMenu_ModMenus(SECMMenu_4);
}

void Activate_SECMProcs() {
  if (!MurovIsActive_SECMGlobal) {
    if (Install_41()) {
      AppendMenu_SECMProcs();
      char text[160] = "Not all options will be available until ";
      Concat_Strings(text, ShortName_MacEnv);
      Concat_Strings(text, " is restarted.");
      OK_Alert(text);
    } else {
      Settings_Setup.SECM = false;
    }
  }
}

void Deactivate_SECMProcs() {
  Shutdown_SECMProcs();
  // The menu goes too: its entries would open the windows of a part that is off.
  if (SECMMenu_4 != 0) DeleteMenu_ModMenus(SECMMenu_4);
  Settings_Setup.SECM = false;
}

void Shutdown_SECMProcs() {
  if (MurovIsActive_SECMGlobal) {
    P().scanAcquiring = false;
    motor_halt_SECMGlobal();
    MAX_Exit_Library_SECMGlobal();
  }
  MurovIsActive_SECMGlobal = false;
  Shutdown_SECMScan();
  Shutdown_SECMSettings();
  Shutdown_SECMMotors();
  Shutdown_SECMPosition();
  Shutdown_SECMShearForce();
  Shutdown_SECMAutoFocus();
}

void PeriodicTask_SECMProcs() {
  if (!MurovIsActive_SECMGlobal) return;
  bool stepRun = true;
  if (IsZTrackActive_SECMShearForce()) {
    // Tracking owns the board's loop unless a surface-tracked scan uses it.
    stepRun = ScanFlag_SECMScan != 0 && ScanParam_SECMScan.mode == ScanMode_SECMScan::ZTrack3D;
    DoZTracking_SECMShearForce();
  }
  if (stepRun) StepRun();
  const double now = Now_SECMGlobal();
  if (now >= NextUpdateTime_3) {
    NextUpdateTime_3 = now + 0.25;
    // Paused, the board is left alone: nothing is read and nothing drawn.
    if (SECMskipUpdate_SECMGlobal) return;
    Update_SECM_State_SECMGlobal();
    Refresh_SECMScan();
    DisplayPos_SECMMotors();
    if (HW_SECMGlobal.hasAutofocus != 0) UpdateStatus_SECMAutoFocus();
    DisplayLockIn_SECMShearForce();
    DrawPosition_SECMPosition();
  }
}

bool SECM_Event_SECMProcs(uint8_t* payload) {
  if (!On()) return false;
  double v[5];
  std::memcpy(v, payload, sizeof v);
  const bool relative = payload[40] != 0;
  bool use[5];
  for (int i = 0; i < 5; ++i) use[i] = payload[41 + i] != 0;
  const bool goBack = payload[46] != 0;
  const uint8_t kind = payload[47];

  motor_halt_SECMGlobal();
  double target[5] = {motor_xxpos_SECMGlobal, motor_yypos_SECMGlobal, motor_zzpos_SECMGlobal, motor_ffpos_SECMGlobal,
                      motor_zpos_SECMGlobal};
  const double set[4] = {xx_sollpos_SECMGlobal, yy_sollpos_SECMGlobal, zz_sollpos_SECMGlobal, ff_sollpos_SECMGlobal};
  GoBackWaiting_SECMGlobal = false;
  bool any = false;
  for (int i = 0; i < 5; ++i) {
    if (!use[i]) continue;
    any = true;
    const double offset = 1e6 * v[i];
    target[i] = relative ? (i < 4 ? set[i] : motor_zpos_SECMGlobal) + offset : offset;
  }
  if (any) {
    P().externalEvent = true;
    if (DebugMode_SECMGlobal) {
      WriteString_TermIO("move to (X, Y, Z, z): ");
      const int order[4] = {0, 1, 2, 4};
      for (int i = 0; i < 4; ++i) {
        if (i > 0) WriteString_TermIO(", ");
        WriteRealFixed_TermIO(target[order[i]], 10, 3);
      }
      WriteLn_TermIO();
    }
    if (!SECM_Demo_SECMGlobal) {
      motor_start_all_SECMGlobal(target[0], target[1], target[2], target[3]);
      piezo_set_z_104(target[4]);
    }
    if (!MoveProbe_28()) {
      P().externalEvent = false;
      return false;
    }
  }
  P().externalEvent = true;
  ScanKind k{};
  bool result = false;
  if (!KindOf(kind, k)) {
    result = false;
  } else if (k.code == 0) {
    P().externalEvent = false;
    result = true;
  } else if (k.code == -1) {
    result = false;  // the shear-force spectrum comes with the distance control
  } else {
    result = scan_.start != nullptr && scan_.start(k.code);
  }
  if (!result) {
    P().externalEvent = false;
  } else if (goBack) {
    if (k.goBack) {
      GoBackWaiting_SECMGlobal = true;
    } else {
      payload[46] = 0;
      if (eventsChanged_ != nullptr) eventsChanged_();
    }
  }
  // A move event ends with the move: the protocol goes on.
  if (result && k.code == 0) P().externalEvent = false;
  return result;
}

void ProtocolStart_SECMProcs() {}

void ProtocolStop_SECMProcs() {
  if (!MurovIsActive_SECMGlobal) return;
  P().scanAcquiring = false;
  P().externalEvent = false;
  GoBackWaiting_SECMGlobal = false;
}

bool HasFocusAxis_SECMProcs() { return HW_SECMGlobal.hasFocusAxis != 0; }

bool GetParam_SECMProcs(int32_t kind, double& value) {
  switch (kind) {
    case 0:
      value = 1e-6 * (motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal);
      return true;
    case 1:
      value = 1e-6 * (motor_yypos_SECMGlobal + motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal);
      return true;
    case 2: value = 1e-6 * (motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal); return true;
    default: return false;
  }
}

SecmScanRecord ScanParams_SECMProcs;

static_assert(sizeof(SecmScanBlock::bytes) == kStoredBytes_SECMScanRecord);

void GetSeriesParam_SECMProcs(PulsedSeries& series) {
  if (scan_.storeParams != nullptr) {
    scan_.storeParams(ScanParams_SECMProcs);
  } else {
    Reset_SECMScanRecord(ScanParams_SECMProcs);
    FillPosition_SECMScanRecord(ScanParams_SECMProcs);
  }
  ToStored_SECMScanRecord(ScanParams_SECMProcs, series.scan.bytes);
}

bool ScanParameters_SECMProcs(TreeNode series, ScanParams_ShowPulsed& p) {
  if (series == nullptr) return false;
  SecmScanRecord r;
  FromStored_SECMScanRecord(static_cast<const PulsedSeries*>(series)->scan.bytes, r, false);
  if (std::memcmp(r.label, "SCM", 4) != 0) return false;
  p.scanMode = r.mode;
  p.scanAxis = r.xAxis;
  p.operationMode = r.operationMode;
  p.regulationInput = r.regulationInput;
  p.alternate = r.alternate != 0;
  p.collisionPrevention = r.collisionPrevention != 0;
  p.xOrigin = r.xxOffset;
  p.yOrigin = r.yyOffset;
  p.zOrigin = r.zzOffset;
  p.xStart = r.xPosition;
  p.yStart = r.yPosition;
  p.zStart = r.zPosition;
  p.xSlope = r.xSlope;
  p.ySlope = r.ySlope;
  p.scanSpeed = r.speed;
  p.stopLevel = r.stopLevel;
  p.lineWait = r.lineWait;
  p.hpglScaling = r.templateScale;
  p.minIncrement = r.minIncrement;
  p.cdAmplitude = r.sfAmplitude;
  p.cdFrequency = r.sfFrequency;
  p.breakAfterDelta = r.breakValue;
  p.yIncrement = r.yIncrement;
  p.xIncrement = r.xIncrement;
  p.pullUpDistance = r.pullupDistance;
  p.piezoStepSize = r.piezoStepSize;
  p.measureInterval = r.measureInterval;
  p.cdDistance = r.distance;
  p.cdSlopeDistance = r.slopeDistance;
  p.trackSetPoint = r.trackSetPoint;
  p.trackSlope = r.trackSlope;
  p.trackKp = r.trackKp;
  p.matrixXIndex = static_cast<uint16_t>(r.xPoint);
  p.matrixYIndex = static_cast<uint16_t>(r.yPoint);
  return true;
}

void AbortExecution_SECMProcs() {
  if (On() && scan_.abort != nullptr) scan_.abort();
}

void Stop_SECMProcs() {
  if (MurovIsActive_SECMGlobal && scan_.stop != nullptr) scan_.stop();
}

namespace {

// A window's place and visibility for the settings (with `keptHeight` its
// height too); a window not made is hidden.
void KeepPlace(DialogPtr d, int16_t& left, int16_t& top, bool& shown, int16_t* keptHeight = nullptr) {
  if (!d->Open) {
    shown = false;
    return;
  }
  int32_t x = 0, y = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(d, x, y, width, height);
  left = static_cast<int16_t>(x);
  top = static_cast<int16_t>(y);
  if (keptHeight != nullptr) *keptHeight = static_cast<int16_t>(height);
  shown = d->Visible;
}

}  // namespace

void ScaleAllDialogPos_SECMProcs(bool toRecord) {
  if (!MurovIsActive_SECMGlobal || !toRecord) return;
  SecmSettingsRecord& s = SECMSettings_SECMGlobal;
  KeepPlace(Dialog_SECMMotors(), s.motorsLeft, s.motorsTop, s.motorsShow);
  KeepPlace(Dialog_SECMPosition(), s.positionLeft, s.positionTop, s.positionShow);
  KeepPlace(Dialog_SECMAutoFocus(), s.autoFocusLeft, s.autoFocusTop, s.autoFocusShow);
  KeepPlace(Dialog_SECMShearForce(), s.sfLeft, s.sfTop, s.sfShow, &s.sfHeight);
  KeepPlace(Dialog_SECMScan(), s.scanLeft, s.scanTop, s.scanShow);
}

void InstallEventsChanged_SECMProcs(void (*eventsChanged)()) { eventsChanged_ = eventsChanged; }

int32_t ScanList_SECMProcs(ScanListEntry_SECMProcs entries[16]) {
  int32_t n = 0;
  const bool xyMotors = HW_SECMGlobal.hasXYMotors != 0;
  const auto add = [&](const char* text, bool enabled) { entries[n++] = {text, enabled}; };
  add("No Scan", true);
  add("Tip Down", true);
  add("Pull Up", true);
  add("2D-Scan", true);
  add("Depth-Scan", xyMotors);
  add("3D-Scan", xyMotors);
  add("Matrix Scan", xyMotors);
  add("Template Scan", xyMotors);
  add("Const-Dist 3D", xyMotors);
  add("Const-Dist Matrix", xyMotors);
  if (ShearforceActive_SECMGlobal()) add("SF-Spectra Scan", true);
  if (HW_SECMGlobal.hasXYPiezo != 0) {
    add("Fast 3D Scan", true);
    add("Fast Matrix Scan", true);
    add("Fast Const. Dist. 3D Scan", true);
    add("Fast Const. Dist. Matrix Scan", true);
  }
  add("Surface Tracked 3D Scan", xyMotors);
  return n;
}
