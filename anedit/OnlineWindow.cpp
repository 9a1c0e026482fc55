/*
 * Runs the "Analysis" window. Most value items have no storage of their own: BindRefs gives each
 * one a FieldRef naming a field of the current function, the active graph, one of its axes or one
 * of its entries. Load and Store copy between that field and the item, finding the record anew
 * each time. Every item runs Dispatch: Store writes the item's value back, Act runs its command,
 * then FillAll recomputes captions and the window's own values, reloads every item and shows or
 * hides items by function kind. The entries, function and scale dialogs are created and shut down
 * with this window.
 */
#include "anedit/OnlineWindow.h"

#include "acquisition/TraceBuffer.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphSettings.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineKindItems.h"
#include "analysis/OnlineProcs.h"
#include "analysis/ParametricPlot.h"
#include "anedit/OnlineControl.h"
#include "anedit/OnlineDialog.h"
#include "anedit/GraphSave.h"
#include "anedit/OnlineEntries.h"
#include "anedit/OnlineFunction.h"
#include "anedit/OnlineLayout.h"
#include "anedit/OnlineScale.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/ModDialogUt.h"
#include "display/ParserDialog.h"
#include "display/ParserProcs.h"
#include "export/ExpPrinter.h"
#include "protocol/ProtOnline.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

DialogRecord Dialog_OnlineWindow;

namespace {

using K = ItemKind;
using VT = ItemValueType;

DialogRecord& D = Dialog_OnlineWindow;
// One slot more than the layout's item count, so item numbers index it directly.
DialogItemPtr ItemVector_OnlineWindow[kItems_OnlineLayout + 1];

void NoSwitchList(DialogRecord&, int32_t) {}
void NoSwitch(int32_t) {}
// The no-op hooks used until InstallHooks_OnlineWindow supplies others, and for any hook it leaves
// null.
const Hooks_OnlineWindow kDefaults{NoSwitchList, NoSwitch};
Hooks_OnlineWindow hooks = kDefaults;

// --- values by reference ------------------------------------------------------

enum class Level : uint8_t { None, Function, Graph, XAxis, YAxis, Entry };

// Which record an item's value lives in and where: looked up again on every
// read and write.
struct FieldRef {
  // None means the item is not bound to any record, and Load and Store then skip it.
  Level level = Level::None;
  // Used only at Entry level: the index into the active graph's entries.
  int8_t entry = 0;
  // Byte position and length of the field inside its record, taken with offsetof and sizeof.
  uint16_t offset = 0;
  uint16_t size = 0;
  VT type = VT::Byte;
};

// Offsets and sizes come from the record types themselves, so a change to a struct is followed
// here.
#define FUNCTION_FIELD(field, type) \
  FieldRef{Level::Function, 0, offsetof(AnalysisFunctionRecord, field), sizeof(AnalysisFunctionRecord::field), type}
#define GRAPH_FIELD(field, type) \
  FieldRef{Level::Graph, 0, offsetof(AnalysisGraphRecord, field), sizeof(AnalysisGraphRecord::field), type}
#define AXIS_FIELD(level, field, type) \
  FieldRef{level, 0, offsetof(AxisScalingRecord, field), sizeof(AxisScalingRecord::field), type}
#define ENTRY_FIELD(e, field, type) \
  FieldRef{Level::Entry, int8_t(e), offsetof(GraphEntryRecord, field), sizeof(GraphEntryRecord::field), type}

// Indexed by item number; unbound items keep level None.
FieldRef refs[kItems_OnlineLayout + 1];
// Text values of the edit fields: longer than an item's own text.
char texts[kItems_OnlineLayout + 1][68];

void BindRefs() {
  // Every ref is reset first, so binding again leaves no stale entries.
  for (FieldRef& r : refs) r = FieldRef{};
  refs[kFName] = FUNCTION_FIELD(name, VT::String);
  refs[kResultUnit] = FUNCTION_FIELD(unit, VT::String);
  refs[kParseText] = FUNCTION_FIELD(equation, VT::String);
  refs[kLeftOp] = FUNCTION_FIELD(leftOperand, VT::Int16);
  // kAvgPoints and kLeftOp both read and write leftOperand.
  refs[kAvgPoints] = FUNCTION_FIELD(leftOperand, VT::Int16);
  refs[kRightOp] = FUNCTION_FIELD(rightOperand, VT::Int16);
  refs[kConstant] = FUNCTION_FIELD(constant, VT::Double);
  refs[kXOffs] = FUNCTION_FIELD(xSegOffset, VT::Int32);
  refs[kYOffs] = FUNCTION_FIELD(ySegOffset, VT::Int32);
  refs[kLBound] = FUNCTION_FIELD(leftBound, VT::Double);
  refs[kRBound] = FUNCTION_FIELD(rightBound, VT::Double);
  refs[kNotebook] = FUNCTION_FIELD(toNotebook, VT::Boolean);
  refs[kDoFit] = FUNCTION_FIELD(doFit, VT::Boolean);
  refs[kBaseline] = FUNCTION_FIELD(baselineMode, VT::Byte);
  refs[kSearchDir] = FUNCTION_FIELD(searchDirection, VT::Byte);
  refs[kSourceVal] = FUNCTION_FIELD(sourceValue, VT::Int16);
  refs[kTargetVal] = FUNCTION_FIELD(targetValue, VT::Int16);
  refs[kCursorAnker] = FUNCTION_FIELD(anchorFunction, VT::Int16);
  refs[kOverlay] = GRAPH_FIELD(overlay, VT::Boolean);
  refs[kOvrlSwp] = GRAPH_FIELD(overlaySweeps, VT::Boolean);
  refs[kWrap] = GRAPH_FIELD(wrap, VT::Byte);
  refs[kXMin] = AXIS_FIELD(Level::XAxis, min, VT::Double);
  refs[kXMax] = AXIS_FIELD(Level::XAxis, max, VT::Double);
  refs[kXScale] = AXIS_FIELD(Level::XAxis, mode, VT::Byte);
  refs[kYMin] = AXIS_FIELD(Level::YAxis, min, VT::Double);
  refs[kYMax] = AXIS_FIELD(Level::YAxis, max, VT::Double);
  refs[kYScale] = AXIS_FIELD(Level::YAxis, mode, VT::Byte);
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e)
    refs[EntryOn_OnlineLayout(e)] = ENTRY_FIELD(e, active, VT::Boolean);
}

// Items the layout marks NotKnown count as absent. Every item access below checks this first.
bool Exists(int32_t item) {
  return D.Open && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != K::NotKnown;
}

// Returns null when there is no method or the active graph number is out of range.
AnalysisGraphRecord* Graph() {
  AnalysisMethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr || ActiveGraphIndex_OnlineBase < 0 || ActiveGraphIndex_OnlineBase >= Graphs_OnlineBase)
    return nullptr;
  return &m->graphs[ActiveGraphIndex_OnlineBase];
}

// Function level needs no graph. Graph level returns the graph pointer, which may be null. Axis
// and entry levels return null when there is no graph.
uint8_t* Record(const FieldRef& r) {
  AnalysisGraphRecord* g = r.level == Level::Function ? nullptr : Graph();
  switch (r.level) {
    case Level::Function: return reinterpret_cast<uint8_t*>(OnlineFunction_OnlineBase);
    case Level::Graph: return reinterpret_cast<uint8_t*>(g);
    case Level::XAxis: return g != nullptr ? reinterpret_cast<uint8_t*>(&g->xScaling) : nullptr;
    case Level::YAxis: return g != nullptr ? reinterpret_cast<uint8_t*>(&g->yScaling) : nullptr;
    case Level::Entry: return g != nullptr ? reinterpret_cast<uint8_t*>(&g->entries[r.entry]) : nullptr;
    case Level::None: break;
  }
  return nullptr;
}

bool IsText(const DialogItem& it) { return it.Kind == K::EditText || it.Kind == K::FramedText; }

// The record's value into the item's own storage; a missing record shows 0
// or an empty text.
void Load(int32_t item) {
  if (!Exists(item) || refs[item].level == Level::None) return;
  const FieldRef& r = refs[item];
  DialogItem& it = *D.Items[item];
  const uint8_t* record = Record(r);
  if (r.type == VT::String) {
    char* text = texts[item];
    std::memset(text, 0, sizeof texts[item]);
    // At most 67 bytes are copied, so the last byte of the buffer stays zero.
    if (record != nullptr) std::memcpy(text, record + r.offset, std::min<size_t>(r.size, sizeof texts[item] - 1));
    // A function without a name of its own goes by its kind's short name.
    if (item == kFName && text[0] == '\0' && OnlineFunction_OnlineBase != nullptr) {
      const std::string shortName = ShortName_OnlineFill(*OnlineFunction_OnlineBase);
      // The short name is cut to one byte less than the function's name field, so it fits that
      // field when stored back.
      std::memcpy(text, shortName.data(), std::min(shortName.size(), sizeof AnalysisFunctionRecord::name - 1));
    }
    it.ValueRef = text;
    return;
  }
  // The buffer is cleared first, so a narrower field or a missing record leaves zeros rather than
  // the previous item's bytes.
  std::fill(std::begin(it.OwnValue), std::end(it.OwnValue), uint8_t{0});
  if (record != nullptr) std::memcpy(it.OwnValue, record + r.offset, std::min<size_t>(r.size, sizeof it.OwnValue));
  it.ValueRef = it.OwnValue;
  it.ValueType = r.type;
}

// The item's value back into the record it names; FALSE when that record is
// gone.
bool Store(int32_t item) {
  if (!Exists(item) || refs[item].level == Level::None) return false;
  const FieldRef& r = refs[item];
  uint8_t* record = Record(r);
  if (record == nullptr) return false;
  if (r.type == VT::String) {
    // The field is cleared, then filled with at most size - 1 characters, so it stays
    // zero-terminated. Example: a 32-byte name field takes at most 31 characters.
    std::memset(record + r.offset, 0, r.size);
    std::memcpy(record + r.offset, texts[item], std::min<size_t>(r.size - 1, std::strlen(texts[item])));
  } else {
    std::memcpy(record + r.offset, D.Items[item]->OwnValue, std::min<size_t>(r.size, sizeof D.Items[item]->OwnValue));
  }
  return true;
}

// One loader per item number, because the loader slot of a dialog item takes no argument.
template <int32_t Item>
void LoadItem() {
  Load(Item);
}

template <size_t... I>
constexpr auto MakeLoaders(std::index_sequence<I...>) {
  return std::array<Proc_ModDialog, sizeof...(I)>{&LoadItem<int32_t(I)>...};
}
// Built at compile time: one entry for every item number from 0 to kItems_OnlineLayout, indexed by
// item.
constexpr auto kLoaders = MakeLoaders(std::make_index_sequence<kItems_OnlineLayout + 1>{});

// --- the window's own values ----------------------------------------------------------

uint8_t rowValues[kItems_OnlineLayout + 1];
// Bit g of [0] or [1] is set when graph g is drawn in window 1 or window 2.
uint16_t graphWindows[2];
// The label row's boxes are only numbers: a click names a graph and
// leaves nothing set.
uint16_t labelSet = 0;
uint8_t controlEntry = 0;
uint8_t switchValue = 0;
// Entries 0 and 1 are the function's own cursor modes, and entry n + 2 takes the cursors of
// function n. Example: a cursor source of 3 shows as entry 5.
uint8_t cursorSourceEntry = 0;
// The trace lists: the Y trace's row, and the X trace's row after the two
// leading entries of its list (0: none).
uint8_t yTraceEntry = 0;
uint8_t xTraceEntry = 0;
// 32 bytes of the method name plus a terminating zero; the edit field limits input to 31
// characters.
char methodName[34];

// The text is cut to the item's caption length.
void SetCaption(int32_t item, StrRef text) {
  if (Exists(item)) Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), text);
}

// The item reads and writes *value directly; no FieldRef is involved.
void SetByte(int32_t item, uint8_t* value) {
  if (!Exists(item)) return;
  D.Items[item]->ValueRef = value;
  D.Items[item]->ValueType = VT::Byte;
}

// The active graph's number is drawn in red, and so is its box in the
// window that shows it, as long as the active method draws it there.
void MarkActiveGraph() {
  const int32_t active = ActiveGraphIndex_OnlineBase;
  const AnalysisRootRecord* root = OnlineRoot_OnlineBase;
  const bool shown = root != nullptr && active >= 0 && active < Graphs_OnlineBase && GraphActive_OnlineGraphs(active);
  const int32_t window = shown ? root->graphWindow[active] : 0;
  const std::pair<int32_t, bool> marks[] = {
      {kGraphsLabel, true}, {kGraphWin1, window == 1}, {kGraphWin2, window == 2}};
  for (const auto& [item, marked] : marks) {
    if (!Exists(item)) continue;
    // MarkFrom and MarkTo both name the active graph, or are -1 when the item is not marked. The
    // label row is always marked.
    D.Items[item]->MarkFrom = D.Items[item]->MarkTo = int16_t(marked ? active : -1);
  }
}

void FillRows() {
  AnalysisRootRecord* root = OnlineRoot_OnlineBase;
  for (int32_t r = 1; r <= 4; ++r) {
    const AnalysisMethodRecord* m = GetMethod_OnlineBase(root, MethodScrollOffset_OnlineBase + r);
    SetCaption(MethodRow_OnlineLayout(r), m != nullptr ? StrRef(m->name) : StrRef(""));
    rowValues[MethodRow_OnlineLayout(r)] = r == ActiveMethodIndex_OnlineBase ? 1 : 0;
    // Each row's number caption is the item just after the row item.
    SetCaption(MethodRow_OnlineLayout(r) + 1, StrRef(std::to_string(MethodScrollOffset_OnlineBase + r)));
    const AnalysisFunctionRecord* f = GetFunction_OnlineBase(OnlineMethod_OnlineBase, FunctionScrollOffset_OnlineBase + r);
    SetCaption(FunctionRow_OnlineLayout(r), f != nullptr ? StrRef(f->label) : StrRef(""));
    rowValues[FunctionRow_OnlineLayout(r)] = FunctionScrollOffset_OnlineBase + r == ActiveFunctionIndex_OnlineBase ? 1 : 0;
    SetCaption(FunctionRow_OnlineLayout(r) + 1, StrRef(std::to_string(FunctionScrollOffset_OnlineBase + r)));
  }
  for (int32_t g = 1; g <= 3; ++g) {
    // Graph numbers are zero-based but captioned from 1. Example: at offset 3, row 1 is graph 3,
    // shown as "Graph 4".
    const int32_t graph = GraphScrollOffset_OnlineBase + g - 1;
    SetCaption(GraphRow_OnlineLayout(g), StrRef("Graph " + std::to_string(graph + 1)));
    rowValues[GraphRow_OnlineLayout(g)] = graph == ActiveGraphIndex_OnlineBase ? 1 : 0;
    const AnalysisMethodRecord* m = OnlineMethod_OnlineBase;
    // Rows past Graphs_OnlineBase, or shown with no method, stay unticked.
    rowValues[GraphActive_OnlineLayout(g)] =
        m != nullptr && graph < Graphs_OnlineBase && m->graphs[graph].active != 0 ? 1 : 0;
  }
  std::memset(methodName, 0, sizeof methodName);
  if (OnlineMethod_OnlineBase != nullptr) std::memcpy(methodName, OnlineMethod_OnlineBase->name, 32);
  graphWindows[0] = graphWindows[1] = 0;
  if (root != nullptr)
    for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
      if (root->graphWindow[g] == 1) graphWindows[0] |= uint16_t(1u << g);
      if (root->graphWindow[g] == 2) graphWindows[1] |= uint16_t(1u << g);
    }
  MarkActiveGraph();
  controlEntry = uint8_t(EntryOfMode_OnlineControl(Settings_Setup.OnlineControl));
  const AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  // The entry scheme described at cursorSourceEntry: source n becomes entry n + 2, otherwise the
  // cursor mode itself is the entry.
  cursorSourceEntry = f == nullptr ? 0 : f->cursorSource > 0 ? uint8_t(f->cursorSource + 2) : f->cursorMode;
  yTraceEntry = f == nullptr ? 0 : uint8_t(TraceCountToTraceSelection_TraceBuffer(f->yTrace));
  xTraceEntry = f == nullptr || f->rightOperand <= 0
                    ? 0
                    : uint8_t(TraceCountToTraceSelection_TraceBuffer(f->rightOperand) + 2);
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    // The X and Y entry items point straight at the shared display arrays, so they need no
    // FieldRef.
    if (Exists(EntryX_OnlineLayout(e))) D.Items[EntryX_OnlineLayout(e)]->ValueRef = &XWaveDisp_OnlineBase[e];
    if (Exists(EntryY_OnlineLayout(e))) D.Items[EntryY_OnlineLayout(e)]->ValueRef = &YWaveDisp_OnlineBase[e];
  }
}

// The analysis pool's file commands and Delete act on the analysis pool; with
// the data file's own tree in use they are hidden, so neither a click nor a
// macro line reaches them, and the commands between the pools take their
// places.
void MethodAreaItems() {
  // The assigned-pool commands appear only when the tell-tale file enabled the assigned pool and
  // the control mode is AutoStimControlAssigned.
  const bool assigned = UseAssignedPool_OnlineBase != 0 &&
                        Settings_Setup.OnlineControl == int8_t(OnlineControlMode::AutoStimControlAssigned);
  for (int32_t item : {kDuplicate, kAssign, kCopyToPool}) HideShow_OnlineLayout(item, assigned);
  for (int32_t item : {kLoad, kSave, kMerge, kDelete}) HideShow_OnlineLayout(item, !assigned);
  SetCaption(kOABack, assigned ? "Analysis Methods:  Assigned Pool" : "Analysis Methods:  Analysis Pool");
}

void KindItems() {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  const bool any = f != nullptr;
  if (any) {
    char type[64] = {};
    char operation[64] = {};
    TypeTexts_OnlineFill(f->kind, type, operation);
    SetCaption(kType, type);
    SetCaption(kOperationH, operation);
  } else {
    SetCaption(kType, "");
  }
  // The order must follow KindItem's enumerators, because position k in ItemsOfKind_OnlineFill's
  // result switches the item listed at k.
  static constexpr int32_t kItemOf[kKindItems_OnlineFill] = {
      kYTraceH, kYTrace, kXTraceH, kXTraceAmpl, kXTraceScale, kLeftOp, kSourceVal, kOperationH, kRightOp, kConstant,
      kNotebook, kTargetVal, kResultUnit, kResultUnitH, kDoFit, kBaseline, kSearchDir, kParseTextH, kParseText,
      kParseEdit, kAvgPointsH, kAvgPoints, kCursorSource, kCursorAnker, kCursorAnkerH,
      kXOffs, kYOffs, kLBound, kRBound, kCursor};
  // With no function, a value-initialised set is used.
  const KindItems_OnlineFill items = any ? ItemsOfKind_OnlineFill(*f) : KindItems_OnlineFill{};
  for (int32_t k = 0; k < kKindItems_OnlineFill; ++k) {
    const int32_t item = kItemOf[k];
    if (!Exists(item)) continue;
    // From XOffs on, the items keep their place and are only enabled or disabled; the earlier ones
    // are hidden or shown.
    if (k >= int32_t(KindItem::XOffs))
      D.Items[item]->Enabled = items.on[size_t(k)];
    else
      HideShow_OnlineLayout(item, items.on[size_t(k)]);
  }
  if (items.avgPointsCaption != nullptr) SetCaption(kAvgPointsH, StrRef::FromC(items.avgPointsCaption));
  if (items.fitCaption == FitCaption::Fit) SetCaption(kDoFit, "Fit");
  if (items.fitCaption == FitCaption::RampsOnly) SetCaption(kDoFit, "Ramps only");
  // Wrap and Overlay Sweeps never show together: WrapItemShown_OnlineProcs picks one of them.
  const bool wrap = WrapItemShown_OnlineProcs();
  HideShow_OnlineLayout(kWrap, wrap);
  HideShow_OnlineLayout(kOvrlSwp, !wrap);
  MethodAreaItems();
}

void FillAll() {
  if (!D.Open) return;
  // The rows come first, because they set the window-owned values and the value pointers that Load
  // and the drawing read.
  FillRows();
  for (int32_t item = 1; item <= D.ItemCount; ++item) Load(item);
  KindItems();
}

void Redraw() {
  if (D.Open && D.Visible) Update_ModDialog(&D);
}

// --- item procedures --------------------------------------------------------------------

void FunctionEdited() {
  if (OnlineFunction_OnlineBase != nullptr) {
    CheckFunction_OnlineProcs(OnlineFunction_OnlineBase);
    FunctionName_OnlineFill(*OnlineFunction_OnlineBase);
  }
}

void SetOnlineControl() {
  std::string message;
  const auto mode = OnlineControlMode(ModeOfEntry_OnlineControl(controlEntry));
  // An alert is shown on failure, and also on success when a message came back.
  if (!SwitchOnlineControl_ProtOnline(mode, message) || !message.empty()) OK_Alert(StrRef(message));
  CheckMethodExists_38();
}

// The ticked graphs go into the window and the others leave it. Both the
// window a graph leaves and the one it enters are laid out again, or the
// graph would stay drawn where it was. With several amplifiers the second
// window belongs to the second amplifier's graphs.
void SetGraphWindows(int32_t window) {
  AnalysisRootRecord* root = OnlineRoot_OnlineBase;
  // With several amplifiers, clicks in the second window's row are ignored.
  if (root == nullptr || (window == 2 && Settings_Setup.MultiChannels > 1)) return;
  const uint16_t set = graphWindows[window - 1];
  for (int32_t g = 0; g < Graphs_OnlineBase; ++g) {
    uint8_t& at = root->graphWindow[g];
    if (((set >> g) & 1u) != 0 && at != window) {
      // The window the graph leaves is marked changed too, so it is laid out without the graph.
      if (at != 0) MarkAsChanged_OnlineGraphs(at);
      at = uint8_t(window);
      MarkAsChanged_OnlineGraphs(window);
    } else if (((set >> g) & 1u) == 0 && at == window) {
      at = 0;
      MarkAsChanged_OnlineGraphs(window);
    }
  }
  // The graph named by the item's LastBox becomes the active graph when it is now in a window.
  const int32_t last = D.Items[window == 1 ? kGraphWin1 : kGraphWin2]->LastBox;
  if (last >= 0 && last < Graphs_OnlineBase && root->graphWindow[last] != 0) DoSetOnlineGraph_OnlineProcs(last);
  root->windowsValid = true;
}

// A function that copies its cursors measures where its source does: the
// source's bounds, anchor and relation to the trace are written into it, in
// function order, so that a chain of copies ends at its first function.
void CopyCursors() {
  const AnalysisMethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr) return;
  for (int32_t n = 1; n <= Entries_Tree(const_cast<AnalysisMethodRecord*>(m)); ++n) {
    AnalysisFunctionRecord* f = GetFunction_OnlineBase(m, n);
    // Functions that take no cursors from another function, or whose cursor source is not shown
    // for their kind, keep their own cursors.
    if (f == nullptr || f->cursorSource == 0 || !CursorSourceVisible_OnlineFill(*f)) continue;
    const AnalysisFunctionRecord* source = GetFunction_OnlineBase(m, f->cursorSource);
    // A source that is missing, hidden or the function itself is skipped, so a function never
    // copies from itself.
    if (source == nullptr || source == f || !CursorSourceVisible_OnlineFill(*source)) continue;
    f->cursorMode = source->cursorMode;
    f->leftBound = source->leftBound;
    f->rightBound = source->rightBound;
    f->anchorFunction = source->anchorFunction;
  }
}

void SetCursorSource() {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  // Entry 2 is neither a cursor mode nor a function, so it changes nothing.
  if (f == nullptr || cursorSourceEntry == 2) return;
  if (cursorSourceEntry <= 1) {
    f->cursorMode = cursorSourceEntry;
    f->cursorSource = 0;
  } else if (cursorSourceEntry == GetEntry_Tree(f) + 2) {
    // A function cannot take its cursors from itself: the entry shown
    // before comes back when the items are filled again.
    return;
  } else {
    f->cursorMode = 0;
    // Example: entry 5 makes function 3 the source, and CopyCursors then writes function 3's
    // bounds into this one.
    f->cursorSource = uint8_t(cursorSourceEntry - 2);
    CopyCursors();
  }
  // A trace-valued function fits only within a segment.
  if (IsExportable_ParametricPlot(f) && f->doFit && f->cursorMode == 1) f->doFit = false;
  FunctionEdited();
}

// A bound moved: the action-potential kinds measure within the segment, and
// the functions copying these cursors follow once the value is final.
void SyncCursors() {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  // While a value is still being dragged or chosen, the cursor mode and copies wait; the label and
  // cursor display follow at once.
  if (GetSelectionMode_ModDialog() != kSelectionChoosing) {
    if (f->kind >= 84 && f->kind <= 95) f->cursorMode = 0;
    CopyCursors();
  }
  FunctionEdited();
  SetCursor_OnlineDialog();
}

// The editor stays open while functions are made and deleted, so it edits
// a copy; its text goes back into the function it was opened on only when
// that function is still in the tree in use.
char equationText[sizeof AnalysisFunctionRecord::equation + 1];
const AnalysisFunctionRecord* equationFunction = nullptr;

// The stored pointer is only compared, never read, until it is found among the functions of the
// methods in the current root. A function deleted, or a tree swapped, meanwhile yields null.
AnalysisFunctionRecord* EquationFunction() {
  const AnalysisRootRecord* root = OnlineRoot_OnlineBase;
  if (root == nullptr || equationFunction == nullptr) return nullptr;
  for (int32_t m = 1; m <= Entries_Tree(const_cast<AnalysisRootRecord*>(root)); ++m) {
    const AnalysisMethodRecord* method = GetMethod_OnlineBase(root, m);
    for (int32_t n = 1; method != nullptr && n <= Entries_Tree(const_cast<AnalysisMethodRecord*>(method)); ++n)
      if (GetFunction_OnlineBase(method, n) == equationFunction) return GetFunction_OnlineBase(method, n);
  }
  return nullptr;
}

// The label shows the equation: the function rows and fields follow the
// edit.
void EquationEdited(DialogRecord&) {
  AnalysisFunctionRecord* f = EquationFunction();
  // Cleared before writing, so the edit is written into the function at most once.
  equationFunction = nullptr;
  if (f == nullptr) return;
  std::memset(f->equation, 0, sizeof f->equation);
  // strnlen bounds the copy by the field's size, and the field was cleared first.
  std::memcpy(f->equation, equationText, strnlen(equationText, sizeof f->equation));
  FunctionName_OnlineFill(*f);
  Refresh_OnlineWindow();
}

// The function's equation in the Equation Editor; a trace equation (kind
// 78) may name traces.
void EditEquation() {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  const bool traces = f->kind == 78;
  ParserExtensionArgs context;
  InitExtensionArgs_ParserProcs(context);
  context.TraceSymbols = traces;
  context.Sweep = State_StimBase.handle.sweep;
  std::memset(equationText, 0, sizeof equationText);
  std::memcpy(equationText, f->equation, strnlen(f->equation, sizeof f->equation));
  if (Edit_ParserDialog(StrRef::FromC(traces ? "Analysis Trace Equation:" : "Analysis Operation Equation:"),
                        StrVar(equationText), "", context,
                        ParserExtension_ParserProcs, EquationEdited, false))
    equationFunction = f;
}

void SetYTrace() {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  // The list entry is turned into the function's trace count.
  f->yTrace = int16_t(TraceSelectionToTraceCount_TraceBuffer(yTraceEntry));
  FunctionEdited();
}

// Both X trace lists edit the one field; a function kind shows one of them.
void SetXTrace() {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  // Entry 1 is not a trace and changes nothing; entry 0 clears the X trace.
  if (f == nullptr || xTraceEntry == 1) return;
  f->rightOperand = xTraceEntry == 0 ? int16_t{0} : int16_t(TraceSelectionToTraceCount_TraceBuffer(xTraceEntry - 2));
  FunctionEdited();
}

// The graph row shows three of the twelve graphs that go into windows.
void ScrollGraphs(int32_t mode) {
  // Row is the active graph's place among the three shown. Example: active graph 4 at offset 3 is
  // row 2.
  int32_t row = ActiveGraphIndex_OnlineBase - GraphScrollOffset_OnlineBase + 1;
  int32_t offset = GraphScrollOffset_OnlineBase;
  DoScroll_OnlineProcs(row, offset, 12, 3, 3, mode);
  GraphScrollOffset_OnlineBase = offset;
  // After scrolling, the graph at the same row of the new offset becomes active.
  DoSetOnlineGraph_OnlineProcs(offset + row - 1);
}

void NewFunction() {
  const int32_t before = GetVisibleFunctions_67(OnlineMethod_OnlineBase);
  DoNewFunction_OnlineProcs();
  // The kind dialog opens only when the visible function count grew, that is, when a function was
  // really added.
  if (GetVisibleFunctions_67(OnlineMethod_OnlineBase) > before) SetFunctionKind_OnlineFunction(true);
}

// On a match r holds the row 1..4; otherwise the loop leaves r at 5.
bool Row(int32_t item, int32_t (*row)(int32_t), int32_t& r) {
  for (r = 1; r <= 4; ++r)
    if (item == row(r)) return true;
  return false;
}

void Act(int32_t item) {
  int32_t r = 0;
  // A method or function row ends the action here; every other item goes on to the graph and entry
  // checks and the switch.
  if (Row(item, MethodRow_OnlineLayout, r)) {
    DoSetOnlinePool_OnlineProcs(r);
    return;
  }
  if (Row(item, FunctionRow_OnlineLayout, r)) {
    // A click on an empty row appends a function, whose kind is chosen next.
    const int32_t before = GetVisibleFunctions_67(OnlineMethod_OnlineBase);
    DoSetActiveFunction_OnlineProcs(r);
    if (GetVisibleFunctions_67(OnlineMethod_OnlineBase) > before) SetFunctionKind_OnlineFunction(true);
    SetCursor_OnlineDialog();
    return;
  }
  for (int32_t g = 1; g <= 3; ++g) {
    if (item == GraphRow_OnlineLayout(g)) DoSetOnlineGraph_OnlineProcs(GraphScrollOffset_OnlineBase + g - 1);
    // The box's byte in rowValues already holds the clicked state, because the item writes it
    // directly.
    if (item == GraphActive_OnlineLayout(g)) SetOnlineWindow_OnlineProcs(g - 1, rowValues[item] != 0);
  }
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
    if (item == EntryX_OnlineLayout(e)) SetGraphEntry_OnlineProcs(e, true, XWaveDisp_OnlineBase[e]);
    if (item == EntryY_OnlineLayout(e)) SetGraphEntry_OnlineProcs(e, false, YWaveDisp_OnlineBase[e]);
    if (item == EntryOn_OnlineLayout(e)) CheckEntry_OnlineProcs(e);
    if (item == EntryMore_OnlineLayout(e)) SetEntryProperties_OnlineEntries(ActiveGraphIndex_OnlineBase, e);
  }
  switch (item) {
    case kOnlineControl: SetOnlineControl(); break;
    case kGraphWin1: SetGraphWindows(1); break;
    case kGraphWin2: SetGraphWindows(2); break;
    case kGraphsLabel:
      // The label's set is cleared so no number stays ticked; only the clicked graph is taken.
      labelSet = 0;
      if (Exists(kGraphsLabel)) DoSetOnlineGraph_OnlineProcs(D.Items[kGraphsLabel]->LastBox);
      break;
    case kWindowSwitch: hooks.listSwitch(switchValue); break;
    case kAssign: DoAssign_33(); break;
    case kDuplicate: DoDuplicate_34(); break;
    case kCopyToPool: DoCopyToPool_35(); break;
    case kLoad: DoLoad_OnlineProcs(); break;
    case kSave: DoSave_OnlineProcs(); break;
    case kMerge: DoMerge_OnlineProcs(); break;
    case kNew: DoNewOnline_OnlineProcs(); break;
    case kCopy: DoCopyOnline_OnlineProcs(); break;
    case kMove: DoMoveOnline_OnlineProcs(); break;
    case kDelete: DoDeleteOnline_OnlineProcs(); break;
    case kName: DoNameOnline_OnlineProcs(StrRef(methodName)); break;
    case kOABegin: DoBeginOnlineScroll_OnlineProcs(); break;
    case kOAPageLeft: DoLeftOnlineScroll_OnlineProcs(); break;
    case kOAPageRight: DoRightOnlineScroll_OnlineProcs(); break;
    case kOAEnd: DoEndOnlineScroll_OnlineProcs(); break;
    case kFuncBegin: DoBeginFunctionScroll_OnlineProcs(); break;
    case kFuncPageLeft: DoLeftFunctionScroll_OnlineProcs(); break;
    case kFuncPageRight: DoRightFunctionScroll_OnlineProcs(); break;
    case kFuncEnd: DoEndFunctionScroll_OnlineProcs(); break;
    case kNewFunction: NewFunction(); break;
    case kChangeFuncKind: DoChangeActiveFunction_OnlineFunction(); break;
    case kCopyFunction: DoCopyFunction_OnlineProcs(); break;
    case kDelFunction: DoDeleteFunction_OnlineProcs(); break;
    case kMoveFunction: DoMoveFunction_OnlineProcs(); break;
    case kListFunction: ListFunction_OnlineFill(); break;
    case kGraphBegin: ScrollGraphs(2); break;
    case kGraphPageLeft: ScrollGraphs(0); break;
    case kGraphPageRight: ScrollGraphs(1); break;
    case kGraphEnd: ScrollGraphs(3); break;
    case kGrCopy: CopyGraph_OnlineProcs(); break;
    case kGrSave: DoSaveGraph_30(); break;
    case kPrint:
      // The method is expanded before printing, so the printed graphs use the current settings.
      Expand_OnlineProcs();
      PrintGraphs_ExpPrinter();
      break;
    case kCursor: SetCursor_OnlineDialog(); break;
    case kParseEdit: EditEquation(); break;
    case kScMore:
      // The window's position is updated before the scale dialog opens.
      UpdateWindowPosition_ModDialogUt(&D);
      SetScaleProperties_OnlineScale();
      break;
    case kCursorSource: SetCursorSource(); break;
    case kLBound:
    case kRBound: SyncCursors(); break;
    case kYTrace: SetYTrace(); break;
    case kXTraceAmpl:
    case kXTraceScale: SetXTrace(); break;
    case kDoFit: CheckDoFit_OnlineProcs(); FunctionEdited(); break;
    case kAvgPoints:
      // The point count is made odd before the function is checked.
      if (OnlineFunction_OnlineBase != nullptr) MakeAvgPointsOdd_OnlineFill(*OnlineFunction_OnlineBase);
      FunctionEdited();
      break;
    case kXScale: SetXScaleMode_OnlineProcs(); break;
    case kYScale: SetYScaleMode_OnlineProcs(); break;
    case kXMin:
    case kXMax: CopyXfixed_OnlineProcs(); break;
    case kYMin:
    case kYMax: CopyYfixed_OnlineProcs(); break;
    case kOverlay: CheckOverlay_OnlineProcs(); break;
    case kOvrlSwp: CheckOvrlSwp_OnlineProcs(); break;
    case kWrap: CheckWrap_OnlineProcs(true); break;
    // The shared-X box's own value byte decides the setting.
    case kSharedX: SetSharedX_OnlineProcs(Exists(kSharedX) && D.Items[kSharedX]->OwnValue[0] != 0); break;
    default:
      // Any other item bound to a function field only needs the function checked and renamed.
      if (refs[item].level == Level::Function) FunctionEdited();
      break;
  }
}

bool In(int32_t item, std::initializer_list<int32_t> items) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

bool ChangesAnalysis(int32_t item) {
  // Every item bound to a record changes the analysis.
  if (refs[item].level != Level::None && item != kAvgPoints) return true;
  for (int32_t g = 1; g <= 3; ++g)
    if (item == GraphActive_OnlineLayout(g)) return true;
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e)
    if (item == EntryX_OnlineLayout(e) || item == EntryY_OnlineLayout(e)) return true;
  return In(item, {kGraphWin1, kGraphWin2, kCopyToPool, kDelete, kNew, kCopy, kMove, kName, kGrCopy, kNewFunction,
                   kCopyFunction, kDelFunction, kMoveFunction, kCursor, kYTrace, kAvgPoints, kCursorSource,
                   kXTraceAmpl, kXTraceScale, kParseEdit, kScMore, kSharedX, EntryMore_OnlineLayout(0)});
}

// TRUE refuses the item.
bool CheckModification_71(int32_t item) {
  if (!Exists(item)) return true;
  const DialogItem& it = *D.Items[item];
  if (!it.Executable || !it.Visible || !it.Enabled) return true;
  const ProgramState& run = State_StimBase;
  // Commands that add, remove, load or rename methods or functions are refused while a protocol
  // runs or data are being acquired.
  if ((run.protocolRunning || run.acquiring) &&
      In(item, {kAssign, kDuplicate, kLoad, kSave, kMerge, kDelete, kNew, kCopy, kMove, kName, kGrCopy, kNewFunction,
                kCopyFunction, kDelFunction, kMoveFunction, kType})) {
    WriteAlertLine_TermIO("This analysis operation is not allowed while executing or acquiring. ");
    return true;
  }
  if (run.acquiring && In(item, {kGrSave, kPrint, kCursor, kScMore, EntryMore_OnlineLayout(0), EntryMore_OnlineLayout(1),
                                 EntryMore_OnlineLayout(2), EntryMore_OnlineLayout(3)})) {
    WriteAlertLine_TermIO("This analysis function is not allowed while acquiring. ");
    return true;
  }
  if (!ChangesAnalysis(item)) return false;
  // In the assigned control mode the read-only check is skipped, so onlineModified is not set here
  // either.
  if (Settings_Setup.OnlineControl != int8_t(OnlineControlMode::AutoStimControlAssigned)) {
    if (RefusesReadOnly_OnlineWindow()) return true;
  }
  // The method is marked for a fresh expansion before any accepted change.
  if (OnlineMethod_OnlineBase != nullptr) OnlineMethod_OnlineBase->expanded = false;
  return false;
}

// Every item runs this: its value into the record it names, its procedure,
// then every item filled again, so that a macro line and a click leave the
// window alike.
void Dispatch() {
  const int32_t item = GetActiveItem_ModDialog(&D);
  // Numbers outside the layout are ignored before any table is indexed by them.
  if (item < 1 || item > kItems_OnlineLayout) return;
  // Nothing happens while a list is being tracked.
  if (GetSelectionMode_ModDialog() == kSelectionChoosing && Exists(item) && D.Items[item]->Kind == K::List) return;
  // Store comes first, so the command in Act sees the new value in the record.
  Store(item);
  Act(item);
  FillAll();
  Redraw();
}

void FillProcs_74() {
  BindRefs();
  for (int32_t item = 1; item <= D.ItemCount; ++item) {
    if (!Exists(item)) continue;
    DialogItem& it = *D.Items[item];
    // Plain and framed captions get no procedure, so clicks on them do nothing.
    if (it.Kind == K::Text || it.Kind == K::FramedText) continue;
    FillProcField_ModDialogUt(D, item, nullptr, Dispatch, kLoaders[size_t(item)]);
    // A typed text is held to the record's field.
    if (IsText(it) && refs[item].level != Level::None)
      FillEdittextField_ModDialogUt(D, item, texts[item], std::min<int32_t>(refs[item].size, sizeof texts[item]) - 1);
  }
  for (int32_t r = 1; r <= 4; ++r) {
    SetByte(MethodRow_OnlineLayout(r), &rowValues[MethodRow_OnlineLayout(r)]);
    SetByte(FunctionRow_OnlineLayout(r), &rowValues[FunctionRow_OnlineLayout(r)]);
  }
  for (int32_t g = 1; g <= 3; ++g) {
    SetByte(GraphRow_OnlineLayout(g), &rowValues[GraphRow_OnlineLayout(g)]);
    SetByte(GraphActive_OnlineLayout(g), &rowValues[GraphActive_OnlineLayout(g)]);
  }
  for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e)
    for (int32_t item : {EntryX_OnlineLayout(e), EntryY_OnlineLayout(e)})
      if (Exists(item)) D.Items[item]->ValueType = VT::Int16;
  SetByte(kOnlineControl, &controlEntry);
  SetByte(kWindowSwitch, &switchValue);
  SetByte(kCursorSource, &cursorSourceEntry);
  SetByte(kYTrace, &yTraceEntry);
  // Both X trace lists share one byte, so the one shown always matches the other.
  SetByte(kXTraceAmpl, &xTraceEntry);
  SetByte(kXTraceScale, &xTraceEntry);
  if (Exists(kName)) FillEdittextField_ModDialogUt(D, kName, methodName, 31);
  for (int32_t w = 0; w < 2; ++w) {
    const int32_t item = w == 0 ? kGraphWin1 : kGraphWin2;
    if (!Exists(item)) continue;
    DialogItem& it = *D.Items[item];
    it.ValueRef = &graphWindows[w];
    it.ValueType = VT::Set16;
    it.Digits = 12;
  }
  // The label row numbers the boxes of the two rows below it, graph 1 first.
  if (Exists(kGraphsLabel)) {
    DialogItem& label = *D.Items[kGraphsLabel];
    label.ValueRef = &labelSet;
    label.ValueType = VT::Set16;
    label.Digits = 12;
    // The label row's boxes are numbered from 1, though graphs are counted from 0 elsewhere.
    label.FirstLabel = 1;
    label.DrawProc = MultiCheckLabel_ModDialogIcons;
  }
  for (int32_t item : {kOABegin, kOAPageLeft, kFuncBegin, kFuncPageLeft, kGraphBegin, kGraphPageLeft})
    if (Exists(item)) D.Items[item]->DrawProc = ArrowLeft_ModDialogIcons;
  for (int32_t item : {kOAPageRight, kOAEnd, kFuncPageRight, kFuncEnd, kGraphPageRight, kGraphEnd})
    if (Exists(item)) D.Items[item]->DrawProc = ArrowRight_ModDialogIcons;
}

void PrepareUpdate() { FillAll(); }

// Edit ▸ Copy lists the active method's functions while the window is in front.
void Activate_65() { SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_OnlineFill, false, nullptr); }

// Leaving the window lets the engine expand the edited method per amplifier.
void Deactivate_64() { Expand_OnlineProcs(); }

// The close box only hides the window, which stays open and keeps its bindings.
bool HideDialog_66(int32_t) {
  Hide_ModDialog(&D);
  return true;
}

bool BroadcastCall_70(int32_t message) {
  if (!D.Open) return true;
  // Messages 1, 2, 5 and 6 are answered; all others are ignored.
  switch (message) {
    case 1: Update_ModDialog(&D); break;
    case 2:
      SetColors_DialogUt(&D, CustomColors_OnlineLayout);
      Update_ModDialog(&D);
      break;
    case 5:
      // Message 5 moves the window-switch item's hide icon one way and message 6 moves it back.
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], true);
      Update_ModDialog(&D);
      break;
    case 6:
      MoveHideIcon_DialogUt(*D.Items[kWindowSwitch], false);
      Update_ModDialog(&D);
      break;
    default: break;
  }
  return true;
}

}  // namespace

void InstallHooks_OnlineWindow(const Hooks_OnlineWindow& h) {
  // A null hook falls back to its no-op default, so the calls below never go through a null
  // pointer.
  hooks.createWindowSwitchList = h.createWindowSwitchList ? h.createWindowSwitchList : kDefaults.createWindowSwitchList;
  hooks.listSwitch = h.listSwitch ? h.listSwitch : kDefaults.listSwitch;
}

void CreateWindowSwitch_OnlineWindow(DialogRecord& dialog, int32_t item) { hooks.createWindowSwitchList(dialog, item); }

// When it allows the edit it also sets onlineModified, so every check that passes through here
// marks the analysis modified.
bool RefusesReadOnly_OnlineWindow() {
  if (State_StimBase.onlineReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only analysis.");
    return true;
  }
  State_StimBase.onlineModified = true;
  return false;
}

// Also answers the messages of other analysis dialogs, such as the scale dialog. Message 3 resets
// the font and 2 the colours; messages 1 to 3 redraw a visible window.
bool Broadcast_OnlineWindow(DialogRecord& dialog, int32_t message) {
  if (!dialog.Open) return true;
  if (message == 3) SetFont_DialogUt(&dialog, nullptr);
  if (message == 2) SetColors_DialogUt(&dialog, nullptr);
  if (message >= 1 && message <= 3 && dialog.Visible) Update_ModDialog(&dialog);
  return true;
}

void InitModules_OnlineWindow() {
  // Known before the stored mode is taken up and the mode popup is made.
  UseAssignedPool_OnlineBase = Exists_TellTaleFile("EnableAssignedPool.On") ? 1 : 0;
  InitModule_OnlineEntries();
  InitModule_OnlineFunction();
  // Each sub-dialog's record is cleared before any of them can be created.
  InitModule_OnlineScale();
  InitModule_GraphSave();
  ClearRecord_ModDialogUt(D);
  std::fill(std::begin(ItemVector_OnlineWindow), std::end(ItemVector_OnlineWindow), nullptr);
  // The layout must know the window record before it lays out or measures anything.
  SetDialog_OnlineLayout(&D);
}

bool Initialize_OnlineWindow() {
  if (D.Open) return true;
  SetDialog_OnlineLayout(&D);
  SettingsRecord& s = Settings_Setup;
  // The height depends on the number of amplifiers, and it is read before the record is made.
  const int32_t height = DialogHeight_OnlineLayout();
  if (!InitializeRecord_ModDialogUt(D, ItemVector_OnlineWindow, true, true, "Analysis", "Analysis", s.OnlineFont,
                                    s.OnlineFontSize, kItems_OnlineLayout, s.OnlineLeft, s.OnlineTop + height,
                                    kWidth_OnlineLayout, height, 1)) {
    OK_Alert("Cannot setup Analysis Dialog");
    return false;
  }
  if (!Initialize_ModDialog(D, 0, FillDialog_OnlineLayout, CreateMenuLists_OnlineLayout, true, true, false, false,
                            false, "A")) {
    OK_Alert("Cannot initialize Analysis Dialog");
    return false;
  }
  // Procedures and value pointers must exist before the drag fields and the saved method row are
  // applied, and before the first FillAll.
  FillProcs_74();
  FillDragFields_OnlineLayout();
  ApplySavedMethodRow_OnlineDialog();
  SetProcs_ModDialog(D, CheckModification_71, nullptr, Activate_65, Deactivate_64, nullptr, nullptr, nullptr, PrepareUpdate,
                     HideDialog_66, BroadcastCall_70, nullptr);
  FillAll();
  CheckAllValues_ModDialogUt(D);
  StoreAndAlert_ModDialog(D, "Analysis");
  // False when any sub-dialog fails; the Analysis window itself stays open.
  return InitDialog_OnlineEntries() && InitDialog_OnlineFunction() && InitDialog_OnlineScale();
}

void Shutdown_OnlineWindow() {
  // The data file's own tree, in use in the assigned mode, is the data
  // file's to release (it has been by now): only the analysis pool is left
  // in use, so that the pool's release at the end frees nothing twice.
  if (MasterPool_OnlineBase != nullptr && OnlinePool_OnlineBase != MasterPool_OnlineBase) {
    OnlinePool_OnlineBase = MasterPool_OnlineBase;
    OnlineRoot_OnlineBase = MasterRoot_OnlineBase;
    OnlineMethod_OnlineBase = nullptr;
    OnlineFunction_OnlineBase = nullptr;
  }
  Shutdown_OnlineEntries();
  Shutdown_OnlineFunction();
  Shutdown_OnlineScale();
  Shutdown_ModDialog(D);
  std::fill(std::begin(ItemVector_OnlineWindow), std::end(ItemVector_OnlineWindow), nullptr);
}

bool ToAnalysis_OnlineWindow() {
  // False when the window was never created; nothing is shown then.
  if (!D.Open) return false;
  // The current method is checked before the items are filled from it.
  CheckMethodExists_38();
  FillAll();
  Show_ModDialog(&D);
  BringToFront_ModDialog(&D);
  Update_ModDialog(&D);
  return true;
}

void Refresh_OnlineWindow() {
  FillAll();
  Redraw();
}
