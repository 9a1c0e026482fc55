// Marking by name, the marked-target test, the clipboard listing of the data
// tree and the position anchors of TreeProcs.
#include "replay/TreeProcs.h"

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/CopyToClipboard.h"
#include "shell/ScrapUtil.h"
#include "tree/ForAll.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

#include <cctype>
#include <cstring>
#include <string_view>

// The Mark by Name pattern, held in 32 bytes; an empty first byte means no name is defined.
char LabelToMark_TreeProcs[32] = {};

namespace {

TreeHandle& H() { return State_StimBase.handle; }
// A file counts as open only with both the open flag and a pulsed root.
bool FileOpen() { return H().dataFile.open && H().pulsedRoot != nullptr; }

// Labels and comments may fill their fixed field with no terminator, so the view is cut at the
// field size.
std::string_view Field(const char* text, size_t size) { return std::string_view(text, strnlen(text, size)); }

const char* LabelOf(TreeNode node) {
  switch (GetLevel_Tree(node)) {
    case 1: return static_cast<PulsedGroup*>(node)->label;
    case 2: return static_cast<PulsedSeries*>(node)->label;
    case 3: return static_cast<PulsedSweep*>(node)->label;
    default: return static_cast<PulsedTrace*>(node)->label;
  }
}

// Letters are compared upper-cased; the uint8_t cast keeps toupper's argument non-negative for
// bytes above 127.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

bool Matches(TreeNode node) {
  return MatchLabel_TreeProcs(LabelToMark_TreeProcs, StrRef(Field(LabelOf(node), 32)));
}

// SetMark_TreeTools gets the mark value by address, so it lives in a static that outlasts the
// call.
void MarkWithChildren(TreeNode node) {
  static int on = 1;
  DoInTargetAndChildren_Tree(node, &on, GetLevel_Tree(node), 5, true, true, SetMark_TreeTools);
}

// A matching node marks its whole subtree and its children are not tested again; otherwise the
// search goes one level down. Each of these returns true whatever it marked.
bool MarkTrace(TreeNode, TreeNode, TreeNode, TreeNode trace) {
  if (Matches(trace)) MarkWithChildren(trace);
  return true;
}

bool MarkSweep(TreeNode group, TreeNode series, TreeNode sweep, bool) {
  if (Matches(sweep))
    MarkWithChildren(sweep);
  else
    InSweep_ForAll(group, series, sweep, MarkTrace, false);
  return true;
}

bool MarkSeries(TreeNode group, TreeNode series, bool) {
  if (Matches(series))
    MarkWithChildren(series);
  else
    InSeries_ForAll(group, series, MarkSweep, false);
  return true;
}

bool MarkGroup(TreeNode group, bool) {
  if (Matches(group))
    MarkWithChildren(group);
  else
    InGroup_ForAll(group, MarkSeries, false);
  return true;
}

// --- the listing -----------------------------------------------------------------

void AppendNode(TextBuffer paste, const char* prefix, TreeNode node) {
  // A line reads prefix, the label from AppendLabel_TreeTools, ": ", then the label and number
  // from IconZuzev_TreeTools, and for a series " - " with its comment when that is not empty.
  char line[257] = {};
  Assign_Strings(line, StrRef::FromC(prefix));
  AppendLabel_TreeTools(node, line);
  Concat_Strings(line, ": ");
  char label[33] = {};
  char number[33] = {};
  bool special = false;
  IconZuzev_TreeTools(node, GetLevel_Tree(node), &H(), label, number, special);
  Concat_Strings(line, label);
  Concat_Strings(line, number);
  if (GetLevel_Tree(node) == 2) {
    const std::string_view comment = Field(static_cast<PulsedSeries*>(node)->comment, 80);
    if (!comment.empty()) {
      Concat_Strings(line, " - ");
      Concat_Strings(line, StrRef(comment));
    }
  }
  Append_BufferText(paste, line);
}

// --- anchors -----------------------------------------------------------------------

int32_t CountOf(TreeNode node, int32_t level) {
  switch (level) {
    case 1: return static_cast<PulsedGroup*>(node)->groupCount;
    case 2: return static_cast<PulsedSeries*>(node)->seriesCount;
    case 3: return static_cast<PulsedSweep*>(node)->sweepCount;
    default: return static_cast<PulsedTrace*>(node)->traceCount;
  }
}

int32_t Recorded(const TargetAnchor& a, int32_t level) {
  switch (level) {
    case 1: return a.groupCount;
    case 2: return a.seriesCount;
    case 3: return a.sweepCount;
    default: return a.traceId;
  }
}

// The last node on `level` before the subtree of `node`.
TreeNode LastBefore(TreeNode node, int32_t level) {
  for (TreeNode p = LastSister_Tree(node); p != nullptr; p = LastSister_Tree(p))
    if (TreeNode n = SearchLast_Tree(p, level); n != nullptr) return n;
  return nullptr;
}

}  // namespace

// Stars are stripped from both ends and any inside stay literal. A pattern of only stars or
// nothing, or a rest longer than the label, matches nothing. Example: "*IV" needs a label ending
// in IV, "IV*" one starting with it, "*IV*" one containing it.
bool MatchLabel_TreeProcs(StrRef pattern, StrRef label) {
  std::string_view rest = pattern.view();
  const bool leading = !rest.empty() && rest.front() == '*';
  while (!rest.empty() && rest.front() == '*') rest.remove_prefix(1);
  const bool trailing = !rest.empty() && rest.back() == '*';
  while (!rest.empty() && rest.back() == '*') rest.remove_suffix(1);
  const std::string_view text = label.view();
  if (rest.empty() || text.size() < rest.size()) return false;
  // A whole label is found whatever its letter case ("IV" finds "iv"); a
  // part of one only as typed ("IV*" finds "IV2", not "iv2"), so that a
  // star pattern can tell labels apart by case.
  if (!leading && !trailing) return SameLetters(text, rest);
  if (leading && !trailing) return text.ends_with(rest);
  if (!leading) return text.starts_with(rest);
  return text.find(rest) != std::string_view::npos;
}

void MarkByName_TreeProcs() {
  if (!FileOpen()) {
    WriteAlertLine_TermIO("## Mark by Name: no file open. ## ");
    return;
  }
  if (LabelToMark_TreeProcs[0] == '\0') {
    WriteAlertLine_TermIO("## Mark by Name: no target name defined. ## ");
    return;
  }
  TreeHandle& h = H();
  Relatives_TreeProcs(h.selectedTarget);
  // Marking starts at the target's level: at the root every group is tried, at a trace only that
  // trace.
  switch (h.targetLevel) {
    case 0: InRoot_ForAll(h.root, MarkGroup, false); break;
    case 1: MarkGroup(h.group, false); break;
    case 2: MarkSeries(h.group, h.series, false); break;
    case 3: MarkSweep(h.group, h.series, h.sweep, false); break;
    default: MarkTrace(h.group, h.series, h.sweep, h.trace); break;
  }
  ResetSelection_TreeProcs();
}

bool TargetHasMarks_TreeProcs() {
  if (TargetHasMarks_TreeTools(H())) return true;
  WriteAlertLine_TermIO("There are no Marked Targets in the Replay Tree! ");
  return false;
}

void ToClipboard_TreeProcs() {
  // When OptionCopyDialog_CopyToClipboard returns true nothing more is done here.
  if (OptionCopyDialog_CopyToClipboard()) return;
  if (!FileOpen()) {
    WriteAlertLine_TermIO("no file is open.");
    return;
  }
  const TextBuffer paste = Create_Buffer("Edit.Paste", BufferOrganization::Text);
  if (paste == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  // The listing is the file name, then groups, series, sweeps and traces indented by 3, 6, 9 and
  // 12 spaces, each visited from entry 1, and a closing empty line before the buffer is handed to
  // the scrap.
  Append_BufferText(paste, H().dataFileName);
  TreeNode root = H().pulsedRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    TreeNode group = Get_Tree(root, g);
    AppendNode(paste, "   Group_", group);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      TreeNode series = Get_Tree(group, s);
      AppendNode(paste, "      Series_", series);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
        TreeNode sweep = Get_Tree(series, w);
        AppendNode(paste, "         Sweep_", sweep);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) AppendNode(paste, "            Trace_", Get_Tree(sweep, t));
      }
    }
  }
  Append_BufferText(paste, "");
  PutPasteBuffer_ScrapUtil();
}

// The anchor is cleared first so unused fields are zero. nullptr gives false; a node deeper than
// level 4 gives level 0 and true. Otherwise the counts are taken from the node up through its
// parents, and a trace also records the traceId of the next trace in its sweep, or 0 when it is
// the last: entry 2 of 3 stores entry 3's traceId.
bool TargetToAnker_TreeProcs(TreeNode node, TargetAnchor& anchor) {
  anchor = TargetAnchor{};
  if (node == nullptr) return false;
  const int32_t level = GetLevel_Tree(node);
  if (level > 4) {
    anchor.level = 0;
    return true;
  }
  anchor.level = level;
  TreeNode n = node;
  for (int32_t l = level; l >= 1; --l, n = GetParent_Tree(n)) {
    switch (l) {
      case 1: anchor.groupCount = CountOf(n, 1); break;
      case 2: anchor.seriesCount = CountOf(n, 2); break;
      case 3: anchor.sweepCount = CountOf(n, 3); break;
      default: anchor.traceId = CountOf(n, 4); break;
    }
  }
  if (level == 4) {
    TreeNode sweep = GetParent_Tree(node);
    const int32_t next = GetEntry_Tree(node) + 1;
    anchor.nextTraceId = next <= Entries_Tree(sweep) ? CountOf(Get_Tree(sweep, next), 4) : 0;
  }
  return true;
}

// True only for a node on the anchor's level whose own and every parent's count match the recorded
// ones.
bool TargetAtAnker_TreeProcs(TreeNode node, const TargetAnchor& anchor) {
  if (node == nullptr || GetLevel_Tree(node) != anchor.level) return false;
  TreeNode n = node;
  for (int32_t l = anchor.level; l >= 1; --l, n = GetParent_Tree(n))
    if (CountOf(n, l) != Recorded(anchor, l)) return false;
  return true;
}

// Descends from the pulsed root, at each level taking the child with the recorded value. Groups to
// sweeps stop at the first value above it; traces stop at the recorded next trace. When nothing
// matches, the entry before the stopping point stands in and the rest of the path is filled by
// last entries, or by first entries if nothing came before. Example: seeking series 7 among counts
// 3, 5, 9 stops at 9 and takes series 5. A level-0 anchor gives the root.
TreeNode AnkerToTarget_TreeProcs(const TargetAnchor& anchor) {
  TreeNode current = H().pulsedRoot;
  if (anchor.level < 0 || current == nullptr) return nullptr;
  bool allFound = true;
  bool nothingBefore = false;
  for (int32_t level = 1; level <= anchor.level && allFound; ++level) {
    const int32_t k = Entries_Tree(current);
    const int32_t wanted = Recorded(anchor, level);
    int32_t i = 1;
    TreeNode found = nullptr;
    for (; i <= k; ++i) {
      TreeNode child = Get_Tree(current, i);
      const int32_t value = CountOf(child, level);
      if (value == wanted) {
        found = child;
        break;
      }
      if (level <= 3 ? value > wanted : (anchor.nextTraceId != 0 && value == anchor.nextTraceId)) break;
    }
    if (found != nullptr) {
      current = found;
      continue;
    }
    allFound = false;
    TreeNode before = nullptr;
    if (i > 1)
      before = Get_Tree(current, i - 1);
    else
      before = k > 0 ? LastSister_Tree(Get_Tree(current, 1)) : LastBefore(current, level);
    if (before != nullptr)
      current = before;
    else
      nothingBefore = true;
  }
  if (allFound || current == nullptr) return current;
  for (int32_t level = GetLevel_Tree(current); level < anchor.level; ++level) {
    const int32_t k = Entries_Tree(current);
    // An empty node on the way leaves no target at the anchor's level.
    if (k == 0) return nullptr;
    current = Get_Tree(current, nothingBefore ? 1 : k);
  }
  return current;
}
