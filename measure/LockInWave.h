// What a stimulus channel says about its lock-in wave: the sine and square
// parameters with their value sources, the cycle the computation uses, the
// lock-in channel predicates, the link check of a lock-in channel and the
// check of the wave against the sample interval and the segment timing.
#pragma once

#include "base/BaseTypes.h"
#include "stimulus/Stim.h"

#include <cstdint>
#include <vector>

// How the checks talk to the user: a one-button alert, a question
// answered 1 "Adjust it" or anything else "Cancel", and a yes/no question.
// nullptr members restore the defaults (the alert windows).
struct LockInAlerts {
  void (*alert)(StrRef text) = nullptr;
  int32_t (*ask)(StrRef text) = nullptr;
  bool (*yesNo)(StrRef text, bool yesIsDefault) = nullptr;
};
void InstallAlerts_LockInWave(LockInAlerts alerts);
// Through the installed alerts: the lock-in's other checks use them too.
void Alert_LockInWave(StrRef text);
bool YesNo_LockInWave(StrRef text, bool yesIsDefault);

inline constexpr int32_t kAdjust_LockInWave = 1;

bool IsLockInChannel_LockIn(const StimChannelRecord& channel);
bool IsLockInStimulus_LockIn(const StimChannelRecord& channel);
bool UseSineParameters_LockIn(const StimChannelRecord& channel);
bool UseDurationFactor_LockIn(const StimChannelRecord& channel);
double GetSineAmplitude_LockIn(StimChannelRecord& channel);
double GetSquarePosAmplitude_LockIn(StimChannelRecord& channel);
double GetSquareNegAmplitude_LockIn(StimChannelRecord& channel);
double GetLockInTheoAmplitude_LockIn(StimChannelRecord& channel);
double GetDurationFactor_LockIn(const StimChannelRecord& channel);
double GetSineCycleDuration_LockIn(const StimChannelRecord& channel, double duration);
double GetSquareCycleDuration_LockIn(const StimChannelRecord& channel, double duration);
double GetLockInCycle_LockIn(const StimChannelRecord& channel);

// The link check of a virtual lock-in channel: ad is the channel it links
// to, da the channel ad links to (either nullptr when missing). The
// amplifier-specific part applies with extended fields outside Manual
// calibration; candidates are the sequence's channels for the fix.
struct LockInLinkCheck {
  bool extended = false;
  bool manual = false;
  bool automaticParent = true;  // "LockIn_ParentTrace" is 0
  bool fix = false;
  bool quiet = false;  // no alerts
  // Which inputs are the amplifier's monitors; nullptr reads the channel's
  // own monitor flags.
  bool (*isCurrentMonitor)(const StimChannelRecord& channel) = nullptr;
  bool (*isVoltageMonitor)(const StimChannelRecord& channel) = nullptr;
};
bool ValidLockInChannel_LockIn(StimChannelRecord& lockIn, StimChannelRecord* ad, StimChannelRecord* da,
                               const std::vector<StimChannelRecord*>& candidates, const LockInLinkCheck& check);

// The wave of a DA source against the sample interval and the segments of
// its timing channel; silent adjusts every mismatch without asking.
bool PgfCheck_LockIn(StimChannelRecord& channel, double sampleInterval, const std::vector<StimSegmentRecord*>& timing,
                     bool silent);
