// The KYV44 interface's module state, shared by its management and
// acquisition sources. Internal to interface/: callers use
// interface/Kyv44Interface.h; tests include it to look at slot plans.
#pragma once

#include "interface/Kyv44Interface.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kList_Kyv44Interface = 18;   // active channel list places
inline constexpr int32_t kSlots_Kyv44Interface = 8;
inline constexpr double kNominalScale_Kyv44Interface = 1.0 / 3200.0;

struct UnitDescr_Kyv44Interface {
  char serial[81] = {};
  double outputScale[5] = {};
  double outputOffset[5] = {};
  double inputScale[9] = {};
  double inputOffset[9] = {};
  int32_t inputAvailable = 0;
  int32_t outputWritable = 0;
  int32_t unitStatus = 0;
  uint16_t clipping = 0;
  bool overflowSeen = false;
};

struct UnitSlots_Kyv44Interface {
  int32_t inputSlot1[kSlots_Kyv44Interface] = {};
  int32_t inputSlot2[kSlots_Kyv44Interface] = {};
  int32_t outputSlot1[kSlots_Kyv44Interface] = {};
  int32_t outputSlot2[kSlots_Kyv44Interface] = {};
  int32_t dacIndex[2][kSlots_Kyv44Interface] = {};
  int32_t adcIndex[2][kSlots_Kyv44Interface] = {};
  int16_t* outputBuffers[kList_Kyv44Interface] = {};
  int16_t* inputBuffers[kList_Kyv44Interface] = {};
  int32_t dacCount = 0;
  int32_t adcCount = 0;
  int32_t realAdcCount = 0;
  bool read = false;
};

// One entry of a descriptor list: the unit and the index in the active list.
struct ChannelDescr_Kyv44Interface {
  int32_t unit = -1;
  int32_t index = -1;
};

struct SlotPlan_Kyv44Interface {
  UnitSlots_Kyv44Interface units[2];
  ChannelDescr_Kyv44Interface dac[kList_Kyv44Interface];
  ChannelDescr_Kyv44Interface adc[kList_Kyv44Interface];
  int32_t slotCount = 0;
};

struct Kyv44InterfaceState {
  Kyv44DriverHandle driver = nullptr;
  Kyv44DeviceHandle device = nullptr;
  int32_t deviceIndex = 0;
  char requestedSerial[81] = {};
  char lastFoundSerial[81] = {};
  int32_t driverVersion = 0;
  int32_t serviceVersion = 0;
  bool openFailed = false;
  bool fileError = false;
  bool masterMissing = false;
  bool slaveMissing = false;
  int32_t activeUnits = 1;
  int32_t requestedFifoLength = 65536;
  int32_t oneShotOutputLimit = 0;
  int32_t oneShotInputLimit = 0;
  bool toneOn = false;
  uint8_t logging = 0;
  int32_t muxAdc[2] = {-1, -1};
  UnitDescr_Kyv44Interface units[2];

  // Acquisition.
  int16_t dacList[kList_Kyv44Interface] = {};
  int32_t dacCount = 0;
  int16_t adcList[kList_Kyv44Interface] = {};
  int32_t adcCount = 0;
  int32_t adcBuffer[kList_Kyv44Interface] = {};  // caller's buffer index, -1 a dummy
  SlotPlan_Kyv44Interface plan;
  std::vector<int16_t> cache;                     // "Kyv44Cache": only grows
  std::vector<int16_t> staging;                   // a one-shot's inputs with the slave delay
  uint8_t acquisition = 0;                        // 0 idle, 1 set up, 2 polled, 3 stopped
  int32_t activeAvailable = 0;
  int32_t configuredDelay = 0;
  int32_t delay = 0;
  int32_t delayMode = 0;                          // 0 off, 2 pending, 1 applied
  bool internalScaling = true;
  bool scaleDac = true;
  bool scaleAdc = true;
  bool writeTrace = false;
  bool pulsedSlave = true;
  int32_t polls = 0;
  double startTime = 0.0;
  double interval = 0.0;
  int64_t totalRead = 0;
  double lastDifference = 0.0;
};

extern Kyv44InterfaceState kyv44_Kyv44Interface;

// Shared between the two halves.
void InitUnitRecords_Kyv44Interface(bool clearSerials);
void InitAcquisition_Kyv44Interface();
bool CallFailed_Kyv44Interface(int32_t code);  // any code but 0; 18 also marks the file error
bool ComputeSlots_Kyv44Interface(int32_t dacCount, int32_t adcCount, const int16_t* dacList, const int16_t* adcList,
                                 SlotPlan_Kyv44Interface& plan);
void DeleteCache_Kyv44Interface();
// Output and input code of a channel number, with its unit.
void DacProperties_Kyv44Interface(int32_t channel, int32_t& unit, int32_t& code);
void AdcProperties_Kyv44Interface(int32_t channel, int32_t& unit, int32_t& code);
