// Volts and interface units, JVT23 input ranges, the ADC remapping some
// amplifier boards need, and the KYV3200's framework channel numbers.
#include "interface/JVTState.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44Interface.h"

#include <cmath>

namespace {

// Indexed by input range 0 to 3; a channel's factor is 3200 times its gain, so range 2 gives 16000
// units per volt.
constexpr int32_t kGain[4] = {1, 2, 5, 10};

// Ranges may change only in these two states; any other state, such as acquiring, keeps the stored
// ranges.
bool IsOpenOrClosedIdle() {
  const InterfaceState s = facade_JVT.state;
  return s == InterfaceState::Closed || s == InterfaceState::Open;
}

void RemapGroup(int32_t base) {
  // Interleaves one group of eight: logical base+i reads physical base+kOrder[i], so logical 1
  // reads 4 and logical 2 reads 1.
  static const int16_t kOrder[8] = {0, 4, 1, 5, 2, 6, 3, 7};
  for (int32_t i = 0; i < 8; ++i) facade_JVT.adcMap[base + i] = static_cast<int16_t>(base + kOrder[i]);
}

// Saturates to the 16-bit code range; values inside it are truncated toward zero.
int32_t Clamp16(double code) {
  if (code >= 32767.0) return 32767;
  if (code <= -32768.0) return -32768;
  return static_cast<int32_t>(code);
}

}  // namespace

int32_t VoltsToDacUnits_JVT(int32_t dac, double& volts) {
  // Indexes outside the table use the default 3200 units per volt.
  const double f = dac >= 0 && dac < kDacChannels_JVTBase ? DacUnitsPerVolt_JVTBase[dac] : 3200.0;
  int32_t code = 0;
  if (volts >= MaxOutVolts_JVTBase) {
    code = 32767;
  } else if (volts <= MinOutVolts_JVTBase) {
    code = -32768;
  } else {
    // A factor above 3200 can carry a voltage inside the limits beyond the
    // 16-bit code range: the DAC then gets its nearest code.
    code = Clamp16(std::round(volts * f));
  }
  // Gives the caller the voltage the chosen code stands for: at 3200 units per volt, 1.0001 V
  // becomes code 3200 and 1.0 V.
  volts = code / f;
  return code;
}

double AdcUnitsToVolts_JVT(int32_t adc, int32_t code) {
  return AdcRealUnitsToVolts_JVT(adc, static_cast<double>(code));
}

double AdcRealUnitsToVolts_JVT(int32_t adc, double code) {
  // An out-of-range channel uses 3200, so at range 2 a code of 16000 reads as 1 V.
  const double f = adc >= 0 && adc < kAdcChannels_JVTBase ? AdcUnitsPerVolt_JVTBase[adc] : 3200.0;
  return code / f;
}

// Ranges and factors both live under the logical channel: a remapped input
// keeps the range its caller set for the logical number it reads through.
int32_t SetInputRange_JVT(int32_t adc, int32_t range) {
  JvtFacadeState& f = facade_JVT;
  // An invalid channel or a board other than JVT23 returns 0 without changing anything.
  if (adc < 0 || adc >= NumberAdcChannels_JVTBase || adc >= kAdcChannels_JVTBase) return 0;
  if (f.type != InterfaceType::Jvt23) return 0;
  if (!IsOpenOrClosedIdle()) return f.inputRanges[adc];
  FlushCache_JVT();
  // Any range outside 1 to 3 becomes 0, gain 1.
  if (range < 1 || range > 3) range = 0;
  AdcUnitsPerVolt_JVTBase[adc] = 3200.0 * kGain[range];
  f.inputRanges[adc] = range;
  if (f.state == InterfaceState::Open) {
    // The board takes its ranges by physical input.
    int32_t physical[kAdcChannels_JVTBase] = {};
    // Inverts the map, so physical input adcMap[i] gets logical i's range; with rack 1 remapped,
    // logical 1's range goes to physical 4.
    for (int32_t i = 0; i < kAdcChannels_JVTBase; ++i) physical[f.adcMap[i]] = f.inputRanges[i];
    f.lastResult = Kyv23_SetRange(f.device, physical);
    if (f.lastResult != 0) ReportError_JVT();
  }
  return f.inputRanges[adc];
}

// Resets every factor to 3200, lets a KYV44 board apply its own scaling, then reapplies the stored
// ranges; only JVT23 boards accept those.
void SetScalingFactors_JVT() {
  for (double& factor : DacUnitsPerVolt_JVTBase) factor = 3200.0;
  for (double& factor : AdcUnitsPerVolt_JVTBase) factor = 3200.0;
  if (facade_JVT.type == InterfaceType::Kyv44) {
    SetScaling_Kyv44Interface(facade_JVT.internalScaling, DacUnitsPerVolt_JVTBase, AdcUnitsPerVolt_JVTBase);
  }
  for (int32_t i = 0; i < NumberAdcChannels_JVTBase && i < kAdcChannels_JVTBase; ++i) {
    SetInputRange_JVT(i, facade_JVT.inputRanges[i]);
  }
}

void EnableScaling_JVT(bool on) {
  // Ignored during acquisition so the factors stay fixed while data flows.
  if (facade_JVT.state == InterfaceState::Acquiring) return;
  FlushCache_JVT();
  facade_JVT.internalScaling = on;
  SetScalingFactors_JVT();
}

bool ScalingIsEnabled_JVT() {
  return facade_JVT.internalScaling;
}

void SetRemap_JVT(bool rack1, bool rack2) {
  if (facade_JVT.state == InterfaceState::Acquiring) return;
  facade_JVT.remapRack1 = rack1;
  facade_JVT.remapRack2 = rack2;
  RemapAdc_JVT();
}

void RemapAdc_JVT() {
  JvtFacadeState& f = facade_JVT;
  // Starts from identity maps, so clearing a flag undoes its group's interleave; DAC channels are
  // never remapped.
  for (int32_t i = 0; i < kDacChannels_JVTBase; ++i) f.dacMap[i] = static_cast<int16_t>(i);
  for (int32_t i = 0; i < kAdcChannels_JVTBase; ++i) f.adcMap[i] = static_cast<int16_t>(i);
  if (f.type == InterfaceType::Jvt23) {
    if (f.remapRack1) RemapGroup(0);
    if (f.remapRack2) RemapGroup(8);
  } else if (f.type == InterfaceType::Kyv3200) {
    // On a KYV3200 a group is remapped only when its rack is both flagged and detected as a
    // KYV3200.
    if (f.remapRack1 && f.rack1IsKyv3200) RemapGroup(0);
    if (f.remapRack2 && f.rack2IsKyv3200) RemapGroup(8);
  }
}

int32_t FrameworkOutput_JVT(int32_t dac) {
  const JvtFacadeState& f = facade_JVT;
  // Outputs 0 to 7 go through dacMap. Channel 9 is the amplifier port, or that port plus 3 with
  // the second port; 11 and 12 are the user and amplifier ports plus 3; every other number, 8 and
  // 10 included, is the user port.
  if (dac >= 0 && dac <= 7) return f.dacMap[dac];
  switch (dac) {
    case 9: return f.secondPort ? f.outAmpPort + 3 : f.outAmpPort;
    case 11: return f.outUserPort + 3;
    case 12: return f.outAmpPort + 3;
    default: return f.outUserPort;
  }
}

int32_t FrameworkInput_JVT(int32_t adc) {
  const JvtFacadeState& f = facade_JVT;
  // Inputs 0 to 15 go through adcMap. The cases 17, 19 and 20 mirror the output cases 9, 11 and
  // 12, and any other number maps to the user input port.
  if (adc >= 0 && adc <= 15) return f.adcMap[adc];
  switch (adc) {
    case 17: return f.secondPort ? f.inAmpPort + 3 : f.inAmpPort;
    case 19: return f.inUserPort + 3;
    case 20: return f.inAmpPort + 3;
    default: return f.inUserPort;
  }
}
