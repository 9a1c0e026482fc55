// The channel tables of one zuzev: which inputs are sampled into which
// acquisition buffer, which DA channels play which template, and the holding
// each output returns to.
#include "acquisition/ContAlloc.h"
#include "acquisition/StimRun.h"
#include "base/TermIO.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <string>

namespace {

// These are the list entries of the digital input word and the digital output word. Entry 9
// replaces 8 while a mode switch segment is set.
constexpr int16_t kDigitalInput = 16;
constexpr int16_t kDigitalOutput = 8;
constexpr int16_t kDigitalOutputSwitch = 9;

const StimulationRecord& S(TreeNode n) { return *AsStimulation_Stim(n); }
const StimChannelRecord& C(TreeNode n) { return *AsChannel_Stim(n); }

void IllegalChannel(const char* what, int32_t number) {
  const std::string line = std::string(" ## StimRun: illegal ") + what + std::to_string(number) + " ## ";
  WriteLine_TermIO(std::string_view(line));
}

// Only the first count entries are searched, so the entries not yet filled for this zuzev never
// match.
bool Listed(const int16_t* list, int32_t count, int16_t value) {
  return std::find(list, list + count, value) != list + count;
}

// Decides whether the zuzev waits for a trigger. Mode 3 triggers only leak index 0 and mode 2
// triggers every zuzev. Mode 1 triggers only on the first sweep, either the main zuzev when there
// are no leaks or leakDelay >= 0, or the first leak before the main one. Any other mode never
// triggers.
bool TriggerFor(const StimulationRecord& s, bool firstSweep, ZuzevKind kind, int32_t leakIndex) {
  switch (s.triggerMode) {
    case 3: return leakIndex == 0;
    case 2: return true;
    case 1:
      if (!firstSweep) return false;
      if (kind == ZuzevKind::Main) return s.numberLeaks <= 0 || s.leakDelay >= 0.0;
      return kind == ZuzevKind::LeakBeforeMain && leakIndex == 1;
    default: return false;
  }
}

// Even leak pulses of an alternating channel are mirrored; averaging
// alternated leaks flips them again on every other repetition. The read-out
// negates the same pulses.
bool LeakInverted(const StimChannelRecord& c, TreeNode sweep, int32_t leakIndex) {
  // Without altLeakAverage, leak 2 is inverted and leaks 1 and 3 are not. With it and an odd
  // averageCount on the sweep's first trace, leaks 1 and 3 are inverted instead.
  if (leakIndex <= 0 || !c.leakAlternate) return false;
  bool inverted = leakIndex % 2 == 0;
  TreeNode first = sweep != nullptr && Entries_Tree(sweep) > 0 ? Get_Tree(sweep, 1) : nullptr;
  if (c.altLeakAverage && first != nullptr && static_cast<const PulsedTrace*>(first)->averageCount % 2 != 0) {
    inverted = !inverted;
  }
  return inverted;
}

// The main zuzev plays the slot's main template. A leak plays the alternate leak template when it
// is inverted and one exists, and the plain leak template otherwise.
int16_t* TemplateOf(int32_t slot, ZuzevKind kind, bool inverted) {
  const Slot_StimGen& t = SlotTable_StimGen[slot];
  if (kind == ZuzevKind::Main) return t.main;
  return inverted && t.altLeak != nullptr ? t.altLeak : t.leak;
}

// The value the output holds after the zuzev; with leak pulses the last
// samples of the template are set to it.
int16_t HoldingAfter(const StimulationRecord& s, const StimChannelRecord& c, int32_t dac, ZuzevKind kind,
                     int32_t leakIndex, int16_t* buffer, int32_t points) {
  // Without leak pulses the output returns to its plain holding and the buffer is left untouched.
  if (!c.leakOn || s.numberLeaks <= 0) return HoldDacUnits_StimGen[dac];
  bool leakHold = false;
  // The leak holding applies after the main zuzev to every leak but the last. It applies on the
  // main zuzev when leaks follow it and holdMode is 2. Before the main zuzev it applies to every
  // leak but the last, or to all of them when holdMode is 2.
  if (kind == ZuzevKind::LeakAfterMain) leakHold = leakIndex < s.numberLeaks;
  if (kind == ZuzevKind::Main) leakHold = s.leakDelay >= 0.0 && c.leakHoldMode == 2;
  if (kind == ZuzevKind::LeakBeforeMain) leakHold = leakIndex < s.numberLeaks || c.leakHoldMode == 2;
  const int16_t value = leakHold ? LeakHoldDacUnits_StimGen[dac] : HoldDacUnits_StimGen[dac];
  if (buffer != nullptr) {
    // The clamp keeps the filled tail inside the buffer: with 100 points and 120 after-stimulus
    // points, the whole buffer takes the value.
    const int32_t after = std::clamp(AfterStimPoints_StimGen, 0, points);
    std::fill(buffer + points - after, buffer + points, value);
  }
  return value;
}

}  // namespace

bool PrepareStimulus_StimRun(bool firstSweep, ZuzevKind kind, bool keepInterval) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // The copy in the data file's stimulus tree is preferred to the pool's sequence. Without either,
  // nothing is prepared.
  TreeNode sequence = d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence;
  if (sequence == nullptr) return false;
  const StimulationRecord& s = S(sequence);
  d.ZuzevPoints = kind == ZuzevKind::Main ? d.MainPoints : d.LeakPoints;
  // The duration counts one interval more than the points: 1000 points at an interval of 1e-5 give
  // 0.01001.
  d.ZuzevDuration = (d.ZuzevPoints + 1) * s.sampleInterval;
  d.TriggerPending = TriggerFor(s, firstSweep, kind, d.LeakIndex);
  // Every zuzev starts from cleared DA lists and holdings, and the AD buffer of each list position
  // is fetched again.
  for (int32_t k = 0; k < ListEntries_StimRun; ++k) {
    d.AdcBufferList[k] = AdcBufferAdr_ContAlloc(k);
    d.DacBufferList[k] = nullptr;
    d.DacHolding[k] = 0;
  }
  // Entry 0 is preset to the digital input, but Listed ignores it at count 0, so the first listed
  // input overwrites it.
  d.AdcList[0] = kDigitalInput;
  int32_t inputs = 0, outputs = 0;
  const int32_t channels = Count_Stim(sequence);
  for (int32_t n = 1; n <= channels; ++n) {
    const StimChannelRecord& c = C(Child_Stim(sequence, n));
    // Digital inputs (kinds 2 and 3) share one entry for the digital word. An AD channel is listed
    // once however many channels record it, and inputs beyond the list's capacity are dropped.
    if (c.adcInputKind == 2 || c.adcInputKind == 3) {
      if (!Listed(d.AdcList, inputs, kDigitalInput) && inputs < ListEntries_StimRun) d.AdcList[inputs++] = kDigitalInput;
    } else if (c.adcInputKind == 1) {
      if (c.adcChannel < 0 || c.adcChannel >= NumberAdcChannels_JVTBase) {
        IllegalChannel("AD-channel: ", c.adcChannel);
        return false;
      }
      if (!Listed(d.AdcList, inputs, c.adcChannel) && inputs < ListEntries_StimRun) d.AdcList[inputs++] = c.adcChannel;
    }
    if (c.stimOutputKind == 2 || c.stimOutputKind == 3) {
      // Both digital output kinds share one entry, whichever word already holds it. It plays the
      // digital slot's uninverted template and keeps holding 0.
      const int16_t word = d.ModeSwitchSegment != 0 ? kDigitalOutputSwitch : kDigitalOutput;
      if (!Listed(d.DacList, outputs, kDigitalOutput) && !Listed(d.DacList, outputs, kDigitalOutputSwitch) &&
          outputs < ListEntries_StimRun) {
        d.DacBufferList[outputs] = TemplateOf(DigitalSlot_StimGen, kind, false);
        d.DacList[outputs++] = word;
      }
    } else if (c.stimOutputKind == 1) {
      const int16_t dac = c.dacChannel;
      // DA channels 10 and 13 are accepted beside the interface's own channels, but each one also
      // needs a slot in the template table.
      if (!((dac >= 0 && dac < NumberDacChannels_JVTBase) || dac == 10 || dac == 13) || dac >= Slots_StimGen) {
        IllegalChannel("DA-channel: ", dac);
        return false;
      }
      // A DA channel that is already listed keeps its first template and holding.
      if (Listed(d.DacList, outputs, dac) || outputs >= ListEntries_StimRun) continue;
      const bool inverted = LeakInverted(c, d.CurrentSweep, d.LeakIndex);
      int16_t* buffer = TemplateOf(dac, kind, inverted);
      d.DacBufferList[outputs] = buffer;
      d.DacHolding[outputs] = HoldingAfter(s, c, dac, kind, d.LeakIndex, buffer, d.ZuzevPoints);
      d.DacList[outputs++] = dac;
    }
  }
  double minInterval = 0.0;
  // The lists are padded up to the count GetChannelInfo_StimGen returns, capped at the list's
  // size.
  const int32_t physical = GetChannelInfo_StimGen(sequence, keepInterval, minInterval);
  const int32_t pad = std::min(physical, ListEntries_StimRun);
  // On boards 0 and 1 the unused entries repeat entry 0: with 2 inputs and a pad of 4, entries 2
  // and 3 repeat entry 0. The holdings of padded DA entries stay 0.
  if ((Settings_Setup.ADBoard == 0 || Settings_Setup.ADBoard == 1) && inputs > 0) {
    for (int32_t i = inputs; i < pad; ++i) d.AdcList[i] = d.AdcList[0];
    if (outputs > 0) {
      for (int32_t i = outputs; i < pad; ++i) {
        d.DacList[i] = d.DacList[0];
        d.DacBufferList[i] = d.DacBufferList[0];
      }
    }
  }
  // When the file's copy was used, the pool sequence takes over the channel counts and sample
  // interval that the copy ended up with.
  if (d.PoolSequence != nullptr && d.PoolSequence != sequence) {
    StimulationRecord& pool = *AsStimulation_Stim(d.PoolSequence);
    pool.actualAdcChannels = s.actualAdcChannels;
    pool.actualDacChannels = s.actualDacChannels;
    pool.sampleInterval = s.sampleInterval;
  }
  return true;
}
