// The acquisition of a stimulus sequence under the interpreter: the start
// (from a protocol's Series or Sweep event or from outside), each sweep set
// up, started and polled through the acquisition engine, the run status
// honoured between sweeps, the pause after a Sweep event, the end.
#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "interface/JVT.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRunState.h"
#include "settings/Setup.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfSelect.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "tree/Pulsed.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>

bool AcquiringAD_10 = false;
bool InAcquireSeq_13 = false;
bool ShowDenoAlert_12 = true;

namespace {

using K = ProtocolEventKind;
constexpr int32_t k(K kind) { return static_cast<int32_t>(kind); }

ProgramState& P() { return State_StimBase; }
const Hooks_ProtRun& H() { return Hooks_ProtRun_Installed(); }

// The running-average count a Series or Sweep event replaced; 0 for none.
int32_t savedAverage = 0;
// The series under way is simulated because the user agreed to demo data.
bool simulatedByChoice = false;
bool simulatedSeries = false;

int32_t SweepsOf(TreeNode sequence) { return sequence != nullptr ? AsStimulation_Stim(sequence)->numberSweeps : 0; }

std::string NameOf(TreeNode sequence) {
  return sequence != nullptr ? std::string(StrRef(AsStimulation_Stim(sequence)->entryName).view()) : std::string();
}

// The probe selector repeats the series for each of its positions; the
// position under way counts them.
bool RepeatingSeries() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return d.SeriesRepeats > 1 && d.ProbePosition <= d.SeriesRepeats;
}

void ResetRunningAverage_23() {
  if (savedAverage > 0) H().setAverage(savedAverage);
  savedAverage = 0;
}

// TRUE when the sweep is to be simulated; FALSE with `refused` when the user
// declined demo data. `marked`: the data are simulated although the
// configuration names an interface, so they must not pass for recorded ones.
// The method block of the series a method event starts, handed to the
// series when it is made.
int32_t pendingMethodIndex = 0;
char pendingMethodName[32] = {};

bool Simulated(bool& refused) {
  refused = false;
  if (P().noInterface || P().startWithoutHardware) {
    ShowDenoAlert_12 = true;
    simulatedByChoice = false;
    return true;
  }
  const InterfaceState state = Status_JVT();
  if (state >= InterfaceState::Open && state != InterfaceState::Error) {
    ShowDenoAlert_12 = true;
    simulatedByChoice = false;
    return false;
  }
  // An interface that never opened at start: the program runs on simulated
  // data, as it said at start. One that failed since asks first.
  if (state == InterfaceState::Error && ShowDenoAlert_12) {
    if (!H().askDemo()) {
      InitVariables_22();
      refused = true;
      return true;
    }
    ShowDenoAlert_12 = false;
  }
  simulatedByChoice = true;
  return true;
}

// The series just made: the Control window's comment, and a mark when its
// data are simulated although an interface was expected.
void MarkNewSeries() {
  TreeNode series = AqDescr_StimRun.CurrentSeries;
  if (series == nullptr) return;
  PulsedSeries& s = *static_cast<PulsedSeries*>(series);
  char comment[80] = {};
  InterpretAndAssignComment_ProtMacros(StrRef(H().comment()), comment);
  if (comment[0] != '\0') Assign_Strings(s.comment, StrRef(comment));
  if (simulatedByChoice) {
    // Simulated data must never pass for recorded data.
    std::string marked = "SIMULATED DATA; " + std::string(StrRef(s.comment).view());
    Assign_Strings(s.comment, StrRef(marked.substr(0, 79)));
    Trace_ProtRun("Series \"" + std::string(StrRef(s.label).view()) + "\": simulated data, no interface acquired it.");
  }
}

// Sets up and starts one sweep. `sweepNumber` 0 or 1 with `newSeries`
// makes the series first.
bool StartAcquiring_25(TreeNode sequence, int32_t sweepNumber, bool newSeries) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  // The series again for the next probe position: its sweeps are numbered
  // as the engine goes on counting them, and they start at once.
  const bool probeRepeat = sweepNumber >= 1 && !newSeries && RepeatingSeries();
  if (probeRepeat && sweepNumber > 1) Run_5.sweep = sweepNumber = d.SweepNumber;
  bool refused = false;
  const bool simulated = newSeries ? Simulated(refused) : simulatedSeries;
  if (refused) return false;
  if (newSeries) simulatedSeries = simulated;
  if (sweepNumber <= 1 && IsNext_17()) H().setStatus(RunStatus::Run);
  if (DoUpdateRmemb_11 && !probeRepeat) H().updateIO();
  // A deferred first sweep keeps the start time it waited for.
  const double planned = probeRepeat || (newSeries && sweepNumber >= 1) ? 0.0 : d.NextStartTime;
  if (newSeries) {
    InitAqDescr_StimRun();
    d.MethodNumber = pendingMethodIndex;
    std::memcpy(d.MethodName, pendingMethodName, sizeof d.MethodName);
    pendingMethodIndex = 0;
    std::memset(pendingMethodName, 0, sizeof pendingMethodName);
  }
  // A series the user did not start (the amplifier's test sequence) is not
  // a regular run: its sweeps give the amplifier the membrane resistance.
  if (!SetupSweep_StimRun(Run_5.seriesLabel, sequence, newSeries, std::max(sweepNumber, 1), Run_5.interactive,
                          !probeRepeat, simulated)) {
    InitVariables_22();
    return false;
  }
  if (newSeries) MarkNewSeries();
  double start = 0.0;
  if (!StartSweep_StimRun(newSeries, start, planned)) {
    bool again = false;
    EndOfSeries_StimRun(again, true);
    InitVariables_22();
    return false;
  }
  d.WaitingForStart = false;
  if (start > Run_5.targetTime) Run_5.targetTime = start;
  return true;
}

// The series waits before its first sweep ("Wait before 1. sweep"): nothing
// is made yet, the poll starts the first sweep one sweep interval later.
bool DefersFirstSweep(TreeNode sequence, bool interactive) {
  const StimulationRecord& s = *AsStimulation_Stim(sequence);
  return !s.noStartWait && s.sweepInterval >= s.sampleInterval && interactive;
}

bool DoStartSeq_29(TreeNode sequence, double now, bool fromProtocol, bool sweepMode, bool answer, bool autoSample,
                   bool interactive) {
  if (P().analysisOnly) return true;
  if (sequence == nullptr) return false;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  const bool continues = sweepMode && Run_5.sequence == sequence && d.PoolSequence == sequence &&
                         !ImagingPending_ProtRun() && !LastSweepOfSeries_15(sequence, Run_5.sweep);
  // Every new series prepares its automatic sampling, not only the first
  // of a run.
  if (autoSample && ProgramKind_StimBase == 2 && !continues) {
    char message[256] = {};
    if (!H().setAutoSample(sequence, StrVar(message))) {
      OkAlert_TreeHooks(StrRef(message));
      return false;
    }
    bool amplitude = false;
    if (!Check_CheckStim(PgfPoolTree_PgfBase, sequence, amplitude, true, false)) return false;
  }
  Run_5.sweepMode = sweepMode;
  Run_5.fromProtocol = fromProtocol;
  Run_5.interactive = interactive;
  if (!fromProtocol) {
    Reset_StimGen();
    Run_5.sequence = nullptr;
    Run_5.sweep = 0;
    Run_5.targetTime = 0.0;
  }
  bool newSeries = true;
  bool deferred = false;
  if (continues) {
    ++Run_5.sweep;
    newSeries = false;
  } else {
    // The imaging partner starts its recording first; the series starts
    // when it answers through remote control.
    if (d.ImagingState == 2 && answer) {
      d.ImagingState = 3;
      return true;
    }
    if (d.ImagingState == 0 && !answer && H().imagingStart(sequence)) {
      if (d.PoolSequence != nullptr) StopAcquiring_27(false);
      P().acquiring = true;
      d.ImagingState = fromProtocol ? 2 : 1;
      if (fromProtocol) {
        Run_5.sequence = sequence;
        d.PoolSequence = sequence;
      }
      H().updateStatus();
      return true;
    }
    if (d.PoolSequence != nullptr) StopAcquiring_27(false);
    d.ImagingState = 0;
    Run_5.sweep = 1;
    if (DefersFirstSweep(sequence, interactive)) {
      deferred = true;
      d.PoolSequence = sequence;
      d.WaitingForStart = true;
      d.NextStartTime = now + AsStimulation_Stim(sequence)->sweepInterval;
      Run_5.sweep = 0;
    }
  }
  // A new series gets its data file (under the automatic name) before the
  // program counts as acquiring, which would refuse the file.
  if (newSeries) H().activateStore();
  Run_5.sequence = sequence;
  AcquiringAD_10 = true;
  P().acquiring = true;
  if (Run_5.sweep <= 1 && interactive) H().setStatus(RunStatus::Run);
  H().selectSequence(sequence);
  H().updateStatus();
  if (deferred) return true;
  return StartAcquiring_25(sequence, Run_5.sweep, newSeries);
}

// The sweep under way; `busy` while it still runs. `final`: the series
// ends now, and only what may be kept of the sweep is read.
bool DoAcquire_26(double now, bool& busy, bool final) {
  busy = false;
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolSequence == nullptr) return false;
  if (ImagingPending_ProtRun()) {
    busy = true;
    return true;
  }
  if (d.WaitingForStart && !final && !IsWaiting_18()) {
    busy = true;
    if (now >= d.NextStartTime - Settings_Setup.MinWaitTime) {
      const bool first = Run_5.sweep == 0;
      // The probe selector's next pass repeats the sweep at the next position.
      if (first || !d.ProbeContinue) ++Run_5.sweep;
      if (!StartAcquiring_25(Run_5.sequence, first ? 0 : Run_5.sweep, first)) return false;
    }
    return true;
  }
  // A deferred start has made no sweep to read.
  if (d.WaitingForStart) return true;
  double last = Run_5.targetTime;
  double polled = now;
  bool running = true;
  if (StillAcquiring_StimRun(last, polled, running)) {
    if (!final) {
      busy = true;
      return true;
    }
    // Broken off under way: a sweep whose samples have not all arrived is
    // not kept (the engine drops it when the series ends).
    return true;
  }
  if (!running) return false;
  // A continuous recording stops by itself on a break; what it kept ends
  // the series.
  if (Running_Continuous && (Stopped_Continuous || P().runStatus == RunStatus::Break)) final = true;
  const bool ends = final || Run_5.sequence == nullptr || P().runStatus == RunStatus::Stop ||
                    (P().runStatus == RunStatus::Next && EndOfRepeat_16());
  bool lastSweep = ends || LastSweepOfSeries_15(Run_5.sequence, Run_5.sweep);
  bool more = false;
  if (!ResumeMainOrLeak_StimRun(polled, more, final, lastSweep)) return false;
  if (!final && more) {
    busy = true;
    return true;
  }
  if (d.ProbeContinue && !ends) lastSweep = false;
  if (d.SweepComplete) {
    // Sweeps of a probe repetition are shown once their position is done.
    if (d.SweepRepeats <= 1) DisplaySweep_StimRun(lastSweep);
    P().lastAcquiredSeries = d.CurrentSeries;
  }
  if (lastSweep || !d.SweepComplete) {
    bool again = false;
    P().lastAcquiredSeries = d.CurrentSeries;
    if (!EndOfSeries_StimRun(again, final || !d.SweepComplete)) final = true;
    ResetRunningAverage_23();
    if (final || !again) d.SweepRepeats = 0;
    else Run_5.sweep = 0;
    return true;
  }
  d.WaitingForStart = true;
  return true;
}

bool DoAcquireSeq_30(double now) {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.PoolSequence == nullptr) return false;
  // A break ends the series at once, except a continuous recording, which
  // stops by itself and keeps what "BreakStore" asks for.
  if (P().runStatus >= RunStatus::Break && !(Running_Continuous && !ImagingPending_ProtRun() && !d.WaitingForStart))
    return false;
  bool busy = false;
  if (!DoAcquire_26(now, busy, false)) return false;
  if (busy) return true;
  switch (P().runStatus) {
    case RunStatus::Wait:
      if (IsWaiting_18()) {
        if (Run_5.targetTime < now) Run_5.targetTime = now;
        return true;
      }
      break;
    case RunStatus::Next:
      if (EndOfRepeat_16() && Run_5.sequence != nullptr) {
        Run_5.sweep = SweepsOf(Run_5.sequence);
        if (Run_5.targetTime > now) Run_5.targetTime = now;
      }
      break;
    case RunStatus::Stop:
    case RunStatus::Break:
    case RunStatus::Quit:
      StopAcquiring_27(false);
      return true;
    default: break;
  }
  if (AqDescr_StimRun.PoolSequence == nullptr) {
    // The series ended with its last sweep.
    StopAcquiring_27(false);
    return true;
  }
  if (Run_5.sweepMode) {
    P().acquiring = false;
    H().updateStatus();
    return true;
  }
  return true;
}

}  // namespace

bool ImagingPending_ProtRun() {
  const uint8_t state = AqDescr_StimRun.ImagingState;
  return state == 1 || state == 2;
}

bool LastSweepOfSeries_15(TreeNode sequence, int32_t sweep) {
  if (sweep < SweepsOf(sequence)) return false;
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  return d.SeriesRepeats > 1 ? d.ProbePosition > d.SeriesRepeats : true;
}

bool EndOfRepeat_16() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.SeriesRepeats > 1) return d.ProbePosition > d.SeriesRepeats;
  if (d.SweepRepeats > 1) return Run_5.sequence != nullptr && d.SweepNumber >= SweepsOf(Run_5.sequence);
  return true;
}

bool IsNext_17() { return P().runStatus == RunStatus::Next && EndOfRepeat_16(); }
bool IsWaiting_18() { return P().runStatus == RunStatus::Wait && EndOfRepeat_16(); }

void InitAqVariables_21() {
  P().acquiring = false;
  AcquiringAD_10 = false;
  Run_5.sequence = nullptr;
  Run_5.sweepEventEntry = 0;
  std::memset(Run_5.seriesLabel, 0, sizeof Run_5.seriesLabel);
  AcquisitionDescriptor& d = AqDescr_StimRun;
  d.PoolSequence = nullptr;
  d.CurrentSweep = nullptr;
  d.ImagingState = 0;
  d.WaitingForStart = false;
  d.NextStartTime = 0.0;
  d.ProbePosition = 0;
  d.SeriesRepeats = d.SweepRepeats = 0;
  d.SweepRepeat = 1;
}

void InitVariables_22() {
  InitAqVariables_21();
  Run_5.waitAnyKey = false;
  Run_5.repeatCount = Run_5.repeatTotal = Run_5.repeatLine = 0;
  Run_5.repeatMode = 0;
  ReplayNewSelection_ProtBase = false;
  InvalidateKey_ProtProcs(Run_5.waitKey);
}

bool AcquireSeq_31(double now) {
  if (InAcquireSeq_13) return true;
  InAcquireSeq_13 = true;
  const bool result = DoAcquireSeq_30(now);
  InAcquireSeq_13 = false;
  return result;
}

void StopAcquiring_27(bool readLast) {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  if (readLast && d.PoolSequence != nullptr) {
    bool busy = false;
    DoAcquire_26(Now_ProtRun(), busy, true);
  }
  if (d.CurrentSeries != nullptr) P().lastAcquiredSeries = d.CurrentSeries;
  bool again = false;
  EndOfSeries_StimRun(again, true);
  ResetRunningAverage_23();
  H().methodBreak();
  InitAqVariables_21();
  if (Run_5.interactive) H().updateStatus();
}

void StopSeq_ProtRun() {
  const bool acquiring = P().acquiring || AqDescr_StimRun.PoolSequence != nullptr;
  if (acquiring && WriteEvents_ProtRun() && Run_5.interactive) {
    char text[40] = {};
    ToTime_RealTime(Now_ProtRun(), text, true);
    Trace_ProtRun("   sequence stop: " + std::string(StrRef(text).view()));
  }
  // The sweep under way is read as far as it may be kept: after a break,
  // what "BreakStore" keeps of it.
  if (acquiring) StopAcquiring_27(true);
  Run_5.sequence = nullptr;
  InitAqDescr_StimRun();
}

int32_t GetCurrentSweep_ProtRun() { return Run_5.sweep; }

bool StartSeq_ProtRun(TreeNode sequence, bool fromRemote, bool interactive) {
  if (P().analysisOnly || AmplOnly_StimBase) return true;
  if (sequence == nullptr) return false;
  if (fromRemote && ImagingPending_ProtRun()) {
    // The partner's answer starts the series that waits for it, and no other.
    if (Run_5.sequence != nullptr && Run_5.sequence != sequence) {
      OkAlert_TreeHooks(StrRef("Cannot start sequence \"" + NameOf(sequence) + "\": waiting for sequence \"" +
                               NameOf(Run_5.sequence) + "\"."));
      return false;
    }
  } else {
    if (P().acquiring) {
      AlertLine_ProtRun("Cannot start a Series while acquiring one!");
      return false;
    }
    if (interactive) {
      if (Settings_Setup.WipeAtStart) H().wipe();
      H().setStatus(RunStatus::Run);
    }
  }
  std::memset(Run_5.seriesLabel, 0, sizeof Run_5.seriesLabel);
  const bool started = DoStartSeq_29(sequence, Now_ProtRun(), false, false, fromRemote, false, interactive);
  if (started) savedAverage = 0;
  H().updateStatus();
  return started;
}

void ForgetSavedAverage_ProtRunSeq() { savedAverage = 0; }

bool Process_Pgf_Event_50(ProtocolEventRecord& event, double now) {
  SequencePayload& s = As_ProtPayload<SequencePayload>(event);
  const std::string name(s.SeqName, strnlen(s.SeqName, sizeof s.SeqName));
  TreeNode sequence = nullptr;
  for (int32_t position = 1; position <= PoolCount_PgfSelect() && sequence == nullptr; ++position) {
    TreeNode candidate = GetIndexedSequence_PgfSelect(position);
    if (candidate != nullptr && Equal_Strings(StrRef(AsStimulation_Stim(candidate)->entryName), StrRef(name)))
      sequence = candidate;
  }
  if (sequence == nullptr) {
    AlertLine_ProtRun(" ## PGF-sequence not found: " + name + " ## ");
    return false;
  }
  const bool sweepEvent = event.kind == k(K::Sweep);
  const bool continues = sweepEvent && Run_5.sequence == sequence && AqDescr_StimRun.PoolSequence == sequence &&
                         !ImagingPending_ProtRun() && !LastSweepOfSeries_15(sequence, Run_5.sweep);
  if (!continues) {
    for (const StoredKey& key : s.SeqBreakKeys)
      if (IsLast_ProtProcs(key, false, false)) InvalidateLast_ProtProcs();
    if (s.SeqComment[0] != '\0') {
      Assign_Strings(StrVar(H().comment(), 79), StrRef(std::string_view(s.SeqComment, strnlen(s.SeqComment, 80))));
      H().updateComment();
    }
  }
  if (s.SeqLabel[0] != '\0') Assign_Strings(Run_5.seriesLabel, StrRef(std::string_view(s.SeqLabel, strnlen(s.SeqLabel, 32))));
  if (s.SeqSetAverages && s.SeqAverages > 0) {
    if (savedAverage == 0) savedAverage = H().getAverage();
    H().setAverage(s.SeqAverages);
  }
  const int32_t index = Run_5.eventIndex;
  const bool started =
      DoStartSeq_29(sequence, now, true, sweepEvent, false, s.SeqAutoSample != 0, Run_5.interactive);
  if (started && sweepEvent) {
    Run_5.sweepEventEntry = index + 1;
    UpdateRepeatSweepsCounter_33();
  }
  return started;
}

bool Process_Method_Event_ProtRunSeq(ProtocolEventRecord& event, double now) {
  int32_t methodIndex = 0;
  TreeNode sequence = nullptr;
  if (!H().methodStart(event, sequence, methodIndex)) return false;
  if (sequence == nullptr) return true;
  pendingMethodIndex = methodIndex;
  std::memset(pendingMethodName, 0, sizeof pendingMethodName);
  Assign_Strings(pendingMethodName, StrRef(std::string_view(AsStimulation_Stim(sequence)->entryName,
                                                            strnlen(AsStimulation_Stim(sequence)->entryName, 31))));
  const bool autoSample = event.kind == k(K::CV) || event.kind == k(K::OCP);
  const bool started = DoStartSeq_29(sequence, now, true, false, false, autoSample, Run_5.interactive);
  pendingMethodIndex = 0;
  std::memset(pendingMethodName, 0, sizeof pendingMethodName);
  if (!started) H().methodRefused();
  return started;
}
