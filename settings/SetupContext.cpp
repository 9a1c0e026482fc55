/*
 * Holds the start-up context and two hook tables through which the settings call the modules above
 * them. Both tables start from constant defaults: each default does nothing, returns a fixed
 * answer or writes its text to the notebook. InitAdcAndDac_1 is the one default that changes the
 * record. The install calls overwrite the live tables member by member and skip null members.
 * ResetHooks_Setup copies the defaults back.
 */
#include "settings/SetupContext.h"

#include "base/Strings.h"

SetupContext Context_SetupProcs;

// The channel numbers and scales an amplifier without its own module gets;
// the amplifier module replaces this with the values of the connected model.
static void InitAdcAndDac_1(SettingsRecord& s) {
  // Model 0 leaves the record untouched. Every other value, the "none" value 10 included, gets
  // input channels 5 and 6 and holding output 3. Only models 5..8 also get scales.
  if (s.ActiveAmpl == 0) return;
  s.VoltageIn = 5;
  s.CurrentIn = 6;
  s.HoldOut = 3;
  switch (s.ActiveAmpl) {
    case 5:
    case 6:
      // Version 'D' gives 0.2, any other version 0.1. VmonInScale copies the result.
      s.VCStimScale = s.AmplVersion == 'D' ? 0.2 : 0.1;
      s.CCStimScale = 1.0E-10;
      s.VmonInScale = s.VCStimScale;
      break;
    case 7:
      s.VCStimScale = 0.1;
      s.CCStimScale = 1.0E-10;
      s.VmonInScale = 0.1;
      break;
    case 8:
      s.VCStimScale = 0.02;
      s.CCStimScale = 2.0E-9;
      s.VmonInScale = 0.1;
      break;
    default:
      break;
  }
}

static void SetInitSettingsAmplifier_2(SettingsRecord&) {}
static void Nothing_3() {}
static bool ProcessSerial_4(bool) { return true; }
static void CopyToDigitizer_5(const SettingsRecord&) {}
static void CopyToSettings_6(SettingsRecord&) {}
static void ScaleAllDialogPos_7(SettingsRecord&, bool) {}

// Only device 0 counts as available. The same procedure serves as both soundAvailable and
// installSound.
static bool NoSound_16(int32_t device) { return device == 0; }
static bool NotRunning_17() { return false; }
static void EquationsChanged_18(StrRef) {}
static bool LoadDefaultPool_19(bool) { return true; }
static void Activate_20(const SettingsRecord&) {}

static void Ok_8(StrRef text) { WriteNotebookLine_TextFile(text); }
// The text goes to the notebook and the caller's default button comes back unchanged, so no
// question ever blocks.
static int32_t Choice_9(StrRef text, StrRef, StrRef, StrRef, int32_t defaultButton) {
  WriteNotebookLine_TextFile(text);
  return defaultButton;
}
static void IOError_10(StrRef text, int32_t) { WriteNotebookLine_TextFile(text); }
static void Big_11(StrRef line1, StrRef line2, StrRef line3, StrRef line4) {
  WriteNotebookLine_TextFile(line1);
  WriteNotebookLine_TextFile(line2);
  WriteNotebookLine_TextFile(line3);
  WriteNotebookLine_TextFile(line4);
}
static bool SelectFile_12(StrVar, StrRef) { return false; }

// Positional, so the order must match the members of NeighbourHooks_Setup. Nothing_3 fills
// defaultStateSerial, setInitSettingsSECM, handleMultiChannels, resetDigitizerValues and
// resetDigitizerTables. NoSound_16 fills both sound members.
static constexpr NeighbourHooks_Setup kNeighbourDefaults_13 = {
    InitAdcAndDac_1,  SetInitSettingsAmplifier_2, Nothing_3,         ProcessSerial_4,
    Nothing_3,        Nothing_3,                  Nothing_3,         Nothing_3,
    CopyToDigitizer_5, CopyToSettings_6,          ScaleAllDialogPos_7, NoSound_16,
    NoSound_16,       NotRunning_17,              EquationsChanged_18, LoadDefaultPool_19,
    Activate_20};

// Nothing_3 serves as the default beep.
static constexpr AlertHooks_Setup kAlertDefaults_14 = {Ok_8, Choice_9, IOError_10, Big_11, Nothing_3, SelectFile_12};

// The live tables start as copies of the defaults, so callers never meet a null member.
NeighbourHooks_Setup Neighbours_Setup = kNeighbourDefaults_13;
AlertHooks_Setup Alerts_Setup = kAlertDefaults_14;

template <typename T>
static void Take_15(T& slot, T proc) {
  // A null member keeps the procedure already installed, not the default. Installing twice with a
  // null therefore keeps the first install.
  if (proc != nullptr) slot = proc;
}

void InstallNeighbours_Setup(const NeighbourHooks_Setup& h) {
  Take_15(Neighbours_Setup.initAdcAndDac, h.initAdcAndDac);
  Take_15(Neighbours_Setup.setInitSettingsAmplifier, h.setInitSettingsAmplifier);
  Take_15(Neighbours_Setup.defaultStateSerial, h.defaultStateSerial);
  Take_15(Neighbours_Setup.processSerialSettings, h.processSerialSettings);
  Take_15(Neighbours_Setup.setInitSettingsSECM, h.setInitSettingsSECM);
  Take_15(Neighbours_Setup.handleMultiChannels, h.handleMultiChannels);
  Take_15(Neighbours_Setup.resetDigitizerValues, h.resetDigitizerValues);
  Take_15(Neighbours_Setup.resetDigitizerTables, h.resetDigitizerTables);
  Take_15(Neighbours_Setup.copyToDigitizer, h.copyToDigitizer);
  Take_15(Neighbours_Setup.copyToSettings, h.copyToSettings);
  Take_15(Neighbours_Setup.scaleAllDialogPos, h.scaleAllDialogPos);
  Take_15(Neighbours_Setup.soundAvailable, h.soundAvailable);
  Take_15(Neighbours_Setup.installSound, h.installSound);
  Take_15(Neighbours_Setup.interfaceRunning, h.interfaceRunning);
  Take_15(Neighbours_Setup.equationsChanged, h.equationsChanged);
  Take_15(Neighbours_Setup.loadDefaultPool, h.loadDefaultPool);
  Take_15(Neighbours_Setup.activate, h.activate);
}

void InstallAlerts_Setup(const AlertHooks_Setup& h) {
  Take_15(Alerts_Setup.ok, h.ok);
  Take_15(Alerts_Setup.choice, h.choice);
  Take_15(Alerts_Setup.ioError, h.ioError);
  Take_15(Alerts_Setup.big, h.big);
  Take_15(Alerts_Setup.beep, h.beep);
  Take_15(Alerts_Setup.selectFile, h.selectFile);
}

// Also undoes every earlier install, returning both tables to their constant defaults.
void ResetHooks_Setup() {
  Neighbours_Setup = kNeighbourDefaults_13;
  Alerts_Setup = kAlertDefaults_14;
}
