#include "kelo/KePanel.h"

#include "kelo/KeScale.h"
#include "kelo/KeTypes.h"

#include <cstring>

void ResetReadyFlags_KePanel() {
  KeState& s = State_KeTypes;
  s.VpelOffsetReady = s.VcelOffsetReady = s.VcompOffsetReady = false;
  s.IcelOffsetReady = s.IcompOffsetReady = false;
  s.RpelReady = s.RcelReady = s.RcompReady = false;
}

void ResetState_57() {
  KeState& s = State_KeTypes;
  s.Active = true;
  s.TuneMode = true;
  s.HighVoltage = false;
  s.VoltageClamp = 0;
  s.StimDacScale = 10;
  s.StimDacOffset = 0;
  s.StimFilter = 5;
  s.StimFilterOffset = s.StimFilterTau = s.VpelOffset = 0;
  s.VcelOffset = 0;
  s.VcelEnabled = true;
  s.IcelOffset = s.VcompOffset = s.IcompOffset = 0;
  s.ClampCtrlMode = 1;
  s.ClampCtrlGain = s.ClampCtrlGainInEffect = ClampCtrlMinGain_KeScale;
  s.ClampCtrlTau = 0.01;
  s.PClampCtrlOffset = s.PIClampCtrlOffset = 0;
  s.CompCtrlMode = 0;
  s.CompCtrlGain = 1.0;
  s.CompCtrlTau = 0.01;
  s.PCompCtrlOffset = s.PICompCtrlOffset = 0;
  s.CompScale = 1.0;
  s.CompScaleOffset = 0;
  s.CompSource = 1;
  s.IcelFiltMode = 0;
  s.IcelFilterRange = 0;
  s.IcelFilter = 15;
  s.IcelBandwidth = 1000;
  s.IcelFilterOffset = 0;
  s.IcelGain = 1;
  // A placeholder: loading the state into the amplifier replaces it by the
  // reciprocal of the calibrated V-pel filter gain.
  s.VpelScale = 100;
  s.VpelFilterOffset = 0;
  s.GainIndex = 3;
  s.TestStimMode = 4;
  s.MuxChannel = 10;
  s.VcSource = 0;
  s.RpelEnabled = s.TestDacToIcelFilter = false;
  s.Rpel = s.Rcel = s.Rcomp = 0;
  ResetReadyFlags_KePanel();
}

void GetDefaultState_KePanel() {
  KeState& s = State_KeTypes;
  std::memset(s.AmplifierName, 0, sizeof s.AmplifierName);
  std::strcpy(s.AmplifierName, "Kelo");
  std::memset(s.Marker, 0, sizeof s.Marker);
  std::strcpy(s.Marker, kMarker_KeTypes);
  std::memset(s.CalibrationDate, 0, sizeof s.CalibrationDate);
  std::memset(s.SerialNumber, 0, sizeof s.SerialNumber);
  s.BoardVersion = 'A';
  s.StimDac = 3;
  s.LeakDac = 10;
  s.TestDac = 10;
  s.VpelAdc = 4;
  s.IcelAdc = 5;
  s.VcelAdc = 6;
  s.MuxAdc = s.OnKyv44 ? 7 : 18;
  s.StatusPort = 17;
  s.CommandPort = 9;
  s.VHold = s.IHold = 0;
  ResetState_57();
}
