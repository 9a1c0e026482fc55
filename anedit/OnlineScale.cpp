/*
 * Runs the "Scale Properties" dialog for one graph. SetScaleProperties_OnlineScale stores the
 * active graph's number, creates the window on first use, copies both axis records, the title, the
 * normalisation and the sort flag into module-level copies bound to the items, and shows the
 * window. The items edit only those copies. HandleDone_8 looks the graph up again by its number,
 * writes the copies back, marks the analysis modified when any byte differs, then rescales,
 * expands and redraws. Cancel and the close box only hide the window.
 */
#include "anedit/OnlineScale.h"

#include "analysis/OnlineBase.h"
#include "analysis/OnlineGraphSettings.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/ParametricPlot.h"
#include "anedit/OnlineWindow.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

DialogRecord Dialog_OnlineScale;

namespace {

enum : int32_t {
  kDone = 1, kCancel = 2, kHeader = 3, kHeaderH = 4, kXMScAx = 5, kYMScAx = 6, kXUnit = 7, kYUnit = 8, kUnitH = 9,
  kXNice = 10, kYNice = 11, kNiceH = 12, kXLabel = 13, kYLabel = 14, kLabelH = 15, kNormalize = 16,
  kNormalizeH = 17, kSort = 18, kSortH = 19, kXCentered = 20, kYCentered = 21, kCenteredH = 22,
  kXIncludeZero = 23, kYIncludeZero = 24, kIncludeZeroH = 25, kXZLine = 26, kYZLine = 27, kZLineH = 28,
  kXLevel = 29, kYLevel = 30, kLevelH = 31, kXScType = 32, kYScType = 33, kScTypeH = 34, kXTicNr = 35,
  kYTicNr = 36, kTicH = 39, kXGrid = 40, kXGridFac = 41, kYGrid = 42, kYGridFac = 43, kGridH = 44, kItems = 45
};

DialogRecord& D = Dialog_OnlineScale;
// One slot more than kItems, so items are indexed directly by their numbers 1..kItems.
DialogItemPtr ItemVector_2[kItems + 1];

// The items' own values: one axis each for X and Y, the graph's three.
struct AxisValues {
  bool showUnit;
  bool zeroLine;
  uint8_t position;
  uint8_t transform;
  int16_t ticCount;
  bool grid;
  double gridFactor;
  bool includeZero;
  bool niceValues;
  bool centered;
  bool labels;
};
// Index 0 is the X axis and index 1 the Y axis, both in the item bindings of FillProcs_13 and in
// the writes of HandleDone_8.
AxisValues axes[2];
// 32 characters, the limit FillProcs_13 gives the Header edit field, plus a terminating zero.
char header[33];
// The entry chosen in the Normalize list: 0 is "None". Any other value hides the Y unit box and
// forces the Y axis's omitUnit on Done.
uint8_t normalize = 0;
bool sortPoints = false;

// -1 until the dialog is opened; InitModule_OnlineScale resets it.
int32_t graphIndex = -1;

// Resolves graphIndex in whatever method is current at the time of the call. Returns null when
// there is no method or the number is out of range, so callers must check the result.
AnalysisGraphRecord* TheGraph_4() {
  AnalysisMethodRecord* m = OnlineMethod_OnlineBase;
  if (m == nullptr || graphIndex < 0 || graphIndex >= Graphs_OnlineBase) return nullptr;
  return &m->graphs[graphIndex];
}

// Most rows are 14 pixels high; the header, normalise and button rows pass their own height.
void Field(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t bottom, int32_t width,
           int32_t height = 14) {
  FillTextField_ModDialogUt(D, item, kind, StrRef::FromC(name), false, StrRef::FromC(text), x, bottom, width, height);
}

// One row: its caption, the X item and the Y item.
void Row(int32_t bottom, int32_t caption, const char* captionName, const char* text, ItemKind kind, int32_t xItem,
         const char* xName, int32_t yItem, const char* yName, int32_t width) {
  Field(caption, ItemKind::Text, captionName, text, 6, bottom, 85);
  const bool box = kind == ItemKind::CheckBox;
  Field(xItem, kind, xName, "", box ? 97 : 114, bottom, box ? 14 : width);
  Field(yItem, kind, yName, "", box ? 188 : 205, bottom, box ? 14 : width);
}

// Rows are placed by their bottom edge, 16 pixels apart from 33 to 177, under the column headings
// at 17.
void FillDialog_11() {
  using K = ItemKind;
  Field(kXMScAx, K::Text, "XMScAx", "X-axis", 97, 17, 85);
  Field(kYMScAx, K::Text, "YMScAx", "Y-axis", 188, 17, 85);
  Row(33, kUnitH, "UnitH", "Unit", K::CheckBox, kXUnit, "XUnit", kYUnit, "YUnit", 14);
  Row(49, kZLineH, "ZLineH", "Zero-line", K::CheckBox, kXZLine, "XZLine", kYZLine, "YZLine", 14);
  Row(65, kLevelH, "LevelH", "Position", K::List, kXLevel, "XLevel", kYLevel, "YLevel", 68);
  Row(81, kScTypeH, "ScTypeH", "Mode", K::List, kXScType, "XScType", kYScType, "YScType", 68);
  Row(97, kTicH, "TicH", "Tics", K::Drag, kXTicNr, "XTicNr", kYTicNr, "YTicNr", 21);
  Field(kGridH, K::Text, "GridH", "Grid, Factor", 6, 113, 85);
  Field(kXGrid, K::CheckBox, "XGrid", "", 97, 113, 14);
  Field(kXGridFac, K::Drag, "XGridFac", "", 114, 113, 68);
  Field(kYGrid, K::CheckBox, "YGrid", "", 188, 113, 14);
  Field(kYGridFac, K::Drag, "YGridFac", "", 205, 113, 68);
  Row(129, kIncludeZeroH, "IncludeZeroH", "Include Zero", K::CheckBox, kXIncludeZero, "XIncludeZero", kYIncludeZero,
      "YIncludeZero", 14);
  Row(145, kNiceH, "NiceH", "Nice Values", K::CheckBox, kXNice, "XNice", kYNice, "YNice", 14);
  Row(161, kCenteredH, "CenteredH", "Centered", K::CheckBox, kXCentered, "XCentered", kYCentered, "YCentered", 14);
  Row(177, kLabelH, "LabelH", "Labels", K::CheckBox, kXLabel, "XLabel", kYLabel, "YLabel", 14);
  Field(kHeaderH, K::Text, "HeaderH", "Header", 6, 195, 85, 16);
  Field(kHeader, K::EditText, "Header", "", 97, 195, 176, 16);
  Field(kNormalizeH, K::Text, "NormalizeH", "Normalize", 6, 213, 85, 16);
  Field(kNormalize, K::List, "Normalize", "", 97, 213, 176, 16);
  Field(kSortH, K::Text, "SortH", "Sort", 6, 228, 85);
  Field(kSort, K::CheckBox, "Sort", "", 97, 228, 14);
  Field(kCancel, K::Button, "Cancel", "Cancel", 35, 264, 80, 18);
  Field(kDone, K::Button, "Done", "Done", 165, 264, 80, 18);
  for (int32_t item : {kXMScAx, kYMScAx, kXTicNr, kYTicNr, kXGridFac, kYGridFac}) D.Items[item]->Justify = 1;
  SetColors_DialogUt(&D, nullptr);
}

// Entries are appended in the order given. The selected entry's index, counting from 0 as
// normalize's "None" shows, is the stored byte, so the order of each list must not change.
void List(int32_t item, std::initializer_list<const char*> entries) {
  CreateMenuList_ModDialogUt(D, item, "");
  for (const char* e : entries) AddListItem_ModDialogUt(D, item, StrRef::FromC(e));
}

void CreateLists_12() {
  // The X axis's position is a Y level and the Y axis's position is an X level, hence the crossed
  // entry names.
  List(kXLevel, {"Y-min", "Y-zero", "Y-max"});
  List(kYLevel, {"X-min", "X-zero", "X-max"});
  for (int32_t item : {kXScType, kYScType}) List(item, {"linear", "log", "inverse", "sqrt", "square"});
  List(kNormalize, {"None", "y' = y / max", "y' = ( y - min ) / ( max - min )"});
}

// Visibility and enabling always change together here; nothing is redrawn.
void ShowItem(int32_t item, bool show) {
  DialogItem& it = *D.Items[item];
  it.Visible = show;
  it.Enabled = show;
}

// The unit of a normalised Y axis means nothing, so its box goes.
void ShowYUnit() {
  const bool show = normalize == 0;
  if (show) {
    ShowItem(kYUnit, true);
    // A window that is not shown is drawn in full when it next appears.
    if (D.Visible) UpdateItem_ModDialog(&D, kYUnit);
  } else {
    ShowItem(kYUnit, false);
    // Drawn again on a cleared window: the box's place is blank.
    if (D.Visible) DoUpdate_66(&D, true);
  }
}

// While the popup is still being tracked the choice is not final, so the Y unit box is left as it
// is.
void HandleNormalize_6() {
  if (GetSelectionMode_ModDialog() == kSelectionChoosing) return;
  ShowYUnit();
}

// The edited copies are simply dropped; the next opening reads the graph afresh.
void HandleCancel_7() {
  D.Done = true;
  D.Cancelled = true;
  Hide_ModDialog(&D);
}

// Copies every edited field except showUnit, which the caller writes inverted as omitUnit. The
// axis's mode, min and max are left untouched, and axisOption is reset to 0 on every Done.
void WriteAxis(const AxisValues& v, AxisScalingRecord& axis) {
  axis.gridFactor = v.gridFactor;
  axis.ticCount = v.ticCount;
  axis.position = v.position;
  axis.transform = v.transform;
  axis.zeroLine = v.zeroLine;
  axis.grid = v.grid;
  axis.includeZero = v.includeZero;
  axis.niceValues = v.niceValues;
  axis.centered = v.centered;
  axis.labels = v.labels;
  axis.axisOption = 0;
}

void HandleDone_8() {
  D.Done = true;
  D.Cancelled = false;
  AnalysisGraphRecord* g = TheGraph_4();
  // A read-only analysis keeps its graph: normalisation, sort and tic style
  // would otherwise change it behind the read-only flag.
  if (g != nullptr && !State_StimBase.onlineReadOnly) {
    // The snapshot lets the byte comparison below decide whether anything changed. A Done that
    // changes nothing leaves onlineModified as it was.
    const AnalysisGraphRecord before = *g;
    WriteAxis(axes[0], g->xScaling);
    WriteAxis(axes[1], g->yScaling);
    g->xScaling.omitUnit = !axes[0].showUnit;
    g->yScaling.omitUnit = !axes[1].showUnit || normalize > 0;
    g->normalize = normalize;
    g->sort = sortPoints;
    // The title is cleared first, so a shorter header leaves no trailing characters of the old
    // title.
    std::memset(g->title, 0, sizeof g->title);
    std::memcpy(g->title, header, std::min(std::strlen(header), sizeof g->title));
    if (std::memcmp(&before, g, sizeof before) != 0) State_StimBase.onlineModified = true;
    // The method is marked as not expanded, so Expand_OnlineProcs below builds it again with the
    // new scaling.
    OnlineMethod_OnlineBase->expanded = false;
    SyncSharedX_OnlineProcs();
    SetGraphScale_OnlineGraphs(graphIndex);
    Expand_OnlineProcs();
    RedrawActiveGraph_OnlineProcs();
  }
  Hide_ModDialog(&D);
}

// The ranges rely on each X item being numbered just before its Y twin. kXGrid..kYGridFac covers
// both check boxes and both factor fields (40 to 43).
bool IsAxisItem(int32_t item) {
  return item == kHeader || (item >= kXUnit && item <= kYUnit) || (item >= kXNice && item <= kYNice) ||
         (item >= kXLabel && item <= kYLabel) || (item >= kXCentered && item <= kYCentered) ||
         (item >= kXIncludeZero && item <= kYIncludeZero) || (item >= kXZLine && item <= kYZLine) ||
         (item >= kXLevel && item <= kYLevel) || (item >= kXScType && item <= kYScType) ||
         (item >= kXTicNr && item <= kYTicNr) || (item >= kXGrid && item <= kYGridFac);
}

// TRUE refuses the item. Normalisation and sort change the graph as much as
// the axis items do, so they are refused on a read-only analysis too.
bool CheckModification_5(int32_t item) {
  // Numbers outside the item table are refused before any item is looked at.
  if (item < 1 || item > kItems) return true;
  const DialogItem& it = *D.Items[item];
  if (!it.Executable || !it.Visible || !it.Enabled) return true;
  // Done, Cancel and the captions change nothing, so they pass even on a read-only analysis.
  if (!IsAxisItem(item) && item != kNormalize && item != kSort) return false;
  // When RefusesReadOnly_OnlineWindow accepts an edit it also sets onlineModified. The first
  // accepted edit therefore marks the analysis modified, even if Done later finds no difference.
  return RefusesReadOnly_OnlineWindow();
}

// The close box behaves as Cancel, so the graph keeps its values.
bool CloseProc_9(int32_t) {
  HandleCancel_7();
  return true;
}

bool BroadcastCall_10(int32_t message) { return Broadcast_OnlineWindow(D, message); }

// The procedure of items whose value is only stored; their effect waits for Done.
void Nothing() {}

// The item reads and writes *value directly; the value type is set after the field is filled.
void Bind(int32_t item, void* value, ItemValueType type) {
  FillProcField_ModDialogUt(D, item, value, Nothing, nullptr);
  D.Items[item]->ValueType = type;
}

void FillProcs_13() {
  using VT = ItemValueType;
  FillProcField_ModDialogUt(D, kDone, nullptr, HandleDone_8, nullptr);
  FillProcField_ModDialogUt(D, kCancel, nullptr, HandleCancel_7, nullptr);
  for (int32_t a = 0; a < 2; ++a) {
    AxisValues& v = axes[a];
    const bool x = a == 0;
    Bind(x ? kXUnit : kYUnit, &v.showUnit, VT::Boolean);
    Bind(x ? kXZLine : kYZLine, &v.zeroLine, VT::Boolean);
    Bind(x ? kXLevel : kYLevel, &v.position, VT::Byte);
    Bind(x ? kXScType : kYScType, &v.transform, VT::Byte);
    Bind(x ? kXTicNr : kYTicNr, &v.ticCount, VT::Int16);
    FillDragField_ModDialogUt(D, x ? kXTicNr : kYTicNr, "", 0, VT::Int16, 3, 0, 1, 2, 100, 1, false, 0);
    Bind(x ? kXGrid : kYGrid, &v.grid, VT::Boolean);
    Bind(x ? kXGridFac : kYGridFac, &v.gridFactor, VT::Double);
    FillDragField_ModDialogUt(D, x ? kXGridFac : kYGridFac, "", 3, VT::Double, 9, 6, 0, 0.01, 100, 1, false, 0);
    Bind(x ? kXIncludeZero : kYIncludeZero, &v.includeZero, VT::Boolean);
    Bind(x ? kXNice : kYNice, &v.niceValues, VT::Boolean);
    Bind(x ? kXCentered : kYCentered, &v.centered, VT::Boolean);
    Bind(x ? kXLabel : kYLabel, &v.labels, VT::Boolean);
  }
  FillProcField_ModDialogUt(D, kNormalize, &normalize, HandleNormalize_6, nullptr);
  D.Items[kNormalize]->ValueType = VT::Byte;
  Bind(kSort, &sortPoints, VT::Boolean);
  // The header has no value type of its own: the edit field below writes straight into header, at
  // most 32 characters.
  FillProcField_ModDialogUt(D, kHeader, nullptr, Nothing, nullptr);
  FillEdittextField_ModDialogUt(D, kHeader, header, 32);
  // Return (character 13) acts as Done and Escape (character 27) as Cancel.
  SetCommandKey_ModDialogUt(D, kDone, kEvCharacter, 13, 0, false, true);
  SetCommandKey_ModDialogUt(D, kCancel, kEvCharacter, 27, 0, false, true);
  SetProcs_ModDialog(D, CheckModification_5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, CloseProc_9,
                     BroadcastCall_10, nullptr);
}

// The inverse of WriteAxis; omitUnit is turned back into showUnit.
void ReadAxis(const AxisScalingRecord& axis, AxisValues& v) {
  v.showUnit = !axis.omitUnit;
  v.zeroLine = axis.zeroLine;
  v.position = axis.position;
  v.transform = axis.transform;
  v.ticCount = axis.ticCount;
  v.grid = axis.grid;
  v.gridFactor = axis.gridFactor;
  v.includeZero = axis.includeZero;
  v.niceValues = axis.niceValues;
  v.centered = axis.centered;
  v.labels = axis.labels;
}

// A fixed axis has no nice values, an automatic one is not centred: the
// flag that does not apply is shown cleared and written so by "Done" only,
// so "Cancel" leaves the graph untouched.
void ApplyScalingMode(const AxisScalingRecord& axis, AxisValues& v, int32_t nice, int32_t centered,
                      int32_t includeZero) {
  const bool fixed = axis.mode == static_cast<uint8_t>(AxisScalingMode::Fixed);
  if (fixed)
    v.niceValues = false;
  else
    v.centered = false;
  // Include Zero is offered only on automatic axes, together with Nice Values.
  ShowItem(nice, !fixed);
  ShowItem(centered, fixed);
  ShowItem(includeZero, !fixed);
}

}  // namespace

// Called once at start-up, before the window can exist.
void InitModule_OnlineScale() {
  ClearRecord_ModDialogUt(D);
  graphIndex = -1;
}

bool InitDialog_OnlineScale() {
  // The window is created only once; later calls just report success.
  if (D.Open) return true;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_2, false, false, "Scale Properties", "OnlineScale",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems, 60, 60 + 272,
                                    280, 272, 1) ||
      !Initialize_ModDialog(D, 0, FillDialog_11, CreateLists_12, true, true, false, false, true, "OnlineScale")) {
    OK_Alert("OnlineScale: setup failed");
    return false;
  }
  // Procedures are bound only after the items exist, since Bind writes into D.Items.
  FillProcs_13();
  StoreAndAlert_ModDialog(D, "OnlineScale");
  return true;
}

void Shutdown_OnlineScale() { Shutdown_ModDialog(D); }

bool SetScaleProperties_OnlineScale() {
  // Set before the window is created, so the graph number is known in every path.
  graphIndex = ActiveGraphIndex_OnlineBase;
  if (!InitDialog_OnlineScale()) return false;
  const AnalysisGraphRecord* g = TheGraph_4();
  // With no current graph the window may have been created but is not shown.
  if (g == nullptr) return false;
  ReadAxis(g->xScaling, axes[0]);
  ReadAxis(g->yScaling, axes[1]);
  ApplyScalingMode(g->xScaling, axes[0], kXNice, kXCentered, kXIncludeZero);
  ApplyScalingMode(g->yScaling, axes[1], kYNice, kYCentered, kYIncludeZero);
  // A caption stays enabled while at least one of its two boxes is shown. Example: with X fixed
  // and Y automatic, Nice Values shows only the Y box and Centered only the X box, so both
  // captions stay enabled.
  D.Items[kNiceH]->Enabled = D.Items[kXNice]->Visible || D.Items[kYNice]->Visible;
  D.Items[kCenteredH]->Enabled = D.Items[kXCentered]->Visible || D.Items[kYCentered]->Visible;
  D.Items[kIncludeZeroH]->Enabled = D.Items[kXIncludeZero]->Visible || D.Items[kYIncludeZero]->Visible;
  // On a parametric plot both scale-type lists stay visible but cannot be changed.
  const bool parametric = IsParametric_ParametricPlot(*g);
  D.Items[kXScType]->Enabled = !parametric;
  D.Items[kYScType]->Enabled = !parametric;
  normalize = g->normalize;
  sortPoints = g->sort;
  std::memset(header, 0, sizeof header);
  std::memcpy(header, g->title, sizeof g->title);
  // Called after normalize is loaded, so the Y unit box matches the graph being shown.
  ShowYUnit();
  BringToFront_ModDialog(&D);
  Update_ModDialog(&D);
  return true;
}
