// The capacitance compensations of an emulated YMP5/YMP16 board as the
// multiplexer sees them: the stimulus injected through the C-fast and C-slow
// circuits into the board's test capacitors.
// - channel 4 (the 10 pF test capacitor): C-fast amplitude 1 (DAC register
//   9 over 255 times its full scale, switches register 43 bits 0..2) and
//   amplitude 2 (DAC register 8, switches register 37 bits 0..3) each add
//   their own step, and the C-slow injection capacitors 1, 2 and 4 (register
//   42 bits 0..1, register 43 bit 3) theirs; the response lags by the C-fast
//   time constant, which the tau-2 switches (register 36) lengthen while an
//   amplitude-2 switch is on;
// - channel 2 (the 100 pF test capacitor): the C-fast steps while the
//   extended range (register 29 bit 2) is on, and the injection capacitors'
//   steps of their own;
// - channel 3 (the C-slow output, inverted): the C-slow DAC (register 20 over 4095) and
//   the C-slow switches 1..16 (register 34 bits 0..3, register 35 bit 0),
//   lagging by the series conductance's time constant: its range (register
//   35 bits 1..3) times 410 over its DAC (register 21), or with the C-slow
//   fraction DAC (register 7) above 0 the Rs factor's time constant, 85 over
//   that DAC;
// - channel 0: the stimulus itself.
// Each channel leaks a little of the stimulus, and the stimulus filter
// (register 33 bit 2) lies in front of them all.
#pragma once

#include <array>
#include <cstdint>

struct Ymp5PathEmu;

struct Ymp5CFastTruthEmu {
  double amp1Dac = 0;                   // channel-4 gain at amplitude-1 DAC 255
  std::array<double, 3> amp1Switch{};   // switches 1, 2, 4
  double amp2Dac = 0;
  std::array<double, 4> amp2Switch{};   // switches 1, 2, 4, 8
  double highRange = 0;                 // channel 2 over channel 4 for the C-fast steps
  double tau = 0;                       // s, the C-fast lag
  std::array<double, 4> tau2Switch{};   // s added by tau-2 switches 1, 2, 4, 8
  std::array<double, 3> inj1pF{};       // injection capacitors 1, 2, 4 into channel 4
  std::array<double, 3> inj10pF{};      // and into channel 2
  double cslowDac = 0;                  // channel-3 gain at C-slow DAC 4095
  std::array<double, 5> cslowSwitch{};  // switches 1, 2, 4, 8, 16
  std::array<double, 4> gSeriesTau{};   // s at DAC 410: ranges of switches 0, 4, 1, 2
  double rsFactorTau = 0;               // s at fraction DAC 85
  double leak = 0;
  double stimFilterCorner = 0;          // Hz
};

// The board's compensations near their nominal values, from its own seed.
void SeedCFast_Ymp5ModelEmu(Ymp5CFastTruthEmu& truth, uint64_t& state);

// The C-slow output's lag through the series conductance as the registers
// m set its range switches and DAC (the Rs fraction off).
double GSeriesTau_Ymp5ModelEmu(const Ymp5CFastTruthEmu& truth, const std::array<uint16_t, 48>& m);

// Adds to path the stimulus's way to multiplexer channel 0, 2, 3 or 4 as
// the registers m set it; FALSE for any other channel. deadAmp2Switch8
// leaves amplitude 2's largest switch open.
bool CFastPath_Ymp5ModelEmu(const Ymp5CFastTruthEmu& truth, const std::array<uint16_t, 48>& m, int32_t channel,
                            bool deadAmp2Switch8, Ymp5PathEmu& path);
