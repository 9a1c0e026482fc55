// The amplifier's part of the configuration file (the "Ampl_" keys), the
// default channels and stimulus scales of each amplifier model, and the
// switch to another model. The rest of the amplifier's initialisation (the
// drivers' hardware start, the synchronisation with what they report, the
// amplifier window) belongs to the drivers and the window, which are not
// built; the facade's start step opens the interface meanwhile.
// Main thread only.
#pragma once

#include <cstdint>

// The YMP5/16 driver's settings kept in the configuration (in the record's
// amplifier block).
struct AmplSettings {
  double rmembDelay = 0.0;
  double timeoutCSlow = 8.0;
  double timeoutCFast = 8.0;
  double timeoutOffset = 8.0;
  double timeoutGLeak = 8.0;
  double timeoutRsComp = 8.0;
  double cSlowStimVolts = 0.0;
  double searchDelay = 0.0;
  double testZuzevInt = 0.0;
  int32_t cSlowCycles = 0;
  bool writeCapTrack = false;
  bool repetitiveCSlow = false;
  bool computedCFast = false;
  bool scaleFromDisk = false;
  uint16_t gLeakBeforeCSlow = 0;
  char selectorVersion = 0;
  bool refGainTrimOn = false;
  bool vrefX2On[8] = {};
  bool cFastHigh[8] = {};
  uint8_t ccGain[8] = {};
  uint8_t ympKind = 0;
  char deviceNumber[16] = {};
  char serialNumber1[16] = {};
  char serialNumber2[16] = {};
  int16_t probeSelLeft = 0, probeSelTop = 0, probeSelWidth = 0, probeSelHeight = 0;
  int16_t probeSelProbes = 0;
  bool probeSelShow = false;
  double rsCompOvershoot = 0.02;
  double rsCompBackoff = 0.02;
};

AmplSettings GetAmplSettings_AmplInit();
void SetAmplSettings_AmplInit(const AmplSettings& settings);

// Reads (toDisk FALSE) or writes every "Ampl_" key; TRUE without a text-file error.
bool ProcessSettings_AmplInit(bool toDisk);
// The facade's name for it, the configuration file's amplifier section.
bool ProcessSettings_Amplifier(bool toDisk);
// Fresh record values: the R-series compensation pair at 0.02.
void SetInitSettings_Amplifier();

// The default channels and stimulus scales of the configured model.
void InitAdcAndDac_AmplInit();
// The amplifier or its boards differ from those the channels were built for.
bool DifferentAmplifier_AmplInit();
// Switches the configuration to another model (interface, board version,
// kinds); returns the new "ActiveAmpl".
uint8_t ChangeAmplifier_AmplInit(uint8_t model);
