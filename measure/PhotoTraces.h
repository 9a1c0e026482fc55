// The computed photometry traces of a sweep: background subtraction of the
// wavelength traces and the ratio W1 / W2 and calcium from it, after every
// sweep, per chunk of continuous acquisition and on recompute; the series
// parameters that record the backgrounds and calcium constants used.
#pragma once

#include "measure/PhotoSettings.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// One trace of a sweep as the computation sees it: its kind (photometry 1 to
// 5; imaging traces carry their code 31 to 60) and its samples.
struct PhotoTraceView_Photometry {
  int32_t kind = 0;
  bool imaging = false;
  float* samples = nullptr;
  int32_t points = 0;
  int32_t capacity = 0;  // samples room; 0 means points
  bool loaded = true;  // a stored trace that could not be loaded counts as absent
};

struct SeriesParam_Photometry {
  const char* name;
  double value;
};

// The six series parameters "Photo1_Background" ... "PhotoCa_Rmax".
std::array<SeriesParam_Photometry, 6> SeriesParams_Photometry();
// Kd (R - Rmin) / (Rmax - R) in 64-bit reals; NaN where W2 is 0 or R equals
// Rmax, where neither ratio nor calcium is defined.
float Calcium_Photometry(float w1, float w2);
float Ratio_Photometry(float w1, float w2);
// Computes trace `index` of the sweep over the last `count` points (count 0:
// the points W1 gained since the trace's own count). Returns FALSE and the
// notebook line when W1 or W2 is missing; count then stays as it was.
bool ComputePhotoTrace_Photometry(std::span<PhotoTraceView_Photometry> sweep, size_t index, int32_t& count,
                                  std::string& notebookLine);
// "Photometry", "Imaging" or "Photometry/Imaging" by what is configured.
std::string Title_Photometry(bool photometryConfigured, bool imagingConfigured);
// Label of a new photometry trace of kind 1 to 5: "W" + the segment value
// rounded ("W" alone without it), "Ratio", "Ca".
std::string PhotoLabel_Photometry(int32_t kind, bool hasSegment, double segmentValue);
