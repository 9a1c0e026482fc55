/*
 * Builds the Kelo40 menu, numbers its entries so that absent ones get 0 and are skipped, and
 * attaches each entry to a handler here or in the amplifier menu. The setting handlers copy the
 * current values into locals and show their input dialog again until the matching Check*_KeMenu
 * function returns nullptr. Only then do they store the values into the panel, monitor or clamp
 * globals, so a cancel leaves those untouched. The test and calibration entries wrap their long
 * work in a LongRun object that calls the installed hooks. Install_KeMenu must run before
 * Update_KeMenu or UpdateSerialNo_KeMenu can do anything, since both check the menu handle and the
 * entry numbers.
 */
#include "kelo/KeMenu.h"

#include "amplifier/AmplInit.h"
#include "amplifier/AmplMenu.h"
#include "amplifier/Amplifier.h"
#include "amptest/Protocol.h"
#include "base/Strings.h"
#include "dialog/InputDialog.h"
#include "interface/JVTBase.h"
#include "kelo/KeAutoCalib.h"
#include "kelo/KeClamp.h"
#include "kelo/KeEEPROM.h"
#include "kelo/KeInit.h"
#include "kelo/KeMonitor.h"
#include "kelo/KePanel.h"
#include "kelo/KeProtocol.h"
#include "kelo/KeTestSections.h"
#include "kelo/KeTypes.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "settings/TextFile.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

// 0 means no menu exists; SetMark and UpdateSerialNo_KeMenu test for it before touching the menu.
MenuHandle Menu_KeMenu = 0;
// Entry numbers assigned by Install_KeMenu and reset to all zeros by Shutdown_KeMenu.
MenuEntries_KeMenu Entries_KeMenu;

namespace {

// A copy made by InstallHooks_KeMenu; until then every pointer is null and each caller skips the
// call.
Hooks_KeMenu hooks;

// Type codes given to the input dialogs: kInt16 for the int16_t cycle count, kReal64 for every
// double.
constexpr int32_t kInt16 = 0;
constexpr int32_t kReal64 = 3;
// AmplInfo_KeMenu cuts its text to this many characters.
constexpr int32_t kInfoLength = 31;
// Relative name, so the report lands wherever Write_KeProtocol resolves relative paths.
constexpr const char* kTestReport = "Kelo40 Test Results.txt";
// Written once from a good amplifier's results in limits layout and edited;
// without it the values are reported unchecked.
constexpr const char* kTestLimits = "Kelo40 Test Limits.txt";

// Gives present items consecutive 1-based numbers and absent ones 0 without advancing the counter,
// so the numbers match the positions Fill appends. For example, when AmplOnly_StimBase is false,
// batchControl is 0 and background becomes 1.
int32_t Next(int32_t& counter, bool present) { return present ? ++counter : 0; }

// Entries numbered 0 are not appended, which keeps each number equal to its item's position;
// separators pass a null proc and get no handler.
void Fill(const char* text, int32_t entry, MenuProc_ModMenus proc) {
  if (entry <= 0) return;
  AppendItem_ModMenus(Menu_KeMenu, StrRef::FromC(text));
  if (proc != nullptr) SetItemProc_ModMenus(Menu_KeMenu, entry, proc);
}

// Does nothing before the menu exists or for an entry that is absent.
void SetMark(int32_t entry, bool on) {
  if (Menu_KeMenu != 0 && entry > 0) CheckItem_ModMenus(Menu_KeMenu, entry, on);
}

// Flips the setting first so that Update_KeMenu draws the new state of the check mark.
void ToggleBackground() {
  Settings_Setup.BackgroundEnabled = !Settings_Setup.BackgroundEnabled;
  Update_KeMenu();
}

// The mark is read back from Settings_Setup.BatchCommKind after the amplifier menu has toggled it.
void ToggleBatchControl() {
  ToggleBatchControl_AmplMenu();
  Update_KeMenu();
}

// Asks for one real in `value`; FALSE on cancel.
bool AskReal(const char* prompt, double& value) {
  // The dialog edits a copy, so a cancel leaves `value` as it was.
  double entered = value;
  if (!One_InputDialog(StrRef::FromC(prompt), StrRef(""), &entered, kReal64)) return false;
  value = entered;
  return true;
}

// Builds the labels from `what`; for example, "R-comp" gives the prompt "R-comp Ranges [Ohm]:". A
// refused pair is shown again with the rejected values kept in lo and up for correction, and
// `lower` and `upper` change only once CheckRange_KeMenu passes. Returns false on cancel.
bool AskRange(const char* what, double& lower, double& upper) {
  const std::string prompt = std::string(what) + " Ranges [Ohm]:";
  const std::string lowerLabel = std::string("   lower ") + what + " limit:";
  const std::string upperLabel = std::string("   upper ") + what + " limit:";
  double lo = lower, up = upper;
  for (;;) {
    if (!Two_InputDialog(StrRef(std::string_view(prompt)), StrRef(std::string_view(lowerLabel)), &lo, kReal64,
                         StrRef(std::string_view(upperLabel)), &up, kReal64)) {
      return false;
    }
    // The refusal text comes from the shared check, so the dialog and any other caller apply the
    // same rules.
    if (const char* refusal = CheckRange_KeMenu(what, lo, up)) {
      OK_Alert(StrRef::FromC(refusal));
      continue;
    }
    lower = lo;
    upper = up;
    return true;
  }
}

// Follows AskRange's loop for three values. The count is edited as int16_t and widened to int32_t
// for the check, and nothing is stored until all three values pass.
bool AskMeasureParameters(const char* prompt, double& step, double& length, int16_t& count) {
  double s = step, l = length;
  int16_t c = count;
  for (;;) {
    if (!Three_InputDialog(StrRef::FromC(prompt), "   Step current [A]:", &s, kReal64, "   Cycle length [s]:", &l,
                           kReal64, "   Cycle count:", &c, kInt16)) {
      return false;
    }
    if (const char* refusal = CheckMeasureParameters_KeMenu(s, l, c)) {
      OK_Alert(StrRef::FromC(refusal));
      continue;
    }
    step = s;
    length = l;
    count = c;
    return true;
  }
}

// The self-test writes its sections into the report file beside the
// program's files.
void RunSelfTest() {
  // The protocol module is initialised before its result record is cleared and refilled below.
  InitModule_KeProtocol();
  // The cleared record's limits are zeros, against which every value would
  // be reported FAILED: limits nobody gave are open, as a limits file's
  // missing ones are.
  Results_KeProtocol = KeTestResults{};
  // The limits file is optional. When it is absent, the run goes ahead with open limits; when it
  // is present but unreadable, no section runs at all.
  if (Exists_FileSys(kTestLimits) && !Read_KeProtocol(StrRef::FromC(kTestLimits))) {
    OK_Alert(StrRef("The test limits in \"Kelo40 Test Limits.txt\" could not be read: no test was run."));
    return;
  }
  // The record's info is filled after the limits are read into it.
  FillInfo_KeProtocol();
  // The error count is cleared so the report counts only this run's failures.
  TestErrors_Protocol = 0;
  // The sections run in this fixed order, and each one runs even after an earlier one has recorded
  // errors.
  for (void (*section)() : {TestStimMuxAdc_KeTest, StimFilter_KeTest, Offsets_KeTest, ClampCtrlErrorAmp_KeTest,
                            ClampCtrl_KeTest, IcelProbeGain_KeTest, VcpipComp_KeTest, ProbeCurrentSense_KeTest,
                            Rpel_KeTest, IcelFilter_KeTest, CompCurrentScale_KeTest, CompCtrl_KeTest, Clamp_KeTest,
                            CprobeCcomp_KeTest}) {
    section();
  }
  // The report is written whatever the sections found; a failed write only raises an alert.
  if (!Write_KeProtocol(StrRef::FromC(kTestReport), false, true)) {
    OK_Alert(StrRef("The test report could not be written."));
  }
}

}  // namespace

// Stores a copy of the struct; later changes to the caller's struct have no effect.
void InstallHooks_KeMenu(const Hooks_KeMenu& h) { hooks = h; }

// Shutdown_KeMenu first deletes any existing menu and zeroes the entries, so installing again
// rebuilds from scratch. Without `debugItems`, `test` stays 0 and "Calibrate Kelo40" takes the
// number the test entry would have had.
void Install_KeMenu(bool debugItems) {
  Shutdown_KeMenu();
  MenuEntries_KeMenu& e = Entries_KeMenu;
  e = MenuEntries_KeMenu{};
  int32_t n = 0;
  e.batchControl = Next(n, AmplOnly_StimBase);
  e.background = Next(n, true);
  e.refresh = Next(n, true);
  e.tracking = Next(n, true);
  e.zuzevInterval = Next(n, true);
  e.reEnable = Next(n, true);
  e.ranges = Next(n, true);
  e.parameters = Next(n, true);
  e.shutoff = Next(n, true);
  // Separators also get numbers, because they count as menu items for every entry after them.
  const int32_t separator1 = Next(n, true);
  e.test = Next(n, debugItems);
  e.calibrate = Next(n, true);
  e.initialise = Next(n, true);
  const int32_t separator2 = Next(n, true);
  e.info = Next(n, true);

  // The items must be appended in the same order in which Next handed out the numbers.
  CreateNamedMenu_ModMenus(Menu_KeMenu, "AmplMenu", "Kelo40");
  Fill("Enable Batch Control", e.batchControl, ToggleBatchControl);
  Fill("Enable Background", e.background, ToggleBackground);
  Fill("Monitor Refresh Interval", e.refresh, SetRmembDelay_AmplMenu);
  Fill("Tracking Interval", e.tracking, SetTrackInterval_KeMenu);
  Fill("Min. Test Zided Interval", e.zuzevInterval, SetZuzevInterval_AmplMenu);
  Fill("V-cel Re-enable Interval", e.reEnable, SetReEnableDelay_KeMenu);
  Fill("R-pip Ranges", e.ranges, SetRpipRanges_KeMenu);
  Fill("R-cel Parameters", e.parameters, SetRcelParameters_KeMenu);
  Fill("Auto Shutoff Current", e.shutoff, SetAutoClampOffParameters_KeMenu);
  Fill("-", separator1, nullptr);
  Fill("Test Kelo40", e.test, DoTest_KeMenu);
  Fill("Calibrate Kelo40", e.calibrate, DoCalibrate_KeMenu);
  Fill("Initialize Kelo40", e.initialise, InitializeAmpl_KeMenu);
  Fill("-", separator2, nullptr);
  Fill(" info", e.info, DoSerialNo_KeMenu);
  AppendMenu_ModMenus(Menu_KeMenu);
  // Both updates need Menu_KeMenu and the entry numbers set above, so they run only after the menu
  // is built.
  UpdateSerialNo_KeMenu();
  Update_KeMenu();
}

// Only the batch-control and background entries carry check marks.
void Update_KeMenu() {
  SetMark(Entries_KeMenu.batchControl, Settings_Setup.BatchCommKind != 0);
  SetMark(Entries_KeMenu.background, Settings_Setup.BackgroundEnabled);
}

// Rebuilds the info item's text from the current amplifier state; call it again after the serial
// number or name changes.
void UpdateSerialNo_KeMenu() {
  if (Menu_KeMenu == 0 || Entries_KeMenu.info <= 0) return;
  // The buffer has room to spare, since AmplInfo_KeMenu writes at most 31 characters.
  char text[64] = {};
  AmplInfo_KeMenu(StrVar(text));
  SetItemText_ModMenus(Menu_KeMenu, Entries_KeMenu.info, StrRef::FromC(text));
}

void Shutdown_KeMenu() {
  if (Menu_KeMenu != 0) DeleteMenu_ModMenus(Menu_KeMenu);
  Menu_KeMenu = 0;
  Entries_KeMenu = MenuEntries_KeMenu{};
}

// For example, the name "Kelo", serial "123" and version 'B' give "Kelo, Serial No 123-B". A
// version of 0 leaves the text ending in "-", and an empty serial gives "Kelo info".
void AmplInfo_KeMenu(StrVar text) {
  const KeState& s = State_KeTypes;
  std::string info = s.AmplifierName;
  if (s.SerialNumber[0] != '\0') {
    info += ", Serial No ";
    info += s.SerialNumber;
    info += '-';
    // Appends the version as one character, not as a number.
    if (s.BoardVersion != 0) info += s.BoardVersion;
  } else {
    info += " info";
  }
  if (info.size() > kInfoLength) info.resize(kInfoLength);
  Assign_Strings(text, StrRef(std::string_view(info)));
}

// Each call pairs one configuration key with the global that the menu dialogs also edit, so file
// and dialogs share the same values.
void ProcessSettings_KeMenu(bool) {
  ProcessLongReal_TextFile("Ampl_MinRcelValue", MinRcelValue_KePanel);
  ProcessLongReal_TextFile("Ampl_MaxRcelValue", MaxRcelValue_KePanel);
  ProcessLongReal_TextFile("Ampl_MinRpelValue", MinRpelValue_KePanel);
  ProcessLongReal_TextFile("Ampl_MaxRpelValue", MaxRpelValue_KePanel);
  ProcessLongReal_TextFile("Ampl_MinRcompValue", MinRcompValue_KePanel);
  ProcessLongReal_TextFile("Ampl_MaxRcompValue", MaxRcompValue_KePanel);
  ProcessLongReal_TextFile("Ampl_EnableVcelInterval", EnableVcelInterval_KeMonitor);
  ProcessLongReal_TextFile("Ampl_RcelStepCurrent", RcelStepCurrent_KePanel);
  ProcessLongReal_TextFile("Ampl_RcelCycleLength", RcelCycleLength_KePanel);
  ProcessInt16_TextFile("Ampl_RcelCycleCount", RcelCycleCount_KePanel);
  ProcessLongReal_TextFile("Ampl_RcompStepCurrent", RcompStepCurrent_KePanel);
  ProcessLongReal_TextFile("Ampl_RcompCycleLength", RcompCycleLength_KePanel);
  ProcessInt16_TextFile("Ampl_RcompCycleCount", RcompCycleCount_KePanel);
  ProcessLongReal_TextFile("Ampl_SoundHz_Pro_mV", SoundHzPerMillivolt_KeMonitor);
}

// Finds the electrode's texts by comparing names with strcmp, then applies three checks in order
// and returns the first failure. For example, "R-cel" with lower 5e5 and upper 3e5 passes the
// first two checks and returns the "must be > lower" text. An unknown name checks no limit and
// returns "Unknown electrode.".
const char* CheckRange_KeMenu(const char* what, double lower, double upper) {
  struct Texts {
    const char* what;
    const char* negative;
    const char* notPositive;
    const char* notAbove;
  };
  static const Texts kTexts[] = {
      {"R-cel", "Lower R-cel limit cannot be negative.", "Upper R-cel limit must > 0.",
       "Upper R-cel limit must be > lower R-cel limit."},
      {"R-pel", "Lower R-pel limit cannot be negative.", "Upper R-pel limit must > 0.",
       "Upper R-pel limit must be > lower R-pel limit."},
      {"R-comp", "Lower R-comp limit cannot be negative.", "Upper R-comp limit must > 0.",
       "Upper R-comp limit must be > lower R-comp limit."},
  };
  for (const Texts& t : kTexts) {
    if (std::strcmp(t.what, what) != 0) continue;
    // Written so that a NaN never passes.
    if (!(lower >= 0)) return t.negative;
    if (!(upper > 0)) return t.notPositive;
    if (!(lower < upper)) return t.notAbove;
    return nullptr;
  }
  return "Unknown electrode.";
}

// Accepts step currents from 0 to 1e-5 A, cycle lengths from 0.001 to 0.1 s and counts from 1 to
// 100, all bounds inclusive. The negated comparisons make a NaN fail. For example, a cycle length
// of 0.0005 is refused with the 1 ms text.
const char* CheckMeasureParameters_KeMenu(double stepCurrent, double cycleLength, int32_t cycleCount) {
  if (!(stepCurrent >= 0)) return "Step current cannot be negative.";
  if (!(stepCurrent <= 1e-5)) return "Step current cannot be greater than 10 \xB5" "A";
  if (!(cycleLength >= 0.001)) return "Cycle length must be > 1 ms.";
  if (!(cycleLength <= 0.1)) return "Cycle length must be < 100 ms.";
  if (cycleCount < 1) return "Cycle count must be > 0";
  if (cycleCount > 100) return "Cycle count must be <= 100";
  return nullptr;
}

// Both limits must lie within ±1.5e-4 A, and lower must be strictly below upper. For example,
// -2e-4 fails the first check.
const char* CheckShutoff_KeMenu(double lower, double upper) {
  if (!(lower >= -1.5e-4)) return "Lower limit not reasonable.";
  if (!(upper <= 1.5e-4)) return "Upper limit not reasonable.";
  if (!(lower < upper)) return "Upper limit must be > lower limit.";
  return nullptr;
}

// Clearing the tick makes the next monitor poll measure at once and then schedule itself with the
// new interval.
void SetTrackInterval_KeMenu() {
  if (!AskReal("Tracking Interval [s]:", TrackInterval_KeMonitor)) return;
  State_KeMonitor.nextMeasureResTick = 0;
}

// A cleared tick lets V-cel be enabled again on the next poll, unless high voltage pushes the tick
// forward again.
void SetReEnableDelay_KeMenu() {
  if (!AskReal("V-cel Re-enable Interval [s]:", EnableVcelInterval_KeMonitor)) return;
  State_KeMonitor.nextEnableVcelTick = 0;
}

// Both ranges are edited in one dialog and must both pass before either is stored. The R-comp
// range is asked for separately, only when a compensation controller is present, and cancelling it
// keeps the R-cel and R-pel values already stored.
void SetRpipRanges_KeMenu() {
  double cel[2] = {MinRcelValue_KePanel, MaxRcelValue_KePanel};
  double pel[2] = {MinRpelValue_KePanel, MaxRpelValue_KePanel};
  for (;;) {
    if (!Four_InputDialog("R-cel/R-pel Ranges [Ohm]:", "   lower R-cel limit:", &cel[0], kReal64,
                          "   upper R-cel limit:", &cel[1], kReal64, "   lower R-pel limit:", &pel[0], kReal64,
                          "   upper R-pel limit:", &pel[1], kReal64)) {
      return;
    }
    const char* refusal = CheckRange_KeMenu("R-cel", cel[0], cel[1]);
    if (refusal == nullptr) refusal = CheckRange_KeMenu("R-pel", pel[0], pel[1]);
    if (refusal == nullptr) break;
    OK_Alert(StrRef::FromC(refusal));
  }
  MinRcelValue_KePanel = cel[0];
  MaxRcelValue_KePanel = cel[1];
  MinRpelValue_KePanel = pel[0];
  MaxRpelValue_KePanel = pel[1];
  if (State_KeTypes.CompControllerPresent) AskRange("R-comp", MinRcompValue_KePanel, MaxRcompValue_KePanel);
}

// A cancel on the R-cel dialog also skips the R-comp dialog; a cancel on the R-comp dialog keeps
// the accepted R-cel values.
void SetRcelParameters_KeMenu() {
  if (!AskMeasureParameters("R-cel Parameters:", RcelStepCurrent_KePanel, RcelCycleLength_KePanel,
                            RcelCycleCount_KePanel)) {
    return;
  }
  if (State_KeTypes.CompControllerPresent) {
    AskMeasureParameters("R-comp Parameters:", RcompStepCurrent_KePanel, RcompCycleLength_KePanel,
                         RcompCycleCount_KePanel);
  }
}

// Works on copies, so the clamp's shutoff currents change only after CheckShutoff_KeMenu passes.
void SetAutoClampOffParameters_KeMenu() {
  double lower = LowerShutoffCurrent_KeClamp, upper = UpperShutoffCurrent_KeClamp;
  for (;;) {
    if (!Two_InputDialog("Auto Shutoff Currents:", "   lower limit [A]:", &lower, kReal64, "   upper limit [A]:",
                         &upper, kReal64)) {
      return;
    }
    const char* refusal = CheckShutoff_KeMenu(lower, upper);
    if (refusal == nullptr) break;
    OK_Alert(StrRef::FromC(refusal));
  }
  LowerShutoffCurrent_KeClamp = lower;
  UpperShutoffCurrent_KeClamp = upper;
}

// The calibration's and the self-test's span, told to the program.
class LongRun {
 public:
  // Signals the start when the object is built; the destructor signals the end on every way out of
  // the enclosing scope.
  LongRun() {
    if (hooks.longRunBegins != nullptr) hooks.longRunBegins();
  }
  ~LongRun() {
    if (hooks.longRunEnds != nullptr) hooks.longRunEnds();
  }
  LongRun(const LongRun&) = delete;
  LongRun& operator=(const LongRun&) = delete;
};

// The current clamp mode's settings are stored into the tune record first, and tune mode is set
// afterwards on both branches.
void DoTest_KeMenu() {
  StoreToTuneRecord_KeClamp(State_KeClamp.voltageClamp ? State_KeClamp.vc : State_KeClamp.cc);
  if (Exists_TellTaleFile(StrRef("Y5Debug.On"))) {
    // The run object lives only as long as the self-test.
    const LongRun run;
    RunSelfTest();
  } else {
    OK_Alert(StrRef("Not implemented yet."));
  }
  SetTuneMode_KeClamp();
}

// After confirmation, the current settings are stored to the tune record and save mode is turned
// off before the device start. A start that returns Ok or ScaleFailed goes on to calibrate; any
// other result shows InitDevice_KeInit's message.
void DoCalibrate_KeMenu() {
  if (!AskBeforeDoing_AmplInit(StrRef("Calibrate"))) return;
  StoreToTuneRecord_KeClamp(State_KeClamp.voltageClamp ? State_KeClamp.vc : State_KeClamp.cc);
  SetSaveMode_KePanel(false);
  char message[256] = {};
  // Declared at function scope, so the end hook fires only after the hardware restart and the
  // window reset below.
  const LongRun run;
  const KeInitResult started = InitDevice_KeInit(true, false, StrVar(message));
  if (started != KeInitResult::Ok && started != KeInitResult::ScaleFailed) {
    OK_Alert(StrRef::FromC(message));
  } else {
    SetSaveMode_KePanel(false);
    // The scale is written to the EEPROM only when the automatic calibration returns true; on
    // false, nothing is shown here.
    if (All_KeAutoCalib()) {
      if (WriteScale_KeEEPROM(Scale_KeScale, StrVar(message))) OK_Alert(StrRef("Scale successfully written."));
      else OK_Alert(StrRef::FromC(message));
    }
  }
  // Runs on every path through the function, including a failed start.
  ReInitializeHardware_AmplInit();
  if (hooks.resetWindow != nullptr) hooks.resetWindow();
}

// Needs two confirmations, then sets tune mode before restarting the hardware and the window.
void InitializeAmpl_KeMenu() {
  if (!YesNo_Alert(StrRef("Initialize the Kelo ?"), true)) return;
  if (!AskBeforeDoing_AmplInit(StrRef("Initialize"))) return;
  SetTuneMode_KeClamp();
  ReInitializeHardware_AmplInit();
  if (hooks.resetWindow != nullptr) hooks.resetWindow();
}

// Shows up to three lines: the info text; the interface name, with the device number only for a
// Kyv44 board with a non-empty number; and the DAC and ADC counts, only when there are more than 8
// ADC channels.
void DoSerialNo_KeMenu() {
  char info[64] = {};
  AmplInfo_KeMenu(StrVar(info));
  char name[64] = {};
  ToInterfaceName_Amplifier(Settings_Setup.ADBoard, StrVar(name));
  std::string interfaceLine = name;
  const AmplSettings a = GetAmplSettings_AmplInit();
  if (Settings_Setup.ADBoard == static_cast<uint8_t>(InterfaceType::Kyv44) && a.deviceNumber[0] != '\0') {
    interfaceLine += ", Device Number: ";
    interfaceLine += a.deviceNumber;
  }
  std::string channels;
  if (NumberAdcChannels_JVTBase > 8) {
    channels = std::to_string(NumberDacChannels_JVTBase) + " DAC, " + std::to_string(NumberAdcChannels_JVTBase) +
               " ADC";
  }
  Big_Alert(StrRef::FromC(info), StrRef(std::string_view(interfaceLine)), StrRef(std::string_view(channels)),
            StrRef(""));
}
