// Memory records of the version-8 stimulus tree (root, stimulation, segment).
// A stimulation carries three trigger blocks whose 16-bit output code is held
// as its low and high byte. Text fields keep one byte more than their stored
// width so that every text ends with a NUL; the record codec is StimFileV8.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

constexpr int32_t Levels_StimV8 = 3;
constexpr int32_t Triggers_StimV8 = 3;

// Bits of StimulationV8::flags.
constexpr uint16_t LockIn_StimFlagsV8 = 1u << 1;
constexpr uint16_t ScanRates_StimFlagsV8 = 1u << 15;

struct StimRootV8 {
  int16_t version;
};

struct TriggerV8 {
  int16_t segment;   // 1-based
  double time;       // after the start of that segment (s)
  double duration;
  double amplitude;
  uint16_t codeLow;  // 0..3 a DA channel, 5..12 digital bit 0..7, 16 the test trigger
  uint16_t codeHigh;
};

struct StimulationV8 {
  char fileName[15];
  char entryName[15];
  double sampleInterval;
  double keptReal;
  double sweepInterval;
  int32_t numberSweeps;
  int32_t reserved56;
  double reserved60;
  char reservedName[15];
  double reserved82;
  int32_t numberLeaks;
  double leakSize;
  double leakHolding;
  bool leakAlternate;
  uint8_t leakAverageAlternating;
  double leakDelay;
  TriggerV8 triggers[Triggers_StimV8];
  int16_t numberTriggers;  // as stored; users clamp it to 0..3
  int16_t relevantX;
  int16_t relevantY;
  uint8_t adWriteCode;
  uint8_t incrementMode;
  int32_t maxSweepPoints;
  int32_t pageWidthPoints;
  int16_t adChannelsRecorded;
  uint8_t reserved222;
  uint8_t voltageMode;  // 0 absolute, 1 relative to the holding, 2 absolute without scaling
  bool hasContinuous;
  bool logIncrement;
  int16_t daChannel;
  int16_t adChannel1;
  int16_t adChannel2;
  char unit1[3];
  char unit2[3];
  double holdingIncrement;
  uint8_t triggerMode;
  bool fileTemplate;
  uint16_t flags;
  double lockIn1;
  double lockIn2;
  bool reserved260;
  uint8_t holdingMode;  // 0 plus increment, 3 from the last segment, other fixed
  double reserved262[7];
  int16_t reserved318;
  int32_t lockInCyclesToSkip;
  double reversalPotential;
  uint8_t reserved332;
  uint8_t lockInStimulus2;
  uint8_t clampMode;
  bool noWaitFirst;
  int16_t adChannelsSampled;
  int16_t daChannelsUsed;
  int16_t adChannel1Copy;
  int16_t adChannel2Copy;
  double reserved376[3];
  int16_t triggerWritten;
  int16_t reserved402;
  int16_t reserved404;
};

// Classes of SegmentV8::segClass.
enum class SegmentClassV8 : uint8_t { Constant = 0, Ramp = 1, ConstantNotStored = 2, Continuous = 3, Sine = 4, Square = 5 };

struct SegmentV8 {
  SegmentClassV8 segClass;
  bool isHolding;
  double voltage;
  double duration;
  double voltageFactor;
  double voltageIncrement;
  double durationFactor;  // the scan rate when the stimulation gives ramps by scan rates
  double durationIncrement;
};

extern int32_t RamSizes_StimV8[Levels_StimV8];

void InitModule_StimV8();

inline StimulationV8& AsStimulationV8(TreeNode n) { return *static_cast<StimulationV8*>(n); }
inline SegmentV8& AsSegmentV8(TreeNode n) { return *static_cast<SegmentV8*>(n); }
