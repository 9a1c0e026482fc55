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

extern MenuHandle Menu_Y5CalibMenu;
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
// Calibrate" entry, else into the menu bar. synchronise brings the
// amplifier window in line after an action (null: nothing to do). The
// menu, 0 when it could not be attached.
MenuHandle Install_Y5CalibMenu(bool attach, void (*synchronise)());
// Enabling and check marks; nothing before Install_Y5CalibMenu.
void UpdateVersionMenu_Y5CalibMenu();
// Tester mode for as long as the object lives.
struct TesterMode_Y5CalibMenu {
  TesterSave_Y5Tester save{};
  TesterMode_Y5CalibMenu() { SetStart_Y5Tester(save); }
  ~TesterMode_Y5CalibMenu() { SetEnd_Y5Tester(save); }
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
