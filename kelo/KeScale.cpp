/*
 * Holds the module's physical constants and the global calibration record, and builds that
 * record's default contents. InitModule_KeScale puts the constants back to their starting values
 * and empties Scale_KeScale and AmplDescr_KeScale. SetDefaults_KeScale then fills a record from
 * those constants and the stim-filter and gain tables, so a constant changed before that call
 * shapes the defaults.
 */
#include "kelo/KeScale.h"

#include "kelo/KeTypes.h"

#include <cstring>

double CelShuntResistor_KeScale = 51000;
double IcelInputResistance_KeScale = 1339313;
double InputResCompFactor_KeScale = 26.275;
double ClampCtrlMinGain_KeScale = 1;
double CompCtrlMinGain_KeScale = 1;
double ClampCtrlGainFactor_KeScale = 1;
double CompCtrlGainFactor_KeScale = 1;
double CompShuntResistor_KeScale = 10000;

KeScale Scale_KeScale;
KeAmplDescr AmplDescr_KeScale;

void InitModule_KeScale() {
  CelShuntResistor_KeScale = 51000;
  IcelInputResistance_KeScale = 1339313;
  InputResCompFactor_KeScale = 26.275;
  ClampCtrlMinGain_KeScale = 1;
  CompCtrlMinGain_KeScale = 1;
  ClampCtrlGainFactor_KeScale = 1;
  CompCtrlGainFactor_KeScale = 1;
  CompShuntResistor_KeScale = 10000;
  Scale_KeScale = KeScale{};
  AmplDescr_KeScale = KeAmplDescr{};
}

void SetDefaults_KeScale(KeScale& s) {
  s = KeScale{};
  std::strcpy(s.Marker, kMarker_KeTypes);
  s.InterfaceKind = 3;
  s.VcelOffsetDacGain = s.VpelOffsetDacGain = s.IcelOffsetDacGain = 1.0;
  s.VcompOffsetDacGain = s.IcompOffsetDacGain = s.SpareGain = 1.0;
  for (int32_t i = 0; i < kStimFilters_KeScale; ++i) {
    s.StimFilterTau[i] = kStimFilterTable_KeScale[i].tau;
    s.StimFilterTauUnits[i] = kStimFilterTable_KeScale[i].units;
    s.StimFilterGain[i] = 1.0;
  }
  s.ClampCtrlGainConstant = 255;
  s.ClampErrorAmpGain = 1.0;
  s.MuxGain = 1.0;
  s.TestDacGain = 1.0;
  s.IcelFilterSplit = 10;
  s.IcelFilterSlope[0] = 1.769344982501772;
  s.IcelFilterSlope[1] = 0.01450862885651452;
  for (double& g : s.IcelFilterGain) g = 1.0;
  // Gain indices 0 to 2 keep the values of KeScale{}. From index 3 on, the shunt resistor scales
  // each table factor, so with the default 51000 a factor of 2 gives 102000.
  for (int32_t i = 3; i < kGains_KeScale; ++i) {
    s.IcelGainUnits[i] = kGainTable_KeScale[i].units;
    s.IcelGains[i] = kGainTable_KeScale[i].factor * CelShuntResistor_KeScale;
  }
  s.IcelHeadstageGain = 1.0;
  s.CurrentCommandResistance = CelShuntResistor_KeScale;
  s.VpelFilterGain = 100;
  s.Spare2Gain = 1.0;
  s.CompCtrlGainConstant = 255;
  s.ClampCtrlTauSlope = 1.0;
  s.CompCtrlTauSlope = 1.0;
}

void SetDefaults_KeScale() { SetDefaults_KeScale(Scale_KeScale); }
