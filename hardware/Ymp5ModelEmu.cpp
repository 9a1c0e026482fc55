#include "hardware/Ymp5ModelEmu.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <numbers>

#include "hardware/Ymp5ModelEmuDraw.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using ymp5emu::Bit;
using ymp5emu::Near;
using ymp5emu::Uniform;

double BoxMuller(uint64_t& state) {
  const double u1 = Uniform(state) + 1e-300;
  const double u2 = Uniform(state);
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

// Normal numbers drawn once, at the first draw; a sweep then costs a table
// look-up a sample, not a logarithm and a cosine.
constexpr int32_t kNormals = 4096;
std::array<double, kNormals> normalTable{};

const std::array<double, kNormals>& Normals() {
  [[maybe_unused]] static const bool drawn = [] {
    uint64_t state = 0x853C49E6748FEA9BULL;
    for (double& x : normalTable) x = BoxMuller(state);
    return true;
  }();
  return normalTable;
}

double Normal(uint64_t& state, const std::array<double, kNormals>& normals) {
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  return normals[static_cast<size_t>((state * 0x2545F4914F6CDD1DULL) >> 52)];
}

double Normal(uint64_t& state) { return Normal(state, Normals()); }


// Filter 1's Bessel settings by their -3 dB bandwidth; the high-Q setting
// (3) by its natural corner.
constexpr double kFilter1Nominal[4] = {100e3, 30e3, 10e3, 30e3};
constexpr double kFilter1QNominal[4] = {0.577, 0.577, 0.577, 1.2};


// The switches into the probe output, the output amplifier and its shunt
// take the test DAC whether or not it also drives the test input (the quick
// test-DAC path leaves that off).
int32_t TestDacPath(const std::array<uint16_t, 48>& m) {
  if (Bit(m, 30, 3)) return 4;
  if (Bit(m, 27, 3)) return 3;
  if (Bit(m, 26, 1)) return 2;
  return Bit(m, 45, 0) ? 1 : 0;
}

// The test DAC into the test range through the 10 pF capacitor.
bool TestRangeBy10pF(const std::array<uint16_t, 48>& m) { return Bit(m, 39, 2) && Bit(m, 42, 3); }

// Channel 15 in voltage clamp with the test DAC on the probe output (and
// not into the test range): the probe output's node, driven by the test DAC.
bool ProbeOutNodeOnMux(const std::array<uint16_t, 48>& m) {
  return (m[41] & 15) == 15 && TestDacPath(m) == 2 && !CurrentClamp_Ymp5ModelEmu(m) && !TestRangeBy10pF(m);
}

// An HF switch's network on that node (register 27 bits 0 and 1).
bool NetworksOnNode(const std::array<uint16_t, 48>& m) { return ProbeOutNodeOnMux(m) && (m[27] & 3) != 0; }

// The current monitor's transient circuits shape the probe output's node in
// voltage clamp against the probe's own exponentials, which arise ahead of
// that node in the range's feedback network. A current through the probe
// input meets both: the model takes it as the board's compensation leaves
// it, flat, as it takes the main component and the gain trim, and only the
// HF answer (Ymp5ModelEmuHF.h) holds the pair. The test DAC on the node
// meets the circuits alone. The output amplifier's paths enter behind the
// node, and the current-clamp monitor shows the CC circuit's current, not
// the converter's: neither meets them.
bool TransientCircuitsAlone(const std::array<uint16_t, 48>& m, Ymp5SourceEmu source) {
  return source == Ymp5SourceEmu::TestDac && TestDacPath(m) == 2 && !CurrentClamp_Ymp5ModelEmu(m);
}

int32_t Filter1Setting(const std::array<uint16_t, 48>& m) {
  for (int32_t s = 0; s < 4; ++s) {
    if (Bit(m, 28, s)) return s;
  }
  return 0;
}

// The red probe input passes only through the reference-gain trim, with
// bath sense on.
double RefTrimGain(const Ymp5TruthEmu& t, const std::array<uint16_t, 48>& m) {
  if (!Bit(m, 38, 1) || Bit(m, 29, 0)) return 0;
  const double null = Bit(m, 29, 3) ? t.refTrimNullX2 : t.refTrimNull;
  return t.refTrimSlope * (null - m[23]) / 4095;
}

// The probe's current noise, ten times its size with the fault.
double ExcessNoise(const Ymp5ModelEmu& model) {
  return HasFault_Ymp5ModelEmu(model, Ymp5FaultEmu::ExcessCurrentNoise) ? 10 : 1;
}

// The current monitor's input for a source: the test DAC through its path,
// or the stimulus through the model circuit.
double MonitorInputGain(const Ymp5ModelEmu& model, const Ymp5TruthEmu& t, const std::array<uint16_t, 48>& m,
                        int32_t board, Ymp5SourceEmu source) {
  switch (source) {
    // The test integrator injects its current into the probe input too. The
    // test input alone feeds the external CC stimulus while that is on
    // (Ymp5ModelEmuExternal.h), not the probe.
    case Ymp5SourceEmu::TestDac: {
      const int32_t path = TestDacPath(m);
      const double input = path == 1 && CCExternalStimulus_Ymp5ModelEmu(m) ? 0.0 : t.testDacGain[path];
      return input + ProbeOutTestDacGain_Ymp5ModelEmu(t.probe, m);
    }
    case Ymp5SourceEmu::Stimulus:
      if (CurrentClamp_Ymp5ModelEmu(m))
        return CCExternalStimulus_Ymp5ModelEmu(m) ? 0.0 : CCStimulusGain_Ymp5ModelEmu(t.cc, m);
      // The leak compensation's current from the command; with the probe's
      // own currents on, their model carries it (Ymp5ModelEmuCurrents.h).
      return ModelCircuitGain_Ymp5ModelEmu(model, board) +
             (model.probeCurrents == Ymp5ProbeCurrentsEmu::Off ? LeakVolts_Ymp5ModelEmu(t.currents, m, 1.0) : 0.0);
    case Ymp5SourceEmu::RedInput: return RefTrimGain(t, m);
    case Ymp5SourceEmu::Ground: break;
  }
  return 0;
}

}  // namespace

void Seed_Ymp5ModelEmu(Ymp5ModelEmu& model, uint64_t seed) {
  uint64_t s = seed * 2654435761u + 0x9E3779B97F4A7C15ULL;
  for (Ymp5TruthEmu& t : model.truth) {
    for (int32_t c = 0; c < 16; ++c) {
      t.muxGain[c] = Near(s, 1.0, 0.02);
      t.muxOffset[c] = 0.002 * (2 * Uniform(s) - 1);
    }
    // One amplifier, within 1 %, behind precision taps within 0.2 %: the
    // calibration divides gains measured on one channel by gains measured on
    // another, which only a board whose taps agree lets come out right.
    const double amplifier = 1 + (t.muxGain[13] - 1) / 2;
    for (double& g : t.muxGain) g = amplifier * (1 + (g - 1) / 10);
    t.x64Gain = Near(s, 64, 0.01);
    t.muxOutputCorner = Near(s, 200e3, 0.05);
    for (int32_t f = 0; f < 4; ++f) {
      t.filter1Bandwidth[f] = Near(s, kFilter1Nominal[f], 0.08);
      t.filter1Q[f] = Near(s, kFilter1QNominal[f], 0.03);
      t.filter1Corner[f] =
          f == 3 ? t.filter1Bandwidth[f] : CornerOfBandwidth_Ymp5ModelEmu(t.filter1Bandwidth[f], t.filter1Q[f]);
    }
    // The output amplifier's path (3) inverts: behind it filter 2's input
    // (channel 8, itself inverted) follows the test DAC, and the I-monitor
    // opposes it.
    t.testDacGain = {0.0, Near(s, 1.0, 0.01), Near(s, 0.5, 0.02), -Near(s, 2.0, 0.02), Near(s, 0.1, 0.03)};
    t.imonGain = Near(s, 1.0, 0.02);
    t.vmonGain = Near(s, 10.0, 0.01);
    t.imonOffset = 0.001 * (2 * Uniform(s) - 1);
    t.delay = Near(s, 2e-6, 0.1);
    t.noise = Near(s, 50e-6, 0.2);
  }
  model.noiseState = s | 1;
  ++model.seeds;
  // Filter 2 from a stream of its own, so that the other constants stay
  // what they were for a seed.
  uint64_t f2 = seed * 0x9E3779B97F4A7C15ULL + 0xD1B54A32D192ED03ULL;
  for (size_t b = 0; b < model.truth.size(); ++b) {
    SeedFilter2_Ymp5ModelEmu(model.truth[b].filter2, f2, (seed + b) % 2 == 0);
  }
  uint64_t vmon = seed * 0xD6E8FEB86659FD93ULL + 0xA0761D6478BD642FULL;
  for (Ymp5TruthEmu& t : model.truth) SeedVmon_Ymp5ModelEmu(t.vmon, vmon);
  uint64_t cfast = seed * 0xBF58476D1CE4E5B9ULL + 0x94D049BB133111EBULL;
  for (Ymp5TruthEmu& t : model.truth) {
    SeedCFast_Ymp5ModelEmu(t.cfast, cfast);
    t.refTrimNull = Near(cfast, 2048, 0.3);
    t.refTrimNullX2 = Near(cfast, 2048, 0.3);
    t.refTrimSlope = Near(cfast, 2.0, 0.1);
  }
  uint64_t probe = seed * 0xD6E8FEB86659FD93ULL + 0xA0761D6478BD642FULL;
  for (Ymp5TruthEmu& t : model.truth) SeedCurrents_Ymp5ModelEmu(t.currents, probe);
  for (Ymp5TruthEmu& t : model.truth) SeedProbe_Ymp5ModelEmu(t.probe, probe);
  uint64_t cc = seed * 0x9FB21C651E98DF25ULL + 0xC2B2AE3D27D4EB4FULL;
  for (Ymp5TruthEmu& t : model.truth) SeedCC_Ymp5ModelEmu(t.cc, cc);
  uint64_t cal = seed * 0x94D049BB133111EBULL + 0x2545F4914F6CDD1DULL;
  for (Ymp5TruthEmu& t : model.truth) SeedCal_Ymp5ModelEmu(t.cal, cal);
  uint64_t cellPath = seed * 0xE7037ED1A0B428DBULL + 0x8EBC6AF09C88C6E3ULL;
  for (Ymp5TruthEmu& t : model.truth) SeedCellPath_Ymp5ModelEmu(t.cellPath, cellPath);
  uint64_t pipette = seed * 0xA0761D6478BD642FULL + 0xE7037ED1A0B428DBULL;
  for (Ymp5TruthEmu& t : model.truth) SeedPipetteOffsets_Ymp5ModelEmu(t.cal, pipette);
  uint64_t ccOffsets = seed * 0xC2B2AE3D27D4EB4FULL + 0x165667B19E3779F9ULL;
  for (Ymp5TruthEmu& t : model.truth) SeedCCOffsets_Ymp5ModelEmu(t.cc, ccOffsets);
  uint64_t oldCC = seed * 0x165667B19E3779F9ULL + 0x27D4EB2F165667C5ULL;
  for (Ymp5TruthEmu& t : model.truth) SeedOldCC_Ymp5ModelEmu(t.cc, oldCC);
  uint64_t external = seed * 0x27D4EB2F165667C5ULL + 0x9E3779B97F4A7C15ULL;
  for (Ymp5TruthEmu& t : model.truth) SeedExternal_Ymp5ModelEmu(t.external, external);
  uint64_t hf = seed * 0x165667B19E3779F9ULL + 0x27D4EB2F165667C5ULL;
  for (Ymp5TruthEmu& t : model.truth) SeedHF_Ymp5ModelEmu(t.hf, hf);
  uint64_t integrator = seed * 0xD6E8FEB86659FD93ULL + 0x9E3779B97F4A7C15ULL;
  for (Ymp5TruthEmu& t : model.truth) SeedProbeCircuits_Ymp5ModelEmu(t.probe, integrator);
  uint64_t transients = seed * 0x27D4EB2F165667C5ULL + 0x94D049BB133111EBULL;
  for (Ymp5TruthEmu& t : model.truth) SeedTransients_Ymp5ModelEmu(t.currents, transients);
  uint64_t stim = seed * 0x2545F4914F6CDD1DULL + 0xBF58476D1CE4E5B9ULL;
  for (Ymp5TruthEmu& t : model.truth) SeedStim_Ymp5ModelEmu(t.stim, stim);
  uint64_t networks = seed * 0x94D049BB133111EBULL + 0xD1B54A32D192ED03ULL;
  for (Ymp5TruthEmu& t : model.truth) SeedHFNetworks_Ymp5ModelEmu(t.hf, networks);
}

const Ymp5TruthEmu& Truth_Ymp5ModelEmu(const Ymp5ModelEmu& model, int32_t board) {
  return model.truth[static_cast<size_t>(board < 0 ? 0 : board % kMaxBoards_Ymp5BoardEmu)];
}

double MuxGain_Ymp5ModelEmu(const Ymp5ModelEmu& model, int32_t board, int32_t channel) {
  const double gain = Truth_Ymp5ModelEmu(model, board).muxGain[static_cast<size_t>(channel & 15)];
  return HasFault_Ymp5ModelEmu(model, Ymp5FaultEmu::MuxGain069) ? 0.69 * gain : gain;
}

double ModelCircuitGain_Ymp5ModelEmu(const Ymp5ModelEmu& model, int32_t board) {
  if (!model.cabled || board != model.circuitBoard) return 0;
  // The monitor's feedback resistance over the circuit's, times the
  // board's own monitor gain; the open switch leaves the cabling's leakage.
  const double feedback = 50e6;
  const double imon = Truth_Ymp5ModelEmu(model, board).imonGain;
  switch (model.circuit) {
    case ModelCircuitEmu::R10M: return imon * feedback / 10e6;
    case ModelCircuitEmu::R500M: return imon * feedback / 500e6;
    case ModelCircuitEmu::Open: break;
  }
  return imon * feedback / 1e12;
}

double VmonPerStimulus_Ymp5ModelEmu(const Ymp5TruthEmu& t, const std::array<uint16_t, 48>& m) {
  return t.vmonGain * t.currents.stimulusGain * (Bit(m, 29, 3) ? 5.0 : 1.0);
}

bool MonitorClips_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                               double stimulusVolts, double testDacVolts) {
  if (board < 0 || board >= rack.boards || board >= kMaxBoards_Ymp5BoardEmu) return false;
  if (HasFault_Ymp5ModelEmu(model, Ymp5FaultEmu::ClippedProbe)) return true;
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<size_t>(board)];
  const double input = MonitorInputGain(model, t, m, board, Ymp5SourceEmu::TestDac) * testDacVolts +
                       MonitorInputGain(model, t, m, board, Ymp5SourceEmu::Stimulus) * stimulusVolts;
  return std::abs(input * t.imonGain) > t.probe.clipLevel;
}

Ymp5PathEmu ImonPath_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, Ymp5SourceEmu source) {
  return BoardImonPath_Ymp5ModelEmu(model, rack, SelectedBoard_Ymp5BoardEmu(rack), source);
}

namespace {

// A board's current-monitor output; `transients` FALSE where the reading's
// own answer holds the transient circuits, which act once on any reading.
Ymp5PathEmu MonitorPath(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, Ymp5SourceEmu source,
                        bool transients) {
  Ymp5PathEmu path;
  if (board < 0 || board >= rack.boards) return path;
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<size_t>(board)];
  const int32_t f1 = Filter1Setting(m);
  path.gain = t.imonGain * MonitorInputGain(model, t, m, board, source);
  // The test DAC straight into the output amplifier takes its gain step.
  if (source == Ymp5SourceEmu::TestDac && TestDacPath(m) == 3) path.gain *= OutputAmpFactor_Ymp5ModelEmu(m);
  path.sections.push_back({t.filter1Corner[f1], t.filter1Q[f1]});
  if (transients && TransientCircuitsAlone(m, source)) TransientSections_Ymp5ModelEmu(t.currents, m, path.sections);
  path.delay = t.delay;
  path.offset = t.imonOffset;
  // A circuit on the probe input carries the current of the pipette
  // offset as it carries the stimulus's: at the stimulus's gain, per volt
  // of the command the stimulus gives.
  const double circuit = ModelCircuitGain_Ymp5ModelEmu(model, board);
  if (circuit != 0 && !CurrentClamp_Ymp5ModelEmu(m)) {
    const double command = t.currents.stimulusGain * (Bit(m, 29, 3) ? 5.0 : 1.0);
    path.offset += t.imonGain * circuit * PipetteVolts_Ymp5ModelEmu(t.cal, m) / command;
  }
  // In current clamp the CC path's own offset reaches the monitor as the
  // stimulus does.
  if (CurrentClamp_Ymp5ModelEmu(m)) {
    path.offset += t.imonGain * CCStimulusGain_Ymp5ModelEmu(t.cc, m) * CCOffsetVolts_Ymp5ModelEmu(t.cc, m);
  }
  path.noise = t.noise;
  // With the probe's own currents switched on their model brings the
  // range's current noise (Ymp5ModelEmuCurrents.h).
  if (model.probeCurrents == Ymp5ProbeCurrentsEmu::Off)
    path.inputNoise = ExcessNoise(model) * MonitorTrimGain_Ymp5ModelEmu(t.hf, m) *
                      t.probe.currentNoise[static_cast<size_t>(ProbeRange_Ymp5ModelEmu(m))];
  return path;
}

}  // namespace

Ymp5PathEmu BoardImonPath_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                       Ymp5SourceEmu source) {
  return MonitorPath(model, rack, board, source, true);
}

Ymp5PathEmu MuxPath_Ymp5ModelEmu(const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, Ymp5SourceEmu source) {
  Ymp5PathEmu path;
  const int32_t board = SelectedBoard_Ymp5BoardEmu(rack);
  if (board < 0 || board >= rack.boards) return path;
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<size_t>(board)];
  const int32_t channel = m[41] & 15;
  double input = 0;
  const bool stimSide = StimPath_Ymp5ModelEmu(t, m, channel, source == Ymp5SourceEmu::TestDac, path, input);
  if (!stimSide) switch (channel) {
    // The first CC amplifier takes the stimulus input off the V-monitor,
    // which then shows the probe input (Ymp5ModelEmuCC.h).
    case 10: input = source == Ymp5SourceEmu::Stimulus && OldCCRange_Ymp5ModelEmu(m) < 0 ? 1.0 : 0.0; break;
    // The test DAC reaches its mux channel whether or not it also drives
    // the probe's test input.
    case 13: input = source == Ymp5SourceEmu::TestDac ? 1.0 : 0.0; break;
    // Channel 8 is filter 2's input, which the current monitor feeds
    // inverted: filter 2 turns it back. Channel 7 shows the current monitor
    // behind filter 1 inverted as well, its offset as it is.
    case 7:
    case 8:
    case 14: {
      // The HF answer holds the transient circuits itself (Ymp5ModelEmuHF.h).
      path = MonitorPath(model, rack, board, source, !HFActive_Ymp5ModelEmu(m));
      input = channel == 14 ? path.gain : -path.gain;
      if (channel == 8) path.offset = -path.offset;
      break;
    }
    case 15:
      input = source == Ymp5SourceEmu::Stimulus ? VmonPerStimulus_Ymp5ModelEmu(t, m) : 0.0;
      // The test DAC into the test range through the 10 pF capacitor: the
      // probe-type circuit reads the feedback resistance of the range the
      // probe-resistor switches choose, a gain of one per gigaohm.
      if (source == Ymp5SourceEmu::TestDac && TestRangeBy10pF(m))
        input = t.currents.feedback[static_cast<size_t>(ProbeRange_Ymp5ModelEmu(m))] / 1e9;
      // The test DAC on the probe output drives the probe's current in
      // voltage clamp: the channel shows it as the current monitor does,
      // through filter 1, the gain the Rs compensation's share is
      // measured against; the HF switches' networks add their derivative
      // of it (Ymp5ModelEmuHF.h).
      else if (source == Ymp5SourceEmu::TestDac && ProbeOutNodeOnMux(m)) {
        const Ymp5PathEmu monitor = ImonPath_Ymp5ModelEmu(model, rack, source);
        input = monitor.gain;
        path.sections = monitor.sections;
      }
      break;
    case 6: {
      path.offset = t.probe.offset[static_cast<size_t>(ProbeRange_Ymp5ModelEmu(m))];
      if (source == Ymp5SourceEmu::Stimulus) {
        // The probe's input follows the command, as channel 0 shows it.
        input = ProbeOutStimulusGain_Ymp5ModelEmu(t.probe, ModelCircuitGain_Ymp5ModelEmu(model, board) / (5 * t.imonGain)) *
                t.currents.stimulusGain * (Bit(m, 29, 3) ? 5.0 : 1.0);
      } else if (source == Ymp5SourceEmu::TestDac) {
        input = kProbeOutTestInput_Ymp5ModelEmu * ProbeOutTestDacGain_Ymp5ModelEmu(t.probe, m);
      }
      break;
    }
    default:
      if (source == Ymp5SourceEmu::TestDac && IntegratorPath_Ymp5ModelEmu(t.probe, m, channel, path)) {
        input = path.gain;
      } else if (source == Ymp5SourceEmu::TestDac && channel == 0 && Bit(m, 38, 1)) {
        // The Rs compensation feeds the current monitor into the command.
        path = ImonPath_Ymp5ModelEmu(model, rack, source);
        RsCompPath_Ymp5ModelEmu(t.currents, m, path);
        input = path.gain;
      } else if (source == Ymp5SourceEmu::Stimulus &&
          CFastPath_Ymp5ModelEmu(t.cfast, m, channel, HasFault_Ymp5ModelEmu(model, Ymp5FaultEmu::DeadCFastAmp2Switch), path)) {
        input = path.gain;
        // Channel 0 is the command: the stimulus input scaled down, five
        // times less so in the extended stimulus range.
        if (channel == 0) input *= t.currents.stimulusGain * (Bit(m, 29, 3) ? 5.0 : 1.0);
      }
      break;
  }
  CalPath_Ymp5ModelEmu(t, m, channel, source == Ymp5SourceEmu::TestDac, path, input);
  const double x64 = Bit(m, 39, 1) ? t.x64Gain : 1.0;
  path.gain = input * MuxGain_Ymp5ModelEmu(model, board, channel) * x64;
  path.inputNoise *= MuxGain_Ymp5ModelEmu(model, board, channel) * x64;
  path.offset = (path.offset + t.muxOffset[static_cast<size_t>(channel)]) * x64;
  path.noise = t.noise * x64;
  path.delay = t.delay;
  if (Bit(m, 45, 2)) path.sections.push_back({t.muxOutputCorner, 0});
  return path;
}

namespace {

using Biquad = Ymp5BiquadEmu;

// The first section of a path meets the DAC's staircase: its input held over
// each step, changing `delay` after the step's start (the step-invariant
// form with the delay inside it). That lags the samples by half a step as
// the board's circuit does, and delays them without the loss of an
// interpolation. Behind it a section's input is smooth, and the bilinear
// form follows it.
Biquad DesignHeld(const Ymp5SectionEmu& s, double dt, double delay) {
  using Complex = std::complex<double>;
  Biquad f;
  const double w = 2 * std::numbers::pi * s.corner;
  if (!(s.q > 0)) {
    const double r = std::exp(-w * dt);
    const double c = -std::exp(w * delay) * r;
    f.b0 = 1 + c;
    f.b1 = -r - c;
    f.a1 = -r;
    return f;
  }
  // Poles of s^2 + (w/q) s + w^2; a double pole is split a little apart.
  const double q = std::abs(s.q - 0.5) < 1e-9 ? 0.5 + 1e-9 : s.q;
  const Complex root = std::sqrt(Complex(w * w / (4 * q * q) - w * w, 0));
  const Complex p1 = -w / (2 * q) + root, p2 = -w / (2 * q) - root;
  const Complex r1 = std::exp(p1 * dt), r2 = std::exp(p2 * dt);
  // The step response 1 + a e^(p1 t) + b e^(p2 t), each held value's
  // difference of two of them.
  const Complex c1 = p2 / (p1 - p2) * std::exp(-p1 * delay) * r1;
  const Complex c2 = -p1 / (p1 - p2) * std::exp(-p2 * delay) * r2;
  const double sum = (c1 + c2).real(), cross = (c1 * r2 + c2 * r1).real();
  f.a1 = -(r1 + r2).real();
  f.a2 = (r1 * r2).real();
  f.b0 = 1 + sum;
  f.b1 = f.a1 - cross - sum;
  f.b2 = f.a2 + cross;
  return f;
}

Biquad Bilinear(const Ymp5SectionEmu& s, double dt) {
  Biquad f;
  const double k = std::tan(std::numbers::pi * s.corner * dt);
  if (s.q > 0) {
    const double norm = 1 / (1 + k / s.q + k * k);
    const double lp = s.lowPass * k * k, bp = s.bandPass * k / s.q;
    f.b0 = (lp + bp + s.highPass) * norm;
    f.b1 = 2 * (lp - s.highPass) * norm;
    f.b2 = (lp - bp + s.highPass) * norm;
    f.a1 = 2 * (k * k - 1) * norm;
    f.a2 = (1 - k / s.q + k * k) * norm;
  } else {
    const double norm = 1 / (1 + k);
    f.b0 = (s.lowPass * k + s.highPass) * norm;
    f.b1 = (s.lowPass * k - s.highPass) * norm;
    f.a1 = (k - 1) * norm;
  }
  return f;
}

// Only a plain low-pass meets the staircase in the held form; a section
// with a zero is slow beside its sampling step wherever a board has one.
bool PlainLowPass(const Ymp5SectionEmu& s) { return s.lowPass == 1 && s.bandPass == 0 && s.highPass == 0; }

bool SameSection(const Ymp5SectionEmu& a, const Ymp5SectionEmu& b) {
  return a.corner == b.corner && a.q == b.q && a.lowPass == b.lowPass && a.bandPass == b.bandPass &&
         a.highPass == b.highPass;
}

// The states of design f where a steady input x holds its section s.
void HeldStates(const Biquad& f, const Ymp5SectionEmu& s, double x, double& z0, double& z1) {
  z1 = (f.b2 - f.a2 * s.lowPass) * x;
  z0 = (f.b1 - f.a1 * s.lowPass) * x + z1;
}

// The same circuit taken on a new sampling step keeps what its parts hold:
// the states' distance from where the input x would hold them carries over.
// The old design's own numbers would not do: where the input holds a slow
// band-pass, its states are the old design's b2 times the input, which the
// new design reads as a slope, and the test integrator's auto-zero loop
// then ramps on the little stimulus its channel leaks.
void Resample(Ymp5SectionLiveEmu& l, const Biquad& from, const Biquad& to, const Ymp5SectionEmu& s, double x) {
  double fromZ0 = 0, fromZ1 = 0, toZ0 = 0, toZ1 = 0;
  HeldStates(from, s, x, fromZ0, fromZ1);
  HeldStates(to, s, x, toZ0, toZ1);
  l.z0 += toZ0 - fromZ0;
  l.z1 += toZ1 - fromZ1;
}

}  // namespace

void Run_Ymp5PathEmu(const Ymp5PathEmu& path, const double* in, int32_t count, double dt, uint64_t& noiseState,
                     double* out) {
  if (count <= 0) return;
  const auto filters = [dt](const Ymp5SectionEmu& s) { return s.corner > 0 && s.corner * dt < 0.5; };
  // The input delayed by whole samples; the fraction left the first section
  // takes, or without one the input goes linearly between its two
  // neighbours. 0 before the start.
  const bool sectioned = std::any_of(path.sections.begin(), path.sections.end(), filters);
  const double shift = path.delay / dt;
  const auto whole = static_cast<int32_t>(std::min<double>(std::floor(shift), count));
  const double fraction = shift - std::floor(shift);
  const double part = sectioned ? 0.0 : fraction;
  const double g0 = path.gain * (1 - part);
  const double g1 = path.gain * part;
  for (int32_t i = 0; i < whole; ++i) out[i] = 0;
  if (whole < count) out[whole] = g0 * in[0];
  for (int32_t i = whole + 1; i < count; ++i) out[i] = g0 * in[i - whole] + g1 * in[i - whole - 1];
  // Drawn only where there is some, so that the other paths' noise stays
  // what it was for a seed.
  if (path.inputNoise > 0) {
    for (int32_t i = 0; i < count; ++i) out[i] += path.inputNoise * Normal(noiseState);
  }
  // Each section in place; one at or above the Nyquist frequency passes the
  // samples unchanged. The last that filters adds the output's offset and
  // noise in its own pass: the noise draws and the section's recursion then
  // run side by side.
  const auto last = std::find_if(path.sections.rbegin(), path.sections.rend(), filters);
  const std::array<double, kNormals>& normals = Normals();
  uint64_t state = noiseState;
  bool first = true;
  for (auto s = path.sections.begin(); s != path.sections.end(); ++s) {
    if (!filters(*s)) continue;
    const Biquad f = first && PlainLowPass(*s) ? DesignHeld(*s, dt, fraction * dt) : Bilinear(*s, dt);
    first = false;
    const bool withNoise = last != path.sections.rend() && s == std::prev(last.base());
    double z1 = 0, z2 = 0;
    for (int32_t i = 0; i < count; ++i) {
      const double x = out[i];
      const double y = f.b0 * x + z1;
      z1 = f.b1 * x - f.a1 * y + z2;
      z2 = f.b2 * x - f.a2 * y;
      out[i] = withNoise ? y + (path.offset + path.noise * Normal(state, normals)) : y;
    }
  }
  if (last == path.sections.rend()) {
    for (int32_t i = 0; i < count; ++i) out[i] += path.offset + path.noise * Normal(state, normals);
  }
  noiseState = state;
}

double ReadingLead_Ymp5ModelEmu(Ymp5ReadingEmu reading) {
  Ymp5InterfaceTimingEmu timing;
  if (reading == Ymp5ReadingEmu::FramedJvt21) timing = {-1.1e-6, 0.0, 0.45e-6};
  if (reading == Ymp5ReadingEmu::FramedJvt23) timing = {-1.5e-6, 1.1e-6, 0.45e-6};
  const bool framed = reading != Ymp5ReadingEmu::Sampled && reading != Ymp5ReadingEmu::Single;
  return framed ? timing.conversion - timing.tauIn - timing.tauOut : 0.0;
}

namespace {

// The delay of a sampled reading in s (Ymp5ReadingEmu).
double ReadingDelay(double delay, Ymp5ReadingEmu reading) {
  return std::max(delay - ReadingLead_Ymp5ModelEmu(reading), 0.0);
}

// Which of the first `count` sections the staircase meets as one held block
// (Ymp5ModelEmuHeld.h): the plain low-passes too fast for the step dt, the
// first section slow enough to sample when it is a plain low-pass too, and
// any other plain low-pass above a fifth of the sampling rate, which the
// bilinear form would fold up towards the Nyquist frequency: a 96 kHz pole
// sampled every 5 us would lag a 12 kHz sine by 0.7 degrees instead of 7,
// a 45 kHz one by 12.6 instead of 14.9. Slower ones stay behind the block: two
// of like corners in it would leave its modes' weights to cancel each other.
// FALSE, and none, when no plain low-pass is too fast or, behind another
// section, that near it: the first section alone takes the held form.
bool HeldBlock(const Ymp5SectionEmu* sections, size_t count, double dt, std::array<bool, 6>& inBlock) {
  bool block = false, slowSeen = false;
  for (size_t i = 0; i < count; ++i) {
    const Ymp5SectionEmu& s = sections[i];
    if (!(s.corner > 0)) continue;
    const bool tooFast = s.corner * dt >= 0.5;
    const bool nearNyquist = s.corner * dt >= 0.2;
    inBlock[i] = PlainLowPass(s) && (tooFast || !slowSeen || nearNyquist);
    block = block || (PlainLowPass(s) && (tooFast || (nearNyquist && slowSeen)));
    slowSeen = slowSeen || !tooFast;
  }
  if (!block) inBlock.fill(false);
  return block;
}

// One step of the path; with a plan, it also says whether the next sample
// may repeat this step as it stands (Ymp5StepPlanEmu).
double FullStep(const Ymp5PathEmu& path, double input, int64_t timeNs, Ymp5ReadingEmu reading, Ymp5LiveEmu& live,
                uint64_t& noiseState, Ymp5StepPlanEmu* plan) {
  // A reading at the instant of the last one, like a single reading right
  // after a DAC was set, finds every section followed its input.
  const int64_t elapsedNs = live.lastNs < 0 || timeNs <= live.lastNs ? 0 : timeNs - live.lastNs;
  const int64_t stepNs = reading == Ymp5ReadingEmu::Single && elapsedNs > 0
                             ? std::max(elapsedNs, kLinkRoundTripNs_Ymp5ModelEmu)
                             : elapsedNs;
  const double dt = static_cast<double>(stepNs) * 1e-9;
  live.lastNs = std::max(live.lastNs, timeNs);
  // The delay shifts the input by a fraction of the sampling step: inside
  // the first section that filters, or without one between two samples.
  const double delayed = reading != Ymp5ReadingEmu::Single && dt > 0
                             ? std::min(ReadingDelay(path.delay, reading) / dt, 1.0)
                             : 0.0;
  const bool sectioned = dt > 0 && std::any_of(path.sections.begin(), path.sections.end(), [dt](const auto& s) {
                           return s.corner > 0 && s.corner * dt < 0.5;
                         });
  // A plain low-pass too fast for the sampling step still shapes the
  // samples: the staircase meets it and the first section as one block,
  // which takes the delay. A single reading finds them settled.
  const size_t count = std::min(path.sections.size(), live.sections.size());
  std::array<bool, 6> inBlock{};
  const bool block =
      dt > 0 && reading != Ymp5ReadingEmu::Single && HeldBlock(path.sections.data(), count, dt, inBlock);
  const double part = sectioned || block ? 0.0 : delayed;
  double y = path.gain * (input + part * (live.lastInput - input));
  live.lastInput = input;
  if (path.inputNoise > 0) y += path.inputNoise * Normal(noiseState);
  bool repeatable = dt > 0;
  bool first = true;
  if (block) {
    std::array<Ymp5SectionEmu, 6> members;
    int32_t m = 0;
    for (size_t i = 0; i < count; ++i) {
      if (inBlock[i]) members[static_cast<size_t>(m++)] = path.sections[i];
    }
    DesignHeldBlock_Ymp5ModelEmu(live.held, members.data(), m, dt, delayed * dt);
    y = StepHeldBlock_Ymp5ModelEmu(live.held, y);
    first = false;
    repeatable = false;
  } else {
    live.held.running = false;
  }
  size_t n = 0;
  for (const Ymp5SectionEmu& s : path.sections) {
    if (n == live.sections.size()) break;
    Ymp5SectionLiveEmu& l = live.sections[n++];
    if (!(s.corner > 0)) {
      repeatable = false;
      continue;
    }
    if (block && inBlock[n - 1]) {
      // Taken as a biquad again, it starts where its input holds it.
      l.steady = true;
      continue;
    }
    if (dt <= 0 || s.corner * dt >= 0.5) {
      // Too fast for the sampling step: the section has followed its input.
      y *= s.lowPass;
      l.settled = true;
      l.held = y;
      repeatable = false;
      continue;
    }
    Biquad& f = l.biquad;
    const double delay = first ? delayed * dt : -1.0;
    if (l.designedStepNs != stepNs || !SameSection(l.designed, s) || l.designedDelay != delay) {
      const Biquad g = first && PlainLowPass(s) ? DesignHeld(s, dt, delay) : Bilinear(s, dt);
      if (!l.steady && !l.settled && l.designedStepNs >= 0 && SameSection(l.designed, s)) Resample(l, f, g, s, y);
      f = g;
      l.designed = s;
      l.designedStepNs = stepNs;
      l.designedDelay = delay;
    }
    first = false;
    if (l.steady) {
      HeldStates(f, s, y, l.z0, l.z1);
      l.steady = false;
      l.settled = false;
    }
    if (l.settled) {
      l.z0 = l.held - f.b0 * l.held;
      l.z1 = (f.b2 - f.a2) * l.held;
      l.settled = false;
    }
    const double x = y;
    y = f.b0 * x + l.z0;
    l.z0 = f.b1 * x - f.a1 * y + l.z1;
    l.z1 = f.b2 * x - f.a2 * y;
    l.held = y;
  }
  if (plan != nullptr) {
    plan->valid = repeatable;
    plan->elapsedNs = elapsedNs;
    plan->reading = reading;
    plan->part = part;
    plan->sections = static_cast<int32_t>(n);
  }
  return y + path.offset + path.noise * Normal(noiseState);
}

// The same step as the plan's last one, through the same path: the
// arithmetic of FullStep without its decisions, the noise state held in a
// register for the two draws. No section is settled here, so none needs its
// last output; the kept path's gain is 1, its sources' gains being in the
// input.
inline double RepeatStep(const Ymp5PathEmu& path, const Ymp5StepPlanEmu& plan, double input, int64_t timeNs,
                         Ymp5LiveEmu& live, uint64_t& noiseState) {
  // The table was drawn by the full step that made the plan.
  const std::array<double, kNormals>& normals = normalTable;
  uint64_t noise = noiseState;
  live.lastNs = timeNs;
  double y = input + plan.part * (live.lastInput - input);
  live.lastInput = input;
  if (path.inputNoise > 0) y += path.inputNoise * Normal(noise, normals);
  for (int32_t i = 0; i < plan.sections; ++i) {
    Ymp5SectionLiveEmu& l = live.sections[static_cast<size_t>(i)];
    const Biquad& f = l.biquad;
    const double x = y;
    y = f.b0 * x + l.z0;
    l.z0 = f.b1 * x - f.a1 * y + l.z1;
    l.z1 = f.b2 * x - f.a2 * y;
  }
  const double out = y + path.offset + path.noise * Normal(noise, normals);
  noiseState = noise;
  return out;
}

}  // namespace

double Step_Ymp5PathEmu(const Ymp5PathEmu& path, double input, int64_t timeNs, Ymp5ReadingEmu reading,
                        Ymp5LiveEmu& live, uint64_t& noiseState) {
  live.plan.valid = false;
  return FullStep(path, input, timeNs, reading, live, noiseState, nullptr);
}

namespace {

// The probe's currents where the multiplexer shows the current monitor.
double ProbeCurrentsOnMux(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, double stimulusVolts, int64_t timeNs) {
  const int32_t board = SelectedBoard_Ymp5BoardEmu(rack);
  if (model.probeCurrents == Ymp5ProbeCurrentsEmu::Off || board < 0 || board >= rack.boards) return 0;
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<size_t>(board)];
  if ((m[41] & 15) != 14) return 0;
  const bool deadLag = model.probeCurrents == Ymp5ProbeCurrentsEmu::DeadCFastLag;
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  // Held at the positive limit: the path's gain and offset come on top.
  if (model.probeCurrents == Ymp5ProbeCurrentsEmu::SomethingConnected) return 10.0;
  Ymp5ProbeLiveEmu& live = model.probeLive[static_cast<size_t>(board)];
  const int64_t last = live.lastNs;
  const double interval = last >= 0 && timeNs > last ? static_cast<double>(timeNs - last) * 1e-9 : 0.0;
  const double noise = ProbeNoise_Ymp5ModelEmu(model, rack, interval);
  return MuxGain_Ymp5ModelEmu(model, board, 14) *
         (CapacitiveVolts_Ymp5ModelEmu(t.cfast, t.currents, m, stimulusVolts, timeNs, deadLag, live) +
          LeakVolts_Ymp5ModelEmu(t.currents, m, stimulusVolts) + noise);
}

}  // namespace

void StimulusProbe_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double stimulusVolts,
                                int64_t timeNs) {
  if (model.probeCurrents == Ymp5ProbeCurrentsEmu::Off || board < 0 || board >= rack.boards ||
      board >= kMaxBoards_Ymp5BoardEmu)
    return;
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  CommandMoves_Ymp5ModelEmu(t.cfast, t.currents, rack.mirror[static_cast<size_t>(board)], stimulusVolts, timeNs,
                            model.probeCurrents == Ymp5ProbeCurrentsEmu::DeadCFastLag,
                            model.probeLive[static_cast<size_t>(board)]);
}

double ProbeNoise_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, double interval) {
  const int32_t board = SelectedBoard_Ymp5BoardEmu(rack);
  if (model.probeCurrents == Ymp5ProbeCurrentsEmu::Off || board < 0 || board >= rack.boards) return 0;
  const std::array<uint16_t, 48>& m = rack.mirror[static_cast<size_t>(board)];
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  // The noise current enters where the test integrator's does, so the gain
  // trim scales it as it scales the compensated monitor, or the low range's
  // plain one. Readings closer
  // than filter 1 can follow take the density over their own band: filter
  // 1, which the path still runs, narrows it to its own.
  double band = t.filter1Bandwidth[static_cast<size_t>(Filter1Setting(m))];
  if (interval > 0) band = std::max(band, 0.5 / interval);
  return ExcessNoise(model) * MonitorTrimGain_Ymp5ModelEmu(t.hf, m) * LowRangeTrimGain_Ymp5ModelEmu(m) *
         ProbeNoiseVolts_Ymp5ModelEmu(t.currents, m, band, Normal(model.noiseState));
}

double MuxVolts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, double stimulusVolts,
                             double testDacVolts, int64_t timeNs, Ymp5ReadingEmu reading, Ymp5LiveEmu& live) {
  const int32_t board = SelectedBoard_Ymp5BoardEmu(rack);
  if (board >= 0 && board < rack.boards && HFActive_Ymp5ModelEmu(rack.mirror[static_cast<size_t>(board)])) {
    const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
    testDacVolts = HFVolts_Ymp5ModelEmu(t.hf, t.currents, rack.mirror[static_cast<size_t>(board)], testDacVolts,
                                        timeNs, live.hf);
  } else {
    live.hf.valid = false;
  }
  if (board >= 0 && board < rack.boards && NetworksOnNode(rack.mirror[static_cast<size_t>(board)])) {
    const std::array<uint16_t, 48>& m = rack.mirror[static_cast<size_t>(board)];
    testDacVolts = HFNetworksVolts_Ymp5ModelEmu(Truth_Ymp5ModelEmu(model, board).hf, m, testDacVolts, timeNs,
                                                live.hfNetworks);
  } else {
    live.hfNetworks.valid = false;
  }
  // Every channel's circuits run whether or not the multiplexer shows them
  // (only its own output section, far faster than any reading, is shared):
  // a switch finds the new channel's sections where its input holds them,
  // not in the state the channel before left.
  const bool present = board >= 0 && board < rack.boards;
  const int32_t shown = present ? board * 16 + (rack.mirror[static_cast<size_t>(board)][41] & 15) : -1;
  if (shown != live.shown) {
    for (Ymp5SectionLiveEmu& l : live.sections) l.steady = true;
    live.shown = shown;
  }
  Ymp5PathEmu path = MuxPath_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::TestDac);
  const Ymp5PathEmu stimulus = MuxPath_Ymp5ModelEmu(model, rack, Ymp5SourceEmu::Stimulus);
  double fromStimulus = stimulus.gain * stimulusVolts;
  double probe = ProbeCurrentsOnMux(model, rack, stimulusVolts, timeNs);
  if (HasFault_Ymp5ModelEmu(model, Ymp5FaultEmu::StimulusDeadBand) &&
      std::abs(fromStimulus + probe) <= kStimulusDeadBand_Ymp5ModelEmu)
    fromStimulus = probe = 0;
  double input = path.gain * testDacVolts + fromStimulus;
  // A channel the test DAC cannot reach lags as the stimulus's way to it.
  if (path.gain == 0) path = stimulus;
  input += probe + CCTrackOnMux_Ymp5ModelEmu(model, rack, timeNs) + ExternalOnMux_Ymp5ModelEmu(model, rack, timeNs);
  path.gain = 1;
  return Step_Ymp5PathEmu(path, input, timeNs, reading, live, model.noiseState);
}

namespace {

// Every register at once, sixteen bytes at a time and without an early way
// out: the check a sampled sweep makes at each sample stays a few loads.
bool SameRegisters(const std::array<uint16_t, 48>& kept, const std::array<uint16_t, 48>& now) {
#if defined(__SSE2__)
  __m128i diff = _mm_setzero_si128();
  for (size_t i = 0; i < kept.size(); i += 8) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(&kept[i]));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&now[i]));
    diff = _mm_or_si128(diff, _mm_xor_si128(a, b));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) == 0xFFFF;
#else
  return kept == now;
#endif
}

// Whether the kept paths were built from this board's registers and the
// model's present switches.
bool Fresh(const Ymp5PathCacheEmu& c, const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
           Ymp5OutputEmu output) {
  return c.valid && c.board == board && c.output == output && c.seeds == model.seeds && c.faults == model.faults &&
         c.circuit == model.circuit && c.cabled == model.cabled && c.circuitBoard == model.circuitBoard &&
         c.probeCurrents == model.probeCurrents && SameRegisters(c.mirror, rack.mirror[static_cast<size_t>(board)]);
}

// Builds a board's paths anew and keeps what they were built from; a plan
// made for the paths before goes with them.
void Rebuild(Ymp5LiveEmu& live, const Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
             Ymp5OutputEmu output) {
  Ymp5PathCacheEmu& c = live.paths;
  if (output == Ymp5OutputEmu::Vmon) {
    c.path = BoardVmonPath_Ymp5ModelEmu(model, rack, board, Ymp5SourceEmu::Stimulus);
    c.gains = {0.0, c.path.gain, 0.0};
  } else {
    const auto path = output == Ymp5OutputEmu::Filter2 ? BoardFilter2Path_Ymp5ModelEmu : BoardImonPath_Ymp5ModelEmu;
    c.path = path(model, rack, board, Ymp5SourceEmu::TestDac);
    c.gains = {c.path.gain, path(model, rack, board, Ymp5SourceEmu::Stimulus).gain,
               path(model, rack, board, Ymp5SourceEmu::RedInput).gain};
  }
  c.path.gain = 1;
  // A board outside the rack's registers keeps nothing: its path, of gain
  // 0, is built at every sample.
  c.valid = board >= 0 && board < kMaxBoards_Ymp5BoardEmu;
  c.board = board;
  c.output = output;
  c.seeds = model.seeds;
  c.faults = model.faults;
  c.circuit = model.circuit;
  c.cabled = model.cabled;
  c.circuitBoard = model.circuitBoard;
  c.probeCurrents = model.probeCurrents;
  if (c.valid) c.mirror = rack.mirror[static_cast<size_t>(board)];
  live.plan.valid = false;
}

// A reading through the kept path: one that comes as long after the last as
// the plan's did repeats the plan's step; any other takes a full step, which
// makes the plan anew.
double KeptStep(double input, int64_t timeNs, Ymp5ReadingEmu reading, Ymp5LiveEmu& live, uint64_t& noiseState) {
  const Ymp5StepPlanEmu& plan = live.plan;
  if (plan.valid && reading == plan.reading && timeNs - live.lastNs == plan.elapsedNs) {
    return RepeatStep(live.paths.path, plan, input, timeNs, live, noiseState);
  }
  return FullStep(live.paths.path, input, timeNs, reading, live, noiseState, &live.plan);
}

// The first reading after a change: the paths built anew, then the reading.
[[gnu::noinline]] double RebuiltImon(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                     double stimulusVolts, double testDacVolts, double redInputVolts, int64_t timeNs,
                                     Ymp5ReadingEmu reading, Ymp5LiveEmu& live, Ymp5OutputEmu output) {
  Rebuild(live, model, rack, board, output);
  const std::array<double, 3>& g = live.paths.gains;
  const double input = g[0] * testDacVolts + g[1] * stimulusVolts + g[2] * redInputVolts;
  return KeptStep(input, timeNs, reading, live, model.noiseState);
}

// A reading of a board's output through its kept path.
double OutputVolts(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double stimulusVolts,
                   double testDacVolts, double redInputVolts, int64_t timeNs, Ymp5ReadingEmu reading,
                   Ymp5LiveEmu& live, Ymp5OutputEmu output) {
  const Ymp5PathCacheEmu& c = live.paths;
  if (!Fresh(c, model, rack, board, output)) {
    return RebuiltImon(model, rack, board, stimulusVolts, testDacVolts, redInputVolts, timeNs, reading, live, output);
  }
  const double input = c.gains[0] * testDacVolts + c.gains[1] * stimulusVolts + c.gains[2] * redInputVolts;
  return KeptStep(input, timeNs, reading, live, model.noiseState);
}

}  // namespace

double ImonVolts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double stimulusVolts,
                              double testDacVolts, double redInputVolts, int64_t timeNs, Ymp5ReadingEmu reading,
                              Ymp5LiveEmu& live) {
  return OutputVolts(model, rack, board, stimulusVolts, testDacVolts, redInputVolts, timeNs, reading, live,
                     Ymp5OutputEmu::Imon);
}

double BoardFilter2Volts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                                      double stimulusVolts, double testDacVolts, double redInputVolts, int64_t timeNs,
                                      Ymp5ReadingEmu reading, Ymp5LiveEmu& live) {
  return OutputVolts(model, rack, board, stimulusVolts, testDacVolts, redInputVolts, timeNs, reading, live,
                     Ymp5OutputEmu::Filter2);
}

namespace {

// RepeatStep over a run of samples through `Sections` sections, their state
// and biquads held in locals; the same arithmetic in the same order, so each
// sample is the one RepeatStep gives.
template <int32_t Sections>
void RepeatRun(const Ymp5PathCacheEmu& c, const Ymp5StepPlanEmu& plan, const double* stimulusVolts,
               const double* testDacVolts, const double* redInputVolts, int32_t count, int64_t lastNs,
               int64_t stepNs, Ymp5LiveEmu& live, uint64_t& noiseState, double* out) {
  const std::array<double, kNormals>& normals = normalTable;
  Biquad f[Sections > 0 ? Sections : 1];
  double z0[Sections > 0 ? Sections : 1] = {};
  double z1[Sections > 0 ? Sections : 1] = {};
  for (int32_t n = 0; n < Sections; ++n) {
    const Ymp5SectionLiveEmu& l = live.sections[static_cast<size_t>(n)];
    f[n] = l.biquad;
    z0[n] = l.z0;
    z1[n] = l.z1;
  }
  const std::array<double, 3> g = c.gains;
  const double part = plan.part;
  const double inputNoise = c.path.inputNoise;
  const double offset = c.path.offset;
  const double noise = c.path.noise;
  uint64_t state = noiseState;
  double lastInput = live.lastInput;
  for (int32_t i = 0; i < count; ++i) {
    const double input = g[0] * testDacVolts[i] + g[1] * stimulusVolts[i] + g[2] * redInputVolts[i];
    double y = input + part * (lastInput - input);
    lastInput = input;
    if (inputNoise > 0) y += inputNoise * Normal(state, normals);
    for (int32_t n = 0; n < Sections; ++n) {
      const double x = y;
      y = f[n].b0 * x + z0[n];
      z0[n] = f[n].b1 * x - f[n].a1 * y + z1[n];
      z1[n] = f[n].b2 * x - f[n].a2 * y;
    }
    out[i] = y + offset + noise * Normal(state, normals);
  }
  for (int32_t n = 0; n < Sections; ++n) {
    Ymp5SectionLiveEmu& l = live.sections[static_cast<size_t>(n)];
    l.z0 = z0[n];
    l.z1 = z1[n];
  }
  live.lastInput = lastInput;
  live.lastNs = lastNs + static_cast<int64_t>(count) * stepNs;
  noiseState = state;
}

}  // namespace

void ImonBlock_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board,
                            const double* stimulusVolts, const double* testDacVolts, const double* redInputVolts,
                            int32_t count, int64_t firstNs, int64_t stepNs, Ymp5ReadingEmu reading,
                            Ymp5LiveEmu& live, double* out, Ymp5OutputEmu output) {
  for (int32_t i = 0; i < count; ++i) {
    const int64_t timeNs = firstNs + static_cast<int64_t>(i) * stepNs;
    const Ymp5StepPlanEmu& plan = live.plan;
    // Once a sample repeats the plan's step, every later one of the run does.
    if (plan.valid && reading == plan.reading && plan.elapsedNs == stepNs &&
        timeNs - live.lastNs == stepNs &&
        Fresh(live.paths, model, rack, board, output)) {
      const int32_t rest = count - i;
      const int64_t lastNs = live.lastNs;
      switch (plan.sections) {
        case 0:
          RepeatRun<0>(live.paths, plan, stimulusVolts + i, testDacVolts + i, redInputVolts + i, rest, lastNs,
                       stepNs, live, model.noiseState, out + i);
          return;
        case 1:
          RepeatRun<1>(live.paths, plan, stimulusVolts + i, testDacVolts + i, redInputVolts + i, rest, lastNs,
                       stepNs, live, model.noiseState, out + i);
          return;
        case 2:
          RepeatRun<2>(live.paths, plan, stimulusVolts + i, testDacVolts + i, redInputVolts + i, rest, lastNs,
                       stepNs, live, model.noiseState, out + i);
          return;
        case 3:
          RepeatRun<3>(live.paths, plan, stimulusVolts + i, testDacVolts + i, redInputVolts + i, rest, lastNs,
                       stepNs, live, model.noiseState, out + i);
          return;
        case 4:
          RepeatRun<4>(live.paths, plan, stimulusVolts + i, testDacVolts + i, redInputVolts + i, rest, lastNs,
                       stepNs, live, model.noiseState, out + i);
          return;
        default: break;
      }
    }
    out[i] = OutputVolts(model, rack, board, stimulusVolts[i], testDacVolts[i], redInputVolts[i], timeNs, reading,
                         live, output);
  }
}

double VmonVolts_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, double stimulusVolts,
                              int64_t timeNs, Ymp5ReadingEmu reading, Ymp5LiveEmu& live) {
  const Ymp5PathCacheEmu& c = live.paths;
  if (!Fresh(c, model, rack, board, Ymp5OutputEmu::Vmon)) Rebuild(live, model, rack, board, Ymp5OutputEmu::Vmon);
  return KeptStep(c.gains[1] * stimulusVolts, timeNs, reading, live, model.noiseState);
}
