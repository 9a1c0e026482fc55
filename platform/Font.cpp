#include "platform/Font.h"

#include <fcntl.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/MacRoman.h"

namespace {

enum class Family : uint8_t { Sans, Mono, Serif };

struct NamedFont {
  const char* name;
  int16_t number;
  Family family;
};

// The names the program asks for, and the DejaVu family that stands in.
constexpr NamedFont kNames[] = {
    {"system", kSystemFont_Font, Family::Sans},     {"application", kApplFont_Font, Family::Sans},
    {"Geneva", kGeneva_Font, Family::Sans},         {"Monaco", kMonaco_Font, Family::Mono},
    {"Paladino", kPaladino_Font, Family::Serif},    {"Palatino", kPaladino_Font, Family::Serif},
    {"Times", kTimes_Font, Family::Serif},          {"Helvetica", kHelvetica_Font, Family::Sans},
    {"Courier", kCourier_Font, Family::Mono},       {"DejaVu Sans", kHelvetica_Font, Family::Sans},
    {"DejaVu Sans Mono", kCourier_Font, Family::Mono}, {"DejaVu Serif", kTimes_Font, Family::Serif},
};

Family FamilyOf(int16_t font) {
  for (const NamedFont& n : kNames)
    if (n.number == font) return n.family;
  return Family::Sans;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Faces are indexed by family x (bold, italic) x condensed.
constexpr int kFaceCount = 3 * 4 * 2;

const char* FaceFile(int index) {
  static const char* const kFiles[kFaceCount] = {
      "DejaVuSans.ttf",           "DejaVuSans-Bold.ttf",           "DejaVuSans-Oblique.ttf",
      "DejaVuSans-BoldOblique.ttf",
      "DejaVuSansMono.ttf",       "DejaVuSansMono-Bold.ttf",       "DejaVuSansMono-Oblique.ttf",
      "DejaVuSansMono-BoldOblique.ttf",
      "DejaVuSerif.ttf",          "DejaVuSerif-Bold.ttf",          "DejaVuSerif-Italic.ttf",
      "DejaVuSerif-BoldItalic.ttf",
      "DejaVuSansCondensed.ttf",  "DejaVuSansCondensed-Bold.ttf",  "DejaVuSansCondensed-Oblique.ttf",
      "DejaVuSansCondensed-BoldOblique.ttf",
      // The monospaced family has no condensed cut; condense narrows its advance instead.
      "DejaVuSansMono.ttf",       "DejaVuSansMono-Bold.ttf",       "DejaVuSansMono-Oblique.ttf",
      "DejaVuSansMono-BoldOblique.ttf",
      "DejaVuSerifCondensed.ttf", "DejaVuSerifCondensed-Bold.ttf", "DejaVuSerifCondensed-Italic.ttf",
      "DejaVuSerifCondensed-BoldItalic.ttf",
  };
  return kFiles[index];
}

int FaceIndex(int16_t font, uint8_t style) {
  int i = int(FamilyOf(font)) * 4;
  if (style & kBold_Font) i += 1;
  if (style & kItalic_Font) i += 2;
  if (style & kCondense_Font) i += 12;
  return i;
}

struct Glyph {
  int16_t left = 0;  // from the pen to the bitmap's left column
  int16_t top = 0;   // from the baseline up to the bitmap's top row
  int16_t width = 0;
  int16_t height = 0;
  int16_t advance = 0;
  std::vector<uint8_t> coverage;
};

// One face at one pixel size, with its 256 glyphs rendered on first use.
struct SizedFace {
  FontInfo info;
  std::array<std::unique_ptr<Glyph>, 256> glyphs;
};

struct Library {
  FT_Library ft = nullptr;
  std::array<FT_Face, kFaceCount> faces{};
  std::array<bool, kFaceCount> tried{};
  std::unordered_map<uint64_t, std::unique_ptr<SizedFace>> sized;
  std::unordered_map<FT_Face, int32_t> pixelSize;  // each face's size as last set
  int64_t rendered = 0;

  Library() { FT_Init_FreeType(&ft); }
  ~Library() {
    for (FT_Face f : faces)
      if (f) FT_Done_Face(f);
    if (ft) FT_Done_FreeType(ft);
  }
};

Library& Lib() {
  static Library lib;
  return lib;
}

// FreeType would map a font file whole and read it through the mapping, where
// the system brings in 64 kB around every glyph it reads: most of each file
// stayed resident for a few dozen glyphs. Read, a face keeps only the parts
// FreeType asks for. A count of 0 is a seek, which answers 0 when it succeeds.
unsigned long ReadFontFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  if (count == 0) return offset <= stream->size ? 0 : 1;
  const ssize_t got = pread(int(stream->descriptor.value), buffer, count, off_t(offset));
  return got < 0 ? 0 : static_cast<unsigned long>(got);
}

// FreeType closes the stream with its face, or when the face cannot be opened.
void CloseFontFile(FT_Stream stream) {
  close(int(stream->descriptor.value));
  delete stream;
}

FT_Face OpenFace(FT_Library ft, const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st{};
  FT_Stream stream = fstat(fd, &st) == 0 ? new (std::nothrow) FT_StreamRec{} : nullptr;
  if (stream == nullptr) {
    close(fd);
    return nullptr;
  }
  stream->size = static_cast<unsigned long>(st.st_size);
  stream->descriptor.value = fd;
  stream->read = ReadFontFile;
  stream->close = CloseFontFile;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = stream;
  FT_Face face = nullptr;
  return FT_Open_Face(ft, &args, 0, &face) == 0 ? face : nullptr;
}

FT_Face Face(int index) {
  Library& lib = Lib();
  if (!lib.ft) return nullptr;
  if (!lib.tried[index]) {
    lib.tried[index] = true;
    lib.faces[index] = OpenFace(lib.ft, std::string(QB_FONT_DIR) + "/" + FaceFile(index));
  }
  if (!lib.faces[index] && index != 0) return Face(0);  // a missing cut falls back to DejaVu Sans
  return lib.faces[index];
}

int32_t ClampSize(int32_t size) { return std::clamp<int32_t>(size, 1, 32767); }

// Setting a size, even the one a face has, makes FreeType run the face's
// hinting set-up again at the next glyph: most of the time of rendering one.
bool SetPixelSize(FT_Face face, int32_t size) {
  int32_t& current = Lib().pixelSize[face];
  if (current == size) return true;
  current = 0;
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) return false;
  current = size;
  return true;
}

SizedFace* Sized(int index, int32_t size) {
  Library& lib = Lib();
  const uint64_t key = (uint64_t(index) << 32) | uint32_t(size);
  auto it = lib.sized.find(key);
  if (it != lib.sized.end()) return it->second.get();
  FT_Face face = Face(index);
  if (!face || !SetPixelSize(face, size)) return nullptr;
  auto sf = std::make_unique<SizedFace>();
  const FT_Size_Metrics& m = face->size->metrics;
  const int asc = int((m.ascender + 63) >> 6);
  const int desc = int((-m.descender + 63) >> 6);
  const int height = int((m.height + 63) >> 6);
  sf->info.ascent = int16_t(asc);
  sf->info.descent = int16_t(desc);
  sf->info.leading = int16_t(std::max(0, height - asc - desc));
  sf->info.widMax = int16_t((m.max_advance + 63) >> 6);
  SizedFace* raw = sf.get();
  lib.sized.emplace(key, std::move(sf));
  return raw;
}

const Glyph* GlyphOf(int index, int32_t size, SizedFace& sf, uint8_t byte) {
  std::unique_ptr<Glyph>& slot = sf.glyphs[byte];
  if (slot) return slot.get();
  slot = std::make_unique<Glyph>();
  FT_Face face = Face(index);
  if (face && SetPixelSize(face, size)) {
    // Texts indent with a tab (a path under its question, say); the fonts
    // have no glyph for it, and the replacement box would stand there.
    const FT_UInt gi = FT_Get_Char_Index(face, MacRomanToUnicode(byte == '\t' ? uint8_t(' ') : byte));
    if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_GlyphSlot g = face->glyph;
      slot->left = int16_t(g->bitmap_left);
      slot->top = int16_t(g->bitmap_top);
      slot->width = int16_t(g->bitmap.width);
      slot->height = int16_t(g->bitmap.rows);
      slot->advance = int16_t((g->advance.x + 32) >> 6);
      slot->coverage.resize(std::size_t(slot->width) * std::size_t(slot->height));
      for (int r = 0; r < slot->height; ++r)
        std::copy_n(g->bitmap.buffer + r * g->bitmap.pitch, slot->width, slot->coverage.data() + r * slot->width);
      ++Lib().rendered;
    }
  }
  return slot.get();
}

// Extra advance per character of the styles that stretch text.
int StyleAdvance(uint8_t style, Family family) {
  int extra = 0;
  if (style & kExtend_Font) extra += 1;
  if ((style & kCondense_Font) && family == Family::Mono) extra -= 1;
  if (style & (kOutline_Font | kShadow_Font)) extra += 1;
  return extra;
}

Pixel Blend(Pixel under, Pixel over, uint32_t a) {
  if (a >= 255) return over;
  const uint32_t na = 255 - a;
  const uint32_t r = (RedOf(over) * a + RedOf(under) * na + 127) / 255;
  const uint32_t g = (GreenOf(over) * a + GreenOf(under) * na + 127) / 255;
  const uint32_t b = (BlueOf(over) * a + BlueOf(under) * na + 127) / 255;
  return (r << 16) | (g << 8) | b;
}

void PaintGlyphAt(const TextDraw_Font& how, const Glyph& g, int32_t penX, int32_t baseline, Pixel ink) {
  Surface& s = *how.surface;
  const int32_t x0 = penX + g.left;
  const int32_t y0 = baseline - g.top;
  const Rect box = IntersectRect({x0, y0, x0 + g.width, y0 + g.height}, how.clip);
  if (EmptyRect(box)) return;
  for (int32_t y = box.top; y < box.bottom; ++y) {
    const uint8_t* cov = g.coverage.data() + std::size_t(y - y0) * std::size_t(g.width);
    Pixel* row = s.Row(y);
    for (int32_t x = box.left; x < box.right; ++x) {
      const uint32_t a = cov[x - x0];
      if (a == 0) continue;
      if (how.transfer == TextTransfer::Xor) {
        if (a >= 128) row[x] ^= 0x00FFFFFFu;
      } else {
        row[x] = Blend(row[x], ink, a);
      }
    }
  }
}

}  // namespace

int16_t GetFNum_Font(std::string_view name) {
  if (name.empty()) return 0;
  for (const NamedFont& n : kNames)
    if (SameName(name, n.name)) return n.number;
  return kSystemFont_Font;
}

std::string GetFontName_Font(int16_t font) {
  for (const NamedFont& n : kNames)
    if (n.number == font) return n.name;
  return "system";
}

bool GetFontInfo_Font(int16_t font, int32_t size, uint8_t style, FontInfo& info) {
  SizedFace* sf = Sized(FaceIndex(font, style), ClampSize(size));
  info = sf ? sf->info : FontInfo{};
  if (sf && (style & kExtend_Font)) ++info.widMax;
  return sf != nullptr;
}

int32_t TextWidth_Font(int16_t font, int32_t size, uint8_t style, std::string_view macRoman) {
  size = ClampSize(size);
  const int index = FaceIndex(font, style);
  SizedFace* sf = Sized(index, size);
  if (!sf) return 0;
  const int extra = StyleAdvance(style, FamilyOf(font));
  int32_t w = 0;
  for (char c : macRoman) w += GlyphOf(index, size, *sf, uint8_t(c))->advance + extra;
  return w;
}

int32_t DrawText_Font(const TextDraw_Font& how, std::string_view macRoman) {
  if (!how.surface) return 0;
  const int32_t size = ClampSize(how.size);
  const int index = FaceIndex(how.font, how.style);
  SizedFace* sf = Sized(index, size);
  if (!sf) return 0;
  const int extra = StyleAdvance(how.style, FamilyOf(how.font));
  TextDraw_Font h = how;
  h.clip = IntersectRect(how.clip, how.surface->Bounds());
  const bool cells = how.transfer == TextTransfer::Copy || how.transfer == TextTransfer::NotCopy;
  const Pixel cellColour = how.transfer == TextTransfer::NotCopy ? how.fore : how.back;
  const Pixel ink = (how.transfer == TextTransfer::NotCopy || how.transfer == TextTransfer::Bic) ? how.back : how.fore;
  int32_t x = how.x;
  for (char c : macRoman) {
    const Glyph& g = *GlyphOf(index, size, *sf, uint8_t(c));
    const int32_t advance = g.advance + extra;
    if (cells) {
      const Rect cell = IntersectRect({x, how.y - sf->info.ascent, x + advance, how.y + sf->info.descent}, h.clip);
      FillRect_Surface(*how.surface, cell, cellColour);
    }
    if (how.style & (kOutline_Font | kShadow_Font)) {
      // Outlined glyphs are the glyph grown by a pixel in ink with the glyph
      // itself hollowed out; a shadow adds a further copy down and right.
      if (how.style & kShadow_Font) PaintGlyphAt(h, g, x + 2, how.y + 2, ink);
      for (const int d : {-1, 1}) {
        PaintGlyphAt(h, g, x + d, how.y, ink);
        PaintGlyphAt(h, g, x, how.y + d, ink);
      }
      PaintGlyphAt(h, g, x, how.y, ink == how.fore ? how.back : how.fore);
    } else {
      PaintGlyphAt(h, g, x, how.y, ink);
    }
    x += advance;
  }
  if (how.style & kUnderline_Font) {
    const int32_t thick = std::max<int32_t>(1, size / 12);
    const Rect line = IntersectRect({how.x, how.y + 1, x, how.y + 1 + thick}, h.clip);
    if (how.transfer == TextTransfer::Xor) {
      for (int32_t y = line.top; y < line.bottom; ++y)
        for (int32_t xx = line.left; xx < line.right; ++xx) how.surface->Row(y)[xx] ^= 0x00FFFFFFu;
    } else {
      FillRect_Surface(*how.surface, line, ink);
    }
  }
  return x - how.x;
}

int64_t GlyphsRendered_Font() { return Lib().rendered; }
