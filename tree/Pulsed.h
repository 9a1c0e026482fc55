// The records of the pulsed data tree, the heart of every data file: one root,
// its groups (experiments), their series, the sweeps of each series and the
// traces of each sweep. These are the memory forms; the ".pul" file forms are
// converted field by field at fixed offsets by PulsedFile.
#pragma once

#include "base/Buffer.h"

#include <cstdint>

// Levels of the pulsed tree (TargetLevel): 0 root, 1 group, 2 series, 3 sweep, 4 trace.
constexpr int32_t Levels_Pulsed = 5;

// Name and unit of a parameter; an empty name means the default label.
struct ParamDescriptor {
  char name[32];
  char unit[8];
};

// The lock-in parameters of a series: seven reals, two flags, two bytes.
struct LockInSeriesParams {
  double values[7];
  bool flags[2];
  uint8_t bytes[2];
};

// Memory forms owned by the amplifier core and the scanning code; this
// folder carries them without looking inside.
struct AmplifierStateBlock {
  alignas(8) uint8_t bytes[512];
};
struct SecmScanBlock {
  alignas(8) uint8_t bytes[96];
};

struct PulsedRoot {
  uint32_t mark;
  int32_t version;
  char programVersion[32];
  char rootNote[80];
  char rootText[400];
  double startTime;
  int32_t maxSamplePoints;
  uint16_t conversionFlags;  // bit 0 solutions in traces, 1 trace holdings valid, 2 sweep DA holdings valid
  int16_t traceEnumerators[32];
  uint8_t traceKinds[32];
};

struct PulsedGroup {
  uint32_t mark;
  char label[32];
  char text[80];
  int32_t experimentNumber;
  int32_t groupCount;
  double matrixWidth;
  double matrixHeight;
};

struct PulsedSeries {
  uint32_t mark;
  char label[32];
  char comment[80];
  int32_t seriesCount;
  int32_t numberOfSweeps;
  int32_t embeddedStateFlag;  // > 0: an older file stores the amplifier state in this record
  int32_t amplStateRef;       // series number in the amplifier-state tree; 0 = none
  double time;
  double pageWidth;
  ParamDescriptor userDescriptors[10];
  ParamDescriptor seriesDescriptors[8];
  double seriesParams[8];
  LockInSeriesParams lockIn;
  AmplifierStateBlock amplState;
  SecmScanBlock scan;
  char userName[80];
  char methodName[32];
  int32_t methodIndex;
};

struct PulsedSweep {
  uint32_t mark;
  char label[32];
  int32_t sweepWord;
  int32_t stimIndex;
  int32_t sweepCount;
  double time;
  double timer;
  double userParams[10];
  double pipettePressure;
  double rmsNoise;
  double daHoldings[16];
  double temperature;
  double memoryReal;
  int32_t oldIntSolution;
  int32_t oldExtSolution;
  uint16_t digitalIn;
  uint16_t digitalOut;
  uint16_t sweepFlags;
  uint8_t memoryByte;
};

// DataKind bits of a trace.
constexpr uint16_t LittleEndian_DataKind = 1u << 0;
constexpr uint16_t Leak_DataKind = 1u << 1;
constexpr uint16_t Virtual_DataKind = 1u << 2;
constexpr uint16_t CurrentMon_DataKind = 1u << 3;
constexpr uint16_t VoltageMon_DataKind = 1u << 4;
constexpr uint16_t Clipping_DataKind = 1u << 5;

struct PulsedTrace {
  uint32_t mark;
  char label[32];
  int32_t traceCount;  // 1-based number within the sweep
  int32_t dataOffset;
  int32_t dataPoints;
  uint32_t dataCRC;
  int32_t interleaveSize;
  int32_t interleaveSkip;
  int32_t averageCount;
  int32_t traceWordC;
  int32_t leakCount;
  int32_t leakTraces;
  uint16_t dataKind;
  bool traceFlag;
  uint8_t recordingMode;
  char amplIndex;
  uint8_t dataFormat;  // 0 int16, 1 int32, 2 real32, 3 real64
  uint8_t traceCode;
  uint8_t traceKind;
  int32_t traceEnumerator;
  int32_t daChannel;
  double dataFactor;
  double integerOffset;
  double timeOffset;
  double zeroOffset;
  char yUnit[8];
  double xInterval;
  double xStart;
  char xUnit[8];
  double yRange;
  double yOffset;
  double yMin;
  double yMax;
  double holding;
  double bandwidth;
  double pipetteResistance;
  double cellPotential;
  double sealResistance;
  double cSlow;
  double gSeries;
  double rsValue;
  double leakCompensation;
  double membraneConductance;
  double valueA, valueB, valueC, valueD;
  double xPosition, yPosition, zPosition;
  bool yRangeValid;
  char adcMode;
  int16_t sourceNumber;
  int32_t adChannel;
  int32_t traceWordA;
  int32_t intSolution;
  int32_t extSolution;
  int32_t traceWordB;
  double intSolutionValue;
  double extSolutionValue;
  char intSolutionName[32];
  char extSolutionName[32];
  // Memory only: the loaded samples and how they are held.
  float* samples;
  BufferHandle sampleBuffer;
  int32_t loadedPoints;
  int32_t firstLoadedPoint;
  int32_t blockBytes;
  int32_t displaySlot;  // TraceCount 1..32 after assignment; 0 = unassigned
  double scaleFactor;   // of the samples held in memory
  double scaleOffset;
  double spareReal1;
  double spareReal2;
  bool spareFlag1;
  bool spareFlag2;
  bool inTempFile;      // samples live in the temporary data file
  // The display's Y range of this trace's scale index over its series; 0 and
  // 0 until computed. Hidden traces are never drawn.
  double seriesYMin;
  double seriesYMax;
  bool hidden;
  // Continuous acquisition computes this virtual trace once its sweep is
  // complete, not chunk by chunk.
  bool delayed;
};

extern int32_t RamSizes_Pulsed[Levels_Pulsed];

void InitModule_Pulsed();
