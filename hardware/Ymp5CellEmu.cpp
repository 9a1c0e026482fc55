/*
 * Advances the pipette, cell and compensation states through emulated time and accumulates the
 * charge the monitor sees, so ReadCurrent can return the mean current over each read interval.
 * Every setter first advances the states to its time under the old settings and then changes what
 * is held. A scheduled parameter change is applied at its exact time inside Advance. Without Rs
 * compensation each state relaxes exponentially on its own and Relax gives its exact charge. With
 * it the states are coupled through the correction and are integrated together in fixed classic
 * Runge–Kutta steps.
 */
#include "hardware/Ymp5CellEmu.h"

#include "hardware/ModelCell.h"

#include <algorithm>
#include <cmath>

namespace {

// State x relaxing towards `target` with time constant `tau` for `dt`
// seconds; returns the integral of (drive - x) over that time.
double Relax(double& x, double target, double tau, double drive, double dt) {
  // A zero, negative or NaN tau settles the state at once.
  if (!(tau > 0.0)) {
    x = target;
    return (drive - target) * dt;
  }
  const double e = ExpNeg_ModelCell(dt / tau);
  // The exact integral of drive - x: with x 0, target and drive 1, tau 1 and dt 1, it gives 0 + 1
  // × (1 - e⁻¹) ≈ 0.632.
  const double integral = (drive - target) * dt - (x - target) * tau * (1.0 - e);
  x = target + (x - target) * e;
  return integral;
}

// The coupled states under Rs compensation: pipette, membrane, C-fast and
// C-slow circuits, the correction, and the monitored charge.
struct Coupled {
  double vp, vm, vf, vc, vr, q;
};

Coupled Slope(const Ymp5CellState& cell, const Coupled& x) {
  const Ymp5CellParams& p = cell.params;
  const Ymp5Analog& a = cell.analog;
  // va is the command with the correction, which the compensation circuits follow; v adds the
  // offset DAC and the electrode offset.
  const double va = cell.command + x.vr;
  const double v = va + a.vpOffset + p.offset;
  Coupled d{};
  // The leak compensation follows va, so it includes the correction.
  double monitor = p.Gseal * v - a.gleak * va;
  if (p.Cp > 0.0 && p.tauP > 0.0) {
    d.vp = (v - x.vp) / p.tauP;
    monitor += p.Cp * d.vp;
  }
  if (p.Cm > 0.0 && p.Rs > 0.0) {
    const double i = (v - x.vm) / p.Rs;
    d.vm = (i - p.Gm * x.vm) / p.Cm;
    monitor += i;
  }
  if (a.cfast > 0.0 && a.cfastTau > 0.0) {
    d.vf = (va - x.vf) / a.cfastTau;
    monitor -= a.cfast * d.vf;
  }
  double slow = 0.0;
  if (a.cslow > 0.0 && a.gseries > 0.0) {
    slow = a.gseries * (va - x.vc);
    d.vc = slow / a.cslow;
    monitor -= slow;
  }
  // rsTau is positive here, since only AdvanceHeld calls this path and only with rsTau > 0. The
  // C-slow injection is added back so the correction sees the whole cell current.
  d.vr = (a.rsComp * (monitor + slow) - x.vr) / a.rsTau;
  d.q = monitor;
  return d;
}

Coupled Add(const Coupled& x, const Coupled& d, double h) {
  return {x.vp + h * d.vp, x.vm + h * d.vm, x.vf + h * d.vf, x.vc + h * d.vc, x.vr + h * d.vr, x.q + h * d.q};
}

// Steps well inside the fastest time constant of the loop.
void AdvanceCoupled(Ymp5CellState& cell, double dt) {
  const Ymp5CellParams& p = cell.params;
  const Ymp5Analog& a = cell.analog;
  double fastest = a.rsTau;
  if (p.Cp > 0.0 && p.tauP > 0.0) fastest = std::min(fastest, p.tauP);
  if (a.cfast > 0.0 && a.cfastTau > 0.0) fastest = std::min(fastest, a.cfastTau);
  // The membrane constant with Rs and 1/Gm in parallel: Rs 10 MΩ, Cm 20 pF and Gm 0 give 200 µs.
  if (p.Cm > 0.0 && p.Rs > 0.0) fastest = std::min(fastest, p.Rs * p.Cm / (1.0 + p.Rs * p.Gm));
  // At least 20 steps per fastest constant: dt 1 ms with a fastest constant of 2 µs gives 10000
  // steps.
  const int64_t steps = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(dt / (fastest / 20.0))));
  const double h = dt / static_cast<double>(steps);
  // q starts at zero, so x.q ends as the charge moved during this dt.
  Coupled x{cell.vp, cell.vm, cell.vf, cell.vc, cell.vr, 0.0};
  for (int64_t i = 0; i < steps; ++i) {
    const Coupled k1 = Slope(cell, x);
    const Coupled k2 = Slope(cell, Add(x, k1, h / 2));
    const Coupled k3 = Slope(cell, Add(x, k2, h / 2));
    const Coupled k4 = Slope(cell, Add(x, k3, h));
    x = Add(x, Coupled{k1.vp + 2 * k2.vp + 2 * k3.vp + k4.vp, k1.vm + 2 * k2.vm + 2 * k3.vm + k4.vm,
                       k1.vf + 2 * k2.vf + 2 * k3.vf + k4.vf, k1.vc + 2 * k2.vc + 2 * k3.vc + k4.vc,
                       k1.vr + 2 * k2.vr + 2 * k3.vr + k4.vr, k1.q + 2 * k2.q + 2 * k3.q + k4.q},
            h / 6);
  }
  cell.vp = x.vp;
  cell.vm = x.vm;
  cell.vf = x.vf;
  cell.vc = x.vc;
  cell.vr = x.vr;
  cell.charge += x.q;
}

void AdvanceHeld(Ymp5CellState& cell, int64_t nowNs) {
  if (nowNs <= cell.timeNs) return;
  const double dt = static_cast<double>(nowNs - cell.timeNs) * 1e-9;
  if (cell.analog.rsComp > 0.0 && cell.analog.rsTau > 0.0) {
    AdvanceCoupled(cell, dt);
    cell.timeNs = nowNs;
    return;
  }
  // Without compensation the correction is dropped at once.
  cell.vr = 0.0;
  const Ymp5CellParams& p = cell.params;
  const Ymp5Analog& a = cell.analog;
  const double vc = cell.command;
  const double v = PipetteVolts_Ymp5CellEmu(cell);
  double q = 0.0;
  // The integral of (V - vp) times Cp/tauP is the pipette's charge.
  if (p.Cp > 0.0 && p.tauP > 0.0) q += p.Cp / p.tauP * Relax(cell.vp, v, p.tauP, v, dt);
  if (p.Cm > 0.0 && p.Rs > 0.0) {
    const double gs = 1.0 / p.Rs;
    // The cell node relaxes toward the Rs–Gm divider of V with time constant Cm/(1/Rs + Gm); its
    // charge is gs times the integral of (V - vm).
    q += gs * Relax(cell.vm, v * gs / (gs + p.Gm), p.Cm / (gs + p.Gm), v, dt);
  }
  q += p.Gseal * v * dt;
  if (a.cfast > 0.0 && a.cfastTau > 0.0) q -= a.cfast / a.cfastTau * Relax(cell.vf, vc, a.cfastTau, vc, dt);
  if (a.cslow > 0.0 && a.gseries > 0.0) q -= a.gseries * Relax(cell.vc, vc, a.cslow / a.gseries, vc, dt);
  q -= a.gleak * vc * dt;
  cell.charge += q;
  cell.timeNs = nowNs;
}

void Advance(Ymp5CellState& cell, int64_t nowNs) {
  // The states are advanced to changeNs under the old parameters first, so the change takes effect
  // at its exact time.
  if (cell.changeNs >= 0 && cell.changeNs <= nowNs) {
    AdvanceHeld(cell, cell.changeNs);
    cell.params = cell.change;
    cell.changeNs = -1;
  }
  AdvanceHeld(cell, nowNs);
}

}  // namespace

void Init_Ymp5CellEmu(Ymp5CellState& cell, const Ymp5CellParams& params, int64_t nowNs) {
  // The analogue settings survive Init; the stimulus, the command and every state return to zero.
  const Ymp5Analog analog = cell.analog;
  cell = Ymp5CellState{};
  cell.params = params;
  cell.analog = analog;
  cell.timeNs = nowNs;
  cell.readNs = nowNs;
}

void ScheduleChange_Ymp5CellEmu(Ymp5CellState& cell, const Ymp5CellParams& params, int64_t atNs) {
  cell.change = params;
  // A negative time is clamped to 0, so a change in the past is applied at the next advance.
  cell.changeNs = std::max<int64_t>(atNs, 0);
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
  // A second read at the same time returns the last answer instead of dividing by zero, and the
  // charge stays for the next interval.
  if (nowNs <= cell.readNs) return cell.lastCurrent;
  cell.lastCurrent = cell.charge / (static_cast<double>(nowNs - cell.readNs) * 1e-9);
  cell.charge = 0.0;
  cell.readNs = nowNs;
  return cell.lastCurrent;
}

double PipetteVolts_Ymp5CellEmu(const Ymp5CellState& cell) {
  return cell.command + cell.vr + cell.analog.vpOffset + cell.params.offset;
}
