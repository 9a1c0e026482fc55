// The noise spectra of the probe tests (procedures `*_SpectrumReal`):
// averaged one-sided power spectral density of sampled noise, compressed
// into bands whose width grows with frequency: band i holds
// sum / bin constant + 1 bins, so that a logarithmic plot gets about as many
// points per decade at every frequency.
#pragma once

#include <cstdint>

#include "shell/Graphics.h"

inline constexpr int32_t kBands_SpectrumReal = 64;

// Bins per band (entries past the band count 0), the bands in use (at most
// 63) and the constant they were built with; rewritten on every compression
// and frequency computation.
extern int16_t ComprFactors_SpectrumReal[kBands_SpectrumReal];
extern int32_t NComprPoints_SpectrumReal;
extern int32_t BinConstant_SpectrumReal;

struct CompressedSpectrum {
  double meanLevel;  // the mean over the spectra; informational
  double frequencyStep;  // Hz a bin
  int32_t points;        // FFT length of one block
  int32_t spectra;       // summed in the accumulator
  int32_t binConstant;
  int32_t bandCount;
  float bands[kBands_SpectrumReal];  // density per bin; band 0 is DC
};

// The bin constant to 10.
void InitModule_SpectrumReal();
// The band table for blocks of `points`; a bin constant below 1 is 10.
void ComputeCompression_SpectrumReal(int32_t points, int32_t binConstant);
void Zero_SpectrumReal(float* accumulator, int32_t lastIndex);
// 1 everywhere but the tapers: 1 - cos(pi i / taper) at i and at
// points - 1 - i, rising to almost 2; power is the mean square.
void MakeWindow_SpectrumReal(int32_t points, int32_t taper, float* window, double& power);
// out[0 .. points/2] := (2 dt / points) |X|^2 of the block in re; im is
// work, and out may be re.
void ComputeSpectrum_SpectrumReal(float* re, float* im, double interval, int32_t points, float* out);
// factor x samples, transformed and added into accumulator[0 .. points/2 - 1].
void Accumulate_SpectrumReal(const int16_t* samples, float* re, float* im, double factor, double interval,
                             int32_t points, float* accumulator);
// As Accumulate, the block's mean taken off first and the window applied,
// the spectrum divided by the window's power; meanSum grows by the mean (in
// sample units).
void AccumWithMeanAndWindow_SpectrumReal(const int16_t* samples, float* re, float* im, double factor,
                                         double interval, int32_t points, const float* window, double windowPower,
                                         double& meanSum, float* accumulator);
// The accumulator's bands averaged over their bins and over the spectra
// (over the bins alone when spectra is not positive).
void Compress_SpectrumReal(const float* accumulator, double mean, double interval, int32_t points, int32_t spectra,
                           CompressedSpectrum& out);
// The centre frequency of every band, band 0 at 0 Hz.
void GetFrequencies_SpectrumReal(double frequencyStep, int32_t points, int32_t binConstant, int32_t bandCount,
                                 double* frequencies);

// Clears the pane and scales it to log10 of the frequency, from half a
// decade below the first bin over the bins of a block, and six decades of
// density up to the decade above the largest band (bands from 1); a blue
// grid line with its label at every integer of both.
void MakePlotCoords_SpectrumReal(GraphicsWindow pane, const CompressedSpectrum& spectrum);
// One black marker per band from 1 at log10 of its centre frequency and of
// its value; a band that is not positive goes far below the grid.
void PlotSpectrum_SpectrumReal(GraphicsWindow pane, const CompressedSpectrum& spectrum);
