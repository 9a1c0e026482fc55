#include "hardware/Ymp5ModelEmuHeld.h"

#include <cmath>
#include <numbers>

#include "hardware/Ymp5ModelEmu.h"


namespace {

using Complex = std::complex<double>;

bool SameSections(const Ymp5HeldBlockEmu& block, const Ymp5SectionEmu* sections, int32_t count) {
  if (block.sections != count) return false;
  for (int32_t i = 0; i < count; ++i) {
    const auto k = static_cast<size_t>(i);
    if (block.corners[k] != sections[i].corner || block.qs[k] != sections[i].q) return false;
  }
  return true;
}

}  // namespace

bool DesignHeldBlock_Ymp5ModelEmu(Ymp5HeldBlockEmu& block, const Ymp5SectionEmu* sections, int32_t count,
                                  double dt, double delay) {
  const bool same = SameSections(block, sections, count);
  if (block.dt == dt && block.delay == delay && same) return true;
  std::array<Complex, kMaxHeldModes_Ymp5ModelEmu> poles{};
  int32_t n = 0;
  for (int32_t k = 0; k < count; ++k) {
    const Ymp5SectionEmu& s = sections[k];
    // Equal sections a few parts in a million apart, so that every pole is
    // simple; a double pole split a little apart likewise.
    const double w = 2 * std::numbers::pi * s.corner * (1 + 2e-6 * static_cast<double>(k));
    const int32_t order = s.q > 0 ? 2 : 1;
    if (n + order > kMaxHeldModes_Ymp5ModelEmu) return false;
    if (order == 1) {
      poles[static_cast<size_t>(n++)] = -w;
      continue;
    }
    const double q = std::abs(s.q - 0.5) < 1e-6 ? 0.5 + 1e-6 : s.q;
    const Complex root = std::sqrt(Complex(w * w / (4 * q * q) - w * w, 0));
    poles[static_cast<size_t>(n++)] = -w / (2 * q) + root;
    poles[static_cast<size_t>(n++)] = -w / (2 * q) - root;
  }
  // H(s) = prod(-p_j) / prod(s - p_j), one at DC; its step response's term
  // at p_i, Res(H(s)/s, p_i), is -prod_(j != i)(-p_j / (p_i - p_j)).
  for (int32_t i = 0; i < n; ++i) {
    const Complex p = poles[static_cast<size_t>(i)];
    Complex a = -1;
    for (int32_t j = 0; j < n; ++j) {
      const Complex other = poles[static_cast<size_t>(j)];
      if (j != i) a *= -other / (p - other);
    }
    block.decay[static_cast<size_t>(i)] = std::exp(p * dt);
    block.inject[static_cast<size_t>(i)] = std::exp(p * (dt - delay));
    block.weight[static_cast<size_t>(i)] = a;
  }
  // Other sections' modes are not these: their weights, large for poles
  // close together, would turn the state into nonsense. The circuit
  // switched; the block starts settled.
  if (!same) block.running = false;
  block.modes = n;
  block.sections = count;
  for (int32_t k = 0; k < count; ++k) {
    block.corners[static_cast<size_t>(k)] = sections[k].corner;
    block.qs[static_cast<size_t>(k)] = sections[k].q;
  }
  block.dt = dt;
  block.delay = delay;
  return true;
}

double StepHeldBlock_Ymp5ModelEmu(Ymp5HeldBlockEmu& block, double input) {
  if (!block.running) {
    block.state.fill(0);
    block.lastInput = input;
    block.running = true;
  }
  const double change = input - block.lastInput;
  block.lastInput = input;
  Complex out = input;
  for (int32_t i = 0; i < block.modes; ++i) {
    const auto k = static_cast<size_t>(i);
    block.state[k] = block.decay[k] * block.state[k] + block.inject[k] * change;
    out += block.weight[k] * block.state[k];
  }
  return out.real();
}

std::complex<double> PathResponse_Ymp5ModelEmu(const Ymp5PathEmu& path, double hz) {
  const Complex s(0, 2 * std::numbers::pi * hz);
  Complex h = path.gain * std::exp(-s * path.delay);
  for (const Ymp5SectionEmu& c : path.sections) {
    if (!(c.corner > 0)) continue;
    const double w0 = 2 * std::numbers::pi * c.corner;
    h *= c.q > 0 ? (c.lowPass * w0 * w0 + c.bandPass * w0 / c.q * s + c.highPass * s * s) /
                       (s * s + w0 / c.q * s + w0 * w0)
                 : (c.lowPass * w0 + c.highPass * s) / (s + w0);
  }
  return h;
}

std::complex<double> SampledPathResponse_Ymp5ModelEmu(const Ymp5PathEmu& path, double hz, double dt, double lead) {
  // Images beyond a few hundred sampling rates add less than the chirp's
  // own rounding.
  constexpr int32_t kImages = 400;
  const double rate = 1 / dt;
  Ymp5PathEmu sampled = path;
  sampled.delay = path.delay - lead;
  Complex sum = PathResponse_Ymp5ModelEmu(sampled, hz);
  for (int32_t k = 1; k <= kImages; ++k) {
    for (const double image : {hz + k * rate, hz - k * rate}) {
      sum += PathResponse_Ymp5ModelEmu(sampled, image) * (hz / image);
    }
  }
  return sum * std::exp(Complex(0, -2 * std::numbers::pi * hz * lead));
}
