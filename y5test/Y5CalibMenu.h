// The YMP5/16 service menu "Calibrate": the full self-test of one board or
// a whole rack with its status alert, where the calibration data live (the
// amplifier's EEPROM or scale files), and saving and printing the test
// reports. The amplifier start hangs it on the options menu's "Test and
// Calibrate" entry. Every action runs modally to its end. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "base/BaseTypes.h"
#include "shell/ModMenus.h"
#include "y5test/Y5Tester.h"

// Entry numbers of the fixed entries.
enum : int32_t {
  kCalibrate_Y5CalibMenu = 1,
  kFullTest_Y5CalibMenu = 2,
  kExternalGain_Y5CalibMenu = 3,
  kExternalZero_Y5CalibMenu = 4,
  kScaleFromEEPROM_Y5CalibMenu = 6,
  kScaleFromDisk_Y5CalibMenu = 7,
  kSaveProtocol_Y5CalibMenu = 9,
  kPrintProtocol_Y5CalibMenu = 10,
};

// The menu installed last: the options menu's submenu or the menu of its
// own.
extern MenuHandle Menu_Y5CalibMenu;
// Entry numbers of the own menu's further entries, 0 where there is none.
extern int32_t iJoinUnits_Y5CalibMenu, iSplitUnits_Y5CalibMenu, iWriteFPGA_Y5CalibMenu, iWriteFirmware_Y5CalibMenu,
    iIdentify_Y5CalibMenu, iWriteInfo_Y5CalibMenu, iDigitalTest_Y5CalibMenu;
// The outcome of the last full test of one board: each part passed, or
// was not run.
extern bool AmplifierOK_Y5CalibMenu, ProbeOK_Y5CalibMenu, ExternalOK_Y5CalibMenu;
// The folder the reports go to ("" until a limits file, a report or the
// folder dialog names one).
extern char ReportFolder_Y5CalibMenu[256];
// The limits file the run reads, "Selftest_1x0.YMP" unless the user chose
// another.
extern char RangesName_Y5CalibMenu[256];

// Builds the menu. attach: as the submenu of the options menu's "Test and
// Calibrate" entry, else into the menu bar with the KYV44 unit
// maintenance entries (numbered on from 11: "-", "Join Units", "Split
// Units", "Upgrade FPGA", "Upgrade Firmware" when a firmware procedure is
// given, "Identify Amplifier Unit", "-", "Version Information") and, after
// a "-", "Digital I/O Test". The two forms may exist side by side.
// synchronise brings the amplifier window in line after an action (null:
// nothing to do). The menu, 0 when it could not be attached.
MenuHandle Install_Y5CalibMenu(bool attach, void (*synchronise)(), void (*firmware)() = nullptr);
// Enabling and check marks; nothing before Install_Y5CalibMenu.
void UpdateVersionMenu_Y5CalibMenu();
// Word to the program that a calibration or test run, which waits and
// acquires for minutes of the boards' time, begins and has ended (emulated
// boards' time need not pass on the host's clock meanwhile). Null: nothing.
struct LongRunHooks_Y5CalibMenu {
  void (*begins)() = nullptr;
  void (*ends)() = nullptr;
};
void InstallLongRunHooks_Y5CalibMenu(const LongRunHooks_Y5CalibMenu& hooks);
void LongRunBegins_Y5CalibMenu();
void LongRunEnds_Y5CalibMenu();
// Tester mode, and a long run, for as long as the object lives.
struct TesterMode_Y5CalibMenu {
  TesterSave_Y5Tester save{};
  TesterMode_Y5CalibMenu() {
    LongRunBegins_Y5CalibMenu();
    SetStart_Y5Tester(save);
  }
  ~TesterMode_Y5CalibMenu() {
    SetEnd_Y5Tester(save);
    LongRunEnds_Y5CalibMenu();
  }
  TesterMode_Y5CalibMenu(const TesterMode_Y5CalibMenu&) = delete;
  TesterMode_Y5CalibMenu& operator=(const TesterMode_Y5CalibMenu&) = delete;
};
// The "Test Plot" window of a service run: closed, then opened again with
// its three panes and switches while the switch file "Y5Debug.On" exists.
void OpenTestWindow_Y5CalibMenu();
// The window for as long as the object lives: the user cannot close it, so
// the run that opened it does.
struct TestWindow_Y5CalibMenu {
  TestWindow_Y5CalibMenu() { OpenTestWindow_Y5CalibMenu(); }
  ~TestWindow_Y5CalibMenu();
  TestWindow_Y5CalibMenu(const TestWindow_Y5CalibMenu&) = delete;
  TestWindow_Y5CalibMenu& operator=(const TestWindow_Y5CalibMenu&) = delete;
};
// The synchroniser given at installation.
void Synchronise_Y5CalibMenu();
void ScaleFromEEPROM_Y5CalibMenu();
void ScaleFromDisk_Y5CalibMenu();
void InitModule_Y5CalibMenu();
void Shutdown_Y5CalibMenu();
// The module registry's start and end: the menu with the self-test modules.
void InitTesterModules_Y5CalibMenu();
void ShutdownTesterModules_Y5CalibMenu();

// "Full Test": the active board and probe, or with "All" every board and
// selector position, ending with the amplifier re-initialised.
void TestAll_Y5CalibMenu();
// The amplifier's name in the alerts: the title, on a rack "/" and the
// number of boards (with board: ", 2. amplifier"), with probe and a
// selector ", 3. probe".
void AppendAmplName_Y5CalibMenu(std::string& text, bool withBoard, bool withProbe);
// A status line's part: label, three blanks and "OK", "NOT ok" or, for a
// part that was not run, "skipped".
enum class PartStatus_Y5CalibMenu : uint8_t { Ok, Failed, Skipped };
void WriteStatus_Y5CalibMenu(std::string& text, const char* label, PartStatus_Y5CalibMenu status);

// Shared by the runs of the menu. The question that starts a run ("Test"
// or "Calibrate", the time per slot): FALSE when the user cancels; all for
// every board or selector position, which then starts at board 0 and
// position 1.
bool AllSelector_Y5CalibMenu(const std::string& action, const std::string& duration, bool& all);
// The active board initialised and checked for life; FALSE, with a notebook
// line, when it does not answer.
bool PrepareYmp5_Y5CalibMenu();
// The amplifier re-initialised from its stored calibration, the active
// board kept; the alert "Amplifier re-initialized!" when asked for.
void ResetYmp5_Y5CalibMenu(bool showAlert);

// "Calibrate": the automatic calibration of the active board and position
// or, with "All", of every one, the C-fast table, the pipette offsets and
// the reference-gain trim with the user's help, the records stored in the
// EEPROM or in scale files, the amplifier re-initialised.
void Ymp16Calibration_Y5CalibMenu();
// The same without the question, on the active board and position.
void QK543Calibration_Y5CalibMenu();
void AutoCalibration_Y5CalibMenu(bool withoutQuestion);
// The steps the run calls; the program keeps the defaults (the automatic
// calibration, the C-fast table, the pipette offsets, the model-circuit
// requests and the reference-gain trim of the board), tests put scripted
// ones in their place. A null field restores its default.
struct CalibrationSteps_Y5CalibMenu {
  bool (*prepare)();                 // the board initialised, its limits loaded
  bool (*scale)();                   // the normal stimulus range
  bool (*extended)();                // the extended stimulus range
  uint8_t (*cfastTable)(bool verbose);
  bool (*vpOffsets)(bool useStored);  // the active slot's pipette offsets
  bool (*request10MOhm)();
  bool (*requestRefGainTrim)();
  bool (*refGainTrim)();             // the active slot's trim, stored
};
void InstallCalibrationSteps_Y5CalibMenu(const CalibrationSteps_Y5CalibMenu& steps);
// The pipette offsets the last pipette-offset step found, per gain range.
extern double PipetteOffsets_Y5CalibMenu[3];
// Before anything is written: the file the run will write can be created
// or opened for writing (the temporary scale file while the EEPROM takes
// the records). FALSE after the "write access failed:" alert.
bool ScaleIsWritable_Y5CalibMenu();
// The next board and selector position of an all-run; FALSE after the
// last one.
bool ActivateNext_Y5CalibMenu();
// The run itself on the active slot or, with all, on it and every later
// one; TRUE when every slot and step succeeded. FALSE at once, storing
// nothing, when a board cannot be prepared or has no limits.
bool DoAutoCalibration_Y5CalibMenu(bool all);
// The temporary scale file of the active board ("_temp" after its default
// scale name, the extended range's with the extended-range name).
std::string TempScaleFileName_Y5CalibMenu(bool extended);

// "External Gain Calibration" and "External Zero Calibration": three
// values asked until each passes (a factor 0.8..1.2, an offset at most
// 0.2 V either way) or the user cancels; the current range applied again,
// the scale record offered for saving, the amplifier window synchronised.
void ExternalGainCalibration_Y5CalibMenu();
void ExternalZeroCalibration_Y5CalibMenu();
// TRUE when the value lies in its band; otherwise the refusal's alert, and
// cancel tells whether the user gave up rather than asked for a new value.
bool CheckFactor_Y5CalibMenu(double factor, bool& cancel);
bool CheckOffset_Y5CalibMenu(double offset, bool& cancel);
// Stores the range's new factor and scales its gain-trim DAC by old/new;
// a trim that would leave 1..4093.999... keeps factor and DAC as they were.
void FixGain_Y5CalibMenu(int32_t range, double factor);
// The driver's save question for the changed scale record, and the
// notebook line telling what was saved.
void SaveScaleFile_Y5CalibMenu();

// The own menu's entries. The KYV44 ones are offered with a KYV44
// interface; joining or splitting re-initialises the amplifier.
bool EnableKyv44Functions_Y5CalibMenu();
void JoinUnits_Y5CalibMenu();
void SplitUnits_Y5CalibMenu();
// Only an alert: the FPGA cannot be uploaded from this system.
void WriteFPGA_Y5CalibMenu();
void IdentifyBoard_Y5CalibMenu();
// "Upgrade Firmware": a firmware file chosen, the device checked (one
// device of one unit), the unit's calibration saved as text, the file
// uploaded, the amplifier shut down until the unit is powered anew.
void Kyv44_WriteFirmware_Y5CalibMenu();
// Each failure an alert and FALSE.
bool CheckDeviceAndUnitCount_Y5CalibMenu();
// "KYV44Calib_" + the first six characters of unit 1's serial + ".txt" in
// the default folder; the notebook tells where, or that it failed.
void SaveKyv44Calibration_Y5CalibMenu();
// The digital I/O tests of the active board into its slot and the
// notebook; refused while the interface is closed.
void DigitalTest_Y5CalibMenu();

// "Save Protocol" and "Print Protocol File".
void WriteAllProtocolFiles_Y5CalibMenu();
void PrintProtocolFile_Y5CalibMenu();
// The report folder + "Selftest" (on a rack "-" and the board number, with
// a selector "_" and the position) + ".txt".
std::string ProtocolName_Y5CalibMenu(int32_t board, int32_t position);
// The report of the active board (and, with all, every board and
// position) written where the user chooses: TRUE unless a report could not
// be written.
bool WriteSomeProtocolFiles_Y5CalibMenu(bool all);
// Points the result records at the active board and position and loads
// the limits file into them when they hold none yet (asking for the file
// when it cannot be read). FALSE when there are still no limits.
bool SetResultsAndReadProtocol_Y5CalibMenu();
