// The arithmetic of a spectroscopy computation, between the recorded chirp
// response and the spectrum traces: the average over a sweep's chirp
// segments, the alignment for the converter's latency, admittance,
// impedance and phase per frequency bin, and the logarithmic compression of
// the frequency axis.
#pragma once

#include <cstdint>
#include <vector>

// A chirp segment of the sweep in the trace's samples; points 0 when the
// segment does not lie in this sweep's trace.
struct ChirpSpan_Spectro {
  int32_t start = 0;
  int32_t points = 0;
};

// out[0..n) := the mean of the spans' samples (each from its start, at most
// n of them; a span the trace holds only in part is left out) plus offset;
// a single span is not
// divided. The divisor is the number of spans taken, whatever the last span
// examined was. The spans taken; 0 leaves out all zeros. Main thread only:
// the sums are kept between calls.
int32_t AverageChirps_Spectro(const float* trace, int32_t traceLength, const std::vector<ChirpSpan_Spectro>& spans,
                              double offset, float* out, int32_t n);

// The same average from sums kept elsewhere: out[0..n) := sum / counted +
// offset (a single span not divided), all zeros when nothing was counted.
void MeanOfSums_Spectro(const double* sum, int32_t counted, double offset, float* out, int32_t n);
// Adds a piece of the trace, `count` points from its point `first` on,
// where it falls into the spans (a channel's chirps, which do not overlap):
// into open[0..n) while a span is not yet whole, moved into sum[0..n) with
// the piece that completes it. Returns the spans this piece completed;
// pieces added in the trace's order give the sums and the count
// AverageChirps_Spectro forms of the points recorded.
int32_t AddPiece_Spectro(const std::vector<ChirpSpan_Spectro>& spans, int64_t first, const float* points,
                         int32_t count, double* open, double* sum, int32_t n);

// out[0..n) := the period in shifted for a converter latency of `latency`
// samples: s = latency - 1 below 0 delays by -s samples, above 0 advances
// by s, the samples shifted out coming in at the other end. in and out may
// be the same array.
void AlignLatency_Spectro(const float* in, float* out, int32_t n, int32_t latency);

// The seven spectra of a computation, one entry a frequency bin.
struct Spectra_Spectro {
  float* gain;
  float* phase;  // degrees
  float* realY;
  float* imagY;
  float* realZ;
  float* imagZ;  // -Im(Z) in voltage clamp
  float* impZ;
};

// On entry gain and phase hold the transfer function's bins 0 .. k; entry i
// of every spectrum becomes bin i + 1's, the gain scaled by h. In voltage
// clamp the gain is an admittance, in current clamp an impedance.
void Derive_Spectro(const Spectra_Spectro& s, int32_t k, double h, bool currentClamp);

// Compresses the k entries of every spectrum in place into groups growing by
// `factor` (entry 0 alone, then the group ending at factor^o rounded, o =
// 1, 2, ...; a group holds at least one entry); each group's mean is one
// entry. The last entry always lands in a group, however slowly they grow.
// The entries left; k when the factor is not a number above 0.
int32_t LogCompress_Spectro(const Spectra_Spectro& s, int32_t k, double factor);
