// Drawing: the whole-dialog redraw, the text layer, highlight and grey-out,
// read back from the window's pixels.
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"

#include <string>
#include <vector>

namespace {

using demo::Dialog;

class DialogDrawTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    OpenDemo();
    DialogPtr_ModDialog = &Dialog;
  }
  Surface& Content() { return *ContentSurface_Desktop(Dialog.MacWindow); }
  // Pixels of an item's rectangle that are not the background colour.
  int32_t InkIn(const Rect16& r, Pixel background) {
    int32_t n = 0;
    Surface& s = Content();
    for (int32_t y = r.top + 1; y < r.bottom - 1; ++y)
      for (int32_t x = r.left + 1; x < r.right - 1; ++x)
        if (GetPixel_Surface(s, x, y) != background) ++n;
    return n;
  }
};

TEST_F(DialogDrawTest, DemoDialogScreenshot) {
  demo::V.check = 1;
  demo::V.multi = 5;
  Update_ModDialog(&Dialog);
  PictureFolder_DialogTest pictures;
  ASSERT_TRUE(pictures.SaveScreen("dialog_demo.png"));
  ExpectTitleInPlace_DialogTest(Dialog.MacWindow, Dialog.Items[0]->Text);
  // Every visible item left ink in its rectangle.
  const Pixel white = MakePixel(255, 255, 255);
  for (int32_t i = 1; i <= Dialog.ItemCount; ++i) {
    if (!IsVisible_ModDialog(&Dialog, i) || Dialog.Items[i]->Kind == ItemKind::GWindow ||
        Dialog.Items[i]->Kind == ItemKind::Offscreen)
      continue;
    EXPECT_GT(InkIn(Dialog.Items[i]->Rect, white), 0) << Dialog.Items[i]->Name;
  }
}

TEST_F(DialogDrawTest, ALightBackgroundIsNotClearedFirst) {
  const Rect16 spot{200, 395, 210, 399};  // right of every item
  Port& port = *PortOf_Graphics(Dialog.Window);
  RGBForeColor_Painter(port, RGBColor{0, 0, 0});
  PaintRect_Painter(port, ToRect_ModDialogTools(spot));
  Update_ModDialog(&Dialog);
  EXPECT_EQ(GetPixel_Surface(Content(), 396, 205), MakePixel(0, 0, 0));
  Dialog.Items[0]->BackColor = RGBColor{65535, 65535, 65529};  // sum 196599: cleared
  Update_ModDialog(&Dialog);
  EXPECT_NE(GetPixel_Surface(Content(), 396, 205), MakePixel(0, 0, 0));
}

TEST_F(DialogDrawTest, DisabledItemsAreGreyedAndPasswordsMasked) {
  const Pixel white = MakePixel(255, 255, 255);
  const int32_t before = InkIn(Dialog.Items[demo::kSwitch]->Rect, white);
  Dialog.Items[demo::kSwitch]->Enabled = false;
  UpdateItem_ModDialog(&Dialog, demo::kSwitch);
  EXPECT_LT(InkIn(Dialog.Items[demo::kSwitch]->Rect, white), before);
  EXPECT_FALSE(IsExecutable_51(&Dialog, demo::kSwitch));

  // A masked field draws one star per character: the same ink as "****".
  DialogItem& name = *Dialog.Items[demo::kName];
  std::strcpy(demo::V.name, "abcd");
  name.Masked = true;
  UpdateItem_ModDialog(&Dialog, demo::kName);
  const int32_t masked = InkIn(name.Rect, white);
  std::strcpy(demo::V.name, "****");
  name.Masked = false;
  UpdateItem_ModDialog(&Dialog, demo::kName);
  EXPECT_EQ(InkIn(name.Rect, white), masked);
}

TEST_F(DialogDrawTest, CentredLabelsKeepTheirOffsetAndLoseTheLastPlace) {
  DialogItem& ok = *Dialog.Items[demo::kOK];
  ok.Width = 2;
  UpdateItem_ModDialog(&Dialog, demo::kOK);
  EXPECT_STREQ(ok.Text, "O");  // a label Width characters long loses its last one
  EXPECT_GT(ok.TextLeft, 1);   // centred: the offset is stored back
}

TEST_F(DialogDrawTest, PressedButtonsStayInvertedAcrossARedraw) {
  SetInverted_56(demo::kOK, true);
  const Rect16& r = Dialog.Items[demo::kOK]->Rect;
  const Pixel centreBefore = GetPixel_Surface(Content(), r.left + 3, (r.top + r.bottom) / 2);
  UpdateItem_ModDialog(&Dialog, demo::kOK);
  EXPECT_EQ(GetPixel_Surface(Content(), r.left + 3, (r.top + r.bottom) / 2), centreBefore);
  SetInverted_56(demo::kOK, false);
  EXPECT_EQ(GetPixel_Surface(Content(), r.left + 3, (r.top + r.bottom) / 2), MakePixel(255, 255, 255));
}

// A text item draws every row its value holds, however far past a name's
// length they reach: six rows of 61 places, the last two beyond the 240th
// character, give six bands of ink.
TEST_F(DialogDrawTest, ATextItemDrawsEveryRowOfItsValue) {
  std::string rows;
  for (int32_t n = 0; n < 6; ++n) rows += std::string(60, 'W') + '\r';
  std::vector<char> value(rows.begin(), rows.end());
  value.push_back('\0');
  DialogItem& it = *Dialog.Items[demo::kLabel];
  it.ValueRef = value.data();
  it.ValueType = ItemValueType::String;
  it.Width = int16_t(value.size());
  it.Rect = Rect16{150, 10, 395, 395};
  UpdateItem_ModDialog(&Dialog, demo::kLabel);
  Surface& s = Content();
  const Pixel white = MakePixel(255, 255, 255);
  int32_t bands = 0;
  bool inked = false;
  for (int32_t y = it.Rect.top; y < it.Rect.bottom; ++y) {
    bool row = false;
    for (int32_t x = it.Rect.left; x < it.Rect.right && !row; ++x) row = GetPixel_Surface(s, x, y) != white;
    if (row && !inked) ++bands;
    inked = row;
  }
  EXPECT_EQ(bands, 6);
}

}  // namespace

namespace {

int32_t switchDraws = 0;
int32_t preparations = 0;
ItemProc_ModDialog switchDraw = nullptr;
void CountedSwitchDraw(int32_t item) {
  ++switchDraws;
  switchDraw(item);
}
void Prepare() { ++preparations; }

// A dialog that defers drawing draws a stream of updates once per frame:
// at a quiet poll, once a frame has passed, or when forced; a whole redraw
// leaves nothing waiting.
TEST_F(DialogDrawTest, ADeferringDialogDrawsAStreamOfUpdatesOnce) {
  DialogItem& sw = *Dialog.Items[demo::kSwitch];
  switchDraw = sw.DrawProc;
  sw.DrawProc = CountedSwitchDraw;
  switchDraws = preparations = 0;
  SetDefersDrawing_ModDialog(&Dialog, true, Prepare);
  const Pixel white = MakePixel(255, 255, 255);
  const int32_t enabledInk = InkIn(sw.Rect, white);
  sw.Enabled = false;
  for (int32_t i = 0; i < 100; ++i) UpdateItem_ModDialog(&Dialog, demo::kSwitch);
  EXPECT_EQ(switchDraws, 0);
  EXPECT_EQ(InkIn(sw.Rect, white), enabledInk) << "nothing drawn yet";
  const double t = Dialog.LastDrawn + 1.0;
  DrawPending_ModDialog(&Dialog, false, t);
  EXPECT_EQ(switchDraws, 1) << "a frame had passed";
  EXPECT_EQ(preparations, 1);
  EXPECT_LT(InkIn(sw.Rect, white), enabledInk) << "drawn greyed";

  UpdateItem_ModDialog(&Dialog, demo::kSwitch);
  DrawPending_ModDialog(&Dialog, false, t + 0.01);
  EXPECT_EQ(switchDraws, 1) << "still asked for within the frame";
  DrawPending_ModDialog(&Dialog, false, t + 0.02);
  EXPECT_EQ(switchDraws, 2) << "the stream stopped: a quiet poll draws";
  UpdateItem_ModDialog(&Dialog, demo::kSwitch);
  DrawPending_ModDialog(&Dialog, true, t + 0.03);
  EXPECT_EQ(switchDraws, 3) << "forced";

  UpdateItem_ModDialog(&Dialog, demo::kSwitch);
  Update_ModDialog(&Dialog);
  const int32_t afterWhole = switchDraws;
  DrawPending_ModDialog(&Dialog, true, t + 1.0);
  EXPECT_EQ(switchDraws, afterWhole) << "the whole redraw drew it";
  EXPECT_EQ(Dialog.PendingDraws, 0);

  SetDefersDrawing_ModDialog(&Dialog, false, nullptr);
  UpdateItem_ModDialog(&Dialog, demo::kSwitch);
  EXPECT_EQ(switchDraws, afterWhole + 1) << "drawn at once again";
  sw.DrawProc = switchDraw;
}

}  // namespace
