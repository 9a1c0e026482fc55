/*
 * Fills the list items of the setup dialog with their entries and updates them when the configured
 * hardware changes. Entries are numbered from 1 in the order they are added, and several rules
 * depend on those positions. CreateMenuLists_22 builds every list once, from fixed texts, the
 * installed hooks' serial ports, the sound devices, the amplifier and board settings, and the
 * program kind. It also makes each parameter group's source list: 16 AD entries, Default, and for
 * some groups the amplifier. UpdateYmpLists_SetupDialogFill, RetitleChannelLists_SetupDialog and
 * EnableSerial_SetupDialogFill then rename, rebuild or enable entries of lists that already exist.
 */
#include "setupwin/SetupLists.h"

#include <string>

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "setupwin/SetupDialogBase.h"
#include "shell/SoundDevices.h"
#include "tree/RunState.h"

namespace {

// The same dialog record the layout procedures fill; the lists are filled after the items exist.
DialogRecord& Lists = Dialog_SetupDialog;

// Groups fed by the amplifier, in the order their lists are renamed.
constexpr int32_t kAmplifierGroups[] = {148, 156, 160, 168, 164, 172};
// Groups whose source list gets no amplifier entry, including the ten user groups 192 to 228.
constexpr int32_t kPlainGroups[] = {176, 188, 180, 192, 196, 200, 204, 208, 212, 216, 220, 224, 228, 184};
// The amplifier's place in a source list: AD-0 to AD-15 are entries 1 to 16, Default is 17, and
// the amplifier is 18.
constexpr int32_t kAmplifierEntry = 18;

// A list starts with an empty title, and each Add appends one entry after the last.
void Start(int32_t item) { CreateMenuList_ModDialogUt(Lists, item, ""); }
void Add(int32_t item, const std::string& text) { AddListItem_ModDialogUt(Lists, item, StrRef(std::string_view(text))); }
void Add(int32_t item, std::initializer_list<const char*> texts) {
  for (const char* t : texts) Add(item, std::string(t));
}
void Disable(int32_t item, int32_t entry) { EnableItemInList_ModDialogUt(Lists, item, entry, false); }
// An item that was not made counts as having 0 entries, so callers that compare counts skip it.
int32_t Entries(int32_t item) { return Made_SetupDialogBase(item) ? Lists.Items[item]->EntryCount : 0; }

// Builds the amplifier's short name from the program kind, the active amplifier and the amplifier
// kind, as YmpSourceText_18 chooses it.
std::string AmplifierName() {
  char text[32] = "";
  YmpSourceText_18(ProgramKind_StimBase, Settings_Setup.ActiveAmpl, State_StimBase.amplifierKind, text);
  return text;
}

// Kind 2 gets eight amplifier entries; every other kind gets the fourteen below.
void AmplifierList() {
  Start(26);
  if (ProgramKind_StimBase == 2) {
    Add(26, {"QK540 USB Amplifier", "QK520 USB Amplifier", "QK520 Amplifier", "QK530 Remote", "QK530 Local",
             "QK513 Amplifier", "QK512 Amplifier", "Telegraphing Amplifier"});
    return;
  }
  Add(26, {"Kelo40 Amplifier", "YMP16_Plus Amplifier", "YMP16_USB Amplifier", "YMP16 Amplifier", "YMP5 Amplifier",
           "YMP400 Remote", "YMP400 Local", "YMP4 Remote", "YMP4 Local", "OVZ4 Remote", "OVZ4 Local",
           "YMP3 Amplifier", "Axon-200B Amplifier", "Telegraphing Amplifier"});
}

void SerialList() {
  Start(31);
  Add(31, "Off");
  const Hooks_SetupDialog& h = Installed_SetupDialog();
  const int32_t count = h.portCount();
  // With no ports, the list is "Off" plus a disabled placeholder at entry 2.
  if (count <= 0) {
    Add(31, "no device available");
    Disable(31, 2);
    return;
  }
  for (int32_t port = 1; port <= count; ++port) {
    char name[80] = "";
    h.portName(port, StrVar(name, int32_t(sizeof name) - 1));
    // A port with an empty name is shown as "n.a.", so entry n+1 still belongs to port n.
    Add(31, name[0] == '\0' ? std::string("n.a.") : std::string(name));
  }
}

// Entry 1 is always a system or no-sound entry. If device 3 exists without device 2, a disabled
// "No Sound" fills entry 2, so KYV 4+4 stays at entry 3. With devices 1 and 3 the entries are
// "System Sound", a disabled "No Sound" and "KYV 4+4 Sound".
void SoundList() {
  Start(33);
  Add(33, Available_SoundDevices(1) ? "System Sound" : "No Sound");
  if (Available_SoundDevices(2)) {
    Add(33, "BRV 25 Sound");
  } else if (Available_SoundDevices(3)) {
    Add(33, "No Sound");
    Disable(33, 2);
  }
  if (Available_SoundDevices(3)) Add(33, "KYV 4+4 Sound");
}

// Adds an optional first entry, then one entry per number from first to last by step. For item 253
// that gives "Show no Values" and "Show 4 Values" to "Show 32 Values", nine entries.
void CountedList(int32_t item, const char* none, int32_t first, int32_t step, int32_t last, const char* before,
                 const char* after) {
  Start(item);
  if (none != nullptr) Add(item, none);
  for (int32_t n = first; n <= last; n += step) Add(item, before + std::to_string(n) + after);
}

// The per-board gain entries of a YMP5/16 rack on the free AD scaling list.
void ScaleAdcList() {
  // The scale group's source list is made first, and the gain entries follow Default from entry 18
  // on. Kinds above 1 get none.
  SourceList_20(152, false);
  if (ProgramKind_StimBase > 1) return;
  const SettingsRecord& s = Settings_Setup;
  switch (State_StimBase.amplifierKind) {
    case 2:
      Add(153, "YMP400");
      return;
    case 1:
      Add(153, "YMP4/OVZ4");
      return;
    default:
      break;
  }
  // An amplifier kind other than 0, 1 or 2 gets the separator and the YMP4/OVZ4 gain, and stops
  // there.
  Add(153, {"-", "YMP4/OVZ4 Gain"});
  if (State_StimBase.amplifierKind != 0) return;
  const char* model = s.ActiveAmpl == 4 ? "YMP5" : "YMP16";
  // One entry per amplifier board, numbered only when there are several. With three boards and
  // ActiveAmpl 3 the entries are "YMP16-1 Gain" to "YMP16-3 Gain"; one board with ActiveAmpl 4
  // gives "YMP5 Gain".
  for (int32_t b = 1; b <= s.AmplBoards; ++b)
    Add(153, s.AmplBoards > 1 ? std::string(model) + "-" + std::to_string(b) + " Gain" : std::string(model) + " Gain");
}

void TraceLists() {
  const bool chart = ProgramKind_StimBase == 3;
  for (int32_t r = 1; r <= 32; ++r) {
    const int32_t kind = TraceKind_SetupDialogBase(r);
    Start(kind);
    // The chart kind (3) keeps the Amplifier position as "-" and has 10 kind entries. The other
    // kinds add Murovelde and S.W.Voltammetry, for 12.
    Add(kind, {"Trace Count", chart ? "-" : "Amplifier", "AD-Channel", "Leak", "Digital", "Virtual", "LockIn",
               "Spectroscopy", "Photometry", "Imaging (Glimwave)"});
    if (!chart) Add(kind, {"Murovelde", "S.W.Voltammetry"});
    const int32_t source = TraceSource_SetupDialogBase(r);
    Start(source);
    // Each source list gets 32 entries of 15 spaces, so it holds 32 entries before any text is
    // known.
    for (int32_t e = 0; e < 32; ++e) Add(source, std::string(15, ' '));
  }
}

}  // namespace

// The name depends on runKind and activeAmpl. Kind 2 knows QK models, kinds 0 and 1 know YMP
// models, and any other kind gets an empty name. Kind 0 with activeAmpl 5 and amplifier kind 2
// gives "YMP400".
void YmpSourceText_18(uint8_t runKind, uint8_t activeAmpl, uint8_t amplifierKind, StrVar text) {
  const char* name = "";
  if (runKind == 2) {
    switch (activeAmpl) {
      case 1: name = "QK540_USB"; break;
      case 3: name = "QK520_USB"; break;
      case 4: name = "QK520"; break;
      case 5:
      case 6: name = "QK530"; break;
      default: name = "Pot"; break;
    }
  } else if (runKind <= 1) {
    switch (activeAmpl) {
      case 0: name = "Kelo40"; break;
      case 1: name = "YMP16USB"; break;
      case 2: name = "YMP16+"; break;
      case 3: name = "YMP16"; break;
      case 4: name = "YMP5"; break;
      case 5:
      case 6: name = amplifierKind == 2 ? "YMP400" : "YMP4/OVZ4"; break;
      default: name = "YMP"; break;
    }
  }
  Assign_Strings(text, StrRef::FromC(name));
}

// The card name comes from the ADBoard setting and the number from index. ADBoard 1, index 2 and
// PCI give "3. PCI-23 board". A setting the bus has no card for gives plain "USB" or "PCI".
void BoardText_SetupDialog(StrVar text, int32_t index, bool usb) {
  static const char* const kUsbCards[] = {". USB-21 Card", ". USB-23 Card"};
  static const char* const kPciCards[] = {". PCI-21 board", ". PCI-23 board", ". PCI-3200 board"};
  const uint8_t type = Settings_Setup.ADBoard;
  const char* card = nullptr;
  if (usb && type < 2) card = kUsbCards[type];
  if (!usb && type < 3) card = kPciCards[type];
  const std::string t = card == nullptr ? std::string(usb ? "USB" : "PCI") : std::to_string(index + 1) + card;
  Assign_Strings(text, StrRef(std::string_view(t)));
}

// Fills the list of group c, which is item c+1, in the entry order kAmplifierEntry relies on.
void SourceList_20(int32_t c, bool withAmplifier) {
  const int32_t item = c + 1;
  Start(item);
  for (int32_t ad = 0; ad < 16; ++ad) Add(item, "AD-" + std::to_string(ad));
  Add(item, "Default");
  if (withAmplifier) Add(item, AmplifierName());
}

void CreateMenuLists_22() {
  Start(18);
  Add(18, {"Disable", "Enable as Receiver", "Enable as Sender", "-", "Synchronize Files", "Polling"});
  Start(20);
  Add(20, {"1 Connection", "2 Connections", "3 Connections", "4 Connections"});
  Start(21);
  Add(21, {"As Sender", "As Receiver 1", "As Receiver 2", "As Receiver 3", "As Receiver 4"});
  DacList_DialogUt(&Lists, 65, true, true, false, false, false);
  DacList_DialogUt(&Lists, 63, false, false, false, false, false);
  AdcList_DialogUt(&Lists, 67, false, false);
  AdcList_DialogUt(&Lists, 69, false, false);
  AmplifierList();
  // The probe selector list, with Off, a separator and channels 1 to 16, is only for kinds 0 and
  // 1.
  if (ProgramKind_StimBase <= 1) {
    Start(59);
    Add(59, {"Off", "-"});
    for (int32_t n = 1; n <= 16; ++n) Add(59, std::to_string(n));
  }
  Start(61);
  Add(61, {"Off", "-"});
  for (int32_t n = 2; n <= 8; ++n) Add(61, std::to_string(n));
  Start(27);
  Add(27, {"JVT-21", "JVT-23", "KYV 3200", "KYV 4+4"});
  Start(28);
  for (int32_t i = 0; i < 6; ++i) {
    char text[40];
    // Entries 1 to 3 are the PCI boards and 4 to 6 the USB boards, each numbered 1 to 3.
    BoardText_SetupDialog(text, i % 3, i > 2);
    Add(28, std::string(text));
  }
  SerialList();
  SoundList();
  // Murovelde, LockIn and Spectroscopy each get a simple Off and On list.
  for (int32_t item : {35, 43, 45}) {
    Start(item);
    Add(item, {"Off", "On"});
  }
  Start(41);
  Add(41, {"Off", "TILL Photonics / Cairn OptoScan", "DG-4 / DG-5", "Lambda-10", "pti DeltaRAM"});
  Start(380);
  Add(380, {"Fixed", "Extend"});
  CountedList(253, "Show no Values", 4, 4, 32, "Show ", " Values");
  CountedList(254, nullptr, 1, 1, 32, "Name of Value-", "");
  CountedList(125, "Show no Fixed Control Protocols", 7, 8, 39, "Show ", " Fixed Control Protocols");
  CountedList(124, "Show no Amplifier Protocols", 4, 4, 24, "Show ", " Amplifier Protocols");
  Start(145);
  Add(145, {"Don't Show Solutions", "Show Solutions", "Show Amplifier Solutions"});
  AdcList_DialogUt(&Lists, 147, false, false);
  ScaleAdcList();
  for (int32_t c : kAmplifierGroups) SourceList_20(c, true);
  for (int32_t c : kPlainGroups) SourceList_20(c, false);
  // The Electrode Area source list exists only in kind 2, as in the layout.
  if (ProgramKind_StimBase == 2) SourceList_20(236, false);
  DacList_DialogUt(&Lists, 244, false, false, false, false, false);
  TraceLists();
  // The window switch list is built by the installed hooks.
  Installed_SetupDialog().createWindowSwitchList(Lists, kWindowSwitch_SetupDialogBase);
}

// Writes the current amplifier name into entry 18 of each amplifier-fed source list. Lists with
// fewer entries, including ones that were not made, are left alone.
void UpdateYmpLists_SetupDialogFill() {
  const std::string name = AmplifierName();
  for (int32_t c : kAmplifierGroups)
    if (Entries(c + 1) >= kAmplifierEntry)
      ChangeListText_ModDialogUt(Lists, c + 1, kAmplifierEntry, StrRef(std::string_view(name)));
}

void RetitleChannelLists_SetupDialog(bool external) {
  DialogPtr d = &Lists;
  const auto made = [](int32_t item) { return Made_SetupDialogBase(item); };
  // The plain channel lists are made anew: a refresh before removed the
  // entries an earlier interface did not have.
  if (made(63)) DacList_DialogUt(d, 63, false, false, false, false, false);
  if (made(244)) DacList_DialogUt(d, 244, false, false, false, false, false);
  for (int32_t item : {67, 69, 147})
    if (made(item)) AdcList_DialogUt(d, item, false, false);
  // Lists 65 and 244 pass the external flag, and list 63 passes its opposite.
  if (made(65)) UpdateDacMenu_DialogUt(d, 65, false, false, true, true, false, external);
  if (made(63)) UpdateDacMenu_DialogUt(d, 63, false, false, false, false, false, !external);
  if (made(244)) UpdateDacMenu_DialogUt(d, 244, false, false, false, false, false, external);
  if (made(147)) UpdateAdcMenu_DialogUt(d, 147, false, false, false);
  if (made(67)) UpdateAdcMenu_DialogUt(d, 67, false, false, external);
  if (made(69)) UpdateAdcMenu_DialogUt(d, 69, false, false, external);
  // A channel count of 0 is an interface nobody asked yet, not one without
  // channels: the lists then keep every entry.
  const Services_DialogUt& services = Services_DialogUtInstalled();
  const int32_t adcs = services.stateValue(StrRef::FromC("NumberAdcChannels"));
  if (services.stateValue(StrRef::FromC("NumberDacChannels")) > 0) {
    if (made(244)) CleanDacMenu_DialogUt(d, 244, true);
    if (made(63)) CleanDacMenu_DialogUt(d, 63, false);
  }
  if (adcs > 0)
    for (int32_t item : {147, 67, 69})
      if (made(item)) CleanAdcMenu_DialogUt(d, item);
  // A parameter source's entry number is its stored source: entries past the
  // interface's channels are disabled, never removed. Only the user
  // parameters 1 and 2 may read the amplifier's monitors.
  const auto source = [&](int32_t row) {
    if (!made(row + 1)) return;
    UpdateAdcMenu_DialogUt(d, row + 1, false, false, row != 192 && row != 196);
    // With 8 AD channels, entries 9 to 16 are disabled, while Default (17) and the amplifier (18)
    // stay enabled.
    if (adcs > 0)
      for (int32_t entry = adcs + 1; entry <= 16; ++entry) EnableItemInList_ModDialogUt(Lists, row + 1, entry, false);
  };
  // These are the same groups whose source lists CreateMenuLists_22 made, with the scale group
  // first.
  source(152);
  for (int32_t row : kAmplifierGroups) source(row);
  for (int32_t row : kPlainGroups) source(row);
  if (ProgramKind_StimBase == 2) source(236);
}

void EnableSerial_SetupDialogFill() {
  const Hooks_SetupDialog& h = Installed_SetupDialog();
  if (h.portCount() <= 0) return;
  // Entry 1 is "Off". Entries from 2 onward belong to ports 1 and up, and a port reserved
  // elsewhere is disabled. With no ports, the function returns early and the disabled placeholder
  // is left as it is.
  const int32_t last = Entries(kSerialIO_SetupDialogBase);
  for (int32_t entry = 2; entry <= last; ++entry)
    EnableItemInList_ModDialogUt(Lists, kSerialIO_SetupDialogBase, entry, !h.portReserved(entry - 1));
}
