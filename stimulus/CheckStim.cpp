/*
 * Checks a stimulus sequence (channels, each with segments) and repairs what it may before the
 * sequence is used. Check_CheckStim tests the channel and DAC counts, the sample interval, the
 * sweeps and the data start, then runs CheckChannel on each channel. That pass adds up stimulus
 * bytes and fills one shared Indicators record (DAs in use, leak, digital-bit leak state).
 * Afterwards it normalises digital channels, counts traces, copies channel 1's segment timing to
 * channels without own timing, deletes trailing unused channels and computes the fixed-template
 * flags. Every problem text lands in ErrorMessage_CheckStim, and it is shown only when showAlerts
 * is set; autoCorrect lets some rules change the record instead of failing. The hook tables start
 * with permissive defaults; the second part snaps segment durations to the sample interval.
 */
#include "stimulus/CheckStim.h"

#include "base/Decode.h"
#include "base/Strings.h"
#include "interface/Digitizer.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

// Holds the text of the latest report or offer, alerts or not, so a caller checking silently can
// still read why the check failed.
char ErrorMessage_CheckStim[256] = {};

namespace {

// Default gap-free hook: accepts every sequence.
bool NoGapFreeRules(TreeNode, StrVar) { return true; }
// Without an amplifier module the stimulus may use the whole DA range.
double DaRangeVolts(int32_t, bool) { return State_StimBase.daRange; }
// Default: no DA counts as a stimulation DAC, so CheckChannel gives analog channels DA scaling
// rather than stim scale.
bool NoStimDac(int32_t) { return false; }
bool NoLockInChannel(TreeNode, TreeNode, bool, bool) { return true; }
bool NoLockInWave(TreeNode, TreeNode, bool) { return true; }
// Default chirp hook: accepts and reports a linear chirp.
bool NoChirpRules(TreeNode, TreeNode, bool, StrVar, bool& quadratic) {
  quadratic = false;
  return true;
}

// Active hooks, in the field order of Hooks_CheckStim; InstallHooks_CheckStim replaces them.
Hooks_CheckStim hooks = {NoGapFreeRules, DaRangeVolts, NoStimDac, NoLockInChannel, NoLockInWave, NoChirpRules};

bool NoPhotoChannel(TreeNode, TreeNode, bool, StrVar) { return true; }
bool NoWavelengthOutput(TreeNode, TreeNode, StrVar) { return true; }

PhotoHooks_CheckStim photoHooks = {NoPhotoChannel, NoWavelengthOutput};

StimulationRecord* Seq(TreeNode n) { return AsStimulation_Stim(n); }
StimChannelRecord* Chan(TreeNode n) { return AsChannel_Stim(n); }
StimSegmentRecord* Seg(TreeNode n) { return AsSegment_Stim(n); }

// Line breaks and tabs go only into alert texts; a silent check keeps a single-line message.
std::string Lf(bool showAlerts) { return showAlerts ? std::string(LF_Alert) : std::string(); }
std::string Tab(bool showAlerts) { return showAlerts ? std::string(TAB_Alert) : std::string(); }

std::string Engineering(double value, int32_t width) {
  char text[64] = {};
  Engineering_Decode(value, text, width);
  return text;
}

// e.g. sequence "IV", channel 2 gives `Error in sequence "IV", channel-2: `; channel 0 leaves out
// the channel part.
std::string Title(TreeNode seq, int32_t channel, bool showAlerts) {
  std::string t = "Error in sequence \"" + std::string(Seq(seq)->entryName) + "\"";
  if (channel > 0) t += ", channel-" + std::to_string(channel);
  return t + ": " + Lf(showAlerts);
}

void Keep(const std::string& text) { Assign_Strings(ErrorMessage_CheckStim, StrRef(text)); }

// Reports a problem: kept in the module string, shown with alerts.
void Report(TreeNode seq, int32_t channel, const std::string& message, bool showAlerts) {
  // The message is kept before the early return, so the module string is set with or without
  // alerts.
  Keep(Title(seq, channel, showAlerts) + message);
  if (!showAlerts) return;
  Beep_Alert();
  Choice_Alert(ErrorMessage_CheckStim, "", "", "OK", 3);
}

// Reports and yields false, so callers can return its result directly.
bool Fail(TreeNode seq, int32_t channel, const std::string& message, bool showAlerts) {
  Report(seq, channel, message, showAlerts);
  return false;
}

// Offers a correction; the button chosen, or 0 without alerts.
int32_t Offer(const std::string& text, StrRef b1, StrRef b2, StrRef b3, int32_t framed, bool showAlerts) {
  Keep(text);
  if (!showAlerts) return 0;
  Beep_Alert();
  // Callers compare the button number with the position of their action button; a silent check
  // gets 0 and so takes the refusing path.
  return Choice_Alert(ErrorMessage_CheckStim, b1, b2, b3, framed);
}

// Called only once |value| > a, so value > a means too high and anything else means below -a. In
// current clamp the limit is scaled by 1e-9 and printed in A, e.g. a = 2 prints as 2 nA.
std::string AmplitudeMessage(const std::string& prefix, double value, double a, bool digital, bool currentClamp,
                             bool showAlerts) {
  if (digital) return prefix + "Amplitude too large, maximum is 65535";
  std::string t = prefix + (currentClamp ? "Current" : "Voltage");
  t += value > a ? " too large, maximum is:" + Lf(showAlerts) + "+ " : " too low, minimum is:" + Lf(showAlerts) + "- ";
  return t + (currentClamp ? Engineering(a * 1e-9, 7) + "A" : Engineering(a, 7) + "V");
}

// The range is symmetric and its bound is allowed: |value| == a passes.
bool Beyond(double value, double a) { return std::fabs(value) > a; }

// Smallest and largest duration of one segment over all sweeps; with no sweeps both stay 0.
void GetSegTimeRange(TreeNode seq, TreeNode channel, TreeNode segment, double& shortest, double& longest) {
  shortest = longest = 0.0;
  const int32_t sweeps = Seq(seq)->numberSweeps;
  if (sweeps <= 0) return;
  shortest = longest = SegmentDuration_StimDecode(1, seq, channel, segment);
  for (int32_t n = 2; n <= sweeps; ++n) {
    const double d = SegmentDuration_StimDecode(n, seq, channel, segment);
    shortest = std::min(shortest, d);
    longest = std::max(longest, d);
  }
}

// Truncated units: 250000 gives "250 k", 300000000 gives "300 M".
std::string LimitText(int64_t m) {
  if (m >= 100000000) return std::to_string(m / 1000000) + " M";
  if (m >= 100000) return std::to_string(m / 1000) + " k";
  return std::to_string(m) + " ";
}

// Rounded up by adding 0.9999 before rounding, so e.g. r = 250001 with limit 250000 gives "251 k".
// The thousands unit follows the limit, so request and maximum read alike.
std::string RequestText(double r, int64_t m) {
  if (r >= 1e8) return std::to_string(Round_StimDecode(r / 1e6 + 0.9999)) + " M";
  if (m >= 100000) return std::to_string(Round_StimDecode(r / 1000.0 + 0.9999)) + " k";
  return std::to_string(Round_StimDecode(r)) + " ";
}

std::string LimitMessage(const std::string& text, int64_t limit, double request) {
  return text + LF_Alert + "max:" + TAB_Alert + LimitText(limit) + "samples" + LF_Alert + "      requesting:" +
         TAB_Alert + RequestText(request, limit) + "samples";
}

std::string HoursMinutesSeconds(double seconds) {
  // Non-positive or NaN seconds give 0, and the cap keeps the integer conversion defined; e.g.
  // 3725 s gives "01:02:05".
  const int64_t total = seconds > 0.0 ? static_cast<int64_t>(std::min(seconds, 9.0e15)) : 0;
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  return text;
}

bool IsDigital(const StimChannelRecord& c) {
  return c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalWord) ||
         c.stimOutputKind == static_cast<uint8_t>(StimOutputKind::DigitalBit);
}

// State shared by all channels of one check: a continuous segment seen, an analog leak in use,
// which DAs are taken, and the leak state of the first digital-bit channel.
struct Indicators {
  bool continuous = false;
  bool leak = false;
  bool dacUsed[14] = {};
  bool bitLeakSet = false;
  bool bitLeakOn = false;
};

// The rules of one channel; FALSE ends the check.
bool CheckChannel(TreeNode seq, int32_t index, bool& reportAmplitude, bool showAlerts, bool autoCorrect,
                  Indicators& ind, int64_t& bytes) {
  StimulationRecord& s = *Seq(seq);
  TreeNode ch = Child_Stim(seq, index);
  StimChannelRecord& c = *Chan(ch);
  // Durations are read from this node's segments, while classes and storage come from the
  // channel's own segments.
  TreeNode ts = GetChannelTimeSource_StimDecode(ch);
  // May be null when linkedChannel names no channel; only input channels must have it.
  TreeNode link = Child_Stim(seq, c.linkedChannel);
  const bool show = showAlerts;

  // An empty channel fails before anything reads its segments.
  if (Count_Stim(ch) == 0) return Fail(seq, index, "A channel must have at least 1 segment.", show);
  char message[256] = {};
  // Also sets bytes, the size of this channel's stimulus, which the caller adds up.
  if (!CheckTimeRange_CheckStim(seq, ch, ts, bytes, message)) return Fail(seq, index, message, show);
  if (!photoHooks.photoChannel(seq, ch, autoCorrect, StrVar(message))) return Fail(seq, index, message, show);
  if (Child_Stim(ch, 1) == nullptr) return Fail(seq, index, "First segment not found.", show);

  // Input.
  if (c.adcInputKind != 0) {
    if (link == nullptr) return Fail(seq, index, "LINK channel does not exist.", show);
    // Input kinds 1 to 4 are allowed; kind 4 is checked by the lock-in hook.
    if (c.adcInputKind > 4) return Fail(seq, index, "Illegal ADC mode.", show);
    if (c.adcInputKind == 4 && !hooks.lockInChannel(seq, ch, show, autoCorrect))
      return Fail(seq, index, "The LockIn channel is not valid.", false);
    if (c.adcInputKind == 1) {
      if (c.adcChannel < 0 || c.adcChannel >= NumberAdcChannels_JVTBase) return Fail(seq, index, "Illegal ADC.", show);
      // With autoCorrect compression is forced to 1 instead of failing.
      if (c.compression > 1 && (Chan(link)->stimFlags & LockIn_StimFlags) != 0) {
        if (!autoCorrect) return Fail(seq, index, "Compression Factor must be = 1 for a LockIn AD-channel.", show);
        c.compression = 1;
      }
      if (c.compression > 1 && (Chan(link)->stimFlags & Spectroscopy_StimFlags) != 0) {
        if (!autoCorrect)
          return Fail(seq, index, "Compression Factor must be = 1 for an AD-channel linked to a Spectroscopy-DA.", show);
        c.compression = 1;
      }
    }
    if (c.compression <= 0) return Fail(seq, index, "Compression Factor must be >= 1.", show);
    if ((c.compressionFlags & Filter_CompressionFlags) != 0 && c.compression > 249)
      return Fail(seq, index, "Compression Factor must be <= 249 when using the digital filter.", show);
    if (c.leakStoreMode != 0) {
      if (s.numberLeaks <= 0) return Fail(seq, index, "Leak correction requires activation of Leak Pulses.", show);
      if (c.adcInputKind != 1) return Fail(seq, index, "Leak correction requires an analog ADC.", show);
      if (Chan(link)->stimOutputKind != 1)
        return Fail(seq, index, "Leak correction requires an analog DAC (see DAC of LINK channel).", show);
      // A zero segment below 1 is raised to 1, so 0 selects the first segment of the linked
      // channel.
      if (c.zeroSegment < 1) c.zeroSegment = 1;
      TreeNode zero = Child_Stim(link, c.zeroSegment);
      if (zero == nullptr) return Fail(seq, index, "Zero Offset Segment out of range.", show);
      if (!SegmentStored_StimDecode(zero))
        return Fail(seq, index, "Zero Offset Segment cannot be not-stored for a leak zuzev.", show);
    }
    // Both relevant segments are looked up in the linked channel, and the Y segment must be
    // stored.
    if (Child_Stim(link, c.relevantXSegment) == nullptr) return Fail(seq, index, "Relevant X-Segment out of range.", show);
    TreeNode y = Child_Stim(link, c.relevantYSegment);
    if (y == nullptr) return Fail(seq, index, "Relevant Y-Segment out of range.", show);
    if (!SegmentStored_StimDecode(y)) return Fail(seq, index, "Relevant Y-Segment cannot be in a non-stored Segment.", show);
  }

  // Output.
  double a = 65535.0;
  bool currentClamp = false;
  const bool digital = IsDigital(c);
  if (c.stimOutputKind != 0) {
    if (c.stimOutputKind == 1) {
      const int16_t dac = c.dacChannel;
      // The DA-use table (and the template slots) end at DA 13, however
      // many outputs the interface's units bring.
      constexpr int32_t kDaTable = static_cast<int32_t>(sizeof(Indicators::dacUsed));
      // DA 10 and 13 pass whatever the interface count, e.g. with 4 DAs the allowed numbers are 0
      // to 3, 10 and 13.
      const bool inRange =
          (dac >= 0 && dac < std::min(NumberDacChannels_JVTBase, kDaTable)) || dac == 10 || dac == 13;
      if (!inRange) return Fail(seq, index, "Illegal DAC.", show);
      // A DA may serve only one channel of the sequence.
      if (ind.dacUsed[dac]) return Fail(seq, index, "DAC is already used.", show);
      ind.dacUsed[dac] = true;
      if ((c.stimFlags & StimScale_StimFlags) != 0) {
        currentClamp = c.amplMode == 2;
        a = hooks.maxDacVolt(dac, currentClamp);
      } else if ((c.stimFlags & Wavelength_StimFlags) != 0) {
        // A wavelength output after channel 1 gets its own timing, so segment syncing leaves its
        // durations alone.
        if (index > 1) c.ownTiming = true;
        if (!photoHooks.wavelengthOutput(seq, ch, StrVar(message))) return Fail(seq, index, message, show);
      } else if ((c.stimFlags & CameraTrigger_StimFlags) == 0) {
        // e.g. a DA range of 10 V and a scale of 0.5 give a bound of 20; a zero scale keeps the DA
        // range, and DAs beyond the digitizer table use scale 1.
        const double scale = dac < kDaChannels_Digitizer ? std::fabs(IO_Digitizer.da[dac].scale) : 1.0;
        a = scale > 0.0 ? State_StimBase.daRange / scale : State_StimBase.daRange;
      }
      // A stimulation DAC gets stim scale in place of DA scaling; any other DAC gets DA scaling in
      // place of stim scale, unless it already has DA scaling.
      if (hooks.isStimDac(dac)) {
        if ((c.stimFlags & StimScale_StimFlags) == 0) {
          c.stimFlags &= static_cast<uint16_t>(~DacScaling_StimFlags);
          c.stimFlags |= StimScale_StimFlags;
        }
      } else if ((c.stimFlags & DacScaling_StimFlags) == 0) {
        c.stimFlags &= static_cast<uint16_t>(~StimScale_StimFlags);
        c.stimFlags |= DacScaling_StimFlags;
      }
      // A file template drops the flag matching its DAC type.
      if ((c.stimFlags & FileTemplate_StimFlags) != 0) {
        c.stimFlags &= static_cast<uint16_t>(hooks.isStimDac(dac) ? ~StimScale_StimFlags : ~DacScaling_StimFlags);
      }
    } else if (digital) {
      // Digital outputs have no holding level and no scaled leak, and take no scaling flags.
      c.holding = 0.0;
      c.leakSize = 1.0;
      c.leakAlternate = false;
      c.leakHolding = 0.0;
      c.stimFlags &= static_cast<uint16_t>(~(StimScale_StimFlags | DacScaling_StimFlags));
      if (c.stimOutputKind == 3) {
        if (c.dacChannel < 0 || c.dacChannel > 15) return Fail(seq, index, "Illegal digital port.", show);
        if ((c.stimFlags & FileTemplate_StimFlags) != 0)
          return Fail(seq, index, "File Template cannot be used with Digital-Bit channels.", show);
        // The first digital-bit channel sets the leak state; a later one that differs is set to it
        // and reported, but the check goes on.
        if (!ind.bitLeakSet) {
          ind.bitLeakSet = true;
          ind.bitLeakOn = c.leakOn;
        } else if (c.leakOn != ind.bitLeakOn) {
          c.leakOn = ind.bitLeakOn;
          Report(seq, 0, "Leak pulses must be the same for all Digital-Bit channels.", show);
        }
      }
    } else {
      return Fail(seq, index, "Illegal DAC mode.", show);
    }
    // Stim scale and DA scaling exclude each other and their other features; the tests run on the
    // flags left by the fixes above.
    if ((c.stimFlags & StimScale_StimFlags) != 0) {
      if ((c.stimFlags & Wavelength_StimFlags) != 0)
        return Fail(seq, index, "Stim scale cannot be used with photometry.", show);
      if ((c.stimFlags & DacScaling_StimFlags) != 0)
        return Fail(seq, index, "Stim scale cannot be used with lookup table or equation.", show);
    }
    if ((c.stimFlags & DacScaling_StimFlags) != 0) {
      if ((c.stimFlags & FileTemplate_StimFlags) != 0)
        return Fail(seq, index, "Lookup table cannot be used with file templates.", show);
      if ((c.stimFlags & Relative_StimFlags) != 0) return Fail(seq, index, "Lookup table cannot be relative.", show);
    }
    if (Beyond(c.holding, a))
      return Fail(seq, index, AmplitudeMessage("Holding ", c.holding, a, digital, currentClamp, show), show);
    if (c.leakOn) {
      if (s.numberLeaks <= 0) return Fail(seq, index, "Leak correction requires activation of Leak Pulses.", show);
      if ((c.stimFlags & FileTemplate_StimFlags) != 0)
        return Fail(seq, index, "Leak not allowed when loading template from file.", show);
      // With leakHoldMode 1 the leak holding is relative: holding -0.07 and leak holding -0.02
      // give -0.09.
      const double j = c.leakHoldMode == 1 ? c.holding + c.leakHolding : c.leakHolding;
      if (Beyond(j, a)) return Fail(seq, index, AmplitudeMessage("Leak-Holding ", j, a, digital, currentClamp, show), show);
      ind.leak = true;
    }
  }

  // Segments.
  const double longest = 1e9 * s.sampleInterval;
  bool sine = false, square = false, chirp = false, sineLockIn = false, squareLockIn = false;
  const int32_t count = Count_Stim(ch);
  // Stops at the first index the time source lacks, even if the channel has more segments.
  for (int32_t i = 1; i <= count && Child_Stim(ts, i) != nullptr; ++i) {
    StimSegmentRecord& sg = *Seg(Child_Stim(ch, i));
    StimSegmentRecord& t = *Seg(Child_Stim(ts, i));
    if (t.duration > 1.000001 * longest) {
      char e[64] = {};
      Scientific_Decode(t.duration / s.sampleInterval, e, 16);
      const std::string text = Title(seq, index, show) + "Too many points per segment:" + TAB_Alert + e + Lf(show) +
                               "   max is 1'000'000'000, i.e., 1.0E+09 samples." + Lf(show) +
                               "   max seg. duration: " + Engineering(longest, 7) + "s  (" +
                               HoursMinutesSeconds(longest) + ")";
      // "Set Max." is button 2; only that choice caps the time-source duration, and every other
      // answer, a silent check included, ends the check.
      if (Offer(text, "", "Set Max.", "Cancel", 3, show) != 2) return false;
      t.duration = longest;
    }
    switch (static_cast<SegmentClass>(sg.segClass)) {
      case SegmentClass::Continuous:
        if (i != count) return Fail(seq, index, "Only last segment can be continuous.", show);
        if (i == s.dataStartSegment) return Fail(seq, index, "The DataStartSegment cannot be continuous.", show);
        // A continuous segment needs zero duration, or factor 1 with increment 0.
        if (!(t.duration == 0.0 || (t.durationFactor == 1.0 && t.durationIncrement == 0.0)))
          return Fail(seq, index, "A continuous segment cannot have a variable duration.", show);
        if (!SegmentStored_StimDecode(Child_Stim(ch, i))) return Fail(seq, index, "A continuous segment must be stored.", show);
        if (c.stimOutputKind != 0 && i == 1)
          return Fail(seq, index, "There must be at least one non-continuous segment to output to a DAC.", show);
        ind.continuous = true;
        break;
      case SegmentClass::Sine:
        sine = true;
        if ((c.stimFlags & LockIn_StimFlags) != 0) sineLockIn = true;
        break;
      case SegmentClass::Square:
        square = true;
        if ((c.stimFlags & LockIn_StimFlags) != 0) squareLockIn = true;
        break;
      case SegmentClass::Chirp: chirp = true; break;
      default: break;
    }
    double shortest = 0.0, longestNow = 0.0;
    // Any sweep giving a negative duration for this segment fails.
    GetSegTimeRange(seq, ts, Child_Stim(ts, i), shortest, longestNow);
    if (shortest < 0.0) return Fail(seq, index, "Segment with negative time encountered.", show);
  }

  // Lock-in flags.
  if (!sine && c.sineMode == 2) c.sineMode = 0;
  if (!square && c.squareMode == 2) c.squareMode = 0;
  bool sineFlag = sine, squareFlag = square;
  if (sine || square) {
    sineFlag = sine && c.sineMode == 2;
    squareFlag = square && c.squareMode == 2;
    // The LockIn flag is dropped when neither wave present is in mode 2.
    if (!sineFlag && !squareFlag) c.stimFlags &= static_cast<uint16_t>(~LockIn_StimFlags);
  }
  c.sineLockIn = sineFlag;
  c.squareLockIn = squareFlag;
  // Recomputed on each check; only the chirp hook can set it.
  c.quadraticChirp = false;
  if (chirp) {
    char words[256] = {};
    bool quadratic = false;
    if (!hooks.chirpChannel(seq, ch, autoCorrect, StrVar(words), quadratic)) return Fail(seq, index, words, show);
    c.quadraticChirp = quadratic;
  }
  if (c.sineLockIn || c.squareLockIn) {
    // The sequence flags were cleared before the channel loop, so they end up set if any channel
    // sets them.
    s.usesLockIn = true;
    if (!hooks.lockInWave(seq, ch, show)) return Fail(seq, index, "The LockIn wave does not fit the timing.", false);
  }
  if (c.quadraticChirp) s.usesChirp = true;

  // Output amplitudes: both ends of each range are tested.
  if (c.stimOutputKind != 0) {
    double lo = 0.0, hi = 0.0;
    GetVoltRange_StimDecode(seq, ch, c.holding, lo, hi);
    // The end of larger magnitude is tested, ties going to hi; e.g. lo -0.12 and hi 0.05 give
    // -0.12.
    const double worst = std::fabs(hi) >= std::fabs(lo) ? hi : lo;
    bool beyond = false;
    if (Beyond(worst, a)) {
      beyond = true;
      if (reportAmplitude) Report(seq, index, AmplitudeMessage("Segment ", worst, a, digital, currentClamp, show), show);
    }
    if (c.leakOn) {
      // Leak pulses scale the deviation from holding, are made symmetric when alternating, then
      // sit on the leak holding. e.g. holding -0.07, range -0.07 to 0.03, leak size -0.25 and leak
      // holding -0.07 give -0.07 and -0.095.
      double leakLo = c.leakSize * (lo - c.holding);
      double leakHi = c.leakSize * (hi - c.holding);
      if (c.leakAlternate) {
        leakHi = std::max(std::fabs(leakLo), std::fabs(leakHi));
        leakLo = -leakHi;
      }
      leakHi += c.leakHolding;
      leakLo += c.leakHolding;
      const double leakWorst = std::fabs(leakHi) >= std::fabs(leakLo) ? leakHi : leakLo;
      if (Beyond(leakWorst, a)) {
        if (reportAmplitude && !beyond)
          Report(seq, index, AmplitudeMessage("Segment Leak-", leakWorst, a, digital, currentClamp, show), show);
        beyond = true;
      }
    }
    // An amplitude beyond the range never fails the check; it is reported once, and clearing the
    // flag keeps later channels of the same check quiet.
    if (beyond) reportAmplitude = false;
  }

  // Lock-in and spectroscopy.
  if (!State_StimBase.analysisOnly && (showAlerts || autoCorrect)) {
    if (!sineLockIn && !squareLockIn && (c.stimFlags & LockIn_StimFlags) != 0) {
      Report(seq, index, "A LockIn Channel must have at least one segment of type Sine or Square.", show);
      c.stimFlags &= static_cast<uint16_t>(~LockIn_StimFlags);
    }
    if ((c.stimFlags & Spectroscopy_StimFlags) != 0 && !chirp) {
      Report(seq, index, "A Spectroscopy Channel must have at least one segment of type Chirp.", show);
      c.stimFlags &= static_cast<uint16_t>(~Spectroscopy_StimFlags);
    }
  }

  // Normalisation.
  if (c.compression < 1) c.compression = 1;
  if (c.compressionSkip < 0) c.compressionSkip = 0;
  if (c.compressionSkip >= c.compression) c.compressionSkip = c.compression - 1;
  if (c.compressionOffset < -c.compressionSkip) c.compressionOffset = -c.compressionSkip;
  // A channel without input gets default input settings.
  if (c.adcInputKind == 0) {
    c.compression = 1;
    c.compressionSkip = 0;
    c.compressionOffset = 0;
    c.leakStoreMode = 0;
    c.relevantXSegment = 1;
    c.relevantYSegment = 1;
    c.linkedChannel = 1;
  }
  if (c.stimOutputKind == 0) {
    // Every flag but stim scale is cleared, and the holding, the leak and all segment voltages are
    // zeroed.
    c.stimFlags &= StimScale_StimFlags;
    c.holding = 0.0;
    c.leakOn = false;
    c.leakHolding = 0.0;
    c.holdLastSeg = false;
    for (int32_t i = 1; i <= count; ++i) Seg(Child_Stim(ch, i))->voltage = 0.0;
  }
  return true;
}

// The shortest interval the interface allows for the sequence; may fail.
bool GetMinSampleInterval(TreeNode seq, double& minimum, int32_t& inputs, bool showAlerts) {
  StimulationRecord& s = *Seq(seq);
  // Both the minimum and the channel count come from the stimulus generator; hardware leak
  // correction applies only for amplifier kind 3.
  GetChannelInfo_StimGen(seq, false, minimum);
  inputs = s.actualAdcChannels;
  if (State_StimBase.amplifierKind != 3) {
    s.leakCompMode = 0;
    return true;
  }
  int32_t outputs = 0;
  bool bits = false, analogLeak = false, dac10or13 = false;
  const int32_t count = Count_Stim(seq);
  for (int32_t i = 1; i <= count; ++i) {
    const StimChannelRecord& c = *Chan(Child_Stim(seq, i));
    if (c.stimOutputKind == 1 || c.stimOutputKind == 2) ++outputs;
    if (c.stimOutputKind == 3) bits = true;
    if (c.stimOutputKind == 1 && c.leakOn) analogLeak = true;
    if (c.stimOutputKind == 1 && (c.dacChannel == 10 || c.dacChannel == 13)) dac10or13 = true;
  }
  // All digital-bit channels together count as one output.
  if (bits) ++outputs;
  if (!analogLeak) {
    s.leakCompMode = 0;
    return true;
  }
  if (s.leakCompMode == 1) {
    if (s.leakDelay >= 0.0) return Fail(seq, 0, "Hardware leak correction requires Leak Delay to be negative.", showAlerts);
    // e.g. two analog outputs and no DA 10 or 13 double the minimum interval.
    if (!dac10or13 && outputs % 2 == 0) minimum *= 2.0;
  }
  return true;
}

}  // namespace

void InstallHooks_CheckStim(const Hooks_CheckStim& h) {
  // A null entry restores its default, so a partly filled table changes only the hooks it names.
  hooks.gapFree = h.gapFree != nullptr ? h.gapFree : NoGapFreeRules;
  hooks.maxDacVolt = h.maxDacVolt != nullptr ? h.maxDacVolt : DaRangeVolts;
  hooks.isStimDac = h.isStimDac != nullptr ? h.isStimDac : NoStimDac;
  hooks.lockInChannel = h.lockInChannel != nullptr ? h.lockInChannel : NoLockInChannel;
  hooks.lockInWave = h.lockInWave != nullptr ? h.lockInWave : NoLockInWave;
  hooks.chirpChannel = h.chirpChannel != nullptr ? h.chirpChannel : NoChirpRules;
}

void InstallPhotoHooks_CheckStim(const PhotoHooks_CheckStim& h) {
  photoHooks.photoChannel = h.photoChannel != nullptr ? h.photoChannel : NoPhotoChannel;
  photoHooks.wavelengthOutput = h.wavelengthOutput != nullptr ? h.wavelengthOutput : NoWavelengthOutput;
}

bool Check_CheckStim(Tree tree, TreeNode seq, bool& reportAmplitude, bool showAlerts, bool autoCorrect) {
  if (seq == nullptr) return false;
  StimulationRecord& s = *Seq(seq);
  // Cleared first, so every failure leaves the sequence unpassed; it is set only at the very end.
  s.checkPassed = false;
  const bool show = showAlerts;
  if (Count_Stim(seq) == 0) return Fail(seq, 0, "A Sequence must have at least 1 Channel.", show);
  if (!DacChannelNumber_CheckStim(seq, showAlerts)) return false;
  // High-throughput templates: without probes the run kind is switched off, otherwise one channel
  // and no per-leak storage.
  if (s.runKindMode > 0 && ProgramKind_StimBase <= 1) {
    if (Settings_Setup.Probes <= 0) {
      s.runKindMode = 0;
    } else {
      if (!s.probeParams && Count_Stim(seq) > 1)
        return Fail(seq, 0, "A HT-Template cannot have more than one channel.", show);
      if (Chan(Child_Stim(seq, 1))->leakStoreMode == 2) return Fail(seq, 1, "A HT-Template cannot store each leak.", show);
    }
  }
  // Channel 1 is the timing source the others are synced to, so it never has own timing.
  Chan(Child_Stim(seq, 1))->ownTiming = false;

  double minimum = 0.0;
  int32_t inputs = 0;
  if (!GetMinSampleInterval(seq, minimum, inputs, showAlerts)) return false;
  // A sample interval that is no number (a damaged file) counts as too short.
  if (!(s.sampleInterval >= 0.99999 * minimum)) {
    const std::string text = Title(seq, 0, show) + "Sample interval too short, minimum is:  " + Lf(show) + Tab(show) +
                             Engineering(minimum, 6) + "s for " + std::to_string(inputs) + " input channels";
    // "Set Min." is button 1; a silent check fails here instead.
    if (Offer(text, "Set Min.", "", "Cancel", 1, show) != 1) return false;
    s.sampleInterval = minimum;
  } else if (s.sampleInterval > 1.00001) {
    const std::string text = Title(seq, 0, show) + "Sample interval too long, maximum is:  " + Engineering(1.0, 6) +
                             "s for " + std::to_string(inputs) + " input channels";
    if (Offer(text, "Set Max.", "", "Cancel", 1, show) != 1) return false;
    s.sampleInterval = 1.0;
  }
  // Applied also after a corrected interval: a sequence without sweeps or
  // with a negative data start must never pass.
  if (s.numberSweeps <= 0) return Fail(seq, 0, "Negative number of sweeps.", show);
  if (s.numberSweeps > MaxSweeps_CheckStim) {
    return Fail(seq, 0,
                "Too many sweeps:" + Lf(show) + "   required: " + std::to_string(s.numberSweeps) + Lf(show) +
                    "   maximum:  " + std::to_string(MaxSweeps_CheckStim),
                show);
  }
  if (s.dataStartSegment < 0) return Fail(seq, 0, "Negative DataStartSegment.", show);
  if (s.dataStartTime < 0.0) return Fail(seq, 0, "Negative DataStartTime.", show);

  // A start time below one sample counts as no start time.
  if (s.dataStartTime < s.sampleInterval) {
    s.dataStartTime = 0.0;
    if (s.dataStartSegment < 1) s.dataStartSegment = 0;
  }
  if (s.dataStartSegment > 0) {
    TreeNode first = Child_Stim(seq, 1);
    TreeNode start = Child_Stim(first, s.dataStartSegment);
    if (start == nullptr) return Fail(seq, 0, "DataStartSegment does not exist.", show);
    // The start time is rounded to whole samples and must end at least one sample before the
    // shortest duration of the start segment. e.g. interval 1e-4 and time 0.00123 give 0.0012,
    // which fails against a shortest duration of 0.001.
    s.dataStartTime = static_cast<double>(Round_StimDecode(s.dataStartTime / s.sampleInterval)) * s.sampleInterval;
    double shortest = 0.0, longest = 0.0;
    GetSegTimeRange(seq, first, start, shortest, longest);
    if (s.dataStartTime > shortest - s.sampleInterval)
      return Fail(seq, 0, "DataStartTime begins after DataStartSegment.", show);
  }

  // Cleared here because CheckChannel only ever sets them.
  s.usesLockIn = false;
  s.usesChirp = false;
  Indicators ind;
  int64_t total = 0;
  const int32_t count = Count_Stim(seq);
  for (int32_t i = 1; i <= count; ++i) {
    int64_t bytes = 0;
    if (!CheckChannel(seq, i, reportAmplitude, showAlerts, autoCorrect, ind, bytes)) return false;
    total += bytes;
    // Reported with the channel whose bytes pushed the total past 2^31 - 1.
    if (total > 2147483647) {
      return Fail(seq, i,
                  "Total size of stimulus =  " + Engineering(static_cast<double>(total), 6) + "Bytes. " + Lf(show) +
                      "It exceeds the maximum of 2 GBytes.",
                  show);
    }
  }
  // Continuous acquisition rules out P/n leaks.
  if (ContinuousSegmentInSequence_CheckStim(seq)) {
    if (ind.leak) return Fail(seq, 0, "No P/n leak correction during continuous acquisition.", show);
    s.noContinuousRedraw = false;
  }
  char words[256] = {};
  if (!hooks.gapFree(seq, StrVar(words))) return Fail(seq, 0, words, show);

  const int32_t b = std::clamp(State_StimBase.maxDigOutBit, 0, 15);
  // e.g. a maximum bit of 7 gives words up to 255; the clamp keeps it at or below 65535.
  const double largestWord = std::ldexp(1.0, b + 1) - 1.0;
  for (int32_t i = 1; i <= count; ++i) {
    StimChannelRecord& c = *Chan(Child_Stim(seq, i));
    if (!IsDigital(c)) continue;
    c.stimFlags &= static_cast<uint16_t>(~(StimScale_StimFlags | Relative_StimFlags | LockIn_StimFlags | Spectroscopy_StimFlags));
    const bool bit = c.stimOutputKind == 3;
    const bool bitOutOfRange = bit && (c.dacChannel > 15 || c.dacChannel > b);
    const int32_t segments = Count_Stim(Child_Stim(seq, i));
    for (int32_t k = 1; k <= segments; ++k) {
      StimSegmentRecord& sg = *Seg(Child_Stim(Child_Stim(seq, i), k));
      // Digital segments may only be constant or continuous; other classes become constant.
      if (sg.segClass != static_cast<uint8_t>(SegmentClass::Constant) &&
          sg.segClass != static_cast<uint8_t>(SegmentClass::Continuous))
        sg.segClass = static_cast<uint8_t>(SegmentClass::Constant);
      if (sg.voltageSource == Holding_Source) sg.voltageSource = OwnValue_Source;
      if (bit) {
        if (bitOutOfRange) {
          WriteAlertLine_TreeHooks("Digital bit out of range.");
          sg.voltage = 0.0;
        } else {
          // A bit keeps only the sign: 0.3 gives 1 and -2 gives -1.
          sg.voltage = sg.voltage > 0.0 ? 1.0 : (sg.voltage < 0.0 ? -1.0 : 0.0);
        }
        sg.voltageIncMode = 0;
        sg.voltageIncrement = 0.0;
        sg.voltageFactor = 1.0;
      } else if (static_cast<double>(Round_StimDecode(sg.voltage)) > largestWord) {
        WriteAlertLine_TreeHooks("Digital word out of range.");
        sg.voltage = largestWord;
      } else if (sg.voltage < 0.0) {
        sg.voltage = 0.0;
      }
    }
  }

  const int32_t traces = GetNumberOfTraces_CheckStim(seq);
  if (traces > 32) {
    return Fail(seq, 0,
                "Too many Traces:" + Lf(show) + "   required: " + std::to_string(traces) + Lf(show) + "   maximum:  32",
                show);
  }
  // Syncing comes after all the rules and may delete trailing channels, hence the channel count is
  // tested again.
  if (!SyncTimeSegments_CheckStim(tree, seq, showAlerts)) return false;
  // Deleting trailing channels without output or input may leave none; every
  // reader takes its timing from channel 1, so such a sequence is refused.
  if (Count_Stim(seq) == 0) return Fail(seq, 0, "A Sequence must have at least 1 Channel.", show);
  // Fixed flags are computed last, on the final segment set.
  ComputeStimFixed_CheckStim(seq);
  s.checkPassed = true;
  return true;
}

// Analog channels need one DAC each, and all digital channels share one; e.g. two analog and three
// digital need 3. An unknown output kind fails with an alert even in a silent check.
bool DacChannelNumber_CheckStim(TreeNode seq, bool showAlerts) {
  if (seq == nullptr) return false;
  int32_t analog = 0;
  bool digital = false;
  const int32_t count = Count_Stim(seq);
  for (int32_t i = 1; i <= count; ++i) {
    const StimChannelRecord& c = *Chan(Child_Stim(seq, i));
    switch (c.stimOutputKind) {
      case 0: break;
      case 1: ++analog; break;
      case 2:
      case 3: digital = true; break;
      default: return Fail(seq, i, "illegal DAC assignment.", true);
    }
  }
  const int32_t needed = analog + (digital ? 1 : 0);
  if (needed > State_StimBase.maxStimTraces) {
    return Fail(seq, 0,
                "Too many DAC channels:" + Lf(showAlerts) + "   required:  " + std::to_string(needed) + Lf(showAlerts) +
                    "   allocated: " + std::to_string(State_StimBase.maxStimTraces),
                showAlerts);
  }
  return true;
}

// Each input channel makes one trace; an analog one storing leaks adds a leak trace, plus
// numberLeaks more when it stores each leak. e.g. 4 leaks give 6 traces for such a channel.
int32_t GetNumberOfTraces_CheckStim(TreeNode seq) {
  // A leak count from a damaged file may be near the integer limit: the sum
  // is taken in 64 bits and saturates.
  int64_t traces = 0;
  const int32_t count = Count_Stim(seq);
  for (int32_t i = 1; i <= count; ++i) {
    const StimChannelRecord& c = *Chan(Child_Stim(seq, i));
    if (c.adcInputKind < 1 || c.adcInputKind > 4) continue;
    ++traces;
    if (c.adcInputKind == 1 && c.leakStoreMode > 0) {
      ++traces;
      if (c.storeTrace && c.leakStoreMode == 2) traces += std::max(0, Seq(seq)->numberLeaks);
    }
  }
  return static_cast<int32_t>(std::min<int64_t>(traces, INT32_MAX));
}

bool CheckTimeRange_CheckStim(TreeNode seq, TreeNode ch, TreeNode ts, int64_t& bytes, StrVar message) {
  // The message is cleared first, and the sweep limit is tested before the exemptions below.
  Clear_Strings(message);
  if (seq != nullptr && Seq(seq)->numberSweeps > MaxSweeps_CheckStim) {
    Assign_Strings(message, StrRef(LimitMessage("Too many sweeps:", MaxSweeps_CheckStim, Seq(seq)->numberSweeps)));
    return false;
  }
  // The electrochemical run kind records without point limits.
  if (ProgramKind_StimBase == 2 && !AmplOnly_StimBase) return true;
  if (seq == nullptr || ch == nullptr) return true;
  const StimulationRecord& s = *Seq(seq);
  const StimChannelRecord& c = *Chan(ch);
  // A non-positive or NaN interval passes with bytes left as given.
  if (!(s.sampleInterval > 0.0)) return true;
  // Page points per compressed sample; e.g. a 1 s page at 1e-5 s with compression 4 gives 25000.
  const double p = PageWidth_StimDecode(seq) / s.sampleInterval / std::max(1, c.compression);
  const double q = MaxChannelTemplateLength_StimDecode(seq, ts) / s.sampleInterval;
  // Bounded so that a damaged duration still gives a count (and a sum of them) that fits.
  const double points = q > 0.0 ? std::min(q, 1.0e18) : 0.0;
  // Two bytes per point, four with Real4; bytes is set even when a limit then fails.
  bytes = static_cast<int64_t>(points * ((c.compressionFlags & Real4_CompressionFlags) != 0 ? 4.0 : 2.0));
  if (p > State_StimBase.maxSamplePoints) {
    Assign_Strings(message, StrRef(LimitMessage("Too many sample points:", State_StimBase.maxSamplePoints, p)));
    return false;
  }
  if (q > State_StimBase.maxStimPoints) {
    Assign_Strings(message, StrRef(LimitMessage("Too many stimulus points:", State_StimBase.maxStimPoints, q)));
    return false;
  }
  return true;
}

bool SyncTimeSegments_CheckStim(Tree tree, TreeNode seq, bool showAlerts) {
  TreeNode first = Child_Stim(seq, 1);
  // No first channel fails; with no tree nothing can be created or deleted, so it passes.
  if (first == nullptr) return false;
  if (tree == nullptr) return true;
  const int32_t channels = Count_Stim(seq);
  for (int32_t k = 2; k <= channels; ++k) {
    TreeNode ch = Child_Stim(seq, k);
    // Channels with own timing keep their segments.
    if (Chan(ch)->ownTiming) continue;
    for (int32_t i = 1;; ++i) {
      TreeNode a = Child_Stim(first, i);
      TreeNode b = Child_Stim(ch, i);
      if (a == nullptr) {
        // Extra segments are deleted at index i until none is left there.
        while (Child_Stim(ch, i) != nullptr) {
          TreeNode extra = Child_Stim(ch, i);
          Delete_Tree(tree, extra);
        }
        break;
      }
      if (b == nullptr) {
        // A missing segment is created with defaults and takes its voltage from the holding.
        b = Create_Tree(tree, ch);
        if (b == nullptr) return Fail(seq, k, "Segments could not be synchronized.", showAlerts);
        FillDefaultStimSegment_PgfPool(Seq(seq), Seg(b));
        Seg(b)->voltageSource = Holding_Source;
      }
      const StimSegmentRecord& sa = *Seg(a);
      StimSegmentRecord& sb = *Seg(b);
      sb.storeKind = sa.storeKind;
      sb.duration = sa.duration;
      sb.durationSource = sa.durationSource;
      sb.durationIncMode = sa.durationIncMode;
      sb.durationFactor = sa.durationFactor;
      sb.durationIncrement = sa.durationIncrement;
      sb.scanRate = sa.scanRate;
      const auto continuous = static_cast<uint8_t>(SegmentClass::Continuous);
      // Continuous is mirrored from channel 1, and a continuous segment that channel 1 lacks
      // becomes constant.
      if (sa.segClass == continuous) sb.segClass = continuous;
      else if (sb.segClass == continuous) sb.segClass = static_cast<uint8_t>(SegmentClass::Constant);
    }
  }
  // Unused channels are deleted from the end until a used one is met; this may remove them all.
  for (int32_t k = Count_Stim(seq); k >= 1; --k) {
    TreeNode ch = Child_Stim(seq, k);
    if (Chan(ch)->stimOutputKind != 0 || Chan(ch)->adcInputKind != 0) break;
    Delete_Tree(tree, ch);
  }
  return true;
}

void ComputeChannelIsFixed_CheckStim(TreeNode seq, TreeNode ch) {
  if (seq == nullptr || ch == nullptr) return;
  StimChannelRecord& c = *Chan(ch);
  c.fixedTemplate = false;
  c.usesParams = false;
  // A held last segment, a sweep list, or first- or last-sweep-only segments across several sweeps
  // make the template vary.
  if (c.holdLastSeg) return;
  // A template whose sweeps output other segments (a sweep list, segments of
  // the first or the last sweep only) differs from sweep to sweep.
  if (HasSweepList_StimDecode(ch)) return;
  const bool severalSweeps = Seq(seq)->numberSweeps > 1;
  const double expected = Seq(seq)->useScanRates ? 0.0 : 1.0;
  const int32_t count = Count_Stim(ch);
  for (int32_t i = 1; i <= count; ++i) {
    const StimSegmentRecord& s = *Seg(Child_Stim(ch, i));
    if (severalSweeps && (s.storeKind == static_cast<uint8_t>(SegmentStoreKind::FirstSweep) ||
                          s.storeKind == static_cast<uint8_t>(SegmentStoreKind::LastSweep)))
      return;
    // Fixed requires no duration increment and a factor of 0 with scan rates or 1 without.
    if (s.durationIncrement != 0.0 || s.durationFactor != expected) return;
    // Voltages from the holding are not tested for increments.
    if (s.voltageSource != Holding_Source && (s.voltageIncrement != 0.0 || s.voltageFactor != 1.0)) return;
    // Sources numbered 2 or higher mark parameter use; voltages count only for output channels.
    if (s.durationSource >= 2 || (s.voltageSource >= 2 && c.stimOutputKind != 0)) c.usesParams = true;
  }
  c.fixedTemplate = true;
}

void ComputeStimFixed_CheckStim(TreeNode seq) {
  const int32_t count = Count_Stim(seq);
  for (int32_t i = 1; i <= count; ++i) ComputeChannelIsFixed_CheckStim(seq, Child_Stim(seq, i));
}

void ComputeFixed_CheckStim(TreeNode root) {
  const int32_t count = Count_Stim(root);
  for (int32_t i = 1; i <= count; ++i) ComputeStimFixed_CheckStim(Child_Stim(root, i));
}

bool ContinuousSegmentInSequence_CheckStim(TreeNode seq) {
  const int32_t count = Count_Stim(seq);
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode ch = Child_Stim(seq, i);
    // Only the last segment is tested, as only it may be continuous.
    TreeNode last = Child_Stim(ch, Count_Stim(ch));
    if (last != nullptr && Seg(last)->segClass == static_cast<uint8_t>(SegmentClass::Continuous)) return true;
  }
  return false;
}

void SetDigitalLeaks_CheckStim(TreeNode seq, bool leakOn, bool showAlerts) {
  const int32_t count = Count_Stim(seq);
  for (int32_t i = 1; i <= count; ++i) {
    StimChannelRecord& c = *Chan(Child_Stim(seq, i));
    // Each digital-bit channel that differs is set and reported.
    if (c.stimOutputKind != 3 || c.leakOn == leakOn) continue;
    c.leakOn = leakOn;
    Report(seq, 0, "Leak pulses must be the same for all Digital-Bit channels.", showAlerts);
  }
}

bool CheckForLeak_CheckStim(TreeNode seq, bool reset) {
  if (seq == nullptr) return false;
  bool any = false;
  const int32_t count = Count_Stim(seq);
  for (int32_t i = 1; i <= count; ++i) {
    StimChannelRecord& c = *Chan(Child_Stim(seq, i));
    if (!c.leakOn) continue;
    // A leak on a channel without output is switched off and does not count.
    if (c.stimOutputKind != 0) any = true;
    else c.leakOn = false;
  }
  // With reset and no leak left, leak pulses and every leak store mode are cleared.
  if (!any && reset) {
    Seq(seq)->numberLeaks = 0;
    for (int32_t i = 1; i <= count; ++i) Chan(Child_Stim(seq, i))->leakStoreMode = 0;
  }
  return any;
}

// --- sample intervals -------------------------------------------------------

namespace {

// points: rounded samples of the segments before the first continuous one; firstSegment: the first
// index examined; notMultiple: some duration is not a whole number of samples.
struct Timing {
  int64_t points = 0;
  int32_t firstSegment = 0;
  bool notMultiple = false;
};

void FaultySampleInterval(TreeNode seq, TreeNode ch, bool adjustLockIn, Timing& t, int32_t& lockInCount,
                          TreeNode& lockInLeader) {
  const double si = Seq(seq)->sampleInterval;
  StimChannelRecord& c = *Chan(ch);
  TreeNode ts = GetChannelTimeSource_StimDecode(ch);
  double cycle = 0.0;
  if (adjustLockIn && (c.stimFlags & LockIn_StimFlags) != 0) {
    const int32_t count = Count_Stim(ch);
    for (int32_t i = 1; i <= count && cycle == 0.0; ++i) {
      const auto kind = static_cast<SegmentClass>(Seg(Child_Stim(ch, i))->segClass);
      double* named = nullptr;
      if (kind == SegmentClass::Sine && c.sineLockIn) named = &c.sineCycle;
      else if (kind == SegmentClass::Square && c.squareLockIn) named = c.sineLockIn ? &c.sineCycle : &c.squareCycle;
      if (named == nullptr) continue;
      // Cycles are at least 4 samples; e.g. at 1e-4 s a cycle of 0.00123 becomes 0.0012 and one of
      // 0.0002 becomes 0.0004.
      const int64_t k = std::max<int64_t>(4, Round_StimDecode(*named / si));
      *named = static_cast<double>(k) * si;
      cycle = *named;
    }
  }
  double sum = 0.0;
  for (int32_t i = 1;; ++i) {
    TreeNode own = Child_Stim(ch, i);
    TreeNode tn = Child_Stim(ts, i);
    if (own == nullptr || tn == nullptr) break;
    if (Seg(own)->segClass == static_cast<uint8_t>(SegmentClass::Continuous)) break;
    if (t.firstSegment == 0) t.firstSegment = i;
    StimSegmentRecord& seg = *Seg(tn);
    if (cycle > 0.0) {
      const double d = static_cast<double>(Round_StimDecode(seg.duration / cycle)) * cycle;
      // The first lock-in channel without own timing leads and rounds its durations to whole
      // cycles; later ones only count a conflict when a duration is off by half a sample or more.
      if (c.ownTiming || lockInCount < 1 || lockInLeader == ch) {
        seg.duration = d;
        if (!c.ownTiming && lockInCount < 1) {
          lockInCount = 1;
          lockInLeader = ch;
        }
      } else if (std::fabs(seg.duration - d) >= 0.5 * si) {
        ++lockInCount;
      }
    }
    const int64_t previous = t.points;
    const int64_t ni = Round_StimDecode(seg.duration / si);
    sum += seg.duration;
    // Points come from the running sum, so rounding does not pile up. e.g. at 1e-4 s two segments
    // of 0.00016 s round to 2 each, but their sum gives 3, which marks notMultiple.
    t.points = Round_StimDecode(sum / si);
    if (!t.notMultiple) {
      // A segment shorter than one sample but not zero is also marked.
      if (si > 1.0001 * seg.duration && 1.0001 * seg.duration > 1e-15) t.notMultiple = true;
      else t.notMultiple = previous + ni != t.points;
    }
  }
}

void DoFixSampleInterval(TreeNode ch, double interval, int32_t first, bool fixFirst, bool fixMultiple) {
  TreeNode ts = GetChannelTimeSource_StimDecode(ch);
  if (fixFirst) {
    TreeNode f = Child_Stim(ts, first);
    // The first segment becomes two intervals, enough for the 2-point rule.
    if (f != nullptr) Seg(f)->duration = 2.0 * interval;
  }
  if (!fixMultiple) return;
  double sum = 0.0;
  for (int32_t i = 1; Child_Stim(ch, i) != nullptr && Child_Stim(ts, i) != nullptr; ++i) {
    StimSegmentRecord& s = *Seg(Child_Stim(ts, i));
    const int64_t k = Round_StimDecode(s.duration / interval);
    // e.g. interval 1e-4 turns 0.00023 into 0.0002; a shorter duration becomes one interval if at
    // least 1% of the minimum sampling time, else 0.
    if (k > 0) s.duration = static_cast<double>(k) * interval;
    else s.duration = s.duration >= 0.01 * MinSamplingTime_JVTBase ? interval : 0.0;
    sum += s.duration;
  }
  // If the durations still total less than one interval, the first stored segment gets one
  // interval.
  if (sum >= interval) return;
  for (int32_t i = 1; Child_Stim(ch, i) != nullptr && Child_Stim(ts, i) != nullptr; ++i) {
    if (!SegmentStored_StimDecode(Child_Stim(ch, i))) continue;
    Seg(Child_Stim(ts, i))->duration = interval;
    break;
  }
}

}  // namespace

bool CorrectSampleInterval_CheckStim(TreeNode seq) {
  if (seq == nullptr) return true;
  StimulationRecord& s = *Seq(seq);
  const double nearest = NearestSampleInterval_StimGen(seq);
  // A difference under 5e-7 s counts as equal; otherwise the interval is snapped, logged and false
  // is returned.
  if (std::fabs(s.sampleInterval - nearest) < 5e-7) return true;
  WriteAlertLine_TreeHooks(StrRef("  ## Sampling Interval changed from " + Engineering(s.sampleInterval, 8) + "s to " +
                                  Engineering(nearest, 8) + "s ##  "));
  s.sampleInterval = nearest;
  return false;
}

bool CheckSampleInterval_CheckStim(TreeNode seq, bool showAlerts, bool& accepted, bool& changed) {
  if (seq == nullptr) return false;
  int32_t lockInCount = 0;
  TreeNode lockInLeader = nullptr;
  const int32_t count = Count_Stim(seq);
  // Each channel is fixed on its own: a channel whose timing is sound keeps
  // its first segment even when an earlier one needed the fix.
  for (int32_t i = 1; i <= count; ++i) {
    TreeNode ch = Child_Stim(seq, i);
    const StimChannelRecord& c = *Chan(ch);
    // Only channel 1 and output channels with own timing carry their own durations here.
    if (i > 1 && !(c.ownTiming && c.stimOutputKind != 0)) continue;
    Timing t;
    bool fixFirst = false;
    FaultySampleInterval(seq, ch, true, t, lockInCount, lockInLeader);
    if (t.points < 2 && c.stimOutputKind != 0) {
      fixFirst = true;
      const std::string text = Title(seq, i, showAlerts) + "There must be at least 2 points per DA channel: " +
                               Lf(showAlerts) + "fix  " + std::to_string(t.firstSegment) + ". segment ?";
      // A silent check gets 0 here and fails instead of fixing.
      if (Offer(text, "Fix", "", "Cancel", 3, showAlerts) != 1) return false;
    } else if (t.notMultiple) {
      if (showAlerts) {
        const std::string text = Title(seq, i, showAlerts) + "Durations must be multiple of Sample Interval. " +
                                 "Change durations accordingly?";
        // The answer is asked once and then reused: alerts are turned off, so later channels take
        // the same accepted value; a silent caller's initial value decides.
        accepted = Offer(text, "Change", "", "Cancel", 1, true) == 1;
        showAlerts = false;
      }
      if (!accepted) return false;
    }
    if (fixFirst || t.notMultiple) {
      changed = true;
      DoFixSampleInterval(ch, Seq(seq)->sampleInterval, t.firstSegment, fixFirst, t.notMultiple);
    }
  }
  if (lockInCount > 1) WriteAlertLine_TreeHooks("There are multiple LockIn Channels with conflicting Segment durations. ");
  for (int32_t j = 1; j <= count; ++j) {
    const StimChannelRecord& c = *Chan(Child_Stim(seq, j));
    // Input channels are checked on their linked channel's durations at interval times
    // compression; lock-in inputs are skipped.
    if (c.adcInputKind == 0 || c.adcInputKind == 4) continue;
    TreeNode link = Child_Stim(seq, c.linkedChannel);
    if (link == nullptr) continue;
    Timing t;
    bool fixFirst = false;
    int32_t unusedCount = 0;
    TreeNode unusedLeader = nullptr;
    FaultySampleInterval(seq, link, false, t, unusedCount, unusedLeader);
    const int32_t compression = std::max(1, c.compression);
    // e.g. 10 points with compression 4 give 2 per trace.
    t.points /= compression;
    const StimChannelRecord& l = *Chan(link);
    // Wavelength links are exempt from the one-point rule.
    if (t.points < 1 && l.stimOutputKind != 0 && (l.stimFlags & Wavelength_StimFlags) == 0) {
      fixFirst = true;
      const std::string text = "There must be at least 1 point per trace: " + Lf(showAlerts) + "fix  " +
                               std::to_string(t.firstSegment) + ". segment ?";
      if (Offer(text, "Fix", "", "Cancel", 3, showAlerts) != 1) return false;
    } else if (t.notMultiple) {
      if (showAlerts) {
        const std::string text = Title(seq, j, showAlerts) + "Durations should be multiple of " +
                                 "Sample-Interval * Compression. " + "Change durations accordingly?";
        accepted = Offer(text, "Change", "", "Cancel", 1, true) == 1;
        showAlerts = false;
      }
      if (!accepted) return false;
    }
    if (fixFirst || t.notMultiple) {
      changed = true;
      DoFixSampleInterval(link, Seq(seq)->sampleInterval * compression, t.firstSegment, fixFirst, t.notMultiple);
    }
  }
  return true;
}
