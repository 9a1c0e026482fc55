// The calibration steps of the signal path behind the probe: filter 2's
// offset DACs and section constants, the external stimulus scaling DACs,
// the V-monitor's gain and offset, and the bandwidth of each filter-1
// setting. None of them fails the calibration: what they cannot find is a
// remark in the test output, and the record keeps a usable value.
#include <algorithm>
#include <cmath>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "amptest/TestIO.h"
#include "interface/ChirpReal.h"
#include "interface/VexaBoards.h"
#include "numerics/LinSearch.h"
#include "y5/Y5Measure.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Set.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"
#include "y5test/Y5TestFilter2.h"
#include "y5test/Y5Tester.h"

namespace {

// The last index of a buffer four times kChirp_Y5Tester long, the form in which the chirp and
// ChirpReal routines take their bounds; kBigBound is the same for kBigChirp_Y5Tester.
constexpr int32_t kBound = 4 * kChirp_Y5Tester - 1;
constexpr int32_t kBigBound = 4 * kBigChirp_Y5Tester - 1;

Y5Scale& Cal() { return Scale_Y5Scale; }
const Y5State& State() { return State_Y5Types; }

// Mean of 512 I-monitor samples taken 5e-5 apart; the rms is not used.
double ImonMean() {
  double mean = 0, rms = 0;
  MeanAndRms_Y5Measure(State().ImonAdc, 5e-5, 512, mean, rms, false);
  return mean;
}

double VmonMean() {
  double mean = 0, rms = 0;
  MeanAndRms_Y5Measure(State().VmonAdc, 5e-5, 512, mean, rms, false);
  return mean;
}

// The offset DAC value that nulls `error` (negative below the null), from
// 90 on, at least six and at most 21 settings; FALSE when the search ran
// into a limit.
bool OffsetSearch(uint16_t& field, double (*error)()) {
  // The search only ever sees 0..255, the offset DAC's range.
  LinSearchRecord search;
  Init_LinSearch(0, 255, 32, 4, 32, search);
  double x = 90;
  for (int32_t i = 1; i <= 21; ++i) {
    WriteRealFixed_TestIO(x, 10, 1);
    // A step of the search beyond 0..255 writes the nearer end. field always holds the value last
    // written, so after 21 rounds it is one step behind the x that Next_LinSearch would try next.
    field = static_cast<uint16_t>(std::clamp(x, 0.0, 255.0));
    F2OffsetDac_Y5Set(field);
    Wait_VexaBoards(2.0);
    const double e = error();
    // The error is printed times 1000 under the label mV.
    WriteRealFixed_TestIO(e * 1000, 10, 2);
    WriteString_TestIO(StrRef(" mV"));
    WriteLn_TestIO();
    // The check comes after the reading, so the last setting is measured and printed before the
    // loop stops.
    if (search.done && i > 5) break;
    Next_LinSearch(x, e, search);
  }
  DataArrayInfo_Y5Measure(StrRef("Mean"));
  return !search.atLimit;
}

// Nulls the I-monitor to the level the mux amplifier read with no signal in
// InitialSetup_Y5AutoCal.
double ImonError() { return ImonMean() - Cal().MuxAmpOffset; }

// Filter2_Y5AutoCal sets this to the V-monitor mean before switching filter 2 into that path, so
// the search brings the V-monitor back to that level. The sign is the reverse of ImonError's.
double vmonReference = 0;
double VmonError() { return vmonReference - VmonMean(); }

// One chirp into buffer and its transfer function; FALSE with failText
// written when the acquisition failed.
bool Chirp(int32_t adc, bool quickMux, double scale, float* buffer, int32_t bound, const char* failText,
           double& interval) {
  // interval is passed on by reference and read afterwards by the corner search. Resetting it here
  // makes every chirp start from 2e-5, not from what the previous chirp left in it.
  interval = 2e-5;
  return ChirpStep_Y5Tester(State().TestDac, adc, 3.0, interval, kChirp_Y5Tester, 4, buffer, bound, true, quickMux,
                            scale, -270, failText);
}

}  // namespace

void Filter2_Y5AutoCal() {
  double q = 0;
  // q only serves as an output here; the corner searches below overwrite it.
  const uint8_t version = IsF2Orig_Y5Tester(q) ? 1 : 2;
  Cal().F2CalibKind = version;
  // The same value goes to both sections' DACs and is the numerator of each section constant. For
  // example, with v = 50 and a corner at 10000 Hz, kSection1 = 0.005 and F2Var[0].kSection1 =
  // 1.417 × 0.005 = 0.007085.
  const uint16_t v = version == 2 ? 50 : 5;
  InitHardware_Y5Set();
  F2Part1Dacs_Y5Set(v);
  F2Part2Dacs_Y5Set(v);
  Filter2HighQ_Y5Set(true);
  SetTestDacPath_Y5Panel(0);
  SetMux_Y5Panel(5);
  Filter2Source_Y5Set(false, true, false);
  F2ImonBypass_Y5Set(false);
  Wait_VexaBoards(2.0);
  WriteString_TestIO(StrRef("Filter2 Offset Dac Imon:"));
  WriteLn_TestIO();
  // If the search does not converge, the offset keeps the last value it wrote, and only a remark
  // is printed.
  if (!OffsetSearch(Cal().F2OffsetDacImon, ImonError)) {
    WriteString_TestIO(StrRef(" no convergence of F2Offset_Imon. Final value:"));
    WriteInt_TestIO(Cal().F2OffsetDacImon, 4);
    WriteLn_TestIO();
    WriteLn_TestIO();
  }
  // Only hardware with bit 14 set has a V-monitor offset DAC of its own. Otherwise the V-monitor
  // offset copies the I-monitor one.
  if ((HardwareVersion_Y5Base & (1 << 14)) != 0) {
    vmonReference = VmonMean();
    Filter2Source_Y5Set(false, false, true);
    F2ImonBypass_Y5Set(true);
    Wait_VexaBoards(2.0);
    WriteString_TestIO(StrRef("Filter2 Offset Dac Vmon:"));
    WriteLn_TestIO();
    if (!OffsetSearch(Cal().F2OffsetDacVmon, VmonError)) {
      WriteLn_TestIO();
      WriteString_TestIO(StrRef(" no convergence of F2Offset_Vmon. Final value:"));
      WriteInt_TestIO(Cal().F2OffsetDacVmon, 4);
    }
    Filter2Source_Y5Set(true, false, false);
    F2ImonBypass_Y5Set(false);
    Wait_VexaBoards(2.0);
  } else {
    Cal().F2OffsetDacVmon = Cal().F2OffsetDacImon;
  }
  SetGain_Y5Panel(0);
  SetF2Source_Y5Panel(0);
  SetTestDacPath_Y5Panel(2);
  SetFilter1_Y5Panel(0);
  SetMux_Y5Panel(8);
  MakeChirp_Y5Tester();
  MakeChirp_ChirpReal(kChirp_Y5Tester, BigChirp_Y5Tester, kBigBound);
  double interval = 2e-5;
  if (!Chirp(State().MuxAdc, true, 1.0, ChirpArray_Y5Tester, kBound, "Error acquiring signal OutAmp to Filter 2 Pol 1",
             interval)) {
    return;
  }
  double f1 = 0, f2 = 0;
  // A failed search or a corner at or below zero prints an error and keeps both section-1
  // constants as they were.
  if (FindCornerFrequencyAndQ_ChirpReal(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, kBound, -90, 3000, f1, q) &&
      f1 > 0) {
    Cal().F2Var[1].kSection1 = v / f1;
    Cal().F2Var[0].kSection1 = 1.417 * Cal().F2Var[1].kSection1;
    WriteLabelled_Y5AutoCal("Filter 2: kSection1 = ", Cal().F2Var[1].kSection1, 10, 3);
    WriteLn_TestIO();
  } else {
    WriteError_Y5Tester("Error in FindCornerFrequency for Filter 2 section 1");
  }
  // The I-monitor output inverts; over section 1 it leaves section 2.
  if (!Chirp(State().ImonAdc, false, -1.0, BigChirp_Y5Tester, kBigBound, "Error acquiring signal OutAmp to Filter 2",
             interval)) {
    return;
  }
  // This needs ChirpArray_Y5Tester to still hold the section-1 result from the first chirp. The
  // second chirp writes only into BigChirp_Y5Tester.
  TransferFunctionRatio_ChirpReal(kChirp_Y5Tester, BigChirp_Y5Tester, kBigBound, ChirpArray_Y5Tester, kBound, -270);
  if (FindCornerFrequencyAndQ_ChirpReal(interval, kChirp_Y5Tester, BigChirp_Y5Tester, kBigBound, -90, 3000, f2, q) &&
      f2 > 0) {
    Cal().F2Var[1].kSection2 = v / f2;
    Cal().F2Var[0].kSection2 = 1.589 * Cal().F2Var[1].kSection2;
    WriteLabelled_Y5AutoCal("          kSection2 = ", Cal().F2Var[1].kSection2, 10, 3);
    WriteLn_TestIO();
  } else {
    WriteError_Y5Tester("Error in FindCornerFrequency for Filter 2 section 2");
  }
}

void StimScale_Y5AutoCal() {
  const Y5State& s = State();
  InitHardware_Y5Set();
  SetTestDacPath_Y5Panel(3);
  SetMux_Y5Panel(0);
  // The search starts 8 below the stored value. For example, a stored 130.7 starts it at 122.
  double b = std::trunc(Cal().bStimScale) - 8;
  LinSearchRecord search;
  Init_LinSearch(0, 255, 16, 8, 16, search);
  WriteString_TestIO(StrRef("bStimScale:"));
  for (int32_t i = 0; i < 21 && !search.done; ++i) {
    // The +0.1 keeps a b that lies a hair below a whole number from truncating one step lower, so
    // 122.9999 gives 123.
    StimScaleDacs_Y5Set(static_cast<uint16_t>(std::clamp(std::trunc(b + 0.1), 0.0, 255.0)), 32);
    const double m = Gain_Y5Measure(s.TestDac, s.MuxAdc, 10.0, true, true);
    WriteRealFixed_TestIO(b, 10, 2);
    Next_LinSearch(b, -m, search);
  }
  DataArrayInfo_Y5Measure(StrRef("Gain"));
  // A search that ran into a limit or used all 21 rounds falls back to 130.
  Cal().bStimScale = b;
  if (search.atLimit || !search.done) {
    Cal().bStimScale = 130;
    WriteLn_TestIO();
    WriteString_TestIO(StrRef("Error determining bStimScale. Default used."));
  }
  StimScaleDacs_Y5Set(0, 255);
  const double g = Gain_Y5Measure(s.TestDac, s.MuxAdc, 8.0, true, true) / Cal().MuxAmpGain;
  DataArrayInfo_Y5Measure(StrRef("Gain"));
  if (std::abs(g) < 0.03) {
    WriteLn_TestIO();
    WriteLabelled_Y5AutoCal("StimScale gain is too low:", g, 10, 3);
  } else {
    // For example, bStimScale = 130 and g = −0.5 give kStimScale = −(130 / −127.5) ≈ 1.020. If |g|
    // < 0.03, the old value stays.
    Cal().kStimScale = -(Cal().bStimScale / (g * 255));
  }
  WriteLn_TestIO();
  WriteLabelled_Y5AutoCal("kStimScale = ", Cal().kStimScale, 10, 2);
  WriteLn_TestIO();
  SetTestDacPath_Y5Panel(0);
  SetStimScale_Y5Panel(0);
}

void VmonGainAndOffset_Y5AutoCal() {
  const Y5State& s = State();
  InitHardware_Y5Set();
  // Without bit 9, the gain and offset are fixed at 0.01 and 0 and nothing is measured.
  if ((HardwareVersion_Y5Base & (1 << 9)) == 0) {
    Cal().VmonGain = 0.01;
    Cal().VmonOffset = 0;
    return;
  }
  const double m0 = VmonMean();
  // g0 is only printed. The gain that is kept comes from the x100 setting.
  const double g0 = Gain_Y5Measure(s.StimDac, s.VmonAdc, 5.0, false, false);
  SetVmonX100_Y5Panel(true);
  const double m1 = VmonMean();
  const double g1 = Gain_Y5Measure(s.StimDac, s.VmonAdc, 0.5, false, false);
  SetVmonX100_Y5Panel(false);
  // For example, g1 = 10 gives VmonGain = 0.01. A zero g1 keeps the old gain, while the offset is
  // still the difference of the two means.
  if (g1 != 0) Cal().VmonGain = 0.1 / g1;
  Cal().VmonOffset = m0 - m1;
  WriteLabelled_Y5AutoCal(" Vmon gain =", g0, 6, 3);
  WriteLabelled_Y5AutoCal(" /", g1, 6, 3);
  WriteLn_TestIO();
}

void F1Bandwidth_Y5AutoCal() {
  WriteString_TestIO(StrRef("Filter 1 Bandwidth:"));
  WriteLn_TestIO();
  InitHardware_Y5Set();
  SetTestDacPath_Y5Panel(1);
  SetMux_Y5Panel(7);
  MakeChirp_Y5Tester();
  for (int32_t i = 0; i <= LastF1Filter_Y5Tester(); ++i) {
    double& bandwidth = Cal().F1Bandwidths[i];
    // Reset before each setting, so a failed acquisition or −3 dB search leaves 0 in the record.
    // The printout is in kHz, so the value is in Hz.
    bandwidth = 0;
    double interval = 5e-6;
    SetFilter1_Y5Panel(i);
    if (WriteState_TestBase && WriteStateProc_Protocol != nullptr) WriteStateProc_Protocol();
    if (ChirpStep_Y5Tester(State().TestDac, State().MuxAdc, 3.0, interval, kChirp_Y5Tester, 4, ChirpArray_Y5Tester,
                           kBound, true, true, 1.0, -270, "Error acquiring signal for Filter1")) {
      if (!FindMinus3db_ChirpReal(interval, kChirp_Y5Tester, ChirpArray_Y5Tester, kBound, 5000, bandwidth)) {
        bandwidth = 0;
        WriteError_Y5Tester("Error in FindMinus3db for Filter1");
      }
    }
    WriteRealFixed_TestIO(bandwidth / 1000, 10, 2);
    WriteString_TestIO(StrRef(" kHz"));
    WriteLn_TestIO();
  }
}
