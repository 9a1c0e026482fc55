#include "acquisition/GapFree.h"

#include "acquisition/StimRun.h"
#include "base/Strings.h"
#include "display/TraceKeywords.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "tree/RunState.h"

#include <cmath>
#include <cstdlib>

namespace {

bool Refuse(StrVar message, const char* text) {
  Assign_Strings(message, StrRef::FromC(text));
  return false;
}

// A VC- or CC-SWITCH instruction in a channel's build instruction.
bool SwitchesMode(TreeNode sequence) {
  std::vector<ChannelInstruction_TraceMath> channels;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, n));
    ChannelInstruction_TraceMath i;
    i.text = StrRef(c.buildInstruction);
    i.dacChannel = c.dacChannel;
    i.digitalWordOutput = c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalWord);
    i.recordsTrace = c.adcInputKind != static_cast<uint8_t>(AdcInputKind::None);
    channels.push_back(i);
  }
  int32_t dac = 0, segment = 0;
  char error[128] = {};
  // A broken switch instruction is not a switch; the stimulus check reports it.
  return SwitchMode_TraceMath(channels.data(), static_cast<int32_t>(channels.size()), dac, segment, StrVar(error)) &&
         segment != 0;
}

}  // namespace

bool IsGapFree_GapFree() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolSequence == nullptr || d.SimulatedAq) return false;
  const StimulationRecord& s = *AsStimulation_Stim(d.PoolSequence);
  return s.gapFree && (s.numberSweeps > 1 || s.numberLeaks > 0 || d.Averages > 1);
}

bool CheckStimulus_GapFree(TreeNode sequence, StrVar message) {
  if (sequence == nullptr) return true;
  const StimulationRecord& s = *AsStimulation_Stim(sequence);
  if (!s.gapFree) return true;
  if (ContinuousSegmentInSequence_CheckStim(sequence) && s.numberSweeps > 1) {
    return Refuse(message, "GapFree: Number of Sweeps must be set to 1 if continuous segments are used.");
  }
  // The program's run kind: 0 patch clamp, 1 analysis only, 2 electrochemistry.
  const uint8_t kind = ProgramKind_StimBase;
  if (s.runKindMode != 0 && kind == 2) return Refuse(message, "No auto-ranging allowed during gap-free acquisition.");
  if (s.runKindMode != 0 && kind <= 1 && Settings_Setup.Probes > 1) {
    return Refuse(message, "No active probe selector allowed during gap-free acquisition.");
  }
  if (s.triggerMode > 1) return Refuse(message, "Illegal trigger mode for gap-free acquisition.");
  if (s.leakCompMode == 1) return Refuse(message, "Hardware leak not allowed for gap-free acquisition.");
  if (SwitchesMode(sequence)) return Refuse(message, "Mode switching not allowed for gap-free acquisition.");
  // Leak pulses enter the stream only a leak delay away from the main pulse;
  // closer ones would give every later sweep another zuzev's samples.
  if (s.numberLeaks > 0 && std::fabs(s.leakDelay) < s.sampleInterval) {
    return Refuse(message, "GapFree: Leak Delay must be at least one sample interval.");
  }
  return true;
}

bool PlanStream_GapFree(const std::vector<SweepPulses_GapFree>& sweeps, double sampleInterval, double sweepInterval,
                        int32_t leaks, double leakDelay, int32_t averages, int32_t tail, std::vector<AqBlock>& table,
                        int64_t& streamSamples, StrVar message) {
  table.clear();
  streamSamples = 0;
  const auto pulse = [&](int32_t samples) {
    table.push_back({static_cast<int32_t>(streamSamples), samples, 0});
    streamSamples += samples;
  };
  const auto hold = [&](int64_t samples) {
    if (table.empty()) return Refuse(message, "GapFree: waiting cannot preceed sweep data.");
    table.back().BlockWait += static_cast<int32_t>(samples);
    streamSamples += samples;
    return true;
  };
  const bool before = leaks > 0 && leakDelay <= -sampleInterval;
  const bool after = leaks >= 1 && leakDelay >= sampleInterval;
  int64_t previous = 0;
  for (size_t i = 0; i < sweeps.size(); ++i) {
    if (i > 0 && sweepInterval >= sampleInterval) {
      // In real64 and truncated: 0.15 s at 100 µs is 1499.99... samples.
      const int64_t gap = static_cast<int64_t>(std::trunc(sweepInterval / sampleInterval)) - previous;
      if (gap < 0) return Refuse(message, "GapFree: Sweep Interval must be at least sweep duration (or zero).");
      if (!hold(gap)) return false;
    }
    previous = 0;
    for (int32_t j = 0; j < std::max(1, averages); ++j) {
      if (before) {
        for (int32_t k = 0; k < leaks; ++k) pulse(sweeps[i].leakPoints);
        previous += int64_t{leaks} * sweeps[i].leakPoints;
        if (!hold(static_cast<int64_t>(std::trunc(std::fabs(leakDelay) / sampleInterval)))) return false;
      }
      pulse(sweeps[i].mainPoints);
      previous += sweeps[i].mainPoints;
      if (after) {
        if (!hold(static_cast<int64_t>(std::trunc(leakDelay / sampleInterval)))) return false;
        for (int32_t k = 0; k < leaks; ++k) pulse(sweeps[i].leakPoints);
        previous += int64_t{leaks} * sweeps[i].leakPoints;
      }
    }
  }
  return hold(tail);
}

int32_t ZuzevIndex_GapFree(int32_t sweep, int32_t repetition, int32_t kind, int32_t leak, int32_t averages,
                           int32_t leaks, double leakDelay) {
  const int32_t pulses = leaks + 1;
  int32_t index = (sweep - 1) * std::max(1, averages) * pulses;
  if (averages > 1) index += repetition * pulses;
  switch (kind) {
    case 3: return index + leak;
    case 2: return index + (leaks >= 1 && leakDelay < 0.0 ? leaks : 0);
    case 1: return index + leak - 1;
    default: return index + leaks;
  }
}

int64_t StreamOffset_GapFree(int64_t s, int32_t channel, int32_t channels, int32_t blockSize) {
  const int64_t b = s / blockSize, r = s % blockSize;
  return 2 * (int64_t{blockSize} * (b * channels + channel) + r);
}
