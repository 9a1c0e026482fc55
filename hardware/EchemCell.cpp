// Reversible couple behind Ru and Cdl, with implicit diffusion on a growing grid.
#include "hardware/EchemCell.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFaraday = 96485.33212;     // C/mol
constexpr double kGasConstant = 8.314462618;  // J/(mol K)
// The first spacing is well below the diffusion length of a 1 ms step
// (1 um at D = 1e-9 m^2/s); the last node lies centimetres out, beyond
// what any recording of minutes reaches.
constexpr double kFirstSpacing = 0.1e-6;
constexpr double kGrowth = 1.04;
constexpr int kNodes = 250;
// Each advance starts with a short step and lengthens the next ones: the
// change a new command sets off is followed closely, the calm after it
// cheaply (backward Euler stays stable at any step).
constexpr double kFirstStep = 1e-5;  // s
constexpr double kStepGrowth = 1.2;
constexpr double kLongestStep = 5e-3;  // s

double OxidisedShare(const EchemCellParams& p, double edl) {
  return 1.0 / (1.0 + std::exp(-(edl - p.formalPotential) / ThermalVoltage_EchemCell(p)));
}

double Bulk(const EchemCellState& cell) {
  return cell.params.concentration * OxidisedShare(cell.params, cell.params.restPotential);
}

// -nFAD dC_O/dx at the electrode, the gradient from the first three nodes.
double FaradaicCurrent(const EchemCellState& cell) {
  const std::vector<double>& x = cell.x;
  const std::vector<double>& c = cell.oxidised;
  const double h0 = x[1] - x[0];
  const double h1 = x[2] - x[1];
  const double slope = -(2.0 * h0 + h1) / (h0 * (h0 + h1)) * c[0] + (h0 + h1) / (h0 * h1) * c[1] -
                       h0 / (h1 * (h0 + h1)) * c[2];
  const EchemCellParams& p = cell.params;
  return -p.electrons * kFaraday * p.area * p.diffusion * slope;
}

// One backward Euler step of the diffusion; the surface held at `surface`,
// or (open circuit) without flux through it.
void Diffuse(EchemCellState& cell, double dt, bool open, double surface) {
  const int n = static_cast<int>(cell.x.size());
  // Work rows kept with the cell: a sampled cell steps tens of thousands of
  // times a second of recording.
  std::vector<double>& lower = cell.work[0];
  std::vector<double>& diag = cell.work[1];
  std::vector<double>& upper = cell.work[2];
  std::vector<double>& rhs = cell.work[3];
  lower.assign(n, 0.0);
  diag.assign(n, 1.0);
  upper.assign(n, 0.0);
  rhs.assign(cell.oxidised.begin(), cell.oxidised.end());
  const double d = cell.params.diffusion * dt;
  if (open) {
    const double h0 = cell.x[1] - cell.x[0];
    upper[0] = -2.0 * d / (h0 * h0);
    diag[0] = 1.0 - upper[0];
  } else {
    rhs[0] = surface;
  }
  for (int j = 1; j < n - 1; ++j) {
    const double hl = cell.x[j] - cell.x[j - 1];
    const double hr = cell.x[j + 1] - cell.x[j];
    lower[j] = -2.0 * d / ((hl + hr) * hl);
    upper[j] = -2.0 * d / ((hl + hr) * hr);
    diag[j] = 1.0 - lower[j] - upper[j];
  }
  rhs[n - 1] = Bulk(cell);
  // Thomas algorithm: the matrix is diagonally dominant.
  for (int j = 1; j < n; ++j) {
    const double m = lower[j] / diag[j - 1];
    diag[j] -= m * upper[j - 1];
    rhs[j] -= m * rhs[j - 1];
  }
  cell.oxidised[n - 1] = rhs[n - 1] / diag[n - 1];
  for (int j = n - 2; j >= 0; --j) {
    cell.oxidised[j] = (rhs[j] - upper[j] * cell.oxidised[j + 1]) / diag[j];
  }
}

void Step(EchemCellState& cell, double dt) {
  const EchemCellParams& p = cell.params;
  if (cell.open) {
    Diffuse(cell, dt, true, 0.0);
    const double share = std::clamp(cell.oxidised[0] / p.concentration, 1e-300, 1.0 - 1e-16);
    cell.edl = NernstPotential_EchemCell(p, share);
    cell.faradaic = 0.0;
    cell.current = 0.0;
    return;
  }
  const double before = cell.edl;
  if (p.Ru <= 0.0) {
    cell.edl = cell.command;
  } else {
    // The faradaic current of the step before drops its part across Ru.
    const double target = cell.command - cell.faradaic * p.Ru;
    cell.edl = p.Cdl > 0.0 ? target + (cell.edl - target) * std::exp(-dt / (p.Ru * p.Cdl)) : target;
  }
  Diffuse(cell, dt, false, p.concentration * OxidisedShare(p, cell.edl));
  cell.faradaic = FaradaicCurrent(cell);
  if (p.Ru > 0.0 && p.Cdl > 0.0) {
    cell.current = (cell.command - cell.edl) / p.Ru;
  } else {
    cell.current = cell.faradaic + p.Cdl * (cell.edl - before) / dt;
  }
}

void Advance(EchemCellState& cell, int64_t nowNs) {
  if (nowNs <= cell.timeNs) return;
  double left = static_cast<double>(nowNs - cell.timeNs) * 1e-9;
  double dt = cell.nextStep > 0.0 ? cell.nextStep : kFirstStep;
  while (left > 0.0) {
    // A last step shorter than half of the one planned joins it.
    const double step = left < 1.5 * dt ? left : dt;
    Step(cell, step);
    cell.charge += cell.current * step;
    left -= step;
    dt = std::min(dt * kStepGrowth, kLongestStep);
  }
  cell.nextStep = dt;
  cell.timeNs = nowNs;
}

}  // namespace

double ThermalVoltage_EchemCell(const EchemCellParams& params) {
  return kGasConstant * params.temperature / (std::max(params.electrons, 1) * kFaraday);
}

double NernstPotential_EchemCell(const EchemCellParams& params, double oxidisedShare) {
  return params.formalPotential + ThermalVoltage_EchemCell(params) * std::log(oxidisedShare / (1.0 - oxidisedShare));
}

void Init_EchemCell(EchemCellState& cell, const EchemCellParams& params, int64_t nowNs) {
  cell.params = params;
  cell.params.electrons = std::max(params.electrons, 1);
  cell.command = params.restPotential;
  cell.edl = params.restPotential;
  cell.current = 0.0;
  cell.faradaic = 0.0;
  cell.open = false;
  cell.timeNs = nowNs;
  cell.charge = 0.0;
  cell.readNs = nowNs;
  cell.nextStep = kFirstStep;
  cell.x.assign(kNodes, 0.0);
  double h = kFirstSpacing;
  for (int j = 1; j < kNodes; ++j) {
    cell.x[j] = cell.x[j - 1] + h;
    h *= kGrowth;
  }
  cell.oxidised.assign(kNodes, Bulk(cell));
}

void SetCommand_EchemCell(EchemCellState& cell, double volts, int64_t nowNs) {
  Advance(cell, nowNs);
  volts *= cell.params.commandGain;
  // A sample of the inputs in between goes on with the steps under way.
  if (volts != cell.command) cell.nextStep = kFirstStep;
  cell.command = volts;
}

void SetOpen_EchemCell(EchemCellState& cell, bool open, int64_t nowNs) {
  Advance(cell, nowNs);
  if (open != cell.open) cell.nextStep = kFirstStep;
  cell.open = open;
}

double SampleCurrent_EchemCell(EchemCellState& cell, int64_t nowNs) {
  Advance(cell, nowNs);
  const double span = static_cast<double>(cell.timeNs - cell.readNs) * 1e-9;
  const double mean = cell.params.averagedCurrent && span > 0.0 ? cell.charge / span : cell.current;
  cell.charge = 0.0;
  cell.readNs = cell.timeNs;
  return mean * cell.params.currentGain;
}

double SamplePotential_EchemCell(EchemCellState& cell, int64_t nowNs) {
  Advance(cell, nowNs);
  return (cell.open ? cell.edl : cell.command) * cell.params.potentialGain;
}
