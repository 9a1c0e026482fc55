/*
 * Turns sample arrays into strokes in a drawing area's pixel grid and keeps them in per-area slots
 * for redrawing. StorePolyline maps the samples' x positions to pixels; when samples lie more than
 * about a pixel apart each becomes a vertex (vector mode), otherwise each pixel column keeps the
 * rows of its lowest and highest sample, joined to the previous column and stroked as a vertical
 * line. Slots hold these entries in a buffer from the area's heap so Draw_GraphPoly can repeat
 * them, and SetPolylineYLimits_GraphPoly sets the rows later stores clamp to. The polyvector and
 * marker-list calls draw x, y pairs directly without a slot, and every drawing call runs inside
 * Bracketed.
 */
#include "shell/GraphPoly.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "numerics/VectorCommon.h"
#include "platform/Pict.h"
#include "shell/FastGraph.h"
#include "shell/GraphicsOutput.h"

namespace {

// One step above the real64 nearest to 0.99997: the vector-mode threshold.
constexpr double kVectorThreshold = 0.9999700000000001;
// From this many samples per column on, whole columns are filled in blocks with vector extremes
// instead of following fractional column boundaries.
constexpr int32_t kBlockSamples = 512;
// How far ahead of its reads a column's extremes ask for samples: a page on,
// enough to keep memory busy while a column is stroked and across the page
// boundaries where the processor's own prefetching starts over.
constexpr uintptr_t kPrefetchBytes = 4096;

// Pixel coordinate to int16: non-finite becomes kInvalid_GraphPoly, anything beyond ±32766 is
// clamped there, the rest is rounded.
int16_t CQ(double p) {
  if (!std::isfinite(p)) return kInvalid_GraphPoly;
  if (p >= 32766) return 32766;
  if (p <= -32766) return -32766;
  return int16_t(std::round(p));
}

// Value to row with the area's y offset and factor, kept between the slot's limits: low is the
// greatest row and high the least, as SetPolylineYLimits_GraphPoly stores them, and a result that
// is not finite is invalid.
struct RowMap {
  double offset, factor, low, high;
  int16_t operator()(double v) const {
    const double r = (v + offset) * factor;
    if (!std::isfinite(r)) return kInvalid_GraphPoly;
    if (r > low) return int16_t(std::clamp(low, -32768.0, 32767.0));
    if (r < high) return int16_t(std::clamp(high, -32768.0, 32767.0));
    return int16_t(std::round(r));
  }
};

// An entry counts only when both halves are valid; otherwise its column is skipped or the pen
// lifted.
bool Valid(int16_t a, int16_t b) { return a != kInvalid_GraphPoly && b != kInvalid_GraphPoly; }

// The bracket of every drawing procedure: begin, group comment, work, group
// end, end, copy to the screen when asked.
template <class Work>
void Bracketed(GraphicsWindow area, bool update, Work&& work) {
  // A port that cannot be set is still ended, and nothing is drawn.
  GraphicsPortState state;
  if (!SetPort_Graphics(area, state)) {
    EndPort_Graphics(area, state);
    return;
  }
  PictureComment_Graphics(area, kGroupBegin_Pict);
  work(*PortOf_Graphics(area));
  PictureComment_Graphics(area, kGroupEnd_Pict);
  EndPort_Graphics(area, state);
  // Only offscreen areas are copied to the screen, and only when update is asked.
  if (update && area->offscreen) Update_FastGraph(area);
}

// The strokes of columns [from, to) of a slot in column mode, in column order.
void StrokeColumns(GraphicsWindow area, Port& port, const PolylineSlot& s, int32_t from, int32_t to) {
  const int16_t* e = s.points;
  const int32_t d = s.ascending ? 1 : -1;
  // On outputs other than the screen each stroke ends one column further in the drawing direction;
  // on screen it is vertical.
  const int32_t slant = area->outputDevice == OutputDevice::Screen ? 0 : d;
  int32_t x = s.startColumn + d * from;
  for (int32_t i = from; i < to; ++i, x += d) {
    const int16_t r0 = e[2 * i], r1 = e[2 * i + 1];
    if (!Valid(r0, r1)) continue;
    MoveTo_Painter(port, x, r0);
    LineTo_Painter(port, x + slant, r1);
  }
}

// Marker at the middle row of every markerSpacing-th column, starting with the first; a spacing of
// 0 or less draws none.
void DrawColumnMarkers(GraphicsWindow area, const PolylineSlot& s) {
  const int16_t* e = s.points;
  const int32_t d = s.ascending ? 1 : -1;
  if (s.markers && area->markerSpacing > 0) {
    int32_t x = s.startColumn;
    for (int32_t i = 0; i < s.count; i += area->markerSpacing, x += d * area->markerSpacing) {
      const int16_t r0 = e[2 * i], r1 = e[2 * i + 1];
      if (Valid(r0, r1)) DrawMarker_Graphics(area, x, (int32_t(r0) + int32_t(r1)) / 2);
    }
  }
}

// In vector mode entries 0..count are vertices (count is the last index, so a single point has
// count 0) and an invalid vertex lifts the pen until the next valid one; in column mode count is
// the number of columns.
void DrawSlot(GraphicsWindow area, Port& port, const PolylineSlot& s) {
  const int16_t* e = s.points;
  if (!e) return;
  if (s.vectorMode) {
    if (s.lines && s.count >= 1) {
      bool penDown = false;
      for (int32_t i = 0; i <= s.count; ++i) {
        const int16_t h = e[2 * i], v = e[2 * i + 1];
        if (!Valid(h, v)) {
          penDown = false;
        } else if (!penDown) {
          MoveTo_Painter(port, h, v);
          penDown = true;
        } else {
          LineTo_Painter(port, h, v);
        }
      }
    }
    if (s.markers)
      for (int32_t i = 0; i <= s.count; ++i)
        if (Valid(e[2 * i], e[2 * i + 1])) DrawMarker_Graphics(area, e[2 * i], e[2 * i + 1]);
    return;
  }
  if (s.count < 1) return;
  if (s.lines) StrokeColumns(area, port, s, 0, s.count);
  DrawColumnMarkers(area, s);
}

// Makes the slot's buffer hold `entries` entries; false when memory runs out.
bool EnsureBuffer(GraphicsWindow area, PolylineSlot& s, int32_t entries) {
  // Each entry is two int16 values, four bytes.
  const int32_t bytes = entries * 4;
  if (s.points && s.bufferSize >= bytes) return true;
  BufferHandle heap = area->window ? area->window->heap : nullptr;
  void* p = s.points;
  // The old buffer is freed before the new one is requested, so on failure the slot has no buffer
  // and bufferSize 0.
  if (p) Deallocate_Buffer(heap, s.bufferSize, p);
  s.points = nullptr;
  s.bufferSize = 0;
  Allocate_Buffer(heap, bytes, p);
  if (!p) return false;
  s.points = static_cast<int16_t*>(p);
  s.bufferSize = bytes;
  return true;
}

// Stretches column b (the entries after a's) to touch column a.
void JoinColumn(const int16_t* a, int16_t* b) {
  const int16_t a0 = a[0], a1 = a[1];
  if (a0 == kInvalid_GraphPoly || b[1] == kInvalid_GraphPoly) return;
  // With a0 < b[1] b's second row moves to a0 + 1, with a1 > b[0] b's first row moves to a1 - 1: a
  // = (10, 5) and b = (30, 20) make b (30, 11).
  if (a0 < b[1])
    b[1] = int16_t(a0 + 1);
  else if (a1 > b[0])
    b[0] = int16_t(a1 - 1);
}

// Each column is joined to the one before it, in order, once all columns are filled.
void JoinColumns(PolylineSlot& s) {
  for (int32_t i = 0; i + 1 < s.count; ++i) JoinColumn(s.points + 2 * i, s.points + 2 * i + 2);
}

// Comparisons with a NaN fail, so a NaN sample is passed over, and a v equal to lo replaces it.
template <class T>
void Accumulate(T v, T& lo, T& hi) {
  if (lo >= v)
    lo = v;
  else if (v > hi)
    hi = v;
}

// The extremes of a column's n samples, as Accumulate from the first sample
// gives them, in four sets of vector lanes that start at the first sample:
// `v < lo ? v : lo` passes over a NaN sample and keeps a NaN first sample,
// as Accumulate does. (Where Accumulate keeps the last of two equal zeros and
// this the first, both give the same row.)
template <class T, class V>
[[gnu::always_inline]] inline void ColumnExtremes(const T* x, int64_t n, T& low, T& high) {
  constexpr int64_t kWidth = sizeof(V) / sizeof(T);
  V lo[4], hi[4];
  // Every lane starts at x[0], so n must be at least 1; a column shorter than four vectors is read
  // only by the scalar tail.
  for (int32_t j = 0; j < 4; ++j) lo[j] = hi[j] = V{} + x[0];
  int64_t k = 0;
  for (; k + 4 * kWidth <= n; k += 4 * kWidth) {
    // Four vectors are 128 bytes for every sample type: two cache lines.
    const uintptr_t ahead = reinterpret_cast<uintptr_t>(x + k) + kPrefetchBytes;
    __builtin_prefetch(reinterpret_cast<const void*>(ahead));
    __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
    for (int32_t j = 0; j < 4; ++j) {
      V v;
      vectorcommon::Load(v, x + k + j * kWidth);
      lo[j] = v < lo[j] ? v : lo[j];
      hi[j] = v > hi[j] ? v : hi[j];
    }
  }
  // The lanes fold into one pair, then the samples after the last whole group of four vectors are
  // taken one by one.
  T l = x[0], h = x[0];
  for (int32_t j = 0; j < 4; ++j) {
    for (int64_t i = 0; i < kWidth; ++i) {
      l = lo[j][i] < l ? lo[j][i] : l;
      h = hi[j][i] > h ? hi[j][i] : h;
    }
  }
  for (; k < n; ++k) {
    l = x[k] < l ? x[k] : l;
    h = x[k] > h ? x[k] : h;
  }
  low = l;
  high = h;
}

QB_VECTOR_CLONES void Extremes(const float* x, int64_t n, float& lo, float& hi) {
  ColumnExtremes<float, vectorcommon::Float8>(x, n, lo, hi);
}
QB_VECTOR_CLONES void Extremes(const double* x, int64_t n, double& lo, double& hi) {
  ColumnExtremes<double, vectorcommon::Double4>(x, n, lo, hi);
}
QB_VECTOR_CLONES void Extremes(const int16_t* x, int64_t n, int16_t& lo, int16_t& hi) {
  ColumnExtremes<int16_t, vectorcommon::Short16>(x, n, lo, hi);
}

// Each column is joined to the one before and stroked as soon as its
// samples are read, so that the strokes run while the next column's samples
// are on their way from memory.
template <class T, class Stroke>
void FillColumnsInBlocks(PolylineSlot& s, const T* x, int64_t n, int64_t spp, int32_t C, const RowMap& Y,
                         Stroke&& stroke) {
  int16_t* e = s.points;
  // Every column takes exactly spp samples (1/|step| truncated), the last one what is left, until
  // the samples run out or C columns are filled; the stroke callback gets each column's index
  // right after it is joined.
  int64_t left = n;
  while (left > 0 && s.count < C) {
    const int64_t b = std::min(spp, left);
    T lo, hi;
    Extremes(x, b, lo, hi);
    int16_t* column = e + 2 * s.count;
    column[0] = Y(double(lo));
    column[1] = Y(double(hi));
    if (s.count > 0) JoinColumn(column - 2, column);
    stroke(s.count);
    ++s.count;
    x += b;
    left -= b;
  }
}

template <class T>
void FillColumnsByBoundaries(PolylineSlot& s, const T* x, int64_t n, double P, double step, int32_t C,
                             const RowMap& Y) {
  // A column closes when the next sample falls past boundary B: P starts one column back, so P
  // crossing B means x[idx + 1] lies in the next column. At P 10.3 and step 0.25, P starts at 9.3
  // and B at 10, and the samples at 10.3, 10.55 and 10.8 form column 10 before 11.05 opens column
  // 11.
  int16_t* e = s.points;
  const int32_t colStep = s.ascending ? 1 : -1;
  P -= colStep;
  double B = std::trunc(P) + colStep;
  T lo = x[0], hi = x[0];
  int64_t idx = 0, left = n;
  for (;;) {
    P += step;
    const bool crossed = s.ascending ? P >= B : P <= B;
    if (crossed) {
      e[2 * s.count] = Y(double(lo));
      e[2 * s.count + 1] = Y(double(hi));
      B += colStep;
      // Filling stops once C columns are stored.
      if (++s.count >= C) break;
    }
    ++idx;
    --left;
    if (left <= 0) break;
    if (crossed)
      lo = hi = x[idx];
    else
      Accumulate(x[idx], lo, hi);
    // With one sample left P is set on the boundary, so the next step crosses it and the last
    // column is stored.
    if (left == 1) P = B;
  }
}

template <class T>
void StorePolyline(GraphicsWindow area, int32_t slot, double xStart, double xSpan, const T* samples, int32_t count,
                   bool lines, bool markers, bool update) {
  constexpr bool kInt16 = std::is_same_v<T, int16_t>;
  if (!area || !samples || count <= 0 || slot < 0 || slot >= kPolylineSlots_Graphics) return;
  Bracketed(area, update, [&](Port& port) {
    PolylineSlot& s = area->slots[slot];
    const Scaling& sc = kInt16 ? area->integer : area->real;
    const double F = sc.xFactor, O = sc.xOffset;
    const double step = xSpan * F / count;
    double P = (xStart + O) * F;
    s.vectorMode = std::abs(step) > kVectorThreshold;
    s.count = 0;
    s.ascending = step >= 0;
    s.lines = lines;
    s.markers = markers;
    // A position or step that is not a number places nothing anywhere.
    if (!std::isfinite(step) || !std::isfinite(P)) return;
    const double invStep = 1.0 / std::abs(step);
    const int64_t spp = invStep >= double(INT32_MAX) ? INT32_MAX : int64_t(invStep);
    int64_t n = count;
    const T* x = samples;
    const double h = std::trunc(P);
    // A first sample beyond the far edge places nothing; one before the near edge skips the m
    // samples, rounded, that lie before it.
    if (s.ascending ? h > area->right : h < area->left) return;
    const bool skip = s.ascending ? h < area->left : h > area->right;
    if (skip) {
      const double m = std::round(((s.ascending ? area->left : area->right) - h) / step);
      if (!(m < double(n))) return;  // every sample lies before the area
      P += m * step;
      x += int64_t(m);
      n -= int64_t(m);
    }
    // Positions beyond 1e9 pixels are refused, which keeps startColumn within int32.
    if (n <= 0 || !std::isfinite(P) || std::abs(P) > 1e9) return;
    s.startColumn = int32_t(std::trunc(P));
    // Vector mode keeps the samples up to the right edge plus two: P 0, step 2 and right 99 keep
    // round(49.5) + 2 = 52, the last at pixel 102.
    if (s.vectorMode && P + double(n) * step > area->right)
      n = std::min<int64_t>(n, int64_t(std::round((area->right - P) / step)) + 2);
    // A line needs two samples, markers one.
    if (n < (markers ? 1 : 2)) return;
    // C is the area's column count; the buffer gets C entries, the most either mode writes.
    const int32_t C = area->right - area->left + 1;
    if (C <= 0 || !EnsureBuffer(area, s, C)) return;
    const RowMap Y{area->integer.yOffset, area->integer.yFactor, s.yLimits[0], s.yLimits[1]};
    const RowMap Yr{area->real.yOffset, area->real.yFactor, s.yLimits[0], s.yLimits[1]};
    const RowMap& rows = kInt16 ? Y : Yr;
    // A single sample of a real type with lines stores nothing; otherwise it becomes one
    // vector-mode point, count 0, drawn as a marker.
    if (n == 1) {
      if (!kInt16 && lines) return;
      s.vectorMode = true;
      s.lines = false;
      s.points[0] = int16_t(std::clamp(s.startColumn, -32766, 32766));
      s.points[1] = rows(double(x[0]));
      s.count = 0;
    } else if (s.vectorMode) {
      s.points[0] = int16_t(std::clamp(s.startColumn, -32766, 32766));
      s.points[1] = rows(double(x[0]));
      // count numbers the vertices after the first and stops at C - 1, so at most C entries are
      // written.
      for (int64_t i = 1; i < n && s.count + 1 < C; ++i) {
        P += step;
        ++s.count;
        s.points[2 * s.count] = CQ(P);
        s.points[2 * s.count + 1] = rows(double(x[i]));
      }
    } else if (spp >= kBlockSamples) {
      FillColumnsInBlocks(s, x, n, spp, C, rows, [&](int32_t i) {
        if (lines) StrokeColumns(area, port, s, i, i + 1);
      });
      DrawColumnMarkers(area, s);
      return;
    } else {
      // Otherwise columns follow the fractional boundaries and are joined afterwards.
      FillColumnsByBoundaries(s, x, n, P, step, C, rows);
      JoinColumns(s);
    }
    DrawSlot(area, port, s);
  });
}

template <class T>
void Polyvector(GraphicsWindow area, const T* xs, const T* ys, int32_t count, bool update, bool asMarkers) {
  constexpr bool kInt16 = std::is_same_v<T, int16_t>;
  if (!area || !xs || !ys || count <= 0) return;
  Bracketed(area, update, [&](Port& port) {
    const Scaling& sc = kInt16 ? area->integer : area->real;
    bool penDown = false;
    for (int32_t i = 0; i < count; ++i) {
      const double fx = double(xs[i]), fy = double(ys[i]);
      if (!kInt16 && (!std::isfinite(fx) || !std::isfinite(fy))) {
        penDown = false;
        continue;
      }
      const int16_t h = CQ((fx + sc.xOffset) * sc.xFactor), v = CQ((fy + sc.yOffset) * sc.yFactor);
      if (asMarkers) {
        DrawMarker_Graphics(area, h, v);
      } else if (!penDown) {
        MoveTo_Painter(port, h, v);
        penDown = true;
      } else {
        LineTo_Painter(port, h, v);
      }
    }
  });
}

}  // namespace

void PolylineReal_GraphPoly(GraphicsWindow area, int32_t slot, double xStart, double xSpan, const float* samples,
                            int32_t count, bool lines, bool markers, bool update) {
  StorePolyline(area, slot, xStart, xSpan, samples, count, lines, markers, update);
}

void PolylineLongReal_GraphPoly(GraphicsWindow area, int32_t slot, double xStart, double xSpan,
                                const double* samples, int32_t count, bool lines, bool markers, bool update) {
  StorePolyline(area, slot, xStart, xSpan, samples, count, lines, markers, update);
}

void PolylineInt16_GraphPoly(GraphicsWindow area, int32_t slot, double xStart, double xSpan, const int16_t* samples,
                             int32_t count, bool lines, bool markers, bool update) {
  StorePolyline(area, slot, xStart, xSpan, samples, count, lines, markers, update);
}

void Draw_GraphPoly(GraphicsWindow area, int32_t slot) {
  // Redraws a stored slot, except on a printer.
  if (!area || slot < 0 || slot >= kPolylineSlots_Graphics || area->outputDevice == OutputDevice::Printer) return;
  Bracketed(area, false, [&](Port& port) { DrawSlot(area, port, area->slots[slot]); });
}

void Clear_GraphPoly(GraphicsWindow area, int32_t slot) {
  // Empties a slot but keeps its buffer for the next store.
  if (area && slot >= 0 && slot < kPolylineSlots_Graphics) area->slots[slot].count = 0;
}

void SetPolylineYLimits_GraphPoly(GraphicsWindow area, int32_t slot, double yLow, double yHigh) {
  // Both limits 0 reset the rows to the widest range; otherwise the limits are clamped to the
  // area's real y range and turned into rows with the real scaling, yLow's row in yLimits[0]. They
  // apply to later stores, not to entries already stored.
  if (!area || slot < 0 || slot >= kPolylineSlots_Graphics) return;
  PolylineSlot& s = area->slots[slot];
  if (yLow == 0 && yHigh == 0) {
    s.yLimits[0] = 32766;
    s.yLimits[1] = -32766;
    return;
  }
  const Scaling& sc = area->real;
  const double a = yLow >= sc.yMin ? yLow : sc.yMin;
  const double b = yHigh <= sc.yMax ? yHigh : sc.yMax;
  s.yLimits[0] = CQ(sc.yFactor * (a + sc.yOffset));
  s.yLimits[1] = CQ(sc.yFactor * (b + sc.yOffset));
}

void SetMarkerSpacing_GraphPoly(GraphicsWindow area, int32_t spacing) {
  // Columns between markers in column mode; 0 or less turns them off there.
  if (area) area->markerSpacing = spacing;
}

void SetPersistency_GraphPoly(GraphicsWindow, bool) {}

void PolyvectorReal_GraphPoly(GraphicsWindow area, const float* x, const float* y, int32_t count, bool update) {
  Polyvector(area, x, y, count, update, false);
}
void PolyvectorLongReal_GraphPoly(GraphicsWindow area, const double* x, const double* y, int32_t count, bool update) {
  Polyvector(area, x, y, count, update, false);
}
void PolyvectorInt16_GraphPoly(GraphicsWindow area, const int16_t* x, const int16_t* y, int32_t count, bool update) {
  Polyvector(area, x, y, count, update, false);
}
void MarkerListReal_GraphPoly(GraphicsWindow area, const float* x, const float* y, int32_t count, bool update) {
  Polyvector(area, x, y, count, update, true);
}
void MarkerListLongReal_GraphPoly(GraphicsWindow area, const double* x, const double* y, int32_t count, bool update) {
  Polyvector(area, x, y, count, update, true);
}
void MarkerListInt16_GraphPoly(GraphicsWindow area, const int16_t* x, const int16_t* y, int32_t count, bool update) {
  Polyvector(area, x, y, count, update, true);
}
