// The Kelo40's active state: every front-panel setting, the calibrated values
// derived from it, the channel assignment, the status flags and the results of
// the electrode measurements. Text fields keep one byte more than they store,
// so a full stored text still ends.
#pragma once

#include <cstdint>

struct KeState {
  char Marker[9] = {};
  char CalibrationDate[17] = {};
  char SerialNumber[9] = {};
  char AmplifierName[9] = {};
  char BoardVersion = 0;
  uint8_t InterfaceKind = 0;
  char SerialSuffix = 0;
  bool CompControllerPresent = false;
  int16_t StimDac = 0;
  int16_t LeakDac = 0;
  int16_t TestDac = 0;
  int16_t VpelAdc = 0;
  int16_t VcelAdc = 0;
  int16_t IcelAdc = 0;
  int16_t MuxAdc = 0;
  int16_t StatusPort = 0;
  int16_t CommandPort = 0;
  bool Active = false;
  bool TuneMode = false;
  bool HighVoltage = false;
  uint8_t VoltageClamp = 0;  // 1 voltage clamp, 0 current clamp
  uint8_t ClampCtrlMode = 0;  // 0 P, 1 PI, 2 P on the test input, 3 PI on the test input
  double StimDacScale = 0;
  double StimDacOffset = 0;
  double VpelScale = 0;
  uint8_t StimFilter = 0;
  double StimFilterOffset = 0;
  double StimFilterTau = 0;
  double VpelOffset = 0;
  bool VpelOffsetReady = false;
  double VcelOffset = 0;
  bool VcelEnabled = false;
  bool VcelOffsetReady = false;
  double IcelOffset = 0;
  bool IcelOffsetReady = false;
  double VcompOffset = 0;
  bool VcompOffsetReady = false;
  double IcompOffset = 0;
  double PClampCtrlOffset = 0;
  double PIClampCtrlOffset = 0;
  double ClampCtrlTau = 0;
  double ClampCtrlGain = 0;
  double ClampCtrlGainInEffect = 0;
  uint8_t CompCtrlMode = 0;  // 0 off, 1 P, 2 PI, 3 P on the test input, 4 PI on the test input
  double PCompCtrlOffset = 0;
  double PICompCtrlOffset = 0;
  double CompCtrlGain = 0;
  double CompCtrlTau = 0;
  double CompScale = 0;
  double CompScaleOffset = 0;
  uint8_t CompSource = 0;
  bool IcompOffsetReady = false;
  uint8_t IcelFiltMode = 0;
  uint8_t IcelFilterRange = 0;
  uint8_t IcelFilter = 0;
  double IcelBandwidth = 0;
  double IcelFilterOffset = 0;
  double IcelGain = 0;
  double VpelFilterOffset = 0;
  uint8_t TestStimMode = 0;
  uint8_t MuxChannel = 0;
  uint8_t VcSource = 0;
  bool RpelEnabled = false;
  bool TestDacToIcelFilter = false;
  double Rpel = 0;
  bool RpelReady = false;
  double Rcel = 0;
  bool RcelReady = false;
  double Rcomp = 0;
  bool RcompReady = false;
  uint8_t GainIndex = 0;
  double VHold = 0;
  double IHold = 0;
  bool OnKyv44 = false;
};

inline constexpr const char* kMarker_KeTypes = "Ke_v9";

// The active record; the front-panel procedures are its only setting writers.
extern KeState State_KeTypes;
