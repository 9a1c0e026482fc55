/*
 * Brings the Kelo40 driver into service: it resets the modules, checks and adopts an amplifier
 * descriptor, and runs the device start. The start always sets up the software side: interface
 * kind, routing, converter corrections, default scaling and panel state. Only when the interface
 * opens does it start the registers and read the descriptor and then the calibration record from
 * EEPROM, stopping at the first failure. Descriptor adoption uses the same version and letter
 * check whether it comes from the EEPROM or from a caller.
 */
#include "kelo/KeInit.h"

#include "base/Strings.h"
#include "interface/ADMeasure.h"
#include "interface/JVT.h"
#include "interface/Kyv44Interface.h"
#include "interface/VexaBoards.h"
#include "kelo/KeClamp.h"
#include "kelo/KeEEPROM.h"
#include "kelo/KeHardLeak.h"
#include "kelo/KeMonitor.h"
#include "kelo/KePanel.h"
#include "kelo/KeProtocol.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"

#include <cstring>

// Accepted letters as a NUL-terminated string; only the characters before the first NUL are
// searched.
char KnownVersions_KeInit[129] = "A";

namespace {

// Interface kind codes written to the state; the start always selects kKyv44.
constexpr uint8_t kKyv44 = 3;
constexpr uint8_t kKyv3200 = 2;

// Fails at the first of the two steps to fail, with that step's message.
bool ReadAmplDescriptor_4(StrVar message) {
  KeAmplDescr descr;
  if (!ReadAmplDescr_KeEEPROM(descr, message)) return false;
  return TakeOverAmplDescr_KeInit(descr, message);
}

}  // namespace

// The letter list goes back to "A" before the modules are reset, dropping any letters added since.
void InitAllModules_KeInit() {
  std::memset(KnownVersions_KeInit, 0, sizeof KnownVersions_KeInit);
  KnownVersions_KeInit[0] = 'A';
  InitModule_KeSet();
  InitModule_KePanel();
  InitModule_KeScale();
  InitModule_KeProtocol();
  InitModule_KeClamp();
  InitModule_KeMonitor();
  InitModule_KeHardLeak();
}

bool KnownVersion_KeInit(char letter) {
  // A comma, space or NUL is refused even if the list holds it. With the list "A", 'A' is accepted
  // and 'B' refused.
  if (letter == ',' || letter == ' ' || letter == 0) return false;
  return std::memchr(KnownVersions_KeInit, letter, std::strlen(KnownVersions_KeInit)) != nullptr;
}

bool TakeOverAmplDescr_KeInit(const KeAmplDescr& source, StrVar message) {
  // Works on a copy, so the caller's descriptor keeps its zero letter, which is read here as 'A'.
  KeAmplDescr d = source;
  if (d.VersionLetter == 0) d.VersionLetter = 'A';
  // Checked before anything is taken over: a corrupt or unknown descriptor
  // must not move the channel assignment or the shunt resistor.
  if (d.Version != 1) {
    Assign_Strings(message, StrRef::FromC("Unknown amplifier description in EEPROM"));
    return false;
  }
  if (!KnownVersion_KeInit(d.VersionLetter)) {
    Assign_Strings(message, StrRef::FromC("Unknown amplifier version"));
    return false;
  }
  AmplDescr_KeScale = d;
  KeState& s = State_KeTypes;
  // Zero-filling first and copying one byte short keeps the serial number terminated even when the
  // descriptor's fills its whole field.
  std::memset(s.SerialNumber, 0, sizeof s.SerialNumber);
  std::memcpy(s.SerialNumber, d.SerialNumber, sizeof s.SerialNumber - 1);
  s.BoardVersion = d.VersionLetter;
  s.StimDac = d.StimDac;
  s.LeakDac = d.LeakDac;
  s.VcelAdc = d.VcelAdc;
  s.VpelAdc = d.VpelAdc;
  s.IcelAdc = d.IcelAdc;
  CelShuntResistor_KeScale = d.CelShuntResistor;
  IcelInputResistance_KeScale = d.IcelInputResistance;
  ClampCtrlMinGain_KeScale = d.ClampCtrlMinGain;
  CompCtrlMinGain_KeScale = d.CompCtrlMinGain;
  CompShuntResistor_KeScale = d.CompShuntResistor;
  InputResCompFactor_KeScale = d.InputResCompFactor;
  // The working gain factors start at the headstage's minimum gains.
  ClampCtrlGainFactor_KeScale = d.ClampCtrlMinGain;
  CompCtrlGainFactor_KeScale = d.CompCtrlMinGain;
  return true;
}

KeInitResult InitDevice_KeInit(bool withHardware, bool active, StrVar message) {
  KeState& s = State_KeTypes;
  s.InterfaceKind = kKyv44;
  std::memset(s.AmplifierName, 0, sizeof s.AmplifierName);
  std::strcpy(s.AmplifierName, "Kelo");
  KeInitResult result = KeInitResult::Ok;
  bool open = false;
  // Without hardware nothing is opened and the result stays Ok; the software setup below runs
  // either way.
  if (withHardware) {
    Clear_Strings(message);
    open = InitInterface_JVT(s.InterfaceKind);
    if (!open) {
      ConcatErrorText_JVT(message);
      result = KeInitResult::InterfaceFailed;
    }
  }
  SetProperties_VexaBoards(true, false);
  s.OnKyv44 = s.InterfaceKind == kKyv44;
  SetRemap_JVT(s.InterfaceKind == kKyv3200, false);
  if (s.OnKyv44) MapMuxAdc_Kyv44Interface(7, -1);
  else MapMuxAdc_Kyv44Interface(-1, -1);
  GetCorrections_ADMeasure(s.InterfaceKind, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure,
                           OutputFilterTau_ADMeasure, SampleCorrection_ADMeasure);
  SetDefaults_KeScale();
  GetDefaultState_KePanel();
  if (open) {
    InitHardware_KeSet(active);
    // The calibration record is read only after the descriptor is accepted; any failure gets the
    // prefix inserted at the start of the message.
    if (!ReadAmplDescriptor_4(message)) {
      result = KeInitResult::DescriptorFailed;
    } else if (!ReadScale_KeEEPROM(Scale_KeScale, message)) {
      result = KeInitResult::ScaleFailed;
    }
    if (result != KeInitResult::Ok) Insert_Strings(message, StrRef::FromC("Kelo40 initialization failed: "), 0);
  }
  // Reached on every path, so even a failed start leaves a loaded state.
  s.Active = active;
  LoadTheState_KePanel();
  return result;
}
