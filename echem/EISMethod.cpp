// The impedance method's current-range search.
#include "echem/EISMethod.h"

#include "amplifier/AmplGain.h"
#include "amplifier/Amplifier.h"
#include "base/TermIO.h"
#include "echem/EISPlan.h"
#include "interface/JVT.h"
#include "settings/Setup.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kMostPoints = 1024;

}  // namespace

bool MeasurePeriod_EISMethod(const std::vector<int16_t>& dacCodes, double interval, double& low, double& high) {
  std::vector<int16_t> samples(dacCodes.size());
  if (!StimAndSample_JVT(Settings_Setup.HoldOut, Settings_Setup.CurrentIn, interval, dacCodes.data(), samples.data(),
                         static_cast<int32_t>(dacCodes.size()))) {
    return false;
  }
  const auto [lo, hi] = std::minmax_element(samples.begin(), samples.end());
  low = AdcUnitsToVolts_JVT(Settings_Setup.CurrentIn, *lo);
  high = AdcUnitsToVolts_JVT(Settings_Setup.CurrentIn, *hi);
  return true;
}

bool RangeSearch_EISMethod(const EisPayload& eis, Measure_EISMethod measure) {
  const Sine_EISPlan sine = Sine_EISPlan_Of(eis, eis.EisStartFreq);
  if (sine.pointsPerPeriod > kMostPoints) return false;
  std::vector<int16_t> codes(static_cast<size_t>(sine.pointsPerPeriod));
  const double holding = State_Amplifier.lastVHoldOutput;
  for (int32_t i = 0; i < sine.pointsPerPeriod; ++i) {
    double volts = holding + eis.EisSine * std::sin(i * 2.0 * std::numbers::pi / sine.pointsPerPeriod);
    codes[static_cast<size_t>(i)] = static_cast<int16_t>(VoltsToDacUnits_JVT(Settings_Setup.HoldOut, volts));
  }
  for (int32_t round = 0; round < kMostRangeRounds_EISMethod; ++round) {
    double low = 0.0, high = 0.0;
    if (!measure(codes, sine.interval, low, high)) return false;
    if (!AdaptRange_Amplifier(low, high, eis.EisAutoRange != 0, eis.runByte != 0, true, 1)) return true;
  }
  WriteAlertLine_TermIO(StrRef::FromC("Impedance Spectroscopy: the current range did not settle."));
  return true;
}
