// Picture export: a new folder with one picture per sweep or for a trace
// target; ImageMagick reads every picture, and the trace's ink lies on the
// row its samples fix.
#include "export/tests/ExportFixture.h"
#include "platform/Png.h"
#include "platform/Surface.h"

#include <filesystem>

namespace {

class ExpPictTest : public ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    FixedCursorScreen_DisplayFixture();
  }
  // The picture as ImageMagick decodes it.
  bool Decode(const std::string& pict, Surface& image) {
    const std::string png = pict + ".png";
    const std::string out = RunReader("/usr/bin/convert '" + pict + "' '" + png + "'");
    EXPECT_EQ(out, "") << pict;
    return ReadPng_Surface(png.c_str(), image) == 0;
  }
  // The row holding most of the trace's green ink, as a fraction of the height.
  static double GreenRow(const Surface& image) {
    int32_t best = -1, most = 0;
    for (int32_t y = 0; y < image.height; ++y) {
      int32_t n = 0;
      for (int32_t x = 0; x < image.width; ++x) {
        const Pixel p = GetPixel_Surface(image, x, y);
        n += p == MakePixel(0, 156, 0) || (((p >> 8) & 0xFF) > 100 && (p & 0xFF) < 60 && ((p >> 16) & 0xFF) < 60);
      }
      if (n > most) most = n, best = y;
    }
    return best < 0 ? -1 : double(best) / image.height;
  }
};

TEST_F(ExpPictTest, EverySweepBecomesAPictureInANewFolder) {
  TreeNode series = NewSeries(0.01);
  for (double level : {5.0, -5.0, 0.0}) {
    TreeNode sweep = NewSweep(series);
    NewTrace(sweep, std::vector<float>(100, float(level)), 1, 2);
  }
  Settings_Setup.OverlaySweeps = Settings_Setup.OverlayTraces = true;
  ExportTo(series, ExportFormat::Pict, "Cell.dat");
  ASSERT_EQ(State_ExpBase.Error, "");
  EXPECT_TRUE(Settings_Setup.OverlaySweeps && Settings_Setup.OverlayTraces) << "the overlays come back";
  const std::string folder = dir + "Cell/";
  double rows[3] = {};
  int32_t height = 0;
  for (int w = 1; w <= 3; ++w) {
    const std::string pict = folder + "Cell_1_1_" + std::to_string(w) + ".Pict";
    ASSERT_TRUE(std::filesystem::exists(pict)) << pict;
    Surface image;
    ASSERT_TRUE(Decode(pict, image)) << pict;
    rows[w - 1] = GreenRow(image) * image.height;
    height = image.height;
  }
  // The drawing area spans -10 to 10 V: 5 V lie a quarter of its height
  // apart, above 0 V for +5 and below it for -5.
  int32_t h = 0, top = 0, bottom = 0;
  WindowToGlobal_Graphics(Screen(), 0.0, 10.0, h, top);
  WindowToGlobal_Graphics(Screen(), 0.0, -10.0, h, bottom);
  const double quarter = (bottom - top) / 4.0;
  ASSERT_GT(quarter, 20) << height;
  EXPECT_NEAR(rows[2] - rows[0], quarter, 2) << "+5 V above 0 V";
  EXPECT_NEAR(rows[1] - rows[2], quarter, 2) << "-5 V below 0 V";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 6) << "three pictures and their PNGs";
}

TEST_F(ExpPictTest, AnExistingFolderIsRefusedAndTheOverlaysStay) {
  TreeNode series = NewSeries(0.01);
  NewTrace(NewSweep(series), std::vector<float>(100, 1.0f), 1, 2);
  std::filesystem::create_directory(dir + "Taken");
  Settings_Setup.OverlayTraces = true;
  ExportTo(series, ExportFormat::Pict, "Taken.dat");
  EXPECT_EQ(State_ExpBase.Error.rfind("Creating folder: ", 0), 0u) << State_ExpBase.Error;
  EXPECT_TRUE(Settings_Setup.OverlayTraces);
  EXPECT_TRUE(std::filesystem::is_empty(dir + "Taken"));
}

TEST_F(ExpPictTest, ATraceTargetNamesItsPictureWithTheTraceNumber) {
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  NewTrace(sweep, std::vector<float>(100, 5.0f), 1, 2);
  TreeNode second = NewTrace(sweep, std::vector<float>(100, -5.0f), 2, 2);
  ExportTo(second, ExportFormat::Pict, "One.dat");
  ASSERT_EQ(State_ExpBase.Error, "");
  Surface image;
  ASSERT_TRUE(Decode(dir + "One/One_1_1_1_2.Pict", image));
}

}  // namespace
