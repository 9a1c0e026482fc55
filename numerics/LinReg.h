// Least-squares straight lines through sampled data: paired or equally spaced
// x, 16-bit or 32-bit samples, plain y or ln(abs(y)) for exponential fits.
// Each variant reports slope, intercept, their standard errors and the
// squared correlation coefficient.
//
// Results are 0 when fewer than two points are used. Where a result has no
// meaning it is NaN: both standard errors for exactly two points, everything
// for points that share one x, and R2 for a constant y.
#pragma once

#include <cstdint>

// The paired variants fit points start .. start + n - 1; n is cut to what the
// arrays hold (written back), and set to 0 when fewer than two points remain.
// A negative start returns at once without touching anything.
void RealXY_LinReg(const float* x, const float* y, int32_t start, int32_t& n, int32_t count, double& slope,
                   double& intercept, double& slopeError, double& interceptError, double& r2);
void IntXY_LinReg(const int16_t* x, const int16_t* y, int32_t start, int32_t& n, int32_t count, double& slope,
                  double& intercept, double& slopeError, double& interceptError, double& r2);
// Points whose logarithm is invalid (y of 0 or invalid) are left out.
void RealLnXY_LinReg(const float* x, const float* y, int32_t start, int32_t& n, int32_t count, double& slope,
                     double& intercept, double& slopeError, double& interceptError, double& r2);

// Equally spaced: y[k] against k for k = 0 .. n - 1, n cut to count. Invalid
// samples are left out (their k still advances).
void RealY_LinReg(const float* y, int32_t& n, int32_t count, double& slope, double& intercept, double& slopeError,
                  double& interceptError, double& r2);
void IntY_LinReg(const int16_t* y, int32_t& n, int32_t count, double& slope, double& intercept, double& slopeError,
                 double& interceptError, double& r2);
// ln(abs(y[k])) against x0 + k.
void RealLnY_LinReg(const float* y, int32_t& n, int32_t count, double x0, double& slope, double& intercept,
                    double& slopeError, double& interceptError, double& r2);
