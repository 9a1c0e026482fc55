/*
 * Resolves the active amplifier's test-series name from the configuration, then checks it and
 * starts it, either as a pool sequence or, for a "#" name, as a protocol. After a stored sweep, it
 * takes the first trace recorded from the clamp's measured input and turns the step between two
 * consecutive segments into a membrane resistance with the test zuzev's rule. Protocol lookup,
 * series start, tracking and the value display all go through seqHooks. Until
 * InstallHooks_TestSequence fills those hooks, protocol names never resolve and sequences never
 * start.
 */
#include "amplifier/TestSequence.h"

#include "amplifier/Amplifier.h"
#include "amplifier/StimSeal.h"
#include "amplifier/Ymp5nStates.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "numerics/VectorReal.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

Hooks_TestSequence seqHooks;

constexpr size_t kMessageLimit = 80;

// Only a Ymp5n amplifier has more than one test-series slot; its trace count, clamped to 0..7,
// indexes TestSeries, and every other amplifier uses slot 0.
int32_t ActiveAmplifier() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return 0;
  return std::clamp<int32_t>(AmplTraceCount_Ymp5n, 0, 7);
}

bool IsProtocolName(const std::string& name) { return !name.empty() && name[0] == '#'; }

bool FindProtocol(const std::string& name, bool start) {
  return seqHooks.protocol != nullptr && seqHooks.protocol(StrRef(name), start);
}

// A separator of the pool ("_" names) is a sequence too: the name decides.
TreeNode FindSequence(const std::string& name) {
  if (PgfPoolRoot_PgfBase == nullptr) return nullptr;
  const int32_t count = Count_Stim(PgfPoolRoot_PgfBase);
  for (int32_t p = 1; p <= count; ++p) {
    TreeNode s = Child_Stim(PgfPoolRoot_PgfBase, p);
    if (s != nullptr && Equal_Strings(StrRef(AsStimulation_Stim(s)->entryName), StrRef(name))) return s;
  }
  return nullptr;
}

// A sequence counts as having segments as soon as any child slot is non-null.
bool HasChannels(TreeNode sequence) {
  for (int32_t c = 1; c <= Count_Stim(sequence); ++c) {
    if (Child_Stim(sequence, c) != nullptr) return true;
  }
  return false;
}

// stimIndex is 1-based into the stimulation tree; an index outside 1..Entries gives nullptr, so
// the caller stops silently.
TreeNode StimulationOf(TreeNode sweep) {
  TreeNode root = State_StimBase.handle.stimRoot;
  if (root == nullptr) return nullptr;
  const int32_t index = static_cast<const PulsedSweep*>(sweep)->stimIndex;
  return index >= 1 && index <= Entries_Tree(root) ? Get_Tree(root, index) : nullptr;
}

// The trace's AD-channel field holds its channel's place in the sequence;
// the input it was recorded from is that channel's AD channel.
bool Qualifies(const PulsedTrace& t, TreeNode stimulation, TreeNode& adSource, TreeNode& daSource) {
  adSource = GetTraceADSource_StimDecode(t, stimulation);
  daSource = GetTraceDASource_StimDecode(t, stimulation);
  if (adSource == nullptr || daSource == nullptr) return false;
  const StimChannelRecord& ad = *AsChannel_Stim(adSource);
  const StimChannelRecord& da = *AsChannel_Stim(daSource);
  if (ad.adcInputKind != static_cast<uint8_t>(AdcInputKind::Analog)) return false;
  if (da.stimOutputKind != static_cast<uint8_t>(StimOutputKind::Analog)) return false;
  if ((da.stimFlags & StimScale_StimFlags) == 0) return false;
  const bool cc = State_StimBase.recordingMode == static_cast<uint8_t>(RecordingMode::CClamp);
  return ad.adcChannel == (cc ? Settings_Setup.VoltageIn : Settings_Setup.CurrentIn);
}

// The mean of segment k of the trace in sweep n.
bool MeanOfSegment(const PulsedTrace& t, int32_t n, TreeNode stimulation, TreeNode daSource, int32_t k,
                   double& mean) {
  if (t.samples == nullptr) return false;
  int64_t first = 0;
  int64_t count = t.loadedPoints;
  // first and count are in/out here; count starts at the whole loaded length before SegmentPoints
  // narrows it to segment k.
  SegmentPoints_StimDecode(n, stimulation, daSource, t.xInterval, k, first, count);
  // begin is relative to the loaded window. For example, with firstLoadedPoint 200, loadedPoints
  // 1000 and a segment at 700 of 600 points, begin is 500 and count is clipped to 500. A segment
  // starting before the loaded data fails.
  const int64_t begin = first - t.firstLoadedPoint;
  if (begin < 0) return false;
  count = std::min<int64_t>(count, t.loadedPoints - begin);
  return SegmentMean_TestSequence(t.samples, begin, count, mean);
}

}  // namespace

void InstallHooks_TestSequence(const Hooks_TestSequence& hooks) { seqHooks = hooks; }

std::string TestSeriesName_TestSequence() {
  const char* field = Settings_Setup.TestSeries[ActiveAmplifier()];
  // The fixed-width field may lack a terminator, so strnlen bounds the read; the blank padding is
  // trimmed so the name can match pool entries.
  std::string name(field, strnlen(field, sizeof Settings_Setup.TestSeries[0]));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bool ExecuteTestProtocol_TestSequence() {
  const std::string name = TestSeriesName_TestSequence();
  if (FindProtocol(name, true)) return true;
  OK_Alert(StrRef("Test Zided Protocol not found!"));
  return false;
}

bool ExecuteTestSeq_TestSequence() {
  const std::string name = TestSeriesName_TestSequence();
  if (IsProtocolName(name)) return ExecuteTestProtocol_TestSequence();
  TreeNode sequence = FindSequence(name);
  if (sequence == nullptr) {
    OK_Alert(StrRef("Test Zided Sequence not found!"));
    return false;
  }
  const bool showTreeInfo = Settings_Setup.ShowTreeInfo;
  // Tree info is suppressed only while the series starts; the old setting comes back whether or
  // not the start succeeded.
  Settings_Setup.ShowTreeInfo = false;
  const bool started = seqHooks.startSequence != nullptr && seqHooks.startSequence(sequence);
  Settings_Setup.ShowTreeInfo = showTreeInfo;
  return started;
}

bool ValidTestSeq_TestSequence(StrRef nameRef) {
  const std::string name(nameRef.view());
  if (IsProtocolName(name)) {
    if (FindProtocol(name, false)) return true;
    WriteAlertLine_TermIO(StrRef("  ## Test Zided Protocol not found ##  "));
    return false;
  }
  std::string message = "  ##  Test Zided Sequence";
  // The reason is appended and the text cut to 80 characters. Alerting refusals beep and show a
  // dialog, while the others go to the terminal unless the user is still tracking. The lambda
  // always returns FALSE so each check can return it directly.
  const auto refuse = [&message](const char* reason, bool alert) {
    message = (message + reason).substr(0, kMessageLimit);
    if (alert) {
      Beep_Alert();
      OK_Alert(StrRef(message));
    } else if (seqHooks.tracking == nullptr || !seqHooks.tracking()) {
      WriteAlertLine_TermIO(StrRef(message));
    }
    return false;
  };
  TreeNode sequence = FindSequence(name);
  // A missing name is only written out, whereas structural faults of an existing sequence raise an
  // alert.
  if (sequence == nullptr) return refuse(" not found! ##  ", false);
  if (!HasChannels(sequence)) return refuse(" has no Segments! ##  ", true);
  if (ContinuousSegmentInSequence_CheckStim(sequence)) return refuse(" cannot have Continuous Segment! ##  ", true);
  return true;
}

bool ValidZuzevSeq_TestSequence() { return ValidTestSeq_TestSequence(StrRef(TestSeriesName_TestSequence())); }

// A relevant segment below 1 becomes 1, so the step from segment 1 into segment 2 is measured.
int32_t MeasuredSegment_TestSequence(int32_t relevantYSegment) { return std::max(relevantYSegment, 1); }

bool SegmentMean_TestSequence(const float* samples, int64_t first, int64_t count, double& mean) {
  mean = 0.0;
  if (samples == nullptr || first < 0 || count < 2) return false;
  // Only the second half is averaged. With count 5, half is 2, so samples first+2 and first+3 are
  // used and the fifth is dropped.
  const int64_t half = count / 2;
  mean = Mean_VectorReal(samples + first + half, static_cast<int32_t>(half), true);
  return true;
}

void RmembFromTestSeq_TestSequence(TreeNode sweep) {
  if (sweep == nullptr) return;
  TreeNode stimulation = StimulationOf(sweep);
  if (stimulation == nullptr) return;
  const int32_t n = static_cast<const PulsedSweep*>(sweep)->sweepCount;
  const int32_t traces = Entries_Tree(sweep);
  for (int32_t i = 1; i <= traces; ++i) {
    const PulsedTrace& t = *static_cast<const PulsedTrace*>(Get_Tree(sweep, i));
    TreeNode adSource = nullptr;
    TreeNode daSource = nullptr;
    // Traces are tried in order, and only the first qualifying one is used.
    if (!Qualifies(t, stimulation, adSource, daSource)) continue;
    const int32_t s = MeasuredSegment_TestSequence(AsChannel_Stim(adSource)->relevantYSegment);
    double m1 = 0.0;
    double m2 = 0.0;
    if (!MeanOfSegment(t, n, stimulation, daSource, s, m1)) return;
    if (!MeanOfSegment(t, n, stimulation, daSource, s + 1, m2)) return;
    TreeNode seg1 = Child_Stim(daSource, s);
    TreeNode seg2 = Child_Stim(daSource, s + 1);
    if (seg1 == nullptr || seg2 == nullptr) return;
    const double holding = AsChannel_Stim(daSource)->holding;
    // The step is the command voltage of segment s+1 minus that of segment s; the means m1 and m2
    // are passed as base and zuzev level.
    const double step = SegmentVoltage_StimDecode(n, stimulation, daSource, seg2, holding) -
                        SegmentVoltage_StimDecode(n, stimulation, daSource, seg1, holding);
    double r = 0.0;
    const int32_t adc = AsChannel_Stim(adSource)->adcChannel;
    // With display TRUE, a computed value also drives the tone and "SealResistance"; the controls
    // are refreshed only when the rule succeeds.
    if (CalcRmemb_StimSeal(m1, m2, step, Settings_Setup.GLeak.value, adc, Settings_Setup.VoltageIn,
                           Settings_Setup.CurrentIn, true, r) &&
        seqHooks.showValues != nullptr) {
      seqHooks.showValues(r);
    }
    // The first qualifying trace ends the search whatever its result, so later traces are never
    // measured.
    return;
  }
}
