/*
 * Dense 32-bit matrix operations. SolveLinearSystem copies b into x, then Decompose factors a in
 * place and records its row swaps in the file-scope lpoint, which Substitute then replays on x, so
 * both must work on the same matrix in that order. InvertMat_Matrix is a separate Gauss-Jordan
 * inversion with full pivoting; it records row choices in lpoint and column choices in mpoint and
 * undoes them at the end. Because these arrays are shared, no two of these calls may overlap.
 */
#include "numerics/Matrix.h"

#include "base/TermIO.h"

#include <cmath>
#include <utility>

namespace {

int16_t lpoint[Size_Matrix];
int16_t mpoint[Size_Matrix];

bool Check(int32_t n) {
  if (n >= 0 && n < Size_Matrix) return true;
  WriteLine_TermIO(" Matrix- Index out of range!");
  return false;
}

// Products of two elements are formed in 32 bits, sums in 64.
inline double Product(float a, float b) { return static_cast<double>(a * b); }

// Crout's method with implicit partial pivoting. An exactly zero pivot fails
// instead of being replaced by a tiny number.
bool Decompose(RealMatrix& a, int32_t n) {
  // vv holds each row's reciprocal largest magnitude, so pivots compare as if the rows were scaled
  // to 1. Example: row maxima 100 and 1 with candidates 50 and 0.9 give 0.5 against 0.9, so the
  // second row wins.
  double vv[Size_Matrix];
  for (int32_t i = 0; i < n; ++i) {
    double big = 0.0;
    for (int32_t j = 0; j < n; ++j) big = std::fmax(big, std::fabs(static_cast<double>(a[i][j])));
    if (big == 0.0) {
      WriteLine_TermIO("pause in LUDCMP - singular matrix");
      return false;
    }
    vv[i] = 1.0 / big;
  }
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < j; ++i) {
      double sum = a[i][j];
      for (int32_t k = 0; k < i; ++k) sum -= Product(a[i][k], a[k][j]);
      a[i][j] = static_cast<float>(sum);
    }
    double big = 0.0;
    int32_t imax = j;
    // With >= a later row of equal scaled size takes the pivot.
    for (int32_t i = j; i < n; ++i) {
      double sum = a[i][j];
      for (int32_t k = 0; k < j; ++k) sum -= Product(a[i][k], a[k][j]);
      a[i][j] = static_cast<float>(sum);
      double dum = vv[i] * std::fabs(static_cast<double>(a[i][j]));
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (imax != j) {
      for (int32_t k = 0; k < n; ++k) std::swap(a[imax][k], a[j][k]);
      // Row j now sits at imax, so its scale goes with it; the old vv[j] is no longer needed.
      vv[imax] = vv[j];
    }
    // Substitute applies these swaps to the right-hand side in the same order.
    lpoint[j] = static_cast<int16_t>(imax);
    if (a[j][j] == 0.0f) return false;
    if (j != n - 1) {
      double pivot = a[j][j];
      // Dividing by the pivot makes L unit-diagonal, so only U's diagonal is stored.
      for (int32_t i = j + 1; i < n; ++i) a[i][j] = static_cast<float>(a[i][j] / pivot);
    }
  }
  return true;
}

void Substitute(const RealMatrix& a, int32_t n, float* x) {
  // first marks the first nonzero of the permuted right-hand side; products with the leading zeros
  // are skipped.
  int32_t first = -1;
  for (int32_t i = 0; i < n; ++i) {
    int32_t ip = lpoint[i];
    double sum = x[ip];
    // The permutation is undone element by element as the forward pass goes.
    x[ip] = x[i];
    if (first >= 0) {
      for (int32_t j = first; j < i; ++j) sum -= Product(a[i][j], x[j]);
    } else if (sum != 0.0) {
      first = i;
    }
    x[i] = static_cast<float>(sum);
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    double sum = x[i];
    for (int32_t j = i + 1; j < n; ++j) sum -= Product(a[i][j], x[j]);
    x[i] = static_cast<float>(sum / a[i][i]);
  }
}

}  // namespace

bool SolveLinearSystem_Matrix(RealMatrix& a, const float* b, float* x, int32_t n) {
  if (!Check(n) || b == nullptr || x == nullptr) return false;
  // x doubles as the work array, so b stays unchanged.
  for (int32_t i = 0; i < n; ++i) x[i] = b[i];
  if (!Decompose(a, n)) {
    WriteLn_TermIO();
    WriteLine_TermIO(" Error detected in procedure SolveLinearSystem ");
    return false;
  }
  Substitute(a, n, x);
  return true;
}

double InvertMat_Matrix(RealMatrix& a, int32_t n) {
  if (!Check(n)) return 0.0;
  double d = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    // The pivot is the largest magnitude in the whole remaining submatrix, with its row and column
    // recorded.
    float biga = a[k][k];
    lpoint[k] = static_cast<int16_t>(k);
    mpoint[k] = static_cast<int16_t>(k);
    for (int32_t j = k; j < n; ++j) {
      for (int32_t i = k; i < n; ++i) {
        if (std::fabs(biga) < std::fabs(a[i][j])) {
          biga = a[i][j];
          lpoint[k] = static_cast<int16_t>(i);
          mpoint[k] = static_cast<int16_t>(j);
        }
      }
    }
    int32_t r = lpoint[k];
    if (r > k) {
      for (int32_t i = 0; i < n; ++i) {
        // Swapping rows flips the determinant's sign and negating one row flips it back, so the
        // product of pivots in d stays the determinant. The column swap below works the same way.
        float hold = -a[k][i];
        a[k][i] = a[r][i];
        a[r][i] = hold;
      }
    }
    int32_t c = mpoint[k];
    if (c > k) {
      for (int32_t j = 0; j < n; ++j) {
        float hold = -a[j][k];
        a[j][k] = a[j][c];
        a[j][c] = hold;
      }
    }
    // A zero pivot means the matrix is singular: return 0 and leave a partly transformed.
    if (biga == 0.0f) return 0.0;
    for (int32_t i = 0; i < n; ++i) {
      // Column k divided by −pivot, the rest updated with it, then row k divided by the pivot and
      // the pivot replaced by its reciprocal: one Gauss-Jordan step.
      if (i != k) a[i][k] = a[i][k] / -biga;
    }
    for (int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      for (int32_t j = 0; j < n; ++j) {
        if (j != k) a[i][j] = static_cast<float>(Product(a[i][k], a[k][j]) + static_cast<double>(a[i][j]));
      }
    }
    for (int32_t j = 0; j < n; ++j) {
      if (j != k) a[k][j] = a[k][j] / biga;
    }
    // Example: diag(2, 3) picks 3 first, then 2, so d = 6.
    d *= biga;
    a[k][k] = 1.0f / biga;
  }
  // A row swap during the search becomes a column swap in the inverse and the other way round,
  // undone in reverse order. The last step never swaps, hence n − 2.
  for (int32_t k = n - 2; k >= 0; --k) {
    int32_t r = lpoint[k];
    if (r > k) {
      for (int32_t j = 0; j < n; ++j) {
        float hold = a[j][k];
        a[j][k] = -a[j][r];
        a[j][r] = hold;
      }
    }
    int32_t c = mpoint[k];
    if (c > k) {
      for (int32_t i = 0; i < n; ++i) {
        float hold = a[k][i];
        a[k][i] = -a[c][i];
        a[c][i] = hold;
      }
    }
  }
  return d;
}

void AddMat_Matrix(RealMatrix& c, const RealMatrix& a, const RealMatrix& b, int32_t rows, int32_t cols) {
  if (!Check(rows) || !Check(cols)) return;
  for (int32_t i = 0; i < rows; ++i) {
    // Each element is read before it is written, so c may alias a or b.
    for (int32_t j = 0; j < cols; ++j) c[i][j] = a[i][j] + b[i][j];
  }
}

void SubMat_Matrix(RealMatrix& c, const RealMatrix& a, const RealMatrix& b, int32_t rows, int32_t cols) {
  if (!Check(rows) || !Check(cols)) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) c[i][j] = a[i][j] - b[i][j];
  }
}

void ScaleMat_Matrix(RealMatrix& a, int32_t rows, int32_t cols, double factor, double offset) {
  if (!Check(rows) || !Check(cols)) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) a[i][j] = static_cast<float>(a[i][j] * factor + offset);
  }
}

void MulSquareMat_Matrix(RealMatrix& c, const RealMatrix& a, const RealMatrix& b, int32_t n) {
  MulMat_Matrix(c, a, b, n, n, n);
}

void MulMat_Matrix(RealMatrix& c, const RealMatrix& a, const RealMatrix& b, int32_t rows, int32_t inner, int32_t cols) {
  if (!Check(rows) || !Check(inner) || !Check(cols)) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      double sum = 0.0;
      // Elements of a and b are read after earlier elements of c are written, so aliasing would
      // mix old and new values.
      for (int32_t k = 0; k < inner; ++k) sum += Product(a[i][k], b[k][j]);
      c[i][j] = static_cast<float>(sum);
    }
  }
}

void TransposeMat_Matrix(RealMatrix& a, int32_t rows, int32_t cols) {
  if (!Check(rows) || !Check(cols) || cols == 1) return;
  // Works on the square of side max(rows, cols), so the caller reads the result as cols × rows.
  int32_t n = rows > cols ? rows : cols;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) std::swap(a[i][j], a[j][i]);
  }
}

void WriteMat_Matrix(const RealMatrix& a, int32_t rows, int32_t cols, int32_t width, int32_t digits, bool fixed) {
  if (!Check(rows) || !Check(cols)) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      if (fixed) {
        WriteRealFixed_TermIO(a[i][j], width, digits);
      } else {
        WriteReal_TermIO(a[i][j], width, digits);
      }
    }
    WriteLn_TermIO();
  }
}

void WriteBoolMat_Matrix(const BoolMatrix& a, int32_t rows, int32_t cols) {
  if (!Check(rows) || !Check(cols)) return;
  for (int32_t i = 0; i < rows; ++i) {
    // Each flag is shown as " 1" or " 0", one row per line.
    for (int32_t j = 0; j < cols; ++j) WriteString_TermIO(a[i][j] ? " 1" : " 0");
    WriteLn_TermIO();
  }
}

void WriteIntMat_Matrix(const IntMatrix& a, int32_t rows, int32_t cols, int32_t width) {
  if (!Check(rows) || !Check(cols)) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) WriteInt_TermIO(a[i][j], width);
    WriteLn_TermIO();
  }
}
