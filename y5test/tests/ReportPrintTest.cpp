// A stored report printed: each of its lines reaches the page, a cancelled
// job and a file that cannot be loaded print nothing, and the buffer the
// report was loaded into never outlives the call.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/Printer.h"
#include "shell/tests/AlertFixture.h"
#include "y5test/Y5TestUt.h"

namespace {

// Holds, for each page the fake printer receives, the y of every row with at least one non-white
// pixel; SetUp clears it so each test sees only its own pages.
std::vector<std::vector<int32_t>> pageInkRows;

// The fake device's resolution: 72 dots per inch both ways, with 0 returned.
int32_t Resolution(int32_t& h, int32_t& v) {
  h = v = 72;
  return 0;
}
int32_t Send(StrRef) { return 0; }
// Scans each row left to right and stops at the first inked pixel, so every inked row is listed
// once and the list stays in ascending order.
void Page(const Surface& page, int32_t) {
  std::vector<int32_t> rows;
  for (int32_t y = 0; y < page.height; ++y) {
    const Pixel* row = page.Row(y);
    for (int32_t x = 0; x < page.width; ++x)
      if (row[x] != kWhitePixel) {
        rows.push_back(y);
        break;
      }
  }
  pageInkRows.push_back(rows);
}

// Consecutive ink rows make one printed line.
int32_t Bands(const std::vector<int32_t>& rows) {
  // Counts runs of consecutive rows: rows {10, 11, 12, 20, 21, 30} give 3 bands (starting at 10,
  // 20 and 30); an empty list gives 0.
  int32_t bands = 0;
  for (size_t k = 0; k < rows.size(); ++k)
    if (k == 0 || rows[k] != rows[k - 1] + 1) ++bands;
  return bands;
}

class ReportPrint : public AlertFixture {
 protected:
  void SetUp() override {
    AlertFixture::SetUp();
    pageInkRows.clear();
    // The fake device is installed before the printer is initialized; TearDown initializes again
    // before it removes the device.
    InstallDevice_Printer({Resolution, Send, Page});
    Initialize_Printer();
    folder = std::filesystem::path(testing::TempDir()) / ("qb_reportprint_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    report = (folder / "Selftest.txt").string();
    // Three text lines with CRLF endings, which the first test expects as three separate ink bands
    // on one page.
    std::ofstream(report) << "Test Protocol - Version 1.0\r\nMuxTransfer\r\nNo error conditions found.\r\n";
  }
  void TearDown() override {
    Initialize_Printer();
    InstallDevice_Printer({nullptr, nullptr, nullptr});
    std::filesystem::remove_all(folder);
    AlertFixture::TearDown();
  }
  bool Print(const std::string& name) { return PrintProtocolFile_Y5TestUt(StrRef(std::string_view(name))); }

  std::filesystem::path folder;
  std::string report;
};

TEST_F(ReportPrint, EveryLineOfTheReportReachesThePage) {
  // Answers are taken in the order the modals appear: page setup first, then the print dialog with
  // the output file.
  Answer(1);  // page setup
  Answer(1, {(folder / "print.pdf").string()});
  EXPECT_TRUE(Print(report));
  ASSERT_EQ(pageInkRows.size(), 1u);
  EXPECT_EQ(Bands(pageInkRows[0]), 3);
  // The buffer the report was loaded into must be gone once the call returns.
  EXPECT_EQ(Lookup_Buffer("Protocol.tmp"), nullptr);
}

TEST_F(ReportPrint, NothingIsPrintedWithoutTheFileOrTheUsersConsent) {
  Answer(1);  // page setup
  Answer(2);  // the print dialog cancelled
  EXPECT_FALSE(Print(report));
  EXPECT_EQ(Lookup_Buffer("Protocol.tmp"), nullptr);

  // Counting the modals before the missing-file print shows that exactly one follows, the
  // load-error alert, and no print dialog.
  const size_t asked = Asked_Responder().size();
  EXPECT_FALSE(Print((folder / "missing.txt").string()));
  ASSERT_EQ(Asked_Responder().size(), asked + 1) << "only the alert, no print dialog";
  bool told = false;
  for (const std::string& text : Last().texts) told = told || text.rfind("Error while loading protocol: ", 0) == 0;
  EXPECT_TRUE(told);
  EXPECT_TRUE(pageInkRows.empty());
  EXPECT_EQ(Lookup_Buffer("Protocol.tmp"), nullptr);
}

}  // namespace
