/*
 * Switches between the clamp modes (2 is current clamp, 0 and 1 share the voltage-clamp path) and
 * sets the current-clamp range, gain, stimulus scale, holding current, C-fast use, speed and
 * tracking. Everything goes through the panel setters and Y5Set, with results stored in
 * State_Y5Types. SetMode_Y5Panel keeps an Rs fraction per clamp kind in BoardState_Y5Base and the
 * voltage-clamp C-slow range in the record, restoring them on return. The template builders run
 * the switch sequence with command caching on, copy the cached words into a digital stimulus and
 * restore the record fields the sequence changed.
 */
#include "y5/Y5Panel.h"

#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include "base/Strings.h"
#include "interface/VexaBoards.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

Y5State& S() { return State_Y5Types; }
Y5Scale& Cal() { return Scale_Y5Scale; }
bool InCC() { return S().Mode == 2; }
bool Testing() { return TesterMode_Y5Base; }

// Gain range 0 gives 2 (CC range 0) or 3 (CC range 1); any other gain range gives 0 or 1.
uint8_t DerivedCCGain() {
  const Y5State& s = S();
  if (s.GainRange != 0) return s.CCRange == 1 ? 1 : 0;
  return s.CCRange == 1 ? 3 : 2;
}

// Low-gain CC stays on in voltage clamp and in current clamp at range 0; probe speed is on in
// current clamp and at range 0.
void ProbeSpeedFor(int32_t range, bool currentClamp) {
  LowGainCClamp_Y5Set(!currentClamp || range == 0);
  ProbeSpeed_Y5Set(currentClamp || range == 0);
}

// The order is mirrored: probe speed is set before entering current clamp and after leaving it.
void CCActivation(bool on) {
  if (on) {
    ProbeSpeedFor(S().GainRange, true);
    CCMode_Y5Set(true);
  } else {
    CCMode_Y5Set(false);
    ProbeSpeedFor(S().GainRange, false);
  }
}

// The first failing condition of a mode-switch template; empty when none.
const char* TemplateRefusal(uint8_t startMode) {
  const Y5State& s = S();
  if (s.Mode != startMode) return startMode == 2 ? "Starting mode must be CC-mode." : "Starting mode must be VC-mode.";
  if (s.GainRange != 1) return "Gain range must be medium.";
  if (s.CCGain > 1) return "CC-gain must be 0.1pA/mV or 1.0pA/mV.";
  if (s.GLeak != 0) return "Leak Comp. must be off.";
  if (s.CCTrackTau != 0) return "LFVC must be off.";
  return "";
}

// The words of current clamp to voltage clamp; the cached sample count at
// the reference point.
int32_t CacheVCSwitch() {
  // Mode 1 and the VC fraction are set first so the setters below write voltage-clamp values.
  Y5State& s = S();
  s.RsFraction = BoardState_Y5Base.VCRsFraction;
  s.Mode = 1;
  RsCompOn_Y5Set(false);
  CCScale_Y5Set(0);
  double scale = s.StimScale;
  WriteStimScale_Y5Panel(scale);
  int32_t count = 0;
  const int16_t* words = nullptr;
  uint16_t idle = 0;
  GetCache_VexaBoards(count, words, idle);
  // The reference is the index three words before the end of the words cached so far; switchIndex
  // is aligned to it.
  const int32_t reference = count - 3;
  CCActivation(false);
  if (s.StimFilter) SetStimFilter_Y5Panel(s.StimFilter);
  if (BoardState_Y5Base.VCFilter1 != s.Filter1) SetFilter1_Y5Panel(BoardState_Y5Base.VCFilter1);
  if (s.VCCSlowRange != 0) SetCSlowRange_Y5Panel(s.VCCSlowRange);
  GentleSwitch_Y5Set(true);
  // Back in voltage clamp, the C-fast pair is written without the 0.6 pF current-clamp share.
  WriteCFastPair_Y5Panel(s.CFastAmp1, s.CFastAmp2);
  CSlowFractionDac_Y5Set(0);
  RsCompDac_Y5Set(0);
  // The record returns to current clamp; only the cached words carry the switch.
  s.Mode = 2;
  return reference;
}

// The words of voltage clamp to current clamp; the reference point.
int32_t CacheCCSwitch() {
  Y5State& s = S();
  s.RsFraction = BoardState_Y5Base.CCRsFraction;
  s.Mode = 2;
  // High CC gains force Rs on in current clamp, as in SetMode_Y5Panel.
  if (s.HasCCHighGains) s.RsOn = true;
  RsCompOn_Y5Set(false);
  if (s.StimFilter) StimFilter_Y5Set(false);
  if (s.CSlowRange != 0) SetCSlowRange_Y5Panel(0);
  if (s.Filter1 != 2) SetFilter1_Y5Panel(2);
  SetCCCFast_Y5Panel(s.CCCFast);
  CCActivation(true);
  GentleSwitch_Y5Set(false);
  // The range is set without rewriting the holding current.
  SetCCRange_Y5Panel(s.CCRange, false);
  WriteCFastPair_Y5Panel(s.CFastAmp1, s.CFastAmp2);
  SetRsComp_Y5Panel(s.RsFraction);
  int32_t count = 0;
  const int16_t* words = nullptr;
  uint16_t idle = 0;
  GetCache_VexaBoards(count, words, idle);
  s.Mode = 1;
  // Here the reference is taken after all the words, so the switch lands three words before the
  // end of the sequence.
  return count - 3;
}

// The words are collected in the command cache (on for the build when the
// start left it off) and copied into the template; they never reach the
// amplifier from the cache, whether the copy succeeds or not.
bool MakeModeSwitchTemplate(uint8_t startMode, int16_t* samples, int32_t switchIndex, int32_t length,
                            StrVar error) {
  Clear_Strings(error);
  const char* refusal = TemplateRefusal(startMode);
  if (refusal[0] != 0) {
    Assign_Strings(error, StrRef(refusal));
    return false;
  }
  // Caching is turned on for the build only if it was off, and the cache is flushed before the
  // build.
  if (!CommandCaching_Y5Base) SetProperties_VexaBoards(true, CommandTracking_Y5Base);
  FlushCache_VexaBoards();
  Y5State& s = S();
  // Copies of the record and the register shadow, for a failed build.
  const Y5State before = s;
  const Y5SwitchState shadow = SwitchState_Y5Set;
  const int32_t reference = startMode == 2 ? CacheVCSwitch() : CacheCCSwitch();
  // On success only these fields and the two derived from them return to their start values; other
  // changes the sequence made stay in the record.
  s.RsOn = before.RsOn;
  s.RsFraction = before.RsFraction;
  s.Filter1 = before.Filter1;
  s.CSlowRange = before.CSlowRange;
  s.F1Bandwidth = Filter1Bandwidth_Y5Panel(s.Filter1);
  s.RsTau = RsTau_Y5Panel(s.RsOn, s.RsSlow, s.Filter1);
  int32_t count = 0;
  const int16_t* words = nullptr;
  uint16_t idle = 0;
  GetCache_VexaBoards(count, words, idle);
  // offset is where the first cached word lands: switchIndex 100, reference 5 and 12 words give
  // offset 95 and need a length of at least 107.
  const int32_t offset = switchIndex - reference;
  const char* failure = offset < 0 ? "Switch offset too small." : length < offset + count ? "Stimulus too long." : "";
  if (failure[0] == 0) {
    std::fill(samples, samples + length, static_cast<int16_t>(idle));
    std::copy(words, words + count, samples + offset);
  } else {
    // The record says the amplifier did not switch: neither does the shadow.
    s = before;
    SwitchState_Y5Set = shadow;
    Assign_Strings(error, StrRef(failure));
  }
  // The cache is cleared, and caching turned off again if it was off before.
  ClearCache_VexaBoards();
  if (!CommandCaching_Y5Base) SetProperties_VexaBoards(false, CommandTracking_Y5Base);
  return failure[0] == 0;
}

}  // namespace

bool MakeVCModeSwitchTemplate_Y5Panel(int16_t* samples, int32_t switchIndex, int32_t length, StrVar error) {
  return MakeModeSwitchTemplate(2, samples, switchIndex, length, error);
}

bool MakeCCModeSwitchTemplate_Y5Panel(int16_t* samples, int32_t switchIndex, int32_t length, StrVar error) {
  return MakeModeSwitchTemplate(1, samples, switchIndex, length, error);
}

int32_t SetMode_Y5Panel(int32_t m) {
  Y5State& s = S();
  if (m < 0 || m > 2) {
    Error_Y5Error = kRangeError_Y5Error;
    return 0;
  }
  const int32_t old = s.Mode;
  // The fraction of the mode being left is saved per clamp kind in BoardState_Y5Base.
  if (old == 2) BoardState_Y5Base.CCRsFraction = s.RsFraction; else BoardState_Y5Base.VCRsFraction = s.RsFraction;
  // Any real mode change turns Rs compensation off first; leaving current clamp also zeroes the CC
  // scale.
  if (m != old) {
    SetRsOn_Y5Panel(false);
    if (old == 2) CCScale_Y5Set(0);
  }
  if (m == 0) s.TestRange = 2;
  s.Mode = static_cast<uint8_t>(m);
  // The stimulus DAC offset is re-read for the new mode before any holding is written.
  s.StimDacOffset = GetStimDacOffset_Y5Panel();
  SetTestRange_Y5Panel(s.TestRange);
  if (m == 0 || m == 1) {
    if (!Testing()) s.RsFraction = BoardState_Y5Base.VCRsFraction;
    if (s.HasTrueCC) CCTrackTau_Y5Set(0);
    double scale = s.StimScale;
    WriteStimScale_Y5Panel(scale);
    double hold = s.VHold;
    if (s.HasCCFast) WriteHolding_Y5Panel(hold);
    CCActivation(false);
    SetStimFilter_Y5Panel(s.StimFilter);
    // WriteHolding_Y5Panel changes its argument, so the stored holding is re-read for the second
    // write after CC deactivation and the stimulus filter.
    hold = s.VHold;
    WriteHolding_Y5Panel(hold);
    SetFilter1_Y5Panel(Testing() ? s.Filter1 : BoardState_Y5Base.VCFilter1);
    // The stored leak is rewritten; current clamp wrote zero without storing it.
    WriteGLeak_Y5Panel(s.GLeak);
    // Restores the voltage-clamp C-slow range saved on entry to current clamp.
    if (old == 2) SetCSlowRange_Y5Panel(s.VCCSlowRange);
    GentleSwitch_Y5Set(true);
  } else {
    // Current clamp keeps the gain range only with high CC gains outside range 2; otherwise it
    // uses range 1.
    const int32_t range = s.HasCCHighGains && s.GainRange != 2 ? s.GainRange : 1;
    if (s.HasCCHighGains) s.RsOn = true;
    if (!Testing()) s.RsFraction = BoardState_Y5Base.CCRsFraction;
    // The C-slow range is saved for the return, then forced to 0 along with Filter1 code 2 and
    // zero leak.
    s.VCCSlowRange = s.CSlowRange;
    RsCompOn_Y5Set(false);
    StimFilter_Y5Set(false);
    SetRange_Y5Panel(range);
    SetCSlowRange_Y5Panel(0);
    SetFilter1_Y5Panel(2);
    WriteGLeak_Y5Panel(0);
    SetCCCFast_Y5Panel(s.CCCFast);
    CCActivation(true);
    GentleSwitch_Y5Set(false);
    SetCCRange_Y5Panel(s.CCRange, true);
    SetCCStimScale_Y5Panel(s.CCStimScale);
    SetCCTrackHold_Y5Panel(s.CCTrackVHold);
  }
  // Common tail: tracking, the C-fast pair (with the CC share in current clamp), Rs slow, fraction
  // and enable are re-applied for the new mode.
  SetCCTrackTau_Y5Panel(s.CCTrackTau);
  WriteCFastPair_Y5Panel(s.CFastAmp1, s.CFastAmp2);
  SetRsSlow_Y5Panel(s.RsSlow);
  SetRsComp_Y5Panel(s.RsFraction);
  SetRsOn_Y5Panel(s.RsOn);
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_Y5Panel());
  // Mode 0 returns the stimulus path without flushing; modes 1 and 2 flush and return 0.
  if (m == 0) return s.ExtStimPath;
  Flush_Y5Panel();
  return 0;
}

void SetCCRange_Y5Panel(int32_t r, bool withHold) {
  Y5State& s = S();
  // An unavailable range falls back to the other: on a board with neither, 0 stays 0 and 1 becomes
  // 0. Only values other than 0 and 1 are an error.
  if (r == 0 && !s.HasCCRange0) r = 1;
  if (r == 1 && !s.HasCCRange1) r = 0;
  if (r != 0 && r != 1) {
    Error_Y5Error = kRangeError_Y5Error;
    return;
  }
  const uint16_t pattern = r == 1 ? 3 : 2;
  // Outside current clamp only the scale pattern is written. In current clamp, going to range 1
  // rewrites scale and holding before the pattern switches; going to 0 rewrites them after it.
  if (!InCC()) {
    CCScale_Y5Set(pattern);
  } else if (r == 1) {
    s.CCRange = 1;
    SetCCStimScale_Y5Panel(s.CCStimScale);
    if (withHold) SetCCIHold_Y5Panel(s.CCIHold);
    CCScale_Y5Set(pattern);
  } else {
    CCScale_Y5Set(pattern);
    s.CCRange = 0;
    SetCCStimScale_Y5Panel(s.CCStimScale);
    if (withHold) SetCCIHold_Y5Panel(s.CCIHold);
  }
  s.CCRange = static_cast<uint8_t>(r);
  s.StimDacOffset = GetStimDacOffset_Y5Panel();
  if (InCC()) s.CCGain = DerivedCCGain();
  // The CC offset DAC takes the calibrated value of the CC gain now in force.
  CCOffsetDac_Y5Set(Cal().CCOffsetDac[s.CCGain & 3]);
}

void SetCCGain_Y5Panel(int32_t g) {
  Y5State& s = S();
  // 2 and 3 fall back to 1 without high CC gains, 1 to 0 without CC range 1, 0 to 1 without range
  // 0; 3 on a board with range 0 only ends at 0.
  if (g == 3 && !s.HasCCHighGains) g = 1;
  if (g == 2 && !s.HasCCHighGains) g = 1;
  if (g == 1 && !s.HasCCRange1) g = 0;
  if (g == 0 && !s.HasCCRange0) g = 1;
  // Outside current clamp only the record changes: gains 0..3 map to CC ranges 0, 1, 0, 1.
  if (!InCC()) {
    switch (g) {
      case 1: s.CCRange = 1; s.CCGain = 1; break;
      case 2: s.CCRange = 0; s.CCGain = 2; break;
      case 3: s.CCRange = 1; s.CCGain = 3; break;
      default: s.CCRange = 0; s.CCGain = 0; break;
    }
    return;
  }
  // In current clamp each gain is a pair (gain range, CC range): 0 = (1, 0), 1 = (1, 1), 2 = (0,
  // 0), 3 = (0, 1).
  switch (g) {
    case 1:
      if (s.GainRange != 1) SetRange_Y5Panel(1);
      if (s.CCRange != 1) SetCCRange_Y5Panel(1, true);
      break;
    case 2:
      if (s.CCRange != 0) SetCCRange_Y5Panel(0, true);
      if (s.GainRange != 0) SetRange_Y5Panel(0);
      break;
    case 3:
      if (s.CCRange != 1) SetCCRange_Y5Panel(1, true);
      if (s.GainRange != 0) SetRange_Y5Panel(0);
      break;
    default:
      if (s.CCRange != 0) SetCCRange_Y5Panel(0, true);
      if (s.GainRange != 1) SetRange_Y5Panel(1);
      break;
  }
  s.CCGain = DerivedCCGain();
  CCOffsetDac_Y5Set(Cal().CCOffsetDac[s.CCGain & 3]);
}

double GetCCStimScale_Y5Panel() {
  // The current-per-volt stimulus scale of the CC range, 100 times larger in gain range 0.
  return Cal().CCRangeStimScale[S().CCRange & 1] * (S().GainRange == 0 ? 100 : 1);
}

int32_t SetCCStimScale_Y5Panel(double scale) {
  Y5State& s = S();
  const double k = GetCCStimScale_Y5Panel();
  const double full = k * s.CCStimDacScale;
  double q = full != 0 ? scale / full : 0;
  // With high CC gains the quotient becomes on or off: zero below 1e-4, else 1/CCStimDacScale. The
  // stored scale is then GetCCStimScale_Y5Panel() or zero, whatever the sign asked.
  if (s.HasCCHighGains) q = std::fabs(q) < 1e-4 ? 0 : (s.CCStimDacScale != 0 ? 1 / s.CCStimDacScale : 0);
  q = std::clamp(q, -10.0, 10.0);
  // Written only in current clamp; stored in both cases as the limited quotient times the full
  // scale.
  if (InCC()) WriteStimScale_Y5Panel(q);
  s.CCStimScale = q * full;
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_Y5Panel());
  return s.ExtStimPath;
}

void SetCCIHold_Y5Panel(double i) {
  Y5State& s = S();
  const double k = GetCCStimScale_Y5Panel();
  // The current is converted to volts at the CC scale and written only in current clamp. It is
  // stored as the realised volts times the scale.
  double v = k != 0 ? i / k : 0;
  if (InCC()) WriteHolding_Y5Panel(v);
  s.CCIHold = v * k;
}

void SetCCCFast_Y5Panel(bool on) {
  Y5State& s = S();
  if (InCC()) {
    // Off in current clamp zeroes both amplifiers but keeps the stored amounts, so turning C-fast
    // on again restores them.
    if (on) {
      WriteCFastPair_Y5Panel(s.CFastAmp1, s.CFastAmp2);
    } else {
      const double c1 = s.CFastAmp1, c2 = s.CFastAmp2;
      SetCFast1_Y5Panel(0);
      SetCFast2_Y5Panel(0);
      s.CFastAmp1 = c1;
      s.CFastAmp2 = c2;
    }
  }
  s.CCCFast = on;
}

void SetCCSpeed_Y5Panel(bool on) {
  Y5State& s = S();
  // Without CC fast hardware it stays off; high CC gains keep it on without writing.
  if (!s.HasCCFast) on = false;
  else if (s.HasCCHighGains) on = true;
  else CCFastSpeed_Y5Set(on);
  s.CCSpeed = on;
}

void SetCCTrackHold_Y5Panel(double v) {
  Y5State& s = S();
  if (!s.HasTrueCC) {
    s.CCTrackVHold = 0;
    return;
  }
  // ±204.7 mV in 0.1 mV steps, sent as 2047 minus the step count: 50 mV gives 500 steps and DAC
  // 1547.
  v = std::clamp(v, -0.2047, 0.2047);
  const long n = std::lround(10000 * v);
  CCTrackDac_Y5Set(static_cast<uint16_t>(2047 - n));
  s.CCTrackVHold = n / 10000.0;
}

void SetCCTrackTau_Y5Panel(int32_t t) {
  Y5State& s = S();
  // Reaches the hardware only in current clamp (0 otherwise) and is stored as 0 without true CC.
  if (s.HasTrueCC) CCTrackTau_Y5Set(InCC() ? t : 0); else t = 0;
  s.CCTrackTau = static_cast<uint8_t>(t);
}

void SetCCOffset_Y5Panel(uint16_t v) {
  CCOffsetDac_Y5Set(v);
  // The value also replaces the calibration entry for the current CC gain, so later range and gain
  // changes write it again.
  Cal().CCOffsetDac[S().CCGain & 3] = v;
}
