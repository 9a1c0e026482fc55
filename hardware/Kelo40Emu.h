// An emulated Kelo40 two-electrode voltage-clamp amplifier: the receiving
// end of its 48 register addresses, the status bits it reports, the select
// line of its serial EEPROM and the analogue circuit behind its monitor
// outputs, with a hidden truth (seeded) of the parts a calibration or a
// measurement finds out.
//
// Registers (where nothing else is known, the plain physical behaviour):
// - Command words (14 bits: address in bits 8 to 13, data in bits 0 to 7)
//   write an 8-bit DAC, a 4-bit latch pair (the even address gets the low
//   nibble, the address above it the high one) or, through the even address
//   of a dual 12-bit DAC, one nibble of channel A (data 0x, 1x, 2x) or B
//   (4x, 5x, 6x); 30 or 70 hex loads the channel.
// - Status word: bit 10 while the standby latch bit (address 6, bit 2) or
//   the front panel's standby switch is set, bit 9 while high voltage is
//   injected or the current electrode's output stands beyond the 12 V rail.
// - The EEPROM is connected while address 6 bit 3 is clear.
//
// The analogue circuit, advanced at every frame of the interface by Step
// (exact exponentials of the elapsed time, so any frame rate gives the same
// settled values):
// - Two inputs from the interface: the command DAC (the stimulus, a tenth
//   of it through the stimulus filter: tau = factor / DAC units, or
//   bypassed) and the test DAC (the test stimulus, while routed internally
//   and not grounded).
// - The current electrode's headstage: its output Vo drives the shunt
//   resistor Rsh into a node loaded by the input resistance Rin, the
//   electrode (to the bath, the cell or nothing) and an injection of
//   (Vsh + Vo / K) / Rsh that cancels Rin. The controller (P or PI, on its
//   command or the test stimulus, its actual input the shunt voltage in
//   current clamp or the potential electrode in voltage clamp, or grounded)
//   sets Vo; P gain = constant / (units - offset) of the gain DAC, the PI
//   loop settling with the time constant DAC's tau over that gain. The
//   compensation electrode is its twin (Rsh 10 kOhm, K 15, Rin 150 kOhm) on
//   the test stimulus while its input test switch is on. A controller runs
//   while the amplifier is active; its output reaches the headstage only
//   while its command switch is on.
// - The potential electrode: the R-pel test current (the test capacitance
//   times the test stimulus' slope) through R-pel, on top of the electrode's
//   far end; its monitor reads the electrode times the V-pel gain.
// - The cell-current path: the shunt voltage (or the test stimulus on a
//   section's test input) through two second-order filter sections (natural
//   frequency = (units - the few units that set none) / (factor x C), C by
//   the frequency range; quality = 80 / quality DAC units), solved exactly
//   for inputs held over a frame, with a pass-band gain and output offset of
//   their own, and the gain stage ((1 or 10) x 255 / units). The test stimulus routed into
//   the filter (address 36, bit 3) adds to the current at its input (the
//   leak output of hardware leak compensation); the multiplexer's I-cel
//   channel reads the current before it.
// - The model cell (Rm 100 kOhm, Cm 100 nF) behind a switch: the electrodes
//   in the bath (grounded), in the cell, or open (out of the bath). Open,
//   the potential electrode's input bias current drives it to the rail, and
//   a controller driving the current electrode to its 12 V rail runs on to
//   the high-voltage stage's 45 V (the open input the driver detects; V-cel
//   divided by 15 while there).
// - Each offset DAC puts u / 4000 - 0.512 volts through its true gain and
//   offset on its path, where it cancels the path's own offset: a monitor
//   reads the path's offset less the DAC's volts.
// - The circuit's noise (near-Gaussian, 0.2 mV rms, from a generator seeded
//   with the truth) where it arises: on the V-pel and V-cel monitors, the
//   cell current ahead of its filter and the controllers' error channels.
//   As on a real amplifier, an average of many readings then resolves less
//   than the converter's step.
// - Four monitor outputs, cabled to the unit's analog inputs 4 to 7: V-pel
//   (multiplexer channel 1 through an output stage's gain and offset), I-cel
//   (after filter and gain stage, as multiplexer channel 9, plus an output
//   offset), V-cel (V-comp while the voltage-clamp source bit, address 6
//   bit 0, is set; divided by 15 while V-cel is disabled) and the
//   multiplexer (16 internal signals, channel in address 34, through its
//   output stage's gain and offset; 0 V while its output is switched
//   external).
//
// Not thread-safe: one emulator per test, main thread only.
#pragma once

#include <array>
#include <cstdint>

// The model cell's switches: both electrodes in the bath (grounded), in the
// cell, open; the current electrode alone switched off (the potential one in
// the bath); in the cell with its capacitance switched off (Rm alone).
enum class Kelo40EmuCellSwitch : uint8_t { Bath = 0, Cell = 1, Open = 2, CelOff = 3, CellWithoutCm = 4 };

struct Kelo40EmuTruth {
  double offsetDacGain[5] = {};    // V-cel, V-pel, I-cel, V-comp, I-comp
  double offsetDacOffset[5] = {};  // volts at the DAC's zero
  double pathOffset[5] = {};       // the path's own offset the DAC cancels
  // Electrode resistances, ohm; the current electrode's is the model cell's
  // 680 kOhm resistor (to 0.1 %), which the current probe's calibration
  // counts on.
  double rpel = 0, rcel = 0, rcomp = 0;
  double rm = 100e3, cm = 100e-9;        // the model cell
  double testGain = 1, testOffset = 0;   // test DAC to test stimulus
  double stimGain = 0.1;                 // command DAC to command
  double stimTauFactor = 0.0124;         // stimulus filter tau x units, s
  double rpelTestCapacitance = 1.2e-11;  // F
  double vpelGain = 100;
  double icelHeadstageGain = 1;
  // Headstages: shunt, input resistance, injection factor K.
  double celShunt = 51000, celInput = 1339313, celK = 26.275;
  double compShunt = 10000, compInput = 150000, compK = 15;
  // P gain = constant / (units - offset); index 0 clamp, 1 compensation.
  double gainConstant[2] = {255, 255};
  double gainOffset[2] = {0, 0};
  double pOffset[2] = {};               // input offset of the P controllers, V
  double tauOffsetSlope[2] = {1, 1};    // PI input offset per second of time constant, V/s
  double tauOffsetIntercept[2] = {};   // and at a time constant of 0, V
  double icelFilterFactor = 16084954.38637974;  // 2 pi x 2.56e6
  double icelFilterUnitsOffset = 0;  // frequency DAC units that set no frequency
  double icelGainFactor = 1;
  // The multiplexer's output stage, the stimulus filter's output offset.
  double muxGain = 1, muxOffset = 0;
  double stimOffset = 0;
  // The cell-current filter's pass-band gain and output offset, the I-cel
  // monitor's output offset, the V-pel monitor's output stage.
  double icelFilterGain = 1, icelFilterOffset = 0;
  double icelOutputOffset = 0;
  double vpelOutputGain = 1, vpelOutputOffset = 0;
};

struct Kelo40EmuFaults {
  bool highVoltage = false;
  bool standbySwitch = false;   // the front panel's standby switch is on
  bool stuckOffsetDac[5] = {};  // the DAC's output stays at its highest code
  // The cell-current filter's low frequency range passes nothing.
  bool deadIcelLowRange = false;
  // The stimulus filter's capacitor is open: the command passes unfiltered
  // whatever its time constant DAC says.
  bool stimFilterOpen = false;
  // Units added to the offset of the clamp controller's P gain DAC.
  double clampGainOffsetError = 0;
};

// The circuit's dynamic state and the signals of the last step.
struct Kelo40EmuAnalog {
  int64_t timeNs = -1;  // -1: nothing stepped yet
  double stimFiltered = 0;
  double testStim = 0;
  double rpelCurrent = 0;
  double celCtrl = 0, compCtrl = 0;  // controller outputs
  double celOut = 0, compOut = 0;    // headstage outputs: the controllers' while their command is on
  double celShunt = 0, compShunt = 0;
  double vm = 0;                   // the model cell's membrane
  // The cell-current filter sections' outputs and their rates over their
  // natural frequencies.
  double section1 = 0, section1Rate = 0, section2 = 0, section2Rate = 0;
  double mux[16] = {};
  double outputs[4] = {};
};

struct Kelo40Emu {
  std::array<uint16_t, 48> registers{};
  // The three nibbles of each 12-bit channel not yet loaded (index: even
  // address, channel B at +1).
  std::array<uint16_t, 48> pending{};
  Kelo40EmuTruth truth;
  Kelo40EmuFaults faults;
  Kelo40EmuCellSwitch cellSwitch = Kelo40EmuCellSwitch::Bath;
  Kelo40EmuAnalog analog;
  // The circuit's noise generator (seeded with the truth).
  uint64_t noiseState = 1;
};

// How far the parts a calibration finds lie from their nominal values:
// scattered as a unit leaves assembly, each off by at least some per cent
// or millivolts (an uncalibrated record misses every one), or trimmed
// within a few tenths of that of the values an uncalibrated record holds,
// the output stages exact (for tests of what the driver does with that
// record).
enum class Kelo40EmuParts : uint8_t { Scattered = 0, Trimmed = 1 };

// Registers cleared, circuit at rest, the truth drawn from `seed` (the same
// seed gives the same amplifier).
void Reset_Kelo40Emu(Kelo40Emu& amp, uint32_t seed, Kelo40EmuParts parts = Kelo40EmuParts::Scattered);
void Command_Kelo40Emu(Kelo40Emu& amp, uint16_t command);
uint16_t StatusWord_Kelo40Emu(const Kelo40Emu& amp);
bool EepromSelected_Kelo40Emu(const Kelo40Emu& amp);
bool Standby_Kelo40Emu(const Kelo40Emu& amp);
// The volts an offset DAC (0 V-cel, 1 V-pel, 2 I-cel, 3 V-comp, 4 I-comp)
// puts on its path.
double OffsetDacVolts_Kelo40Emu(const Kelo40Emu& amp, int32_t which);

// The interface's DACs the amplifier's command and test inputs are cabled
// to, and the first of its analog inputs the monitor outputs drive.
inline constexpr int32_t kStimDac_Kelo40Emu = 3;
inline constexpr int32_t kTestDac_Kelo40Emu = 4;
inline constexpr int32_t kFirstInput_Kelo40Emu = 4;

// Advances the circuit to `nowNs` with the two DAC inputs (volts) held since
// the last step, then computes every signal.
void Step_Kelo40Emu(Kelo40Emu& amp, double stimVolts, double testVolts, int64_t nowNs);

// The cell-current filter's DAC values: the sections' frequencies and
// qualities.
struct Kelo40EmuFilterDacs {
  int32_t section1 = 0, section2 = 0;
  int32_t quality1 = 0, quality2 = 0;
};
// The -3 dB frequency (Hz) of the continuous filter at those values in the
// low or high frequency range: the hidden truth of its calibration.
double IcelFilterMinus3dB_Kelo40Emu(const Kelo40EmuTruth& truth, const Kelo40EmuFilterDacs& dacs, bool highRange);

enum class Kelo40EmuOutput : uint8_t { Vpel = 0, Icel = 1, Vcel = 2, Mux = 3 };
// A monitor output as of the last step.
double OutputVolts_Kelo40Emu(const Kelo40Emu& amp, Kelo40EmuOutput output);
