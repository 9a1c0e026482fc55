// The fluorescence light source: wavelength to drive value and back for the
// monochromators, the digital-output words of filter changers and shutters,
// and the operations that move the light source to a wavelength, a filter
// position or its resting value. Outputs go straight to the interface; no
// value that is not a finite number ever reaches a DA channel.
#pragma once

#include "measure/PhotoSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// What the Photometry window shows of the light source besides the record.
struct LightState_Photometry {
  double filterDac = 0.0;  // the monochromator voltage now output
  bool shutterOpen = false;
};
extern LightState_Photometry Light_Photometry;

// Where the light source's outputs go; the defaults drive the interface.
// Tests and the light-source emulator's log replace it.
struct LightPort_Photometry {
  void (*setDac)(int32_t channel, double volts);
  void (*setDigitalWord)(uint16_t word);
  uint16_t (*digitalWord)();
  void (*wait)(double seconds);
  // The calibration scan: DA codes of a voltage on DacFilter, and one
  // stimulate-and-sample run of the output on DacFilter with Adc1Signal
  // sampled every millisecond. FALSE when no interface is open.
  int16_t (*dacUnits)(double volts);
  bool (*scan)(const std::vector<int16_t>& output, std::vector<int16_t>& input);
};
void InstallLightPort_Photometry(const LightPort_Photometry& port);
LightPort_Photometry DefaultLightPort_Photometry();

inline constexpr uint16_t kShutterOpenWord_Photometry = 170;
inline constexpr uint16_t kShutterClosedWord_Photometry = 172;

// --- conversions (of Params_Photometry) --------------------------------------------
// Device 1 clamps to MinVolt..MaxVolt; a grating wavelength the monochromator
// cannot reach gives the limit on its side; a slope of 0 gives MinVolt.
double WavelengthToVolts_Photometry(double wavelength);
double VoltsToWavelength_Photometry(double volts);
// The digital-output word of filter position p over the word now output.
uint16_t FilterWord_Photometry(int32_t position, uint16_t current);
// The word a shutter of the configured type needs; FALSE for type 0.
bool ShutterWord_Photometry(bool open, uint16_t current, uint16_t& word);

bool HasResting_Photometry();
double GetResting_Photometry();
bool HasShutter_Photometry();
bool HasSpeed_Photometry();
bool IsMonochromator_Photometry();
bool IsFilterChanger_Photometry();

const LightPort_Photometry& LightPort_Photometry_Installed();

// --- operations ------------------------------------------------------------------
// Outputs volts on DacFilter when finite; FALSE (nothing output) otherwise.
bool OutputFilterDac_Photometry(double volts);
// WaveLength0 on the monochromator, clamped to the limits.
void SetWavelength_Photometry();
// A voltage chosen directly: output it and take its wavelength as WaveLength0.
void SetFilterDac_Photometry(double volts);
// FilterPos (and Speed on device 3) on the digital output, then the dead time.
void SetFilterPos_Photometry();
// To the resting value; SetResting_Photometry also closes the shutter.
void DoSetResting_Photometry();
void SetResting_Photometry();
void SetShutter_Photometry(bool open);
// A new shutter type: the shutter is first closed the way the old type
// closes it, so that no shutter is left open under a type that no longer
// drives it.
void SetShutterType_Photometry(uint8_t type);

// Whether the light source's output may be used beside the configuration's
// other outputs: a monochromator's DA channel must be neither the stimulus
// output ("HoldOut") nor the trigger output's DA channel, and then drives
// volts unscaled; a filter changer's word must not share digital lines 0 to 7
// with a digital trigger output. A conflict writes its highlighted notebook
// lines (under `title`) and answers FALSE; other devices pass.
bool InitFilterDac_Photometry(const std::string& title);
// A new monochromator DA channel: 0 V on the old one, then the new one
// checked beside the other outputs (InitFilterDac_Photometry); when it
// passes the present voltage goes out on it, otherwise the old channel
// stays in use. FALSE when refused.
bool ChangeFilterDac_Photometry(int16_t channel, const std::string& title);
// A new camera-trigger output (0 to 7 a DA channel, from 11 on digital line
// choice - 11): refused, with the alerts that say why, when it is the
// stimulus output, a filter changer's digital port or the monochromator's
// DA channel; a DA trigger output on it is switched off (told too). Taken,
// a DA channel drives volts unscaled.
bool ChangeCameraTrigger_Photometry(int16_t choice, const std::string& title, std::vector<std::string>& alerts);
