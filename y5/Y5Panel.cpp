/*
 * Turns panel settings into switch and DAC writes through Y5Set, keeping the state record and the
 * calibration table in step with what was written. Most setters reject an out-of-range request
 * with the range error. Derived values such as the current and V-monitor bandwidths, the real
 * current gain and the CC gain are recomputed after each change that feeds them. SetRange
 * reapplies the whole calibration of a gain range, so a value stored there, such as the probe
 * offset, returns on the next range change.
 */
#include "y5/Y5Panel.h"

#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"

#include "interface/VexaBoards.h"

#include <cmath>

namespace {

Y5State& S() { return State_Y5Types; }
Y5Scale& Cal() { return Scale_Y5Scale; }
bool InCC() { return S().Mode == 2; }
bool Testing() { return TesterMode_Y5Base; }

void RangeError() { Error_Y5Error = kRangeError_Y5Error; }

// Probe speed of a gain range in a clamp mode.
void ProbeSpeedFor(int32_t range, bool currentClamp) {
  LowGainCClamp_Y5Set(!currentClamp || range == 0);
  ProbeSpeed_Y5Set(currentClamp || range == 0);
}

// Mux 11 uses filter 2 alone; otherwise the two filters combine as inverse squares: 10000 Hz and
// 10000 Hz give about 7071 Hz. With neither value positive the bandwidth is left as it was.
void RecomputeImonBandwidth() {
  Y5State& s = S();
  if (s.Mux == 11) {
    s.ImonBandwidth = s.F2Frequency;
  } else if (s.Filter1 == 3 && HasRefGainTrim_Y5Panel()) {
    s.ImonBandwidth = 15;
  } else if (s.F2Response != 0 && s.F2Response != 1) {
    s.ImonBandwidth = s.F1Bandwidth;
  } else if (s.F1Bandwidth > 0 && s.F2Frequency > 0) {
    s.ImonBandwidth = 1.0 / std::sqrt(1.0 / (s.F1Bandwidth * s.F1Bandwidth) + 1.0 / (s.F2Frequency * s.F2Frequency));
  }
}

void RecomputeVmonBandwidth() {
  Y5State& s = S();
  s.VmonBandwidth = s.F2Response == 3 || s.F2Response == 4 ? s.VmonFilterFreq : 100000;
}

// The filter-2 connections: the response used for the current monitor and
// the one used for the V-monitor.
void Connections(int32_t& request, int32_t& imon, int32_t& vmon) {
  Y5State& s = S();
  if (s.HasVmonFilter) {
    int32_t source = 0;
    if (!s.HasExtStimRange || s.Mux == 11) {
      if (request == 3 || request == 4) request = 0;
      imon = vmon = request;
    } else if (request == 3 || request == 4) {
      imon = 2;
      vmon = request;
      source = 2;
    } else {
      imon = request;
      vmon = 2;
    }
    SetF2Source_Y5Panel(source);
    F2ImonBypass_Y5Set(imon == 2);
  } else {
    if (request == 2) request = s.F2Response;
    if (request > 1) request = BoardState_Y5Base.F2ResponseSaved >= 2 ? BoardState_Y5Base.F2ResponseSaved : 0;
    imon = vmon = request;
  }
}

// Range 3 at gain range 2 is demoted to 2 and written back; any other value than 0, 2 and 3 sets
// the range error and writes nothing.
void TestRangeHardware(int32_t& v) {
  const int32_t source = S().TestDacPath == 4 ? 1 : 2;
  int32_t caps = 0;
  int32_t src = source;
  switch (v) {
    case 3:
      if (S().GainRange == 2) {
        v = 2;
        caps = 1;
      } else {
        caps = 2;
      }
      break;
    case 2: caps = 1; break;
    case 0:
      caps = 0;
      src = 0;
      break;
    default: RangeError(); return;
  }
  TestIntegratorSource_Y5Set(static_cast<uint16_t>(src));
  TestIntInjCaps_Y5Set(static_cast<uint16_t>(caps));
}

}  // namespace

// NaN or negative gives 0 with x set to 0; above full scale x is set to what the DAC can reach: x
// 3.0 and k 100 at 8 bits give 255 and x 2.55.
uint16_t DacValue_Y5Panel(double& x, double k, int32_t bits) {
  const double top = bits == 8 ? 255.0 : 4095.0;
  const double y = x * k;
  if (!(y >= 0)) {
    x = 0;
    return 0;
  }
  if (y > top) {
    x = k != 0 ? top / k : 0;
    return static_cast<uint16_t>(top);
  }
  return static_cast<uint16_t>(std::lround(y));
}

void SetRange_Y5Panel(int32_t r) {
  Y5State& s = S();
  if (r < 0 || r > 2) {
    RangeError();
    return;
  }
  // Outside tester mode range 2 in current clamp becomes 1; with CFastHigh and no reference trim
  // it keeps the present range, 2 becoming 1; range 0 without CC high gains becomes 1.
  if (!Testing()) {
    if (r == 2) {
      if (InCC()) {
        r = 1;
      } else if (s.CFastHigh && !HasRefGainTrim_Y5Panel()) {
        r = s.GainRange == 2 ? 1 : s.GainRange;
      }
    } else if (r == 0 && InCC() && !s.HasCCHighGains) {
      r = 1;
    }
  }
  s.GainRange = static_cast<uint8_t>(r);
  const Y5ScaleRange& g = Cal().Range[r];
  HFCompDac_Y5Set(g.HFCompDac);
  GainTrimDac_Y5Set(g.GainTrimDac);
  SetProbeOffset_Y5Panel(g.ProbeOffsetDac);
  TFastDacs_Y5Set(g.TFastDac2, g.TFastDac1);
  TSlowDacs_Y5Set(g.TSlowDac2, g.TSlowDac1);
  TRangeSwitches_Y5Set(g.RangeSwitches);
  HFCompSwitches_Y5Set(g.HFCompSwitches);
  if (r == 0) ProbeSpeedFor(0, InCC());
  const bool rsOn = s.RsOn;
  // Rs compensation is off while the probe resistor changes and is restored after.
  SetRsOn_Y5Panel(false);
  ProbeResistor_Y5Set(g.ProbeResistor);
  SetRsOn_Y5Panel(rsOn);
  if (r != 0) ProbeSpeedFor(r, InCC());
  s.StimDacOffset = GetStimDacOffset_Y5Panel();
  s.RealCurrentGain = GetCurrentGain_Y5Panel(s.GainRange, s.Gain);
  SetVpOffset_Y5Panel(s.VpOffset);
  SetGLeak_Y5Panel(s.GLeak);
  if (Testing()) SetRsValue_Y5Panel(s.RsValue); else SetRsComp_Y5Panel(s.RsFraction);
  SetRsOn_Y5Panel(s.RsOn);
  // Range 0 with CC range 1 gives CC gain 3; range 1 with CC range 1 gives 1.
  if (InCC()) s.CCGain = s.GainRange != 0 ? (s.CCRange == 1 ? 1 : 0) : (s.CCRange == 1 ? 3 : 2);
  CCOffsetDac_Y5Set(Cal().CCOffsetDac[s.CCGain & 3]);
  if (!InCC()) {
    double v = s.VHold;
    WriteHolding_Y5Panel(v);
  }
}

void SetProbeOffset_Y5Panel(uint16_t value) {
  ProbeOffsetDac_Y5Set(value);
  // Kept in the current range's calibration, so the next SetRange writes it again.
  Cal().Range[S().GainRange % 3].ProbeOffsetDac = value;
}

void SetGain_Y5Panel(int32_t step) {
  static const int32_t kFactors[6] = {1, 2, 4, 10, 20, 40};
  if (step < 0 || step > 5) {
    RangeError();
    return;
  }
  OutputAmpGain_Y5Set(kFactors[step]);
  S().Gain = static_cast<uint8_t>(step);
  S().RealCurrentGain = GetCurrentGain_Y5Panel(S().GainRange, step);
}

void SetFilter1_Y5Panel(int32_t code) {
  Y5State& s = S();
  // In current clamp the request is replaced by the CC gain: gain 2 or 3 gives code 1, any other
  // gives 2.
  if (InCC()) code = s.CCGain == 2 || s.CCGain == 3 ? 1 : 2;
  static const uint16_t kOutput[4] = {0, 2, 1, 2};
  if (code < 0 || code > 3) {
    RangeError();
    return;
  }
  Filter1_Y5Set(code);
  OutputFilter_Y5Set(kOutput[code]);
  s.Filter1 = static_cast<uint8_t>(code);
  s.F1Bandwidth = Filter1Bandwidth_Y5Panel(code);
  // Only a voltage-clamp setting is remembered for the board.
  if (!InCC()) BoardState_Y5Base.VCFilter1 = static_cast<uint8_t>(code);
}

void SetF2Source_Y5Panel(int32_t source) {
  Filter2Source_Y5Set(source == 0, source == 1, source == 2);
  F2OffsetDac_Y5Set(source == 2 ? Cal().F2OffsetDacVmon : Cal().F2OffsetDacImon);
  S().F2Source = static_cast<uint8_t>(source);
}

void SetFilter2Dacs_Y5Panel(double& f, int32_t response) {
  // Raised to 100 Hz even when the response needs no DACs and nothing is written.
  if (f < 100) f = 100;
  int32_t block = 0;
  if (response == 0 || response == 3) block = 0;
  else if (response == 1 || response == 4) block = 1;
  else return;
  const F2VarType& var = Cal().F2Var[block];
  const bool quadratic = S().F2CalibKind < 2;
  // One x through both sections: a section that cannot reach it limits it
  // for the other, and a limited second section recomputes the first.
  double x = quadratic ? f + 5e-5 * f * f : f;
  uint16_t d1 = DacValue_Y5Panel(x, var.kSection1, 8);
  const uint16_t d2 = DacValue_Y5Panel(x, var.kSection2, 8);
  if (d2 == 255) d1 = DacValue_Y5Panel(x, var.kSection1, 8);
  f = quadratic ? (std::sqrt(1 + 2e-4 * x) - 1) / 1e-4 : x;
  Filter2HighQ_Y5Set(var.Flag);
  F2Part1Dacs_Y5Set(d1);
  F2Part2Dacs_Y5Set(d2);
}

void SetF2Frequency_Y5Panel(double f) {
  Y5State& s = S();
  int32_t response = s.F2Response;
  int32_t imon = 0, vmon = 0;
  // The response may be rewritten; the DACs are set only when the current monitor runs through the
  // filter, and then the frequency stored is the one reached.
  Connections(response, imon, vmon);
  s.F2Response = static_cast<uint8_t>(response);
  if (imon == 0 || imon == 1) {
    SetFilter2Dacs_Y5Panel(f, s.F2Response);
    BoardState_Y5Base.F2ResponseSaved = s.F2Response;
  }
  s.F2Frequency = f;
  RecomputeImonBandwidth();
}

void SetF2Response_Y5Panel(int32_t response) {
  Y5State& s = S();
  if (response < 0 || response > 4) {
    RangeError();
    return;
  }
  int32_t imon = 0, vmon = 0;
  // The request as rewritten by the routing is what gets stored.
  Connections(response, imon, vmon);
  if (imon == 0 || imon == 1) {
    double f = s.F2Frequency;
    SetFilter2Dacs_Y5Panel(f, s.F2Response);
  } else if (vmon == 3 || vmon == 4) {
    double f = s.VmonFilterFreq;
    SetFilter2Dacs_Y5Panel(f, s.F2Response);
  }
  s.F2Response = static_cast<uint8_t>(response);
  RecomputeImonBandwidth();
  RecomputeVmonBandwidth();
}

void SetVmonFilter_Y5Panel(double f) {
  Y5State& s = S();
  int32_t response = s.F2Response;
  int32_t imon = 0, vmon = 0;
  Connections(response, imon, vmon);
  // Written to the DACs only when the V-monitor runs through the filter, which may also correct
  // `f` before it is stored.
  if (vmon == 3 || vmon == 4) SetFilter2Dacs_Y5Panel(f, s.F2Response);
  s.VmonFilterFreq = f;
  RecomputeVmonBandwidth();
}

void SetF2Bandwidth_Y5Panel(double b) {
  Y5State& s = S();
  double f = b;
  if (s.Mux != 11) {
    if (b >= s.F1Bandwidth) {
      f = s.Filter1 == 3 && HasRefGainTrim_Y5Panel() ? 100 : 1e6;
    } else if (b < 100) {
      f = 100;
    } else if (s.F2Response == 2) {
      // With filter 2 bypassed nothing is computed: the wish itself is kept,
      // so the record never holds an undefined frequency.
      f = b;
    } else {
      // Inverse of the bandwidth combination: 7071 Hz wanted with filter 1 at 10000 Hz gives about
      // 10000 Hz for filter 2.
      f = 1.0 / std::sqrt(1.0 / (b * b) - 1.0 / (s.F1Bandwidth * s.F1Bandwidth));
    }
  }
  SetF2Frequency_Y5Panel(f);
}

void SetMux_Y5Panel(int32_t channel) {
  MuxChannel_Y5Set(channel);
  S().Mux = static_cast<uint8_t>(channel);
  RecomputeImonBandwidth();
}

void SetMuxGain_Y5Panel(bool on) {
  if ((HardwareVersion_Y5Base & 1) == 0) return;
  MuxGainx64_Y5Set(on);
  S().MuxGain = false;
}

void SetVmonX100_Y5Panel(bool on) {
  Y5State& s = S();
  // Without the x100 stage the setting is forced off, and the record shows off.
  if (!s.HasVmonX100) on = false; else VmonX100_Y5Set(on);
  s.VmonX100 = on;
  if (on) {
    s.VmonFactor = Cal().VmonGain;
    s.VmonOffset = Cal().VmonOffset * Cal().VmonGain;
  } else {
    s.VmonFactor = 0.1;
    s.VmonOffset = 0;
  }
  // A doubled reference multiplies factor and offset by 5: x100 off gives 0.5.
  const double k = s.VrefX2 || ForceVrefX2_Y5Base ? 5 : 1;
  s.VmonFactor *= k;
  s.VmonOffset *= k;
}

void SetStimFilter_Y5Panel(bool on) {
  // The hardware switch is skipped in current clamp, but the record and its corner frequency still
  // follow.
  if (!InCC()) StimFilter_Y5Set(on);
  S().StimFilter = on;
  S().StimFilterHz = on ? 10000 : 100000;
}

void SetExternalFilterPath_Y5Panel(bool on) {
  Y5State& s = S();
  if (on) {
    StimScaleDacs_Y5Set(static_cast<uint16_t>(std::lround(Cal().bStimScale)), 255);
    StimFilter_Y5Set(false);
    Filter2Source_Y5Set(false, true, false);
    StimSource_Y5Set(1);
    // The mux is set before the filters are reapplied, so the bandwidths are computed for the new
    // mux.
    SetMux_Y5Panel(11);
  } else {
    SetStimScale_Y5Panel(s.StimScale);
    SetStimFilter_Y5Panel(s.StimFilter);
    SetF2Source_Y5Panel(s.F2Source);
    SetMux_Y5Panel(5);
  }
  SetFilter1_Y5Panel(s.Filter1);
  SetF2Bandwidth_Y5Panel(s.ImonBandwidth);
}

void SetTestRange_Y5Panel(int32_t r) {
  Y5State& s = S();
  if (r != 0 && r != 2 && r != 3) {
    RangeError();
    return;
  }
  // Outside mode 0 the hardware gets range 0 while the record keeps the request.
  if (s.Mode == 0) {
    TestRangeHardware(r);
  } else {
    int32_t zero = 0;
    TestRangeHardware(zero);
  }
  s.TestRange = static_cast<uint8_t>(r);
}

void SetTestDacPath_Y5Panel(int32_t p) {
  Y5State& s = S();
  StimSource_Y5Set(s.StimScale != 0 ? 1 : 0);
  TestDacToProbeOut_Y5Set(false);
  TestDacToOutputAmp_Y5Set(false);
  // Both routes are cleared and the test range reapplied before a new path is switched; path 4 is
  // stored first so the range uses source 1.
  SetTestRange_Y5Panel(s.TestRange);
  switch (p) {
    case 0: break;
    case 1: TestDacToProbeOut_Y5Set(true); break;
    case 2: TestDacToOutputAmp_Y5Set(true); break;
    case 3: StimSource_Y5Set(2); break;
    case 4:
      s.TestDacPath = 4;
      SetTestRange_Y5Panel(s.TestRange);
      break;
    default: RangeError(); return;
  }
  s.TestDacPath = static_cast<uint8_t>(p);
  s.ExtStimPath = static_cast<uint8_t>(GetExtStimPath_Y5Panel());
}

void SetTestDacOut_Y5Panel(bool on) {
  TestDacOut_Y5Set(on);
  // The quick flag is the inverse of the output switch.
  S().QuickTestDac = !on;
}

void SetQTestDac_Y5Panel(bool quick) {
  if (quick != S().QuickTestDac) SetTestDacOut_Y5Panel(!quick);
}

void SetQMuxAdc_Y5Panel(bool quick) {
  // Only a quadro board has the quick mux-ADC switch.
  if (S().IsQuadro && quick != S().QuickMuxAdc) {
    QMuxAdc_Y5Set(quick);
    S().QuickMuxAdc = quick;
  }
}

void Flush_Y5Panel() {
  // Both quick paths go back to normal before the cache is flushed, and the flush happens only
  // while sending is on.
  SetQTestDac_Y5Panel(false);
  SetQMuxAdc_Y5Panel(false);
  if (SendToHardware_Y5Set) FlushCache_VexaBoards();
}

void SetBathSense_Y5Panel(bool on) {
  if (S().HasBathSense) BathSense_Y5Set(on); else on = false;
  S().BathSense = on;
}

void SetRefGainTrim_Y5Panel(bool on, int32_t v) {
  if (HasRefGainTrim_Y5Panel()) {
    // Clamped to the 12-bit range: 5000 becomes 4095; without the trim the record shows off and 0.
    v = v < 0 ? 0 : v > 4095 ? 4095 : v;
    RefGainTrimOn_Y5Set(on);
    RefGainTrimDac_Y5Set(static_cast<uint16_t>(v));
  } else {
    on = false;
    v = 0;
  }
  S().RefGainTrimOn = on;
  S().RefGainTrim = static_cast<int16_t>(v);
}

double GetMuxAdcOffset_Y5Panel() { return -Cal().MuxAdcOffset; }

// The `& 3` keeps the index within the four injection capacitors.
double RealTestGain_Y5Panel() { return 1000 * Cal().InjectionCap[S().TestRange & 3]; }
