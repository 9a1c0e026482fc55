// Ports and the 2-D drawing operations on them.
//
// A port draws into a surface through its own local coordinates (top-left
// origin, y downwards), clipped to its clip rectangle and its visible
// rectangle. It carries the pen (position, size, pattern, transfer mode),
// the colours and the text settings. While a picture is being recorded on a
// port, every operation is also recorded (platform/Pict.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Font.h"
#include "platform/Surface.h"

struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

constexpr bool operator==(const RGBColor& a, const RGBColor& b) noexcept {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
constexpr Pixel ToPixel(const RGBColor& c) noexcept {
  return MakePixel(uint8_t(c.red >> 8), uint8_t(c.green >> 8), uint8_t(c.blue >> 8));
}
constexpr RGBColor ToRGB(Pixel p) noexcept {
  return {uint16_t(RedOf(p) * 257), uint16_t(GreenOf(p) * 257), uint16_t(BlueOf(p) * 257)};
}

// An 8 x 8 bit pattern, row 0 first, the leftmost pixel in the high bit; it is
// aligned to the port's local coordinates.
struct Pattern {
  uint8_t rows[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};
constexpr Pattern kBlackPattern{};
constexpr Pattern kWhitePattern{{0, 0, 0, 0, 0, 0, 0, 0}};
constexpr Pattern kGrayPattern{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};

// Transfer modes: how a source or pattern bit combines with the surface. The
// values are those stored in drawing records (text mode 0 copy, 4 inverted).
enum class Transfer : uint8_t {
  Copy = 0,     // 1 bits fore, 0 bits back
  Or = 1,       // 1 bits fore, 0 bits leave the surface
  Xor = 2,      // 1 bits invert the surface
  Bic = 3,      // 1 bits back
  NotCopy = 4,  // the same four with the bits inverted
  NotOr = 5,
  NotXor = 6,
  NotBic = 7,
};

struct Point {
  int32_t h = 0;
  int32_t v = 0;
};

struct PictureRecorder;

struct Port {
  Surface* surface = nullptr;
  // Local coordinates of the surface's pixel (0, 0).
  int32_t originH = 0;
  int32_t originV = 0;
  // Screen position of the local point (0, 0), for local <-> global.
  int32_t globalH = 0;
  int32_t globalV = 0;
  Rect portRect;  // local bounds
  Rect clipRect;  // local; drawing is limited to clipRect and visRect
  Rect visRect;   // local; the part of the port that can be seen

  Point pen;
  int32_t penWidth = 1;
  int32_t penHeight = 1;
  Pattern penPattern;
  Transfer penMode = Transfer::Copy;
  RGBColor fore{0, 0, 0};
  RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};

  int16_t font = kCourier_Font;
  int32_t textSize = 12;
  uint8_t textFace = 0;
  Transfer textMode = Transfer::Copy;

  // The round-rectangle corner size last used, recorded with pictures.
  Point ovalSize;

  PictureRecorder* picture = nullptr;
};

// --- life cycle ---
// A port over the whole surface: origin, clip and visible rectangle at its
// bounds, default pen, black on white, Courier 12.
void Open_Painter(Port& port, Surface* surface);
// Follows a change of the surface's size: the port, clip and visible
// rectangles become its new bounds (in local coordinates).
void FitToSurface_Painter(Port& port);

// --- configuration ---
void SetClip_Painter(Port& port, const Rect& local);
void SetOrigin_Painter(Port& port, int32_t h, int32_t v);
void PenSize_Painter(Port& port, int32_t width, int32_t height);
void PenPat_Painter(Port& port, const Pattern& pattern);
void PenMode_Painter(Port& port, Transfer mode);
void PenNormal_Painter(Port& port);
void RGBForeColor_Painter(Port& port, const RGBColor& c);
void RGBBackColor_Painter(Port& port, const RGBColor& c);
void TextFont_Painter(Port& port, int16_t font);
void TextSize_Painter(Port& port, int32_t size);
void TextFace_Painter(Port& port, uint8_t face);
void TextMode_Painter(Port& port, Transfer mode);

// --- lines ---
void MoveTo_Painter(Port& port, int32_t h, int32_t v);
void Move_Painter(Port& port, int32_t dh, int32_t dv);
// Draws with the pen rectangle hanging below and right of every point of the
// line, both ends included; the pen ends at (h, v).
void LineTo_Painter(Port& port, int32_t h, int32_t v);
void Line_Painter(Port& port, int32_t dh, int32_t dv);

// --- shapes ---
void FrameRect_Painter(Port& port, const Rect& r);
void PaintRect_Painter(Port& port, const Rect& r);
void EraseRect_Painter(Port& port, const Rect& r);
void InvertRect_Painter(Port& port, const Rect& r);
void FrameRoundRect_Painter(Port& port, const Rect& r, int32_t ovalWidth, int32_t ovalHeight);
void PaintRoundRect_Painter(Port& port, const Rect& r, int32_t ovalWidth, int32_t ovalHeight);
void FrameOval_Painter(Port& port, const Rect& r);
void PaintOval_Painter(Port& port, const Rect& r);
void EraseOval_Painter(Port& port, const Rect& r);
// Polygons: frame joins the points in order (not closing them); paint fills
// the closed outline by the even-odd rule.
void FramePoly_Painter(Port& port, const Point* points, int32_t count);
void PaintPoly_Painter(Port& port, const Point* points, int32_t count);

// --- text (Mac OS Roman bytes) ---
// Draws at the pen with the baseline at pen.v and advances the pen. A picture
// being recorded gets the text in its pixel image (see Pict.h).
void DrawText_Painter(Port& port, std::string_view text);
int32_t TextWidth_Painter(const Port& port, std::string_view text);
void GetFontInfo_Painter(const Port& port, FontInfo& info);

// --- pixels ---
// Moves the pixels of r (limited to clip and visible rectangles) by (dh, dv);
// the uncovered part is painted in the back colour. Not recorded in pictures.
void ScrollRect_Painter(Port& port, const Rect& r, int32_t dh, int32_t dv);
// Copies srcRect of one port onto dstRect of another (scaled to fit when the
// sizes differ), limited to the destination's clip and visible rectangles.
// Mode Copy copies pixels; the others treat non-white source pixels as 1 bits.
void CopyBits_Painter(const Port& src, const Rect& srcRect, Port& dst, const Rect& dstRect, Transfer mode);

// --- conversions ---
void LocalToGlobal_Painter(const Port& port, Point& p);
void GlobalToLocal_Painter(const Port& port, Point& p);
