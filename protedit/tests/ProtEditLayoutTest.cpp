// The window's items where the layout puts them: fixed places, the pane
// grid of the digital filters, names over the configurations, the items
// that macros may name, and the move of the items to the stored size.
#include "protedit/tests/ProtEditFixture.h"

#include "dialog/ModDialogUt.h"
#include "protedit/ProtEditLayout.h"

#include <set>

namespace {

class ProtEditLayout : public ProtEditor {
 protected:
  // Left, bottom, width and height, the form the layout gives them in.
  struct Place {
    int32_t left, bottom, width, height;
  };
  static Place PlaceOf(int32_t item) {
    const Rect16& r = Item(item).Rect;
    return {r.left, r.bottom, r.right - r.left, r.bottom - r.top};
  }
  void Reopen() {
    Shutdown_ProtDialog();
    InitModules_ProtDialog();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
};

#define EXPECT_PLACE(item, l, b, w, h)                           \
  do {                                                           \
    const Place p = PlaceOf(item);                               \
    EXPECT_EQ(p.left, l) << Item(item).Name;                     \
    EXPECT_EQ(p.bottom, b) << Item(item).Name;                   \
    EXPECT_EQ(p.width, w) << Item(item).Name;                    \
    EXPECT_EQ(p.height, h) << Item(item).Name;                   \
  } while (false)

TEST_F(ProtEditLayout, FixedItemsStandAtTheirPlaces) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    int32_t item, left, bottom, width, height;
  } cases[] = {
      {16, 4, 19, 15, 14},     {5, 35, 20, 17, 16},      {4, 53, 19, 67, 14},    {15, 460, 20, 17, 16},
      {14, 478, 19, 67, 14},   {3, 548, 19, 35, 14},     {19, 600, 19, 15, 14},  {1, 4, 426, 279, 402},
      {21, 2, 444, 55, 14},    {22, 118, 444, 75, 14},   {453, 288, 132, 15, 108}, {447, 288, 102, 15, 14},
      {25, 487, 41, 122, 14},  {33, 480, 96, 139, 72},   {35, 519, 117, 96, 14}, {48, 459, 166, 54, 14},
      {46, 559, 166, 53, 14},  {446, 309, 390, 310, 249}, {456, 394, 423, 223, 14},
  };
  for (const auto& c : cases) EXPECT_PLACE(c.item, c.left, c.bottom, c.width, c.height);
  // Both lie left of the window and keep their names.
  EXPECT_LT(Item(kRelative_ProtEdit).Rect.left, 0);
  EXPECT_LT(Item(kWindowSwitch_ProtEdit).Rect.left, 0);
  EXPECT_STREQ(Item(kWindowSwitch_ProtEdit).Name, "WindowSwitch");
  EXPECT_STREQ(Item(kRelative_ProtEdit).Name, "Relative");
  EXPECT_FALSE(Defined(29));
}

TEST_F(ProtEditLayout, TheBlockingLabelsExistOnlyInTheAcquisitionRunKind) {
  for (uint8_t kind : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(kind));
    ProgramKind_StimBase = kind;
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(Defined(kBlockingProt_ProtEdit), kind == 0);
    EXPECT_EQ(Defined(kBlockingEvent_ProtEdit), kind == 0);
  }
}

// Names are unique and present in every configuration the layout reads,
// and the toolkit wrote no line about a duplicate name.
bool LayoutFocusAxis() { return true; }

TEST_F(ProtEditLayout, NamesAreUniqueInEveryConfiguration) {
  for (uint8_t kind : {0, 1, 2, 3})
    for (int16_t traces : {0, 4, 16, 20})
      for (int16_t channels : {1, 2}) {
        const bool focus = (kind + traces / 4 + channels) % 2 == 0;
        InstallHooks_ProtDialog({nullptr, focus ? LayoutFocusAxis : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
        SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(traces) + "/" + std::to_string(channels) +
                     (focus ? "/focus" : ""));
        ProgramKind_StimBase = kind;
        Settings_Setup.ShownTraces = traces;
        Settings_Setup.MultiChannels = channels;
        // The amplifier rows: a rack of boards and a probe selector.
        State_StimBase.isYmp5N = channels == 2;
        Settings_Setup.Probes = int16_t(traces / 4);
        ASSERT_NO_FATAL_FAILURE(Reopen());
        std::set<std::string> names;
        for (int32_t i = 1; i <= Items_ProtEdit; ++i) {
          if (!Defined(i)) continue;
          EXPECT_NE(Item(i).Name[0], '\0') << i;
          EXPECT_TRUE(names.insert(Item(i).Name).second) << Item(i).Name;
        }
        EXPECT_EQ(Defined(kOnlineGraphPos1_ProtEdit), channels <= 1);
        EXPECT_EQ(Defined(kSetOTraces2_ProtEdit), traces > 16);
        EXPECT_EQ(Item(kFilterSelect_ProtEdit).Kind == ItemKind::List, traces > 16);
        EXPECT_EQ(Defined(319), focus);
        EXPECT_EQ(Defined(55), kind == 2);
        EXPECT_EQ(Defined(80), kind <= 2 && channels == 2);
      }
  State_StimBase.isYmp5N = false;
  EXPECT_FALSE(NotebookHas("same name as item"));
}

TEST_F(ProtEditLayout, ExactlyTheEighteenMacroItemsAreRecordable) {
  ASSERT_NO_FATAL_FAILURE(Open());
  std::set<int32_t> recordable;
  for (int32_t i = 1; i <= Items_ProtEdit; ++i)
    if (Defined(i) && Item(i).Recordable) recordable.insert(i);
  const std::set<int32_t> expected{3, 4, 6, 8, 10, 12, 14, 16, 17, 18, 19, 22, 23, 24, 25, 41, 42, 458};
  EXPECT_EQ(recordable, expected);
}

TEST_F(ProtEditLayout, TheListFollowsItsFontSize) {
  for (int16_t size : {9, 12}) {
    Settings_Setup.ProtListFontSize = size;
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(Item(kList_ProtEdit).LineSpacing, size == 9 ? 11 : 15);
    EXPECT_EQ(Item(kList_ProtEdit).TextBase, size + 2);
  }
}

// The grid places four entries to a row from dy 24 on, the buffers on a
// row of their own; with four traces the buffer row moves up.
TEST_F(ProtEditLayout, TheFilterGridFollowsTheShownTraces) {
  const struct {
    int16_t traces;
    int32_t entry, dx, dy;
  } cases[] = {{16, 0, 3, 24}, {16, 1, 80, 24}, {16, 2, 157, 24}, {16, 3, 234, 24}, {16, 4, 3, 42},
               {16, 13, 80, 78}, {16, 16, 3, 96}, {16, 19, 234, 96}, {4, 3, 234, 24}, {4, 16, 3, 42},
               {0, 16, 3, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.traces) + ":" + std::to_string(c.entry));
    Settings_Setup.ShownTraces = c.traces;
    ASSERT_NO_FATAL_FAILURE(Reopen());
    const Place box = PlaceOf(215 + 2 * c.entry);
    EXPECT_EQ(box.left, PaneLeft_ProtEdit + c.dx);
    EXPECT_EQ(box.bottom, PaneBottom_ProtEdit + c.dy);
    EXPECT_EQ(PlaceOf(214 + 2 * c.entry).left, PaneLeft_ProtEdit + c.dx + 30);
  }
  Settings_Setup.ShownTraces = 4;
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_FALSE(Defined(215 + 2 * 4));
  EXPECT_STREQ(Item(215 + 2 * 16).Name, "FilterSetB1");
}

TEST_F(ProtEditLayout, PanesStandAtTheirOffsets) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_PLACE(kWaitDur_ProtEdit, 309 + 82, 166 + 40, 80, 14);
  EXPECT_PLACE(kIfBtnContinue_ProtEdit, 309 + 6, 166 + 158, 80, 14);
  EXPECT_PLACE(kSetDigWord_ProtEdit, 309 + 88, 166 + 20, 40, 14);
  EXPECT_PLACE(kPagmFilePath_ProtEdit, 309 + 106, 166 + 88, 180, 14);
}

// The stored size moves the items from the design size; a stored size no
// window can have is read as the design size, so the list never turns over.
TEST_F(ProtEditLayout, TheStoredSizeMovesTheItems) {
  const struct {
    int16_t width, height;
    int32_t dx, dy;
  } cases[] = {{620, 446, 0, 0},     {720, 546, 100, 100}, {720, 496, 100, 50}, {-5, 446, 0, 0},
               {0, 0, 0, 0},         {30000, 30000, 0, 0}, {100, 40, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Settings_Setup.ProtWidth = c.width;
    Settings_Setup.ProtHeight = c.height;
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_PLACE(kList_ProtEdit, 4, 426 + c.dy, 279 + c.dx, 402 + c.dy);
    EXPECT_PLACE(kWaitDur_ProtEdit, 309 + 82 + c.dx, 166 + 40, 80, 14);
    EXPECT_PLACE(kStep_ProtEdit, 2, 444 + c.dy, 55, 14);
    EXPECT_PLACE(kLoad_ProtEdit, 309 + c.dx, 41, 50, 14);
    EXPECT_GT(Settings_Setup.ProtWidth, 0);
    EXPECT_GT(Settings_Setup.ProtHeight, 0);
  }
}

TEST_F(ProtEditLayout, ResizingMovesByTheDifference) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ResizeItems_ProtFill(720, 496, 620, 446);
  EXPECT_PLACE(kList_ProtEdit, 4, 476, 379, 452);
  EXPECT_PLACE(kToEnd_ProtEdit, 60, 494, 55, 14);
  EXPECT_PLACE(kBackPane_ProtEdit, 409, 390, 310, 249);
  EXPECT_LT(Item(kWindowSwitch_ProtEdit).Rect.left, 0);
  ResizeItems_ProtFill(720, 496, 720, 496);
  EXPECT_PLACE(kList_ProtEdit, 4, 476, 379, 452);
}

TEST_F(ProtEditLayout, TheListHasItsOwnColour) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const RGBColor c = Item(kList_ProtEdit).BackColor;
  EXPECT_EQ(c.red, 65535);
  EXPECT_EQ(c.green, 65535);
  EXPECT_EQ(c.blue, 59391);
}

}  // namespace
