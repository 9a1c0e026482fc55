// The series' photometry step: the sequence adapted to the light source or
// camera before the series is made, answered above this folder.
#include "acquisition/StimRun.h"

namespace {

bool NothingToAdjust(TreeNode, StrVar) { return true; }

PhotoHooks_StimRun seriesPhoto{NothingToAdjust};

}  // namespace

void InstallPhotoHooks_StimRun(const PhotoHooks_StimRun& hooks) {
  seriesPhoto.adjustStimulus = hooks.adjustStimulus != nullptr ? hooks.adjustStimulus : NothingToAdjust;
}

bool AdjustPhotometry_StimRun(TreeNode sequence, StrVar message) { return seriesPhoto.adjustStimulus(sequence, message); }
