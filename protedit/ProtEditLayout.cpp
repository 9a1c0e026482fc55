/*
 * Builds the item table of the protocol editor dialog, which every helper here fills in the one
 * shared record D. It also sets the number formats of its drag fields, paints its colours and
 * moves its items when the window is resized. FillDialog_ProtFill runs the section builders in a
 * fixed order. Each builder places items either at dialog coordinates or at offsets from the
 * shared pane origin, and tables of Row records feed most panes. Only after all items exist does
 * it shift them from the design size to the stored window size and apply colours.
 * FillDragFields_ProtFill is a separate pass that formats drag items by number, skipping slots
 * that are out of range or of kind NotKnown. ResizeProc_ProtFill later either refits the event
 * list (code 1) or moves items by the size change and stores the new size in Settings_Setup (code
 * 0).
 */
#include "protedit/ProtEditLayout.h"

#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "protedit/ProtDialog.h"
#include "protedit/ProtEditItems.h"
#include "protedit/ProtEditMethods.h"
#include "settings/Setup.h"
#include "shell/MacEnv.h"
#include "tree/RunState.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

using K = ItemKind;
using VT = ItemValueType;

// Every helper in this file writes through this reference, so the whole layout lands in the
// protocol dialog's record and nowhere else.
DialogRecord& D = Dialog_ProtDialog;

// Text style codes (plain, bold) and justification codes (left, centred, right), passed to the
// item fill functions or written straight to DialogItem::Justify.
constexpr uint8_t kPlain = 0;
constexpr uint8_t kBold = 1;
constexpr uint8_t kLeft = 0;
constexpr uint8_t kCentred = 1;
constexpr uint8_t kRight = 2;

bool Centres(K kind) { return kind == K::FramedText || kind == K::Drag || kind == K::EditText || kind == K::List; }

// An item without text settings of its own; the value items are centred.
void T(int32_t item, K kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t w, int32_t h,
       bool macro = false) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), macro, StrRef::FromC(text), x, bottom, w, h);
  // The fill call does not set justification here, so centring is written afterwards; the
  // 1..ItemCount check skips the write rather than index past the item table for a bad item
  // number.
  if (Centres(kind) && item >= 1 && item <= D.ItemCount) D.Items[item]->Justify = kCentred;
}

// An item with its text inset, baseline and style.
void I(int32_t item, K kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t w, int32_t h,
       int32_t inset, int32_t base, uint8_t style, uint8_t justify = kLeft) {
  // Items take the dialog font size from the settings; a centring kind gets kCentred whatever
  // justify was passed.
  FillItemField_ModDialogUt(D, item, kind, StrRef::FromC(name), false, StrRef::FromC(text), x, bottom, w, h, inset,
                            base, Settings_Setup.DialogFontSize, style, Centres(kind) ? kCentred : justify, false, 0,
                            0, 0);
  // A label or button asked for centred or right text gets that value written onto the item as
  // well, under the same range check as T.
  if (!Centres(kind) && justify != kLeft && item >= 1 && item <= D.ItemCount) D.Items[item]->Justify = justify;
}

// Pane items, placed from the pane origin.
void P(int32_t item, K kind, const char* name, const char* text, int32_t dx, int32_t dy, int32_t w, int32_t h = 14) {
  // Pane items are placed at offsets from PaneLeft_ProtEdit and PaneBottom_ProtEdit, so rows of
  // different panes with the same dx and dy occupy the same rectangle; for example dx 20, dy 20
  // lands at PaneLeft + 20, PaneBottom + 20. Height defaults to 14.
  T(item, kind, name, text, PaneLeft_ProtEdit + dx, PaneBottom_ProtEdit + dy, w, h);
}
// Like P but with explicit inset and baseline; the style is always plain.
void PI(int32_t item, K kind, const char* name, const char* text, int32_t dx, int32_t dy, int32_t w, int32_t h,
        int32_t inset, int32_t base, uint8_t justify = kLeft) {
  I(item, kind, name, text, PaneLeft_ProtEdit + dx, PaneBottom_ProtEdit + dy, w, h, inset, base, kPlain, justify);
}

// A pane item as the tables below give it; an inset below 0 leaves its text
// settings to its kind.
struct Row {
  int32_t item;
  K kind;
  const char* name;
  const char* text;
  int32_t dx, dy, w;
  int32_t inset = -1, base = 0, h = 14;
  uint8_t justify = kLeft;
};
// Each row goes through P when its inset is negative and through PI otherwise. A row written with
// inset 0 and base 0, such as SetOWipeOsci, still takes the PI path and gets zero text settings
// rather than its kind's own.
void Rows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    if (r.inset < 0) P(r.item, r.kind, r.name, r.text, r.dx, r.dy, r.w, r.h);
    else PI(r.item, r.kind, r.name, r.text, r.dx, r.dy, r.w, r.h, r.inset, r.base, r.justify);
  }
}

// Fills the top bar: begin and page-left buttons, six numbered heading and switch pairs, the index
// drag field, then page-right and end buttons, all with bottom 19 or 20.
void PoolBar() {
  T(kProtBegin_ProtEdit, K::Button, "ProtBegin", "", 4, 19, 15, 14, true);
  T(kProtPageLeft_ProtEdit, K::Button, "ProtPageLeft", "", 19, 19, 15, 14, true);
  // For pair k the heading is item 2k+3 and the switch item 2k+2, so k=1 gives 5 and 4 and k=6
  // gives 15 and 14. Each step moves 85 pixels right: the sixth switch starts at 53+425 = 478 and,
  // being 67 wide, ends at 545, just before ProtIndex at 548.
  for (int32_t k = 1; k <= 6; ++k) {
    const std::string n = std::to_string(k);
    const std::string label = "Pr" + n + "H";
    const std::string name = "Pr" + n;
    // The heading's text is just the digit, bold and right-justified against its switch.
    I(2 * k + 3, K::Text, label.c_str(), n.c_str(), 35 + 85 * (k - 1), 20, 17, 16, 1, 12, kBold, kRight);
    T(2 * k + 2, K::Switch, name.c_str(), "", 53 + 85 * (k - 1), 19, 67, 14, true);
  }
  T(kProtIndex_ProtEdit, K::Drag, "ProtIndex", "", 548, 19, 35, 14, true);
  T(kProtPageRight_ProtEdit, K::Button, "ProtPageRight", "", 585, 19, 15, 14, true);
  T(kProtEnd_ProtEdit, K::Button, "ProtEnd", "", 600, 19, 15, 14, true);
}

// Lays out the event list with its frame, the three buttons under it and the scroll column to its
// right.
void ListColumn() {
  const int32_t size = Settings_Setup.ProtListFontSize;
  // The list's baseline is the list font size plus 2, the same rule SetListFont_ProtFill applies
  // later.
  I(kList_ProtEdit, K::FramedText, "List", "", 4, 426, 279, 402, 4, size + 2, kPlain);
  DialogItem& list = *D.Items[kList_ProtEdit];
  list.Justify = kLeft;
  list.Font = Settings_Setup.ProtListFont;
  list.Size = int16_t(size);
  list.LineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(size));
  T(kFrame_ProtEdit, K::User, "Frame", "", 6, 0, 275, 1);
  // Reads the list's rectangle as the fill left it, so the Step, ToEnd and WriteEvents row sits at
  // the list's height plus 42.
  const int32_t below = (list.Rect.bottom - list.Rect.top) + 42;
  I(kStep_ProtEdit, K::Button, "Step", "STEP", 2, below, 55, 14, 0, 0, kBold);
  I(kToEnd_ProtEdit, K::Button, "ToEnd", "TO END", 60, below, 55, 14, 0, 0, kBold);
  T(kWriteEvents_ProtEdit, K::Switch, "WriteEvents", "Write", 118, below, 75, 14, true);
  // The scroll column shares x 288. Down and Up are User items rather than buttons, which is why
  // CustomColors_ProtFill paints them with the button colour. ScrollFrame and End share bottom
  // 132.
  T(kScrollFrame_ProtEdit, K::User, "ScrollFrame", "", 288, 132, 15, 108);
  T(kHome_ProtEdit, K::Button, "Home", "", 288, 38, 15, 14);
  T(kDownPage_ProtEdit, K::Button, "DownPage", "", 288, 53, 15, 14);
  T(kDown_ProtEdit, K::User, "Down", "", 288, 68, 15, 14);
  T(kUp_ProtEdit, K::User, "Up", "", 288, 102, 15, 14);
  T(kUpPage_ProtEdit, K::Button, "UpPage", "", 288, 117, 15, 14);
  T(kEnd_ProtEdit, K::Button, "End", "", 288, 132, 15, 14);
}

// Lays out the right-hand editing area: file buttons and name, event editing buttons, the event
// header, delay, and the running and background panels.
void EditingArea() {
  T(kLoad_ProtEdit, K::Button, "Load", "LOAD", 309, 41, 50, 14, true);
  T(kMerge_ProtEdit, K::Button, "Merge", "MERGE", 362, 41, 55, 14, true);
  I(kSave_ProtEdit, K::Button, "Save", "SAVE", 420, 41, 50, 14, 0, 0, kBold);
  T(kName_ProtEdit, K::EditText, "Name", "", 487, 41, 122, 14, true);
  // T takes no style argument, so these three items made through T are turned bold directly after
  // the fill.
  for (int32_t item : {kLoad_ProtEdit, kMerge_ProtEdit, kName_ProtEdit}) D.Items[item]->Style = kBold;
  I(kNew_ProtEdit, K::Button, "New", "NEW", 487, 59, 60, 14, 0, 0, kBold);
  I(kCopy_ProtEdit, K::Button, "Copy", "COPY", 550, 59, 60, 14, 0, 0, kBold);
  I(kMoveEvents_ProtEdit, K::Button, "MoveEvents", "MOVE", 487, 77, 60, 14, 0, 0, kBold);
  I(kDelete_ProtEdit, K::Button, "Delete", "DELETE", 550, 77, 60, 14, 0, 0, kBold);
  I(kProtBack_ProtEdit, K::Text, "ProtBack", "", 480, 96, 139, 72, 4, 15, kBold);
  I(kRecordMacro_ProtEdit, K::Switch, "RecordMacro", "Record Macros", 309, 77, 108, 14, 0, 0, kBold);
  T(kToggleRelative_ProtEdit, K::Switch, "ToggleRelative", "Relative Value", 309, 94, 108, 14, true);
  T(kRelative_ProtEdit, K::Switch, "Relative", "Relative", -92, 94, 88, 14, true);
  // The two "Blocking" labels exist only when ProgramKind_StimBase is 0; for other kinds their
  // slots are left as they were.
  if (ProgramKind_StimBase == 0)
    I(kBlockingProt_ProtEdit, K::FramedText, "BlockingProt", "\"Blocking\" Protocol", 487, 93, 122, 12, 0, 0, kPlain);
  I(kEventF_ProtEdit, K::Text, "EventF", "Events", 309, 138, 310, 39, 4, 15, kBold);
  I(kEvent_ProtEdit, K::FramedText, "Event", "", 359, 117, 58, 14, 0, 0, kBold);
  I(kInsertBefore_ProtEdit, K::List, "InsertBefore", "", 421, 117, 96, 14, 0, 0, kBold);
  I(kInsertAfter_ProtEdit, K::List, "InsertAfter", "", 519, 117, 96, 14, 0, 0, kBold);
  I(kDuplEvent_ProtEdit, K::Button, "DuplEvent", "Duplicate", 420, 135, 81, 14, 0, 0, kBold);
  I(kDelEvent_ProtEdit, K::Button, "DelEvent", "Delete", 504, 135, 55, 14, 0, 0, kBold);
  I(kMoveEvent_ProtEdit, K::Button, "MoveEvent", "Move", 562, 135, 55, 14, 0, 0, kBold);
  I(kSkip_ProtEdit, K::CheckBox, "Skip", "Skip", 459, 166, 54, 14, 1, 11, kBold);
  I(kDelayH_ProtEdit, K::Text, "DelayH", "Delay", 518, 167, 98, 16, 0, 0, kBold);
  T(kDelay_ProtEdit, K::Drag, "Delay", "", 559, 166, 53, 14);
  // RunBack and BackPane share one rectangle and the same text settings.
  I(kRunBack_ProtEdit, K::Text, "RunBack", "Running ...", 309, 390, 310, 249, 5, 11, kBold);
  I(kBackPane_ProtEdit, K::Text, "BackPane", "", 309, 390, 310, 249, 5, 11, kBold);
  if (ProgramKind_StimBase == 0)
    I(kBlockingEvent_ProtEdit, K::FramedText, "BlockingEvent", "\"Blocking\" Event", 495, 389, 120, 12, 0, 0, kPlain);
}

// Fills the text-based panes: annotation, goto, mark, break type, macro command, switch list and
// serial string. Several start at the same pane offset (20, 20), so they overlap one another.
void TextPanes() {
  Rows({
      {140, K::Text, "NoteH", "Annotation", 20, 20, 60, 4, 12},
      {kNote_ProtEdit, K::EditText, "Note", "", 20, 37, 286},
      {142, K::Text, "GotoH", "Mark", 20, 20, 34, 2, 11},
      {kGoto_ProtEdit, K::EditText, "Goto", "", 55, 20, 120},
      {138, K::Text, "MarkH", "Mark", 20, 20, 34, 2, 11},
      {kMark_ProtEdit, K::EditText, "Mark", "", 55, 20, 120},
      {269, K::Text, "BreakTypeH", "Type", 20, 20, 40, 4, 12},
      {kBreakType_ProtEdit, K::List, "BreakType", "", 62, 20, 100},
      {190, K::Text, "MacroTextH", "Command", 20, 20, 60, 4, 12},
      {kMacroText_ProtEdit, K::EditText, "MacroText", "", 20, 37, 286},
      {kSwitchW_ProtEdit, K::List, "SwitchW", "", 20, 20, 180},
      {129, K::Text, "SerialH", "String", 20, 20, 60, 2, 11},
      {kSerial_ProtEdit, K::EditText, "Serial", "", 20, 37, 286},
  });
}

// Fills the repeat, IF, wait and chain panes. Within the IF table some pairs share a place: IfOp
// and IfKey, IfRSource and IfCText, IfRChannel and IfValue.
void FlowPanes() {
  Rows({
      {kRepeatMode_ProtEdit, K::List, "RepeatMode", "", 20, 20, 120},
      {147, K::Text, "RepeatDurH", "Duration", 150, 20, 64, 2, 11},
      {kRepeatDur_ProtEdit, K::Drag, "RepeatDur", "", 212, 20, 50},
      {144, K::Text, "RepeatNH", "No. of Repeats", 30, 40, 80, 2, 11},
      {kRepeatN_ProtEdit, K::Drag, "RepeatN", "", 110, 40, 30},
      {kRepeatDelH_ProtEdit, K::Text, "RepeatDelH", "Increment", 150, 40, 64, 2, 11},
      {kRepeatDel_ProtEdit, K::Drag, "RepeatDel", "", 212, 40, 50},
  });

  // The two source headings restate height 14 so that kCentred reaches the justify field.
  Rows({
      {kIfLSourceH_ProtEdit, K::Text, "IfLSourceH", "Left Source", 6, 20, 90, 4, 12, 14, kCentred},
      {kIfKeyH_ProtEdit, K::Text, "IfKeyH", "Key", 126, 20, 90, 4, 12},
      {kIfRSourceH_ProtEdit, K::Text, "IfRSourceH", "Right Source", 188, 20, 90, 4, 12, 14, kCentred},
      {kIfLSource_ProtEdit, K::List, "IfLSource", "", 6, 40, 90},
      {kIfCOp_ProtEdit, K::List, "IfCOp", "", 106, 40, 72},
      {kIfOp_ProtEdit, K::List, "IfOp", "", 126, 40, 50},
      {kIfKey_ProtEdit, K::User, "IfKey", "", 126, 40, 90},
      {kIfRSource_ProtEdit, K::List, "IfRSource", "", 188, 40, 90},
      {kIfCText_ProtEdit, K::EditText, "IfCText", "", 188, 40, 118},
      {kIfLChannel_ProtEdit, K::List, "IfLChannel", "", 26, 56, 90},
      {kIfRChannel_ProtEdit, K::List, "IfRChannel", "", 208, 56, 90},
      {kIfValue_ProtEdit, K::Drag, "IfValue", "", 208, 56, 90},
      {kIfToleranceH_ProtEdit, K::Text, "IfToleranceH", "+/-", 188, 72, 20, 2, 11},
      {kIfTolerance_ProtEdit, K::Drag, "IfTolerance", "", 208, 72, 90},
      {kIfBreakH_ProtEdit, K::Text, "IfBreakH", "Title", 20, 62, 60, 2, 11},
      {kIfBreak_ProtEdit, K::EditText, "IfBreak", "", 6, 79, 300},
      {kIfBtnBreakH_ProtEdit, K::Text, "IfBtnBreakH", "Break Btn. Text", 20, 100, 100, 2, 11},
      {kIfBtnBreak_ProtEdit, K::EditText, "IfBtnBreak", "", 6, 120, 80},
      {kIfBtnContinueH_ProtEdit, K::Text, "IfBtnContinueH", "Continue Btn. Text", 20, 138, 100, 2, 11},
      {kIfBtnContinue_ProtEdit, K::EditText, "IfBtnContinue", "", 6, 158, 80},
  });

  // The wait pane; WaitDur, WaitAny and the WaitText pair all sit on row 40 in overlapping places.
  Rows({
      {kWaitTypeH_ProtEdit, K::Text, "WaitTypeH", "Wait Type", 20, 20, 60, 2, 11},
      {kWaitType_ProtEdit, K::List, "WaitType", "", 82, 20, 80},
      {kWaitKey_ProtEdit, K::User, "WaitKey", "", 167, 20, 64, 5, 11},
      {kWaitDurH_ProtEdit, K::Text, "WaitDurH", "Duration", 20, 40, 60, 2, 11},
      {kWaitDur_ProtEdit, K::Drag, "WaitDur", "", 82, 40, 80},
      {kWaitAny_ProtEdit, K::CheckBox, "WaitAny", "Any Key", 82, 40, 82, 1, 11},
      {kWaitTextH_ProtEdit, K::Text, "WaitTextH", "New Text", 20, 40, 60, 2, 11},
      {kWaitText_ProtEdit, K::EditText, "WaitText", "", 82, 40, 224, 5, 11},
  });

  // The chain pane: protocol name, return checkbox, edit button and chain list.
  Rows({
      {178, K::Text, "ChainH", "Protocol Name", 20, 20, 96, 4, 12},
      {kChain_ProtEdit, K::FramedText, "Chain", "", 20, 37, 286},
      {174, K::CheckBox, "ChainMode", "Return", 20, 56, 60},
      {kChainEdit_ProtEdit, K::Button, "ChainEdit", "Edit Protocol", 86, 56, 80},
      {kChainList_ProtEdit, K::List, "ChainList", "", 174, 56, 120},
  });
}

// Fills the write, launch and export, sweep label, value, PGF and analysis panes, plus the online
// graph position checks.
void ValuePanes() {
  Rows({
      {199, K::Text, "WriteTitleH", "Title", 20, 20, 53, 4, 12},
      {197, K::EditText, "WriteTitle", "", 75, 20, 231},
      {198, K::Text, "WriteValueH", "Item ID", 20, 39, 53, 4, 12},
      {196, K::EditText, "WriteValue", "", 75, 39, 231},
      {193, K::CheckBox, "WriteNote", "Notebook", 75, 58, 86},
      {194, K::CheckBox, "WriteLF", "LF", 163, 58, 40},
      {195, K::List, "WriteIconText", "", 218, 58, 88},
      {192, K::CheckBox, "WriteAlert", "Alertbox", 75, 72, 86},
      {200, K::CheckBox, "WriteAudit", "Audit File", 163, 72, 136},
      {191, K::CheckBox, "WriteBatch", "Batch Communication", 75, 86, 136},
  });

  Rows({
      {180, K::Text, "LaunchNameH", "Application", 20, 20, 60, 4, 12},
      {179, K::EditText, "LaunchName", "", 20, 37, 286},
      {182, K::Text, "LaunchArgsH", "Arguments", 20, 58, 60, 4, 12},
      {181, K::EditText, "LaunchArgs", "", 20, 75, 286},
      {186, K::Text, "ExportFileH", "Filename", 20, 20, 60, 4, 12},
      {185, K::EditText, "ExportFile", "", 20, 37, 286},
      {188, K::Text, "ExportTargetH", "Target", 20, 58, 60, 4, 12},
      {187, K::EditText, "ExportTarget", "", 20, 75, 286},
      {183, K::CheckBox, "ExportOverw", "Overwrite", 20, 97, 80},
      {184, K::CheckBox, "ExportFull", "Full Sweep", 130, 97, 88},
  });

  Rows({
      {173, K::Text, "SweepLabelH", "Sweep Label", 20, 20, 96, 4, 12},
      {172, K::EditText, "SweepLabel", "", 20, 37, 286},
      {171, K::List, "SweepLblPosItem", "", 20, 57, 160},
  });

  // The value field, parameter, value, analysis and item ID lists all sit at dx 162, dy 22, so
  // they occupy the same place.
  Rows({
      {kValIndex_ProtEdit, K::List, "ValIndex", "", 24, 22, 64},
      {kValOperation_ProtEdit, K::List, "ValOperation", "", 93, 22, 64},
      {kValue_ProtEdit, K::Drag, "Value", "", 162, 22, 80},
      {kValParam_ProtEdit, K::List, "ValParam", "", 162, 22, 80},
      {kValValue_ProtEdit, K::List, "ValValue", "", 162, 22, 80},
      {kValAnalysis_ProtEdit, K::List, "ValAnalysis", "", 162, 22, 80},
      {kValItemID1_ProtEdit, K::EditText, "ValItemID1", "", 162, 22, 141},
      {kValEdit_ProtEdit, K::Button, "ValEdit", "Edit", 182, 42, 96},
      {kValTargetOp_ProtEdit, K::List, "ValTargetOp", "", 59, 62, 98},
      {kValItemID2_ProtEdit, K::EditText, "ValItemID2", "", 162, 62, 141},
  });

  Rows({
      {kPgfIndex1_ProtEdit, K::List, "PgfIndex1", "", 24, 22, 94},
      {kPgfOperation_ProtEdit, K::List, "PgfOperation", "", 123, 22, 64},
      {kPgfValue_ProtEdit, K::Drag, "PgfValue", "", 192, 22, 80},
      {kPgfIndex2_ProtEdit, K::List, "PgfIndex2", "", 192, 22, 80},
  });

  Rows({
      {kAnalysisMode_ProtEdit, K::List, "AnalysisMode", "", 20, 20, 221},
      {203, K::Text, "AnalysisNameH", "Name", 20, 39, 60, 4, 12},
      {202, K::EditText, "AnalysisName", "", 85, 39, 120},
      {kAnalysisEdit_ProtEdit, K::Button, "AnalysisEdit", "Edit", 211, 39, 32},
      {209, K::List, "AnalysisWipe", "", 20, 60, 120},
  });
  // The online graph position rows are laid out only when the set-up has at most one channel;
  // otherwise those slots are left untouched.
  if (Settings_Setup.MultiChannels <= 1) {
    Rows({
        {kOnlineGraphPosH_ProtEdit, K::MultiCheck, "OnlineGraphPosH", "", 124, 86, 186, 1, 12},
        {kOnlineSetGraph_ProtEdit, K::CheckBox, "OnlineSetGraph", "Set Graph Pos.", 20, 98, 104},
        {kOnlineGraphPos1_ProtEdit, K::MultiCheck, "OnlineGraphPos1", "", 124, 98, 186},
        {kOnlineGraphPos2_ProtEdit, K::MultiCheck, "OnlineGraphPos2", "", 124, 110, 186},
    });
  }
}

// Fills the digital filter pane in one of two forms, chosen by AlternateDigFilter_ProtFill.
void DigFilterPane() {
  // With more than 16 traces shown, the compact form uses one selector list, the set checkbox at
  // 215 and a single filter drag field instead of a grid.
  if (AlternateDigFilter_ProtFill()) {
    Rows({
        {kFilterSelect_ProtEdit, K::List, "FilterSelect", "", 3, 24, 120},
        {215, K::CheckBox, "FilterSet", "", 131, 24, 18, 1, 0},
        {kFilter_ProtEdit, K::Drag, "Filter", "", 151, 24, 52},
    });
    return;
  }
  int32_t dx = 3, dy = 6;
  // Entries 0 to 15 are traces, laid out only below ShownTraces; entries 16 to 19 are buffers
  // labelled B1 to B4. Entry e uses checkbox 215+2e and drag field 214+2e, so e=19 gives 253 and
  // 252.
  for (int32_t e = 0; e < 20; ++e) {
    if (e < 16 && e >= Settings_Setup.ShownTraces) continue;
    const std::string label = e < 16 ? std::to_string(e + 1) : "B" + std::to_string(e - 15);
    // A row starts at every fourth trace and at the first buffer; the first
    // laid-out entry always starts one.
    if (e % 4 == 0 || e == 16) {
      // Worked case with ShownTraces 6: traces 1 to 4 sit on dy 24 at dx 3, 80, 157 and 234,
      // traces 5 and 6 on dy 42, and B1 to B4 on dy 60. The drag field sits 30 pixels right of its
      // checkbox.
      dx = 3;
      dy += 18;
    } else {
      dx += 77;
    }
    const std::string set = "FilterSet" + label;
    const std::string field = "Filter" + label;
    Rows({
        {215 + 2 * e, K::CheckBox, set.c_str(), label.c_str(), dx, dy, 28, 1, 0},
        {214 + 2 * e, K::Drag, field.c_str(), "", dx + 30, dy, 42},
    });
  }
}

// Fills the display output, store, replay, trace buffer, DAC and digital output panes.
void OutputPanes() {
  Rows({
      {255, K::CheckBox, "SetOWipeOsci", "Wipe Osci", 20, 18, 78, 0, 0},
      {256, K::CheckBox, "SetOWipeOnln", "Wipe Analysis", 102, 18, 92, 0, 0},
      {257, K::CheckBox, "SetOTimer", "Reset Timer", 198, 18, 88, 0, 0},
      {263, K::List, "SetOvlSeries", "", 20, 34, 120},
      {262, K::List, "SetOvlSweep", "", 150, 34, 120},
  });
  // The two leak lists are laid out only when ProgramKind_StimBase is at most 1. The zero list
  // between them is laid out for every kind.
  if (ProgramKind_StimBase <= 1) P(265, K::List, "SetOSubLeak", "", 20, 52, 120);
  P(264, K::List, "SetOSubZero", "", 150, 52, 120);
  if (ProgramKind_StimBase <= 1) P(266, K::List, "SetOShowLeak", "", 20, 70, 120);
  Rows({
      {267, K::List, "SetOInfo", "", 150, 70, 120},
      {kSetOTracesH_ProtEdit, K::MultiCheck, "SetOTracesH", "", 104, 86, 186, 1, 12},
      {258, K::CheckBox, "SetOSetTrace", "Show Traces", 20, 98, 84},
      {kSetOTraces_ProtEdit, K::MultiCheck, "SetOTraces", "", 104, 98, 186},
  });
  // The second row of trace checks appears only when more than 16 traces are shown, matching the
  // compact filter pane.
  if (Settings_Setup.ShownTraces > 16) P(kSetOTraces2_ProtEdit, K::MultiCheck, "SetOTraces2", "", 104, 110, 186);

  Rows({
      {274, K::List, "StoreData", "", 20, 21, 126},
      {275, K::List, "StoreBreak", "", 154, 21, 126},
      {277, K::CheckBox, "FileClose", "Close File", 20, 40, 88, 1, 11},
      {270, K::CheckBox, "NewGroup", "New Group", 20, 57, 112, 1, 11},
      {kGroupLabelH_ProtEdit, K::Text, "GroupLabelH", "Label", 140, 66, 40, 1, 11},
      {kGroupLabel_ProtEdit, K::EditText, "GroupLabel", "", 182, 66, 124, 3, 11},
      {271, K::CheckBox, "NewExp", "New Experiment", 20, 74, 112, 1, 11},
      {279, K::CheckBox, "NewFile", "New File", 20, 92, 88, 1, 11},
      {276, K::CheckBox, "FileUpdate", "Update File", 112, 92, 88, 1, 11},
      {278, K::CheckBox, "FileStatus", "File Status", 208, 92, 88, 1, 11},
  });

  Rows({
      {331, K::List, "ReplayTarget", "", 20, 21, 80},
      {332, K::List, "ReplaySister", "", 108, 21, 80},
      {330, K::CheckBox, "ReplayMarked", "Marked Only", 20, 41, 80},
      {328, K::CheckBox, "ReplayWipeO", "Wipe Osci", 20, 59, 80},
      {329, K::CheckBox, "ReplayWipeA", "Wipe Analysis", 20, 77, 100},
  });

  // In the trace buffer table, the scale target, factor and offset items share row 60 with the
  // equation field and its edit button. The factor and offset headings restate height 16 to be
  // right-justified.
  Rows({
      {kTBufSource_ProtEdit, K::List, "TBufSource", "", 20, 21, 92},
      {304, K::List, "TBufOperation", "", 117, 21, 92},
      {303, K::List, "TBufTarget", "", 214, 21, 92},
      {306, K::CheckBox, "TBufClear", "Clear Buffer", 20, 41, 92, 1, 11},
      {305, K::List, "TBufReplace", "", 214, 40, 92},
      {kTBufScale_ProtEdit, K::List, "TBufScale", "", 20, 60, 68},
      {kTBufEquation_ProtEdit, K::EditText, "TBufEquation", "", 90, 60, 182},
      {kTBufEdit_ProtEdit, K::Button, "TBufEdit", "Edit", 276, 60, 32},
      {310, K::List, "TBufSclTarget", "", 90, 60, 44},
      {313, K::Text, "TBufFactorH", "Factor", 134, 60, 36, 0, 0, 16, kRight},
      {311, K::Drag, "TBufFactor", "", 174, 59, 46},
      {kTBufOffsetH_ProtEdit, K::Text, "TBufOffsetH", "Offset", 218, 60, 38, 0, 0, 16, kRight},
      {312, K::Drag, "TBufOffset", "", 260, 59, 46},
      {307, K::CheckBox, "TBufOUpdate", "Update Display", 20, 80, 104, 1, 11},
      {308, K::CheckBox, "TBufAUpdate", "Update Analysis", 129, 80, 104, 1, 11},
  });

  Rows({
      {kDACChannel_ProtEdit, K::List, "DACChannel", "", 24, 22, 64},
      {kSetDacOperation_ProtEdit, K::List, "SetDacOperation", "", 93, 22, 64},
      {kDACVolt_ProtEdit, K::Drag, "DACVolt", "", 162, 22, 80},
      {kDacParam_ProtEdit, K::List, "DacParam", "", 162, 22, 80},
      {kDacValue_ProtEdit, K::List, "DacValue", "", 162, 22, 80},
      {kDacAnalysis_ProtEdit, K::List, "DacAnalysis", "", 162, 22, 80},
      {kDACItemID_ProtEdit, K::EditText, "DACItemID", "", 162, 22, 141},
      {kDACScaling_ProtEdit, K::CheckBox, "DACScaling", "Use Dac Scaling", 20, 50, 144, 1, 11},
      {kDacEdit_ProtEdit, K::Button, "DacEdit", "Edit Equation", 182, 62, 96},
  });

  // DigChannel and SetDigWord rows share dy 20, and the DigOut checkbox sits beside the channel.
  Rows({
      {121, K::Text, "DigChannelH", "Channel", 20, 20, 60, 2, 11},
      {kDigChannel_ProtEdit, K::List, "DigChannel", "", 82, 20, 40},
      {kDigOut_ProtEdit, K::CheckBox, "DigOut", "(Checked = HIGH)", 186, 20, 186, 1, 11},
      {126, K::Text, "SetDigWordH", "Digital Word", 20, 20, 60, 2, 11},
      {kSetDigWord_ProtEdit, K::Drag, "SetDigWord", "", 88, 20, 40},
      {kSetDigBitsL_ProtEdit, K::MultiCheck, "SetDigBitsL", "", 83, 40, 186, 2, 12},
      {127, K::Text, "SetDigBitsH", "Digital Bits", 20, 48, 55, 2, 11},
      {kSetDigBits_ProtEdit, K::MultiCheck, "SetDigBits", "", 84, 53, 186},
  });
}

// Fills the PGF, general settings, LockIn, photometry and solution panes. Some items depend on
// ProgramKind_StimBase.
void AcquisitionPanes() {
  const uint8_t kind = ProgramKind_StimBase;
  Rows({
      {54, K::Button, "PGFEdit", "Edit PGF Template", 20, 22, 120},
      {53, K::List, "PGFList", "", 148, 22, 120},
      {52, K::Text, "PGFNameH", "Sequence", 20, 43, 60, 2, 11},
      {51, K::FramedText, "PGFName", "", 85, 43, 80},
      {59, K::Text, "PGFLabelH", "Label", 180, 43, 50, 2, 11},
      {58, K::EditText, "PGFLabel", "", 228, 43, 78},
      {61, K::Text, "PGFCommentH", "Comment", 20, 58, 60, 2, 11},
      {60, K::EditText, "PGFComment", "", 20, 73, 286},
      {50, K::CheckBox, "PGFSetAvg", "Averages", 20, 93, 60, 1, 11},
      {49, K::Drag, "PGFAvg", "", 85, 93, 80},
  });
  // The Auto Sample checkbox is laid out only for kind 2.
  if (kind == 2) PI(55, K::CheckBox, "PGFAdjust", "Auto Sample", 180, 93, 82, 14, 1, 11);
  Rows({
      {57, K::Text, "PGFBreakKeyH", "Break Keys", 20, 113, 60, 2, 11},
      {56, K::EditText, "PGFBreakKey", "", 85, 113, 128},
  });

  // Items 73 and 70 keep their numbers for every kind, but kinds up to 1 get the membrane names
  // and text and the others the I/O-control ones.
  const bool patch = kind <= 1;
  PI(73, K::CheckBox, patch ? "ChangeRmemb" : "ChangeIOWin", "Set It", 20, 18, 50, 14, 1, 11);
  PI(70, K::CheckBox, patch ? "SetRmemb" : "SetIOWin",
     patch ? "Update R-membrane and I-pipette" : "Update I/O-Control Window", 72, 18, 190, 14, 1, 11);
  Rows({
      {77, K::CheckBox, "ChangeWipe", "Set It", 20, 33, 50, 1, 11},
      {76, K::CheckBox, "WipeAtStart", "Wipe Display at Start", 72, 33, 180, 1, 11},
      {75, K::CheckBox, "ChangeWrite", "Set It", 20, 48, 50, 1, 11},
      {74, K::CheckBox, "EventsWrite", "Write Events to Notebook", 72, 48, 180, 1, 11},
      {72, K::CheckBox, "SetMinWait", "Set Min. Wait Time", 20, 63, 119, 1, 11},
      {71, K::Drag, "MinWaitTime", "", 140, 63, 90},
  });

  // The three Y-range rows exist only in the patch form. LWrite then sits at dy 69 below them, or
  // at dy 0 when they are absent.
  if (patch) {
    Rows({
        {131, K::CheckBox, "LCMSet", "Set CM Y-range", 20, 20, 144, 1, 11},
        {130, K::Drag, "LCMRange", "", 126, 20, 68},
        {133, K::CheckBox, "LGMSet", "Set GM Y-range", 20, 35, 144, 1, 11},
        {132, K::Drag, "LGMRange", "", 126, 35, 68},
        {135, K::CheckBox, "LGSSet", "Set GS Y-range", 20, 50, 144, 1, 11},
        {134, K::Drag, "LGSRange", "", 126, 50, 68},
    });
  }
  P(136, K::List, "LWrite", "", 24, patch ? 69 : 0, 140);

  Rows({
      {92, K::CheckBox, "PhotoSetRVal", "New Resting Wavelength", 20, 24, 144, 1, 11},
      {91, K::Drag, "PhotoNewRVal", "", 166, 24, 50},
      {93, K::CheckBox, "PhotoSetRest", "Set Resting Wavelength", 20, 42, 144, 1, 11},
      {95, K::CheckBox, "PhotoSetWVal", "Set New Wavelength", 20, 60, 144, 1, 11},
      {94, K::Drag, "PhotoNewWVal", "", 166, 60, 50},
      {97, K::CheckBox, "PhotoSetSpeed", "Set New Speed", 20, 78, 144, 1, 11},
      {96, K::Drag, "PhotoNewSpeed", "", 166, 78, 50},
      {98, K::CheckBox, "PhotoOpen", "Open Shutter", 20, 96, 99, 1, 11},
      {99, K::CheckBox, "PhotoClose", "Close Shutter", 20, 114, 99, 1, 11},
  });

  // ChangerSolution at (20, 38) overlaps the SolSetExt row, and the changer marker row overlaps
  // the solution marker region.
  Rows({
      {153, K::CheckBox, "SolSetInt", "Set Internal", 20, 20, 90, 1, 11},
      {154, K::Drag, "SolInt", "", 112, 20, 90},
      {155, K::CheckBox, "SolSetExt", "Set External", 20, 38, 90, 1, 11},
      {156, K::Drag, "SolExt", "", 112, 38, 90},
      {151, K::CheckBox, "SolSetMarker", "Set Marker", 20, 56, 90, 1, 11},
      {152, K::EditText, "SolMarkerText", "", 112, 56, 192, 1, 11},
      {150, K::List, "SolAmpl", "", 114, 74, 130},
      {157, K::List, "ChangerSolution", "", 20, 38, 128, 1, 11},
      {158, K::CheckBox, "ChangerSetMarker", "Set Marker", 20, 60, 80, 1, 11},
      {159, K::EditText, "ChangerMarkText", "", 102, 60, 202, 1, 11},
  });
}

// The Amplifier pane: a patch-clamp form, an electrochemistry form (left
// column at 6), none for the chart recorder; the rows for several boards
// and the probe selector only where the set-up has them.
void AmplifierPane() {
  // Which form is built depends on the program kind and, within it, on the amplifier kind, the
  // multi-board flag and the probe count. Kinds above 2 leave the pane empty.
  const uint8_t run = ProgramKind_StimBase;
  const uint8_t amplifier = State_StimBase.amplifierKind;
  const bool several = State_StimBase.isYmp5N;
  if (run <= 1) {
    Rows({
        {88, K::CheckBox, "AmplTune", "Allow Tuning", 20, 4, 106, 1, 11},
        {89, K::CheckBox, "AmplDoMode", "Recording Mode", 20, 21, 106, 1, 11},
        {90, K::List, "AmplMode", "", 128, 20, 90},
        {85, K::CheckBox, "AmplDoVHold", "V-membrane", 20, 38, 106, 1, 11},
        {86, K::Drag, "AmplVHold", "", 128, 38, 90},
        {83, K::CheckBox, "AmplCFast", "Auto C-fast", 20, 55, 88, 1, 11},
        {84, K::CheckBox, "AmplCSlow", "Auto C-slow", 20, 72, 88, 1, 11},
    });
    // The filter list exists in the patch form only for amplifierKind 0, 1 or 3.
    if (amplifier == 0 || amplifier == 1 || amplifier == 3) Rows({{87, K::List, "AmplAFilter", "", 20, 89, 88, 1, 11}});
    if (several)
      Rows({{81, K::List, "AmplDoAmpl", "", 20, 108, 88, 1, 11}, {80, K::List, "AmplBoard", "", 110, 108, 68}});
    if (Settings_Setup.Probes > 1)
      Rows({{79, K::List, "AmplPPosSet", "", 184, 108, 94}, {78, K::List, "AmplPPos", "", 280, 108, 24}});
  } else if (run == 2) {
    Rows({
        {89, K::CheckBox, "AmplDoMode", "Set Amplifier Mode", 6, 22, 112, 1, 11},
        {90, K::List, "AmplMode", "", 119, 22, 90},
        {82, K::CheckBox, "AmplDoOCPSet", "OCP Set", 6, 40, 80, 1, 11},
        {85, K::CheckBox, "AmplDoVHold", "E-initial", 6, 58, 112, 1, 11},
        {86, K::Drag, "AmplVHold", "", 119, 58, 90},
    });
    // In the electrochemistry form the auto-range and filter rows need amplifierKind 0, and the
    // board rows need both that and several boards.
    if (amplifier == 0)
      Rows({{83, K::CheckBox, "AmplARange", "Auto Range Once", 6, 76, 108, 1, 11},
            {87, K::List, "AmplAFilter", "", 7, 96, 108, 1, 11}});
    if (amplifier == 0 && several)
      Rows({{81, K::CheckBox, "AmplDoAmpl", "Set Amplifier", 6, 118, 80, 1, 11},
            {80, K::List, "AmplBoard", "", 87, 118, 72}});
  }
}

// Fills the stage position and scan pane and the command pane. f is 16 when a focus axis exists,
// else 0.
void MicroscopePanes() {
  const int32_t f = HasFocusAxis_ProtDialog() ? 16 : 0;
  Rows({
      {321, K::List, "RelPos", "", 21, 21, 177},
      {322, K::CheckBox, "DoXPos", "Set X-Position", 20, 37, 112, 1, 11},
      {316, K::Drag, "Xpos", "", 134, 37, 64},
      {323, K::CheckBox, "DoYPos", "Set Y-Position", 20, 53, 112, 1, 11},
      {317, K::Drag, "Ypos", "", 134, 53, 64},
      {324, K::CheckBox, "DoZPos", "Set Z-Position", 20, 69, 112, 1, 11},
      {318, K::Drag, "Zpos", "", 134, 69, 64},
  });
  if (f != 0) {
    Rows({
        {325, K::CheckBox, "DoFPos", "Set Focus", 20, 85, 112, 1, 11},
        {319, K::Drag, "Fpos", "", 134, 85, 64},
    });
  }
  // f pushes these rows down to make room for the focus row at 85. Without focus the piezo row is
  // at 85, scan at 101 and GoBack at 119; with focus they move to 101, 117 and 135.
  Rows({
      {326, K::CheckBox, "DoPPos", "Set Piezo-Position", 20, 85 + f, 112, 1, 11},
      {320, K::Drag, "Ppos", "", 134, 85 + f, 64},
      {327, K::List, "Scan", "", 21, 101 + f, 177},
      {315, K::CheckBox, "GoBack", "Go Back", 20, 119 + f, 112, 1, 11},
  });

  Rows({
      {333, K::CheckBox, "ThalesConnect", "Connect", 6, 20, 120, 1, 11},
      {334, K::CheckBox, "ThalesDisconnect", "Disconnect", 6, 40, 120, 1, 11},
      {335, K::Text, "ThalesCommandH", "Command", 6, 60, 80, 1, 11},
      {336, K::EditText, "ThalesCommand", "", 90, 60, 200},
  });
}

// Fills the camera pane. The frames-per-second row and the image format row share dy 106, so they
// overlap.
void PagemirPane() {
  Rows({
      {kPagmSetExposure_ProtEdit, K::CheckBox, "PagmSetExposure", "Set Exposure", 20, 24, 144, 1, 11},
      {101, K::Drag, "PagmEposureVal", "", 166, 24, 80},
      {102, K::CheckBox, "PagmSetBinning", "Set Binning", 20, 42, 144, 1, 11},
      {103, K::List, "PagmBinningList", "", 166, 42, 50},
      {kPagmActionList_ProtEdit, K::List, "PagmActionList", "", 20, 70, 144},
      {kPagmFilePathH_ProtEdit, K::Text, "PagmFilePathH", "Filename", 20, 88, 84},
      {kPagmFilePath_ProtEdit, K::EditText, "PagmFilePath", "", 106, 88, 180},
      {107, K::CheckBox, "PagmSetFps", "Frames per Second", 20, 106, 140},
      {108, K::Drag, "PagmFpsVal", "", 166, 106, 50},
      {109, K::CheckBox, "PagmSetFormat", "Set Image Format", 20, 106, 144},
      {kPagmFormatList_ProtEdit, K::List, "PagmFormatList", "", 166, 106, 50},
  });
}

// Places the repeat status and IF result read-outs with right-justified headings, and the window
// switch list, at fixed dialog coordinates.
void StatusArea() {
  I(kStatusH_ProtEdit, K::Text, "StatusH", "Repeat Status", 309, 408, 84, 14, 4, 11, kPlain, kRight);
  T(kStatus_ProtEdit, K::FramedText, "Status", "", 394, 408, 223, 14);
  I(kIfResultH_ProtEdit, K::Text, "IfResultH", "IF etc. Result", 309, 423, 84, 14, 4, 11, kPlain, kRight);
  T(kIfResult_ProtEdit, K::FramedText, "IfResult", "", 394, 423, 223, 14);
  T(kWindowSwitch_ProtEdit, K::List, "WindowSwitch", "", 310, 441, 140, 14, true);
}

// Skips items outside the table or of kind NotKnown, so the calls below can name items that a
// configuration may not have laid out. The argument order differs from FillDragField_ModDialogUt:
// factor and relative swap places, and factor defaults to 1.
void Drag(int32_t item, const char* unit, uint8_t notation, VT type, int32_t width, int32_t digits, double step,
          double min, double max, bool relative, double factor = 1.0, uint8_t zero = 0) {
  if (item < 1 || item > D.ItemCount || D.Items[item]->Kind == K::NotKnown) return;
  FillDragField_ModDialogUt(D, item, StrRef::FromC(unit), notation, type, width, digits, step, min, max, factor,
                            relative, zero);
}

// Notation codes passed on as the drag field's display format. kMax32 is the symmetric bound for
// fields without a set range.
constexpr uint8_t kInteger = 0, kFixed = 1, kEngineering = 3;
constexpr double kMax32 = 9.999999999999995e31;

}  // namespace

// Both the filter pane layout and the drag format pass ask this, so they agree on which filter
// items exist.
bool AlternateDigFilter_ProtFill() { return Settings_Setup.ShownTraces > 16; }

void UsableSize_ProtFill(int32_t& width, int32_t& height) {
  // Smaller than this the event list and the pane fields would turn over;
  // larger is no screen.
  constexpr int32_t kMinWidth = 320, kMinHeight = 200, kMax = 16384;
  // Each dimension is checked on its own: a width of 300 becomes the design width while a height
  // of 500 is kept.
  if (width < kMinWidth || width > kMax) width = DesignWidth_ProtEdit;
  if (height < kMinHeight || height > kMax) height = DesignHeight_ProtEdit;
}

// Moves items by the difference between two window sizes.
void ResizeItems_ProtFill(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight) {
  // Both sizes are normalised first, so an out-of-range stored size counts as the design size; a
  // difference taken from one raw value would move items by a bogus amount.
  UsableSize_ProtFill(newWidth, newHeight);
  UsableSize_ProtFill(oldWidth, oldHeight);
  const int32_t dx = newWidth - oldWidth;
  const int32_t dy = newHeight - oldHeight;
  // Nothing moves when the size is unchanged, when there is no item table, or when the table is
  // shorter than Items_ProtEdit, since the fixed indices below would be out of range.
  if ((dx == 0 && dy == 0) || D.Items == nullptr || D.ItemCount < Items_ProtEdit) return;
  Rect16& list = D.Items[kList_ProtEdit]->Rect;
  // The event list takes the whole change: going from 700 to 760 wide and 480 to 500 high widens
  // it by 60 and lengthens it by 20. The frame line only widens.
  list.right = int16_t(list.right + dx);
  list.bottom = int16_t(list.bottom + dy);
  Rect16& frame = D.Items[kFrame_ProtEdit]->Rect;
  frame.right = int16_t(frame.right + dx);
  const bool configuring = ConfigMode_ModDialogTools;
  // Outside configuration mode the window switch icon is hidden before the moves and shown again
  // after.
  if (!configuring) MoveHideIcon_DialogUt(*D.Items[kWindowSwitch_ProtEdit], true);
  // Every item from kLoad_ProtEdit to the end shifts right by dx, so the editing area and all
  // panes keep their distance from the right edge.
  for (int32_t item = kLoad_ProtEdit; item <= Items_ProtEdit; ++item) RepositionItem_ModDialogUt(D, item, dx, 0);
  // Only the items from kToEnd_ProtEdit to kWriteEvents_ProtEdit move down with the list bottom.
  for (int32_t item = kToEnd_ProtEdit; item <= kWriteEvents_ProtEdit; ++item) RepositionItem_ModDialogUt(D, item, 0, dy);
  if (!configuring) MoveHideIcon_DialogUt(*D.Items[kWindowSwitch_ProtEdit], false);
}

// Builds the whole dialog: section builders first, then sizing and colours, which need the
// finished table.
void FillDialog_ProtFill() {
  PoolBar();
  ListColumn();
  EditingArea();
  TextPanes();
  FlowPanes();
  ValuePanes();
  DigFilterPane();
  OutputPanes();
  AcquisitionPanes();
  AmplifierPane();
  MicroscopePanes();
  // The method panes, numbered from item 337, are added for every kind except 3.
  if (ProgramKind_StimBase != 3)
    FillMethodTextFields_ProtFill(D, false, 337, PaneLeft_ProtEdit, PaneBottom_ProtEdit);
  PagemirPane();
  StatusArea();
  // Every builder uses design coordinates, so the stored window size is normalised and the items
  // are shifted from the design size to it.
  int32_t width = Settings_Setup.ProtWidth, height = Settings_Setup.ProtHeight;
  UsableSize_ProtFill(width, height);
  ResizeItems_ProtFill(width, height, DesignWidth_ProtEdit, DesignHeight_ProtEdit);
  // ResizeItems_ProtFill touches the icon only when the size changed and not in configuration
  // mode, so it is placed here in every case.
  MoveHideIcon_DialogUt(*D.Items[kWindowSwitch_ProtEdit], false);
  SetColors_DialogUt(&D, CustomColors_ProtFill);
}

// Sets the unit, format, value type, width, digits, step, range and relative flag of each drag
// field. It must run after FillDialog_ProtFill, because Drag skips items whose kind is still
// NotKnown.
void FillDragFields_ProtFill() {
  // ProtIndex counts from 1 up to the largest 32-bit integer.
  Drag(kProtIndex_ProtEdit, "", kInteger, VT::Int32, 6, 0, 1, 1, 2147483647, false);
  Drag(kDelay_ProtEdit, " s", kEngineering, VT::Double, 7, 6, 0.01, 0, 3600, true);
  Drag(101, " ms", kFixed, VT::Double, 9, 1, 0.001, 0.001, 0.025, false, 1000);
  Drag(108, "", kEngineering, VT::Double, 7, 6, 1, 0.1, 20, false);
  Drag(49, "", kInteger, VT::Int32, 6, 0, 1, 1, 2147483647, false);
  Drag(71, " s", kEngineering, VT::Double, 9, 8, 0.001, 0, 1, true);
  Drag(86, " V", kEngineering, VT::Double, 9, 8, 0, -1, 1, true);
  for (int32_t item : {130, 132, 134})
    Drag(item, item == 130 ? " F" : " S", kEngineering, VT::Double, 8, 7, 0, 0, 3.402823466385288e38, true, 1.0, 2);
  Drag(91, "", kInteger, VT::Double, 7, 0, 1, 0, 1200, false);
  Drag(94, "", kInteger, VT::Double, 7, 0, 1, 0, 1200, false);
  Drag(96, "", kInteger, VT::Int32, 6, 0, 1, 0, 7, false);
  Drag(154, "", kInteger, VT::Int32, 9, 0, 1, 0, 2147483647, false);
  Drag(156, "", kInteger, VT::Int32, 9, 0, 1, 0, 2147483647, false);
  for (int32_t item : {316, 317, 318, 319, 320})
    Drag(item, " \xB5m", kFixed, VT::Double, 10, 3, 0.001, -kMax32, kMax32, true, 1000000);
  // The method drag fields from item 337 are formatted between the fixed ones, matching the method
  // text fields made in FillDialog_ProtFill.
  FillMethodDragFields_ProtFill(D, false, 337);
  Drag(kWaitDur_ProtEdit, " s", kEngineering, VT::Double, 7, 6, 0.01, 0, 3600, true);
  Drag(kDACVolt_ProtEdit, " V", kFixed, VT::Double, 9, 3, 0.001, -10, 10, true);
  // The digital word is an unsigned 16-bit number: the field holds it as a
  // 32-bit integer so that words above 32767 keep their value.
  Drag(kSetDigWord_ProtEdit, "", kInteger, VT::Int32, 6, 0, 1, 0, 65535, false);
  // The repeat count runs from 1 to 32767.
  Drag(kRepeatN_ProtEdit, "", kInteger, VT::Int32, 5, 0, 1, 1, 32767, false);
  Drag(kRepeatDur_ProtEdit, " s", kEngineering, VT::Double, 7, 6, 0.01, 0, 3600, true);
  Drag(kRepeatDel_ProtEdit, " s", kEngineering, VT::Double, 7, 6, 0.01, -3600, 3600, true);
  Drag(kValue_ProtEdit, "", kEngineering, VT::Double, 9, 8, 0, -1.797693134862314e308, 1.797693134862314e308, true);
  Drag(kPgfValue_ProtEdit, "", kEngineering, VT::Double, 9, 8, 0, -kMax32, kMax32, true);
  // Walks the even items 214 to 252, the twenty filter drag fields 214+2e of the full grid. In
  // compact form kFilterSelect is a list, so if it falls in this range it is left unformatted.
  for (int32_t item = 214; item <= 252; item += 2) {
    if (AlternateDigFilter_ProtFill() && item == kFilterSelect_ProtEdit) continue;
    Drag(item, "", kEngineering, VT::Single, 8, 7, 0, -kMax32, kMax32, true);
  }
  // The casts give the braced list a single element type, since it mixes enum constants with plain
  // numbers.
  for (int32_t item : {int32_t(kIfValue_ProtEdit), int32_t(kIfTolerance_ProtEdit), 311, 312})
    Drag(item, "", kEngineering, VT::Double, 9, 8, 0.01, -kMax32, kMax32, true);
}

// Code 1 refits the event list to the window, code 0 moves items for a new window size, and other
// codes do nothing. A closed or packed dialog is left alone.
void ResizeProc_ProtFill(int32_t code) {
  if (!D.Open || D.Packed) return;
  Rect16& window = D.Items[0]->Rect;
  if (code == 1) {
    Rect16& list = D.Items[kList_ProtEdit]->Rect;
    // One list line is the list font size plus 6, scaled by the screen factor; with size 10 and
    // factor 1 that is 16.
    const int32_t line = int32_t((Settings_Setup.ProtListFontSize + 6) * ScreenFactor_MacEnv);
    // The list bottom goes to 20 above the window bottom only when more than two lines fit between
    // list top and window bottom; with 16-pixel lines the gap must exceed 32.
    if (window.bottom - list.top - 3 > 2 * line) list.bottom = int16_t(window.bottom - 20);
    UpdateEventList_ProtDialog();
  } else if (code == 0) {
    int32_t width = window.right - window.left, height = window.bottom - window.top;
    // Items move from the last stored size to the window's size, and ResizeItems_ProtFill
    // normalises its own copies of both.
    ResizeItems_ProtFill(width, height, Settings_Setup.ProtWidth, Settings_Setup.ProtHeight);
    // The stored size is normalised as well, so the next resize starts from the same base that
    // ResizeItems_ProtFill just used.
    UsableSize_ProtFill(width, height);
    Settings_Setup.ProtWidth = int16_t(width);
    Settings_Setup.ProtHeight = int16_t(height);
    UpdateEventList_ProtDialog();
  }
}

// Paints background colours on chosen items: a fixed light colour for the event list, the button
// colour for the Up and Down user items, and the back colour for panel and heading items. The
// guard skips items out of range or of kind NotKnown.
void CustomColors_ProtFill() {
  const SettingsRecord& s = Settings_Setup;
  auto paint = [](int32_t item, uint16_t r, uint16_t g, uint16_t b) {
    if (item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != K::NotKnown) D.Items[item]->BackColor = {r, g, b};
  };
  paint(kList_ProtEdit, 65535, 65535, 59391);
  for (int32_t item : {kUp_ProtEdit, kDown_ProtEdit}) paint(item, s.ButtonRGB.red, s.ButtonRGB.green, s.ButtonRGB.blue);
  // The casts give the list one element type, since it mixes enum constants with plain item
  // numbers.
  for (int32_t item : {int32_t(kEventF_ProtEdit), int32_t(kRunBack_ProtEdit), int32_t(kDelayH_ProtEdit),
                       int32_t(kBackPane_ProtEdit), 52, 59, 61, 144, 147, int32_t(kRepeatDelH_ProtEdit)})
    paint(item, s.BackRGB.red, s.BackRGB.green, s.BackRGB.blue);
}

// Reapplies the custom colours and redraws the dialog, only while it is open.
void ResetColors_ProtFill() {
  if (!D.Open) return;
  SetColors_DialogUt(&D, CustomColors_ProtFill);
  Update_ModDialog(&D);
}

// Applies the list font settings to an open dialog's event list, using the same line spacing and
// baseline rules as ListColumn.
void SetListFont_ProtFill() {
  if (!D.Open) return;
  DialogItem& list = *D.Items[kList_ProtEdit];
  list.Font = Settings_Setup.ProtListFont;
  list.Size = Settings_Setup.ProtListFontSize;
  list.LineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(list.Size));
  list.TextBase = int16_t(list.Size + 2);
  // A new font size changes the line height, so the list bottom is refitted through the code 1
  // path, which also refreshes the event list.
  ResizeProc_ProtFill(1);
}
