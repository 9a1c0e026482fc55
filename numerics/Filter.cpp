/*
 * Gaussian smoothing of float and double arrays. SetGaussFilterParam_Filter fills a record with 2n
 * + 1 coefficients: c[n] is the centre, c[n + j] weights the sample j earlier and c[n - j] the
 * sample j later. A delayed filter keeps only rightCount later samples and then shifts its output.
 * FilterArray convolves with edge rules over the first and last outputs and a block loop over the
 * middle. The wrappers without Param use the shared FilterParameters_Filter record.
 */
#include "numerics/Filter.h"

#include "base/TermIO.h"

#include <cmath>

GaussFilterRecord FilterParameters_Filter;

namespace {

constexpr double kSigmaFactor = 0.132505;  // sqrt(ln 2) / (2 pi)
// Written back to the caller's fc when the coefficient count is capped.
constexpr double kMinFc = 0.004216;
// Outputs computed together in the middle loop.
constexpr int32_t kBlock = 8;

// Scales c[0..2n] to sum 1, so a constant input comes out unchanged.
void Normalize(GaussFilterRecord& r) {
  double sum = 0.0;
  for (int32_t i = 0; i <= 2 * r.n; ++i) sum += r.coefficients[i];
  for (int32_t i = 0; i <= 2 * r.n; ++i) r.coefficients[i] /= sum;
}

void TaperForDelay(GaussFilterRecord& r, double fc) {
  double rc = std::trunc(1.0 / (r.delayFactor * fc));
  r.rightCount = rc >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(rc);
  // c[n - j] for j > rightCount falls in the zeroed c[0..m-1]. With n = 10 and rightCount = 4,
  // c[0..5] become 0 and c[6..11] are scaled by a raised cosine rising from 0 to about 1.
  int32_t m = r.n - r.rightCount;
  for (int32_t i = 0; i < m; ++i) r.coefficients[i] = 0.0;
  if (m == 1) {
    r.coefficients[1] *= 0.5;
  } else {
    for (int32_t i = 0; i < m; ++i) r.coefficients[m + i] *= 0.5 - 0.5 * std::cos(3.14159 * i / (m - 1));
  }
  Normalize(r);
}

// Sample access with the edge rules of the record.
template <typename T>
struct Edges {
  const GaussFilterRecord& r;
  const T* x;
  int32_t last;
  // Before index 0 the first sample repeats, unless historyBeforeStart lets negative indexes read
  // what lies before x.
  double Earlier(int32_t index) const { return index < 0 && !r.historyBeforeStart ? x[0] : x[index]; }
  double LaterHead(int32_t index) const { return index > last ? x[last] : x[index]; }
  double LaterTail(int32_t index) const {
    if (index <= last) return x[index];
    // Past the end, a mirror about the last sample makes last + 1 read last - 1; otherwise the
    // last sample repeats.
    return r.mirrorAtEnd ? x[2 * last - index] : x[last];
  }
};

template <typename T>
bool FilterArray(const GaussFilterRecord& r, const T* x, T* y, int32_t count) {
  if (x == nullptr || y == nullptr || r.n < 1) return false;
  const int32_t n = r.n;
  if (count < n || count <= 0) {
    WriteLine_TermIO("GaussFilter: More Filter Coefficients than Data Points.");
    return false;
  }
  const double* c = r.coefficients;
  const int32_t last = count - 1;
  const int32_t rc = r.rightCount < n ? r.rightCount : n;
  Edges<T> e{r, x, last};

  // Outputs 0..m take their samples through the edge rules; when count <= n, only count - 1 taps a
  // side are summed.
  int32_t m = n < last ? n : last;
  for (int32_t i = 0; i <= m; ++i) {
    double s = c[n] * x[i];
    for (int32_t j = 1; j <= m; ++j) {
      s += c[n + j] * e.Earlier(i - j);
      if (j <= rc) s += c[n - j] * e.LaterHead(i + j);
    }
    y[i] = static_cast<T>(s);
  }

  // The middle needs no edge rule: each output is a dot product of the
  // reversed coefficients with a contiguous window. Blocks of outputs share
  // every coefficient load and keep independent sums, which the compiler
  // turns into vector code.
  double w[2 * MaxCoefficients_Filter + 1];
  // Window index u meets sample i - n + u: u = 0 takes c[2n] on x[i - n], and u = n + j takes c[n
  // - j] on x[i + j], up to j = rc.
  const int32_t taps = n + rc + 1;
  for (int32_t u = 0; u < taps; ++u) w[u] = c[2 * n - u];
  int32_t i = m + 1;
  // Stopping before last - n keeps every read below last, since a window ends at i + rc and rc is
  // at most n.
  for (; i + kBlock <= last - n; i += kBlock) {
    double acc[kBlock] = {};
    const T* window = x + (i - n);
    for (int32_t u = 0; u < taps; ++u) {
      const double wu = w[u];
      for (int32_t o = 0; o < kBlock; ++o) acc[o] += wu * static_cast<double>(window[u + o]);
    }
    for (int32_t o = 0; o < kBlock; ++o) y[i + o] = static_cast<T>(acc[o]);
  }
  for (; i < last - n; ++i) {
    double s = 0.0;
    const T* window = x + (i - n);
    for (int32_t u = 0; u < taps; ++u) s += w[u] * static_cast<double>(window[u]);
    y[i] = static_cast<T>(s);
  }

  // With skipTail, outputs from where the middle stopped to last keep whatever y held.
  if (!r.skipTail) {
    for (; i <= last; ++i) {
      double s = c[n] * x[i];
      for (int32_t j = 1; j <= n; ++j) {
        s += c[n + j] * e.Earlier(i - j);
        if (j <= rc) s += c[n - j] * e.LaterTail(i + j);
      }
      y[i] = static_cast<T>(s);
    }
  }

  // Shifts right by rightCount, running from the end down so nothing is overwritten before it
  // moves, then fills the front with the first output. With rightCount = 3, y[5] takes the old
  // y[2] and y[0..2] take the old y[0].
  if (r.delayed && r.rightCount > 0) {
    int32_t shift = r.rightCount;
    for (int32_t k = last; k >= shift; --k) y[k] = y[k - shift];
    T first = y[0];
    for (int32_t k = 0; k < shift && k <= last; ++k) y[k] = first;
  }
  return true;
}

}  // namespace

void InitModule_Filter() {
  FilterParameters_Filter.historyBeforeStart = false;
  FilterParameters_Filter.mirrorAtEnd = false;
  FilterParameters_Filter.skipTail = false;
}

// Returns n, or 0 when fc or delayFactor is refused; a refused delayFactor leaves delayed and
// delayFactor already written.
int32_t SetGaussFilterParam_Filter(GaussFilterRecord& r, double& fc, double delayFactor, bool delayed) {
  if (!(fc > 0.0) || !std::isfinite(fc)) {
    WriteLine_TermIO("GaussFilter: Illegal corner frequency.");
    return 0;
  }
  r.delayed = delayed;
  if (delayed) {
    r.delayFactor = delayFactor;
    if (!(delayFactor > 0.0)) {
      WriteLine_TermIO("GaussFilter: Illegal DelayFactor.");
      return 0;
    }
  } else {
    r.rightCount = 0;
  }
  double sigma = kSigmaFactor / fc;
  for (double& v : r.coefficients) v = 0.0;
  // Sigma below 0.62 means fc above about 0.214. There three taps suffice, already summing to 1,
  // and the delay is dropped.
  if (sigma < 0.62) {
    r.n = 1;
    r.coefficients[0] = sigma * sigma / 2.0;
    r.coefficients[1] = 1.0 - sigma * sigma;
    r.coefficients[2] = sigma * sigma / 2.0;
    r.delayed = false;
    r.delayFactor = 0.0;
  } else {
    // fc = 0.01 gives sigma = 13.25 and n = trunc(46.38) = 46 taps a side.
    double wanted = std::trunc(3.5 * sigma);
    if (wanted > MaxCoefficients_Filter) {
      WriteString_TermIO("Filter: Too many coefficients: ");
      WriteInt_TermIO(wanted >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(wanted), 6);
      WriteLn_TermIO();
      wanted = MaxCoefficients_Filter;
      fc = kMinFc;
      sigma = kSigmaFactor / kMinFc;
    }
    r.n = static_cast<int32_t>(wanted);
    r.coefficients[r.n] = 1.0;
    for (int32_t i = 1; i <= r.n; ++i) {
      double g = std::exp(-static_cast<double>(i) * i / (2.0 * sigma * sigma));
      r.coefficients[r.n + i] = g;
      r.coefficients[r.n - i] = g;
    }
    Normalize(r);
  }
  if (r.delayed) {
    TaperForDelay(r, fc);
  } else {
    // Undelayed, all n later samples are used.
    r.rightCount = r.n;
  }
  return r.n;
}

bool RealParam_Filter(const GaussFilterRecord& record, const float* source, float* dest, int32_t count) {
  return FilterArray(record, source, dest, count);
}

bool LongrealParam_Filter(const GaussFilterRecord& record, const double* source, double* dest, int32_t count) {
  return FilterArray(record, source, dest, count);
}

// These forms act on the shared FilterParameters_Filter record.
int32_t SetGaussFilter_Filter(double& fc, double delayFactor, bool delayed) {
  return SetGaussFilterParam_Filter(FilterParameters_Filter, fc, delayFactor, delayed);
}

bool Real_Filter(const float* source, float* dest, int32_t count) {
  return RealParam_Filter(FilterParameters_Filter, source, dest, count);
}

bool Longreal_Filter(const double* source, double* dest, int32_t count) {
  return LongrealParam_Filter(FilterParameters_Filter, source, dest, count);
}
