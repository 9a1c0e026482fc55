#include "measure/LockInY5.h"

#include "measure/LockInWave.h"
#include "stimulus/Stim.h"
#include "y5/Y5StateFile.h"
#include "y5/Y5Types.h"

#include <cctype>

namespace {

bool Decode(const AmplTreeState& state, Y5State& out) {
  if (!IsYmpState_Y5StateFile(state.state.bytes)) return false;
  FileToState_Y5StateFile(state.state.bytes, out, false);
  return true;
}

// A state converted from the older format carries the version digit 8.
bool OlderFormat(const Y5State& s) {
  char digit = 0;
  for (char c : s.StateVersion) {
    if (std::isdigit(static_cast<unsigned char>(c))) digit = c;
  }
  return digit == '8';
}

}  // namespace

bool AmplValues_LockInY5(const AmplTreeState& state, LockInAmplValues& values) {
  Y5State s;
  if (!Decode(state, s)) return false;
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
  if (input.adcInputKind != static_cast<uint8_t>(AdcInputKind::Analog)) return false;
  in = CalculatedCalibrationInput{};
  in.cycle = GetLockInCycle_LockIn(*AsChannel_Stim(da));
  in.sampleInterval = seq.sampleInterval;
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
