/*
 * Drives the fluorescence light source through a replaceable port of function pointers. It
 * converts wavelengths to DA volts and back for monochromators and composes digital-output words
 * for filter changers and shutters. Settings come from the shared Params_Photometry, and
 * Light_Photometry records the voltage last output and the shutter state. The operations convert
 * first and then output through the port, and they record state only after an output went out. The
 * setup checks compare the light source's outputs with the configuration's other outputs before a
 * DA channel or trigger is taken.
 */
#include "measure/PhotoLight.h"

#include "base/BaseTypes.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Updated only by the operations below, after their output succeeded.
LightState_Photometry Light_Photometry{};

namespace {

// Starts on the interface functions; InstallLightPort_Photometry replaces it.
LightPort_Photometry Port_ = DefaultLightPort_Photometry();

constexpr double kGratingScale = 1666.67;
constexpr double kHalfDegree = 0.008726646259971648;
constexpr double kTwoPi = 6.283185307179585;

LightSourceDevice Device() { return static_cast<LightSourceDevice>(Params_Photometry.Device); }

// The limits may be given in either order: MinVolt 5 and MaxVolt -5 clamp to -5..5.
double Clamp(double volts) {
  const PhotometryParams& p = Params_Photometry;
  return std::clamp(volts, std::min(p.MinVolt, p.MaxVolt), std::max(p.MinVolt, p.MaxVolt));
}

// VoltsToWavelength_Photometry multiplies by this same factor, so the two conversions stay
// inverse.
double GratingArgument(double wavelength) {
  return wavelength / (kGratingScale * std::cos(kHalfDegree * Params_Photometry.DegreeOffset));
}

}  // namespace

namespace {

int16_t InterfaceDacUnits(double volts) {
  return static_cast<int16_t>(VoltsToDacUnits_JVT(Params_Photometry.DacFilter, volts));
}

// Returns FALSE without touching input when the interface is closed; otherwise input is first
// sized to output's length and zeroed.
bool InterfaceScan(const std::vector<int16_t>& output, std::vector<int16_t>& input) {
  if (Status_JVT() == InterfaceState::Closed) return false;
  input.assign(output.size(), 0);
  double interval = 0.001;
  return StimAndSample_JVT(Params_Photometry.DacFilter, Params_Photometry.Adc1Signal, interval, output.data(),
                           input.data(), static_cast<int32_t>(output.size()));
}

}  // namespace

LightPort_Photometry DefaultLightPort_Photometry() {
  return {SetDacReal_JVT, SetDigValue_JVT, GetDigitalOutState_JVT, Wait_VexaBoards, InterfaceDacUnits, InterfaceScan};
}

// Every null entry of the given port falls back to the interface default, so each pointer in Port_
// can always be called.
void InstallLightPort_Photometry(const LightPort_Photometry& port) {
  const LightPort_Photometry d = DefaultLightPort_Photometry();
  Port_ = {port.setDac ? port.setDac : d.setDac,
           port.setDigitalWord ? port.setDigitalWord : d.setDigitalWord,
           port.digitalWord ? port.digitalWord : d.digitalWord,
           port.wait ? port.wait : d.wait,
           port.dacUnits ? port.dacUnits : d.dacUnits,
           port.scan ? port.scan : d.scan};
}

const LightPort_Photometry& LightPort_Photometry_Installed() { return Port_; }

// DeltaRAM is linear in both directions, and devices not listed pass the value through unchanged.
double WavelengthToVolts_Photometry(double wavelength) {
  const PhotometryParams& p = Params_Photometry;
  switch (Device()) {
    case LightSourceDevice::DeltaRAM: return p.FSlope * (wavelength - p.FOffset);
    case LightSourceDevice::DG4:
    case LightSourceDevice::Lambda10: {
      // For filter changers the value is a position, rounded, with a non-finite value giving
      // position 0; the result is that position's word over the current digital output.
      const auto position = static_cast<int32_t>(std::lround(std::isfinite(wavelength) ? wavelength : 0.0));
      return static_cast<int16_t>(FilterWord_Photometry(position, Port_.digitalWord()));
    }
    case LightSourceDevice::TillCairn: {
      double x = wavelength;
      // Beyond the grating's reach the argument would leave asin's domain:
      // the monochromator gets the nearest angle it can make.
      if (p.CalibrationMode == 0) x = kTwoPi * std::asin(std::clamp(GratingArgument(wavelength), -1.0, 1.0));
      // With CalibrationMode other than 0, x is the wavelength itself and the calibration is
      // linear.
      const double volts = (x - p.FOffset) / p.FSlope;
      // A NaN, such as 0/0 from a zero slope with x equal to the offset, cannot be ordered by
      // std::clamp, so MinVolt is used instead.
      if (std::isnan(volts)) return Clamp(p.MinVolt);
      return Clamp(volts);
    }
    default: return wavelength;
  }
}

double VoltsToWavelength_Photometry(double volts) {
  const PhotometryParams& p = Params_Photometry;
  switch (Device()) {
    case LightSourceDevice::DeltaRAM: return p.FOffset + volts / p.FSlope;
    case LightSourceDevice::TillCairn:
      if (p.CalibrationMode == 0) {
        // Inverts the grating formula: the linear voltage term divided by kTwoPi, its sine, times
        // the grating factor.
        return kGratingScale * std::cos(kHalfDegree * p.DegreeOffset) * std::sin((p.FSlope * volts + p.FOffset) / kTwoPi);
      }
      return p.FOffset + p.FSlope * volts;
    default: return volts;
  }
}

uint16_t FilterWord_Photometry(int32_t position, uint16_t current) {
  // The position takes bits 0 to 3. On Lambda10, Speed times 16 takes bits 4 to 6, and the current
  // word keeps bit 7 upward. Example: position 5 and speed 3 give 5 | 48 over current's high bits.
  // Other devices keep all bits above 3.
  const auto pos = static_cast<uint16_t>(position & 15);
  if (Device() == LightSourceDevice::Lambda10) {
    const auto speed = static_cast<uint16_t>((Params_Photometry.Speed * 16) & 112);
    return static_cast<uint16_t>(pos | speed | (current & 0xFF80u));
  }
  return static_cast<uint16_t>(pos | (current & 0xFFF0u));
}

bool ShutterWord_Photometry(bool open, uint16_t current, uint16_t& word) {
  switch (static_cast<ShutterType>(Params_Photometry.Shutter)) {
    case ShutterType::Controller: word = open ? kShutterOpenWord_Photometry : kShutterClosedWord_Photometry; return true;
    // Only bit 7 of the current word changes; the other digital lines keep their state.
    case ShutterType::DigitalOut7: word = static_cast<uint16_t>(open ? (current | 0x80u) : (current & ~0x80u)); return true;
    default: return false;
  }
}

// Only devices 1 to 4 have a resting value; a shutter also requires one.
bool HasResting_Photometry() { return Params_Photometry.Device >= 1 && Params_Photometry.Device <= 4; }

double GetResting_Photometry() { return HasResting_Photometry() ? Params_Photometry.Resting : 0.0; }

bool HasShutter_Photometry() { return HasResting_Photometry() && Params_Photometry.Shutter != 0; }

bool HasSpeed_Photometry() { return Device() == LightSourceDevice::Lambda10; }

bool IsMonochromator_Photometry() {
  return Device() == LightSourceDevice::TillCairn || Device() == LightSourceDevice::DeltaRAM;
}

bool IsFilterChanger_Photometry() {
  return Device() == LightSourceDevice::DG4 || Device() == LightSourceDevice::Lambda10;
}

bool OutputFilterDac_Photometry(double volts) {
  // A non-finite value never reaches setDac, and the FALSE answer lets callers skip recording it.
  if (!std::isfinite(volts)) return false;
  Port_.setDac(Params_Photometry.DacFilter, volts);
  return true;
}

void SetWavelength_Photometry() {
  const double volts = Clamp(WavelengthToVolts_Photometry(Params_Photometry.WaveLength0));
  if (!OutputFilterDac_Photometry(volts)) return;
  // Recorded only after output, so filterDac always matches what the channel carries.
  Light_Photometry.filterDac = volts;
}

void SetFilterDac_Photometry(double volts) {
  if (!OutputFilterDac_Photometry(volts)) return;
  Light_Photometry.filterDac = volts;
  // WaveLength0 follows from the voltage chosen, via the inverse conversion.
  Params_Photometry.WaveLength0 = VoltsToWavelength_Photometry(volts);
}

void SetFilterPos_Photometry() {
  Port_.setDigitalWord(FilterWord_Photometry(Params_Photometry.FilterPos, Port_.digitalWord()));
  // Every filter move is followed by a wait of DeadTime.
  Port_.wait(Params_Photometry.DeadTime);
}

void DoSetResting_Photometry() {
  PhotometryParams& p = Params_Photometry;
  if (IsMonochromator_Photometry()) {
    p.WaveLength0 = p.Resting;
    SetWavelength_Photometry();
  } else if (IsFilterChanger_Photometry()) {
    // A filter changer rests at Resting rounded to a position; other devices do nothing here.
    p.FilterPos = static_cast<int16_t>(std::lround(p.Resting));
    SetFilterPos_Photometry();
  }
}

void SetResting_Photometry() {
  if (!HasResting_Photometry()) return;
  DoSetResting_Photometry();
  // The shutter is closed after the light source has moved to rest.
  SetShutter_Photometry(false);
}

void SetShutter_Photometry(bool open) {
  // The state is recorded even when shutter type 0 outputs nothing.
  Light_Photometry.shutterOpen = open;
  uint16_t word = 0;
  if (!ShutterWord_Photometry(open, Port_.digitalWord(), word)) return;
  Port_.setDigitalWord(word);
  Port_.wait(Params_Photometry.DeadTime);
}

void SetShutterType_Photometry(uint8_t type) {
  if (type == Params_Photometry.Shutter) return;
  // Closing happens while Shutter still holds the old type, so ShutterWord_Photometry closes it
  // the old way.
  SetShutter_Photometry(false);
  Params_Photometry.Shutter = type;
}

bool InitFilterDac_Photometry(const std::string& title) {
  const SettingsRecord& setup = Settings_Setup;
  const auto say = [](const std::string& line) { WriteNotebookLine_TextFile(StrRef(line), true); };
  if (IsFilterChanger_Photometry()) {
    // A filter changer conflicts only with a digital trigger (TestTrigMode 3) on bits 0 to 7;
    // every other setup passes.
    if (setup.TestTrigMode != 3 || setup.TestTrigBit < 0 || setup.TestTrigBit > 7) return true;
    char line[8] = {};
    // "%3d" right-aligns the bit in three characters, which fits the eight-byte buffer.
    std::snprintf(line, sizeof line, "%3d", setup.TestTrigBit);
    say(" ## " + title + ": Digital port used for Trigger-out ## ");
    say(" ## " + title + ": uses digital lines 0 to 7         ## ");
    say(" ##       Trigger-out is digital line" + std::string(line) + "    ## ");
    return false;
  }
  if (!IsMonochromator_Photometry()) return true;
  const int32_t dac = Params_Photometry.DacFilter;
  if (dac == setup.HoldOut) {
    say(" ## " + title + "-DAC used for Stim-DAC ## ");
    return false;
  }
  if (setup.TestTrigMode == 1 && setup.TestTrigChannel == dac) {
    say(" ## " + title + "-DAC used for Trigger-DAC ## ");
    return false;
  }
  // Only DA channels 0 to 7 have a scale and offset to reset.
  if (dac >= 0 && dac <= 7) {
    IO_Digitizer.da[dac].scale = 1.0;
    IO_Digitizer.da[dac].offset = 0.0;
  }
  return true;
}

// Every check runs, so each conflict adds its alert before the refusal. A Trigger-DAC on the same
// channel is switched off even when the choice is then refused.
bool ChangeCameraTrigger_Photometry(int16_t choice, const std::string& title, std::vector<std::string>& alerts) {
  SettingsRecord& setup = Settings_Setup;
  bool conflict = false;
  if (choice == setup.HoldOut) {
    alerts.emplace_back(" ## Camera Trigger already used for Stim-DAC ## ");
    conflict = true;
  }
  if (setup.TestTrigMode == 1 && setup.TestTrigChannel == choice) {
    alerts.emplace_back(" ## Camera Trigger used for Trigger-DAC, Trigger-DAC deactivated ## ");
    setup.TestTrigMode = 0;
  }
  // Choices above 10 are digital lines.
  if (IsFilterChanger_Photometry() && choice > 10) {
    alerts.emplace_back(" ## " + title + ": Digital port used for Filter device ## ");
    conflict = true;
  }
  if (IsMonochromator_Photometry() && choice == Params_Photometry.DacFilter) {
    alerts.emplace_back(" ## Camera Trigger conflicts with DAC used for Monochromator ## ");
    conflict = true;
  }
  if (conflict) return false;
  Params_Photometry.CameraTrigger = choice;
  if (choice >= 0 && choice <= 7) {
    IO_Digitizer.da[choice].scale = 1.0;
    IO_Digitizer.da[choice].offset = 0.0;
  }
  return true;
}

bool ChangeFilterDac_Photometry(int16_t channel, const std::string& title) {
  PhotometryParams& p = Params_Photometry;
  if (channel == p.DacFilter) return true;
  const int16_t previous = p.DacFilter;
  // The old channel is set to 0 V before the check, and it stays there when the new channel is
  // refused.
  Port_.setDac(previous, 0.0);
  p.DacFilter = channel;
  if (!InitFilterDac_Photometry(title)) {
    p.DacFilter = previous;
    return false;
  }
  // The voltage last output moves to the new channel.
  OutputFilterDac_Photometry(Light_Photometry.filterDac);
  return true;
}
