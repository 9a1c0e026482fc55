/*
 * Checks WritePng_Surface and ReadPng_Surface against an outside Python probe script and the
 * convert tool, and checks that write, decode and read failures return errors. Each test works in
 * a folder of its own.
 */
#include "platform/Png.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/tests/RunCommand.h"
#include "platform/tests/PictureFolder.h"

namespace {

TEST(Png, IndependentReaderSeesOurPixels) {
  Surface s;
  ASSERT_TRUE(Create_Surface(s, 5, 3));
  SetPixel_Surface(s, 0, 0, 0xFF0000);
  SetPixel_Surface(s, 4, 2, 0x00FF00);
  SetPixel_Surface(s, 2, 1, 0x123456);
  PictureFolder_Test folder;
  const std::string path = folder.Path("probe.png");
  ASSERT_EQ(WritePng_Surface(s, path.c_str()), 0) << Error_Png;
  const std::string got = RunCommand(std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/platform/tests/png_probe.py " +
                              path + " 0,0 4,2 2,1 1,1");
  // The probe prints the size, then the colour at each listed point in order. Point (1,1) was
  // never set and reads white, the colour a new surface starts with.
  EXPECT_EQ(got, "5x3 FF0000 00FF00 123456 FFFFFF");

  Surface back;
  ASSERT_EQ(ReadPng_Surface(path.c_str(), back), 0) << Error_Png;
  ASSERT_EQ(back.width, 5);
  ASSERT_EQ(back.height, 3);
  // Reading our own file back must give every pixel unchanged.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(GetPixel_Surface(back, x, y), GetPixel_Surface(s, x, y));
}

TEST(Png, FailuresAreReported) {
  PictureFolder_Test folder;
  Surface empty;
  // A default Surface has no size, so writing it must fail.
  EXPECT_NE(WritePng_Surface(empty, folder.Path("empty.png").c_str()), 0);
  Surface s;
  ASSERT_TRUE(Create_Surface(s, 2, 2));
  EXPECT_NE(WritePng_Surface(s, "/nonexistent-dir/x.png"), 0);
  EXPECT_FALSE(Error_Png.empty());
  // Starts like a PNG signature but stops after seven bytes; decoding it must return false.
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(DecodePng_Surface(junk, sizeof junk, s));
  EXPECT_NE(ReadPng_Surface("/nonexistent-dir/x.png", s), 0);
}

}  // namespace

namespace {

// Pictures from elsewhere come in any colour type; transparency lands on white.
TEST(Png, ForeignColourTypesDecode) {
  PictureFolder_Test folder;
  const std::string rgba = folder.Path("rgba.png"), gray = folder.Path("gray16.png");
  // A fully transparent red background with one opaque blue point at (1,0).
  ASSERT_EQ(std::system(("convert -size 2x1 xc:'rgba(255,0,0,0)' -fill 'rgba(0,0,255,1)' -draw 'point 1,0' " + rgba).c_str()), 0);
  // 50% grey stored at 16 bits per sample. It must come back with equal channels of about 128 at 8
  // bits.
  ASSERT_EQ(std::system(("convert -size 1x1 xc:'gray(50%)' -depth 16 " + gray).c_str()), 0);
  Surface s;
  ASSERT_EQ(ReadPng_Surface(rgba.c_str(), s), 0) << Error_Png;
  EXPECT_EQ(GetPixel_Surface(s, 0, 0), kWhitePixel);
  EXPECT_EQ(GetPixel_Surface(s, 1, 0), 0x0000FFu);
  ASSERT_EQ(ReadPng_Surface(gray.c_str(), s), 0) << Error_Png;
  EXPECT_EQ(RedOf(GetPixel_Surface(s, 0, 0)), GreenOf(GetPixel_Surface(s, 0, 0)));
  EXPECT_NEAR(RedOf(GetPixel_Surface(s, 0, 0)), 128, 2);
  std::remove(rgba.c_str());
  std::remove(gray.c_str());
}

}  // namespace
