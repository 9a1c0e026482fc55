// The structure of a run: REPEAT loops and their cycle times, IF, ELSIF and
// ELSE with their conditions, GOTO, BREAK, and Chain calls on a return stack.
#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "amplifier/AmplParams.h"
#include "analysis/OnlineRun.h"
#include "base/Strings.h"
#include "base/Decode.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtMacros.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRunState.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/TreeHooks.h"

#include <cmath>
#include <cstring>

namespace {

using K = ProtocolEventKind;
// Event kinds are stored as plain int32_t in each record's `kind` field, so every comparison here
// casts the enum through this helper first.
constexpr int32_t k(K kind) { return static_cast<int32_t>(kind); }

// One saved subroutine call. ExecuteChain_ProtRun fills it, and ReturnFromSubroutine_46 uses it to
// reactivate the caller at the event after the Chain, restore the Run_5 repeat fields and call
// doneProc with the remaining depth.
struct Frame {
  void (*doneProc)(int32_t depth) = nullptr;
  int32_t callerEntry = 0;
  int32_t calleeEntry = 0;
  int32_t callerEvent = 0;
  int32_t repeatCount = 0, repeatTotal = 0, repeatLine = 0;
  uint8_t repeatMode = 0;
};

// Calls use slots 0 to 48 only, because ExecuteChain_ProtRun refuses at index 49. The last slot is
// reserved for the doneProc of a protocol started through the execProtocol hook while no run was
// going.
constexpr int32_t kFrames = 50;
Frame Stack_6[kFrames];
// Number of frames in use. 0 means the running protocol was not entered as a subroutine.
int32_t StackIndex_8 = 0;

const Hooks_ProtRun& H() { return Hooks_ProtRun_Installed(); }

// Formats with Engineering_Decode to 6 digits and drops the leading blanks of the fixed-width
// text. A text of blanks only is returned as it is.
std::string Number(double x) {
  char text[32] = {};
  Engineering_Decode(x, text, 6);
  std::string s(StrRef(text).view());
  const size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? s : s.substr(a);
}

// The REPEAT whose body holds the event at `index` at `level`, or nullptr;
// `sweepPassed`: a Sweep event of that body lies at `level`. Going back, the
// first event shallower than `level` must be a REPEAT one level out. Anything
// else there (the start of the protocol, an IF, an earlier loop's END_REPEAT
// at a shallower level) means that no loop encloses the event: an
// END_REPEAT left over at the top level or inside an IF then closes nothing,
// and cannot send the run back into a loop it was never part of.
ProtocolEventRecord* FindRepeat(int32_t index, int32_t level, bool& sweepPassed, int32_t& at) {
  sweepPassed = false;
  // On return, `at` holds the index of the REPEAT found, or the index where the search stopped.
  for (at = index - 1; at >= 0; --at) {
    ProtocolEventRecord* e = RunEvent_ProtRun(at);
    if (e == nullptr) return nullptr;
    // Skipped events and comments have no place in the nesting and are stepped over at any level.
    if (e->skipped != 0 || e->kind == k(K::Comment)) continue;
    if (e->level >= level) {
      if (e->level == level && e->kind == k(K::Sweep)) sweepPassed = true;
      continue;
    }
    // Example: an END_REPEAT at level 2 with index 9. Walking back over events at level 2 or
    // deeper (a Sweep at level 2 sets sweepPassed), the first level-1 event decides the result: a
    // REPEAT is returned, anything else gives nullptr.
    return e->level == level - 1 && e->kind == k(K::Repeat) ? e : nullptr;
  }
  return nullptr;
}

// After an inner loop ends, the counter display is switched to the loop that encloses that REPEAT,
// if any. Tree positions are 1-based, hence at + 1.
void ShowEnclosingRepeat(int32_t repeatIndex) {
  ProtocolEventRecord* repeat = RunEvent_ProtRun(repeatIndex);
  if (repeat == nullptr) return;
  bool passed = false;
  int32_t at = 0;
  ProtocolEventRecord* outer = FindRepeat(repeatIndex, repeat->level, passed, at);
  if (outer != nullptr) UpdateRepeatCounter_ProtRun(at + 1, As_ProtPayload<RepeatPayload>(*outer));
}

// True when there is no sequence, or when Run_5.sweep has reached the stimulation's number of
// sweeps.
bool SeriesLastSweepDone() {
  TreeNode s = Run_5.sequence;
  return s == nullptr || Run_5.sweep >= AsStimulation_Stim(s)->numberSweeps;
}

// One side of a condition; FALSE when it has no value.
bool SideValue(int32_t source, int32_t channel, double& value, std::string& status, bool refresh) {
  // Source 0 reads an AD input, 1 a digital input, 2 an amplifier parameter, 3 the last
  // online-analysis result, 4 a Setup value, 7 the repeat counter and 8 the sweep counter. Source
  // 2 adds nothing to status.
  switch (source) {
    case 0:
    case 1: {
      // Reading inputs is refused during gap-free acquisition. The caller then finds no value, so
      // the condition stays FALSE.
      if (IsAcquiring_GapFree()) {
        H().beep();
        OkAlert_TreeHooks("Protocol aborted: This function is not allowed during gap-free acquisition!");
        return false;
      }
      if (channel > 15) return false;
      // `refresh` lets the caller skip a second updateIO when both sides read the same kind of
      // input.
      if (refresh) H().updateIO();
      if (!ReadInput_ProtMacros(source == 1, channel, value)) return false;
      status += (source == 0 ? "AD-" : "Dig-") + std::to_string(channel) + " = " + Number(value) + (source == 0 ? "V" : "");
      return true;
    }
    case 2: {
      char text[64] = {};
      return GetParamValue_Amplifier(channel, value, text);
    }
    case 3:
      value = GetLastResult_OnlineRun(channel + 1);
      status += "Analysis = " + Number(value);
      return true;
    case 4:
      if (channel > 31) return false;
      value = Settings_Setup.Value[channel];
      status += std::string(StrRef(Settings_Setup.ValueName[channel]).view()) + " = " + Number(value);
      return true;
    case 7:
      value = Run_5.repeatCount;
      status += "Repeat = " + std::to_string(Run_5.repeatCount);
      return true;
    case 8:
      if (Run_5.sequence == nullptr) return false;
      value = Run_5.sweep;
      status += "Sweep = " + std::to_string(Run_5.sweep);
      return true;
    default: return false;
  }
}

// Looks up the item named in IfText. A value counts only if the lookup succeeds and gives a finite
// number; each failure is traced with the reference text.
bool IconValue(const ConditionPayload& c, double& value) {
  if (c.IfText[0] == '\0') return false;
  bool isNumber = true;
  std::string text, message;
  const std::string reference(c.IfText, strnlen(c.IfText, sizeof c.IfText));
  if (!GetItemValue_ProtMacros(StrRef(reference), false, true, value, isNumber, text, message)) {
    Trace_ProtRun(message + ": \"" + reference + "\"");
    return false;
  }
  if (!isNumber || !std::isfinite(value)) {
    Trace_ProtRun("Conversion error: \"" + reference + "\"");
    return false;
  }
  return true;
}

// A nonzero tolerance compares absolutely: |r - l| <= |tolerance|. Zero uses a relative window of
// about 1e-5. Example: l = 1.0, r = 1.000005 gives 1.00001·r >= 0.99999·l and 1.00001·l >=
// 0.99999·r, so the two are equal.
bool Equal(double l, double r, double tolerance) {
  if (tolerance != 0.0) return std::fabs(r - l) <= std::fabs(tolerance);
  return l == r || (1.00001 * r >= 0.99999 * l && 1.00001 * l >= 0.99999 * r);
}

}  // namespace

// Clears every slot's doneProc, the reserved last one included, so no end procedure of an earlier
// run can be called later.
void EmptyStack_ProtRun() {
  StackIndex_8 = 0;
  for (Frame& f : Stack_6) f.doneProc = nullptr;
}

int32_t StackDepth_ProtRun() { return StackIndex_8; }

// The counter starts at 1 for the first pass. RepStartTime is the base from which
// EndRepeat_ProtRun computes the start of each later pass.
bool StartRepeat_ProtRun(ProtocolEventRecord& event, double now) {
  RepeatPayload& r = As_ProtPayload<RepeatPayload>(event);
  r.RepCounter = 1;
  r.RepStartTime = now;
  UpdateRepeatCounter_ProtRun(Run_5.eventIndex + 1, r);
  return true;
}

// Mode 2 counts sweeps and loops while the series still has sweeps left; it needs a Sweep at body
// level. Mode 1 loops without end. Mode 0 loops while RepCounter < RepCount. Example: RepCount 3
// raises the counter 1→2, then 2→3, and the third END_REPEAT ends the loop, so the body runs 3
// times.
bool EndRepeat_ProtRun(ProtocolEventRecord& event, double now) {
  bool sweepPassed = false;
  int32_t at = 0;
  ProtocolEventRecord* repeat = FindRepeat(Run_5.eventIndex, event.level, sweepPassed, at);
  bool again = false;
  if (repeat != nullptr) {
    RepeatPayload& r = As_ProtPayload<RepeatPayload>(*repeat);
    if (r.RepMode == 2) {
      if (sweepPassed) {
        ++r.RepCounter;
        if (Run_5.sequence != nullptr && !SeriesLastSweepDone()) {
          again = true;
          if (WriteEvents_ProtRun())
            Trace_ProtRun("          repeat: sweep " + std::to_string(r.RepCounter) + " of " +
                          std::to_string(AsStimulation_Stim(Run_5.sequence)->numberSweeps));
        }
      } else {
        AlertLine_ProtRun("## Repeat + SweepCount: NO SWEEP FOUND ## ");
      }
    } else if (r.RepMode == 1) {
      ++r.RepCounter;
      again = true;
      if (WriteEvents_ProtRun()) Trace_ProtRun("          repeat: indefinite");
    } else if (r.RepMode == 0) {
      if (WriteEvents_ProtRun())
        Trace_ProtRun("          repeat: " + std::to_string(r.RepCounter) + " of " + std::to_string(r.RepCount));
      if (r.RepCounter < r.RepCount) {
        ++r.RepCounter;
        again = true;
      }
    }
    if (again) {
      // The index is set onto the REPEAT itself, so the run's increment resumes at the first body
      // event and StartRepeat_ProtRun is not run again, which would reset the counter.
      Run_5.eventIndex = at;
      CurrentEvent_ProtBase = at;
      Event_ProtBase = Get_Tree(Protocol_ProtBase, at + 1);
      // In single-step mode the run halts at the REPEAT before the next pass.
      if (Run_5.singleStep) Run_5.lastEvent = at;
      // RepCounter is now the number of the pass about to start, so each pass lasts RepIncrement
      // longer than the one before. Example: start 0, duration 1, increment 0.5 gives pass 2 at 1
      // and pass 3 at 1 + 1 + 0.5 = 2.5.
      r.RepStartTime = r.RepStartTime + r.RepDuration + (r.RepCounter - 2) * r.RepIncrement;
      // A pass that started late is not scheduled in the past; the cycle then restarts from now.
      if (r.RepStartTime < now) r.RepStartTime = now;
      Run_5.targetTime = r.RepStartTime;
      UpdateRepeatCounter_ProtRun(at + 1, r);
      return true;
    }
  }
  // Reached when the loop is done or no REPEAT encloses this END_REPEAT. Its counter is cleared
  // and the outer loop's counter shown.
  ClearRepeatCounter_34();
  if (repeat != nullptr) ShowEnclosingRepeat(at);
  // Last: the hook may delete the protocol the REPEAT belongs to.
  H().repeatEnded(repeat);
  return true;
}

// Called at a Sweep event so that a sweep-counting loop's display follows each sweep.
void UpdateRepeatSweepsCounter_33() {
  ProtocolEventRecord* sweep = RunEvent_ProtRun(Run_5.eventIndex);
  if (sweep == nullptr) return;
  bool passed = false;
  int32_t at = 0;
  ProtocolEventRecord* repeat = FindRepeat(Run_5.eventIndex, sweep->level, passed, at);
  if (repeat != nullptr) UpdateRepeatCounter_ProtRun(at + 1, As_ProtPayload<RepeatPayload>(*repeat));
}

// Sources 5 and 9 to 18 give a boolean directly and never reach the comparison, because leftValid
// stays false. Source 6, an item value, and the sources SideValue handles are compared with the
// right side. A FALSE result skips the branch body at bodyLevel.
bool ExecuteIf_45(ProtocolEventRecord& event, int32_t bodyLevel) {
  ConditionPayload& c = As_ProtPayload<ConditionPayload>(event);
  std::string status;
  bool leftValid = false;
  bool result = false;
  double left = 0.0, right = 0.0;
  switch (c.IfLeftSource) {
    case 5:
      result = IsLast_ProtProcs(c.IfKey, false, true);
      status = "Key = " + LastKeyName_ProtProcs();
      break;
    case 6: leftValid = IconValue(c, left); break;
    case 9: {
      // The Replay window's target, which a replay event or the user may
      // have moved away from the sweep acquired last.
      TreeNode sweep = State_StimBase.handle.sweep;
      TreeNode series = sweep != nullptr ? GetParent_Tree(sweep) : nullptr;
      result = series != nullptr && GetEntry_Tree(sweep) == Entries_Tree(series);
      break;
    }
    case 10:
      // The result is TRUE when the continuous acquisition was aborted.
      result = Aborted_Continuous();
      if (result) status = "Aborted";
      break;
    case 11:
      // TRUE when the replay made no new selection.
      result = !ReplayNewSelection_ProtBase;
      status = "SelectionFailed";
      break;
    case 12: {
      const std::string text(c.IfText, strnlen(c.IfText, sizeof c.IfText));
      const std::string breakText(c.IfBreakText, strnlen(c.IfBreakText, sizeof c.IfBreakText));
      const std::string continueText(c.IfContinueText, strnlen(c.IfContinueText, sizeof c.IfContinueText));
      // The condition is TRUE when the user picks the first of the two buttons.
      result = Choice_ProtMacros(text, breakText, continueText, 2) == 1;
      break;
    }
    case 13: {
      status = "BatchComm. ";
      std::string line;
      double value = 0.0;
      if (BatchInput_ProtMacros(line, value)) {
        result = IfBatchEvent_ProtRunProcs(StrRef(std::string_view(c.IfText, strnlen(c.IfText, sizeof c.IfText))),
                                           c.IfOperator == 1);
      } else {
        // Without remote control no text has been received, and the run is
        // told so.
        result = c.IfOperator == 1;
        AlertLine_ProtRun(" ## " + std::string(Keyword_ProtTree(event.kind)) +
                          " on remote-control text: not available ## ");
      }
      break;
    }
    case 14:
      status = "SerialComm. ";
      if (!IfSerialEvent_ProtRunProcs(StrRef(std::string_view(c.IfText, strnlen(c.IfText, sizeof c.IfText))),
                                      c.IfOperator == 1, result)) {
        // Without the serial terminal no text has been received, and the
        // run is told so.
        result = c.IfOperator == 1;
        AlertLine_ProtRun(" ## " + std::string(Keyword_ProtTree(event.kind)) + " on serial text: not available ## ");
      }
      break;
    case 15:
      result = IfSeriesNameEvent_ProtRunProcs(StrRef(std::string_view(c.IfText, strnlen(c.IfText, sizeof c.IfText))),
                                              c.IfOperator == 1);
      status = "SeriesName ";
      break;
    case 16: result = AqDescr_StimRun.ReadTimeout; break;
    case 17: result = true; break;
    case 18: result = false; break;
    default: leftValid = SideValue(c.IfLeftSource, c.IfLeftChannel, left, status, true); break;
  }
  if (leftValid) {
    static const char* const kOperators[] = {" > ", " < ", " abs > ", " abs < ", " = ", " <> ", " REM ", " invalid "};
    // Operator codes above 7 are shown as invalid.
    status += kOperators[std::min<int32_t>(c.IfOperator, 7)];
    // Operator 7 tests only whether the left value is finite, so it needs no right side.
    if (c.IfOperator != 7) {
      std::string rightStatus;
      switch (c.IfRightSource) {
        case 5:
          // On the right side, source 5 means the constant IfValue rather than a key.
          right = c.IfValue;
          rightStatus = Number(right);
          break;
        case 17:
          right = 1.0;
          rightStatus = "true";
          break;
        case 18:
          right = 0.0;
          rightStatus = "false";
          break;
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
          // A right side that has no value compares as 0.
          if (!SideValue(c.IfRightSource, c.IfRightChannel, right, rightStatus, c.IfRightSource != c.IfLeftSource))
            right = 0.0;
          break;
        // The counters and the sources without a value compare with 0.
        default: right = 0.0; break;
      }
      status += rightStatus;
    }
    // Against a digital input (source 1) the tolerance is ignored, and the zero-tolerance relative
    // test of Equal applies.
    const double tolerance = c.IfRightSource == 1 ? 0.0 : c.IfTolerance;
    switch (c.IfOperator) {
      case 0: result = left > right; break;
      case 1: result = left < right; break;
      case 2: result = std::fabs(left) > right; break;
      case 3: result = std::fabs(left) < right; break;
      case 4: result = Equal(left, right, tolerance); break;
      case 5: result = !Equal(left, right, tolerance); break;
      case 6:
        // Both values must fit in int32 and the divisor must round to at least 1, so the modulo
        // never divides by zero. Example: left 10, right 3 gives remainder 1 and FALSE; left 9
        // gives 0 and TRUE.
        if (std::fabs(left) <= 2147483647.0 && std::fabs(right) <= 2147483647.0 && right > 0.999) {
          const int64_t l = std::llround(left), r = std::llround(right);
          const int64_t remainder = l % r;
          result = remainder == 0;
          status += " MOD " + Number(right) + " = " + std::to_string(remainder);
        } else {
          result = false;
          status += ": invalid ";
        }
        break;
      default: result = !std::isfinite(left); break;
    }
  }
  status += result ? " => TRUE" : " => FALSE";
  if (WriteEvents_ProtRun()) Trace_ProtRun("       IF result: " + status);
  SetConditionText_ProtRun(status);
  // PrecedingIfBranchTaken_42 reads IfTaken later, so that an ELSIF or ELSE after a taken branch
  // is skipped.
  c.IfTaken = result;
  if (result) return true;
  return SkipToEndOfBranch_41(bodyLevel);
}

// Stops before the first event that IsLowerLevel_ProtProcs reports for `level`, or before an ELSIF
// or ELSE at `level`, so the run's increment executes that event. At END_IF the index lands on it,
// so execution goes on after it. The result is false if the protocol ends first.
bool SkipToEndOfBranch_41(int32_t level) {
  const int32_t n = RunEvents_ProtRun();
  for (int32_t i = Run_5.eventIndex + 1; i < n; ++i) {
    const ProtocolEventRecord& e = *RunEvent_ProtRun(i);
    if (e.skipped) continue;
    if (IsLowerLevel_ProtProcs(e, level)) {
      Run_5.eventIndex = i - 1;
      return true;
    }
    if (e.level == level && (e.kind == k(K::Elsif) || e.kind == k(K::Else))) {
      Run_5.eventIndex = i - 1;
      return true;
    }
    if (e.level == level && e.kind == k(K::EndIf)) {
      Run_5.eventIndex = i;
      return true;
    }
  }
  return false;
}

// Walks back over the ELSIFs at `level` of the same IF. True if any of them was taken, otherwise
// the enclosing IF's IfTaken. A shallower event that is no IF, or reaching the start, counts as
// taken.
bool PrecedingIfBranchTaken_42(int32_t index, int32_t level) {
  for (int32_t i = index - 1; i >= 0; --i) {
    const ProtocolEventRecord& e = *RunEvent_ProtRun(i);
    if (e.skipped || e.kind == k(K::Comment)) continue;
    if (e.level == level && e.kind == k(K::Elsif)) {
      if (As_ProtPayload<ConditionPayload>(e).IfTaken) return true;
      continue;
    }
    if (e.level < level) return e.kind != k(K::If) || As_ProtPayload<ConditionPayload>(e).IfTaken;
  }
  return true;
}

// Searches forward from after this GOTO, then wraps around from the first event. The first
// non-skipped mark whose text EqualCap_Strings accepts wins.
bool SkipToLabel_37(ProtocolEventRecord& event) {
  const TextPayload& g = As_ProtPayload<TextPayload>(event);
  const std::string_view label(g.text, strnlen(g.text, sizeof g.text));
  const int32_t n = RunEvents_ProtRun();
  const int32_t self = Run_5.eventIndex;
  auto matches = [&](int32_t i) {
    const ProtocolEventRecord& e = *RunEvent_ProtRun(i);
    if (e.skipped || e.kind != k(K::GotoMark)) return false;
    const TextPayload& m = As_ProtPayload<TextPayload>(e);
    return EqualCap_Strings(StrRef(std::string_view(m.text, strnlen(m.text, sizeof m.text))), StrRef(label));
  };
  int32_t found = -1;
  for (int32_t i = self + 1; i < n && found < 0; ++i)
    if (matches(i)) found = i;
  for (int32_t i = 0; i < self && found < 0; ++i)
    if (matches(i)) found = i;
  if (found < 0) {
    // A GOTO whose mark is missing ends the run; the user is told why.
    AlertLine_ProtRun(" ## GOTO: mark \"" + std::string(label) + "\" not found ## ");
    return false;
  }
  // While a sweep-counting loop runs (RepMode 2), a jump to an event outside its REPEAT…END_REPEAT
  // range stops the sequence. FindRepeat leaves the REPEAT's index in `at`, and
  // FindNextEvent_ProtProcs moves `end` to the END_REPEAT.
  if (Run_5.sweepEventEntry > 0 && AqDescr_StimRun.PoolSequence != nullptr) {
    bool passed = false;
    int32_t at = Run_5.sweepEventEntry - 1;
    const ProtocolEventRecord* sweep = RunEvent_ProtRun(at);
    ProtocolEventRecord* repeat = sweep != nullptr ? FindRepeat(at, sweep->level, passed, at) : nullptr;
    if (repeat != nullptr && As_ProtPayload<RepeatPayload>(*repeat).RepMode == 2) {
      int32_t end = Run_5.sweepEventEntry - 1;
      if (FindNextEvent_ProtProcs(Protocol_ProtBase, end, sweep->level, k(K::EndRepeat), false, false) != nullptr &&
          (found < at || found > end))
        StopSeq_ProtRun();
    }
  }
  // The run's increment then continues with the event after the mark.
  Run_5.eventIndex = found;
  return true;
}

// BreakTarget 2 leaves the IF, 1 leaves the innermost REPEAT, and 0 ends the whole run and returns
// false. Any other value does nothing.
bool ExecuteBreak_ProtRun(ProtocolEventRecord& event) {
  const int32_t target = As_ProtPayload<BreakPayload>(event).BreakTarget;
  const int32_t n = RunEvents_ProtRun();
  if (target == 2) {
    int32_t s = Run_5.eventIndex;
    if (FindNextEvent_ProtProcs(Protocol_ProtBase, s, event.level, k(K::EndIf), false, false) == nullptr) {
      AlertLine_ProtRun("BREAK if Event without END_IF");
      return false;
    }
    // The index lands on the END_IF, so the run continues after it.
    Run_5.eventIndex = s;
    return true;
  }
  if (target == 1) {
    int32_t depth = 0, at = -1;
    // Levels are not consulted here. Nesting is counted by pairing each END_REPEAT met on the way
    // back with a REPEAT, so the first unpaired REPEAT is the enclosing loop.
    for (int32_t i = Run_5.eventIndex - 1; i >= 0 && at < 0; --i) {
      const ProtocolEventRecord& e = *RunEvent_ProtRun(i);
      if (e.kind == k(K::EndRepeat)) ++depth;
      if (e.kind == k(K::Repeat)) {
        if (depth == 0) at = i;
        else --depth;
      }
    }
    if (at < 0) {
      AlertLine_ProtRun("BREAK repeat Event without REPEAT");
      return false;
    }
    const ProtocolEventRecord& repeat = *RunEvent_ProtRun(at);
    if (As_ProtPayload<RepeatPayload>(repeat).RepMode == 2) StopSeq_ProtRun();
    int32_t i = at + 1;
    // The END_REPEAT sits at body level, one deeper than its REPEAT, so the first non-comment
    // event at the REPEAT's level or shallower is the first event after the loop. The index stops
    // one before it for the increment.
    while (i < n) {
      const ProtocolEventRecord& e = *RunEvent_ProtRun(i);
      if (e.kind != k(K::Comment) && e.level <= repeat.level) break;
      ++i;
    }
    Run_5.eventIndex = i - 1;
    ClearRepeatCounter_34();
    return true;
  }
  if (target == 0) {
    StopSeq_ProtRun();
    if (StackIndex_8 > 0) {
      // Frame 0 holds the outermost caller, which becomes the active protocol again when the run
      // is broken off inside a subroutine.
      TreeNode outer = ProtocolAt_ProtProcs(Stack_6[0].callerEntry);
      if (outer != nullptr) ActivateProtocol_ProtProcs(outer);
    }
    CurrentEvent_ProtBase = LastEvent_ProtBase;
    EmptyStack_ProtRun();
    ClearRepeatCounter_34();
    return false;
  }
  return true;
}

// Only `asSubroutine` pushes a frame; a plain chain never returns to its caller. With no run
// going, the protocol is started through the execProtocol hook instead of being activated here.
bool ExecuteChain_ProtRun(StrRef name, bool asSubroutine, void (*doneProc)(int32_t depth)) {
  TreeNode called = nullptr;
  if (!FindProtocolByName_ProtProcs(name, called, 1)) return false;
  if (State_StimBase.protocolRunning) {
    if (WriteEvents_ProtRun()) Trace_ProtRun("Chain to protocol:  " + std::string(name.view()));
    if (asSubroutine) {
      // Index 49 is never used for calls, which keeps the last slot free for the exec case below.
      if (StackIndex_8 >= 49) {
        AlertLine_ProtRun(" ## Too many subroutine calls ## ");
        return false;
      }
      Frame& f = Stack_6[StackIndex_8++];
      f.doneProc = doneProc;
      f.callerEntry = PositionOf_ProtProcs(Protocol_ProtBase);
      f.calleeEntry = PositionOf_ProtProcs(called);
      f.callerEvent = Run_5.eventIndex;
      f.repeatCount = Run_5.repeatCount;
      f.repeatTotal = Run_5.repeatTotal;
      f.repeatLine = Run_5.repeatLine;
      f.repeatMode = Run_5.repeatMode;
    }
    Run_5.repeatCount = 0;
    // -1 so the run's increment starts the called protocol at its first event.
    Run_5.eventIndex = -1;
    CurrentEvent_ProtBase = 0;
    // In single-step mode lastEvent -1 halts the run at once; otherwise the run goes on to the
    // called protocol's last entry.
    Run_5.lastEvent = Run_5.singleStep ? -1 : Entries_Tree(called) - 1;
    ActivateProtocol_ProtProcs(called);
    CurrentEvent_ProtBase = 0;
    return true;
  }
  char message[256] = {};
  if (!H().execProtocol(name, StrVar(message))) {
    OkAlert_TreeHooks(StrRef(message));
    return false;
  }
  if (WriteEvents_ProtRun()) Trace_ProtRun("Execute protocol:   " + std::string(name.view()));
  // An exec that returns at the run's end has ended it already: its end
  // procedure is due now, and left in the frame a later run would call it.
  if (!State_StimBase.protocolRunning) {
    if (asSubroutine && doneProc != nullptr) doneProc(-1);
    return true;
  }
  // The end procedure waits in the reserved slot until ReturnFromSubroutine_46 finds the stack
  // empty.
  Stack_6[kFrames - 1].doneProc = asSubroutine ? doneProc : nullptr;
  return true;
}

// Returns false when the run must end: the stack is empty, or the active protocol is not the
// frame's callee, or its caller no longer exists.
bool ReturnFromSubroutine_46() {
  if (StackIndex_8 == 0) {
    // The top-level protocol has ended, so the parked end procedure of an exec call is run with
    // depth -1 and then cleared.
    if (Stack_6[kFrames - 1].doneProc != nullptr) Stack_6[kFrames - 1].doneProc(-1);
    Stack_6[kFrames - 1].doneProc = nullptr;
    return false;
  }
  // The frame is copied out before its slot is cleared, so doneProc can still be called from the
  // copy.
  Frame f = Stack_6[--StackIndex_8];
  Stack_6[StackIndex_8].doneProc = nullptr;
  TreeNode caller = ProtocolAt_ProtProcs(f.callerEntry);
  if (ProtocolAt_ProtProcs(f.calleeEntry) != Protocol_ProtBase || caller == nullptr) return false;
  // doneProc receives the depth that remains after the pop, which is 0 when back at the top level.
  if (f.doneProc != nullptr) f.doneProc(StackIndex_8);
  Run_5.eventIndex = f.callerEvent + 1;
  Run_5.repeatCount = f.repeatCount;
  Run_5.repeatTotal = f.repeatTotal;
  Run_5.repeatLine = f.repeatLine;
  Run_5.repeatMode = f.repeatMode;
  // Single step halts at the event after the Chain; otherwise the run goes on to the caller's last
  // entry.
  Run_5.lastEvent = Run_5.singleStep ? Run_5.eventIndex - 1 : Entries_Tree(caller) - 1;
  ActivateProtocol_ProtProcs(caller);
  CurrentEvent_ProtBase = Run_5.eventIndex;
  if (WriteEvents_ProtRun())
    WriteLine_TreeHooks(StrRef("Return to protocol: " + std::string(StrRef(AsProtocol_ProtTree(caller)->name).view())));
  // The caller's next event is taken by the burst's increment.
  --Run_5.eventIndex;
  return true;
}
