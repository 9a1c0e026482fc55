// The one door to the acquisition interface, whatever its type (JVT21,
// JVT23, KYV3200 racks, KYV44 units, or none): choosing, opening and initialising it,
// scaling between volts and interface units, immediate DAC, ADC and digital
// I/O, planning of channel sequence, sample interval and compression, and
// stimulate-and-sample, once per call or continuously.
//
// Every operation dispatches on the active InterfaceType and returns at once
// while the interface is closed. The status of the last framework call is the
// last result (0 success, -1 an error the facade raised itself); failures are
// reported as one error text (ErrorText_JVTBase: device prefix and message)
// written as an alert line to the notebook.
//
// Threads. Everything here is for the main thread, except:
// - Status_JVT, GetLastError_JVT and Overflows_JVT read single atomic values
//   and may be called from any thread;
// - the FIFO-level calls (GetReadAvailable_JVT, ReadFromAdcFIFO_JVT,
//   WriteToDacFIFO_JVT, FillDacCache_JVT, CompressData_JVT) are also made by
//   the interface polling thread (interface/ADTimerTask.h) under its lock
//   while a JVT21/JVT23 acquisition runs through it; nothing else may call
//   them then.
// Errors met on the polling thread are queued and reach the notebook on the
// main thread (PeriodicTask_JVT, and every availability query).
// Settings change only while no acquisition runs: the type only while
// closed; input ranges, remapping, internal scaling, the board mode and the
// second amplifier port are left as they are while acquiring; board number,
// FIFO length and KYV3200 options are stored for the next open, initialisation
// or start.
#pragma once

#include "base/BaseTypes.h"
#include "interface/JVTBase.h"

#include <cstdint>

// ---- Life cycle (main program) --------------------------------------------

// Start-up: the facade's state to its start values, type KYV44.
void InitModule_JVT();
// The emulated hardware in place of the absent vendor framework and units,
// when `optionGiven` (the command-line --emulate-hardware) or the switch file
// "JVTEmulator.On" says so: one JVT21, one JVT23 and one KYV3200 device
// number 0 (hardware/JvtEmu.h), and one KYV44 device of two joined emulated
// units (hardware/Kyv44UnitEmu.h) in a private folder of the temporary
// folder, all on the real-time clock, and an emulated YMP400 on the USB
// layer beside the machine's own devices (Ymp400Emulator). TRUE when
// installed.
bool SelectEmulator_JVT(bool optionGiven);
// A fault of the emulated KYV3200 rack's boards, which the next
// SelectEmulator_JVT gives them: an emulator switch for seeing a failed test
// in the running program (the command-line --emulate-fault). `fault` is a
// name of `Ymp5FaultEmu`, which every board of the rack gets, or
// "DeadProbeInput[:BOARD]", a probe whose input passes nothing on board BOARD
// (1 to 4, default 1; a board the rack lacks stays healthy). FALSE for any
// other text (nothing changes then).
bool SetEmulatedFault_JVT(const char* fault);
// The names SetEmulatedFault_JVT takes, separated by ", ".
const char* EmulatedFaultNames_JVT();
// The emulated light source (hardware/LightSourceEmu.h) on the emulated KYV44
// units: its monochromator on DA `dacChannel`, the fluorescence it excites
// on AD `adcChannel`. FALSE without emulated units or when a channel is not
// one of the units' own converters.
bool CableLightSource_JVT(int32_t dacChannel, int32_t adcChannel);
// Main loop: writes the errors the polling thread met to the notebook.
void PeriodicTask_JVT();
// Stops any acquisition and the polling thread, zeroes the outputs, closes.
void Shutdown_JVT();

// ---- Choosing, opening, initialising ---------------------------------------

// The state when not closed (and nothing changed), else 0 after choosing.
InterfaceState SetBoardType_JVT(int32_t type);
InterfaceType GetBoardType_JVT();
void SetBoardNumber_JVT(int32_t number);
void SetFIFOLength_JVT(int32_t length);
bool SetBoardMode_JVT(int32_t mode);
void SetDacShift_JVT(void* shift);
void Set_Kyv3200_Options_JVT(int32_t options);
// Shuts down when open, then opens and initialises as `type`. TRUE when open.
bool InitInterface_JVT(int32_t type);
bool Open_JVT(bool report);
void Close_JVT();
InterfaceState Status_JVT();
int32_t GetLastError_JVT();
void ConcatErrorText_JVT(StrVar text);
void WriteError_JVT();
using GuardProc_JVT = void (*)();
void SetGuard_JVT(GuardProc_JVT proc, bool on);

// The amplifier command port's cache lives above the facade; it installs how
// its cached words are sent and forgotten. Defaults do nothing.
struct CommandCacheHooks_JVT {
  void (*flush)() = nullptr;
  void (*clear)() = nullptr;
};
void InstallCommandCacheHooks_JVT(CommandCacheHooks_JVT hooks);

// ---- Scaling ----------------------------------------------------------------

// The DAC code for `volts`; `volts` becomes the voltage the code produces.
int32_t VoltsToDacUnits_JVT(int32_t dac, double& volts);
double AdcUnitsToVolts_JVT(int32_t adc, int32_t code);
double AdcRealUnitsToVolts_JVT(int32_t adc, double code);
// JVT23 input range 0..3 (gain 1, 2, 5, 10); returns the range in force.
int32_t SetInputRange_JVT(int32_t adc, int32_t range);
void EnableScaling_JVT(bool on);
bool ScalingIsEnabled_JVT();
void SetRemap_JVT(bool rack1, bool rack2);

// ---- Immediate I/O ------------------------------------------------------------

void SetDac_JVT(int32_t dac, int16_t code);
void SetDacReal_JVT(int32_t dac, double volts);
void Stim_JVT(int32_t dac, double& interval, const int16_t* samples, int32_t count);
void Sample_JVT(int32_t adc, double& interval, int16_t* samples, int32_t count);
int32_t ReadAdc_JVT(int32_t adc);
double ReadAdcReal_JVT(int32_t adc);
uint16_t ReadDigital_JVT(int32_t adc);
uint16_t ReadDigitalIO_JVT();
void SetDigital_JVT(int32_t dac, uint16_t word);
void SetDigValue_JVT(uint16_t word);
uint16_t GetDigitalOutState_JVT();
bool ZeroDacs_JVT();
// Bits 0..7: which inputs clipped since the last call.
uint32_t ReadClippingAndClear_JVT();
void SetSecondYmpPort_JVT(bool on);
// KYV44: reopens its USB device; a failure shuts the interface down.
void ResetUSB_JVT();
int32_t GetActiveUnits_JVT();
void JoinUnits_JVT();
void SplitUnits_JVT();
bool GetJVT3200SerialNumber_JVT(bool rack2, StrVar text);
void InhibitFlush_JVT();

// ---- Planning -----------------------------------------------------------------

int32_t PhysicalChannels_JVT(int32_t dacCount, int32_t adcCount);
double CheckSampleInterval_JVT(double interval);
bool GetIntervalAndCompression_JVT(int32_t sequenceLength, int32_t dacCount, int32_t adcCount,
                                   const int16_t* dacList, const int16_t* adcList, double& interval,
                                   double& sampleTime, int32_t& compression);
bool GetOffsets_JVT(int32_t sequenceLength, int32_t dacCount, int32_t adcCount, const int16_t* dacList,
                    const int16_t* adcList, double& interval, double* dacOffsets, double* adcOffsets);

// ---- Stimulate and sample -----------------------------------------------------

// Flag bits of a request.
inline constexpr uint16_t kDacOutput_JVT = 1;
inline constexpr uint16_t kSwitch1_JVT = 2;
inline constexpr uint16_t kSwitch2_JVT = 4;
inline constexpr uint16_t kTrigger_JVT = 8;

struct StimAndSampleRequest {
  int32_t dacCount = 0;
  int32_t adcCount = 0;
  int32_t dacSamples = 0;
  int32_t adcSamples = 0;
  uint16_t flags = 0;
  const int16_t* dacList = nullptr;
  const int16_t* adcList = nullptr;
  const int16_t* const* dacData = nullptr;  // one array per DAC channel
  int16_t* const* adcData = nullptr;        // one array per ADC channel
  bool stimulusComplete = true;
  bool continuous = false;
};

// `interval` in: requested, out: used. `immediate` in: completion inside the
// call is accepted; out: TRUE when the data are already in the ADC arrays.
bool StartStimAndSample_JVT(const StimAndSampleRequest& request, double& interval, bool& immediate);
bool AvailableStimAndSample_JVT(int32_t& available, bool& running, bool& timeout);
bool DoneStimAndSample_JVT(int32_t samples, bool& running, bool& timeout);
// FALSE on a conflicting ADC count, and when the polling thread holds fewer
// than `samples` per channel: the arrays are then not whole.
bool ReadStimAndSample_JVT(int32_t adcCount, int32_t samples, bool halt, int16_t* const* adcData);
bool AppendToFIFO_JVT(int32_t dacCount, int32_t samples, bool last, const int16_t* const* dacData);
bool PolyStimAndSample_JVT(int32_t dacCount, int32_t adcCount, int32_t dacSamples, int32_t adcSamples,
                           uint16_t flags, const int16_t* dacList, const int16_t* adcList, double& interval,
                           const int16_t* const* dacData, int16_t* const* adcData);
bool StimAndSample_JVT(int32_t dac, int32_t adc, double& interval, const int16_t* dacData, int16_t* adcData,
                       int32_t count);
// volts[0..last] and digital[0..1]; `last` is the highest index wanted.
bool ReadAll_JVT(double* volts, int32_t last, uint16_t digital[2], double interval);
void ForceHalt_JVT();
void Halt_JVT();
// Overflow reports since the last start (lost input). Any thread.
int32_t Overflows_JVT();

// FIFO level (see Threads above).
int32_t GetReadAvailable_JVT();
void ReadFromAdcFIFO_JVT(int16_t* buffer, int32_t count);
void WriteToDacFIFO_JVT(const int16_t* buffer, int32_t count, bool unused, bool last);
void FillDacCache_JVT(int32_t channels, int32_t samples, int32_t compression, const int16_t* const* data,
                      int32_t start, int16_t* cache);
void CompressData_JVT(const int16_t* src, int16_t* dst, int32_t count, int32_t compression, int32_t average,
                      int32_t stride);
