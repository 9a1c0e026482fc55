#include "hardware/Ymp5ModelEmuCellPath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "hardware/Ymp5ModelEmu.h"
#include "hardware/Ymp5ModelEmuDraw.h"
#include "hardware/Ymp5ModelEmuProbe.h"

namespace {

using ymp5emu::Bit;
using ymp5emu::Near;
using ymp5emu::Uniform;

// A stage 1 / (1 + a s + b s^2); first order (time constant a) when b is 0.
struct Stage {
  double a = 0, b = 0;
};

// The current boards' 5-pole Bessel circuits: two second-order stages of
// their resistors and capacitors, the output stage's 3920 Ohm into ce and a
// last first-order stage.
struct Bessel5 {
  double ra, rb, ca, cb, rc, rd, cc, cd, ce, tau;
};
constexpr Bessel5 kBessel5[] = {
    {2210, 10000, 2.7e-9, 3.2e-10, 2000, 18200, 1e-9, 8.7e-10, 2.7e-10, 1e-5},
    {4320, 33200, 2.7e-10, 1.32e-10, 4990, 1500, 4.7e-10, 5e-11, 2.2e-10, 1.5e-6},
    {15000, 15000, 2.2e-9, 6e-11, 2430, 2430, 2.2e-9, 6e-11, 3.3e-10, 1.5e-6},
    {4320, 33200, 1e-10, 5e-11, 2430, 18200, 2.7e-10, 5e-11, 1e-10, 0},
};

// The earlier boards' circuit: a second-order stage of r, c1, c2 and a
// first-order stage; a YMP16's 30 kHz stages lag 2.5 us.
struct Earlier {
  double r, c1, c2, tau;
};
constexpr Earlier kEarlier[] = {
    {10000, 7.2e-11, 1.0e-10, 0},
    {10000, 2.0e-10, 4.7e-10, 2.5e-6},
    {16000, 5.2e-10, 1.0e-9, 1.0e-5},
    {12000, 8.3e-11, 1.82e-9, 2.5e-6},
};

// The board's own lag in degrees per hertz by generation and gain range.
constexpr double kLagPerHz[4][3] = {
    {0.0005, 0.0015, 0.0028}, {0, 0.0008, 0.0016}, {0.0007, 0.0005, 0.0018}, {0.0024, 0.0009, 0.0016}};
// Boards with the older filter 2 answer ahead of the newer ones on every
// monitor output, by this many degrees per hertz.
constexpr double kOlderFilter2PerHz = 0.005;

int32_t Filter1Setting(const std::array<uint16_t, 48>& m) {
  for (int32_t s = 0; s < 4; ++s) {
    if (Bit(m, 28, s)) return s;
  }
  return 0;
}

// Filter 1's stages for a setting, time constants scaled by the board's part.
std::vector<Stage> Filter1Stages(const Ymp5CellPathTruthEmu& t, int32_t setting) {
  const double k = t.filter1Scale[static_cast<size_t>(setting)];
  std::vector<Stage> stages;
  if (t.generation >= 3) {
    // Bessel 10 kHz, 30 kHz and 100 kHz; the other setting has a circuit of its own.
    const int32_t row = setting == 2 ? 0 : setting == 1 ? 1 : setting == 0 ? 3 : 2;
    const Bessel5& c = kBessel5[row];
    stages.push_back({k * c.cb * (c.ra + c.rb), k * k * 4 * c.ra * c.rb * c.ca * c.cb});
    stages.push_back({k * c.cd * (c.rc + c.rd), k * k * 4 * c.rc * c.rd * c.cc * c.cd});
    stages.push_back({k * 3920 * c.ce, 0});
    stages.push_back({k * c.tau, 0});
  } else {
    const Earlier& c = kEarlier[setting];
    stages.push_back({k * 2 * c.r * c.c1, k * k * c.r * c.r * c.c1 * c.c2});
    stages.push_back({k * c.tau, 0});
  }
  return stages;
}

// A stage by the bilinear transform at step h, unwarped: the lock-in's
// frequencies lie far below the substep rate, where its error is a few
// parts in ten million.
struct Section {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
};

Section Design(const Stage& s, double h) {
  Section f;
  const double k = 2 / h;
  if (s.b > 0) {
    const double norm = 1 / (1 + s.a * k + s.b * k * k);
    f.b0 = norm;
    f.b1 = 2 * norm;
    f.b2 = norm;
    f.a1 = (2 - 2 * s.b * k * k) * norm;
    f.a2 = (1 - s.a * k + s.b * k * k) * norm;
  } else {
    const double norm = 1 / (1 + s.a * k);
    f.b0 = norm;
    f.b1 = norm;
    f.a1 = (1 - s.a * k) * norm;
  }
  return f;
}

// Each stage passes a steady input unchanged: it starts settled on x.
void Settle(Section& f, double x) {
  f.z2 = (f.b2 - f.a2) * x;
  f.z1 = (f.b1 - f.a1) * x + f.z2;
}

double Run(Section& f, double x) {
  const double y = f.b0 * x + f.z1;
  f.z1 = f.b1 * x - f.a1 * y + f.z2;
  f.z2 = f.b2 * x - f.a2 * y;
  return y;
}

double Normal(uint64_t& state) {
  const double u1 = Uniform(state) + 1e-300;
  const double u2 = Uniform(state);
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
}

// Substeps of a frame: whole nanoseconds, about a quarter of a microsecond.
int64_t Substeps(int64_t frameNs) {
  int64_t n = std::max<int64_t>(1, frameNs / 250);
  while (frameNs % n != 0) --n;
  return n;
}

double StimulusFilterTau(bool slow) { return slow ? 1.05e-5 : 5.0e-7; }

// The stages from the DA output to the conversion, the cell aside.
std::vector<Stage> PathStages(const Ymp5TruthEmu& t, const std::array<uint16_t, 48>& m,
                              const Ymp5InterfaceTimingEmu& interface) {
  const double tauS = StimulusFilterTau(Bit(m, 33, 2));
  std::vector<Stage> stages = {{tauS, 0}, {tauS, 0}, {interface.tauOut, 0}};
  for (const Stage& s : Filter1Stages(t.cellPath, Filter1Setting(m))) stages.push_back(s);
  stages.push_back({interface.tauIn, 0});
  return stages;
}

std::complex<double> Response(const Stage& s, double omega) {
  return 1.0 / std::complex<double>(1 - s.b * omega * omega, s.a * omega);
}

const std::array<uint16_t, 48>& Mirror(const Ymp5BoardEmu& rack, int32_t board) {
  return rack.mirror[static_cast<size_t>(board < 0 ? 0 : board % kMaxBoards_Ymp5BoardEmu)];
}

// Steps without a reading that a conversion still runs through: enough for
// the slowest stage (20 us) to settle many times over.
constexpr int64_t kLongestRun = 2000;

}  // namespace

void SeedCellPath_Ymp5ModelEmu(Ymp5CellPathTruthEmu& t, uint64_t& state) {
  t.generation = 3;
  for (double& k : t.filter1Scale) k = Near(state, 1.0, 0.004);
  t.lagScale = Near(state, 1.0, 0.03);
}

double CellPathLag_Ymp5ModelEmu(const Ymp5CellPathTruthEmu& t, int32_t gainRange, bool olderFilter2) {
  const double perHz = kLagPerHz[std::min<int32_t>(t.generation, 3)][std::clamp(gainRange, 0, 2)] * t.lagScale +
                       (olderFilter2 ? -kOlderFilter2PerHz : 0.0);
  return perHz / 360.0;
}

std::complex<double> CellPathBoardResponse_Ymp5ModelEmu(const Ymp5CellPathTruthEmu& t, int32_t filter1,
                                                        int32_t gainRange, bool slowStimulusFilter,
                                                        bool olderFilter2, double hz) {
  const double omega = 2 * std::numbers::pi * hz;
  const std::complex<double> stimulus = Response({StimulusFilterTau(slowStimulusFilter), 0}, omega);
  std::complex<double> gain = stimulus * stimulus;
  for (const Stage& s : Filter1Stages(t, std::clamp(filter1, 0, 3))) gain *= Response(s, omega);
  return gain * std::polar(1.0, -omega * CellPathLag_Ymp5ModelEmu(t, gainRange, olderFilter2));
}

void CellImonSweep_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, Ymp5CellState& cell,
                                const Ymp5InterfaceTimingEmu& interface, const double* stimulusVolts, int32_t count,
                                int64_t startNs, int64_t frameNs, double* out) {
  if (count <= 0 || frameNs <= 0) return;
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  const std::array<uint16_t, 48>& m = Mirror(rack, board);
  const int64_t n = Substeps(frameNs);
  const int64_t stepNs = frameNs / n;
  const double h = static_cast<double>(stepNs) * 1e-9;

  std::vector<Section> sections;
  for (const Stage& s : PathStages(t, m, interface)) {
    if (s.a > 0 || s.b > 0) sections.push_back(Design(s, h));
  }

  // The monitored current substep by substep: each substep's mean current
  // stands for the middle of the substep. What it moved before the sweep
  // is no part of it.
  ReadCurrent_Ymp5CellEmu(cell, startNs);
  std::vector<double> current(static_cast<size_t>(count * n));
  for (int32_t j = 0; j < count; ++j) {
    const int64_t frameStart = startNs + j * frameNs;
    SetStimulus_Ymp5CellEmu(cell, stimulusVolts[j], frameStart);
    for (int64_t i = 0; i < n; ++i) {
      double x = ReadCurrent_Ymp5CellEmu(cell, frameStart + (i + 1) * stepNs) * cell.analog.currentGain;
      if (j == 0 && i == 0) {
        for (Section& s : sections) Settle(s, x);
      }
      for (Section& s : sections) x = Run(s, x);
      current[static_cast<size_t>(j * n + i)] = x;
    }
  }
  // Each frame's conversion, the board's lag earlier (later where the lag
  // is negative: such a board's last frames read the end of the sweep),
  // between the two substeps around it; the monitor's offset is zeroed, as
  // the driver's set-up leaves it.
  const double lag = CellPathLag_Ymp5ModelEmu(t.cellPath, ProbeRange_Ymp5ModelEmu(m), t.filter2.original);
  const double last = static_cast<double>(count * n - 1);
  for (int32_t j = 0; j < count; ++j) {
    const double at = std::clamp((j * (frameNs * 1e-9) + interface.conversion - lag) / h - 0.5, 0.0, last);
    const auto below = static_cast<size_t>(std::floor(at));
    const size_t above = std::min(below + 1, current.size() - 1);
    const double part = at - std::floor(at);
    out[j] = current[below] * (1 - part) + current[above] * part + t.noise * Normal(model.noiseState);
  }
}

double CellImonRead_Ymp5ModelEmu(Ymp5ModelEmu& model, const Ymp5BoardEmu& rack, int32_t board, Ymp5CellState& cell,
                                 const Ymp5InterfaceTimingEmu& interface, Ymp5CellPathLiveEmu& live,
                                 const Ymp5CellPathOutputsEmu& outputs) {
  const int64_t frameNs = outputs.frameNs;
  const Ymp5TruthEmu& t = Truth_Ymp5ModelEmu(model, board);
  const std::array<uint16_t, 48>& m = Mirror(rack, board);
  const double lag = CellPathLag_Ymp5ModelEmu(t.cellPath, ProbeRange_Ymp5ModelEmu(m), t.filter2.original);
  constexpr double h = kCellPathStepNs * 1e-9;
  const int64_t size = static_cast<int64_t>(live.output.size());
  // The steps start at the frames: a frame off the grid lays it anew.
  if (live.step >= 0 && (frameNs - live.originNs) % kCellPathStepNs != 0) live.step = -1;
  if (live.step < 0) live.originNs = frameNs % kCellPathStepNs;
  const int64_t origin = live.originNs;
  // The conversion in steps; each step's output stands for its middle.
  const double at = (static_cast<double>(frameNs - origin) * 1e-9 + interface.conversion - lag) / h + 0.5;
  const int64_t last =
      std::max<int64_t>(static_cast<int64_t>(std::floor(at)) + 1, (frameNs - origin) / kCellPathStepNs + 1);

  const uint64_t design = 1 + (static_cast<uint64_t>(m[28] & 15) | static_cast<uint64_t>(Bit(m, 33, 2)) << 4 |
                               static_cast<uint64_t>(t.cellPath.generation) << 5 | model.seeds << 8);
  // A cell moved on without this path (an output between readings) starts
  // it afresh from where the cell stands.
  const int64_t cellStep = (cell.timeNs - origin + kCellPathStepNs - 1) / kCellPathStepNs;
  const bool fresh = live.step < 0 || cellStep > live.step || last - live.step > kLongestRun;
  if (fresh) {
    live.step = std::min(std::max({int64_t{0}, last - kLongestRun, cellStep}), last - 1);
    // What the cell moved before the run is no part of it.
    ReadCurrent_Ymp5CellEmu(cell, origin + live.step * kCellPathStepNs);
  }
  if (fresh || design != live.design) {
    const double x = cell.lastCurrent * cell.analog.currentGain;
    live.stages = 0;
    for (const Stage& s : PathStages(t, m, interface)) {
      if ((s.a <= 0 && s.b <= 0) || live.stages >= static_cast<int32_t>(live.stage.size())) continue;
      Section f = Design(s, h);
      Settle(f, x);
      live.stage[static_cast<size_t>(live.stages++)] = {f.b0, f.b1, f.b2, f.a1, f.a2, f.z1, f.z2};
    }
    live.design = design;
    if (fresh) live.output.fill(x);
  }

  // The outputs the steps reach, each at its frame; one already passed
  // (the cell is there) changes nothing.
  int32_t next = 0;
  const auto change = [&](int64_t until) {
    for (; next < outputs.count && frameNs + next * outputs.periodNs < until; ++next)
      SetStimulus_Ymp5CellEmu(cell, outputs.volts[static_cast<size_t>(next)], frameNs + next * outputs.periodNs);
  };
  while (live.step < last) {
    const int64_t end = origin + (live.step + 1) * kCellPathStepNs;
    change(end);
    double x = ReadCurrent_Ymp5CellEmu(cell, end) * cell.analog.currentGain;
    for (int32_t i = 0; i < live.stages; ++i) {
      Ymp5CellPathStageEmu& f = live.stage[static_cast<size_t>(i)];
      const double y = f.b0 * x + f.z1;
      f.z1 = f.b1 * x - f.a1 * y + f.z2;
      f.z2 = f.b2 * x - f.a2 * y;
      x = y;
    }
    ++live.step;
    live.output[static_cast<size_t>(live.step % size)] = x;
  }
  change(frameNs + 1);
  // Between the two steps around the conversion; a conversion further back
  // than the kept steps reads the oldest.
  const double from = std::clamp(at, static_cast<double>(live.step - size + 2), static_cast<double>(live.step));
  const auto below = static_cast<int64_t>(std::floor(from));
  const int64_t above = std::min(below + 1, live.step);
  const double part = from - static_cast<double>(below);
  return live.output[static_cast<size_t>(below % size)] * (1 - part) +
         live.output[static_cast<size_t>(above % size)] * part + t.noise * Normal(model.noiseState);
}
