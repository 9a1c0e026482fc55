/*
 * Handles the Hardware pane's amplifier, interface and board choices, demo mode, the 3-electrode
 * mode and amplifier visibility. Each choice edits a mirror and acts only on the final selection.
 * A change of interface or board shuts the hardware down, stores the new setting and
 * reinitializes; if the user cancels after a failed check, the old values are restored.
 * UpdateY5Lists_SetupDialog then enables the items that the amplifier kind and program kind use
 * and relabels the board list by the buses the interface supports. UpdateMirrors_SetupInterface
 * refills the mirrors from the settings and the interface status.
 */
#include "setupwin/SetupInterface.h"

#include <algorithm>
#include <string>

#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AmplifierSettings.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "interface/InterfaceBus.h"
#include "interface/JVT.h"
#include "settings/Setup.h"
#include "setupwin/SetupDialog.h"
#include "setupwin/SetupDialogBase.h"
#include "setupwin/SetupLists.h"
#include "setupwin/SetupScaling.h"
#include "setupwin/SetupTraces.h"
#include "shell/Alert.h"
#include "stimedit/PgfFill.h"
#include "tree/RunState.h"

namespace {

DialogRecord& Table = Dialog_SetupDialog;
SettingsRecord& S() { return Settings_Setup; }

constexpr int32_t kBoardList = 28;

uint8_t amplifierEntry = 0, interfaceEntry = 0, boardEntry = 0, demoMode = 0;

bool Final() { return GetSelectionMode_ModDialog() == kSelectionFinal; }

// Items of other panes are hidden by the pane switch: only their enabled
// state is set here.
void Enable(int32_t item, bool on) {
  if (Made_SetupDialogBase(item)) Table.Items[item]->Enabled = on;
}

// Hardware counts as in use only outside analysis-only runs and while the interface is not closed.
bool HardwareFlag() { return !State_StimBase.analysisOnly && Status_JVT() != InterfaceState::Closed; }

void Redraw() {
  if (Table.Open) Update_ModDialog(&Table);
}

std::string InterfaceName(uint8_t type) {
  char name[64] = {};
  // The name goes into a zeroed 64-byte buffer that takes at most 63 characters, so it always
  // stays terminated.
  ToInterfaceName_Amplifier(type, StrVar(name, 63));
  return std::string(StrRef::FromC(name).view());
}

std::string AmplifierName(const SettingsRecord& s) {
  char name[64] = {};
  ToAmplifierName_Amplifier(s.ActiveAmpl, s.AmplVersion, false, StrVar(name, 63));
  return std::string(StrRef::FromC(name).view());
}

void SetNewADBoard_56() {
  if (!Final()) return;
  SettingsRecord& s = S();
  bool hardware = HardwareFlag();
  const uint8_t type = interfaceEntry, oldType = s.ADBoard, oldBoard = s.ADBoardNo;
  if (type == oldType) return;
  // The drivers bind such an amplifier to its own interface whatever the
  // configuration names, so another choice would start the amplifier's
  // interface on the other one's board number.
  const int32_t own = OwnInterface_AmplInit(s.ActiveAmpl);
  if (own != kNoOwnInterface_AmplInit && type != own) {
    OK_Alert(StrRef(std::string_view("The " + AmplifierName(s) + " runs on its own interface, the " +
                                     InterfaceName(uint8_t(own)) + ".\rChoose another amplifier first.")));
    // The list goes back to the old interface, and no setting changes.
    interfaceEntry = oldType;
    Redraw();
    return;
  }
  // The board number is clamped to the new interface's range before the hardware is shut down and
  // the new interface stored.
  uint8_t board = s.ADBoardNo;
  bool pci = false, usb = false;
  GetBusTypes_SetupDialog(type, board, pci, usb);
  ShutdownHardware_Amplifier();
  s.ADBoard = type;
  s.ADBoardNo = board;
  SetInterface_Amplifier();
  const std::string name = InterfaceName(type);
  // The user is asked before real hardware is initialized; answering NO initializes without
  // hardware.
  if (!State_StimBase.analysisOnly && hardware)
    hardware = YesNo_Alert(StrRef(std::string_view("Initialize the " + name + " ?")), true);
  if (hardware && !CheckADBoard_Amplifier()) {
    Beep_Alert();
    const std::string text = "The selected " + name + " failed to initialize.\rPlease make sure that the selection " +
                             "is correct and the board and cables properly installed:";
    // Any answer other than Continue restores the old interface and board and shuts the hardware
    // down again.
    if (Choice_Alert(StrRef(std::string_view(text)), "Continue", "Cancel", "", 2) != 1) {
      s.ADBoard = oldType;
      s.ADBoardNo = oldBoard;
      interfaceEntry = oldType;
      ShutdownHardware_Amplifier();
      Redraw();
      return;
    }
  }
  // Reached after success, after Continue, or without hardware; the lists are then refreshed for
  // the new interface.
  InitializeHardware_Amplifier(hardware, true);
  UpdateY5Lists_SetupDialog(false);
  Redraw();
}

void SetNewBoardType_54() {
  // A non-final or unchanged selection does nothing.
  if (!Final() || boardEntry == S().ADBoardNo) return;
  const bool hardware = HardwareFlag();
  ShutdownHardware_Amplifier();
  S().ADBoardNo = boardEntry;
  InitializeHardware_Amplifier(hardware, true);
  Redraw();
}

void SetAmplifier_140() {
  if (!Final()) return;
  if (!SetAmplifier_SetupInterface(amplifierEntry))
    amplifierEntry = uint8_t(AmplifierToChar_Amplifier(S().ActiveAmpl, S().AmplVersion));
  Redraw();
}

void SetHWDemoMode_141() {
  // Turning demo mode on shuts the hardware down only when the interface is open and the user
  // confirms; turning it off initializes hardware.
  if (demoMode != 0) {
    if (Status_JVT() != InterfaceState::Closed &&
        YesNo_Alert("Are you sure you want to switch to Demo Mode ?", false))
      ShutdownHardware_Amplifier();
  } else {
    InitializeHardware_Amplifier(true, true);
  }
  // The mirror follows the real interface state, so a declined switch shows demo mode as off.
  demoMode = Status_JVT() == InterfaceState::Closed ? 1 : 0;
  Redraw();
}

// The checkbox has already taken the new state.
void SetElec3Mode_182() {
  SettingsRecord& s = S();
  // Amplifier 0 sets the mode without a check. For other amplifiers, a mode they refuse is turned
  // back off after an alert.
  if (s.ActiveAmpl == 0) {
    SetElect3_Amplifier();
  } else if (s.Elec3Mode && !SetElect3_Amplifier()) {
    OK_Alert("This Ymp16 version does not support the 3-electrode mode.");
    s.Elec3Mode = false;
  }
  UpdateTraceKindLists_SetupDialog();
  SetRecreateAmplDial_40();
  Redraw();
}

void SetAmplVisible_184() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  SettingsRecord& s = S();
  // Only the first AmplBoards boxes, clamped to 1..8, are counted; if none is checked, amplifier 1
  // is checked again after an alert.
  const int32_t boards = std::clamp<int32_t>(s.AmplBoards, 1, 8);
  bool any = false;
  for (int32_t i = 0; i < boards; ++i) any = any || s.Amplifier.visible[i];
  if (!any) {
    OK_Alert("At least one amplifier must be visible!");
    s.Amplifier.visible[0] = true;
  }
  for (int32_t i = 0; i < boards; ++i)
    if (Table.Open && Made_SetupDialogBase(51 + i)) UpdateItem_ModDialog(&Table, 51 + i);
  SetRestartMessage_39();
}

}  // namespace

void GetBusTypes_SetupDialog(uint8_t interfaceType, uint8_t& board, bool& pci, bool& usb) {
  // Reports whether the interface uses PCI or USB and clamps the board number through the bus
  // module; the board argument is changed in place.
  const InterfaceBuses buses = BusesOf_InterfaceBus(interfaceType);
  pci = buses.pci;
  usb = buses.usb;
  board = ClampBoard_InterfaceBus(interfaceType, board);
}

bool SetAmplifier_SetupInterface(int32_t entry) {
  SettingsRecord& s = S();
  uint8_t model = 0;
  char version = 0;
  CharToAmplifier_Amplifier(entry, model, version);
  // For models 5 and 6, a new version also counts as a change: model 5 with another version is a
  // change, while model 2 chosen again is not.
  const bool changed = model != s.ActiveAmpl || ((model == 5 || model == 6) && version != s.AmplVersion);
  if (changed) {
    const TreeHandle& h = State_StimBase.handle;
    // The change is refused while a data file is open for writing, before anything is altered.
    if (h.dataFile.open && h.writable) {
      OK_Alert("Amplifier cannot be changed while a data file is open for writing!");
      return false;
    }
    bool pci = false, usb = false;
    GetBusTypes_SetupDialog(s.ADBoard, s.ADBoardNo, pci, usb);
    // The version is stored only for program kinds 0 and 1.
    if (ProgramKind_StimBase <= 1 && (model == 5 || model == 6)) s.AmplVersion = version;
    ChangeAmplifier_Amplifier(model);
    Pending_SetupDialog.recreateAmplDial = false;
  } else if (demoMode == 0) {
    InitializeHardware_Amplifier(true, true);
  } else if (Status_JVT() != InterfaceState::Closed &&
             YesNo_Alert("Are you sure you want to switch to Demo Mode ?", false)) {
    ShutdownHardware_Amplifier();
  }
  UpdateYmpLists_SetupDialogFill();
  UpdateY5Lists_SetupDialog(false);
  ShowHideScalingIcons_67(false);
  UpdateTraceKindLists_SetupDialog();
  UpdateMirrors_SetupInterface();
  return true;
}

void UpdateY5Lists_SetupDialog(bool redraw) {
  SettingsRecord& s = S();
  const uint8_t kind = State_StimBase.amplifierKind;
  // Amplifier kinds 1, 2 and 4 count as external here.
  const bool external = kind == 1 || kind == 2 || kind == 4;
  // Program kinds 2 and above enable the channel and scale items only for external kinds.
  if (ProgramKind_StimBase >= 2) {
    for (int32_t item : {67, 69, 71, 73, 75}) Enable(item, external);
  } else {
    // Kind 0 on a Ymp5N disables items 67 and 69 and enables entry 3 of item 145.
    const bool multiProbe = kind == 0 && State_StimBase.isYmp5N;
    Enable(67, !multiProbe);
    Enable(69, !multiProbe);
    Enable(47, kind != 4);
    Enable(71, kind == 1 || kind == 4);
    Enable(73, kind == 4);
    Enable(75, kind == 1 || kind == 4);
    if (Made_SetupDialogBase(145)) EnableItemInList_ModDialogUt(Table, 145, 3, multiProbe);
    Enable(48, s.ActiveAmpl != 0);
    Enable(49, s.ActiveAmpl == 0);
    for (int32_t item : {50, 59, 60, 61, 62}) Enable(item, kind == 0);
  }
  Enable(63, external);
  RetitleChannelLists_SetupDialog(external);
  bool pci = false, usb = false;
  // This call can change the stored board number, which is why boardEntry is read from the
  // settings afterwards.
  GetBusTypes_SetupDialog(s.ADBoard, s.ADBoardNo, pci, usb);
  // Entries 1..3 use indexes 0..2 and follow PCI support, and entries 4..6 repeat indexes 0..2
  // with the flag set and follow USB support; entry 5 is index 1 with the flag.
  if (Made_SetupDialogBase(kBoardList))
    for (int32_t e = 1; e <= 6; ++e) {
      char text[40] = {};
      BoardText_SetupDialog(text, (e - 1) % 3, e > 3);
      ChangeListText_ModDialogUt(Table, kBoardList, e, StrRef::FromC(text));
      EnableItemInList_ModDialogUt(Table, kBoardList, e, e <= 3 ? pci : usb);
    }
  boardEntry = s.ADBoardNo;
  UpdateY5Lists_PgfFill(redraw);
  if (redraw) Redraw();
}

void BindInterface_SetupInterface() {
  SettingsRecord& s = S();
  UpdateMirrors_SetupInterface();
  const struct {
    int32_t item;
    void* value;
    void (*action)();
  } fields[] = {{26, &amplifierEntry, SetAmplifier_140}, {27, &interfaceEntry, SetNewADBoard_56},
                {kBoardList, &boardEntry, SetNewBoardType_54}, {29, &demoMode, SetHWDemoMode_141},
                {49, &s.Elec3Mode, SetElec3Mode_182}, {50, &s.Elec3Mode, SetElec3Mode_182}};
  for (const auto& f : fields)
    if (Made_SetupDialogBase(f.item)) FillProcField_ModDialogUt(Table, f.item, f.value, f.action, nullptr);
  // Visibility boxes 51..58 edit amplifiers 1..8.
  for (int32_t n = 1; n <= 8; ++n)
    if (Made_SetupDialogBase(50 + n))
      FillProcField_ModDialogUt(Table, 50 + n, &s.Amplifier.visible[n - 1], SetAmplVisible_184, nullptr);
  UpdateY5Lists_SetupDialog(false);
}

void UpdateMirrors_SetupInterface() {
  const SettingsRecord& s = S();
  amplifierEntry = uint8_t(AmplifierToChar_Amplifier(s.ActiveAmpl, s.AmplVersion));
  interfaceEntry = s.ADBoard;
  boardEntry = s.ADBoardNo;
  // Demo mode shows as on whenever the interface is closed.
  demoMode = Status_JVT() == InterfaceState::Closed ? 1 : 0;
}
