// The Control window's items: layout, clock and timer, Store switch,
// comment, running average and the pool buttons.
#include "app/ControlDialog.h"

#include "app/IconWindow.h"
#include "app/MemoryUsage.h"
#include "app/ProtocolLinks.h"
#include "app/SeriesRun.h"
#include "app/WindowSwitch.h"
#include "amplifier/Amplifier.h"
#include "base/Buffer.h"
#include "base/Decode.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "datafile/FileIOCommands.h"
#include "datafile/FileIOOpen.h"
#include "datafile/FileIOStore.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogRecord.h"
#include "dialog/ModDialogUt.h"
#include "echem/EISMethod.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "stimedit/PgfDialog.h"
#include "stimulus/PgfSelect.h"
#include "acquisition/StimRun.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace controlwindow {
// The on/off values of the window's switches, indexed by item number with index 0 unused;
// FillProcs_79 binds each switch item to its entry.
extern bool switches[kItems_ControlDialog + 1];
// The value bound to the Status field; DrawStatus draws the field's text and frame itself.
extern bool statusHighlight;
void UpdateMemory();
void RewriteStatus();
}  // namespace controlwindow

namespace {

using controlwindow::switches;
using K = ItemKind;

constexpr int32_t kLayoutVersion = 1;
// The least width of the window: a narrower configured width is raised to it at creation.
constexpr int32_t kWidth = 760;
// The height of one pool row: each shown pool row moves the next items down by it.
constexpr int32_t kRow = 18;
// The width of a pool button: with its 20-wide number label and 2 spacing, each button pair takes
// 84.
constexpr int32_t kPoolButtonWidth = 62;

DialogRecord& D = Dialog_ControlDialog;
// The storage for the item pointers, one beyond the item count so that item numbers index it
// directly.
DialogItemPtr ItemVector_ControlDialog[kItems_ControlDialog + 1];

// The program time the Timer field counts from; Recreate_ControlDialog carries it over a rebuild,
// which would otherwise reset it.
double timerStart = 0.0;
// The program time of the next clock redraw; 0 makes the next tick redraw.
double nextDisplay = 0.0;
// The program time of the next check of the clock's drift; 0 makes the next idle tick check.
double NextTimeCheck_7 = 0.0;
// The values of the two index drag fields, absolute pool positions.
int32_t pgfIndexValue = 1;
int32_t protIndexValue = 1;
// The Average drag field's value; it reaches RunningAverage_ControlDialog only through
// SetAverage_49.
int32_t averageValue = 1;
uint8_t switchEntry = 0;

ProgramState& P() { return State_StimBase; }
bool AnalysisOnly() { return P().analysisOnly; }
// The sequence row is shown only outside analysis-only use and when the configuration does not
// hide it.
bool SequenceRow() { return !AnalysisOnly() && !Settings_Setup.HideCtrlPGF; }
bool ProtocolRow() { return !Settings_Setup.HideCtrlProt; }
// The Memory field is shown only while the tell-tale file "ShowMemory.On" exists.
bool MemoryShown() { return Exists_TellTaleFile("ShowMemory.On"); }

// Every item is 16 high and placed by its lower edge `y`.
void Field(int32_t item, ItemKind kind, const std::string& name, bool recordable, const char* text, int32_t x,
           int32_t y, int32_t width) {
  FillTextField_ModDialogUt(D, item, kind, StrRef(name), recordable, StrRef::FromC(text), x, y, width, 16);
}

// Both ends of the range are hidden; the items still exist, so item numbers stay the same whether
// a row is shown or not.
void Hide(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) D.Items[i]->Visible = false;
}

void SetText(int32_t item, const std::string& text) {
  // The text is cut to the item's text buffer.
  Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), StrRef(text));
}

// A pool row: its title, the begin and page-left arrows, six numbered
// buttons, the index field, the page-right and end arrows.
void PoolRow(int32_t index, int32_t first, int32_t begin, int32_t title, const char* prefix, const char* titleText,
             const char* indexName, const char* beginName, int32_t y, bool shown) {
  const std::string p(prefix);
  Field(title, K::Text, std::string(beginName) + "Title", false, titleText, 4, y, 52);
  Field(begin, K::Button, std::string(beginName) + "Begin", true, "<<", 58, y, 18);
  Field(begin + 1, K::Button, std::string(beginName) + "PageLeft", true, "<", 78, y, 18);
  // The six pairs start at x 100 and step 84: their labels sit at 100, 184, .., 520, the index
  // field at 604, the page-right and end arrows at 648 and 668.
  int32_t x = 100;
  for (int32_t n = 1; n <= 6; ++n) {
    // Button n is item first + 2(n-1) and its number label the item after it, as the item list
    // lays out.
    Field(first + 2 * (n - 1) + 1, K::Text, p + std::to_string(n) + "H", false, "", x, y, 20);
    Field(first + 2 * (n - 1), K::Switch, p + std::to_string(n), true, "", x + 20, y, kPoolButtonWidth);
    x += 22 + kPoolButtonWidth;
  }
  Field(index, K::Drag, indexName, true, "", x, y, 40);
  Field(begin + 2, K::Button, std::string(beginName) + "PageRight", true, ">", x + 44, y, 18);
  Field(begin + 3, K::Button, std::string(beginName) + "End", true, ">>", x + 64, y, 18);
  if (shown) return;
  Hide(index, index);
  // Twelve items, the six buttons and their six labels.
  Hide(first, first + 11);
  Hide(begin, begin + 3);
  Hide(title, title);
}

void FillDialog_76() {
  // Items are placed by their lower edge.
  const int32_t y1 = 18;
  const int32_t y2 = y1 + kRow;
  Field(kStatus_ControlDialog, K::FramedBool, "Status", false, "idle", 4, y1, 96);
  Field(kTime_ControlDialog, K::FramedText, "Time", false, "", 104, y1, 70);
  Field(kTimer_ControlDialog, K::FramedText, "Timer", true, "", 178, y1, 96);
  Field(kTimerSet_ControlDialog, K::Button, "TimerSet", true, "Set", 252, y1, 22);
  Field(kStore_ControlDialog, K::Switch, "Store", true, "Store", 280, y1, 44);
  Field(kBreak_ControlDialog, K::Switch, "Break", true, "Break", 328, y1, 44);
  Field(kStop_ControlDialog, K::Switch, "Stop", true, "Stop", 376, y1, 40);
  Field(kNext_ControlDialog, K::Switch, "Next", true, "Next", 420, y1, 40);
  Field(kWait_ControlDialog, K::Switch, "Wait", true, "Wait", 464, y1, 40);
  Field(kResume_ControlDialog, K::Switch, "Resume", true, "Resume", 508, y1, 54);
  Field(kHideAll_ControlDialog, K::Button, "HideAll", true, "\xA5", 566, y1, 18);
  Field(kCommentH_ControlDialog, K::Text, "CommentH", false, "Comment", 4, y2, 56);
  Field(kComment_ControlDialog, K::EditText, "Comment", true, "", 62, y2, 414);
  Field(kAverageH_ControlDialog, K::Text, "AverageH", false, "Average", 482, y2, 52);
  Field(kAverage_ControlDialog, K::Drag, "Average", true, "", 536, y2, 50);
  Field(kWindowSwitch_ControlDialog, K::List, "WindowSwitch", true, "", -144, y2, 140);
  if (AnalysisOnly()) Hide(kComment_ControlDialog, kAverageH_ControlDialog);
  // The first pool row lies 2 below the comment row, at 56.
  int32_t y = y2 + kRow + 2;
  PoolRow(kPgfIndex_ControlDialog, kPg1_ControlDialog, kPgfBegin_ControlDialog, kPgfTitle_ControlDialog, "PG", "PGF",
          "PGFIndex", "PGF", y, SequenceRow());
  if (SequenceRow()) y += kRow;
  PoolRow(kProtIndex_ControlDialog, kPr1_ControlDialog, kProtBegin_ControlDialog, kProtTitle_ControlDialog, "Pr",
          "Protocol", "ProtIndex", "Prot", y, ProtocolRow());
  if (ProtocolRow()) y += kRow;
  // The fixed protocol buttons, eight to a row, the Assign button after the
  // last one.
  const int32_t fixed = std::clamp<int32_t>(Settings_Setup.FixedProtocols, 0, 39);
  // All 39 fixed buttons are created and those past the configured count hidden: with 10, buttons
  // 9 and 10 lie in the second row at y + 16.
  for (int32_t k = 1; k <= 39; ++k) {
    const int32_t row = (k - 1) / 8;
    const int32_t column = (k - 1) % 8;
    Field(kFixedProtocol1_ControlDialog + k - 1, K::Switch, "FixedProtocol" + std::to_string(k), true, "",
          4 + column * 76, y + row * 16, 72);
    if (k > fixed) Hide(kFixedProtocol1_ControlDialog + k - 1, kFixedProtocol1_ControlDialog + k - 1);
  }
  // The Assign button takes the place after the last shown button: with 10 fixed buttons, column 2
  // of the second row.
  Field(kFixedProtAssign_ControlDialog, K::Button, "FixedProtAssign", true, "Assign", 4 + (fixed % 8) * 76,
        y + (fixed / 8) * 16, 72);
  Field(kFixedProtTitle_ControlDialog, K::Text, "FixedProtTitle", false, "", 4, y, 10);
  Hide(kFixedProtTitle_ControlDialog, kFixedProtTitle_ControlDialog);
  if (fixed < 1) Hide(kFixedProtAssign_ControlDialog, kFixedProtAssign_ControlDialog);
  // Items 91 and 92 take the places after the last fixed button; those in
  // between stay unused.
  if (fixed > 0) y += ((fixed + 7) / 8) * 16 + 4;
  Field(kMemory_ControlDialog, K::FramedText, "Memory", true, "", 4, y, 120);
  if (!MemoryShown()) Hide(kMemory_ControlDialog, kMemory_ControlDialog);
}

void CreateMenuLists_72() { CreateMenuList_WindowSwitch(D, kWindowSwitch_ControlDialog); }

bool HideDialog_50(int32_t) {
  Hide_ModDialog(&D);
  return true;
}

// On messages 1, 2 or 3 the whole window is redrawn; any message reports TRUE.
bool BroadcastCall_71(int32_t message) {
  if (message == 1 || message == 2 || message == 3) Update_ModDialog(&D);
  return true;
}

// --- run switches ---

void SetStop_40() { SetStatus_ControlDialog(RunStatus::Stop); }
void DoSetBreak() { SetBreak_ControlDialog(); }
// The Next switch passes its new value on.
void DoSetNext_42() { SetNext_ControlDialog(switches[kNext_ControlDialog]); }
void DoSetWait_44() { SetWait_ControlDialog(true); }
// Wait and Resume both go through SetWait_ControlDialog; Resume turns the wait off.
void DoSetResume_45() { SetWait_ControlDialog(false); }
void DoSetStore_47() { SetStore_ControlDialog(switches[kStore_ControlDialog]); }
void HideAll_67() {
  // The same button hides all windows and, once they are hidden, restores them.
  if (WindowsHidden_IconWindow) {
    RestoreAll_IconWindow();
  } else {
    HideAll_IconWindow();
  }
}
void SwitchToWindow_51() { ListSwitch_WindowSwitch(switchEntry); }
void MemoryInfo_36() {
  WriteAlloc_MemoryUsage();
  controlwindow::UpdateMemory();
}

void SetAverage_49() {
  // While acquiring, the change is refused and the field shows the current average again.
  if (P().acquiring) {
    WriteAlertLine_TermIO("Cannot change Running Average while acquiring !");
    averageValue = RunningAverage_ControlDialog;
    UpdateItem_ModDialog(&D, kAverage_ControlDialog);
    return;
  }
  // OldRunningAverage_ControlDialog is set to 1 with each accepted change.
  RunningAverage_ControlDialog = averageValue;
  OldRunningAverage_ControlDialog = 1;
}

// --- pools ---

bool RefusedWhileBusy() {
  // A running protocol is tested first, so its message wins when both hold.
  if (P().protocolRunning) {
    WriteAlertLine_TermIO("Cannot start a Series while executing a protocol!");
    return true;
  }
  if (P().acquiring) {
    WriteAlertLine_TermIO("Cannot start a Series while acquiring one!");
    return true;
  }
  return false;
}

void DoSetPoolSequence_55() {
  const int32_t item = GetActiveItem_ModDialog(&D);
  // The button's place in the row: item 21 gives (21 - 17) / 2 + 1 = 3, the pool position the
  // scroll offset plus 3.
  const int32_t n = (item - kPg1_ControlDialog) / 2 + 1;
  if (!ExecSequence_ControlDialog(SeqScrollOffset_PgfBase + n)) {
    // On a refusal the switch returns to whether this place holds the active sequence.
    switches[item] = n == ActiveSeqIndex_PgfBase;
    UpdateItem_ModDialog(&D, item);
  }
}

void DoSetPgfIndex_54() {
  // Nothing is done while the selection mode is kSelectionChoosing.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  const int32_t position = pgfIndexValue;
  if (RefusedWhileBusy()) {
    // On a refusal the field shows the active sequence's position again.
    pgfIndexValue = SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase;
    UpdateItem_ModDialog(&D, kPgfIndex_ControlDialog);
    return;
  }
  // The field's value is an absolute pool position; a position past the pool is reported and
  // changes nothing.
  TreeNode sequence = GetIndexedSequence_PgfSelect(position);
  if (sequence == nullptr) {
    WriteAlertLine_TermIO(StrRef("Sequence[" + std::to_string(position) + "] not found."));
    return;
  }
  SetPoolSequence_PgfSelect(position);
  UpdateSeqPool_ControlDialog(sequence);
  StartSeq_SeriesRun(sequence);
}

// After each of the four scrolls the sequence buttons are filled and redrawn from the new offset.
void Scrolled() { SetPGFPoolItems_52(true); }
void DoBeginSeqScroll() { DoBeginSeqScroll_PgfSelect(); Scrolled(); }
void DoLeftSeqScroll_56() { DoLeftSeqScroll_PgfSelect(); Scrolled(); }
void DoRightSeqScroll_57() { DoRightSeqScroll_PgfSelect(); Scrolled(); }
void DoEndSeqScroll_58() { DoEndSeqScroll_PgfSelect(); Scrolled(); }

void RunProtocolFromPool_62(int32_t index, int32_t offset) {
  char message[128] = "";
  if (!RunBlockingProtocol_61(index, offset, message)) {
    // A refusal goes to the notebook and the item gets back the value it had before the click; the
    // pool is redrawn either way.
    WriteAlertLine_TermIO(message);
    RestoreLastValue_ModDialog(&D);
  }
  UpdateProtocolPool_ControlDialog(true);
}
void SetProtocolPoolAndGo_63() {
  const int32_t item = GetActiveItem_ModDialog(&D);
  // Item 39 gives (39 - 35) / 2 + 1 = 3.
  const int32_t n = (item - kPr1_ControlDialog) / 2 + 1;
  // An empty place starts nothing: the switch goes back to whether this place is the active one.
  if (ProtocolAt_ProtProcs(ProtScrollOffset_ProtBase + n) == nullptr) {
    switches[item] = n == ActiveProtIndex_ProtBase;
    UpdateItem_ModDialog(&D, item);
    return;
  }
  RunProtocolFromPool_62(n, ProtScrollOffset_ProtBase);
}
void DoSetProtIndex_64() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  // The typed value is an absolute position, so no scroll offset is added.
  RunProtocolFromPool_62(protIndexValue, 0);
}
void DoProtScroll() {
  switch (GetActiveItem_ModDialog(&D)) {
    // The scroll codes: 2 to the begin, 0 a page left, 1 a page right, 3 to the end.
    case kProtBegin_ControlDialog: ScrollProtocol_ProtProcs(2, 0, 0); break;
    case kProtPageLeft_ControlDialog: ScrollProtocol_ProtProcs(0, 0, 0); break;
    case kProtPageRight_ControlDialog: ScrollProtocol_ProtProcs(1, 0, 0); break;
    case kProtEnd_ControlDialog: ScrollProtocol_ProtProcs(3, 0, 0); break;
    default: break;
  }
  UpdateProtocolPool_ControlDialog(true);
}
void ExecFixedProtocol_65() {
  const int32_t item = GetActiveItem_ModDialog(&D);
  // The button's text names the protocol; with an empty text nothing runs.
  const std::string name = D.Items[item]->Text;
  TreeNode protocol = nullptr;
  if (!name.empty() && FindProtocolByName_ProtProcs(StrRef(name), protocol, 2)) {
    char message[128] = "";
    if (!RunBlockingProtocol_61(PositionOf_ProtProcs(protocol), 0, message)) WriteAlertLine_TermIO(message);
  }
  // Afterwards the switch shows whether the named protocol is the current one, whether or not it
  // ran.
  switches[item] = protocol != nullptr && protocol == Protocol_ProtBase;
  UpdateItem_ModDialog(&D, item);
}
int32_t FixedCount() { return std::clamp<int32_t>(Settings_Setup.FixedProtocols, 0, 39); }
void AssignProtocol_59() {
  const int32_t fixed = FixedCount();
  // With no fixed buttons configured any answer is out of range and nothing changes.
  const int32_t k = Number_Alert(StrRef("Index of Fixed Protocol [1.." + std::to_string(fixed) + "]:"), 0);
  if (k < 1 || k > fixed) return;
  char name[32] = {};
  // The prompt starts with the name the chosen button shows now.
  Assign_Strings(name, StrRef(D.Items[kFixedProtocol1_ControlDialog + k - 1]->Text));
  if (!EditString_Alert(StrRef("Name of Fixed Protocol [" + std::to_string(k) + "]:"), name)) return;
  TreeNode protocol = nullptr;
  // A name not found, or a protocol already on that place, changes nothing.
  if (!FindProtocolByName_ProtProcs(StrRef(name), protocol, 2) || AsProtocol_ProtTree(protocol)->position == k) return;
  // The place is taken from any protocol that holds it, so at most one protocol points at each
  // place.
  for (int32_t p = 1; p <= ProtocolCount_ProtProcs(); ++p)
    if (AsProtocol_ProtTree(ProtocolAt_ProtProcs(p))->position == k) AsProtocol_ProtTree(ProtocolAt_ProtProcs(p))->position = 0;
  AsProtocol_ProtTree(protocol)->position = k;
  if (ProtocolRoot_ProtBase != nullptr) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  // The redraw lays the fixed block out again from the new places.
  UpdateProtocolPool_ControlDialog(true);
}

void DrawStatus(int32_t item) {
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
}

void FillProcs_79() {
  FillProcField_ModDialogUt(D, kStop_ControlDialog, &switches[kStop_ControlDialog], SetStop_40, nullptr);
  FillProcField_ModDialogUt(D, kBreak_ControlDialog, &switches[kBreak_ControlDialog], DoSetBreak, nullptr);
  // The break reaches a long operation that polls the loop at once.
  D.Items[kBreak_ControlDialog]->NoTracking = true;
  FillProcField_ModDialogUt(D, kStore_ControlDialog, &switches[kStore_ControlDialog], DoSetStore_47, nullptr);
  FillProcField_ModDialogUt(D, kNext_ControlDialog, &switches[kNext_ControlDialog], DoSetNext_42, nullptr);
  FillProcField_ModDialogUt(D, kWait_ControlDialog, &switches[kWait_ControlDialog], DoSetWait_44, nullptr);
  FillProcField_ModDialogUt(D, kResume_ControlDialog, &switches[kResume_ControlDialog], DoSetResume_45, nullptr);
  FillProcField_ModDialogUt(D, kHideAll_ControlDialog, nullptr, HideAll_67, nullptr);
  FillProcField_ModDialogUt(D, kTimerSet_ControlDialog, nullptr, ResetTimer_ControlDialog, nullptr);
  FillProcField_ModDialogUt(D, kTimer_ControlDialog, nullptr, nullptr, nullptr);
  FillProcField_ModDialogUt(D, kStatus_ControlDialog, &controlwindow::statusHighlight, nullptr, nullptr);
  // The field shows the status text; its value is only the highlight.
  D.Items[kStatus_ControlDialog]->DrawProc = DrawStatus;
  // The comment field edits Comment_ControlDialog directly, up to its 79 characters.
  FillEdittextField_ModDialogUt(D, kComment_ControlDialog, Comment_ControlDialog, sizeof Comment_ControlDialog - 1);
  FillProcField_ModDialogUt(D, kComment_ControlDialog, Comment_ControlDialog, SetNewComment_ControlDialog, nullptr);
  FillProcField_ModDialogUt(D, kAverage_ControlDialog, &averageValue, SetAverage_49, nullptr);
  FillDragField_ModDialogUt(D, kAverage_ControlDialog, "", 0, ItemValueType::Int32, 6, 0, 1, 1, 2147483647, 1, false,
                            0);
  FillProcField_ModDialogUt(D, kPgfIndex_ControlDialog, &pgfIndexValue, DoSetPgfIndex_54, nullptr);
  FillDragField_ModDialogUt(D, kPgfIndex_ControlDialog, "", 0, ItemValueType::Int32, 4, 0, 1, 1, 2147483647, 1,
                            false, 0);
  FillProcField_ModDialogUt(D, kProtIndex_ControlDialog, &protIndexValue, DoSetProtIndex_64, nullptr);
  FillDragField_ModDialogUt(D, kProtIndex_ControlDialog, "", 0, ItemValueType::Int32, 4, 0, 1, 1, 2147483647, 1,
                            false, 0);
  for (int32_t n = 0; n < 6; ++n) {
    const int32_t pg = kPg1_ControlDialog + 2 * n;
    const int32_t pr = kPr1_ControlDialog + 2 * n;
    FillProcField_ModDialogUt(D, pg, &switches[pg], DoSetPoolSequence_55, nullptr);
    FillProcField_ModDialogUt(D, pr, &switches[pr], SetProtocolPoolAndGo_63, nullptr);
  }
  FillProcField_ModDialogUt(D, kPgfBegin_ControlDialog, nullptr, DoBeginSeqScroll, nullptr);
  FillProcField_ModDialogUt(D, kPgfPageLeft_ControlDialog, nullptr, DoLeftSeqScroll_56, nullptr);
  FillProcField_ModDialogUt(D, kPgfPageRight_ControlDialog, nullptr, DoRightSeqScroll_57, nullptr);
  FillProcField_ModDialogUt(D, kPgfEnd_ControlDialog, nullptr, DoEndSeqScroll_58, nullptr);
  for (int32_t i = kProtBegin_ControlDialog; i <= kProtEnd_ControlDialog; ++i)
    FillProcField_ModDialogUt(D, i, nullptr, DoProtScroll, nullptr);
  for (int32_t k = 0; k < 39; ++k) {
    const int32_t item = kFixedProtocol1_ControlDialog + k;
    FillProcField_ModDialogUt(D, item, &switches[item], ExecFixedProtocol_65, nullptr);
  }
  FillProcField_ModDialogUt(D, kFixedProtAssign_ControlDialog, nullptr, AssignProtocol_59, nullptr);
  FillProcField_ModDialogUt(D, kMemory_ControlDialog, nullptr, MemoryInfo_36, nullptr);
  FillProcField_ModDialogUt(D, kWindowSwitch_ControlDialog, &switchEntry, SwitchToWindow_51, nullptr);
}

double TimerStep() {
  // The redraw step follows the shown digits: TimerDigits 11 redraws every 0.01 s, 10 every 0.1 s,
  // any other value every second.
  if (Settings_Setup.TimerDigits == 11) return 0.01;
  if (Settings_Setup.TimerDigits == 10) return 0.1;
  return 1.0;
}

void TimeText(double t, int32_t item) {
  char text[40] = "";
  ToTime_RealTime(t, text, true);
  // The time text is cut after TimerDigits characters, clamped to the 40-character buffer: with
  // 10, its first ten characters are shown.
  const int32_t digits = std::clamp<int32_t>(Settings_Setup.TimerDigits, 1, 39);
  text[digits] = '\0';
  SetText(item, text);
}

}  // namespace

namespace controlwindow {
void UpdateMemory() {
  // Nothing is done while the window is closed or the field hidden.
  if (!D.Open || !D.Items[kMemory_ControlDialog]->Visible) return;
  int64_t total = 0, inUse = 0, free = 0;
  GetMemoryInfo_Buffer(total, inUse, free);
  char a[32] = "", b[32] = "";
  Engineering_Decode(double(total), a, 6);
  Engineering_Decode(double(free), b, 6);
  // The field reads the total and the free memory in engineering notation, as "<total>B -<free>B".
  SetText(kMemory_ControlDialog, std::string(a) + "B -" + b + "B");
  UpdateItem_ModDialog(&D, kMemory_ControlDialog);
}
}  // namespace controlwindow

int32_t DefaultHeight_ControlDialog(bool analysisOnly, bool hidePgf, bool hideProt, int32_t fixedProtocols) {
  // The height follows the rows FillDialog_76 shows: 78 with both pool rows and no fixed buttons,
  // less 18 without the protocol row; with 10 fixed buttons 78 + 36 = 114.
  int32_t height = analysisOnly ? 45 : (hidePgf ? 62 : 78);
  if (hideProt) height -= 18;
  if (fixedProtocols > 0) height += ((fixedProtocols + 7) / 8) * 16 + 4;
  return height;
}

bool Initialize_ControlDialog() {
  // An open window is left as it is.
  if (D.Open) return true;
  SettingsRecord& s = Settings_Setup;
  // A height of 0 asks for the default; Recreate_ControlDialog sets 0 so the new rows are counted.
  if (s.CtrlHeight == 0)
    s.CtrlHeight = int16_t(DefaultHeight_ControlDialog(AnalysisOnly(), s.HideCtrlPGF, s.HideCtrlProt, s.FixedProtocols));
  if (s.CtrlWidth < kWidth) s.CtrlWidth = kWidth;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_ControlDialog, true, true, "Control", "Control Window", s.DialogFont,
                                    s.DialogFontSize, kItems_ControlDialog, s.CtrlLeft, s.CtrlTop + s.CtrlHeight,
                                    s.CtrlWidth, s.CtrlHeight, kLayoutVersion)) {
    OK_Alert("Cannot setup Control Dialog");
    return false;
  }
  const bool show = s.CtrlShow;
  if (!Initialize_ModDialog(D, 0, FillDialog_76, CreateMenuLists_72, true, true, show, show, false, "N")) {
    OK_Alert("Cannot initialize Control Dialog");
    return false;
  }
  // The item procedures are bound only after Initialize_ModDialog has created the items through
  // FillDialog_76.
  FillProcs_79();
  SetProcs_ModDialog(D, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, HideDialog_50,
                     BroadcastCall_71, nullptr);
  // The fields and switches get their values before CheckAllValues_ModDialogUt and the first
  // redraw.
  averageValue = RunningAverage_ControlDialog;
  switches[kStore_ControlDialog] = Storing_FileIO();
  SetPGFPoolItems_52(false);
  UpdateProtocolPool_ControlDialog(false);
  CheckAllValues_ModDialogUt(D);
  // Each creation restarts the user's timer.
  ResetTimer_ControlDialog();
  Update_ModDialog(&D);
  StoreAndAlert_ModDialog(D, "Control Window");
  return true;
}

void Recreate_ControlDialog() {
  if (!D.Open) return;
  bool updates = false;
  // Asynchronous updates stay blocked until the rebuild ends, on success and on failure alike.
  BlockAsyncUpdates_DialogUt(updates);
  SettingsRecord& s = Settings_Setup;
  int32_t x = 0, y = 0, w = 0, h = 0;
  GetDialogPosition_ModDialogUt(&D, x, y, w, h);
  s.CtrlLeft = int16_t(x);
  s.CtrlTop = int16_t(y);
  s.CtrlWidth = int16_t(w);
  s.CtrlShow = D.Visible;
  // The rows shown may have changed: the default height is taken again.
  s.CtrlHeight = 0;
  struct Key {
    EventCode code;
    char character;
    ModifierSet modifiers;
    bool anyCase, frontOnly;
  } keys[kItems_ControlDialog + 1] = {};
  // The command keys are saved before the record is cleared, which drops them; an item without a
  // pointer saves none.
  for (int32_t i = 1; i <= kItems_ControlDialog; ++i) {
    const DialogItem* it = D.Items[i];
    if (it != nullptr) keys[i] = {it->KeyCode, it->KeyChar, it->KeyModifiers, it->KeyAnyCase, it->KeyFrontOnly};
  }
  const bool visible = D.Visible;
  // The user's timer runs on through the rebuild.
  const double started = timerStart;
  Shutdown_ModDialog(D);
  ClearRecord_ModDialogUt(D);
  if (Initialize_ControlDialog()) {
    // Only items that had a key code or character get it set again.
    for (int32_t i = 1; i <= kItems_ControlDialog; ++i)
      if (keys[i].code != 0 || keys[i].character != 0)
        SetCommandKey_ModDialogUt(D, i, keys[i].code, keys[i].character, keys[i].modifiers, keys[i].anyCase,
                                  keys[i].frontOnly);
    controlwindow::RewriteStatus();
    timerStart = started;
    // With nextDisplay at 0 the tick redraws the clock and timer at once.
    nextDisplay = 0.0;
    TimerTick_ControlDialog();
    if (visible) BringToFront_ModDialog(&D);
  } else {
    OK_Alert("ControlDialog failed to recreate.");
  }
  RestoreAsyncUpdates_DialogUt(updates);
}

void Shutdown_ControlDialog() {
  if (D.Open) Shutdown_ModDialog(D);
}

void TimerTick_ControlDialog() {
  double now = ProgramTime_SeriesRun();
  // While a protocol runs, or acquisition runs outside the test zuzev, the drift check is put off
  // for another 60 s.
  if (P().protocolRunning || (P().acquiring && TestZuzevState_ControlDialog == 0)) NextTimeCheck_7 = now + 60.0;
  if (!P().acquiring && now >= NextTimeCheck_7) {
    const double drift = GetTimeDiff_RealTime();
    // A drift of 10 s or more either way resyncs the program time and checks again at the next
    // idle tick; a smaller drift puts the next check 60 s ahead. This runs even with the window
    // closed.
    if (drift >= 10.0 || drift <= -10.0) {
      Resync_SeriesRun(drift);
      now = ProgramTime_SeriesRun();
      NextTimeCheck_7 = 0.0;
      nextDisplay = 0.0;
      // A schedule of the old time would hold the automatic search back for
      // as long as the clock went back.
      State_Amplifier.nextSearchTime = 0.0;
    } else {
      NextTimeCheck_7 = now + 60.0;
    }
  }
  if (!D.Open || now < nextDisplay) return;
  // The impedance run's progress goes with the clock's display.
  UpdateTimeTic_EISMethod();
  TimeText(now, kTime_ControlDialog);
  TimeText(now - timerStart, kTimer_ControlDialog);
  const double step = TimerStep();
  nextDisplay += step;
  // A redraw that has fallen behind is put half a step ahead: with step 1, nextDisplay 101 and now
  // 105, the next redraw is at 105.5. Steps of 0.1 and 0.01 always land here: nextDisplay 100 and
  // now 100 give 100.05 or 100.005.
  if (nextDisplay <= now + 0.1) nextDisplay = now + step / 2.0;
  UpdateStatus_ControlDialog();
  UpdateItem_ModDialog(&D, kTimer_ControlDialog);
  UpdateItem_ModDialog(&D, kTimerSet_ControlDialog);
  UpdateItem_ModDialog(&D, kTime_ControlDialog);
}

void ResetTimer_ControlDialog() {
  // With nextDisplay at now the tick redraws at once, the timer reading zero.
  timerStart = nextDisplay = ProgramTime_SeriesRun();
  TimerTick_ControlDialog();
}

double TimerStart_ControlDialog() { return timerStart; }

void UpdateStore_ControlDialog() {
  if (!D.Open) return;
  // The switch mirrors whether a data file is being stored, not the last click.
  switches[kStore_ControlDialog] = Storing_FileIO();
  UpdateItem_ModDialog(&D, kStore_ControlDialog);
}

void SetStore_ControlDialog(bool on) {
  // The user's choice is kept in storeSwitch; the switch then shows off again when DoNew_FileIO
  // made no file.
  P().storeSwitch = on;
  if (on && !Storing_FileIO()) DoNew_FileIO();
  UpdateStore_ControlDialog();
}

void ActivateStore_ControlDialog() {
  if (Storing_FileIO() || !Settings_Setup.AutoName || Settings_Setup.NameDescr[0] == '\0') return;
  // The file opened without asking takes the configured data file's place.
  char name[256] = "";
  // Without an automatic name nothing opens.
  if (!DoAutoName_55(StrVar(name, sizeof name - 1))) return;
  Assign_Strings(Settings_Setup.DataFile, name);
  OpenFiles_FileIO(false, false, 2, true);
  UpdateStore_ControlDialog();
}

void UpdateComment_ControlDialog() {
  if (D.Open) UpdateItem_ModDialog(&D, kComment_ControlDialog);
}

void SetNewComment_ControlDialog() {
  TreeNode series = AqDescr_StimRun.CurrentSeries;
  // Only while acquiring with a current series is the comment copied into that series.
  if (!P().acquiring || series == nullptr) return;
  Assign_Strings(static_cast<PulsedSeries*>(series)->comment, Comment_ControlDialog);
  // With ClearComment set, the field is emptied once the comment was taken.
  if (Settings_Setup.ClearComment) {
    Comment_ControlDialog[0] = '\0';
    UpdateComment_ControlDialog();
  }
}

void UpdatePGFPool_ControlDialog() { SetPGFPoolItems_52(true); }

void SetPGFPoolItems_52(bool redraw) {
  if (!D.Open) return;
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t position = SeqScrollOffset_PgfBase + n;
    TreeNode s = GetIndexedSequence_PgfSelect(position);
    DialogItem& button = *D.Items[kPg1_ControlDialog + 2 * (n - 1)];
    // Empty places get an empty text; the labels show absolute positions, the scroll offset plus 1
    // to 6.
    SetText(kPg1_ControlDialog + 2 * (n - 1), s != nullptr ? std::string(StrRef(AsStimulation_Stim(s)->entryName).view()) : "");
    // In analysis-only use every button is off; otherwise only a sequence whose check did not pass
    // is disabled, an empty place is not.
    button.Enabled = !AnalysisOnly() && (s == nullptr || AsStimulation_Stim(s)->checkPassed);
    switches[kPg1_ControlDialog + 2 * (n - 1)] = n == ActiveSeqIndex_PgfBase;
    SetText(kPg1_ControlDialog + 2 * (n - 1) + 1, std::to_string(position));
    if (redraw) {
      UpdateItem_ModDialog(&D, kPg1_ControlDialog + 2 * (n - 1) + 1);
      UpdateItem_ModDialog(&D, kPg1_ControlDialog + 2 * (n - 1));
    }
  }
  // The index field shows the active sequence's absolute position.
  pgfIndexValue = SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase;
  if (redraw) UpdateItem_ModDialog(&D, kPgfIndex_ControlDialog);
}

bool ExecSequence_ControlDialog(int32_t position) {
  if (RefusedWhileBusy()) return false;
  // A sequence of the pool runs: the editor leaves a series' template.
  CloseIfShowReplay_PgfDialog();
  // Offset and active index are taken before the selection, so the buttons are redrawn only when
  // the selection changed them.
  const int32_t offset = SeqScrollOffset_PgfBase;
  const int32_t active = ActiveSeqIndex_PgfBase;
  if (!SetPoolSequence_PgfSelect(position)) return false;
  SetPGFPoolItems_52(offset != SeqScrollOffset_PgfBase || active != ActiveSeqIndex_PgfBase);
  UpdateEverything_PgfBase(false);
  StartSeq_SeriesRun(CurrentSequence_PgfSelect());
  return true;
}

void UpdateSeqPool_ControlDialog(TreeNode sequence) {
  if (sequence == nullptr) return;
  // The pool is searched for the sequence's position, which CheckScrollOffset_PgfSelect is given;
  // a sequence not in the pool leaves the offset and only the redraw follows.
  for (int32_t position = 1; position <= PoolCount_PgfSelect(); ++position) {
    if (GetIndexedSequence_PgfSelect(position) != sequence) continue;
    CheckScrollOffset_PgfSelect(position);
    break;
  }
  SetPGFPoolItems_52(true);
}

void UpdateProtocolPool_ControlDialog(bool redraw) {
  if (!D.Open) return;
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t item = kPr1_ControlDialog + 2 * (n - 1);
    const int32_t position = ProtScrollOffset_ProtBase + n;
    TreeNode protocol = ProtocolAt_ProtProcs(position);
    SetText(item, protocol != nullptr ? std::string(StrRef(AsProtocol_ProtTree(protocol)->name).view())
                                      : (position == 1 ? "Prot-1" : ""));
    // A switch is on only where the active index meets the current protocol.
    switches[item] = n == ActiveProtIndex_ProtBase && protocol != nullptr && protocol == Protocol_ProtBase;
    SetText(item + 1, std::to_string(position));
    if (redraw) {
      UpdateItem_ModDialog(&D, item + 1);
      UpdateItem_ModDialog(&D, item);
    }
  }
  protIndexValue = ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase;
  if (redraw) UpdateItem_ModDialog(&D, kProtIndex_ControlDialog);
  // The fixed block: assigned places first, then every other protocol in
  // pool order on the first free button.
  const int32_t fixed = FixedCount();
  for (int32_t k = 0; k < 39; ++k) {
    SetText(kFixedProtocol1_ControlDialog + k, "");
    switches[kFixedProtocol1_ControlDialog + k] = false;
  }
  // One flag per place, index 0 unused.
  std::vector<bool> taken(size_t(fixed) + 1, false);
  auto place = [&](TreeNode protocol, int32_t k) {
    taken[size_t(k)] = true;
    AsProtocol_ProtTree(protocol)->position = k;
    SetText(kFixedProtocol1_ControlDialog + k - 1, std::string(StrRef(AsProtocol_ProtTree(protocol)->name).view()));
    switches[kFixedProtocol1_ControlDialog + k - 1] = protocol == Protocol_ProtBase;
  };
  // A protocol keeps its place only when it is in range and not taken by one earlier in pool
  // order; every other place is reset to 0. With 3 places and A and B both on 2, A keeps 2 and B
  // is reset.
  for (int32_t p = 1; p <= ProtocolCount_ProtProcs(); ++p) {
    TreeNode protocol = ProtocolAt_ProtProcs(p);
    const int32_t k = AsProtocol_ProtTree(protocol)->position;
    if (k >= 1 && k <= fixed && !taken[size_t(k)]) place(protocol, k);
    else AsProtocol_ProtTree(protocol)->position = 0;
  }
  // Protocols without a place take the first free one in pool order; once all are taken the rest
  // keep 0. Continuing, B gets 1 and the next such protocol 3. The places are written back to the
  // protocols.
  for (int32_t p = 1; p <= ProtocolCount_ProtProcs(); ++p) {
    TreeNode protocol = ProtocolAt_ProtProcs(p);
    if (AsProtocol_ProtTree(protocol)->position >= 1) continue;
    for (int32_t k = 1; k <= fixed; ++k) {
      if (taken[size_t(k)]) continue;
      place(protocol, k);
      break;
    }
  }
  if (!redraw) return;
  for (int32_t k = 0; k < 39; ++k) {
    const int32_t item = kFixedProtocol1_ControlDialog + k;
    if (D.Items[item]->Visible) UpdateItem_ModDialog(&D, item);
  }
}

bool RunBlockingProtocol_61(int32_t index, int32_t offset, StrVar message) {
  // The refusals are tested in this order, and the first that holds is the message.
  if (AmplOnly_StimBase) {
    Assign_Strings(message, "Executing protocols not supported.");
    return false;
  }
  if (P().acquiring) {
    Assign_Strings(message, "Cannot execute a new protocol while acquiring!");
    return false;
  }
  if (P().protocolRunning) {
    Assign_Strings(message, "Cannot execute a new protocol while executing one!");
    return false;
  }
  TreeNode wanted = ProtocolAt_ProtProcs(index + offset);
  // The wanted protocol is made current and the result checked, so a selection that did not take
  // is reported as not found.
  if (wanted != nullptr) SetProtocolByIndex_ProtProcs(index, offset);
  if (wanted == nullptr || Protocol_ProtBase != wanted) {
    Assign_Strings(message, "Protocol not found.");
    return false;
  }
  // The pool is redrawn before the run so the started protocol shows as current.
  UpdateProtocolPool_ControlDialog(true);
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  // The run goes on from the main loop; the button that started it returns
  // when it has ended, as a macro line that starts it does.
  WaitForRun_ProtocolLinks();
  return true;
}

bool ExecProtocol_ControlDialog(int32_t poolIndex, StrVar message) {
  // The pool index is absolute, so the offset is 0.
  return RunBlockingProtocol_61(poolIndex, 0, message);
}

bool RunProtocolbyName_ControlDialog(StrRef name) {
  // An empty name runs nothing and reports success.
  if (name.length() == 0) return true;
  TreeNode protocol = nullptr;
  // A protocol not found returns FALSE without an alert; only the refusal of a found protocol is
  // alerted.
  if (!FindProtocolByName_ProtProcs(name, protocol, 1)) return false;
  char message[128] = "";
  if (ExecProtocol_ControlDialog(PositionOf_ProtProcs(protocol), message)) return true;
  OK_Alert(message);
  return false;
}

bool IsNonblockingProtocol_ControlDialog(TreeNode protocol) {
  if (protocol == nullptr) return true;
  for (int32_t n = 1; n <= Entries_Tree(protocol); ++n) {
    const ProtocolEventRecord& event = *AsEvent_ProtTree(Get_Tree(protocol, n));
    if (!event.skipped && IsBlockingEvent_ProtRun(event)) return false;
  }
  return true;
}

bool RunNonblockingProtocol_ControlDialog(TreeNode protocol, StrRef text, bool writeEvents, std::string& message) {
  if (protocol == nullptr) return true;
  const int32_t count = Entries_Tree(protocol);
  for (int32_t n = 1; n <= count; ++n) {
    ProtocolEventRecord& event = *AsEvent_ProtTree(Get_Tree(protocol, n));
    if (event.skipped) continue;
    if (!Process_NonBlocking_Event_ProtRun(protocol, event, text, writeEvents, message)) {
      // For the current protocol the editor scrolls to the failing event, or after success to the
      // last, by its zero-based place.
      if (protocol == Protocol_ProtBase) DoScroll_ProtProcs(n - 1);
      return false;
    }
  }
  if (protocol == Protocol_ProtBase) DoScroll_ProtProcs(count - 1);
  return true;
}

bool RunNonblockingProtocolbyName_ControlDialog(StrRef name, StrRef text, bool writeEvents, std::string& message) {
  if (name.length() == 0) return true;
  // The name is quoted and ends the sentence: "Scan" gives "Protocol not found: \"Scan\"." after
  // `text`.
  const std::string quoted = "\"" + std::string(name.view()) + "\".";
  TreeNode protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(name, protocol, 1)) {
    message = std::string(text.view()) + "Protocol not found: " + quoted;
    return false;
  }
  if (!IsNonblockingProtocol_ControlDialog(protocol)) {
    message = std::string(text.view()) + "Not a \"Non-blocking\" protocol: " + quoted;
    return false;
  }
  return RunNonblockingProtocol_ControlDialog(protocol, text, writeEvents, message);
}
