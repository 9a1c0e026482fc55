// The facade's module state and the procedures its source files share.
// Internal to interface/: callers use interface/JVT.h. Tests include it to
// check planning and sequence words directly.
#pragma once

#include "interface/JVT.h"

#include <atomic>
#include <cstdint>
#include <vector>

inline constexpr int32_t kMaxSequence_JVT = 32;

struct JvtFacadeState {
  InterfaceType type = InterfaceType::Kyv44;
  std::atomic<InterfaceState> state{InterfaceState::Closed};
  std::atomic<int32_t> lastResult{0};
  void* device = nullptr;                  // JVT21/JVT23 record or KYV3200 handle
  std::vector<uint64_t> deviceRecord;      // the JVT21/JVT23 record's memory
  bool frameworkLoaded = false;
  int32_t boardNumber = 0;
  int32_t requestedFifoLength = 0;
  int32_t activeUnits = 1;
  int32_t lcaMode = 0;
  int32_t syncMode = 0;
  bool externalTriggerMode = false;
  bool rack1IsKyv3200 = false;
  bool rack2IsKyv3200 = false;
  uint32_t masterSerial = 0;
  uint32_t slaveSerial = 0;
  bool secondPort = false;
  bool allowImmediateRead = true;
  bool allowTimerTask = false;
  int32_t averaging = 1;
  bool writeReadCounter = false;
  bool internalScaling = false;
  GuardProc_JVT guard = nullptr;
  bool callFlush = true;
  int32_t deviceFifoSize = 0;

  // Scaling tables.
  int16_t adcMap[kAdcChannels_JVTBase] = {};
  int16_t dacMap[kDacChannels_JVTBase] = {};
  int32_t inputRanges[kAdcChannels_JVTBase] = {};
  bool remapRack1 = false;
  bool remapRack2 = false;
  int32_t outFastPort = 0, outAmpPort = 0, outUserPort = 0;
  int32_t inFastPort = 0, inAmpPort = 0, inUserPort = 0;

  // Acquisition bookkeeping.
  int32_t compression = 1;
  int32_t requestedDac = 0;
  int32_t requestedAdc = 0;
  int32_t activeDac = 1;
  int32_t activeAdc = 1;
  std::vector<int16_t> cache;              // the FIFO cache; only grows
  int32_t cacheCapacity = 0;               // samples, without the spare per DAC channel
  bool frameworkTransfer = false;
  bool overflowed = false;
  bool waitingForTrigger = false;
  double lastAvailableTime = 0.0;
  std::atomic<int32_t> overflows{0};
  // Trailing ADC entries dropped at a KYV3200 start: their arrays get a copy
  // of the first channel when read.
  int32_t droppedAdc = 0;

  // JVT21/JVT23 sequence.
  int32_t sequenceLength = -1;
  int16_t sequenceDac[kMaxSequence_JVT] = {};
  int16_t sequenceAdc[kMaxSequence_JVT] = {};
  uint16_t sequenceWords[kMaxSequence_JVT] = {};
  bool fifoResetPending = false;
  int32_t pipelineLength = 0;
};

extern JvtFacadeState facade_JVT;

// What planning gives for one request.
struct ChannelPlan_JVT {
  int32_t sequenceLength = 1;
  int16_t dacSlots[kMaxSequence_JVT] = {};
  int16_t adcSlots[kMaxSequence_JVT] = {};
  int32_t slotCount = 0;
  double interval = 0.0;    // the whole sample interval, compression included
  double frame = 0.0;
  double sampleTime = 0.0;  // one sequence entry, or the shortest slot frame
  int32_t ticks = 0;
  int32_t compression = 1;
};

// Errors and the amplifier command cache.
void ReportError_JVT();
void ReportErrorString_JVT(StrRef message);
void RaiseError_JVT(StrRef message);     // last result -1, then report
void FlushCache_JVT();
void ClearCommandCache_JVT();
bool IsMainThread_JVT();

// Type choice, scaling and channel numbers.
void ChooseType_JVT(int32_t type);
void SetScalingFactors_JVT();
void RemapAdc_JVT();
int32_t FrameworkOutput_JVT(int32_t dac);
int32_t FrameworkInput_JVT(int32_t adc);
bool IsKyv3200_JVT(uint32_t serial);

// Planning and sequence.
int32_t SecondsToTicks_JVT(double& interval);
bool PlanChannels_JVT(int32_t sequenceLength, int32_t dacCount, int32_t adcCount, const int16_t* dacList,
                      const int16_t* adcList, double interval, ChannelPlan_JVT& plan);
bool Kyv3200ChannelSlots_JVT(int32_t dacCount, int32_t adcCount, const int16_t* dacList, const int16_t* adcList,
                             ChannelPlan_JVT& plan);
uint16_t Jvt21SequenceWord_JVT(int32_t dac, int32_t adc);
uint16_t Jvt23SequenceWord_JVT(int32_t dac, int32_t adc, bool output, bool last);
void SetSequence_JVT(int32_t length, int32_t dacCount, int32_t adcCount, const int16_t* dacList,
                     const int16_t* adcList, bool output);
void SetPipelineLength_JVT(int32_t dacCount, int32_t adcCount);
void StartJvt21and23_JVT(int32_t ticks, uint16_t flags);

// The truncated mean of samples 1..16 of 17 (an immediate ADC reading).
int32_t Mean16Of17_JVT(const int16_t* samples);

// Acquisition internals.
bool CreateFifoBuffer_JVT(int32_t samples);
void DeleteFifoBuffer_JVT();
bool DoStimAndSample_JVT(int32_t dac, int32_t adc, uint16_t flags, bool sample, double& interval,
                         const int16_t* dacData, int16_t* adcData, int32_t dacCount, int32_t adcCount);
