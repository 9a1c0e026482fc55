// The "OCP" event's parameter check, sequence, analysis and hooks.
#include "echem/OCPMethod.h"

#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "echem/EchemMethods.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Titles the analysis that CreateAnalysis_OCPMethod builds.
constexpr const char* kTitle = "Open Circuit Potential";
// A recording longer than this is split: a Constant first segment of exactly 10 s, then a
// Continuous segment for the remainder.
constexpr double kFirstSegment = 10.0;  // s

// The event that started the series under way; its "Set OCP" flag decides.
OcpPayload running{};
// Stimulus ranging is off while the potential is recorded.
Saved_EchemMethods stimRanging;

TreeNode CreateSequence(const OcpPayload& ocp) {
  // The duration is rounded to a whole number of sample intervals. For example, with an interval
  // of 0.1, a duration of 25.3 gives 253 intervals, so 25.3 is kept, and 25.3 > 10 gives two
  // segments.
  const double interval = SampleInterval_EchemMethods(ocp.OcpDuration / 1000.0);
  const double duration = std::nearbyint(ocp.OcpDuration / interval) * interval;
  const bool split = duration > kFirstSegment;
  TreeNode sequence = PoolSequence_EchemMethods("OCP", 1, split ? 2 : 1);
  if (sequence == nullptr) {
    OK_Alert(StrRef::FromC("Open Circuit Potential: creating stimulus failed."));
    return nullptr;
  }
  StimulationRecord& s = *AsStimulation_Stim(sequence);
  Assign_Strings(StrVar(s.analysisName, sizeof s.analysisName - 1), StrRef::FromC("OCP"));
  s.sampleInterval = interval;
  s.numberSweeps = 1;
  s.numberLeaks = 0;
  s.filterFactor = 7.0;
  s.gapFree = false;
  s.breakOnNext = true;
  TreeNode channelNode = Get_Tree(sequence, 1);
  StimChannelRecord& c = *AsChannel_Stim(channelNode);
  c.dacChannel = 0;
  c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  c.stimFlags = 0;
  c.compression = 1;
  c.relevantXSegment = c.relevantYSegment = 1;
  c.linkedChannel = 1;
  c.adcChannel = Settings_Setup.VoltageIn;
  c.adcInputKind = static_cast<uint8_t>(AdcInputKind::Analog);
  Assign_Strings(StrVar(c.adcUnit, sizeof c.adcUnit - 1), StrRef::FromC("V"));
  c.storeTrace = true;
  c.buildInstruction[0] = '\0';
  StimSegmentRecord& first = *AsSegment_Stim(Get_Tree(channelNode, 1));
  first.segClass = static_cast<uint8_t>(SegmentClass::Constant);
  first.voltage = 0.0;
  first.scanRate = 0.0;
  first.duration = split ? kFirstSegment : duration;
  if (split) {
    StimSegmentRecord& rest = *AsSegment_Stim(Get_Tree(channelNode, 2));
    // The Continuous segment starts as a copy of the first, so it keeps voltage 0 and scan rate 0.
    // Only its class and duration change: 25.3 − 10 = 15.3 in the example above.
    rest = first;
    rest.segClass = static_cast<uint8_t>(SegmentClass::Continuous);
    rest.duration = duration - kFirstSegment;
  }
  // If finishing the sequence fails, the sequence node is not handed out.
  return FinishSequence_EchemMethods(sequence, true) ? sequence : nullptr;
}

}  // namespace

TreeNode CheckParameters_OCPMethod(OcpPayload& ocp, bool build) {
  // The negated test also replaces a NaN duration, because any comparison with NaN is false.
  if (!(ocp.OcpDuration >= 0.001)) ocp.OcpDuration = 0.001;
  return build ? CreateSequence(ocp) : nullptr;
}

bool CreateAnalysis_OCPMethod() {
  using F = AnalysisFunctionKind;
  const int16_t e = static_cast<int16_t>(AmplTrace_to_TraceID_DialogUt(0, false));
  // The OCP-value is the Mean over the span 0.95 to 1.0 of the potential trace, which is its last
  // 5 %.
  const AnalysisFunctionSpec_EchemMethods functions[] = {
      {"OCP-value", uint8_t(F::Mean), e, 0.95, 1.0, 1, 0, true},
      {ProgramKind_StimBase == 2 ? "E-mon" : "V-mon", uint8_t(F::Trace), e},
      {"time", uint8_t(F::TraceX), e},
  };
  return BuildAnalysis_EchemMethods({"OCP", kTitle, "Open Circuit Potential", 3, 2, functions, 3});
}

TreeNode StartSequence_OCPMethod(ProtocolEventRecord& event, int32_t& methodIndex) {
  OcpPayload& ocp = As_ProtPayload<OcpPayload>(event);
  // The later steps each return nullptr on failure. By then the auto filter is already on and,
  // from the potentiostat hook onward, the OCP mode is set.
  SetAutoFilter_Amplifier(true);
  TreeNode sequence = CheckParameters_OCPMethod(ocp, true);
  if (sequence == nullptr) return nullptr;
  if (!Hooks_EchemMethods_Installed().setOcpMode()) return nullptr;
  std::string text;
  if (!EventText_EchemMethods(event, text)) {
    OK_Alert(StrRef::FromC("Open Circuit Potential: Error decoding event."));
    return nullptr;
  }
  if (!AddToStore_EchemMethods(text, methodIndex)) return nullptr;
  if (!CreateAnalysis_OCPMethod()) return nullptr;
  // The event is copied only once every step has succeeded. AfterSweep_OCPMethod then reads the
  // flag of the series that actually started.
  running = ocp;
  // Saves the current stimulus ranging and switches it off. AfterSeries_OCPMethod gives the saved
  // state back.
  Change_EchemMethods(stimRanging, Hooks_EchemMethods_Installed().setStimRanging, false);
  return sequence;
}

bool HandOver_OCPMethod(const OcpPayload& ocp, double value) {
  if (ocp.OcpSet == 0 || !std::isfinite(value)) return false;
  Hooks_EchemMethods_Installed().setOcpValue(value);
  return true;
}

// Passes the latest online result at 1. HandOver_OCPMethod drops it unless the running event has
// OcpSet and the value is finite.
void AfterSweep_OCPMethod() { HandOver_OCPMethod(running, GetLastResult_OnlineRun(1)); }

void AfterSeries_OCPMethod() { Restore_EchemMethods(stimRanging, Hooks_EchemMethods_Installed().setStimRanging); }
void AfterBreak_OCPMethod() { AfterSeries_OCPMethod(); }

void InitModule_OCPMethod() {
  // Zeroing the payload sets OcpSet to 0, so no value is handed over before a series has started.
  std::memset(&running, 0, sizeof running);
  stimRanging = Saved_EchemMethods{};
}
