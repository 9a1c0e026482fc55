/*
 * The "Function Type" chooser: one radio button per function kind, laid out in columns by
 * Layout_OnlineFunction according to the program kind and the SECM setting.
 * SetFunctionKind_OnlineFunction keeps a copy of the current function in OldFunction_4, along with
 * the root, method and function pointers it was opened for. Each click sets the current function's
 * kind, and ActivateSelection_8 either brings back the saved record, when the kind returns to the
 * saved one, or fills defaults. "Done" keeps the result; "Cancel" and the close box restore the
 * saved record and delete a function that was new. Before writing, Done, Cancel and each click
 * check StillTheFunction, so a different function becoming current ends the chooser without a
 * change.
 */
#include "anedit/OnlineFunction.h"

#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "anedit/OnlineWindow.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogUt.h"
#include "editor/ANSIBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/RunState.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

DialogRecord Dialog_OnlineFunction;

namespace {

DialogRecord& D = Dialog_OnlineFunction;
DialogItemPtr ItemVector_2[kItems_OnlineFunction + 1];

// The dialog height; the Cancel and Done buttons sit with their bottoms 9 above it.
constexpr int32_t kHeight = 492;
constexpr int32_t kLeft = 24;
constexpr int32_t kTop = 64;
constexpr int32_t kColumnWidth = 118;
constexpr int32_t kItemWidth = 112;
constexpr int32_t kRowHeight = 16;
constexpr int32_t kFirstBottom = 17;
constexpr uint8_t kBold = 1;

// A copy of the function taken when the chooser opens, used both to restore on Cancel and to bring
// settings back when the original kind is chosen again.
AnalysisFunctionRecord OldFunction_4{};
bool IsNewFunction_5 = false;
// The function the chooser was opened for, by the globals that named it
// then. Only compared, never followed: the chooser writes into the current
// function, and only while it is still this one.
const AnalysisRootRecord* openRoot = nullptr;
const AnalysisMethodRecord* openMethod = nullptr;
const AnalysisFunctionRecord* openFunction = nullptr;

// One byte per item number, 1 only for the button of the current function's kind, and bound to
// that button by FillProcs_16.
uint8_t kindValues[kItems_OnlineFunction + 1];
bool doneValue = false;
bool cancelValue = false;

// --- layout ---------------------------------------------------------------------

struct Button {
  const char* name;
  const char* caption;  // nullptr: the name
  int32_t kind;
};

// Program kinds 0 and 1 get the amplifier-related buttons and an extra column.
bool Amplifiers(uint8_t programKind) { return programKind <= 1; }

// Places items in one column top to bottom. Headings and buttons each take a row, and Gap leaves
// one row empty.
class Column {
 public:
  Column(std::vector<ChooserItem_OnlineFunction>& out, int32_t column) : out_(out), column_(column) {}
  void Heading(int32_t item, const char* name, const char* caption) { Add(item, name, caption); }
  void Add(const Button& b) {
    Add(b.kind + kFirstKind_OnlineFunction, b.name, b.caption != nullptr ? b.caption : b.name);
  }
  void Add(std::initializer_list<Button> buttons) {
    for (const Button& b : buttons) Add(b);
  }
  void Gap() { ++row_; }

 private:
  // Headings pass their own item number (119 and up); buttons pass the number derived from their
  // kind.
  void Add(int32_t item, const char* name, const char* caption) {
    out_.push_back(ChooserItem_OnlineFunction{item, name, caption, column_, row_++});
  }
  std::vector<ChooserItem_OnlineFunction>& out_;
  int32_t column_;
  int32_t row_ = 0;
};

void TraceParameters(Column& c, uint8_t programKind) {
  c.Heading(124, "TraceParam", "Trace Param.");
  c.Add({"TraceCount", "Trace Count", 83});
  if (Amplifiers(programKind))
    c.Add({{"CSlow", "C-slow", 17}, {"RSeries", "R-series", 18}, {"RsValue", "Rs-value", 57},
           {"LeakComp", "Leak Comp.", 58}, {"MConductance", "M-conductance", 59}, {"CellPot", "Cell Potential", 55},
           {"SealRes", "Seal Resistance", 56}});
  // Program kind 2 reuses kinds 55, 56, 63 and 72 under its own captions. They appear only there
  // because the amplifier list that also holds 55 and 56 is left out for kind 2.
  if (programKind == 2) {
    c.Add({{"OCP", nullptr, 55}, {"ElectrArea", "Electrode Area", 56}});
    c.Add({{"Solution", nullptr, 63}, {"SolValue", "Solution Value", 72}});
  } else {
    c.Add({{"IntSolution", "Int. Solution", 62}, {"IntSolVal", "Int. Sol. Value", 71},
           {"ExtSolution", "Ext. Solution", 63}, {"ExtSolVal", "Ext. Sol. Value", 72}});
  }
  c.Add({"ZeroOffset", "Zero Offset", 106});
  c.Gap();
  c.Heading(125, "SweepParams", "Sweep Param.");
  c.Add({"Temperature", nullptr, 60});
  if (Amplifiers(programKind)) c.Add({"PipPressure", "Pip. Pressure", 61});
  c.Add({{"DigitalIn", "Digital-In", 64}, {"User_Param1", nullptr, 19}, {"User_Param2", nullptr, 20},
         {"User_Param3", nullptr, 108}, {"User_Param4", nullptr, 109}, {"User_Param5", nullptr, 110},
         {"User_Param6", nullptr, 111}, {"User_Param7", nullptr, 112}, {"User_Param8", nullptr, 113},
         {"User_Param9", nullptr, 114}, {"User_Param10", nullptr, 115}});
}

// The kinds of the ten user-parameter buttons, in the configuration's order.
constexpr int32_t kUserParamKinds[kUserParams_Setup] = {19, 20, 108, 109, 110, 111, 112, 113, 114, 115};

// Items at or above kFirstHeading_OnlineFunction are bold text headings inset by 4; the others are
// radio buttons. For example, column 2, row 3 gives left 4 + 118 × 2 = 240 and bottom 17 + 16 × 3
// = 65.
void Item(const ChooserItem_OnlineFunction& c) {
  const bool heading = c.item >= kFirstHeading_OnlineFunction;
  FillTextField_ModDialogUt(D, c.item, heading ? ItemKind::Text : ItemKind::RadioButton, StrRef::FromC(c.name), false,
                            StrRef::FromC(c.caption), 4 + kColumnWidth * c.column,
                            kFirstBottom + kRowHeight * c.row, kItemWidth, 14);
  if (heading) {
    D.Items[c.item]->Style = kBold;
    D.Items[c.item]->TextLeft = 4;
  }
}

// The layout is computed again from the current program kind and SECM setting each time the items
// are filled. The dialog width follows the same program kind, so the buttons align with the right
// edge.
void FillDialog_15() {
  const int32_t width = GetDialogWidth_14(ProgramKind_StimBase);
  for (const ChooserItem_OnlineFunction& c : Layout_OnlineFunction(ProgramKind_StimBase, Settings_Setup.SECM))
    Item(c);
  FillTextField_ModDialogUt(D, kCancel_OnlineFunction, ItemKind::Button, "CancelSc", false, "Cancel", width - 242,
                            kHeight - 9, 108, 18);
  FillTextField_ModDialogUt(D, kDone_OnlineFunction, ItemKind::Button, "DoneSc", false, "Done", width - 124,
                            kHeight - 9, 108, 18);
  SetColors_DialogUt(&D, nullptr);
}

void CreateMenuLists_17() {}

// --- the function ---------------------------------------------------------------

bool Exists(int32_t item) {
  return D.Open && item >= 1 && item <= D.ItemCount && D.Items[item]->Kind != ItemKind::NotKnown;
}

// All three pointers must match what the chooser was opened on; after Finish they are all null, so
// this is FALSE until the next opening.
bool StillTheFunction() {
  return OnlineFunction_OnlineBase != nullptr && OnlineFunction_OnlineBase == openFunction &&
         OnlineMethod_OnlineBase == openMethod && OnlineRoot_OnlineBase == openRoot;
}

// Clears the recorded pointers, so late clicks or a second Done find the chooser no longer owns
// any function.
void Finish(bool cancelled) {
  D.Done = true;
  D.Cancelled = cancelled;
  Hide_ModDialog(&D);
  openRoot = nullptr;
  openMethod = nullptr;
  openFunction = nullptr;
  Refresh_OnlineWindow();
}

// Another function became current while the chooser was open (a macro, the
// engine choosing the method of a beginning series): the saved record is
// not that function's, so nothing is written and the chooser closes.
void EndForeign() {
  WriteAlertLine_TermIO("Function Type: the function is no longer the current one, nothing was changed.");
  Finish(true);
}

// Only buttons that change state are redrawn: the newly selected one and any that were on before.
// For example, moving from kind 7 to kind 8 redraws two items. Buttons not placed in this layout
// are updated in kindValues but never drawn.
void UpdateDialog_6() {
  const AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  const int32_t selected = f != nullptr ? f->kind + kFirstKind_OnlineFunction : 0;
  const bool drawn = D.Open && D.Visible;
  for (int32_t item = kFirstKind_OnlineFunction; item <= kLastKind_OnlineFunction; ++item) {
    const uint8_t value = item == selected ? 1 : 0;
    const bool redraw = value != 0 || kindValues[item] != 0;
    kindValues[item] = value;
    if (drawn && redraw && Exists(item)) UpdateItem_ModDialog(&D, item);
  }
  if (drawn) Update_ModDialog(&D);
}

// Choosing the saved kind again restores the whole saved record; another kind gets that kind's
// defaults. For example, a Mean function switched to Slope gets Slope defaults, and switching back
// to Mean brings back its original settings.
void ActivateSelection_8(bool accepted) {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return;
  if (f->kind == OldFunction_4.kind)
    *f = OldFunction_4;
  else
    FillDefaultFunction_OnlineProcs(f, f->kind);
  if (OnlineMethod_OnlineBase != nullptr) OnlineMethod_OnlineBase->expanded = false;
  ReturnFromFunctionKind_OnlineProcs(accepted);
  Refresh_OnlineWindow();
  Expand_OnlineProcs();
}

// Ignores items outside the kind range and a function that is no longer current;
// CheckModification_5 has already closed the chooser in that case.
void UpdateFunctionKind_7() {
  const int32_t item = GetActiveItem_ModDialog(&D);
  if (item < kFirstKind_OnlineFunction || item > kLastKind_OnlineFunction || !StillTheFunction()) return;
  OnlineFunction_OnlineBase->kind = uint8_t(item - kFirstKind_OnlineFunction);
  ActivateSelection_8(false);
  UpdateDialog_6();
}

void HandleDone_9() {
  if (!StillTheFunction()) {
    EndForeign();
    return;
  }
  ActivateSelection_8(true);
  Finish(false);
}

// The saved record is restored before ActivateSelection_8 runs, so the kinds match and the saved
// record is applied again. A function created for this chooser is then deleted.
void HandleCancel_10() {
  if (!StillTheFunction()) {
    EndForeign();
    return;
  }
  *OnlineFunction_OnlineBase = OldFunction_4;
  ActivateSelection_8(true);
  if (IsNewFunction_5) DoDeleteFunction_OnlineProcs();
  Finish(true);
}

// TRUE refuses the item.
bool CheckModification_5(int32_t item) {
  if (!Exists(item)) return true;
  const DialogItem& it = *D.Items[item];
  if (!it.Executable || !it.Visible || !it.Enabled) return true;
  if (item < kFirstKind_OnlineFunction || item > kLastKind_OnlineFunction) return false;
  if (!StillTheFunction()) {
    EndForeign();
    return true;
  }
  return RefusesReadOnly_OnlineWindow();
}

// The close box acts as Cancel, including deleting a new function.
bool CloseProc_11(int32_t) {
  HandleCancel_10();
  return true;
}

bool BroadcastCall_12(int32_t message) { return Broadcast_OnlineWindow(D, message); }

void FillProcs_16() {
  FillProcField_ModDialogUt(D, kDone_OnlineFunction, &doneValue, HandleDone_9, nullptr);
  D.Items[kDone_OnlineFunction]->ValueType = ItemValueType::Boolean;
  FillProcField_ModDialogUt(D, kCancel_OnlineFunction, &cancelValue, HandleCancel_10, nullptr);
  D.Items[kCancel_OnlineFunction]->ValueType = ItemValueType::Boolean;
  // Only kind buttons present in this layout are bound to their byte in kindValues.
  for (int32_t item = kFirstKind_OnlineFunction; item <= kLastKind_OnlineFunction; ++item) {
    if (!Exists(item)) continue;
    FillProcField_ModDialogUt(D, item, &kindValues[item], UpdateFunctionKind_7, nullptr);
    D.Items[item]->ValueType = ItemValueType::Byte;
  }
  // Return (13) triggers "Done" and Escape (27) triggers "Cancel".
  SetCommandKey_ModDialogUt(D, kDone_OnlineFunction, kEvCharacter, 13, 0, false, true);
  SetCommandKey_ModDialogUt(D, kCancel_OnlineFunction, kEvCharacter, 27, 0, false, true);
}

// The user parameters' names as the configuration gives them, each up to
// 32 characters.
void UserParameterCaptions() {
  for (int32_t p = 0; p < kUserParams_Setup; ++p) {
    const int32_t item = kUserParamKinds[p] + kFirstKind_OnlineFunction;
    if (!Exists(item)) continue;
    // The caption is cut to kNameLength_ModDialog - 1 characters of the item's text buffer.
    Assign_Strings(StrVar(D.Items[item]->Text, kNameLength_ModDialog - 1), StrRef(Settings_Setup.UserParam[p].name));
  }
}

}  // namespace

// Columns 0 to 6 with amplifiers. Without them, the trace and sweep parameters follow a gap in the
// LockIn column, and the Math, Trace and last columns each move one column left, giving the six
// columns that GetDialogWidth_14 allows for.
std::vector<ChooserItem_OnlineFunction> Layout_OnlineFunction(uint8_t programKind, bool secm) {
  std::vector<ChooserItem_OnlineFunction> out;
  const bool amplifiers = Amplifiers(programKind);
  Column timing(out, 0);
  timing.Heading(119, "Timing", "Timing");
  timing.Add({{"SwpCount", "Sweep Count", 0}, {"AnalysisIndex", "Analysis Index", 52}, {"Time", nullptr, 1},
              {"Timer", "Timer Time", 2}, {"SeriesTime", "Series Time", 24}, {"RealTime", "Real Time", 3}});
  timing.Gap();
  timing.Heading(120, "XSegment", "Stim. Properties");
  timing.Add({{"Amplitude", nullptr, 4}, {"Duration", nullptr, 5}, {"SegTimeRel", "Rel. Seg. Time", 54},
              {"SegTimeAbs", "Abs. Seg. Time", 26}, {"ScanRate", "Scan Rate", 6}});

  Column measure(out, 1);
  measure.Heading(121, "YAnalysis", "Measurements");
  measure.Add({{"Extremum", nullptr, 7},
               {"Maximum", nullptr, 8},
               {"Minimum", nullptr, 9},
               {"ExtrAmpl", "Extr. Amplitude", 53},
               {"MinAmpl", "Min. Amplitude", 103},
               {"MaxAmpl", "Max. Amplitude", 104},
               {"TimeToExtr", "Time to Extremum", 14},
               {"TimeToMax", "Time to Maximum", 76},
               {"TimeToMin", "Time to Minimum", 75},
               {"TimeToThresh", "Time to Threshold", 77},
               {"ThresholdAmpl", "Threshold Ampl.", 79},
               {"ThreshCount", "Thres. Crossings", 99},
               {"Mean", nullptr, 10},
               {"Variance", nullptr, 12},
               {"Integral", nullptr, 11},
               {"Anodic", "Anodic Q", 15},
               {"Cathodic", "Cathodic Q", 16},
               {"Reversal", amplifiers ? "Reversal" : "Zero Crossing", 66},
               {"Slope", nullptr, 13},
               {"Intercept", nullptr, 102},
               {"Tau", nullptr, 105},
               {"YatX", "Y(x): y at pos = x", 98}});

  Column lockIn(out, 2);
  lockIn.Heading(122, "LockIn", "LockIn");
  // The LockIn_CM, LockIn_GM and LockIn_GS buttons and the whole AP Analysis block appear only
  // with amplifiers.
  if (amplifiers) lockIn.Add({{"LockIn_CM", nullptr, 21}, {"LockIn_GM", nullptr, 22}, {"LockIn_GS", nullptr, 23}});
  lockIn.Add({{"LockIn_Phase", nullptr, 67}, {"LockIn_Freq", nullptr, 68}, {"LockIn_Ampl", nullptr, 107}});
  if (amplifiers) {
    lockIn.Heading(123, "APAnalysis", "AP Analysis");
    lockIn.Add({{"APBaseline", "Baseline", 84},
                {"APMaximumAmpl", "AP Amplitude", 85},
                {"APMaximumTime", "Time to AP Ampl", 86},
                {"APMinimumAmpl", "Repol Ampl", 87},
                {"APMinimumTime", "Time to Repol Ampl", 88},
                {"APRiseTime1Dur", "Rise Time", 89},
                {"APRiseTime1Slope", "Up Slope", 90},
                {"APRiseTime1Time", "Rise Time Delay", 91},
                {"APRiseTime2Dur", "Decay Time", 92},
                {"APRiseTime2Slope", "Down Slope", 93},
                {"APRiseTime2Time", "Decay Time Delay", 94},
                {"APTau", "Decay Tau", 95}});
    Column parameters(out, 3);
    TraceParameters(parameters, programKind);
  } else {
    lockIn.Gap();
    TraceParameters(lockIn, programKind);
  }

  const int32_t shift = amplifiers ? 0 : -1;
  Column math(out, 4 + shift);
  math.Heading(127, "Math", "Math");
  math.Add({{"Equation", nullptr, 27},
            {"Const", "Constant", 28},
            {"Plus", "a + b", 29},
            {"Minus", "a - b", 30},
            {"Mult", "a * b", 31},
            {"Div", "a / b", 32},
            {"BitIn", "a in b", 65},
            {"Abs", "abs", 33},
            {"Log", "log", 34},
            {"Sqr", "sqrt", 35},
            {"Atan", "arctan", 73},
            {"Inv", "1/a", 36},
            {"InvLog", "1/log", 37},
            {"InvSqr", "1/sqrt", 38},
            {"InvAtan", "1/arctan", 74}});

  Column trace(out, 5 + shift);
  trace.Heading(128, "TraceH", "Trace");
  trace.Add({{"Trace", nullptr, 39},
             {"TraceEq", "Equation", 78},
             {"Q", "Q = Integral", 40},
             {"InvTrace", "1 / ( trace )", 41},
             {"InvQ", "1 / ( Q )", 42},
             {"LnTrace", "ln ( trace )", 43},
             {"LnQ", "ln ( Q )", 44},
             {"LogTrace", "log ( trace )", 45},
             {"LogQ", "log ( Q )", 46},
             {"Diff", "dt = Differential", 70},
             {"TXaxis", "Trace x-axis (time)", 47},
             {"Stimulus", nullptr, 25}});

  Column last(out, 6 + shift);
  last.Heading(129, "Spectra", "Power Spectra");
  last.Add({{"Frequency", "log( Frequency )", 48}, {"Density", nullptr, 49}});
  last.Gap();
  last.Heading(130, "HistoH", "Histogram");
  last.Add({{"HistoAmpl", "Histogram Ampl", 50}, {"HistoBins", "Histogram Bins", 51}});
  // With SECM on, the last column gets a further heading and seven position and matrix buttons.
  if (secm) {
    last.Gap();
    last.Heading(131, "SECMH", "Murovelde");
    last.Add({{"XposMode", "X-position", 80},
              {"YposMode", "Y-position", 81},
              {"ZposMode", "Z-position", 82},
              {"MatrixX", "Matrix-X", 96},
              {"MatrixY", "Matrix-Y", 97},
              {"3DxItem", "3D_X", 100},
              {"3DyItem", "3D_Y", 101}});
  }
  return out;
}

int32_t GetDialogHeight_13() { return kHeight; }

// 118 × 7 + 11 = 837 with amplifiers, and 118 × 6 + 11 = 719 without.
int32_t GetDialogWidth_14(uint8_t programKind) { return kColumnWidth * (Amplifiers(programKind) ? 7 : 6) + 11; }

// Clears the record, the item slots and the button bytes, and forgets any function the chooser was
// opened on.
void InitModule_OnlineFunction() {
  ClearRecord_ModDialogUt(D);
  std::fill(std::begin(ItemVector_2), std::end(ItemVector_2), nullptr);
  std::fill(std::begin(kindValues), std::end(kindValues), uint8_t{0});
  openRoot = nullptr;
  openMethod = nullptr;
  openFunction = nullptr;
  IsNewFunction_5 = false;
}

bool InitDialog_OnlineFunction() {
  if (D.Open) return true;
  const int32_t width = GetDialogWidth_14(ProgramKind_StimBase);
  if (!InitializeRecord_ModDialogUt(D, ItemVector_2, true, true, "Function Type", "OnlineFunction",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems_OnlineFunction,
                                    kLeft, kTop + kHeight, width, kHeight, 1) ||
      !Initialize_ModDialog(D, 0, FillDialog_15, CreateMenuLists_17, true, true, false, false, true,
                            "OnlineFunction")) {
    OK_Alert("OnlineFunctions: setup failed");
    return false;
  }
  // Binding goes after the items exist, because it uses Exists, which checks each item's kind.
  FillProcs_16();
  SetProcs_ModDialog(D, CheckModification_5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     CloseProc_11, BroadcastCall_12, nullptr);
  StoreAndAlert_ModDialog(D, "OnlineFunction");
  return true;
}

void Shutdown_OnlineFunction() {
  Shutdown_ModDialog(D);
  std::fill(std::begin(ItemVector_2), std::end(ItemVector_2), nullptr);
}

// The snapshot and the new-function flag are taken before the window is set up. If setup fails,
// the recorded pointers keep their earlier values and nothing is shown.
void SetFunctionKind_OnlineFunction(bool newFunction) {
  if (OnlineFunction_OnlineBase == nullptr) return;
  OldFunction_4 = *OnlineFunction_OnlineBase;
  IsNewFunction_5 = newFunction;
  if (!InitDialog_OnlineFunction()) return;
  openRoot = OnlineRoot_OnlineBase;
  openMethod = OnlineMethod_OnlineBase;
  openFunction = OnlineFunction_OnlineBase;
  // User parameter captions are read from the configuration again at every opening.
  UserParameterCaptions();
  BringToFront_ModDialog(&D);
  UpdateDialog_6();
}

// The current function is reread from the active function row, and the chooser reopens on it as an
// existing function, so Cancel never deletes it.
void DoChangeActiveFunction_OnlineFunction() {
  OnlineFunction_OnlineBase = GetFunction_OnlineBase(OnlineMethod_OnlineBase, ActiveFunctionIndex_OnlineBase);
  SetFunctionKind_OnlineFunction(false);
  Refresh_OnlineWindow();
}
