/*
 * Reads the lock-in wave out of a stimulus channel and checks it. The amplitude getters resolve
 * each value through its source with VoltageParameter_StimDecode, so they take the channel by
 * non-const reference, and the sine parameters stand in for the square ones when both modes name
 * the lock-in wave. ValidLockInChannel_LockIn checks, and with fix repairs, the link from a
 * virtual lock-in channel to its recorded and stimulus channels. PgfCheck_LockIn fits the cycle
 * and the segment durations to each other. Every message goes through the shared Alerts_ table
 * that InstallAlerts_LockInWave fills.
 */
#include "measure/LockInWave.h"

#include "measure/LockInKinds.h"
#include "shell/Alert.h"
#include "stimulus/StimDecode.h"

#include <cmath>
#include <string>

namespace {

void DefaultAlert(StrRef text) { OK_Alert(text); }
int32_t DefaultAsk(StrRef text) {
  Beep_Alert();
  // PgfCheck_LockIn compares the answer with kAdjust_LockInWave; any other answer counts as
  // Cancel.
  return Choice_Alert(text, "Adjust it", "Cancel", "", 2);
}

bool DefaultYesNo(StrRef text, bool yesIsDefault) { return YesNo_Alert(text, yesIsDefault); }

// It starts on the defaults, so the checks can alert without anything being installed first.
LockInAlerts Alerts_{DefaultAlert, DefaultAsk, DefaultYesNo};

// Mode values for sineMode and squareMode: 2 makes that wave the lock-in wave, and 1 makes the
// cycle getters return the duration passed in instead of the stored cycle.
constexpr uint8_t kLockInWave = 2;
constexpr uint8_t kSeparateFrequency = 1;

double Resolve(double& field, uint8_t source) { return VoltageParameter_StimDecode(field, source, 0); }

bool IsVoltageMonitor(const StimChannelRecord& c) { return c.vmonFlag; }
bool IsCurrentMonitor(const StimChannelRecord& c) { return c.imonFlag; }

}  // namespace

void InstallAlerts_LockInWave(LockInAlerts alerts) {
  // Each member is replaced on its own, so a caller can override only the question and keep the
  // default alert.
  Alerts_.alert = alerts.alert ? alerts.alert : DefaultAlert;
  Alerts_.ask = alerts.ask ? alerts.ask : DefaultAsk;
  Alerts_.yesNo = alerts.yesNo ? alerts.yesNo : DefaultYesNo;
}

void Alert_LockInWave(StrRef text) { Alerts_.alert(text); }
bool YesNo_LockInWave(StrRef text, bool yesIsDefault) { return Alerts_.yesNo(text, yesIsDefault); }

bool IsLockInChannel_LockIn(const StimChannelRecord& channel) {
  return channel.adcInputKind == static_cast<uint8_t>(AdcInputKind::Computed) &&
         IsLockInKind_LockInKinds(channel.adcChannel);
}

bool IsLockInStimulus_LockIn(const StimChannelRecord& channel) { return (channel.stimFlags & LockIn_StimFlags) != 0; }

// Both modes must name the lock-in wave; the square getters then take the sine's amplitude and
// cycle.
bool UseSineParameters_LockIn(const StimChannelRecord& channel) {
  return channel.sineMode == kLockInWave && channel.squareMode == kLockInWave;
}

bool UseDurationFactor_LockIn(const StimChannelRecord& channel) {
  // A factor below 0.001 counts as none. GetDurationFactor_LockIn then gives 0.5, and the negative
  // amplitude mirrors the positive field.
  return channel.squareMode != kLockInWave && channel.squareDurationFactor >= 0.001;
}

double GetSineAmplitude_LockIn(StimChannelRecord& channel) {
  return Resolve(channel.sineAmplitude, channel.sineAmplitudeSource);
}

double GetSquarePosAmplitude_LockIn(StimChannelRecord& channel) {
  if (UseSineParameters_LockIn(channel)) return GetSineAmplitude_LockIn(channel);
  return Resolve(channel.squarePosAmplitude, channel.squarePosSource);
}

double GetSquareNegAmplitude_LockIn(StimChannelRecord& channel) {
  // Sine parameters give a symmetric ±sine amplitude. With a duration factor the negative
  // amplitude has its own field. Otherwise it is the positive field negated, but resolved through
  // the negative source.
  if (UseSineParameters_LockIn(channel)) return -GetSineAmplitude_LockIn(channel);
  if (UseDurationFactor_LockIn(channel)) return Resolve(channel.squareNegAmplitude, channel.squareNegSource);
  return -Resolve(channel.squarePosAmplitude, channel.squareNegSource);
}

double GetLockInTheoAmplitude_LockIn(StimChannelRecord& channel) {
  return channel.sineMode == kLockInWave ? GetSineAmplitude_LockIn(channel) : GetSquarePosAmplitude_LockIn(channel);
}

double GetDurationFactor_LockIn(const StimChannelRecord& channel) {
  return UseDurationFactor_LockIn(channel) ? channel.squareDurationFactor : 0.5;
}

double GetSineCycleDuration_LockIn(const StimChannelRecord& channel, double duration) {
  return channel.sineMode == kSeparateFrequency ? duration : channel.sineCycle;
}

double GetSquareCycleDuration_LockIn(const StimChannelRecord& channel, double duration) {
  if (UseSineParameters_LockIn(channel)) return channel.sineCycle;
  return channel.squareMode == kSeparateFrequency ? duration : channel.squareCycle;
}

double GetLockInCycle_LockIn(const StimChannelRecord& channel) {
  // The cycle PgfCheck_LockIn and the calibration input use: sineCycle when the sine is the
  // lock-in wave, else squareCycle.
  return channel.sineMode == kLockInWave ? channel.sineCycle : channel.squareCycle;
}

bool ValidLockInChannel_LockIn(StimChannelRecord& lockIn, StimChannelRecord* ad, StimChannelRecord* da,
                               const std::vector<StimChannelRecord*>& candidates, const LockInLinkCheck& check) {
  auto alert = [&](StrRef text) {
    if (!check.quiet) Alerts_.alert(text);
  };
  auto isCurrent = check.isCurrentMonitor ? check.isCurrentMonitor : IsCurrentMonitor;
  auto isVoltage = check.isVoltageMonitor ? check.isVoltageMonitor : IsVoltageMonitor;
  if (ad == nullptr) {
    // Without a recorded channel there is nothing to analyse.
    alert("The LINK channel of a LockIn trace names no channel!");
    return false;
  }
  // The monitor-kind rule holds only with extended fields, outside manual calibration, and when
  // the parent is chosen automatically. In current clamp (amplMode 2) the link must be a voltage
  // monitor, otherwise a current monitor.
  if (check.extended && !check.manual && check.automaticParent) {
    const bool currentClamp = lockIn.amplMode == 2;
    auto rightKind = [&](const StimChannelRecord& c) { return currentClamp ? isVoltage(c) : isCurrent(c); };
    if (!rightKind(*ad)) {
      const char* text = currentClamp ? "The LINK channel of LockIn trace must point to a voltage channel!"
                                      : "The LINK channel of a LockIn trace must point to a current channel!";
      if (!check.fix) {
        alert(StrRef::FromC(text));
        return false;
      }
      // found is 1-based, so 0 means none. For example, candidates {voltage, current} in voltage
      // clamp give found 2, which is stored in linkedChannel, and ad becomes candidates[1].
      int32_t found = 0;
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i] != nullptr && rightKind(*candidates[i])) {
          found = static_cast<int32_t>(i) + 1;
          break;
        }
      }
      if (found == 0) {
        alert(StrRef::FromC(text));
        return false;
      }
      lockIn.linkedChannel = found;
      ad = candidates[static_cast<size_t>(found - 1)];
      da = nullptr;
    }
  }
  if (da == nullptr || !IsLockInStimulus_LockIn(*da)) {
    alert("\"use for LockIn\" is not set in LINK channel of the ADC channel!");
    return false;
  }
  // A second input trace (lockInCount3 > 0) needs manual calibration and at least one skipped
  // cycle. With fix, each rule is repaired after its alert instead of refusing.
  if (da->lockInCount3 > 0) {
    if (check.manual) {
      if (da->lockInCount1 < 1) {
        alert("\"LockIn_Skip\" must be > 0 when using second input trace.");
        if (!check.fix) return false;
        da->lockInCount1 = 1;
      }
    } else {
      alert("\"Stimulus trace\" allowed only with manual calibration.");
      if (!check.fix) return false;
      da->lockInCount3 = 0;
    }
  }
  return true;
}

bool PgfCheck_LockIn(StimChannelRecord& channel, double sampleInterval, const std::vector<StimSegmentRecord*>& timing,
                     bool silent) {
  if (!IsLockInStimulus_LockIn(channel)) return true;
  // 0 not asked yet, 1 adjust everything, 2 adjust nothing more.
  int32_t answer = silent ? 1 : 0;
  bool result = true;
  // The first mismatch asks; its answer holds for every later one. A Cancel marks the result
  // false, but the loop goes on checking the remaining segments.
  auto mismatch = [&](const std::string& text) {
    if (answer == 0) answer = Alerts_.ask(StrRef(text)) == kAdjust_LockInWave ? 1 : 2;
    if (answer == 2) result = false;
    return answer == 1;
  };
  const double cycle = GetLockInCycle_LockIn(channel);
  // Points per cycle are rounded: a 1 ms cycle at a 10 µs interval gives 100. A non-positive
  // interval gives 0, and a NaN also fails the !(>= 1) test.
  const double points = sampleInterval > 0.0 ? std::round(cycle / sampleInterval) : 0.0;
  if (!(points >= 1.0)) {
    if (!silent) Alerts_.alert(StrRef("LockIn: zero points per cycle!"));
    return false;
  }
  // At least one cycle per average, so the count never makes the group length zero.
  if (channel.lockInCount2 < 1) channel.lockInCount2 = 1;
  if (points > 100000.0) {
    // Silent or not, the reference tables cannot hold more.
    if (mismatch("Too many sine points per cycle for Lock In! Max = 100000 points. Do you want to adjust it?")) {
      // Makes the cycle exactly 100000 sample intervals; squareLockIn decides which cycle field
      // changes.
      const double adjusted = 100000.0 * sampleInterval;
      if (channel.squareLockIn) {
        channel.squareCycle = adjusted;
      } else {
        channel.sineCycle = adjusted;
      }
    } else {
      return false;
    }
  }
  // Taken after any cycle adjustment. For example, a 1 ms cycle with lockInCount2 4 gives a 4 ms
  // group.
  const double group = GetLockInCycle_LockIn(channel) * channel.lockInCount2;
  for (StimSegmentRecord* segment : timing) {
    if (segment == nullptr || segment->segClass == static_cast<uint8_t>(SegmentClass::Continuous)) continue;
    if (group <= 0.0) {
      Beep_Alert();
      Alerts_.alert(StrRef("Duration must be > 0s for a Sine-Cycle."));
      return false;
    }
    // Duration in groups: 10 ms over a 4 ms group is 2.5, which is off by 0.5. If adjusted,
    // std::round gives 3 groups, so 12 ms; the result is never less than one group.
    const double d = segment->duration / group;
    if (std::fabs(d - std::round(d)) >= 2e-5) {
      std::string text = "Segment Duration is not an integer multiple of the sine cycle";
      if (channel.lockInCount2 > 1) text += " * average";
      text += ". Do you want to adjust it?";
      if (mismatch(text)) segment->duration = std::max(std::round(d), 1.0) * group;
    }
    const double inc = segment->durationIncrement / group;
    if (std::fabs(inc - std::round(inc)) >= 1e-5 &&
        mismatch("Delta t-Increment is not an integer multiple of the sine cycle. Do you want to adjusted it?")) {
      segment->durationIncrement = std::max(std::round(inc), 1.0) * group;
    }
    // The factor itself must be a whole number; it is not divided by the group.
    const double factor = segment->durationFactor;
    if (std::fabs(factor - std::round(factor)) >= 1e-5 &&
        mismatch("Delta t-Factor is not an integer multiple of the sine cycle. Do you want to adjusted it?")) {
      segment->durationFactor = std::max(std::round(factor), 1.0);
    }
  }
  return result;
}
