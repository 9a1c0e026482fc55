// The event list of the current protocol: bounds, levels, the nesting rules,
// blocks as units, the level searches and the stored keys.
#include "base/Strings.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtDecode.h"
#include "protocol/ProtProcs.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstring>

namespace {

using K = ProtocolEventKind;

// The last key press whose code ValidKey_ProtDecode accepted; RecordLast_ProtProcs sets it, and
// IsLast_ProtProcs and LastKeyName_ProtProcs read it.
StoredKey LastKey_2{};

constexpr int32_t k(K kind) { return static_cast<int32_t>(kind); }

void AlertLine(const std::string& text) { WriteAlertLine_TreeHooks(StrRef(text)); }
void Ok(const std::string& text) { OkAlert_TreeHooks(StrRef(text)); }

int32_t Events() { return Protocol_ProtBase != nullptr ? Entries_Tree(Protocol_ProtBase) : 0; }

// Maps the 0-based index onto the tree's 1-based entries; nullptr without a protocol or out of
// range, so callers may probe past either end.
ProtocolEventRecord* At(TreeNode protocol, int32_t index) {
  if (protocol == nullptr || index < 0 || index >= Entries_Tree(protocol)) return nullptr;
  return AsEvent_ProtTree(Get_Tree(protocol, index + 1));
}

bool IsComment(const ProtocolEventRecord& e) { return e.kind == k(K::Comment); }

// The level a new event at `index` takes from the event before it.
int16_t LevelAt(int32_t index, bool passMarks) {
  // Looks at the event before `index`: after an IF or REPEAT the new event goes one level deeper,
  // after an END_IF or END_REPEAT one level up (not below 0), otherwise level with it; `passMarks`
  // looks past comments and goto marks. Example: REPEAT at 0 with its END at 1 gives 1 inside the
  // loop and 0 behind the END.
  for (int32_t i = index - 1; i >= 0; --i) {
    const ProtocolEventRecord& before = *At(Protocol_ProtBase, i);
    if (passMarks && (before.kind == k(K::Comment) || before.kind == k(K::GotoMark))) continue;
    if (before.kind == k(K::If) || before.kind == k(K::Repeat)) return int16_t(before.level + 1);
    if (before.kind == k(K::EndIf) || before.kind == k(K::EndRepeat)) return int16_t(std::max(before.level - 1, 0));
    return before.level;
  }
  return 0;
}

void Remove(int32_t index) {
  TreeNode node = Get_Tree(Protocol_ProtBase, index + 1);
  if (node == nullptr) return;
  // Cleared first so the current event node never names an entry that is gone.
  if (Event_ProtBase == node) Event_ProtBase = nullptr;
  Delete_Tree(ProtocolTree_ProtBase, node);
}

// A Sweep event at level `level` or above before the new event's place.
bool PrecedingProtSweep_115(int32_t place, int32_t level) {
  // Walks back from `place` itself, passing comments and deeper events, so only a Sweep at `level`
  // or shallower counts; a closed REPEAT loop met on the way (its END sits one level deeper than
  // the REPEAT) is jumped over whole.
  for (int32_t i = place; i >= 0;) {
    const ProtocolEventRecord* e = At(Protocol_ProtBase, i);
    if (e == nullptr) return false;
    if (IsComment(*e) || e->level > level) {
      --i;
      continue;
    }
    if (e->kind == k(K::EndRepeat)) {
      const int32_t endLevel = e->level;
      --i;
      while (i >= 0 && At(Protocol_ProtBase, i)->level >= endLevel) --i;
      continue;
    }
    if (e->kind == k(K::Sweep)) return true;
    --i;
  }
  return false;
}

// A Sweep event at level `level` or above behind the new event's place.
bool FollowingProtSweep_116(int32_t from, int32_t level) {
  const int32_t n = Events();
  // Mirrors PrecedingProtSweep_115 forward: a REPEAT at `level` or shallower is jumped over with
  // its deeper body and END, so a Sweep inside a later loop does not count.
  for (int32_t i = from; i < n;) {
    const ProtocolEventRecord& e = *At(Protocol_ProtBase, i);
    if (IsComment(e) || e.level > level) {
      ++i;
      continue;
    }
    if (e.kind == k(K::Repeat)) {
      const int32_t repeatLevel = e.level;
      ++i;
      while (i < n && (IsComment(*At(Protocol_ProtBase, i)) || At(Protocol_ProtBase, i)->level > repeatLevel)) ++i;
      continue;
    }
    if (e.kind == k(K::Sweep)) return true;
    ++i;
  }
  return false;
}

// Makes `kind` at `a` and the partners it needs, counting each in `count`; all lie at a, a+1 and
// on, so undo removes `count` events at `a` when a partner fails.
bool DoAllocateWithPartners(int32_t kind, int32_t a, int32_t& count) {
  if (!AllocateSingleEvent_ProtProcs(kind, a, count)) return false;
  auto undo = [&] {
    while (count > 0) {
      Remove(a);
      --count;
    }
    return false;
  };
  // A Sweep is wrapped in its own loop, e.g. at level 0: REPEAT (0, RepMode 2), SWEEP (1),
  // END_REPEAT (1); the REPEAT goes in at `a`, pushing the Sweep to a+1.
  if (kind == k(K::Sweep)) {
    ++At(Protocol_ProtBase, a)->level;
    if (!AllocateSingleEvent_ProtProcs(k(K::Repeat), a, count)) return undo();
    ProtocolEventRecord& repeat = *At(Protocol_ProtBase, a);
    repeat.level = At(Protocol_ProtBase, a + 1)->level - 1;
    As_ProtPayload<RepeatPayload>(repeat).RepMode = 2;
    if (!AllocateSingleEvent_ProtProcs(k(K::EndRepeat), a + 2, count)) return undo();
    At(Protocol_ProtBase, a + 2)->level = int16_t(repeat.level + 1);
  } else if (kind == k(K::Repeat) || kind == k(K::If)) {
    const int32_t end = kind == k(K::Repeat) ? k(K::EndRepeat) : k(K::EndIf);
    if (!AllocateSingleEvent_ProtProcs(end, a + 1, count)) return undo();
    At(Protocol_ProtBase, a + 1)->level = int16_t(At(Protocol_ProtBase, a)->level + 1);
  }
  return true;
}

// Wraps the event at `i` into a REPEAT loop with count 1 owned by `owner`; when the END cannot be
// made, the REPEAT is removed and the event's level restored.
bool InsertRepeatLoop_121(int32_t i, const char* owner) {
  if (At(Protocol_ProtBase, i) == nullptr) {
    AlertLine("Error finding target event.");
    return false;
  }
  int32_t count = 0;
  if (!AllocateSingleEvent_ProtProcs(k(K::Repeat), i, count)) {
    AlertLine("Error allocating preceding REPEAT event.");
    return false;
  }
  ProtocolEventRecord& repeat = *At(Protocol_ProtBase, i);
  repeat.level = At(Protocol_ProtBase, i + 1)->level;
  ++At(Protocol_ProtBase, i + 1)->level;
  if (!AllocateSingleEvent_ProtProcs(k(K::EndRepeat), i + 2, count)) {
    AlertLine("Error allocating trailing END event.");
    Remove(i);
    --At(Protocol_ProtBase, i)->level;
    return false;
  }
  At(Protocol_ProtBase, i + 2)->level = int16_t(repeat.level + 1);
  RepeatPayload& r = As_ProtPayload<RepeatPayload>(repeat);
  r.RepCount = 1;
  r.RepMode = 0;
  std::memset(r.RepOwner, 0, sizeof r.RepOwner);
  std::strncpy(r.RepOwner, owner, sizeof r.RepOwner - 1);
  r.RepStartTime = 0.0;
  r.RepCounter = 1;
  GetMaxEvents_ProtProcs();
  return true;
}

// Removes the event at `i`; for an IF or REPEAT it first removes the following events while they
// are one level deeper or comments, recursing so nested blocks go whole, the END included.
// Example: REPEAT(0) A(1) END(1) B(0) removes A, END and REPEAT, count 3, and stops at B.
void DoDeallocateEvent_117(int32_t i, int32_t& count) {
  const ProtocolEventRecord* e = At(Protocol_ProtBase, i);
  if (e == nullptr) return;
  if (e->kind == k(K::If) || e->kind == k(K::Repeat)) {
    const int32_t level = e->level;
    for (;;) {
      const ProtocolEventRecord* next = At(Protocol_ProtBase, i + 1);
      if (next == nullptr || next->kind > 50 || !(next->level == level + 1 || IsComment(*next))) break;
      DoDeallocateEvent_117(i + 1, count);
    }
  }
  Remove(i);
  ++count;
}

}  // namespace

// --- bounds and scrolling ---

void GetMaxEvents_ProtProcs() {
  // LastEvent is the last 0-based index (0 when empty) and MaxEvents the count but at least 20: 5
  // events give 4 and 20, 30 events give 29 and 30.
  LastEvent_ProtBase = std::max(Events() - 1, 0);
  MaxEvents_ProtBase = LastEvent_ProtBase + 1 >= 20 ? LastEvent_ProtBase + 1 : 20;
  if (CurrentEvent_ProtBase > LastEvent_ProtBase) CurrentEvent_ProtBase = LastEvent_ProtBase;
  if (CurrentEvent_ProtBase < 0) CurrentEvent_ProtBase = 0;
}

void DoScroll_ProtProcs(int32_t index) {
  GetMaxEvents_ProtProcs();
  CurrentEvent_ProtBase = std::clamp(index, 0, LastEvent_ProtBase);
  Event_ProtBase = Protocol_ProtBase != nullptr ? Get_Tree(Protocol_ProtBase, CurrentEvent_ProtBase + 1) : nullptr;
  // The visible window follows the current event. Example: 10 rows, first 0, current 12 gives
  // first 3.
  if (CurrentEvent_ProtBase < FirstEvent_ProtBase) FirstEvent_ProtBase = CurrentEvent_ProtBase;
  if (CurrentEvent_ProtBase >= FirstEvent_ProtBase + EventsInList_ProtBase)
    FirstEvent_ProtBase = CurrentEvent_ProtBase - EventsInList_ProtBase + 1;
}

ProtocolEventRecord* EventAt_ProtProcs(int32_t index) { return At(Protocol_ProtBase, index); }

// --- creating ---

bool AllocateSingleEvent_ProtProcs(int32_t kind, int32_t index, int32_t& count) {
  if (kind < 0 || kind >= EventKinds_ProtTree || Protocol_ProtBase == nullptr) return false;
  // Goes in at entry index+1, before the event at `index`; the level comes from the events before,
  // marks not passed. A failed fill deletes the node, and `count` grows only for a kept event.
  TreeNode node = Insert_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, index + 1);
  if (node == nullptr) return false;
  ProtocolEventRecord& e = *AsEvent_ProtTree(node);
  if (!FillDefaultEvent_ProtProcs(e, kind, 0)) {
    Delete_Tree(ProtocolTree_ProtBase, node);
    return false;
  }
  e.level = index == 0 ? 0 : LevelAt(index, false);
  ++count;
  return true;
}

bool AllocateEvent_ProtProcs(int32_t kind, int32_t index, int32_t& count) {
  count = 0;
  if (index < 0) return false;
  bool created = false;
  // Without a protocol, one is made and named first: the proposal is stored before asking and
  // stays when the edited name is empty or taken; a cancel returns FALSE before any event exists.
  if (Protocol_ProtBase == nullptr) {
    if (!AllocateProtocol_ProtProcs()) return false;
    created = true;
    // The proposal is one no protocol bears, and so is what the user makes
    // of it: a pool with two protocols of one name could not be read again.
    std::string name = UniqueProposal_ProtProcs(ProtocolCount_ProtProcs());
    char buffer[32] = {};
    Assign_Strings(buffer, StrRef(name));
    std::memcpy(AsProtocol_ProtTree(Protocol_ProtBase)->name, buffer, 32);
    char edited[32] = {};
    std::memcpy(edited, buffer, 32);
    if (!EditName_ProtProcs(edited)) return false;
    if (edited[0] != '\0' && NameIsUnique_ProtProcs(edited, Protocol_ProtBase))
      std::memcpy(AsProtocol_ProtTree(Protocol_ProtBase)->name, edited, 32);
    else
      AlertLine("Protocol name must be unique!");
  }
  // The pool is marked modified, and for a new protocol redrawn, only once the events exist.
  if (!DoAllocateWithPartners(kind, index, count)) return false;
  if (ProtocolRoot_ProtBase != nullptr) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  GetMaxEvents_ProtProcs();
  if (created) SetProtocolPool_ProtProcs(true);
  return true;
}

bool InsertItem_ProtProcs(int32_t kind, bool after, int32_t& index, bool& wasEmpty) {
  const ProtocolEventRecord* first = At(Protocol_ProtBase, 0);
  // A missing or Empty first event counts as an empty protocol, and the event goes to index 0.
  // Otherwise Append goes behind the current event and Insert before it: current 3 gives index 4
  // or 3, and for plain kinds the new event ends current either way.
  if (first != nullptr && first->kind != k(K::Empty)) {
    wasEmpty = false;
    index = CurrentEvent_ProtBase + (after ? 1 : 0);
  } else {
    wasEmpty = true;
    CurrentEvent_ProtBase = 0;
    LastEvent_ProtBase = 0;
    index = 0;
  }
  int32_t count = 0;
  if (!AllocateEvent_ProtProcs(kind, index, count)) {
    AlertLine("Error creating new event.");
    return false;
  }
  if (after && !wasEmpty) ++CurrentEvent_ProtBase;
  // The Sweep sits behind its REPEAT, at index+1.
  if (kind == k(K::Sweep)) CurrentEvent_ProtBase = index + 1;
  const int32_t made = index;
  index = made + 1;
  // EIS and CV events are wrapped into a REPEAT loop owned by their name; current then moves onto
  // them inside it.
  if (kind == k(K::EIS) || kind == k(K::CV)) {
    if (!InsertRepeatLoop_121(CurrentEvent_ProtBase, kind == k(K::EIS) ? "EIS" : "CV")) return false;
    ++CurrentEvent_ProtBase;
  }
  DoScroll_ProtProcs(CurrentEvent_ProtBase);
  return true;
}

bool InsertionAllowed_ProtProcs(int32_t kind, bool after) {
  if (Protocol_ProtBase == nullptr || Events() == 0) return true;
  if (kind == k(K::Empty)) return false;
  const ProtocolEventRecord* current = At(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (current == nullptr) return true;
  if (kind == k(K::Elsif) || kind == k(K::Else)) {
    // ELSIF and ELSE stand at the level of the IF's body and END_IF, one deeper than the IF, so a
    // current IF gives its level plus one.
    const int32_t level = current->kind == k(K::If) ? current->level + 1 : current->level;
    // The backward search steps before its start and the forward one past it, so these starts
    // flank the new event's place.
    const int32_t backFrom = after ? CurrentEvent_ProtBase + 1 : CurrentEvent_ProtBase;
    const int32_t forwardFrom = after ? CurrentEvent_ProtBase : CurrentEvent_ProtBase - 1;
    bool passed = false;
    auto back = [&](int32_t kindWanted, int32_t atLevel) {
      int32_t s = backFrom;
      return FindPreviousEvent_ProtProcs(Protocol_ProtBase, s, atLevel, kindWanted, true, false, false, passed) != nullptr;
    };
    auto forward = [&](int32_t kindWanted) {
      int32_t s = forwardFrom;
      return FindNextEvent_ProtProcs(Protocol_ProtBase, s, level, kindWanted, true, false) != nullptr;
    };
    const char* fault = nullptr;
    // The first failing rule is reported, e.g. No "IF" found before "ELSE". The backward searches
    // stop on leaving the block, so only branches of this IF count.
    if (!back(k(K::If), level)) fault = "No \"IF\" found before";
    else if (!forward(k(K::EndIf))) fault = "No \"END_IF\" found after";
    else if (back(k(K::EndIf), level)) fault = "No \"END_IF\" allowed before";
    else if (back(k(K::Else), level)) fault = "No \"ELSE\" allowed before";
    else if (forward(k(K::Else))) fault = "No \"ELSE\" allowed after";
    else if (kind == k(K::Else) && forward(k(K::Elsif))) fault = "No \"ELSIF\" allowed after";
    if (fault != nullptr) {
      AlertLine(std::string(fault) + (kind == k(K::Else) ? " \"ELSE\"." : " \"ELSIF\"."));
      return false;
    }
    return true;
  }
  if (kind == k(K::Series) || kind == k(K::Sweep)) {
    const int32_t level = current->level;
    const int32_t place = after ? CurrentEvent_ProtBase : CurrentEvent_ProtBase - 1;
    int32_t forwardLevel = level;
    const ProtocolEventRecord* before = At(Protocol_ProtBase, place);
    // Behind an IF or REPEAT the new event lands one level deeper, so the forward search uses that
    // level.
    if (before != nullptr && (before->kind == k(K::If) || before->kind == k(K::Repeat))) forwardLevel = level + 1;
    // Refused when a Sweep at this level or shallower stands before or after the place, closed
    // loops passed over whole.
    if (PrecedingProtSweep_115(place, level) || FollowingProtSweep_116(place + 1, forwardLevel)) {
      AlertLine(kind == k(K::Series) ? "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop."
                                     : "\"Acquire Each Sweep\" cannot be nested.");
      return false;
    }
  }
  return true;
}

void DoAppend_ProtProcs(int32_t kind) {
  if (kind < 1 || kind >= EventKinds_ProtTree || !InsertionAllowed_ProtProcs(kind, true)) return;
  int32_t index = 0;
  bool wasEmpty = false;
  InsertItem_ProtProcs(kind, true, index, wasEmpty);
}

void DoInsertBefore_ProtProcs(int32_t kind) {
  if (kind < 1 || kind >= EventKinds_ProtTree || !InsertionAllowed_ProtProcs(kind, false)) return;
  int32_t index = 0;
  bool wasEmpty = false;
  InsertItem_ProtProcs(kind, false, index, wasEmpty);
}

void DoDuplEvent_ProtProcs() {
  const ProtocolEventRecord* current = At(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (current == nullptr || current->kind == k(K::Empty) || current->kind >= 50) return;
  switch (static_cast<K>(current->kind)) {
    case K::If:
    case K::Else:
    case K::Repeat:
    case K::EndIf:
    case K::EndRepeat: Ok("These events cannot be duplicated: IF, ELSE, REPEAT, END."); return;
    case K::Sweep: Ok("\"Acquire Each Sweep\" event cannot be duplicated."); return;
    case K::EIS: Ok("\"Impedance Spectroscopy\" event cannot be duplicated."); return;
    default: break;
  }
  // A duplicate obeys the nesting rules as any new event: an ELSIF behind
  // the ELSE of its block would make a block no run can follow.
  if (!InsertionAllowed_ProtProcs(current->kind, true)) return;
  // Copied before InsertItem_ProtProcs changes the list, then written over the new current event,
  // level and skip switch included.
  const ProtocolEventRecord copy = *current;
  int32_t index = 0;
  bool wasEmpty = false;
  if (!InsertItem_ProtProcs(copy.kind, true, index, wasEmpty) || wasEmpty) return;
  ProtocolEventRecord* made = At(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (made != nullptr) *made = copy;
}

void DoMoveEvent_ProtProcs() {
  ProtocolEventRecord* current = At(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (current == nullptr) return;
  switch (static_cast<K>(current->kind)) {
    case K::If: Ok("\"If\"-events cannot be moved."); return;
    case K::Elsif: Ok("\"Elsif\"-events cannot be moved."); return;
    case K::Else: Ok("\"Else\"-events cannot be moved."); return;
    case K::Repeat: Ok("\"Repeat\"-events cannot be moved."); return;
    case K::EndIf: Ok("\"IfEnd\"-events cannot be moved."); return;
    case K::EndRepeat: Ok("\"RepeatEnd\"-events cannot be moved."); return;
    default: break;
  }
  const int32_t n = Events();
  const int32_t b = CurrentEvent_ProtBase + 1;
  int32_t c = AskNumber_ProtProcs("Position to which to move:", b);
  if (c > n) c = n + 1;
  if (c < 1 || c == b || (b == n && c >= n)) return;
  // A Sweep stays in its loop: moving down may pass no END_REPEAT at its level or shallower (its
  // own END is at its level), and moving up no shallower REPEAT.
  if (current->kind == k(K::Sweep)) {
    if (b < c) {
      for (int32_t p = b + 1; p <= std::min(c, n); ++p) {
        const ProtocolEventRecord& e = *At(Protocol_ProtBase, p - 1);
        if (e.kind == k(K::EndRepeat) && e.level <= current->level) {
          Ok("\"Sweep\"-Event cannot be moved out of its REPEAT loop.");
          return;
        }
      }
    } else {
      for (int32_t p = b - 1; p >= c; --p) {
        const ProtocolEventRecord& e = *At(Protocol_ProtBase, p - 1);
        if (e.kind == k(K::Repeat) && e.level < current->level) {
          Ok("\"Sweep\"-events cannot be moved out of its REPEAT loop.");
          return;
        }
      }
    }
  }
  const ProtocolEventRecord copy = *current;
  // The copy goes in before the original is removed, so moving down inserts one entry further.
  // Example: 5 events, b 2, c 4 inserts at entry 5 and removes 0-based 1, leaving the copy at
  // entry 4; b 4, c 2 inserts at 2 and removes 0-based 4.
  const int32_t position = c == n + 1 ? n + 1 : (b < c ? c + 1 : c);
  TreeNode made = Insert_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, position);
  if (made == nullptr) return;
  *AsEvent_ProtTree(made) = copy;
  Remove(b < position ? b - 1 : b);
  const int32_t index = GetEntry_Tree(made) - 1;
  // The level is taken anew from the events before it, marks passed.
  AsEvent_ProtTree(made)->level = LevelAt(index, true);
  if (ProtocolRoot_ProtBase != nullptr) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  DoScroll_ProtProcs(index);
}

void DeallocateEvent_118(int32_t index, int32_t& count) {
  count = 0;
  DoDeallocateEvent_117(index, count);
  GetMaxEvents_ProtProcs();
}

void DoDeleteEvent_ProtProcs() {
  const ProtocolEventRecord* current = At(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (current == nullptr) return;
  // ENDs and Sweeps go only with the IF or REPEAT that holds them, whose deletion takes its whole
  // block.
  if (current->kind == k(K::EndIf) || current->kind == k(K::EndRepeat)) {
    AlertLine("\"END\" events cannot be deleted.");
    return;
  }
  if (current->kind == k(K::Sweep)) {
    AlertLine("\"Acquire Each Sweep\" events cannot be deleted.");
    return;
  }
  if (current->kind == k(K::Empty) && Events() == 1) return;
  int32_t count = 0;
  DeallocateEvent_118(CurrentEvent_ProtBase, count);
  if (ProtocolRoot_ProtBase != nullptr) AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 1;
  DoScroll_ProtProcs(CurrentEvent_ProtBase);
}

void DoSkip_ProtProcs() {
  ProtocolEventRecord* current = At(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (current == nullptr) return;
  // A Sweep cannot be skipped on its own; its switch is set back to 0.
  if (current->kind == k(K::Sweep)) {
    current->skipped = 0;
    return;
  }
  int32_t a = 0;
  // The switch spreads to the block: for IF and REPEAT, to every event deeper than the head until
  // one at its level or shallower, END included. For ELSIF and ELSE, `a` is the IF's level, and
  // the next branch or END_IF also stops the spread, so only that branch's body follows. Other
  // kinds change only themselves.
  const bool branch = current->kind == k(K::Elsif) || current->kind == k(K::Else);
  if (current->kind == k(K::If) || current->kind == k(K::Repeat)) a = current->level;
  else if (branch) a = current->level - 1;
  else return;
  for (int32_t i = CurrentEvent_ProtBase + 1; i < Events(); ++i) {
    ProtocolEventRecord& e = *At(Protocol_ProtBase, i);
    if (IsComment(e)) continue;
    if (e.level <= a) break;
    if (branch && e.level == current->level &&
        (e.kind == k(K::Elsif) || e.kind == k(K::Else) || e.kind == k(K::EndIf)))
      break;
    e.skipped = current->skipped;
  }
}

// --- level searches ---

bool IsLowerLevel_ProtProcs(const ProtocolEventRecord& e, int32_t level) { return !IsComment(e) && e.level < level; }
// Comments match none of these tests, so the level searches pass over them.
bool IsLowerOrEqualLevel_ProtProcs(const ProtocolEventRecord& e, int32_t level) {
  return !IsComment(e) && e.level <= level;
}
bool IsEqualLevel_ProtProcs(const ProtocolEventRecord& e, int32_t level) { return !IsComment(e) && e.level == level; }
bool IsNotEqualLevel_ProtProcs(const ProtocolEventRecord& e, int32_t level) {
  return !IsComment(e) && e.level != level;
}

ProtocolEventRecord* FindPreviousEvent_ProtProcs(TreeNode protocol, int32_t& s, int32_t level, int32_t kind,
                                                 bool includeSkipped, bool anyLevel, bool acrossBlocks,
                                                 bool& sweepPassed) {
  sweepPassed = false;
  // `s` is in and out: the search looks before it and stays on the event found. An IF or REPEAT
  // sought above level 0 is looked for one level shallower, where heads stand.
  const int32_t f = level > 0 && (kind == k(K::Repeat) || kind == k(K::If)) ? level - 1 : level;
  int32_t n = 0;
  while (s > 0) {
    --s;
    ProtocolEventRecord* e = At(protocol, s);
    if (e == nullptr) return nullptr;
    if (e->skipped && !includeSkipped) continue;
    // Unless any level or crossing blocks is asked, a shallower event ends the search: the block
    // was left.
    if (IsLowerLevel_ProtProcs(*e, f) && !anyLevel && !acrossBlocks) return nullptr;
    if (!anyLevel && !IsLowerOrEqualLevel_ProtProcs(*e, f)) {
      if (e->level == level && e->kind == k(K::Sweep)) sweepPassed = true;
      continue;
    }
    // With `acrossBlocks`, each END_REPEAT passed opens a count that its REPEAT closes, and
    // nothing matches while one is open, so events inside closed loops are not found.
    if (n <= 0) {
      if (e->kind == kind) return e;
      if (!acrossBlocks) continue;
    } else if (e->kind == k(K::Repeat)) {
      --n;
      continue;
    }
    if (e->kind == k(K::EndRepeat)) ++n;
  }
  return nullptr;
}

ProtocolEventRecord* FindNextEvent_ProtProcs(TreeNode protocol, int32_t& s, int32_t level, int32_t kind,
                                             bool includeSkipped, bool anyLevel) {
  const int32_t n = protocol != nullptr ? Entries_Tree(protocol) : 0;
  // Searches forward from s+1; the first non-skipped event shallower than `level` ends the search,
  // and a match needs exactly `level` unless `anyLevel`.
  while (s + 1 < n) {
    ++s;
    ProtocolEventRecord* e = At(protocol, s);
    if (e->skipped && !includeSkipped) continue;
    if (IsLowerLevel_ProtProcs(*e, level)) return nullptr;
    if (e->kind == kind && (anyLevel || e->level == level)) return e;
  }
  return nullptr;
}

// --- keys ---

bool ValidateKey_ProtProcs(const StoredKey& key) { return key.code > 1; }
void InvalidateKey_ProtProcs(StoredKey& key) { key = StoredKey{}; }
void InvalidateLast_ProtProcs() { InvalidateKey_ProtProcs(LastKey_2); }

void RecordLast_ProtProcs(uint8_t code, uint8_t character) {
  if (ValidKey_ProtDecode(code)) LastKey_2 = StoredKey{code, character};
}

// With `any`, every valid last key matches; otherwise `key` must pass ValidateKey_ProtProcs and
// match the last key's code and character. The third argument is unused.
bool IsLast_ProtProcs(const StoredKey& key, bool any, bool) {
  if (!any && !ValidateKey_ProtProcs(key)) return false;
  const bool valid = ValidKey_ProtDecode(LastKey_2.code);
  return valid && (any || (LastKey_2.code == key.code && LastKey_2.character == key.character));
}

std::string LastKeyName_ProtProcs() {
  if (!ValidKey_ProtDecode(LastKey_2.code)) return "none";
  // Printable ASCII shows as the character itself, e.g. "a"; other keys show as their event code
  // in decimal.
  if (LastKey_2.character >= 0x20 && LastKey_2.character < 0x7F) return std::string(1, char(LastKey_2.character));
  return "code " + std::to_string(LastKey_2.code);
}

StoredKey LastKey_ProtProcs() { return LastKey_2; }
