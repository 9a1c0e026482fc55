// The LINK of a stored trace, changed in the template of a replayed series:
// the stimulus record stays as it was stored, the traces of the series learn
// which channel stimulated them.
#include "stimedit/PgfProcs.h"
#include "stimedit/PgfProcsUt.h"

#include "display/DisplayBuffers.h"
#include "display/TraceKeywords.h"
#include "tree/Pulsed.h"

int32_t GetTraceID_PgfProcs(TreeNode sequence, int32_t channel, TreeNode targetTrace) {
  TreeNode node = Child_Stim(sequence, channel);
  if (node == nullptr) return 0;
  char error[256] = {};
  int32_t id = GetTraceID_TraceMath(pgfprocs::Chan(node)->buildInstruction, error);
  if (id != 0 || targetTrace == nullptr) return id;
  const PulsedTrace& target = *TraceRecord_Display(targetTrace);
  if (target.sourceNumber == 0 && target.adChannel == 0) id = GetTraceIndex_PgfProcs(sequence, channel);
  if (id != 0) return id;
  TreeNode sweep = GetParent_Tree(targetTrace);
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    const PulsedTrace& t = *TraceRecord_Display(Get_Tree(sweep, i));
    // The AD-channel field names the recording channel; files that lack it
    // name the channel only in the source number.
    const int32_t named = t.adChannel != 0 ? t.adChannel : t.sourceNumber;
    if (named == channel) return t.traceCount;
  }
  return 0;
}

PgfResult SetLink_PgfProcs(TreeNode sequence, int32_t channel, int32_t link, TreeNode series, TreeNode targetTrace) {
  const int32_t id = GetTraceID_PgfProcs(sequence, channel, targetTrace);
  if (id <= 0) return PgfResult::Unchanged;
  if (link < 1 || link > Count_Stim(sequence) || series == nullptr) return PgfResult::Restore;
  for (int32_t i = 1; i <= Entries_Tree(series); ++i) {
    TreeNode trace = nullptr;
    if (TraceIDToTrace_Display(Get_Tree(series, i), id, trace)) TraceRecord_Display(trace)->daChannel = link;
  }
  return PgfResult::Done;
}
