/*
 * Runs hardware leak compensation for a series in three phases. In set-up,
 * HardLeakComp_ExpandStim_KeHardLeak checks the sequence, prepares a flat channel on LeakDac and,
 * for the test DAC, routes that DAC into the cell-current filter. For each sweep,
 * HardLeakComp_BeforeStim_KeHardLeak moves I-cel's AD slot onto the multiplexer switched to I-cel
 * during the leak pulses and returns that slot for HardLeakComp_RestoreAdc_KeHardLeak; before the
 * main pulse it restores the multiplexer and writes the inverted template into the leak DAC's
 * buffer. The two scalers convert leak traces recorded through the multiplexer into amperes.
 * HardLeakComp_EndOfSeries_KeHardLeak takes the added channel out of use and ends the routing.
 */
#include "kelo/KeHardLeak.h"

#include "amplifier/AmplGain.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "interface/JVTBase.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"
#include "numerics/VectorInt.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>

KeHardLeak State_KeHardLeak;

namespace {

// kTestDac is the LeakDac value of the test DAC, the only output that gets the routing and the
// end-of-series clean-up. kMuxIcel is the multiplexer channel that selects I-cel, and
// kTestStimIntInt is the test-stimulus mode set during the routing.
constexpr int32_t kTestDac = 10;
constexpr int32_t kMuxIcel = 2;
constexpr int32_t kTestStimIntInt = 2;

// Its redraw stays null until InstallHooks_KeHardLeak is called, and Redraw then does nothing.
Hooks_KeHardLeak hooks;

StimChannelRecord& Chan(TreeNode n) { return *AsChannel_Stim(n); }

// Only an analog output counts as in use, so a channel with no output is free for the leak.
bool InUse(const StimChannelRecord& c) { return c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::Analog); }

void Redraw() {
  if (hooks.redraw != nullptr) hooks.redraw();
}

bool Refuse(const char* line) {
  WriteAlertLine_TermIO(StrRef::FromC(line));
  return false;
}

// The first channel in use on the DA output, or nullptr.
TreeNode ChannelOnDac(TreeNode sequence, int32_t dac) {
  // Children are numbered from 1; a null sequence yields nullptr.
  if (sequence == nullptr) return nullptr;
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i) {
    TreeNode ch = Child_Stim(sequence, i);
    if (InUse(Chan(ch)) && Chan(ch).dacChannel == dac) return ch;
  }
  return nullptr;
}

// TRUE: a channel records I-cel with a leak trace (any leak store mode but
// "No Leak").
bool RecordsIcelLeaks(TreeNode sequence) {
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i) {
    const StimChannelRecord& c = Chan(Child_Stim(sequence, i));
    if (c.adcInputKind == static_cast<uint8_t>(AdcInputKind::Analog) && c.adcChannel == State_KeTypes.IcelAdc &&
        c.leakStoreMode != static_cast<uint8_t>(LeakStoreMode::NoLeak)) {
      return true;
    }
  }
  return false;
}

// Cell shunt resistance times headstage gain; together with MuxGain it converts the leak current
// into the voltage the multiplexer's AD sees.
double CurrentGain() { return CelShuntResistor_KeScale * Scale_KeScale.IcelHeadstageGain; }

int32_t FindSourceDacIndex(const HardLeakSweep& sweep, int32_t dac) {
  // The search stops at the smaller of the count and Slots_HardLeakComp, so a count larger than
  // the list is never read past; -1 means not found.
  for (int32_t i = 0; i < std::min(sweep.dacCount, Slots_HardLeakComp); ++i) {
    if (sweep.dacList[i] == dac) return i;
  }
  return -1;
}

int32_t FindSourceAdcChannel(const HardLeakSweep& sweep, int32_t adc) {
  for (int32_t i = 0; i < std::min(sweep.adcCount, Slots_HardLeakComp); ++i) {
    if (sweep.adcList[i] == adc) return i;
  }
  return -1;
}

void DeactivateLeakChannel(TreeNode sequence) {
  // added is cleared first, so a second call does nothing. The channel is switched off only if it
  // is still a child of this sequence.
  TreeNode added = State_KeHardLeak.added;
  State_KeHardLeak.added = nullptr;
  if (added == nullptr) return;
  for (int32_t i = 1; i <= Count_Stim(sequence); ++i) {
    if (Child_Stim(sequence, i) == added) Chan(added).stimOutputKind = static_cast<uint8_t>(StimOutputKind::None);
  }
}

int16_t DacUnits(double volts) {
  // std::round rounds halves away from zero, so -1.5 gives -2; 40000.4 clamps to 32767.
  const double units = std::round(volts);
  return static_cast<int16_t>(std::clamp(units, -32768.0, 32767.0));
}

}  // namespace

void InitModule_KeHardLeak() { State_KeHardLeak = KeHardLeak{}; }

void InstallHooks_KeHardLeak(const Hooks_KeHardLeak& h) { hooks = h; }

double LeakSizeCorrection_KeHardLeak(TreeNode sequence, TreeNode stimChannel) {
  // A leak count of 0 would divide by zero as surely as a leak size of 0.
  const double count = AsStimulation_Stim(sequence)->numberLeaks;
  const double size = Chan(stimChannel).leakSize;
  // A non-finite product is refused as well. With 4 leaks of size -0.25 the result is -1.
  if (count == 0 || size == 0 || !std::isfinite(count * size)) return 0;
  return 1 / (count * size);
}

void SetTestDacStimulation_KeHardLeak(bool on) {
  KeState& st = State_KeTypes;
  // In tune mode neither direction changes the panel.
  if (st.TuneMode) return;
  if (!on) {
    if (st.TestDacToIcelFilter) SetTestDacToIcelFilter_KePanel(false);
    if (st.TestStimMode != State_KeHardLeak.oldTestStim) {
      SetTestStimMode_KePanel(State_KeHardLeak.oldTestStim);
      Redraw();
    }
    Flush_KePanel();
    return;
  }
  if (!st.TestDacToIcelFilter) SetTestDacToIcelFilter_KePanel(true);
  if (st.RpelEnabled) EnableRpel_KePanel(false);
  // The controllers leave their test inputs: the test DAC now drives the
  // cell-current filter.
  if (st.ClampCtrlMode == 2) SetClampCtrlMode_KePanel(0);
  if (st.ClampCtrlMode == 3) SetClampCtrlMode_KePanel(1);
  if (st.CompCtrlMode == 3) SetCompCtrlMode_KePanel(1);
  if (st.CompCtrlMode == 4) SetCompCtrlMode_KePanel(2);
  if (st.IcelFiltMode != 0) SetIcelFiltMode_KePanel(0);
  // The mode is saved before it is replaced so that switching off can put it back.
  State_KeHardLeak.oldTestStim = st.TestStimMode;
  if (st.TestStimMode != kTestStimIntInt) {
    SetTestStimMode_KePanel(kTestStimIntInt);
    Redraw();
  }
  // The panel changes take effect only with this flush, which both directions end with.
  Flush_KePanel();
}

bool HardLeakComp_ExpandStim_KeHardLeak(TreeNode sequence) {
  const KeState& st = State_KeTypes;
  TreeNode stim = ChannelOnDac(sequence, st.StimDac);
  // Each refusal writes an alert line and returns FALSE before the sequence is changed.
  if (stim == nullptr) return Refuse(" ## Hardware leak compensation: no stimulation on stimulus DAC. ## ");
  if (Chan(stim).leakSize == 0) return Refuse(" ## Hardware leak compensation: leak size cannot be zero. ## ");
  if (AsStimulation_Stim(sequence)->numberLeaks <= 0) {
    return Refuse(" ## Hardware leak compensation: leak count cannot be zero. ## ");
  }
  // Only a leak trace takes the leak pulses' samples for the template;
  // without one the leak output would play a response nobody recorded.
  if (!RecordsIcelLeaks(sequence)) {
    return Refuse(" ## Hardware leak compensation: the leak pulses of I-cel are not recorded"
                  " (Leak Store is \"No Leak\"). ## ");
  }
  TreeNode leak = nullptr;
  bool existing = false;
  // The first channel that is either unused or already on LeakDac wins; existing records the
  // latter case.
  for (int32_t i = 1; i <= Count_Stim(sequence) && leak == nullptr; ++i) {
    TreeNode ch = Child_Stim(sequence, i);
    if (!InUse(Chan(ch))) {
      leak = ch;
    } else if (Chan(ch).dacChannel == st.LeakDac) {
      leak = ch;
      existing = true;
    }
  }
  bool copied = false;
  if (leak == nullptr) {
    const int32_t position = Count_Stim(sequence) + 1;
    // With no free channel, the first channel is copied to the end and becomes the leak channel.
    if (!Copy_Tree(PgfPoolTree_PgfBase, Child_Stim(sequence, 1), sequence, position)) {
      return Refuse(" ## Hardware leak compensation: Copying channel failed. ## ");
    }
    leak = Child_Stim(sequence, position);
    if (leak == nullptr) return Refuse(" ## Hardware leak compensation: New channel is NIL. ## ");
    copied = true;
  }
  if (st.LeakDac == kTestDac) SetTestDacStimulation_KeHardLeak(true);
  // A holding of -TestDacOffset leaves 0 V at the output once the DAC's offset is added.
  const double zeroVolts = -Scale_KeScale.TestDacOffset;
  StimChannelRecord& c = Chan(leak);
  c.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
  c.dacChannel = static_cast<int16_t>(st.LeakDac);
  Assign_Strings(c.dacUnit, "V");
  c.dacDelay = 0;
  // The leak output plays no leak pulses of its own and rests at 0 V.
  c.leakOn = false;
  c.leakAlternate = false;
  c.holding = zeroVolts;
  // An in-use leak channel is the user's unless it is the one a set-up
  // before added and no series end took back.
  if (!existing) State_KeHardLeak.added = leak;
  else if (leak != State_KeHardLeak.added) State_KeHardLeak.added = nullptr;
  // A copy of the stimulus channel would record its input a second time,
  // and its leak trace would feed the template the leak pulses twice.
  if (copied) {
    c.storeTrace = false;
    c.adcInputKind = static_cast<uint8_t>(AdcInputKind::None);
  }
  // Every segment is made flat at that level: factor 1, no increment, source 0.
  for (int32_t i = 1; i <= Count_Stim(leak); ++i) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(leak, i));
    g.voltage = zeroVolts;
    g.voltageFactor = 1;
    g.voltageIncrement = 0;
    g.voltageSource = 0;
  }
  return true;
}

// Scales the recorded leak response to the main pulse and inverts it through k0 = -g / (count x
// size). It divides by TestDacGain (0 counts as 1), applies leakFactor, and converts to DAC units
// with the leak DAC's units per volt. The offset removes the leak recording's rest level and the
// test DAC's offset.
void CopyLeakDataToStimBufferOfLeakDac(const HardLeakSweep& sweep, const float* buffer, int32_t leakPoints) {
  const KeState& st = State_KeTypes;
  const int32_t stimSlot = FindSourceDacIndex(sweep, st.StimDac);
  const int32_t leakSlot = FindSourceDacIndex(sweep, st.LeakDac);
  TreeNode sequence = sweep.fileSequence != nullptr ? sweep.fileSequence : sweep.sequence;
  TreeNode stim = ChannelOnDac(sequence, st.StimDac);
  TreeNode leak = ChannelOnDac(sequence, st.LeakDac);
  if (stimSlot < 0 || leakSlot < 0 || stim == nullptr || leak == nullptr || buffer == nullptr) return;
  int16_t* dest = sweep.dacBuffers[leakSlot];
  const double interval = AsStimulation_Stim(sequence)->sampleInterval;
  if (dest == nullptr || !(interval > 0)) return;
  const double g = CurrentGain();
  const double k0 = -LeakSizeCorrection_KeHardLeak(sequence, stim) * g;
  const double offset = -sweep.leakOffset * k0 - Scale_KeScale.TestDacOffset;
  const double gain = Scale_KeScale.TestDacGain != 0 ? Scale_KeScale.TestDacGain : 1;
  const double k = k0 / gain * State_KeHardLeak.leakFactor;
  const double u = DacUnitsPerVolt_JVTBase[std::clamp<int32_t>(st.LeakDac, 0, kDacChannels_JVTBase - 1)];
  // The shift in samples includes both channels' DA delays: -5e-6 s at an interval of 2.5e-6 s
  // with equal delays is -2.
  int64_t shift = Round_StimDecode((State_KeHardLeak.shiftFactor + Chan(stim).dacDelay - Chan(leak).dacDelay) /
                                   interval);
  const int64_t points = std::max(0, sweep.stimulusPoints);
  int64_t source = 0, written = 0, pending = 0;
  // Where no leak response was recorded the template plays its rest, the
  // zero offset: 0 V at the leak output.
  auto sampleAt = [&](int64_t i) {
    return i >= 0 && i < leakPoints ? static_cast<double>(buffer[i]) : sweep.leakOffset;
  };
  // Only the first stimulusPoints samples are written, but written keeps counting past them.
  auto put = [&](double x) {
    if (written < points) dest[written] = DacUnits((x * k + offset) * u);
    ++written;
  };
  for (int32_t i = 1; i <= Count_Stim(stim); ++i) {
    TreeNode segment = Child_Stim(stim, i);
    const bool stored = SegmentStored_StimDecode(segment);
    int64_t n = Round_StimDecode(SegmentDuration_StimDecode(sweep.sweepNumber, sequence, stim, segment) / interval);
    // A negative shift drops the first samples of the stimulus, using up whole segments if it is
    // longer than they are and skipping the recording over stored ones. A positive shift is added
    // to pending.
    if (shift != 0 && n > 0) {
      if (shift < 0 && -shift > n) {
        shift += n;
        if (stored) source += n;
        n = 0;
      } else if (shift < 0) {
        n += shift;
        if (stored) source -= shift;
        shift = 0;
      } else {
        pending += shift;
        shift = 0;
      }
    }
    if (n <= 0) continue;
    // Unstored segments become pending samples, played as repeats of the next stored segment's
    // first sample. Pending samples left after the last stored segment are never played.
    if (!stored) {
      pending += n;
      continue;
    }
    // With a shift of -2 and a stored first segment of 10 samples, source starts at 2 and 8
    // samples are written.
    for (; pending > 0; --pending) put(sampleAt(source));
    for (int64_t j = 0; j < n; ++j) put(sampleAt(source++));
  }
  // The remainder up to stimulusPoints rests at 0 V at the output.
  const int16_t rest = DacUnits(-Scale_KeScale.TestDacOffset * u);
  for (int64_t i = written; i < points; ++i) dest[i] = rest;
}

int32_t HardLeakComp_BeforeStim_KeHardLeak(const HardLeakSweep& sweep) {
  const KeState& st = State_KeTypes;
  if (sweep.zuzev == HardLeakZuzev::LeakBefore) {
    // The multiplexer channel is saved before the slot is looked up. If I-cel is not recorded, the
    // result is -1 and the multiplexer is left as it was.
    State_KeHardLeak.oldMux = st.MuxChannel;
    const int32_t slot = FindSourceAdcChannel(sweep, st.IcelAdc);
    if (slot < 0) return -1;
    sweep.adcList[slot] = st.MuxAdc;
    if (st.MuxChannel != kMuxIcel) {
      SetMuxChannel_KePanel(kMuxIcel);
      Flush_KePanel();
      Redraw();
    }
    return slot;
  }
  // Before the main pulse the multiplexer returns to its saved channel and the template is
  // written. Every other phase returns -1.
  if (sweep.zuzev == HardLeakZuzev::MainWithLeaks) {
    if (st.MuxChannel != State_KeHardLeak.oldMux) {
      SetMuxChannel_KePanel(State_KeHardLeak.oldMux);
      Flush_KePanel();
      Redraw();
    }
    CopyLeakDataToStimBufferOfLeakDac(sweep, GetHardLeakBuffer_StimGen(), sweep.leakPoints);
  }
  return -1;
}

void HardLeakComp_RestoreAdc_KeHardLeak(const HardLeakSweep& sweep, int32_t adcSlot) {
  // A slot of -1, or one past the list, leaves the list unchanged.
  if (adcSlot >= 0 && adcSlot < std::min(sweep.adcCount, Slots_HardLeakComp)) {
    sweep.adcList[adcSlot] = State_KeTypes.IcelAdc;
  }
}

void HardLeakComp_GetDataScaler_KeHardLeak(PulsedTrace& trace, bool leakTrace) {
  const KeState& st = State_KeTypes;
  // Only leak traces of I-cel are scaled. A zero or non-finite scale leaves dataFactor as it was,
  // but the y range of I-cel is still set.
  if (!leakTrace || trace.sourceNumber != st.IcelAdc) return;
  const double perVolt = AdcUnitsPerVolt_JVTBase[std::clamp<int32_t>(st.MuxAdc, 0, kAdcChannels_JVTBase - 1)];
  const double scale = CurrentGain() * Scale_KeScale.MuxGain * perVolt;
  if (scale != 0 && std::isfinite(scale)) trace.dataFactor = 1 / scale;
  trace.yRange = GetYRange_Amplifier(st.IcelAdc);
}

bool HardLeakComp_GetScaleFactor_KeHardLeak(const PulsedTrace& trace, int32_t adcChannel, double& factor,
                                            double& offset) {
  const KeState& st = State_KeTypes;
  // FALSE for anything but leak data of I-cel, or for a zero or non-finite conversion. The factor
  // converts AD units into amperes, and the offset removes the multiplexer's offset.
  if ((trace.dataKind & Leak_DataKind) == 0 || trace.sourceNumber != st.IcelAdc) return false;
  const double perVolt = AdcUnitsPerVolt_JVTBase[std::clamp<int32_t>(adcChannel, 0, kAdcChannels_JVTBase - 1)];
  const double volts = CurrentGain() * Scale_KeScale.MuxGain;
  if (volts == 0 || perVolt == 0 || !std::isfinite(volts)) return false;
  factor = 1 / volts / perVolt;
  offset = Scale_KeScale.MuxOffset / volts;
  return true;
}

void HardLeakComp_EndOfSeries_KeHardLeak(TreeNode sequence) {
  // Only a test-DAC leak output is cleaned up; with any other LeakDac the channel and the routing
  // are left as they are.
  if (State_KeTypes.LeakDac != kTestDac) return;
  DeactivateLeakChannel(sequence);
  SetTestDacStimulation_KeHardLeak(false);
}
