// The C-fast lookup table of the active board, measured: for three
// measuring conditions (medium range at 10 kHz and 30 kHz, high range at
// 30 kHz) and every C-fast time constant, how the current monitor's answer
// to a small square wave changes with amplitude 1, amplitude 2 and the time
// constant; the Gram matrix of these response functions, inverted, turns
// them into the weighting functions the driver's automatic C-fast correlates
// a response with (y5/Y5AutoCFast.cpp). The current noise of each condition
// is checked against its limits on the way.
//
// A Gram matrix that cannot be inverted leaves no usable weighting
// functions: the table is then not written and the result says so, so that
// nobody stores it as good. Main thread only; the amplifier state is the
// same before and after.
#pragma once

#include <array>
#include <cstdint>

#include "amptest/Protocol.h"

inline constexpr uint8_t kNoiseLow_Y5MakeAuto = 1;
inline constexpr uint8_t kNoiseHigh_Y5MakeAuto = 2;
inline constexpr uint8_t kSaturation_Y5MakeAuto = 3;
inline constexpr uint8_t kSingular_Y5MakeAuto = 4;

inline constexpr int32_t kPoints_Y5MakeAuto = 16;
inline constexpr int32_t kSection_Y5MakeAuto = 769;

using ResponseRow_Y5MakeAuto = std::array<float, kPoints_Y5MakeAuto>;

// The measured current noise (A rms) of each table section with its limits;
// the self-test limits file may replace the limits.
extern TestValue Nominal_Y5MakeAuto[3];

// The square waves the last table acquired, repeats at half amplitude
// included.
extern int32_t Sweeps_Y5MakeAuto;

// The noise limits to their defaults, the values to 0.
void InitModule_Y5MakeAuto();

// Measures the whole table into the active board's table
// (CFastTable_Y5Auto). 0 success; 1 noise too low, 2 noise too high,
// 3 saturation (the last of these found; the table is written); 4 a Gram
// matrix could not be inverted (the table is left as it was, whatever else
// was found). `verbose` writes the commentary to the test output.
uint8_t MakeCFastTable_Y5MakeAuto(bool verbose);

// ---- The arithmetic, on its own ------------------------------------------------------

// m[i][j] = sum over the points of rows i and j, n x n, row-major.
void GramMatrix_Y5MakeAuto(const ResponseRow_Y5MakeAuto* rows, int32_t n, float* m);
// Inverts the n x n matrix in place (Gauss-Jordan with full pivoting) and
// returns its determinant; a zero pivot writes " Inversion impossible " to
// the test output and skips that step's elimination.
double InvertMatrix_Y5MakeAuto(float* m, int32_t n);
// TRUE when a Gram matrix with this determinant carries no usable inverse:
// the determinant is 0 or negligible against the product of the diagonal
// (the rows are dependent within single precision).
bool Singular_Y5MakeAuto(const float* gram, int32_t n, double determinant);

// One time constant's three weighting functions from its response
// functions (row 0 the running integral of row 2, rows 1 and 2 per farad of
// the amplitudes, row 3 the time constant's) at scale frequency f: from the
// inverse of the Gram matrix of rows 0..2 (entries 1 and 2) and of rows 0..3
// (entry 3). FALSE when either matrix is singular; `determinant` is the
// first one's.
bool WeightingFunctions_Y5MakeAuto(const std::array<ResponseRow_Y5MakeAuto, 4>& rows, double f, float* entry1,
                                   float* entry2, float* entry3, double& determinant);
// The running integral of row 2 by the trapezoid rule, times dt x f.
ResponseRow_Y5MakeAuto RunningIntegral_Y5MakeAuto(const ResponseRow_Y5MakeAuto& row, double dt, double f);
// Entries 0 and 1 of each of a section's three blocks made copies of
// entry 2.
void CopyShortTaus_Y5MakeAuto(float* section);
// The result after a new problem: a singular matrix stays the result.
uint8_t Result_Y5MakeAuto(uint8_t previous, uint8_t problem);
