// The least of the current stimulus tree that reading and writing version-8
// data needs until the stimulus subsystem lands: the four records with the
// fields those conversions use, their ".pgf" record codec (registered as the
// stimulus codec of the tree tools), the record defaults and the few sweep
// decoders the conversions call. The stimulus pool has the full records of
// its own (stimulus/); these live in a namespace of their own so that both
// can be linked into one program until the data file's stimulus tree moves to
// the full records.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

struct PulsedTrace;

namespace StimMin {

constexpr int32_t Levels_Stim = 4;

enum class SegmentClass : uint8_t { Constant = 0, Ramp = 1, Continuous = 2, Sine = 3, Square = 4 };
// 0 not stored, 1 stored; 2 and 3 are output only in the first or last sweep.
enum class SegmentStoreKind : uint8_t { NotStored = 0, Stored = 1, FirstSweepOnly = 2, LastSweepOnly = 3 };
// 0 increase, 1 decrease, 2 and 3 interleaved, 4 alternate; 5 to 9 the same
// with scaled increments; 10 toggle.
enum class IncrementMode : uint8_t {
  Increase = 0, Decrease = 1, InterleavePlus = 2, InterleaveMinus = 3, Alternate = 4,
  LogIncrease = 5, LogDecrease = 6, LogInterleavePlus = 7, LogInterleaveMinus = 8, LogAlternate = 9, Toggle = 10
};
// 0 the segment's own value, 1 the channel holding, 2 and above a pool parameter.
enum class SegmentValueSource : int32_t { Constant = 0, Holding = 1 };

// Bits of StimChannelRecord::stimFlags.
constexpr uint16_t Scaling_StimFlags = 1u << 0;
constexpr uint16_t Relative_StimFlags = 1u << 1;
constexpr uint16_t FileTemplate_StimFlags = 1u << 2;
constexpr uint16_t LockIn_StimFlags = 1u << 3;

struct StimRootRecord {
  int32_t version;
  uint32_t mark;
  char versionText[32];
  int32_t maxSamplePoints;
  char rootText[128];
};

struct StimulationRecord {
  uint32_t mark;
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
};

struct StimChannelRecord {
  uint32_t mark;
  int32_t linkedChannel;
  int32_t compression;
  char adcUnit[8];
  int16_t adcChannel;
  uint8_t adcInputKind;
  bool storeTrace;
  uint8_t leakStoreMode;
  uint8_t amplMode;
  bool ownTiming;
  bool holdLastSeg;
  int16_t dacChannel;
  uint8_t stimOutputKind;
  int32_t relevantXSegment;
  int32_t relevantYSegment;
  char dacUnit[8];
  double holding;
  double leakHolding;
  double leakSize;
  uint8_t leakHoldMode;
  bool leakAlternate;
  bool altLeakAverage;
  bool leakOn;
  uint16_t stimFlags;
  uint16_t compressionFlags;
  int32_t compressionSkip;
  int16_t digitalBit;
  bool sineLockIn;
  uint8_t breakMode;
  int32_t zeroSegment;
  double sineCycle;
  double sineAmplitude;
  double chirpParam1;
  int32_t lockInCount1;
  uint8_t sineMode;
  double squareCycle;
  int32_t compressionOffset;
  double breakLevel;
  bool isFixed;  // memory only: the same stimulus in every sweep
};

struct StimSegmentRecord {
  uint32_t mark;
  SegmentClass segClass;
  SegmentStoreKind storeKind;
  IncrementMode voltageIncMode;
  IncrementMode durationIncMode;
  double voltage;
  SegmentValueSource voltageSource;
  double voltageFactor;
  double voltageIncrement;
  double duration;
  int32_t durationSource;
  double durationFactor;
  double durationIncrement;
  double scanRate;
};

extern int32_t RamSizes_Stim[Levels_Stim];
extern int32_t FileSizes_StimFile[Levels_Stim];
// 1 read in host order, 2 byte-swapped, 3 refused.
extern uint8_t LoadResult_StimFile;

// Fills the size tables and registers the codec with the tree tools.
void InitModule_StimTreeMin();

// The stimulus records in memory are these only while this codec is the
// registered one; the program registers the stimulus subsystem's full
// records, whose file form is the same.
bool OwnRecords_StimTreeMin();
// The tree under root in these records: root itself when they are the
// registered ones, otherwise the root of a copy through the file form, owned
// by `copy` (the caller shuts it down). nullptr when the copy fails.
TreeNode ShortRecords_StimTreeMin(Tree tree, TreeNode root, Tree& copy);
// A tree of these records (a version-8 conversion's) replaced by one of the
// registered records; FALSE, with the tree released, when that fails.
bool ToRegistered_StimTreeMin(Tree& tree, TreeNode& root, StrRef heapName);

bool FileToRam_StimFile(void* record, int32_t level, int32_t fileRecordSize, bool swapped);
bool RamToFile_StimFile(void* record, int32_t level, void*& image);
void RecordInit_StimFile(void* record, int32_t level);

void FillDefaultRoot_PgfPool(TreeNode root);
void FillDefaultStimulation_PgfPool(StimulationRecord& stimulation, StrRef name);
void FillDefaultChannel_PgfPool(StimChannelRecord& channel);
void FillDefaultStimSegment_PgfPool(StimSegmentRecord& segment, double sampleInterval);

// --- sweep decoding (sweeps count from 1) ------------------------------------

double IncrementedValue_StimDecode(int32_t n, const StimulationRecord& stim, double base, double increment,
                                   double factor, IncrementMode mode);
double SegmentDuration_StimDecode(int32_t n, TreeNode stimulation, TreeNode channel, TreeNode segment);
// Longest stored duration of any channel without continuous segments.
double PageWidth_StimDecode(TreeNode stimulation);
int32_t MaxSweepPoints_StimDecode(TreeNode stimulation);
TreeNode GetTraceADSource_StimDecode(const PulsedTrace& trace, TreeNode stimulation);
TreeNode GetTraceDASource_StimDecode(const PulsedTrace& trace, TreeNode stimulation);
void ComputeChannelIsFixed_CheckStim(TreeNode stimulation, TreeNode channel);

inline StimRootRecord& AsStimRoot(TreeNode n) { return *static_cast<StimRootRecord*>(n); }
inline StimulationRecord& AsStimulation(TreeNode n) { return *static_cast<StimulationRecord*>(n); }
inline StimChannelRecord& AsStimChannel(TreeNode n) { return *static_cast<StimChannelRecord*>(n); }
inline StimSegmentRecord& AsStimSegment(TreeNode n) { return *static_cast<StimSegmentRecord*>(n); }

}  // namespace StimMin
