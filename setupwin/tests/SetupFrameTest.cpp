// The window's frame: what an opened window shows, the bold tab of the
// active pane, the trace rows that "ShownTraces" allows, and which items each
// run kind lays out.
#include "setupwin/SetupPanes.h"
#include "setupwin/tests/SetupWinFixture.h"

#include <set>

namespace setupwintest {
namespace {

TEST_F(SetupWinTest, OpenedWindowShowsTheTopButtonsTabsAndGeneralPane) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_STREQ(W().IdName, "S");
  EXPECT_EQ(W().ItemCount, 396);
  const std::set<int32_t> tabs(std::begin(kTabs_SetupPanes), std::end(kTabs_SetupPanes));
  for (int32_t item = 1; item <= 396; ++item) {
    // The target list shows only with more than one connection (one here).
    const bool expected = (item <= 24 && item != 21) || tabs.count(item) != 0;
    // Without the switch file the window-scaling items 5 and 6 do not exist.
    if (item == 5 || item == 6) {
      EXPECT_FALSE(Made_SetupDialogBase(item));
      continue;
    }
    EXPECT_EQ(Shown(item), expected) << item;
  }
  for (int32_t tab : kTabs_SetupPanes) EXPECT_EQ(W().Items[tab]->Style, tab == 25 ? 1 : 0) << tab;
}

TEST_F(SetupWinTest, TraceAssignShowsTheRowsShownTracesAllows) {
  Settings_Setup.ShownTraces = 10;
  ASSERT_NO_FATAL_FAILURE(Open());
  DoTrKindPane_SetupPanes();
  for (int32_t item = 280; item <= 375; ++item) EXPECT_EQ(Shown(item), item <= 309) << item;
  EXPECT_EQ(W().Items[379]->Style, 1);
  EXPECT_EQ(W().Items[25]->Style, 0);
  // Row 17 heads the second column, level with row 1.
  EXPECT_EQ(W().Items[TraceLabel_SetupDialogBase(17)]->Rect.bottom, W().Items[TraceLabel_SetupDialogBase(1)]->Rect.bottom);
  Settings_Setup.ShownTraces = 16;
  DoGeneralPane_SetupPanes();
  DoTrKindPane_SetupPanes();
  for (int32_t item = 280; item <= 375; ++item) EXPECT_EQ(Shown(item), item <= 327) << item;
}

struct KindCase {
  uint8_t kind;
  std::vector<int32_t> made;
  std::vector<int32_t> free;
};

TEST_F(SetupWinTest, RunKindsLayOutTheirOwnItems) {
  const KindCase cases[] = {
      {0, {26, 33, 63, 65, 71, 73, 75, 99, 105, 126, 124, 148, 156, 232, 391, 392, 393}, {37, 38, 39, 40, 131, 237, 376}},
      {1, {26, 27, 28, 29, 43, 45, 41, 106, 253, 254, 255}, {33, 35, 31, 63, 64, 65, 71, 76, 99, 105, 126, 124, 145, 148, 391}},
      {2, {26, 35, 31, 63, 67, 69, 71, 99, 105, 124, 131, 133, 134, 237, 238, 239}, {33, 65, 73, 75, 156, 232, 392}},
      {3, {27, 31, 61, 105, 145, 152, 180, 391}, {26, 33, 35, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 99, 124, 148, 392}},
  };
  for (const KindCase& c : cases) {
    ProgramKind_StimBase = c.kind;
    State_StimBase.analysisOnly = c.kind == 1;
    ASSERT_TRUE(Initialize_SetupDialog()) << int(c.kind);
    for (int32_t item : c.made) EXPECT_TRUE(Made_SetupDialogBase(item)) << int(c.kind) << " item " << item;
    for (int32_t item : c.free) EXPECT_FALSE(Made_SetupDialogBase(item)) << int(c.kind) << " item " << item;
    if (c.kind == 1) {
      for (int32_t item : {26, 27, 28}) EXPECT_FALSE(W().Items[item]->Enabled) << item;
    }
    Shutdown_SetupDialog();
    InitModule_SetupDialog();
  }
}

TEST_F(SetupWinTest, LabelsFollowTheRunKind) {
  const struct {
    uint8_t kind;
    int32_t item;
    const char* text;
  } cases[] = {{0, 72, "VC Stim. Scale"}, {2, 72, "Stim. Scale"}, {0, 64, "V-membrane Out"}, {2, 64, "E-initial Out"},
               {0, 172, "Bandwidth"},     {2, 172, "Curr. Bandwidth"}, {2, 145, "Show Solution"},
               {3, 145, "Show Solutions"}};
  for (const auto& c : cases) {
    ProgramKind_StimBase = c.kind;
    ASSERT_TRUE(Initialize_SetupDialog());
    const int32_t item = c.item;
    EXPECT_STREQ(W().Items[item]->Text, c.text) << int(c.kind) << " " << c.item;
    Shutdown_SetupDialog();
    InitModule_SetupDialog();
  }
}

// No change made in this window becomes a macro line.
TEST_F(SetupWinTest, NoItemIsRecorded) {
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int32_t item = 1; item <= 396; ++item)
    if (Made_SetupDialogBase(item)) {
      EXPECT_FALSE(W().Items[item]->Recordable) << item;
    }
}

}  // namespace
}  // namespace setupwintest
