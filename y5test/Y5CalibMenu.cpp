/*
 * Builds the "Calibrate" menu in one of two forms, a submenu hung on the options menu or a menu of
 * its own in the menu bar, and keeps a handle to each in file-local state. Install_Y5CalibMenu
 * resets the test results and protocol flags, builds the chosen form and ends by calling
 * UpdateVersionMenu_Y5CalibMenu, which sets enabling and check marks on every form that exists.
 * The two scale-source actions flip ScaleFromDisk_Y5Base and then refresh the menus. The
 * synchroniser and the long-run hooks are stored callbacks; their forwarding functions do nothing
 * while a callback is null. InitModule_Y5CalibMenu only forgets handles, so Shutdown_Y5CalibMenu
 * deletes both menus before calling it.
 */
#include "y5test/Y5CalibMenu.h"

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/Kyv44Tools.h"
#include "amplifier/Amplifier.h"
#include "settings/TellTaleFile.h"
#include "y5/Y5EEPROM.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"
#include "y5test/Y5CalHF.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5TestUt.h"
#include "y5test/Y5Tester.h"

MenuHandle Menu_Y5CalibMenu = 0;
// Set only when the own menu is installed; the attached form keeps whatever an earlier own install
// left, or 0.
int32_t iJoinUnits_Y5CalibMenu = 0, iSplitUnits_Y5CalibMenu = 0, iWriteFPGA_Y5CalibMenu = 0,
        iWriteFirmware_Y5CalibMenu = 0, iIdentify_Y5CalibMenu = 0, iWriteInfo_Y5CalibMenu = 0,
        iDigitalTest_Y5CalibMenu = 0;
bool AmplifierOK_Y5CalibMenu = false, ProbeOK_Y5CalibMenu = false, ExternalOK_Y5CalibMenu = false;
char ReportFolder_Y5CalibMenu[256] = {};
char RangesName_Y5CalibMenu[256] = {};

namespace {

// Set by Install_Y5CalibMenu, called through Synchronise_Y5CalibMenu, cleared by
// InitModule_Y5CalibMenu.
void (*synchroniser)() = nullptr;

// The submenu of the options menu and the menu of its own in the menu bar
// may both exist; every action serves both.
MenuHandle attachedMenu = 0, ownMenu = 0;

// Gives 0 while the interface is closed, so the unit count is never asked of a closed interface.
int32_t ActiveUnits() { return Status_JVT() != InterfaceState::Closed ? GetActiveUnits_JVT() : 0; }

// The HF calibration's tolerances of the medium and high gain ranges.
constexpr double kMediumTolerance = 0.02, kHighTolerance = 0.025;

// Every calibration and test entry is enabled only when the interface is open and AmplKind is 2 or
// more.
bool Ready() { return Status_JVT() != InterfaceState::Closed && State_Y5Types.AmplKind >= 2; }

// Only a board whose EEPROM holds the calibration, addressed without a
// probe-selector position, offers the choice; otherwise the data come from
// disk.
bool EEPROMChoice() { return IsWriteTarget_Y5EEPROM(); }

// Copied whole by InstallLongRunHooks_Y5CalibMenu; InitModule_Y5CalibMenu leaves it as it is.
LongRunHooks_Y5CalibMenu longRun;

}  // namespace

// Replaces both hooks at once, so a field left null turns that side off.
void InstallLongRunHooks_Y5CalibMenu(const LongRunHooks_Y5CalibMenu& hooks) { longRun = hooks; }

void LongRunBegins_Y5CalibMenu() {
  if (longRun.begins != nullptr) longRun.begins();
}

void LongRunEnds_Y5CalibMenu() {
  if (longRun.ends != nullptr) longRun.ends();
}

// Clears the report folder but keeps RangesName_Y5CalibMenu, the three OK flags and the long-run
// hooks.
void InitModule_Y5CalibMenu() {
  Menu_Y5CalibMenu = attachedMenu = ownMenu = 0;
  iJoinUnits_Y5CalibMenu = iSplitUnits_Y5CalibMenu = iWriteFPGA_Y5CalibMenu = 0;
  iWriteFirmware_Y5CalibMenu = iIdentify_Y5CalibMenu = iWriteInfo_Y5CalibMenu = iDigitalTest_Y5CalibMenu = 0;
  synchroniser = nullptr;
  ReportFolder_Y5CalibMenu[0] = 0;
}

MenuHandle Install_Y5CalibMenu(bool attach, void (*synchronise)(), void (*firmware)()) {
  // A reference to the file-local handle, so creating the menu below stores it in the slot of the
  // chosen form.
  MenuHandle& menu = attach ? attachedMenu : ownMenu;
  // Installing a form again deletes its earlier menu first, so the menu is replaced rather than
  // doubled.
  if (menu != 0) DeleteMenu_ModMenus(menu);
  Shutdown_Y5TestGraphics();
  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
  // Only the result records are reset here; the pointers it returns are not used.
  InitAllResults_Y5TestUt(kMediumTolerance, kHighTolerance, mux, main, hf);
  // Rebuilt on each install, so a limits file the user chose earlier is replaced by the default
  // name.
  MakeRangesName_Y5Tester("Selftest_", RangesName_Y5CalibMenu);
  TestErrors_Protocol = 0;
  InitModule_TestBase();
  DoCompare_Protocol = true;
  ShowLimits_Protocol = false;
  TestWriteMode_ADMeasure = 0;
  synchroniser = synchronise;

  if (!attach) {
    // Numbering goes on after the ten fixed entries and the "-" at 11. With a firmware procedure:
    // Identify 16, "-" 17, Version Information 18, "-" 19, Digital I/O Test 20. Without one:
    // Identify 15, Version Information 17, Digital I/O Test 19. The +2 steps skip the separators.
    iJoinUnits_Y5CalibMenu = 12;
    iSplitUnits_Y5CalibMenu = 13;
    iWriteFPGA_Y5CalibMenu = 14;
    iWriteFirmware_Y5CalibMenu = firmware != nullptr ? 15 : 0;
    iIdentify_Y5CalibMenu = iWriteFirmware_Y5CalibMenu != 0 ? 16 : 15;
    iWriteInfo_Y5CalibMenu = iIdentify_Y5CalibMenu + 2;
    iDigitalTest_Y5CalibMenu = iWriteInfo_Y5CalibMenu + 2;
  }

  // The append order must match the entry constants: the two "-" items take numbers 5 and 8.
  CreateNamedMenu_ModMenus(menu, "Calibrate", "Calibrate");
  AppendItem_ModMenus(menu, "Calibrate");
  AppendItem_ModMenus(menu, "Full Test");
  AppendItem_ModMenus(menu, "External Gain Calibration");
  AppendItem_ModMenus(menu, "External Zero Calibration");
  AppendItem_ModMenus(menu, "-");
  AppendItem_ModMenus(menu, "Scale from/to EEPROM");
  AppendItem_ModMenus(menu, "Scale from/to Disk");
  AppendItem_ModMenus(menu, "-");
  AppendItem_ModMenus(menu, "Save Protocol");
  AppendItem_ModMenus(menu, "Print Protocol File");
  SetItemProc_ModMenus(menu, kCalibrate_Y5CalibMenu, Ymp16Calibration_Y5CalibMenu);
  SetItemProc_ModMenus(menu, kFullTest_Y5CalibMenu, TestAll_Y5CalibMenu);
  SetItemProc_ModMenus(menu, kExternalGain_Y5CalibMenu, ExternalGainCalibration_Y5CalibMenu);
  SetItemProc_ModMenus(menu, kExternalZero_Y5CalibMenu, ExternalZeroCalibration_Y5CalibMenu);
  SetItemProc_ModMenus(menu, kScaleFromEEPROM_Y5CalibMenu, ScaleFromEEPROM_Y5CalibMenu);
  SetItemProc_ModMenus(menu, kScaleFromDisk_Y5CalibMenu, ScaleFromDisk_Y5CalibMenu);
  SetItemProc_ModMenus(menu, kSaveProtocol_Y5CalibMenu, WriteAllProtocolFiles_Y5CalibMenu);
  SetItemProc_ModMenus(menu, kPrintProtocol_Y5CalibMenu, PrintProtocolFile_Y5CalibMenu);

  if (!attach) {
    // The unit maintenance entries, and the digital I/O tests, which no
    // step of the full test runs.
    AppendItem_ModMenus(menu, "-");
    AppendItem_ModMenus(menu, "Join Units");
    AppendItem_ModMenus(menu, "Split Units");
    AppendItem_ModMenus(menu, "Upgrade FPGA");
    if (firmware != nullptr) AppendItem_ModMenus(menu, "Upgrade Firmware");
    AppendItem_ModMenus(menu, "Identify Amplifier Unit");
    AppendItem_ModMenus(menu, "-");
    AppendItem_ModMenus(menu, "Version Information");
    AppendItem_ModMenus(menu, "-");
    AppendItem_ModMenus(menu, "Digital I/O Test");
    SetItemProc_ModMenus(menu, iJoinUnits_Y5CalibMenu, JoinUnits_Y5CalibMenu);
    SetItemProc_ModMenus(menu, iSplitUnits_Y5CalibMenu, SplitUnits_Y5CalibMenu);
    SetItemProc_ModMenus(menu, iWriteFPGA_Y5CalibMenu, WriteFPGA_Y5CalibMenu);
    // Without a procedure the entry is neither appended nor numbered, and the update step skips
    // it.
    if (firmware != nullptr) SetItemProc_ModMenus(menu, iWriteFirmware_Y5CalibMenu, firmware);
    SetItemProc_ModMenus(menu, iIdentify_Y5CalibMenu, IdentifyBoard_Y5CalibMenu);
    SetItemProc_ModMenus(menu, iWriteInfo_Y5CalibMenu, ShowHardwareOptions_Ymp5Menus);
    SetItemProc_ModMenus(menu, iDigitalTest_Y5CalibMenu, DigitalTest_Y5CalibMenu);
  }

  if (attach) {
    // Without the options menu or its entry index there is nothing to attach to, so the built menu
    // is deleted and 0 is returned.
    if (Ymp5Menu_Ymp5Menus == 0 || iCalibMenu_Ymp5Menus <= 0) {
      DeleteMenu_ModMenus(menu);
      Menu_Y5CalibMenu = ownMenu;
      return 0;
    }
    AttachMenu_ModMenus(menu, Ymp5Menu_Ymp5Menus, iCalibMenu_Ymp5Menus);
  } else {
    AppendMenu_ModMenus(menu);
  }
  Menu_Y5CalibMenu = menu;
  // Refreshes both forms, not only the one just built.
  UpdateVersionMenu_Y5CalibMenu();
  return Menu_Y5CalibMenu;
}

void UpdateVersionMenu_Y5CalibMenu() {
  // Does nothing before any install.
  if (attachedMenu == 0 && ownMenu == 0) return;
  const bool ready = Ready();
  const bool choice = EEPROMChoice();
  // The disk check mark also shows when the EEPROM offers no choice, even though
  // ScaleFromDisk_Y5Base may be false.
  const bool fromDisk = ScaleFromDisk_Y5Base || !choice;
  const bool kyv44 = EnableKyv44Functions_Y5CalibMenu();
  // The fixed entries exist in both forms and get the same state.
  for (MenuHandle menu : {attachedMenu, ownMenu}) {
    if (menu == 0) continue;
    EnableItem_ModMenus(menu, kCalibrate_Y5CalibMenu, ready);
    EnableItem_ModMenus(menu, kExternalGain_Y5CalibMenu, ready);
    EnableItem_ModMenus(menu, kExternalZero_Y5CalibMenu, ready);
    EnableItem_ModMenus(menu, kFullTest_Y5CalibMenu, ready);
    EnableItem_ModMenus(menu, kSaveProtocol_Y5CalibMenu, ready);
    EnableItem_ModMenus(menu, kPrintProtocol_Y5CalibMenu, ready);
    EnableItem_ModMenus(menu, kScaleFromEEPROM_Y5CalibMenu, ready && choice);
    EnableItem_ModMenus(menu, kScaleFromDisk_Y5CalibMenu, ready && choice);
    CheckItem_ModMenus(menu, kScaleFromEEPROM_Y5CalibMenu, !fromDisk);
    CheckItem_ModMenus(menu, kScaleFromDisk_Y5CalibMenu, fromDisk);
  }
  // The further entries exist only in the own menu.
  if (ownMenu != 0) {
    const bool open = Status_JVT() != InterfaceState::Closed;
    EnableItem_ModMenus(ownMenu, iJoinUnits_Y5CalibMenu, kyv44);
    EnableItem_ModMenus(ownMenu, iSplitUnits_Y5CalibMenu, kyv44);
    EnableItem_ModMenus(ownMenu, iWriteFPGA_Y5CalibMenu, kyv44);
    // Identifying needs at least two active units to tell apart.
    EnableItem_ModMenus(ownMenu, iIdentify_Y5CalibMenu, ready && ActiveUnits() > 1);
    if (iWriteFirmware_Y5CalibMenu != 0) {
      EnableItem_ModMenus(ownMenu, iWriteFirmware_Y5CalibMenu,
                          Ymp4Kind_Y5Base(BoardVersion_Y5Base) == 2 || kyv44);
    }
    EnableItem_ModMenus(ownMenu, iWriteInfo_Y5CalibMenu, open);
    EnableItem_ModMenus(ownMenu, iDigitalTest_Y5CalibMenu, ready);
    // Keeps the plain label while the interface is closed.
    char info[81] = "Version Information";
    if (open) GetVersionInfo_Ymp5Menus(info);
    SetItemText_ModMenus(ownMenu, iWriteInfo_Y5CalibMenu, StrRef::FromC(info));
  }
  AdjustMenus_ModMenus(false);
}

void ScaleFromEEPROM_Y5CalibMenu() {
  // Each scale-source action refreshes the menus afterwards so the check marks follow the choice.
  ScaleFromDisk_Y5Base = false;
  UpdateVersionMenu_Y5CalibMenu();
}

void ScaleFromDisk_Y5CalibMenu() {
  ScaleFromDisk_Y5Base = true;
  UpdateVersionMenu_Y5CalibMenu();
}

// Deletes both forms, then InitModule_Y5CalibMenu zeroes the handles.
void Shutdown_Y5CalibMenu() {
  if (attachedMenu != 0) DeleteMenu_ModMenus(attachedMenu);
  if (ownMenu != 0) DeleteMenu_ModMenus(ownMenu);
  InitModule_Y5CalibMenu();
}

void InitTesterModules_Y5CalibMenu() {
  InitModule_Y5CalibMenu();
  InitAllModules_Y5Tester();
  InitModule_Y5CalHF();
  InitModule_Kyv44Tools();
}

void ShutdownTesterModules_Y5CalibMenu() {
  Shutdown_Y5CalibMenu();
  Shutdown_Y5CalHF();
  Shutdown_Y5TestGraphics();
  Shutdown_Y5TestUt();
}

void Synchronise_Y5CalibMenu() {
  if (synchroniser != nullptr) synchroniser();
}

void OpenTestWindow_Y5CalibMenu() {
  Shutdown_Y5TestGraphics();
  // The window is closed first, so it is reopened only while "Y5Debug.On" exists and otherwise
  // stays closed.
  if (Exists_TellTaleFile(StrRef("Y5Debug.On"))) Initialize_Y5TestGraphics(true, true, true, true);
}

// Closes the window whether or not the constructor opened it.
TestWindow_Y5CalibMenu::~TestWindow_Y5CalibMenu() { Shutdown_Y5TestGraphics(); }
