/*
 * Builds the YMP400 service pane inside the shared amplifier dialog record and ties each item to a
 * file-scope variable and an action. FillDialog places the items, CreateMenuLists fills the trace
 * list and FillProcFields binds them. Actions pass values on to the amplifier core (send a line,
 * set the delay, reconnect), and the update procedures read the core's values back into the items.
 * Every public call except InitModule returns at once while DebugOn_Ymp400Debug is false, so
 * Initialize_Ymp400Debug must run before the layout calls.
 */
#include "amplwin/Ymp400Debug.h"

#include <algorithm>

#include "amplifier/Amplifier.h"
#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp400Reply.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "interface/Ymp400_USB.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "tree/RunState.h"

#include <cstring>
#include <initializer_list>
#include <string>

// Set only by Initialize_Ymp400Debug and cleared by InitModule_Ymp400Debug; the layout and binding
// calls all test it first.
bool DebugOn_Ymp400Debug = false;

namespace {

using K = ItemKind;
using VT = ItemValueType;

// The same record the YMP5/16 pane uses; that pane numbers its items from 272 as well, but only
// one of the two can be on, because each requires a different amplifier kind.
DialogRecord& W = Dialog_Ymp5Base;

// Each caption item is its field's number plus one: kSend 272 has kSendH 273, kSendDelay 277 has
// 278, and kFirmware 279 has 280.
enum Item : int32_t {
  kSend = 272, kSendH = 273, kDebugWrite = 274, kShowAlerts = 275, kConnect = 276, kSendDelay = 277,
  kSendDelayH = 278, kFirmware = 279, kFirmwareH = 280,
};

// One line for the link: 63 characters and the end.
constexpr int32_t kLine = kTextSize_Ymp400_USB - 1;

// The edit field takes at most 80 characters (sizeof - 1), which is more than the link takes;
// SendToYmp400 refuses the longer ones instead of cutting them.
char sendText[81] = {};
char firmware[81] = {};
// The list's position: 0 for none, 1 for changes, 2 for all, in the order CreateMenuLists adds
// them.
uint8_t level = 0;
// Replaced by the core's delay in FillProcFields through UpdateSendDelay, so this start value is
// only seen before binding.
double sendDelay = 0.05;
// The result of the last Initialize_Ymp400Ampl, shown by the Connect switch.
bool connected = false;

// An item counts as present only once the dialog has its item table and the slot has been defined
// in this layout.
bool Exists(int32_t item) { return W.Items != nullptr && W.Items[item]->Kind != K::NotKnown; }

void Define(int32_t item, K kind, const char* name, const char* text, bool recorded, int32_t x, int32_t bottom,
            int32_t width, int32_t height) {
  FillTextField_ModDialogUt(W, item, kind, StrRef::FromC(name), recorded, StrRef::FromC(text), x, bottom, width,
                            height);
}

// A command the unit cannot take whole is not sent cut: a cut line can be
// another, valid command.
void SendToYmp400() {
  // With kLine at 63, a 63-character line is sent and a 64-character line only raises the alert.
  const size_t length = std::strlen(sendText);
  if (length > static_cast<size_t>(kLine)) {
    WriteAlertLine_TermIO(StrRef("YMP400 command not sent: longer than " + std::to_string(kLine) + " characters."));
    return;
  }
  Send_Ymp400Ampl(StrRef::FromC(sendText));
}

// Level 2 ("All") also switches on the USB link's own trace; levels 0 and 1 switch it off.
void SetDebug() {
  WriteDebug_Ymp400Ampl = level;
  SetDebug_Ymp400_USB(level == 2);
}

void SetSendDelay() {
  // While the value is still being dragged nothing is sent; only the final value reaches the core.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  SetSendDelay_Ymp400Ampl(sendDelay);
}

void UpdateSendDelay() {
  // Skipped while dragging so that the core's old delay does not overwrite the value under the
  // mouse.
  if (GetSelectionMode_ModDialog() != kSelectionChoosing) sendDelay = GetSendDelay_Ymp400Ampl();
}

// The revision the unit last reported at its start.
void UpdateFirmware() {
  // The revision field may lack a terminating zero, so strnlen bounds the copy to the field's
  // size.
  Assign_Strings(firmware, StrRef(std::string(ActiveState_Ymp400.revision,
                                              strnlen(ActiveState_Ymp400.revision, sizeof ActiveState_Ymp400.revision))));
  // The module copy is always refreshed; the item's text only when the item exists in this layout.
  if (Exists(kFirmware)) Assign_Strings(W.Items[kFirmware]->Text, StrRef::FromC(firmware));
}

void ConnectToAmpl() {
  // The remote model is told to Initialize_Ymp400Ampl; every other active model connects as local.
  const bool remote = Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
  connected = Initialize_Ymp400Ampl(remote, "Cancel", "");
  UpdateFirmware();
  // Both items are redrawn: the firmware text may have changed and the switch shows the new result
  // of the connection.
  Redraw_RozudO5Zida(kFirmware);
  Redraw_RozudO5Zida(kConnect);
}

}  // namespace

void InitModule_Ymp400Debug() {
  std::memset(firmware, 0, sizeof firmware);
  DebugOn_Ymp400Debug = false;
}

void Initialize_Ymp400Debug() {
  // In the audited mode the flag keeps the value InitModule gave it, so the pane stays off.
  if (State_StimBase.glp) return;
  DebugOn_Ymp400Debug = Kind_Amplifier() == AmplifierKind::Ymp400 &&
                        (WriteAllDialogs_ModDialog || Exists_TellTaleFile(StrRef("Y400Debug.On")));
}

int32_t WindowWidth_Ymp400Debug(bool softPanel, int32_t width) {
  // Without the pane the width passes through unchanged.
  if (!DebugOn_Ymp400Debug) return width;
  // The command line is the pane's widest row: its field ends 210 right of
  // the pane's edge; a few pixels keep it off the window's border.
  const int32_t right = (softPanel ? kSoftPanelLeft_Ymp400Debug : kPanelLeft_Ymp400Debug) + 210 + 6;
  return std::max(width, right);
}

void FillDialog_Ymp400Debug(int32_t x, int32_t& y) {
  if (!DebugOn_Ymp400Debug) return;
  const int32_t y0 = y;
  // Rows are stacked by their bottom edges from y0: send at +0, trace list +21, alerts +42, delay
  // +63/+66, firmware +84/+87, connect +105.
  Define(kSendH, K::Text, "Y400_SendH", "Send to YMP400", false, x, y0, 88, 16);
  Define(kSend, K::EditText, "Y400_Send", "", true, x + 90, y0, 120, 16);
  Define(kDebugWrite, K::List, "Y400_DebugWrite", "Debug Write", true, x, y0 + 21, 160, 16);
  Define(kShowAlerts, K::CheckBox, "Y400_ShowAlerts", "Show Alerts", true, x, y0 + 42, 160, 16);
  Define(kSendDelayH, K::Text, "Y400_SendDelayH", "Send Delay", false, x, y0 + 66, 80, 20);
  Define(kSendDelay, K::Drag, "Y400_SendDelay", "", true, x + 80, y0 + 63, 80, 16);
  Define(kFirmwareH, K::Text, "Y400_FirmwareItemH", "Firmware", false, x, y0 + 87, 80, 20);
  Define(kFirmware, K::FramedText, "Y400_Firmware", "", true, x + 80, y0 + 84, 80, 16);
  Define(kConnect, K::Switch, "Y400_Connect", "Connect", true, x, y0 + 105, 160, 16);
  for (int32_t item : {kSendDelay, kFirmware}) W.Items[item]->Justify = 1;
  // Leaves y 48 below the Connect switch's bottom edge, so what the caller places next sits under
  // the pane.
  y = y0 + 153;
}

void CreateMenuLists_Ymp400Debug() {
  if (!DebugOn_Ymp400Debug) return;
  // The entries' positions are the values SetDebug passes on, so their order must stay None,
  // Changes, All.
  CreateMenuList_ModDialogUt(W, kDebugWrite, "");
  for (const char* e : {"Debug Write: None", "Debug Write: Changes", "Debug Write: All"})
    AddListItem_ModDialogUt(W, kDebugWrite, StrRef::FromC(e));
}

void FillProcFields_Ymp400Debug() {
  if (!DebugOn_Ymp400Debug || W.Items == nullptr) return;
  // The limit of 80 leaves sendText its terminating zero.
  FillEdittextField_ModDialogUt(W, kSend, sendText, sizeof sendText - 1);
  FillProcField_ModDialogUt(W, kSend, sendText, SendToYmp400, nullptr);
  // Seeded from the core before binding so the list opens on the level already in force.
  level = static_cast<uint8_t>(WriteDebug_Ymp400Ampl);
  FillProcField_ModDialogUt(W, kDebugWrite, &level, SetDebug, nullptr);
  W.Items[kDebugWrite]->ValueType = VT::Byte;
  // Bound straight to the core's flag with no action: toggling the box changes the core's setting
  // in place.
  FillProcField_ModDialogUt(W, kShowAlerts, &ShowAlerts_Ymp400Ampl, nullptr, nullptr);
  W.Items[kShowAlerts]->ValueType = VT::Boolean;
  FillDragField_ModDialogUt(W, kSendDelay, " ms", 1, VT::Double, 8, 0, 0.001, 0.001, 1, 1000, true, 0);
  FillProcField_ModDialogUt(W, kSendDelay, &sendDelay, SetSendDelay, UpdateSendDelay);
  FillProcField_ModDialogUt(W, kConnect, &connected, ConnectToAmpl, nullptr);
  W.Items[kConnect]->ValueType = VT::Boolean;
  // The firmware field holds no value of its own; it is filled only by UpdateFirmware.
  FillProcField_ModDialogUt(W, kFirmware, nullptr, nullptr, UpdateFirmware);
  // Every item but the firmware display can be run from the window.
  for (int32_t item : {kSend, kDebugWrite, kShowAlerts, kSendDelay, kConnect}) W.Items[item]->Executable = true;
  // Pull the core's delay and revision once now, so the pane opens with current values.
  UpdateSendDelay();
  UpdateFirmware();
}
