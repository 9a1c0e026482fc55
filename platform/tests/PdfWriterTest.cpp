/*
 * Tests the PDF writer against outside readers. A Python checker reports the page count, page
 * sizes and sampled colours, and where it is installed Ghostscript counts the pages and renders
 * one back. An injected write fault must come out of End_PdfWriter and leave no file. Each
 * document follows Begin_PdfWriter, then one AddPage_PdfWriter per surface, then End_PdfWriter,
 * each returning 0 on success.
 */
#include "platform/PdfWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/FileSys.h"
#include "platform/tests/RunCommand.h"

namespace {

// Builds a w by h surface with one filled rectangle of the given colour; the rest keeps the new
// surface's colour, which the readers report as white.
Surface Page(int32_t w, int32_t h, Pixel mark, Rect where) {
  Surface s;
  Create_Surface(s, w, h);
  FillRect_Surface(s, where, mark);
  return s;
}

class PdfWriterTest : public testing::Test {
 protected:
  // The process id in the name keeps concurrent test processes from writing the same file.
  void SetUp() override { path = testing::TempDir() + "qb_pdfwriter_" + std::to_string(getpid()) + ".pdf"; }
  void TearDown() override {
    // The fault plan is cleared in TearDown so it is removed even when a test fails midway.
    ClearFaultPlan_FileSys();
    std::remove(path.c_str());
  }
  std::string path;
};

// The checker samples (15,25), (0,0) and (120,7). The first lies in page 1's red mark and the last
// in page 2's blue mark, so each colour must show on its own page only.
TEST_F(PdfWriterTest, IndependentReaderSeesPagesAndPixels) {
  PdfDocument doc;
  ASSERT_EQ(Begin_PdfWriter(doc, path), 0);
  const Surface first = Page(144, 72, MakePixel(255, 0, 0), {10, 20, 30, 40});
  const Surface second = Page(144, 72, MakePixel(0, 0, 255), {100, 5, 140, 10});
  ASSERT_EQ(AddPage_PdfWriter(doc, first, 144.0), 0);
  ASSERT_EQ(AddPage_PdfWriter(doc, second, 144.0), 0);
  ASSERT_EQ(End_PdfWriter(doc), 0);
  const std::string got = RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) +
                                     "/platform/tests/pdf_check.py " + path + " 15,25 0,0 120,7");
  EXPECT_EQ(got,
            "pages 2\n"
            "page 144 72 255,0,0 255,255,255 255,255,255\n"
            "page 144 72 255,255,255 255,255,255 0,0,255");
}

// Ghostscript, where installed, must open the file and count its pages.
TEST_F(PdfWriterTest, GhostscriptCountsThePages) {
  if (access("/usr/bin/gs", X_OK) != 0) GTEST_SKIP() << "ghostscript not installed";
  PdfDocument doc;
  ASSERT_EQ(Begin_PdfWriter(doc, path), 0);
  // Three 72 by 72 pages, each with its top-left 36 by 36 black.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(AddPage_PdfWriter(doc, Page(72, 72, 0, {0, 0, 36, 36}), 72.0), 0);
  ASSERT_EQ(End_PdfWriter(doc), 0);
  const std::string count = RunCommand("/usr/bin/gs -q -dNODISPLAY -dNOSAFER -dBATCH -c \"(" + path +
                                       ") (r) file runpdfbegin pdfpagecount = quit\" 2>&1");
  EXPECT_EQ(count, "3");
  // Rendered back at the page's own resolution, the top-left quarter is black.
  const std::string ppm = path + ".ppm";
  const std::string render = RunCommand("/usr/bin/gs -q -dNOPAUSE -dBATCH -sDEVICE=ppmraw -r72 -dFirstPage=1 -dLastPage=1 -sOutputFile=" + ppm +
             " " + path + " 2>&1");
  FILE* f = std::fopen(ppm.c_str(), "rb");
  // If Ghostscript wrote no image, its captured output is shown with the failure.
  ASSERT_NE(f, nullptr) << render;
  // The header's fields may be separated by comment lines.
  int fields[3] = {0, 0, 0};
  char magic[3] = {};
  ASSERT_EQ(std::fread(magic, 1, 2, f), 2u);
  ASSERT_EQ(std::string(magic), "P6") << render;
  // Reads width, height and maximum value, skipping comments from '#' to the end of the line and
  // passing over whitespace between fields.
  for (int k = 0; k < 3;) {
    int c = std::fgetc(f);
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    } else if (c >= '0' && c <= '9') {
      std::ungetc(c, f);
      ASSERT_EQ(std::fscanf(f, "%d", &fields[k++]), 1);
    } else if (c == EOF) {
      FAIL() << "short header";
    }
  }
  // Consumes the one whitespace byte that ends the header, so the read below starts at the first
  // pixel.
  std::fgetc(f);
  const int w = fields[0], h = fields[1];
  std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
  ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
  std::fclose(f);
  std::remove(ppm.c_str());
  ASSERT_EQ(w, 72);
  ASSERT_EQ(h, 72);
  // Returns the red byte of pixel (x,y) in rows of 72 three-byte pixels; (10,10) lies in the black
  // quarter and (60,60) in the white rest.
  auto at = [&](int x, int y) { return int(rgb[(std::size_t(y) * 72 + std::size_t(x)) * 3]); };
  EXPECT_LT(at(10, 10), 64);
  EXPECT_GT(at(60, 60), 192);
}

TEST_F(PdfWriterTest, FailedWriteIsReportedAndLeavesNoFile) {
  PdfDocument doc;
  ASSERT_EQ(Begin_PdfWriter(doc, path), 0);
  FaultPlan_FileSys plan;
  // The plan makes a write fail with kDiskFull_FileSys. The code must come back from
  // End_PdfWriter, and neither the target nor its ".part" file may remain.
  plan.failWriteAt = 2;
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  // The page's result is left unchecked; the failure is required only from End_PdfWriter.
  AddPage_PdfWriter(doc, Page(16, 16, 0, {0, 0, 4, 4}), 72.0);
  EXPECT_EQ(End_PdfWriter(doc), kDiskFull_FileSys);
  EXPECT_FALSE(Exists_FileSys(path));
  EXPECT_FALSE(Exists_FileSys(path + ".part"));
}

}  // namespace
