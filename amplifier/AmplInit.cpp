/*
 * Reads and writes the amplifier's part of the configuration and brings the hardware and channel
 * settings up to match the configured amplifier. AmplSettings lives byte for byte inside
 * Settings_Setup.Amplifier.block: callers copy it out with GetAmplSettings_AmplInit, change it and
 * write it back with SetAmplSettings_AmplInit. Starting, whether from InitializeHardware_AmplInit,
 * ReInitializeHardware_AmplInit or ChangeAmplifier_AmplInit, runs StartHardware's per-kind
 * initialisation and then Synchronise, which copies what the hardware reported into the settings
 * and rebuilds the channel descriptions when the model or board count changed. Window, driver and
 * Kelo40 work is reached only through installed StartHooks_AmplInit, and a null hook is skipped.
 */
#include "amplifier/AmplInit.h"

#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Lookups.h"
#include "amplifier/ProbeSelector.h"
#include "amplifier/Ymp4.h"
#include "amplifier/Ymp4Dialog.h"
#include "amplifier/Ymp5n.h"
#include "amplifier/Ymp5nStates.h"
#include "amplifier/YmpInit.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "interface/Y5AD.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupProcs.h"
#include "settings/TextFile.h"
#include "shell/Alert.h"
#include "shell/Mouse.h"
#include "tree/RunState.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

// Required because the record is moved in and out of the raw block with memcpy.
static_assert(std::is_trivially_copyable_v<AmplSettings>);
static_assert(sizeof(AmplSettings) <= sizeof(AmplifierSettings_Setup::block));

namespace {

// Applied on reading to any timeout that is zero or negative.
constexpr double kDefaultTimeout = 8.0;
// The C-slow measurement's own defaults: without cycles or a stimulus it
// cannot measure at all, so a record holding none takes these.
constexpr int32_t kDefaultCSlowCycles = 10;
constexpr double kDefaultCSlowStimVolts = 0.005;

// For example, ("Ampl_CCGain", 3) gives "Ampl_CCGain3".
std::string Indexed(const char* key, int32_t i) { return std::string(key) + std::to_string(i); }

// The StrRef points into the string's buffer, so the string must outlive it. Key(Indexed(...))
// inside one call keeps the temporary alive until that call's full expression ends.
StrRef Key(const std::string& key) { return StrRef(key.c_str(), static_cast<int32_t>(key.size())); }

void Timeout(double& t) {
  if (t <= 0.0) t = kDefaultTimeout;
}

void Call(void (*proc)()) {
  if (proc != nullptr) proc();
}

}  // namespace

AmplSettings GetAmplSettings_AmplInit() {
  AmplSettings a;
  // Returns a copy: changes reach the settings only through SetAmplSettings_AmplInit.
  std::memcpy(&a, Settings_Setup.Amplifier.block, sizeof a);
  return a;
}

void SetAmplSettings_AmplInit(const AmplSettings& a) { std::memcpy(Settings_Setup.Amplifier.block, &a, sizeof a); }

// One routine serves both directions. Each Process call reads or writes its key depending on
// toDisk, and the defaults below apply only when reading.
bool ProcessSettings_AmplInit(bool toDisk) {
  // Refreshes the probe selector position in the settings before it is written.
  if (toDisk) GetDialogPos_ProbeSelector();
  AmplSettings a = GetAmplSettings_AmplInit();
  AmplifierSettings_Setup& s = Settings_Setup.Amplifier;
  ProcessLongReal_TextFile("Ampl_RmembDelay", a.rmembDelay);
  ProcessLongReal_TextFile("Ampl_TimeoutCSlow", a.timeoutCSlow);
  ProcessLongReal_TextFile("Ampl_TimeoutCFast", a.timeoutCFast);
  ProcessLongReal_TextFile("Ampl_TimeoutOffset", a.timeoutOffset);
  ProcessLongReal_TextFile("Ampl_TimeoutGLeak", a.timeoutGLeak);
  ProcessLongReal_TextFile("Ampl_TimeoutRsComp", a.timeoutRsComp);
  if (!toDisk) {
    Timeout(a.timeoutCSlow);
    Timeout(a.timeoutCFast);
    Timeout(a.timeoutOffset);
    Timeout(a.timeoutGLeak);
    Timeout(a.timeoutRsComp);
  }
  ProcessLongReal_TextFile("Ampl_CSlowStimVolts", a.cSlowStimVolts);
  ProcessLongReal_TextFile("Ampl_SearchDelay", a.searchDelay);
  ProcessLongReal_TextFile("Ampl_TestZuzevInt", a.testZuzevInt);
  ProcessInt32_TextFile("Ampl_CSlowCycles", a.cSlowCycles);
  if (!toDisk) {
    if (a.cSlowCycles < 1) a.cSlowCycles = kDefaultCSlowCycles;
    if (!(a.cSlowStimVolts > 0.0)) a.cSlowStimVolts = kDefaultCSlowStimVolts;
  }
  ProcessBool_TextFile("Ampl_WriteCapTrack", a.writeCapTrack);
  ProcessBool_TextFile("Ampl_RepetitiveCSlow", a.repetitiveCSlow);
  ProcessBool_TextFile("Ampl_ComputedCFast", a.computedCFast);
  ProcessBool_TextFile("Ampl_ScaleFromDisk", a.scaleFromDisk);
  ProcessSet16_TextFile("Ampl_GLeakBeforeCSlow", a.gLeakBeforeCSlow);
  ProcessChar_TextFile("Ampl_SelectorVersion", a.selectorVersion);
  ProcessBool_TextFile("Ampl_RefGainTrimOn", a.refGainTrimOn);
  for (int32_t i = 0; i < 8; ++i) ProcessBool_TextFile(Key(Indexed("Ampl_VrefX2On", i)), a.vrefX2On[i]);
  for (int32_t i = 0; i < 8; ++i) ProcessBool_TextFile(Key(Indexed("Ampl_CFastHigh", i)), a.cFastHigh[i]);
  for (int32_t i = 0; i < 8; ++i) ProcessOrdOfChar_TextFile(Key(Indexed("Ampl_CCGain", i)), a.ccGain[i]);
  ProcessOrdOfChar_TextFile("Ampl_YmpKind", a.ympKind);
  ProcessString_TextFile("Ampl_DeviceNumber", a.deviceNumber);
  ProcessString_TextFile("Ampl_SerialNumber1", a.serialNumber1);
  ProcessString_TextFile("Ampl_SerialNumber2", a.serialNumber2);
  ProcessInt16_TextFile("Ampl_ProbeSelLeft", a.probeSelLeft);
  ProcessInt16_TextFile("Ampl_ProbeSelTop", a.probeSelTop);
  ProcessInt16_TextFile("Ampl_ProbeSelWidth", a.probeSelWidth);
  ProcessInt16_TextFile("Ampl_ProbeSelHeight", a.probeSelHeight);
  ProcessInt16_TextFile("Ampl_ProbeSelProbes", a.probeSelProbes);
  ProcessBool_TextFile("Ampl_ProbeSelShow", a.probeSelShow);
  // Snapshot of the not-found marker. If it differs after the two reads below, the pair is given
  // its defaults.
  int32_t missing = ID_NotFound_TextFile;
  ProcessLongReal_TextFile("Ampl_RsCompOvershoot", a.rsCompOvershoot);
  ProcessLongReal_TextFile("Ampl_RsCompBackoff", a.rsCompBackoff);
  // Both values become 0.02 together, even when only one of the two keys was affected.
  if (!toDisk && ID_NotFound_TextFile != missing) a.rsCompOvershoot = a.rsCompBackoff = 0.02;
  missing = ID_NotFound_TextFile;
  // The sound values are stored directly in the settings block, not in the AmplSettings copy.
  ProcessLongReal_TextFile("Ampl_SoundHz", s.soundHz);
  ProcessLongReal_TextFile("Ampl_SoundVol", s.soundVol);
  if (!toDisk && ID_NotFound_TextFile != missing) {
    s.soundHz = 100.0;
    s.soundVol = 1.0;
  }
  for (int32_t i = 0; i < 8; ++i) ProcessBool_TextFile(Key(Indexed("Ampl_Visible", i)), s.visible[i]);
  // Only program kind 0 stores these three names.
  if (Context_SetupProcs.programKind == 0) {
    ProcessString_TextFile("Ampl_StartupName", s.startupName);
    ProcessString_TextFile("Ampl_OncellName", s.oncellName);
    ProcessString_TextFile("Ampl_WholeCellName", s.wholeCellName);
    if (!toDisk) {
      if (s.startupName[0] == '\0') Assign_Strings(s.startupName, StrRef("SETUP"));
      if (s.oncellName[0] == '\0') Assign_Strings(s.oncellName, StrRef("SEAL"));
      if (s.wholeCellName[0] == '\0') Assign_Strings(s.wholeCellName, StrRef("WHOLE-CELL"));
    }
  }
  // Written back before the Kelo40 hook runs, so that the hook sees the values just read.
  SetAmplSettings_AmplInit(a);
  if (StartHooksGet_AmplInit().keloSettings != nullptr) StartHooksGet_AmplInit().keloSettings(toDisk);
  // Success only if the text file layer recorded no error during any of the calls above.
  return ErrorNumber_TextFile == 0;
}

bool ProcessSettings_Amplifier(bool toDisk) { return ProcessSettings_AmplInit(toDisk); }

void SetInitSettings_Amplifier() {
  AmplSettings a = GetAmplSettings_AmplInit();
  // Sets the same defaults that reading applies when keys are missing or values are unusable.
  a.rsCompOvershoot = 0.02;
  a.rsCompBackoff = 0.02;
  a.cSlowCycles = kDefaultCSlowCycles;
  a.cSlowStimVolts = kDefaultCSlowStimVolts;
  SetAmplSettings_AmplInit(a);
}

void InitAdcAndDac_AmplInit() {
  SettingsRecord& s = Settings_Setup;
  const uint8_t model = s.ActiveAmpl;
  // Sets the voltage monitor, current monitor and holding output channel numbers, in that order.
  auto channels = [&](int16_t v, int16_t i, int16_t h) {
    s.VoltageIn = v;
    s.CurrentIn = i;
    s.HoldOut = h;
  };
  if (model >= 1 && model <= 4) {
    // Model 4 with a Ymp5N present uses channels 0, 1 and 0. Models 1 to 3, and model 4 without
    // one, use 5, 6 and 3.
    if (model == 4 && IsYmp5N_Ymp5n()) {
      channels(0, 1, 0);
    } else {
      channels(5, 6, 3);
    }
    s.CCStimScale = 1e-9;
    // The driver's state gives the stimulus and V-mon scales when it is there.
    Y5BoardView b;
    if (ActiveBoardView_Ymp5n(b)) {
      // A board stimulus scale of 10 gives a VCStimScale of 0.1. A zero board scale keeps the old
      // value.
      if (b.stimScale != 0.0) s.VCStimScale = 1.0 / b.stimScale;
      s.VmonInScale = b.vmonInScale;
    }
  } else if (model == 5 || model == 6) {
    channels(5, 6, 3);
    // Version 'D' gives 0.2, any other version 0.1, and the voltage monitor follows the stimulus
    // scale.
    s.VCStimScale = s.AmplVersion == 'D' ? 0.2 : 0.1;
    s.CCStimScale = 1e-10;
    s.VmonInScale = s.VCStimScale;
  } else if (model == 7) {
    channels(5, 6, 3);
    s.VCStimScale = 0.1;
    s.CCStimScale = 1e-10;
    s.VmonInScale = 0.1;
  } else if (model == 8) {
    channels(5, 6, 3);
    s.VCStimScale = 0.02;
    s.CCStimScale = 2e-9;
    s.VmonInScale = 0.1;
  } else if (model != 0) {
    channels(5, 6, 3);
  } else if (StartHooksGet_AmplInit().initAdcAndDacKelo != nullptr) {
    StartHooksGet_AmplInit().initAdcAndDacKelo();
  }
  CheckTestTrigMode_Amplifier();
}

bool DifferentAmplifier_AmplInit() {
  const SettingsRecord& s = Settings_Setup;
  // A change of model, of either board count or of the Ymp5N detection counts as a different
  // amplifier. The Old* fields are brought up to date only after a start has synchronised.
  return s.ActiveAmpl != s.OldAmpl || s.AmplBoards != s.OldBoards || s.AmplBoard2 != s.OldBoards2 ||
         s.WasYmp5N != IsYmp5N_Ymp5n();
}

int32_t OwnInterface_AmplInit(uint8_t model) {
  constexpr InterfaceType kOwn[] = {InterfaceType::Kyv44, InterfaceType::Kyv44, InterfaceType::Jvt23,
                                    InterfaceType::Kyv3200, InterfaceType::Jvt21};
  // Models 0 to 4 have their own interface; for example, model 2 maps to Jvt23. Any later model
  // keeps the configured board.
  return std::size_t(model) < std::size(kOwn) ? static_cast<int32_t>(kOwn[model]) : kNoOwnInterface_AmplInit;
}

uint8_t ChangeAmplifier_AmplInit(uint8_t model) {
  SettingsRecord& s = Settings_Setup;
  CopyToSettings_SetupProcs();
  // Switching between models 5 and 6 keeps the channel layout; any other change of model resets
  // it.
  const bool ymp4Family = (model == 5 || model == 6) && (s.ActiveAmpl == 5 || s.ActiveAmpl == 6);
  const bool resetChannels = model != s.ActiveAmpl && !ymp4Family;
  // Only asks when the data is not for analysis only and the interface is open.
  const bool ask = !State_StimBase.analysisOnly && Status_JVT() != InterfaceState::Closed;
  // The old hardware is shut down and its window closed before any setting changes to the new
  // model.
  ShutdownHardware_Amplifier();
  Call(StartHooksGet_AmplInit().closeWindow);
  // The new amplifier starts in the mode a start gives it; a mode carried over
  // (the Kelo40's current clamp) would scale its stimulus for the wrong clamp.
  SetMode_Amplifier(AmplifierRun{}.recordingMode);
  State_StimBase.recordingMode = static_cast<uint8_t>(State_Amplifier.recordingMode);

  struct Row {
    char version;  // 1 unchanged
    uint8_t y5Kind;
  };
  // Indexed by model 0 to 6. A version of 1 keeps the configured version; for example, model 2
  // sets version 'Q' and Y5 kind 4.
  static constexpr Row kRows[] = {{'A', 6}, {'T', 5}, {'Q', 4}, {'U', 3}, {'D', 2}, {1, 1}, {1, 1}};
  s.ActiveAmpl = model;
  s.Ymp16Quadro = false;
  const int32_t own = OwnInterface_AmplInit(model);
  if (own != kNoOwnInterface_AmplInit) s.ADBoard = static_cast<uint8_t>(own);
  if (model <= 6) {
    const Row& r = kRows[model];
    if (r.version != 1) s.AmplVersion = r.version;
    Board_Y5AD.amplKind = r.y5Kind;
  } else {
    s.AmplVersion = 0;
    Board_Y5AD.amplKind = 0;
  }
  // The board record and the state record must agree on the amplifier kind before the kind is
  // derived.
  State_Y5AD.amplKind = Board_Y5AD.amplKind;
  ActiveAmplToAmplKind_Amplifier();
  if (resetChannels) {
    // Channels are reset before the hardware starts, so the start sees the new layout.
    InitAdcAndDac_SetupProcs(true);
    InitParams_SetupProcs(false);
  }
  InitializeHardware_AmplInit(ask, false);
  Call(StartHooksGet_AmplInit().openWindow);
  SetTestZuzevTitle_Amplifier();
  // OldAmpl is set only after the start, so Synchronise inside it still sees the old model and
  // rebuilds the channels.
  s.OldAmpl = s.ActiveAmpl;
  return s.ActiveAmpl;
}

namespace {

StartHooks_AmplInit startHooks;

// Where a channel's value comes from: entered by the user, reported by the
// amplifier, or an old code for a gain table that the user enters now.
constexpr uint8_t kUserSource = 16;
// Downgraded to the user code by FillAd for models 7 and above.
constexpr uint8_t kAmplifierSource = 17;
// Channels left with this code are turned back into user channels with unit factor when model 5 or
// 6 is set up.
constexpr uint8_t kGainTableSource = 18;

StrRef Text(const std::string& text) { return StrRef(text.c_str(), static_cast<int32_t>(text.size())); }

std::string AmplifierName() {
  char name[64] = "";
  ToAmplifierName_Amplifier(Settings_Setup.ActiveAmpl, Settings_Setup.AmplVersion, false, name);
  // Names longer than 40 characters are cut.
  return std::string(name).substr(0, 40);
}

std::string InterfaceName() {
  char name[64] = "";
  ToInterfaceName_Amplifier(Settings_Setup.ADBoard, name);
  return name;
}

bool InterfaceAnswers() { return Status_JVT() != InterfaceState::Closed; }

void FillAd(int32_t adc, const char* name, const char* unit, double scale, uint8_t source) {
  // Out-of-range channel numbers, including -1, are ignored.
  if (adc < 0 || adc >= kAdcChannels_Setup) return;
  ParamChannelRecord& r = Settings_Setup.AdcTheo[adc];
  Assign_Strings(r.name, StrRef(name));
  Assign_Strings(r.unit, StrRef(unit));
  r.factor = scale;
  r.defaultValue = scale;
  // Factor and default take the scale, while value starts at 1 and offset at 0.
  r.value = 1.0;
  r.offset = 0.0;
  // Amplifiers without remote control report nothing themselves.
  r.source = source == kAmplifierSource && Settings_Setup.ActiveAmpl >= 7 ? kUserSource : source;
}

void FillParam(ParamChannelRecord& r, const char* unit, double scale, uint8_t source) {
  Assign_Strings(r.unit, StrRef(unit));
  r.factor = scale;
  r.defaultValue = scale;
  r.value = 1.0;
  r.offset = 0.0;
  r.source = source;
}

void FillStimOut(int32_t dac, const char* name) {
  if (dac < 0 || dac >= kDacChannels_Setup) return;
  DacChannelRecord& r = Settings_Setup.DacTheo[dac];
  Assign_Strings(r.name, StrRef(name));
  Assign_Strings(r.unit, StrRef("V"));
  // Worked example: a VCStimScale of 0.1 gives a DA scale of 10 V per V. A zero stimulus scale
  // gives 1.
  r.scale = Settings_Setup.VCStimScale != 0.0 ? 1.0 / Settings_Setup.VCStimScale : 1.0;
  r.offset = 0.0;
}

void Numbered(char* text, const char* base, int32_t number) {
  // The text is cut to 31 characters plus the terminator; for example, ("Imon-", 2) gives
  // "Imon-2".
  std::snprintf(text, 32, "%s%d", base, static_cast<int>(number));
}

// The channel descriptions of model `m` after the amplifier changed.
void UpdateChannels(uint8_t m) {
  SettingsRecord& s = Settings_Setup;
  // Models 0 to 4 take their layout from the board state.
  if (m <= 4) {
    UpdateYmp5Settings_AmplInit();
    return;
  }
  auto standardChannels = [&] {
    s.VoltageIn = 5;
    s.CurrentIn = 6;
    s.HoldOut = 3;
  };
  if (m == 5 || m == 6) {
    // The standard channel numbers are only imposed when coming from outside the model 5/6 pair.
    if (s.OldAmpl != 5 && s.OldAmpl != 6) standardChannels();
    for (ParamChannelRecord& r : s.AdcTheo) {
      if (r.source != kGainTableSource) continue;
      r.source = kUserSource;
      r.value = 1.0;
      r.factor = 1.0;
      r.defaultValue = 1.0;
      r.offset = 0.0;
    }
    FillStimOut(s.HoldOut, "Stim-out");
    FillAd(s.VoltageIn, "VoltageIn", "V", s.VmonInScale, kAmplifierSource);
    FillAd(s.CurrentIn, "CurrentIn", "A", 1e-9, kAmplifierSource);
    FillParam(s.Bandwidth, "Hz", 10000.0, kAmplifierSource);
    FillParam(s.CSlow, "F", 0.0, kUserSource);
    FillParam(s.RSeries, " \xbd", 0.0, kUserSource);
    FillParam(s.RsValue, " \xbd", 0.0, kUserSource);
    FillParam(s.GLeak, "S", 0.0, kUserSource);
    // The Ymp400 kind reports series resistance and leak itself.
    if (Kind_Amplifier() == AmplifierKind::Ymp400) {
      s.RSeries.source = s.GLeak.source = s.RsValue.source = kAmplifierSource;
    }
  } else {
    // The current input's source survives only when the model is unchanged and a gain table is
    // loaded.
    const bool keepGainSource = m == s.OldAmpl && Tables_LookupsAll.gain.valid;
    const uint8_t gainSource = s.IGain.source;
    if (m != s.OldAmpl) standardChannels();
    FillStimOut(s.HoldOut, "Stim-out");
    FillAd(s.VoltageIn, "VoltageIn", "V", s.VmonInScale, kUserSource);
    uint8_t currentSource = kUserSource;
    // Model 8 uses its own source codes for the current input and the bandwidth.
    if (m == 8) {
      currentSource = 3;
    } else if (keepGainSource) {
      currentSource = gainSource;
    }
    FillAd(s.CurrentIn, "CurrentIn", "A", 1e-9, currentSource);
    if (m == 8) {
      FillParam(s.Bandwidth, "Hz", 1000.0, 4);
    } else {
      FillParam(s.Bandwidth, "Hz", 10000.0, kUserSource);
    }
    FillParam(s.CSlow, "F", 0.0, kUserSource);
    FillParam(s.RSeries, " \xbd", 0.0, kUserSource);
    FillParam(s.RsValue, " \xbd", 0.0, kUserSource);
    FillParam(s.GLeak, "S", 0.0, kUserSource);
  }
  CheckTestTrigMode_Amplifier();
}

// The configuration takes what the hardware reported; `exit` is the exit
// request in and out.
void Synchronise(bool& exit) {
  SettingsRecord& s = Settings_Setup;
  ProgramState& st = State_StimBase;
  const StartHooks_AmplInit& h = startHooks;
  // Default driver settings are applied before the amplifier settings are sent.
  SetDefaultSettings_Ymp5n();
  SetSettings_Amplifier();
  if (s.SoundMode == 2) OpenSound_SetupProcs();

  s.TestAmplitude = s.VCAmplitude;
  s.ADBoard = static_cast<uint8_t>(GetBoardType_JVT());
  // AD and DA ranges are copied from the interface that is now open.
  st.adRange = MaxInVolts_JVTBase;
  st.daRange = MaxOutVolts_JVTBase;
  st.isYmp5N = IsYmp5N_Ymp5n();
  State_Amplifier.currentInverted = InvertCurrent_Amplifier(State_Amplifier.recordingMode);

  const AmplifierKind kind = Kind_Amplifier();
  st.kyv44AmplChannels = s.ADBoard == static_cast<uint8_t>(InterfaceType::Kyv44) &&
                         (st.isYmp5N || kind == AmplifierKind::Kelo40);
  if (kind == AmplifierKind::Kelo40) {
    st.maxDigInBit = 15;
    st.maxDigOutBit = 15;
    // The trigger interface is probed and, if present, initialised.
    st.triggerInterface = TLK19Present_VexaBoards();
    if (st.triggerInterface) TLK19Initialize_VexaBoards();
  } else {
    st.maxDigInBit = Board_Y5AD.maxDigBitIn;
    st.maxDigOutBit = Board_Y5AD.maxDigBitOut;
    st.triggerInterface = Board_Y5AD.tlk19Active;
    if (kind == AmplifierKind::Ymp4) {
      // The Ymp4 kind overrides the board's digital bit limits with its own.
      st.maxDigInBit = 14;
      st.maxDigOutBit = 4;
    }
  }
  // With a trigger interface, output bits above 13 are not offered.
  if (st.triggerInterface) st.maxDigOutBit = std::min(st.maxDigOutBit, 13);

  if (DifferentAmplifier_AmplInit()) UpdateChannels(s.ActiveAmpl);
  // For Jvt23, each ADC's input range goes to the interface and back, and each call rescales the
  // channels.
  if (s.ADBoard == static_cast<uint8_t>(InterfaceType::Jvt23)) {
    for (int32_t adc = 0; adc < kAdcChannels_Setup; ++adc) SetInputRange_AmplInit(adc);
  }
  // Tables are reloaded when the settings were never stored or the model changed. Nothing is
  // loaded when the start is being abandoned.
  if (!exit) LoadAllTables_Lookups(s.NeverStored || s.ActiveAmpl != s.OldAmpl);

  InitIORec_SetupProcs();
  Call(h.refreshControls);
  Flush_Amplifier();
  if (!exit) {
    if (s.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Remote)) {
      // The item entry is set from the stored gain before the Ymp4 state is resynchronised from
      // it.
      FollowSettings_AmplGain();
      Resync_Ymp4();
    }
    if (kind == AmplifierKind::Kelo40) SetVHold_Amplifier();
  }
  if (h.initializeProbeSelector != nullptr && !h.initializeProbeSelector()) {
    const int32_t answer = Choice_Alert(StrRef("Probe Selector Dialog not initialized"), StrRef("Continue"),
                                        StrRef(""), StrRef("Exit"), 1);
    // Answer 3 is the "Exit" button, and it tells the caller to abandon the start.
    if (answer == 3) exit = true;
  }
  // Recorded last, so the next DifferentAmplifier_AmplInit compares against this start.
  s.WasYmp5N = st.isYmp5N;
  s.OldBoards = s.AmplBoards;
  s.OldBoards2 = s.AmplBoard2;
  Call(h.resetDacs);
}

// The KYV3200's FIFO holds fewer samples than the longest stimulus of every
// trace: "Continue" runs on without hardware, "Exit" fails the start.
bool FifoShortageAccepted(int64_t requested) {
  // For example, 4 traces x 100000 points are requested as "4 * 100 = 400 kSamples". Continuing
  // sets startWithoutHardware and closes the interface.
  const SettingsRecord& s = Settings_Setup;
  Beep_Alert();
  const std::string text = "Error allocating FIFO of KYV3200:\n\nThe allocated FIFO size is smaller than the requested FIFO:\n"
                           "   allocated:  " + std::to_string(FIFOLength_JVTBase / 1000) + " kSamples\n" +
                           "   requesting:  " + std::to_string(s.MaxStimTraces) + " * " +
                           std::to_string(State_StimBase.maxStimPoints / 1000) + " = " +
                           std::to_string(requested / 1000) + " kSamples\n" +
                           "      i.e.:  Max. Stim. Traces * Max. Stim. Points";
  if (Choice_Alert(Text(text), StrRef("Continue"), StrRef(""), StrRef("Exit"), 1) == 3) return false;
  State_StimBase.startWithoutHardware = true;
  Shutdown_JVT();
  return true;
}

// Asks `question` unless told not to; TRUE to go on.
bool Agreed(bool noQuestion, const std::string& question) { return noQuestion || YesNo_Alert(Text(question), true); }

bool StartHardware(bool ask, bool reinitialise, bool atStartUp) {
  SettingsRecord& s = Settings_Setup;
  ProgramState& st = State_StimBase;
  const StartHooks_AmplInit& h = startHooks;
  // Analysis-only data and a start without hardware never ask, and the latter flag stays set.
  if (st.analysisOnly || st.startWithoutHardware) {
    st.startWithoutHardware = true;
    ask = false;
  }
  // Board codes beyond None are refused before the cursor is changed, so nothing needs restoring.
  if (s.ADBoard > static_cast<uint8_t>(InterfaceType::None)) {
    WriteAlertLine_TermIO(StrRef("unknown AD-board."));
    return false;
  }
  const uint8_t cursor = SaveCursorShowArrow_Alert();
  // The drivers are told the configured interface; "no interface" stays
  // none rather than becoming the JVT21 that code 0 stands for.
  const int32_t driverInterface = s.ADBoard;
  bool noQuestion = true;
  // A question is only put when the interface answers and the start is a reinitialisation;
  // otherwise noQuestion stays true.
  if (InterfaceAnswers()) {
    GetSettings_Amplifier();
    noQuestion = !reinitialise;
  }
  // The Exit button is offered only in the first start at program launch.
  const StrRef exitLabel = StrRef::FromC(atStartUp && !reinitialise ? "Exit" : "");

  // Every board needs its own stimulus trace, so the trace count is raised to the board count and
  // limited to 255.
  if (s.MaxStimTraces < s.AmplBoards) s.MaxStimTraces = static_cast<uint8_t>(std::clamp<int32_t>(s.AmplBoards, 0, 255));
  st.maxStimTraces = std::max<int32_t>(st.maxStimTraces, s.MaxStimTraces);
  const int64_t requested = static_cast<int64_t>(st.maxStimPoints) * s.MaxStimTraces;
  SetBoardType_JVT(s.ADBoard);
  // The requested FIFO size is limited to INT32_MAX; the shortage check below still compares
  // against the full 64-bit request.
  SetFIFOLength_JVT(static_cast<int32_t>(std::min<int64_t>(requested, INT32_MAX)));
  SetBoardNumber_JVT(s.ADBoardNo);
  if (InterfaceAnswers()) GetSettings_Amplifier();

  ActiveAmplToAmplKind_Amplifier();
  const AmplifierKind kind = Kind_Amplifier();
  const std::string name = AmplifierName();
  bool failed = false;
  switch (kind) {
    case AmplifierKind::Ymp4:
    case AmplifierKind::Ymp400: {
      // These scales match the Ymp4-family values in InitAdcAndDac_AmplInit.
      s.VCStimScale = s.AmplVersion == 'D' ? 0.2 : 0.1;
      s.CCStimScale = 1e-10;
      s.VmonInScale = s.VCStimScale;
      const bool remote = s.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
      if (!ask) {
        SetYmpType_Y5AD(1, driverInterface);
        // Without asking, only the Ymp400 kind with no interface still runs the full
        // initialisation; the others only set up variables.
        if (kind == AmplifierKind::Ymp400 && st.noInterface) {
          failed = !Initialize_Ymp4(remote, exitLabel);
        } else {
          InitVariables_Ymp4();
        }
      } else if (Agreed(noQuestion, "Reset the " + name + " and " + InterfaceName() + " ?")) {
        failed = !Initialize_Ymp4(remote, exitLabel);
      }
      break;
    }
    case AmplifierKind::Kelo40: {
      const std::string question = "Reset the " + name + " ?";
      if (h.initializeKelo != nullptr) {
        // The hook reports failure. Without it the board is only checked, and only when asking.
        failed = h.initializeKelo(StrRef(GetAmplSettings_AmplInit().deviceNumber), ask, noQuestion, atStartUp,
                                  Text(question));
      } else if (ask) {
        CheckADBoard_Amplifier();
      }
      break;
    }
    case AmplifierKind::Other:
      if (ask) {
        if (reinitialise) {
          const bool same = static_cast<int32_t>(GetBoardType_JVT()) == s.ADBoard;
          // The answer reuses noQuestion, and the board is only checked when it is yes.
          noQuestion = YesNo_Alert(Text("Are you sure you want to " + std::string(same ? "reset the " : "switch to the ") +
                                        InterfaceName() + " ?"),
                                   true);
        }
        if (noQuestion) CheckADBoard_Amplifier();
      } else {
        SetYmpType_Y5AD(0, driverInterface);
      }
      break;
    case AmplifierKind::Ymp5n: {
      // Model 1 maps to driver kind 5, 2 to 4, 3 to 3, and any other model to 2.
      const int32_t driverKind = s.ActiveAmpl == 1 ? 5 : s.ActiveAmpl == 2 ? 4 : s.ActiveAmpl == 3 ? 3 : 2;
      if (!ask) {
        Call(h.defaultPanelState);
        ShutdownHardware_Amplifier();
        SetYmpType_Y5AD(driverKind, 2);
      } else if (Agreed(noQuestion, "Reset the " + name + " ?")) {
        bool found = false;
        InitializeAndCheckForLife_YmpInit(found, failed);
        // The board version, count and quadro flag found on the hardware replace the configured
        // ones.
        if (found && !failed) {
          const Ymp5Found f = LastFound_YmpInit();
          s.AmplVersion = f.boardVersion;
          s.AmplBoards = static_cast<int16_t>(f.boards);
          s.Ymp16Quadro = f.quadro;
        }
      }
      break;
    }
  }

  // Finishing runs whatever the switch did, including after a failure.
  if (kind == AmplifierKind::Kelo40) {
    Call(h.finishKelo);
  } else {
    FinishInitialization_YmpInit();
  }
  // The test zuzev runs the kind of the clamp mode the amplifier starts in.
  State_Amplifier.testZuzevType =
      State_Amplifier.recordingMode == RecordingMode::CClamp ? s.CCTestZuzev : s.VCTestZuzev;
  s.TestZuzevKind = State_Amplifier.testZuzevType;
  // Only the KYV3200 is checked, and only when it answers; refusing the shortage fails the start.
  if (s.ADBoard == static_cast<uint8_t>(InterfaceType::Kyv3200) && InterfaceAnswers() &&
      FIFOLength_JVTBase < requested && !FifoShortageAccepted(requested)) {
    failed = true;
  }
  SetElect3_Amplifier();
  // A failed start enters Synchronise as an exit request, so table loading and gain resync are
  // skipped there.
  bool exit = failed;
  Synchronise(exit);
  SetTestZuzevTitle_Amplifier();
  RestoreCursor_Alert(cursor);
  // The probe-selector alert can still turn a successful start into an exit.
  return !failed && !exit;
}

bool StartSpan(bool ask, bool reinitialise, bool atStartUp) {
  // startEnds runs even when the start fails.
  Call(startHooks.startBegins);
  const bool started = StartHardware(ask, reinitialise, atStartUp);
  Call(startHooks.startEnds);
  return started;
}

}  // namespace

void InstallStartHooks_AmplInit(const StartHooks_AmplInit& hooks) { startHooks = hooks; }
const StartHooks_AmplInit& StartHooksGet_AmplInit() { return startHooks; }

bool InitializeHardware_AmplInit(bool ask, bool atStartUp) {
  // The Ymp5n state is reset before every start from here, but not before a reinitialisation.
  InitState_Ymp5n();
  return StartSpan(ask, false, atStartUp);
}

bool ReInitializeHardware_AmplInit() {
  // Stops a running acquisition or protocol first; a cancel leaves the hardware alone.
  if (!AskBeforeDoing_AmplInit(StrRef("Initialize"))) return false;
  return StartSpan(true, true, false);
}

void Sync_GUI_ToAmplifier_AmplInit() {
  bool exit = false;
  Synchronise(exit);
  const DriverHooks_Amplifier& driver = DriverHooks_AmplifierGet();
  // The exit request only terminates the program when the driver's audit-mode hook says yes.
  if (exit && driver.auditMode != nullptr && driver.auditMode()) Call(startHooks.terminate);
}

bool AskBeforeDoing_AmplInit(StrRef action) {
  ProgramState& st = State_StimBase;
  if (st.acquiring || st.protocolRunning) {
    std::string text(action.view());
    if (st.acquiring) {
      text += st.protocolRunning ? " - A protocol is executing and a series is acquiring:" : " - A Series is acquiring:";
    } else {
      text += " - A protocol is executing:";
    }
    // The question is cut to 80 characters.
    text.resize(std::min<size_t>(text.size(), 80));
    // Default button 3 is Cancel; only "Stop It" (1) goes on and stops the protocol.
    if (Choice_Alert(Text(text), StrRef("Stop It"), StrRef(""), StrRef("Cancel"), 3) != 1) return false;
    Call(startHooks.stopProtocol);
  }
  // The test zuzev is stopped on every path that gets this far.
  Call(startHooks.stopTestZuzev);
  if (AmplOnly_StimBase) return true;
  if (st.analysisOnly) return false;
  // Clearing the flag lets the next start try the hardware again.
  st.startWithoutHardware = false;
  return true;
}

namespace {

// The amplifiers the window serves, in the order their layouts are written.
struct LayoutAmplifier {
  AmplifierModel model;
  char version;
  InterfaceType adBoard;
  // Copied into both Board_Y5AD and State_Y5AD.
  uint8_t y5Kind;
  int16_t boards;
  // Becomes AmplBoard2, the second board count.
  int16_t secondRack;
  bool quadro;
};

// Models Ymp4Remote and Ymp4Local each appear twice, with versions 'C' and 'B'.
constexpr LayoutAmplifier kLayoutAmplifiers[] = {
    {AmplifierModel::Ymp3, 0, InterfaceType::Jvt23, 0, 1, 0, false},
    {AmplifierModel::Kelo40, 'A', InterfaceType::Kyv44, 6, 1, 0, false},
    {AmplifierModel::Ymp16Plus, 'Q', InterfaceType::Jvt23, 4, 4, 1, true},
    {AmplifierModel::Ymp4Remote, 'C', InterfaceType::Jvt23, 1, 1, 0, false},
    {AmplifierModel::Ymp4Local, 'C', InterfaceType::Jvt23, 1, 1, 0, false},
    {AmplifierModel::Ymp4Remote, 'B', InterfaceType::Jvt23, 1, 1, 0, false},
    {AmplifierModel::Ymp4Local, 'B', InterfaceType::Jvt23, 1, 1, 0, false},
    {AmplifierModel::Ymp16Usb, 'T', InterfaceType::Kyv44, 5, 8, 4, true},
};

void PretendAmplifier(const LayoutAmplifier& a) {
  SettingsRecord& s = Settings_Setup;
  // Writes the model fields a start would set, then derives the kind from them. The fields are not
  // restored afterwards.
  s.ActiveAmpl = static_cast<uint8_t>(a.model);
  s.AmplVersion = a.version;
  s.ADBoard = static_cast<uint8_t>(a.adBoard);
  s.AmplBoards = a.boards;
  s.AmplBoard2 = a.secondRack;
  s.Ymp16Quadro = a.quadro;
  Board_Y5AD.amplKind = a.y5Kind;
  State_Y5AD.amplKind = a.y5Kind;
  ActiveAmplToAmplKind_Amplifier();
}

// The window built from scratch for the configuration as it stands, its
// layout stored under its own name.
void WriteLayout() {
  const StartHooks_AmplInit& h = startHooks;
  Call(h.clearWindow);
  // The interface is closed and retyped so that finishing sees the pretended board.
  Shutdown_JVT();
  SetBoardType_JVT(Settings_Setup.ADBoard);
  if (Kind_Amplifier() == AmplifierKind::Kelo40) {
    Call(h.finishKelo);
  } else {
    FinishInitialization_YmpInit();
  }
  // Counts as built only when the build hook succeeds and a window is exposed to store.
  const bool built = h.buildWindow != nullptr && h.buildWindow() && h.window != nullptr;
  char name[kNameLength_ModDialog] = {};
  LayoutName_AmplInit(StrRef::FromC(h.windowName), name);
  if (built) {
    StoreAndAlert_ModDialog(*h.window, name);
    return;
  }
  // The name in the message is the same layout name that would have been stored.
  OK_Alert(Text("Error initializing: " + std::string(name)));
}

}  // namespace

bool InitializeDialog_AmplInit() {
  // Analysis only needs no window and still counts as success.
  if (State_StimBase.analysisOnly) return true;
  if (WriteAllDialogs_ModDialog) {
    WriteLayouts_AmplInit();
    return true;
  }
  // With no build hook installed there is nothing to fail.
  return startHooks.buildWindow == nullptr || startHooks.buildWindow();
}

void Recreate_AmplInit() {
  // The current window values reach the settings before the window is torn down and rebuilt.
  CopyToSettings_SetupProcs();
  Call(startHooks.clearWindow);
  // windowRebuilt runs only when the rebuild succeeded.
  if (InitializeDialog_AmplInit()) Call(startHooks.windowRebuilt);
  SetArrowCursor_Mouse();
}

void WriteLayouts_AmplInit() {
  SettingsRecord& s = Settings_Setup;
  // Every item is laid out, also those a user hides.
  s.HideCompItems = false;
  s.HideChargeItems = false;
  s.HideDensityItems = false;
  for (const LayoutAmplifier& a : kLayoutAmplifiers) {
    PretendAmplifier(a);
    WriteLayout();
  }
  // The Ymp4 dialog is set up after all the layouts have been written.
  InitDialog_Ymp4Dialog();
}

void LayoutName_AmplInit(StrRef windowName, StrVar name) {
  const SettingsRecord& s = Settings_Setup;
  // The name is the window name, an underscore and the amplifier name. The suffixes keep the local
  // and remote Ymp4 layouts apart.
  std::string text = std::string(windowName.view()) + "_" + AmplifierName();
  if (s.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Local)) text += "_local";
  if (s.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Remote)) text += "_remote";
  Assign_Strings(name, Text(text));
}

void SetInputRange_AmplInit(int32_t adc) {
  if (adc < 0 || adc >= kAdcChannels_Setup) return;
  uint8_t& range = Settings_Setup.AdcInputRanges[adc];
  // The interface returns the range it actually set, and that is what is stored.
  range = static_cast<uint8_t>(SetInputRange_JVT(adc, range));
  // Any range change alters GetYRange_Amplifier, so the channels are rescaled here.
  UpdateAdcAndDacValues_AmplGain();
}

void UpdateYmp5Settings_AmplInit() {
  SettingsRecord& s = Settings_Setup;
  // The generic channel set-up runs first; the board values below overwrite it.
  InitAdcAndDac_SetupProcs(false);
  if (Kind_Amplifier() == AmplifierKind::Kelo40) {
    Call(startHooks.updateKeloSettings);
    return;
  }
  Y5BoardView active;
  if (ActiveBoardView_Ymp5n(active)) {
    s.VoltageIn = static_cast<int16_t>(active.vmon);
    s.CurrentIn = static_cast<int16_t>(active.imon);
    s.HoldOut = static_cast<int16_t>(active.stimDac);
    s.VmonInScale = active.vmonInScale;
    // A mux ADC of 15 or below gets a "Mux" channel, except on quadro racks.
    if (active.muxAdc <= 15 && !s.Ymp16Quadro) FillAd(active.muxAdc, "Mux", "V", 1.0, kAmplifierSource);
  }
  const BoardHooks_Ymp5n boards = CurrentBoardHooks_Ymp5n();
  if (IsYmp5N_Ymp5n() && boards.boards != nullptr && boards.board != nullptr) {
    // Each board gets numbered names starting at 1, and boards whose view cannot be read are
    // skipped.
    for (int32_t i = 0; i < boards.boards(); ++i) {
      Y5BoardView b;
      if (!boards.board(i, b)) continue;
      char text[32];
      Numbered(text, "Stim-", i + 1);
      FillStimOut(b.stimDac, text);
      Numbered(text, "Vmon-", i + 1);
      FillAd(b.vmon, text, "V", b.vmonInScale, kAmplifierSource);
      Numbered(text, "Imon-", i + 1);
      // A board gain of 1e9 V/A gives an Imon scale of 1e-9 A/V; a zero gain gives 1.
      FillAd(b.imon, text, "A", b.currentGain != 0.0 ? 1.0 / b.currentGain : 1.0, kAmplifierSource);
    }
  } else {
    FillStimOut(s.HoldOut, "Stim-out");
    FillAd(s.VoltageIn, "V-mon", "V", s.VmonInScale, kAmplifierSource);
    // Without a readable board view or a non-zero gain, 1e9 V/A is assumed, which gives 1e-9 A/V.
    const double gain = ActiveBoardView_Ymp5n(active) && active.currentGain != 0.0 ? active.currentGain : 1e9;
    FillAd(s.CurrentIn, "I-mon", "A", 1.0 / gain, kAmplifierSource);
  }
  CheckTestTrigMode_Amplifier();
}
