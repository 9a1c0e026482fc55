/*
 * Fills new analysis roots, methods and functions with defaults and brings a function's fields in
 * line with its kind. It also counts the visible functions of a method, resets the module's
 * globals, registers and defines the tree layout with its file conversions, builds the labels of
 * functions and checks equations with the parser. Several routines work on
 * OnlineFunction_OnlineBase and OnlineMethod_OnlineBase rather than on an argument. For that
 * reason, FillDefaultFunction_OnlineProcs briefly makes the record being filled current while its
 * equation is checked. Setting defaults ends with CheckFunction_OnlineProcs and then the
 * function's name, so kind-specific rules always override the plain defaults.
 */
#include "analysis/OnlineProcs.h"

#include "analysis/OnlineFile.h"
#include "analysis/OnlineFill.h"
#include "base/TermIO.h"
#include "display/ParserProcs.h"
#include "numerics/Parser.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Zero-fills, then copies at most size-1 bytes, so the field always ends in a NUL.
void SetText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Graph entries take these colours in turn; entry 7 reuses the first.
constexpr RGBColor kEntryColors[7] = {
    {65535, 0, 0}, {0, 0, 65535}, {0, 65535, 0}, {0, 0, 0}, {0, 65535, 65535}, {65535, 0, 65535}, {65535, 65535, 0}};

// For these kinds the right operand defaults to 0 instead of 1.
bool NoXTraceByDefault(int32_t kind) {
  switch (kind) {
    case 11: case 13: case 15: case 16: case 53: case 66: case 79: case 102: case 103: case 104: case 105:
      return true;
    default: return false;
  }
}

}  // namespace

void FillDefaultRoot_OnlineProcs(AnalysisRootRecord* root) {
  if (root == nullptr) return;
  root->version = CurrentVersion_OnlineBase;
  root->windowsValid = false;
  std::memset(root->graphWindow, 0, sizeof root->graphWindow);
}

// Each axis starts at 0 to 1 with linear scaling and automatic scaling after each sweep.
void InitScalingRecord_92(AxisScalingRecord& s) {
  s.min = 0.0;
  s.max = 1.0;
  s.lastFixedMin = 0.0;
  s.lastFixedMax = 1.0;
  s.gridFactor = 1.0;
  s.reserved = 1;
  s.ticCount = 3;
  s.axisOption = 0;
  s.position = 0;
  s.transform = uint8_t(AxisTransform::Linear);
  s.mode = uint8_t(AxisScalingMode::AutoAfterSweep);
  s.zeroLine = false;
  s.grid = true;
  s.omitUnit = false;
  s.niceValues = true;
  s.labels = true;
  s.centered = false;
  s.includeZero = false;
  s.niceTicCount = 5;
}

void FillDefaultMethod_OnlineProcs(AnalysisRootRecord* root, AnalysisMethodRecord* method) {
  if (method == nullptr) return;
  std::memset(method->name, 0, sizeof method->name);
  method->sharedX1 = false;
  method->sharedX2 = false;
  method->expanded = false;
  for (AnalysisGraphRecord& g : method->graphs) {
    std::memset(g.title, 0, sizeof g.title);
    g.active = 0;
    g.overlay = true;
    g.overlaySweeps = true;
    g.sort = false;
    g.wrap = 0;
    g.normalize = 0;
    InitScalingRecord_92(g.xScaling);
    InitScalingRecord_92(g.yScaling);
    for (int32_t e = 0; e < EntriesPerGraph_OnlineBase; ++e) {
      GraphEntryRecord& entry = g.entries[e];
      entry.xFunction = 1;
      entry.yFunction = 1;
      entry.markerSize = 3;
      // Entries past the seventh repeat the colours from the start.
      entry.color = kEntryColors[e % 7];
      entry.marker = uint8_t(GraphMarkerKind::Diamond);
      entry.active = false;
      entry.connect = true;
      entry.traceColor = true;
    }
  }
  // Outside assigned mode the default name carries the root's current number of methods.
  if (Settings_Setup.OnlineControl == int8_t(OnlineControlMode::AutoStimControlAssigned))
    SetText(method->name, sizeof method->name, "unnamed");
  else
    SetText(method->name, sizeof method->name, "Def-" + std::to_string(Entries_Tree(root)));
}

void FillDefaultFunction_OnlineProcs(AnalysisFunctionRecord* f, int32_t kind) {
  if (f == nullptr) return;
  // The kind is stored in one byte.
  f->kind = uint8_t(kind);
  f->mark = 0;
  f->leftBound = 0.0;
  f->rightBound = 1.0;
  f->yTrace = 1;
  f->xSegOffset = 0;
  f->ySegOffset = 0;
  f->toNotebook = true;
  f->cursorSource = 0;
  f->anchorFunction = 0;
  f->baselineMode = 0;
  f->searchDirection = 0;
  f->constant = 0.0;
  f->targetValue = 0;
  f->sourceValue = 0;
  f->leftOperand = 1;
  f->rightOperand = NoXTraceByDefault(kind) ? 0 : 1;
  const bool curve = IsCurveKind_OnlineBase(kind);
  // Curve kinds start without fitting and with cursor mode 1; all other kinds fit and use mode 0.
  f->doFit = !curve;
  f->cursorMode = curve ? 1 : 0;
  // CheckParserText_OnlineProcs reads the current function, so the record being filled is made
  // current for the check and the previous one is restored afterwards. An equation that does not
  // parse is cleared.
  if (kind == 27 || kind == 78) {
    // The equation is checked on the record being filled, whichever is current.
    AnalysisFunctionRecord* current = OnlineFunction_OnlineBase;
    OnlineFunction_OnlineBase = f;
    if (!CheckParserText_OnlineProcs(false)) std::memset(f->equation, 0, sizeof f->equation);
    OnlineFunction_OnlineBase = current;
  }
  std::memset(f->name, 0, sizeof f->name);
  std::memset(f->label, 0, sizeof f->label);
  f->resultTime = 0.0;
  f->rangeFirst = 0;
  f->rangeCount = 0;
  // Kind-specific resets run after the defaults, and the name is built from the final values.
  CheckFunction_OnlineProcs(f);
  FunctionName_OnlineFill(*f);
}

void CheckFunction_OnlineProcs(AnalysisFunctionRecord* f) {
  if (f == nullptr) return;
  const int32_t kind = f->kind;
  if (kind == 50 || kind == 51 || kind == 66) f->constant = 0.0;
  if (kind == 53 || kind == 103 || kind == 104) {
    f->constant = 0.0;
    if (f->rightOperand < 0) f->rightOperand = 0;
  }
  // These kinds never keep an x segment offset.
  if ((kind >= 7 && kind <= 16) || kind == 66 || kind == 75 || kind == 76 || kind == 77 || kind == 79 ||
      kind == 99 || kind == 102 || kind == 105)
    f->xSegOffset = 0;
  if (IsActionPotentialKind_OnlineBase(kind)) {
    f->xSegOffset = 0;
    f->ySegOffset = 0;
    // Action-potential kinds always get a constant of 0.2 and no segment offsets.
    f->constant = 0.2;
    f->resultTime = 0.0;
  }
  CheckOperands_OnlineProcs(f);
}

void CheckOperands_OnlineProcs(AnalysisFunctionRecord* f) {
  if (f == nullptr) return;
  const int32_t kind = f->kind;
  // Negative operands are reset to function 1 for these kinds. Other kinds may keep them.
  if (((kind >= 29 && kind <= 38) || kind >= 65) && f->leftOperand < 0) f->leftOperand = 1;
  if (kind >= 29 && kind <= 32 && f->rightOperand < 0) f->rightOperand = 1;
}

int32_t GetVisibleFunctions_67(const AnalysisMethodRecord* method) {
  if (method == nullptr) return 0;
  auto* node = const_cast<AnalysisMethodRecord*>(method);
  const int32_t count = Entries_Tree(node);
  // With fewer than two channels every function is visible. Otherwise only the leading run of
  // stored functions counts: stored flags T, T, F, T give 2.
  if (Settings_Setup.MultiChannels < 2) return count;
  int32_t visible = 0;
  while (visible < count && GetStore_Tree(Get_Tree(node, visible + 1))) ++visible;
  return visible;
}

// Only clears the module's pointers and indices; nothing is released here.
void InitVariables_OnlineProcs() {
  OnlinePool_OnlineBase = nullptr;
  OnlineRoot_OnlineBase = nullptr;
  OnlineMethod_OnlineBase = nullptr;
  OnlineFunction_OnlineBase = nullptr;
  MasterPool_OnlineBase = nullptr;
  MasterRoot_OnlineBase = nullptr;
  MasterMethod_OnlineBase = 0;
  ActiveMethodIndex_OnlineBase = 1;
  MethodScrollOffset_OnlineBase = 0;
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
  ActiveGraphIndex_OnlineBase = 0;
  GraphScrollOffset_OnlineBase = 0;
  std::memset(MergeFile_OnlineProcs, 0, sizeof MergeFile_OnlineProcs);
}

void InitModule_OnlineProcs() {
  InitVariables_OnlineProcs();
  // The file sizes are set up on first use, detected by a zero first entry.
  if (FileSizes_OnlineFile[0] == 0) InitModule_OnlineFile();
  TreeCodec_TreeTools codec{};
  codec.levels = Levels_OnlineBase;
  codec.ramSizes = RamSizes_OnlineTree;
  codec.fileSizes = FileSizes_OnlineFile;
  codec.fileToRam = FileToRam_OnlineFile;
  codec.ramToFile = RamToFile_OnlineFile;
  codec.recordInit = RecordInit_OnlineFile;
  // Registering under OnlinePlot lets the tree tools read and write this layout and fill a default
  // root.
  codec.fillDefaultRoot = [](TreeNode root) { FillDefaultRoot_OnlineProcs(AsRoot_OnlineBase(root)); };
  RegisterTreeCodec_TreeTools(TreeKind_TreeTools::OnlinePlot, codec);
}

Tree DefineTree_OnlineProcs(StrRef heapName) {
  if (FileSizes_OnlineFile[0] == 0) InitModule_OnlineFile();
  return Define_Tree(heapName, Levels_OnlineBase, RamSizes_OnlineTree, FileSizes_OnlineFile, FileToRam_OnlineFile,
                     RamToFile_OnlineFile, RecordInit_OnlineFile);
}

std::string GenerateFunctionLabel_OnlineProcs(int32_t number, bool storedOnly) {
  AnalysisFunctionRecord* f = GetFunction_OnlineBase(OnlineMethod_OnlineBase, number);
  if (f == nullptr) return {};
  // With storedOnly, a function that is not stored gets an empty label.
  if (storedOnly && !GetStore_Tree(f)) return {};
  const std::string name(f->name, strnlen(f->name, sizeof f->name));
  if (!name.empty()) return name;
  std::string text = (IsBinaryOperator_OnlineBase(f->kind) || IsUnaryOperator_OnlineBase(f->kind))
                         ? ShortName_OnlineFill(*f)
                         : std::string(f->label, strnlen(f->label, sizeof f->label));
  // In single-channel mode a trace suffix is added: trace 5 gives "_5" and trace 35 gives "_B3".
  if (Settings_Setup.MultiChannels <= 1 && !MeasuresNoTrace_OnlineBase(f->kind)) {
    if (f->yTrace <= 32)
      text += "_" + std::to_string(f->yTrace);
    else
      text += "_B" + std::to_string(f->yTrace - 32);
  }
  return text;
}

bool CheckParserText_OnlineProcs(bool show) {
  AnalysisFunctionRecord* f = OnlineFunction_OnlineBase;
  if (f == nullptr) return false;
  // The last byte is forced to NUL, so the equation is terminated even when its field is full.
  f->equation[sizeof f->equation - 1] = '\0';
  Trim_ParserProcs(f->equation);
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  // Trace symbols are allowed only for kind 78.
  args.TraceSymbols = f->kind == 78;
  args.Sweep = nullptr;
  args.TraceAccess = Offline_TraceCountToDataAdr_ParserProcs;
  double value = 0.0;
  char error[81] = {};
  int32_t position = 0;
  if (StringToReal_Parser(StrRef(f->equation), value, error, position, ParserExtension_ParserProcs, &args)) {
    if (show) {
      FunctionName_OnlineFill(*f);
      WriteString_TermIO("Equation result = ");
      WriteEngineering_TermIO(value, 9, 9);
      WriteLn_TermIO();
    }
    return true;
  }
  // The parser's position is 0-based, so the message shows it plus one.
  if (show) OK_Alert(StrRef(std::string(error) + " at position " + std::to_string(position + 1)));
  return false;
}
