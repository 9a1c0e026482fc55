#include "y5test/Y5CalibMenu.h"

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/Kyv44Tools.h"
#include "settings/TellTaleFile.h"
#include "y5/Y5EEPROM.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestUt.h"
#include "y5test/Y5Tester.h"

MenuHandle Menu_Y5CalibMenu = 0;
bool AmplifierOK_Y5CalibMenu = false, ProbeOK_Y5CalibMenu = false, ExternalOK_Y5CalibMenu = false;
char ReportFolder_Y5CalibMenu[256] = {};
char RangesName_Y5CalibMenu[256] = {};

namespace {

void (*synchroniser)() = nullptr;

// The HF calibration's tolerances of the medium and high gain ranges.
constexpr double kMediumTolerance = 0.02, kHighTolerance = 0.025;

bool Ready() { return Status_JVT() != InterfaceState::Closed && State_Y5Types.AmplKind >= 2; }

// Only a board whose EEPROM holds the calibration, addressed without a
// probe-selector position, offers the choice; otherwise the data come from
// disk.
bool EEPROMChoice() { return IsWriteTarget_Y5EEPROM(); }

}  // namespace

void InitModule_Y5CalibMenu() {
  Menu_Y5CalibMenu = 0;
  synchroniser = nullptr;
  ReportFolder_Y5CalibMenu[0] = 0;
}

MenuHandle Install_Y5CalibMenu(bool attach, void (*synchronise)()) {
  if (Menu_Y5CalibMenu != 0) Shutdown_Y5CalibMenu();
  Shutdown_Y5TestGraphics();
  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
  InitAllResults_Y5TestUt(kMediumTolerance, kHighTolerance, mux, main, hf);
  MakeRangesName_Y5Tester("Selftest_", RangesName_Y5CalibMenu);
  TestErrors_Protocol = 0;
  InitModule_TestBase();
  DoCompare_Protocol = true;
  ShowLimits_Protocol = false;
  TestWriteMode_ADMeasure = 0;
  synchroniser = synchronise;

  CreateNamedMenu_ModMenus(Menu_Y5CalibMenu, "Calibrate", "Calibrate");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "Calibrate");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "Full Test");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "External Gain Calibration");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "External Zero Calibration");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "-");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "Scale from/to EEPROM");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "Scale from/to Disk");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "-");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "Save Protocol");
  AppendItem_ModMenus(Menu_Y5CalibMenu, "Print Protocol File");
  SetItemProc_ModMenus(Menu_Y5CalibMenu, kFullTest_Y5CalibMenu, TestAll_Y5CalibMenu);
  SetItemProc_ModMenus(Menu_Y5CalibMenu, kScaleFromEEPROM_Y5CalibMenu, ScaleFromEEPROM_Y5CalibMenu);
  SetItemProc_ModMenus(Menu_Y5CalibMenu, kScaleFromDisk_Y5CalibMenu, ScaleFromDisk_Y5CalibMenu);
  SetItemProc_ModMenus(Menu_Y5CalibMenu, kSaveProtocol_Y5CalibMenu, WriteAllProtocolFiles_Y5CalibMenu);
  SetItemProc_ModMenus(Menu_Y5CalibMenu, kPrintProtocol_Y5CalibMenu, PrintProtocolFile_Y5CalibMenu);

  if (attach) {
    if (Ymp5Menu_Ymp5Menus == 0 || iCalibMenu_Ymp5Menus <= 0) {
      DeleteMenu_ModMenus(Menu_Y5CalibMenu);
      return 0;
    }
    AttachMenu_ModMenus(Menu_Y5CalibMenu, Ymp5Menu_Ymp5Menus, iCalibMenu_Ymp5Menus);
  } else {
    AppendMenu_ModMenus(Menu_Y5CalibMenu);
  }
  UpdateVersionMenu_Y5CalibMenu();
  return Menu_Y5CalibMenu;
}

void UpdateVersionMenu_Y5CalibMenu() {
  if (Menu_Y5CalibMenu == 0) return;
  const bool ready = Ready();
  const bool choice = EEPROMChoice();
  // The automatic calibration and the external gain and zero calibrations
  // have no action yet: their entries stay off rather than do nothing.
  EnableItem_ModMenus(Menu_Y5CalibMenu, kCalibrate_Y5CalibMenu, false);
  EnableItem_ModMenus(Menu_Y5CalibMenu, kExternalGain_Y5CalibMenu, false);
  EnableItem_ModMenus(Menu_Y5CalibMenu, kExternalZero_Y5CalibMenu, false);
  EnableItem_ModMenus(Menu_Y5CalibMenu, kFullTest_Y5CalibMenu, ready);
  EnableItem_ModMenus(Menu_Y5CalibMenu, kSaveProtocol_Y5CalibMenu, ready);
  EnableItem_ModMenus(Menu_Y5CalibMenu, kPrintProtocol_Y5CalibMenu, ready);
  EnableItem_ModMenus(Menu_Y5CalibMenu, kScaleFromEEPROM_Y5CalibMenu, ready && choice);
  EnableItem_ModMenus(Menu_Y5CalibMenu, kScaleFromDisk_Y5CalibMenu, ready && choice);
  const bool fromDisk = ScaleFromDisk_Y5Base || !choice;
  CheckItem_ModMenus(Menu_Y5CalibMenu, kScaleFromEEPROM_Y5CalibMenu, !fromDisk);
  CheckItem_ModMenus(Menu_Y5CalibMenu, kScaleFromDisk_Y5CalibMenu, fromDisk);
  AdjustMenus_ModMenus(false);
}

void ScaleFromEEPROM_Y5CalibMenu() {
  ScaleFromDisk_Y5Base = false;
  UpdateVersionMenu_Y5CalibMenu();
}

void ScaleFromDisk_Y5CalibMenu() {
  ScaleFromDisk_Y5Base = true;
  UpdateVersionMenu_Y5CalibMenu();
}

void Shutdown_Y5CalibMenu() {
  if (Menu_Y5CalibMenu != 0) DeleteMenu_ModMenus(Menu_Y5CalibMenu);
  InitModule_Y5CalibMenu();
}

void InitTesterModules_Y5CalibMenu() {
  InitModule_Y5CalibMenu();
  InitAllModules_Y5Tester();
  InitModule_Kyv44Tools();
}

void ShutdownTesterModules_Y5CalibMenu() {
  Shutdown_Y5CalibMenu();
  Shutdown_Y5TestGraphics();
  Shutdown_Y5TestUt();
}

void Synchronise_Y5CalibMenu() {
  if (synchroniser != nullptr) synchroniser();
}

void OpenTestWindow_Y5CalibMenu() {
  Shutdown_Y5TestGraphics();
  if (Exists_TellTaleFile(StrRef("Y5Debug.On"))) Initialize_Y5TestGraphics(true, true, true, true);
}

TestWindow_Y5CalibMenu::~TestWindow_Y5CalibMenu() { Shutdown_Y5TestGraphics(); }
