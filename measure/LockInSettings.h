// The lock-in settings: the record every lock-in module reads, its
// configuration keys (read and written in one fixed order), its full and
// partial resets, the check of a loaded record, the calibration in force and
// the "LockIn" protocol event.
#pragma once

#include "measure/LockInKinds.h"

#include <cstdint>

enum class LockInMode : uint8_t { Off = 0, SineDC = 1, PiecewiseLinear = 2, OnCell = 3, BasicSpectroscopy = 4 };
enum class LockInCalibrationMode : uint8_t { Measured = 0, Calculated = 1, Manual = 2 };

// The amplifier settings a calibration belongs to.
struct LockInAmplSnapshot {
  double imonBandwidth;
  double filter2Frequency;
  bool stimFilter;
  uint8_t amplifier;
  uint8_t filter2Response;
  uint8_t filter1;
  uint8_t mux;
  uint8_t gainRange;
};

struct LockInSettings {
  char id[8];
  char calibSequence[32];
  double intAttenuation;
  double intPhase;
  double manualPhaseShift;
  double cycle;
  double interval;
  double samplingOffset;
  int32_t readChannel;
  bool writeFlag;
  uint8_t calibration;  // LockInCalibrationMode
  uint8_t mode;         // LockInMode
  uint8_t amplType;     // AmplifierModel the record was made for
  LockInAmplSnapshot ymp;
  double yRange[kLastKind_LockInKinds + 1];  // by kind; Avg has none
  bool create[kLastKind_LockInKinds + 1];    // by kind
  uint16_t amplifierSet;
  double vrev;
  int16_t skip;
  bool setVrev;
  bool setSkip;
  bool phaseRange180;
  uint8_t parentTrace;
  double manualAttenuation;
  double totPhaseShift;
  double totAttenuation;
  int16_t pointsToAverage;
  // Memory only.
  char amplName[32];
  uint8_t amplSelector;
};

// The calibration in force.
struct CriticalParams_LockInCalc {
  double attenuation;
  double phase;
  double cycle;
  double interval;
  double plD, plS;
  int32_t readChannel;
  bool measuredValid;
  bool calculatedValid;
  bool plPhaseValid;
  LockInAmplSnapshot snapshot;
};

// What the resets and the check depend on: the program's run kind
// (0 and 1 patch clamp and analysis, 2 and 3 electrochemistry and chart),
// the configured amplifier model and whether it is a YMP5/16.
struct LockInEnvironment {
  uint8_t runKind = 0;
  uint8_t amplifierModel = 10;
  uint8_t amplifierSelector = 0;
  bool ymp5 = false;
};

extern LockInSettings Settings_LockInCalc;
extern CriticalParams_LockInCalc Critical_LockInCalc;
// TRUE in run kinds 0 and 1: the amplifier-specific checks apply.
extern bool ExtendedFields_LockInCalc;
// 0 none, 1 measure the PL phase with the next computation, 2 recalculate it.
extern int32_t PLPhaseComp_LockInCalc;
// The last PL phase (degrees), kept with the configuration's I/O channels.
extern double ExtPhase_LockInCalc;

void SetEnvironment_LockInCalc(const LockInEnvironment& environment);
const LockInEnvironment& Environment_LockInCalc();

void FullReset_LockInCalc();
void InitSettings_LockInCalc();  // the partial reset
void InitModule_LockInCalc();
// The check of a loaded record; fromWindow when the user enables lock-in.
void Initialize_LockInCalc(bool fromWindow);
// The measured calibration of the settings becomes the calibration in force.
void GetLockInParams_LockInCalc();

// The keys in their fixed order through the name-value pass in progress.
bool ProcessSettings_LockIn(bool toDisk);

bool IsOff_LockIn();

// The "LockIn" protocol event: ranges above 0 with their flag set replace
// the CM, GM and GS ranges; write 1 turns the notebook report on, 2 off.
struct LockInEventValues {
  double cmRange, gmRange, gsRange;
  bool setCm, setGm, setGs;
  uint8_t write;
};
void ExecuteLockIn_LockIn(const LockInEventValues& values);
