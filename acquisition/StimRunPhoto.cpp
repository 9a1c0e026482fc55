/*
 * Forwards a series' photometry steps to hooks installed from outside: adjusting the stimulus,
 * filling a trace's fields, and computing whole traces or chunks of them. Until a hook is
 * installed its default changes nothing, fills nothing and computes nothing. A null pointer given
 * to InstallPhotoHooks_StimRun falls back to its default, so the forwarding functions call their
 * slot without a check.
 */
#include "acquisition/StimRun.h"

namespace {

bool NothingToAdjust(TreeNode, StrVar) { return true; }
void NoFields(TreeNode, TreeNode, TreeNode, TreeNode, TreeNode) {}
// The compute defaults return false and leave count as it was, so the caller sees that no
// photometry trace was made.
bool NoPhotoTrace(TreeNode, TreeNode, TreeNode, TreeNode, int32_t&) { return false; }
bool NoPhotoChunk(TreeNode, TreeNode, std::span<PhotoChunk_StimRun>, size_t, int32_t&) { return false; }

PhotoHooks_StimRun seriesPhoto{NothingToAdjust, NoFields, NoPhotoTrace, NoPhotoChunk};

}  // namespace

void InstallPhotoHooks_StimRun(const PhotoHooks_StimRun& hooks) {
  seriesPhoto.adjustStimulus = hooks.adjustStimulus != nullptr ? hooks.adjustStimulus : NothingToAdjust;
  seriesPhoto.fillTrace = hooks.fillTrace != nullptr ? hooks.fillTrace : NoFields;
  seriesPhoto.computeTrace = hooks.computeTrace != nullptr ? hooks.computeTrace : NoPhotoTrace;
  seriesPhoto.computeChunk = hooks.computeChunk != nullptr ? hooks.computeChunk : NoPhotoChunk;
}

bool AdjustPhotometry_StimRun(TreeNode sequence, StrVar message) { return seriesPhoto.adjustStimulus(sequence, message); }

void FillPhotoTrace_StimRun(TreeNode series, TreeNode sweep, TreeNode trace, TreeNode sequence, TreeNode channel) {
  seriesPhoto.fillTrace(series, sweep, trace, sequence, channel);
}

bool ComputePhotoTrace_StimRun(TreeNode sequence, TreeNode series, TreeNode sweep, TreeNode trace, int32_t& count) {
  return seriesPhoto.computeTrace(sequence, series, sweep, trace, count);
}

bool ComputePhotoChunk_StimRun(TreeNode sequence, TreeNode series, std::span<PhotoChunk_StimRun> traces, size_t self,
                               int32_t& count) {
  return seriesPhoto.computeChunk(sequence, series, traces, self, count);
}
