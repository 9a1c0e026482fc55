// The run: its start, the poll with its waits and bursts of events, the
// blocking dispatch, the Wait event, the trace lines and the stop.
#include "protocol/ProtRun.h"

#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "amplifier/StimSeal.h"
#include "base/RealTime.h"
#include "base/Strings.h"
#include "editor/ANSIBase.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtDecode.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRunState.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimGen.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

// The run's shared state: the event index, the last event, the target time, the wait key, the
// single-step flag and the repeat figures. InitModule_ProtRun and StartProtocol_ProtRun reset it,
// and StopProtocol_ProtRun sets lastEvent back to -1.
RunState_ProtRun Run_5;
// Guards ExecuteNextEvent_59 against re-entry. While a burst of events runs, a nested poll returns
// true without running any events.
bool ExecutingEvent_9 = false;
// While true, a poll that still has more than twice MinWaitTime to wait calls the updateIO hook.
bool DoUpdateRmemb_11 = true;

namespace {

using K = ProtocolEventKind;
// Turns a kind into the int32 form stored in event.kind, so the two can be compared.
constexpr int32_t k(K kind) { return static_cast<int32_t>(kind); }

// Filled only by InstallHooks_ProtRun. H() installs the defaults on first use, while hooks.now is
// still null.
Hooks_ProtRun hooks{};

// The default status and wait hooks write runStatus directly. Wait on gives Wait, and wait off
// gives Run.
void DefaultStatus(RunStatus status) { State_StimBase.runStatus = status; }
void DefaultWait(bool on) { State_StimBase.runStatus = on ? RunStatus::Wait : RunStatus::Run; }
void Nothing() {}
// Holds 80 chars. Wait mode 4 writes at most 79 into it, which leaves room for the terminator.
char defaultComment[80] = {};
char* DefaultComment() { return defaultComment; }
int32_t defaultAverage = 1;
int32_t DefaultGetAverage() { return defaultAverage; }
void DefaultSetAverage(int32_t n) { defaultAverage = n; }
void NoSequence(TreeNode) {}
bool NoExec(StrRef, StrVar message) {
  Assign_Strings(message, "Executing protocols not supported.");
  return false;
}
bool NoEdit(StrVar) { return false; }
bool No() { return false; }
bool NoImaging(TreeNode) { return false; }
void NoLine(StrRef) {}
// The device fallbacks give a message and return true. The caller prints the message and the run
// goes past the event instead of stopping.
bool NoSolutionChanger(const uint8_t*, std::string& message) {
  message = " ## SolChanger event skipped: not available ## ";
  return true;
}
bool NoPhotometry(const uint8_t*, std::string& message) {
  message = " ## Photometry event skipped: not available ## ";
  return true;
}

bool NoPagemir(const uint8_t*, std::string& message) {
  message = " ## Pagemir event skipped: not available ## ";
  return true;
}

bool NoLockIn(const uint8_t*, std::string& message) {
  message = " ## LockIn event skipped: not available ## ";
  return true;
}
bool NoSerialSend(StrRef, std::string& message) {
  message = " ## Serial event skipped: not available ## ";
  return true;
}
bool NoSerialInput(std::string&, bool&) { return false; }
void NoRepeatEnd(const ProtocolEventRecord*) {}
// Clears the sequence and method index, so the caller sees that no method was started, then alerts
// and lets the run go on.
bool NoMethod(ProtocolEventRecord& event, TreeNode& sequence, int32_t& methodIndex) {
  sequence = nullptr;
  methodIndex = 0;
  AlertLine_ProtRun(" ## " + std::string(Keyword_ProtTree(event.kind)) + " event skipped: not available ## ");
  return true;
}
bool NoThalesEis(const uint8_t*) {
  AlertLine_ProtRun(" ## Thales_EIS event skipped: not available ## ");
  return true;
}
bool NoThales(const uint8_t*) {
  AlertLine_ProtRun(" ## Thales event skipped: not available ## ");
  return true;
}
bool NoSecm(uint8_t*) {
  AlertLine_ProtRun(" ## Murovelde event skipped: not available ## ");
  return true;
}

// Mirror the text last sent to the repeatLine and conditionLine hooks, so the getters can return
// it again.
std::string repeatText;
std::string conditionText;
// Cached by ExecuteNextEvent_59 on each poll and read by WaitHint_ProtRun and IsWaiting_ProtRun.
bool waitingState = false;

ProgramState& P() { return State_StimBase; }
const Hooks_ProtRun& H() {
  if (hooks.now == nullptr) InstallHooks_ProtRun({});
  return hooks;
}

// Relies on the enum order: Stop and every status above it abort. A Break, which is below Stop,
// does not abort here.
bool Aborting() { return P().runStatus >= RunStatus::Stop; }

// The waiting state: the user's wait (with the probe repetition complete).
bool InWaitingState() {
  return (P().runStatus == RunStatus::Wait && EndOfRepeat_16());
}

// The wait time is added to `delay`, and ProcessEvent_58 adds that to targetTime. Mode 0 first
// resets the target to now, so the wait counts from this event. Example: target 10.0, now 12.0,
// WaitTime 1.0 gives 13.0 in mode 0 but 11.0 in mode 1. An unknown mode returns false, which ends
// the run.
bool ProcessWait(ProtocolEventRecord& event, double& delay) {
  WaitPayload& w = As_ProtPayload<WaitPayload>(event);
  switch (w.WaitMode) {
    case 0:
      Run_5.targetTime = Now_ProtRun();
      delay += w.WaitTime;
      return true;
    case 1: delay += w.WaitTime; return true;
    case 2: H().setWait(true); return true;
    case 3: {
      const StoredKey key{w.WaitKeyCode, w.WaitKeyChar};
      // A specific key that fails validation turns the event into a no-op; no wait starts.
      if (!w.WaitAnyKey && !ValidateKey_ProtProcs(key)) return true;
      Run_5.waitKey = key;
      Run_5.waitAnyKey = w.WaitAnyKey != 0;
      InvalidateLast_ProtProcs();
      H().setWait(true);
      return true;
    }
    case 4: {
      H().beep();
      char text[80] = {};
      // The prompt starts from WaitText when that is set, otherwise from the current comment. The
      // result is written back only if editComment reports a change.
      Assign_Strings(text, StrRef(w.WaitText[0] != '\0' ? w.WaitText : H().comment()));
      if (H().editComment(StrVar(text))) {
        Assign_Strings(StrVar(H().comment(), 79), StrRef(text));
        H().updateComment();
      }
      return true;
    }
    default: AlertLine_ProtRun(" ## wait type unknown ## "); return false;
  }
}

// Writes the trace line, then dispatches on the kind. `follows` starts false, so a blocking event
// ends the burst. If, Elsif, Else and Repeat set it back to true, so the event after a control
// step runs in the same poll. A false return ends the run.
bool ProcessBlocking_57(ProtocolEventRecord& event, double now, double& delay, bool& follows) {
  WriteEvent_40(event);
  follows = false;
  switch (static_cast<K>(event.kind)) {
    case K::Series:
    case K::Sweep: return Process_Pgf_Event_50(event, now);
    case K::Break: return ExecuteBreak_ProtRun(event);
    case K::File: return FileOpEvent_ProtRunProcs(event, AqDescr_StimRun.CurrentSeries != nullptr);
    case K::Goto: return SkipToLabel_37(event);
    case K::If:
      follows = true;
      return ExecuteIf_45(event, event.level + 1);
    case K::Elsif:
      follows = true;
      // When an earlier branch at this level was already taken, Elsif and Else only skip to the
      // end of their branch.
      if (PrecedingIfBranchTaken_42(Run_5.eventIndex, event.level)) return SkipToEndOfBranch_41(event.level);
      return ExecuteIf_45(event, event.level);
    case K::Else:
      follows = true;
      if (PrecedingIfBranchTaken_42(Run_5.eventIndex, event.level)) return SkipToEndOfBranch_41(event.level);
      return true;
    case K::Repeat:
      follows = true;
      return StartRepeat_ProtRun(event, now);
    case K::Wait: return ProcessWait(event, delay);
    case K::EndIf: return true;
    case K::EndRepeat: return EndRepeat_ProtRun(event, now);
    case K::Chain: {
      const ChainPayload& c = As_ProtPayload<ChainPayload>(event);
      char name[32] = {};
      // At most 31 chars go into a zero-filled 32-byte buffer, so the name is terminated even when
      // ChainProtocol fills its field.
      Assign_Strings(name, StrRef(std::string_view(c.ChainProtocol, strnlen(c.ChainProtocol, 31))));
      return ExecuteChain_ProtRun(name, c.ChainReturn != 0, nullptr);
    }
    case K::Replay: return ReplayEvent_ProtRunProcs(event);
    case K::Launch: return LaunchEvent_ProtRunProcs(event);
    case K::Export: return ExportEvent_ProtRunProcs(event);
    case K::TestZuzev:
      // One forced test zuzev: its resistance reaches "SealResistance".
      TestZuzev_Amplifier();
      return true;
    case K::Murovelde: return H().secmEvent(event.payload);
    case K::SqrVoltamm:
    case K::OCP:
    case K::CV:
    case K::EIS: return Process_Method_Event_ProtRunSeq(event, now);
    case K::ThalesEIS: return H().thalesEis(event.payload);
    case K::Thales: return H().thales(event.payload);
    // Any other blocking kind has no action here.
    default: return true;
  }
}

// One event; `follows`: the next event may run in the same poll.
bool ProcessEvent_58(ProtocolEventRecord& event, double& now, bool& follows) {
  // A skipped event succeeds without acting. An event that StopsGapFree_ProtTree marks ends the
  // run while gap-free acquisition is on.
  follows = true;
  if (Aborting()) return false;
  if (event.skipped) return true;
  double delay = event.delay;
  if (StopsGapFree_ProtTree(event.kind) && IsAcquiring_GapFree()) {
    H().beep();
    OkAlert_TreeHooks("Protocol aborted: This event is not allowed during gap-free acquisition!");
    return false;
  }
  bool ok = true;
  if (IsBlockingEventIgnoringDelay_49(event)) {
    ok = ProcessBlocking_57(event, now, delay, follows);
  } else {
    std::string message;
    ok = Process_NonBlocking_Event_ProtRun(Protocol_ProtBase, event, "", true, message);
    if (!message.empty()) AlertLine_ProtRun(message);
    // An Amplifier event, or a WriteValue that goes to the batch or an alert, ends the burst, so
    // the next event waits for another poll.
    if (event.kind == k(K::Amplifier)) follows = false;
    if (event.kind == k(K::WriteValue)) {
      const WriteValuePayload& w = As_ProtPayload<WriteValuePayload>(event);
      if (w.WriteToBatch || w.WriteAlert) follows = false;
    }
  }
  // A late target is raised to now, so lateness is not made up by later events running back to
  // back. Example: target 5.0, delay 0.5, now 7.0 gives 5.5, which is raised to 7.0.
  if (ok && delay > 0.0) {
    Run_5.targetTime += delay;
    follows = false;
    now = Now_ProtRun();
    if (Run_5.targetTime < now) Run_5.targetTime = now;
  }
  return ok;
}

bool ExecuteNextEvent_59(double now) {
  // Records the key of this poll. A valid key is then cleared at its source, so the same press is
  // not recorded again on the next poll.
  RecordLast_ProtProcs(static_cast<uint8_t>(LastKeyCode_ANSIBase), LastCharacter_ANSIBase);
  if (ValidKey_ProtDecode(static_cast<uint8_t>(LastKeyCode_ANSIBase))) {
    LastKeyCode_ANSIBase = static_cast<EventCode>(1);
    LastCharacter_ANSIBase = 0;
  }
  // A start that waits for the imaging partner holds the run until the
  // partner answers; then the event that started it runs again.
  bool answered = false;
  // Break and every status above it give up the pending imaging start. A lower status keeps the
  // run alive without running events.
  if (ImagingPending_ProtRun()) {
    if (P().runStatus >= RunStatus::Break) {
      AqDescr_StimRun.ImagingState = 0;
    } else {
      return true;
    }
  } else if (AqDescr_StimRun.ImagingState == 3) {
    P().acquiring = false;
    answered = true;
  }
  // Outside a user wait, an ongoing acquisition owns the poll. A pool sequence either stops when a
  // break key of the current Series or Sweep matches, or goes on through AcquireSeq_31, whose
  // result is returned. Without a pool sequence, acquiring is stopped.
  if (P().acquiring && !InWaitingState()) {
    if (AqDescr_StimRun.PoolSequence != nullptr) {
      ProtocolEventRecord* current = RunEvent_ProtRun(Run_5.eventIndex);
      bool broken = false;
      if (current != nullptr && (current->kind == k(K::Series) || current->kind == k(K::Sweep))) {
        const SequencePayload& s = As_ProtPayload<SequencePayload>(*current);
        for (const StoredKey& key : s.SeqBreakKeys)
          if (IsLast_ProtProcs(key, false, false)) broken = true;
      }
      if (broken) {
        StopAcquiring_27(true);
      } else {
        return AcquireSeq_31(now);
      }
    } else {
      StopAcquiring_27(false);
    }
  }
  if (Aborting()) return false;
  waitingState = InWaitingState();
  if (waitingState) {
    if (!P().acquiring) H().updateIO();
    // The target is kept at now during the wait, so the time spent waiting is not made up after
    // it.
    if (Run_5.targetTime < now) Run_5.targetTime = now;
    // The wait ends here only when a key, or any key, was set and the last recorded key matches
    // it. A wait with no key set is not ended by this function.
    const bool keySet = ValidateKey_ProtProcs(Run_5.waitKey) || Run_5.waitAnyKey;
    if (keySet && IsLast_ProtProcs(Run_5.waitKey, Run_5.waitAnyKey, false)) {
      Run_5.waitAnyKey = false;
      InvalidateKey_ProtProcs(Run_5.waitKey);
      H().setWait(false);
      waitingState = false;
    } else {
      return true;
    }
  }
  // The event is not due yet. Returning true keeps the run alive. Example: with MinWaitTime 0.01,
  // updateIO runs when more than 0.02 s remain.
  if (Run_5.targetTime > now) {
    if (DoUpdateRmemb_11 && Run_5.targetTime - now > 2.0 * Settings_Setup.MinWaitTime) H().updateIO();
    return true;
  }
  if (ExecutingEvent_9) return true;
  ExecutingEvent_9 = true;
  // The loop increments before it reads, so this step back runs the current event again. That
  // happens after the imaging answer, and in the middle of a sweep of a pool sequence.
  if (answered || (AqDescr_StimRun.PoolSequence != nullptr && Run_5.sweepEventEntry > 0 && !EndOfRepeat_16()))
    --Run_5.eventIndex;
  bool result = true;
  for (;;) {
    ++Run_5.eventIndex;
    CurrentEvent_ProtBase = Run_5.eventIndex;
    // Past the last event, a single step ends the burst. Otherwise the run returns from a
    // subroutine and goes on in the caller. With no caller left, the result is `acquiring`, so a
    // run whose last event started acquisition stays alive until that ends.
    if (Run_5.eventIndex > Run_5.lastEvent) {
      if (Run_5.singleStep) {
        if (CurrentEvent_ProtBase > LastEvent_ProtBase) ReturnFromSubroutine_46();
        result = P().acquiring;
        if (!P().acquiring) DoScroll_ProtProcs(Run_5.eventIndex);
        break;
      }
      if (!ReturnFromSubroutine_46()) {
        result = P().acquiring;
        break;
      }
      // An end procedure that set the hold keeps the caller's next event back.
      if (P().externalEvent) break;
      continue;
    }
    // Tree positions are 1-based while eventIndex is 0-based, as in RunEvent_ProtRun.
    TreeNode node = Get_Tree(Protocol_ProtBase, Run_5.eventIndex + 1);
    if (node == nullptr) {
      // "Protocol Empty" is shown only when the very first event is missing.
      if (Run_5.eventIndex == 0) AlertLine_ProtRun("Protocol Empty");
      result = false;
      break;
    }
    Event_ProtBase = node;
    ProtocolEventRecord* event = AsEvent_ProtTree(node);
    bool follows = true;
    if (!ProcessEvent_58(*event, now, follows)) {
      result = false;
      break;
    }
    if (!follows) break;
  }
  ExecutingEvent_9 = false;
  // The editor shows the event reached once per burst: no window redraws
  // before the main loop runs again.
  H().editorUpdate();
  return result;
}

}  // namespace

// Each null member is replaced by its default, so `now` is never null afterwards; that is the test
// H() relies on. Passing {} installs only defaults.
void InstallHooks_ProtRun(const Hooks_ProtRun& h) {
  hooks.now = h.now ? h.now : GetTime_RealTime;
  hooks.setStatus = h.setStatus ? h.setStatus : DefaultStatus;
  hooks.setWait = h.setWait ? h.setWait : DefaultWait;
  hooks.updateStatus = h.updateStatus ? h.updateStatus : Nothing;
  hooks.updateStore = h.updateStore ? h.updateStore : Nothing;
  hooks.comment = h.comment ? h.comment : DefaultComment;
  hooks.updateComment = h.updateComment ? h.updateComment : Nothing;
  hooks.getAverage = h.getAverage ? h.getAverage : DefaultGetAverage;
  hooks.setAverage = h.setAverage ? h.setAverage : DefaultSetAverage;
  hooks.selectSequence = h.selectSequence ? h.selectSequence : NoSequence;
  hooks.activateStore = h.activateStore ? h.activateStore : Nothing;
  hooks.execProtocol = h.execProtocol ? h.execProtocol : NoExec;
  hooks.updateIO = h.updateIO ? h.updateIO : Nothing;
  hooks.wipe = h.wipe ? h.wipe : Nothing;
  hooks.beep = h.beep ? h.beep : Nothing;
  hooks.editComment = h.editComment ? h.editComment : NoEdit;
  hooks.askDemo = h.askDemo ? h.askDemo : No;
  hooks.imagingStart = h.imagingStart ? h.imagingStart : NoImaging;
  hooks.setAutoSample = h.setAutoSample ? h.setAutoSample : SetAutoSample_Amplifier;
  hooks.editorUpdate = h.editorUpdate ? h.editorUpdate : Nothing;
  hooks.repeatLine = h.repeatLine ? h.repeatLine : NoLine;
  hooks.conditionLine = h.conditionLine ? h.conditionLine : NoLine;
  hooks.stopMacroRecording = h.stopMacroRecording ? h.stopMacroRecording : Nothing;
  hooks.solutionChanger = h.solutionChanger ? h.solutionChanger : NoSolutionChanger;
  hooks.serialSend = h.serialSend ? h.serialSend : NoSerialSend;
  hooks.lockIn = h.lockIn ? h.lockIn : NoLockIn;
  hooks.serialInput = h.serialInput ? h.serialInput : NoSerialInput;
  hooks.secmEvent = h.secmEvent ? h.secmEvent : NoSecm;
  hooks.protocolStart = h.protocolStart ? h.protocolStart : Nothing;
  hooks.protocolStop = h.protocolStop ? h.protocolStop : Nothing;
  hooks.photometry = h.photometry ? h.photometry : NoPhotometry;
  hooks.pagemir = h.pagemir ? h.pagemir : NoPagemir;
  hooks.methodStart = h.methodStart ? h.methodStart : NoMethod;
  hooks.methodBreak = h.methodBreak ? h.methodBreak : Nothing;
  hooks.methodRefused = h.methodRefused ? h.methodRefused : Nothing;
  hooks.thalesEis = h.thalesEis ? h.thalesEis : NoThalesEis;
  hooks.thales = h.thales ? h.thales : NoThales;
  hooks.thalesStop = h.thalesStop ? h.thalesStop : Nothing;
  hooks.repeatEnded = h.repeatEnded ? h.repeatEnded : NoRepeatEnd;
}

const Hooks_ProtRun& Hooks_ProtRun_Installed() { return H(); }

double Now_ProtRun() { return H().now(); }

bool IsBlockingEventIgnoringDelay_49(const ProtocolEventRecord& event) { return IsBlockingKind_ProtTree(event.kind); }

// Adds a positive delay to the kinds that block by themselves.
bool IsBlockingEvent_ProtRun(const ProtocolEventRecord& event) {
  return IsBlockingEventIgnoringDelay_49(event) || event.delay > 0.0;
}

void AlertLine_ProtRun(const std::string& text) { WriteAlertLine_TreeHooks(StrRef(text)); }
void Trace_ProtRun(const std::string& text) { WriteEvent_ProtRunProcs(StrRef(text)); }
bool WriteEvents_ProtRun() { return Settings_Setup.WriteEvents; }

void WriteEvent_ProtRunProcs(StrRef text) { WriteLine_TreeHooks(text); }

namespace {

// The list line of each event a run wrote last, by the event's place: a
// loop writes the same events over and over, and their lines are made
// again only when an event changed.
struct WrittenEvent {
  int32_t index = -1;
  ProtocolEventRecord record{};
  std::string line;
};
WrittenEvent writtenEvents[16];

// The event's line; nullptr for an event that has none.
const std::string* EventLine(ProtocolEventRecord& event) {
  const int32_t index = Run_5.eventIndex;
  WrittenEvent& w = writtenEvents[size_t(index) % std::size(writtenEvents)];
  // A hit needs the same index and a byte-identical record, so any change in the record forces a
  // new decode.
  if (w.index == index && std::memcmp(&w.record, &event, sizeof event) == 0) return &w.line;
  // The slot is marked empty before decoding, so a failed decode leaves no stale line under this
  // index.
  w.index = -1;
  if (!DecodeEvent_ProtASCII(&event, index + 1, event.level, w.line, false)) return nullptr;
  w.index = index;
  std::memcpy(&w.record, &event, sizeof event);
  return &w.line;
}

}  // namespace

// Writes nothing unless the WriteEvents setting is on. Elsif, Else and EndIf are never written.
// The line reads "execute (<time>): <decoded event>", with the decoded event numbered from 1.
void WriteEvent_40(ProtocolEventRecord& event) {
  if (!WriteEvents_ProtRun()) return;
  if (event.kind == k(K::Elsif) || event.kind == k(K::Else) || event.kind == k(K::EndIf)) return;
  const std::string* line = EventLine(event);
  if (line == nullptr) return;
  char time[40] = {};
  ToTime_RealTime(Now_ProtRun(), StrVar(time), true);
  std::string text = "         execute (";
  text.reserve(text.size() + std::strlen(time) + 3 + line->size());
  text.append(time).append("): ").append(*line);
  Trace_ProtRun(text);
}

ProtocolEventRecord* RunEvent_ProtRun(int32_t index) {
  // Returns null outside 0..Entries-1 and when there is no protocol. Otherwise it converts to the
  // 1-based tree position.
  if (Protocol_ProtBase == nullptr || index < 0 || index >= Entries_Tree(Protocol_ProtBase)) return nullptr;
  return AsEvent_ProtTree(Get_Tree(Protocol_ProtBase, index + 1));
}

int32_t RunEvents_ProtRun() { return Protocol_ProtBase != nullptr ? Entries_Tree(Protocol_ProtBase) : 0; }

void ClearRepeatCounter_34() {
  // A single-step run keeps the repeat line it showed before.
  if (Run_5.singleStep) return;
  repeatText.clear();
  H().repeatLine(StrRef::FromC(""));
}

// Mode 2 counts sweeps: "Sweep 1", then "Sweep 2 of N" with N taken from the run's sequence, or
// "UNDEFINED" when there is none. Mode 1 shows "3 of indefinite". Any other mode shows "3 of 10".
void UpdateRepeatCounter_ProtRun(int32_t line, const RepeatPayload& repeat) {
  Run_5.repeatCount = repeat.RepCounter;
  Run_5.repeatTotal = repeat.RepCount;
  Run_5.repeatMode = repeat.RepMode;
  Run_5.repeatLine = line;
  std::string text = "Repeat at line " + std::to_string(line) + ": ";
  if (repeat.RepMode == 2) {
    text += "Sweep " + std::to_string(Run_5.repeatCount);
    if (Run_5.repeatCount > 1) {
      TreeNode s = Run_5.sequence;
      text += s != nullptr ? " of " + std::to_string(AsStimulation_Stim(s)->numberSweeps) : " UNDEFINED";
    }
  } else if (repeat.RepMode == 1) {
    text += std::to_string(Run_5.repeatCount) + " of indefinite";
  } else {
    text += std::to_string(Run_5.repeatCount) + " of " + std::to_string(Run_5.repeatTotal);
  }
  repeatText = text;
  H().repeatLine(StrRef(text));
}

// Shows 1-based numbers, such as "5 of 12". Gives "none" when there is no protocol, when the
// protocol is empty, or when the cursor rests on a leading Empty event.
std::string UpdateEvent_ProtRun() {
  const ProtocolEventRecord* first = RunEvent_ProtRun(0);
  if (Protocol_ProtBase == nullptr || RunEvents_ProtRun() == 0 ||
      (CurrentEvent_ProtBase == 0 && first != nullptr && first->kind == k(K::Empty)))
    return "none";
  return std::to_string(CurrentEvent_ProtBase + 1) + " of " + std::to_string(LastEvent_ProtBase + 1);
}

const std::string& RepeatText_ProtRun() { return repeatText; }
const std::string& ConditionText_ProtRun() { return conditionText; }
void SetConditionText_ProtRun(const std::string& text) {
  conditionText = text;
  H().conditionLine(StrRef(text));
}

void InitModule_ProtRun() {
  Run_5 = RunState_ProtRun{};
  // -1 is the same last event that a stopped run has.
  Run_5.lastEvent = -1;
  ExecutingEvent_9 = false;
  DoUpdateRmemb_11 = true;
  ShowDenoAlert_12 = true;
  ReplayNewSelection_ProtBase = false;
  waitingState = false;
  repeatText.clear();
  conditionText.clear();
  EmptyStack_ProtRun();
  InitAqVariables_21();
  InitAqDescr_StimRun();
}

// Refuses while another run goes (a single step is allowed), while acquiring, and without a
// protocol. first and last are 0-based. The index ends one below the event to run, because each
// burst increments first.
void StartProtocol_ProtRun(int32_t first, int32_t last, bool singleStep, bool interactive) {
  if (AmplOnly_StimBase) return;
  if (P().protocolRunning && !singleStep) {
    AlertLine_ProtRun("Cannot start a Protocol while executing one!");
    return;
  }
  if (P().acquiring) {
    AlertLine_ProtRun("Cannot start a Protocol while acquiring a Series!");
    return;
  }
  if (Protocol_ProtBase == nullptr) {
    AlertLine_ProtRun("There is no Protocol to execute!");
    return;
  }
  Run_5.partnerMacros = nullptr;
  // Lines of another run's events are made anew: names may have changed.
  for (WrittenEvent& w : writtenEvents) w.index = -1;
  // The protocol owns the amplifier and the editor from here: a recording
  // would take the run's own item changes, the test zuzev its interface.
  H().stopMacroRecording();
  if (const DriverHooks_Amplifier& driver = DriverHooks_AmplifierGet(); driver.stopTestZuzev != nullptr)
    driver.stopTestZuzev();
  // Statuses above Next drop the stack of the earlier run.
  if (P().runStatus > RunStatus::Next) EmptyStack_ProtRun();
  // A single step from past the first event keeps the last key and the condition text.
  if (!(singleStep && first >= 1)) {
    InvalidateLast_ProtProcs();
    SetConditionText_ProtRun("");
  }
  ClearRepeatCounter_34();
  Reset_StimGen();
  H().setStatus(RunStatus::Run);
  InitAqDescr_StimRun();
  if (Settings_Setup.WipeAtStart && interactive) H().wipe();
  if (first < last) {
    std::string line = "Execute protocol:   " + std::string(StrRef(AsProtocol_ProtTree(Protocol_ProtBase)->name).view());
    if (first > 0) line += ", events " + std::to_string(first) + " to " + std::to_string(last);
    Trace_ProtRun(line);
  }
  if (!singleStep) EmptyStack_ProtRun();
  Run_5.interactive = interactive;
  Run_5.singleStep = singleStep;
  Run_5.eventIndex = first;
  Run_5.lastEvent = last;
  Run_5.targetTime = Now_ProtRun();
  Run_5.waitAnyKey = false;
  ExecutingEvent_9 = false;
  DoUpdateRmemb_11 = true;
  ForgetSavedAverage_ProtRunSeq();
  // A last event below 0 starts no run, and then neither protocolStart nor updateStatus is called.
  P().protocolRunning = last >= 0;
  if (P().protocolRunning) H().protocolStart();
  InvalidateKey_ProtProcs(Run_5.waitKey);
  if (P().protocolRunning) H().updateStatus();
  if (first < 1) {
    Run_5.sequence = nullptr;
    Run_5.sweep = 0;
    const ProtocolEventRecord* e = RunEvent_ProtRun(first);
    // A leading Empty, Else, EndIf or EndRepeat, or a kind of 50 or above, is stepped over unless
    // it is skipped. Example: first 0 with an Empty event leads to index 0 after the decrement
    // below, so the first burst runs event 1.
    if (e != nullptr && !e->skipped &&
        (e->kind == k(K::Empty) || e->kind == k(K::Else) || e->kind == k(K::EndIf) || e->kind == k(K::EndRepeat) ||
         e->kind >= 50))
      ++Run_5.eventIndex;
  }
  --Run_5.eventIndex;
}

void NextProtocol_ProtRun() {
  // A break or quit gives up waiting for the imaging partner.
  if (ImagingPending_ProtRun() && P().runStatus >= RunStatus::Break) {
    AqDescr_StimRun.ImagingState = 0;
    P().acquiring = false;
  }
  // A poll with no run and no acquisition does nothing.
  if (!P().protocolRunning && !P().acquiring) return;
  const double now = Now_ProtRun();
  if (P().protocolRunning) {
    // An outside action an event started (the SECM moving the probe) holds
    // the next event; a break or stop still ends the run.
    if (P().externalEvent && P().runStatus < RunStatus::Stop) return;
    // Runs due events while a protocol runs, or drives a sequence acquisition on its own. Either
    // one failing stops it.
    if (!ExecuteNextEvent_59(now)) StopProtocol_ProtRun();
  } else if (AcquiringAD_10) {
    if (!AcquireSeq_31(now)) StopSeq_ProtRun();
  }
}

void StartPartnerProtocol_ProtRun(int32_t first, int32_t last, MacroGuard_ProtRun macroAllowed) {
  StartProtocol_ProtRun(first, last, false, true);
  // The guard is set only if the run really started.
  if (P().protocolRunning) Run_5.partnerMacros = macroAllowed;
}

bool PartnerRun_ProtRun() { return P().protocolRunning && Run_5.partnerMacros != nullptr; }

// Leading spaces are dropped before the guard sees the text. Outside a partner run, nothing is
// refused.
bool PartnerRefuses_ProtRun(std::string_view text) {
  if (!PartnerRun_ProtRun()) return false;
  while (text.starts_with(' ')) text.remove_prefix(1);
  return !Run_5.partnerMacros(text);
}

void StopProtocol_ProtRun() {
  // Captured before the flag is cleared, so protocolStop is called only for a run that was going.
  const bool wasRunning = P().protocolRunning;
  Run_5.partnerMacros = nullptr;
  ClearRepeatCounter_34();
  ReapLaunched_ProtRunProcs();
  P().protocolRunning = false;
  if (P().runStatus >= RunStatus::Stop) EmptyStack_ProtRun();
  StopSeq_ProtRun();
  // Clamps the editor's current event into 0..LastEvent_ProtBase.
  if (CurrentEvent_ProtBase > LastEvent_ProtBase) CurrentEvent_ProtBase = LastEvent_ProtBase;
  if (CurrentEvent_ProtBase < 0) CurrentEvent_ProtBase = 0;
  Run_5.lastEvent = -1;
  ExecutingEvent_9 = false;
  waitingState = false;
  if (!Run_5.singleStep) EmptyStack_ProtRun();
  H().editorUpdate();
  H().updateStatus();
  InitAqDescr_StimRun();
  if (wasRunning) H().protocolStop();
  H().thalesStop();
  // No hold outlasts the run it held.
  P().externalEvent = false;
}

// Milliseconds until the next poll: 1000 when idle, 100 in a wait, 0 when something is due, and
// otherwise the time left rounded up and kept within 1..100. Example: 0.0123 s left gives 13 ms,
// and 0.5 s gives 100 ms.
int64_t WaitHint_ProtRun() {
  if (!P().protocolRunning && !P().acquiring) return 1000;
  if (waitingState) return 100;
  const double now = Now_ProtRun();
  double at = Run_5.targetTime;
  if (P().acquiring) {
    // The sweep under way is worth a poll when its zuzev ends, the next one
    // when its start has come; a chunk-wise sweep is read while it runs.
    const AcquisitionDescriptor& d = AqDescr_StimRun;
    // A waiting sweep is polled MinWaitTime before its start time.
    if (d.WaitingForStart) at = d.NextStartTime - Settings_Setup.MinWaitTime;
    else if (Running_Continuous) at = now + 0.05;
    else if (AqRunning_StimRun && !d.TriggerPending) at = d.ZuzevEndTime;
    else at = now + 0.001;
  }
  const double left = at - now;
  if (left <= 0.0) return 0;
  return std::clamp<int64_t>(int64_t(std::ceil(left * 1000.0)), 1, 100);
}

bool IsWaiting_ProtRun() { return waitingState; }
