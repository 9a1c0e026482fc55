/*
 * Turns the compensation controls (series resistance, C-fast, C-slow with series conductance,
 * leak, holding, offsets and stimulus scale) into DAC and switch words through Y5Set. Most setters
 * scale the request by a constant from Scale_Y5Scale, let a linearisation or DacValue_Y5Panel
 * limit it, and store the limited value in State_Y5Types. The controls are coupled: the C-slow
 * range depends on CFastHigh and VrefX2, series conductance is limited by C-slow, and the Rs value
 * by the gain range. Changing one control therefore re-runs the dependent setters with their
 * stored values.
 */
#include "y5/Y5Panel.h"

#include "y5/Y5Scale.h"
#include "y5/Y5Selector.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/Y5AD.h"

#include <algorithm>
#include <cmath>

namespace {

Y5State& S() { return State_Y5Types; }
Y5Scale& Cal() { return Scale_Y5Scale; }
bool InCC() { return S().Mode == 2; }
bool Testing() { return TesterMode_Y5Base; }

bool InterfaceOpen() { return Status_JVT() != InterfaceState::Closed; }

// Capacitance the C-fast amplifiers inject through: InjectionCap[2], plus two thirds of
// InjectionCap[3] in the high range. The C-fast DAC scale divides by it, and a zero capacitance
// gives a zero scale.
double CFastInjectionCap() {
  return Cal().InjectionCap[2] + (S().CFastHigh ? 0.66666666667 * Cal().InjectionCap[3] : 0.0);
}

// Linearises c against that scale, writes amplifier 1's DAC then its switches, and returns c as
// the linearisation left it.
double WriteCFast1(double c) {
  const double k = CFastInjectionCap() > 0 ? Cal().kCFastAmp / CFastInjectionCap() : 0;
  AddLinearize_Y5Scale(c, k, Cal().CFast1Lin);
  CFastAmp1Dac_Y5Set(Cal().CFast1Lin.DacValue);
  CFastAmp1Switches_Y5Set(Cal().CFast1Lin.SwitchValue);
  return c;
}

double WriteCFast2(double c) {
  const double k = CFastInjectionCap() > 0 ? Cal().kCFastAmp / CFastInjectionCap() : 0;
  AddLinearize_Y5Scale(c, k, Cal().CFast2Lin);
  CFastAmp2Switches_Y5Set(Cal().CFast2Lin.SwitchValue);
  CFastAmp2Dac_Y5Set(Cal().CFast2Lin.DacValue);
  return c;
}

// Index of the first of the 15 calibrated stage time constants that t does not exceed (within a
// relative tolerance of 1e-6), or 15 when t exceeds them all.
int32_t CFastTauIndex(double t) {
  for (int32_t i = 0; i < 15; ++i) {
    if (t <= 1.000001 * Cal().CFastTaus[i]) return i;
  }
  return 15;
}

// The series-conductance DAC and switches for the current C-slow range, g linearised in place.
// Range 0 uses a fixed scale and writes nothing with VrefX2 on; ranges 1..3 divide the scale by
// the range's injection capacitor and the VrefX2 factor (5 when on).
void WriteGSeries(double& g) {
  Y5State& s = S();
  const int32_t r = s.CSlowRange & 3;
  double k = 0;
  if (r == 0) {
    if (s.VrefX2) return;
    k = 1e12 * Cal().kGSeries;
  } else {
    const double cap = Cal().InjectionCap[r];
    k = cap > 0 ? Cal().kGSeries / cap / Get_VrefX2_Factor_Y5Panel(s.VrefX2) : 0;
  }
  MulLinearize_Y5Scale(g, k, Cal().GSeriesLin);
  GSeriesSwitches_Y5Set(Cal().GSeriesLin.SwitchValue);
  GSeriesDac_Y5Set(Cal().GSeriesLin.DacValue);
}

}  // namespace

// ---- Rs compensation -----------------------------------------------------------------

void SetRsOn_Y5Panel(bool on) {
  Y5State& s = S();
  // Rs compensation cannot be on with the reference gain trim or in gain range 2.
  if (HasRefGainTrim_Y5Panel() || s.GainRange == 2) on = false;
  s.RsOn = on;
  // In tester mode the fraction DAC and enable are written here; otherwise the fraction and value
  // setters decide from RsOn themselves.
  if (Testing()) {
    if (on) SetRsFraction_Y5Panel(s.RsFraction); else CSlowFractionDac_Y5Set(0);
    RsCompOn_Y5Set(on);
    s.RsTau = RsTau_Y5Panel(s.RsOn, s.RsSlow, s.Filter1);
  } else {
    SetRsFraction_Y5Panel(s.RsFraction);
    SetRsValue_Y5Panel(s.RsValue);
  }
}

void SetRsFraction_Y5Panel(double f) {
  Y5State& s = S();
  const bool ccHigh = InCC() && s.HasCCHighGains;
  // The fraction DAC is zeroed in current clamp on a board with high CC gains. Outside tester mode
  // it is also zeroed with compensation off or a fraction of 0.1 % or less; the fraction is stored
  // either way.
  if ((Testing() && !ccHigh) || (!Testing() && s.RsOn && !ccHigh && f > 0.001)) {
    // DacValue_Y5Panel limits f to the 8-bit range and writes the limit back, so the stored
    // fraction is the realised one.
    CSlowFractionDac_Y5Set(DacValue_Y5Panel(f, Cal().kRsFraction, 8));
  } else {
    CSlowFractionDac_Y5Set(0);
  }
  s.RsFraction = f;
}

void SetRsValue_Y5Panel(double r) {
  Y5State& s = S();
  // Compensation is disabled before the DAC changes and is enabled again only on the path with
  // RsOn set.
  RsCompOn_Y5Set(false);
  // The scale is kRs over the current gain range's gain (zero for a zero gain); r is linearised in
  // place.
  const double gain = Cal().Range[s.GainRange % 3].RangeGain;
  const double k = gain != 0 ? Cal().kRs / gain : 0;
  MulLinearize_Y5Scale(r, k, Cal().RsCompLin);
  if (Testing()) {
    RsCompDac_Y5Set(Cal().RsCompLin.DacValue);
    RsCompSwitch_Y5Set(Cal().RsCompLin.SwitchValue & 1);
    s.RsValue = r;
    // Re-applies the enable and fraction in tester mode; in that mode SetRsOn_Y5Panel does not
    // call back here, so there is no recursion.
    SetRsOn_Y5Panel(s.RsOn);
  } else if (s.RsOn) {
    RsCompDac_Y5Set(Cal().RsCompLin.DacValue);
    RsCompSwitch_Y5Set(Cal().RsCompLin.SwitchValue & 1);
    RsCompOn_Y5Set(true);
  } else {
    RsCompDac_Y5Set(0);
  }
  // The linearised value is stored even with compensation off, so turning it on later restores it.
  s.RsValue = r;
  s.RsTau = RsTau_Y5Panel(s.RsOn, s.RsSlow, s.Filter1);
}

void SetRsComp_Y5Panel(double f) { SetRsCorrection_Y5Panel(f, S().RsPredFraction, S().RsPredOn); }

void SetRsCorrection_Y5Panel(double f, double p, bool predOn) {
  Y5State& s = S();
  // Without a C-slow above 1 fF and a series conductance above 1 nS there is nothing to correct:
  // fraction and value both go to zero.
  if (s.CSlow < 1e-15 || s.GSeries < 1e-9) {
    SetRsFraction_Y5Panel(0);
    SetRsValue_Y5Panel(0);
    return;
  }
  if (!InCC()) {
    // In voltage clamp the fraction is limited to 1 − 0.5·√x, at most 0.95, with x = 2 µs·G/C
    // capped at 1. For G = 1 µS and C = 10 pF, x = 0.2 and the limit is about 0.78; for G = 0.1 µS
    // and C = 20 pF it stays 0.95.
    const double x = std::min(2e-6 * s.GSeries / s.CSlow, 1.0);
    const double largest = std::min(1 - 0.5 * std::sqrt(x), 0.95);
    f = std::min(f, largest);
  }
  SetRsFraction_Y5Panel(f);
  if (Testing()) {
    // Tester mode sets Rs directly as fraction over G and skips prediction.
    SetRsValue_Y5Panel(f / s.GSeries);
    return;
  }
  s.RsPredOn = predOn;
  const bool prediction = predOn && !InCC();
  // Without active prediction the Rs value follows the correction fraction instead of the
  // prediction fraction.
  if (!(prediction && s.RsFraction > 0)) p = s.RsFraction;
  // GSeries is capped per gain range (5e6 in range 0, 5e8 in range 1) before it divides the
  // fraction.
  if (s.GainRange == 0) s.GSeries = std::min(s.GSeries, 5e6);
  else if (s.GainRange == 1) s.GSeries = std::min(s.GSeries, 5e8);
  SetRsValue_Y5Panel(p / s.GSeries);
  // The realised Rs value times G gives the fraction actually achieved; without prediction it also
  // replaces RsFraction.
  s.RsPredFraction = s.RsValue * s.GSeries;
  if (!prediction) s.RsFraction = s.RsPredFraction;
}

void SetRsSlow_Y5Panel(bool on) {
  RsCompSlow_Y5Set(on);
  S().RsSlow = on;
}

// Below 1 µs gives mode 0, below 3 µs mode 3, below 6 µs mode 4, below 11 µs mode 2, otherwise
// mode 1; e.g. 8 µs gives 2.
int32_t GetRsMode_Y5Panel(double tau) {
  if (tau < 1e-6) return 0;
  if (tau < 3e-6) return 3;
  if (tau < 6e-6) return 4;
  if (tau < 1.1e-5) return 2;
  return 1;
}

void SetRsMode_Y5Panel(int32_t m) {
  Y5State& s = S();
  if (m < 0 || m > 4) {
    Error_Y5Error = kRangeError_Y5Error;
    return;
  }
  if (HasRefGainTrim_Y5Panel() || s.GainRange == 2) m = 0;
  // The mode in force before the change, read from the stored time constant; it decides the
  // fraction limit below.
  const int32_t b = GetRsMode_Y5Panel(s.RsTau);
  // Compensation goes off before the slow flag and filter change and is re-applied at the end with
  // the new flag.
  SetRsOn_Y5Panel(false);
  double limit = 1.0;
  s.RsOn = m != 0;
  int32_t filter = s.Filter1;
  if (!HasRefGainTrim_Y5Panel()) {
    switch (m) {
      case 1:
        s.RsSlow = true;
        filter = 2;
        break;
      case 2:
        s.RsSlow = false;
        filter = 2;
        // Entering a faster mode limits the fraction: 0.4 for mode 2 and 0.3 for mode 4 when
        // coming from off or mode 1, and 0.2 for mode 3 unless coming from 3 or 4.
        if (!InCC() && (b == 0 || b == 1)) limit = 0.4;
        break;
      case 3:
        s.RsSlow = false;
        filter = 3;
        if (b != 3 && b != 4) limit = 0.2;
        break;
      case 4:
        s.RsSlow = false;
        filter = 1;
        if (b == 0 || b == 1) limit = 0.3;
        break;
      default: break;
    }
  }
  // The limit is applied only in voltage clamp, through the full correction path.
  if (!InCC() && s.RsFraction > limit) SetRsComp_Y5Panel(limit);
  if (filter != s.Filter1) {
    SetFilter1_Y5Panel(filter);
    // A new Filter1 code is followed by re-applying the Filter2 bandwidth from ImonBandwidth.
    SetF2Bandwidth_Y5Panel(s.ImonBandwidth);
  }
  SetRsSlow_Y5Panel(s.RsSlow);
  SetRsOn_Y5Panel(s.RsOn);
}

// ---- C-fast ----------------------------------------------------------------------------

void SetCFast1_Y5Panel(double c) { S().CFastAmp1 = WriteCFast1(c); }
void SetCFast2_Y5Panel(double c) { S().CFastAmp2 = WriteCFast2(c); }

// The 0.6 pF is split in proportion to c1 and c2: c1 = 3 pF and c2 = 1 pF write 2.55 and 0.85 pF,
// and the realised values plus 0.45 and 0.15 pF are stored.
void WriteCFastPair_Y5Panel(double c1, double c2) {
  double k1 = 0, k2 = 0;
  if (InCC() && c1 + c2 > 0) {
    k1 = 6e-13 * c1 / (c1 + c2);
    k2 = 6e-13 - k1;
  }
  S().CFastAmp1 = WriteCFast1(c1 - k1) + k1;
  S().CFastAmp2 = WriteCFast2(c2 - k2) + k2;
}

void SetCFastTau_Y5Panel(double t) {
  const int32_t i = CFastTauIndex(t);
  CFastTau2Switches_Y5Set(static_cast<uint16_t>(i));
  // Stores the chosen stage's calibrated constant (with the same tolerance factor), not the
  // requested t.
  S().CFastTau = 1.000001 * Cal().CFastTaus[i];
}

// The stage time constant weighted by amplifier 2's share: 3 pF and 1 pF with a 4 µs stage give 1
// µs. No capacitance gives 0.
double GetCFastTauReal_Y5Panel(double c1, double c2, double tau) {
  return c1 + c2 > 0 ? tau * c2 / (c1 + c2) : 0;
}

// Picks the stage that gives t with amplifier 2 at its current share, then moves capacitance
// between the amplifiers so the realised stage still gives t at the same total.
void SetCFastTauReal_Y5Panel(double t) {
  Y5State& s = S();
  const double a = s.CFastAmp1, b = s.CFastAmp2;
  const double total = t * (a + b);
  if (a + b <= 0 || b <= 0) {
    SetCFastTau_Y5Panel(0);
  } else {
    SetCFastTau_Y5Panel(total / b);
  }
  // With a = 3 pF, b = 1 pF and t = 1 µs, a 4 µs stage is requested; if 5 µs is realised,
  // amplifier 2 gets 0.8 pF and amplifier 1 3.2 pF.
  const double share = s.CFastTau > 0 ? total / s.CFastTau : 0;
  WriteCFastPair_Y5Panel(a + b - share, share);
}

void SetCFastTot_Y5Panel(double c) {
  Y5State& s = S();
  // The limit is 200 pF in the high range and 15.9 pF otherwise. The new total keeps amplifier 2's
  // share of the old total, or half when amplifier 1 or the sum is zero.
  const double largest = s.CFastHigh ? 2e-10 : 1.59e-11;
  c = std::clamp(c, 0.0, largest);
  const double sum = s.CFastAmp1 + s.CFastAmp2;
  const double share = s.CFastAmp1 > 0 && sum > 0 ? s.CFastAmp2 / sum : 0.5;
  s.CFastAmp2 = share * c;
  s.CFastAmp1 = c - s.CFastAmp2;
  // The effective time constant is kept while the total changes.
  const double t = GetCFastTauReal_Y5Panel(s.CFastAmp1, s.CFastAmp2, s.CFastTau);
  SetCFastTauReal_Y5Panel(t);
  const double realised = s.CFastAmp1 + s.CFastAmp2;
  // If the pair falls short by more than 0.5 % and the request is below 90 % of the limit, half
  // the shortfall goes to each amplifier. The time constant is then re-set 0.55 µs lower at stage
  // index 15, else 0.55 µs higher. E.g. 10 pF asked and 9.9 pF realised adds 0.05 pF to each.
  if (c > 1.005 * realised && c < 0.9 * largest) {
    const double half = 0.5 * (c - realised);
    s.CFastAmp1 += half;
    s.CFastAmp2 += half;
    SetCFastTauReal_Y5Panel(CFastTauIndex(s.CFastTau) == 15 ? t - 5.5e-7 : t + 5.5e-7);
  }
}

void SetCFastHigh_Y5Panel(bool on) {
  Y5State& s = S();
  // Without the extended range the flag is stored off and nothing is written; otherwise it is
  // written, held on by ForceCFastHigh_Y5Base whatever was asked.
  if (!s.HasExtendedCFast) {
    on = false;
  } else {
    on = ForceCFastHigh_Y5Base ? true : on;
    CFastHigh_Y5Set(on);
  }
  s.CFastHigh = on;
}

void ToggleCFastRange_Y5Panel() {
  Y5State& s = S();
  if (!s.HasExtendedCFast) return;
  // The total is re-applied under the new limit and injection capacitance. The C-slow range is
  // re-checked because ranges 1 and 2 are not allowed in the high range.
  SetCFastHigh_Y5Panel(!s.CFastHigh);
  SetCFastTot_Y5Panel(s.CFastAmp1 + s.CFastAmp2);
  SetCSlowRange_Y5Panel(s.CSlowRange);
}

// ---- C-slow, series conductance, leak ---------------------------------------------------

void SetCSlowRange_Y5Panel(int32_t r) {
  Y5State& s = S();
  if (r < 0 || r > 3) {
    Error_Y5Error = kRangeError_Y5Error;
    return;
  }
  if (!Testing()) {
    // Outside tester mode ranges 1 and 2 become 3 with high C-fast or VrefX2, and range 3 becomes
    // 2 in gain range 2; a request for 1 under both conditions thus ends at 2.
    if ((r == 1 || r == 2) && (s.CFastHigh || s.VrefX2)) r = 3;
    if (r == 3 && s.GainRange == 2) r = 2;
  }
  // Injection-capacitor switch code, indexed by range.
  static const uint16_t kCaps[4] = {0, 4, 1, 2};
  CSlowInjCaps_Y5Set(kCaps[r]);
  s.CSlowRange = static_cast<uint8_t>(r);
  // C-slow and G-series are re-applied because their scale depends on the range's injection
  // capacitor.
  SetCSlow_Y5Panel(s.CSlow);
  SetGSeries_Y5Panel(s.GSeries);
}

void SetCSlow_Y5Panel(double c) {
  Y5State& s = S();
  const int32_t r = s.CSlowRange & 3;
  // Range 0 writes the fixed DAC value 4080 and leaves the stored C-slow unchanged.
  if (r == 0) {
    CSlowDac_Y5Set(4080);
    return;
  }
  // C-slow is held at 1 % of the range capacitance or more and linearised as 1/C, with the VrefX2
  // factor in the scale.
  c = std::max(c, 0.01 * Cal().CSlowRangeCap[r]);
  double x = c > 0 ? 1.0 / c : 0;
  AddLinearize_Y5Scale(x, Cal().kCSlow * Cal().InjectionCap[r] * Get_VrefX2_Factor_Y5Panel(s.VrefX2),
                       Cal().CSlowLin);
  CSlowSwitches_Y5Set(Cal().CSlowLin.SwitchValue);
  CSlowDac_Y5Set(Cal().CSlowLin.DacValue);
  // The realised C-slow is stored and the series conductance rewritten within its limit, leaving
  // the stored GSeries unchanged. A realised reciprocal of 1e-18 or less stores 1 µF.
  if (x > 1e-18) {
    s.CSlow = 1.0 / x;
    double g = std::min(s.CSlow / 5e-6, s.GSeries);
    WriteGSeries(g);
  } else {
    s.CSlow = 1e-6;
  }
}

void SetGSeries_Y5Panel(double g) {
  Y5State& s = S();
  // G is limited so that C-slow/G stays at least 5 µs: 20 pF allows at most 4 µS.
  g = std::min(g, s.CSlow / 5e-6);
  WriteGSeries(g);
  s.GSeries = g;
}

void MinimumCSlow_Y5Panel(int32_t r, double& cslow, double& gseries) {
  // Range 0, an invalid range or a zero range capacitance give a minimum of 0 with the largest
  // single-precision float as conductance limit.
  if (r < 1 || r > 3 || Cal().CSlowRangeCap[r] <= 0) {
    cslow = 0;
    gseries = 3.402823466385288e38;
    return;
  }
  // The reciprocal of 1 % of the range capacitance is linearised without the VrefX2 factor. Twice
  // its realised reciprocal is returned, with the 5 µs conductance limit for that C-slow.
  double x = 100 / Cal().CSlowRangeCap[r];
  AddLinearize_Y5Scale(x, Cal().InjectionCap[r] * Cal().kCSlow, Cal().CSlowLin);
  cslow = x > 0 ? 2 / x : 0;
  gseries = cslow / 5e-6;
}

double RealCSlowRange_Y5Panel() { return Cal().CSlowRangeCap[S().CSlowRange & 3]; }

void WriteGLeak_Y5Panel(double g) {
  // The same write as SetGLeak_Y5Panel without storing, so the stored leak survives a zero write
  // in current clamp.
  const double k = Cal().kGLeak * Cal().Range[S().GainRange % 3].RangeGain;
  MulLinearize_Y5Scale(g, k, Cal().GLeakLin);
  GLeakDac_Y5Set(Cal().GLeakLin.DacValue);
  GLeakSwitch_Y5Set(Cal().GLeakLin.SwitchValue & 1);
}

void SetGLeak_Y5Panel(double g) {
  const double k = Cal().kGLeak * Cal().Range[S().GainRange % 3].RangeGain;
  MulLinearize_Y5Scale(g, k, Cal().GLeakLin);
  GLeakDac_Y5Set(Cal().GLeakLin.DacValue);
  GLeakSwitch_Y5Set(Cal().GLeakLin.SwitchValue & 1);
  // A negative realised conductance is stored as zero.
  S().GLeak = g > 0 ? g : 0;
}

// ---- Holding and offsets -----------------------------------------------------------------

void WriteHolding_Y5Panel(double& v) {
  Y5State& s = S();
  const bool quick = s.QuickTestDac;
  // Current clamp uses a fixed factor of 10; voltage clamp uses the stimulus DAC scale, which
  // depends on VrefX2.
  const double c = InCC() ? 10 : s.StimDacScale;
  // An out-of-range DAC channel falls back to 0, and a non-positive or NaN units-per-volt value to
  // 3200.
  const int32_t dac = s.StimDac >= 0 && s.StimDac < kDacChannels_JVTBase ? s.StimDac : 0;
  double perVolt = DacUnitsPerVolt_JVTBase[dac];
  if (!(perVolt > 0)) perVolt = 3200;
  const double offset = s.StimDacOffset / perVolt;
  // The count is rounded, limited to 16 bits and v recomputed from it: at 3200 units/V, factor 10
  // and no offset, 12.34 mV gives 395 counts and v becomes 12.34375 mV.
  const double units = std::clamp(std::round((c * v + offset) * perVolt), -32768.0, 32767.0);
  if (c != 0) v = (units / perVolt - offset) / c;
  // The DAC is written only with hardware output on and the interface open; the quick-test-DAC
  // flag is put back afterwards.
  if (SendToHardware_Y5Set && InterfaceOpen()) SetDac_Y5AD(dac, static_cast<int16_t>(units), false);
  s.QuickTestDac = quick;
  SetSelectorVHold_Y5Selector(v);
}

void SetVHold_Y5Panel(double v) {
  if (!InCC()) {
    // With a probe selected the selector limits the holding first; in current clamp the value is
    // only stored.
    if (S().SelectorPosition != 0) ClipSelectorHold_Y5Selector(v);
    WriteHolding_Y5Panel(v);
  }
  S().VHold = v;
  S().VHoldSet = v;
}

void SetVpOffset_Y5Panel(double v) {
  Y5State& s = S();
  const double k = Cal().kVpOffset;
  // The zero point is the calibration offset over the slope plus the gain range's external zero
  // offset. The 12-bit DAC limits v + zero, and the stored offset is what remains after
  // subtracting zero again.
  const double zero = (k != 0 ? Cal().bVpOffset / k : 0) + Cal().ExternalZeroOffsets[s.GainRange % 3];
  double x = v + zero;
  VpOffsetDac_Y5Set(DacValue_Y5Panel(x, k, 12));
  s.VpOffset = x - zero;
  // The box adds the pipette offset to the selected probe's holding itself.
  if (!InCC()) SetSelectorVHold_Y5Selector(s.VHold);
}

void SetVLiquidJunction_Y5Panel(double j) {
  Y5State& s = S();
  // Only the change of junction potential moves the offset: 5 mV to 8 mV adds 3 mV. The junction
  // is stored as asked even if the offset was limited.
  SetVpOffset_Y5Panel(s.VpOffset + j - s.VLiquidJunction);
  s.VLiquidJunction = j;
}

// ---- Stimulus scale and path ----------------------------------------------------------------

int16_t GetStimDacOffset_Y5Panel() {
  return InCC() ? Cal().CCStimDacOffset[S().CCGain & 3] : Cal().VCStimDacOffset;
}

int32_t GetExtStimPath_Y5Panel() {
  const Y5State& s = S();
  // 1 for test DAC path 3, 2 when the current mode's scale is nonzero, else 0.
  if (s.TestDacPath == 3) return 1;
  return (InCC() ? s.CCStimScale : s.StimScale) != 0 ? 2 : 0;
}

void WriteStimScale_Y5Panel(double& scale) {
  Y5State& s = S();
  scale = std::clamp(scale, -10.0, 10.0);
  // Stimulus source 0 with zero scale, 2 through test DAC path 3, else 1.
  ExtCCStim_Y5Set(scale != 0 && s.Mode != 0);
  StimSource_Y5Set(scale == 0 ? 0 : s.TestDacPath == 3 ? 2 : 1);
  const double k = Cal().kStimScale, b = Cal().bStimScale;
  // The first 8-bit DAC carries k·scale·255 + b and the second 255. If the first leaves 0..255 it
  // is pinned at that end and the second recomputed from b: k = 0.1, b = 128, scale = 6 gives 255
  // and (255 − 128)/0.6 ≈ 211.7 before DacValue_Y5Panel.
  double d1 = k * scale * 255 + b;
  double d2 = 255;
  if (d1 > 255.5) {
    d1 = 255;
    d2 = (255 - b) / (k * scale);
  } else if (d1 < 0) {
    d1 = 0;
    d2 = -b / (k * scale);
  }
  StimScaleDacs_Y5Set(DacValue_Y5Panel(d1, 1, 8), DacValue_Y5Panel(d2, 1, 8));
}

int32_t SetStimScale_Y5Panel(double scale) {
  Y5State& s = S();
  scale = std::clamp(scale, -10.0, 10.0);
  // Written only outside current clamp; stored in both cases for when the mode changes.
  if (!InCC()) WriteStimScale_Y5Panel(scale);
  s.StimScale = scale;
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_Y5Panel());
  return s.ExtStimPath;
}

int32_t SetExtStimPath_Y5Panel(double scale, int32_t path) {
  Y5State& s = S();
  // Path 1 needs IsYmp5N_Y5Base; any other invalid path becomes 0, which zeroes both the voltage-
  // and current-clamp scales.
  if (path > 2 || path < 0 || (path == 1 && !IsYmp5N_Y5Base)) path = 0;
  if (path == 1 || path == 2) {
    SetTestDacPath_Y5Panel(path == 1 ? 3 : 0);
    // Path 1 routes through test DAC path 3. In current clamp the scale is multiplied by the
    // current range's CC stimulus scale.
    if (InCC()) SetCCStimScale_Y5Panel(scale * GetCCStimScale_Y5Panel()); else SetStimScale_Y5Panel(scale);
  } else {
    SetTestDacPath_Y5Panel(0);
    SetStimScale_Y5Panel(0);
    SetCCStimScale_Y5Panel(0);
  }
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_Y5Panel());
  return s.ExtStimPath;
}

double Get_VrefX2_Factor_Y5Panel(bool on) { return on ? 5 : 1; }

bool ToggleVrefX2_Y5Panel(bool (*confirm)()) {
  Y5State& s = S();
  if (!s.HasExtStimRange) return true;
  const bool wanted = !s.VrefX2;
  // The C-fast high range is made to match the new VrefX2 state before the switch.
  if (s.CFastHigh != wanted) ToggleCFastRange_Y5Panel();
  SetVrefX2_Y5Panel(wanted);
  if (Status_JVT() != InterfaceState::Closed && confirm != nullptr && !confirm()) return false;
  LoadTheState_Y5Panel();
  return true;
}

void SetVrefX2_Y5Panel(bool on) {
  Y5State& s = S();
  if (!s.HasExtStimRange) on = false;
  s.VrefX2 = on;
  // The stimulus DAC scale and the Vmon x100 setting are re-derived for the new range.
  s.StimDacScale = StimDacScale_Y5Panel(on);
  SetVmonX100_Y5Panel(s.VmonX100);
  // Switching on (or forced on), the Rs value is rewritten before VrefX2; switching off, after it.
  // The leak is rewritten last.
  if (on || ForceVrefX2_Y5Base) {
    SetRsValue_Y5Panel(s.RsValue);
    VrefX2_Y5Set(true);
  } else {
    VrefX2_Y5Set(false);
    SetRsValue_Y5Panel(s.RsValue);
  }
  SetGLeak_Y5Panel(s.GLeak);
}
