/*
 * Computes the derived traces of a sweep in place. Wavelength traces lose their configured
 * background. Ratio and calcium traces are filled point by point from the W1 and W2 traces of the
 * same sweep: photometry traces are found by kind, imaging traces by ROI and wavelength code.
 * Points with no defined value become NaN. Also gives the series parameters, the window title and
 * a new trace's label.
 */
#include "measure/PhotoTraces.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kUndefined = std::numeric_limits<float>::quiet_NaN();

// Maps a trace to 0 to 4: 0 to 2 are the three wavelength traces, 3 the ratio and 4 calcium, so
// photometry kind 4 gives 3; -1 marks a trace that nothing here computes.
int32_t TraceIndex(const PhotoTraceView_Photometry& t) {
  if (t.imaging) return IsImagingCode_Photometry(t.kind) ? KindIndexOfCode_Photometry(t.kind) : -1;
  return IsPhotoKind_Photometry(t.kind) ? t.kind - 1 : -1;
}

// Gives W1 (wanted 0) or W2 (wanted 1) for self. For photometry that is a loaded trace of the same
// family whose kind is wanted + 1; for imaging, one whose code is self's ROI combined with wanted.
// The first match wins, and nullptr means none.
PhotoTraceView_Photometry* Find(std::span<PhotoTraceView_Photometry> sweep, const PhotoTraceView_Photometry& self,
                                int32_t wanted) {
  for (PhotoTraceView_Photometry& t : sweep) {
    if (t.imaging != self.imaging || !t.loaded) continue;
    if (self.imaging) {
      const int32_t code = ImagingCode_Photometry(RoiOfCode_Photometry(self.kind), wanted);
      if (t.kind == code) return &t;
    } else if (t.kind == wanted + 1) {
      return &t;
    }
  }
  return nullptr;
}

// Index 0 and 1 pick the first two backgrounds; every other index, 2 included, picks the third.
double Background(int32_t index) {
  const PhotometryParams& p = Params_Photometry;
  return index == 0 ? p.Background1 : index == 1 ? p.Background2 : p.Background3;
}

}  // namespace

std::array<SeriesParam_Photometry, 6> SeriesParams_Photometry() {
  const PhotometryParams& p = Params_Photometry;
  return {{{"Photo1_Background", p.Background1},
           {"Photo2_Background", p.Background2},
           {"Photo3_Background", p.Background3},
           {"PhotoCa_Kd", p.Kd},
           {"PhotoCa_Rmin", p.Rmin},
           {"PhotoCa_Rmax", p.Rmax}}};
}

float Ratio_Photometry(float w1, float w2) { return w2 == 0.0f ? kUndefined : w1 / w2; }

float Calcium_Photometry(float w1, float w2) {
  const PhotometryParams& p = Params_Photometry;
  if (w2 == 0.0f) return kUndefined;
  const double r = static_cast<double>(w1) / w2;
  // R equal to Rmax would divide by zero. Example: Kd 200, Rmin 0.5, Rmax 5, W1 2 and W2 1 give R
  // 2 and 200 * 1.5 / 3 = 100.
  if (r == p.Rmax) return kUndefined;
  return static_cast<float>(p.Kd * (r - p.Rmin) / (p.Rmax - r));
}

bool ComputePhotoTrace_Photometry(std::span<PhotoTraceView_Photometry> sweep, size_t index, int32_t& count,
                                  std::string& notebookLine) {
  notebookLine.clear();
  if (index >= sweep.size()) return false;
  PhotoTraceView_Photometry& self = sweep[index];
  const int32_t k = TraceIndex(self);
  if (k < 0) return true;
  // The background is subtracted from the last n points, with n being count clamped to 0..points.
  // With 1000 points and count 200, samples 800 to 999 change; count 0 changes none.
  if (k <= 2) {
    const int32_t n = std::clamp(count, 0, self.points);
    const auto background = static_cast<float>(Background(k));
    for (int32_t i = self.points - n; i < self.points; ++i) self.samples[i] -= background;
    return true;
  }
  const char* prefix = self.imaging ? "Imaging" : "Photo";
  const PhotoTraceView_Photometry* w1 = Find(sweep, self, 0);
  const PhotoTraceView_Photometry* w2 = Find(sweep, self, 1);
  if (w1 == nullptr || w2 == nullptr) {
    notebookLine = std::string(": ") + prefix + (w1 == nullptr ? "_W1" : "_W2") + " trace not found";
    return false;
  }
  // With a count, writing starts at point 0 and covers at most count points. With count 0 it goes
  // on from self.points over what W1 holds beyond it: self at 500 points and W1 at 800 give points
  // 500 to 799.
  int32_t first = 0;
  int32_t n = count;
  if (count != 0) {
    n = std::min({count, w1->points, w2->points});
  } else {
    first = self.points;
    n = w1->points - self.points;
  }
  // Never past any of the three traces, whatever the counts claim.
  n = std::max(0, std::min({n, w1->points - first, w2->points - first}));
  // The write also stays inside the trace's room; count then reports how many points were written.
  const int32_t capacity = self.capacity > 0 ? self.capacity : self.points;
  n = std::max(0, std::min(n, capacity - first));
  for (int32_t i = first; i < first + n; ++i) {
    self.samples[i] = k == 3 ? Ratio_Photometry(w1->samples[i], w2->samples[i])
                             : Calcium_Photometry(w1->samples[i], w2->samples[i]);
  }
  count = n;
  return true;
}

std::string Title_Photometry(bool photometryConfigured, bool imagingConfigured) {
  if (imagingConfigured) return "Imaging";
  if (photometryConfigured) return "Photometry";
  return "Photometry/Imaging";
}

std::string PhotoLabel_Photometry(int32_t kind, bool hasSegment, double segmentValue) {
  if (kind == 4) return "Ratio";
  if (kind == 5) return "Ca";
  if (!hasSegment) return "W";
  return "W" + std::to_string(std::lround(segmentValue));
}
