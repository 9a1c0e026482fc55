/*
 * Builds the amplifier menu and runs its commands. Which entries exist depends on the amplifier
 * kind, the interface board and the options passed to Install_Ymp5Menus. Each entry's position is
 * kept in an i… global, and 0 means absent, so the helpers skip it. Install numbers the entries
 * first and then appends them in that same order, so each position matches its item.
 * UpdateMenu_Ymp5Menus copies the current record's options and the driver flags into the enabled
 * states and check marks, and the commands call it after changing them. The range commands also
 * work through optional window hooks, so the gain control and the window stay in step with the
 * panel.
 */
#include "y5/Ymp5Menus.h"

#include "y5/Y5Init.h"
#include "y5/Y5Panel.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Y5Select.h"
#include "y5/Y5Types.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/InputDialog.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/Kyv44Interface.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <string>

MenuHandle Ymp5Menu_Ymp5Menus = 0;
MenuHandle CFastModeMenu_Ymp5Menus = 0;
int32_t iBatchControl_Ymp5Menus = 0, iBackground_Ymp5Menus = 0, iCFastMode_Ymp5Menus = 0, iCFastRange_Ymp5Menus = 0;
int32_t iVrefX2_Ymp5Menus = 0, iWriteCapTrack_Ymp5Menus = 0, iAutoCSlow_Ymp5Menus = 0, iAutoRsComp_Ymp5Menus = 0;
int32_t iTimeouts_Ymp5Menus = 0, iRmembDelay_Ymp5Menus = 0, iSearchDelay_Ymp5Menus = 0, iZuzevInterval_Ymp5Menus = 0;
int32_t iCalibMenu_Ymp5Menus = 0, iInitYmp5_Ymp5Menus = 0, iJoinKyvUnits_Ymp5Menus = 0, iSplitKyvUnits_Ymp5Menus = 0;
int32_t iSerialNo_Ymp5Menus = 0;

bool BackgroundEnabled_Ymp5Base = false, WriteCapTrack_Ymp5Base = false, BatchControlEnabled_Ymp5Base = false;
double RmembDelay_Ymp5Base = 0.3;

namespace {

// Type codes passed to Three_InputDialog with each edited value: 0 for a 16-bit integer and 3 for
// a double.
constexpr int32_t kInt16 = 0;
constexpr int32_t kReal64 = 3;
constexpr int32_t kTextHigh = 127;  // the Info texts hold at most 128 characters

// The amplifier kind given at install. Values from 2 up are YMP5-type amplifiers; 1 with a version
// letter of sub-kind 2 is the YMP400 case.
int32_t menuKind = 0;
int32_t iSeparator1 = 0, iSeparator2 = 0;

Y5State& S() { return State_Y5Types; }
bool Ymp5Kind() { return menuKind >= 2; }
bool Ymp400() { return menuKind == 1 && Ymp4Kind_Y5Base(BoardVersion_Y5Base) == 2; }

std::string Number(int32_t n) {
  char text[16] = {};
  Integer_Decode(n, text, 0);
  return text;
}

std::string InterfaceName() {
  char name[64] = {};
  ToInterfaceName_Amplifier(static_cast<int32_t>(GetBoardType_JVT()), name);
  return name;
}

// An empty text for a zero letter, so nothing is appended for an unknown version.
std::string Letter() { return BoardVersion_Y5Base != 0 ? std::string(1, BoardVersion_Y5Base) : std::string(); }

// The title, then the board count when there are more boards, then the serial number and version
// letter. For example, 2 boards of letter 'T' with no serial number give "YMP16_USB/2-T".
std::string AmplInfo() {
  std::string t = Title_Y5Base;
  if (Y5Boards_Y5Base > 1) t += "/" + Number(Y5Boards_Y5Base);
  if (SerialNumber_Y5Base[0] != 0) t += std::string(", Serial No ") + SerialNumber_Y5Base;
  if (BoardVersion_Y5Base != 0) t += "-" + Letter();
  return t;
}

std::string InterfaceInfo() {
  std::string t = InterfaceName();
  if (GetBoardType_JVT() == InterfaceType::Kyv44) {
    int32_t driver = 0, firmware = 0, logic = 0;
    // The versions are added only when the query returns 0; otherwise only the interface name is
    // shown.
    if (GetVersions_Kyv44Interface(0, driver, firmware, logic) == 0) {
      t += " (Driver: " + Number(driver) + ", Firmware: " + Number(firmware) + ", FPGA: " + Number(logic) + ")";
    }
  }
  return t;
}

void Cut(std::string& t) {
  // Keeps at most 128 characters, the size of an Info text.
  if (static_cast<int32_t>(t.size()) > kTextHigh + 1) t.resize(kTextHigh + 1);
}

// Entries numbered in menu order; absent ones 0.
int32_t Next(int32_t& counter, bool present) { return present ? ++counter : 0; }

void Fill(StrRef text, int32_t index, MenuProc_ModMenus proc) {
  // Absent entries add nothing, so each appended item lands at the position Next gave it, provided
  // calls come in numbering order.
  if (index <= 0) return;
  AppendItem_ModMenus(Ymp5Menu_Ymp5Menus, text);
  if (proc != nullptr) SetItemProc_ModMenus(Ymp5Menu_Ymp5Menus, index, proc);
}

void SetMark(int32_t index, bool on) {
  if (index > 0) CheckItem_ModMenus(Ymp5Menu_Ymp5Menus, index, on);
}

// The hardware-access check reads the configuration's key, so the entry
// changes the key with its mark.
void EnableBackground() {
  BackgroundEnabled_Ymp5Base = !BackgroundEnabled_Ymp5Base;
  // The mark and the saved setting are flipped together, so they always agree after this command.
  Settings_Setup.BackgroundEnabled = BackgroundEnabled_Ymp5Base;
  UpdateMenu_Ymp5Menus();
}

void ToggleWriteCapTrack() {
  WriteCapTrack_Ymp5Base = !WriteCapTrack_Ymp5Base;
  UpdateMenu_Ymp5Menus();
}

// The C-fast submenu: its second entry chooses the computed method.
void SetComputedCFast(bool computed) {
  ComputedCFast_Y5Base = computed;
  UpdateMenu_Ymp5Menus();
}

void JoinUnits() {
  // The interface is shut down after joining or splitting, so the joined or split units are only
  // used after a new start.
  JoinUnits_JVT();
  Shutdown_Ymp5Init();
}

void SplitUnits() {
  SplitUnits_JVT();
  Shutdown_Ymp5Init();
}

// A menu entry appears if any board has the option, read through a pointer to a member of each
// board's record; boards without a record are skipped.
bool AnyBoard(bool Y5State::*flag) {
  for (int32_t b = 0; b < Y5Boards_Y5Base; ++b) {
    const Y5State* s = GetStateAdr_Y5Select(b);
    if (s != nullptr && s->*flag) return true;
  }
  return false;
}

}  // namespace

void InitModule_Ymp5Menus() {
  Ymp5Menu_Ymp5Menus = CFastModeMenu_Ymp5Menus = 0;
  iBatchControl_Ymp5Menus = iBackground_Ymp5Menus = iCFastMode_Ymp5Menus = iCFastRange_Ymp5Menus = 0;
  iVrefX2_Ymp5Menus = iWriteCapTrack_Ymp5Menus = iAutoCSlow_Ymp5Menus = iAutoRsComp_Ymp5Menus = 0;
  iTimeouts_Ymp5Menus = iRmembDelay_Ymp5Menus = iSearchDelay_Ymp5Menus = iZuzevInterval_Ymp5Menus = 0;
  iCalibMenu_Ymp5Menus = iInitYmp5_Ymp5Menus = iJoinKyvUnits_Ymp5Menus = iSplitKyvUnits_Ymp5Menus = 0;
  iSerialNo_Ymp5Menus = iSeparator1 = iSeparator2 = 0;
  menuKind = 0;
}

void Install_Ymp5Menus(StrRef title, int32_t kind, bool background, bool refresh, bool searchDelay,
                       bool zuzevInterval, bool calibration, bool initialise, bool batchControl) {
  // Installing again first removes the old menus, and the indices are then reset before
  // renumbering.
  if (Ymp5Menu_Ymp5Menus != 0) Shutdown_Ymp5Menus();
  InitModule_Ymp5Menus();
  menuKind = kind;
  // The background mark starts from the saved setting, not from the module's last value.
  BackgroundEnabled_Ymp5Base = Settings_Setup.BackgroundEnabled;
  const bool ymp5 = Ymp5Kind();
  // The Info line appears for YMP5-type amplifiers, for interface boards 2 and up, and for the
  // YMP400.
  const bool info = ymp5 || ADBoard_Y5Base >= 2 || Ymp400();
  const bool calibEntry = calibration && ymp5;
  const bool rsEntry = ymp5 && !HasRefGainTrim_Y5Panel();
  const bool cfastRange = ymp5 && AnyBoard(&Y5State::HasExtendedCFast);
  const bool stimRange = ymp5 && AnyBoard(&Y5State::HasExtStimRange);
  const bool kyv44 = ADBoard_Y5Base == 3;
  int32_t n = 0;
  iBatchControl_Ymp5Menus = Next(n, batchControl);
  iBackground_Ymp5Menus = Next(n, background);
  iCFastMode_Ymp5Menus = Next(n, ymp5);
  iCFastRange_Ymp5Menus = Next(n, cfastRange);
  iVrefX2_Ymp5Menus = Next(n, stimRange);
  iWriteCapTrack_Ymp5Menus = Next(n, ymp5);
  iAutoCSlow_Ymp5Menus = Next(n, ymp5);
  iAutoRsComp_Ymp5Menus = Next(n, rsEntry);
  iTimeouts_Ymp5Menus = Next(n, ymp5);
  iRmembDelay_Ymp5Menus = Next(n, refresh);
  iSearchDelay_Ymp5Menus = Next(n, searchDelay);
  iZuzevInterval_Ymp5Menus = Next(n, zuzevInterval);
  // The first separator exists when any YMP5 entry or the Initialize entry is present.
  iSeparator1 = Next(n, ymp5 || initialise);
  iCalibMenu_Ymp5Menus = Next(n, calibEntry);
  iInitYmp5_Ymp5Menus = Next(n, initialise);
  // Joining and splitting units is offered only on the KYV44 interface, board type 3, and only
  // when initialising is offered.
  iJoinKyvUnits_Ymp5Menus = Next(n, initialise && kyv44);
  iSplitKyvUnits_Ymp5Menus = Next(n, initialise && kyv44);
  iSeparator2 = Next(n, info);
  iSerialNo_Ymp5Menus = Next(n, info);

  CreateNamedMenu_ModMenus(Ymp5Menu_Ymp5Menus, "AmplMenu", title);
  Fill("Enable Batch Control", iBatchControl_Ymp5Menus, nullptr);
  Fill("Enable Background", iBackground_Ymp5Menus, EnableBackground);
  // This entry has no item procedure; the C-fast submenu is attached to it below.
  Fill("C-fast Mode", iCFastMode_Ymp5Menus, nullptr);
  Fill("Extended C-fast Range", iCFastRange_Ymp5Menus, ExtendedCFastRange_Ymp5Menus);
  Fill("Extended Stimulus Range", iVrefX2_Ymp5Menus, ExtendedStimulusRange_Ymp5Menus);
  Fill("Log Tracking", iWriteCapTrack_Ymp5Menus, ToggleWriteCapTrack);
  Fill("Auto C-slow Settings", iAutoCSlow_Ymp5Menus, SetAutoCSlow_Ymp5Menus);
  Fill("Auto Rs-Comp Settings", iAutoRsComp_Ymp5Menus, nullptr);
  Fill("Timeout Settings", iTimeouts_Ymp5Menus, SetTimeouts_Ymp5Menus);
  Fill("Monitor Refresh Interval", iRmembDelay_Ymp5Menus, SetRmembDelay_Ymp5Menus);
  Fill("Search Mode Delay", iSearchDelay_Ymp5Menus, SetSearchDelay_Ymp5Menus);
  Fill("Minimum Test Zided Interval", iZuzevInterval_Ymp5Menus, nullptr);
  Fill("-", iSeparator1, nullptr);
  Fill("Test and Calibrate", iCalibMenu_Ymp5Menus, nullptr);
  Fill("Initialize", iInitYmp5_Ymp5Menus, InitializeYmp5_Ymp5Menus);
  Fill("Join two Units", iJoinKyvUnits_Ymp5Menus, JoinUnits);
  Fill("Split joined Units", iSplitKyvUnits_Ymp5Menus, SplitUnits);
  Fill("-", iSeparator2, nullptr);
  Fill("Info", iSerialNo_Ymp5Menus, ShowHardwareOptions_Ymp5Menus);
  if (ymp5) {
    CreateNamedMenu_ModMenus(CFastModeMenu_Ymp5Menus, "CFastMode", "C-fast Mode");
    AppendItem_ModMenus(CFastModeMenu_Ymp5Menus, "Use Lookup Table");
    AppendItem_ModMenus(CFastModeMenu_Ymp5Menus, "Computed");
    // Captureless lambdas, so they convert to the plain procedure type; item 1 chooses the lookup
    // table and item 2 the computed method.
    SetItemProc_ModMenus(CFastModeMenu_Ymp5Menus, 1, [] { SetComputedCFast(false); });
    SetItemProc_ModMenus(CFastModeMenu_Ymp5Menus, 2, [] { SetComputedCFast(true); });
    AttachMenu_ModMenus(CFastModeMenu_Ymp5Menus, Ymp5Menu_Ymp5Menus, iCFastMode_Ymp5Menus);
  }
  // The titles are set before the menu is appended and marked, so it appears with its final texts
  // and marks.
  Retitle_Ymp5Menus();
  AppendMenu_ModMenus(Ymp5Menu_Ymp5Menus);
  UpdateMenu_Ymp5Menus();
}

void Retitle_Ymp5Menus() {
  if (Ymp5Menu_Ymp5Menus == 0) return;
  if (iInitYmp5_Ymp5Menus > 0) {
    std::string t = "Initialize ";
    // YMP5 kinds are named by their title; other kinds by the interface, preceded by the amplifier
    // name for the YMP400.
    if (Ymp5Kind()) {
      t += Title_Y5Base;
    } else {
      if (Ymp400()) {
        char name[32] = {};
        GetName_Y5Base(menuKind, name);
        t += std::string(name) + " and ";
      }
      t += InterfaceName();
    }
    SetItemText_ModMenus(Ymp5Menu_Ymp5Menus, iInitYmp5_Ymp5Menus, StrRef(std::string_view(t)));
  }
  if (iSerialNo_Ymp5Menus > 0) {
    char version[256] = {};
    GetVersionInfo_Ymp5Menus(version);
    SetItemText_ModMenus(Ymp5Menu_Ymp5Menus, iSerialNo_Ymp5Menus, version);
  }
}

void UpdateMenu_Ymp5Menus() {
  if (Ymp5Menu_Ymp5Menus == 0) return;
  const Y5State& s = S();
  if (iCFastRange_Ymp5Menus > 0) EnableItem_ModMenus(Ymp5Menu_Ymp5Menus, iCFastRange_Ymp5Menus, s.HasExtendedCFast);
  if (iVrefX2_Ymp5Menus > 0) EnableItem_ModMenus(Ymp5Menu_Ymp5Menus, iVrefX2_Ymp5Menus, s.HasExtStimRange);
  SetMark(iCFastRange_Ymp5Menus, s.CFastHigh);
  SetMark(iVrefX2_Ymp5Menus, s.VrefX2);
  SetMark(iBatchControl_Ymp5Menus, BatchControlEnabled_Ymp5Base);
  SetMark(iBackground_Ymp5Menus, BackgroundEnabled_Ymp5Base);
  SetMark(iWriteCapTrack_Ymp5Menus, WriteCapTrack_Ymp5Base);
  if (CFastModeMenu_Ymp5Menus != 0) {
    // With the extended C-fast range on, both choices are disabled and "Computed" is shown as
    // chosen, whatever ComputedCFast_Y5Base holds.
    const bool computed = s.CFastHigh || ComputedCFast_Y5Base;
    EnableItem_ModMenus(CFastModeMenu_Ymp5Menus, 1, !s.CFastHigh);
    EnableItem_ModMenus(CFastModeMenu_Ymp5Menus, 2, !s.CFastHigh);
    CheckItem_ModMenus(CFastModeMenu_Ymp5Menus, 1, !computed);
    CheckItem_ModMenus(CFastModeMenu_Ymp5Menus, 2, computed);
  }
}

void Shutdown_Ymp5Menus() {
  // The submenu is deleted before the menu it is attached to, and all indices are then reset to 0,
  // so later updates do nothing.
  if (CFastModeMenu_Ymp5Menus != 0) DeleteMenu_ModMenus(CFastModeMenu_Ymp5Menus);
  if (Ymp5Menu_Ymp5Menus != 0) DeleteMenu_ModMenus(Ymp5Menu_Ymp5Menus);
  InitModule_Ymp5Menus();
}

namespace {

// The extended C-fast and stimulus ranges leave no high gain range: the gain
// goes one entry below the first high-range entry (13 separates the ranges),
// through the window's list when there is one.
WindowHooks_Ymp5Menus windowHooks;

void CallWindow(void (*proc)()) {
  if (proc != nullptr) proc();
}

void CheckGainRange() {
  // Entries run 7 per gain range. Entry 12 gives range 12 / 7 = 1 (medium) with gain step 12 % 7 =
  // 5, the highest medium gain.
  constexpr int32_t kFirstHighEntry = 14;
  constexpr int32_t kHighestMediumEntry = 12;
  const Y5State& s = S();
  // Nothing happens unless an extended range is on and the high gain range is in use.
  if (!(s.CFastHigh || s.VrefX2) || s.GainRange != static_cast<uint8_t>(Y5GainRange::High)) return;
  if (GainItem_AmplGain.built) {
    // With the window's gain list built, the move goes through the list, so the list and the panel
    // stay in step.
    GainItem_AmplGain.entry = kFirstHighEntry;
    Step_AmplGain(true);
  } else {
    SetRange_Y5Panel(kHighestMediumEntry / 7);
    SetGain_Y5Panel(kHighestMediumEntry % 7);
    // Without a list, the panel's range and gain are sent directly, and the ADC and DAC values are
    // then updated from the new gain.
    Flush_Y5Panel();
    UpdateAdcAndDacValues_Amplifier();
  }
  WriteAlertLine_TermIO("No high gain range in extended C-fast mode!");
}

}  // namespace

// Any hook left null is skipped by CallWindow.
void InstallWindowHooks_Ymp5Menus(const WindowHooks_Ymp5Menus& hooks) { windowHooks = hooks; }

void ToggleCFastRange_Ymp5Menus() {
  ToggleCFastRange_Y5Panel();
  Flush_Y5Panel();
  UpdateMenu_Ymp5Menus();
}

void ToggleVrefX2_Ymp5Menus() {
  // The scale loader is passed in so the panel can load the scale for the new stimulus range; the
  // menu is updated even when that fails.
  if (!ToggleVrefX2_Y5Panel(LoadScaleFile_Ymp5Files)) {
    OK_Alert("Changing Stimulus Range: scale file failed to load!");
  }
  UpdateMenu_Ymp5Menus();
}

void ExtendedCFastRange_Ymp5Menus() {
  ToggleCFastRange_Ymp5Menus();
  // Order: switch the range, let the window enable its items, leave the high gain range if it is
  // not allowed, then redraw and update the marks.
  CallWindow(windowHooks.enableItems);
  CheckGainRange();
  CallWindow(windowHooks.redraw);
  UpdateMenu_Ymp5Menus();
}

// The stimulus range switched on takes the C-fast range along (the panel
// keeps the two together); turning an extended C-fast range off and on
// again on the way would cut its compensation to the small range's largest
// value, so one already on is left alone.
void ExtendedStimulusRange_Ymp5Menus() {
  if (!S().VrefX2 && !S().CFastHigh) ExtendedCFastRange_Ymp5Menus();
  ToggleVrefX2_Ymp5Menus();
  // After the stimulus range changes, the gain is checked again, the amplifier settings and window
  // are updated, and the holding potential is sent again.
  CheckGainRange();
  UpdateYmp5Settings_AmplInit();
  CallWindow(windowHooks.syncToState);
  SetVHold_Amplifier();
}

void SetRmembDelay_Ymp5Menus() {
  double x = Fixed_Alert("Monitor refresh interval [s] (def: 0.3s):", RmembDelay_Ymp5Base, 3);
  // A negative answer restores the 0.3 s default; 0 is kept.
  RmembDelay_Ymp5Base = x < 0 ? 0.3 : x;
}

void SetAutoCSlow_Ymp5Menus() {
  Y5State& s = S();
  // The dialog edits local copies in millivolts, so a cancel or a refused entry leaves the record
  // unchanged.
  double amplitude = s.CSlowStimVolts * 1000;
  int16_t cycles = s.CSlowCycles;
  double timeout = s.TimeoutCSlow;
  // The dialog returns with the values last typed until they are accepted or the user cancels.
  while (true) {
    if (!Three_InputDialog("Auto C-slow parameters", "Amplitude [mV] (def=5mV)", &amplitude, kReal64,
                           "Cycles (def=10)", &cycles, kInt16, "Timeout [s] (def=8s)", &timeout, kReal64)) {
      return;
    }
    const double volts = amplitude * 0.001;
    // Timeouts below 1 s become 1 s before the checks, and the dialog shows the raised value when
    // it comes back.
    if (timeout < 1) timeout = 1;
    char eng[32] = {};
    Engineering_Decode(volts, eng, 0);
    bool accepted = true;
    // Above 20 mV the amplitude needs confirming; a Choice_Alert result of 2 accepts it. For
    // example, 25 mV gives 0.025 V and asks. Below 1 mV the amplitude is refused outright.
    if (volts > 0.02) {
      Beep_Alert();
      const std::string m = std::string("The C-slow Peak Amplitude ( ") + eng + "V ) is very large." + std::string(LF_Alert) + "Default is 5mV.";
      accepted = Choice_Alert(StrRef(std::string_view(m)), "", "Accept", "Decline", 3) == 2;
    } else if (volts < 0.001) {
      Beep_Alert();
      const std::string m = std::string("The C-slow Peak Amplitude ( ") + eng + "V ) must be  >=  1mV." + std::string(LF_Alert) + "Default is 5mV.";
      OK_Alert(StrRef(std::string_view(m)));
      accepted = false;
    }
    // The cycle count is checked even after an accepted amplitude, and any count outside 4 to 38
    // refuses the whole entry.
    if (cycles > 38 || cycles < 4) {
      Beep_Alert();
      const std::string m = std::string(cycles > 38 ? "Too many" : "Too few") + " C-slow Cycles: " + Number(cycles) +
                            "." + std::string(LF_Alert) + "Min is 4, max is 38, default is 10.";
      Choice_Alert(StrRef(std::string_view(m)), "", "", "Ok", 3);
      accepted = false;
    }
    if (accepted) {
      // Only accepted values reach the record, and SyncCommonParameters_Y5Select is then called
      // with them.
      s.TimeoutCSlow = timeout;
      s.CSlowStimVolts = volts;
      s.CSlowCycles = cycles;
      SyncCommonParameters_Y5Select();
      return;
    }
  }
}

void SetTimeouts_Ymp5Menus() {
  // The dialog edits the timeout globals directly; the Rs-compensation timeout is not among them.
  if (!Three_InputDialog("Timeout parameters (min=1s, def=8s)", "Auto C-fast [s]", &TimeoutCFast_Y5Base, kReal64,
                         "Auto Offset [s]", &TimeoutOffset_Y5Base, kReal64, "Auto G-leak [s]", &TimeoutGLeak_Y5Base,
                         kReal64)) {
    return;
  }
  for (double* t : {&TimeoutCFast_Y5Base, &TimeoutOffset_Y5Base, &TimeoutGLeak_Y5Base}) {
    // Timeouts below 1 s become 1 s after the dialog is confirmed.
    if (*t < 1) *t = 1;
  }
}

void SetSearchDelay_Ymp5Menus() {
  double x = Fixed_Alert("Search Mode Delay [s] (default: 2s):", S().SearchDelay, 1);
  // Anything below 0.3333 s, negative answers included, becomes 0.3333 s.
  S().SearchDelay = x < 0.3333 ? 0.3333 : x;
  SyncCommonParameters_Y5Select();
}

void InitializeYmp5_Ymp5Menus() {
  const std::string name = Ymp5Kind() ? std::string(Title_Y5Base) : InterfaceName();
  const std::string m = "Are you sure you want to RE-INITIALIZE the " + name + " ?";
  Beep_Alert();
  if (!YesNo_Alert(StrRef(std::string_view(m)), true)) return;
  // YMP5 kinds get the full start-up with its checks; other kinds only set up the interface.
  if (Ymp5Kind()) {
    bool noHardware = false, quit = false;
    InitializeAndCheckForLife_Ymp5Init(static_cast<uint8_t>(menuKind), false, AllowSecondRack_Y5Base, true, false,
                                       noHardware, quit);
  } else {
    // "Cancel" ends the attempts here; it does not end the program.
    bool noHardware = false, quit = false;
    InitializeInterface_Ymp5Init(static_cast<uint8_t>(menuKind), ADBoard_Y5Base, AllowSecondRack_Y5Base, true,
                                 StrRef("Cancel"), noHardware, quit);
  }
  // The Initialize and Info entries are retitled afterwards, because the initialisation may have
  // changed the title, the version letter or the interface.
  Retitle_Ymp5Menus();
}

void AppendInterfaceName_Ymp5Menus(StrVar text) {
  Concat_Strings(text, StrRef(std::string_view(InterfaceName())));
}

void GetVersionInfo_Ymp5Menus(StrVar text) {
  std::string t;
  // This compares character codes, so any letter after 'B' counts.
  const bool letterAfterB = BoardVersion_Y5Base > 'B';
  if (menuKind >= 2) {
    t = AmplInfo();
  } else if (menuKind == 1 && letterAfterB) {
    t = AmplInfo();
    if (GetBoardType_JVT() != InterfaceType::None) t += ", " + InterfaceName();
  } else {
    // Kind 1 with a letter of 'B' or below, and kinds below 1, name the interface first; they add
    // the amplifier text only for kind 1 with a letter.
    if (menuKind == 1 && BoardVersion_Y5Base != 0) t = AmplInfo() + ", ";
    t += InterfaceName();
    if (ExtEEPROMVersion1_Y5Base[0] != 0) t += std::string(", Serial No ") + ExtEEPROMVersion1_Y5Base;
  }
  Assign_Strings(text, StrRef(std::string_view(t)));
}

void ShowHardwareOptions_Ymp5Menus() {
  const Y5State& s = S();
  std::string t1, t2, t3, t4;
  const std::string br = LF_Alert;
  auto breakAfter = [&br](std::string& t) {
    if (!t.empty()) t += br;
  };
  // Builds up to four lines. For YMP5 kinds these are the identity, the device and clamp options,
  // the CC ranges and monitor, and the ranges, boards and probes or digital outputs. Empty lines
  // are moved up at the end.
  const bool serialSet = SerialNumber_Y5Base[0] != 0;
  if (menuKind >= 2) {
    t1 = Title_Y5Base;
    if (IsYmp5N_Y5Base) t1 += "/" + Number(Y5Boards_Y5Base);
    t1 += ", Version " + (BoardVersion_Y5Base != 0 ? Letter() : std::string("?"));
    t1 += ", " + InterfaceInfo();
    if (EmulateYmp5N_Y5Base) t1 += " EMULATION";
    if (serialSet) {
      t1 += br + "Serial Number: ";
      // Two serial numbers are shown only when the second is set and differs from the first;
      // otherwise the main serial number is shown, followed by the second EEPROM version when that
      // is set.
      if (SerialNumber2_Y5Base[0] == 0 || std::string(SerialNumber2_Y5Base) == SerialNumber1_Y5Base) {
        t1 += SerialNumber_Y5Base;
        if (ExtEEPROMVersion2_Y5Base[0] != 0) t1 += std::string(", ") + ExtEEPROMVersion2_Y5Base;
      } else {
        t1 += std::string(SerialNumber1_Y5Base) + ", " + SerialNumber2_Y5Base;
      }
    }
    if (DeviceNumber_Y5Base[0] != 0) t2 = std::string("Device Number: ") + DeviceNumber_Y5Base;
    t2 += br + br;
    if (s.HasTrueCC) t2 += "Has TRUE-CC, Slow Freq. VC";
    else if (s.HasCCFast) t2 += "Has CC-fast";
    std::string ranges;
    auto join = [&ranges](const char* r) { ranges += (ranges.empty() ? "" : ", ") + std::string(r); };
    if (s.HasCCRange0) join("0.1pA/mV");
    if (s.HasCCRange1) join("1pA/mV");
    if (s.HasCCHighGains) join("10pA/mV, 100pA/mV");
    t3 = "CC-ranges:  " + ranges;
    if (s.HasInternalVmon) {
      t3 += br + "Has internal V-mon connection";
      if (s.HasVmonX100) t3 += ", V-mon x 100";
    }
    if (s.HasExtendedCFast) t4 = "Has extended C-fast";
    if (s.HasExtStimRange) t4 += t4.empty() ? "Has ext.stim.range" : ", ext.stim.range";
    if (IsYmp5N_Y5Base) {
      breakAfter(t4);
      t4 += std::string(Title_Y5Base) + "/" + Number(Y5Boards_Y5Base);
    }
    // A board with probe selectors shows the probe count and selector letter; otherwise it shows
    // the number of digital outputs, which is one more than the highest output bit.
    if (MaxSelectors_Y5Base > 0) {
      if (IsYmp5N_Y5Base) t4 += ", ";
      else breakAfter(t4);
      t4 += "Probes: " + Number(MaxSelectors_Y5Base) + "/" +
            (SelectorVersion_Y5Base != 0 ? std::string(1, SelectorVersion_Y5Base) : std::string());
    } else {
      if (IsYmp5N_Y5Base || TLK19Active_Y5Base) breakAfter(t4);
      else t4 += ", ";
      if (TLK19Active_Y5Base) t4 += "TLK19: ";
      t4 += Number(MaxDigBitOut_Y5Base + 1) + " dig-out";
    }
  } else {
    t1 = Title_Y5Base;
    if (BoardVersion_Y5Base != 0) t1 += ", Version " + Letter();
    if (GetBoardType_JVT() != InterfaceType::None) t1 += ", " + InterfaceInfo();
    if (serialSet) t1 += br + "Serial Number: " + SerialNumber_Y5Base;
    if (GetBoardType_JVT() != InterfaceType::None) {
      if (DeviceNumber_Y5Base[0] != 0) t2 = std::string("Device Number: ") + DeviceNumber_Y5Base;
      t2 += br;
      if (ExtEEPROMVersion1_Y5Base[0] != 0 &&
          std::string(ExtEEPROMVersion1_Y5Base).substr(0, 7) != std::string(SerialNumber_Y5Base).substr(0, 7)) {
        t2 += std::string("Unit-1 Number: ") + ExtEEPROMVersion1_Y5Base;
      }
      if (ExtEEPROMVersion2_Y5Base[0] != 0) t3 = std::string("Unit-2 Number: ") + ExtEEPROMVersion2_Y5Base;
      if (TLK19Active_Y5Base) t4 = br + "TLK19: " + Number(MaxDigBitOut_Y5Base + 1) + " dig-out";
    }
  }
  // The channel counts are added only for interfaces with more than 8 ADC channels.
  if (NumberAdcChannels_JVTBase > 8) {
    breakAfter(t4);
    t4 += Number(NumberDacChannels_JVTBase) + " DAC, " + Number(NumberAdcChannels_JVTBase) + " ADC";
  }
  // Empty lines are moved up, so the alert shows no gap: an empty third line takes the fourth, and
  // an empty second line takes the third and fourth.
  if (t3.empty()) std::swap(t3, t4);
  if (t2.empty()) {
    t2 = t3;
    t3 = t4;
    t4.clear();
  }
  for (std::string* t : {&t1, &t2, &t3, &t4}) Cut(*t);
  Big_Alert(StrRef(std::string_view(t1)), StrRef(std::string_view(t2)), StrRef(std::string_view(t3)),
            StrRef(std::string_view(t4)));
}
