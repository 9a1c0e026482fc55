// The acquisition cycle of high-throughput sequences: the one-channel
// sequence is expanded to one channel per board for the series, run once
// per active selector position, and the results are merged so that the data
// file shows one sweep (sequential sweeps) or one series (sequential series)
// holding the traces of every probe.
#include "amplifier/ProbeSelector.h"

#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"

#include <algorithm>
#include <string>

namespace {

// Default hooks: nothing is flushed, told or redrawn, and loading a trace reports success, so
// Resume_ProbeSelector goes on without a display.
void NoFlush() {}
bool Loaded(TreeNode, TreeNode, TreeNode) { return true; }
void NoNotice() {}
void NoRedraw() {}

// The fallback for each hook field; InstallCycleHooks_ProbeSelector takes a field from here when
// the caller passes null, so cycleHooks never holds a null pointer.
const CycleHooks_ProbeSelector kDefaults{NoFlush, Loaded, NoNotice, NoRedraw};
// The hooks in use for the whole module; they start as the defaults, so the cycle can run before
// anything is installed.
CycleHooks_ProbeSelector cycleHooks = kDefaults;

ProbeSelectorState& Selector() { return State_ProbeSelector; }
StimChannelRecord& Chan(TreeNode n) { return *AsChannel_Stim(n); }
// The node is cast straight to PulsedTrace, so only trace nodes may be passed.
PulsedTrace& Tr(TreeNode n) { return *static_cast<PulsedTrace*>(n); }

// A null sequence counts as mode 0, so every public operation treats it like a sequence that is
// not high-throughput.
uint8_t Mode(TreeNode sequence) { return sequence != nullptr ? AsStimulation_Stim(sequence)->runKindMode : 0; }

// Writes the text to the terminal and returns FALSE, so a failing step can report and bail out in
// one `return Notice(...)`.
bool Notice(const char* text) {
  WriteLine_TermIO(StrRef::FromC(text));
  return false;
}

// FALSE when no board hook is installed or the hook rejects board b; `v` is only meaningful when
// TRUE.
bool BoardView(int32_t b, Y5BoardView& v) {
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  return h.board != nullptr && h.board(b, v);
}

// The hook's board count clamped to 0..8 (the rows of probeActive); 0 when no hook is installed.
int32_t RackBoards() {
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  return std::clamp<int32_t>(h.boards != nullptr ? h.boards() : 0, 0, 8);
}

// Current clamp (mode 2) takes the current-clamp holding; any other mode takes the voltage-clamp
// holding, negated when the board inverts, e.g. -0.07 with currentInvert gives 0.07.
double BoardHolding(const Y5BoardView& v) {
  if (v.clampMode == 2) return v.ccHolding;
  return v.currentInvert ? -v.vcHolding : v.vcHolding;
}

// 1-based; 0 when no position is active.
int32_t FirstActive() {
  // Only the first min(S, 16) columns are searched; e.g. columnActive = {false, true, true, ...}
  // gives 2.
  for (int32_t i = 0; i < std::min<int32_t>(Selector().activeSelectors, 16); ++i)
    if (Selector().columnActive[i]) return i + 1;
  return 0;
}

// The count of positions from the start position to the last active one.
int32_t PositionsToLast(int32_t start) {
  int32_t last = 0;
  for (int32_t i = 0; i < std::min<int32_t>(Selector().activeSelectors, 16); ++i)
    if (Selector().columnActive[i]) last = i + 1;
  // Start 2 with last active position 5 gives 4; with no active position last stays 0 and the
  // result is 1 - start.
  return last + 1 - start;
}

// Clearing bit 14 undoes the mark DisableChannels_ProbeSelector sets on channels of probes that
// are switched off.
void Enable(StimChannelRecord& c, bool store) {
  c.storeTrace = store;
  c.stimFlags &= static_cast<uint16_t>(~(1u << 14));
}

void EnableAll(TreeNode sequence, bool store) {
  if (sequence == nullptr) return;
  for (int32_t n = 1; n <= Count_Stim(sequence); ++n) Enable(Chan(Child_Stim(sequence, n)), store);
}

bool IsLeak(TreeNode trace) { return (Tr(trace).dataKind & Leak_DataKind) != 0; }

// daChannel, adChannel and traceWordA all name channel n of the stored sequence, so a trace points
// at the channel that made it.
void SetReferences(PulsedTrace& t, int32_t n) { t.daChannel = t.adChannel = t.traceWordA = n; }

// The main trace a leak trace belongs to: the sibling whose trace count the
// leak names.
TreeNode MainOf(TreeNode leak) {
  // Searches only the leak's own sweep; nullptr when no main trace has the count the leak names,
  // and then the leak keeps its references.
  TreeNode sweep = GetParent_Tree(leak);
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    TreeNode t = Get_Tree(sweep, k);
    if (!IsLeak(t) && Tr(t).traceCount == Tr(leak).leakTraces) return t;
  }
  return nullptr;
}

void LeaksTakeTheirMainsReferences(TreeNode sweep) {
  for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
    TreeNode t = Get_Tree(sweep, k);
    if (!IsLeak(t)) continue;
    if (TreeNode main = MainOf(t); main != nullptr) {
      Tr(t).daChannel = Tr(main).daChannel;
      Tr(t).adChannel = Tr(main).adChannel;
      Tr(t).traceWordA = Tr(main).traceWordA;
    }
  }
}

bool CopyTrace(TreeNode trace, TreeNode target, int32_t& at) {
  Tree tree = State_StimBase.handle.pulsedTree;
  // The copy is expected at entry `at` of the target; the checks below fail with a notice when
  // copying fails or nothing is found there.
  if (!Copy_Tree(tree, trace, target, at)) {
    return Notice(" ## HT-Template: Error merging traces to preceding sweep. ## ");
  }
  if (Get_Tree(target, at) == nullptr) return Notice(" ## HT-Template: Target trace is NIL. ## ");
  // The source is marked not to be stored, and its sample pointers are cleared, so deleting the
  // source sweep leaves the samples to the copy.
  SetStore_Tree(trace, false);
  // The samples held in memory go with the copy: the source is deleted.
  PulsedTrace& source = Tr(trace);
  source.samples = nullptr;
  source.sampleBuffer = nullptr;
  source.blockBytes = 0;
  // Advancing `at` makes the next copied trace follow this one, keeping acquisition order.
  ++at;
  return true;
}

// The target ends with every main trace first, in acquisition order, and
// the leak traces after them.
bool CopyTraces(TreeNode source, TreeNode target) {
  // The target sweep takes the source's label.
  Assign_Strings(static_cast<PulsedSweep*>(target)->label, StrRef(static_cast<PulsedSweep*>(source)->label));
  int32_t at = 1;
  while (at <= Entries_Tree(target) && GetStore_Tree(Get_Tree(target, at)) && !IsLeak(Get_Tree(target, at))) ++at;
  // The source's trace count is read once, before any copy is made.
  const int32_t traces = Entries_Tree(source);
  for (int32_t k = 1; k <= traces; ++k) {
    TreeNode t = Get_Tree(source, k);
    if (GetStore_Tree(t) && !IsLeak(t) && !CopyTrace(t, target, at)) return false;
  }
  while (at <= Entries_Tree(target) && GetStore_Tree(Get_Tree(target, at))) ++at;
  for (int32_t k = 1; k <= traces; ++k) {
    TreeNode t = Get_Tree(source, k);
    if (GetStore_Tree(t) && IsLeak(t) && !CopyTrace(t, target, at)) return false;
  }
  return true;
}

TreeNode StoredSequenceOf(TreeNode sweep) {
  const TreeHandle& h = State_StimBase.handle;
  const int32_t index = static_cast<PulsedSweep*>(sweep)->stimIndex;
  // The sweep's stimIndex names an entry under stimRoot; nullptr when there is no root or the
  // index lies outside 1..Entries.
  if (h.stimRoot == nullptr || index < 1 || index > Entries_Tree(h.stimRoot)) return nullptr;
  return Get_Tree(h.stimRoot, index);
}

bool MergeIntoPreceding(TreeNode series, TreeNode& sweep, TreeNode target) {
  // The target's sequence is checked first, so a failure here leaves both sweeps untouched.
  if (StoredSequenceOf(target) == nullptr) return Notice(" ## HT-Template: Target sequence is NIL. ## ");
  if (!CopyTraces(sweep, target)) return false;
  (void)series;
  // The merged sweep's memory is released and its node deleted. `sweep` is nulled for the caller,
  // and the display forgets the traces it held, since they no longer exist.
  DeallocateSweep_DataFile(sweep);
  Delete_Tree(State_StimBase.handle.pulsedTree, sweep);
  sweep = nullptr;
  cycleHooks.flushTraces();
  return true;
}

void MarkNotStored(TreeNode series) {
  SetStore_Tree(series, false);
  char (&label)[32] = static_cast<PulsedSeries*>(series)->label;
  // The series is flagged unstored and its label gets a leading "#", e.g. "Series" becomes
  // "#Series".
  Assign_Strings(label, StrRef("#" + std::string(StrRef(label).view())));
}

bool CopyChannel(Tree tree, TreeNode sequence, TreeNode channel, int32_t position) {
  if (!Copy_Tree(tree, channel, sequence, position)) return Notice(" ## HT-Template: Copying channel failed. ## ");
  return true;
}

// Sequential sweeps: the stored sequence gets one channel per main trace of
// the merged sweep, with the values each probe had.
bool ExtendStoredSequence(TreeNode stored, TreeNode series, bool store) {
  // An empty series or a missing stored sequence counts as success with nothing to do.
  TreeNode first = Entries_Tree(series) > 0 ? Get_Tree(series, 1) : nullptr;
  if (first == nullptr || stored == nullptr) return true;
  Tree tree = State_StimBase.handle.stimTree;
  int32_t n = 0;
  // n counts main traces, so channel n of the stored sequence belongs to the n-th main trace; leak
  // traces are skipped here and handled below.
  for (int32_t k = 1; k <= Entries_Tree(first); ++k) {
    TreeNode t = Get_Tree(first, k);
    if (IsLeak(t)) continue;
    ++n;
    // A missing channel is made by copying channel n - 1 to place n; with no channel at all there
    // is nothing to copy, so this fails.
    if (n > Count_Stim(stored)) {
      if (n < 2) return Notice(" ## HT-Template: Copying channel failed. ## ");
      if (!CopyChannel(tree, stored, Child_Stim(stored, n - 1), n)) return false;
    }
    // Looks up the probe values saved during the sweeps by the trace's amplifier index. A trace
    // with no saved entry keeps its references, and its channel keeps the values it was copied
    // with.
    for (const ProbeStoreEntry& e : TempStore_ProbeSelector) {
      if (e.probe == 0 || e.probe != static_cast<uint8_t>(Tr(t).amplIndex)) continue;
      StimChannelRecord& c = Chan(Child_Stim(stored, n));
      c.holding = e.holding;
      c.dacChannel = static_cast<int16_t>(e.dacChannel);
      c.adcChannel = static_cast<int16_t>(e.adcChannel);
      c.linkedChannel = n;
      Enable(c, store);
      SetReferences(Tr(t), n);
      break;
    }
  }
  // Leaks in the first sweep take the channel numbers just given to their main traces.
  LeaksTakeTheirMainsReferences(first);
  // Later sweeps copy the first sweep's references trace by trace, by position, up to the shorter
  // of the two sweeps.
  for (int32_t w = 2; w <= Entries_Tree(series); ++w) {
    TreeNode sweep = Get_Tree(series, w);
    for (int32_t k = 1; k <= Entries_Tree(sweep) && k <= Entries_Tree(first); ++k) {
      const PulsedTrace& from = Tr(Get_Tree(first, k));
      PulsedTrace& to = Tr(Get_Tree(sweep, k));
      to.daChannel = from.daChannel;
      to.adChannel = from.adChannel;
      to.traceWordA = from.traceWordA;
    }
  }
  return true;
}

// Each main trace references its own position k. Because CopyTraces puts mains before leaks, mains
// get 1..m, and the leaks then copy their main's numbers.
void Renumber(TreeNode series) {
  for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
    TreeNode sweep = Get_Tree(series, w);
    for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
      TreeNode t = Get_Tree(sweep, k);
      if (!IsLeak(t)) SetReferences(Tr(t), k);
    }
    LeaksTakeTheirMainsReferences(sweep);
  }
}

// Sequential series: the current series joins the preceding one.
bool MergeSeries(TreeNode stored, TreeNode group, TreeNode& series, TreeNode target) {
  // The target series' first sweep names the stored sequence that the new channels are added to.
  TreeNode firstSweep = Entries_Tree(target) > 0 ? Get_Tree(target, 1) : nullptr;
  if (firstSweep == nullptr) return Notice(" ## HT-Template: Target sweep is NIL. ## ");
  TreeNode targetSequence = StoredSequenceOf(firstSweep);
  if (targetSequence == nullptr) return Notice(" ## HT-Template: Target sequence is NIL. ## ");
  Tree tree = State_StimBase.handle.stimTree;
  for (int32_t n = 1; stored != nullptr && n <= Count_Stim(stored); ++n) {
    TreeNode channel = Child_Stim(stored, n);
    // Only channels that stored a trace (enabled at this position) are appended, each linked to
    // its new place at the end.
    if (!Chan(channel).storeTrace) continue;
    const int32_t at = Count_Stim(targetSequence) + 1;
    if (!CopyChannel(tree, targetSequence, channel, at)) return false;
    TreeNode copy = Child_Stim(targetSequence, at);
    if (copy == nullptr) return Notice(" ## HT-Template: Target channel is NIL. ## ");
    Chan(copy).linkedChannel = at;
  }
  // Sweeps are paired by index; sweeps beyond the shorter series are not merged and are freed with
  // the series below.
  for (int32_t k = 1; k <= Entries_Tree(series) && k <= Entries_Tree(target); ++k) {
    if (!CopyTraces(Get_Tree(series, k), Get_Tree(target, k))) return false;
  }
  Renumber(target);
  (void)group;
  // Every sweep of the merged series is released before the series node is deleted, and `series`
  // is nulled for the caller.
  for (int32_t k = 1; k <= Entries_Tree(series); ++k) DeallocateSweep_DataFile(Get_Tree(series, k));
  Delete_Tree(State_StimBase.handle.pulsedTree, series);
  series = nullptr;
  cycleHooks.flushTraces();
  return true;
}

}  // namespace

void InstallCycleHooks_ProbeSelector(const CycleHooks_ProbeSelector& h) {
  cycleHooks.flushTraces = h.flushTraces != nullptr ? h.flushTraces : kDefaults.flushTraces;
  cycleHooks.loadTrace = h.loadTrace != nullptr ? h.loadTrace : kDefaults.loadTrace;
  cycleHooks.dataFileUpdated = h.dataFileUpdated != nullptr ? h.dataFileUpdated : kDefaults.dataFileUpdated;
  cycleHooks.redrawPool = h.redrawPool != nullptr ? h.redrawPool : kDefaults.redrawPool;
}

bool SetFirstActiveProbe_ProbeSelector(TreeNode sequence, ProbeCycle_ProbeSelector& cycle) {
  if (sequence == nullptr) return false;
  // Store follows the first channel's StoreTrace, which ExpandStim and DisableChannels later
  // overwrite.
  cycle.store = Count_Stim(sequence) > 0 && Chan(Child_Stim(sequence, 1)).storeTrace;
  cycle.pass = 1;
  const uint8_t mode = Count_Stim(sequence) > 0 ? Mode(sequence) : 0;
  if (mode == 0) {
    cycle.startPosition = cycle.sweepRepeats = cycle.seriesCounter = cycle.seriesRepeats = 0;
    return true;
  }
  // The boards move to the first active position in sequential sweeps, or when no series cycle is
  // under way (seriesRepeats at most 1). A running series cycle keeps the position EndOfSeries
  // moved to; SetPosition is 0-based, hence first - 1.
  if (mode == 1 || cycle.seriesRepeats <= 1) {
    const int32_t first = FirstActive();
    if (first == 0) return Notice(" ## HT-Template: ProbeSelector start position could not be set. ## ");
    cycle.startPosition = first;
    if (Selector().activeColumn != first) SetPosition_ProbeSelector(first - 1);
  }
  const int32_t count = PositionsToLast(cycle.startPosition);
  cycle.sweepRepeats = mode == 1 ? count : 0;
  cycle.seriesRepeats = mode == 2 ? count : 0;
  // A new cycle starts at counter 1 and forgets the saved probe channels; in a running one, start
  // 2 and current column 4 give counter 3.
  if (cycle.seriesRepeats < 2) {
    cycle.seriesCounter = 1;
    for (ProbeStoreEntry& e : TempStore_ProbeSelector) e = ProbeStoreEntry{};
  } else {
    cycle.seriesCounter = Selector().activeColumn - cycle.startPosition + 1;
  }
  return true;
}

void CollapseStimSeq_ProbeSelector(TreeNode sequence, bool store, bool redraw) {
  // Nothing happens in mode 0 or with no channel at all.
  if (Mode(sequence) == 0 || Count_Stim(sequence) < 1) return;
  AsStimulation_Stim(sequence)->probeParams = false;
  // Deleting from the last channel down keeps the indices of the remaining channels valid; channel
  // 1 is the template.
  for (int32_t n = Count_Stim(sequence); n >= 2; --n) {
    TreeNode channel = Child_Stim(sequence, n);
    Delete_Tree(PgfPoolTree_PgfBase, channel);
  }
  Chan(Child_Stim(sequence, 1)).storeTrace = store;
  if (redraw) cycleHooks.redrawPool();
}

bool ExpandStim_ProbeSelector(TreeNode sequence, bool store) {
  if (Mode(sequence) == 0) return true;
  if (Count_Stim(sequence) < 1) return Notice(" ## HT-Template: all ProbeSelector positions are inactive! ## ");
  StimulationRecord& s = *AsStimulation_Stim(sequence);
  // An earlier expansion is collapsed first, so channels are never expanded twice.
  if (s.probeParams) CollapseStimSeq_ProbeSelector(sequence, store, false);
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  const int32_t boards = h.boards != nullptr ? std::clamp<int32_t>(h.boards(), 0, 8) : 0;
  TreeNode first = Child_Stim(sequence, 1);
  bool voltage = false;
  // The first board whose monitor matches channel 1's AD decides the kind: an imon match, or no
  // match at all, records current, and only a vmon match records voltage.
  for (int32_t b = 0; b < boards; ++b) {
    Y5BoardView v;
    if (!BoardView(b, v)) continue;
    if (Chan(first).adcChannel == v.imon) break;
    if (Chan(first).adcChannel == v.vmon) {
      voltage = true;
      break;
    }
  }
  int32_t made = 0;
  // Channel 1 is reused for the first board with a view; each further such board gets a copy of
  // channel 1 appended. A board without a view gets no channel.
  for (int32_t b = 0; b < boards; ++b) {
    Y5BoardView v;
    if (!BoardView(b, v)) continue;
    TreeNode channel = first;
    if (made > 0) {
      const int32_t at = Count_Stim(sequence) + 1;
      if (!CopyChannel(PgfPoolTree_PgfBase, sequence, first, at)) return false;
      channel = Child_Stim(sequence, at);
      if (channel == nullptr) return Notice(" ## HT-Template: New channel is NIL. ## ");
    }
    ++made;
    StimChannelRecord& c = Chan(channel);
    c.stimOutputKind = 1;
    c.linkedChannel = made;
    c.adcInputKind = 1;
    c.storeTrace = true;
    c.dacChannel = static_cast<int16_t>(v.stimDac);
    c.holding = BoardHolding(v);
    c.adcChannel = static_cast<int16_t>(voltage ? v.vmon : v.imon);
  }
  s.probeParams = true;
  if (made == 0) return Notice(" ## HT-Template: all ProbeSelector positions are inactive! ## ");
  cycleHooks.redrawPool();
  return true;
}

bool DisableChannels_ProbeSelector(TreeNode sequence, TreeNode stored, bool store) {
  if (Mode(sequence) == 0 || stored == nullptr) return false;
  // Requires at least two amplifiers and one selector position; the column is clamped so a
  // still-unset column (0) reads as position 1.
  if (Selector().activeAmplifiers < 2 || Selector().activeSelectors < 1) return false;
  const int32_t column = std::clamp<int32_t>(Selector().activeColumn, 1, 16);
  // Only channel numbers present in both the pool sequence and its stored copy are handled.
  const int32_t channels = std::min(Count_Stim(sequence), Count_Stim(stored));
  for (int32_t n = 1; n <= channels; ++n) {
    StimChannelRecord& pool = Chan(Child_Stim(sequence, n));
    StimChannelRecord& copy = Chan(Child_Stim(stored, n));
    for (int32_t b = 0; b < RackBoards(); ++b) {
      Y5BoardView v;
      // A channel belongs to each board whose stimulus DA equals the stored copy's DA.
      if (!BoardView(b, v) || v.stimDac != copy.dacChannel) continue;
      if (Selector().probeActive[b][column - 1]) {
        Enable(pool, store);
        Enable(copy, store);
      } else {
        // A probe switched off at this column gets no leak and no stored trace on either copy, and
        // bit 14 set, the mark Enable clears.
        for (StimChannelRecord* c : {&pool, &copy}) {
          c->leakOn = false;
          c->leakStoreMode = 0;
          c->storeTrace = false;
          c->stimFlags |= static_cast<uint16_t>(1u << 14);
        }
      }
      copy.holding = BoardHolding(v);
      // The board's holding is saved under the probe at the board's present position, for
      // ExtendStoredSequence and FixupHolding later.
      StoreChannel_ProbeSelector(StateToAmplIndex_ProbeSelector(b, v.position), copy.holding, copy.dacChannel,
                                 copy.adcChannel);
    }
  }
  return true;
}

bool Resume_ProbeSelector(TreeNode sequence, TreeNode stored, TreeNode series, TreeNode& sweep,
                          ProbeCycle_ProbeSelector& cycle, bool& goOn) {
  goOn = false;
  if (sequence == nullptr || stored == nullptr || series == nullptr || sweep == nullptr) return true;
  // Only sequential sweeps over more than one position take part; anything else returns TRUE with
  // goOn FALSE.
  if (Mode(sequence) != 1 || Selector().activeSelectors <= 1) return true;
  TreeNode target = nullptr;
  if (cycle.pass >= 2) {
    // From pass 2 on, the new sweep merges into the sweep just before it in the series.
    const int32_t index = GetEntry_Tree(sweep) - 1;
    target = index >= 1 ? Get_Tree(series, index) : nullptr;
    if (target == nullptr) return Notice(" ## HT-Template: TargetSweep = NIL. ## ");
    if (!MergeIntoPreceding(series, sweep, target)) return false;
    // Written at once only when the sweep is in the file already: a sweep
    // never written goes to the file with its series.
    if (Settings_Setup.FileFlush == 2 && cycle.pass == cycle.sweepRepeats && IsStored_TreeFiles(target)) {
      if (Overwrite_TreeFiles(State_StimBase.handle.pulsedTree, target) != 0) {
        WriteLine_TermIO(StrRef::FromC(Error_Tree));
        return false;
      }
      cycleHooks.dataFileUpdated();
    }
  }
  // Undoes DisableChannels for the next position, whose set of active probes may differ.
  EnableAll(sequence, cycle.store);
  EnableAll(stored, cycle.store);
  SetNextPosition_ProbeSelector();
  cycle.sweepRepeats = PositionsToLast(cycle.startPosition);
  const int32_t column = Selector().activeColumn;
  // goOn holds only while the new column lies past both the start and the first active position.
  // For example, with start 1 and active positions 1, 3, 5, a move to 3 gives goOn and pass 3;
  // wrapping back to 1 ends the cycle.
  if (cycle.startPosition < column && FirstActive() < column) {
    goOn = true;
    cycle.pass = column - cycle.startPosition + 1;
    return true;
  }
  // Pass is left past the repeat count to mark the cycle done.
  cycle.pass = cycle.sweepRepeats + 1;
  if (target != nullptr) {
    // Once the cycle is done, the merged sweep's traces are loaded for display; target stays null
    // when no merge took place.
    for (int32_t k = 1; k <= Entries_Tree(target); ++k) {
      if (!cycleHooks.loadTrace(series, target, Get_Tree(target, k))) return false;
    }
  }
  return true;
}

bool EndOfSeries_ProbeSelector(TreeNode sequence, TreeNode stored, TreeNode group, TreeNode& series,
                               TreeNode sweep, ProbeCycle_ProbeSelector& cycle, bool noContinue, bool& goOn,
                               bool& changed) {
  goOn = changed = false;
  if (sequence == nullptr || stored == nullptr || group == nullptr || series == nullptr || sweep == nullptr)
    return true;
  const uint8_t mode = Mode(sequence);
  if (mode == 0 || Selector().activeSelectors <= 0) return true;
  // A stopped run reports `changed`.
  if (State_StimBase.runStatus == RunStatus::Stop) changed = true;
  if (mode == 1) {
    // Sequential sweeps: once more than one pass ran, the stored sequence gets a channel per
    // probe.
    if (cycle.pass > 1 && !ExtendStoredSequence(stored, series, cycle.store)) return false;
    if (!cycle.store) MarkNotStored(series);
    return true;
  }
  TreeNode holder = series;
  // From the second series of the cycle on, the new series merges into the series just before it
  // in the group, and that series takes the "#" mark if needed.
  if (cycle.seriesCounter >= 2) {
    const int32_t index = GetEntry_Tree(series) - 1;
    TreeNode target = index >= 1 ? Get_Tree(group, index) : nullptr;
    if (target == nullptr) return Notice(" ## HT-Template: Target sweep is NIL. ## ");
    if (!MergeSeries(stored, group, series, target)) return false;
    changed = true;
    holder = target;
  }
  SetNextPosition_ProbeSelector();
  cycle.seriesRepeats = PositionsToLast(cycle.startPosition);
  const int32_t column = Selector().activeColumn;
  // noContinue stops the cycle early; the "#" mark is applied only once the cycle ends.
  if (!noContinue) goOn = cycle.startPosition < column && FirstActive() < column;
  if (!goOn && !cycle.store) MarkNotStored(holder);
  return true;
}
