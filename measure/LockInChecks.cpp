/*
 * Checks a lock-in channel against the channels it links to, gives it the fixed store settings a
 * lock-in channel takes, and checks the lock-in wave's segments. The lock-in channel links to an
 * AD channel, and that one to the DA channel playing the wave. Both links are looked up by child
 * number and may be missing. The monitor tests reach ValidLockInChannel_LockIn as function
 * pointers wrapping the amplifier module's checks.
 */
#include "measure/LockInChecks.h"

#include "amplifier/Ymp5n.h"
#include "measure/LockInKinds.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Copies only the fields the amplifier monitor tests read.
AmplChannelView View(const StimChannelRecord& c) {
  AmplChannelView v;
  v.outputKind = c.stimOutputKind;
  v.dacChannel = c.dacChannel;
  v.amplMode = c.amplMode;
  v.adcInputKind = c.adcInputKind;
  v.adcChannel = c.adcChannel;
  return v;
}

bool CurrentMonitor(const StimChannelRecord& c) {
  AmplChannelView v = View(c);
  return IsImonAdc_Ymp5n(v);
}

bool VoltageMonitor(const StimChannelRecord& c) {
  AmplChannelView v = View(c);
  return IsVmonAdc_Ymp5n(v);
}

}  // namespace

int32_t CompressionFactor_LockIn(TreeNode stimulation, TreeNode channel) {
  StimChannelRecord& c = *AsChannel_Stim(channel);
  // The Avg kind, a channel without a DA source and one without a positive interval all keep
  // factor 1.
  if (c.adcChannel == static_cast<int16_t>(LockInTraceKind::Avg)) return 1;
  TreeNode da = GetChannelDASource_StimDecode(channel, stimulation);
  const double interval = AsStimulation_Stim(stimulation)->sampleInterval;
  if (da == nullptr || !(interval > 0.0)) return 1;
  StimChannelRecord& d = *AsChannel_Stim(da);
  // A count below 1 is written back into the DA record as 1.
  if (d.lockInCount2 < 1) d.lockInCount2 = 1;
  // The factor is points per cycle times the cycle count. Example: a 1 ms cycle at 10 µs with
  // count 2 gives 200.
  const double points = std::round(GetLockInCycle_LockIn(d) / interval) * d.lockInCount2;
  if (!(points >= 1.0)) return 1;
  // The clamp keeps the cast within int32_t, and the test above catches NaN.
  return static_cast<int32_t>(std::min(points, 2.0e9));
}

bool CheckLockInChannel_LockIn(TreeNode stimulation, TreeNode channel, bool showAlerts, bool autoCorrect) {
  StimChannelRecord& c = *AsChannel_Stim(channel);
  if (!IsLockInChannel_LockIn(c)) return true;
  const int32_t count = Count_Stim(stimulation);
  std::vector<StimChannelRecord*> candidates;
  for (int32_t n = 1; n <= count; ++n) candidates.push_back(AsChannel_Stim(Child_Stim(stimulation, n)));
  // Links naming no child leave ad or da as nullptr for ValidLockInChannel_LockIn to judge.
  TreeNode adNode = Child_Stim(stimulation, c.linkedChannel);
  StimChannelRecord* ad = adNode != nullptr ? AsChannel_Stim(adNode) : nullptr;
  StimChannelRecord* da = nullptr;
  if (ad != nullptr) {
    TreeNode daNode = Child_Stim(stimulation, ad->linkedChannel);
    da = daNode != nullptr ? AsChannel_Stim(daNode) : nullptr;
  }
  LockInLinkCheck check;
  check.extended = ExtendedFields_LockInCalc;
  check.manual = Settings_LockInCalc.calibration == static_cast<uint8_t>(LockInCalibrationMode::Manual);
  check.automaticParent = Settings_LockInCalc.parentTrace == 0;
  check.fix = autoCorrect;
  check.quiet = !showAlerts;
  check.isCurrentMonitor = CurrentMonitor;
  check.isVoltageMonitor = VoltageMonitor;
  if (!ValidLockInChannel_LockIn(c, ad, da, candidates, check)) return false;
  // The defaults a lock-in channel takes: its values stand one per group,
  // in the unit of its kind.
  c.leakStoreMode = 0;
  c.compressionFlags = Real4_CompressionFlags;
  c.compressionSkip = 0;
  c.compressionOffset = 0;
  c.compression = CompressionFactor_LockIn(stimulation, channel);
  const std::string_view unit = Unit_LockInKinds(c.adcChannel, c.amplMode == 2);
  // The field is cleared first so a shorter unit leaves no old bytes. A unit filling the whole
  // field gets no terminating zero.
  std::memset(c.adcUnit, 0, sizeof c.adcUnit);
  std::memcpy(c.adcUnit, unit.data(), std::min(unit.size(), sizeof c.adcUnit));
  TrimBuildInstruction_LockIn(c.buildInstruction);
  return true;
}

// Keeps the instruction from its first semicolon on, semicolon included: "abc;x" becomes ";x".
// Without a semicolon, or with one at the start, nothing changes. The bytes freed at the end are
// zeroed.
void TrimBuildInstruction_LockIn(char (&instruction)[128]) {
  const size_t length = strnlen(instruction, sizeof instruction);
  const char* semicolon = static_cast<const char*>(std::memchr(instruction, ';', length));
  if (semicolon == nullptr || semicolon == instruction) return;
  const size_t kept = length - static_cast<size_t>(semicolon - instruction);
  std::memmove(instruction, semicolon, kept);
  std::memset(instruction + kept, 0, sizeof instruction - kept);
}

bool CheckLockInWave_LockIn(TreeNode stimulation, TreeNode channel, bool showAlerts) {
  StimChannelRecord& c = *AsChannel_Stim(channel);
  TreeNode timing = GetChannelTimeSource_StimDecode(channel);
  std::vector<StimSegmentRecord*> segments;
  for (int32_t k = 1; k <= Count_Stim(timing); ++k) segments.push_back(AsSegment_Stim(Child_Stim(timing, k)));
  // Every segment of the channel's time source is passed in order, and showAlerts is inverted into
  // the quiet flag.
  return PgfCheck_LockIn(c, AsStimulation_Stim(stimulation)->sampleInterval, segments, !showAlerts);
}
