// The Kelo40's calibration record (gains, offsets and correction terms of
// every DAC, filter and controller), its amplifier descriptor (identity,
// channels, headstage resistors) and the headstage constants the driver
// takes from the descriptor, with their defaults for an amplifier that has
// not been read.
#pragma once

#include <cstdint>

inline constexpr int32_t kStimFilters_KeScale = 11;
inline constexpr int32_t kIcelFilters_KeScale = 22;
inline constexpr int32_t kGains_KeScale = 10;

struct KeScale {
  char Marker[9] = {};
  char CalibrationDate[17] = {};
  char SerialNumber[9] = {};
  uint32_t Checksum = 0;
  bool ByteOrder = false;  // TRUE when written on a little-endian machine
  uint8_t InterfaceKind = 0;
  uint8_t CompControllerPresent = 0;
  double VcelOffsetDacGain = 0, VcelOffsetDacOffset = 0, IcelZeroCorrection = 0;
  double VpelOffsetDacGain = 0, VpelOffsetDacOffset = 0;
  double IcelOffsetDacGain = 0, IcelOffsetDacOffset = 0;
  double VcompOffsetDacGain = 0, VcompOffsetDacOffset = 0;
  double IcompOffsetDacGain = 0, IcompOffsetDacOffset = 0;
  double SpareGain = 0, SpareOffset = 0;
  double StimFilterTau[kStimFilters_KeScale] = {};
  double StimFilterGain[kStimFilters_KeScale] = {};
  double StimFilterOffset[kStimFilters_KeScale] = {};
  int16_t StimFilterTauUnits[kStimFilters_KeScale] = {};
  double ClampCtrlGainConstant = 0, ClampCtrlGainOffset = 0;
  double ClampErrorAmpGain = 0, ClampErrorAmpOffset = 0;
  double MuxGain = 0, MuxOffset = 0;
  double TestDacGain = 0, TestDacOffset = 0;
  uint8_t IcelFilterSplit = 0;
  double IcelFilterSlope[2] = {};
  double IcelFilterIntercept[2] = {};
  int16_t IcelFilterUnits[2][kIcelFilters_KeScale] = {};
  double IcelFilterOffset[kIcelFilters_KeScale] = {};
  double IcelFilterGain[kIcelFilters_KeScale] = {};
  int16_t IcelGainUnits[kGains_KeScale] = {};
  double IcelGains[kGains_KeScale] = {};
  double IcelHeadstageGain = 0;
  double CurrentCommandResistance = 0;
  double IcelGainAmpOffset[kGains_KeScale] = {};
  double VpelFilterGain = 0, VpelFilterOffset = 0;
  double PClampCtrlZeroCorrection = 0;
  double VpelZeroCorrection = 0, VcelZeroCorrection = 0;
  double Spare2Gain = 0, Spare2Offset = 0;
  double CompCtrlGainConstant = 0, CompCtrlGainOffset = 0;
  double VcompZeroCorrection = 0, IcompZeroCorrection = 0;
  double PCompCtrlZeroCorrection = 0;
  double ClampCtrlTauSlope = 0, ClampCtrlTauIntercept = 0;
  double CompCtrlTauSlope = 0, CompCtrlTauIntercept = 0;
};

struct KeAmplDescr {
  char Marker[17] = {};
  char SerialNumber[17] = {};
  char VersionLetter = 0;
  bool ByteOrder = false;
  int32_t Version = 0;
  uint32_t Checksum = 0;
  int32_t Reserved1 = 0, Reserved2 = 0;
  int16_t StimDac = 0, VcelAdc = 0, VpelAdc = 0, IcelAdc = 0, LeakDac = 0;
  double CelShuntResistor = 0;
  double IcelInputResistance = 0;
  double ClampCtrlMinGain = 0;
  double CompCtrlMinGain = 0;
  double CompShuntResistor = 0;
  double InputResCompFactor = 0;
};

extern double CelShuntResistor_KeScale;
extern double IcelInputResistance_KeScale;
extern double InputResCompFactor_KeScale;
extern double ClampCtrlMinGain_KeScale;
extern double CompCtrlMinGain_KeScale;
extern double ClampCtrlGainFactor_KeScale;
extern double CompCtrlGainFactor_KeScale;
extern double CompShuntResistor_KeScale;

extern KeScale Scale_KeScale;
extern KeAmplDescr AmplDescr_KeScale;

// The stimulus filter's time constant (seconds, 0 for the bypass) and DAC
// value per filter index.
struct StimFilterEntry_KeScale {
  double tau;
  int16_t units;
};
inline constexpr StimFilterEntry_KeScale kStimFilterTable_KeScale[kStimFilters_KeScale] = {
    {0, 255},      {50e-6, 248},  {70e-6, 177}, {100e-6, 123}, {150e-6, 84}, {200e-6, 62},
    {300e-6, 41},  {500e-6, 25},  {700e-6, 17}, {1e-3, 12},    {3e-3, 4}};
// The cell-current gain per gain index: a factor of the shunt resistor and the
// gain DAC's value. Indices 0 to 2 are the low range of the gain stage.
struct GainEntry_KeScale {
  double factor;
  int16_t units;
};
inline constexpr GainEntry_KeScale kGainTable_KeScale[kGains_KeScale] = {
    {1, 255}, {2, 128}, {5, 51}, {10, 255}, {20, 128}, {50, 51}, {100, 26}, {200, 13}, {500, 5}, {1000, 3}};

// Headstage constants to their defaults, calibration record cleared.
void InitModule_KeScale();
// Clears the calibration record and writes its defaults (with the present
// shunt resistor).
void SetDefaults_KeScale();
void SetDefaults_KeScale(KeScale& record);
