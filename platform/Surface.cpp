#include "platform/Surface.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool SizeAcceptable(int32_t width, int32_t height) {
  return width >= 0 && height >= 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
}

}  // namespace

bool Create_Surface(Surface& s, int32_t width, int32_t height) {
  if (!SizeAcceptable(width, height)) {
    Dispose_Surface(s);
    return false;
  }
  Dispose_Surface(s);
  s.width = width;
  s.height = height;
  s.stride = width;
  return true;
}

void Allocate_Surface(Surface& s) noexcept {
  if (!s.pixels.empty()) return;
  s.pixels.assign(std::size_t(s.stride) * std::size_t(s.height), s.fill);
  s.fillRow.clear();
  s.fillRow.shrink_to_fit();
}

const Pixel* WhiteRow_Surface() noexcept {
  static const std::vector<Pixel> white(kMaxSurfaceSide, kWhitePixel);
  return white.data();
}

Pixel* ScratchRow_Surface() noexcept {
  // Left uninitialised: only the part written into takes memory.
  static const std::unique_ptr<Pixel[]> scratch = std::make_unique_for_overwrite<Pixel[]>(kMaxSurfaceSide);
  return scratch.get();
}

bool Resize_Surface(Surface& s, int32_t width, int32_t height) {
  if (!SizeAcceptable(width, height)) return false;
  if (width == s.width && height == s.height) return true;
  Surface next;
  if (!Create_Surface(next, width, height)) return false;
  next.discardWrites = s.discardWrites;
  if (!s.pixels.empty() || (s.fill != kWhitePixel && !s.discardWrites)) CopyBits_Surface(s, s.Bounds(), next, 0, 0);
  s = std::move(next);
  return true;
}

void Dispose_Surface(Surface& s) {
  s.pixels.clear();
  s.pixels.shrink_to_fit();
  s.fill = kWhitePixel;
  s.fillRow.clear();
  s.fillRow.shrink_to_fit();
  s.discardWrites = false;
  s.width = s.height = s.stride = 0;
}

Pixel GetPixel_Surface(const Surface& s, int32_t x, int32_t y) noexcept {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return kWhitePixel;
  return s.Row(y)[x];
}

void SetPixel_Surface(Surface& s, int32_t x, int32_t y, Pixel p) noexcept {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  s.Row(y)[x] = p & 0x00FFFFFFu;
}

void FillRect_Surface(Surface& s, const Rect& r, Pixel p) noexcept {
  const Rect c = IntersectRect(r, s.Bounds());
  p &= 0x00FFFFFFu;
  if (EmptyRect(c)) return;
  if (s.pixels.empty()) {
    if (p == s.fill) return;
    if (c == s.Bounds()) {
      s.fill = p;
      s.fillRow.assign(p == kWhitePixel ? 0 : std::size_t(s.width), p);
      return;
    }
  }
  // A one-pixel column (a pen stroke of a vertical line, the commonest fill
  // of a trace drawing) is a store a row, without a fill's set-up each row.
  // The row step is held apart from the surface: a pixel store could change
  // `stride` for all the compiler knows, which would reload it every row. A
  // surface that drops its writes lends one scratch row for every row.
  if (c.right - c.left == 1) {
    Pixel* at = s.Row(c.top) + c.left;
    const std::ptrdiff_t step = s.pixels.empty() ? 0 : s.stride;
    for (int32_t y = c.top; y < c.bottom; ++y, at += step) *at = p;
    return;
  }
  for (int32_t y = c.top; y < c.bottom; ++y) std::fill(s.Row(y) + c.left, s.Row(y) + c.right, p);
}

void CopyBits_Surface(const Surface& src, const Rect& srcRect, Surface& dst, int32_t dstLeft,
                      int32_t dstTop) noexcept {
  // Clip against the source, then against the destination, keeping both
  // rectangles the same size.
  Rect from = IntersectRect(srcRect, src.Bounds());
  if (EmptyRect(from)) return;
  int32_t toLeft = dstLeft + (from.left - srcRect.left);
  int32_t toTop = dstTop + (from.top - srcRect.top);
  const Rect to = IntersectRect({toLeft, toTop, toLeft + (from.right - from.left), toTop + (from.bottom - from.top)},
                                dst.Bounds());
  if (EmptyRect(to)) return;
  from.left += to.left - toLeft;
  from.top += to.top - toTop;
  toLeft = to.left;
  toTop = to.top;
  const int32_t w = to.right - to.left;
  const int32_t h = to.bottom - to.top;
  const std::size_t bytes = std::size_t(w) * sizeof(Pixel);
  // Rows go bottom-up when copying downwards inside one surface so that an
  // overlapping source is read before it is overwritten; memmove covers the
  // overlap within a row.
  if (&src == &dst && toTop > from.top) {
    for (int32_t k = h - 1; k >= 0; --k) std::memmove(dst.Row(toTop + k) + toLeft, src.Row(from.top + k) + from.left, bytes);
  } else {
    for (int32_t k = 0; k < h; ++k) std::memmove(dst.Row(toTop + k) + toLeft, src.Row(from.top + k) + from.left, bytes);
  }
}

void ScrollRect_Surface(Surface& s, const Rect& r, int32_t dx, int32_t dy, Pixel fill) noexcept {
  const Rect area = IntersectRect(r, s.Bounds());
  if (EmptyRect(area)) return;
  const int32_t w = area.right - area.left;
  const int32_t h = area.bottom - area.top;
  if (dx >= w || -dx >= w || dy >= h || -dy >= h) {
    FillRect_Surface(s, area, fill);
    return;
  }
  // The pixels that stay inside the area after the move.
  const Rect kept = IntersectRect(OffsetRect(area, -dx, -dy), area);
  CopyBits_Surface(s, kept, s, kept.left + dx, kept.top + dy);
  if (dy > 0) FillRect_Surface(s, {area.left, area.top, area.right, area.top + dy}, fill);
  if (dy < 0) FillRect_Surface(s, {area.left, area.bottom + dy, area.right, area.bottom}, fill);
  if (dx > 0) FillRect_Surface(s, {area.left, area.top, area.left + dx, area.bottom}, fill);
  if (dx < 0) FillRect_Surface(s, {area.right + dx, area.top, area.right, area.bottom}, fill);
}
