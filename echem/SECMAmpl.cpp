#include "echem/SECMAmpl.h"

#include "amplifier/Amplifier.h"
#include "base/Decode.h"
#include "base/Strings.h"
#include "dialog/DialogUt.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMSettings.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "y5/Y5Select.h"

#include <numbers>

double ElectrodeArea_SECMAmpl = 0.0;

namespace {

double InputScale(int32_t channel) {
  if (channel < 0 || channel >= kAdChannels_Digitizer) return 1.0;
  return IO_Digitizer.ad[channel].scale;
}

// The stored state of a YMP5/16 probe (0 disk, 1 ring); none with another
// amplifier.
const Y5State* ProbeState(int32_t probe) {
  return Kind_Amplifier() == AmplifierKind::Ymp5n ? GetStateAdr_Y5Select(probe) : nullptr;
}

double CurrentGain(int32_t probe) {
  const Y5State* s = ProbeState(probe);
  return s != nullptr ? s->RealCurrentGain : InputScale(Settings_Setup.CurrentIn);
}

// A probe without a voltage-monitor gain keeps the input's scaling rather
// than dividing by zero.
double VoltageScale(int32_t probe) {
  const Y5State* s = ProbeState(probe);
  return s != nullptr && s->VmonFactor != 0.0 ? 1.0 / s->VmonFactor : InputScale(Settings_Setup.VoltageIn);
}

}  // namespace

bool MeasureModeSource_SECMAmpl(int32_t mode, uint8_t& sourceKind, int16_t& channel, StrVar unit) {
  static constexpr const char* kUnits[8] = {"A", "A", "V", "V", "V", "\xA1", "m", "V"};
  if (mode < 0 || mode > 7) return false;
  if (mode <= 3) {
    sourceKind = 1;
    channel = mode <= 1 ? Settings_Setup.CurrentIn : Settings_Setup.VoltageIn;
  } else {
    sourceKind = 4;
    channel = static_cast<int16_t>(81 + mode - 4);
  }
  Assign_Strings(unit, StrRef::FromC(kUnits[mode]));
  return true;
}

void BuildInstruction_SECMAmpl(int32_t mode, StrVar instruction) {
  uint8_t kind = 0;
  int32_t index = 0, code = 0;
  if (!measure_mode_to_tcount_SECMGlobal(mode, kind, index, code)) return;
  char name[33] = "";
  TcKind_to_String_DialogUt(kind, index, name);
  char count[16] = "";
  Integer_Decode(code, count, 0);
  char text[160] = ";tcount=";
  Concat_Strings(text, count);
  Concat_Strings(text, ",Name=\"");
  Concat_Strings(text, name);
  Concat_Strings(text, "\"");
  if (mode == 4) Concat_Strings(text, ",Yrange=10");
  if (mode == 5) Concat_Strings(text, ",Yrange=180");
  Assign_Strings(instruction, text);
}

bool CheckAmplifierMode_SECMAmpl() { return true; }

void SetElectrodeArea_SECMAmpl() {
  const double r = SECMSettings_SECMGlobal.tipDiameter * 100.0 / 2.0;
  ElectrodeArea_SECMAmpl = std::numbers::pi * r * r;
}

double GetIGainDisk_SECMAmpl() { return CurrentGain(0); }
double GetIGainRing_SECMAmpl() { return CurrentGain(1); }
double GetVScaleDisk_SECMAmpl() { return VoltageScale(0); }
double GetVScaleRing_SECMAmpl() { return VoltageScale(1); }

void TakeGains_SECMAmpl() {
  Gains_SECMGlobal.gain[0] = GetIGainDisk_SECMAmpl();
  Gains_SECMGlobal.gain[1] = GetIGainRing_SECMAmpl();
  Gains_SECMGlobal.gain[2] = GetVScaleDisk_SECMAmpl();
  Gains_SECMGlobal.gain[3] = GetVScaleRing_SECMAmpl();
}
