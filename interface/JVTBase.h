// What the active acquisition interface can do, as the rest of the program
// reads it: channel counts, voltage ranges, units per volt, FIFO length,
// timer tick and sampling limits, the last digital output word and the last
// error text of the interface layer. The facade (interface/JVT.h) fills it in
// when an interface type is chosen and when the device reports its real
// properties.
//
// Threads: written on the main thread only. The polling thread reads
// FIFOLength_JVTBase while an acquisition runs, when nothing writes it.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// The kind of interface every operation dispatches on; stored by name in the
// configuration.
enum class InterfaceType : uint8_t { Jvt21 = 0, Jvt23 = 1, Kyv3200 = 2, Kyv44 = 3, None = 4 };

// 0 closed (hardware operations return at once), 1 open and idle,
// 2 acquiring, 3 error.
enum class InterfaceState : uint8_t { Closed = 0, Open = 1, Acquiring = 2, Error = 3 };

inline constexpr int32_t kDacChannels_JVTBase = 14;  // logical DAC 0..13
inline constexpr int32_t kAdcChannels_JVTBase = 22;  // logical ADC 0..21

extern double AdcUnitsPerVolt_JVTBase[kAdcChannels_JVTBase];
extern double DacUnitsPerVolt_JVTBase[kDacChannels_JVTBase];
extern double MaxInVolts_JVTBase;
extern double MinInVolts_JVTBase;
extern double MaxOutVolts_JVTBase;
extern double MinOutVolts_JVTBase;
extern int32_t NumberDacChannels_JVTBase;
extern int32_t NumberAdcChannels_JVTBase;
extern int32_t NumberDigOutChannels_JVTBase;
extern int32_t NumberDigInChannels_JVTBase;
extern double SecPerTick_JVTBase;
extern int32_t FIFOLength_JVTBase;
extern double MinSamplingTime_JVTBase;
extern double MaxSamplingTime_JVTBase;
extern uint16_t DigitalOutState_JVTBase;
extern char ErrorText_JVTBase[256];
extern bool WriteToTermIO_JVTBase;
extern bool SpinCursor_JVTBase;

// Every global to its start value: 3200 units per volt, +10.2396875 V and
// -10.24 V, 4 DAC and 8 ADC channels, FIFO 0x4000, 1-microsecond ticks.
void InitModule_JVTBase();

// The display name of `type` ("JVT-21", "JVT-23", "KYV 3200", "KYV 4+4",
// "No AD-Board"); a value outside 0..4 appends "???" to what `text` holds.
void ToInterfaceName_JVTBase(int32_t type, StrVar text);
