#include "measure/ChirpSpectrum.h"

#include <algorithm>
#include <cmath>

int32_t AverageChirps_Spectro(const float* trace, int32_t traceLength, const std::vector<ChirpSpan_Spectro>& spans,
                              double offset, float* out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  // Kept between calls: fresh pages of a long chirp's sums cost more than
  // the sums themselves.
  static std::vector<double> sum;
  sum.assign(static_cast<size_t>(n), 0.0);
  int32_t counted = 0;
  for (const ChirpSpan_Spectro& span : spans) {
    if (span.start < 0 || span.points <= 0 || trace == nullptr) continue;
    // A chirp cut off by the end of the recording is left out: the mean is
    // of whole chirps, each point divided by the chirps that hold it.
    const int32_t points = std::min(span.points, n);
    if (traceLength - span.start < points) continue;
    for (int32_t i = 0; i < points; ++i) sum[static_cast<size_t>(i)] += trace[span.start + i];
    ++counted;
  }
  MeanOfSums_Spectro(sum.data(), counted, offset, out, n);
  return counted;
}

void MeanOfSums_Spectro(const double* sum, int32_t counted, double offset, float* out, int32_t n) {
  if (out == nullptr || n <= 0) return;
  // Every entry is divided by the spans counted: a last span that was not
  // taken must not leave the sum undivided.
  const double divisor = counted > 1 ? counted : 1.0;
  for (int32_t i = 0; i < n; ++i)
    out[i] = counted == 0 || sum == nullptr ? 0.0f : static_cast<float>(sum[i] / divisor + offset);
}

int32_t AddPiece_Spectro(const std::vector<ChirpSpan_Spectro>& spans, int64_t first, const float* points,
                         int32_t count, double* open, double* sum, int32_t n) {
  if (points == nullptr || open == nullptr || sum == nullptr || count <= 0 || n <= 0) return 0;
  const int64_t end = first + count;
  int32_t completed = 0;
  for (const ChirpSpan_Spectro& span : spans) {
    if (span.start < 0 || span.points <= 0) continue;
    const int32_t taken = std::min(span.points, n);
    const int64_t last = int64_t{span.start} + taken;
    const int64_t from = std::max<int64_t>(first, span.start);
    const int64_t to = std::min(end, last);
    for (int64_t p = from; p < to; ++p) open[p - span.start] += points[p - first];
    if (last <= first || last > end) continue;
    // Only now is the chirp whole: a recording that stops before this point
    // must not average a part of it as if it were one.
    for (int32_t i = 0; i < taken; ++i) {
      sum[i] += open[i];
      open[i] = 0.0;
    }
    ++completed;
  }
  return completed;
}

void AlignLatency_Spectro(const float* in, float* out, int32_t n, int32_t latency) {
  if (in == nullptr || out == nullptr || n <= 0) return;
  // The averaged response is one period of a periodic one: the samples
  // shifted out at one end are the ones that belong at the other. Zeros
  // there would add a step to every frequency bin.
  const int64_t s = (static_cast<int64_t>(latency) - 1) % n;
  const auto first = static_cast<int32_t>(s < 0 ? -s : n - s) % n;
  if (in != out) std::copy(in, in + n, out);
  std::rotate(out, out + (n - first) % n, out + n);
}

void Derive_Spectro(const Spectra_Spectro& s, int32_t k, double h, bool currentClamp) {
  constexpr double kRadians = 0.0174532925199433;
  for (int32_t i = 0; i < k; ++i) {
    const double a = s.gain[i + 1] * h;
    const double phi = s.phase[i + 1];
    // a / sqrt(1 + tan^2) is a |cos|, and tan times it a sin with the
    // cosine's sign: one sine and cosine instead of a tangent and a root.
    const double c = std::cos(phi * kRadians), sn = std::sin(phi * kRadians);
    const double re = a * std::fabs(c);
    const double im = c < 0.0 ? -a * sn : a * sn;
    const double m = re * re + im * im;
    s.phase[i] = static_cast<float>(phi);
    if (!currentClamp) {
      s.gain[i] = static_cast<float>(a);
      s.realY[i] = static_cast<float>(re);
      s.imagY[i] = static_cast<float>(im);
      s.realZ[i] = static_cast<float>(re / m);
      s.imagZ[i] = static_cast<float>(im / m);
      s.impZ[i] = static_cast<float>(1.0 / std::sqrt(m));
    } else {
      s.gain[i] = static_cast<float>(1.0 / std::sqrt(m));
      s.realZ[i] = static_cast<float>(re);
      s.imagZ[i] = static_cast<float>(im);
      s.realY[i] = static_cast<float>(re / m);
      s.imagY[i] = static_cast<float>(-im / m);
      s.impZ[i] = static_cast<float>(a);
    }
  }
}

int32_t LogCompress_Spectro(const Spectra_Spectro& s, int32_t k, double factor) {
  if (k <= 1 || !(factor > 0.0) || !std::isfinite(factor)) return k;
  float* const arrays[] = {s.gain, s.phase, s.realY, s.imagY, s.realZ, s.imagZ, s.impZ};
  const int32_t last = k - 1;
  int32_t o = 1;
  // j <= last: with groups that grow by less than one entry the last entry
  // forms a group of its own instead of being dropped.
  for (int32_t j = 1; j <= last; ++o) {
    const double power = std::pow(factor, o);
    const int32_t limit = power >= last ? last : std::max(j, static_cast<int32_t>(std::lround(power)));
    for (float* a : arrays) {
      double sum = 0.0;
      for (int32_t i = j; i <= limit; ++i) sum += a[i];
      a[o] = static_cast<float>(sum / (limit - j + 1));
    }
    j = limit + 1;
  }
  return o;
}
