// Small dense matrices of 32-bit reals in a fixed 26 × 26 storage: a linear
// solver by LU decomposition, in-place inversion with the determinant,
// element-wise and product operations, and listings to the notebook.
// Dimensions 0 to 25 are accepted; anything else is refused with a notebook
// line. Module state (pivot records): main thread only.
#pragma once

#include <cstdint>

constexpr int32_t Size_Matrix = 26;

// Row-major; operations use the top-left part of the dimensions given.
using RealMatrix = float[Size_Matrix][Size_Matrix];
using BoolMatrix = bool[Size_Matrix][Size_Matrix];
using IntMatrix = int16_t[Size_Matrix][Size_Matrix];

// a is overwritten by its LU decomposition; FALSE (with notebook lines) when
// a is singular or n is refused.
bool SolveLinearSystem_Matrix(RealMatrix& a, const float* b, float* x, int32_t n);
// Returns the determinant of the given matrix; 0 when it is singular (a is
// then left partly transformed) or n is refused.
double InvertMat_Matrix(RealMatrix& a, int32_t n);

// c may be a or b.
void AddMat_Matrix(RealMatrix& c, const RealMatrix& a, const RealMatrix& b, int32_t rows, int32_t cols);
void SubMat_Matrix(RealMatrix& c, const RealMatrix& a, const RealMatrix& b, int32_t rows, int32_t cols);
void ScaleMat_Matrix(RealMatrix& a, int32_t rows, int32_t cols, double factor, double offset);
// c must be neither a nor b.
void MulSquareMat_Matrix(RealMatrix& c, const RealMatrix& a, const RealMatrix& b, int32_t n);
void MulMat_Matrix(RealMatrix& c, const RealMatrix& a, const RealMatrix& b, int32_t rows, int32_t inner, int32_t cols);
// Swaps a[i][j] with a[j][i] within max(rows, cols); a single column stays.
void TransposeMat_Matrix(RealMatrix& a, int32_t rows, int32_t cols);

void WriteMat_Matrix(const RealMatrix& a, int32_t rows, int32_t cols, int32_t width, int32_t digits, bool fixed);
void WriteBoolMat_Matrix(const BoolMatrix& a, int32_t rows, int32_t cols);
void WriteIntMat_Matrix(const IntMatrix& a, int32_t rows, int32_t cols, int32_t width);
