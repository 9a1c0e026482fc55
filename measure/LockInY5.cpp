/*
 * Reads a YMP5/16 amplifier state stored with a series. Decode turns the stored bytes into a
 * Y5State only when IsYmpState_Y5StateFile accepts them, and every function here fails when it
 * does not. AmplValues_LockInY5 gives the correction values. CalibrationInput_LockInY5 gathers the
 * filter, delay and channel fields the calculated calibration needs.
 * CalculatedCalibration_LockInY5 runs that calibration and stores its phase, attenuation and the
 * amplifier settings it was made with in Critical_LockInCalc, where ValidY5Params_LockInY5 later
 * compares them with the amplifier.
 */
#include "measure/LockInY5.h"

#include "base/TermIO.h"
#include "measure/LockInSettings.h"
#include "measure/LockInWave.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "y5/Y5StateFile.h"
#include "y5/Y5Types.h"

#include <cctype>
#include <cstdio>

namespace {

bool Decode(const AmplTreeState& state, Y5State& out) {
  if (!IsYmpState_Y5StateFile(state.state.bytes)) return false;
  FileToState_Y5StateFile(state.state.bytes, out, false);
  return true;
}

// A state converted from the older format carries the version digit 8.
bool OlderFormat(const Y5State& s) {
  // Only the last digit in StateVersion counts; any version text whose last digit is 8 is the
  // older format, whatever comes before it.
  char digit = 0;
  for (char c : s.StateVersion) {
    if (std::isdigit(static_cast<unsigned char>(c))) digit = c;
  }
  return digit == '8';
}

// A state of another amplifier converted from the older format holds a
// clamp mode no YMP5/16 has.
constexpr uint8_t kForeignClampMode = 3;

void Refuse(const char* text) {
  Beep_Alert();
  Alert_LockInWave(StrRef::FromC(text));
}

}  // namespace

// out is filled whenever the bytes decode, even when the kind below 2 makes the result false.
bool BoardState_LockInY5(const AmplTreeState& state, Y5State& out) { return Decode(state, out) && out.AmplKind >= 2; }

bool AmplValues_LockInY5(const AmplTreeState& state, LockInAmplValues& values) {
  Y5State s;
  if (!Decode(state, s)) return false;
  // AmplKind 2 or above is a YMP5/16. Any other kind resets values to their defaults (rsFraction
  // 1, gMembrane 0, flags off), yet returns true because the state decoded.
  values.ymp5 = s.AmplKind >= 2;
  if (values.ymp5) {
    values.rsFraction = s.RsFraction;
    values.gMembrane = s.GMembrane;
    values.cSlowOn = s.CSlowRange != 0;
    values.rsOn = s.RsOn;
  } else {
    values = LockInAmplValues{};
  }
  return true;
}

bool CalibrationInput_LockInY5(const AmplTreeState& state, TreeNode sequence, TreeNode da, TreeNode ad,
                               CalculatedCalibrationInput& in) {
  Y5State s;
  if (!Decode(state, s) || sequence == nullptr || da == nullptr || ad == nullptr) return false;
  const StimulationRecord& seq = *AsStimulation_Stim(sequence);
  const StimChannelRecord& input = *AsChannel_Stim(ad);
  // Checked before in is reset, so a refused input leaves the caller's in untouched.
  if (input.adcInputKind != static_cast<uint8_t>(AdcInputKind::Analog)) return false;
  in = CalculatedCalibrationInput{};
  in.cycle = GetLockInCycle_LockIn(*AsChannel_Stim(da));
  in.sampleInterval = seq.sampleInterval;
  // True when the input is the state's multiplexed ADC.
  in.inputIsImon2 = input.adcChannel == s.MuxAdc;
  in.filter1 = s.Filter1;
  in.filter2Response = s.F2Response;
  in.filter2Frequency = s.F2Frequency;
  in.filter2Version = s.F2CalibKind;
  in.stimFilter20us = s.StimFilter;
  in.gainRange = s.GainRange;
  in.filterClass = s.BoardVersionClass;
  in.amplifierKind = s.AmplKind;
  in.interfaceType = s.BoardInterface;
  in.storedDelay = s.DacToAdcDelay;
  in.storedTauIn = s.InputFilterTau;
  in.storedTauOut = s.OutputFilterTau;
  in.adDelay = input.adcDelay;
  in.daDelay = AsChannel_Stim(da)->dacDelay;
  in.olderFormat = OlderFormat(s);
  in.daChannels = seq.actualDacChannels;
  in.adChannels = seq.actualAdcChannels;
  return true;
}

bool CalculatedCalibration_LockInY5(const AmplTreeState& state, TreeNode sequence, TreeNode da, TreeNode ad) {
  Y5State s;
  if (!Decode(state, s) || sequence == nullptr || da == nullptr || ad == nullptr) {
    WriteAlertLine_TermIO("LockIn: no calculated calibration for this amplifier state.");
    return false;
  }
  // Clamp mode 3 switches the calibration mode to Measured before the alert, so the setting
  // changes even though nothing is computed.
  if (s.Mode == kForeignClampMode) {
    Settings_LockInCalc.calibration = static_cast<uint8_t>(LockInCalibrationMode::Measured);
    Refuse("You can use the Internal Calibration only with the YMP5/YMP16 amplifiers");
    return false;
  }
  const StimChannelRecord& input = *AsChannel_Stim(ad);
  CalculatedCalibrationInput in{};
  // The analog test is repeated here so that a non-analog input gets this alert; a
  // CalibrationInput failure for any other reason gets the same alert.
  if (input.adcInputKind != static_cast<uint8_t>(AdcInputKind::Analog) ||
      !CalibrationInput_LockInY5(state, sequence, da, ad, in)) {
    Refuse("You must use a trace with an analog ADC as input trace");
    return false;
  }
  double phase = 0.0, attenuation = 0.0;
  if (!CalculatedCalibration_LockInCalc(in, phase, attenuation)) {
    WriteAlertLine_TermIO("LockIn: no calculated calibration for this amplifier state.");
    return false;
  }
  // Written only after the computation succeeds, so a failure keeps the calibration in force. The
  // snapshot holds the board, multiplexer and filters that ValidY5Params_LockInY5 compares to
  // clear calculatedValid.
  CriticalParams_LockInCalc& c = Critical_LockInCalc;
  c.cycle = in.cycle;
  c.interval = in.sampleInterval;
  c.readChannel = input.adcChannel;
  c.snapshot.amplifier = s.ActiveBoard;
  c.snapshot.mux = s.Mux;
  c.snapshot.filter1 = s.Filter1;
  c.snapshot.filter2Frequency = s.F2Frequency;
  c.snapshot.imonBandwidth = s.ImonBandwidth;
  c.snapshot.filter2Response = s.F2Response;
  c.snapshot.stimFilter = s.StimFilter;
  c.snapshot.gainRange = s.GainRange;
  c.attenuation = attenuation;
  c.phase = phase;
  c.calculatedValid = true;
  if (Settings_LockInCalc.writeFlag) {
    WriteLn_TermIO();
    WriteString_TermIO("         Calculated LockIn Calibration:");
    WriteLn_TermIO();
    char text[64];
    // snprintf truncates to the 64-byte buffer rather than writing past it.
    std::snprintf(text, sizeof text, "  Est. Int. Phase:%6.1f\xA1   Est. Att.:%6.3f", phase, attenuation);
    WriteString_TermIO(StrRef::FromC(text));
    WriteLn_TermIO();
  }
  return true;
}
