/*
 * Builds the pop-up lists of the Protocol Editor's panes while the window is being made, and later
 * refreshes the text or enabled state of some entries in place. One table feeds both event-kind
 * menus. The run kind and the Thales setting cut it or extend it, and a menu position is turned
 * back into an event kind through the same table. Every helper skips items that this layout did
 * not create, so CreateMenuLists_ProtFill can name every pane's list for any run kind. The Update
 * functions rewrite entries by position, so they depend on the order in which the lists were first
 * filled.
 */
#include "protedit/ProtEditLists.h"

#include "acquisition/TraceBuffer.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditItems.h"
#include "protedit/ProtEditLayout.h"
#include "protedit/ProtEditMethods.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtTree.h"
#include "settings/Setup.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>

namespace {

DialogRecord& D = Dialog_ProtDialog;

// Kind returned for the menu title, for group headers and for menu values outside the menu.
constexpr uint8_t kNone = 50;

// Every entry of the event-kind menus after the title; the electrochemistry
// group is offered unless the run kind is the chart recorder's.
constexpr MenuEntry_ProtFill kMenu[] = {
    {"Protocol Sequence", kNone},        {"   Break", 7},
    {"   Chain Protocol", 38},           {"   Clear Key", 8},
    {"   Goto", 12},                     {"   Goto_Mark", 13},
    {"   IF...Then", 14},                {"   ElseIf...Then", 15},
    {"   Else", 16},                     {"   Launch", 41},
    {"   Macro Command", 18},            {"   Repeat", 23},
    {"   Switch Window", 31},            {"   Wait", 33},
    {"Acquisition", kNone},              {"   Acquire Each Sweep", 3},
    {"   Acquire Properties", 1},        {"   Acquire Series", 2},
    {"   Set Sweep Label", 29},          {"   Test Zided", 32},
    {"Hardware", kNone},                 {"   Amplifier", 4},
    {"   Serial Output", 24},            {"   Set DAC", 25},
    {"   Set Digital Bit", 26},          {"   Set Digital Word", 27},
    {"   Set Solution Changer", 49},     {"Data/Display", kNone},
    {"   Analysis", 19},                 {"   Digital Filters", 9},
    {"   Display Properties", 10},       {"   Export", 42},
    {"   File Operation", 11},           {"   Replay", 39},
    {"   Trace Buffer", 37},             {"Value/Parameter", kNone},
    {"   PGF Parameters", 20},           {"   Set Solutions", 28},
    {"   Set Value", 30},                {"Messages", kNone},
    {"   Annotation", 5},                {"   Beep", 6},
    {"   Write Icon Value", 34},         {"Extensions", kNone},
    {"   LockIn", 17},                   {"   Murovelde", 40},
    {"   Photometry", 21},               {"   Pagemir", 22},
    {"E-Chem Methods", kNone},           {"   Cyclic Voltammetry", 45},
    {"   Impedance Spectroscopy", 46},   {"   Open Circuit Potential", 44},
    {"   Square Wave Voltammetry", 43},
};
// Cutting the table at this count drops the E-Chem header and its four entries, so 53 entries
// become 48. The count has to move if entries are added above that header.
constexpr int32_t kFirstMethodEntry = 48;  // index of "E-Chem Methods" in kMenu
// These are appended after the whole table, and only outside run kind 3, so they come after the
// E-Chem entries.
constexpr MenuEntry_ProtFill kThalesMenu[] = {{"   Thales Impedance Spectroscopy", 47}, {"   Thales Remote Control", 48}};

// The lists are made while the toolkit opens the window, before it counts
// as open.
bool Exists(int32_t item) {
  // Items are indexed from 1. An item this layout did not create has kind NotKnown and is skipped,
  // so callers may name items of panes that the current run kind leaves out. D.Open is not tested
  // here.
  return D.Items != nullptr && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != ItemKind::NotKnown;
}

// Replaces the item's list with a new one that has an empty title. An empty entry set leaves the
// list empty for the caller to fill.
void List(int32_t item, std::initializer_list<const char*> entries) {
  if (!Exists(item)) return;
  CreateMenuList_ModDialogUt(D, item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D, item, StrRef::FromC(e));
}

// An optional first entry comes first, then the prefix with each number from 'from' to 'to'
// inclusive. For example ("", "Dig-", 0, 15) gives Dig-0 to Dig-15, which is 16 entries. If to is
// less than from, only the first entry is added.
void NumberedList(int32_t item, const std::string& first, const std::string& prefix, int32_t from, int32_t to) {
  if (!Exists(item)) return;
  CreateMenuList_ModDialogUt(D, item, "");
  if (!first.empty()) AddListItem_ModDialogUt(D, item, StrRef(first));
  for (int32_t n = from; n <= to; ++n) AddListItem_ModDialogUt(D, item, StrRef(prefix + std::to_string(n)));
}

// Adds three entries in the order keep, ON, OFF. For example "Store Data" gives "Store Data:
// keep", "Store Data: ON" and "Store Data: OFF".
void KeepOnOff(int32_t item, const char* what) {
  const std::string w(what);
  List(item, {});
  for (const char* state : {": keep", ": ON", ": OFF"}) AddListItem_ModDialogUt(D, item, StrRef(w + state));
}

// The title sits at position 1, then the entries of InsertMenu_ProtFill follow, so entry i of that
// vector is at position i + 2. UpdateEventLists_ProtFill and SelectionToEvent_ProtFill count on
// this layout.
void InsertMenu(int32_t item, const char* title) {
  if (!Exists(item)) return;
  CreateMenuList_ModDialogUt(D, item, "");
  AddListItem_ModDialogUt(D, item, StrRef::FromC(title));
  for (const MenuEntry_ProtFill& e : InsertMenu_ProtFill()) AddListItem_ModDialogUt(D, item, StrRef::FromC(e.text));
}

// The Value list uses all seven entries; OperationList leaves out indices 2 and 4 for the SetDAC
// list.
const char* const kOperations[] = {"=", "increase by", "decrease by", "multiply by", "devide by", "modulo", "keep"};
const char* const kSourceKinds[] = {"item", "param", "value", "analysis"};

// The Value list counts a subtraction and a division by a constant, the
// SetDAC list does not.
void OperationList(int32_t item, bool value) {
  if (!Exists(item)) return;
  CreateMenuList_ModDialogUt(D, item, "");
  for (int32_t i = 0; i < 7; ++i) {
    if (!value && (i == 2 || i == 4)) continue;
    AddListItem_ModDialogUt(D, item, StrRef::FromC(kOperations[i]));
  }
  for (const char* source : kSourceKinds) {
    const std::string s(source);
    for (const char* op : {"= ", "inc by ", "dec by ", "mul by ", "div by "})
      AddListItem_ModDialogUt(D, item, StrRef(std::string(op) + s));
  }
  for (const char* e : {"= equation", "= input", "= batch comm. value"}) AddListItem_ModDialogUt(D, item, StrRef::FromC(e));
}

// Lists at least 26 channels, or 30 with SECM, and more when more list values are shown. With
// ShownListValues 40 the highest is 39, so the list runs from Channel 1 to Channel 40.
void ChannelList(int32_t item) {
  if (!Exists(item)) return;
  CreateMenuList_ModDialogUt(D, item, "");
  const int32_t highest = std::max<int32_t>(Settings_Setup.SECM ? 29 : 25, Settings_Setup.ShownListValues - 1);
  for (int32_t n = 1; n <= highest + 1; ++n) AddListItem_ModDialogUt(D, item, StrRef("Channel " + std::to_string(n) + "    "));
}

// The Amplifier pane's lists follow the run kind and the amplifier as the
// window is made: the electrochemistry modes, or the recording modes (the
// Kelo40 knows only two, an amplifier without current clamp four).
void AmplifierLists() {
  const SettingsRecord& s = Settings_Setup;
  // Run kind 2 gets the electrochemistry modes and two amplifiers, and run kinds 0 and 1 get the
  // recording lists. Any other run kind gets only the auto-filter list below.
  if (ProgramKind_StimBase == 2) {
    List(90, {"Standby", "OCP", "Potentiostatic", "Galvanostatic"});
    List(80, {"Amplifier-1", "Amplifier-2"});
  } else if (ProgramKind_StimBase <= 1) {
    if (s.ActiveAmpl == 0) {
      List(90, {"C-Clamp", "V-Clamp"});
    } else {
      List(90, {"In Out", "On Cell", "Out Out", "Whole Cell"});
      // C-Clamp is appended as a fifth mode only when the amplifier allows current clamp, so it is
      // at position 5 or absent.
      if (AllowCCMode_Amplifier() && Exists(90)) AddListItem_ModDialogUt(D, 90, "C-Clamp");
    }
    List(81, {"Keep Amplifier", "Set Amplifier"});
    if (s.Probes > 0 && Exists(81)) AddListItem_ModDialogUt(D, 81, "For all Active");
    // With no boards configured, this list stays empty.
    NumberedList(80, "", "Amplifier ", 1, s.AmplBoards);
    // The probe lists are made only when there is more than one probe.
    if (s.Probes > 1) {
      List(79, {"Keep Position", "Set Probe", "Set Position", "Set Next Position"});
      NumberedList(78, "", "", 1, s.Probes);
    }
  }
  // Made for every run kind.
  List(87, {"Auto Filter: keep", "Auto Filter: ON", "Auto Filters: OFF"});
}

}  // namespace

// Built anew at each call from the run kind and the Thales setting as they are now. Run kind 3
// gives 48 table entries; otherwise all 53 are used, plus the two Thales entries when Thales is in
// use.
std::vector<MenuEntry_ProtFill> InsertMenu_ProtFill() {
  std::vector<MenuEntry_ProtFill> entries;
  const int32_t count = ProgramKind_StimBase == 3 ? kFirstMethodEntry : int32_t(std::size(kMenu));
  for (int32_t i = 0; i < count; ++i) entries.push_back(kMenu[i]);
  if (ProgramKind_StimBase != 3 && UsingThales_ProtDialog())
    for (const MenuEntry_ProtFill& e : kThalesMenu) entries.push_back(e);
  return entries;
}

// Value v maps to entries[v − 1], which is menu position v + 1. For example, value 2 gives
// entries[1], "   Break", kind 7, and value 1 gives the header's kind 50. The mapping fits the
// shown menu only while the run kind and the Thales setting are as they were when the menu was
// filled.
uint8_t SelectionToEvent_ProtFill(uint8_t value) {
  const std::vector<MenuEntry_ProtFill> entries = InsertMenu_ProtFill();
  if (value < 1 || value > entries.size()) return kNone;
  return entries[value - 1u].kind;
}

// The name of user parameter n (0..9), or "UserParam" and its number when
// the configuration names none.
std::string UserParamName(int32_t n) {
  const char* name = Settings_Setup.UserParam[n].name;
  const std::string text(name, strnlen(name, sizeof Settings_Setup.UserParam[n].name));
  return text.empty() ? "UserParam" + std::to_string(n + 1) : text;
}

// The Set Value event's target: the ten user parameters, "-", the user
// values shown.
void ValueTargetList() {
  if (!Exists(kValIndex_ProtEdit)) return;
  CreateMenuList_ModDialogUt(D, kValIndex_ProtEdit, "");
  for (int32_t n = 0; n < kUserParams_Setup; ++n)
    AddListItem_ModDialogUt(D, kValIndex_ProtEdit, StrRef(UserParamName(n)));
  AddListItem_ModDialogUt(D, kValIndex_ProtEdit, "-");
  const int32_t values = std::clamp<int32_t>(Settings_Setup.ShownListValues, 0, 32);
  for (int32_t v = 0; v < values; ++v) {
    const char* name = Settings_Setup.ValueName[v];
    const std::string text(name, strnlen(name, sizeof Settings_Setup.ValueName[v]));
    AddListItem_ModDialogUt(D, kValIndex_ProtEdit, StrRef(text));
  }
}

// Each list is filled once here. Several lists have entry positions that depend on the
// configuration, as noted below.
void CreateMenuLists_ProtFill() {
  InsertMenu(kInsertAfter_ProtEdit, "Insert After");
  ValueTargetList();
  InsertMenu(kInsertBefore_ProtEdit, "Insert Before");
  List(171, {"Set in Next Sweep", "Set in Selected Sweep"});
  List(kWaitType_ProtEdit, {"Absolute", "Relative", "Resume Icon", "Key", "Comment Alert"});
  List(kRepeatMode_ProtEdit, {"Repeat Counts", "Repeat Indefinite"});
  List(kBreakType_ProtEdit, {"End Protocol", "End Repeat", "End If"});
  NumberedList(kDigChannel_ProtEdit, "", "Dig-", 0, 15);
  List(kIfOp_ProtEdit, {">", "<", "ABS >", "ABS <", "=", "<>", "MOD", "invalid"});
  KeepOnOff(262, "Overlay Sweeps");
  KeepOnOff(263, "Overlay Series");
  KeepOnOff(264, "Subtract Zero");
  KeepOnOff(265, "Subtract Leaks");
  KeepOnOff(266, "Show Leaks");
  KeepOnOff(267, "Show Tree Info");
  KeepOnOff(274, "Store Data");
  KeepOnOff(275, "Save after Break");
  OperationList(kSetDacOperation_ProtEdit, false);
  OperationList(kValOperation_ProtEdit, true);
  List(kValTargetOp_ProtEdit, {"don't copy", "copy to item", "add to item ", "multiply to item"});
  List(195, {"Icon Value", "Icon Text"});
  List(kAnalysisMode_ProtEdit, {"Analysis: Keep", "Analysis: Use Given Method", "Analysis: Use Selected Method",
                                "Analysis: Auto Stim Control - Pool"});
  // "No Analysis" lands at position 5, or at position 6 when the assigned-pool entry is added
  // before it.
  if (Exists(kAnalysisMode_ProtEdit)) {
    if (UseAssignedPool_OnlineBase != 0)
      AddListItem_ModDialogUt(D, kAnalysisMode_ProtEdit, "Analysis: Auto Stim Control - Assigned");
    AddListItem_ModDialogUt(D, kAnalysisMode_ProtEdit, "Analysis: No Analysis");
  }
  List(209, {"No Wipe", "Wipe All Graphs"});
  // Exists is tested in the loop condition, so a missing item gets no entries.
  for (int32_t n = 1; n <= 16 && Exists(209); ++n) AddListItem_ModDialogUt(D, 209, StrRef("Wipe Graph " + std::to_string(n)));
  NumberedList(kPgfIndex1_ProtEdit, "", "PgfParameter-", 1, 10);
  List(kPgfOperation_ProtEdit, {"=", "increase by", "decrease by", "multiply by", "divide by", "= value",
                                "inc by value", "dec by value", "mul by value", "div by value"});
  // Source positions shift with the number of shown traces. With 4 traces, positions 1–4 are
  // traces, 5 is "-", and 6–9 are buffers.
  const int32_t traces = Settings_Setup.ShownTraces;
  NumberedList(kTBufSource_ProtEdit, "", "Source Trace-", 1, traces);
  if (Exists(kTBufSource_ProtEdit)) {
    AddListItem_ModDialogUt(D, kTBufSource_ProtEdit, "-");
    for (int32_t n = 1; n <= 4; ++n)
      AddListItem_ModDialogUt(D, kTBufSource_ProtEdit, StrRef("Source Buffer-" + std::to_string(n)));
  }
  NumberedList(303, "", "Buffer-", 1, 4);
  List(304, {"no operation", "add to", "subtract from", "accumulate in", "deaccumulate from"});
  // Position 1 means no replacement, and trace n is at position n + 1.
  NumberedList(305, "no replace", "Replace Trace-", 1, traces);
  List(kTBufScale_ProtEdit, {"no operation", "Scale", "Equation"});
  List(310, {"Trace", "Buffer"});
  List(331, {"Nothing", "Root", "Group", "Series", "Sweep", "Trace"});
  List(332, {"Select Last", "Select Present", "Select Next", "Replay Last", "Replay Present", "Replay Next"});
  // "Select Protocol:" is at position 1 and slot n at n + 1, which UpdateProtocolList_ProtFill
  // rewrites. "-" is at 34 and "Select by index" at 35.
  NumberedList(kChainList_ProtEdit, "Select Protocol:", "Protocol-", 1, 32);
  if (Exists(kChainList_ProtEdit)) {
    AddListItem_ModDialogUt(D, kChainList_ProtEdit, "-");
    AddListItem_ModDialogUt(D, kChainList_ProtEdit, "Select by index");
  }
  KeepOnOff(136, "Write to Notebook");
  AmplifierLists();
  // At least one target amplifier is listed, even with no boards configured.
  NumberedList(150, "", "Target Amplifier ", 1, std::max<int32_t>(Settings_Setup.AmplBoards, 1));
  NumberedList(157, "Off", "Solution-", 1, 16);
  // Same layout as the chain list: slot n is at n + 1 and "Select by index" is at 35.
  // UpdatePgfList_ProtFill rewrites the slots by name.
  NumberedList(53, "Select PGF-Template", "pgf-", 1, 32);
  if (Exists(53)) {
    AddListItem_ModDialogUt(D, 53, "-");
    AddListItem_ModDialogUt(D, 53, "Select by index");
  }
  List(321, {"Absolute Position", "Relative Position"});
  // "No Scan" stays first, ahead of the scan entries appended next.
  List(327, {"No Scan"});
  if (Exists(327)) AddScanList_ProtDialog(D, 327);
  CreateMethodLists_ProtFill(D, 337);
  List(103, {"1 x 1", "2 x 2"});
  List(kPagmFormatList_ProtEdit, {"TIFF", "JPG", "BMP", "PNG"});
  List(kPagmActionList_ProtEdit, {"No Action", "Take Snapshot", "Start Live", "Stop Live", "Start Triggered Snapshot",
                                  "Stop Triggered Snapshot", "Start Video", "Stop Video"});
  List(kIfLSource_ProtEdit, {"ADC", "Digital In", "Parameter", "Analysis", "Value", "Key", "Icon Value",
                             "Repeat Count", "Sweep Count", "Last Sweep", "Sweep Aborted", "Selection Failed",
                             "Break Alert", "Batch Comm.", "Serial Comm.", "Series Name", "Overflow", "TRUE", "FALSE"});
  ChannelList(kIfLChannel_ProtEdit);
  List(kIfRSource_ProtEdit, {"ADC", "Digital In", "Parameter", "Analysis", "Value", "Number", "TRUE", "FALSE"});
  ChannelList(kIfRChannel_ProtEdit);
  List(kIfCOp_ProtEdit, {"contains", "contains not"});
  NumberedList(kDACChannel_ProtEdit, "", "DA-", 0, 7);
  NumberedList(kDacAnalysis_ProtEdit, "", "Analysis-", 1, 32);
  NumberedList(kValAnalysis_ProtEdit, "", "Analysis-", 1, 32);
  // Only in the alternate Digital Filters layout does the filter selector become a trace list.
  if (AlternateDigFilter_ProtFill() && Exists(kFilterSelect_ProtEdit)) {
    CreateMenuList_ModDialogUt(D, kFilterSelect_ProtEdit, "");
    AppendTraceMenuList_TraceBuffer(D, kFilterSelect_ProtEdit, true, "");
  }
}

// Rebuilds the entry vector with the same rule as the menus, so indices line up with the entries
// shown. Headers, and kinds without a rule, stay enabled.
void UpdateEventLists_ProtFill() {
  const uint8_t kind = ProgramKind_StimBase;
  const SettingsRecord& s = Settings_Setup;
  for (int32_t item : {kInsertBefore_ProtEdit, kInsertAfter_ProtEdit}) {
    if (!Exists(item)) continue;
    const std::vector<MenuEntry_ProtFill> entries = InsertMenu_ProtFill();
    for (size_t i = 0; i < entries.size(); ++i) {
      bool enabled = true;
      switch (entries[i].kind) {
        // Test Zided is enabled only for run kinds 0 and 1, and Amplifier up to run kind 2. The
        // other entries follow the configured extensions.
        case 32: enabled = kind <= 1; break;
        case 4: enabled = kind <= 2; break;
        case 17: enabled = s.LockInOn; break;
        case 40: enabled = s.SECM; break;
        case 21: enabled = s.PhotoKind != 0 || s.ImagingKind != 0; break;
        case 22: enabled = s.Pagemir; break;
        default: break;
      }
      // Entry numbers count the title as 1.
      EnableItemInList_ModDialogUt(D, item, int32_t(i) + 2, enabled);
    }
  }
}

// Rewrites positions 1 to kUserParams_Setup in place and leaves "-" and the value names alone. The
// redraw is skipped unless the window is open and visible.
void UpdateValueList_ProtFill() {
  if (!Exists(kValIndex_ProtEdit)) return;
  for (int32_t n = 0; n < kUserParams_Setup; ++n)
    ChangeListText_ModDialogUt(D, kValIndex_ProtEdit, n + 1, StrRef(UserParamName(n)));
  if (D.Open && D.Visible) UpdateItem_ModDialog(&D, kValIndex_ProtEdit);
}

// Slots past the pool count, and empty ones, keep the default "pgf-n". Positions are slot + 1
// because of the title entry.
void UpdatePgfList_ProtFill() {
  if (!Exists(53)) return;
  for (int32_t slot = 1; slot <= 32; ++slot) {
    const TreeNode s = slot <= PoolCount_PgfSelect() ? GetIndexedSequence_PgfSelect(slot) : nullptr;
    std::string text = "pgf-" + std::to_string(slot);
    if (s != nullptr) text = std::string(StrRef(AsStimulation_Stim(s)->entryName).view());
    ChangeListText_ModDialogUt(D, 53, slot + 1, StrRef(text));
  }
}

// An empty protocol slot falls back to "Protocol-n". Position slot + 1 skips the "Select
// Protocol:" entry.
void UpdateProtocolList_ProtFill() {
  if (!Exists(kChainList_ProtEdit)) return;
  for (int32_t slot = 1; slot <= 32; ++slot) {
    const TreeNode p = ProtocolAt_ProtProcs(slot);
    std::string text = "Protocol-" + std::to_string(slot);
    if (p != nullptr) text = std::string(StrRef(AsProtocol_ProtTree(p)->name).view());
    ChangeListText_ModDialogUt(D, kChainList_ProtEdit, slot + 1, StrRef(text));
  }
}
