// The analogue side of an emulated YMP5/YMP16 board, driven by its register
// mirror (Ymp5BoardEmu). Each board has hidden true constants, seeded, that
// its signal paths follow; the driver's beliefs play no part, so a test or a
// calibration against this model finds the board, not what the driver thinks
// of it. Tests read the truth to judge what was found.
//
// A path is gain x low-pass sections + delay + offset + noise. The registers
// choose it:
// - register 41: the monitor multiplexer's channel; 5 ground, 10 the
//   voltage monitor as the stimulus path shows it and 11 the stimulus
//   input's buffer (Ymp5ModelEmuStim.h),
//   13 the test DAC (whether or not it drives the probe's test input), 7
//   the current monitor behind filter 1 through an inverting buffer (its
//   offset as it is), 14 the current monitor behind filter 1 (the test
//   integrator's current through the HF compensation, Ymp5ModelEmuHF.h),
//   15 the voltage monitor (in voltage clamp with the test DAC on the probe
//   output that node, with the HF switches' networks, Ymp5ModelEmuHF.h), 6
//   the probe output (Ymp5ModelEmuProbe.h), 0 the
//   command (the stimulus times the board's stimulus gain), 2, 3 and 4 the
//   stimulus through the capacitance compensations (Ymp5ModelEmuCFast.h),
//   every other channel
//   ground through its own gain and offset;
// - register 39 bit 1: the multiplexer's x64 gain;
// - register 45 bit 2 clear: the quick multiplexer path (without the slow
//   output section); bit 0 set: the test DAC drives the test input;
// - register 28 (one-hot, bits 0..3): filter 1's setting;
// - the test-DAC path into the probe: 4 through the output amplifier's shunt
//   (30 bit 3), else 3 to the output amplifier (27 bit 3), else 2 to the
//   probe output (26 bit 1), whether or not the test DAC drives the test
//   input; else 1 the test input alone (45 bit 0), else 0 off.
// Each board's V-monitor output is a path of its own (Ymp5ModelEmuVmon.h);
// the offset DACs, the stimulus scaling and the test integrator's
// capacitors change the paths as Ymp5ModelEmuCal.h says.
// The model circuit on one board's probe (open, 10 MOhm, 0.5 GOhm) sets the
// gain from that board's stimulus input to its current monitor, when it is
// cabled.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5ModelEmuCC.h"
#include "hardware/Ymp5ModelEmuCFast.h"
#include "hardware/Ymp5ModelEmuCal.h"
#include "hardware/Ymp5ModelEmuCellPath.h"
#include "hardware/Ymp5ModelEmuFilter2.h"
#include "hardware/Ymp5ModelEmuHF.h"
#include "hardware/Ymp5ModelEmuHeld.h"
#include "hardware/Ymp5ModelEmuCurrents.h"
#include "hardware/Ymp5ModelEmuExternal.h"
#include "hardware/Ymp5ModelEmuVmon.h"
#include "hardware/Ymp5ModelEmuStim.h"
#include "hardware/Ymp5ModelEmuProbe.h"

// A section: second order when q > 0, first order when q is 0. Its
// numerator mixes the low-pass, band-pass and high-pass responses of the same
// poles, (lowPass + bandPass s/(w q) + highPass (s/w)^2) over the
// denominator, s/w alone in the first order (bandPass unused): a plain
// low-pass by default, a lead-lag or a band-pass where a circuit has one.
struct Ymp5SectionEmu {
  double corner = 0;  // Hz
  double q = 0;
  double lowPass = 1;
  double bandPass = 0;
  double highPass = 0;
};

struct Ymp5PathEmu {
  double gain = 0;
  std::vector<Ymp5SectionEmu> sections;
  double delay = 0;   // s
  double offset = 0;      // V
  double noise = 0;       // V rms
  double inputNoise = 0;  // V rms ahead of the sections
};

// RedInput: the red probe input, which only the reference-gain trim lets
// through to the current monitor.
enum class Ymp5SourceEmu : uint8_t { Ground = 0, Stimulus = 1, TestDac = 2, RedInput = 3 };

struct Ymp5TruthEmu {
  std::array<double, 16> muxGain{};
  std::array<double, 16> muxOffset{};
  double x64Gain = 64;
  double muxOutputCorner = 0;  // the slow output section the quick path bypasses
  // Filter 1's settings: Bessel sections of 100, 30 and 10 kHz at -3 dB,
  // and a high-Q one of 30 kHz; each one second-order section of a natural
  // corner and a quality. The bandwidth limits the probe's noise.
  std::array<double, 4> filter1Corner{};
  std::array<double, 4> filter1Q{};
  std::array<double, 4> filter1Bandwidth{};
  std::array<double, 5> testDacGain{};  // test-DAC paths 0..4
  double imonGain = 0;                  // the current monitor per volt at its input
  double vmonGain = 0;
  double imonOffset = 0;
  double delay = 0;
  double noise = 0;
  Ymp5Filter2TruthEmu filter2;
  Ymp5VmonTruthEmu vmon;
  Ymp5CFastTruthEmu cfast;
  Ymp5CurrentsTruthEmu currents;
  Ymp5ProbeTruthEmu probe;
  Ymp5CCTruthEmu cc;
  Ymp5CalTruthEmu cal;  // the circuits only the calibration looks at
  Ymp5CellPathTruthEmu cellPath;  // a cell's current to the converter (Ymp5ModelEmuCellPath.h)
  Ymp5ExternalTruthEmu external;  // the front inputs' circuits (Ymp5ModelEmuExternal.h)
  Ymp5HFTruthEmu hf;  // the HF compensation's probe and planted pair (Ymp5ModelEmuHF.h)
  Ymp5StimTruthEmu stim;  // the stimulus filter (Ymp5ModelEmuStim.h)
  // The reference-gain trim of 'Y' boards (register 23 while register 38
  // bit 1 is on, with bath sense on): a voltage on the red probe input
  // reaches the current monitor as slope x (null - DAC) / 4095 per volt (a
  // step rises below the null, on the current monitor and behind filter 2
  // alike); the extended stimulus range (register 29 bit 3) has a null of
  // its own.
  double refTrimNull = 0;
  double refTrimNullX2 = 0;
  double refTrimSlope = 0;
};

// Faults for the test that is to find them; a board may have several.
// DeadFilter2Section: filter 2's second section passes its input unfiltered.
// DeadCFastAmp2Switch: C-fast amplitude 2's switch 8 stays open.
// ExcessCurrentNoise: the probe's current noise ten times its size.
// DeadCCTracking: the CC tracking integrator never moves.
// ClippedProbe: the probe's output sits at its limit, its clip detector on
// whatever the monitor carries.
// StimulusDeadBand: the stimulus reaches the multiplexer only where its
// share there would pass kStimulusDeadBand_Ymp5ModelEmu volts either way,
// so no amplitude gives an output between 3 and 7 V on any of its paths.
enum class Ymp5FaultEmu : uint8_t {
  None = 0,
  MuxGain069 = 1,
  DeadFilter2Section = 2,
  DeadCFastAmp2Switch = 3,
  ExcessCurrentNoise = 4,
  DeadCCTracking = 5,
  ClippedProbe = 6,
  StimulusDeadBand = 7
};
inline constexpr double kStimulusDeadBand_Ymp5ModelEmu = 7.0;

enum class ModelCircuitEmu : uint8_t { Open = 0, R10M = 1, R500M = 2 };

struct Ymp5ModelEmu {
  std::array<Ymp5TruthEmu, kMaxBoards_Ymp5BoardEmu> truth{};
  uint16_t faults = 0;  // a bit each, 1 << Ymp5FaultEmu
  ModelCircuitEmu circuit = ModelCircuitEmu::Open;
  bool cabled = false;  // the model circuit is plugged onto a probe
  int32_t circuitBoard = 0;  // the board whose probe carries it
  uint64_t noiseState = 1;
  // The free probe's capacitive currents and current noise on the current
  // monitor (Ymp5ModelEmuCurrents.h), for the selected board; each board's
  // probe holds its own charge.
  Ymp5ProbeCurrentsEmu probeCurrents = Ymp5ProbeCurrentsEmu::Off;
  std::array<Ymp5ProbeLiveEmu, kMaxBoards_Ymp5BoardEmu> probeLive{};
  Ymp5CCLiveEmu ccLive;  // the CC tracking integrators (Ymp5ModelEmuCC.h)
  Ymp5ExternalLiveEmu external;  // the front inputs and test integrators (Ymp5ModelEmuExternal.h)
  uint64_t seeds = 0;  // seedings so far: a path kept from before a seeding is stale
};

// A fault's bit in `faults`; None has none.
inline uint16_t FaultBit_Ymp5ModelEmu(Ymp5FaultEmu fault) {
  return fault == Ymp5FaultEmu::None ? uint16_t{0} : static_cast<uint16_t>(1u << static_cast<uint32_t>(fault));
}
inline bool HasFault_Ymp5ModelEmu(const Ymp5ModelEmu& model, Ymp5FaultEmu fault) {
  return (model.faults & FaultBit_Ymp5ModelEmu(fault)) != 0;
}

// Every board's constants near their nominal values, the same for one seed.
void Seed_Ymp5ModelEmu(Ymp5ModelEmu& model, uint64_t seed);

// The hidden truth, for tests.
const Ymp5TruthEmu& Truth_Ymp5ModelEmu(const Ymp5ModelEmu& model, int32_t board);
// The multiplexer gain a board really has on a channel, faults included.
double MuxGain_Ymp5ModelEmu(const Ymp5ModelEmu& model, int32_t board, int32_t channel);
// The gain from a board's stimulus input to its current monitor that the
// model circuit gives (0 when it is not cabled onto that board's probe).
double ModelCircuitGain_Ymp5ModelEmu(const Ymp5ModelEmu& model, int32_t board);

// The voltage monitor per stimulus-input volt as the registers set it: ten
// times the pipette's potential, which follows the command (the stimulus
// times the board's stimulus gain, five times that in the extended stimulus
// range), wherever inside the board it is taken.
double VmonPerStimulus_Ymp5ModelEmu(const Ymp5TruthEmu& truth, const std::array<uint16_t, 48>& mirror);

// Whether a board's clip detector is on for its stimulus and test DAC's
// volts: its current monitor ahead of the output amplifier's gain steps
// beyond the board's clipping level either way (Ymp5ModelEmuProbe.h).
bool MonitorClips_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                               double stimulusVolts, double testDacVolts);

// The path from a source to the selected board's multiplexer output as its
// registers set it; a path of gain 0 when no single present board is selected.
Ymp5PathEmu MuxPath_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, Ymp5SourceEmu source);
// The current-monitor output (filter 1, without the multiplexer) of the
// selected board.
Ymp5PathEmu ImonPath_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, Ymp5SourceEmu source);
// A board's own current-monitor output, whichever board the latch selects:
// each board drives its monitor output all the time.
Ymp5PathEmu BoardImonPath_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                       Ymp5SourceEmu source);
// A board's own V-monitor output (Ymp5ModelEmuVmon.h), whichever board the
// latch selects.
Ymp5PathEmu BoardVmonPath_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                       Ymp5SourceEmu source);
// The I-monitor output behind filter 2 (Ymp5ModelEmuFilter2.h).
Ymp5PathEmu Filter2Path_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, Ymp5SourceEmu source);
// A board's own I-monitor output behind filter 2, whichever board the latch
// selects.
Ymp5PathEmu BoardFilter2Path_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                          Ymp5SourceEmu source);

// The path's response to input samples taken every dt seconds; out has the
// input's length and is another array. The sections start at rest; the noise
// is drawn from the model's seeded state.
void Run_Ymp5PathEmu(const Ymp5PathEmu& path, const double* in, int32_t count, double dt, uint64_t& noiseState,
                     double* out);

// One section as a biquad by the bilinear transform, its corner prewarped.
struct Ymp5BiquadEmu {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// A board's outputs a path is kept for: the current monitor behind filter 1,
// the V-monitor, the I-monitor behind filter 2.
enum class Ymp5OutputEmu : uint8_t { Imon = 0, Vmon = 1, Filter2 = 2 };

// A board's paths as its registers and the model's switches last set them,
// kept for as long as neither changes, so a sweep sampled one reading at a
// time builds them once rather than at every sample.
struct Ymp5PathCacheEmu {
  bool valid = false;
  uint64_t seeds = 0;
  int32_t board = -1;
  uint16_t faults = 0;
  ModelCircuitEmu circuit = ModelCircuitEmu::Open;
  bool cabled = false;
  int32_t circuitBoard = 0;
  Ymp5ProbeCurrentsEmu probeCurrents = Ymp5ProbeCurrentsEmu::Off;
  Ymp5OutputEmu output = Ymp5OutputEmu::Imon;
  alignas(16) std::array<uint16_t, 48> mirror{};  // aligned for the check of every sample
  Ymp5PathEmu path;              // its gain 1: the sources' gains below
  std::array<double, 3> gains{};  // test DAC, stimulus, red probe input
};

// How a reading meets the path's delay and sections. On a sample clock the
// delay shifts the input by part of a sampling step. A single reading comes
// at least a link's round trip after the call before it, which set its DAC or
// switch, however close the emulated calls follow each other: the delay of a
// few microseconds has passed, and the sections have had that long. A
// running KYV3200 frame's conversion (Framed) reads the outputs its frame
// found, as a sampled reading does, but it comes the interface's conversion
// time after the frame's outputs, and the interface's output and input
// filters lag the board's answer on the way: the board's own delay less
// that lead (Ymp5InterfaceTimingEmu), which at the frequencies a board's
// tests sample lags the phase as the filters do.
// A JVT21's or JVT23's conversion comes before its frame's outputs
// (FramedJvt21, FramedJvt23): their lead is negative, the reading lags.
enum class Ymp5ReadingEmu : uint8_t { Sampled = 0, Single = 1, Framed = 2, FramedJvt21 = 3, FramedJvt23 = 4 };
inline constexpr int64_t kLinkRoundTripNs_Ymp5ModelEmu = 20'000;

// The interface's conversion after its frame's outputs less the lag of its
// filters, in s: how much of the board's delay a framed reading has already
// waited out (0 for a reading that is not framed).
double ReadingLead_Ymp5ModelEmu(Ymp5ReadingEmu reading);

// One section of a path followed one sample at a time: its state, kept
// across samples and across register switches as the board's analogue parts
// keep theirs, and its biquad with the section and step it was designed for.
struct Ymp5SectionLiveEmu {
  // The two states apart, so that a sample stores each on its own and the
  // next reads it back straight from that store.
  double z0 = 0;
  double held = 0;  // the section's last output
  double z1 = 0;
  bool settled = false;  // it followed its input while too fast to sample
  // Its circuit ran unseen until the multiplexer switched to it: the section
  // starts where its next input holds it.
  bool steady = false;
  Ymp5BiquadEmu biquad;
  Ymp5SectionEmu designed;
  int64_t designedStepNs = -1;
  double designedDelay = -1;  // s inside the held form; -1 the bilinear one
};

// What a kept path's next sample may take over from the last full step: a
// sweep on a steady sampling step, through a path that did not change and
// whose sections were all slow enough to sample, repeats the same step and
// so needs neither the delay's share worked out again nor its biquads checked.
// Only readings through the kept path take it; any other step drops it.
struct Ymp5StepPlanEmu {
  bool valid = false;
  int64_t elapsedNs = -1;  // since the reading before
  Ymp5ReadingEmu reading = Ymp5ReadingEmu::Sampled;
  double part = 0;  // the delay's share of the previous input
  int32_t sections = 0;
};

// A path followed one sample at a time, as a device samples it on its own
// clock.
struct Ymp5LiveEmu {
  std::array<Ymp5SectionLiveEmu, 6> sections{};
  double lastInput = 0;
  int64_t lastNs = -1;
  Ymp5StepPlanEmu plan;
  Ymp5PathCacheEmu paths;
  Ymp5HFLiveEmu hf;  // the HF-compensated answer of the multiplexer's readings
  Ymp5HFNetworksLiveEmu hfNetworks;  // the HF switches' networks on channel 15
  // The low-passes the staircase meets while one of them is too fast for
  // the sampling step (Ymp5ModelEmuHeld.h); otherwise the first section
  // alone takes the held form.
  Ymp5HeldBlockEmu held;
  int32_t shown = -1;  // board x 16 + channel the multiplexer's last reading showed; -1 none
};

// The path's output at timeNs for the input held since the previous sample.
double Step_Ymp5PathEmu(const Ymp5PathEmu& path, double input, int64_t timeNs, Ymp5ReadingEmu reading,
                        Ymp5LiveEmu& live, uint64_t& noiseState);

// A board's current-monitor output at timeNs for its stimulus, the test
// DAC's and the red probe input's volts.
double ImonVolts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double stimulusVolts,
                              double testDacVolts, double redInputVolts, int64_t timeNs, Ymp5ReadingEmu reading,
                              Ymp5LiveEmu& live);

// count readings of a board's current monitor, one every stepNs from firstNs,
// each with its own sources' volts: the same samples, their noise drawn in
// the same order, as count calls of ImonVolts_Ymp5ModelEmu with nothing
// changed on the board between them. Where those calls would repeat one step
// (Ymp5StepPlanEmu), the sections' state stays in registers across the run.
// `output` Filter2: the same of the board's I-monitor output behind filter 2
// (BoardFilter2Volts_Ymp5ModelEmu).
void ImonBlock_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                            const double* stimulusVolts, const double* testDacVolts, const double* redInputVolts,
                            int32_t count, int64_t firstNs, int64_t stepNs, Ymp5ReadingEmu reading,
                            Ymp5LiveEmu& live, double* out, Ymp5OutputEmu output = Ymp5OutputEmu::Imon);

// A board's stimulus DAC moves to stimulusVolts at timeNs: its probe's
// capacitors take the new command from then on (Ymp5ModelEmuCurrents.h),
// while its currents are modelled.
void StimulusProbe_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double stimulusVolts,
                                int64_t timeNs);
// One draw of the selected board's probe noise on its current monitor, in
// volts (ten times with the excess-noise fault; 0 while the probe currents
// are off), as the gain trim scales it. A reading `interval` seconds after
// the one before (0 unknown) draws the density over the wider of filter 1's
// band and the readings' own, so that the path's filter 1 leaves the
// density flat below its corner however fast the readings come.
double ProbeNoise_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, double interval = 0);
// A board's V-monitor output at timeNs for its stimulus DAC's volts.
double VmonVolts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double stimulusVolts,
                              int64_t timeNs, Ymp5ReadingEmu reading, Ymp5LiveEmu& live);

// The selected board's multiplexer output at timeNs for the stimulus and
// test-DAC volts: both sources through the path the registers set.
double MuxVolts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, double stimulusVolts,
                             double testDacVolts, int64_t timeNs, Ymp5ReadingEmu reading, Ymp5LiveEmu& live);
// A board's own I-monitor output behind filter 2 at timeNs, as
// ImonVolts_Ymp5ModelEmu takes its sources.
double BoardFilter2Volts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                      double stimulusVolts, double testDacVolts, double redInputVolts, int64_t timeNs,
                                      Ymp5ReadingEmu reading, Ymp5LiveEmu& live);
// The selected board's I-monitor output behind filter 2, the same way, the
// red probe input's volts with them.
double Filter2Volts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, double stimulusVolts,
                                 double testDacVolts, double redInputVolts, int64_t timeNs, Ymp5ReadingEmu reading,
                                 Ymp5LiveEmu& live);
