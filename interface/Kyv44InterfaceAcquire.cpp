// The acquisition half of the KYV44 interface: channels mapped to units and
// codes, laid into the slots of a frame, dummy inputs for the master clock,
// one-shot and continuous sweeps, ring transfers, calibration scaling, the
// slave's sample delay, clipping and the optional transfer trace.
#include "interface/Kyv44InterfaceState.h"

#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Same module state as the management half, reached through the same alias.
Kyv44InterfaceState& S = kyv44_Kyv44Interface;

// The cache never shrinks below this many samples. A request for 1000 still allocates 65536.
constexpr int32_t kMinCache = 65536;
// Sampling intervals are passed to the units in 5 µs ticks. For example, 1e-4 s becomes 20 ticks.
constexpr double kTick = 5e-6;
// Sweeps longer than this are always streamed, never done one-shot.
constexpr double kOneShotSeconds = 0.2;

int16_t Limit16(double value) {
  if (value >= 32767.0) return 32767;
  if (value <= -32768.0) return -32768;
  return static_cast<int16_t>(value);  // toward zero
}

// These outputs get codes 6 and 7 from DacProperties; they are words, so calibration never touches
// them.
bool IsDigitalOutput(int32_t channel) {
  return channel == 8 || channel == 9 || channel == 11 || channel == 12;
}

// These inputs get codes 10 and 11 from AdcProperties; they are words, so calibration never
// touches them.
bool IsDigitalInput(int32_t channel) {
  return channel == 16 || channel == 17 || channel == 19 || channel == 20;
}

// Grows the cache to hold `samples`; false when that memory is not there.
bool EnsureCache(int64_t samples) {
  // Only grows. assign zeroes the whole cache, and any pointer into the old cache becomes invalid.
  // Callers therefore size the cache before building vectors that point into it. A failed
  // allocation leaves the cache empty.
  samples = std::max<int64_t>(samples, kMinCache);
  if (static_cast<int64_t>(S.cache.size()) >= samples) return true;
  try {
    S.cache.assign(static_cast<size_t>(samples), 0);
  } catch (const std::bad_alloc&) {
    S.cache.clear();
    return false;
  }
  return true;
}

// Recounts each unit's channels from the module lists. realAdcCount leaves out inputs with code 9.
// The read flags are reset for AddMasterClock to set again.
void CountUnitChannels() {
  for (UnitSlots_Kyv44Interface& u : S.plan.units) {
    u.dacCount = u.adcCount = u.realAdcCount = 0;
    u.read = false;
  }
  for (int32_t i = 0; i < S.dacCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    DacProperties_Kyv44Interface(S.dacList[i], unit, code);
    ++S.plan.units[unit].dacCount;
  }
  for (int32_t i = 0; i < S.adcCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    AdcProperties_Kyv44Interface(S.adcList[i], unit, code);
    ++S.plan.units[unit].adcCount;
    if (code != 9) ++S.plan.units[unit].realAdcCount;
  }
}

// Buffer index −1 marks an input with no caller buffer. MakeInDataVector points it at the cache
// start, and ScaleInputData skips it there.
void AddDummy(int32_t channel) {
  S.adcList[S.adcCount] = static_cast<int16_t>(channel);
  S.adcBuffer[S.adcCount] = -1;
  ++S.adcCount;
}

// Whether a sweep asked for as one-shot can be one: it must be short, fit
// the units' FIFOs, and keep off the slave unless the slave may join it.
// Decided before anything is laid out, because what the start must hold
// depends on it.
bool OneShotPossible(int32_t dacCount, const int16_t* dacList, int32_t adcCount, const int16_t* adcList,
                     int32_t outputSamples, int32_t inputSamples, double duration) {
  // For example, 1000 samples at 1e-4 s take 0.1 s and may be one-shot, while 3000 samples take
  // 0.3 s and are streamed. The sample counts must also be within the per-unit limits that
  // OpenDevice found.
  if (duration > kOneShotSeconds || outputSamples > S.oneShotOutputLimit || inputSamples > S.oneShotInputLimit) {
    return false;
  }
  // With two units and no pulsed slave, any slave channel forces streaming.
  if (S.pulsedSlave || S.activeUnits < 2) return true;
  int32_t unit = 0;
  int32_t code = 0;
  for (int32_t i = 0; i < dacCount; ++i) {
    DacProperties_Kyv44Interface(dacList[i], unit, code);
    if (unit == 1) return false;
  }
  for (int32_t i = 0; i < adcCount; ++i) {
    AdcProperties_Kyv44Interface(adcList[i], unit, code);
    if (unit == 1) return false;
  }
  return true;
}

// Unit 0 is always run and read: it is the master clock of the device.
void AddMasterClock(int32_t adcCount, const int16_t* adcList, int16_t* const* buffers, bool oneShot) {
  // The caller's inputs are copied, and each one's buffer index is its list position.
  S.adcCount = adcCount;
  for (int32_t i = 0; i < adcCount; ++i) {
    S.adcList[i] = adcList[i];
    S.adcBuffer[i] = i;
  }
  // A single input without a buffer is handled like a dummy.
  if (adcCount == 1 && (buffers == nullptr || buffers[0] == nullptr)) S.adcBuffer[0] = -1;
  CountUnitChannels();
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    UnitSlots_Kyv44Interface& unit = S.plan.units[u];
    if (unit.dacCount + unit.adcCount == 0) continue;
    // While streaming, a unit with outputs but no inputs gets its first input channel (0 or 8) as
    // a dummy.
    if (unit.adcCount == 0 && !oneShot) {
      AddDummy(8 * u);
      ++unit.adcCount;
      ++unit.realAdcCount;
    }
    // Units without channels are skipped above, so their read flag stays false.
    unit.read = oneShot || u == 0 || S.pulsedSlave || (unit.dacCount > 0 && unit.realAdcCount > 0);
  }
  const bool anyRead = S.plan.units[0].read || S.plan.units[1].read;
  // Adds dummy input 0 when no unit is read, or, while streaming, when the master has no channels.
  // For example, streaming with slave input 8 alone adds input 0 as well.
  if (!anyRead || (!S.plan.units[0].read && !oneShot)) {
    S.plan.units[0].read = true;
    AddDummy(0);
    ++S.plan.units[0].adcCount;
    ++S.plan.units[0].realAdcCount;
  }
}

// The buffer of each active input: the caller's, or the cache start for a
// dummy or a missing one.
void MakeInDataVector(int16_t* const* buffers, int16_t** vector) {
  // All dummies share the cache start, and their samples overwrite each other there.
  for (int32_t i = 0; i < S.adcCount; ++i) {
    const int32_t b = S.adcBuffer[i];
    int16_t* target = b >= 0 && buffers != nullptr ? buffers[b] : nullptr;
    vector[i] = target != nullptr ? target : S.cache.data();
  }
}

// Picks, in frame order, one unit's buffers out of the output and input
// vectors (a null vector is left alone); false when a needed one is missing.
bool UserToKyv44Vector(int32_t unit, int16_t* const* outputs, int16_t* const* inputs) {
  // The plan's entries hold positions in the lists given to ComputeSlots, so both vectors must be
  // in that list order. Each unit's buffers come out in slot order, with the first chip or output
  // before the second.
  UnitSlots_Kyv44Interface& u = S.plan.units[unit];
  int32_t n = 0;
  for (const ChannelDescr_Kyv44Interface& d : S.plan.dac) {
    if (d.unit != unit || outputs == nullptr) continue;
    if (d.index < 0) {
      u.outputBuffers[n++] = nullptr;
      continue;
    }
    if (outputs[d.index] == nullptr) return false;
    u.outputBuffers[n++] = outputs[d.index];
  }
  n = 0;
  for (const ChannelDescr_Kyv44Interface& d : S.plan.adc) {
    if (d.unit != unit || inputs == nullptr) continue;
    if (d.index < 0) {
      u.inputBuffers[n++] = nullptr;
      continue;
    }
    if (inputs[d.index] == nullptr) return false;
    u.inputBuffers[n++] = inputs[d.index];
  }
  return true;
}

// The calibrated copies of the outputs go into runs of the cache; digital
// words and unscaled data keep the caller's buffers.
void ScaleOutputData(int32_t count, int32_t samples, const int16_t* list, const int16_t* const* buffers,
                     int16_t** vector) {
  // Each scaled channel gets its own run of `samples` in the cache. For example, the third scaled
  // channel starts at cache + 2 × samples. Callers size the cache for dacCount runs.
  int32_t run = 0;
  for (int32_t i = 0; i < count; ++i) {
    vector[i] = const_cast<int16_t*>(buffers[i]);
    if (!S.scaleDac || IsDigitalOutput(list[i]) || buffers[i] == nullptr) continue;
    int32_t unit = 0;
    int32_t code = 0;
    DacProperties_Kyv44Interface(list[i], unit, code);
    const double scale = S.units[unit].outputScale[code - 1];
    const double offset = S.units[unit].outputOffset[code - 1];
    int16_t* target = S.cache.data() + static_cast<int64_t>(run) * samples;
    ++run;
    // Internal scaling turns values into codes: value × 3200 × scale − 3200 × offset. With scale
    // 0.001 and offset 0.01, 1000 becomes 3200 − 32 = 3168.
    if (S.internalScaling) {
      const double factor = 3200.0 * scale;
      const double shift = 3200.0 * offset;
      for (int32_t k = 0; k < samples; ++k) target[k] = Limit16(buffers[i][k] * factor - shift);
    } else {
      // Without internal scaling the caller's codes are already scaled, so only the offset is
      // taken off. An offset of 0.01 subtracts 32, and 1000 becomes 968.
      const auto shift = static_cast<int32_t>(3200.0 * offset);
      for (int32_t k = 0; k < samples; ++k) target[k] = Limit16(static_cast<double>(buffers[i][k]) - shift);
    }
    vector[i] = target;
  }
}

// In place, skipping dummies and digital inputs.
void ScaleInputData(int32_t samples, int16_t* const* vector) {
  // Works in the caller's buffers, so it must run after the samples have arrived there.
  if (!S.scaleAdc) return;
  for (int32_t i = 0; i < S.adcCount; ++i) {
    int16_t* data = vector[i];
    if (data == nullptr || data == S.cache.data() || IsDigitalInput(S.adcList[i])) continue;
    int32_t unit = 0;
    int32_t code = 0;
    AdcProperties_Kyv44Interface(S.adcList[i], unit, code);
    const double scale = S.units[unit].inputScale[code - 1];
    const double offset = S.units[unit].inputOffset[code - 1];
    if (S.internalScaling) {
      const double factor = 3200.0 * scale;
      const double shift = 3200.0 * offset;
      // The inverse direction of the output scaling: code × 3200 × scale + 3200 × offset.
      for (int32_t k = 0; k < samples; ++k) data[k] = Limit16(data[k] * factor + shift);
    } else {
      // Without internal scaling only offset / scale is added, truncated. For example, offset 0.01
      // with scale 0.001 adds 10. A scale of 0 adds nothing.
      const auto shift = scale != 0.0 ? static_cast<int32_t>(offset / scale) : 0;
      for (int32_t k = 0; k < samples; ++k) data[k] = Limit16(static_cast<double>(data[k]) + shift);
    }
  }
}

// Units are written in turn and it stops at the first refusal. An earlier unit's block is then
// already in its ring.
int32_t WriteToFifo(int32_t samples, int16_t* const* vector) {
  if (S.device == nullptr) return kNotOpened_Kyv44Interface;
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    if (!UserToKyv44Vector(u, vector, nullptr)) return kInternal_Kyv44Interface;
    UnitSlots_Kyv44Interface& unit = S.plan.units[u];
    if (unit.dacCount == 0) continue;
    // A refused write (no room in the ring) loses stimulus: the caller hears of it.
    const int32_t status = Kyv44_ContinuousOutputWrite(S.device, u, samples, unit.outputBuffers);
    if (CallFailed_Kyv44Interface(status)) return status;
  }
  return 0;
}

// ---- trace -------------------------------------------------------------------

char UnitLetter(int32_t unit) { return unit == 0 ? 'm' : 's'; }

// Prints the frame's channels as unit letter plus name. DAC codes 1..4 show as 0..3, with 5 as T,
// 6 as D and 7 as E; ADC codes 1..8 show as 0..7, with 9 as M, 10 as D and 11 as E. For example,
// output channel 5 is unit 1, code 2, shown as " s1".
void TraceChannels(bool outputOn) {
  WriteLn_TermIO();
  char line[256] = "DA:";
  if (!outputOn || S.dacCount == 0) Concat_Strings(line, " none");
  for (int32_t i = 0; outputOn && i < S.dacCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    DacProperties_Kyv44Interface(S.dacList[i], unit, code);
    char item[8];
    const char name = code == 5 ? 'T' : code == 7 ? 'E' : code == 6 ? 'D' : static_cast<char>('0' + code - 1);
    std::snprintf(item, sizeof item, " %c%c", UnitLetter(unit), name);
    Concat_Strings(line, item);
  }
  WriteLine_TermIO(line);
  Assign_Strings(line, "AD:");
  if (S.adcCount == 0) Concat_Strings(line, " none");
  for (int32_t i = 0; i < S.adcCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    AdcProperties_Kyv44Interface(S.adcList[i], unit, code);
    char item[8];
    const char name = code == 9 ? 'M' : code == 11 ? 'E' : code == 10 ? 'D' : static_cast<char>('0' + code - 1);
    std::snprintf(item, sizeof item, " %c%c", UnitLetter(unit), name);
    Concat_Strings(line, item);
  }
  WriteLine_TermIO(line);
  Assign_Strings(line, "FIFO:  ");
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    Concat_Strings(line, S.plan.units[u].read ? "read" : "skip");
    Concat_Strings(line, "                ");
  }
  WriteLine_TermIO(line);
}

// Compares the wall time since start with samples × interval. For example, 5000 samples at 1e-4 s
// are expected at 0.5 s. A change of more than 10 ms in that difference between polls is flagged
// as JUMP.
void TracePoll(int32_t available) {
  char line[256];
  int32_t used = std::snprintf(line, sizeof line, "%6d ", S.polls + 1);
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    const UnitSlots_Kyv44Interface& unit = S.plan.units[u];
    const char* kind = unit.dacCount > 0 && unit.adcCount > 0 ? "       DA_AD:"
                       : unit.adcCount > 0                   ? "       ___AD:"
                       : unit.dacCount > 0                   ? "       DA___:"
                                                             : "       _____:";
    used += std::snprintf(line + used, sizeof line - used, "%s%7d", kind, S.units[u].inputAvailable);
  }
  // totalRead grows only in TraceRead, so these figures are meaningful only while the trace is on.
  const int64_t samples = S.totalRead + available;
  const double elapsed = GetTime_RealTime() - S.startTime;
  const double expected = static_cast<double>(samples) * S.interval;
  const double difference = elapsed - expected;
  used += std::snprintf(line + used, sizeof line - used, " =>%12lld, %g, %g,%7.3f", static_cast<long long>(samples),
                        elapsed, expected, difference);
  if (S.totalRead > 0 && std::fabs(difference - S.lastDifference) > 0.01) {
    used += std::snprintf(line + used, sizeof line - used, "  JUMP");
  }
  S.lastDifference = difference;
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    if (S.units[u].overflowSeen) used += std::snprintf(line + used, sizeof line - used, "  OVERFLOW-%d", u + 1);
  }
  WriteLine_TermIO(line);
}

// Flags a read larger than the last reported availability.
void TraceRead(int32_t samples) {
  char line[128];
  std::snprintf(line, sizeof line, "%6d ReadFromFifo: %6d, %6d%s", S.polls, samples, S.activeAvailable,
                samples > S.activeAvailable ? "   READ OVERFLOW" : "");
  WriteLine_TermIO(line);
  S.totalRead += samples;
}

}  // namespace

void InitAcquisition_Kyv44Interface() {
  S.dacCount = S.adcCount = 0;
  S.acquisition = 0;
  S.activeAvailable = 0;
  S.delay = 0;
  S.delayMode = 0;
  S.internalScaling = true;
  S.polls = 0;
  S.totalRead = 0;
  S.lastDifference = 0.0;
  DeleteCache_Kyv44Interface();
}

// Empties both buffers and asks for their memory back; the next start reallocates.
void DeleteCache_Kyv44Interface() {
  S.cache.clear();
  S.cache.shrink_to_fit();
  S.staging.clear();
  S.staging.shrink_to_fit();
}

// Channels 0..7 map to unit channel / 4 and code channel % 4 + 1; for example, 6 gives unit 1,
// code 3. Of the others, 8 and 11 give code 6, 9 and 12 give code 7, and any other channel gives
// code 5 (such as 10 or 13). Channels from 11 up belong to unit 1.
void DacProperties_Kyv44Interface(int32_t channel, int32_t& unit, int32_t& code) {
  if (channel >= 0 && channel <= 7) {
    unit = channel / 4;
    code = channel % 4 + 1;
    return;
  }
  unit = channel >= 11 ? 1 : 0;
  switch (channel) {
    case 8: case 11: code = 6; break;
    case 9: case 12: code = 7; break;
    default: code = 5; break;
  }
}

// Channels 0..15 map to unit channel / 8 and code channel % 8 + 1, unless mapped by MapMuxAdc to
// code 9; for example, 11 gives unit 1, code 4. Of the others, 16 and 19 give code 10, 17 and 20
// give code 11, and the rest give code 9 (such as 18 or 21).
void AdcProperties_Kyv44Interface(int32_t channel, int32_t& unit, int32_t& code) {
  if (channel >= 0 && channel <= 15) {
    unit = channel / 8;
    code = channel == S.muxAdc[0] || channel == S.muxAdc[1] ? 9 : channel % 8 + 1;
    return;
  }
  unit = channel >= 19 ? 1 : 0;
  switch (channel) {
    case 16: case 19: code = 10; break;
    case 17: case 20: code = 11; break;
    default: code = 9; break;
  }
}

bool ComputeSlots_Kyv44Interface(int32_t dacCount, int32_t adcCount, const int16_t* dacList, const int16_t* adcList,
                                 SlotPlan_Kyv44Interface& plan) {
  // The plan is reset before any check, so a refused layout leaves an empty plan rather than a
  // stale one.
  for (ChannelDescr_Kyv44Interface& d : plan.dac) d = {};
  for (ChannelDescr_Kyv44Interface& d : plan.adc) d = {};
  for (UnitSlots_Kyv44Interface& u : plan.units) {
    std::fill(std::begin(u.inputSlot1), std::end(u.inputSlot1), 0);
    std::fill(std::begin(u.inputSlot2), std::end(u.inputSlot2), 0);
    std::fill(std::begin(u.outputSlot1), std::end(u.outputSlot1), 0);
    std::fill(std::begin(u.outputSlot2), std::end(u.outputSlot2), 0);
    for (auto& row : u.dacIndex) std::fill(std::begin(row), std::end(row), -1);
    for (auto& row : u.adcIndex) std::fill(std::begin(row), std::end(row), -1);
  }
  if (dacCount > kList_Kyv44Interface || adcCount > kList_Kyv44Interface) return false;
  int32_t current[2] = {0, 0};
  // Each slot has two output positions, filled first then second before moving on. For example,
  // outputs 0, 1 and 2 on unit 0 take slot 0 first, slot 0 second, then slot 1 first, which gives
  // 2 slots.
  for (int32_t i = 0; i < dacCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    DacProperties_Kyv44Interface(dacList[i], unit, code);
    UnitSlots_Kyv44Interface& u = plan.units[unit];
    int32_t& slot = current[unit];
    int32_t output = 0;
    if (u.outputSlot1[slot] != 0) output = u.outputSlot2[slot] == 0 ? 1 : (++slot, 0);
    if (slot >= kSlots_Kyv44Interface) return false;
    (output == 0 ? u.outputSlot1 : u.outputSlot2)[slot] = code;
    u.dacIndex[output][slot] = i;
  }
  int32_t n = 0;
  // Rebuilds the outputs in frame order: by unit, then slot, then position.
  for (int32_t unit = 0; unit < 2; ++unit) {
    for (int32_t slot = 0; slot < kSlots_Kyv44Interface; ++slot) {
      for (int32_t output = 0; output < 2; ++output) {
        const int32_t index = plan.units[unit].dacIndex[output][slot];
        if (index >= 0) plan.dac[n++] = {unit, index};
      }
    }
  }
  // Counts at least one slot even with no outputs, because each unit's current slot starts at 0.
  plan.slotCount = std::max(current[0], current[1]) + 1;
  current[0] = current[1] = 0;
  int32_t highest = 1;
  for (int32_t i = 0; i < adcCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    AdcProperties_Kyv44Interface(adcList[i], unit, code);
    UnitSlots_Kyv44Interface& u = plan.units[unit];
    int32_t& slot = current[unit];
    int32_t chip = 0;
    // Only 16 and 17 may take either chip, filled like the outputs.
    if (adcList[i] == 16 || adcList[i] == 17) {
      if (u.inputSlot1[slot] != 0) chip = u.inputSlot2[slot] == 0 ? 1 : (++slot, 0);
    } else {
      // Every other input has a fixed chip: code-9 inputs use the second, and other channels use
      // odd → second, even → first. When that chip's slot is taken, the next slot is used. For
      // example, inputs 0 and 2 take slots 0 and 1, while 0 and 1 share slot 0.
      chip = code == 9 ? 1 : adcList[i] & 1;
      const int32_t* taken = chip == 0 ? u.inputSlot1 : u.inputSlot2;
      if (taken[slot] != 0) ++slot;
    }
    if (slot >= kSlots_Kyv44Interface) return false;
    (chip == 0 ? u.inputSlot1 : u.inputSlot2)[slot] = code;
    u.adcIndex[chip][slot] = i;
    highest = std::max(highest, slot + 1);
  }
  n = 0;
  for (int32_t unit = 0; unit < 2; ++unit) {
    for (int32_t slot = 0; slot < kSlots_Kyv44Interface; ++slot) {
      for (int32_t chip = 0; chip < 2; ++chip) {
        const int32_t index = plan.units[unit].adcIndex[chip][slot];
        if (index >= 0) plan.adc[n++] = {unit, index};
      }
    }
  }
  // The frame is as long as the longer of the output and input layouts.
  plan.slotCount = std::max(plan.slotCount, highest);
  return true;
}

bool GetSlots_Kyv44Interface(int32_t dacCount, int32_t adcCount, const int16_t* dacList, const int16_t* adcList,
                             int16_t* dacSlots, int16_t* adcSlots, int32_t& slotCount) {
  // Works on a local plan, so the running acquisition's S.plan is untouched.
  SlotPlan_Kyv44Interface plan;
  slotCount = 0;
  if (!ComputeSlots_Kyv44Interface(dacCount, adcCount, dacList, adcList, plan)) return false;
  for (int32_t i = 0; i < dacCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    DacProperties_Kyv44Interface(dacList[i], unit, code);
    dacSlots[i] = 0;
    // Reports the first slot of the channel's unit that holds its code. Two channels with the same
    // code on one unit both get that first slot.
    for (int32_t s = 0; s < kSlots_Kyv44Interface; ++s) {
      if (plan.units[unit].outputSlot1[s] == code || plan.units[unit].outputSlot2[s] == code) {
        dacSlots[i] = static_cast<int16_t>(s + 1);
        break;
      }
    }
  }
  for (int32_t i = 0; i < adcCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    AdcProperties_Kyv44Interface(adcList[i], unit, code);
    adcSlots[i] = 0;
    for (int32_t s = 0; s < kSlots_Kyv44Interface; ++s) {
      if (plan.units[unit].inputSlot1[s] == code || plan.units[unit].inputSlot2[s] == code) {
        adcSlots[i] = static_cast<int16_t>(s + 1);
        break;
      }
    }
  }
  slotCount = plan.slotCount;
  return true;
}

bool UnitHasActiveDac_Kyv44Interface(int32_t unit, int32_t dacCount, const int16_t* dacList) {
  for (int32_t i = 0; i < dacCount; ++i) {
    int32_t u = 0;
    int32_t code = 0;
    DacProperties_Kyv44Interface(dacList[i], u, code);
    if (u == unit) return true;
  }
  return false;
}

int32_t StartStimAndSample_Kyv44Interface(int32_t dacCount, int32_t adcCount, int32_t outputSamples,
                                          int32_t inputSamples, const int16_t* dacList, const int16_t* adcList,
                                          double interval, const int16_t* const* outputBuffers,
                                          int16_t* const* inputBuffers, bool& oneShot, bool externalTrigger,
                                          bool outputOn) {
  if (S.device == nullptr) return kNotOpened_Kyv44Interface;
  // After a file I/O status the whole session is reopened from index 0 by the requested serial
  // number before starting.
  if (S.fileError) {
    const int32_t status = Open_Kyv44Interface(0, 3);
    if (status != 0) return status;
  }
  // The caller's lists must fit the frame before anything is laid out. Lists
  // that fit leave room for the master clock's dummies: a dummy goes only to
  // a unit without inputs, and the other unit's chips hold 16 at most.
  SlotPlan_Kyv44Interface trial;
  if (dacCount < 0 || adcCount < 0 ||
      !ComputeSlots_Kyv44Interface(outputOn ? dacCount : 0, adcCount, dacList, adcList, trial)) {
    return kSlotError_Kyv44Interface;
  }
  // An external trigger adds one sample to the configured delay. For example, a configured 3
  // becomes 4.
  S.delay = S.configuredDelay + (externalTrigger ? 1 : 0);
  bool slaveInput = false;
  for (int32_t i = 0; i < adcCount; ++i) {
    int32_t unit = 0;
    int32_t code = 0;
    AdcProperties_Kyv44Interface(adcList[i], unit, code);
    slaveInput = slaveInput || unit == 1;
  }
  // The delay applies only with two units, a positive delay and at least one slave input.
  S.delayMode = S.delay > 0 && S.activeUnits == 2 && slaveInput ? 2 : 0;
  const int32_t callerSamples = inputSamples;
  // Reads are lengthened by the delay. For example, 1000 samples with a delay of 4 become 1004.
  if (S.delayMode != 0) inputSamples += S.delay;
  int32_t sweep = inputSamples;
  if (outputOn) {
    S.dacCount = dacCount;
    for (int32_t i = 0; i < dacCount; ++i) S.dacList[i] = dacList[i];
    sweep = std::max(outputSamples, inputSamples);
  } else {
    S.dacCount = 0;
    outputSamples = 0;
  }
  S.activeAvailable = 0;
  oneShot = oneShot && !externalTrigger &&
            OneShotPossible(S.dacCount, S.dacList, adcCount, adcList, outputSamples, inputSamples, sweep * interval);
  // A one-shot sweep passes through the units whole. A streaming start hands
  // over only its first output block; the inputs are read as they arrive and
  // the rest of the stimulus is appended while it runs.
  const int32_t held = oneShot ? sweep : outputSamples;
  if (held > S.requestedFifoLength) return kFifoOverflow_Kyv44Interface;
  // For example, 3 outputs of 2000 samples ask for 6000, which is raised to 65536.
  if (!EnsureCache(static_cast<int64_t>(std::max(S.dacCount, 1)) * held)) return kAllocation_Kyv44Interface;
  // May append dummies, so S.adcCount can grow beyond the caller's count from here on.
  AddMasterClock(adcCount, adcList, inputBuffers, oneShot);
  int16_t* inVector[kList_Kyv44Interface] = {};
  int16_t* outVector[kList_Kyv44Interface] = {};
  MakeInDataVector(inputBuffers, inVector);
  // A one-shot with the slave delay reads more than the caller's buffers
  // hold: it reads into the staging area and copies the caller's share.
  const bool staged = oneShot && S.delayMode != 0;
  if (staged) {
    try {
      // One row of inputSamples per input. For example, 3 inputs of 1004 samples take 3012.
      S.staging.assign(static_cast<size_t>(S.adcCount) * inputSamples, 0);
    } catch (const std::bad_alloc&) {
      return kAllocation_Kyv44Interface;
    }
    for (int32_t i = 0; i < S.adcCount; ++i) {
      // Only inputs with a caller buffer are redirected; dummies stay at the cache start.
      if (S.adcBuffer[i] >= 0 && inVector[i] != S.cache.data()) {
        inVector[i] = S.staging.data() + static_cast<int64_t>(i) * inputSamples;
      }
    }
  }
  if (outputOn) ScaleOutputData(S.dacCount, outputSamples, S.dacList, outputBuffers, outVector);
  // The real layout, which includes the dummies, replaces the plan that the pollers and readers
  // use.
  if (!ComputeSlots_Kyv44Interface(S.dacCount, S.adcCount, S.dacList, S.adcList, S.plan)) {
    return kSlotError_Kyv44Interface;
  }
  // Stays 0 unless a continuous initialize succeeds, and GetReadAvailable reports nothing while it
  // is 0.
  S.acquisition = 0;
  // Rounded to the nearest tick. For example, 1.02e-4 s gives 20.4, which becomes 20.
  const auto ticks = static_cast<int32_t>(std::lround(interval / kTick));
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    if (!UserToKyv44Vector(u, outVector, inVector)) return kInternal_Kyv44Interface;
  }
  if (S.writeTrace && !oneShot) TraceChannels(outputOn);
  int32_t status = 0;
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    UnitSlots_Kyv44Interface& unit = S.plan.units[u];
    // Units without channels are not started at all.
    if (unit.dacCount + unit.adcCount == 0) continue;
    if (oneShot) {
      // One-shot: each unit gets its whole output and input length in one call. A unit with no
      // outputs, or no inputs, gets 0 for that length.
      status = Kyv44_Zuzev(S.device, u, S.plan.slotCount, unit.inputSlot1, unit.inputSlot2, unit.outputSlot1,
                           unit.outputSlot2, ticks, unit.dacCount > 0 ? outputSamples : 0, unit.outputBuffers,
                           unit.adcCount > 0 ? inputSamples : 0, unit.inputBuffers);
    } else {
      status = Kyv44_ContinuousInitialize(S.device, u, S.plan.slotCount, unit.inputSlot1, unit.inputSlot2,
                                          unit.outputSlot1, unit.outputSlot2, ticks,
                                          u == 0 && externalTrigger ? 1 : 0, 0);
      if (status == 0) S.acquisition = 1;
    }
    if (CallFailed_Kyv44Interface(status)) return status;
  }
  if (oneShot) {
    if (staged) {
      // The slave's first samples belong to the frames before the master's.
      for (int32_t i = 0; i < S.adcCount; ++i) {
        if (S.adcBuffer[i] < 0 || inputBuffers == nullptr || inputBuffers[S.adcBuffer[i]] == nullptr) continue;
        int32_t unit = 0;
        int32_t code = 0;
        AdcProperties_Kyv44Interface(S.adcList[i], unit, code);
        // With a delay of 4 and 1000 caller samples, the slave's inputs are copied from staging
        // samples 4..1003. The master's are copied from 0..999.
        const int16_t* source = inVector[i] + (unit == 1 ? S.delay : 0);
        std::copy(source, source + callerSamples, inputBuffers[S.adcBuffer[i]]);
      }
      // Points the vector back at the caller's buffers, so the scaling below acts on the copies
      // the caller sees.
      MakeInDataVector(inputBuffers, inVector);
    }
    ScaleInputData(callerSamples, inVector);
    // The one-shot is complete, so later polls must not subtract the delay.
    S.delayMode = 0;
  } else {
    // The order is arm, first output block, then start. When the block is refused, start is never
    // called and the write's status is returned.
    status = Kyv44_ContinuousArm(S.device);
    if (!CallFailed_Kyv44Interface(status) && outputOn) status = WriteToFifo(outputSamples, outVector);
    if (status == 0) status = Kyv44_ContinuousStart(S.device);
    CallFailed_Kyv44Interface(status);
  }
  // Resets the trace counters at every start, one-shot included.
  S.polls = 0;
  S.startTime = GetTime_RealTime();
  S.interval = interval;
  S.totalRead = 0;
  S.lastDifference = 0.0;
  return status;
}

int32_t GetReadAvailable_Kyv44Interface(int32_t& available, bool& overflow) {
  available = 0;
  overflow = false;
  if (S.device == nullptr) return kNotOpened_Kyv44Interface;
  if (S.acquisition == 0) return 0;
  // State 2 marks an acquisition that has been polled.
  S.acquisition = 2;
  int32_t smallest = -1;
  int32_t status = 0;
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    UnitDescr_Kyv44Interface& d = S.units[u];
    int32_t unitStatus = 0;
    int32_t clipping = 0;
    status = Kyv44_ContinuousGetUnitStatus(S.device, u, -1, &unitStatus, &clipping, &d.inputAvailable,
                                           &d.outputWritable);
    if (CallFailed_Kyv44Interface(status)) return status;
    d.unitStatus = unitStatus;
    // An overflow is reported only for units that are read. A dummy-free slave that is not read
    // can overflow without stopping the caller.
    if (unitStatus == Kyv44_ERROR_FifoOverflow()) {
      d.overflowSeen = true;
      if (S.plan.units[u].read) overflow = true;
    } else if (CallFailed_Kyv44Interface(unitStatus)) {
      return unitStatus;
    }
    d.clipping = static_cast<uint16_t>(d.clipping | clipping);
    // Before the first read (delayMode 2) the delay is taken from every unit; after it (mode 1),
    // only from the master. For example, master 1000 and slave 1004 first give 996 and 1000.
    if (S.delayMode != 0 && d.inputAvailable > 0 && (S.delayMode == 2 || u == 0)) {
      d.inputAvailable = std::max(0, d.inputAvailable - S.delay);
    }
    // The smallest availability among read units is what may be read. With 996 and 1000 that is
    // 996; with no read unit it is 0.
    if (S.plan.units[u].read && (smallest < 0 || d.inputAvailable < smallest)) smallest = d.inputAvailable;
  }
  available = std::max(smallest, 0);
  S.activeAvailable = available;
  if (S.writeTrace) TracePoll(available);
  ++S.polls;
  return status;
}

int32_t ReadFromFifo_Kyv44Interface(int32_t samples, int16_t* const* inputBuffers) {
  if (samples <= 0) return 0;
  if (S.device == nullptr) return kNotOpened_Kyv44Interface;
  // Dummies and inputs without a buffer land at the cache start.
  if (!EnsureCache(std::max(samples, S.delay))) return kAllocation_Kyv44Interface;
  int16_t* inVector[kList_Kyv44Interface] = {};
  MakeInDataVector(inputBuffers, inVector);
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    if (!UserToKyv44Vector(u, nullptr, inVector)) return kInternal_Kyv44Interface;
    UnitSlots_Kyv44Interface& unit = S.plan.units[u];
    if (unit.adcCount == 0) continue;
    // Only on the first read of a delayed acquisition.
    if (S.delayMode == 2 && u == 1) {
      // The slave's first frames precede the master's: read and dropped
      // into the cache, whatever the caller's buffers hold.
      int16_t* drop[kList_Kyv44Interface];
      // Every frame position points at the cache start; the dropped frames overwrite each other
      // there.
      std::fill(std::begin(drop), std::end(drop), S.cache.data());
      const int32_t status = Kyv44_ContinuousInputRead(S.device, u, S.delay, drop);
      if (CallFailed_Kyv44Interface(status)) return status;
    }
    const int32_t status = Kyv44_ContinuousInputRead(S.device, u, samples, unit.inputBuffers);
    if (CallFailed_Kyv44Interface(status)) return status;
    // Keeps the availability that the trace prints in step with the reads.
    S.units[u].inputAvailable -= samples;
  }
  // From now on only the master's availability is shortened by the delay.
  if (S.delayMode == 2) S.delayMode = 1;
  ScaleInputData(samples, inVector);
  if (S.writeTrace) TraceRead(samples);
  S.activeAvailable -= samples;
  return 0;
}

int32_t AppendToFifo_Kyv44Interface(int32_t samples, const int16_t* const* outputBuffers) {
  if (S.device == nullptr) return kNotOpened_Kyv44Interface;
  if (samples <= 0) return 0;
  // Same cache layout as a start: one run of `samples` per scaled output.
  if (!EnsureCache(static_cast<int64_t>(std::max(S.dacCount, 1)) * samples)) return kAllocation_Kyv44Interface;
  int16_t* outVector[kList_Kyv44Interface] = {};
  ScaleOutputData(S.dacCount, samples, S.dacList, outputBuffers, outVector);
  return WriteToFifo(samples, outVector);
}

int32_t ReadClippingAndClear_Kyv44Interface(uint16_t& mask) {
  mask = 0;
  if (S.device == nullptr) return kNotOpened_Kyv44Interface;
  int32_t status = 0;
  for (int32_t u = 0; u < S.activeUnits; ++u) {
    int32_t clipping = 0;
    status = Kyv44_UnitGetClipping(S.device, u, &clipping);
    if (CallFailed_Kyv44Interface(status)) return status;
    UnitDescr_Kyv44Interface& d = S.units[u];
    d.clipping = static_cast<uint16_t>(d.clipping | clipping);
    // The clip bits gathered while polling are merged with fresh ones. Each unit's four low bits
    // are shifted by 4 × unit. For example, unit 0 with 0b0101 and unit 1 with 0b0010 give 0x25.
    // Every unit's bits are cleared after reading.
    mask = static_cast<uint16_t>(mask | ((d.clipping & 0xF) << (4 * u)));
    d.clipping = 0;
  }
  return status;
}

void SetScaling_Kyv44Interface(bool& internal, double* dacUnitsPerVolt, double* adcUnitsPerVolt) {
  // When either scaling switch is off, internal scaling is forced and reported back through
  // `internal`.
  if (!S.scaleDac || !S.scaleAdc) internal = true;
  S.internalScaling = internal;
  if (internal) return;
  const auto dacFactor = [](int32_t channel) {
    int32_t unit = 0;
    int32_t code = 0;
    DacProperties_Kyv44Interface(channel, unit, code);
    // Output codes per volt: the unit's scale relative to nominal, times 3200.
    return S.units[unit].outputScale[code - 1] / kNominalScale_Kyv44Interface * 3200.0;
  };
  const auto adcFactor = [](int32_t channel) {
    int32_t unit = 0;
    int32_t code = 0;
    AdcProperties_Kyv44Interface(channel, unit, code);
    const double scale = S.units[unit].inputScale[code - 1];
    // Input codes per volt: 1 / scale, or 3200 when the scale is 0.
    return scale != 0.0 ? 1.0 / scale : 3200.0;
  };
  // Fills 4 or 8 outputs per active unit, plus channels 10 and 13 (code 5 of each unit). The
  // output table must therefore hold at least 14 entries.
  for (int32_t c = 0; c < 4 * S.activeUnits; ++c) dacUnitsPerVolt[c] = dacFactor(c);
  dacUnitsPerVolt[10] = dacFactor(10);
  dacUnitsPerVolt[13] = dacFactor(13);
  // Fills 8 or 16 inputs per active unit, plus channels 18 and 21 (code 9 of each unit). The input
  // table must therefore hold at least 22 entries.
  for (int32_t c = 0; c < 8 * S.activeUnits; ++c) adcUnitsPerVolt[c] = adcFactor(c);
  adcUnitsPerVolt[18] = adcFactor(18);
  adcUnitsPerVolt[21] = adcFactor(21);
}

void GetDacScale_Kyv44Interface(int32_t unit, int32_t index, double& scale, double& offset) {
  scale = kNominalScale_Kyv44Interface;
  offset = 0.0;
  // Out-of-range requests return nominal scale and zero offset. Index is code − 1, so outputs use
  // 0..4.
  if (unit < 0 || unit > 1 || index < 0 || index > 4) return;
  scale = S.units[unit].outputScale[index];
  offset = S.units[unit].outputOffset[index];
}

void SetDacScale_Kyv44Interface(int32_t unit, int32_t index, double scale, double offset) {
  // Out-of-range requests are ignored. Unit 1 is accepted even while only one unit is active.
  if (unit < 0 || unit > 1 || index < 0 || index > 4) return;
  S.units[unit].outputScale[index] = scale;
  S.units[unit].outputOffset[index] = offset;
}

void GetAdcScale_Kyv44Interface(int32_t unit, int32_t index, double& scale, double& offset) {
  scale = kNominalScale_Kyv44Interface;
  offset = 0.0;
  // Index is code − 1, so inputs use 0..8.
  if (unit < 0 || unit > 1 || index < 0 || index > 8) return;
  scale = S.units[unit].inputScale[index];
  offset = S.units[unit].inputOffset[index];
}

void SetAdcScale_Kyv44Interface(int32_t unit, int32_t index, double scale, double offset) {
  // Same ranges as the getter; anything outside them is ignored.
  if (unit < 0 || unit > 1 || index < 0 || index > 8) return;
  S.units[unit].inputScale[index] = scale;
  S.units[unit].inputOffset[index] = offset;
}
