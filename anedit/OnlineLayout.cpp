/*
 * Builds the items of the online analysis window into the dialog record given to
 * SetDialog_OnlineLayout, which must come first because every helper writes through that one
 * pointer. FillDialog_OnlineLayout places the panels from top to bottom, then
 * CreateMenuLists_OnlineLayout fills the lists and FillDragFields_OnlineLayout sets the numeric
 * ranges; both test each item first, so items left out with several amplifiers are skipped.
 * Several items share one place, such as Duplicate and Load, and HideShow_OnlineLayout shows or
 * hides and disables each of them.
 */
#include "anedit/OnlineLayout.h"

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineBase.h"
#include "anedit/OnlineWindow.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "shell/Graphics.h"

#include <initializer_list>
#include <string>

namespace {

using K = ItemKind;
using VT = ItemValueType;

// Null until SetDialog_OnlineLayout. Present answers false while it is null, but Item, Caption and
// Frame dereference it without a check.
DialogRecord* dialog = nullptr;

// kBold is a text style; kCentred and kRight are Justify values.
constexpr uint8_t kBold = 1;
constexpr uint8_t kCentred = 1;
constexpr uint8_t kRight = 2;
// Outer limit, used with either sign, for the double-valued drag fields.
constexpr double kMaxValue = 9.999999999999995E31;

// With more than one channel the window leaves out the trace lists, the third graph, the graph
// scroll buttons, "Share X-axis" and the graph positions panel, and it is shorter.
bool MultiAmplifier() { return Settings_Setup.MultiChannels > 1; }

// Item numbers run from 1 to ItemCount. A slot whose kind is NotKnown counts as absent.
bool Present(int32_t item) {
  return dialog != nullptr && item >= 1 && item <= dialog->ItemCount && dialog->Items[item]->Kind != K::NotKnown;
}

// Only these kinds get centred text in Item.
bool Centred(K kind) { return kind == K::FramedText || kind == K::Drag || kind == K::EditText || kind == K::List; }

// One item by its left edge, top edge and size, as the tables give it.
void Item(int32_t item, K kind, const std::string& name, const char* text, int32_t left, int32_t top, int32_t width,
          int32_t height = 14, bool recorded = true) {
  // The tables give the top edge, but the call takes the bottom: kName at top 55 with the default
  // height of 14 is passed 69. Text items are never recorded, whatever `recorded` says. The text
  // offsets passed are 0.
  FillItemField_ModDialogUt(*dialog, item, kind, StrRef(name), recorded && kind != K::Text, StrRef::FromC(text), left,
                            top + height, width, height, 0, 0, Settings_Setup.OnlineFontSize, 0,
                            Centred(kind) ? kCentred : 0, false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// A bold framed text with its own offsets. It is never recorded.
void Caption(int32_t item, const char* name, const char* text, int32_t left, int32_t top, int32_t width,
             int32_t height, int32_t textLeft, int32_t textBase) {
  FillItemField_ModDialogUt(*dialog, item, K::FramedText, StrRef::FromC(name), false, StrRef::FromC(text), left,
                            top + height, width, height, textLeft, textBase, Settings_Setup.OnlineFontSize, kBold, 0,
                            false, 0xFFFF, 0xFFFF, 0xFFFF);
}

// A panel heading whose text sits 3 in and at baseline 10 unless the caller gives other values.
void Frame(int32_t item, const char* name, const char* text, int32_t left, int32_t top, int32_t width, int32_t height,
           int32_t textLeft = 3, int32_t textBase = 10) {
  Caption(item, name, text, left, top, width, height, textLeft, textBase);
}

// The four scroll buttons of a row of methods, functions or graphs.
void ScrollButtons(int32_t first, const char* prefix, int32_t top) {
  // The items are numbered first to first+3. The names are the prefix plus these, such as
  // "OABegin".
  const char* names[4] = {"Begin", "PageLeft", "PageRight", "End"};
  // Two buttons at the left edge and two at the right, each 13 by 12.
  const int32_t x[4] = {2, 15, 399, 412};
  for (int32_t i = 0; i < 4; ++i) Item(first + i, K::Button, std::string(prefix) + names[i], "", x[i], top, 13, 12);
}

// Four switches, 92 apart, starting at x 44. Each has a number caption as the next item, row(r)+1,
// so that number must be free. For r = 2 the switch is at 136 and its "2" caption at 122, one unit
// higher.
void Rows(int32_t (*row)(int32_t), const char* prefix, int32_t top, int32_t numberWidth) {
  for (int32_t r = 1; r <= 4; ++r) {
    const std::string n = std::to_string(r);
    const int32_t x = 44 + 92 * (r - 1);
    Item(row(r), K::Switch, prefix + n, "", x, top, 76);
    Caption(row(r) + 1, (prefix + n + "H").c_str(), n.c_str(), x - 14, top - 1, numberWidth, 16, 1, 12);
  }
}

// Duplicate/Assign/To Pool and Load/Merge/Save sit on the same three places.
void Methods() {
  Frame(kOABack, "OABack", "Analysis Methods", 1, 23, 425, 66);
  ScrollButtons(kOABegin, "OA", 40);
  Rows(MethodRow_OnlineLayout, "OA", 39, 90);
  Item(kDuplicate, K::Button, "Duplicate", "Duplicate", 2, 55, 51);
  Item(kAssign, K::Button, "Assign", "Assign", 57, 55, 51);
  Item(kCopyToPool, K::Button, "CopyToPool", "To Pool", 112, 55, 51);
  Item(kLoad, K::Button, "Load", "Load", 2, 55, 51);
  Item(kMerge, K::Button, "Merge", "Merge", 57, 55, 51);
  Item(kSave, K::Button, "Save", "Save", 112, 55, 51);
  Item(kName, K::EditText, "Name", "", 167, 55, 122);
  Item(kNew, K::Button, "New", "New", 294, 55, 64);
  Item(kCopy, K::Button, "Copy", "Copy", 362, 55, 64);
  Item(kMove, K::Button, "Move", "Move", 294, 71, 64);
  Item(kDelete, K::Button, "Delete", "Delete", 362, 71, 64);
}

void Functions() {
  Frame(kFuncBack, "FuncBack", "Analysis Functions", 1, 92, 425, 68);
  // Hidden by its mirror position left of the window until the window
  // switch list is asked for.
  Item(kWindowSwitch, K::List, "WindowSwitch", "", -378, 93, 120, 12);
  ScrollButtons(kFuncBegin, "Func", 109);
  Rows(FunctionRow_OnlineLayout, "Ana", 108, 16);
  Item(kNewFunction, K::Button, "NewFunction", "New", 252, 125, 64);
  Item(kCopyFunction, K::Button, "CopyFunction", "Copy", 320, 125, 51);
  Item(kMoveFunction, K::Button, "MoveFunction", "Move", 375, 125, 51);
  Item(kTypeH, K::Text, "TypeH", "Function Type", 2, 125, 74);
  Item(kType, K::FramedText, "Type", "", 76, 125, 94, 14, false);
  Item(kChangeFuncKind, K::Button, "ChangeFuncKind", "Change", 172, 125, 48);
  Item(kFNameH, K::Text, "FNameH", "Name", 2, 142, 74);
  // Item has just written a text offset of 0, so the label's offset is set after it.
  dialog->Items[kFNameH]->TextLeft = 42;
  Item(kFName, K::EditText, "FName", "", 76, 142, 94);
  Item(kDelFunction, K::Button, "DelFunction", "Delete", 252, 142, 64);
  Item(kListFunction, K::Button, "ListFunction", "List", 375, 142, 51);
}

// LeftOp and SourceVal share one place, and RightOp and Constant share another.
void Input() {
  Frame(kFInputH, "FInputH", "Input", 1, 163, 211, 72);
  Item(kLeftOp, K::Drag, "LeftOp", "", 3, 178, 55);
  Item(kSourceVal, K::List, "SourceVal", "", 3, 178, 116);
  Item(kOperationH, K::FramedText, "OperationH", "operation", 57, 178, 64, 14, false);
  Item(kRightOp, K::Drag, "RightOp", "", 121, 178, 55);
  Item(kConstant, K::Drag, "Constant", "", 121, 178, 55);
  // With several amplifiers there are no trace lists. XTraceAmpl and XTraceScale share one place.
  if (MultiAmplifier()) return;
  Item(kYTraceH, K::Text, "YTraceH", "Y-Trace", 2, 197, 46);
  Item(kYTrace, K::List, "YTrace", "", 50, 197, 154);
  Item(kXTraceH, K::Text, "XTraceH", "X-Trace", 2, 213, 46);
  Item(kXTraceAmpl, K::List, "XTraceAmpl", "", 50, 213, 154);
  Item(kXTraceScale, K::List, "XTraceScale", "", 50, 213, 154);
}

void Cursors() {
  Frame(kFCursorH, "FCursorH", "Cursors", 1, 238, 211, 85);
  Item(kSegOffsH, K::Text, "SegOffsH", "X-, Y-seg. Offset", 2, 251, 178);
  Item(kXOffs, K::Drag, "XOffs", "", 107, 251, 47);
  Item(kYOffs, K::Drag, "YOffs", "", 157, 251, 47);
  Item(kCursor, K::Button, "Cursor", "Cursor Bounds (%)", 2, 269, 103);
  Item(kLBound, K::Drag, "LBound", "", 107, 269, 47);
  Item(kRBound, K::Drag, "RBound", "", 157, 269, 47);
  // The cursor source list is not recorded.
  Item(kCursorSource, K::List, "CursorSource", "", 3, 287, 201, 14, false);
  Item(kCursorAnkerH, K::Text, "CursorAnkerH", "Adjust to Position of Function", 2, 305, 154);
  Item(kCursorAnker, K::List, "CursorAnker", "", 157, 305, 47);
}

void Output() {
  Frame(kFOutputH, "FOutputH", "Output", 215, 163, 211, 72);
  Item(kNotebook, K::CheckBox, "Notebook", "Notebook", 216, 180, 80);
  Item(kTargetVal, K::List, "TargetVal", "", 218, 198, 201);
  Item(kResultUnitH, K::Text, "ResultUnitH", "Result Unit", 218, 216, 60);
  Item(kResultUnit, K::EditText, "ResultUnit", "", 280, 216, 60);
}

// Baseline and SearchDir share one place. ParseText and AvgPoints share the row at 285.
void Options() {
  Frame(kFOptionsH, "FOptionsH", "Operation Options", 215, 238, 211, 85);
  Item(kDoFit, K::CheckBox, "DoFit", "Fit", 216, 252, 80);
  Item(kBaseline, K::List, "Baseline", "", 217, 269, 201);
  Item(kSearchDir, K::List, "SearchDir", "", 217, 269, 201);
  Item(kParseTextH, K::Text, "ParseTextH", "Equation", 216, 267, 67, 18);
  Item(kParseEdit, K::Button, "ParseEdit", "Edit", 284, 269, 56);
  Item(kParseText, K::EditText, "ParseText", "", 217, 285, 201);
  Item(kAvgPointsH, K::Text, "AvgPointsH", "Average Points", 216, 285, 80);
  Item(kAvgPoints, K::Drag, "AvgPoints", "", 297, 285, 47);
}

void Graphs() {
  Frame(kGraphsBack, "GraphsBack", "Analysis Graphs", 1, 326, 425, 130);
  // Graph switches start at x 33, 155 and 277. Each has its Off/On list 81 to its right.
  const int32_t graphs = MultiAmplifier() ? 2 : 3;
  // Scroll buttons only when three graphs are shown.
  if (!MultiAmplifier()) ScrollButtons(kGraphBegin, "Graph", 342);
  for (int32_t g = 1; g <= graphs; ++g) {
    const std::string n = std::to_string(g);
    const int32_t x = 33 + 122 * (g - 1);
    Item(GraphRow_OnlineLayout(g), K::Switch, "Gr" + n, ("Graph" + n).c_str(), x, 341, 81);
    Item(GraphActive_OnlineLayout(g), K::List, "Gr" + n + "Active", "", x + 81, 342, 33, 12);
  }
  Item(kGrSave, K::Button, "GrSave", "Save to Tree", 2, 358, 86);
  Item(kGrCopy, K::Button, "GrCopy", "Copy", 92, 358, 51);
  Item(kPrint, K::Button, "Print", "Print", 147, 358, 51);
}

void Axes() {
  Frame(kAxisBack, "AxisBack", "Scale Axis", 1, 373, 184, 81, 3, 13);
  Item(kOverlay, K::CheckBox, "Overlay", "Overlay", 68, 376, 55);
  Item(kOvrlSwp, K::CheckBox, "OvrlSwp", "OvrlSwp", 127, 376, 70);
  Item(kWrap, K::List, "Wrap", "", 127, 376, 70);
  const char* heads[3] = {"MinH", "MaxH", "ScaleH"};
  const char* texts[3] = {"Min", "Max", "Scale"};
  const int32_t x[3] = {22, 71, 120};
  // Item centres only some kinds, so these Text headings get centred justification afterwards. The
  // third heading is wider (59) to match the scale lists below it.
  for (int32_t i = 0; i < 3; ++i) {
    Item(kMinH + i, K::Text, heads[i], texts[i], x[i], 392, i == 2 ? 59 : 46);
    dialog->Items[kMinH + i]->Justify = kCentred;
  }
  Item(kXH, K::Text, "XH", "X", 2, 407, 15);
  Item(kXMin, K::Drag, "XMin", "", 20, 407, 48);
  Item(kXMax, K::Drag, "XMax", "", 70, 407, 48);
  Item(kXScale, K::List, "XScale", "", 120, 407, 59);
  Item(kYH, K::Text, "YH", "Y", 2, 423, 15);
  Item(kYMin, K::Drag, "YMin", "", 20, 423, 48, 14, false);
  Item(kYMax, K::Drag, "YMax", "", 70, 423, 48, 14, false);
  Item(kYScale, K::List, "YScale", "", 120, 423, 59);
  Item(kScMore, K::Button, "ScMore", "Modify Axis", 20, 438, 99);
  if (!MultiAmplifier()) Item(kSharedX, K::CheckBox, "SharedX", "Share X-axis", 120, 438, 78);
  // SharedX is absent with several amplifiers, hence the Present check.
  for (int32_t item : {kOverlay, kOvrlSwp, kSharedX})
    if (Present(item)) dialog->Items[item]->TextLeft = 1;
}

// Four columns at x 211, 265, 319 and 373. The check box names count from 1 ("ENr1"), and the X, Y
// and "..." names count from 0 ("EnX0").
void Entries() {
  Frame(kEntriesBack, "EntriesBack", "Graph Entries", 194, 375, 232, 77, 16, 12);
  Item(kXEntryH, K::Text, "XEntryH", "X", 194, 408, 15);
  Item(kYEntryH, K::Text, "YEntryH", "Y", 194, 424, 15);
  for (int32_t e = 0; e < 4; ++e) {
    const int32_t x = 211 + 54 * e;
    const std::string n = std::to_string(e);
    const std::string on = std::to_string(e + 1);
    Item(EntryOn_OnlineLayout(e), K::CheckBox, "ENr" + on, on.c_str(), x, 392, 51);
    Item(EntryX_OnlineLayout(e), K::List, "EnX" + n, "", x, 407, 51);
    Item(EntryY_OnlineLayout(e), K::List, "EnY" + n, "", x, 423, 51);
    Item(EntryMore_OnlineLayout(e), K::Button, "EMore" + n, "...", x, 439, 51);
  }
}

// This panel spans 459 to 500, which the 504 height in DialogHeight_OnlineLayout makes room for.
// The 460 height leaves it out along with the panel.
void Positions() {
  if (MultiAmplifier()) return;
  Frame(kGraphWinBack, "GraphWinBack", "Graph Positions", 1, 459, 425, 41);
  Item(kGraphsLabel, K::MultiCheck, "GraphsLabel", "", 100, 461, 178, 14, false);
  dialog->Items[kGraphsLabel]->Size = 9;
  Item(kGraphWin1H, K::Text, "GraphWin1H", "Graph in Window 1", 2, 472, 96);
  Item(kGraphWin1, K::MultiCheck, "GraphWin1", "", 100, 472, 178);
  Item(kGraphWin2H, K::Text, "GraphWin2H", "Graph in Window 2", 2, 485, 96);
  Item(kGraphWin2, K::MultiCheck, "GraphWin2", "", 100, 485, 178);
  for (int32_t item : {kGraphWin1H, kGraphWin2H}) dialog->Items[item]->Justify = kRight;
}

// List helpers do nothing for items that are absent or are not lists, such as kYTrace with several
// amplifiers.
bool IsList(int32_t item) { return Present(item) && dialog->Items[item]->Kind == K::List; }

// Makes a fresh menu list, then appends the entries in order.
void List(int32_t item, std::initializer_list<const char*> entries) {
  if (!IsList(item)) return;
  CreateMenuList_ModDialogUt(*dialog, item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(*dialog, item, StrRef::FromC(e));
}

// Appends one entry, only to an existing list.
void Add(int32_t item, const std::string& entry) {
  if (IsList(item)) AddListItem_ModDialogUt(*dialog, item, StrRef(entry));
}

// "Item 1" .. "Item 16": the engine puts the function labels in their place.
void FunctionList(int32_t item, bool withOff) {
  List(item, {});
  if (withOff) Add(item, "Off");
  for (int32_t n = 1; n <= 16; ++n) Add(item, "Item " + std::to_string(n));
  if (withOff) return;
  Add(item, "-");
  Add(item, "Select by index...");
}

// The first entry, then min(ShownListValues, 32) value names with the prefix. A ShownListValues of
// 3 gives 4 entries, such as "Get " plus the name of value 0.
void ValueList(int32_t item, const char* first, const char* prefix) {
  List(item, {first});
  const int32_t shown = Settings_Setup.ShownListValues;
  for (int32_t i = 0; i < shown && i < 32; ++i) {
    char entry[32] = {};
    Assign_Strings(entry, StrRef::FromC(prefix));
    Concat_Strings(entry, Settings_Setup.ValueName[i]);
    Add(item, std::string(entry, size_t(Length_Strings(entry))));
  }
}

// The first entry and a separator, then the trace entries from the trace buffer, each with the
// prefix.
void TraceList(int32_t item, const char* first, const char* prefix) {
  if (!IsList(item)) return;
  List(item, {first, "-"});
  AppendTraceMenuList_TraceBuffer(*dialog, item, true, StrRef::FromC(prefix));
}

}  // namespace

// Must be called before any other function here.
void SetDialog_OnlineLayout(DialogRecord* d) { dialog = d; }

// The extra 44 covers the graph positions panel.
int32_t DialogHeight_OnlineLayout() { return MultiAmplifier() ? 460 : 504; }

// The control list comes first, then the panels top to bottom. Colours are applied last, once
// every item exists.
void FillDialog_OnlineLayout() {
  Item(kOnlineControl, K::List, "OnlineControl", "", 102, 4, 220);
  Methods();
  Functions();
  Input();
  Cursors();
  Output();
  Options();
  Graphs();
  Axes();
  Entries();
  Positions();
  SetColors_DialogUt(dialog, CustomColors_OnlineLayout);
}

// Must follow FillDialog_OnlineLayout, because IsList tests the kinds set there.
void CreateMenuLists_OnlineLayout() {
  List(kOnlineControl, {"Use Selected Method", "Auto Stim Control: Pool"});
  // The "Assigned" entry appears only when UseAssignedPool_OnlineBase is non-zero, so "No
  // Analysis" is entry 3 or 4.
  if (UseAssignedPool_OnlineBase != 0) Add(kOnlineControl, "Auto Stim Control: Assigned");
  Add(kOnlineControl, "No Analysis");
  // All three activity lists are named, but List skips the third where the third graph was not
  // created.
  for (int32_t g = 1; g <= 3; ++g) List(GraphActive_OnlineLayout(g), {"Off", "On"});
  for (int32_t e = 0; e < 4; ++e) {
    FunctionList(EntryX_OnlineLayout(e), false);
    FunctionList(EntryY_OnlineLayout(e), false);
  }
  FunctionList(kCursorAnker, true);
  for (int32_t item : {kXScale, kYScale})
    List(item, {"Fixed", "Auto after a Series", "Auto after each Sweep", "-", "Fixed with last Min/Max"});
  // Trace entries without a first entry or a prefix.
  if (IsList(kYTrace)) {
    CreateMenuList_ModDialogUt(*dialog, kYTrace, "");
    AppendTraceMenuList_TraceBuffer(*dialog, kYTrace, true, "");
  }
  ValueList(kSourceVal, "Use Given Value", "Get ");
  ValueList(kTargetVal, "Not Stored in Values", "Store in ");
  List(kWrap, {"No Wrap", "Wrap + wipe", "Wrap, no wipe"});
  List(kCursorSource, {"Cursors Relative to Segment", "Cursors Relative to Trace", "-"});
  for (int32_t n = 1; n <= 16; ++n) Add(kCursorSource, "Cursors: Copy from Function-" + std::to_string(n));
  List(kBaseline, {"Baseline: Zero", "Baseline: Cursor Intersections", "Auto Bounds"});
  List(kSearchDir, {"Positive and Negative Crossing", "Positive Crossing", "Negative Crossing"});
  TraceList(kXTraceAmpl, "Compute Theoretical Amplitude", "Amplitude from ");
  TraceList(kXTraceScale, "X-Scaling = Time", "X-Scaling = ");
  // The window switch list is built by the online window module.
  if (IsList(kWindowSwitch)) CreateWindowSwitch_OnlineWindow(*dialog, kWindowSwitch);
}

// Every field is filled only if present, so calling this with several amplifiers skips the absent
// items.
void FillDragFields_OnlineLayout() {
  auto drag = [](int32_t item, const char* unit, uint8_t format, VT type, int32_t width, int32_t digits, double step,
                 double min, double max, double factor, bool relative) {
    if (Present(item))
      FillDragField_ModDialogUt(*dialog, item, StrRef::FromC(unit), format, type, width, digits, step, min, max,
                                factor, relative, 0);
  };
  // Axis limits are doubles with a 0.1 step, relative.
  for (int32_t item : {kXMin, kXMax, kYMin, kYMax}) drag(item, "", 3, VT::Double, 9, 6, 0.1, -kMaxValue, kMaxValue, 1, true);
  // The constant has a step of 0.
  drag(kConstant, "", 3, VT::Double, 9, 6, 0, -kMaxValue, kMaxValue, 1, true);
  // Segment offsets are whole numbers from -32767 to 32767.
  for (int32_t item : {kXOffs, kYOffs}) drag(item, "", 0, VT::Int32, 5, 0, 1, -32767, 32767, 1, false);
  // Cursor bounds use a factor of 100, which goes with the "(%)" button text. They range from
  // -1000 to 1000 with a step of 0.001.
  for (int32_t item : {kLBound, kRBound}) drag(item, "", 1, VT::Double, 9, 1, 0.001, -1000, 1000, 100, false);
  // Averaging takes 1 to 251 points.
  drag(kAvgPoints, "", 0, VT::Int16, 5, 0, 1, 1, 251, 1, false);
  SetMatrixLimits_OnlineLayout();
}

// The operand fields run from 1 to Settings_Setup.OnlineResults. Being public, this can be applied
// again without refilling the other fields.
void SetMatrixLimits_OnlineLayout() {
  for (int32_t item : {kLeftOp, kRightOp})
    if (Present(item))
      FillDragField_ModDialogUt(*dialog, item, "", 0, VT::Int16, 5, 0, 1, 1, Settings_Setup.OnlineResults, 1, false, 0);
}

void CustomColors_OnlineLayout() {
  const RGBColor back{Settings_Setup.BackRGB.red, Settings_Setup.BackRGB.green, Settings_Setup.BackRGB.blue};
  // Panel backgrounds and the operation label take the background colour from the setup.
  for (int32_t item : {kOABack, kGraphsBack, kAxisBack, kEntriesBack, kOperationH, kFuncBack})
    if (Present(item)) dialog->Items[item]->BackColor = back;
  // The active method, function and graph must stand out: where the switch
  // colours give an "on" colour no darker than "off", it is drawn inverted.
  for (int32_t item = 1; item <= dialog->ItemCount; ++item) {
    DialogItem& it = *dialog->Items[item];
    if (it.Kind != K::Switch) continue;
    const bool darkBack = ColorLessThanThreshold_Graphics(it.BackColor);
    if (ColorLessThanThreshold_Graphics(it.HiliteColor) == darkBack)
      it.HiliteColor = darkBack ? RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : RGBColor{0, 0, 0};
  }
}

// Hides and disables together, or shows and enables. An absent item is left alone.
void HideShow_OnlineLayout(int32_t item, bool show) {
  if (!Present(item)) return;
  dialog->Items[item]->Visible = show;
  dialog->Items[item]->Enabled = show;
}
