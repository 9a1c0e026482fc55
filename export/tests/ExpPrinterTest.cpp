// Printing: the cell grid of a page as fractions, and printed pages whose
// frames lie where the layout puts the cells, on the pages the printer sees
// and in the PDF file as pdftoppm renders it.
#include "base/IOBase.h"
#include "display/OsciProcs.h"
#include "export/ExpPrinter.h"
#include "export/tests/ExportFixture.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "shell/Printer.h"

#include <filesystem>

namespace {

// Each page the fake device hands over lands here. SetUp and TearDown both clear it, so a test
// sees only its own pages.
std::vector<Surface> pages;
int32_t FakeResolution(int32_t&, int32_t&) { return kNotImplemented_Printer; }  // 72 dpi
int32_t NoSend(StrRef) { return 0; }
void KeepPage(const Surface& page, int32_t) { pages.push_back(page); }

class ExpPrinterTest : public ExportFixture {
 protected:
  void SetUp() override {
    ExportFixture::SetUp();
    FixedCursorScreen_DisplayFixture();
    pages.clear();
    // A fresh printing layer: the last job's file lay in another test's folder.
    Initialize_Printer();
    // The three fakes stand in for the printer's resolution query, command sender and page sink.
    // KeepPage makes every printed page available to the assertions as a Surface.
    InstallDevice_Printer({FakeResolution, NoSend, KeepPage});
    // The default folder is saved and pointed at the test's dir so that Print.pdf is written where
    // the test looks for it. TearDown restores it from savedDir.
    std::snprintf(savedDir, sizeof savedDir, "%s", DefaultDir_IOBase);
    std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s", dir.c_str());
    PrintLayout& p = Settings_Setup.PrinterParams;
    // The expected rectangles in CellsFillThePageRowByRow are worked out from these values, so
    // changing any of them means recomputing that table.
    p = PrintLayout{0.1, 0.04, 0.02, 0.04, 3, 1, 10, 0, true, true};
  }
  void TearDown() override {
    std::snprintf(DefaultDir_IOBase, sizeof DefaultDir_IOBase, "%s", savedDir);
    InstallDevice_Printer({nullptr, nullptr, nullptr});
    pages.clear();
    ExportFixture::TearDown();
  }
  // Ink within 4 pixels of page fractions (x, y up from the bottom).
  static bool InkNear(const Surface& page, double fx, double fy) {
    // Fractions map to pixels with y flipped, because fy counts up from the bottom. For example,
    // fy = 0.98 on a 792-pixel-high page gives y0 = round(0.02 * 792) = 16.
    const int32_t x0 = int32_t(std::lround(fx * page.width)), y0 = int32_t(std::lround((1 - fy) * page.height));
    // Checks a 9 x 9 window around the point. Pixels outside the page are skipped, so a point on
    // the edge is still searched.
    for (int32_t y = y0 - 4; y <= y0 + 4; ++y)
      for (int32_t x = x0 - 4; x <= x0 + 4; ++x)
        if (x >= 0 && y >= 0 && x < page.width && y < page.height && GetPixel_Surface(page, x, y) != kWhitePixel)
          return true;
    return false;
  }
  char savedDir[256] = {};
};

// One grid case: the grid's rows and columns, the 1-based cell index, the audit flag and the
// rectangle Cell_ExpPrinter must return.
struct CellCase {
  int16_t rows, columns;
  int32_t index;
  bool audit;
  CellRect_ExpPrinter expected;
};

TEST_F(ExpPrinterTest, CellsFillThePageRowByRow) {
  for (const CellCase& c : {
           // Worked: in a 3 x 1 grid, cell 1 hangs from 0.98 and is 0.3008 high. Cell 3 sits two
           // row pitches of 0.94 / 3 lower. The audit case scales that height by 0.96, and in 2 x
           // 2 the second column starts 0.43 further right.
           CellCase{3, 1, 1, false, {0.1, 0.98 - 0.3008, 0.96, 0.98}},
           CellCase{3, 1, 3, false, {0.1, 0.98 - 2 * 0.94 / 3 - 0.3008, 0.96, 0.98 - 2 * 0.94 / 3}},
           CellCase{2, 2, 1, false, {0.1, 0.98 - 0.96 * 0.47, 0.1 + 0.94 * 0.43, 0.98}},
           CellCase{2, 2, 2, false, {0.1 + 0.43, 0.98 - 0.96 * 0.47, 0.1 + 0.43 + 0.94 * 0.43, 0.98}},
           CellCase{2, 2, 3, false, {0.1, 0.98 - 0.47 - 0.96 * 0.47, 0.1 + 0.94 * 0.43, 0.98 - 0.47}},
           CellCase{3, 1, 1, true, {0.1, 0.98 - 0.96 * 0.3008, 0.96, 0.98}},
       }) {
    PrintLayout p = Settings_Setup.PrinterParams;
    p.rows = c.rows;
    p.columns = c.columns;
    // Indices run row by row from 1: in 2 x 2, cell 2 is right of cell 1 and cell 3 is under it.
    const CellRect_ExpPrinter r = Cell_ExpPrinter(p, c.index, c.audit);
    EXPECT_NEAR(r.x0, c.expected.x0, 1e-12) << c.rows << "x" << c.columns << " " << c.index;
    EXPECT_NEAR(r.y0, c.expected.y0, 1e-12) << c.rows << "x" << c.columns << " " << c.index;
    EXPECT_NEAR(r.x1, c.expected.x1, 1e-12) << c.rows << "x" << c.columns << " " << c.index;
    EXPECT_NEAR(r.y1, c.expected.y1, 1e-12) << c.rows << "x" << c.columns << " " << c.index;
  }
}

// Five sweeps on pages of 2 x 2 cells: four framed cells on page 1, the
// fifth alone on page 2; the PDF shows the same frames.
TEST_F(ExpPrinterTest, FiveSweepsFillOnePageOfFourCellsAndStartASecond) {
  PrintLayout& p = Settings_Setup.PrinterParams;
  p.rows = p.columns = 2;
  TreeNode series = NewSeries(0.01);
  for (int w = 0; w < 5; ++w) NewTrace(NewSweep(series), std::vector<float>(100, float(w - 2)), 1, 2);
  // Both settings are zeroed here so the checks after DoPrint_Export can see that the print gives
  // them back.
  Settings_Setup.ExportTarget = 0;
  Settings_Setup.ExportOnline = 0;
  h().selectedTarget = series;
  DoPrint_Export();
  ASSERT_EQ(State_ExpBase.Error, "");
  EXPECT_EQ(Settings_Setup.ExportTarget, 0) << "the format comes back";
  EXPECT_EQ(Settings_Setup.ExportOnline, 0);
  // Four cells per page for five sweeps leaves the fifth on a second page.
  ASSERT_EQ(pages.size(), 2u);
  KeepSurface_Test(pages[0], "print_page1.png");
  for (int32_t cell = 1; cell <= 4; ++cell) {
    const CellRect_ExpPrinter c = Cell_ExpPrinter(p, cell, false);
    const double midY = (c.y0 + c.y1) / 2, midX = (c.x0 + c.x1) / 2;
    EXPECT_TRUE(InkNear(pages[0], c.x0, midY)) << "left edge of cell " << cell;
    EXPECT_TRUE(InkNear(pages[0], c.x1, midY)) << "right edge of cell " << cell;
    EXPECT_TRUE(InkNear(pages[0], midX, c.y0)) << "bottom edge of cell " << cell;
    // On page 2 only cell 1 holds a frame.
    EXPECT_EQ(InkNear(pages[1], c.x0, midY), cell == 1) << "page 2, cell " << cell;
  }
  const CellRect_ExpPrinter gap = Cell_ExpPrinter(p, 1, false);
  // Cell 1 ends at x = 0.1 + 0.94 * 0.43 = 0.5042 and cell 2 starts at 0.53. The midpoint 0.5171
  // is about 0.013 of the width from each edge, more than InkNear's 4-pixel reach.
  EXPECT_FALSE(InkNear(pages[0], (gap.x1 + Cell_ExpPrinter(p, 2, false).x0) / 2, (gap.y0 + gap.y1) / 2))
      << "the gap between two cells stays white";

  const std::string pdf = dir + "Print.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  // Rendering at 72 dpi means the same page fractions land on the same pixels as on the pages the
  // device received. pdftoppm names its output page-1.png, page-2.png and so on.
  EXPECT_EQ(RunReader("/usr/bin/pdftoppm -r 72 -png '" + pdf + "' '" + dir + "page'"), "");
  Surface rendered;
  ASSERT_EQ(ReadPng_Surface((dir + "page-1.png").c_str(), rendered), 0);
  for (int32_t cell = 1; cell <= 4; ++cell) {
    const CellRect_ExpPrinter c = Cell_ExpPrinter(p, cell, false);
    EXPECT_TRUE(InkNear(rendered, c.x0, (c.y0 + c.y1) / 2)) << "rendered left edge of cell " << cell;
  }
  // A second PNG shows the PDF holds two pages as well.
  EXPECT_TRUE(std::filesystem::exists(dir + "page-2.png"));
}

TEST_F(ExpPrinterTest, NothingToPrintIsRefused) {
  TreeNode series = NewSeries(0.01);
  NewTrace(NewSweep(series), std::vector<float>(10, 1.0f), 1, 2);
  Settings_Setup.ExportTarget = int8_t(ExportFormat::Printer);
  Settings_Setup.ExportSweep = false;
  Settings_Setup.ExportOnline = 1;
  // With ExportSweep off there is nothing to print, so the export must fail with the message
  // before any page is made.
  DoExportOf_Export(series);
  EXPECT_EQ(State_ExpBase.Error, "Neither Traces nor Analysis to print!");
  EXPECT_TRUE(pages.empty());
}

}  // namespace

namespace {

// A full-sweep print prints trace by trace: the Oscilloscope's overlay
// switches (and the menus that show them) say so while it lasts and show
// the user's choice again afterwards.
std::vector<bool> shownOverlaySweeps;
TEST_F(ExpPrinterTest, AFullSweepPrintShowsItsOverlaysAndGivesThemBack) {
  TreeNode series = NewSeries(0.01);
  for (int w = 0; w < 2; ++w) NewTrace(NewSweep(series), std::vector<float>(100, float(w)), 1, 2);
  // The vector is global, so it is cleared before the hooks start appending to it.
  shownOverlaySweeps.clear();
  Hooks_OsciProcs hooks{};
  hooks.updateMenus = [] { shownOverlaySweeps.push_back(Settings_Setup.OverlaySweeps); };
  InstallHooks_OsciProcs(hooks);
  Settings_Setup.OverlaySweeps = Settings_Setup.OverlayTraces = true;
  Settings_Setup.ExportOnline = 0;
  h().selectedTarget = series;
  State_ExpBase.FullSweep = true;
  DoPrint_Export();
  // FullSweep and the hooks are reset before any ASSERT. An early return would otherwise leave
  // them set for later tests.
  State_ExpBase.FullSweep = false;
  InstallHooks_OsciProcs(Hooks_OsciProcs{});
  ASSERT_EQ(State_ExpBase.Error, "");
  // Exactly two menu updates: one showing the overlay off while the print runs, and one showing
  // the user's choice again.
  EXPECT_EQ(shownOverlaySweeps, (std::vector<bool>{false, true}));
  EXPECT_TRUE(Settings_Setup.OverlaySweeps);
  EXPECT_FALSE(pages.empty());
}

}  // namespace
