// First-order membrane with a held command, advanced exactly between updates.
#include "hardware/ModelCell.h"

#include <cmath>

namespace {

// ln 2 in two parts: the high part times any reduction count below 2^11 is
// exact, so the reduced argument keeps full precision (Cody and Waite).
constexpr double kLn2 = 0.6931471805599453;
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;

uint64_t NextRandom(uint64_t& state) {
  // splitmix64: integer operations only, the same on every machine.
  state += 0x9E3779B97F4A7C15ull;
  uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A standard normal value approximated by the sum of twelve uniforms (mean
// 6, variance 1): exact sums of 53-bit fractions, no library functions.
double NextGauss(uint64_t& state) {
  double sum = 0.0;
  for (int i = 0; i < 12; ++i) {
    sum += static_cast<double>(NextRandom(state) >> 11) * 0x1.0p-53;
  }
  return sum - 6.0;
}

double Current(const ModelCellState& cell) {
  return cell.command / cell.params.R;
}

void Advance(ModelCellState& cell, int64_t nowNs) {
  const double target = cell.command;  // I x R
  if (cell.params.C <= 0.0) {
    cell.vm = target;  // no membrane: follows the command at once
    cell.timeNs = nowNs > cell.timeNs ? nowNs : cell.timeNs;
    return;
  }
  if (nowNs <= cell.timeNs) {
    return;
  }
  {
    const double dt = static_cast<double>(nowNs - cell.timeNs) * 1e-9;
    const double tau = cell.params.R * cell.params.C;
    cell.vm = target + (cell.vm - target) * ExpNeg_ModelCell(dt / tau);
  }
  cell.timeNs = nowNs;
}

}  // namespace

double ExpNeg_ModelCell(double x) {
  if (!(x > 0.0)) {
    return 1.0;
  }
  if (x > 745.0) {
    return 0.0;
  }
  // exp(-x) = 2^-n exp(-r) with r = x - n ln2 in [0, ln2).
  const double n = std::floor(x / kLn2);
  double r = (x - n * kLn2High) - n * kLn2Low;
  if (r < 0.0) {
    r = 0.0;
  }
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k <= 22; ++k) {
    term = term * (-r) / k;
    sum += term;
  }
  return std::ldexp(sum, -static_cast<int>(n));
}

void Init_ModelCell(ModelCellState& cell, const ModelCellParams& params, int64_t nowNs) {
  cell.params = params;
  if (!(cell.params.R > 0.0)) {
    cell.params.R = 1.0;
  }
  cell.command = 0.0;
  cell.vm = 0.0;
  cell.timeNs = nowNs;
  cell.random = params.seed;
}

ModelCellParams TypicalCell_ModelCell() {
  ModelCellParams p;
  p.R = 500e6;
  p.C = 20e-12;
  p.Rs = 10e6;
  p.noise = 0.2e-3;
  p.seed = 1;
  return p;
}

void SetCommand_ModelCell(ModelCellState& cell, double volts, int64_t nowNs) {
  Advance(cell, nowNs);
  cell.command = volts;
}

double Sample_ModelCell(ModelCellState& cell, int64_t nowNs) {
  Advance(cell, nowNs);
  double v = cell.params.gain * (cell.vm + Current(cell) * cell.params.Rs) + cell.params.offset;
  if (cell.params.noise > 0.0) {
    v += cell.params.noise * NextGauss(cell.random);
  }
  return v;
}
