/*
 * Builds the serial port configuration window on the ModDialog framework and edits
 * SerialParams_SerialDialog in place. Configure_SerialWindow first keeps a copy in oldSettings. It
 * builds the window once (Fill lays out the items, Lists fills the menus), binds the items to the
 * settings fields, resolves the port and shows it. Undo, Cancel and closing the window restore the
 * copy. Done keeps the edits, copies the port to SerialOn and calls the serialChanged hook.
 */
#include "solutions/SerialWindow.h"

#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "interface/SerialPort.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "solutions/SerialDialog.h"

#include <initializer_list>
#include <string>

DialogRecord Dialog_SerialWindow;

namespace {

using IK = ItemKind;

// Items 1..8 are the controls and the port list, 9..14 the line lists, 15 the port label, and
// 16..21 the line labels.
enum : int32_t {
  kDone = 1,
  kCancel,
  kUndo,
  kToNotebook,
  kOpen,
  kEditStartString,
  kGetDefaults,
  kSerialPort,
  kFirstLine,  // 9..14: the six line settings
  kFirstLabel = 15,
  kItems = 21
};
constexpr int32_t kLines = 6;
// Row 0 holds the port list and rows 1..6 the line settings, 18 apart. Each label sits 2 lower
// than its list.
constexpr int32_t kRows[7] = {21, 39, 57, 75, 93, 111, 129};
constexpr uint8_t kEscape = 27;

DialogRecord& D = Dialog_SerialWindow;
DialogItemPtr items[kItems + 1];
SerialSettings_SerialDialog oldSettings{};
// This is the Open switch's bound value, and the button reads "Close" while it is true.
bool openShown = false;
// The port shown before the latest list choice, which ChangePort compares with the newly bound
// value.
uint8_t shownPort = 0;

void Nothing() {}
Hooks_SerialWindow hooks{Nothing};

SerialSettings_SerialDialog& S() { return SerialParams_SerialDialog; }

struct LineList {
  const char* name;
  const char* label;
  std::initializer_list<const char*> entries;
};
// Bind ties list n to lineSettings[n], so this order must match the six stored bytes.
const LineList kLineLists[kLines] = {
    {"BaudRate",
     "Baud Rate",
     {"300", "600", "1200", "1800", "2400", "3600", "4800", "7200", "9600", "19200", "38400", "57600", "115200",
      "128000", "256000"}},
    {"StopBit", "Stop Bit", {"Stop_1.0", "Stop_1.5", "Stop_2.0"}},
    {"Parity", "Parity", {"No Parity", "Even Parity", "Odd Parity"}},
    {"DataBit", "Data Bit", {"Data_5", "Data_6", "Data_7", "Data_8"}},
    {"XOnXOff", "XOn/XOff", {"Off", "On"}},
    {"RtsCts", "Rts/Cts", {"Off", "On"}},
};

void Text(int32_t item, IK kind, const std::string& name, const char* text, int32_t x, int32_t y, int32_t w,
          int32_t h) {
  FillTextField_ModDialogUt(D, item, kind, StrRef(name), false, StrRef::FromC(text), x, y, w, h);
}

void Fill() {
  Text(kDone, IK::Button, "Done", "Done", 159, 226, 49, 18);
  Text(kCancel, IK::Button, "Cancel", "Cancel", 35, 226, 95, 18);
  Text(kUndo, IK::Button, "Undo", "Undo", 159, 201, 49, 18);
  Text(kToNotebook, IK::CheckBox, "ToNotebook", "To Notebook", 35, 176, 95, 18);
  Text(kOpen, IK::Switch, "Open", "Open", 159, 155, 49, 18);
  Text(kEditStartString, IK::Button, "EditStartString", "Edit Start String", 35, 155, 95, 18);
  Text(kGetDefaults, IK::Button, "GetDefaults", "Get Defaults", 35, 201, 95, 18);
  Text(kSerialPort, IK::List, "SerialPort", "", 108, kRows[0], 103, 16);
  Text(kFirstLabel, IK::Text, "SerialPortH", "Serial Port", 5, kRows[0] + 2, 103, 19);
  for (int32_t n = 0; n < kLines; ++n) {
    Text(kFirstLine + n, IK::List, kLineLists[n].name, "", 108, kRows[n + 1], 103, 16);
    Text(kFirstLabel + 1 + n, IK::Text, std::string(kLineLists[n].name) + "H", kLineLists[n].label, 5,
         kRows[n + 1] + 2, 103, 19);
  }
}

// "Off" comes first, so EnablePorts addresses port p as entry p + 1.
void PortList() {
  CreateMenuList_ModDialogUt(D, kSerialPort, "");
  AddListItem_ModDialogUt(D, kSerialPort, "Off");
  for (int32_t port = 1; port <= GetPortCount_SerialDialog(); ++port) {
    char name[64] = {};
    GetPortName_SerialDialog(port, name);
    AddListItem_ModDialogUt(D, kSerialPort, name[0] != '\0' ? StrRef::FromC(name) : StrRef("n.a."));
  }
}

void Lists() {
  PortList();
  for (int32_t n = 0; n < kLines; ++n) {
    CreateMenuList_ModDialogUt(D, kFirstLine + n, "");
    for (const char* e : kLineLists[n].entries) AddListItem_ModDialogUt(D, kFirstLine + n, StrRef::FromC(e));
  }
}

// A port can be chosen when the driver names it and no driver holds it.
void EnablePorts() {
  for (int32_t port = 1; port <= GetPortCount_SerialDialog(); ++port) {
    char name[64] = {};
    GetPortName_SerialDialog(port, name);
    EnableItemInList_ModDialogUt(D, kSerialPort, port + 1, name[0] != '\0' && !PortReserved_SerialDialog(port));
  }
}

// The Open switch and the line lists can be used only while a port name is set.
void Enabling() {
  const bool named = S().portName[0] != '\0';
  if (DialogItem* it = Item_ModDialogUt(D, kOpen)) it->Enabled = named;
  for (int32_t n = 0; n < kLines; ++n)
    if (DialogItem* it = Item_ModDialogUt(D, kFirstLine + n)) it->Enabled = named;
}

void Redraw() {
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

// Resyncing shownPort makes the next ChangePort compare against what is now shown.
void ShowValues() {
  shownPort = S().port;
  Enabling();
  Redraw();
}

void UpdateOpen() {
  // The real driver state is read here, so a failed open leaves the switch showing "Open".
  openShown = PortIsOpen_SerialDialog();
  Assign_Strings(StrVar(D.Items[kOpen]->Text, kNameLength_ModDialog - 1), StrRef(openShown ? "Close" : "Open"));
}

// When the bound value is set the port is opened, otherwise the current port is closed. UpdateOpen
// then replaces the value with the real state.
void DoOpen() {
  if (openShown)
    OpenPort_SerialDialog();
  else if (S().port != 0)
    Close_SerialPort(S().port);
  UpdateOpen();
  Redraw();
}

bool Final() { return GetSelectionMode_ModDialog() != 1; }

// The list has already stored the new number. The old one is put back for a moment so that
// PortIsOpen_SerialDialog checks the port being left. Unless "Close It" is chosen, with Cancel as
// the unattended answer, the old port stays. Nothing happens unless Final() holds.
void ChangePort() {
  if (!Final()) return;
  const uint8_t chosen = S().port;
  S().port = shownPort;
  if (chosen != shownPort && PortIsOpen_SerialDialog()) {
    if (AskChoice_SerialDialog(StrRef("The previous serial port is still open:"), StrRef("Close It"), StrRef(""),
                               StrRef("Cancel"), 3, 3) != 1) {
      Redraw();
      return;
    }
    Close_SerialPort(shownPort);
  }
  S().port = chosen;
  char name[64] = {};
  if (chosen != 0) GetPortName_SerialDialog(chosen, name);
  Assign_Strings(StrVar(S().portName), StrRef::FromC(name));
  UpdateOpen();
  ShowValues();
}

// The text is edited in a copy and stored only when the editor returns true, after being
// normalised.
void EditStartString() {
  char text[sizeof S().startupString] = {};
  Assign_Strings(StrVar(text), StrRef::FromC(S().startupString));
  if (!EditBigString_Alert(StrRef("Serial Initialization String:"), StrVar(text), false)) return;
  CheckEscapedChars_SerialDialog(StrVar(text));
  Assign_Strings(StrVar(S().startupString), StrRef::FromC(text));
  WriteLine_TermIO("Serial Initialization String:");
  WriteLine_TermIO(StrRef("\"" + std::string(text) + "\""));
}

void GetDefaults() {
  DefaultState_SerialDialog();
  // Makes the items show the defaults just written into the bound fields.
  CheckAllValues_ModDialogUt(D);
  ShowValues();
}

void Undo() {
  S() = oldSettings;
  ShowValues();
}

// SerialOn follows the restored port, so the settings end as they were.
void Cancel() {
  S() = oldSettings;
  Settings_Setup.SerialOn = S().port;
  Hide_ModDialog(&D);
}

void Done() {
  Settings_Setup.SerialOn = S().port;
  Hide_ModDialog(&D);
  // The hook runs after hiding, with SerialOn already set to the new port.
  hooks.serialChanged();
}

// Closing the window any other way has the same effect as Cancel.
bool HideWindow(int32_t) {
  S() = oldSettings;
  Settings_Setup.SerialOn = S().port;
  return true;
}

bool Broadcast(int32_t message) {
  if (message >= 1 && message <= 3) Redraw();
  return true;
}

// This runs on every Configure call. Return (13) presses Done and Escape presses Cancel.
void Bind() {
  FillProcField_ModDialogUt(D, kDone, nullptr, Done, nullptr);
  FillProcField_ModDialogUt(D, kCancel, nullptr, Cancel, nullptr);
  FillProcField_ModDialogUt(D, kUndo, nullptr, Undo, nullptr);
  FillProcField_ModDialogUt(D, kToNotebook, &Settings_Setup.SerialWrite, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kOpen, &openShown, DoOpen, UpdateOpen);
  FillProcField_ModDialogUt(D, kEditStartString, nullptr, EditStartString, nullptr);
  FillProcField_ModDialogUt(D, kGetDefaults, nullptr, GetDefaults, nullptr);
  FillProcField_ModDialogUt(D, kSerialPort, &S().port, ChangePort, nullptr);
  for (int32_t n = 0; n < kLines; ++n)
    FillProcField_ModDialogUt(D, kFirstLine + n, &S().lineSettings[n], nullptr, nullptr);
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, false, true);
  SetCommandKey_ModDialogUt(D, kCancel, kEvCharacter, static_cast<char>(kEscape), 0, false, true);
}

}  // namespace

void InstallHooks_SerialWindow(const Hooks_SerialWindow& h) {
  hooks.serialChanged = h.serialChanged != nullptr ? h.serialChanged : Nothing;
}

void InitModule_SerialWindow() {
  ClearRecord_ModDialogUt(D);
  oldSettings = SerialSettings_SerialDialog{};
}

bool InitDialog_SerialWindow() {
  // Built only once; later calls reuse the window and only rebind.
  if (!D.Open) {
    constexpr int32_t kLeft = 130, kTop = 320, kWidth = 218, kHeight = 235;
    if (!InitializeRecord_ModDialogUt(D, items, true, true, "Serial Port Configuration", "SerialPortConfig",
                                      Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, kLeft,
                                      kTop + kHeight, kWidth, kHeight, 900) ||
        !Initialize_ModDialog(D, 2, Fill, Lists, true, true, false, false, false, "SerialPortConfig")) {
      OK_Alert("Could not initialize Serial Dialog");
      return false;
    }
    SetProcs_ModDialog(D, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HideWindow,
                       Broadcast, nullptr);
    StoreAndAlert_ModDialog(D, "SerialPortConfig");
  }
  Bind();
  return true;
}

void Configure_SerialWindow() {
  // The copy is taken before anything changes. The port is resolved before shownPort and the
  // enabling read it. The items are synced only after the window is in front.
  oldSettings = S();
  if (!InitDialog_SerialWindow()) return;
  CheckDeviceName_SerialDialog();
  EnablePorts();
  shownPort = S().port;
  UpdateOpen();
  if (!BringToFront_ModDialog(&D)) {
    OK_Alert("BringToFront failed");
    return;
  }
  CheckAllValues_ModDialogUt(D);
  Enabling();
  Update_ModDialog(&D);
}

void Shutdown_SerialWindow() { Shutdown_ModDialog(D); }
