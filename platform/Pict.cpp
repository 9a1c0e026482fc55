/*
 * Builds a version 2 PICT in memory. Each Record call appends opcodes to rec.ops. Shapes are moved
 * into frame-local coordinates and preceded by the pen, colour or oval-size changes since the last
 * operation. Close_Pict then puts together the header, a rectangular clip, a PackBits-packed
 * direct-pixel image of rec.canvas, and those opcodes. Open_Pict must come first: while `open` is
 * false, every Record call and Comment_Pict does nothing.
 */
#include "platform/Pict.h"

#include <algorithm>
#include <cstring>

namespace {

// Opcodes of version 2 pictures.
enum : uint16_t {
  kClipRgn = 0x0001,
  kPnSize = 0x0007,
  kPnMode = 0x0008,
  kPnPat = 0x0009,
  kOvSize = 0x000B,
  kVersion = 0x0011,
  kRGBFgCol = 0x001A,
  kRGBBkCol = 0x001B,
  kLine = 0x0020,
  kRectBase = 0x0030,
  kRRectBase = 0x0040,
  kOvalBase = 0x0050,
  kPolyBase = 0x0070,
  kDirectBitsRect = 0x009A,
  kShortComment = 0x00A0,
  kEndPic = 0x00FF,
  kHeaderOp = 0x0C00,
};

// Pattern transfer modes are the source modes plus 8.
constexpr int16_t kPatternModeBase = 8;

void Put8(std::vector<uint8_t>& o, uint8_t v) { o.push_back(v); }
// Words are stored big-endian, keeping the low 16 bits, so -2 is written as 0xFFFE.
void Put16(std::vector<uint8_t>& o, int32_t v) {
  o.push_back(uint8_t(uint32_t(v) >> 8));
  o.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& o, uint32_t v) {
  Put16(o, int32_t(v >> 16));
  Put16(o, int32_t(v & 0xFFFF));
}
// Out-of-range coordinates are clamped, not wrapped, so 40000 is written as 32767.
int16_t Coord(int32_t v) { return int16_t(std::clamp<int32_t>(v, -32768, 32767)); }
void PutPoint(std::vector<uint8_t>& o, Point p) {
  Put16(o, Coord(p.v));
  Put16(o, Coord(p.h));
}
void PutRect(std::vector<uint8_t>& o, const Rect& r) {
  Put16(o, Coord(r.top));
  Put16(o, Coord(r.left));
  Put16(o, Coord(r.bottom));
  Put16(o, Coord(r.right));
}
void PutColor(std::vector<uint8_t>& o, const RGBColor& c) {
  Put16(o, c.red);
  Put16(o, c.green);
  Put16(o, c.blue);
}
// Opcodes start on even offsets.
void Align(std::vector<uint8_t>& o) {
  if (o.size() & 1) o.push_back(0);
}

// The file's picture starts at (0, 0): readers that place its contents by
// their own coordinates (not by the frame's corner) would otherwise shift
// everything by the window's offset and cut the far edges.
Rect Bounds(const PictureRecorder& rec) {
  return {0, 0, rec.frame.right - rec.frame.left, rec.frame.bottom - rec.frame.top};
}
// Positions move by the frame's corner to match Bounds. With frame.left 100, h 130 is written as
// 30.
Rect Local(const PictureRecorder& rec, const Rect& r) { return OffsetRect(r, -rec.frame.left, -rec.frame.top); }
Point Local(const PictureRecorder& rec, Point p) {
  return {p.h - rec.frame.left, p.v - rec.frame.top};
}

bool SamePattern(const Pattern& a, const Pattern& b) { return std::memcmp(a.rows, b.rows, 8) == 0; }

void SyncPen(PictureRecorder& rec, const Port& port) {
  std::vector<uint8_t>& o = rec.ops;
  // Until the first sync, every attribute is written once. After that, only those that differ from
  // the cached values are written.
  const bool all = !rec.stateKnown;
  if (all || rec.penWidth != port.penWidth || rec.penHeight != port.penHeight) {
    Put16(o, kPnSize);
    PutPoint(o, {port.penWidth, port.penHeight});
    rec.penWidth = port.penWidth;
    rec.penHeight = port.penHeight;
  }
  if (all || rec.penMode != port.penMode) {
    Put16(o, kPnMode);
    // The pen draws with patterns, so the port's mode is written in its pattern form.
    Put16(o, kPatternModeBase + int16_t(port.penMode));
    rec.penMode = port.penMode;
  }
  if (all || !SamePattern(rec.penPattern, port.penPattern)) {
    Put16(o, kPnPat);
    for (uint8_t b : port.penPattern.rows) Put8(o, b);
    rec.penPattern = port.penPattern;
  }
  if (all || !(rec.fore == port.fore)) {
    Put16(o, kRGBFgCol);
    PutColor(o, port.fore);
    rec.fore = port.fore;
  }
  if (all || !(rec.back == port.back)) {
    Put16(o, kRGBBkCol);
    PutColor(o, port.back);
    rec.back = port.back;
  }
  rec.stateKnown = true;
}

// PackBits of one component row.
void PackBits(const uint8_t* data, int32_t n, std::vector<uint8_t>& out) {
  // Each packet is a header byte and its data. A run of 3 to 128 equal bytes has header 1 - run,
  // and then the byte. Otherwise up to 128 literals follow a header of lit - 1. For example, AAAAB
  // gives 0xFD 'A' 0x00 'B'.
  int32_t i = 0;
  while (i < n) {
    int32_t run = 1;
    while (i + run < n && run < 128 && data[i + run] == data[i]) ++run;
    if (run >= 3) {
      out.push_back(uint8_t(1 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    int32_t lit = 0;
    while (i + lit < n && lit < 128) {
      // A literal stops before three equal bytes so they can start a run. Pairs stay literal,
      // since a two-byte run saves nothing.
      if (i + lit + 2 < n && data[i + lit] == data[i + lit + 1] && data[i + lit] == data[i + lit + 2]) break;
      ++lit;
    }
    out.push_back(uint8_t(lit - 1));
    out.insert(out.end(), data + i, data + i + lit);
    i += lit;
  }
}

// The canvas as a 32-bit direct pixel image covering the frame.
void PutCanvas(const PictureRecorder& rec, std::vector<uint8_t>& o) {
  const Surface& s = rec.canvas;
  const int32_t rowBytes = s.width * 4;
  // Only a one-pixel-wide canvas (rowBytes 4) is stored unpacked, as whole 32-bit pixels.
  const bool packed = rowBytes >= 8;
  Put16(o, kDirectBitsRect);
  Put32(o, 0x000000FF);  // base address placeholder of direct pixel maps
  // The high bit marks a pixel map rather than a bitmap. The low bits are the unpacked row length.
  Put16(o, 0x8000 | rowBytes);
  PutRect(o, Bounds(rec));
  Put16(o, 0);                  // pixel map version
  Put16(o, packed ? 4 : 1);     // packing: per component rows, or none
  Put32(o, 0);                  // packed size
  Put32(o, 0x00480000);         // 72 dpi
  Put32(o, 0x00480000);
  Put16(o, 16);                 // direct pixels
  Put16(o, 32);
  // Packed rows keep the red, green and blue planes only. Unpacked rows store all four bytes of
  // each pixel.
  Put16(o, packed ? 3 : 4);     // components stored
  Put16(o, 8);
  Put32(o, 0);
  Put32(o, 0);
  Put32(o, 0);
  PutRect(o, Bounds(rec));  // source
  PutRect(o, Bounds(rec));  // destination
  Put16(o, 0);            // copy
  std::vector<uint8_t> planes(std::size_t(s.width) * 3);
  std::vector<uint8_t> row;
  for (int32_t y = 0; y < s.height; ++y) {
    const Pixel* p = s.Row(y);
    if (!packed) {
      for (int32_t x = 0; x < s.width; ++x) Put32(o, p[x]);
      continue;
    }
    // Each row is split into red, green and blue planes, and each plane is packed separately.
    for (int32_t x = 0; x < s.width; ++x) {
      planes[x] = RedOf(p[x]);
      planes[s.width + x] = GreenOf(p[x]);
      planes[2 * s.width + x] = BlueOf(p[x]);
    }
    row.clear();
    PackBits(planes.data(), s.width, row);
    PackBits(planes.data() + s.width, s.width, row);
    PackBits(planes.data() + 2 * s.width, s.width, row);
    // The length of a packed row is a word when rowBytes exceeds 250, and a byte otherwise. A
    // 100-pixel row (400 bytes) takes a word.
    if (rowBytes > 250)
      Put16(o, int32_t(row.size()));
    else
      Put8(o, uint8_t(row.size()));
    o.insert(o.end(), row.begin(), row.end());
  }
  // The image may end on an odd byte, and the next opcode must start on an even one.
  Align(o);
}

}  // namespace

bool Open_Pict(PictureRecorder& rec, const Rect& frame) {
  rec = PictureRecorder{};
  rec.frame = frame;
  // A reversed frame gives a zero-sized canvas, not a negative one. Close_Pict then leaves out the
  // image.
  const int32_t w = std::max(0, frame.right - frame.left);
  const int32_t h = std::max(0, frame.bottom - frame.top);
  if (!Create_Surface(rec.canvas, w, h)) return false;
  rec.open = true;
  return true;
}

void Close_Pict(PictureRecorder& rec, std::vector<uint8_t>& picture) {
  std::vector<uint8_t>& o = picture;
  o.clear();
  Put16(o, 0);  // size, patched below
  PutRect(o, Bounds(rec));
  Put16(o, kVersion);
  Put16(o, 0x02FF);
  Put16(o, kHeaderOp);
  Put16(o, -2);  // extended version 2 header
  Put16(o, 0);
  Put32(o, 0x00480000);  // 72 dpi as 16.16
  Put32(o, 0x00480000);
  PutRect(o, Bounds(rec));
  Put32(o, 0);
  Put16(o, kClipRgn);
  // The region is a size word (10: the word plus one rectangle) followed by its bounding
  // rectangle.
  Put16(o, 10);
  PutRect(o, Bounds(rec));
  if (rec.canvas.width > 0 && rec.canvas.height > 0) PutCanvas(rec, o);
  o.insert(o.end(), rec.ops.begin(), rec.ops.end());
  Align(o);
  Put16(o, kEndPic);
  // The size word holds the low 16 bits of the picture size, as it always has.
  o[0] = uint8_t(o.size() >> 8);
  o[1] = uint8_t(o.size());
  rec.ops.clear();
  rec.open = false;
  // The canvas is freed here, so the recorder must be opened again before it records anything
  // more.
  Dispose_Surface(rec.canvas);
}

void Comment_Pict(PictureRecorder& rec, int16_t kind) {
  if (!rec.open) return;
  Put16(rec.ops, kShortComment);
  Put16(rec.ops, kind);
}

void RecordLine_Pict(PictureRecorder& rec, const Port& port, Point from, Point to) {
  if (!rec.open) return;
  SyncPen(rec, port);
  Put16(rec.ops, kLine);
  PutPoint(rec.ops, Local(rec, from));
  PutPoint(rec.ops, Local(rec, to));
}

void RecordRect_Pict(PictureRecorder& rec, const Port& port, Verb_Pict verb, const Rect& r) {
  if (!rec.open) return;
  SyncPen(rec, port);
  Put16(rec.ops, kRectBase + uint8_t(verb));
  PutRect(rec.ops, Local(rec, r));
}

void RecordRoundRect_Pict(PictureRecorder& rec, const Port& port, Verb_Pict verb, const Rect& r, Point oval) {
  if (!rec.open) return;
  SyncPen(rec, port);
  // The oval size is cached like the pen and written only when it changes. It is a size, so it is
  // not moved by the frame.
  if (rec.ovalSize.h != oval.h || rec.ovalSize.v != oval.v) {
    Put16(rec.ops, kOvSize);
    PutPoint(rec.ops, oval);
    rec.ovalSize = oval;
  }
  Put16(rec.ops, kRRectBase + uint8_t(verb));
  PutRect(rec.ops, Local(rec, r));
}

void RecordOval_Pict(PictureRecorder& rec, const Port& port, Verb_Pict verb, const Rect& r) {
  if (!rec.open) return;
  SyncPen(rec, port);
  Put16(rec.ops, kOvalBase + uint8_t(verb));
  PutRect(rec.ops, Local(rec, r));
}

void RecordPoly_Pict(PictureRecorder& rec, const Port& port, Verb_Pict verb, const Point* points, int32_t count) {
  // The 8000-point cap keeps the size word 10 + 4 * count within 16 bits: 8000 points give 32010.
  if (!rec.open || count <= 0 || count > 8000) return;
  SyncPen(rec, port);
  Rect box{points[0].h, points[0].v, points[0].h, points[0].v};
  for (int32_t i = 1; i < count; ++i) {
    box.left = std::min(box.left, points[i].h);
    box.right = std::max(box.right, points[i].h);
    box.top = std::min(box.top, points[i].v);
    box.bottom = std::max(box.bottom, points[i].v);
  }
  Put16(rec.ops, kPolyBase + uint8_t(verb));
  // The size counts the word itself (2), the box (8) and 4 bytes per point, so a triangle gives
  // 22.
  Put16(rec.ops, 10 + 4 * count);
  PutRect(rec.ops, Local(rec, box));
  for (int32_t i = 0; i < count; ++i) PutPoint(rec.ops, Local(rec, points[i]));
}
