/*
 * Checks how histogram blocks from the imaging partner are gathered into one histogram series by
 * ImagingSetHisto_Photometry. Six installed hooks answer whether imaging is active, whether it is
 * acquiring, whether a source series and a group exist and whether unstored data wait, and the
 * last one stores a series; the fakes here count stores. A block's numbers give the series label,
 * the first ROI, the ROIs a sweep, the ROIs in the block, the bin width and the bins a ROI. Blocks
 * must arrive in order.
 */
#include "measure/ImagingHisto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool Unstored = false;
int32_t Stores = 0;

bool Yes() { return true; }
bool No() { return false; }
bool HasUnstored() { return Unstored; }
bool Store(const HistoSeries_Photometry&, std::string&) {
  ++Stores;
  return true;
}

ImagingHisto_QBCommProcs Block(int32_t first, int32_t perSweep, int32_t inBlock, int32_t bins = 3) {
  ImagingHisto_QBCommProcs h;
  const int32_t numbers[8] = {2, 5, 8, first, perSweep, inBlock, 4, bins};
  std::copy(numbers, numbers + 8, h.numbers);
  h.value = 100.0;
  return h;
}

class ImagingHistoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Unstored = false;
    Stores = 0;
    // Drops any series left by an earlier test, so Current starts empty.
    EndHistograms_Photometry();
    InstallHistoTargets_Photometry({Yes, No, Yes, Yes, HasUnstored, Store});
  }
  void TearDown() override {
    InstallHistoTargets_Photometry({});
    EndHistograms_Photometry();
  }
};

TEST_F(ImagingHistoTest, BlocksBecomeAHistoSeries) {
  std::string error;
  const std::vector<int32_t> counts = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Block one carries ROIs 0 to 3 with three bins each and uses all twelve counts. Block two
  // starts at 4, where the first left off, and uses only its first six counts.
  ASSERT_TRUE(ImagingSetHisto_Photometry(Block(0, 2, 4), counts, error)) << error;
  ASSERT_TRUE(ImagingSetHisto_Photometry(Block(4, 2, 2), counts, error)) << error;
  const auto& s = HistoSeries_Photometry_Current();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->label, "Histo2_5");
  EXPECT_DOUBLE_EQ(s->binWidth, 4.0);
  // Six ROIs at two a sweep make three sweeps. sweeps[1][1] is the fourth ROI overall, so its bins
  // are counts 10 to 12.
  ASSERT_EQ(s->sweeps.size(), 3u);
  ASSERT_EQ(s->sweeps[2].size(), 2u);
  EXPECT_EQ(s->sweeps[1][1].label, "ROI_2");
  EXPECT_EQ(s->sweeps[1][1].values, (std::vector<float>{10, 11, 12}));
  // next is the first ROI the following block must carry, and each accepted block is stored once.
  EXPECT_EQ(s->next, 6);
  EXPECT_EQ(Stores, 2);
}

TEST_F(ImagingHistoTest, UnstoredDataInTheLastGroupRefuseANewSeries) {
  Unstored = true;
  std::string error;
  EXPECT_FALSE(ImagingSetHisto_Photometry(Block(0, 2, 2), std::vector<int32_t>(6, 1), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(HistoSeries_Photometry_Current().has_value());
  EXPECT_EQ(Stores, 0);
  // Without the data file's answer the transfer is refused too.
  InstallHistoTargets_Photometry({Yes, No, Yes, Yes, nullptr, Store});
  EXPECT_FALSE(ImagingSetHisto_Photometry(Block(0, 2, 2), std::vector<int32_t>(6, 1), error));
}

TEST_F(ImagingHistoTest, RefusedBlocks) {
  struct Row {
    HistoTargets_Photometry targets;
    ImagingHisto_QBCommProcs block;
    size_t counts;
    const char* error;
  };
  // Each failing hook gives its own error. A block starting at 2 when 0 is due is out of order,
  // and five counts fall short of two ROIs times three bins.
  const Row rows[] = {
      {{No, No, Yes, Yes, HasUnstored, Store}, Block(0, 2, 2), 6, "not active"},
      {{Yes, Yes, Yes, Yes, HasUnstored, Store}, Block(0, 2, 2), 6, "acquiring"},
      {{Yes, No, No, Yes, HasUnstored, Store}, Block(0, 2, 2), 6, "Source series is NIL !"},
      {{Yes, No, Yes, No, HasUnstored, Store}, Block(0, 2, 2), 6, "There is no Group in the Tree !"},
      {{Yes, No, Yes, Yes, HasUnstored, Store}, Block(2, 2, 2), 6, "histogram block out of order"},
      {{Yes, No, Yes, Yes, HasUnstored, Store}, Block(0, 2, 2), 5, "histogram block too short"},
  };
  for (const Row& r : rows) {
    InstallHistoTargets_Photometry(r.targets);
    std::string error;
    EXPECT_FALSE(ImagingSetHisto_Photometry(r.block, std::vector<int32_t>(r.counts, 1), error));
    EXPECT_EQ(error, r.error);
    EXPECT_EQ(Stores, 0);
  }
}

}  // namespace
