// Memory records of the version-8 pulsed tree (root, group, series, sweep)
// that older data sets carry beside their raw samples. Text fields keep one
// byte more than their stored width so that every text ends with a NUL; the
// record codec is PulsedFileV8.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

constexpr int32_t Levels_PulsedV8 = 4;

// Bits of PulsedSweepV8::flags.
constexpr uint16_t Written_SweepFlagsV8 = 1u << 0;
constexpr uint16_t FormatValid_SweepFlagsV8 = 1u << 3;
constexpr uint16_t LittleEndian_SweepFlagsV8 = 1u << 4;
constexpr uint16_t Exported_SweepFlagsV8 = 1u << 6;

struct PulsedRootV8 {
  int16_t version;
  char programVersion[15];
  char rootNote[15];
  char rootText[401];
  double startTime;
};

struct PulsedGroupV8 {
  char label[15];
  char text[81];
  int32_t experimentNumber;
  double groupValue;
};

struct PulsedSeriesV8 {
  double time;
  double bandwidth;
  double holding;  // as set on the amplifier; see SeriesHolding_StimDecodeV8
  double cellPotential;
  double pipetteResistance;
  double sealResistance;
  double backgroundNoise;
  double temperature;
  double pipettePressure;
  double param1Value;
  char param1Name[15];
  char param1Unit[3];
  double param2Value;
  char param2Name[15];
  char param2Unit[3];
  uint8_t recordingMode;  // 0..4 as RecordingMode, 5 current-clamp holding
  uint8_t reserved121;
  char comment[81];
  AmplifierStateBlock amplState;
  int32_t intSolution;
  int32_t extSolution;
  char yUnit1[3];
  char yUnit2[3];
  char yUnit1Long[5];
  char yUnit2Long[5];
  double reserved326[3];
  double sweepMemoryReal;
  double firstSweepTimer;
  double reserved366[4];
  double lockInReals[5];
  uint8_t lockInFlag1;
  uint8_t lockInFlag2;
};

struct PulsedSweepV8 {
  double time;
  int32_t stimulusNumber;  // 1-based index of the stimulation
  int32_t sweepCount;
  int32_t averageCount;
  bool leakStored;
  bool secondStored;
  char label[15];
  int32_t oldDataPoints;
  int32_t dataOffset;  // byte position of the first trace in the ".dat" file
  double dataFactor1;
  double dataFactor2;
  double cSlow;
  double gSeries;
  double rsValue;
  double mConductance;
  double zeroOffset;
  double reserved104;
  double reserved112;
  int32_t dataPoints;
  int32_t reserved124;
  uint16_t flags;
  int32_t photoPoints;
  int32_t reserved134;
  double reserved142;
  double reserved150;
  double dataFactor1Copy;
  double dataFactor2Copy;
  uint8_t dataFormat;
  uint8_t reserved175;
  double timer;
  int32_t reserved184;
  double reserved188;
  char reservedText[5];
  double userValue1;
  double userValue2;
};

extern int32_t RamSizes_PulsedV8[Levels_PulsedV8];

void InitModule_PulsedV8();

inline PulsedRootV8& AsRootV8(TreeNode n) { return *static_cast<PulsedRootV8*>(n); }
inline PulsedGroupV8& AsGroupV8(TreeNode n) { return *static_cast<PulsedGroupV8*>(n); }
inline PulsedSeriesV8& AsSeriesV8(TreeNode n) { return *static_cast<PulsedSeriesV8*>(n); }
inline PulsedSweepV8& AsSweepV8(TreeNode n) { return *static_cast<PulsedSweepV8*>(n); }
