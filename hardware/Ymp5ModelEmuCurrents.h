// The probe's own currents on an emulated YMP5/YMP16 board's current
// monitor, where a free probe shows them: what its input's stray
// capacitance draws and the C-fast compensation injects against it when the
// command steps, and the probe's current noise. Both are
// modelled only while the model's probe currents are switched on, so that
// the self-test's paths stay as they were measured.
//
// The C-fast compensation charges its capacitors from the command, which is
// the stimulus input times the board's stimulus gain (five times that in the
// extended stimulus range, register 29 bit 3): amplitude 1 (DAC
// register 9, switches register 43 bits 0..2) through a short lag of its
// own, amplitude 2 (DAC register 8, switches register 37 bits 0..3) through
// the C-fast time constant (the board's lag plus its tau-2 switches,
// register 36). A capacitor of channel-4 gain g (Ymp5ModelEmuCFast.h) is
// g x 10 pF. The monitor reads the mean current since its last reading,
// times the feedback resistance of the range the probe-resistor switches
// choose (register 40 bits 2..3: 0 low, 2 medium, 3 high) and the output
// amplifier's factor (register 31 bits 0..1, register 30 bit 2 the decade).
// The leak compensation (DAC register 22 over 4095 of its full
// conductance, ten times as much with register 38 bit 0) takes its current
// from the command. The stray capacitance has a fast part, charging as quickly as amplitude 1,
// and a slow part that lags as amplitude 2 does at one of the C-fast time
// constants: C-fast compensates it exactly where the amplitudes match the
// parts and the time constant that setting.
//
// The current monitor's fast and slow transient circuits take an
// exponential off its step response, 1 - a e^(-t/tau), as their DAC pairs
// set it: the fast pair's amplitude DAC is register 1 and its time
// constant's register 0, the slow pair's registers 3 and 2; a = scale x
// (128 - amplitude DAC) / time-constant DAC, tau = base x 256 /
// time-constant DAC, the base of each pair switched high by register 26 bit
// 2 (fast) or bit 3 (slow). An amplitude DAC at 128, or a time-constant DAC
// at 0, takes nothing off. They shape the probe output's node in voltage
// clamp: the test DAC on that node meets them, and where the multiplexer
// shows the HF compensation's answer the same circuits are part of it, with
// the probe's own exponentials they are set against (Ymp5ModelEmuHF.h).
// Elsewhere the monitor's path leaves them out (Ymp5ModelEmu.cpp).
//
// The series-resistance compensation, while it is on (register 38 bit 1),
// adds the current monitor to the command (channel 0): its fraction of it
// is the Rs DAC's (register 23 over 4095) times the board's gain, taken
// ahead of filter 1, its range
// switch (register 38 bit 2) multiplying that by its own factor, through a
// lag of the fast or, with register 38 bit 3, the slow time constant.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hardware/Ymp5ModelEmuCFast.h"

struct Ymp5PathEmu;
struct Ymp5SectionEmu;

// Off: the self-test's paths as they were measured. Faults: DeadCFastLag,
// amplitude 2 charging with amplitude 1's lag whatever the time constant,
// so that the two amplitudes answer alike; SomethingConnected, an object on
// the probe input that holds the monitor at its positive limit.
enum class Ymp5ProbeCurrentsEmu : uint8_t { Off = 0, On = 1, DeadCFastLag = 2, SomethingConnected = 3 };

struct Ymp5CurrentsTruthEmu {
  std::array<double, 3> feedback{};      // ohm, low, medium and high range
  std::array<double, 3> noiseDensity{};  // A per root hertz of each range
  double stimulusGain = 0;               // command volts per stimulus-input volt
  double amp1Tau = 0;                    // s, amplitude 1's own lag
  double strayFast = 0;                  // F, the probe input's fast part
  double straySlow = 0;                  // F, and its slow part
  uint16_t strayTauIndex = 0;            // the tau-2 switches its lag matches
  double gLeak = 0;                      // S at leak DAC 4095
  double gLeakSwitch = 0;                // the leak switch's factor
  std::array<double, 2> fastBase{};      // s, the fast transient's base, low and high
  std::array<double, 2> slowBase{};      // s, the slow one's
  double transientScale = 0;             // the amplitude per DAC unit over the time-constant DAC
  double rsGain = 0;                     // command per monitor volt at Rs DAC 4095
  double rsSwitchGain = 0;               // the range switch's factor
  std::array<double, 2> rsTau{};         // s, the fast and the slow lag
};

// One transient exponential as its DACs set it.
struct Ymp5TransientEmu {
  double amplitude = 0;
  double tau = 0;  // s; 0 none
};

struct Ymp5ProbeLiveEmu {
  double charged1 = 0;  // V, the command as each capacitor has followed it
  double charged2 = 0;
  double chargedSlow = 0;
  double command = 0;       // V, held since the last reading or the stimulus DAC's last move
  int64_t lastNs = -1;      // the last reading
  int64_t followedNs = -1;  // the capacitors followed up to here
  double charge = 0;        // C, moved since the last reading
  double lastVolts = 0;
};

// The board's probe near its nominal values, from its own seed.
void SeedCurrents_Ymp5ModelEmu(Ymp5CurrentsTruthEmu& truth, uint64_t& state);
// The transient circuits' constants, from a stream of their own.
void SeedTransients_Ymp5ModelEmu(Ymp5CurrentsTruthEmu& truth, uint64_t& state);

// The fast (slow FALSE) or slow transient the registers m set.
Ymp5TransientEmu Transient_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& truth, const std::array<uint16_t, 48>& m,
                                        bool slow);
// The command's share of the current monitor the Rs compensation adds as
// the registers m set it, 0 while it is off.
double RsFraction_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& truth, const std::array<uint16_t, 48>& m);
// Turns the current monitor's path into the command's through the Rs
// compensation: FALSE, and the path as it was, while it is off.
bool RsCompPath_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& truth, const std::array<uint16_t, 48>& m,
                             Ymp5PathEmu& monitor);
// The current monitor's sections for the transients the registers set, a
// lead-lag each.
void TransientSections_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& truth, const std::array<uint16_t, 48>& m,
                                    std::vector<Ymp5SectionEmu>& sections);

// The C-fast capacitances (F) and time constant (s) the registers m set.
double CFastAmp1Farads_Ymp5ModelEmu(const Ymp5CFastTruthEmu& truth, const std::array<uint16_t, 48>& m);
double CFastAmp2Farads_Ymp5ModelEmu(const Ymp5CFastTruthEmu& truth, const std::array<uint16_t, 48>& m);
double CFastTau_Ymp5ModelEmu(const Ymp5CFastTruthEmu& truth, const std::array<uint16_t, 48>& m);
// The output amplifier's factor its gain step sets (register 31 bits 0
// and 1, register 30 bit 2 the decade): 1, 2, 4, 10, 20 or 40.
double OutputAmpFactor_Ymp5ModelEmu(const std::array<uint16_t, 48>& m);
// Volts per ampere of the current monitor as the registers set it.
double MonitorGain_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& truth, const std::array<uint16_t, 48>& m);

// The monitor's volts from the stray capacitance and the C-fast injection
// at timeNs: the mean current since the previous reading, the command of
// this reading held since that reading or the stimulus DAC's last move,
// whichever came later; a reading at the same instant repeats the last
// answer.
double CapacitiveVolts_Ymp5ModelEmu(const Ymp5CFastTruthEmu& cfast, const Ymp5CurrentsTruthEmu& probe,
                                    const std::array<uint16_t, 48>& m, double stimulusVolts, int64_t timeNs,
                                    bool deadLag, Ymp5ProbeLiveEmu& live);
// The stimulus DAC moves at timeNs: the capacitors follow the command held
// until then and take the new one from there, so that a reading long after
// meets them charged, as the probe's input has them; a reading then brings
// the command its frame gives, as it does through a sweep.
void CommandMoves_Ymp5ModelEmu(const Ymp5CFastTruthEmu& cfast, const Ymp5CurrentsTruthEmu& probe,
                               const std::array<uint16_t, 48>& m, double stimulusVolts, int64_t timeNs, bool deadLag,
                               Ymp5ProbeLiveEmu& live);
// The leak compensation's conductance (S) as the registers set it, and
// the monitor's volts of its current for the stimulus input's volts.
double GLeak_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& truth, const std::array<uint16_t, 48>& m);
double LeakVolts_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& truth, const std::array<uint16_t, 48>& m,
                              double stimulusVolts);
// The monitor's volts of one draw of the probe's current noise, its
// bandwidth that of filter 1 (corner in hertz).
double ProbeNoiseVolts_Ymp5ModelEmu(const Ymp5CurrentsTruthEmu& probe, const std::array<uint16_t, 48>& m,
                                    double filter1Corner, double normal);
