/*
 * Plans, runs and evaluates the monochromator calibration scan, and turns two found voltages into
 * conversion factors. PlanScan_Photometry clamps the live limits and sets the step, and
 * ScanTemplate_Photometry builds the DA output from it. The installed light port plays that output
 * while sampling the input, and EvaluateScan_Photometry picks the step with the strongest
 * response. ComputeFactors_Photometry then fits a line through the two calibration points.
 */
#include "measure/PhotoScan.h"

#include "measure/PhotoLight.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kGratingScale = 1666.67;
constexpr double kHalfDegree = 0.008726646259971648;
constexpr double kTwoPi = 6.283185307179585;
constexpr int32_t kLowerProbeStep = 100;
constexpr int32_t kUpperProbeStep = 300;

bool GratingAngle(const PhotometryParams& p, double wavelength, double& angle) {
  const double argument = wavelength / (kGratingScale * std::cos(kHalfDegree * p.DegreeOffset));
  // The negated test also turns a NaN argument away.
  if (!(std::fabs(argument) <= 1.0)) return false;
  angle = kTwoPi * std::asin(argument);
  return true;
}

}  // namespace

ScanPlan_Photometry PlanScan_Photometry(PhotometryParams& p) {
  p.MinVolt = std::max(p.MinVolt, -10.0);
  p.MaxVolt = std::min(p.MaxVolt, 10.0);
  // Step 399 must end on MaxVolt: a step beyond it would drive the
  // monochromator past the limit the user set.
  return {p.MinVolt, (p.MaxVolt - p.MinVolt) / (kScanSteps_Photometry - 1)};
}

// Step 0 is MinVolt. With limits -10 and 10 the step is 20/399, about 0.0501 V, and step 399 gives
// exactly 10.
double StepVolts_Photometry(const ScanPlan_Photometry& plan, int32_t step) { return plan.minVolt + step * plan.step; }

std::vector<int16_t> ScanTemplate_Photometry(const ScanPlan_Photometry& plan, int16_t (*toDacUnits)(double)) {
  std::vector<int16_t> samples;
  samples.reserve(kScanSamples_Photometry);
  for (int32_t i = 0; i < kScanSteps_Photometry; ++i) {
    samples.insert(samples.end(), kScanSamplesPerStep_Photometry, toDacUnits(StepVolts_Photometry(plan, i)));
  }
  // Responses are read at index 5(i + 1), so step 399 reads index 2000, which is this trailing
  // sample.
  samples.push_back(0);
  return samples;
}

ScanResult_Photometry EvaluateScan_Photometry(const ScanPlan_Photometry& plan, const std::vector<int16_t>& input,
                                              bool interfaceOpen, bool upper) {
  ScanResult_Photometry r;
  for (int32_t i = 0; i < kScanSteps_Photometry; ++i) {
    const size_t at = static_cast<size_t>(kScanSamplesPerStep_Photometry) * (i + 1);
    r.responses[i] = at < input.size() ? input[at] : 0;
  }
  // Without an interface the input is all zeros, so the planted 32000 becomes the maximum at step
  // 100 or 300.
  if (!interfaceOpen) r.responses[upper ? kUpperProbeStep : kLowerProbeStep] = 32000;
  const auto [minIt, maxIt] = std::minmax_element(r.responses.begin(), r.responses.end());
  // minmax_element gives the last maximum; the first one counts.
  const auto firstMax = std::find(r.responses.begin(), r.responses.end(), *maxIt);
  const auto minPos = minIt - r.responses.begin();
  const auto maxPos = firstMax - r.responses.begin();
  r.minResponse = *minIt;
  r.maxResponse = *maxIt;
  // Only a flat response, with all steps equal, puts both the first minimum and the first maximum
  // at step 0, and so counts as not found.
  r.found = minPos > 0 || maxPos > 0;
  if (r.found) {
    r.volts = StepVolts_Photometry(plan, static_cast<int32_t>(maxPos));
    char text[32];
    std::snprintf(text, sizeof text, "max at:%8.3f V", r.volts);
    r.text = text;
  } else {
    r.text = "no max found";
  }
  return r;
}

ScanResult_Photometry RunScan_Photometry(bool upper) {
  PhotometryParams& p = Params_Photometry;
  OutputFilterDac_Photometry(Light_Photometry.filterDac);
  const ScanPlan_Photometry plan = PlanScan_Photometry(p);
  const LightPort_Photometry& port = LightPort_Photometry_Installed();
  const std::vector<int16_t> output = ScanTemplate_Photometry(plan, port.dacUnits);
  std::vector<int16_t> input;
  const bool open = port.scan(output, input);
  // A failed scan still goes through evaluation with a zero input, so it reports the planted step.
  if (!open) input.assign(output.size(), 0);
  ScanResult_Photometry r = EvaluateScan_Photometry(plan, input, open, upper);
  if (r.found) (upper ? p.Volt2 : p.Volt1) = r.volts;
  return r;
}

bool ComputeFactors_Photometry(PhotometryParams& p) {
  if (!(p.Volt1 != p.Volt2) || !std::isfinite(p.Volt1) || !std::isfinite(p.Volt2)) return false;
  double a1 = p.WaveLength1, a2 = p.WaveLength2;
  // In calibration mode 0 the line is fitted in grating angle, otherwise directly in wavelength.
  if (p.CalibrationMode == 0 && (!GratingAngle(p, p.WaveLength1, a1) || !GratingAngle(p, p.WaveLength2, a2))) {
    return false;
  }
  const double slope = (a1 - a2) / (p.Volt1 - p.Volt2);
  if (!std::isfinite(slope) || slope == 0.0) return false;
  p.FSlope = slope;
  // The line is value = FOffset + FSlope × volts; e.g. 340 at -2 V and 380 at 2 V give a slope of
  // 10 and an offset of 360.
  p.FOffset = a1 - slope * p.Volt1;
  return true;
}
