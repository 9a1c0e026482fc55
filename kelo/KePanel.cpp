/*
 * Keeps State_KeTypes and the amplifier's DACs and switches in step. Most Set*_KePanel routines
 * write through the KeSet layer and store in the state the value the hardware actually realises
 * after DAC rounding and calibration from Scale_KeScale. LoadTheState_KePanel replays the whole
 * state into the hardware, and ResetState_57 and GetDefaultState_KePanel supply defaults for it.
 * Holding potentials and currents reach the stimulus DAC only outside tune mode, and
 * SetSaveMode_KePanel uses that to put safe settings into the hardware while keeping the user's
 * values. The resistance ranges and measurement parameters edited by the menu live here as well.
 */
#include "kelo/KePanel.h"

#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"

#include <cmath>
#include <cstring>

// Defaults, repeated by InitModule_KePanel.
double MinRpelValue_KePanel = 300000, MaxRpelValue_KePanel = 1500000;
double MinRcelValue_KePanel = 300000, MaxRcelValue_KePanel = 1500000;
double MinRcompValue_KePanel = 30000, MaxRcompValue_KePanel = 150000;
double RcelStepCurrent_KePanel = 1e-6, RcelCycleLength_KePanel = 0.02;
int16_t RcelCycleCount_KePanel = 10;
double RcompStepCurrent_KePanel = 1e-6, RcompCycleLength_KePanel = 0.02;
int16_t RcompCycleCount_KePanel = 10;
bool DontTestIcelFilter_KePanel = false;

namespace {

// Bandwidth in Hz for each filter index; each entry of kBandwidthLimits lies between two
// neighbouring bandwidths and marks where BandwidthToIcelFilter_KePanel moves up one index.
constexpr double kBandwidths[kIcelFilters_KeScale] = {1,   2,   3,   5,    7,    10,   20,   30,   50,    70,   100,
                                                      200, 300, 500, 700, 1000, 2000, 3000, 5000, 7000, 10000, 20000};
constexpr double kBandwidthLimits[kIcelFilters_KeScale - 1] = {1.5, 2.5,  4,    6,    8,    15,   25,
                                                               40,  60,   80,   150,  250,  400,  600,
                                                               800, 1500, 2500, 4000, 6000, 8000, 15000};
// The compensation scale DAC's full scale times the scale circuit's factor.
constexpr double kCompScaleSpan = 4095.000000000001 * 0.8474576271186439;

KeState& S() { return State_KeTypes; }
const KeScale& C() { return Scale_KeScale; }

// A VoltageClamp of 1 applies VHold; any other value applies IHold.
void ApplyHolding() {
  if (S().VoltageClamp == 1) SetVHold_KePanel(S().VHold);
  else SetIHold_KePanel(S().IHold);
}

// The shunt resistance multiplies and divides, so it cancels. The gain is headstage gain times
// filter gain times gain entry, with both indices taken modulo their table sizes.
void ComputeIcelGain_54() {
  const double shunt = CelShuntResistor_KeScale;
  S().IcelGain = shunt * C().IcelHeadstageGain * C().IcelFilterGain[S().IcelFilter % kIcelFilters_KeScale] *
                 (C().IcelGains[S().GainIndex % kGains_KeScale] / shunt);
}

// Sets an offset DAC to the value it can realise, with the calibrated zero
// correction in whole DAC steps kept out of the stored value.
double OffsetDac(double value, double gain, double dacOffset, double zeroCorrection, void (*write)(uint16_t)) {
  const double z = std::round(gain * zeroCorrection * 4000) / 4000.0;
  const int32_t units = VoltsToDac12Units_KeSet(gain * value + dacOffset + z);
  write(static_cast<uint16_t>(units));
  return (Dac12UnitsToVolts_KeSet(units) - dacOffset - z) / gain;
}

// Indices above IcelFilterSplit use range 1. Calibrated units win unless they are 0, in which case
// units are computed from `hertz` with the range's slope and intercept. The state records the
// table bandwidth for `index`, not `hertz`, and the gain is recomputed because the filter gain
// changed.
void SetIcelFilterAt(int32_t index, double hertz) {
  const KeScale& c = C();
  const int32_t range = index > c.IcelFilterSplit ? 1 : 0;
  int32_t units = c.IcelFilterUnits[range][index];
  if (units == 0) units = ClipToDac8_KeSet(hertz * c.IcelFilterSlope[range] + c.IcelFilterIntercept[range], 1);
  IcelFiltFreqRange_KeSet(range);
  IcelFilt1Freq_KeSet(static_cast<uint16_t>(units));
  IcelFilt2Freq_KeSet(static_cast<uint16_t>(IcelFilterSection1ToSection2Units_KeSet(units)));
  IcelFilt1Gain_KeSet(43);
  IcelFilt1QFact_KeSet(159);
  IcelFilt2Gain_KeSet(67);
  IcelFilt2QFact_KeSet(102);
  S().IcelFilterRange = static_cast<uint8_t>(range);
  S().IcelFilter = static_cast<uint8_t>(index);
  S().IcelBandwidth = kBandwidths[index];
  S().IcelFilterOffset = c.IcelFilterOffset[index];
  ComputeIcelGain_54();
}

// The realised gain of a controller gain DAC.
double ControllerGain(double gain, double minimum, double constant, double offset, void (*write)(uint16_t)) {
  if (!(gain >= minimum)) gain = minimum;
  const int32_t units = ClipToDac8_KeSet(offset + constant / gain, 1);
  write(static_cast<uint16_t>(units));
  return constant / (units - offset);
}

// 25600 units per second; for example, 0.005 s gives 128 units, which reads back as 0.005 s.
double ControllerTau(double seconds, void (*write)(uint16_t)) {
  const int32_t units = ClipToDac8_KeSet(25600 * seconds, 1);
  write(static_cast<uint16_t>(units));
  return units / 25600.0;
}

// Shifts by 0.512 V at 4000 units per volt; 0 V gives 2048 units.
void WriteControllerOffset(double x, void (*write)(uint16_t)) {
  write(static_cast<uint16_t>(ClipToDac12_KeSet((x + 0.512) * 4000, 0)));
}

// P and PI modes keep separate offsets, and the mode picks which one is reapplied.
void UpdateCompCtrlOffset_55() {
  SetCompCtrlOffset_KePanel(Is_P_CompCtrlMode_KePanel(S().CompCtrlMode) ? S().PCompCtrlOffset : S().PICompCtrlOffset);
}

uint16_t ReadStatus() { return ReadDigital_JVT(S().StatusPort); }

}  // namespace

// Restores the module's parameters, clears the state, fills the defaults and then marks no
// compensation controller.
void InitModule_KePanel() {
  MinRpelValue_KePanel = 300000;
  MaxRpelValue_KePanel = 1500000;
  MinRcelValue_KePanel = 300000;
  MaxRcelValue_KePanel = 1500000;
  MinRcompValue_KePanel = 30000;
  MaxRcompValue_KePanel = 150000;
  RcelStepCurrent_KePanel = 1e-6;
  RcelCycleLength_KePanel = 0.02;
  RcelCycleCount_KePanel = 10;
  RcompStepCurrent_KePanel = 1e-6;
  RcompCycleLength_KePanel = 0.02;
  RcompCycleCount_KePanel = 10;
  DontTestIcelFilter_KePanel = false;
  State_KeTypes = KeState{};
  GetDefaultState_KePanel();
  State_KeTypes.CompControllerPresent = false;
}

void ResetReadyFlags_KePanel() {
  KeState& s = S();
  s.VpelOffsetReady = s.VcelOffsetReady = s.VcompOffsetReady = false;
  s.IcelOffsetReady = s.IcompOffsetReady = false;
  s.RpelReady = s.RcelReady = s.RcompReady = false;
}

// Sets operating defaults without touching identity or port numbers and writes no hardware;
// Reset_KePanel follows it with LoadTheState_KePanel.
void ResetState_57() {
  KeState& s = S();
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

// The MUX ADC depends on OnKyv44 as the state holds it at call time; after InitModule_KePanel
// clears the state, that flag is false, giving 18.
void GetDefaultState_KePanel() {
  KeState& s = S();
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

// The index is clamped into the table, so any int is accepted.
double IcelFilterToBandwidth_KePanel(int32_t index) {
  if (index < 0) index = 0;
  return kBandwidths[index < kIcelFilters_KeScale ? index : kIcelFilters_KeScale - 1];
}

// Counts the limits at or below `hertz`. For example, 120 Hz passes ten limits, from 1.5 through
// 80, and gives index 10 (100 Hz). Values below 1.5 give 0, and NaN gives the last index.
int32_t BandwidthToIcelFilter_KePanel(double hertz) {
  if (std::isnan(hertz)) return kIcelFilters_KeScale - 1;
  int32_t index = 0;
  for (const double limit : kBandwidthLimits) {
    if (hertz >= limit) ++index;
  }
  return index;
}

// Clamps the index into the gain table, like the bandwidth lookup.
void IcelGainToUnits_KePanel(int32_t index, double& factor, int32_t& units) {
  if (index < 0) index = 0;
  const GainEntry_KeScale& e = kGainTable_KeScale[index < kGains_KeScale ? index : kGains_KeScale - 1];
  factor = e.factor;
  units = e.units;
}

bool Is_P_ClampCtrlMode_KePanel(int32_t mode) { return mode == 0 || mode == 2; }
bool Is_P_CompCtrlMode_KePanel(int32_t mode) { return mode == 1 || mode == 3; }

// The offset is reapplied because P and PI modes store different offsets.
void SetClampCtrlMode_KePanel(int32_t mode) {
  ClampCtrlMode_KeSet(mode);
  EnableCmdCel_KeSet(true);
  S().ClampCtrlMode = static_cast<uint8_t>(mode);
  UpdateClampCtrlOffset_KePanel();
}

void SetTestDacToIcelFilter_KePanel(bool on) {
  TestDacToIcelFilter_KeSet(on);
  S().TestDacToIcelFilter = on;
}

void EnableRpel_KePanel(bool on) {
  EnableRpel_KeSet(on);
  S().RpelEnabled = on;
}

void EnableVcel_KePanel() {
  EnableVcel_KeSet();
  S().VcelEnabled = true;
}

void EnableVcomp_KePanel() { EnableVcomp_KeSet(); }

// The holding value for the new mode is written right after the switch.
void SetClampMode_KePanel(int32_t mode) {
  ClampMode_KeSet(mode);
  S().VoltageClamp = static_cast<uint8_t>(mode);
  ApplyHolding();
}

// A mode outside 0..5 uses row 6, which sets all three routes, but the state still records the
// mode as given.
void SetTestStimMode_KePanel(int32_t mode) {
  // Test stimulus external, test stimulus grounded, multiplexer output external.
  constexpr bool kRouting[7][3] = {{true, false, false}, {false, false, true}, {false, false, false},
                                   {true, false, true},  {false, true, false}, {false, true, true},
                                   {true, true, true}};
  const bool* r = kRouting[mode >= 0 && mode <= 5 ? mode : 6];
  TestStimExternal_KeSet(r[0]);
  GroundTestStim_KeSet(r[1]);
  MuxOutExternal_KeSet(r[2]);
  S().TestStimMode = static_cast<uint8_t>(mode);
}

// The multiplexer output is taken off external before the channel changes.
void SetMuxChannel_KePanel(int32_t channel) {
  MuxOutExternal_KeSet(false);
  MuxChannel_KeSet(channel);
  S().MuxChannel = static_cast<uint8_t>(channel);
}

void SetVCSource_KePanel(int32_t source) {
  VCSrc_KeSet(source);
  S().VcSource = static_cast<uint8_t>(source);
}

// An out-of-range mode changes neither hardware nor state.
void SetIcelFiltMode_KePanel(int32_t mode) {
  // Section 1 test input, section 2 test input, gain stage test input.
  constexpr bool kRouting[7][3] = {{false, false, false}, {true, true, true},  {true, false, false},
                                   {false, true, false},  {false, false, true}, {true, true, false},
                                   {false, true, true}};
  if (mode < 0 || mode > 6) return;
  IcelFilt1TestIn_KeSet(kRouting[mode][0]);
  IcelFilt2TestIn_KeSet(kRouting[mode][1]);
  IcelGainTestIn_KeSet(kRouting[mode][2]);
  S().IcelFiltMode = static_cast<uint8_t>(mode);
}

// Source 0 selects the test input; the state stores the source as given.
void SetCompSource_KePanel(int32_t source) {
  CompInputTest_KeSet(source == 0);
  S().CompSource = static_cast<uint8_t>(source);
}

// Out-of-range indices are ignored; indices above 2 select the high gain range.
void SetGain_KePanel(int32_t index) {
  if (index < 0 || index >= kGains_KeScale) return;
  IcelGain_KeSet(static_cast<uint16_t>(C().IcelGainUnits[index]));
  IcelGainRange_KeSet(index > 2);
  S().GainIndex = static_cast<uint8_t>(index);
  ComputeIcelGain_54();
}

void Flush_KePanel() { FlushCache_VexaBoards(); }

// Bit 9 of the status word is high voltage; it clears VcelEnabled in the state only, without
// writing hardware.
void GetHighVoltage_KePanel(uint16_t statusWord) {
  S().HighVoltage = (statusWord & (1u << 9)) != 0;
  if (S().HighVoltage) S().VcelEnabled = false;
}

bool StandbyEngaged_KePanel(uint16_t statusWord) { return (statusWord & (1u << 10)) != 0; }

// In tune mode the value is only stored; ApplyHolding writes it to the DAC later, once tune mode
// is off.
void SetVHold_KePanel(double volts) {
  if (!S().TuneMode) SetDacReal_JVT(S().StimDac, S().StimDacScale * (volts + S().StimDacOffset));
  S().VHold = volts;
}

// Converted to a command voltage through the calibrated current-command resistance before scaling.
void SetIHold_KePanel(double amperes) {
  if (!S().TuneMode) {
    SetDacReal_JVT(S().StimDac, S().StimDacScale * (amperes * C().CurrentCommandResistance + S().StimDacOffset));
  }
  S().IHold = amperes;
}

void SetVpelOffset_KePanel(double v) {
  const KeScale& c = C();
  S().VpelOffset = OffsetDac(v, c.VpelOffsetDacGain, c.VpelOffsetDacOffset, c.VpelZeroCorrection, VpelOffset_KeSet);
}

void SetVcelOffset_KePanel(double v) {
  const KeScale& c = C();
  S().VcelOffset = OffsetDac(v, c.VcelOffsetDacGain, c.VcelOffsetDacOffset, c.VcelZeroCorrection, VcelOffset_KeSet);
}

void SetIcelOffset_KePanel(double v) {
  const KeScale& c = C();
  S().IcelOffset = OffsetDac(v, c.IcelOffsetDacGain, c.IcelOffsetDacOffset, c.IcelZeroCorrection, IcelOffset_KeSet);
}

void SetVcompOffset_KePanel(double v) {
  const KeScale& c = C();
  S().VcompOffset =
      OffsetDac(v, c.VcompOffsetDacGain, c.VcompOffsetDacOffset, c.VcompZeroCorrection, VcompOffset_KeSet);
}

void SetIcompOffset_KePanel(double v) {
  const KeScale& c = C();
  S().IcompOffset =
      OffsetDac(v, c.IcompOffsetDacGain, c.IcompOffsetDacOffset, c.IcompZeroCorrection, IcompOffset_KeSet);
}

// Clamps out-of-range indices to the first or last filter.
void SetIcelFilter_KePanel(int32_t index) {
  if (index < 0) index = 0;
  if (index >= kIcelFilters_KeScale) index = kIcelFilters_KeScale - 1;
  SetIcelFilterAt(index, kBandwidths[index]);
}

// `hertz` travels on for the computed-units fallback when a filter has no calibrated units.
void SetIcelBandwidth_KePanel(double hertz) { SetIcelFilterAt(BandwidthToIcelFilter_KePanel(hertz), hertz); }

// The stored and in-effect gains both receive the realised value.
void SetClampCtrlGain_KePanel(double gain) {
  const double realised = ControllerGain(gain, ClampCtrlMinGain_KeScale, C().ClampCtrlGainConstant,
                                         C().ClampCtrlGainOffset, ClampCtrlGain_KeSet);
  S().ClampCtrlGain = S().ClampCtrlGainInEffect = realised;
}

// The offset is reapplied because the PI offset correction depends on tau.
void SetClampCtrlTau_KePanel(double seconds) {
  S().ClampCtrlTau = ControllerTau(seconds, ClampCtrlTau_KeSet);
  UpdateClampCtrlOffset_KePanel();
}

// P mode adds the zero correction, and PI mode adds intercept plus slope times tau; the state
// keeps the uncorrected volts for the active mode.
void SetClampCtrlOffset_KePanel(double volts) {
  const KeScale& c = C();
  if (Is_P_ClampCtrlMode_KePanel(S().ClampCtrlMode)) {
    WriteControllerOffset(volts + c.PClampCtrlZeroCorrection, ClampCtrlOffset_KeSet);
    S().PClampCtrlOffset = volts;
  } else {
    WriteControllerOffset(volts + c.ClampCtrlTauIntercept + c.ClampCtrlTauSlope * S().ClampCtrlTau,
                          ClampCtrlOffset_KeSet);
    S().PIClampCtrlOffset = volts;
  }
}

void UpdateClampCtrlOffset_KePanel() {
  SetClampCtrlOffset_KePanel(Is_P_ClampCtrlMode_KePanel(S().ClampCtrlMode) ? S().PClampCtrlOffset
                                                                          : S().PIClampCtrlOffset);
}

// Without a compensation controller, every mode becomes 0, which also disables the compensation
// command.
void SetCompCtrlMode_KePanel(int32_t mode) {
  if (!S().CompControllerPresent) mode = 0;
  CompCtrlMode_KeSet(mode);
  S().CompCtrlMode = static_cast<uint8_t>(mode);
  EnableCmdComp_KeSet(mode != 0);
  UpdateCompCtrlOffset_55();
}

void SetCompCtrlGain_KePanel(double gain) {
  S().CompCtrlGain = ControllerGain(gain, CompCtrlMinGain_KeScale, C().CompCtrlGainConstant, C().CompCtrlGainOffset,
                                    CompCtrlGain_KeSet);
}

void SetCompCtrlTau_KePanel(double seconds) {
  S().CompCtrlTau = ControllerTau(seconds, CompCtrlTau_KeSet);
  UpdateCompCtrlOffset_55();
}

void SetCompCtrlOffset_KePanel(double volts) {
  const KeScale& c = C();
  if (Is_P_CompCtrlMode_KePanel(S().CompCtrlMode)) {
    WriteControllerOffset(volts + c.PCompCtrlZeroCorrection, CompCtrlOffset_KeSet);
    S().PCompCtrlOffset = volts;
  } else {
    WriteControllerOffset(volts + c.CompCtrlTauIntercept + c.CompCtrlTauSlope * S().CompCtrlTau,
                          CompCtrlOffset_KeSet);
    S().PICompCtrlOffset = volts;
  }
}

// Scales outside 1..1000, or NaN, become 1. The DAC gets span/scale units, and the state stores
// span/units as realised.
void SetCompScale_KePanel(double scale) {
  if (!(scale >= 1 && scale <= 1000)) scale = 1;
  const int32_t units = ClipToDac12_KeSet(kCompScaleSpan / scale, 1);
  CompScaleRange_KeSet(true);
  CompScale_KeSet(static_cast<uint16_t>(units));
  S().CompScale = kCompScaleSpan / units;
  UpdateCompCtrlOffset_55();
}

// Stores the voltage the 8-bit DAC units stand for.
void SetCompScaleOffset_KePanel(double volts) {
  const int32_t units = VoltsToDac8Units_KeSet(volts);
  CompScaleOffset_KeSet(static_cast<uint16_t>(units));
  S().CompScaleOffset = Dac8UnitsToVolts_KeSet(units);
}

// Index 0 bypasses the filter and leaves its tau DAC unwritten. The filter's gain and offset set
// the stimulus DAC scale and offset, so holding is reapplied.
void SetStimFilter_KePanel(int32_t index) {
  if (index < 0 || index >= kStimFilters_KeScale) return;
  const KeScale& c = C();
  BypassStimFilter_KeSet(index == 0);
  if (index != 0) StimFilterTau_KeSet(static_cast<uint16_t>(c.StimFilterTauUnits[index]));
  S().StimFilter = static_cast<uint8_t>(index);
  S().StimFilterOffset = c.StimFilterOffset[index];
  S().StimFilterTau = c.StimFilterTau[index];
  S().StimDacScale = 1 / c.StimFilterGain[index] / c.ClampErrorAmpGain;
  S().StimDacOffset = S().StimFilterOffset;
  ApplyHolding();
}

// In controller mode 1, activation passes through mode 0. When sending to hardware and the standby
// bit is set after the flush, the amplifier is deactivated again and the state records inactive.
void SetActive_KePanel(bool on) {
  if (on) {
    if (S().ClampCtrlMode == 1) {
      ClampCtrlMode_KeSet(0);
      SetActive_KeSet(true);
      ClampCtrlMode_KeSet(1);
    } else {
      SetActive_KeSet(true);
    }
    if (SendToHardware_KeSet) {
      FlushCache_VexaBoards();
      if (StandbyEngaged_KePanel(ReadStatus())) {
        SetActive_KeSet(false);
        on = false;
      }
    }
  } else {
    SetActive_KeSet(false);
  }
  S().Active = on;
}

// Tune mode is cleared first so that holding values reach the DAC. Turning save mode on writes
// safe settings, with IHold 0, tau 0.01, minimum gain, clamp mode 0 and controller mode 1, then
// restores the user's values in the state only. Turning it off writes those stored values back.
void SetSaveMode_KePanel(bool on) {
  KeState& s = S();
  s.TuneMode = false;
  if (on) {
    const double iHold = s.IHold, gain = s.ClampCtrlGain, tau = s.ClampCtrlTau;
    const uint8_t clamp = s.VoltageClamp, mode = s.ClampCtrlMode;
    s.IHold = 0;
    SetClampCtrlTau_KePanel(0.01);
    SetClampCtrlGain_KePanel(ClampCtrlMinGain_KeScale);
    SetClampMode_KePanel(0);
    SetClampCtrlMode_KePanel(1);
    if (!s.Active) SetActive_KePanel(true);
    s.IHold = iHold;
    s.ClampCtrlGain = gain;
    s.ClampCtrlTau = tau;
    s.VoltageClamp = clamp;
    s.ClampCtrlMode = mode;
  } else {
    SetClampCtrlTau_KePanel(s.ClampCtrlTau);
    SetClampMode_KePanel(s.VoltageClamp);
    SetClampCtrlMode_KePanel(s.ClampCtrlMode);
    SetClampCtrlGain_KePanel(s.ClampCtrlGain);
  }
  s.TuneMode = on;
}

// Tune mode is held off while loading so the holding value reaches the DAC, and is restored at the
// end. The calibration date and V-pel scale come from the scale first.
void LoadTheState_KePanel() {
  KeState& s = S();
  const KeScale& c = C();
  const bool tune = s.TuneMode;
  s.TuneMode = false;
  std::memcpy(s.CalibrationDate, c.CalibrationDate, sizeof s.CalibrationDate);
  s.VpelScale = 1 / c.VpelFilterGain;
  s.VpelFilterOffset = c.VpelFilterOffset;
  // The setters below change fields they also read: each gets the value the
  // state held before loading began.
  const KeState wanted = s;
  SetActive_KePanel(wanted.Active);
  SetClampCtrlTau_KePanel(wanted.ClampCtrlTau);
  SetClampMode_KePanel(wanted.VoltageClamp);
  SetClampCtrlMode_KePanel(wanted.ClampCtrlMode);
  SetStimFilter_KePanel(wanted.StimFilter);
  SetVpelOffset_KePanel(wanted.VpelOffset);
  SetVcelOffset_KePanel(wanted.VcelOffset);
  SetIcelOffset_KePanel(wanted.IcelOffset);
  SetVcompOffset_KePanel(wanted.VcompOffset);
  SetIcompOffset_KePanel(wanted.IcompOffset);
  SetClampCtrlGain_KePanel(wanted.ClampCtrlGain);
  // The stored compensation offsets are set before the mode, because SetCompCtrlMode_KePanel
  // reapplies whichever one the mode selects.
  s.PCompCtrlOffset = wanted.PCompCtrlOffset;
  s.PICompCtrlOffset = wanted.PICompCtrlOffset;
  SetCompCtrlMode_KePanel(wanted.CompCtrlMode);
  SetCompCtrlGain_KePanel(wanted.CompCtrlGain);
  SetCompCtrlTau_KePanel(wanted.CompCtrlTau);
  SetCompScale_KePanel(wanted.CompScale);
  SetCompScaleOffset_KePanel(wanted.CompScaleOffset);
  SetCompSource_KePanel(wanted.CompSource);
  SetIcelFiltMode_KePanel(wanted.IcelFiltMode);
  SetIcelBandwidth_KePanel(wanted.IcelBandwidth);
  SetGain_KePanel(wanted.GainIndex);
  SetTestStimMode_KePanel(wanted.TestStimMode);
  SetMuxChannel_KePanel(wanted.MuxChannel);
  SetVCSource_KePanel(wanted.VcSource);
  EnableRpel_KePanel(wanted.RpelEnabled);
  SetTestDacToIcelFilter_KePanel(wanted.TestDacToIcelFilter);
  if (wanted.VcelEnabled) EnableVcel_KePanel();
  // The clamp offsets are restored from `wanted` and reapplied after the mode and tau setters may
  // have overwritten them.
  s.PClampCtrlOffset = wanted.PClampCtrlOffset;
  s.PIClampCtrlOffset = wanted.PIClampCtrlOffset;
  UpdateClampCtrlOffset_KePanel();
  UpdateCompCtrlOffset_55();
  s.VHold = wanted.VHold;
  s.IHold = wanted.IHold;
  ApplyHolding();
  s.TuneMode = tune;
  // After the flush, high voltage is read from the status word, which can clear VcelEnabled.
  if (SendToHardware_KeSet) {
    FlushCache_VexaBoards();
    GetHighVoltage_KePanel(ReadStatus());
  }
  FlushCache_VexaBoards();
}

// Defaults first, then pushed into the hardware by the full load.
void Reset_KePanel() {
  ResetState_57();
  LoadTheState_KePanel();
}

// Does nothing unless hardware sending is on; afterwards, sending stays off.
void Shutdown_KePanel() {
  if (!SendToHardware_KeSet) return;
  InitHardware_KeSet(false);
  SendToHardware_KeSet = false;
}
