// The Parameters window's items as data: per run kind and with the setting
// "SECM" the names are unique, every item lies inside the window but the
// documented hidden ones, and the rows stand where the item table puts them.
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedFill.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

class ParamsTable : public ::testing::Test {
 protected:
  void TearDown() override {
    ProgramKind_StimBase = 0;
    Settings_Setup.SECM = false;
    Settings_Setup.ShowCSlow2 = false;
    InvalidateLayout_ShowPulsedFill();
  }
  static const std::vector<PlacedItem_ShowPulsedFill>& Build(uint8_t kind, bool secm, bool cslow2 = false) {
    ProgramKind_StimBase = kind;
    Settings_Setup.SECM = secm;
    Settings_Setup.ShowCSlow2 = cslow2;
    return BuildLayout_ShowPulsedFill();
  }
  static const PlacedItem_ShowPulsedFill* Find(const std::vector<PlacedItem_ShowPulsedFill>& l, int32_t item) {
    for (const auto& p : l)
      if (p.item == item) return &p;
    return nullptr;
  }
};

TEST_F(ParamsTable, NamesAreUniqueAndItemsLieInTheWindowInEveryRunKind) {
  for (uint8_t kind = 0; kind <= 3; ++kind)
    for (bool secm : {false, true})
      for (bool cslow2 : {false, true}) {
        const auto& layout = Build(kind, secm, cslow2);
        std::set<std::string> names;
        std::set<int32_t> numbers;
        for (const auto& p : layout) {
          EXPECT_TRUE(names.insert(p.name).second) << p.name << " kind " << int(kind);
          EXPECT_TRUE(numbers.insert(p.item).second) << p.item;
          EXPECT_GE(p.item, 1);
          EXPECT_LE(p.item, kItems_ShowPulsedBase);
          EXPECT_LT(std::string(p.name).size(), 32u);
          // The window-switch list lies left of the window on purpose; the
          // internal-solution button of the electrochemistry run kind has no
          // title to stand by and is never drawn.
          const bool hidden = p.item == 955 || (p.item == 1 && kind == 2);
          if (hidden) {
            EXPECT_LE(p.x + p.width, 0) << p.item;
            continue;
          }
          EXPECT_GE(p.x, 0) << p.name;
          EXPECT_GE(p.y - p.height, 0) << p.name;
          EXPECT_LE(p.x + p.width, DialogWidth_ShowPulsedFill) << p.name;
          EXPECT_LE(p.y, DialogHeight_ShowPulsedFill) << p.name << " kind " << int(kind);
        }
      }
}

struct PlaceCase {
  uint8_t kind;
  bool secm;
  int32_t item;
  const char* name;
  const char* title;  // of item + 1
  int32_t x;          // of the value item
  int32_t bottom;
};

TEST_F(ParamsTable, RowsStandWhereTheItemTablePutsThem) {
  const PlaceCase cases[] = {
      {0, false, 21, "RootDate", "Date", 118, 58},
      {0, false, 75, "GrpExpNumber", "Exp. Number", 118, 114},
      {0, false, 183, "SerComment", "Comment", 118, 282},
      {2, false, 186, "SerMethod", "Method", 118, 212},
      {3, false, 315, "SwpDigitalIn", "Digital In", 118, 310},
      {0, false, 462, "TraPipResistance", "Pip. Resistance", 368, 198},
      {0, false, 498, "TraExtSolValue", "Ext. Sol. Value", 368, 352},
      {2, false, 417, "TraAmplifierMode", "Amplifier Mode", 118, 142},
      {2, false, 465, "TraOCP", "OCP", 368, 240},
      {2, false, 468, "TraElectrodeArea", "Electrode Area", 368, 254},
      {2, false, 495, "TraSolution", "Solution", 368, 268},
      {2, false, 447, "TraYrange", "Y-range", 368, 128},
      {3, false, 501, "TraDAChannel", "DA Channel", 368, 184},
      {0, true, 510, "TraXposition", "X-position", 618, 128},
      {0, true, 702, "SecmMatrixXindex", "Matrix X-index", 368, 296},
      {0, true, 648, "SecmX_slope", "X_slope", 118, 212},
      {0, false, 756, "AmplAmplifier", "Amplifier", 118, 72},
      {0, false, 819, "AmplLowFreqVC", "Low Freq VC", 368, 128},
  };
  for (const PlaceCase& c : cases) {
    const auto& layout = Build(c.kind, c.secm);
    const auto* value = Find(layout, c.item);
    const auto* title = Find(layout, c.item + 1);
    ASSERT_NE(value, nullptr) << c.name;
    ASSERT_NE(title, nullptr) << c.name;
    EXPECT_STREQ(value->name, c.name);
    EXPECT_STREQ(title->text, c.title);
    EXPECT_EQ(std::string(title->name), std::string(c.name) + "H");
    EXPECT_EQ(value->x, c.x) << c.name;
    EXPECT_EQ(value->y, c.bottom) << c.name;
    EXPECT_EQ(value->width, 108);
  }
}

TEST_F(ParamsTable, RunKindsLeaveOutTheirRowsWithoutGaps) {
  const auto& chart = Build(3, true);
  for (int32_t absent : {459, 408, 417, 420, 462, 483, 953})
    EXPECT_EQ(Find(chart, absent), nullptr) << absent;
  ASSERT_NE(Find(chart, 954), nullptr);
  EXPECT_EQ(Find(chart, 954)->x, 557) << "the SECM caption takes the amplifier's place";
  const auto& electro = Build(2, false);
  for (int32_t absent : {489, 492, 174, 276, 279, 78, 510, 606})
    EXPECT_EQ(Find(electro, absent), nullptr) << absent;
  const auto& patch = Build(0, false);
  EXPECT_EQ(DialogWidth_ShowPulsedFill, 752);
  EXPECT_EQ(DialogHeight_ShowPulsedFill, 22 * 14 + 50);
  EXPECT_STREQ(Find(patch, 927)->name, "AmplifierState");
  EXPECT_STREQ(Find(patch, 928)->name, "AmplifierStateTitle");
  EXPECT_STREQ(Find(patch, 929)->text, "LF");
  EXPECT_EQ(Find(patch, 929)->justify, 2);
}

// The window is as high as its tallest pane: 22 rows in the patch-clamp run
// kinds, the amplifier pane's 21 rows under its title and "List with Traces"
// in the electrochemistry run kind; the chart run kind makes no amplifier
// pane and counts the amplifier's 21 rows alone.
TEST_F(ParamsTable, TheWindowIsAsHighAsItsTallestPaneInEachRunKind) {
  const int32_t heights[] = {22 * 14 + 50, 22 * 14 + 50, 22 * 14 + 50, 21 * 14 + 50};
  for (uint8_t kind = 0; kind <= 3; ++kind) {
    const auto& layout = Build(kind, true);
    EXPECT_EQ(DialogHeight_ShowPulsedFill, heights[kind]) << int(kind);
    int32_t lowest = 0;
    for (const auto& p : layout) lowest = std::max(lowest, p.y);
    EXPECT_LE(lowest, DialogHeight_ShowPulsedFill) << int(kind);
    EXPECT_GT(lowest + 14, DialogHeight_ShowPulsedFill - 14) << "no empty row band below the panes, kind " << int(kind);
  }
}

TEST_F(ParamsTable, TheRowOrderListFollowsTheTablesNotThePositions) {
  Build(0, false);
  std::vector<int32_t> order;
  for (int32_t i = 0; TitleItemsList_ShowPulsedBase[i] > 0; ++i) order.push_back(TitleItemsList_ShowPulsedBase[i]);
  const std::vector<int32_t> traceStart = {393, 396, 399, 402, 504, 405};
  const auto at = std::find(order.begin(), order.end(), 393);
  ASSERT_NE(at, order.end());
  EXPECT_TRUE(std::equal(traceStart.begin(), traceStart.end(), at));
  EXPECT_EQ(order.front(), 21);
}

}  // namespace
