// The amplifier's part of the configuration file (the "Ampl_" keys), the
// default channels and stimulus scales of each amplifier model, and every
// step that brings amplifier, interface and the windows into one state: the
// hardware start (at start-up, on "Initialize", after a change of model),
// the synchronisation of the configuration with what the hardware reported,
// the channel descriptions of a new model, and the question before an
// operation that would disturb a running protocol or series. The drivers,
// the amplifier window and the controls above this folder take part through
// installed procedures (StartHooks_AmplInit). Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

#include <cstdint>

// The YMP5/16 driver's settings kept in the configuration (in the record's
// amplifier block).
struct AmplSettings {
  double rmembDelay = 0.0;
  double timeoutCSlow = 8.0;
  double timeoutCFast = 8.0;
  double timeoutOffset = 8.0;
  double timeoutGLeak = 8.0;
  double timeoutRsComp = 8.0;
  double cSlowStimVolts = 0.0;
  double searchDelay = 0.0;
  double testZuzevInt = 0.0;
  int32_t cSlowCycles = 0;
  bool writeCapTrack = false;
  bool repetitiveCSlow = false;
  bool computedCFast = false;
  bool scaleFromDisk = false;
  uint16_t gLeakBeforeCSlow = 0;
  char selectorVersion = 0;
  bool refGainTrimOn = false;
  bool vrefX2On[8] = {};
  bool cFastHigh[8] = {};
  uint8_t ccGain[8] = {};
  uint8_t ympKind = 0;
  char deviceNumber[16] = {};
  char serialNumber1[16] = {};
  char serialNumber2[16] = {};
  int16_t probeSelLeft = 0, probeSelTop = 0, probeSelWidth = 0, probeSelHeight = 0;
  int16_t probeSelProbes = 0;
  bool probeSelShow = false;
  double rsCompOvershoot = 0.02;
  double rsCompBackoff = 0.02;
};

AmplSettings GetAmplSettings_AmplInit();
void SetAmplSettings_AmplInit(const AmplSettings& settings);

// Reads (toDisk FALSE) or writes every "Ampl_" key; TRUE without a text-file error.
bool ProcessSettings_AmplInit(bool toDisk);
// The facade's name for it, the configuration file's amplifier section.
bool ProcessSettings_Amplifier(bool toDisk);
// Fresh record values: the R-series compensation pair at 0.02, the C-slow
// measurement's cycles and stimulus.
void SetInitSettings_Amplifier();

// The default channels and stimulus scales of the configured model.
void InitAdcAndDac_AmplInit();
// The amplifier or its boards differ from those the channels were built for.
bool DifferentAmplifier_AmplInit();
// The interface a model carries inside it, which its driver starts whatever
// the configuration names: the Kelo40 and the YMP16 USB the KYV 4+4, the
// YMP16 Plus the JVT-23, the YMP16 the KYV 3200, the YMP5 the JVT-21;
// kNoOwnInterface_AmplInit for a model that runs on any interface.
inline constexpr int32_t kNoOwnInterface_AmplInit = -1;
int32_t OwnInterface_AmplInit(uint8_t model);
// Switches the configuration to another model (its own interface, board
// version, kinds); returns the new "ActiveAmpl".
uint8_t ChangeAmplifier_AmplInit(uint8_t model);

// What the hardware start and the synchronisation ask of the drivers, the
// windows and the controls above this folder. Each default is what a
// program without them does: no YMP5/16 driver values to copy, no Kelo40
// code (its interface is started alone), no window, menu or control to
// refresh, no probe-selector window (nothing to fail), no protocol or test
// pulse to stop, nothing to terminate.
struct StartHooks_AmplInit {
  // The YMP5/16 driver's values into the configuration, and back.
  void (*getSettings)() = nullptr;
  void (*setSettings)() = nullptr;
  // The YMP5/16 panel's default state (a start without asking).
  void (*defaultPanelState)() = nullptr;
  // The Kelo40's start; TRUE when it failed.
  bool (*initializeKelo)(StrRef deviceNumber, bool ask, bool noQuestion, bool atStartUp, StrRef question) = nullptr;
  void (*finishKelo)() = nullptr;
  void (*updateKeloSettings)() = nullptr;
  // The configuration's channels and scales of the Kelo40 (model 0); without
  // the driver they stay as configured.
  void (*initAdcAndDacKelo)() = nullptr;
  // The Kelo40's own keys at the end of the amplifier section; without its
  // driver they are neither read nor written.
  void (*keloSettings)(bool toDisk) = nullptr;
  // After the synchronisation: the protocol editor's amplifier items, the
  // I/O limits, the holding in the amplifier window, the test pulse's reset,
  // the digital outputs to 0.
  void (*refreshControls)() = nullptr;
  // The probe selector's window; FALSE when it could not be built.
  bool (*initializeProbeSelector)() = nullptr;
  // The I/O controls put every DAC back to its holding.
  void (*resetDacs)() = nullptr;
  void (*stopProtocol)() = nullptr;
  void (*stopTestZuzev)() = nullptr;
  // The amplifier window and its menu: closed before a change of model,
  // built again after it (with the key file reloaded).
  void (*closeWindow)() = nullptr;
  void (*openWindow)() = nullptr;
  // Ends the program (a synchronisation's "Exit" in audit mode).
  void (*terminate)() = nullptr;
  // The amplifier window built for the configuration as it stands (FALSE
  // when it could not be), closed with its record cleared, its record, whose
  // layout the write-all-dialogs switch stores, and its name, which the
  // layout files carry also when the record could not be filled.
  bool (*buildWindow)() = nullptr;
  void (*clearWindow)() = nullptr;
  // A window built again: its event handlers and the key file's command
  // keys given back, then shown whole and drawn.
  void (*windowRebuilt)() = nullptr;
  // After the configuration changed: the oscilloscope's monitor, the
  // automatic offset, the third electrode and the window's items follow it.
  void (*resetSettings)() = nullptr;
  DialogRecord* window = nullptr;
  const char* windowName = "";
  // Around each hardware start: the drivers' settling waits are the
  // devices' time, which an emulated run may pass on the emulated clock
  // instead of the host's.
  void (*startBegins)() = nullptr;
  void (*startEnds)() = nullptr;
};
void InstallStartHooks_AmplInit(const StartHooks_AmplInit& hooks);
const StartHooks_AmplInit& StartHooksGet_AmplInit();

// The hardware start: the interface of the configuration and the amplifier
// of its kind, then the synchronisation. `ask` FALSE (or a program without
// hardware) sets the interface and the drivers up without touching the
// amplifier. FALSE when the start failed or the user chose "Exit".
bool InitializeHardware_AmplInit(bool ask, bool atStartUp);
// Builds the amplifier window (TRUE at once without hardware to control);
// with the dialog toolkit's write-all-dialogs switch on it writes the
// window's layout files instead. FALSE when the window could not be built.
bool InitializeDialog_AmplInit();
// The amplifier window closed and built again for the settings as they
// stand now (the live ones copied into the configuration first).
void Recreate_AmplInit();
// One layout file of the amplifier window for every amplifier the window
// serves, then the YMP4 mode window's own; the configuration is left at the
// last amplifier written. A layout that cannot be built is told in an alert
// and the others are still written.
void WriteLayouts_AmplInit();
// The window's identifier, "_", the amplifier's name and, for the YMP4
// family, "_remote" or "_local".
void LayoutName_AmplInit(StrRef windowName, StrVar name);

// The "Initialize" command: asks before disturbing a running protocol or
// series, then starts again with questions.
bool ReInitializeHardware_AmplInit();
// The synchronisation alone (after the YMP5/16 calibration's own changes);
// an "Exit" ends the program only in audit mode.
void Sync_GUI_ToAmplifier_AmplInit();
// Asks "Stop It" or "Cancel" while a protocol runs or a series acquires;
// FALSE when the operation must not run.
bool AskBeforeDoing_AmplInit(StrRef action);
// "AdcInputRanges"[adc] to the interface; the range it took is kept.
void SetInputRange_AmplInit(int32_t adc);
// The channel descriptions of a YMP5/16 from its driver's state.
void UpdateYmp5Settings_AmplInit();
