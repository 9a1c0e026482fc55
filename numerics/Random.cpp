/*
 * Produces uniform deviates from one of two shuffled linear congruential schemes and derives
 * normal and exponential deviates from them, all through the single RandomState. Init_Random
 * stores the seed and kind and sets the reciprocal moduli that the draws multiply by, so it must
 * run before the first draw. A negative seed makes the next Ran1 or Ran2 call rebuild its shuffle
 * table. Random_Random dispatches on kind, and Gauss_Random keeps the second deviate of each pair
 * for the next call.
 */
#include "numerics/Random.h"

#include "base/RealTime.h"
#include "base/TermIO.h"

#include <cmath>

namespace {

// Each line gives the modulus, multiplier and increment of one generator, which Step takes in the
// order a, c, m.
constexpr int64_t kM1 = 259200, kA1 = 7141, kC1 = 54773;
constexpr int64_t kM2 = 134456, kA2 = 8121, kC2 = 28411;
constexpr int64_t kM3 = 243000, kA3 = 4561, kC3 = 51349;
constexpr int64_t kM = 714025, kA = 1366, kC = 150889;
constexpr int32_t kTable = 97;

struct RandomState {
  int64_t seed = 0;
  uint8_t kind = 0;
  double rm1 = 0.0, rm2 = 0.0, rm = 0.0;
  int64_t ix1 = 0, ix2 = 0, ix3 = 0;
  double r[kTable] = {};
  int64_t ir[kTable] = {};
  double waiting = 0.0;
  bool isWaiting = false;
};

RandomState state;

// Seeds and states live in 64 bits, so an extreme seed such as INT32_MIN
// cannot overflow the subtraction and every product stays exact. The result
// is taken non-negative, so the table index always lies inside the table.
int64_t Step(int64_t x, int64_t a, int64_t c, int64_t m) {
  int64_t v = (a * x + c) % m;
  return v < 0 ? v + m : v;
}

int64_t Mod(int64_t x, int64_t m) {
  int64_t v = x % m;
  return v < 0 ? v + m : v;
}

double Ran1() {
  RandomState& s = state;
  if (s.seed < 0) {
    s.ix1 = Mod(kC1 - s.seed, kM1);
    s.ix1 = Step(s.ix1, kA1, kC1, kM1);
    s.ix2 = Mod(s.ix1, kM2);
    s.ix1 = Step(s.ix1, kA1, kC1, kM1);
    s.ix3 = Mod(s.ix1, kM3);
    for (int32_t j = 0; j < kTable; ++j) {
      s.ix1 = Step(s.ix1, kA1, kC1, kM1);
      s.ix2 = Step(s.ix2, kA2, kC2, kM2);
      // (ix1 + ix2/kM2)/kM1 lies in [0, 1), because ix1 is at most kM1 - 1 and ix2/kM2 is below 1.
      s.r[j] = (static_cast<double>(s.ix1) + static_cast<double>(s.ix2) * s.rm2) * s.rm1;
    }
    // A non-negative seed marks the table as built, so later draws skip this block.
    s.seed = 1;
  }
  s.ix1 = Step(s.ix1, kA1, kC1, kM1);
  s.ix2 = Step(s.ix2, kA2, kC2, kM2);
  s.ix3 = Step(s.ix3, kA3, kC3, kM3);
  // ix3 lies in [0, kM3), so j lies in 0..96: the slot whose value is returned and then refilled.
  int64_t j = (kTable * s.ix3) / kM3;
  if (j < 0 || j >= kTable) {
    WriteLine_TermIO("Pause in RAN1");
    return 0.0;
  }
  double result = s.r[j];
  s.r[j] = (static_cast<double>(s.ix1) + static_cast<double>(s.ix2) * s.rm2) * s.rm1;
  return result;
}

double Ran2() {
  RandomState& s = state;
  if (s.seed < 0) {
    s.seed = Mod(kC - s.seed, kM);
    for (int32_t j = 0; j < kTable; ++j) {
      s.seed = Step(s.seed, kA, kC, kM);
      s.ir[j] = s.seed;
    }
    s.seed = Step(s.seed, kA, kC, kM);
    s.ix1 = s.seed;
  }
  // The slot comes from the previous output state ix1, which the draw then replaces with that
  // slot's content.
  int64_t j = (kTable * s.ix1) / kM;
  if (j < 0 || j >= kTable) {
    WriteLine_TermIO("Pause in RAN2");
    return -1.0;
  }
  s.ix1 = s.ir[j];
  double result = static_cast<double>(s.ix1) * s.rm;
  s.seed = Step(s.seed, kA, kC, kM);
  s.ir[j] = s.seed;
  return result;
}

}  // namespace

void InitModule_Random() {
  int64_t seed = -static_cast<int64_t>(std::trunc(GetTime_RealTime() / 65536.0));
  Init_Random(static_cast<int32_t>(seed), 0);
}

void Init_Random(int32_t seed, uint8_t kind) {
  state.seed = seed;
  state.kind = kind;
  state.rm1 = 1.0 / static_cast<double>(kM1);
  state.rm2 = 1.0 / static_cast<double>(kM2);
  state.rm = 1.0 / static_cast<double>(kM);
  state.isWaiting = false;
}

double Random_Random() {
  switch (state.kind) {
    case 0:
      return Ran1();
    case 1:
      return Ran2();
    default:
      return -1.0;
  }
}

double Gauss_Random() {
  if (state.isWaiting) {
    state.isWaiting = false;
    return state.waiting;
  }
  double a;
  double b;
  double rsq;
  // An invalid kind draws -1 forever; bound the rejection loop so that the
  // caller gets a value instead of a hang.
  int32_t tries = 0;
  do {
    a = 2.0 * Random_Random() - 1.0;
    b = 2.0 * Random_Random() - 1.0;
    rsq = a * a + b * b;
    if (++tries > 1000) return 0.0;
  } while (!(rsq > 0.0 && rsq < 1.0));
  // fac maps the point inside the unit circle onto two normal deviates; the first one waits in
  // state.waiting for the next call.
  double fac = std::sqrt(-2.0 * std::log(rsq) / rsq);
  state.waiting = a * fac;
  state.isWaiting = true;
  return b * fac;
}

double Exponential_Random() {
  double u = Random_Random();
  // For u in (0, 1) the result is positive; u = 0.5 gives about 0.693.
  if (u > 0.0) return -std::log(u);
  WriteLine_TermIO("WARNING: The random number routine has generated a value <= zero!");
  return 0.0;
}
