/*
 * Implements the port drawing operations. Setters change fields of the Port, and drawing entry
 * points first record the operation when a picture recorder is attached, then run one drawing step
 * through Draw, once on a shadow port aimed at the picture canvas and once on the real port. Each
 * step turns local coordinates into surface pixels through SurfaceClip and ToSurface, and fills
 * row runs through FillPattern and Apply. Lines use a Bresenham walk stamped with the pen
 * rectangle, rounded shapes and ovals compute a pixel span per row, and polygons are
 * scan-converted by the even-odd rule.
 */
#include "platform/Painter.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/Pict.h"

namespace {

// Shapes and texts this far from the origin cannot be seen and are skipped,
// which keeps every coordinate sum inside 32 bits.
constexpr int64_t kFarAway = int64_t(1) << 29;

// Values beyond plus or minus 2^29 count as far; 2^29 itself does not.
bool Far(int64_t v) { return v > kFarAway || v < -kFarAway; }

// Where drawing lands: the surface pixels the port may change.
Rect SurfaceClip(const Port& port) {
  // Without a surface the result is empty, so every fill built on it draws nothing.
  if (!port.surface) return {};
  // The clip and visible rectangles are intersected in local coordinates, moved to surface pixels
  // by subtracting the origin, and cut to the surface bounds; with origin (10, 20) the local
  // rectangle {10, 20, 110, 220} becomes surface {0, 0, 100, 200}.
  const Rect local = IntersectRect(port.clipRect, port.visRect);
  return IntersectRect(OffsetRect(local, -port.originH, -port.originV), port.surface->Bounds());
}

// A local rectangle as the surface pixels of it that may change; cutting it
// to the clip before moving it keeps huge rectangles from overflowing.
Rect ToSurface(const Port& port, const Rect& local) {
  const Rect clip = SurfaceClip(port);
  // The clip is moved back to local coordinates so the intersection happens before any offset, and
  // an empty result is returned as the zero rectangle.
  const Rect inLocal = IntersectRect(local, OffsetRect(clip, port.originH, port.originV));
  return EmptyRect(inLocal) ? Rect{} : OffsetRect(inLocal, -port.originH, -port.originV);
}

bool PatternBit(const Pattern& p, int32_t h, int32_t v) {
  // The unsigned casts make negative coordinates wrap correctly modulo 8: h = -1 gives column 7,
  // the low bit, just as h = 7 does.
  return (p.rows[uint32_t(v) & 7] >> (7 - (uint32_t(h) & 7))) & 1;
}

bool Solid(const Pattern& p) {
  for (uint8_t r : p.rows)
    if (r != 0xFF) return false;
  return true;
}

Pixel Apply(Pixel dst, bool bit, Transfer mode, Pixel fore, Pixel back) {
  // The four Not modes are the plain modes with the bit inverted: NotOr (5) becomes Or (1) with
  // !bit.
  if (uint8_t(mode) >= uint8_t(Transfer::NotCopy)) {
    bit = !bit;
    mode = Transfer(uint8_t(mode) - 4);
  }
  switch (mode) {
    case Transfer::Copy: return bit ? fore : back;
    case Transfer::Or: return bit ? fore : dst;
    // Xor flips the low 24 bits of the pixel and leaves the rest as they were.
    case Transfer::Xor: return bit ? (dst ^ 0x00FFFFFFu) : dst;
    case Transfer::Bic: return bit ? back : dst;
    // Mode values above 7 fall through here after the subtraction and leave the pixel unchanged.
    default: return dst;
  }
}

// Paints a local rectangle with a pattern through a transfer mode.
void FillPattern(const Port& port, const Rect& local, const Pattern& pat, Transfer mode, Pixel fore, Pixel back) {
  const Rect c = ToSurface(port, local);
  if (EmptyRect(c)) return;
  Surface& s = *port.surface;
  // A solid pattern copied is a plain fill with the fore colour, so the per-pixel walk is skipped.
  if (mode == Transfer::Copy && Solid(pat)) {
    FillRect_Surface(s, c, fore);
    return;
  }
  for (int32_t y = c.top; y < c.bottom; ++y) {
    Pixel* row = s.Row(y);
    // The pattern is indexed by local coordinates, so it stays aligned to the port, not to the
    // surface, whatever the origin.
    const int32_t v = y + port.originV;
    for (int32_t x = c.left; x < c.right; ++x)
      row[x] = Apply(row[x], PatternBit(pat, x + port.originH, v), mode, fore, back);
  }
}

void PenFill(const Port& port, const Rect& local) {
  FillPattern(port, local, port.penPattern, port.penMode, ToPixel(port.fore), ToPixel(port.back));
}

// Cuts a segment to the part inside a box (Liang-Barsky); false when none is.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, const Rect& box) {
  // The p/q pairs test the left, right, top and bottom edges; for (-10, 5)-(10, 5) in {0, 0, 20,
  // 20} the left edge gives t0 = 0.5, the right gives t = 1.5 so t1 stays 1, and the result is (0,
  // 5)-(10, 5).
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - box.left, box.right - x0, y0 - box.top, box.bottom - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to an edge is rejected only when it lies wholly outside that edge.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // The start is kept because x0 and y0 are overwritten before x1 and y1 are computed from it.
  const double ax = x0, ay = y0;
  x0 = ax + t0 * dx;
  y0 = ay + t0 * dy;
  x1 = ax + t1 * dx;
  y1 = ay + t1 * dy;
  return true;
}

void DrawLine(const Port& port, Point a, Point b) {
  // A missing surface or a zero pen dimension draws nothing.
  if (!port.surface || port.penWidth <= 0 || port.penHeight <= 0) return;
  const int32_t pw = port.penWidth, ph = port.penHeight;
  const Rect clip = SurfaceClip(port);
  if (EmptyRect(clip)) return;
  // A segment reaching far beyond what can be seen (a wild data value) is cut
  // to the visible part plus a margin first, so that no pixel walk runs off
  // towards the ends of the coordinate range. Segments near the port are
  // drawn exactly as given.
  const Rect local = OffsetRect(clip, port.originH, port.originV);
  const Rect near{local.left - pw - 4096, local.top - ph - 4096, local.right + 4096, local.bottom + 4096};
  if (!PointInRect(a.h, a.v, near) || !PointInRect(b.h, b.v, near)) {
    double x0 = a.h, y0 = a.v, x1 = b.h, y1 = b.v;
    // The margin reaches further left and up by the pen size, because the pen hangs below and
    // right of each point and can still touch the clip from there.
    const Rect margin{local.left - pw - 2, local.top - ph - 2, local.right + 2, local.bottom + 2};
    if (!ClipSegment(x0, y0, x1, y1, margin)) return;
    a = {int32_t(std::lround(x0)), int32_t(std::lround(y0))};
    b = {int32_t(std::lround(x1)), int32_t(std::lround(y1))};
  }
  // A horizontal or vertical line is one rectangle from the lower to the higher end plus the pen;
  // (5, 3) to (1, 3) with a 2 x 2 pen fills {1, 3, 7, 5}.
  if (a.h == b.h || a.v == b.v) {
    PenFill(port, {std::min(a.h, b.h), std::min(a.v, b.v), std::max(a.h, b.h) + pw, std::max(a.v, b.v) + ph});
    return;
  }
  // Only a 1 x 1 solid Copy pen may write single pixels directly; every other pen stamps its
  // rectangle at each step.
  const bool fast = pw == 1 && ph == 1 && port.penMode == Transfer::Copy && Solid(port.penPattern);
  const Pixel fore = ToPixel(port.fore);
  // The error terms are 64-bit so that the doubled error cannot overflow for long segments; dy is
  // kept negative as the walk expects.
  const int64_t dx = std::abs(int64_t(b.h) - a.h), dy = -std::abs(int64_t(b.v) - a.v);
  const int32_t sx = a.h < b.h ? 1 : -1, sy = a.v < b.v ? 1 : -1;
  int64_t err = dx + dy;
  int32_t h = a.h, v = a.v;
  for (;;) {
    if (fast) {
      const int32_t x = h - port.originH, y = v - port.originV;
      // The direct write skips ToSurface, so each pixel is checked against the clip here.
      if (PointInRect(x, y, clip)) port.surface->Row(y)[x] = fore;
    } else {
      PenFill(port, {h, v, h + pw, v + ph});
    }
    if (h == b.h && v == b.v) break;
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      h += sx;
    }
    if (e2 <= dx) {
      err += dx;
      v += sy;
    }
  }
}

Rect Sorted(const Rect& r) {
  // Swapping the corners turns a rectangle given with reversed edges into a normal one.
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

// The pixel span [x0, x1) of row y (pixel centre y + 0.5) inside a rectangle
// with elliptic corners of radii rx, ry. False when the row misses it.
bool RoundSpan(const Rect& r, double rx, double ry, int32_t y, int32_t& x0, int32_t& x1) {
  // Example: r = {0, 0, 10, 10} with radii 5 at row 0 gives cy = 0.5, dy = 4.5, t = 0.9 and an
  // inset of about 2.82, rounded to 3, so the span is [3, 7).
  if (y < r.top || y >= r.bottom || r.right <= r.left) return false;
  const double cy = y + 0.5;
  double inset = 0;
  if (rx > 0 && ry > 0) {
    double dy = 0;
    if (cy < r.top + ry) dy = r.top + ry - cy;
    // When the radius exceeds half the height both tests can hold; the bottom one, checked last,
    // wins.
    if (cy > r.bottom - ry) dy = cy - (r.bottom - ry);
    if (dy > 0) {
      const double t = dy / ry;
      inset = rx - rx * std::sqrt(std::max(0.0, 1.0 - t * t));
    }
  }
  x0 = r.left + int32_t(std::lround(inset));
  x1 = r.right - int32_t(std::lround(inset));
  return x1 > x0;
}

// The halves are computed in double so that wide rectangles cannot overflow the subtraction.
double HalfWidth(const Rect& r) { return (double(r.right) - r.left) / 2; }
double HalfHeight(const Rect& r) { return (double(r.bottom) - r.top) / 2; }

// The rows of r that can show anything.
int32_t FirstRow(const Port& port, const Rect& r) { return std::max(r.top, SurfaceClip(port).top + port.originV); }
// FirstRow and EndRow limit the row loops to rows that lie inside the clip.
int32_t EndRow(const Port& port, const Rect& r) { return std::min(r.bottom, SurfaceClip(port).bottom + port.originV); }

void PaintRound(const Port& port, const Rect& r, double rx, double ry, const Pattern& pat, Transfer mode, Pixel fore,
                Pixel back) {
  // Shapes larger than kFarAway are skipped so that the span arithmetic stays in range.
  if (int64_t(r.right) - r.left > kFarAway || int64_t(r.bottom) - r.top > kFarAway) return;
  for (int32_t y = FirstRow(port, r), end = EndRow(port, r); y < end; ++y) {
    int32_t x0, x1;
    if (RoundSpan(r, rx, ry, y, x0, x1)) FillPattern(port, {x0, y, x1, y + 1}, pat, mode, fore, back);
  }
}

void FrameRound(const Port& port, const Rect& r, double rx, double ry) {
  const int32_t pw = port.penWidth, ph = port.penHeight;
  if (pw <= 0 || ph <= 0) return;
  if (int64_t(r.right) - r.left > kFarAway || int64_t(r.bottom) - r.top > kFarAway) return;
  // The inner shape is inset by the pen, with radii shrunk by the pen and kept at zero or above.
  const Rect in{r.left + pw, r.top + ph, r.right - pw, r.bottom - ph};
  const double irx = std::max(0.0, rx - pw), iry = std::max(0.0, ry - ph);
  for (int32_t y = FirstRow(port, r), end = EndRow(port, r); y < end; ++y) {
    int32_t x0, x1, i0, i1;
    if (!RoundSpan(r, rx, ry, y, x0, x1)) continue;
    // Where the inner shape has no span on a row (the top and bottom bands, or a pen thicker than
    // the shape), the whole outer span is painted.
    if (EmptyRect(in) || !RoundSpan(in, irx, iry, y, i0, i1)) {
      PenFill(port, {x0, y, x1, y + 1});
      continue;
    }
    // The left and right bands are bounded by the outer span, so an inner span wider than the
    // outer one paints nothing outside it.
    PenFill(port, {x0, y, std::min(i0, x1), y + 1});
    PenFill(port, {std::max(i1, x0), y, x1, y + 1});
  }
}

void FrameRectangle(const Port& port, const Rect& r) {
  const int32_t pw = port.penWidth, ph = port.penHeight;
  if (pw <= 0 || ph <= 0 || EmptyRect(r)) return;
  // When the rectangle is no wider or taller than two pens, the sides would overlap, so it is
  // filled whole.
  if (int64_t(r.right) - r.left <= 2 * int64_t(pw) || int64_t(r.bottom) - r.top <= 2 * int64_t(ph)) {
    PenFill(port, r);
    return;
  }
  // The top and bottom run the full width and the sides only fill between them, so no pixel is
  // painted twice, which matters for Xor.
  PenFill(port, {r.left, r.top, r.right, r.top + ph});
  PenFill(port, {r.left, r.bottom - ph, r.right, r.bottom});
  PenFill(port, {r.left, r.top + ph, r.left + pw, r.bottom - ph});
  PenFill(port, {r.right - pw, r.top + ph, r.right, r.bottom - ph});
}

void PaintPolygon(const Port& port, const Point* pts, int32_t n, const Pattern& pat, Transfer mode, Pixel fore,
                  Pixel back) {
  // Fewer than three points enclose nothing.
  if (n < 3) return;
  int32_t top = pts[0].v, bottom = pts[0].v;
  for (int32_t i = 1; i < n; ++i) {
    top = std::min(top, pts[i].v);
    bottom = std::max(bottom, pts[i].v);
  }
  // Only rows inside the clip are scanned.
  const Rect clip = OffsetRect(SurfaceClip(port), port.originH, port.originV);
  top = std::max(top, clip.top);
  bottom = std::min(bottom, clip.bottom);
  std::vector<double> xs;
  for (int32_t y = top; y < bottom; ++y) {
    const double cy = y + 0.5;
    xs.clear();
    for (int32_t i = 0; i < n; ++i) {
      const Point& a = pts[i];
      const Point& b = pts[(i + 1) % n];
      // Vertices lie on whole rows and centres on half rows, so an edge crosses a row exactly when
      // its ends lie on opposite sides; horizontal edges are skipped, which also keeps the
      // division below from dividing by zero.
      if ((a.v <= cy) == (b.v <= cy)) continue;
      xs.push_back(a.h + (cy - a.v) * double(b.h - a.h) / double(b.v - a.v));
    }
    // The sorted crossings pair up as inside runs under the even-odd rule; an odd leftover
    // crossing is ignored.
    std::sort(xs.begin(), xs.end());
    for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
      // Crossings far outside the clip only need to stay outside it.
      const double lo = clip.left - 1.0, hi = clip.right + 1.0;
      // Clamping keeps the integer conversion in range, and ceil(x - 0.5) picks the first pixel
      // whose centre lies at or past the crossing; 2.3 gives pixel 2, centre 2.5.
      const int32_t x0 = int32_t(std::ceil(std::clamp(xs[k], lo, hi) - 0.5));
      const int32_t x1 = int32_t(std::ceil(std::clamp(xs[k + 1], lo, hi) - 0.5));
      if (x1 > x0) FillPattern(port, {x0, y, x1, y + 1}, pat, mode, fore, back);
    }
  }
}

// Runs a drawing step on the port and, while a picture records, on the
// picture's canvas as well; the canvas sees the port's state at the call.
template <class Step>
void Draw(Port& port, Step&& step) {
  // The shadow copies the port's pen, colours and clip but draws on the canvas, with the frame's
  // top-left at canvas pixel (0, 0) and the frame as its visible area; it runs before the real
  // port.
  PictureRecorder* rec = port.picture;
  if (rec && rec->open) {
    Port shadow = port;
    shadow.picture = nullptr;
    shadow.surface = &rec->canvas;
    shadow.originH = rec->frame.left;
    shadow.originV = rec->frame.top;
    shadow.visRect = rec->frame;
    step(shadow);
  }
  step(port);
}

// Only NotCopy keeps its inversion for text; NotXor and NotBic lose it, and Or, NotOr and any
// other value draw as Or.
TextTransfer TextTransferOf(Transfer mode) {
  switch (mode) {
    case Transfer::Copy: return TextTransfer::Copy;
    case Transfer::NotCopy: return TextTransfer::NotCopy;
    case Transfer::Xor:
    case Transfer::NotXor: return TextTransfer::Xor;
    case Transfer::Bic:
    case Transfer::NotBic: return TextTransfer::Bic;
    default: return TextTransfer::Or;
  }
}

}  // namespace

void Open_Painter(Port& port, Surface* surface) {
  // Everything but the picture recorder returns to the defaults; with the origin back at 0 the
  // rectangles then equal the surface bounds.
  PictureRecorder* rec = port.picture;
  port = Port{};
  port.picture = rec;
  port.surface = surface;
  FitToSurface_Painter(port);
}

void FitToSurface_Painter(Port& port) {
  // Without a surface all three rectangles become empty.
  const Rect b = port.surface ? OffsetRect(port.surface->Bounds(), port.originH, port.originV) : Rect{};
  port.portRect = b;
  port.clipRect = b;
  port.visRect = b;
}

void SetClip_Painter(Port& port, const Rect& local) { port.clipRect = local; }

void SetOrigin_Painter(Port& port, int32_t h, int32_t v) {
  // The rectangles shift with the origin so they keep covering the same pixels, and the global
  // offset shrinks by the same amount so a pixel keeps its screen position; moving the origin from
  // 0 to 10 makes old local 5 new local 15.
  const int32_t dh = h - port.originH, dv = v - port.originV;
  port.originH = h;
  port.originV = v;
  port.portRect = OffsetRect(port.portRect, dh, dv);
  port.clipRect = OffsetRect(port.clipRect, dh, dv);
  port.visRect = OffsetRect(port.visRect, dh, dv);
  port.globalH -= dh;
  port.globalV -= dv;
}

void PenSize_Painter(Port& port, int32_t width, int32_t height) {
  // Negative sizes become 0, which makes lines and frames draw nothing.
  port.penWidth = std::max(0, width);
  port.penHeight = std::max(0, height);
}
void PenPat_Painter(Port& port, const Pattern& pattern) { port.penPattern = pattern; }
void PenMode_Painter(Port& port, Transfer mode) { port.penMode = mode; }
void PenNormal_Painter(Port& port) {
  port.penWidth = port.penHeight = 1;
  port.penPattern = kBlackPattern;
  port.penMode = Transfer::Copy;
}
void RGBForeColor_Painter(Port& port, const RGBColor& c) { port.fore = c; }
void RGBBackColor_Painter(Port& port, const RGBColor& c) { port.back = c; }
void TextFont_Painter(Port& port, int16_t font) { port.font = font; }
void TextSize_Painter(Port& port, int32_t size) { port.textSize = std::clamp<int32_t>(size, 1, 32767); }
void TextFace_Painter(Port& port, uint8_t face) { port.textFace = face; }
void TextMode_Painter(Port& port, Transfer mode) { port.textMode = mode; }

void MoveTo_Painter(Port& port, int32_t h, int32_t v) { port.pen = {h, v}; }
namespace {
// Clamps a 64-bit result to the int32 range, so pen moves stop at the limits instead of wrapping.
int32_t Saturated(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

void Move_Painter(Port& port, int32_t dh, int32_t dv) {
  port.pen = {Saturated(int64_t(port.pen.h) + dh), Saturated(int64_t(port.pen.v) + dv)};
}

void LineTo_Painter(Port& port, int32_t h, int32_t v) {
  const Point from = port.pen, to{h, v};
  // Recording happens before drawing, and the pen moves only afterwards, so both the record and
  // the drawing see the old pen.
  if (port.picture) RecordLine_Pict(*port.picture, port, from, to);
  Draw(port, [&](Port& p) { DrawLine(p, from, to); });
  port.pen = to;
}

void Line_Painter(Port& port, int32_t dh, int32_t dv) {
  LineTo_Painter(port, Saturated(int64_t(port.pen.h) + dh), Saturated(int64_t(port.pen.v) + dv));
}

void FrameRect_Painter(Port& port, const Rect& r) {
  if (port.picture) RecordRect_Pict(*port.picture, port, Verb_Pict::Frame, r);
  Draw(port, [&](Port& p) { FrameRectangle(p, r); });
}

void PaintRect_Painter(Port& port, const Rect& r) {
  if (port.picture) RecordRect_Pict(*port.picture, port, Verb_Pict::Paint, r);
  Draw(port, [&](Port& p) { PenFill(p, r); });
}

void EraseRect_Painter(Port& port, const Rect& r) {
  if (port.picture) RecordRect_Pict(*port.picture, port, Verb_Pict::Erase, r);
  // The solid pattern with the back colour on both sides takes the plain fill path in FillPattern.
  Draw(port, [&](Port& p) { FillPattern(p, r, kBlackPattern, Transfer::Copy, ToPixel(p.back), ToPixel(p.back)); });
}

void InvertRect_Painter(Port& port, const Rect& r) {
  if (port.picture) RecordRect_Pict(*port.picture, port, Verb_Pict::Invert, r);
  // The solid pattern with Xor inverts every pixel; the colours given do not matter.
  Draw(port, [&](Port& p) { FillPattern(p, r, kBlackPattern, Transfer::Xor, 0, 0); });
}

void FrameRoundRect_Painter(Port& port, const Rect& r, int32_t ovalWidth, int32_t ovalHeight) {
  if (port.picture) RecordRoundRect_Pict(*port.picture, port, Verb_Pict::Frame, r, {ovalWidth, ovalHeight});
  // Oval width and height are diameters, so they are halved to radii.
  Draw(port, [&](Port& p) { FrameRound(p, r, ovalWidth / 2.0, ovalHeight / 2.0); });
}

void PaintRoundRect_Painter(Port& port, const Rect& r, int32_t ovalWidth, int32_t ovalHeight) {
  if (port.picture) RecordRoundRect_Pict(*port.picture, port, Verb_Pict::Paint, r, {ovalWidth, ovalHeight});
  Draw(port, [&](Port& p) {
    PaintRound(p, r, ovalWidth / 2.0, ovalHeight / 2.0, p.penPattern, p.penMode, ToPixel(p.fore), ToPixel(p.back));
  });
}

void FrameOval_Painter(Port& port, const Rect& r) {
  if (port.picture) RecordOval_Pict(*port.picture, port, Verb_Pict::Frame, r);
  Draw(port, [&](Port& p) { FrameRound(p, r, HalfWidth(r), HalfHeight(r)); });
}

void PaintOval_Painter(Port& port, const Rect& r) {
  if (port.picture) RecordOval_Pict(*port.picture, port, Verb_Pict::Paint, r);
  Draw(port, [&](Port& p) {
    PaintRound(p, r, HalfWidth(r), HalfHeight(r), p.penPattern, p.penMode, ToPixel(p.fore),
               ToPixel(p.back));
  });
}

void EraseOval_Painter(Port& port, const Rect& r) {
  if (port.picture) RecordOval_Pict(*port.picture, port, Verb_Pict::Erase, r);
  Draw(port, [&](Port& p) {
    PaintRound(p, r, HalfWidth(r), HalfHeight(r), kBlackPattern, Transfer::Copy,
               ToPixel(p.back), ToPixel(p.back));
  });
}

void FramePoly_Painter(Port& port, const Point* points, int32_t count) {
  if (!points || count <= 0) return;
  if (port.picture) RecordPoly_Pict(*port.picture, port, Verb_Pict::Frame, points, count);
  Draw(port, [&](Port& p) {
    for (int32_t i = 1; i < count; ++i) DrawLine(p, points[i - 1], points[i]);
    // A single point still draws one pen-sized dot.
    if (count == 1) DrawLine(p, points[0], points[0]);
  });
  // The pen ends on the last point, as after a LineTo.
  port.pen = points[count - 1];
}

void PaintPoly_Painter(Port& port, const Point* points, int32_t count) {
  if (!points || count <= 0) return;
  if (port.picture) RecordPoly_Pict(*port.picture, port, Verb_Pict::Paint, points, count);
  Draw(port, [&](Port& p) { PaintPolygon(p, points, count, p.penPattern, p.penMode, ToPixel(p.fore), ToPixel(p.back)); });
}

void DrawText_Painter(Port& port, std::string_view text) {
  if (text.empty()) return;
  // A pen far away draws nothing; only the pen advances, by the measured width.
  if (Far(port.pen.h) || Far(port.pen.v)) {
    port.pen.h = Saturated(int64_t(port.pen.h) + TextWidth_Painter(port, text));
    return;
  }
  int32_t advance = 0;
  Draw(port, [&](Port& p) {
    // A port without a surface still advances by the measured width.
    if (!p.surface) {
      advance = TextWidth_Painter(p, text);
      return;
    }
    TextDraw_Font how;
    how.surface = p.surface;
    how.clip = SurfaceClip(p);
    // The text origin is given in surface pixels; DrawText_Font returns the advance.
    how.x = p.pen.h - p.originH;
    how.y = p.pen.v - p.originV;
    how.font = p.font;
    how.size = p.textSize;
    how.style = p.textFace;
    how.transfer = TextTransferOf(p.textMode);
    how.fore = ToPixel(p.fore);
    how.back = ToPixel(p.back);
    advance = DrawText_Font(how, text);
  });
  // Draw runs the real port last, so the advance comes from its step.
  port.pen.h += advance;
}

int32_t TextWidth_Painter(const Port& port, std::string_view text) {
  return TextWidth_Font(port.font, port.textSize, port.textFace, text);
}

void GetFontInfo_Painter(const Port& port, FontInfo& info) {
  GetFontInfo_Font(port.font, port.textSize, port.textFace, info);
}

void ScrollRect_Painter(Port& port, const Rect& r, int32_t dh, int32_t dv) {
  if (!port.surface) return;
  // The rectangle is sorted and cut to the clip before the pixels move; this call does not go
  // through Draw.
  const Rect area = ToSurface(port, Sorted(r));
  ScrollRect_Surface(*port.surface, area, dh, dv, ToPixel(port.back));
}

void CopyBits_Painter(const Port& src, const Rect& srcRect, Port& dst, const Rect& dstRect, Transfer mode) {
  if (!src.surface) return;
  const Rect sr = Sorted(srcRect), dr = Sorted(dstRect);
  if (EmptyRect(sr) || EmptyRect(dr)) return;
  // Rectangles whose width or height is far are skipped so that the scaling products stay in
  // range.
  if (Far(int64_t(sr.right) - sr.left) || Far(int64_t(sr.bottom) - sr.top) || Far(int64_t(dr.right) - dr.left) ||
      Far(int64_t(dr.bottom) - dr.top))
    return;
  const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
  Draw(dst, [&](Port& p) {
    if (!p.surface) return;
    const Rect c = ToSurface(p, dr);
    if (EmptyRect(c)) return;
    const Surface& from = *src.surface;
    const Pixel fore = ToPixel(p.fore), back = ToPixel(p.back);
    // Same size and Copy is a straight block copy; the source start is moved by however far
    // clipping moved the destination's left and top edges.
    if (sw == dw && sh == dh && mode == Transfer::Copy) {
      const int32_t sx = sr.left - src.originH + (c.left - (dr.left - p.originH));
      const int32_t sy = sr.top - src.originV + (c.top - (dr.top - p.originV));
      CopyBits_Surface(from, {sx, sy, sx + (c.right - c.left), sy + (c.bottom - c.top)}, *p.surface, c.left, c.top);
      return;
    }
    for (int32_t y = c.top; y < c.bottom; ++y) {
      const int32_t ly = y + p.originV - dr.top;
      // Nearest-neighbour scaling: with sh = 2 and dh = 4, destination rows 0 and 1 read source
      // row 0, and rows 2 and 3 read row 1.
      const int32_t sy = sr.top - src.originV + int32_t(int64_t(ly) * sh / dh);
      Pixel* row = p.surface->Row(y);
      for (int32_t x = c.left; x < c.right; ++x) {
        const int32_t lx = x + p.originH - dr.left;
        const int32_t sx = sr.left - src.originH + int32_t(int64_t(lx) * sw / dw);
        const Pixel s = GetPixel_Surface(from, sx, sy);
        // For modes other than Copy, a non-white source pixel is a 1 bit and a white one a 0 bit.
        row[x] = mode == Transfer::Copy ? s : Apply(row[x], s != kWhitePixel, mode, fore, back);
      }
    }
  });
}

void LocalToGlobal_Painter(const Port& port, Point& p) {
  // Adding the port's global offset gives the screen position; GlobalToLocal_Painter subtracts the
  // same offset.
  p.h += port.globalH;
  p.v += port.globalV;
}

void GlobalToLocal_Painter(const Port& port, Point& p) {
  p.h -= port.globalH;
  p.v -= port.globalV;
}
