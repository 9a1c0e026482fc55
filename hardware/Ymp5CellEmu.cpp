#include "hardware/Ymp5CellEmu.h"

#include "hardware/ModelCell.h"

namespace {

// State x relaxing towards `target` with time constant `tau` for `dt`
// seconds; returns the integral of (drive - x) over that time.
double Relax(double& x, double target, double tau, double drive, double dt) {
  if (!(tau > 0.0)) {
    x = target;
    return (drive - target) * dt;
  }
  const double e = ExpNeg_ModelCell(dt / tau);
  const double integral = (drive - target) * dt - (x - target) * tau * (1.0 - e);
  x = target + (x - target) * e;
  return integral;
}

void Advance(Ymp5CellState& cell, int64_t nowNs) {
  if (nowNs <= cell.timeNs) return;
  const double dt = static_cast<double>(nowNs - cell.timeNs) * 1e-9;
  const Ymp5CellParams& p = cell.params;
  const Ymp5Analog& a = cell.analog;
  const double vc = cell.command;
  const double v = PipetteVolts_Ymp5CellEmu(cell);
  double q = 0.0;
  if (p.Cp > 0.0 && p.tauP > 0.0) q += p.Cp / p.tauP * Relax(cell.vp, v, p.tauP, v, dt);
  if (p.Cm > 0.0 && p.Rs > 0.0) {
    const double gs = 1.0 / p.Rs;
    q += gs * Relax(cell.vm, v * gs / (gs + p.Gm), p.Cm / (gs + p.Gm), v, dt);
  }
  q += p.Gseal * v * dt;
  if (a.cfast > 0.0 && a.cfastTau > 0.0) q -= a.cfast / a.cfastTau * Relax(cell.vf, vc, a.cfastTau, vc, dt);
  if (a.cslow > 0.0 && a.gseries > 0.0) q -= a.gseries * Relax(cell.vc, vc, a.cslow / a.gseries, vc, dt);
  q -= a.gleak * vc * dt;
  cell.charge += q;
  cell.timeNs = nowNs;
}

}  // namespace

void Init_Ymp5CellEmu(Ymp5CellState& cell, const Ymp5CellParams& params, int64_t nowNs) {
  const Ymp5Analog analog = cell.analog;
  cell = Ymp5CellState{};
  cell.params = params;
  cell.analog = analog;
  cell.timeNs = nowNs;
  cell.readNs = nowNs;
}

void SetAnalog_Ymp5CellEmu(Ymp5CellState& cell, const Ymp5Analog& analog, int64_t nowNs) {
  Advance(cell, nowNs);
  cell.analog = analog;
  cell.command = cell.stimulus * analog.stimScale;
}

void SetStimulus_Ymp5CellEmu(Ymp5CellState& cell, double stimulusVolts, int64_t nowNs) {
  Advance(cell, nowNs);
  cell.stimulus = stimulusVolts;
  cell.command = stimulusVolts * cell.analog.stimScale;
}

double ReadCurrent_Ymp5CellEmu(Ymp5CellState& cell, int64_t nowNs) {
  Advance(cell, nowNs);
  if (nowNs <= cell.readNs) return cell.lastCurrent;
  cell.lastCurrent = cell.charge / (static_cast<double>(nowNs - cell.readNs) * 1e-9);
  cell.charge = 0.0;
  cell.readNs = nowNs;
  return cell.lastCurrent;
}

double PipetteVolts_Ymp5CellEmu(const Ymp5CellState& cell) {
  return cell.command + cell.analog.vpOffset + cell.params.offset;
}
