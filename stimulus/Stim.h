// The stimulus tree: four levels with one fixed record type each. Level 0 is
// the pool root, level 1 one sequence, level 2 one channel of a sequence,
// level 3 one segment of a channel's template. Child indices are 1-based, so
// "channel 1" is the first channel and segment 1 its first segment. The
// stimulus pool (".pgf") is one such tree; the file form is StimFile.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

constexpr int32_t Levels_Stim = 4;
constexpr int32_t ParamBanks_Stim = 8;
constexpr int32_t ParamsPerBank_Stim = 10;

// TriggerMode of a sequence.
enum class TriggerMode : uint8_t { None = 0, Series = 1, SweepsMainAndLeaks = 2, SweepMainOnly = 3 };
enum class StimOutputKind : uint8_t { None = 0, Analog = 1, DigitalWord = 2, DigitalBit = 3 };
enum class AdcInputKind : uint8_t { None = 0, Analog = 1, DigitalWord = 2, DigitalBit = 3, Computed = 4 };
enum class SegmentClass : uint8_t { Constant = 0, Ramp = 1, Continuous = 2, Sine = 3, Square = 4, Chirp = 5 };
enum class SegmentStoreKind : uint8_t { NotStored = 0, Stored = 1, FirstSweep = 2, LastSweep = 3 };
// 5 to 9 are 0 to 4 with the increment (not the value) scaled by the factor;
// 11 is 10 scaled the same way.
enum class IncrementMode : uint8_t {
  Increase = 0, Decrease = 1, InterleavePlus = 2, InterleaveMinus = 3, Alternate = 4,
  IncreaseScaled = 5, DecreaseScaled = 6, InterleavePlusScaled = 7, InterleaveMinusScaled = 8,
  AlternateScaled = 9, Toggle = 10, ToggleScaled = 11
};
enum class LeakHoldMode : uint8_t { AbsoluteHold = 0, RelativeHold = 1, AbsoluteLeakHold = 2 };
enum class LeakStoreMode : uint8_t { NoLeak = 0, StoreAverage = 1, StoreEach = 2, StoreNone = 3 };

// SegmentValueSource: 0 the record's own value, 1 the channel's holding,
// n >= 2 pool parameter n - 1 of bank 0.
constexpr int32_t OwnValue_Source = 0;
constexpr int32_t Holding_Source = 1;

// Bits of StimChannelRecord::stimFlags.
constexpr uint16_t StimScale_StimFlags = 1u << 0;
constexpr uint16_t Relative_StimFlags = 1u << 1;
constexpr uint16_t FileTemplate_StimFlags = 1u << 2;
constexpr uint16_t LockIn_StimFlags = 1u << 3;
constexpr uint16_t Wavelength_StimFlags = 1u << 4;
constexpr uint16_t DacScaling_StimFlags = 1u << 5;
constexpr uint16_t Spectroscopy_StimFlags = 1u << 6;
constexpr uint16_t CameraTrigger_StimFlags = 1u << 7;
constexpr uint16_t HoldingOnly_StimFlags = 1u << 14;
constexpr uint16_t Edited_StimFlags = 1u << 15;

// Bits of StimChannelRecord::compressionFlags.
constexpr uint16_t Real4_CompressionFlags = 1u << 0;
constexpr uint16_t Mean_CompressionFlags = 1u << 1;
constexpr uint16_t Filter_CompressionFlags = 1u << 2;

struct StimRootRecord {
  int32_t mark;
  int32_t version;
  char versionText[32];
  int32_t maxSamplePoints;
  int32_t extendedParams;
  double params[ParamBanks_Stim * ParamsPerBank_Stim];
  char paramNames[ParamsPerBank_Stim][32];
  char rootText[128];
};

struct StimulationRecord {
  int32_t mark;
  char entryName[32];
  char fileName[32];
  char analysisName[32];
  int32_t dataStartSegment;
  double dataStartTime;
  double sampleInterval;
  double sweepInterval;
  double leakDelay;
  double filterFactor;
  int32_t numberSweeps;
  int32_t numberLeaks;
  int32_t averages;
  int32_t actualAdcChannels;
  int32_t actualDacChannels;
  uint8_t triggerMode;
  bool noStartWait;
  bool useScanRates;
  bool usesLockIn;
  bool usesChirp;
  uint8_t leakCompMode;
  bool noContinuousRedraw;
  uint8_t runKindMode;
  bool breakOnNext;
  bool gapFree;
  bool probeParams;
  bool notifyExternal;
  bool checkPassed;  // memory only
};

struct StimChannelRecord {
  int32_t mark;
  int16_t dacChannel;
  int16_t digitalBit;
  uint8_t stimOutputKind;
  uint8_t amplMode;
  bool ownTiming;
  bool holdLastSeg;
  uint16_t stimFlags;
  char dacUnit[8];
  double dacDelay;
  double holding;
  double leakHolding;
  double leakSize;
  uint8_t leakHoldMode;
  bool leakAlternate;
  bool altLeakAverage;
  bool leakOn;
  bool sineLockIn;
  bool squareLockIn;
  bool quadraticChirp;
  uint8_t extByte1;
  double chirpParam1;
  double sineCycle;
  double sineAmplitude;
  double squareCycle;
  double squarePosAmplitude;
  double squareNegAmplitude;
  double squareDurationFactor;
  double squareIncrement;
  double chirpAmplitude;
  double chirpParam2, chirpParam3, chirpParam4;
  int32_t lockInCount1, lockInCount2, lockInCount3;
  int32_t chirpCount1, chirpCount2, chirpCount3, chirpCount4;
  uint8_t sineMode;
  uint8_t sineAmplitudeSource;
  uint8_t squareMode;
  uint8_t squarePosSource;
  uint8_t squareNegSource;
  uint8_t chirpMode;
  uint8_t extByte2;
  uint8_t chirpAmplitudeSource;
  uint8_t extByte3;
  int32_t linkedChannel;
  int16_t adcChannel;
  uint8_t adcInputKind;
  bool storeTrace;
  char adcUnit[8];
  double adcDelay;
  double breakLevel;
  char buildInstruction[128];
  int32_t zeroSegment;
  int32_t relevantXSegment;
  int32_t relevantYSegment;
  int32_t compression;
  int32_t compressionSkip;
  int32_t compressionOffset;
  uint16_t compressionFlags;
  uint8_t leakStoreMode;
  uint8_t breakMode;
  int32_t photoKind;
  int32_t extInt;
  // Memory only: results of template generation and of the stimulus check.
  double dacOffset;
  double dacFactor;
  int32_t templatePoints;
  int32_t templateSweep;
  bool usesHolding;
  bool fileTemplateForAll;
  bool usesParams;
  bool fixedTemplate;
  bool imonFlag;
  bool vmonFlag;
  uint8_t monitorAmplMode;
};

struct StimSegmentRecord {
  int32_t mark;
  uint8_t segClass;
  uint8_t storeKind;
  uint8_t voltageIncMode;
  uint8_t durationIncMode;
  double voltage;
  int32_t voltageSource;
  double voltageFactor;
  double voltageIncrement;
  double duration;
  int32_t durationSource;
  double durationFactor;
  double durationIncrement;
  double scanRate;
};

extern int32_t RamSizes_Stim[Levels_Stim];

// Registers the in-memory record sizes, root first.
void InitModule_Stim();

// The record constructors; a null record is ignored.
void FillDefaultRoot_PgfPool(StimRootRecord* root);
void FillDefaultStimulation_PgfPool(StimulationRecord* stimulation, StrRef name);
void FillDefaultChannel_PgfPool(StimChannelRecord* channel);
// The duration is 0.01 s, or twice the sequence's sample interval when that is longer.
void FillDefaultStimSegment_PgfPool(const StimulationRecord* stimulation, StimSegmentRecord* segment);

inline StimRootRecord* AsRoot_Stim(TreeNode n) { return static_cast<StimRootRecord*>(n); }
inline StimulationRecord* AsStimulation_Stim(TreeNode n) { return static_cast<StimulationRecord*>(n); }
inline StimChannelRecord* AsChannel_Stim(TreeNode n) { return static_cast<StimChannelRecord*>(n); }
inline StimSegmentRecord* AsSegment_Stim(TreeNode n) { return static_cast<StimSegmentRecord*>(n); }

// Child i (1-based) of a node, or nullptr.
TreeNode Child_Stim(TreeNode parent, int32_t i);
int32_t Count_Stim(TreeNode parent);

// The stimulus pool: the tree and its root. Segment values and durations that
// refer to pool parameters always take them from this root.
extern Tree PgfPoolTree_PgfBase;
extern TreeNode PgfPoolRoot_PgfBase;
