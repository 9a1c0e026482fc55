// The calibration scan of the grating monochromator: 400 voltage steps from
// MinVolt to MaxVolt, each held for five samples while the emission input is
// sampled; the step with the strongest emission gives the voltage of a known
// wavelength. Two such voltages give the conversion factors.
#pragma once

#include "measure/PhotoSettings.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t kScanSteps_Photometry = 400;
inline constexpr int32_t kScanSamplesPerStep_Photometry = 5;
inline constexpr int32_t kScanSamples_Photometry = kScanSteps_Photometry * kScanSamplesPerStep_Photometry + 1;

struct ScanPlan_Photometry {
  double minVolt = 0.0;
  double step = 0.0;
};

struct ScanResult_Photometry {
  bool found = false;
  double volts = 0.0;
  int16_t minResponse = 0, maxResponse = 0;
  std::string text;  // "max at:   -4.975 V" or "no max found"
  std::array<int16_t, kScanSteps_Photometry> responses{};
};

// Brings the limits into -10..10 (the record keeps them) and spreads the 400
// steps so that the first lies on MinVolt and the last on MaxVolt.
ScanPlan_Photometry PlanScan_Photometry(PhotometryParams& params);
double StepVolts_Photometry(const ScanPlan_Photometry& plan, int32_t step);
// The output template: every step's DA code five times, then one 0.
std::vector<int16_t> ScanTemplate_Photometry(const ScanPlan_Photometry& plan, int16_t (*toDacUnits)(double volts));
// The response of step i is input sample 5 (i + 1). Without an interface the
// lower scan finds step 100, the upper step 300.
ScanResult_Photometry EvaluateScan_Photometry(const ScanPlan_Photometry& plan, const std::vector<int16_t>& input,
                                              bool interfaceOpen, bool upper);
// Runs a scan on the interface and writes Volt1 (lower) or Volt2 (upper)
// when a maximum was found.
ScanResult_Photometry RunScan_Photometry(bool upper);
// FSlope and FOffset from the two calibration points; FALSE, and the record
// unchanged, when the points do not define them (equal voltages, or a
// wavelength beyond the grating's reach).
bool ComputeFactors_Photometry(PhotometryParams& params);
