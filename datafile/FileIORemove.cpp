/*
 * Removes parts of the pulsed tree, from the root down to single traces, while keeping the
 * stimulus, amplifier and method indices consistent. Each removal cascades upward: deleting a
 * trace deletes its sweep when empty, then the series when empty (renumbering stimulation and
 * method indices), then the group unless keepGroup is set. Node references held by callers are set
 * to null as nodes vanish, and loops walk children from last to first and stop on a null parent.
 * Remove_FileIO dispatches by level, then drops the unstored tail of the last group and stores or
 * resets the tree files. With the marked-only switch on, unmarked traces survive every command.
 */
#include "datafile/FileIORemove.h"

#include "base/IOFiles.h"
#include "base/LogUtil.h"
#include "datafile/FileIOHooks.h"
#include "datafile/FileIOStore.h"
#include "datafile/FilePaths.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/DataTempFile.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"
#include "tree/TreeHooks.h"

#include <string>

namespace {

TreeHandle& H() { return State_StimBase.handle; }

// Declared ahead because removal is mutually recursive: an empty group's last series is removed
// through RemoveSeries_61, which in turn removes sweeps and traces.
bool RemoveTrace_60(TreeNode root, TreeNode& group, TreeNode& series, TreeNode& sweep, TreeNode& trace,
                    TreeNode& stimulation, bool keepGroup);
bool RemoveSeries_61(TreeNode root, TreeNode& group, TreeNode& series, bool keepGroup);

void CheckRefSeries_56(TreeNode series) {
  // The reference series must not keep pointing at a series that is about to be deleted.
  if (H().referenceSeries == series) H().referenceSeries = nullptr;
}

void DeleteSweepIfEmpty_59(TreeNode root, TreeNode group, TreeNode& series, TreeNode& sweep) {
  if (root == nullptr || group == nullptr || series == nullptr || sweep == nullptr) return;
  // A sweep that still holds traces stays. A deleted one is nulled in the caller's variable, which
  // ends the loops that test it.
  if (Entries_Tree(sweep) > 0) return;
  Delete_Tree(H().pulsedTree, sweep);
  sweep = nullptr;
}

// Every series after the given one, in the whole tree.
TreeNode NextSeries(TreeNode series) {
  // Returns null when there is no next sister or when it is not at series level 2, which ends the
  // walk.
  if (TreeNode next = NextSister_Tree(series); next != nullptr && GetLevel_Tree(next) == 2) return next;
  return nullptr;
}

// Calls f for every sweep of the pulsed tree.
template <typename F>
void ForEverySweep(F f) {
  TreeNode root = H().pulsedRoot;
  // Groups, series and sweeps are all numbered from 1. The cast assumes every level-3 node is a
  // PulsedSweep.
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    TreeNode group = Get_Tree(root, g);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) f(*static_cast<PulsedSweep*>(Get_Tree(series, w)));
    }
  }
}

void DeleteSeriesIfEmpty_58(TreeNode root, TreeNode group, TreeNode& series, TreeNode& stimulation) {
  if (root == nullptr || group == nullptr || series == nullptr || Entries_Tree(series) > 0) return;
  TreeHandle& h = H();
  // Taken before the series is deleted; 0 means there is no method to remove.
  const int32_t methodIndex = static_cast<PulsedSeries*>(series)->methodIndex;
  // Series converted from version-8 data share the stimulations of their
  // pool: a stimulation still used by another sweep stays, and only the
  // indices behind a removed one move down.
  const int32_t stimIndex = stimulation != nullptr ? GetEntry_Tree(stimulation) : 0;
  // The stimulation stays if any remaining sweep still uses its index. For example, removing
  // stimulation 3 while the other sweeps use 1 and 5 drops it and turns 5 into 4.
  bool dropStimulation = stimIndex > 0;
  if (dropStimulation) {
    ForEverySweep([&](const PulsedSweep& w) { dropStimulation = dropStimulation && w.stimIndex != stimIndex; });
  }
  // Indices are moved down before the stimulation node and the method are deleted.
  if (dropStimulation || methodIndex > 0) {
    for (TreeNode later = NextSeries(series); later != nullptr; later = NextSeries(later)) {
      auto& s = *static_cast<PulsedSeries*>(later);
      // Each later series whose method index is above 1 moves down by one.
      if (methodIndex > 0 && s.methodIndex > 1) --s.methodIndex;
    }
    if (dropStimulation) {
      ForEverySweep([&](PulsedSweep& w) {
        if (w.stimIndex > stimIndex) --w.stimIndex;
      });
    }
    if (methodIndex > 0 && h.methodStore != nullptr) Neighbours_FileIO().deleteMethod(h.methodStore, methodIndex);
    if (dropStimulation) {
      Delete_Tree(h.stimTree, stimulation);
      stimulation = nullptr;
    }
  }
  // Run-state pointers to the series are cleared and its amplifier records are removed before the
  // node goes.
  if (State_StimBase.lastAcquiredSeries == series) State_StimBase.lastAcquiredSeries = nullptr;
  CheckRefSeries_56(series);
  DeleteSeries_AmplTree(series);
  Delete_Tree(h.pulsedTree, series);
  series = nullptr;
  // Once the pulsed tree counts as empty, writing restarts at the data file's start position.
  if (PulsedTreeIsEmpty_FileIO() && h.dataFile.open) h.writePosition = StartPosition_DataFile(h.dataFile);
}

void DeleteGroupIfEmpty_57(TreeNode root, TreeNode& group) {
  // The only group of the root is never deleted, and neither is a group holding more than one
  // series.
  if (root == nullptr || group == nullptr || Entries_Tree(root) <= 1) return;
  const int32_t count = Entries_Tree(group);
  if (count > 1) return;
  if (count == 1) {
    TreeNode only = Get_Tree(group, 1);
    // A single stored series keeps its group.
    if (GetStore_Tree(only)) return;
    // A series that keeps unmarked traces keeps its group.
    if (!RemoveSeries_61(root, group, only, true) || only != nullptr) return;
  }
  // Reached either with an empty group or after its only series was really removed.
  Delete_Tree(H().pulsedTree, group);
  group = nullptr;
}

TreeNode StimulationOf(TreeNode sweep) {
  if (sweep == nullptr || H().stimRoot == nullptr) return nullptr;
  // Stimulation indices count from 1; an index of 0 or less means the sweep has none.
  const int32_t index = static_cast<PulsedSweep*>(sweep)->stimIndex;
  return index >= 1 ? Get_Tree(H().stimRoot, index) : nullptr;
}

// With the marked-only switch on, the commands act on marked traces only.
bool LeftAlone(TreeNode trace) { return State_StimBase.markedOnly && !GetMark_Tree(trace); }

bool RemoveTrace_60(TreeNode root, TreeNode& group, TreeNode& series, TreeNode& sweep, TreeNode& trace,
                    TreeNode& stimulation, bool keepGroup) {
  if (root == nullptr || group == nullptr || series == nullptr || sweep == nullptr || trace == nullptr) return false;
  CursorGuard_TreeHooks cursor;
  // A trace left alone is no success: loops that remove until nothing is
  // left would otherwise meet the same trace for ever.
  if (LeftAlone(trace)) return false;
  // The trace's data is released before its node is deleted. Then the sweep, the series and,
  // unless keepGroup is set, the group are checked in that order.
  DeallocateTrace_DataFile(trace);
  Delete_Tree(H().pulsedTree, trace);
  trace = nullptr;
  DeleteSweepIfEmpty_59(root, group, series, sweep);
  DeleteSeriesIfEmpty_58(root, group, series, stimulation);
  if (!keepGroup) DeleteGroupIfEmpty_57(root, group);
  return true;
}

bool RemoveSeries_61(TreeNode root, TreeNode& group, TreeNode& series, bool keepGroup) {
  if (root == nullptr || group == nullptr || series == nullptr) return false;
  // Looked up once from the first sweep and passed to every sweep removal.
  TreeNode stimulation = StimulationOf(Get_Tree(series, 1));
  // Runs backwards so lower indices stay valid, and stops once the cascade has deleted the series.
  // Sweeps are removed with keepGroup set, so the group is checked only once, at the end.
  for (int32_t w = Entries_Tree(series); w >= 1 && series != nullptr; --w) {
    TreeNode sweep = Get_Tree(series, w);
    if (!RemoveSweep_FileIO(root, group, series, sweep, stimulation, true)) return false;
  }
  DeleteSeriesIfEmpty_58(root, group, series, stimulation);
  if (!keepGroup) DeleteGroupIfEmpty_57(root, group);
  return true;
}

bool RemoveGroup_62(TreeNode root, TreeNode& group) {
  if (root == nullptr || group == nullptr) return false;
  // A series removal may delete the group itself; the loop then stops.
  for (int32_t s = Entries_Tree(group); s >= 1 && group != nullptr; --s) {
    TreeNode series = Get_Tree(group, s);
    if (series == nullptr) continue;
    if (!RemoveSeries_61(root, group, series, false)) return false;
  }
  DeleteGroupIfEmpty_57(root, group);
  return true;
}

bool RemoveRoot_63(TreeNode root) {
  // Removes from the last group. DeleteGroupIfEmpty_57 never removes the only group, so a first
  // group always remains to become the selection.
  for (int32_t g = Entries_Tree(root); g >= 1; --g) {
    TreeNode group = Get_Tree(root, g);
    if (group == nullptr) continue;
    if (!RemoveGroup_62(root, group)) return false;
  }
  H().selectionStart = H().selectedTarget = Get_Tree(root, 1);
  return true;
}

bool Selected(TreeNode node) { return node == H().selectionStart || node == H().selectedTarget; }

}  // namespace

bool PulsedTreeIsEmpty_FileIO() {
  TreeNode root = H().pulsedRoot;
  // Empty means one of: no root, no groups, or a single group with no series or with just one
  // series that is not marked stored. Two groups never count as empty.
  if (root == nullptr) return true;
  const int32_t groups = Entries_Tree(root);
  if (groups == 0) return true;
  if (groups > 1) return false;
  TreeNode group = Get_Tree(root, 1);
  const int32_t series = Entries_Tree(group);
  if (series == 0) return true;
  return series == 1 && !GetStore_Tree(Get_Tree(group, 1));
}

bool DataSetIsEmpty_FileIO() {
  const TreeNode markers = H().markerRoot;
  // Markers count too, so a data set holding markers is not empty.
  return PulsedTreeIsEmpty_FileIO() && (markers == nullptr || Entries_Tree(markers) == 0);
}

bool RemoveSweep_FileIO(TreeNode root, TreeNode& group, TreeNode& series, TreeNode& sweep, TreeNode& stimulation,
                        bool keepGroup) {
  if (root == nullptr || group == nullptr || series == nullptr || sweep == nullptr) return false;
  for (int32_t t = Entries_Tree(sweep); t >= 1 && sweep != nullptr; --t) {
    TreeNode trace = Get_Tree(sweep, t);
    // Left-alone traces are skipped rather than treated as failures, so the sweep keeps them and
    // survives.
    if (LeftAlone(trace)) continue;
    if (!RemoveTrace_60(root, group, series, sweep, trace, stimulation, true)) return false;
  }
  DeleteSweepIfEmpty_59(root, group, series, sweep);
  DeleteSeriesIfEmpty_58(root, group, series, stimulation);
  if (!keepGroup) DeleteGroupIfEmpty_57(root, group);
  return true;
}

void RemoveNonStored_FileIO(TreeNode group, bool& changed, bool keepGroup) {
  if (group == nullptr) return;
  TreeNode root = H().pulsedRoot;
  const int32_t count = Entries_Tree(group);
  TreeNode last = count > 0 ? Get_Tree(group, count) : nullptr;
  // When the group's last series is stored, only the unstored traces at its end are removed.
  // Otherwise the whole last series goes.
  if (last != nullptr && GetStore_Tree(last)) {
    for (;;) {
      // SearchLast_Tree at level 4 finds the group's last trace. Removal stops at the first stored
      // trace or when a trace cannot be removed.
      TreeNode trace = SearchLast_Tree(group, 4);
      if (trace == nullptr || GetStore_Tree(trace)) break;
      TreeNode sweep = GetParent_Tree(trace);
      TreeNode series = GetParent_Tree(sweep);
      // Checked before removal, because afterwards the nodes are gone; changed reports that the
      // selection was hit.
      const bool selected = Selected(trace) || Selected(sweep) || Selected(series);
      TreeNode stimulation = StimulationOf(sweep);
      // A copy, so the cascade cannot null the caller's group.
      TreeNode g = group;
      if (!RemoveTrace_60(root, g, series, sweep, trace, stimulation, true)) break;
      if (selected) changed = true;
    }
  } else if (last != nullptr) {
    if (Selected(last)) changed = true;
    RemoveSeries_61(root, group, last, keepGroup);
    if (group == nullptr) return;
  }
  // Unless keepGroup is set, a group left empty is removed and counts as a change.
  if (group != nullptr && Entries_Tree(group) == 0 && !keepGroup) {
    changed = true;
    RemoveGroup_62(root, group);
  }
}

bool Remove_FileIO(TreeNode target, bool keepGroup, bool flush) {
  TreeHandle& h = H();
  // Only levels 0 to 4 are removed. keepGroup has no effect for a root or group target.
  if (target == nullptr || GetLevel_Tree(target) > 4) return false;
  CursorGuard_TreeHooks cursor;
  h.displayFlag1 = h.displayFlag2 = false;
  TreeNode root = h.pulsedRoot;
  bool result = false;
  switch (GetLevel_Tree(target)) {
    case 0:
      result = RemoveRoot_63(root);
      break;
    case 1: {
      TreeNode group = target;
      result = RemoveGroup_62(root, group);
      break;
    }
    case 2: {
      TreeNode series = target, group = GetParent_Tree(target);
      result = RemoveSeries_61(root, group, series, keepGroup);
      break;
    }
    case 3: {
      TreeNode sweep = target, series = GetParent_Tree(sweep), group = GetParent_Tree(series);
      TreeNode stimulation = StimulationOf(sweep);
      result = RemoveSweep_FileIO(root, group, series, sweep, stimulation, keepGroup);
      break;
    }
    default: {
      TreeNode trace = target, sweep = GetParent_Tree(trace), series = GetParent_Tree(sweep),
               group = GetParent_Tree(series);
      TreeNode stimulation = StimulationOf(sweep);
      result = RemoveTrace_60(root, group, series, sweep, trace, stimulation, keepGroup);
      break;
    }
  }
  bool changed = false;
  // After any removal, the last group loses its unstored tail but is itself kept.
  RemoveNonStored_FileIO(Get_Tree(root, Entries_Tree(root)), changed, true);
  TreeNode first = Get_Tree(root, 1);
  // A first group left empty becomes both selection and target.
  if (first != nullptr && Entries_Tree(first) == 0) h.selectionStart = h.selectedTarget = first;
  // With FileFlush on, the tree files are stored now. Otherwise the pulsed, stimulus and amplifier
  // tree files are reset.
  if (Settings_Setup.FileFlush != 0) {
    StoreTreeFiles_74();
  } else {
    Reset_TreeFiles(h.pulsedTree);
    Reset_TreeFiles(h.stimTree);
    Reset_TreeFiles(h.amplTree);
  }
  if (flush) {
    FlushDataFile_46();
    ResetCurrWritePos_DataFile();
  }
  return result;
}

void DeleteFile_67(StrRef path, StrRef extension) {
  const std::string name = WithExtension_FilePaths(path.view(), extension.view());
  if (!Exists_FilePaths(name)) return;
  // A missing file is skipped. A file that cannot be deleted is cut to zero length instead.
  if (!Delete_IOFiles(StrRef(name))) SetZeroLength_DataFile(StrRef(name));
}

void DeleteAllTreeFiles_68(StrRef path) {
  if (path.length() == 0) return;
  WriteToLog_LogUtil("FileIO.DeleteAllTreeFiles");
  TreeHandle& h = H();
  // Every tree's file and the method file are closed before their files are deleted. The ".dat" is
  // not among the extensions.
  for (Tree t : {h.pulsedTree, h.stimTree, h.amplTree, h.solutionTree, h.onlinePlotTree, h.analysisTree, h.markerTree}) {
    Close_TreeFiles(t);
  }
  if (h.methodStore != nullptr) Neighbours_FileIO().closeMethodFile(h.methodStore);
  for (const char* extension : {".pul", ".pgf", ".amp", ".sol", ".onl", ".ana", ".mrk", ".mth", ".txt"}) {
    DeleteFile_67(path, StrRef::FromC(extension));
  }
}

void DeleteAllFiles_69(StrRef path, bool withDataFile) {
  if (path.length() == 0) return;
  const std::string keep = Text_FilePaths(path);  // the handle's name may be the argument
  // The temporary file always goes. The ".dat" goes only with withDataFile, after Close_DataFile;
  // OpenDataFile_86 passes false so the new ".dat" is kept.
  CloseAndDelete_DataTempFile();
  if (withDataFile) {
    Close_DataFile();
    DeleteFile_67(StrRef(keep), ".dat");
  }
  DeleteAllTreeFiles_68(StrRef(keep));
}
