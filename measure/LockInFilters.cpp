/*
 * Computes the phase lag and gain of each stage of the recording chain at one frequency, and
 * combines them into a calibration for the lock-in. The per-filter helpers return lags in degrees
 * and gain factors. CalculatedCalibration_LockInCalc picks a model and its component row from the
 * amplifier state. It then subtracts the lags of stimulus filter, interface, filter 1, filter 2
 * and sampling from 360, and multiplies the matching gains. No function keeps state between calls.
 */
#include "measure/LockInFilters.h"

#include <cmath>

namespace {

constexpr double kPiFilter = 3.14159265358979323846;
constexpr double kDegreesFilter = 57.29577951308233;
constexpr double kK = 157.9136704174297;  // 16 pi^2
// 2 pi times 3920, used only with a row's ce in the phase term of that first-order stage.
constexpr double kTwoPi3920 = 24630.086404143975;

// Component values of one 5-pole circuit: two second-order stages (ra, rb, ca, cb and rc, rd, cc,
// cd), a first-order stage from ce, and a further time constant tau. Rows are picked by filter
// code.
struct Bessel5P {
  double ra, rb, ca, cb, rc, rd, cc, cd, ce, tau;
};

constexpr Bessel5P kBessel5P[] = {
    {2210, 10000, 2.7e-9, 3.2e-10, 2000, 18200, 1e-9, 8.7e-10, 2.7e-10, 1e-5},
    {4320, 33200, 2.7e-10, 1.32e-10, 4990, 1500, 4.7e-10, 5e-11, 2.2e-10, 1.5e-6},
    {15000, 15000, 2.2e-9, 6e-11, 2430, 2430, 2.2e-9, 6e-11, 3.3e-10, 1.5e-6},
    {4320, 33200, 1e-10, 5e-11, 2430, 18200, 2.7e-10, 5e-11, 1e-10, 0},
};

// kDegreesFilter is 180 / pi.
double Deg(double radians) { return radians * kDegreesFilter; }

}  // namespace

// Sums the lags of two second-order sections, with x divided by 1.432 and by 1.606; at x = 0 the
// lag is 0.
double BesselPhase4P_LockInCalc(double x) {
  const double u = x / 1.432, v = x / 1.606;
  return Deg(std::atan(1.916 * u / (1 - u * u)) + std::atan(1.241 * v / (1 - v * v)));
}

// Product of the two sections' magnitudes with the same scalings as the phase; 1 at x = 0.
double BesselAtt4P_LockInCalc(double x) {
  const double u = x / 1.432, v = x / 1.606;
  const double a = (1 - u * u) * (1 - u * u) + (1.916 * u) * (1.916 * u);
  const double b = (1 - v * v) * (1 - v * v) + (1.241 * v) * (1.241 * v);
  return 1.0 / std::sqrt(a * b);
}

// At x = 1 the divisor is 0, so w is infinite and each atan gives 90 degrees, a lag of 180.
double ButterworthPhase_LockInCalc(double x) {
  const double w = x / (1 - x * x);
  return Deg(std::atan(1.848 * w) + std::atan(0.765 * w));
}

// At x = 1, e is 0 and the gain is 1 / (1.848 * 0.765), about 0.707.
double ButterworthAtt_LockInCalc(double x) {
  const double e = (1 - x * x) * (1 - x * x);
  return 1.0 / std::sqrt((e + (1.848 * x) * (1.848 * x)) * (e + (0.765 * x) * (0.765 * x)));
}

// g is the angular frequency 2 pi f. The first atan is the second-order stage; the second is the
// first-order stage with time constant d.
double GeneralPhase_LockInCalc(double a, double b, double c, double d, double f) {
  const double g = 2 * kPiFilter * f;
  return Deg(std::atan(2 * a * b * g / (1 - a * a * b * c * g * g)) + std::atan(g * d));
}

double GeneralAtt_LockInCalc(double a, double b, double c, double d, double f) {
  const double g = 2 * kPiFilter * f;
  const double e = 1 - a * a * b * c * g * g;
  return 1.0 / std::sqrt((e * e + 4 * a * a * b * b * g * g) * (1 + (g * d) * (g * d)));
}

// Gain of a first-order stage; with omega * tau = 1 it is 1 / sqrt(2), about 0.707.
double TimeConstant_LockInCalc(double tau, double omega) {
  return 1.0 / std::sqrt(1.0 + (omega * tau) * (omega * tau));
}

void BesselPhaseAndAtt5P_LockInCalc(double f, int32_t code, double& phase, double& attenuation) {
  // A code outside 1 to 3 uses row 0.
  const Bessel5P& m = kBessel5P[(code >= 1 && code <= 3) ? code : 0];
  // p and q (r and s for the second stage) are the f-squared and f coefficients of each stage's
  // denominator, used below as 1 - f^2 p and f q.
  const double p = kK * m.ra * m.rb * m.ca * m.cb, q = 2 * kPiFilter * m.cb * (m.ra + m.rb);
  const double r = kK * m.rc * m.rd * m.cc * m.cd, s = 2 * kPiFilter * m.cd * (m.rc + m.rd);
  phase = Deg(std::atan(f * q / (1 - f * f * p)) + std::atan(f * s / (1 - f * f * r)) +
              std::atan(f * m.ce * kTwoPi3920) + std::atan(2 * kPiFilter * f * m.tau));
  // The gain multiplies the same four stages whose lags the phase sums.
  attenuation = 1.0 / std::sqrt(f * f * m.ce * m.ce * kK * 3920.0 * 3920.0 + 1) *
                (1.0 / std::sqrt((1 - f * f * p) * (1 - f * f * p) + f * f * q * q)) *
                (1.0 / std::sqrt((1 - f * f * r) * (1 - f * f * r) + f * f * s * s)) *
                TimeConstant_LockInCalc(m.tau, 2 * kPiFilter * f);
}

bool CalculatedCalibration_LockInCalc(const CalculatedCalibrationInput& in, double& phase, double& attenuation) {
  // Without a positive cycle and sample interval the points per cycle W are undefined; NaN fails
  // both tests as well.
  if (!(in.cycle > 0.0) || !(in.sampleInterval > 0.0)) return false;
  // The older format scales W by the channel ratio, so it needs both counts positive.
  if (in.olderFormat && (in.adChannels <= 0 || in.daChannels <= 0)) return false;
  struct Timing {
    double delay, tauIn, tauOut;
  };
  constexpr Timing kInterfaces[] = {
      {-1.1e-6, 0, 4.5e-7}, {-1.5e-6, 1.1e-6, 4.5e-7}, {3.2e-6, 1.1e-6, 4.5e-7}, {-4.65e-6, 1.5e-7, 4.0e-7}, {0, 0, 0}};
  // An interface type above 4 takes the last row, all zeros, which adds neither delay nor lag.
  Timing t = in.interfaceType <= 4 ? kInterfaces[in.interfaceType] : kInterfaces[4];
  // A stored timing replaces all three values of the row whenever its tauIn is nonzero.
  if (in.storedTauIn != 0.0) t = {in.storedDelay, in.storedTauIn, in.storedTauOut};

  const double T = in.cycle, f = 1.0 / T, omega = 2 * kPiFilter / T;
  // The stimulus filter's time constant. It counts twice, as two equal first-order stages, in both
  // phase and gain.
  const double tauS = in.stimFilter20us ? 1.05e-5 : 5.0e-7;

  double phi2 = 0.0, g2 = 1.0;
  // Filter 2 contributes only when the recorded input is Imon2; otherwise phi2 and g2 stay 0 and
  // 1.
  if (in.inputIsImon2) {
    const double x = f / in.filter2Frequency;
    if (in.filter2Response == 0) {
      phi2 = BesselPhase4P_LockInCalc(x);
      g2 = BesselAtt4P_LockInCalc(x);
    } else {
      phi2 = ButterworthPhase_LockInCalc(x);
      g2 = ButterworthAtt_LockInCalc(x);
    }
  }
  // Applied whatever the input. At 1 kHz it takes 5 degrees off phi2, which raises the final phase
  // by 5.
  if (in.filter2Version < 2) phi2 -= 0.005 * f;

  // W is the points per cycle; for example, a 1 ms cycle sampled at 10 us gives W = 100.
  double W = T / in.sampleInterval;
  // For example, 2 DA channels over 1 AD channel doubles W to 200.
  if (in.olderFormat) W = W * in.daChannels / in.adChannels;

  // Gain ranges above 2 are treated as range 2.
  const int32_t gain = in.gainRange <= 2 ? in.gainRange : 2;
  double phi1 = 0.0, g1 = 1.0, k = 0.0;
  if (in.filterClass == 3) {
    // Filter 1 maps to a row: 2 gives code 0, 1 gives 1, 0 gives 3, and any other value gives 2.
    const int32_t code = in.filter1 == 2 ? 0 : in.filter1 == 1 ? 1 : in.filter1 == 0 ? 3 : 2;
    BesselPhaseAndAtt5P_LockInCalc(f, code, phi1, g1);
    constexpr double kSlopes[] = {-0.0024, -0.0009, -0.0016};
    // A phase slope in degrees per Hz, added below as k * f.
    k = kSlopes[gain];
  } else {
    // The second-order plus first-order model; this default row serves filter1 values above 2.
    const double tau30 = in.amplifierKind == 2 ? 1.5e-6 : 2.5e-6;
    struct Model {
      double r, c1, c2, tau;
    };
    Model m{12000, 8.3e-11, 1.82e-9, tau30};
    if (in.filter1 == 0) m = {10000, 7.2e-11, 1.0e-10, 0};
    if (in.filter1 == 1) m = {10000, 2.0e-10, 4.7e-10, tau30};
    if (in.filter1 == 2) m = {16000, 5.2e-10, 1.0e-9, 1.0e-5};
    phi1 = GeneralPhase_LockInCalc(m.r, m.c1, m.c2, m.tau, f);
    g1 = GeneralAtt_LockInCalc(m.r, m.c1, m.c2, m.tau, f);
    constexpr double kSlopes[3][3] = {{-0.0005, -0.0015, -0.0028}, {0, -0.0008, -0.0016}, {-0.0007, -0.0005, -0.0018}};
    // Filter classes above 2 take row 0 here; class 3 never reaches this branch.
    k = kSlopes[in.filterClass <= 2 ? in.filterClass : 0][gain];
  }
  // A fixed phase offset in degrees for two amplifier kinds.
  const double o = in.amplifierKind == 2 ? -2.0 : in.amplifierKind == 4 ? -3.0 : 0.0;

  // From 360 each stage's lag is subtracted, and the AD, DA and interface delays add omega times
  // delay in degrees. 180 / W is half a sample interval as phase: with W = 100 it is 1.8 degrees.
  phase = 360.0 - phi1 - phi2 - 180.0 / W - 2 * Deg(std::atan(omega * tauS)) - Deg(std::atan(omega * t.tauOut)) -
          Deg(std::atan(omega * t.tauIn)) + Deg(omega * (in.adDelay - in.daDelay + t.delay)) + k * f + o;
  const double hs = TimeConstant_LockInCalc(tauS, omega);
  // The last factor is sin(x) / x with x = pi / W; with W = 100 it is about 0.99984.
  attenuation = g2 * g1 * hs * hs * TimeConstant_LockInCalc(t.tauOut, omega) * TimeConstant_LockInCalc(t.tauIn, omega) *
                std::sin(kPiFilter / W) / (kPiFilter / W);
  return true;
}
