// The sweep execution of StimRun: each zuzev is started on the interface (or
// simulated when none is open), polled from the main loop, read and handed
// to the read-out; main and leak pulses alternate as the sequence asks.
#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunImaging.h"
#include "acquisition/SweepReadout.h"
#include "acquisition/TraceBuffer.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/HardLeakComp.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/Ymp5nStates.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "display/OsciDialog.h"
#include "datafile/FileIORemove.h"
#include "shell/Alert.h"
#include "datafile/FileIOStore.h"
#include "interface/JVT.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

double (*clock)() = GetTime_RealTime;

bool SwitchOff() { return false; }
bool (*resumeOn)() = SwitchOff;

// The template slot of the digital output word.
constexpr int32_t kDigitalSlot = 8;

void KeepWord(uint16_t) {}
void KeepOutputs() {}
OutputHooks_StimRun outputs{KeepWord, KeepOutputs};

void BreakRun() { State_StimBase.runStatus = RunStatus::Break; }
bool NothingToAdd(int32_t, int32_t) { return true; }
bool NoPlot(StrRef) { return true; }
void NobodyWaits(bool) {}
void NobodyTold() {}
RunHooks_StimRun run{BreakRun, WriteLine_TreeHooks, NothingToAdd, NoPlot, NobodyWaits, NobodyTold, NobodyTold};

// Samples the interface (or the simulation) had ready at the last poll.
int32_t lastAvailable = 0;

const StimulationRecord& S(TreeNode n) { return *AsStimulation_Stim(n); }

TreeNode Sequence() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return d.FileSequence != nullptr ? d.FileSequence : d.PoolSequence;
}

void GuardAcquisition() { WriteAlertLine_TermIO("\"GuardAcquisition\" called during acquisition"); }

void ResetState() {
  SetGuard_JVT(GuardAcquisition, false);
  AqRunning_StimRun = false;
}

bool InterfaceBusy() { return AqDescr_StimRun.SlowAq ? AqRunning_StimRun : Status_JVT() > InterfaceState::Open; }

int32_t SweepNumberOf(TreeNode sweep) {
  return sweep != nullptr ? static_cast<const PulsedSweep*>(sweep)->sweepCount : 0;
}

// Every input read anew into the program's latest readings (volts) and the
// digital input word.
uint16_t slowDigitalIn = 0;
void ReadSlowInputs() {
  uint16_t digital[2] = {0, 0};
  if (ReadAll_JVT(AdcVolts_Amplifier, 15, digital, MinSamplingTime_JVTBase)) slowDigitalIn = digital[0];
}

// One polled sample: the outputs take their next template value, the
// current range is adapted and every input is read; each input's value is
// kept at its place in its acquisition buffer, as real32 volts (the digital
// word as its number), so that the read-out finds the whole zuzev there.
bool TakeSlowSample() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = S(Sequence());
  const int32_t inputs = std::clamp(s.actualAdcChannels, 0, ListEntries_StimRun);
  const int32_t outputs = std::clamp(s.actualDacChannels, 0, ListEntries_StimRun);
  const int32_t at = d.SlowSampleCount;
  bool running = true;
  if (outputs > 0) {
    const int16_t* values[ListEntries_StimRun] = {};
    for (int32_t i = 0; i < outputs; ++i) {
      values[i] = d.DacBufferList[i] != nullptr ? d.DacBufferList[i] + std::min(at, d.ZuzevPoints - 1) : nullptr;
    }
    int16_t sampled[ListEntries_StimRun] = {};
    int16_t* into[ListEntries_StimRun] = {};
    for (int32_t i = 0; i < inputs; ++i) into[i] = &sampled[i];
    double interval = MinSamplingTime_JVTBase;
    running = PolyStimAndSample_JVT(outputs, inputs, 1, 1, DacOutput_StartFlags, d.DacList, d.AdcList, interval,
                                    values, into);
  }
  if (running) {
    AutoCurrentRange_Ymp5n(ReadSlowInputs);
  } else {
    ReadSlowInputs();
  }
  for (int32_t i = 0; i < inputs; ++i) {
    const int32_t input = d.AdcList[i];
    d.SlowValues[i] = input == 16 ? static_cast<float>(slowDigitalIn)
                      : input >= 0 && input < 16 ? static_cast<float>(AdcVolts_Amplifier[input])
                                                 : 0.0f;
    // Two 16-bit places hold one sample.
    if (d.AdcBufferList[i] != nullptr && 2 * (at + 1) <= AdcBufferSize_ContAlloc(i)) {
      std::memcpy(d.AdcBufferList[i] + 2 * at, &d.SlowValues[i], sizeof(float));
    }
  }
  ++d.SlowSampleCount;
  return running;
}

// Slow acquisition: a sample is due every sample interval from the start (or
// at once when the awaited trigger came); the samples taken so far are the
// samples available.
bool SlowStep(int32_t& available, bool& running) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const double now = clock();
  bool due = now >= d.NextSlowSampleTime;
  if (d.TriggerPending) {
    // The interface was started for one sample: its arrival is the trigger.
    int32_t got = 0;
    bool stillRunning = true, timeout = false;
    if (!AvailableStimAndSample_JVT(got, stillRunning, timeout)) return false;
    due = got > 0;
    if (due) {
      Halt_JVT();
      SetGuard_JVT(GuardAcquisition, false);
      d.NextSlowSampleTime = now;
    }
  }
  if (due && d.SlowSampleCount < d.ZuzevPoints) {
    d.NextSlowSampleTime += S(Sequence()).sampleInterval;
    running = TakeSlowSample();
  }
  available = d.SlowSampleCount;
  return true;
}

// The samples ready now; FALSE for an interface error.
bool AvailableSamples(int32_t& available, bool& running, bool& timeout) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  running = true;
  timeout = false;
  if (d.SlowAq) return SlowStep(available, running);
  if (d.SimulatedAq) {
    if (d.TriggerPending) {
      available = 0;
      if (!resumeOn()) return true;
      Beep_Alert();
      d.SimulatedStartTime = clock() - 1.5 * S(Sequence()).sampleInterval;
    }
    // A gap-free stream runs on its own clock.
    if (IsAcquiring_GapFree()) return AvailableSamples_GapFree(available, running, timeout);
    const double interval = S(Sequence()).sampleInterval;
    // A long wait must not overflow the count.
    const double elapsed = interval > 0.0 ? std::clamp((clock() - d.SimulatedStartTime) / interval, 0.0, 2e9) : 0.0;
    available = std::max(0, static_cast<int32_t>(std::floor(elapsed)) - d.SamplesDelivered);
    return true;
  }
  if (d.ImmediateAq) {
    available = d.ZuzevPoints;
    return true;
  }
  if (IsAcquiring_GapFree()) return AvailableSamples_GapFree(available, running, timeout);
  return AvailableStimAndSample_JVT(available, running, timeout);
}

// An interface that fails, or stops before the zuzev is in, ends the run:
// the scientist is told why, in the notebook and in an alert, and the
// Control window goes to break so that nothing more is started.
void InterfaceError() {
  char text[256] = "";
  StrVar error(text, sizeof text - 1);
  ConcatErrorText_JVT(error);
  if (error.length() == 0) Assign_Strings(error, "The acquisition interface stopped before the sweep was complete.");
  Beep_Alert();
  WriteAlertLine_TermIO(error);
  OK_Alert(error);
  run.setBreak();
}

// The solutions of the sweep: each YMP5/16 board's own pair when the
// configuration shows them per board, else the first configured pair.
bool AddSolutions() {
  const SettingsRecord& setup = Settings_Setup;
  if (setup.ShowSol == 2 && Kind_Amplifier() == AmplifierKind::Ymp5n) {
    const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
    const int32_t count = boards.boards != nullptr ? std::min(boards.boards(), 8) : 0;
    for (int32_t b = 0; b < count; ++b) {
      Y5BoardView view;
      if (boards.board == nullptr || !boards.board(b, view)) continue;
      if (!run.addSolution(setup.IntSols[b], setup.ExtSols[b])) return false;
    }
    return true;
  }
  return run.addSolution(setup.IntSols[0], setup.ExtSols[0]);
}

// The simulation answers on AD list position i with the DA template of the
// same position; a position without a template reads the holding. The
// current input is scaled by the amplifier's present current range.
void SimulatedRead(int32_t points) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const int32_t inputs = std::clamp(S(Sequence()).actualAdcChannels, 0, ListEntries_StimRun);
  const int32_t range = std::max(std::abs(EIS_GetCurrentRangeIndex_Amplifier(nullptr)), 1);
  for (int32_t i = 0; i < inputs; ++i) {
    int16_t* to = d.AdcBufferList[i];
    if (to == nullptr) continue;
    const int32_t n = std::min(points, AdcBufferSize_ContAlloc(i));
    const int16_t* from = d.DacBufferList[i];
    if (from != nullptr) {
      std::copy(from, from + n, to);
    } else {
      std::fill(to, to + n, d.DacHolding[i]);
    }
    if (range > 1 && d.AdcList[i] == Settings_Setup.CurrentIn) {
      for (int32_t k = 0; k < n; ++k) to[k] = static_cast<int16_t>(std::clamp(to[k] * range, -32768, 32767));
    }
  }
  d.SamplesDelivered += points;
}

void ResetDac(int32_t dac) {
  if (dac < 0 || dac > 7) return;
  double holding = IO_Digitizer.da[dac].holding;
  OutputVoltage_Amplifier(dac, holding);
}

// The outputs after a zuzev: a channel that holds its last segment makes its
// last amplitude the new holding (the digital word its last word); one whose
// template ends in a continuous segment returns to its holding (the digital
// outputs to the user's word). A word to set wins over a reset.
void SetEndPotential() {
  TreeNode sequence = Sequence();
  if (sequence == nullptr) return;
  bool setWord = false, resetWord = false;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    TreeNode channel = Child_Stim(sequence, n);
    const StimChannelRecord& c = *AsChannel_Stim(channel);
    const bool digital = c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalWord) ||
                         c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalBit);
    const int32_t dac = c.dacChannel;
    const bool analog =
        c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::Analog) && dac >= 0 && dac < Slots_StimGen;
    if (!digital && !analog) continue;
    if (c.holdLastSeg) {
      if (digital) {
        setWord = true;
      } else {
        SetLastSegAmpl_Ymp5n(SlotTable_StimGen[dac].lastAmplitude, dac);
      }
      continue;
    }
    TreeNode last = Count_Stim(channel) > 0 ? Child_Stim(channel, Count_Stim(channel)) : nullptr;
    if (last == nullptr || AsSegment_Stim(last)->segClass != static_cast<uint8_t>(SegmentClass::Continuous)) continue;
    if (digital) {
      resetWord = true;
    } else {
      ResetDac(dac);
    }
  }
  if (setWord) {
    outputs.setDigitals(static_cast<uint16_t>(SlotTable_StimGen[kDigitalSlot].lastAmplitude));
  } else if (resetWord) {
    outputs.resetDigitals();
  }
}

// The end of a series that was cut off (a break, a leak pulse not finished,
// a zuzev still running, a recording aborted) may leave the outputs anywhere
// in the stimulus: every analogue output of the sequence returns to its
// holding, the digital outputs to the user's word.
bool OutputsNeedReset() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolSequence == nullptr) return false;
  return InterfaceBusy() || d.Kind == ZuzevKind::LeakBeforeMain || d.Kind == ZuzevKind::LeakAfterMain ||
         State_StimBase.runStatus == RunStatus::Break || Aborted_Continuous();
}

void ResetDacs() {
  TreeNode sequence = AqDescr_StimRun.PoolSequence;
  bool digital = false;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) {
    const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, n));
    if (c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::Analog)) ResetDac(c.dacChannel);
    digital = digital || c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalWord) ||
              c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalBit);
  }
  if (digital) outputs.resetDigitals();
}

void UpdateAmplifierSettings() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  // A gap-free stream runs on between its zuzevs.
  if (IsAcquiring_GapFree()) {
    SetEndPotential();
    return;
  }
  if (!d.SimulatedAq && InterfaceBusy()) Halt_JVT();
  SetEndPotential();
  FixupClipping_Ymp5n(d.CurrentSweep);
  if (d.ModeSwitchSegment > 0) {
    SetMode_Amplifier(RecordingMode::WholeCell);
  } else if (d.ModeSwitchSegment < 0) {
    SetMode_Amplifier(RecordingMode::CClamp);
  }
}

// Reads the zuzev just done into its traces (the read-out of one zuzev).
bool StopSweep(bool sweepFinished) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolSequence == nullptr || d.CurrentSweep == nullptr) return false;
  d.SweepComplete = sweepFinished;
  ResetState();
  if (Running_Continuous) {
    // The chunks are stored already; the sweep is finished in the file. One
    // broken off too early is not kept, like an unfinished pulsed sweep.
    UpdateAmplifierSettings();
    const bool stored = Stored_Continuous();
    ImagingSweepRead_StimRun(d.CurrentSweep, d.FileSequence);
    if (Run_Continuous.Discarded) d.SweepComplete = false;
    if (!stored || Run_Continuous.Discarded) return stored;
    return ReadStoredExternalTraces_SweepReadout(d.CurrentSeries, d.CurrentSweep, d.FileSequence);
  }
  int32_t points = d.ZuzevPoints - AfterStimPoints_StimGen;
  // The program quits without waiting for the rest of the sweep: what has
  // arrived of it is kept, as a stop keeps a whole one.
  const bool quitting = State_StimBase.runStatus == RunStatus::Quit;
  if (State_StimBase.runStatus == RunStatus::Break || quitting || d.ReadTimeout) {
    int32_t available = 0;
    bool running = true, timeout = false;
    if (d.SlowAq) {
      available = d.SlowSampleCount;
    } else if (!AvailableSamples(available, running, timeout)) {
      available = lastAvailable;
    }
    available = std::max(available, lastAvailable);
    if (available < points) {
      // Samples that never arrived must not be stored as data.
      if (d.ReadTimeout || Settings_Setup.BreakStore || (quitting && available > 0)) {
        d.ZuzevPoints = available;
        points = available;
      } else {
        d.SweepComplete = false;
        return false;
      }
    }
  }
  if (IsAcquiring_GapFree()) {
    if (!ReadSamples_GapFree(std::max(points, 0), AdcBufArray_ContAlloc())) return false;
  } else if (d.SimulatedAq) {
    SimulatedRead(std::max(points, 0));
  } else if (!ReadStimAndSample_StimRun(points, true, AdcBufArray_ContAlloc(), ListEntries_StimRun)) {
    return false;
  }
  UpdateAmplifierSettings();
  return ReadOutZuzev_SweepReadout(points);
}

void StartStimulus(double& startTime, double plannedStart) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = S(Sequence());
  d.StartFlags = s.actualDacChannels > 0 ? DacOutput_StartFlags : 0;
  // The zuzev must run with the amplifier settings its traces record; a
  // gap-free stream must not be held up.
  if (!IsAcquiring_GapFree()) Flush_Amplifier();
  startTime = clock();
  if (d.TriggerPending) {
    d.StartFlags |= WaitTrigger_StartFlags;
  } else if (WaitBeforeSweep_GapFree(startTime)) {
    // The stream's clock paces the sweep.
  } else if (plannedStart > startTime) {
    Wait_RealTime(plannedStart - startTime);
    startTime = std::max(clock(), plannedStart);
  }
  d.SimulatedStartTime = startTime;
  d.SamplesDelivered = 0;
}

// Slow acquisition that waits for its trigger runs the interface for one
// sample: its arrival starts the polling.
bool StartForTrigger() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = S(Sequence());
  StimAndSampleRequest r;
  r.dacCount = 0;
  r.adcCount = std::clamp(s.actualAdcChannels, 1, ListEntries_StimRun);
  r.dacSamples = 0;
  r.adcSamples = 1;
  r.flags = WaitTrigger_StartFlags;
  r.dacList = d.DacList;
  r.adcList = d.AdcList;
  r.dacData = d.DacBufferList;
  r.adcData = AdcBufArray_ContAlloc();
  double interval = MinSamplingTime_JVTBase;
  bool immediate = false;
  if (!StartStimAndSample_JVT(r, interval, immediate)) return false;
  SetGuard_JVT(GuardAcquisition, true);
  return true;
}

// What hardware leak compensation needs of the zuzev about to start.
HardLeakSweep HardLeakSweepOf(ZuzevKind kind, int32_t stimulusPoints) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const StimulationRecord& s = S(Sequence());
  HardLeakSweep h;
  h.sequence = d.PoolSequence;
  h.fileSequence = d.FileSequence;
  h.sweepNumber = d.SweepNumber;
  h.stimulusPoints = stimulusPoints;
  h.zuzev = static_cast<HardLeakZuzev>(kind);
  h.leakOffset = d.HardLeakOffset;
  h.leakPoints = d.HardLeakPoints;
  h.dacCount = std::clamp(s.actualDacChannels, 0, ListEntries_StimRun);
  h.adcCount = std::clamp(s.actualAdcChannels, 0, ListEntries_StimRun);
  h.dacList = d.DacList;
  h.dacBuffers = d.DacBufferList;
  h.adcList = d.AdcList;
  return h;
}

// `sweepStart`: the first zuzev of a sweep.
bool StartZuzev(int32_t leakIndex, ZuzevKind kind, bool firstSweep, bool sweepStart, double& startTime,
                double plannedStart) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  State_StimBase.acquiring = true;
  d.LeakIndex = leakIndex;
  d.Kind = kind;
  d.ImagingState = 0;
  d.WaitingForStart = false;
  d.ReadTimeout = false;
  lastAvailable = 0;
  if (!PrepareStimulus_StimRun(firstSweep, kind, true) || !FillAmplFields_StimRun(d.SweepNumber) ||
      !FillSweepFields_StimRun(firstSweep) || !AddSolutions()) {
    d.PoolSequence = nullptr;
    return false;
  }
  const StimulationRecord& s = S(Sequence());
  const int32_t stimulusPoints = d.ZuzevPoints;
  if (Running_Continuous) {
    if (!SetupSweep_Continuous(d.CurrentSeries, d.CurrentSweep)) return false;
    // The interface samples the whole sweep; the stimulus ends with its
    // template and the outputs hold its last value.
    d.ZuzevPoints = static_cast<int32_t>(std::min<int64_t>(Run_Continuous.TotalSamples + Run_Continuous.DelaySamples,
                                                           INT32_MAX));
    d.ZuzevDuration = (d.ZuzevPoints + 1) * s.sampleInterval;
  }
  d.TimedNextSweep = d.RegularRun && SweepNumberOf(d.CurrentSweep) < s.numberSweeps &&
                     (d.TriggerPending || s.sweepInterval >= s.sampleInterval);
  StartStimulus(startTime, plannedStart);
  // Each sweep records its own leak response.
  if (sweepStart) {
    d.HardLeakOffset = 0.0;
    d.HardLeakPoints = 0;
    d.HardLeakFedIndex = 0;
  }
  HardLeakSweep leak = HardLeakSweepOf(kind, stimulusPoints);
  const int32_t leakSlot = HardLeakComp_BeforeStim_Amplifier(leak);
  if (IsAcquiring_GapFree()) {
    // The stream's first zuzev starts the interface (or, simulated, the
    // stream's clock); later ones find it running.
    if (!StartStimulus_GapFree(startTime)) return false;
    if (!d.SimulatedAq) SetGuard_JVT(GuardAcquisition, true);
  } else if (d.SlowAq) {
    d.SlowSampleCount = 0;
    d.NextSlowSampleTime = startTime + s.sampleInterval;
    d.ImmediateAq = false;
    if (d.TriggerPending && !StartForTrigger()) return false;
  } else if (!d.SimulatedAq) {
    StimAndSampleRequest r;
    r.dacCount = s.actualDacChannels;
    r.adcCount = s.actualAdcChannels;
    r.dacSamples = stimulusPoints;
    r.adcSamples = d.ZuzevPoints;
    r.flags = d.StartFlags;
    r.dacList = d.DacList;
    r.adcList = d.AdcList;
    r.dacData = d.DacBufferList;
    r.adcData = AdcBufArray_ContAlloc();
    double interval = s.sampleInterval;
    // The interface may run a short zuzev inside the start; never one that waits for a trigger.
    bool immediate = ImmediateMode_StimGen(d.ZuzevDuration, !d.RegularRun) && !d.TriggerPending && !Running_Continuous;
    if (!StartStimAndSample_JVT(r, interval, immediate)) return false;
    d.ImmediateAq = immediate;
    SetGuard_JVT(GuardAcquisition, true);
  }
  HardLeakComp_RestoreAdc_Amplifier(leak, leakSlot);
  d.ZuzevStartTime = startTime;
  d.ZuzevEndTime = startTime + d.ZuzevDuration;
  d.NextStartTime = startTime + s.sweepInterval;
  d.RepeatStartTime = 0.0;
  AqRunning_StimRun = true;
  run.waitingForTrigger(d.TriggerPending);
  if (firstSweep && sweepStart && d.RegularRun && Settings_Setup.WriteEvents) {
    run.writeEvent(StrRef("Execute Series: " + std::string(StrRef(s.entryName).view())));
  }
  SelectSweep_StimRun();
  UpdateStatistics_OsciDialog(d.CurrentGroup, d.CurrentSeries, d.CurrentSweep, nullptr, s.numberSweeps);
  return true;
}

// The trigger came with the first samples of the zuzev; until then its end
// moves on with the time.
void TriggerStep(int32_t available, double now, double& lastEndTime) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (!d.TriggerPending) return;
  if (available > 0) {
    d.TriggerPending = false;
    run.waitingForTrigger(false);
  }
  d.ZuzevEndTime = now + d.ZuzevDuration;
  lastEndTime = std::max(lastEndTime, d.ZuzevEndTime);
}

bool HasLeaks(const StimulationRecord& s) { return s.numberLeaks > 0; }

TreeNode LastEntryOf(TreeNode node) {
  return node != nullptr && Entries_Tree(node) > 0 ? Get_Tree(node, Entries_Tree(node)) : nullptr;
}

// A complete sweep of a sequential-sweeps cycle: a later pass is merged into
// the sweep before, which is the series' sweep again.
bool ResumeProbes() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  ProbeCycle_ProbeSelector cycle = ProbeCycle_StimRun();
  bool goOn = false;
  const bool done =
      Resume_ProbeSelector(d.PoolSequence, d.FileSequence, d.CurrentSeries, d.CurrentSweep, cycle, goOn);
  KeepProbeCycle_StimRun(cycle);
  d.ProbeContinue = done && goOn;
  if (d.CurrentSweep == nullptr) d.CurrentSweep = LastEntryOf(d.CurrentSeries);
  return done;
}

}  // namespace

void InstallClock_StimRun(double (*now)()) { clock = now != nullptr ? now : GetTime_RealTime; }

double Now_StimRun() { return clock(); }

void InstallResumeSwitch_StimRun(bool (*on)()) { resumeOn = on != nullptr ? on : SwitchOff; }

void InstallRunHooks_StimRun(const RunHooks_StimRun& hooks) {
  run.setBreak = hooks.setBreak != nullptr ? hooks.setBreak : BreakRun;
  run.writeEvent = hooks.writeEvent != nullptr ? hooks.writeEvent : WriteLine_TreeHooks;
  run.addSolution = hooks.addSolution != nullptr ? hooks.addSolution : NothingToAdd;
  run.copyOnlinePlot = hooks.copyOnlinePlot != nullptr ? hooks.copyOnlinePlot : NoPlot;
  run.waitingForTrigger = hooks.waitingForTrigger != nullptr ? hooks.waitingForTrigger : NobodyWaits;
  run.seriesBegins = hooks.seriesBegins != nullptr ? hooks.seriesBegins : NobodyTold;
  run.seriesEnds = hooks.seriesEnds != nullptr ? hooks.seriesEnds : NobodyTold;
}

bool CopyOnlinePlot_StimRun(StrRef analysisName) { return run.copyOnlinePlot(analysisName); }
void SeriesBegins_StimRun() { run.seriesBegins(); }
void SeriesEnds_StimRun() { run.seriesEnds(); }

void InstallOutputHooks_StimRun(const OutputHooks_StimRun& hooks) {
  outputs.setDigitals = hooks.setDigitals != nullptr ? hooks.setDigitals : KeepWord;
  outputs.resetDigitals = hooks.resetDigitals != nullptr ? hooks.resetDigitals : KeepOutputs;
}

bool StartSweep_StimRun(bool firstSweep, double& startTime, double plannedStart) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolSequence == nullptr || d.CurrentSweep == nullptr) return false;
  d.SweepComplete = false;
  ImagingSweepStart_StimRun();
  const StimulationRecord& s = S(Sequence());
  if (HasLeaks(s) && s.leakDelay < 0.0) {
    return StartZuzev(1, ZuzevKind::LeakBeforeMain, firstSweep, true, startTime, plannedStart);
  }
  return StartZuzev(0, ZuzevKind::Main, firstSweep, true, startTime, plannedStart);
}

bool StillAcquiring_StimRun(double& lastEndTime, double& now, bool& running) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  running = true;
  now = clock();
  if (d.CurrentSweep == nullptr || Sequence() == nullptr) {
    running = false;
    return false;
  }
  if (d.RepeatStartTime > 0.0) {
    if (d.NextStartTime <= now - Settings_Setup.MinWaitTime) {
      double start = 0.0;
      if (!StartSweep_StimRun(false, start, d.NextStartTime)) {
        running = false;
        return false;
      }
    }
    return true;
  }
  int32_t available = 0;
  bool timeout = false;
  if (Running_Continuous) {
    if (!Available_Continuous(d.SimulatedStartTime, now, available, running, timeout)) {
      running = false;
      InterfaceError();
      return false;
    }
    // The interface stops once it has given the sweep's last sample; a sweep
    // that still waits for the imaging partner's frames is not cut short.
    if (!running && AllSamplesIn_Continuous()) running = true;
    PulsedSweep& sweep = *static_cast<PulsedSweep*>(d.CurrentSweep);
    if (available > 0 && sweep.time == 0.0) {
      sweep.time = now - available * S(Sequence()).sampleInterval;
      sweep.timer = sweep.time - State_StimBase.timerStart;
      if (d.SweepNumber < 2 && d.CurrentSeries != nullptr) static_cast<PulsedSeries*>(d.CurrentSeries)->time = sweep.time;
      d.NextStartTime = sweep.time + S(Sequence()).sweepInterval;
    }
    TriggerStep(available, now, lastEndTime);
    if (timeout) {
      d.ReadTimeout = true;
      WriteAlertLine_TermIO(" ## Read Timeout! ## ");
      return false;
    }
    return !ReadNow_Continuous(available);
  }
  if (!AvailableSamples(available, running, timeout)) {
    running = false;
    InterfaceError();
    return false;
  }
  lastAvailable = available;
  PulsedSweep& sweep = *static_cast<PulsedSweep*>(d.CurrentSweep);
  if (available > 0 && sweep.time == 0.0) {
    // A gap-free sweep's time is its place in the stream.
    if (!SweepStartTime_GapFree(sweep.time)) sweep.time = now - available * S(Sequence()).sampleInterval;
    sweep.timer = sweep.time - State_StimBase.timerStart;
    if (d.SweepNumber < 2 && d.CurrentSeries != nullptr) static_cast<PulsedSeries*>(d.CurrentSeries)->time = sweep.time;
    d.NextStartTime = sweep.time + S(Sequence()).sweepInterval;
  }
  TriggerStep(available, now, lastEndTime);
  // The main pulse's samples are in; its sweep is done once the imaging
  // partner's frames are too (the partner's wait is bounded above).
  if (d.ImmediateAq || available > d.ZuzevPoints - AfterStimPoints_StimGen)
    return d.Kind == ZuzevKind::Main && !ImagingSweepAcquired_StimRun(false);
  // The rest of the zuzev can no longer arrive.
  if (!running) {
    InterfaceError();
    return false;
  }
  if (timeout) {
    d.ReadTimeout = true;
    WriteAlertLine_TermIO(" ## Read Timeout! ## ");
    return false;
  }
  return State_StimBase.runStatus != RunStatus::Break && State_StimBase.runStatus != RunStatus::Quit;
}

bool ResumeMainOrLeak_StimRun(double& now, bool& busy, bool stop, bool last) {
  (void)last;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (Sequence() == nullptr) return false;
  const StimulationRecord& s = S(Sequence());
  now = clock();
  busy = false;
  ZuzevKind next = ZuzevKind::None;
  int32_t leak = 0;
  if (!d.WaitingForStart) {
    switch (d.Kind) {
      case ZuzevKind::LeakAfterMain:
        if (d.LeakIndex < s.numberLeaks) {
          next = ZuzevKind::LeakAfterMain;
          leak = d.LeakIndex + 1;
        }
        break;
      case ZuzevKind::Main:
        if (!HasLeaks(s) || s.leakDelay < 0.0) break;
        if (now >= d.ZuzevEndTime + s.leakDelay) {
          next = ZuzevKind::LeakAfterMain;
          leak = 1;
        } else {
          busy = true;
        }
        break;
      case ZuzevKind::LeakBeforeMain:
        if (d.LeakIndex < s.numberLeaks) {
          next = ZuzevKind::LeakBeforeMain;
          leak = d.LeakIndex + 1;
        } else if (now >= d.ZuzevEndTime + std::fabs(s.leakDelay)) {
          next = ZuzevKind::Main;
        } else {
          busy = true;
        }
        break;
      case ZuzevKind::None:
        return true;
    }
  }
  // A stop does not wait for the leak delay; a sweep whose pulses are not all
  // done then stays unfinished, so that no sweep is kept without its leaks.
  if (busy && !stop) return true;
  const bool finished = next == ZuzevKind::None && !busy;
  busy = false;
  if (!d.SweepComplete && !StopSweep(finished)) return false;
  if (d.WaitingForStart || stop) return true;
  const bool firstSweep = d.SweepNumber < 2;
  if (next != ZuzevKind::None) {
    double start = 0.0;
    if (!StartZuzev(leak, next, firstSweep, false, start, 0.0)) return false;
    busy = true;
    return true;
  }
  if (StillAveraging_TraceBuffer()) {
    busy = true;
    if (s.sweepInterval > 0.0) {
      d.RepeatStartTime = d.ZuzevStartTime;
      return true;
    }
    double start = 0.0;
    return StartSweep_StimRun(false, start, 0.0);
  }
  d.Kind = ZuzevKind::None;
  return d.SweepComplete && ProbeCycleRuns_StimRun(d.PoolSequence) ? ResumeProbes() : true;
}

bool ReadStimAndSample_StimRun(int32_t points, bool last, int16_t* const* buffers, int32_t count) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  (void)count;
  if (points > 0) {
    if (d.SlowAq) {
      // Each polled sample is in its place already.
    } else if (!d.ImmediateAq &&
               !ReadStimAndSample_JVT(S(Sequence()).actualAdcChannels, points, last, buffers)) {
      return false;
    }
  } else if (last) {
    Halt_JVT();
  }
  if (last) AqRunning_StimRun = false;
  d.ImmediateAq = false;
  return true;
}

void Halt_StimRun() {
  Halt_JVT();
  ResetState();
}

bool EndOfSeries_StimRun(bool& repeat, bool stop) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  repeat = false;
  // Before its sweeps change: the imaging partner's series ends with it.
  ImagingSeriesEnds_StimRun();
  // A series stopped while it waited for its trigger waits no longer.
  if (d.TriggerPending) run.waitingForTrigger(false);
  TreeHandle& h = State_StimBase.handle;
  bool result = true;
  if (d.CurrentSeries != nullptr && d.CurrentSweep != nullptr && ProbeCycleRuns_StimRun(d.PoolSequence)) {
    ProbeCycle_ProbeSelector cycle = ProbeCycle_StimRun();
    bool changed = false;
    result = EndOfSeries_ProbeSelector(d.PoolSequence, d.FileSequence, d.CurrentGroup, d.CurrentSeries,
                                       d.CurrentSweep, cycle, stop, repeat, changed);
    KeepProbeCycle_StimRun(cycle);
    // A series merged into the one before: that one holds the cycle now.
    if (d.CurrentSeries == nullptr) {
      d.CurrentSeries = LastEntryOf(d.CurrentGroup);
      d.CurrentSweep = LastEntryOf(d.CurrentSeries);
    }
  }
  if (d.CurrentSeries != nullptr && d.CurrentSweep != nullptr && !d.SweepComplete) {
    TreeNode stim = nullptr;
    RemoveSweep_FileIO(h.pulsedRoot, d.CurrentGroup, d.CurrentSeries, d.CurrentSweep, stim, true);
  }
  if (d.CurrentSeries != nullptr) {
    PulsedSeries& series = *static_cast<PulsedSeries*>(d.CurrentSeries);
    series.numberOfSweeps = Entries_Tree(d.CurrentSeries);
    const int32_t sweeps = series.numberOfSweeps;
    // A probe-selector cycle rewrites its series, which passes and series
    // merged into, once the cycle's data are complete.
    const bool repeated = d.SweepRepeats > 1 || d.SeriesRepeats > 1;
    const bool cycleDone = d.ProbeSelectorMode != 0 && (d.SeriesRepeats <= 1 || d.PositionsLeft == d.SeriesRepeats);
    if (d.StoreSeries && Settings_Setup.FileFlush != 0 && sweeps > 0 && (!repeated || cycleDone)) {
      AppendSweep_FileIO(d.CurrentGroup, d.CurrentSeries, Get_Tree(d.CurrentSeries, sweeps), repeated);
    }
  }
  const bool resetOutputs = OutputsNeedReset();
  if (AqRunning_StimRun || IsAcquiring_GapFree() || (resetOutputs && InterfaceBusy())) Halt_StimRun();
  ResetState();
  FinishedSequence_Continuous();
  EndOfSeries_GapFree();
  if (resetOutputs) ResetDacs();
  HardLeakComp_EndOfSeries_Amplifier(d.PoolSequence);
  LockInSeriesEnded_StimRun(State_StimBase.runStatus);
  if (ProbeCycleRuns_StimRun(d.PoolSequence)) {
    CollapseStimSeq_ProbeSelector(d.PoolSequence, d.ProbeSelectorMode != 0, true);
  }
  if (d.CurrentSeries != nullptr) AfterSeries_StimRun();
  State_StimBase.acquiring = false;
  d.CurrentSeries = d.CurrentSweep = nullptr;
  d.PoolSequence = d.FileSequence = nullptr;
  SeriesEnded_SweepReadout();
  run.seriesEnds();
  return result;
}
