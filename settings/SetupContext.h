// What the configuration needs to know about the run and to ask of the
// modules above it. The settings sit below the windows, the amplifier and the
// acquisition interface, so the program fills this context and installs its
// procedures at start-up; every procedure has a harmless default so that the
// settings build, run and test alone.
#pragma once

#include "base/BaseTypes.h"
#include "settings/Setup.h"

#include <cstdint>

struct SetupContext {
  // ProgramKind: 0 patch clamp, 1 analysis only, 2 electrochemistry, 3 chart.
  uint8_t programKind = 0;
  bool amplifierOnly = false;
  char programName[80] = "Quillbrooke";
  char textVersion[40] = "";
  bool glp = false;
  bool configLocked = false;
  bool startWithoutHardware = false;
  bool noInterface = false;
  // Set by the switch file "WriteAllDialogs.On": every window must exist.
  bool writeAllDialogs = false;
  // Lowest window top: the menu bar's height plus 22.
  int16_t topBorder = 44;
  // The graphics library's classic colours and font numbers.
  RGBColor_Setup white{65535, 65535, 65535};
  RGBColor_Setup black{0, 0, 0};
  RGBColor_Setup red{65535, 0, 0};
  RGBColor_Setup green{0, 65535, 0};
  RGBColor_Setup blue{0, 0, 65535};
  RGBColor_Setup yellow{65535, 65535, 0};
  int16_t helveticaFont = 21;
  int16_t courierFont = 22;
  int16_t paladinoFont = 16;
  // The configuration file's path: the program's name + ".set" in the start
  // folder unless the command line named another.
  char settingsFile[256] = "";
  // Filled from the record when the configuration is handed out.
  int32_t maxSamplePoints = 0;
  int32_t maxStimPoints = 0;
  int32_t maxStimTraces = 0;
  double displayStartTime = 0.0;
  double displayEndTime = 0.0;
  int32_t firstDisplayedTrace = 0;
  // The scratch heap "ScratchHeap.VX" and its one vector, made at start.
  void* scratchHeap = nullptr;
  void* scratchVector = nullptr;
  int64_t scratchBytes = 0;
};

extern SetupContext Context_SetupProcs;

// Procedures of the modules above. Amplifier channel numbers and scales,
// the serial terminal's keys inside the main section, the shared I/O channel
// description and the oscilloscope's channel bands.
struct NeighbourHooks_Setup {
  void (*initAdcAndDac)(SettingsRecord& settings);
  void (*setInitSettingsAmplifier)(SettingsRecord& settings);
  void (*defaultStateSerial)();
  bool (*processSerialSettings)(bool toDisk);
  void (*setInitSettingsSECM)();
  void (*handleMultiChannels)();
  // The I/O channels' present, shown and holding values and modes.
  void (*resetDigitizerValues)();
  // The lookup tables of the I/O channels: factor 1, no table, not loaded.
  void (*resetDigitizerTables)();
  // Names and scalings of the channel tables into the I/O channels.
  void (*copyToDigitizer)(const SettingsRecord& settings);
  // The live state (amplifier, notebook, frame window) into the record.
  void (*copyToSettings)(SettingsRecord& settings);
  // Window places into the record (TRUE) or out to the screen (FALSE).
  void (*scaleAllDialogPos)(SettingsRecord& settings, bool toRecord);
  // Sound output: 0 none, 2 the tone device, 3 the interface's output.
  bool (*soundAvailable)(int32_t device);
  bool (*installSound)(int32_t device);
  // TRUE while the acquisition interface runs.
  bool (*interfaceRunning)();
  // The equations changed: the calculator and remote control are told.
  void (*equationsChanged)(StrRef path);
  // The default stimulus pool, with paths relative to the start folder when
  // the configuration asked for them.
  bool (*loadDefaultPool)(bool relativePaths);
  // Once the windows exist: the notebook, batch communication and the
  // amplifier lists take their settings.
  void (*activate)(const SettingsRecord& settings);
};

// Alerts and the file dialog; the defaults answer with the default button and
// send the text to the notebook.
struct AlertHooks_Setup {
  void (*ok)(StrRef text);
  // Three titled buttons (an empty title hides one); returns 1..3.
  int32_t (*choice)(StrRef text, StrRef button1, StrRef button2, StrRef button3, int32_t defaultButton);
  // Text followed by the words of the last file error.
  void (*ioError)(StrRef text, int32_t fileError);
  void (*big)(StrRef line1, StrRef line2, StrRef line3, StrRef line4);
  void (*beep)();
  // A ".set" file chosen by the user; FALSE when cancelled.
  bool (*selectFile)(StrVar path, StrRef prompt);
};

extern NeighbourHooks_Setup Neighbours_Setup;
extern AlertHooks_Setup Alerts_Setup;

// A null member keeps its default.
void InstallNeighbours_Setup(const NeighbourHooks_Setup& hooks);
void InstallAlerts_Setup(const AlertHooks_Setup& hooks);
void ResetHooks_Setup();
