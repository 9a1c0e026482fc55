// The SECM's user settings: the sample and probe description, template
// scaling, the motor axes' start positions and default speed, the LED, the
// controller's signal switches and where each SECM window stands.
#pragma once

#include <cstdint>

struct SecmSettingsRecord {
  char medium[24];
  char tipMaterial[24];
  char sampleMaterial[24];
  double tipDiameter;     // m
  double sampleDiameter;  // m
  double rgValue;
  double hpglScale;       // µm per mm of a template file
  double minIncrement;    // µm
  double userStartPos[4]; // XX, YY, ZZ, FF, µm
  double defaultSpeed;    // µm/s
  bool controllerSignals[7];
  bool ledLight;
  int16_t motorsLeft, motorsTop;
  bool motorsShow;
  int16_t positionLeft, positionTop;
  bool positionShow;
  int16_t autoFocusLeft, autoFocusTop;
  bool autoFocusShow;
  int16_t sfLeft, sfTop, sfHeight;
  bool sfShow;
  int16_t scanLeft, scanTop;
  bool scanShow;
  bool positionCorrection;
  double posRange;  // m
  bool posOverlay;
  uint8_t posLabelling;
};

extern SecmSettingsRecord SECMSettings_SECMGlobal;

// The defaults of every field.
void SetInitSettings_SECMSettings(SecmSettingsRecord& settings);

// Loads the hardware description and writes its summary to the notebook;
// FALSE (and no summary) when the loader fails.
bool LoadHardwareSettings_SECMSettings();
void WriteHardwareSummary_SECMSettings();

// The "SECM_" keys of the configuration file, read or written in their fixed
// order through the settings text pass in progress; nothing while the
// configuration's "SECM" is off. FALSE when the pass reports an error.
bool ProcessSettings_SECMSettings(bool toDisk);
