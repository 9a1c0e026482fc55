// The series' lock-in step: the check of its recorded channels before the
// first sweep and the end-of-series step, answered above this folder.
#include "acquisition/StimRun.h"
#include "base/TermIO.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"

#include <string_view>

namespace {

// The default hooks pass every channel, store nothing and ignore the series' end. They stay in
// place until InstallLockInHooks_StimRun replaces them.
bool SeriesVerifiesAll(TreeNode, TreeNode, TreeNode) { return true; }
void SeriesStoresNoBlock(TreeNode) {}
void SeriesEndsAlone(RunStatus) {}

LockInHooks_StimRun seriesLockIn{SeriesVerifiesAll, SeriesStoresNoBlock, SeriesEndsAlone};

// A channel plays the lock-in wave when its stimulus flags carry the LockIn bit. A null channel
// never does.
bool PlaysLockInWave(TreeNode channel) {
  return channel != nullptr && (AsChannel_Stim(channel)->stimFlags & LockIn_StimFlags) != 0;
}

}  // namespace

void InstallLockInHooks_StimRun(const LockInHooks_StimRun& hooks) {
  // A null hook brings back its default, so every slot always holds a function that can be called.
  seriesLockIn.verify = hooks.verify != nullptr ? hooks.verify : SeriesVerifiesAll;
  seriesLockIn.storeValues = hooks.storeValues != nullptr ? hooks.storeValues : SeriesStoresNoBlock;
  seriesLockIn.seriesEnded = hooks.seriesEnded != nullptr ? hooks.seriesEnded : SeriesEndsAlone;
}

bool VerifyLockIn_StimRun(TreeNode sequence, TreeNode series) {
  const int32_t count = Count_Stim(sequence);
  bool any = false;
  // This first pass only finds out whether any channel plays the wave. Without one the series
  // passes unchecked and storeValues is not called.
  for (int32_t n = 1; n <= count && !any; ++n) any = PlaysLockInWave(Child_Stim(sequence, n));
  if (!any) return true;
  for (int32_t n = 1; n <= count; ++n) {
    TreeNode channel = Child_Stim(sequence, n);
    const uint8_t input = AsChannel_Stim(channel)->adcInputKind;
    if (input == static_cast<uint8_t>(AdcInputKind::None) || input == static_cast<uint8_t>(AdcInputKind::Computed))
      continue;
    TreeNode da = GetChannelDASource_StimDecode(channel, sequence);
    // Only recorded inputs whose DA source plays the wave are verified. The first refusal alerts
    // and fails the series' set-up.
    if (!PlaysLockInWave(da) || seriesLockIn.verify(sequence, da, channel)) continue;
    constexpr std::string_view kText = "SetupSeries - illegal LockIn parameters.";
    WriteAlertLine_TermIO(kText);
    OK_Alert(kText);
    return false;
  }
  seriesLockIn.storeValues(series);
  return true;
}

void LockInSeriesEnded_StimRun(RunStatus status) { seriesLockIn.seriesEnded(status); }
