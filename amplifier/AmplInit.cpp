#include "amplifier/AmplInit.h"

#include "amplifier/Amplifier.h"
#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "interface/Y5AD.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/TextFile.h"
#include "tree/RunState.h"

#include <cstring>
#include <string>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<AmplSettings>);
static_assert(sizeof(AmplSettings) <= sizeof(AmplifierSettings_Setup::block));

namespace {

constexpr double kDefaultTimeout = 8.0;

std::string Indexed(const char* key, int32_t i) { return std::string(key) + std::to_string(i); }

StrRef Key(const std::string& key) { return StrRef(key.c_str(), static_cast<int32_t>(key.size())); }

void Timeout(double& t) {
  if (t <= 0.0) t = kDefaultTimeout;
}

}  // namespace

AmplSettings GetAmplSettings_AmplInit() {
  AmplSettings a;
  std::memcpy(&a, Settings_Setup.Amplifier.block, sizeof a);
  return a;
}

void SetAmplSettings_AmplInit(const AmplSettings& a) { std::memcpy(Settings_Setup.Amplifier.block, &a, sizeof a); }

bool ProcessSettings_AmplInit(bool toDisk) {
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
  int32_t missing = ID_NotFound_TextFile;
  ProcessLongReal_TextFile("Ampl_RsCompOvershoot", a.rsCompOvershoot);
  ProcessLongReal_TextFile("Ampl_RsCompBackoff", a.rsCompBackoff);
  if (!toDisk && ID_NotFound_TextFile != missing) a.rsCompOvershoot = a.rsCompBackoff = 0.02;
  missing = ID_NotFound_TextFile;
  ProcessLongReal_TextFile("Ampl_SoundHz", s.soundHz);
  ProcessLongReal_TextFile("Ampl_SoundVol", s.soundVol);
  if (!toDisk && ID_NotFound_TextFile != missing) {
    s.soundHz = 100.0;
    s.soundVol = 1.0;
  }
  for (int32_t i = 0; i < 8; ++i) ProcessBool_TextFile(Key(Indexed("Ampl_Visible", i)), s.visible[i]);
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
  SetAmplSettings_AmplInit(a);
  return ErrorNumber_TextFile == 0;
}

bool ProcessSettings_Amplifier(bool toDisk) { return ProcessSettings_AmplInit(toDisk); }

void SetInitSettings_Amplifier() {
  AmplSettings a = GetAmplSettings_AmplInit();
  a.rsCompOvershoot = 0.02;
  a.rsCompBackoff = 0.02;
  SetAmplSettings_AmplInit(a);
}

void InitAdcAndDac_AmplInit() {
  SettingsRecord& s = Settings_Setup;
  const uint8_t model = s.ActiveAmpl;
  auto channels = [&s](int16_t v, int16_t i, int16_t h) {
    s.VoltageIn = v;
    s.CurrentIn = i;
    s.HoldOut = h;
  };
  if (model >= 1 && model <= 4) {
    if (model == 4 && IsYmp5N_Ymp5n()) {
      channels(0, 1, 0);
    } else {
      channels(5, 6, 3);
    }
    s.CCStimScale = 1e-9;
    // The driver's state gives the stimulus and V-mon scales when it is there.
    Y5BoardView b;
    if (ActiveBoardView_Ymp5n(b)) {
      if (b.stimScale != 0.0) s.VCStimScale = 1.0 / b.stimScale;
      s.VmonInScale = b.vmonInScale;
    }
  } else if (model == 5 || model == 6) {
    channels(5, 6, 3);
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
  }
  CheckTestTrigMode_Amplifier();
}

bool DifferentAmplifier_AmplInit() {
  const SettingsRecord& s = Settings_Setup;
  return s.ActiveAmpl != s.OldAmpl || s.AmplBoards != s.OldBoards || s.AmplBoard2 != s.OldBoards2 ||
         s.WasYmp5N != IsYmp5N_Ymp5n();
}

uint8_t ChangeAmplifier_AmplInit(uint8_t model) {
  SettingsRecord& s = Settings_Setup;
  struct Row {
    int32_t adBoard;  // -1 unchanged
    char version;     // 1 unchanged
    uint8_t y5Kind;
  };
  static constexpr Row kRows[] = {{3, 'A', 6}, {3, 'T', 5}, {1, 'Q', 4}, {2, 'U', 3}, {0, 'D', 2},
                                  {-1, 1, 1},  {-1, 1, 1}};
  s.ActiveAmpl = model;
  if (model <= 6) {
    const Row& r = kRows[model];
    if (r.adBoard >= 0) s.ADBoard = static_cast<uint8_t>(r.adBoard);
    if (r.version != 1) s.AmplVersion = r.version;
    Board_Y5AD.amplKind = r.y5Kind;
  } else {
    s.AmplVersion = 0;
    Board_Y5AD.amplKind = 0;
  }
  ActiveAmplToAmplKind_Amplifier();
  return s.ActiveAmpl;
}
