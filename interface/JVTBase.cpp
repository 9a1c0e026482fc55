/*
 * Defines the interface-description globals declared in the header and gives them their start
 * values. ToInterfaceName_JVTBase turns an interface type index into its display name.
 */
#include "interface/JVTBase.h"

#include "base/Strings.h"

double AdcUnitsPerVolt_JVTBase[kAdcChannels_JVTBase];
double DacUnitsPerVolt_JVTBase[kDacChannels_JVTBase];
double MaxInVolts_JVTBase;
double MinInVolts_JVTBase;
double MaxOutVolts_JVTBase;
double MinOutVolts_JVTBase;
int32_t NumberDacChannels_JVTBase;
int32_t NumberAdcChannels_JVTBase;
int32_t NumberDigOutChannels_JVTBase;
int32_t NumberDigInChannels_JVTBase;
double SecPerTick_JVTBase;
int32_t FIFOLength_JVTBase;
double MinSamplingTime_JVTBase;
double MaxSamplingTime_JVTBase;
uint16_t DigitalOutState_JVTBase;
char ErrorText_JVTBase[256];
bool WriteToTermIO_JVTBase;
bool SpinCursor_JVTBase;

void InitModule_JVTBase() {
  // Every one of the 22 ADC and 14 DAC slots gets 3200, including slots beyond the 8 ADC and 4 DAC
  // channels counted below.
  for (double& f : AdcUnitsPerVolt_JVTBase) f = 3200.0;
  for (double& f : DacUnitsPerVolt_JVTBase) f = 3200.0;
  // 3200 units per volt span exactly -32768..32767.
  MaxInVolts_JVTBase = 32767.0 / 3200.0;
  MinInVolts_JVTBase = -32768.0 / 3200.0;
  MaxOutVolts_JVTBase = 32767.0 / 3200.0;
  MinOutVolts_JVTBase = -32768.0 / 3200.0;
  NumberDacChannels_JVTBase = 4;
  NumberAdcChannels_JVTBase = 8;
  NumberDigOutChannels_JVTBase = 1;
  NumberDigInChannels_JVTBase = 1;
  SecPerTick_JVTBase = 1e-6;
  // 0x4000 is 16384 entries.
  FIFOLength_JVTBase = 0x4000;
  // With 1-microsecond ticks, the limits are 5 ticks and 50000 ticks.
  MinSamplingTime_JVTBase = 5e-6;
  MaxSamplingTime_JVTBase = 0.05;
  DigitalOutState_JVTBase = 0;
  ErrorText_JVTBase[0] = '\0';
  WriteToTermIO_JVTBase = true;
  SpinCursor_JVTBase = false;
}

void ToInterfaceName_JVTBase(int32_t type, StrVar text) {
  static const char* const kNames[] = {"JVT-21", "JVT-23", "KYV 3200", "KYV 4+4", "No AD-Board"};
  // The bounds match the five kNames entries, indexed in InterfaceType order.
  if (type < 0 || type > 4) {
    Concat_Strings(text, "???");
    return;
  }
  Assign_Strings(text, StrRef::FromC(kNames[type]));
}
