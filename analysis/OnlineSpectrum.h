// Power spectra of one trace for the analysis's frequency and density
// curves: the average of the unwindowed periodograms of consecutive,
// non-overlapping blocks of N samples (N a power of two, 16 .. 1024), both
// axes as decimal logarithms for a log-log plot. Point k of a curve belongs
// to frequency bin k + 1; the mean (bin 0) is left out. Works in fixed module
// arrays, so it allocates nothing and is not reentrant (main thread only).
#pragma once

#include <cstdint>

inline constexpr int32_t MaxBlock_OnlineSpectrum = 1024;
// The output arrays must hold this many values.
inline constexpr int32_t MaxOutput_OnlineSpectrum = MaxBlock_OnlineSpectrum / 2;

// Block size N for n samples: 1024 from 1024 samples on, else the largest
// power of two not above n, but at least 8.
int32_t GetInputPointsPerSpectrum_OnlineSpectrum(int32_t n);
// N / 2, the number of points of a spectrum curve.
int32_t GetOutputPointsPerSpectrum_OnlineSpectrum(int32_t n);

// Both return the number of points written (N / 2), or 0 for a null output,
// fewer than 16 samples or an X-interval that is not a positive number.
// log10((k + 1) / (dt · N)); samples are not read.
int32_t ComputeFrequency_OnlineSpectrum(double* out, const float* samples, int32_t n, double dt);
// log10 of the mean one-sided periodogram, in the square of the trace's unit
// per hertz. A bin without power gives minus infinity, an invalid point for
// the graphs.
int32_t ComputeDensity_OnlineSpectrum(double* out, const float* samples, int32_t n, double dt);
