/*
 * Wires the Kelo40 driver into the amplifier layer: each hook record the layer holds is read, its
 * Kelo40 fields are set and it is installed back, so fields that other drivers set survive. Two
 * hooks are shared with the other driver, the settings getter and the gain setter. For each, the
 * procedure installed earlier is kept aside and a wrapper chooses or chains by the active
 * amplifier kind. A separate helper writes a stock descriptor and calibration record into an
 * emulated EEPROM image.
 */
#include "kelo/KeHooks.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "kelo/KeEEPROM.h"
#include "kelo/KeFacade.h"
#include "kelo/KeHardLeak.h"
#include "kelo/KePanel.h"
#include "kelo/KeSeriesState.h"
#include "kelo/KeStart.h"
#include "kelo/KeTypes.h"
#include "settings/Setup.h"

#include <cstring>
#include <vector>

namespace {

// The multiplexer reaches an AD channel only on the KYV44's own inputs.
constexpr int32_t kLastInterfaceAdc = 15;

// Bytes per EEPROM page; a record's offset in the image is its page number times this.
constexpr int32_t kPageBytes = 256;

// The YMP5/16's values go into the configuration at every synchronisation,
// whichever amplifier is active; with the Kelo40 active its identity must
// stand over them.
void (*otherGetSettings)() = nullptr;

// The earlier getter runs first, so the Kelo40 identity written after it is what remains where
// both write the same settings.
void GetSettings() {
  if (otherGetSettings != nullptr) otherGetSettings();
  if (Kind_Amplifier() == AmplifierKind::Kelo40) IdentityToSettings_KeStart();
}

// The gain item's action is one hook for both drivers.
void (*otherSetGain)() = nullptr;

// Only one of the two runs: the Kelo40 facade when that amplifier is active, otherwise the earlier
// hook if there is one.
void SetGain() {
  if (Kind_Amplifier() == AmplifierKind::Kelo40) {
    SetGain_KeFacade();
  } else if (otherSetGain != nullptr) {
    otherSetGain();
  }
}

}  // namespace

// Hands out AD channel numbers, not readings, and always reports success. A multiplexer on channel
// 15 is passed on; one on 16 or above gives -1.
bool Inputs_KeHooks(int32_t& imon, int32_t& vmon, int32_t& icomp, int32_t& vcel) {
  const KeState& s = State_KeTypes;
  imon = s.IcelAdc;
  vmon = s.VpelAdc;
  icomp = s.MuxAdc <= kLastInterfaceAdc ? s.MuxAdc : -1;
  vcel = s.VcelAdc;
  return true;
}

// Only the value of the mode in force is stored: VoltageClamp equal to 1 keeps voltageClamp, any
// other value keeps currentClamp.
void Holding_KeHooks(double voltageClamp, double currentClamp) {
  KeState& s = State_KeTypes;
  if (s.VoltageClamp == 1) {
    s.VHold = voltageClamp;
  } else {
    s.IHold = currentClamp;
  }
}

bool Initialize_KeHooks(StrRef deviceNumber, bool initialise, bool noQuestion, bool, StrRef question) {
  // The amplifier layer has no way to end the program from here: the life
  // check offers no "Exit".
  return InitializeHardware_KeStart(deviceNumber, initialise, noQuestion, false, question);
}

void Install_KeHooks() {
  DriverHooks_Amplifier driver = DriverHooks_AmplifierGet();
  driver.flushKelo = Flush_KePanel;
  driver.keloInputs = Inputs_KeHooks;
  driver.keloHolding = Holding_KeHooks;
  driver.keloAdcList = UpdateAdcMenu_KeFacade;
  driver.keloDacList = UpdateDacMenu_KeFacade;
  InstallDriverHooks_Amplifier(driver);

  // Unlike the other records, this one is not read from the layer first.
  Hooks_HardLeakComp leak;
  leak.expandStim = HardLeakComp_ExpandStim_KeHardLeak;
  leak.beforeStim = HardLeakComp_BeforeStim_KeHardLeak;
  leak.restoreAdc = HardLeakComp_RestoreAdc_KeHardLeak;
  leak.getDataScaler = HardLeakComp_GetDataScaler_KeHardLeak;
  leak.getScaleFactor = HardLeakComp_GetScaleFactor_KeHardLeak;
  leak.endOfSeries = HardLeakComp_EndOfSeries_KeHardLeak;
  Install_HardLeakComp(leak);

  GainHooks_AmplGain gain = GainHooksGet_AmplGain();
  gain.keloUpdate = GainUpdate_KeFacade;
  // The guard keeps a second call of Install from saving SetGain as its own predecessor, which
  // would make SetGain call itself without end.
  if (gain.driverSetGain != SetGain) otherSetGain = gain.driverSetGain;
  gain.driverSetGain = SetGain;
  InstallGainHooks_AmplGain(gain);

  StartHooks_AmplInit start = StartHooksGet_AmplInit();
  start.initializeKelo = Initialize_KeHooks;
  start.finishKelo = FinishInitialization_KeFacade;
  start.updateKeloSettings = UpdateSettings_KeFacade;
  start.initAdcAndDacKelo = InitAdcAndDac_KeFacade;
  // Same guard as for the gain hook, against GetSettings chaining to itself.
  if (start.getSettings != GetSettings) otherGetSettings = start.getSettings;
  start.getSettings = GetSettings;
  InstallStartHooks_AmplInit(start);

  BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  // The Kelo40's stimulus multiplier is fixed at one.
  boards.keloMultiplier = [] { return 1.0; };
  boards.keloDefaults = SetDefaultSettings_KeFacade;
  InstallBoardHooks_Ymp5n(boards);

  StateHooks_Ymp5n states = InstalledStateHooks_Ymp5n();
  states.keloState = FillState_KeSeriesState;
  InstallStateHooks_Ymp5n(states);
}

// Fails before anything is written unless the buffer reaches the end of the scale image; the
// descriptor goes at its own page. The AD channel arguments are stored as given, and the fixed
// identity strings are copied into the records' character arrays.
bool StockEeprom_KeHooks(int16_t vpelAdc, int16_t icelAdc, int16_t vcelAdc, std::vector<uint8_t>& memory) {
  const size_t scaleAt = static_cast<size_t>(kScalePage_KeEEPROM) * kPageBytes;
  if (memory.size() < scaleAt + kScaleImage_KeEEPROM) return false;
  KeAmplDescr d;
  std::strcpy(d.Marker, "EEPROM_Kelo");
  std::strcpy(d.SerialNumber, "EMU4001");
  d.VersionLetter = 'A';
  d.Version = 1;
  d.StimDac = 3;
  d.LeakDac = 10;
  d.VpelAdc = vpelAdc;
  d.IcelAdc = icelAdc;
  d.VcelAdc = vcelAdc;
  d.CelShuntResistor = CelShuntResistor_KeScale;
  d.IcelInputResistance = IcelInputResistance_KeScale;
  d.ClampCtrlMinGain = ClampCtrlMinGain_KeScale;
  d.CompCtrlMinGain = CompCtrlMinGain_KeScale;
  d.CompShuntResistor = CompShuntResistor_KeScale;
  d.InputResCompFactor = InputResCompFactor_KeScale;
  KeScale scale;
  SetDefaults_KeScale(scale);
  // The calibration record carries the descriptor's serial number, so the two records agree.
  std::strcpy(scale.SerialNumber, d.SerialNumber);
  // The amplifier's command path takes a tenth of the command DAC.
  for (double& gain : scale.StimFilterGain) gain = 0.1;
  AmplDescrToImage_KeEEPROM(d, memory.data() + kDescrPage_KeEEPROM * kPageBytes);
  ScaleToImage_KeEEPROM(scale, memory.data() + scaleAt);
  return true;
}
