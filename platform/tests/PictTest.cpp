/*
 * Checks that drawing recorded on a Port through a PictureRecorder gives a picture file that
 * outside tools read and show correctly. Each test creates a Surface and opens a painter on it,
 * opens the recorder with a frame, and points port.picture at the recorder, so every painter call
 * both draws on the surface and is recorded. The recorder is then closed into a byte vector, and
 * the bytes are written into a fresh PictureFolder_Test folder. A Python checker lists the file's
 * frame and operation codes, and the convert tool turns the file into a PNG that ReadPng_Surface
 * loads for pixel probes.
 */
#include "platform/Pict.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/Png.h"
#include "platform/tests/PictureFolder.h"

namespace {

// Reads everything the command prints, in pieces of at most 512 bytes. A nonzero exit status
// appends "(failed)", so the failure shows in the messages that print this output. Trailing
// newlines are stripped, so one-line output compares as plain text.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    if (pclose(p) != 0) out += "(failed)";
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The picture data starts at byte 512, after a zero-filled header. The stream is closed when f
// goes out of scope at the end of the function.
void WritePictureFile(const std::string& path, const std::vector<uint8_t>& picture) {
  std::ofstream f(path, std::ios::binary);
  const std::vector<char> header(512, 0);
  f.write(header.data(), 512);
  f.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
}

// Lines, rectangles and text drawn on a recording port: the same drawing is on
// the port, and an independent reader shows it from the file.
TEST(Pict, IndependentReaderShowsRecordedDrawing) {
  Surface screen;
  ASSERT_TRUE(Create_Surface(screen, 120, 80));
  Port port;
  Open_Painter(port, &screen);
  PictureRecorder rec;
  // The frame is left, top, right, bottom: 120x80 covering the whole surface, so file coordinates
  // equal port coordinates here.
  ASSERT_TRUE(Open_Pict(rec, {0, 0, 120, 80}));
  // Attached only after Open_Pict succeeded. It is detached once Close_Pict has run, so no later
  // painter call reaches the closed recorder.
  port.picture = &rec;
  // A group-begin and group-end comment pair wraps the line, so comments are part of what the
  // readers must get through.
  Comment_Pict(rec, kGroupBegin_Pict);
  MoveTo_Painter(port, 0, 40);
  LineTo_Painter(port, 119, 40);
  Comment_Pict(rec, kGroupEnd_Pict);
  // Channels are 16-bit, so 0xFFFF is full red; the probes read it back as 0xFF0000.
  RGBForeColor_Painter(port, {0xFFFF, 0, 0});
  PaintRect_Painter(port, {10, 50, 30, 70});
  RGBForeColor_Painter(port, {0, 0, 0xFFFF});
  FrameRect_Painter(port, {60, 5, 100, 30});
  RGBForeColor_Painter(port, {0, 0, 0});
  TextFont_Painter(port, kHelvetica_Font);
  TextSize_Painter(port, 18);
  MoveTo_Painter(port, 40, 75);
  // The text's baseline is at y 75 in 18-point type; the ink count below looks at rows 58 to 75
  // and columns 40 to 74.
  DrawText_Painter(port, "WM");
  std::vector<uint8_t> picture;
  Close_Pict(rec, picture);
  port.picture = nullptr;

  PictureFolder_Test folder;
  const std::string pict = folder.Path("test.pict"), png = folder.Path("test.png");
  WritePictureFile(pict, picture);
  // The checker script under QB_SOURCE_DIR prints the frame and the codes it walked; walk is also
  // printed in every failure message.
  const std::string walk = RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/platform/tests/pict_check.py " + pict);
  // The frame must read 0 0 120 80, followed at once by the codes 0001 and 009A.
  EXPECT_NE(walk.find("frame 0 0 120 80 ops 0001 009A"), std::string::npos) << walk;
  // Each code must appear somewhere in the walk; the surrounding spaces keep it from matching
  // inside a longer number.
  for (const char* op : {" 00A0 ", " 0020 ", " 0031 ", " 0030 ", " 001A ", " 00FF"})
    EXPECT_NE(walk.find(op), std::string::npos) << op << " in " << walk;
  // The text was drawn, so it must still reach the PNG without this code, which the ink count
  // below checks.
  EXPECT_EQ(walk.find(" 0028 "), std::string::npos) << "text opcodes trip common readers";

  // Removing any earlier PNG makes the read below depend only on what convert writes now.
  std::remove(png.c_str());
  // Only convert's exit status is checked; its error output is discarded.
  ASSERT_EQ(std::system(("convert " + pict + " " + png + " 2>/dev/null").c_str()), 0);
  Surface shown;
  ASSERT_EQ(ReadPng_Surface(png.c_str(), shown), 0) << Error_Png;
  ASSERT_EQ(shown.width, 120);
  ASSERT_EQ(shown.height, 80);
  struct Probe {
    int32_t x, y;
    Pixel want;
  };
  // The line at y 40 covers x 0 and 119 but not y 41. The red rect {10,50,30,70} holds (20,60) but
  // not x 9. The blue frame {60,5,100,30} has its edge at (60,10) and its last corner pixel at
  // (99,29), while (80,15) inside it stays white.
  const Probe probes[] = {
      {0, 40, 0x000000},   {119, 40, 0x000000}, {50, 41, 0xFFFFFF},  // the line, one pixel high
      {20, 60, 0xFF0000},  {9, 60, 0xFFFFFF},                        // the red square
      {60, 10, 0x0000FF},  {99, 29, 0x0000FF},  {80, 15, 0xFFFFFF},  // the blue frame
  };
  for (const Probe& p : probes) EXPECT_EQ(GetPixel_Surface(shown, p.x, p.y), p.want) << p.x << "," << p.y;
  // Counts non-white pixels in the 35x18 box that ends at the baseline. More than 30 shows the
  // reader drew glyph ink, without depending on which font it chose.
  int textInk = 0;
  for (int32_t y = 58; y < 76; ++y)
    for (int32_t x = 40; x < 75; ++x) textInk += GetPixel_Surface(shown, x, y) != kWhitePixel;
  EXPECT_GT(textInk, 30);
  // The port itself got the same drawing.
  EXPECT_EQ(GetPixel_Surface(screen, 20, 60), 0xFF0000u);
  std::remove(pict.c_str());
  std::remove(png.c_str());
}

// A picture of part of a window (the Oscilloscope's plot below its controls):
// the file starts at (0, 0), so a reader that places the contents by their own
// coordinates shows them where they were, with nothing cut at the far edges.
TEST(Pict, APictureOfPartOfAWindowStartsAtTheFilesCorner) {
  Surface screen;
  ASSERT_TRUE(Create_Surface(screen, 140, 110));
  Port port;
  Open_Painter(port, &screen);
  PictureRecorder rec;
  // The frame starts at screen (4, 20) and is 120x80, so the file should shift every drawing by
  // (-4, -20).
  ASSERT_TRUE(Open_Pict(rec, {4, 20, 124, 100}));
  port.picture = &rec;
  MoveTo_Painter(port, 4, 60);
  LineTo_Painter(port, 123, 60);
  RGBForeColor_Painter(port, {0xFFFF, 0, 0});
  // In the file this becomes {10,50,30,70}: the probes (10,50) and (29,69) fall inside it, and
  // (9,50) falls just outside.
  PaintRect_Painter(port, {14, 70, 34, 90});
  RGBForeColor_Painter(port, {0, 0, 0xFFFF});
  // Ends exactly at the frame's right and bottom edges and becomes {106,70,120,80} in the file.
  // Probe (119,79) is its last pixel, so a shifted or cut picture misses it.
  PaintRect_Painter(port, {110, 90, 124, 100});
  std::vector<uint8_t> picture;
  Close_Pict(rec, picture);
  port.picture = nullptr;

  PictureFolder_Test folder;
  const std::string pict = folder.Path("part.pict"), png = folder.Path("part.png");
  WritePictureFile(pict, picture);
  const std::string walk = RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/platform/tests/pict_check.py " + pict);
  // The file's frame begins at 0 0 even though recording began at (4, 20); only this prefix is
  // matched.
  EXPECT_NE(walk.find("frame 0 0 120 80 "), std::string::npos) << walk;
  ASSERT_EQ(std::system(("convert " + pict + " " + png + " 2>/dev/null").c_str()), 0);
  Surface shown;
  ASSERT_EQ(ReadPng_Surface(png.c_str(), shown), 0) << Error_Png;
  // The PNG has the frame's size, not the 140x110 screen's.
  ASSERT_EQ(shown.width, 120);
  ASSERT_EQ(shown.height, 80);
  struct Probe {
    int32_t x, y;
    Pixel want;
  };
  // The line from screen x 4 to 123 at y 60 lands at file y 40, spanning x 0 to 119.
  const Probe probes[] = {
      {0, 40, 0x000000},   {119, 40, 0x000000}, {50, 41, 0xFFFFFF},  // the line
      {10, 50, 0xFF0000},  {29, 69, 0xFF0000},  {9, 50, 0xFFFFFF},   // the red square
      {0, 0, 0xFFFFFF},    {119, 79, 0x0000FF}, {105, 75, 0xFFFFFF},  // corners: nothing shifted or cut
  };
  for (const Probe& p : probes) EXPECT_EQ(GetPixel_Surface(shown, p.x, p.y), p.want) << p.x << "," << p.y;
}

// Random mixes of every operation, text included, always open: no operation
// writes anything a reader could lose its place on.
TEST(Pict, IndependentReaderOpensAnyMixOfOperations) {
  PictureFolder_Test folder;
  const std::string pict = folder.Path("mix.pict"), png = folder.Path("mix.png");
  // Three fixed seeds make every run draw the same three random pictures, so a seed named in a
  // failure can be repeated.
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    // Multiplying by a large odd constant starts the small seeds from widely separated states.
    uint32_t state = seed * 2654435761u;
    // Each call advances state by one linear congruential step and returns bits 8 and up reduced
    // to [0, n); n must be positive.
    auto next = [&](int32_t n) {
      state = state * 1664525u + 1013904223u;
      return int32_t((state >> 8) % uint32_t(n));
    };
    Surface screen;
    ASSERT_TRUE(Create_Surface(screen, 500, 400));
    Port port;
    Open_Painter(port, &screen);
    PictureRecorder rec;
    ASSERT_TRUE(Open_Pict(rec, {0, 0, 500, 400}));
    port.picture = &rec;
    for (int i = 0; i < 80; ++i) {
      // Corners are random and then ordered so that left <= right and top <= bottom; equal
      // coordinates leave an empty rectangle in the mix.
      Rect r{next(500), next(400), next(500), next(400)};
      if (r.left > r.right) std::swap(r.left, r.right);
      if (r.top > r.bottom) std::swap(r.top, r.bottom);
      // Colour, pen size 1 to 3 on each axis, and text face 0 to 7 change before every operation,
      // so state records are interleaved with all drawing records.
      RGBForeColor_Painter(port, {uint16_t(next(65536)), uint16_t(next(65536)), uint16_t(next(65536))});
      PenSize_Painter(port, 1 + next(3), 1 + next(3));
      TextFace_Painter(port, uint8_t(next(8)));
      // Values 0 to 6 pick a line, frame, filled rect, oval, round rect with corners below 30,
      // polygon or group comment; 7 picks text.
      switch (next(8)) {
        case 0: MoveTo_Painter(port, next(500), next(400)); LineTo_Painter(port, next(500), next(400)); break;
        case 1: FrameRect_Painter(port, r); break;
        case 2: PaintRect_Painter(port, r); break;
        case 3: PaintOval_Painter(port, r); break;
        case 4: FrameRoundRect_Painter(port, r, next(30), next(30)); break;
        case 5: {
          const Point pts[4] = {{next(500), next(400)}, {next(500), next(400)}, {next(500), next(400)}, {next(500), next(400)}};
          // Only the first 2 to 4 of the four points are passed.
          PaintPoly_Painter(port, pts, 2 + next(3));
          break;
        }
        // Picks kGroupBegin_Pict or the value one above it.
        case 6: Comment_Pict(rec, int16_t(kGroupBegin_Pict + next(2))); break;
        default: {
          std::string text;
          // Zero to 19 characters with codes 32 to 231, so empty strings and bytes above 127 are
          // both exercised.
          for (int n = next(20); n > 0; --n) text += char(32 + next(200));
          MoveTo_Painter(port, next(500), next(400));
          DrawText_Painter(port, text);
          break;
        }
      }
    }
    std::vector<uint8_t> picture;
    Close_Pict(rec, picture);
    WritePictureFile(pict, picture);
    std::remove(png.c_str());
    // An EXPECT, so the failing seed is reported; the ASSERT on the read below stops the test if
    // no image came out.
    EXPECT_EQ(std::system(("convert " + pict + " " + png + " 2>/dev/null").c_str()), 0) << "seed " << seed;
    Surface shown;
    ASSERT_EQ(ReadPng_Surface(png.c_str(), shown), 0) << "seed " << seed;
    // The reader shows exactly what the port got.
    int differing = 0;
    // Compares all 500x400 pixels of the reader's image with the port's surface; any single
    // difference fails the seed.
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < 500; ++x) differing += GetPixel_Surface(shown, x, y) != GetPixel_Surface(screen, x, y);
    EXPECT_EQ(differing, 0) << "seed " << seed;
  }
  // Both files are reused by every seed and removed once, after the loop.
  std::remove(pict.c_str());
  std::remove(png.c_str());
}

}  // namespace
