// An emulated fluorescence light source on the interface: every DA voltage
// and digital-output word it is given is logged with the emulated time, and
// its emission input answers a voltage scan with peaks at chosen
// monochromator voltages (where the known wavelengths of a calibration lie).
// Cabled to an emulated interface, one of its DA outputs drives the
// monochromator and one of its AD inputs reads the fluorescence the light
// excites, so that a photometry series sees a cell's answer to each
// wavelength it sets.
//
// Thread-safe: an interface's frames may come from an acquisition thread
// while the main thread drives the light source directly.
#pragma once

#include <cstdint>
#include <vector>

struct LightOutput_LightSourceEmu {
  int64_t timeNs = 0;
  bool digital = false;  // a digital-output word, else a DA voltage
  int32_t channel = 0;
  double value = 0.0;
  bool interface = false;  // from an interface's frames, else a direct output
};

struct LightPeak_LightSourceEmu {
  double volts = 0.0;   // monochromator voltage of the peak
  double height = 0.0;  // in AD codes above the floor
  double width = 0.05;  // V, the Gaussian's sigma
};

// --- life cycle ---
void Reset_LightSourceEmu();
void SetPeaks_LightSourceEmu(const std::vector<LightPeak_LightSourceEmu>& peaks);

// --- outputs ---
// A direct DA output to the light source: the monochromator takes the voltage.
void SetDac_LightSourceEmu(int32_t channel, double volts);
// The interface output cabled to the monochromator at an interface frame's
// time: logged only when the voltage changes, as a frame repeats its last
// output until the stimulus moves it.
void DriveMonochromator_LightSourceEmu(int32_t channel, double volts, int64_t timeNs);
void SetDigital_LightSourceEmu(uint16_t word);
uint16_t DigitalWord_LightSourceEmu();
// Lets emulated time pass.
void Wait_LightSourceEmu(double seconds);
std::vector<LightOutput_LightSourceEmu> Log_LightSourceEmu();

// --- input ---
// The emission at a monochromator voltage, in AD codes.
int16_t Emission_LightSourceEmu(double volts);
// The fluorescence at the monochromator's present voltage, in volts at the
// interface input (the emission's AD codes on a 10 V full scale).
double Fluorescence_LightSourceEmu();
// Plays DA codes (10 V full scale) on the monochromator one sample per
// `interval` and returns the emission input sampled with each of them.
std::vector<int16_t> Scan_LightSourceEmu(const std::vector<int16_t>& output, double interval);
// DA codes of a voltage on the emulated interface (10 V = 32768).
int16_t DacCode_LightSourceEmu(double volts);
