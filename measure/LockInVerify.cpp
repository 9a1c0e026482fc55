/*
 * Checks a series before its first sweep: it refuses the calculated calibration when the stimulus
 * runs in current clamp, sets a computed lock-in channel's compression, copies the settings'
 * V-reversal and cycles to skip into the stimulus, and leaves the amplifier checks to
 * CheckSeries_LockInY5.
 */
#include "measure/LockInVerify.h"

#include "measure/LockInChecks.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "measure/LockInY5Check.h"
#include "shell/Alert.h"

namespace {

constexpr uint8_t kCurrentClamp = 2;

}  // namespace

void UpdateVrevAndSkip_LockInCalc(StimChannelRecord& da) {
  const LockInSettings& s = Settings_LockInCalc;
  if (s.setVrev) da.chirpParam1 = s.vrev;
  if (s.setSkip) da.lockInCount1 = s.skip;
}

bool Verify_LockIn(TreeNode sequence, TreeNode da, TreeNode channel) {
  if (sequence == nullptr || da == nullptr || channel == nullptr) return false;
  StimChannelRecord& source = *AsChannel_Stim(da);
  StimChannelRecord& c = *AsChannel_Stim(channel);
  // The clamp mode is read from the stimulus channel, not the recorded one, and the refusal comes
  // before any channel is changed.
  if (source.amplMode == kCurrentClamp &&
      Settings_LockInCalc.calibration == static_cast<uint8_t>(LockInCalibrationMode::Calculated)) {
    Beep_Alert();
    Alert_LockInWave(StrRef("LockIn: \"Calculated Calibration\" not allowed in current clamp mode."));
    return false;
  }
  // Only a computed lock-in channel gets a compression; a recorded channel keeps its own.
  if (IsLockInChannel_LockIn(c)) c.compression = CompressionFactor_LockIn(sequence, channel);
  UpdateVrevAndSkip_LockInCalc(source);
  return CheckSeries_LockInY5(*AsStimulation_Stim(sequence), source, c);
}
