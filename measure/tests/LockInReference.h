// Test helper: a synthetic cell's current for a sine segment, and the numpy
// reference run on samples written into the test's own temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// The sine of the tests: 1 kHz at 10 us, 10 mV on a level of -40 mV.
inline constexpr double kCycle = 1e-3;
inline constexpr double kDt = 1e-5;
inline constexpr double kAmplitude = 0.01;
inline constexpr double kDv = -0.04;

// Pipette conductance gs in series with the membrane gm || cm.
struct CellModel {
  double cm = 10e-12, gm = 1e-9, gs = 50e-9;
  std::complex<double> Admittance(double omega) const {
    const std::complex<double> membrane(gm, omega * cm);
    return gs * membrane / (gs + membrane);
  }
  double DcConductance() const { return gs * gm / (gs + gm); }
};

// The current of points samples of a sine segment A sin(w t) on a level dv,
// phase 0 at the first sample.
inline std::vector<float> CellCurrent(const CellModel& cell, double cycle, double dt, int32_t points, double amplitude,
                                      double dv) {
  const double omega = 2 * std::numbers::pi / cycle;
  const std::complex<double> y = cell.Admittance(omega);
  std::vector<float> out(static_cast<size_t>(points));
  for (int32_t i = 0; i < points; ++i) {
    const double t = i * dt;
    out[static_cast<size_t>(i)] = static_cast<float>(
        amplitude * (y.real() * std::sin(omega * t) + y.imag() * std::cos(omega * t)) + cell.DcConductance() * dv);
  }
  return out;
}

class LockInReferenceFolder {
 public:
  LockInReferenceFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("qb-measure-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::create_directories(dir_);
  }
  ~LockInReferenceFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  LockInReferenceFolder(const LockInReferenceFolder&) = delete;
  LockInReferenceFolder& operator=(const LockInReferenceFolder&) = delete;

  // Six numbers per average: Re, Im, DC, Cm, Gm, Gs.
  std::vector<double> Run(const std::vector<float>& samples, int32_t n, int32_t cycles, double amplitude, double dv,
                          double cycle) {
    const std::filesystem::path file = dir_ / "samples.f32";
    {
      std::ofstream o(file, std::ios::binary);
      o.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    }
    std::ostringstream cmd;
    cmd.precision(17);
    cmd << "/usr/bin/python3 " << QB_SOURCE_DIR << "/measure/tests/lockin_reference.py '" << file.string() << "' "
        << n << ' ' << cycles << ' ' << amplitude << ' ' << dv << ' ' << cycle;
    std::vector<double> out;
    FILE* pipe = popen(cmd.str().c_str(), "r");
    if (pipe == nullptr) return out;
    char line[128];
    while (std::fgets(line, sizeof line, pipe) != nullptr) out.push_back(std::strtod(line, nullptr));
    pclose(pipe);
    return out;
  }

 private:
  std::filesystem::path dir_;
};
