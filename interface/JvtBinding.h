// The program's thin layer over the JVT acquisition framework: the Kyv21_
// functions forward to the framework's JVT21_ calls, the Kyv23_ functions to
// its JVT23_ calls, and the Kyv3200_ functions drive its generic JVT_ calls
// for KYV3200 and JVT3200 racks, building the framework's channel records
// themselves. Every function returns the framework's status unchanged
// (0 success); only the facade calls them.
//
// The framework is a table of entry points (hardware/JvtFramework.h). None is
// installed at start: then Kyv3200_LoadLibrary answers -3 and every other call
// -3 as well, so the program runs on without a JVT interface.
//
// Threads: not reentrant. The main thread makes every call, except that the
// polling thread reaches the Kyv21_/Kyv23_ FIFO, overflow, read-available and
// status-text calls through the facade under the polling lock.
#pragma once

#include "hardware/JvtFramework.h"

#include <cstdint>

inline constexpr int32_t kLibraryMissing_JvtBinding = -3;

// The table the binding calls through; nullptr removes it.
void SetFramework_JvtBinding(const JvtFramework* framework);
const JvtFramework* Framework_JvtBinding();

// 0 when the framework's JVT_InitDevice entry is bound, else -3.
int32_t Kyv3200_LoadLibrary();

int32_t Kyv21_GetStructureSize();
int32_t Kyv21_Open(void* device, int32_t deviceNumber);
int32_t Kyv21_Initialize(void* device);
int32_t Kyv21_InitializeAcquisition(void* device);
int32_t Kyv21_SetSequence(void* device, int32_t length, const uint16_t* words);
int32_t Kyv21_SetSamplingInterval(void* device, int32_t ticks);
int32_t Kyv21_Start(void* device, int32_t trigger, int32_t output, int32_t switch3, int32_t switch4);
int32_t Kyv21_WriteFIFO(void* device, int32_t count, const int16_t* samples);
int32_t Kyv21_ReadFIFO(void* device, int32_t count, int16_t* samples);
int32_t Kyv21_GetFIFOReadAvailable(void* device, int32_t* count);
int32_t Kyv21_GetFIFOOverflow(void* device, int32_t* flag);
int32_t Kyv21_IsClipping(void* device, int32_t* flag);
int32_t Kyv21_Stop(void* device);
int32_t Kyv21_Close(void* device);
int32_t Kyv21_GetStatusText(void* device, int32_t status, char* text, int32_t high);

int32_t Kyv23_GetStructureSize();
int32_t Kyv23_Open(void* device, int32_t deviceNumber);
int32_t Kyv23_Initialize(void* device, int32_t boardMode);
int32_t Kyv23_GetFIFOSize(void* device);
int32_t Kyv23_SetExternalTriggerMode(void* device, int32_t a, int32_t b);
int32_t Kyv23_SetRange(void* device, const int32_t* ranges);
int32_t Kyv23_SetDACShift(void* device, void* shift);
int32_t Kyv23_InitializeAcquisition(void* device);
int32_t Kyv23_SetSequence(void* device, int32_t length, const uint16_t* words);
int32_t Kyv23_SetSamplingInterval(void* device, int32_t ticks, int32_t zero);
int32_t Kyv23_Start(void* device, int32_t trigger, int32_t output, int32_t switch3, int32_t switch4);
int32_t Kyv23_WriteFIFO(void* device, int32_t count, const int16_t* samples);
int32_t Kyv23_ReadFIFO(void* device, int32_t count, int16_t* samples);
int32_t Kyv23_GetFIFOReadAvailable(void* device, int32_t* count);
int32_t Kyv23_GetFIFOOverflow(void* device, int32_t* flag);
int32_t Kyv23_IsClipping(void* device, int32_t* flag);
int32_t Kyv23_Stop(void* device);
int32_t Kyv23_Close(void* device);
int32_t Kyv23_GetStatusText(void* device, int32_t status, char* text, int32_t high);

// At most this many output and input channels in one KYV3200 start.
inline constexpr int32_t kMaxOutputs_Kyv3200 = 15;
inline constexpr int32_t kMaxInputs_Kyv3200 = 32;

int32_t Kyv3200_OpenDevice(void*& handle, int32_t deviceNumber);
// Whole blocks of 1024 samples (4096 bytes each way).
int32_t Kyv3200_SetFifoSize(int32_t samples);
// syncMode is the facade's (1 -> framework 2, 2 -> 1, else 0).
int32_t Kyv3200_Initialize(void* handle, int32_t syncMode, uint32_t& serial1, uint32_t& serial2);
int32_t Kyv3200_GetInfo(void* handle, int32_t& fifoLength, int32_t& outputs, int32_t& inputs, int32_t& units);
int32_t Kyv3200_GetDriverVersion(void* handle, int32_t& major, int32_t& minor);
void Kyv3200_GetDigChanOffsets(int32_t& inputBase, int32_t& outputBase);
int32_t Kyv3200_ReadAdc(void* handle, int32_t channel, int32_t& value);
int32_t Kyv3200_SetDac(void* handle, int32_t channel, int32_t value);
// channels: count framework numbers, the last two the digital input ports.
int32_t Kyv3200_ReadAll(void* handle, int32_t count, const int16_t* channels, double* values, uint16_t* digital);

struct Kyv3200StartRequest {
  int32_t outputs = 0;
  int32_t inputs = 0;
  int32_t outputSamples = 0;
  int32_t inputSamples = 0;
  bool externalTrigger = false;
  int32_t rackTriggerMode = 0;
  bool preload = false;
  bool stimulusComplete = false;
  const int16_t* outputChannels = nullptr;
  const int16_t* inputChannels = nullptr;
  const int16_t* outputSlots = nullptr;
  const int16_t* inputSlots = nullptr;
  double interval = 0.0;
  int32_t inputTicks = 0;
  int32_t outputTicks = 0;
  int16_t* const* buffers = nullptr;  // outputs, then inputs
};
// singleScan: in, 1 when the caller accepts a one-shot done inside this call;
// out, 1 when the single scan was used.
int32_t Kyv3200_StartStimAndSample(void* handle, const Kyv3200StartRequest& request, int32_t& singleScan);
int32_t Kyv3200_TransferToFIFO(void* handle);
int32_t Kyv3200_GetFIFOOverflow(void* handle, int32_t& flag);
int32_t Kyv3200_GetFIFOReadAvailable(void* handle, int32_t& count);
int32_t Kyv3200_ReadStimAndSample(void* handle, int32_t inputs, int32_t samples, bool halt, int16_t* const* buffers);
int32_t Kyv3200_AppendToFIFO(void* handle, int32_t outputs, int32_t samples, bool mark, int16_t* const* buffers);
int32_t Kyv3200_GetClipping(void* handle, int32_t& word);
int32_t Kyv3200_Stop(void* handle);
int32_t Kyv3200_CloseDevice(void* handle);
int32_t Kyv3200_GetStatusText(void* handle, int32_t status, char* text, int32_t high);
