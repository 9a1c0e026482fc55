// The methods' start, their hooks in a fixed order, and the pools' builders.
#include "echem/EchemMethods.h"

#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "echem/CVMethod.h"
#include "echem/EISCalib.h"
#include "echem/EISMethod.h"
#include "echem/EISPlan.h"
#include "echem/MethodProcs.h"
#include "echem/OCPMethod.h"
#include "echem/SqVoltammetry.h"
#include "interface/JVT.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtTree.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <cstring>
#include <string>

namespace {

// The default store hook: it does nothing, so a start without an installed hook leaves the method
// store as it is.
void NoStore() {}

// The store's blocks before the last start: a refused series takes its
// method's block back to there.
int32_t entriesAtStart = 0;
// The hooks in use. Each field holds the amplifier's or the do-nothing default until
// InstallHooks_EchemMethods replaces it.
Hooks_EchemMethods hooks{SetOCPMode_Amplifier, SetOCPValue_Amplifier, SetAutoRanging_Amplifier,
                         SetStimRanging_Amplifier, NoStore};
// The kind of the event whose series is running, or 0 for none. It is set only after a start that
// gave a sequence, and cleared after every series and every stop.
int32_t activeKind = 0;

using K = ProtocolEventKind;

// The first sequence in the pool root, children 1 to Entries, whose entry name equals `name`
// exactly. Without a pool root, nullptr.
TreeNode FindSequence(const char* name) {
  if (PgfPoolRoot_PgfBase == nullptr) return nullptr;
  for (int32_t i = 1; i <= Entries_Tree(PgfPoolRoot_PgfBase); ++i) {
    TreeNode s = Get_Tree(PgfPoolRoot_PgfBase, i);
    if (Equal_Strings(StrRef(AsStimulation_Stim(s)->entryName), StrRef::FromC(name))) return s;
  }
  return nullptr;
}

// Exactly `count` children under `parent`, the new ones appended.
bool Children(TreeNode parent, int32_t count) {
  // New children are appended one at a time. If a creation fails, the children made so far stay
  // and the caller gets FALSE. Surplus children are deleted from the last one back.
  while (Entries_Tree(parent) < count) {
    if (Create_Tree(PgfPoolTree_PgfBase, parent) == nullptr) return false;
  }
  while (Entries_Tree(parent) > count) {
    TreeNode last = Get_Tree(parent, Entries_Tree(parent));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
  return true;
}

// The first method whose name matches `name` ignoring case, searched until GetMethod_OnlineBase
// gives nullptr.
AnalysisMethodRecord* FindMethod(const AnalysisRootRecord* root, const char* name) {
  for (int32_t i = 1; GetMethod_OnlineBase(root, i) != nullptr; ++i) {
    AnalysisMethodRecord* m = GetMethod_OnlineBase(root, i);
    if (EqualCap_Strings(StrRef(m->name), StrRef::FromC(name))) return m;
  }
  return nullptr;
}

// The graphs a method's analysis put into window 1 from no window. The
// window gives every graph placed in it a row, used or not: a later method
// that uses fewer graphs takes these back, so that the impedance run's five
// graphs do not leave the next voltammogram a fifth of the window. Graphs
// the user placed stay where they are.
uint32_t placedByMethods = 0;

// A graph in neither analysis window goes to window 1.
void PlaceGraph(AnalysisRootRecord* root, int32_t graph) {
  // A graph already in window 1 or 2 is left alone and not marked, so only graphs this code moved
  // from no window are ever taken back.
  if (root == nullptr || root->graphWindow[graph] == 1 || root->graphWindow[graph] == 2) return;
  root->graphWindow[graph] = 1;
  placedByMethods |= 1u << graph;
}

// The graphs from `used` on that a method placed go back to no window.
void TakeBackGraphs(AnalysisRootRecord* root, int32_t used) {
  // Each marked bit is cleared even when the graph is no longer in window 1. A graph the user
  // moved elsewhere therefore stays there and is never touched again. Example: after the impedance
  // run's five graphs, a method with `used` 1 returns graphs 1 to 4 to window 0.
  for (int32_t g = used; g < Graphs_OnlineBase && root != nullptr; ++g) {
    if ((placedByMethods & (1u << g)) == 0) continue;
    if (root->graphWindow[g] == 1) root->graphWindow[g] = 0;
    placedByMethods &= ~(1u << g);
  }
}

// Only the graph's first entry is set. The title is cut to the field's size minus one.
void SetGraph(AnalysisGraphRecord& graph, const GraphSpec_EchemMethods& spec) {
  Assign_Strings(StrVar(graph.title, sizeof graph.title - 1), StrRef::FromC(spec.title));
  graph.active = 1;
  graph.xScaling.zeroLine = graph.yScaling.zeroLine = true;
  graph.entries[0].xFunction = spec.xFunction;
  graph.entries[0].yFunction = spec.yFunction;
  graph.entries[0].color = RGBColor{};
  graph.entries[0].active = true;
}

// A start that failed after its event's text became a block of the store
// takes the block back: no series will refer to it, and it is not yet in
// the ".mth" file, so the next series' block takes its index.
void TakeBack(int32_t entriesBefore) {
  // Blocks are deleted from the last one back, down to `entriesBefore`, but never below `saved`.
  // Blocks already written to the file keep their indices.
  auto* store = static_cast<MethodStore*>(State_StimBase.handle.methodStore);
  while (store != nullptr && store->count > entriesBefore && store->count > store->saved) {
    Delete_MethodProcs(store, store->count);
  }
}

}  // namespace

// A null field brings back the default rather than the hook installed before it. Installing a
// struct with one field set therefore resets the other four.
void InstallHooks_EchemMethods(const Hooks_EchemMethods& h) {
  hooks.setOcpMode = h.setOcpMode != nullptr ? h.setOcpMode : SetOCPMode_Amplifier;
  hooks.setOcpValue = h.setOcpValue != nullptr ? h.setOcpValue : SetOCPValue_Amplifier;
  hooks.setAutoRanging = h.setAutoRanging != nullptr ? h.setAutoRanging : SetAutoRanging_Amplifier;
  hooks.setStimRanging = h.setStimRanging != nullptr ? h.setStimRanging : SetStimRanging_Amplifier;
  hooks.activateStore = h.activateStore != nullptr ? h.activateStore : NoStore;
}

const Hooks_EchemMethods& Hooks_EchemMethods_Installed() { return hooks; }

// The shared state is cleared before the methods' own modules start again.
void InitModule_EchemMethods() {
  activeKind = 0;
  entriesAtStart = 0;
  placedByMethods = 0;
  InitModule_CVMethod();
  InitModule_EISMethod();
  InitModule_OCPMethod();
}

// The out parameters are cleared first, so any failure leaves nullptr and index 0.
bool Start_EchemMethods(ProtocolEventRecord& event, TreeNode& sequence, int32_t& methodIndex) {
  sequence = nullptr;
  methodIndex = 0;
  activeKind = 0;
  // Opening the file makes the data file's trees anew, the method store
  // with them: the event's text must be kept after it.
  const K kind = static_cast<K>(event.kind);
  // A calibration pass stores nothing, so it does not make the store anew.
  const bool calibrating = kind == K::EIS && As_ProtPayload<EisPayload>(event).EisCalibrate != 0;
  if ((kind == K::CV || kind == K::OCP || kind == K::SqrVoltamm || kind == K::EIS) && !calibrating) {
    hooks.activateStore();
  }
  // The entries are counted after activateStore, because that call replaces the store the count
  // refers to.
  const int32_t entriesBefore =
      GetEntries_MethodProcs(static_cast<const MethodStore*>(State_StimBase.handle.methodStore));
  // This count is kept for Refused_EchemMethods, which may come after the sequence was handed on.
  entriesAtStart = entriesBefore;
  switch (kind) {
    case K::CV: sequence = StartSequence_CVMethod(event, methodIndex); break;
    case K::OCP: sequence = StartSequence_OCPMethod(event, methodIndex); break;
    case K::SqrVoltamm: sequence = StartSequence_SqVoltammetry(event, methodIndex); break;
    case K::EIS: sequence = StartSequence_EISMethod(event, methodIndex); break;
    // An unknown kind is only told in an alert. TRUE with a null sequence lets the protocol go on
    // past the event.
    default:
      WriteAlertLine_TreeHooks(
          StrRef(" ## " + std::string(Keyword_ProtTree(event.kind)) + " event skipped: not available ## "));
      return true;
  }
  // A start that gave no sequence may already have added its event's block, so the block is taken
  // back before FALSE is returned.
  if (sequence == nullptr) {
    TakeBack(entriesBefore);
    methodIndex = 0;
    return false;
  }
  // The kind is recorded only for a real start. Steps that check it, such as the open-circuit
  // sweep, stay idle otherwise.
  activeKind = event.kind;
  return true;
}

namespace {

// The open-circuit potential reads its sweep only while its own series runs.
void AfterOcpSweep() {
  // After-sweep steps run for every method on every sweep. This wrapper keeps the open-circuit
  // reading to that method's own series.
  if (activeKind == static_cast<int32_t>(K::OCP)) AfterSweep_OCPMethod();
}
// Square-wave voltammetry has nothing to do after a sweep, a series or a stop.
void NoStep() {}

// `own` holds the method's built-in steps and `now` the steps in use. `now` stays empty until it
// is first used or installed.
struct MethodSteps {
  K kind;
  Steps_EchemMethods own;
  Steps_EchemMethods now;
};
MethodSteps steps[] = {
    {K::CV, {AfterSweep_CVMethod, AfterSeries_CVMethod, AfterBreak_CVMethod}, {}},
    {K::EIS, {AfterSweep_EISMethod, AfterSeries_EISMethod, AfterBreak_EISMethod}, {}},
    {K::OCP, {AfterOcpSweep, AfterSeries_OCPMethod, AfterBreak_OCPMethod}, {}},
    {K::SqrVoltamm, {NoStep, NoStep, NoStep}, {}},
};

// An empty `now` takes `own` on first use. An empty `now` is recognised by its after-sweep step
// alone.
const Steps_EchemMethods& Now(MethodSteps& m) {
  if (m.now.afterSweep == nullptr) m.now = m.own;
  return m.now;
}

}  // namespace

// Each null step in `given` falls back to the built-in one. A kind not in the table changes
// nothing.
void InstallSteps_EchemMethods(ProtocolEventKind method, const Steps_EchemMethods& given) {
  for (MethodSteps& m : steps) {
    if (m.kind != method) continue;
    m.now.afterSweep = given.afterSweep != nullptr ? given.afterSweep : m.own.afterSweep;
    m.now.afterSeries = given.afterSeries != nullptr ? given.afterSeries : m.own.afterSeries;
    m.now.afterBreak = given.afterBreak != nullptr ? given.afterBreak : m.own.afterBreak;
  }
}

// Every method's step runs, whatever event is active. Each step must therefore ignore sweeps that
// are not its own.
void AfterSweep_EchemMethods(bool) {
  for (MethodSteps& m : steps) Now(m).afterSweep();
}

// activeKind is cleared only after all steps, so the steps can still see which series ended.
void AfterSeries_EchemMethods() {
  for (MethodSteps& m : steps) Now(m).afterSeries();
  activeKind = 0;
}

void AfterBreak_EchemMethods() {
  for (MethodSteps& m : steps) Now(m).afterBreak();
  activeKind = 0;
}

// A series refused after its start gives back the blocks added since that start, then runs the
// stop steps so that any ranging changes are handed back.
void Refused_EchemMethods() {
  TakeBack(entriesAtStart);
  AfterBreak_EchemMethods();
}

// While the user is still choosing nothing is corrected. The final selection checks with `build`
// set.
bool EditorCheck_EchemMethods(ProtocolEventRecord& event, int32_t) {
  const uint8_t selection = GetSelectionMode_ModDialog();
  if (selection == kSelectionChoosing) return true;
  const bool build = selection == kSelectionFinal;
  switch (static_cast<K>(event.kind)) {
    case K::CV: CheckParameters_CVMethod(As_ProtPayload<CvPayload>(event), build, false); return true;
    case K::OCP: CheckParameters_OCPMethod(As_ProtPayload<OcpPayload>(event), build); return true;
    case K::SqrVoltamm: {
      SqrVoltammPayload& swv = As_ProtPayload<SqrVoltammPayload>(event);
      CheckParameters_SqVoltammetry(swv, build);
      // Only square-wave voltammetry can refuse here: a rate of 0 after its check returns FALSE.
      return swv.SqRate != 0.0;
    }
    case K::EIS:
      // The calibration hooks give the amplifier's number of current ranges, and the run state
      // gives the most samples a segment may hold.
      CheckParameters_EISPlan(As_ProtPayload<EisPayload>(event), Hooks_EISCalib_Installed().currentRanges(),
                              State_StimBase.maxSamplePoints);
      return true;
    default: return true;
  }
}

int32_t ActiveKind_EchemMethods() { return activeKind; }

// The setter's return value is kept as the one Restore_EchemMethods gives back. A second Change
// before a Restore overwrites the kept value.
void Change_EchemMethods(Saved_EchemMethods& saved, bool (*set)(bool), bool on) {
  saved.value = set(on);
  saved.defined = true;
}

void Restore_EchemMethods(Saved_EchemMethods& saved, bool (*set)(bool)) {
  if (!saved.defined) return;
  // Clearing `defined` before calling the setter makes a second Restore, for example after both a
  // series end and a stop, do nothing.
  saved.defined = false;
  set(saved.value);
}

// The named sequence is reused or created, then refilled with defaults every time. It holds
// exactly `channels` channels of `segments` segments each. Missing pools or a failed creation give
// nullptr, and children made so far may remain.
TreeNode PoolSequence_EchemMethods(const char* name, int32_t channels, int32_t segments) {
  if (PgfPoolTree_PgfBase == nullptr || PgfPoolRoot_PgfBase == nullptr) return nullptr;
  TreeNode sequence = FindSequence(name);
  if (sequence == nullptr) {
    sequence = Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase);
    if (sequence == nullptr) return nullptr;
    // The method makes it again at every start: the pool file need not keep it.
    SetStore_Tree(sequence, false);
  }
  StimulationRecord* s = AsStimulation_Stim(sequence);
  FillDefaultStimulation_PgfPool(s, StrRef::FromC(name));
  if (!Children(sequence, channels)) return nullptr;
  for (int32_t c = 1; c <= channels; ++c) {
    TreeNode channel = Get_Tree(sequence, c);
    FillDefaultChannel_PgfPool(AsChannel_Stim(channel));
    if (!Children(channel, segments)) return nullptr;
    for (int32_t k = 1; k <= segments; ++k) FillDefaultStimSegment_PgfPool(s, AsSegment_Stim(Get_Tree(channel, k)));
  }
  return sequence;
}

// When the interface accepts no interval near `seconds`, a result of 0 or less, the interval asked
// for is kept.
double SampleInterval_EchemMethods(double seconds) {
  const double valid = CheckSampleInterval_JVT(seconds);
  return valid > 0.0 ? valid : seconds;
}

bool FinishSequence_EchemMethods(TreeNode sequence, bool showRefusal) {
  // For this program kind the amplifier must also take its automatic sampling. Its message is
  // shown only when `showRefusal` is set.
  if (ProgramKind_StimBase == 2) {
    char message[256] = {};
    if (!SetAutoSample_Amplifier(sequence, StrVar(message))) {
      if (showRefusal) OK_Alert(StrRef(message));
      return false;
    }
  }
  bool amplitude = false;
  // `amplitude` is only an out value of the check, and its result is not used here.
  return Check_CheckStim(PgfPoolTree_PgfBase, sequence, amplitude, true, false);
}

bool BuildAnalysis_EchemMethods(const AnalysisSpec_EchemMethods& spec) {
  const std::string title = spec.title;
  if (OnlinePool_OnlineBase == nullptr || OnlineRoot_OnlineBase == nullptr) {
    OK_Alert(StrRef(title + ": Analysis pool has not been created."));
    return false;
  }
  // A method of the same name, compared ignoring case, is refilled rather than duplicated.
  AnalysisMethodRecord* method = FindMethod(OnlineRoot_OnlineBase, spec.method);
  if (method == nullptr) {
    method = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
    if (method == nullptr) {
      OK_Alert(StrRef(title + ": Error creating analysis method. "));
      return false;
    }
  }
  FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, method);
  Assign_Strings(StrVar(method->name, sizeof method->name - 1), StrRef::FromC(spec.method));
  // Graphs beyond this method's count are given back before its own are placed. Placing a graph
  // can then never undo its own taking back.
  TakeBackGraphs(OnlineRoot_OnlineBase, 1 + spec.moreGraphCount);
  PlaceGraph(OnlineRoot_OnlineBase, 0);
  SetGraph(method->graphs[0], {spec.graphTitle, spec.xFunction, spec.yFunction});
  // Extra graphs are cut off at the window's graph count.
  for (int32_t g = 0; g < spec.moreGraphCount && g + 1 < Graphs_OnlineBase; ++g) {
    PlaceGraph(OnlineRoot_OnlineBase, g + 1);
    SetGraph(method->graphs[g + 1], spec.moreGraphs[g]);
  }
  // Functions 1 to count reuse existing ones where present. A failed creation leaves the functions
  // before it already set.
  for (int32_t n = 1; n <= spec.count; ++n) {
    AnalysisFunctionRecord* f = GetFunction_OnlineBase(method, n);
    if (f == nullptr) f = AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, method));
    if (f == nullptr) {
      OK_Alert(StrRef(title + ": Error creating analysis function " + std::to_string(n) + ". "));
      return false;
    }
    const AnalysisFunctionSpec_EchemMethods& x = spec.functions[n - 1];
    FillDefaultFunction_OnlineProcs(f, x.kind);
    Assign_Strings(StrVar(f->name, sizeof f->name - 1), StrRef::FromC(x.name));
    f->yTrace = x.trace;
    f->rightOperand = x.xTrace;
    f->leftBound = x.left;
    f->rightBound = x.right;
    f->cursorMode = x.cursorMode;
    f->ySegOffset = x.ySegOffset;
    f->toNotebook = x.toNotebook;
    f->doFit = x.fit;
    f->cursorSource = x.reference;
    f->baselineMode = x.baseline;
  }
  // Each deletion moves the next function to index count + 1, so this loop removes every function
  // beyond the spec.
  while (GetFunction_OnlineBase(method, spec.count + 1) != nullptr) {
    TreeNode surplus = GetFunction_OnlineBase(method, spec.count + 1);
    Delete_Tree(OnlinePool_OnlineBase, surplus);
  }
  return true;
}

bool EventText_EchemMethods(ProtocolEventRecord& event, std::string& text) {
  // The event text becomes a method block only if it decodes and is at most 255 characters long.
  return DecodeEvent_ProtASCII(&event, 1, 0, text, true) && text.size() <= 255;
}

bool AddToStore_EchemMethods(const std::string& text, int32_t& methodIndex) {
  char error[256] = {};
  auto* store = static_cast<MethodStore*>(State_StimBase.handle.methodStore);
  // The length passed includes the terminating null character.
  if (!AddMethod_MethodProcs(store, text.c_str(), static_cast<int32_t>(text.size()) + 1, methodIndex,
                             StrVar(error, sizeof error - 1))) {
    OK_Alert(StrRef::FromC(error));
    return false;
  }
  return true;
}
