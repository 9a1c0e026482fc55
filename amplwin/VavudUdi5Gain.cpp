/*
 * Sets the YMP5/16's gain range, current and voltage-monitor filters and clamp mode, and scales
 * the live monitor and stimulus channels. The panel's Set calls collect each request,
 * Flush_Y5Panel sends it to the board, and Refresh_VavudUdi5 and Redraw then show what the board
 * realised. Filter requests within 5 % of the present bandwidth are dropped unless forced.
 * Ymp5Scaling_VavudUdi5 writes each scale and offset both into the digitizer's live channel and
 * into the settings' AdcTheo and DacTheo entries, so the two agree after every change.
 */
#include "amplwin/VavudUdi5.h"
#include "amplwin/VavudUdi5Items.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AutoZero.h"
#include "amplifier/Ymp5n.h"
#include "amplwin/AmplWinProcs.h"
#include "amplwin/RozudO5Zida.h"
#include "amplwin/RuvadE5Vavu.h"
#include "amplwin/Ymp5Debug.h"
#include "amplwin/ZavezEvizA5.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "tree/RunState.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Types.h"

#include <algorithm>
#include <cmath>
#include <string>

// Once true, CheckVinConnection_VavudUdi5 returns at once.
bool VmonChecked_VavudUdi5 = false;

namespace {

using namespace ampl;
using namespace y5win;

Y5State& S() { return State_Y5Types; }
bool Ymp5Model() { return Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp5); }
// Bypass support is bit 11 of the hardware version.
bool HasBypass() { return (HardwareVersion_Y5Base >> 11 & 1) != 0; }

// A relative change of more than 5 %: smaller ones are not worth a switch.
bool Differs(double wanted, double present) { return std::fabs(wanted - present) / present > 0.05; }

bool ChangeCurrentBandwidth(double bw) {
  const double configured = Settings_Setup.Bandwidth.value;
  return configured > 0 && Differs(bw, configured);
}

// The filter-2 response a board without Rs compensation goes back to: its
// saved one, where Bypass stands for Bessel.
uint8_t SavedResponse() {
  const uint8_t r = BoardState_Y5Base.F2ResponseSaved;
  return r == 2 ? 0 : r;
}

// "label", the volts in eight places, "V".
void WriteVolts(const char* label, double volts) {
  WriteString_TermIO(StrRef::FromC(label));
  WriteEngineering_TermIO(volts, 8, 7);
  WriteLine_TermIO("V");
}

}  // namespace

bool SetY5Range_VavudUdi5(int32_t range, int32_t step) {
  Y5State& y = S();
  // Mode 2 is current clamp; the gain step alone may still change when the range stays the same.
  if (range != y.GainRange && y.Mode == 2) {
    WriteAlertLine_TermIO("Gain Range cannot be changed while in Current Clamp Mode!");
    return false;
  }
  // The gain goes down before a range switch and up after it, so that the
  // output never passes through a gain above both.
  if (step < y.Gain) SetGain_Y5Panel(step);
  if (range != y.GainRange) SetRange_Y5Panel(range);
  if (step > y.Gain) SetGain_Y5Panel(step);
  Flush_Y5Panel();
  if (!Final()) return true;
  // C-slow range 3 is not kept together with gain range 2: it drops to range 2.
  if (y.CSlowRange == 3 && y.GainRange == 2) {
    y.CSlowRange = 2;
    SetCSlowRange_VavudUdi5();
    Redraw(kCSlowRange);
  }
  Select_AutoZero();
  for (int32_t item : {kVzero, kRsComp, kGLeak}) Redraw(item);
  EnableCCGainAndCCTracking_RozudO5Zida(true);
  return true;
}

bool ChangeImonBandwidth_VavudUdi5(const Y5State& state, double bw) {
  if (state.F1Bandwidth > 0 && Differs(bw, state.F1Bandwidth)) return true;
  if (ChangeCurrentBandwidth(bw)) return true;
  // Response 2 is the Bypass response; with it, any bandwidth up to 15100 Hz asks for a change.
  return state.F2Response == 2 && bw <= 15100;
}

void SetCurrFilter_VavudUdi5(double bw, bool allowChannelSwitch, bool force, bool update) {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return;
  Y5State& y = S();
  if (!force && !ChangeImonBandwidth_VavudUdi5(y, bw)) return;
  // Filter 1, the filter-2 response and the monitor channel are only chosen with Rs compensation
  // off and outside current clamp; otherwise only the filter-2 bandwidth changes.
  if (!(y.RsOn || y.Mode == 2)) {
    int32_t f = 2, r = SavedResponse(), ch = y.ImonAdc;
    // E.g. bw 20000 Hz gives filter 1 set to 1, response 2 and channel -3; 10000 Hz keeps the
    // saved response with filter 1 set to 1; 5000 Hz uses filter 1 set to 2.
    if (bw <= 50 && HasRefGainTrim_Y5Panel()) {
      f = 3;
      r = y.F2Response;
    } else if (bw > 30100) {
      f = 0, r = 2, ch = -3;
    } else if (bw > 15100) {
      f = 1, r = 2, ch = -3;
    } else if (bw > 8100) {
      f = 1;
    }
    // Boards with Bypass switch the response; the others switch the monitor channel instead, and
    // when that is not allowed filter 1 goes no higher than setting 1.
    if (HasBypass()) {
      if (r != y.F2Response) {
        SetF2Response_Y5Panel(r);
        EnableFilter2_RozudO5Zida(update);
        if (update) Redraw(kF2Response);
      }
    } else {
      if (allowChannelSwitch && ch != BoardState_Y5Base.ShownAdc) DoSetOsciChannel_AmplProcs(ch, true);
      if (!allowChannelSwitch && f == 0) f = 1;
    }
    if (f != y.Filter1) {
      SetFilter1_Y5Panel(f);
      if (update) Redraw(kFilter1);
    }
  }
  // The filter-2 bandwidth is set in every case that got this far.
  SetF2Bandwidth_Y5Panel(bw);
  Flush_Y5Panel();
  Refresh_VavudUdi5();
  if (update) Redraw(kFilter2);
}

void SetVMonFilter_VavudUdi5(double bw, int32_t board, bool update) {
  Y5State& y = S();
  // A bandwidth not yet set (zero or less) is always written.
  if (y.VmonBandwidth > 0 && !Differs(bw, y.VmonBandwidth)) return;
  if (board != y.ActiveBoard) {
    // The selector position is kept across the board switch, and the new board stays the active
    // one.
    const int32_t position = y.SelectorPosition;
    SetY5Board_Y5Panel(board);
    SetSelector_Y5Panel(position);
  }
  SetVmonFilter_Y5Panel(bw);
  Flush_Y5Panel();
  Refresh_VavudUdi5();
  if (update) Redraw(kFilter2);
}

bool Filter1Allowed_VavudUdi5() {
  const Y5State& y = S();
  // Allowed with Rs compensation off, or in current clamp on a model other than the YMP5.
  return !y.RsOn || (y.Mode == 2 && !Ymp5Model());
}

void KeepFilter2Bandwidth_VavudUdi5() {
  const Y5State& y = S();
  const SettingsRecord& s = Settings_Setup;
  const double interval = GetAmplSettings_AmplInit().testZuzevInt;
  // Responses 3 and 4 put filter 2 on the voltage monitor.
  const bool vmon = y.F2Response == 3 || y.F2Response == 4;
  double bw = vmon ? y.VmonBandwidth : y.ImonBandwidth;
  // With auto filter the bandwidth follows the test interval: factor 2 and interval 1e-4 s give 1
  // / (2 × 1e-4) = 5000 Hz.
  if (s.AutoFilter && s.TestFilterFactor > 0 && interval > 0) bw = 1.0 / (s.TestFilterFactor * interval);
  if (vmon) {
    SetVmonFilter_Y5Panel(bw);
  } else {
    SetF2Bandwidth_Y5Panel(bw);
  }
  Flush_Y5Panel();
  Refresh_VavudUdi5();
  Redraw(kFilter2);
  Redraw(kF2Response);
}

void CheckVinConnection_VavudUdi5() {
  const Y5State& y = S();
  if (!Ymp5Model() || Status_JVT() != InterfaceState::Open || VmonChecked_VavudUdi5 || y.Mode == 2 ||
      y.HasInternalVmon || !EnableJVT_Amplifier)
    return;
  const int32_t adc = Settings_Setup.VoltageIn;
  const std::string n = std::to_string(adc);
  // A stimulus DAC scale of zero or less falls back to 10.
  const double scale = y.StimDacScale > 0 ? y.StimDacScale : 10.0;
  for (;;) {
    Flush_Amplifier();
    const double measured = ReadAdcReal_JVT(adc) / scale;
    // A reading within 0.15 V of the holding potential passes and ends the check for this run.
    if (std::fabs(measured - y.VHold) < 0.15) break;
    WriteVolts("Checking V-monitor - measured:", measured);
    WriteVolts("                    should be:", y.VHold);
    Beep_Alert();
    const int32_t answer = Choice_Alert(
        StrRef("The ADC[" + n + "] seems not connected to the YMP5 \"VOLTAGE MONITOR\".  Please, connect ADC[" + n +
               "] to \"VOLTAGE MONITOR\"  with a BNC-cable."),
        "Don't check", "Check later", "Check again", 3);
    // "Check later", or no dialog at all: asked again at the next change.
    if (answer == 1) break;
    // "Don't check" (1) ends like a pass; "Check again" (3) measures once more.
    if (answer != 3) return;
  }
  VmonChecked_VavudUdi5 = true;
}

void SwitchMode_VavudUdi5(int32_t clampMode) {
  Y5State& y = S();
  const bool gently = GentleCCSwitch_VavudUdi5 != 0;
  if (clampMode == 2) {
    // The mode switch may change the Rs switch; it is put back to what it was before entering
    // current clamp.
    const bool rsOn = y.RsOn;
    if (gently) {
      SetModeGently_Y5Auto(2);
    } else {
      // A direct switch zeroes the current-clamp holding current first.
      y.CCIHold = 0;
      SetMode_Y5Panel(2);
    }
    if (y.RsOn != rsOn) SetRsOn_Y5Panel(rsOn);
  } else if (gently) {
    SetModeGently_Y5Auto(clampMode);
  } else {
    SetMode_Y5Panel(clampMode);
  }
  Flush_Y5Panel();
}

void EnterCurrentClampRange_VavudUdi5() {
  const Y5State& y = S();
  // Current-clamp gains 2 and 3 need gain range 0, the others range 1.
  const int32_t r = y.CCGain == 2 || y.CCGain == 3 ? 0 : 1;
  // Going up a range starts at step 0, going down starts at step 5, the same range keeps the gain;
  // SetY5Range_VavudUdi5 refuses a range change once Mode is 2, so this only takes effect while
  // Mode is not yet 2.
  const int32_t step = y.GainRange < r ? 0 : y.GainRange > r ? 5 : y.Gain;
  SetY5Range_VavudUdi5(r, step);
}

namespace {

// The monitor input the multiplexer feeds: the voltage monitor when the
// window shows it there, else the current monitor.
void ScaleMuxInput(double vmonScale, double iScale) {
  const Y5State& y = S();
  // The quadro set-up always uses ADC 16, the others the board's multiplexer ADC.
  const int32_t m = Settings_Setup.Ymp16Quadro ? 16 : y.MuxAdc;
  if (!ValidAd_AmplGain(m)) return;
  DigitizerChannel& ch = IO_Digitizer.ad[m];
  const double units = AdcUnitsPerVolt_JVTBase[m];
  // The multiplexer's offset is divided by the ADC's units per volt to get volts; zero units give
  // offset 0.
  const double offset = units != 0 ? GetMuxAdcOffset_Y5Panel() / units : 0.0;
  // Shown channel -2 means the voltage monitor, read with its scale's sign inverted.
  if (BoardState_Y5Base.ShownAdc == -2) {
    SetLive_AmplGain(ch, "V-mon", "V", -vmonScale, offset);
  } else {
    SetLive_AmplGain(ch, "Imon1", "A", iScale, offset);
    SetMuxChannelScaling_Ymp5Debug();
  }
  Settings_Setup.AdcTheo[m].factor = ch.scale;
  Settings_Setup.AdcTheo[m].offset = ch.offset;
}

}  // namespace

void Ymp5Scaling_VavudUdi5() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return;
  SettingsRecord& s = Settings_Setup;
  const Y5State& y = S();
  // E.g. a stimulus DAC scale of 10 gives 0.1 for the voltage-clamp stimulus.
  if (y.StimDacScale > 0) s.VCStimScale = 1.0 / y.StimDacScale;
  s.CCStimScale = 1e-9;
  if (y.VmonFactor != 0) s.VmonInScale = y.VmonFactor;
  // A damaged scale would make the stimulus channel's scale infinite.
  const double vcStim = s.VCStimScale > 0 && std::isfinite(s.VCStimScale) ? s.VCStimScale : 0.1;
  const int32_t v = s.VoltageIn, c = s.CurrentIn, h = s.HoldOut;
  double vScale = s.VmonInScale;
  // Without a realised current gain, the current channel keeps the factor in its settings, or 0
  // when that ADC is not valid.
  double iScale = y.RealCurrentGain > 0 ? 1.0 / y.RealCurrentGain : (ValidAd_AmplGain(c) ? s.AdcTheo[c].factor : 0.0);
  double hScale = 1.0 / vcStim;
  if (State_Amplifier.recordingMode == RecordingMode::CClamp)
    hScale = y.CCStimDacScale * GetMultiplier_Ymp5n() * 1e-9 / s.CCStimScale;
  // An inverted current flips all three scales together.
  if (State_Amplifier.currentInverted) {
    hScale = -hScale;
    vScale = -vScale;
    iScale = -iScale;
  }
  if (ValidAd_AmplGain(v)) {
    SetLive_AmplGain(IO_Digitizer.ad[v], StrRef(s.AdcTheo[v].name), "V", vScale, y.VmonOffset);
    s.AdcTheo[v].factor = vScale;
    s.AdcTheo[v].offset = y.VmonOffset;
  }
  if (ValidAd_AmplGain(c)) {
    SetLive_AmplGain(IO_Digitizer.ad[c], StrRef(s.AdcTheo[c].name), "A", iScale, 0.0);
    s.AdcTheo[c].factor = iScale;
  }
  if (h >= 0 && h < kDaChannels_Digitizer) {
    SetLive_AmplGain(IO_Digitizer.da[h], StrRef(s.DacTheo[h].name), "V", hScale, y.StimDacOffset);
    s.DacTheo[h].scale = hScale;
    s.DacTheo[h].offset = y.StimDacOffset;
    // The live stimulus channel shows the last holding output.
    IO_Digitizer.da[h].present = State_Amplifier.lastVHoldOutput;
  }
  ScaleMuxInput(vScale, iScale);
  s.IGain.value = std::fabs(iScale);
  FillVHoldingDragFields_RozudO5Zida();
}
