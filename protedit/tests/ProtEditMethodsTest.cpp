// The cyclic voltammetry pane in the editor and, read only, in a window of
// its own numbering and origin: the same items at the same offsets, the
// editable kinds turned into framed displays.
#include "protedit/tests/ProtEditFixture.h"

#include "dialog/ModDialogUt.h"
#include "protedit/ProtEditMethods.h"
#include "protocol/ProtPayload.h"

namespace {

using K = ProtocolEventKind;

DialogRecord methodWindow;
DialogItemPtr methodItems[120];
void FillMethodWindow() { FillMethodTextFields_ProtFill(methodWindow, true, 10, 4, 140); }
void MethodLists() { CreateMethodLists_ProtFill(methodWindow, 10); }

class ProtEditMethods : public ProtEditor {};

TEST_F(ProtEditMethods, TheCvPaneEditsItsEvent) {
  ASSERT_NO_FATAL_FAILURE(Open());
  const Rect16& start = Item(380).Rect;
  EXPECT_EQ(start.left, 309 + 106);
  EXPECT_EQ(start.bottom, 166 + 20);
  EXPECT_EQ(Item(394).EntryCount, 2);
  Protocol({K::CV});
  EXPECT_STREQ(Item(kBackPane_ProtEdit).Text, "Cyclic Voltammetry");
  for (int32_t item : {380, 391, 394, 397}) EXPECT_TRUE(Shown(item)) << Item(item).Name;
  ASSERT_TRUE(Set("CVRevPot1", "0.5"));
  ASSERT_TRUE(Set("CVCycles", "3"));
  ASSERT_TRUE(Set("CVBaseline", "1"));
  const CvPayload& cv = As_ProtPayload<CvPayload>(*Current());
  EXPECT_DOUBLE_EQ(cv.CvRev1, 0.5);
  EXPECT_EQ(cv.CvCycles, 3);
  EXPECT_EQ(cv.CvBaseline, 1);
}

TEST_F(ProtEditMethods, TheChartRunKindHasNoMethodPanes) {
  ProgramKind_StimBase = 3;
  ASSERT_NO_FATAL_FAILURE(Open());
  for (int32_t item = 337; item <= 445; ++item) EXPECT_FALSE(Defined(item)) << item;
}

TEST_F(ProtEditMethods, TheReadOnlyWindowShowsTheSameItemsAsDisplays) {
  ClearRecord_ModDialogUt(methodWindow);
  ASSERT_TRUE(InitializeRecord_ModDialogUt(methodWindow, methodItems, false, false, "Acquisition Method", "Method",
                                           Settings_Setup.DialogFontSize, Settings_Setup.DialogFontSize, 119, 50,
                                           400, 320, 330, 1));
  ASSERT_TRUE(Initialize_ModDialog(methodWindow, 0, FillMethodWindow, MethodLists, false, true, false, false, false,
                                   "Method"));
  const struct {
    int32_t editorItem;
    ItemKind kind;
    int32_t dx, dy;
  } cases[] = {{380, ItemKind::FramedNumber, 106, 20},
               {394, ItemKind::FramedList, 6, 164},
               {398, ItemKind::CheckBox, 6, 38},
               {397, ItemKind::FramedText, 176, 164}};
  for (const auto& c : cases) {
    const DialogItem& it = *methodWindow.Items[c.editorItem - 337 + 10];
    EXPECT_EQ(it.Kind, c.kind) << c.editorItem;
    EXPECT_EQ(it.Rect.left, 4 + c.dx) << c.editorItem;
    EXPECT_EQ(it.Rect.bottom, 140 + c.dy) << c.editorItem;
  }
  EXPECT_STREQ(methodWindow.Items[398 - 337 + 10]->Text, "Use V-membrane");
  Shutdown_ModDialog(methodWindow);
}

}  // namespace
