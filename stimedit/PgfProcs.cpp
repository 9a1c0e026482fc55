// Pool commands: names, selection and paging of the pool buttons, new, copy,
// move, delete and rename of sequences, the sequence options, the pool file
// and the re-check that runs before a pool command.
#include "stimedit/PgfProcs.h"
#include "stimedit/PgfProcsUt.h"

#include "base/Strings.h"
#include "datafile/FileIOStatus.h"
#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace pgfprocs {

// AlertLine hands the text to the tree hooks' alert line, while Alert shows an OK alert. The
// read-only refusals in this file use the first.
void AlertLine(const std::string& text) { WriteAlertLine_TreeHooks(StrRef(text)); }
void Alert(const std::string& text) { OK_Alert(StrRef(text)); }
void Beep() { Beep_Alert(); }

// While scope.checking is off, no check runs and the edit is accepted as it is. Otherwise the
// result is that of Check_CheckStim on the scope's check tree, with report starting as firstCheck.
bool CheckAfterEdit(PgfScope& scope, TreeNode sequence, bool firstCheck) {
  if (!scope.checking) return true;
  bool report = firstCheck;
  return Check_CheckStim(CheckTree(scope), sequence, report, true, false);
}

}  // namespace pgfprocs

namespace {

// Six pool rows make one page, and CheckScrollOffset_PgfProcs pages by this count. A scroll step
// moves five rows, so one row of the old page stays in view.
constexpr int32_t kPage = 6;
constexpr int32_t kStep = 5;
constexpr char kReadOnly[] = "Cannot modify a read-only pgf-template.";

// Record fields are fixed-size char arrays that need not end in a NUL. strnlen stops at the field
// size, so a full field still gives a bounded string.
std::string FieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

std::string EntryName(TreeNode sequence) {
  const char* name = pgfprocs::Seq(sequence)->entryName;
  return FieldText(name, sizeof StimulationRecord::entryName);
}

// Cuts only when the buffer reaches past NameLength_PgfProcs, so index NameLength_PgfProcs is
// always inside it. A shorter buffer already holds a shorter name.
void CutName(StrVar name) {
  if (name.capacity() > NameLength_PgfProcs) name[NameLength_PgfProcs] = '\0';
}

// The sequence at the view's 1-based pool position, which is seqOffset plus seqActive as
// PoolPosition_PgfProcs computes it.
TreeNode Current(const PgfScope& scope, const PgfView& view) {
  return Child_Stim(scope.root, PoolPosition_PgfProcs(view));
}

// Selects the first channel and resets the channel and segment scrolling. It is called whenever
// the shown sequence changes, so no stale channel index stays selected.
void ChannelOne(PgfView& view) {
  view.chnActive = 1;
  view.chnOffset = 0;
  view.segOffset = 0;
}

// Kind 3 selects the last pool entry. For example, with 10 sequences the offset is set to 10 and
// clamped to 10-6=4, and the active row becomes 10-4=6, the bottom row. Used after an entry is
// appended.
void ScrollToEnd(const PgfScope& scope, PgfView& view) {
  DoScroll_PgfProcs(view.seqActive, view.seqOffset, Count_Stim(scope.root), kPage, kStep, false, 3);
  ChannelOne(view);
}

// Points the scope at the global pool tree and root. Loading can replace that tree, so AfterLoad
// calls this again.
void FromPool(PgfScope& scope) {
  scope.tree = PgfPoolTree_PgfBase;
  scope.root = PgfPoolRoot_PgfBase;
}

}  // namespace

// Builds a scope over the pool, with read-only taken from the program state and checking as the
// caller asks. Other fields keep PgfScope's defaults.
PgfScope PoolScope_PgfProcs(bool checking) {
  PgfScope scope;
  FromPool(scope);
  scope.readOnly = State_StimBase.stimPoolReadOnly;
  scope.checking = checking;
  return scope;
}

// --- names ---------------------------------------------------------------------

void TrimName_PgfProcs(StrVar text) {
  TrimLeading_Strings(text, ' ');
  TrimTrailing_Strings(text, ' ');
}

// Searches children 1 to count in order and returns the first whose entry name equals name, or
// nullptr. skip lets a sequence be tested against all others without matching itself.
TreeNode FindSequence_PgfProcs(TreeNode root, StrRef name, TreeNode skip) {
  const int32_t count = Count_Stim(root);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode s = Child_Stim(root, i);
    if (s != skip && Equal_Strings(pgfprocs::Seq(s)->entryName, name)) return s;
  }
  return nullptr;
}

// Edits name in place, so the caller ends up holding the name exactly as it would be stored. It
// alerts and returns false for an empty name or one already in the pool.
bool ValidName_PgfProcs(TreeNode root, StrVar name) {
  TrimName_PgfProcs(name);
  // The name is compared as it will be stored: two names that differ only
  // past the stored length would otherwise become one.
  CutName(name);
  // Trimmed again because the cut can leave the name ending in spaces.
  TrimName_PgfProcs(name);
  if (name.length() == 0) {
    pgfprocs::Alert("Empty Name String !");
    return false;
  }
  if (FindSequence_PgfProcs(root, name) != nullptr) {
    pgfprocs::Alert("Name already taken !");
    return false;
  }
  return true;
}

// Returns false when the edit dialog is cancelled or the edited name fails ValidName_PgfProcs.
// name then holds the edited text either way.
bool NewSequenceName_PgfProcs(TreeNode root, StrRef prompt, StrVar name) {
  if (!EditString_Alert(prompt, name)) return false;
  return ValidName_PgfProcs(root, name);
}

// Builds a sequence with exactly one channel and one segment, all filled with defaults. If the
// channel or segment cannot be created, the sequence is deleted again and nullptr is returned. The
// sequence record is filled first because the segment defaults are taken with it.
TreeNode CreateSequence_PgfProcs(Tree tree, TreeNode root, StrRef name) {
  if (tree == nullptr || root == nullptr) return nullptr;
  TreeNode sequence = Create_Tree(tree, root);
  if (sequence == nullptr) return nullptr;
  char stored[32] = {};
  Assign_Strings(stored, name);
  FillDefaultStimulation_PgfPool(pgfprocs::Seq(sequence), stored);
  TreeNode channel = Create_Tree(tree, sequence);
  TreeNode segment = channel == nullptr ? nullptr : Create_Tree(tree, channel);
  if (segment == nullptr) {
    Delete_Tree(tree, sequence);
    return nullptr;
  }
  FillDefaultChannel_PgfPool(pgfprocs::Chan(channel));
  FillDefaultStimSegment_PgfPool(pgfprocs::Seq(sequence), pgfprocs::Seg(segment));
  return sequence;
}

// --- scrolling -------------------------------------------------------------------

void DoScroll_PgfProcs(int32_t& active, int32_t& offset, int32_t count, int32_t page, int32_t step, bool keepOneRow,
                       uint8_t kind) {
  // a is the absolute 1-based position of the selection, kept across the offset change. count is
  // raised to 1 so an empty list still has one row.
  int32_t a = offset + active;
  count = std::max(count, 1);
  const int32_t p1 = std::min(page - 1, count);
  step = std::min(step, count);
  // Kinds: 0 scrolls up by a step, 1 down by a step, 2 jumps to the top, 3 to the end. Any other
  // kind only re-clamps the current offset and selection.
  switch (kind) {
    case 0:
      offset -= step;
      break;
    case 1:
      offset += step;
      break;
    case 2:
      offset = 0;
      a = 1;
      break;
    case 3:
      offset = count;
      a = count;
      break;
    default:
      break;
  }
  // Overshooting the top by more than one row selects row 1. An offset of exactly -1 (for example,
  // 4 minus a step of 5) becomes 0 but keeps the absolute position.
  if (offset < -1) {
    offset = 0;
    a = 1;
  } else if (offset == -1) {
    offset = 0;
  } else {
    // keepOneRow allows the last page to show one row fewer than full. For example, count 20 and
    // page 6 give highest offsets of 15 and 14.
    const int32_t highest = keepOneRow ? count - p1 : count - page;
    if (highest <= 0)
      offset = 0;
    else if (offset > highest)
      offset = highest;
  }
  // The same absolute entry stays selected when it is on the page; otherwise the nearest page edge
  // is. For example, offset 0 and active 2 scrolled down by 5 give offset 5 and active 1, which is
  // entry 6.
  active = std::clamp(a - offset, 1, std::max(page, 1));
}

void CheckScrollOffset_PgfProcs(PgfView& view, int32_t position) {
  // A position outside the shown page moves to the start of its page. For example, position 8
  // gives offset 6 and active row 2.
  if (position <= view.seqOffset || position > view.seqOffset + kPage)
    view.seqOffset = ((std::max(position, 1) - 1) / kPage) * kPage;
  const int32_t active = position - view.seqOffset;
  // Channel selection resets only when the active row changes, and the segment offset is left as
  // it was.
  if (active != view.seqActive) {
    view.chnActive = 1;
    view.chnOffset = 0;
  }
  view.seqActive = active;
}

void TryScrollSeq_PgfProcs(const PgfScope& scope, PgfView& view, uint8_t kind) {
  if (scope.templateMode) return;
  DoScroll_PgfProcs(view.seqActive, view.seqOffset, Count_Stim(scope.root), kPage, kStep, false, kind);
}

// --- checks before pool commands ----------------------------------------------------

void ActivateChecks_PgfProcs(PgfScope& scope, TreeNode sequence, bool interactive, bool firstCheck, bool& needsRedraw) {
  if (sequence == nullptr) return;
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  // A replayed template is no pool entry: a pool sequence of its name is no
  // second use of the name.
  if (!scope.templateMode && !s.checkPassed && FindSequence_PgfProcs(scope.root, s.entryName, sequence) != nullptr) {
    pgfprocs::Alert("Stimulus name \"" + FieldText(s.entryName, sizeof s.entryName) + "\" is not unique!");
    scope.checking = false;
    return;
  }
  bool report = firstCheck;
  // checking takes the check's result. The sample-interval check runs only after a passing check,
  // and needsRedraw is only ever set to true here, never cleared.
  scope.checking = Check_CheckStim(pgfprocs::CheckTree(scope), sequence, report, interactive, false);
  if (scope.checking) {
    bool accepted = false;
    bool changed = false;
    CheckSampleInterval_CheckStim(sequence, interactive, accepted, changed);
    if (changed) needsRedraw = true;
  }
}

// Runs the leak check every time, but runs the full checks only while checking is off. Afterwards
// checking is on whatever the check found, and the result is true in every path.
bool SequenceWithoutErrors_PgfProcs(PgfScope& scope, TreeNode sequence, bool& needsRedraw) {
  if (sequence == nullptr) return true;
  CheckForLeak_CheckStim(sequence, true);
  if (!scope.checking) {
    ActivateChecks_PgfProcs(scope, sequence, false, true, needsRedraw);
    scope.checking = true;
  }
  return true;
}

bool PoolStorable_PgfProcs(TreeNode root) {
  const int32_t count = Count_Stim(root);
  for (int32_t i = 1; i <= count; ++i) {
    if (!pgfprocs::Seq(Child_Stim(root, i))->checkPassed) {
      pgfprocs::Alert("Cannot store PGF-file: Some sequences are invalid!");
      return false;
    }
  }
  return true;
}

// --- selecting, creating, copying, moving, deleting -----------------------------------

PoolSelect SetPoolSequence_PgfProcs(PgfScope& scope, PgfView& view, int32_t position, bool recheck, bool create) {
  // In template mode the pool is not shown, so nothing is selected or created.
  if (scope.templateMode) return PoolSelect::Shown;
  bool redraw = false;
  if (recheck) SequenceWithoutErrors_PgfProcs(scope, Current(scope, view), redraw);
  const int32_t count = Count_Stim(scope.root);
  // An existing position is only selected. Any position outside 1..count leads to creating a new
  // entry when create is set, with the default name "Sequence-<count+1>".
  if (position >= 1 && position <= count) {
    CheckScrollOffset_PgfProcs(view, position);
    return PoolSelect::Shown;
  }
  if (!create) return PoolSelect::Absent;
  char name[81] = {};
  Assign_Strings(name, StrRef("Sequence-" + pgfprocs::Num(count + 1)));
  if (scope.readOnly) {
    pgfprocs::AlertLine(kReadOnly);
    return PoolSelect::Refused;
  }
  if (!NewSequenceName_PgfProcs(scope.root, "New Entry-Name", name)) return PoolSelect::Refused;
  if (CreateSequence_PgfProcs(scope.tree, scope.root, name) == nullptr) {
    pgfprocs::Alert("Creating new Sequence failed");
    return PoolSelect::Refused;
  }
  ScrollToEnd(scope, view);
  return PoolSelect::Created;
}

PoolSelect DoNewSequence_PgfProcs(PgfScope& scope, PgfView& view) {
  // count+1 is never an existing position, so this always takes the creation path (outside
  // template mode).
  return SetPoolSequence_PgfProcs(scope, view, Count_Stim(scope.root) + 1, true, true);
}

bool DoCopySequence_PgfProcs(PgfScope& scope, PgfView& view) {
  bool redraw = false;
  TreeNode sequence = Current(scope, view);
  SequenceWithoutErrors_PgfProcs(scope, sequence, redraw);
  if (sequence == nullptr) return false;
  if (scope.readOnly) {
    pgfprocs::AlertLine(kReadOnly);
    return false;
  }
  const int32_t count = Count_Stim(scope.root);
  char name[81] = {};
  // The default copy name is the entry name plus the new count. For example, "Test" in a pool of 4
  // gives "Test-5", cut to the stored length.
  Assign_Strings(name, StrRef(EntryName(sequence) + "-" + pgfprocs::Num(count + 1)));
  CutName(name);
  if (!NewSequenceName_PgfProcs(scope.root, "New Entry-Name", name)) return false;
  // The copy is appended. The count is compared afterwards so a copy that did not land exactly at
  // count+1 is treated as failed.
  if (!Copy_Tree(scope.tree, sequence, scope.root, count + 1) || Count_Stim(scope.root) != count + 1) {
    pgfprocs::Alert("Copying of Sequence failed");
    return false;
  }
  // The copy first carries the source's name, so the chosen name is written into it here.
  Assign_Strings(pgfprocs::Seq(Child_Stim(scope.root, count + 1))->entryName, name);
  ScrollToEnd(scope, view);
  return true;
}

bool MoveSequence_PgfProcs(PgfScope& scope, PgfView& view, int32_t target) {
  const int32_t from = PoolPosition_PgfProcs(view);
  TreeNode sequence = Child_Stim(scope.root, from);
  if (sequence == nullptr) return false;
  const int32_t count = Count_Stim(scope.root);
  // target is the 1-based final position. The copy is inserted before t while the original still
  // occupies from, so moving down needs one more. For example, from 2, target 3, count 5: t=4, and
  // after deleting the original at 2 the sequence sits at 3.
  int32_t t = std::max(target, 1);
  if (t > from) ++t;
  t = std::min(t, count + 1);
  if (t == from) return false;
  if (!Copy_Tree(scope.tree, sequence, scope.root, t)) {
    pgfprocs::Alert("Moving of sequence failed !");
    return false;
  }
  // A copy placed above the original pushes the original to from+1; a copy placed below leaves it
  // at from.
  TreeNode old = Child_Stim(scope.root, t > from ? from : from + 1);
  Delete_Tree(scope.tree, old);
  if (t > from) --t;
  CheckScrollOffset_PgfProcs(view, t);
  // Kind 5 does no scrolling and only re-clamps the offset and active row after the move.
  TryScrollSeq_PgfProcs(scope, view, 5);
  return true;
}

bool DoMoveSequence_PgfProcs(PgfScope& scope, PgfView& view) {
  bool redraw = false;
  TreeNode sequence = Current(scope, view);
  SequenceWithoutErrors_PgfProcs(scope, sequence, redraw);
  if (sequence == nullptr) return false;
  if (scope.readOnly) {
    pgfprocs::AlertLine(kReadOnly);
    return false;
  }
  const int32_t from = PoolPosition_PgfProcs(view);
  // The prompt starts at the current position, which MoveSequence_PgfProcs treats as no move.
  return MoveSequence_PgfProcs(scope, view, Number_Alert("Position to which to move:", from));
}

bool DeleteSequence_PgfProcs(PgfScope& scope, PgfView& view) {
  int32_t p = PoolPosition_PgfProcs(view);
  TreeNode sequence = Child_Stim(scope.root, p);
  if (sequence == nullptr) return false;
  if (scope.readOnly) {
    pgfprocs::AlertLine(kReadOnly);
    return false;
  }
  // The pool is never left empty: a default "New" sequence is created before the last one is
  // deleted, and if that creation fails nothing is deleted.
  if (Count_Stim(scope.root) == 1) {
    pgfprocs::Alert("The last sequence cannot be entirely removed.");
    if (CreateSequence_PgfProcs(scope.tree, scope.root, "New") == nullptr) return false;
    Delete_Tree(scope.tree, sequence);
    p = 1;
  } else {
    Delete_Tree(scope.tree, sequence);
    // Deleting the last entry selects the one now last; otherwise the following entry moves up
    // into position p.
    if (p > Count_Stim(scope.root)) --p;
  }
  CheckScrollOffset_PgfProcs(view, p);
  ChannelOne(view);
  bool redraw = false;
  // The newly selected sequence is checked at once, so scope.checking reflects it.
  ActivateChecks_PgfProcs(scope, Current(scope, view), false, true, redraw);
  return true;
}

bool DoDeleteSequence_PgfProcs(PgfScope& scope, PgfView& view) {
  if (Current(scope, view) == nullptr) return false;
  if (!YesNo_Alert("Really Delete this sequence ?", true)) return false;
  return DeleteSequence_PgfProcs(scope, view);
}

// --- names and options of a sequence -----------------------------------------------

PgfResult DoEntryName_PgfProcs(PgfScope& scope, TreeNode sequence, StrVar text) {
  if (sequence == nullptr) return PgfResult::Unchanged;
  TrimName_PgfProcs(text);
  CutName(text);
  TrimName_PgfProcs(text);
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  // An unchanged name is caught before ValidName_PgfProcs, which would otherwise find the
  // sequence's own name as taken. Restore asks for the stored name to be shown again.
  if (text.length() == 0 || Equal_Strings(text, s.entryName)) return PgfResult::Restore;
  if (!ValidName_PgfProcs(scope.root, text)) return PgfResult::Restore;
  Assign_Strings(s.entryName, text);
  return PgfResult::Done;
}

void DoAnalName_PgfProcs(TreeNode sequence, StrVar text, bool (*analysisFound)(StrRef name)) {
  if (sequence == nullptr) return;
  TrimName_PgfProcs(text);
  CutName(text);
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  // An empty analysis name is stored without a lookup, and a null callback also skips the lookup.
  Assign_Strings(s.analysisName, text);
  if (s.analysisName[0] != '\0' && analysisFound != nullptr &&
      !analysisFound(StrRef(static_cast<const char(&)[32]>(s.analysisName))))
    pgfprocs::AlertLine("Analysis \"" + FieldText(s.analysisName, sizeof s.analysisName) +
                        "\" not found in Analysis Tree!");
}

void DoStartWait_PgfProcs(TreeNode sequence, uint16_t marks, int32_t probes) {
  if (sequence == nullptr) return;
  StimulationRecord& s = *pgfprocs::Seq(sequence);
  // Mark bit 0 turns continuous redraw on, but a sequence with a continuous segment keeps it on
  // regardless of the mark.
  s.noContinuousRedraw = (marks & 1u) == 0;
  if (s.noContinuousRedraw && ContinuousSegmentInSequence_CheckStim(sequence)) {
    s.noContinuousRedraw = false;
    pgfprocs::AlertLine("Continuous redraw always active for continuous segments!");
  }
  // With no probes the run kind is left as it is. Bit 2 selects sweeps (mode 1) and bit 3 series
  // (mode 2). With both bits set, mode 2 becomes 1 and any other mode becomes 2.
  if (probes <= 0) return;
  const bool sweeps = (marks & (1u << 2)) != 0;
  const bool series = (marks & (1u << 3)) != 0;
  uint8_t mode = 0;
  if (sweeps && series)
    mode = s.runKindMode == 2 ? 1 : 2;
  else if (series)
    mode = 2;
  else if (sweeps)
    mode = 1;
  // Count_Stim of a sequence counts its channels, and any nonzero mode needs exactly one channel.
  if (mode != 0 && Count_Stim(sequence) > 1) {
    pgfprocs::Beep();
    pgfprocs::Alert("A HT-Template cannot have more than one channel!");
    mode = 0;
  }
  s.runKindMode = mode;
  s.probeParams = false;
}

bool CopyToPool_PgfProcs(PgfScope& scope, PgfView& view, TreeNode sequence) {
  if (sequence == nullptr) return false;
  // Copying into a read-only pool would leave edits that can never be stored.
  if (scope.readOnly) {
    pgfprocs::AlertLine(kReadOnly);
    return false;
  }
  char name[81] = {};
  Assign_Strings(name, pgfprocs::Seq(sequence)->entryName);
  if (!NewSequenceName_PgfProcs(scope.root, "Name this entry", name)) return false;
  const int32_t count = Count_Stim(scope.root);
  if (!Copy_Tree(scope.tree, sequence, scope.root, count + 1) || Count_Stim(scope.root) != count + 1) {
    pgfprocs::Alert("Copying of sequence to PGF-pool failed !");
    return false;
  }
  TreeNode copy = Child_Stim(scope.root, count + 1);
  StimulationRecord& s = *pgfprocs::Seq(copy);
  // A copy with a run kind keeps only its first channel: channels are deleted from the end, and
  // the remaining one is set to store its trace.
  if (s.runKindMode != 0) {
    while (Count_Stim(copy) > 1) {
      TreeNode extra = Child_Stim(copy, Count_Stim(copy));
      Delete_Tree(scope.tree, extra);
    }
    if (Count_Stim(copy) == 1) pgfprocs::Chan(Child_Stim(copy, 1))->storeTrace = true;
  }
  State_StimBase.pgfModified = true;
  // The appended copy is marked as passed and the pool as modified before scrolling to it.
  s.checkPassed = true;
  Assign_Strings(s.entryName, name);
  DoScroll_PgfProcs(view.seqActive, view.seqOffset, Count_Stim(scope.root), kPage, kStep, false, 3);
  ChannelOne(view);
  return true;
}

bool AllowToSwitch_PgfProcs(PgfScope& scope, const PgfView& view, bool windowActive) {
  // The switch is allowed without a check in template mode, from the Quit status on, or when the
  // window is inactive. Otherwise the result is that of SequenceWithoutErrors_PgfProcs.
  if (scope.templateMode || State_StimBase.runStatus >= RunStatus::Quit || !windowActive) return true;
  bool redraw = false;
  return SequenceWithoutErrors_PgfProcs(scope, Current(scope, view), redraw);
}

// --- the pool file -------------------------------------------------------------------

bool ChangeFiles_PgfProcs(bool forSaving) {
  // Refused while acquiring. When loading, the chosen path is stored as it is.
  if (State_StimBase.acquiring) {
    pgfprocs::AlertLine("File cannot be opened while acquiring! ");
    return false;
  }
  char path[sizeof Settings_Setup.PgfFile] = {};
  Assign_Strings(path, Settings_Setup.PgfFile);
  if (!SelectFile_FileIO(path, "PGF file", ".pgf", forSaving ? 0 : 1, false)) return false;
  if (!forSaving) {
    Assign_Strings(Settings_Setup.PgfFile, path);
    return true;
  }
  std::filesystem::path chosen(FieldText(path, sizeof path));
  // A copy of the path is changed here because chosen is still needed for the .pgf name below. For
  // example, "Run.PGF" gives the data name "Run.dat".
  const std::string data = std::filesystem::path(chosen).replace_extension(".dat").string();
  std::string open = FieldText(State_StimBase.handle.dataFileName, sizeof State_StimBase.handle.dataFileName);
  auto lower = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t;
  };
  // Names are compared case-insensitively, so a pool file whose .dat name differs from the open
  // data file only in case is refused.
  if (!open.empty() && lower(open) == lower(data)) {
    pgfprocs::Beep();
    pgfprocs::Alert("This name is used by the current data file!");
    return false;
  }
  if (Exists_FileSys(data)) {
    pgfprocs::Beep();
    pgfprocs::Alert("There is already a data file with that name!");
    return false;
  }
  Assign_Strings(Settings_Setup.PgfFile, StrRef(chosen.replace_extension(".pgf").string()));
  return true;
}

namespace {

// Loading can replace the pool tree, so the scope is re-pointed and the view returns to the first
// sequence and channel.
void AfterLoad(PgfScope& scope, PgfView& view) {
  FromPool(scope);
  view.seqOffset = 0;
  view.seqActive = 1;
  ChannelOne(view);
}

}  // namespace

bool MayReplacePool_PgfProcs(PgfScope& scope, PgfView& view, bool& needsRedraw) {
  const ProgramState& p = State_StimBase;
  // No question is asked when nothing is unsaved, the pool is read-only or no pool exists.
  if (!p.pgfModified || p.stimPoolReadOnly || PgfPoolTree_PgfBase == nullptr) return true;
  if (!p.alertsAllowed) {
    pgfprocs::AlertLine("Cannot load new pgf-template: the PGF-pool has unsaved changes.");
    return false;
  }
  // 1 saves and takes the save's result, 2 discards the changes, and any other answer cancels.
  switch (Choice_Alert(kPoolModified_PgfProcs, "Save", "Don't Save", "Cancel", 1)) {
    case 1: return DoSave_PgfProcs(scope, view, needsRedraw);
    case 2: return true;
    default: return false;
  }
}

bool DoLoad_PgfProcs(PgfScope& scope, PgfView& view, bool& needsRedraw) {
  if (!MayReplacePool_PgfProcs(scope, view, needsRedraw)) return false;
  // The previous path is kept because ChangeFiles_PgfProcs stores the new one before the load is
  // tried.
  char kept[sizeof Settings_Setup.PgfFile] = {};
  Assign_Strings(kept, Settings_Setup.PgfFile);
  if (!ChangeFiles_PgfProcs(false)) return false;
  if (!Load_PgfPool()) {
    // A failed load that left a pool in place restores the old path. Without any pool, a default
    // one is generated and shown, yet the result stays false.
    if (PgfPoolTree_PgfBase != nullptr) {
      Assign_Strings(Settings_Setup.PgfFile, kept);
      return false;
    }
    if (!GenDefPool_PgfPool()) pgfprocs::Alert("Default PGF-pool could not be created!");
    AfterLoad(scope, view);
    return false;
  }
  AfterLoad(scope, view);
  ActivateChecks_PgfProcs(scope, Current(scope, view), false, true, needsRedraw);
  // When the first check leaves checking off, the check is run once more with the same arguments.
  if (!scope.checking) ActivateChecks_PgfProcs(scope, Current(scope, view), false, true, needsRedraw);
  return true;
}

bool DoMerge_PgfProcs() { return Merge_PgfPool(); }

bool DoSave_PgfProcs(PgfScope& scope, PgfView& view, bool& needsRedraw) {
  SequenceWithoutErrors_PgfProcs(scope, Current(scope, view), needsRedraw);
  // Every pool sequence must have passed its check before a file is chosen.
  if (!PoolStorable_PgfProcs(scope.root)) return false;
  if (!ChangeFiles_PgfProcs(true)) return false;
  return Save_PgfPool();
}

bool LoadNew_PgfProcs(PgfScope& scope, PgfView& view, StrVar reply) {
  // reply stays empty on success. A pool that loads but fails its check gives "error_pgf_invalid"
  // and a false result.
  Clear_Strings(reply);
  if (Load_PgfPool()) {
    AfterLoad(scope, view);
    bool redraw = false;
    ActivateChecks_PgfProcs(scope, Current(scope, view), false, false, redraw);
    if (!scope.checking) Assign_Strings(reply, "error_pgf_invalid");
  } else {
    Assign_Strings(reply, "error_file_not_loaded");
    // The pool in memory may hold edits not yet stored: only a missing pool
    // is replaced by the default one.
    if (PgfPoolTree_PgfBase == nullptr || Count_Stim(PgfPoolRoot_PgfBase) == 0) {
      GenDefPool_PgfPool();
      AfterLoad(scope, view);
    } else {
      ChannelOne(view);
    }
  }
  // True only when neither error was written.
  return reply.length() == 0;
}
