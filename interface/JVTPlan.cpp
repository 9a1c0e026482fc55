// Turning a request (channels, samples, interval) into what the hardware
// can do: the sequence length or slot layout of one frame, the timer setting
// nearest the interval, and the compression that stretches intervals above
// 0.05 s. Also the JVT21/JVT23 sequence words and their acquisition start.
#include "interface/JVTState.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44Interface.h"

#include <algorithm>
#include <cmath>

namespace {

// The longest frame used; a longer interval becomes a frame of this length times a whole
// compression factor.
constexpr double kMaxFrame = 0.05;

int32_t RoundHalfAway(double x) {
  // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int32_t>(std::lround(x));
}

bool IsJvtSequenceType(InterfaceType type) {
  // None is planned like a sequence interface, so intervals can be worked out with no interface
  // open.
  return type == InterfaceType::Jvt21 || type == InterfaceType::Jvt23 || type == InterfaceType::None;
}

}  // namespace

int32_t PhysicalChannels_JVT(int32_t dacCount, int32_t adcCount) {
  // Rounds the larger channel count up to the next of 1, 2, 4, 5, 8, 10, 16, 20: 3 gives 4, 6
  // gives 8 and 11 gives 16. Counts above 20 are kept as they are.
  const int32_t m = std::max(dacCount, adcCount);
  if (m <= 1) return 1;
  if (m == 2) return 2;
  if (m <= 4) return 4;
  if (m == 5) return 5;
  if (m <= 8) return 8;
  if (m <= 10) return 10;
  if (m <= 16) return 16;
  if (m <= 20) return 20;
  return m;
}

int32_t SecondsToTicks_JVT(double& interval) {
  // Clamps to the allowed range, rounds to whole timer ticks and writes the achieved interval
  // back: with a tick of 1e-6 s, 12.4e-6 s becomes 12 ticks and 12e-6 s.
  if (interval < MinSamplingTime_JVTBase) interval = MinSamplingTime_JVTBase;
  if (interval > MaxSamplingTime_JVTBase) interval = MaxSamplingTime_JVTBase;
  const int32_t ticks = RoundHalfAway(interval / SecPerTick_JVTBase);
  interval = ticks * SecPerTick_JVTBase;
  return ticks;
}

double CheckSampleInterval_JVT(double interval) {
  // Only the rounded interval is wanted here; the tick count is discarded.
  SecondsToTicks_JVT(interval);
  return interval;
}

bool Kyv3200ChannelSlots_JVT(int32_t dacCount, int32_t adcCount, const int16_t* dacList, const int16_t* adcList,
                             ChannelPlan_JVT& plan) {
  const JvtFacadeState& f = facade_JVT;
  std::fill(std::begin(plan.dacSlots), std::end(plan.dacSlots), int16_t{0});
  std::fill(std::begin(plan.adcSlots), std::end(plan.adcSlots), int16_t{0});
  int32_t groupA = 0;
  int32_t groupB = 0;
  // Each DAC except the fast port gets a slot. Group A (outputs below 4, the user port and the
  // amplifier port) and group B each fill two DACs per slot, so three group A DACs take slots 1,
  // 1, 2. A fast-port DAC keeps slot 0.
  for (int32_t i = 0; i < dacCount; ++i) {
    const int32_t out = FrameworkOutput_JVT(dacList[i]);
    if (out == f.outFastPort) continue;
    int32_t& group = (out < 4 || out == f.outUserPort || out == f.outAmpPort) ? groupA : groupB;
    plan.dacSlots[i] = static_cast<int16_t>(group / 2 + 1);
    ++group;
  }
  // Enough slots for the larger group: counts of 3 and 1 give (3 + 1) / 2 = 2.
  plan.slotCount = (std::max(groupA, groupB) + 1) / 2;
  constexpr int32_t kSlots = 22;
  // 22 slots of four lanes each; row 0 is unused so that slots count from 1.
  bool taken[kSlots + 1][4] = {};
  for (int32_t i = 0; i < adcCount; ++i) {
    const int32_t in = FrameworkInput_JVT(adcList[i]);
    if (in == f.inFastPort) continue;
    int32_t slot = 0;
    int32_t lane = 0;
    // User and amplifier port inputs take the first slot with lane 0 or 1 free. Any other input is
    // bound to lane (in / 4) & 3, so input 9 goes to lane 2, and takes the first slot where that
    // lane is free.
    if (in == f.inUserPort || in == f.inAmpPort) {
      for (int32_t s = 1; s <= kSlots && slot == 0; ++s) {
        if (!taken[s][0]) {
          slot = s;
          lane = 0;
        } else if (!taken[s][1]) {
          slot = s;
          lane = 1;
        }
      }
    } else {
      lane = (in / 4) & 3;
      for (int32_t s = 1; s <= kSlots && slot == 0; ++s) {
        if (!taken[s][lane]) slot = s;
      }
    }
    // No free slot up to 22 means the inputs do not fit, and planning fails.
    if (slot == 0) return false;
    plan.adcSlots[i] = static_cast<int16_t>(slot);
    taken[slot][lane] = true;
    // Placing an input in slot s also closes its lane pair (0-1 or 2-3) in slot s - 1, so no later
    // input of that pair lands in an earlier slot.
    if (slot > 1) {
      const int32_t pair = lane & 2;
      taken[slot - 1][pair] = true;
      taken[slot - 1][pair + 1] = true;
    }
    plan.slotCount = std::max(plan.slotCount, slot);
  }
  return true;
}

bool PlanChannels_JVT(int32_t sequenceLength, int32_t dacCount, int32_t adcCount, const int16_t* dacList,
                      const int16_t* adcList, double interval, ChannelPlan_JVT& plan) {
  plan = ChannelPlan_JVT{};
  if (dacCount < 0 || adcCount < 0 || dacCount > kMaxSequence_JVT || adcCount > kMaxSequence_JVT) return false;
  // A sequence length below 1 means the length is chosen from the channel counts.
  plan.sequenceLength = sequenceLength >= 1 ? sequenceLength : PhysicalChannels_JVT(dacCount, adcCount);
  if (plan.sequenceLength > kMaxSequence_JVT) return false;
  const InterfaceType type = facade_JVT.type;
  if (IsJvtSequenceType(type)) {
    // This is the time per sequence step. Above kMaxFrame the step is held at kMaxFrame and the
    // rest becomes a whole compression factor: an interval of 0.12 s with length 1 gives 0.12 /
    // 0.05 = 2.4, rounded to 2, so the plan's interval is about 0.1 s, not 0.12 s.
    double s = interval / plan.sequenceLength;
    if (s < MinSamplingTime_JVTBase) s = MinSamplingTime_JVTBase;
    if (s > kMaxFrame) {
      plan.compression = RoundHalfAway(s / kMaxFrame);
      s = kMaxFrame;
    }
    plan.ticks = SecondsToTicks_JVT(s);
    plan.sampleTime = s;
    plan.frame = s * plan.sequenceLength;
    plan.interval = plan.frame * plan.compression;
    return true;
  }
  if (type == InterfaceType::Kyv44) {
    // The KYV44 driver lays out the slots itself and reports how many it used.
    if (dacCount > kDacChannels_JVTBase || adcCount > kAdcChannels_JVTBase) return false;
    int32_t slotCount = 0;
    if (!GetSlots_Kyv44Interface(dacCount, adcCount, dacList, adcList, plan.dacSlots, plan.adcSlots, slotCount)) {
      return false;
    }
    plan.slotCount = slotCount;
  } else if (type != InterfaceType::Kyv3200 ||
             !Kyv3200ChannelSlots_JVT(dacCount, adcCount, dacList, adcList, plan)) {
    return false;
  }
  // Slot counts are rounded up to 1, 2, 4, 5, 8, 10 or above: 3 becomes 4, 6 and 7 become 8, 9
  // becomes 10, and 0 becomes 1.
  int32_t slots = plan.slotCount;
  if (slots == 3) slots = 4;
  if (slots == 6 || slots == 7) slots = 8;
  if (slots == 9) slots = 10;
  if (slots < 1) slots = 1;
  plan.slotCount = slots;
  // s is the time of one pass over the slots at one tick each. The frame is a whole number of
  // passes, at least one, capped at kMaxFrame with the excess in the compression factor: an
  // interval of 0.2 s gives a 0.05 s frame and compression 4.
  const double s = SecPerTick_JVTBase * slots;
  double frame = interval;
  if (interval < s) {
    frame = s;
  } else if (interval > kMaxFrame) {
    frame = kMaxFrame;
    plan.compression = RoundHalfAway(interval / kMaxFrame);
  }
  plan.ticks = RoundHalfAway(frame / s);
  plan.frame = plan.ticks * s;
  plan.sampleTime = s;
  plan.interval = plan.frame * plan.compression;
  return true;
}

bool GetIntervalAndCompression_JVT(int32_t sequenceLength, int32_t dacCount, int32_t adcCount,
                                   const int16_t* dacList, const int16_t* adcList, double& interval,
                                   double& sampleTime, int32_t& compression) {
  ChannelPlan_JVT plan;
  if (!PlanChannels_JVT(sequenceLength, dacCount, adcCount, dacList, adcList, interval, plan)) return false;
  interval = plan.interval;
  sampleTime = plan.sampleTime;
  compression = plan.compression;
  return true;
}

bool GetOffsets_JVT(int32_t sequenceLength, int32_t dacCount, int32_t adcCount, const int16_t* dacList,
                    const int16_t* adcList, double& interval, double* dacOffsets, double* adcOffsets) {
  ChannelPlan_JVT plan;
  if (!PlanChannels_JVT(sequenceLength, dacCount, adcCount, dacList, adcList, interval, plan)) return false;
  interval = plan.interval;
  const InterfaceType type = facade_JVT.type;
  // Offsets are each channel's time within the frame. Slot interfaces place a channel one tick per
  // slot after slot 1, and a slot-0 channel at 0. The JVT21 spreads the sequence evenly, so a
  // 40e-6 s frame of length 4 gives 0, 10e-6, 20e-6 and 30e-6 s.
  for (int32_t i = 0; i < dacCount; ++i) {
    if (type == InterfaceType::Kyv3200 || type == InterfaceType::Kyv44) {
      dacOffsets[i] = plan.dacSlots[i] >= 1 ? (plan.dacSlots[i] - 1) * SecPerTick_JVTBase : 0.0;
    } else if (type == InterfaceType::Jvt21) {
      dacOffsets[i] = plan.frame * i / plan.sequenceLength;
    } else {
      dacOffsets[i] = 0.0;
    }
  }
  for (int32_t i = 0; i < adcCount; ++i) {
    if (type == InterfaceType::Kyv3200 || type == InterfaceType::Kyv44) {
      adcOffsets[i] = plan.adcSlots[i] >= 1 ? (plan.adcSlots[i] - 1) * SecPerTick_JVTBase : 0.0;
    } else if (type == InterfaceType::Jvt21) {
      adcOffsets[i] = plan.frame * i / plan.sequenceLength;
    } else if (type == InterfaceType::Jvt23) {
      // Every JVT23 input gets the same offset, sample time minus interval, which is negative
      // whenever the interval exceeds one sample time.
      adcOffsets[i] = plan.sampleTime - plan.interval;
    } else {
      adcOffsets[i] = 0.0;
    }
  }
  // A plan that succeeds but yields no positive interval also counts as failure here.
  return interval > 0.0;
}

uint16_t Jvt21SequenceWord_JVT(int32_t dac, int32_t adc) {
  const JvtFacadeState& f = facade_JVT;
  uint16_t word = 0;
  // Bits 0-2 hold 7 minus the mapped input, and bit 5 marks no input (any adc outside 0 to 15).
  // Bits 3-4 hold 3 minus the mapped output, and bit 6 marks no output. With adcMap giving 2 and
  // dacMap giving 1, the word is 5 | 2 << 3 = 0x15.
  if (adc >= 0 && adc < 16) {
    word |= static_cast<uint16_t>((7 - f.adcMap[adc]) & 7);
  } else {
    word |= 0x20;
  }
  if (dac >= 0 && dac < 8) {
    word |= static_cast<uint16_t>(((3 - f.dacMap[dac]) & 3) << 3);
  } else {
    word |= 0x40;
  }
  return word;
}

uint16_t Jvt23SequenceWord_JVT(int32_t dac, int32_t adc, bool output, bool last) {
  const JvtFacadeState& f = facade_JVT;
  // The input goes in bits 7-10, or 8 when there is none. The output goes in bits 11-13: 7 with
  // outputs off, 4 for channel 9, and 5 for any other channel outside 0 to 7. Bit 14 ends the
  // sequence, plus bit 15 when outputting: input 3, output 2, last with output gives 0x1180 |
  // 0xC000 = 0xD180.
  const int32_t in = adc >= 0 && adc < 16 ? f.adcMap[adc] : 8;
  const int32_t out = !output ? 7 : (dac >= 0 && dac < 8) ? f.dacMap[dac] : dac == 9 ? 4 : 5;
  uint16_t word = static_cast<uint16_t>(((in & 15) << 7) | ((out & 7) << 11));
  if (last) word |= 0x4000;
  if (last && output) word |= 0x8000;
  return word;
}

void SetSequence_JVT(int32_t length, int32_t dacCount, int32_t adcCount, const int16_t* dacList,
                     const int16_t* adcList, bool output) {
  JvtFacadeState& f = facade_JVT;
  if (f.state == InterfaceState::Closed) return;
  if (f.type != InterfaceType::Jvt21 && f.type != InterfaceType::Jvt23) {
    RaiseError_JVT("\"SetSequence\" not allowed.");
    return;
  }
  const bool j21 = f.type == InterfaceType::Jvt21;
  // The acquisition is initialized before anything is stored; if that fails, the stored sequence
  // is left unchanged.
  f.lastResult = j21 ? Kyv21_InitializeAcquisition(f.device) : Kyv23_InitializeAcquisition(f.device);
  if (f.lastResult != 0) {
    ReportError_JVT();
    return;
  }
  const int32_t previous = f.sequenceLength;
  f.sequenceLength = length;
  f.fifoResetPending = true;
  uint16_t words[kMaxSequence_JVT];
  bool same = length == previous;
  for (int32_t i = 0; i < length; ++i) {
    // Positions past a list's count repeat its first entry, and an empty list gives channel 0:
    // DACs {2, 5} over length 4 give 2, 5, 2, 2.
    f.sequenceDac[i] = i < std::max(dacCount, 1) && dacCount > 0 ? dacList[i] : dacCount > 0 ? dacList[0] : 0;
    f.sequenceAdc[i] = i < std::max(adcCount, 1) && adcCount > 0 ? adcList[i] : adcCount > 0 ? adcList[0] : 0;
    words[i] = j21 ? Jvt21SequenceWord_JVT(f.sequenceDac[i], f.sequenceAdc[i])
                   : Jvt23SequenceWord_JVT(f.sequenceDac[i], f.sequenceAdc[i], output, i == length - 1);
    same = same && words[i] == f.sequenceWords[i];
  }
  // The JVT23 keeps its sequence across acquisitions; sending it again is
  // only needed when it changed.
  if (!j21 && same) return;
  // The JVT21 is sent its words every time.
  std::copy(words, words + length, f.sequenceWords);
  f.lastResult = j21 ? Kyv21_SetSequence(f.device, length, words) : Kyv23_SetSequence(f.device, length, words);
  if (f.lastResult != 0) ReportError_JVT();
}

void SetPipelineLength_JVT(int32_t dacCount, int32_t adcCount) {
  const int32_t m = std::max(dacCount, adcCount);
  switch (facade_JVT.type) {
    case InterfaceType::Jvt21: facade_JVT.pipelineLength = 5; break;
    // The JVT23's pipeline grows with the channels: 4 channels give 2 * 4 + 3 = 11, while one
    // channel or none gives 5, as on the JVT21. Other interfaces get 0.
    case InterfaceType::Jvt23: facade_JVT.pipelineLength = m < 2 ? 5 : 2 * m + 3; break;
    default: facade_JVT.pipelineLength = 0; break;
  }
}

void StartJvt21and23_JVT(int32_t ticks, uint16_t flags) {
  JvtFacadeState& f = facade_JVT;
  // This acts only once the state is already Acquiring. The timer is set before the start, and if
  // setting it fails the start is skipped.
  if (f.state != InterfaceState::Acquiring) return;
  if (f.type == InterfaceType::Jvt21) {
    f.lastResult = Kyv21_SetSamplingInterval(f.device, ticks);
  } else if (f.type == InterfaceType::Jvt23) {
    f.lastResult = Kyv23_SetSamplingInterval(f.device, ticks, 0);
  } else {
    RaiseError_JVT("\"Start_JVT21and23_Acquisition\" not allowed.");
    return;
  }
  if (f.lastResult != 0) {
    ReportError_JVT();
    return;
  }
  const int32_t trigger = (flags & kTrigger_JVT) != 0 ? 1 : 0;
  const int32_t output = (flags & kDacOutput_JVT) != 0 ? 1 : 0;
  // The switch arguments are inverted: a set Switch2 flag passes 0 as switch3 and a clear one
  // passes 1; Switch1 and switch4 work the same way.
  const int32_t switch3 = (flags & kSwitch2_JVT) != 0 ? 0 : 1;
  const int32_t switch4 = (flags & kSwitch1_JVT) != 0 ? 0 : 1;
  f.lastResult = f.type == InterfaceType::Jvt21 ? Kyv21_Start(f.device, trigger, output, switch3, switch4)
                                                : Kyv23_Start(f.device, trigger, output, switch3, switch4);
  if (f.lastResult != 0) ReportError_JVT();
}
