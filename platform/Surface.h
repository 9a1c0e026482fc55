// Raster surfaces: the pixel memory every window, off-screen port and picture
// render draws into.
//
// A pixel is 32 bits, 0x00RRGGBB: red in bits 16..23, green 8..15, blue 0..7;
// the top byte is always written as zero and ignored on reading. Rows run top
// to bottom, `stride` pixels apart (stride >= width). A surface owns its pixels.
#pragma once

#include <cstdint>
#include <vector>

using Pixel = uint32_t;

constexpr Pixel kWhitePixel = 0x00FFFFFFu;
constexpr Pixel kBlackPixel = 0x00000000u;

constexpr Pixel MakePixel(uint8_t red, uint8_t green, uint8_t blue) noexcept {
  return (Pixel(red) << 16) | (Pixel(green) << 8) | Pixel(blue);
}
constexpr uint8_t RedOf(Pixel p) noexcept { return uint8_t(p >> 16); }
constexpr uint8_t GreenOf(Pixel p) noexcept { return uint8_t(p >> 8); }
constexpr uint8_t BlueOf(Pixel p) noexcept { return uint8_t(p); }

// A pixel rectangle: left and top inside, right and bottom just outside, so a
// rectangle with right <= left or bottom <= top holds no pixel.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

constexpr bool EmptyRect(const Rect& r) noexcept { return r.right <= r.left || r.bottom <= r.top; }
constexpr Rect IntersectRect(const Rect& a, const Rect& b) noexcept {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}
constexpr Rect OffsetRect(const Rect& r, int32_t dx, int32_t dy) noexcept {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
constexpr bool PointInRect(int32_t x, int32_t y, const Rect& r) noexcept {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
constexpr bool operator==(const Rect& a, const Rect& b) noexcept {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A surface's pixels are allocated at its first write that is not one colour
// over the whole of it: until then it is `fill` throughout, its rows read as
// `fill` and it holds one row at most (the start makes a surface for every
// window and erases it, and most windows are never drawn).
//
// A surface that discards its writes (a window not yet shown, whose owner
// draws it whole when it comes into view) keeps reading as `fill`: its rows to
// write are one scratch row.
struct Surface;
void Allocate_Surface(Surface& s) noexcept;
const Pixel* WhiteRow_Surface() noexcept;
Pixel* ScratchRow_Surface() noexcept;

struct Surface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // pixels from one row to the next
  std::vector<Pixel> pixels;
  Pixel fill = kWhitePixel;
  std::vector<Pixel> fillRow;  // a row of `fill` when that is not white
  bool discardWrites = false;

  Pixel* Row(int32_t y) noexcept {
    if (pixels.empty()) {
      if (discardWrites) return ScratchRow_Surface();
      Allocate_Surface(*this);
    }
    return pixels.data() + std::size_t(y) * std::size_t(stride);
  }
  const Pixel* Row(int32_t y) const noexcept {
    if (pixels.empty()) return fill == kWhitePixel ? WhiteRow_Surface() : fillRow.data();
    return pixels.data() + std::size_t(y) * std::size_t(stride);
  }
  Rect Bounds() const noexcept { return {0, 0, width, height}; }
};

constexpr int32_t kMaxSurfaceSide = 16384;

// Life cycle. Both fail (false, surface left empty or unchanged) for negative
// sizes, sides above kMaxSurfaceSide or when memory runs out. A new surface is
// white. Resizing keeps the pixels of the overlapping top-left part and paints
// newly exposed pixels white.
bool Create_Surface(Surface& s, int32_t width, int32_t height);
bool Resize_Surface(Surface& s, int32_t width, int32_t height);
void Dispose_Surface(Surface& s);

// Queries. Reading outside the surface yields white.
Pixel GetPixel_Surface(const Surface& s, int32_t x, int32_t y) noexcept;
void SetPixel_Surface(Surface& s, int32_t x, int32_t y, Pixel p) noexcept;

// Paints the part of r inside the surface.
void FillRect_Surface(Surface& s, const Rect& r, Pixel p) noexcept;

// Copies srcRect of src to dst with its top-left corner at (dstLeft, dstTop),
// pixel for pixel. Parts falling outside either surface are skipped; src and
// dst may be the same surface with overlapping rectangles.
void CopyBits_Surface(const Surface& src, const Rect& srcRect, Surface& dst, int32_t dstLeft, int32_t dstTop) noexcept;

// Moves the pixels of r by (dx, dy) inside r; the vacated strip is painted
// with `fill`. Pixels moved out of r are dropped.
void ScrollRect_Surface(Surface& s, const Rect& r, int32_t dx, int32_t dy, Pixel fill) noexcept;
