// Text through FreeType with the DejaVu fonts.
//
// Fonts are known by number, as the drawing layer above expects; a map turns
// the classic names (Courier, Monaco, Helvetica, Geneva, Times, "Paladino",
// system) into DejaVu faces, and any unknown name or number falls back to
// DejaVu Sans. Sizes are pixels (72 dpi: one point is one pixel). Texts are
// Mac OS Roman bytes; glyphs are rendered once per face, size and byte and kept.
// Main thread only: the glyph cache takes no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Surface.h"

// Font numbers of the classic families.
inline constexpr int16_t kSystemFont_Font = 0;
inline constexpr int16_t kApplFont_Font = 1;
inline constexpr int16_t kGeneva_Font = 3;
inline constexpr int16_t kMonaco_Font = 4;
inline constexpr int16_t kPaladino_Font = 16;
inline constexpr int16_t kTimes_Font = 20;
inline constexpr int16_t kHelvetica_Font = 21;
inline constexpr int16_t kCourier_Font = 22;

// Style bits.
enum : uint8_t {
  kBold_Font = 1,
  kItalic_Font = 2,
  kUnderline_Font = 4,
  kOutline_Font = 8,
  kShadow_Font = 16,
  kCondense_Font = 32,
  kExtend_Font = 64,
};

struct FontInfo {
  int16_t ascent = 0;
  int16_t descent = 0;
  int16_t widMax = 0;
  int16_t leading = 0;
};

// How glyph pixels combine with the surface.
enum class TextTransfer : uint8_t {
  Copy,      // the character cells are painted in back, the glyphs in fore
  Or,        // only glyph pixels are painted in fore
  Xor,       // glyph pixels invert the surface
  Bic,       // glyph pixels are painted in back
  NotCopy,   // the character cells in fore, the glyphs in back
};

// Font number for a family name (case-insensitive); unknown names give the
// system font (DejaVu Sans). An empty name gives 0.
int16_t GetFNum_Font(std::string_view name);
// The family name of a number; unknown numbers are named as the system font.
std::string GetFontName_Font(int16_t font);

// Metrics of a font at a size (1..32767) and style. False when no font file
// could be loaded; info is then all zeros.
bool GetFontInfo_Font(int16_t font, int32_t size, uint8_t style, FontInfo& info);

// Advance width in pixels of the bytes.
int32_t TextWidth_Font(int16_t font, int32_t size, uint8_t style, std::string_view macRoman);

struct TextDraw_Font {
  Surface* surface = nullptr;
  Rect clip;                // surface pixels that may change
  int32_t x = 0;            // baseline start, surface pixels
  int32_t y = 0;
  int16_t font = 0;
  int32_t size = 12;
  uint8_t style = 0;
  TextTransfer transfer = TextTransfer::Or;
  Pixel fore = kBlackPixel;
  Pixel back = kWhitePixel;
};

// Draws the bytes; returns the advance width in pixels.
int32_t DrawText_Font(const TextDraw_Font& how, std::string_view macRoman);

// Glyphs rendered so far, for tests of the cache.
int64_t GlyphsRendered_Font();
