/*
 * Answers the questions that checks and repairs of a loaded data set ask about stimulus records,
 * using the stimulus tree defined here, and sets trace kinds with the dialog helpers. The record
 * readers give up (0 or FALSE) unless OwnRecords_StimTreeMin reports its own records. Classifying
 * copies every trace of a sweep into a TraceFacts_DialogUt array in entry order and hands it to
 * Trace_to_TcKind_DialogUt. While that runs, the file-scope pointers let the AdSource and
 * AmplifierMonitor callbacks find a trace by its trace number. Afterwards kind, kind index and
 * trace count are copied back.
 */
#include "datafile/FileIORepairs.h"

#include "base/Strings.h"
#include "datafile/FileIOHooks.h"
#include "datafile/StimTreeMin.h"
#include "dialog/DialogUt.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace StimMin;

namespace {

// The sibling channel named by the channel's link; a lock-in channel is fed
// by the channel its linked channel links to.
TreeNode DaSource(TreeNode stimulation, TreeNode channel) {
  // linkedChannel is a 1-based entry of the stimulation; a value below 1 means no link and gives
  // nullptr.
  const StimChannelRecord& c = AsStimChannel(channel);
  TreeNode source = c.linkedChannel >= 1 ? Get_Tree(stimulation, c.linkedChannel) : nullptr;
  if (source != nullptr && (c.stimFlags & LockIn_StimFlags) != 0) {
    // A lock-in channel takes one more hop; if its linked channel has no link of its own, the
    // result is nullptr, not the first link.
    const int32_t further = AsStimChannel(source).linkedChannel;
    source = further >= 1 ? Get_Tree(stimulation, further) : nullptr;
  }
  return source;
}

// Unchecked cast: every node passed here must really be a PulsedTrace.
PulsedTrace& T(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// The short records know no photometry kind.
bool ShortRecordsSource(TreeNode trace, TreeNode stimulation, int16_t& input, int32_t& photoKind) {
  // Reset first, so the caller sees 0 even when FALSE is returned.
  photoKind = 0;
  if (!OwnRecords_StimTreeMin()) return false;
  TreeNode channel = GetTraceADSource_StimDecode(T(trace), stimulation);
  if (channel == nullptr) return false;
  input = AsStimChannel(channel).adcChannel;
  return true;
}

// The sweep whose traces are being classified, for the questions the
// classification asks back about one of them.
TreeNode classifying = nullptr;
// These are set only while ClassifyTrace_FileIO is inside Trace_to_TcKind_DialogUt and are cleared
// after it. A callback at any other time finds nullptr and answers FALSE. classifiedTraces points
// at a local vector there.
TreeNode classifyingSeries = nullptr;
const std::vector<TreeNode>* classifiedTraces = nullptr;
TraceSource_FileIO classifyingSource = nullptr;

// The first trace whose traceCount equals facts.TraceNumber is asked, through the chosen reader,
// against the stimulation being classified.
bool AdSource(const TraceFacts_DialogUt& facts, int16_t& adChannel, int32_t& photoKind) {
  photoKind = 0;
  if (classifying == nullptr || classifiedTraces == nullptr) return false;
  for (TreeNode trace : *classifiedTraces)
    if (T(trace).traceCount == facts.TraceNumber) return classifyingSource(trace, classifying, adChannel, photoKind);
  return false;
}

// When the neighbour hook gives an amplifier code for the matching trace, the facts become kind
// Amplifier with that code as kind index. If no trace matches or the hook fails, the answer is
// FALSE.
bool AmplifierMonitor(TraceFacts_DialogUt& facts) {
  if (classifiedTraces == nullptr) return false;
  for (TreeNode trace : *classifiedTraces) {
    if (T(trace).traceCount != facts.TraceNumber) continue;
    int32_t code = 0;
    if (!Neighbours_FileIO().amplifierCode(classifyingSeries, trace, code)) return false;
    facts.Kind = static_cast<uint8_t>(TcKind::Amplifier);
    facts.KindIndex = code;
    return true;
  }
  return false;
}

// Entry order 1..Entries, so an index into this vector is also an index into the facts built from
// it.
std::vector<TreeNode> TracesOf(TreeNode sweep) {
  std::vector<TreeNode> traces;
  for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) traces.push_back(Get_Tree(sweep, t));
  return traces;
}

TraceFacts_DialogUt Facts(const PulsedTrace& t) {
  TraceFacts_DialogUt f;
  Assign_Strings(f.Label, StrRef::FromC(t.label));
  f.TraceNumber = t.traceCount;
  f.DataKind = t.dataKind;
  f.AdcMode = static_cast<uint8_t>(t.adcMode);
  f.AdcChannel = t.sourceNumber;
  f.LeakMainTrace = t.leakTraces;
  f.LeakNumber = t.leakCount;
  f.Kind = t.traceKind;
  f.KindIndex = t.traceEnumerator;
  // The facts' TraceCount is filled from displaySlot and written back there by TakeBack.
  f.TraceCount = t.displaySlot;
  return f;
}

// Only these three fields return to the trace; any other change the helpers make to the facts is
// dropped.
void TakeBack(PulsedTrace& t, const TraceFacts_DialogUt& f) {
  t.traceKind = f.Kind;
  t.traceEnumerator = f.KindIndex;
  t.displaySlot = f.TraceCount;
}

}  // namespace

int32_t ChannelPoints_FileIO(TreeNode stimulation, TreeNode channel) {
  if (stimulation == nullptr || channel == nullptr || !OwnRecords_StimTreeMin()) return 0;
  const StimChannelRecord& c = AsStimChannel(channel);
  // Only input kinds 1..3 store AD samples; any other kind counts as storing none.
  if (c.adcInputKind < 1 || c.adcInputKind > 3) return 0;
  if (DaSource(stimulation, channel) == nullptr) return -1;
  // A compression below 1 counts as 1. Example: page width 0.1, sample interval 0.0001,
  // compression 2 give an interval of 0.0002 and 500 points.
  const double interval = AsStimulation(stimulation).sampleInterval * std::max(c.compression, 1);
  const double points = PageWidth_StimDecode(stimulation) / interval;
  // A zero interval makes points infinite or NaN; both end as 0 here, after the division.
  if (!(interval > 0.0) || !std::isfinite(points)) return 0;
  // Clamped to the int32_t range before rounding, so a huge page width cannot overflow.
  return static_cast<int32_t>(std::llround(std::clamp(points, 0.0, 2147483647.0)));
}

bool OldTraceHolding_FileIO(TreeNode trace, int32_t, TreeNode stimulation, double& holding) {
  holding = 0.0;
  if (!OwnRecords_StimTreeMin()) return false;
  // No trace is a success with holding 0; the sweep count is not used.
  if (trace == nullptr) return true;
  TreeNode source = GetTraceDASource_StimDecode(T(trace), stimulation);
  if (source != nullptr) holding = AsStimChannel(source).holding;
  return true;
}

bool ChannelDaHolding_FileIO(TreeNode channel, int32_t& daChannel, double& holding) {
  if (channel == nullptr || !OwnRecords_StimTreeMin()) return false;
  const StimChannelRecord& c = AsStimChannel(channel);
  // Only output kind 1 on DA channel 0..15 counts; any other channel gives FALSE and leaves both
  // outputs untouched.
  if (c.stimOutputKind != 1 || c.dacChannel < 0 || c.dacChannel > 15) return false;
  daChannel = c.dacChannel;
  holding = c.holding;
  return true;
}

bool TraceInput_FileIO(TreeNode trace, TreeNode stimulation, int32_t& input) {
  if (trace == nullptr || stimulation == nullptr || !OwnRecords_StimTreeMin()) return false;
  TreeNode channel = GetTraceADSource_StimDecode(T(trace), stimulation);
  if (channel == nullptr) return false;
  input = AsStimChannel(channel).adcChannel;
  return true;
}

void ClassifyTrace_FileIO(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation,
                          TraceSource_FileIO source) {
  // A null sweep or trace leaves everything unchanged.
  if (sweep == nullptr || trace == nullptr) return;
  const std::vector<TreeNode> traces = TracesOf(sweep);
  std::vector<TraceFacts_DialogUt> facts;
  for (TreeNode t : traces) facts.push_back(Facts(T(t)));
  const auto at = std::find(traces.begin(), traces.end(), trace);
  // A trace that is not an entry of the sweep is not classified.
  if (at == traces.end()) return;
  const int32_t position = static_cast<int32_t>(at - traces.begin());
  classifying = stimulation;
  classifyingSeries = series;
  classifiedTraces = &traces;
  // Without a reader, the one based on the short records is used, and it always reports photometry
  // kind 0.
  classifyingSource = source != nullptr ? source : ShortRecordsSource;
  TraceContext_DialogUt context;
  context.adSource = AdSource;
  context.amplifierMonitor = AmplifierMonitor;
  Trace_to_TcKind_DialogUt(facts.data(), static_cast<int32_t>(facts.size()), position, context, true);
  // Cleared so that later callbacks do not reach the local trace vector after this function
  // returns.
  classifying = nullptr;
  classifyingSeries = nullptr;
  classifiedTraces = nullptr;
  classifyingSource = nullptr;
  // Only the target trace takes the results, even if the helper changed the facts of other traces.
  TakeBack(T(trace), facts[static_cast<std::size_t>(position)]);
}

void AssignTraceKind_FileIO(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode stimulation) {
  ClassifyTrace_FileIO(series, sweep, trace, stimulation, nullptr);
}

void AssignDefaultTraceCounts_FileIO(TreeNode sweep) {
  if (sweep == nullptr) return;
  const std::vector<TreeNode> traces = TracesOf(sweep);
  std::vector<TraceFacts_DialogUt> facts;
  for (TreeNode t : traces) facts.push_back(Facts(T(t)));
  AssignDefaultTraceCounts_DialogUt(facts.data(), static_cast<int32_t>(facts.size()));
  // Unlike classification, every trace of the sweep takes its facts back.
  for (std::size_t k = 0; k < traces.size(); ++k) TakeBack(T(traces[k]), facts[k]);
}
