// Item-kind drawing read back from the window's pixels: the symbol vertex
// tables, frames, rings, boxes, dots, pane outlines and key boxes.
#include "dialog/BasicItemDraw.h"
#include "dialog/ModDialogIcons.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"

namespace {

using demo::Dialog;

// Ink counts any pixel other than this white as drawn, so red marks and coloured fills count as
// ink too.
constexpr Pixel kWhitePixel = MakePixel(255, 255, 255);
constexpr Pixel kBlackPixel = MakePixel(0, 0, 0);

// Each test gets a freshly opened demo dialog drawn by the icon module's item-kind procedures, so
// tests may change items, values and globals freely. TearDown puts the basic draw procedures back.
class ModDialogIconsTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // Installed before OpenDemo so that the dialog's first drawing already goes through these
    // procedures.
    InstallKindDrawProcs_ModDialogIcons();
    OpenDemo();
    // Points the module's dialog pointer at the demo; the draw calls below look up their items by
    // number in it.
    DialogPtr_ModDialog = &Dialog;
  }
  void TearDown() override {
    // Restores the basic procedures before the fixture closes down, so later tests do not draw
    // with this module's procedures.
    InstallKindDrawProcs_ModDialogTools(BasicProcs_BasicItemDraw());
    DialogFixture::TearDown();
  }
  Surface& Content() { return *ContentSurface_Desktop(Dialog.MacWindow); }
  Port& ThePort() { return *PortOf_Graphics(Dialog.Window); }
  Pixel At(int32_t x, int32_t y) { return GetPixel_Surface(Content(), x, y); }
  bool Ink(int32_t x, int32_t y) { return At(x, y) != kWhitePixel; }
  // Erases the 400 x 260 area to white and leaves the port with a black fore colour. The pixel
  // checks and the colour-restore checks compare against this state.
  void Blank() {
    Port& p = ThePort();
    RGBBackColor_Painter(p, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    RGBForeColor_Painter(p, RGBColor{0, 0, 0});
    EraseRect_Painter(p, Rect{0, 0, 400, 260});
  }
  // Counts drawn pixels in the half-open rectangle, where the right column and bottom row are
  // excluded; Rect{0,0,3,2} checks six pixels.
  int32_t InkIn(const Rect& r) {
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += Ink(x, y);
    return n;
  }
  DialogItem& User() { return *Dialog.Items[demo::kUser]; }
  static Rect ToPlain16(const Rect16& r) { return Rect{r.left, r.top, r.right, r.bottom}; }
  // Joins the text, kind, rectangle, font, size and value pointer into one string. Comparing two
  // snapshots shows whether a call changed any of these fields; other fields are not compared.
  static std::string Stored(const DialogItem& it) {
    return std::string(it.Text) + "|" + std::to_string(int(it.Kind)) + "|" + std::to_string(it.Rect.left) + "," +
           std::to_string(it.Rect.top) + "," + std::to_string(it.Rect.right) + "," + std::to_string(it.Rect.bottom) +
           "|" + std::to_string(it.Font) + "|" + std::to_string(it.Size) + "|" +
           std::to_string(reinterpret_cast<uintptr_t>(it.ValueRef));
  }
};

// One symbol's expected black pixels, given as offsets from the item's centre, for the small and
// the large size.
struct Vertices {
  int32_t symbol;
  std::vector<std::pair<int32_t, int32_t>> small, large;
};

// Every vertex of the symbol tables (first and turning points).
const Vertices kTable[] = {
    {0, {{-4, 0}, {1, 5}, {1, 3}, {3, 3}, {3, -3}, {1, -3}, {1, -5}}, {{-5, 0}, {2, 7}, {2, 4}, {5, 4}, {5, -4}, {2, -4}, {2, -7}}},
    {1, {{4, 0}, {-1, -5}, {-1, -3}, {-3, -3}, {-3, 3}, {-1, 3}, {-1, 5}}, {{5, 0}, {-2, -7}, {-2, -4}, {-5, -4}, {-5, 4}, {-2, 4}, {-2, 7}}},
    {2, {{0, -4}, {-5, 1}, {-3, 1}, {-3, 3}, {3, 3}, {3, 1}, {5, 1}}, {{0, -5}, {-7, 2}, {-4, 2}, {-4, 5}, {4, 5}, {4, 2}, {7, 2}}},
    {3, {{0, 4}, {5, -1}, {3, -1}, {3, -3}, {-3, -3}, {-3, -1}, {-5, -1}}, {{0, 5}, {7, -2}, {4, -2}, {4, -5}, {-4, -5}, {-4, -2}, {-7, -2}}},
    {4, {{-8, 0}, {-3, 5}, {-3, 2}, {0, 2}, {0, 5}, {5, 0}, {0, -5}, {0, -2}, {-3, -2}, {-3, -5}},
     {{-10, 0}, {-3, 7}, {-3, 3}, {1, 3}, {1, 7}, {8, 0}, {1, -7}, {1, -3}, {-3, -3}, {-3, -7}}},
    {5, {{0, -7}, {-5, -2}, {-2, -2}, {-2, 1}, {-5, 1}, {0, 6}, {5, 1}, {2, 1}, {2, -2}, {5, -2}},
     {{0, -9}, {-7, -2}, {-3, -2}, {-3, 2}, {-7, 2}, {0, 9}, {7, 2}, {3, 2}, {3, -2}, {7, -2}}},
    {6, {{0, 0}, {5, -5}, {5, -3}, {7, -3}, {7, 3}, {5, 3}, {5, 5}, {-5, -5}, {-5, -3}, {-7, -3}, {-7, 3}, {-5, 3}, {-5, 5}},
     {{0, 0}, {7, -7}, {7, -4}, {10, -4}, {10, 4}, {7, 4}, {7, 7}, {-7, -7}, {-7, -4}, {-10, -4}, {-10, 4}, {-7, 4}, {-7, 7}}},
    {7, {{0, 0}, {-5, 5}, {-3, 5}, {-3, 7}, {3, 7}, {3, 5}, {5, 5}, {-5, -5}, {-3, -5}, {-3, -7}, {3, -7}, {3, -5}, {5, -5}},
     {{0, 0}, {-7, 7}, {-4, 7}, {-4, 10}, {4, 10}, {4, 7}, {7, 7}, {-7, -7}, {-4, -7}, {-4, -10}, {4, -10}, {4, -7}, {7, -7}}},
    {8, {{0, 2}, {5, -3}, {-5, -3}}, {{0, 3}, {7, -4}, {-7, -4}}},
    {9, {{2, 0}, {-3, -5}, {-3, 5}}, {{3, 0}, {-4, -7}, {-4, 7}}},
};

// For each of the ten symbols at both sizes, every listed vertex must be black. The ink in a 25 x
// 25 square around the centre must also equal the ink within the symbol's reach, so nothing is
// drawn beyond it.
TEST_F(ModDialogIconsTest, SymbolVerticesAndTheSizeRule) {
  DialogItem& u = User();
  for (const Vertices& t : kTable) {
    // 18 x 18 is large; 40 x 17 is small (half the height is only 8).
    for (const bool large : {true, false}) {
      Blank();
      // Rect16 is given as top, left, bottom, right. The large case is 18 x 18; the small one is
      // 17 high and 40 wide.
      u.Rect = large ? Rect16{100, 100, 118, 118} : Rect16{100, 100, 117, 140};
      // The centre comes from integer halving. Large gives (109, 109); small gives x = (100 + 140)
      // / 2 = 120 and y = (100 + 117) / 2 = 108.
      const int32_t cx = (u.Rect.left + u.Rect.right) / 2, cy = (u.Rect.top + u.Rect.bottom) / 2;
      DrawArrow_33(demo::kUser, t.symbol);
      for (const auto& [dx, dy] : large ? t.large : t.small)
        EXPECT_EQ(At(cx + dx, cy + dy), kBlackPixel) << "symbol " << t.symbol << (large ? " large " : " small ") << dx
                                                     << "," << dy;
      // Nothing beyond the symbol's own extent.
      const int32_t reach = large ? 10 : 8;
      // The outer square reaches 12 pixels each way. The reach is the largest offset in the
      // tables: 10 for the large symbols and 8 for the small ones.
      EXPECT_EQ(InkIn(Rect{cx - 12, cy - 12, cx + 13, cy + 13}),
                InkIn(Rect{cx - reach, cy - reach, cx + reach + 1, cy + reach + 1}));
    }
  }
}

TEST_F(ModDialogIconsTest, SymbolOfAnOnFramedBoolIsWhite) {
  DialogItem& flag = *Dialog.Items[demo::kFramedBool];
  Port& p = ThePort();
  RGBForeColor_Painter(p, RGBColor{0, 0, 0});
  // The item's rectangle is painted black first, so that the white symbol drawn for an on value
  // shows.
  PaintRect_Painter(p, ToRect_ModDialogTools(flag.Rect));
  demo::V.flag = 1;
  DrawArrow_33(demo::kFramedBool, 0);
  const int32_t cx = (flag.Rect.left + flag.Rect.right) / 2, cy = (flag.Rect.top + flag.Rect.bottom) / 2;
  // Offset (-5, 0) is the first vertex of symbol 0's large table, and it must come out white on
  // the black ground.
  EXPECT_EQ(At(cx - 5, cy), kWhitePixel);  // 60 x 18: the large symbol
  EXPECT_EQ(p.fore, (RGBColor{0, 0, 0}));  // the fore colour comes back
}

// Checks one row at mid-height to the left of the OK button: a gap 5 pixels out, ink from 4 to 2
// out, a gap 1 out, then the button's own frame.
TEST_F(ModDialogIconsTest, DefaultButtonRingIsThreePixelsFourOut) {
  Blank();
  DialogItem& ok = *Dialog.Items[demo::kOK];
  FrameDefaultButton_ModDialogIcons(demo::kOK);
  const int32_t y = (ok.Rect.top + ok.Rect.bottom) / 2;
  EXPECT_FALSE(Ink(ok.Rect.left - 5, y));
  for (int32_t x = ok.Rect.left - 4; x <= ok.Rect.left - 2; ++x) EXPECT_TRUE(Ink(x, y)) << x;
  EXPECT_FALSE(Ink(ok.Rect.left - 1, y));
  EXPECT_TRUE(Ink(ok.Rect.left, y));  // the button's own frame
  // The pen width must be back to 1 after the ring is drawn.
  EXPECT_EQ(ThePort().penWidth, 1);
}

TEST_F(ModDialogIconsTest, DropShadowFrame) {
  Blank();
  DialogItem& volts = *Dialog.Items[demo::kVolts];
  DrawDropShadow_ModDialogIcons(demo::kVolts);
  // The frame lies one pixel outside the item. The shadow runs along row r.bottom and column
  // r.right.
  const Rect r = Rect{volts.Rect.left - 1, volts.Rect.top - 1, volts.Rect.right + 1, volts.Rect.bottom + 1};
  EXPECT_TRUE(Ink(r.left, r.top));
  EXPECT_TRUE(Ink(r.right - 1, r.bottom - 1));
  EXPECT_FALSE(Ink(r.left + 1, r.bottom));   // set back 2 at the left end
  EXPECT_TRUE(Ink(r.left + 2, r.bottom));
  EXPECT_TRUE(Ink(r.right, r.bottom));
  EXPECT_FALSE(Ink(r.right, r.top + 2));     // and 3 at the top
  EXPECT_TRUE(Ink(r.right, r.top + 3));
  // Red while the item is being chosen.
  ActiveItem_ModDialogTools = demo::kVolts;
  ActiveSelectionMode_ModDialogTools = kSelectionChoosing;
  DrawDropShadow_ModDialogIcons(demo::kVolts);
  // In choosing mode the frame's top-left corner is red, and the fore colour is black again
  // afterwards.
  EXPECT_EQ(At(r.left, r.top), ToPixel(Red_Graphics));
  EXPECT_EQ(ThePort().fore, (RGBColor{0, 0, 0}));
  ActiveItem_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 0;
}

TEST_F(ModDialogIconsTest, RadioDotOnlyWhenTheValueDiffers) {
  DialogItem& b = *Dialog.Items[demo::kRadioB];  // RadioValue 1
  const int32_t c = (b.Rect.top + b.Rect.bottom) / 2;
  // For value 0 the pixel 8 in at mid-height is inked; for value 1 it is blank. The circle's edge
  // 2 in is inked both times.
  for (const uint8_t value : {0, 1}) {
    Blank();
    demo::V.radio = value;
    RadioButton_ModDialogIcons(demo::kRadioB);
    EXPECT_TRUE(Ink(b.Rect.left + 2, c));  // the circle's left edge
    EXPECT_EQ(Ink(b.Rect.left + 8, c), value != 1) << int(value);
  }
}

TEST_F(ModDialogIconsTest, CheckBoxCrossAndDarkBackground) {
  DialogItem& box = *Dialog.Items[demo::kCheck];
  // The box is drawn in BoxRect, not in the item's Rect.
  const Rect16& b = box.BoxRect;
  Blank();
  demo::V.check = 0;
  CheckBox_ModDialogIcons(demo::kCheck);
  // Unchecked draws only the outline: the corner is inked, and the pixel diagonally inside it is
  // not.
  EXPECT_TRUE(Ink(b.left, b.top));
  EXPECT_FALSE(Ink(b.left + 1, b.top + 1));
  demo::V.check = 1;
  CheckBox_ModDialogIcons(demo::kCheck);
  // Checked inks both upper ends of the cross, one pixel in from the box's top corners.
  EXPECT_TRUE(Ink(b.left + 1, b.top + 1));
  EXPECT_TRUE(Ink(b.right - 2, b.top + 1));
  // With a dark background the box is drawn in white over the black painted here, and the fore
  // colour is put back to black.
  box.DarkBack = true;
  Port& p = ThePort();
  PaintRect_Painter(p, ToPlain16(b));
  CheckBox_ModDialogIcons(demo::kCheck);
  EXPECT_EQ(At(b.left, b.top), kWhitePixel);
  EXPECT_EQ(p.fore, (RGBColor{0, 0, 0}));
}

TEST_F(ModDialogIconsTest, MultiCheckDrawsTheBoxesThatFitAndMarksInRed) {
  DialogItem& m = *Dialog.Items[demo::kMulti];
  m.Digits = 16;
  const int32_t pitch = m.BoxPitch;
  // The right edge is the sixth box's left (5 pitches on) plus one box width. Boxes 0 to 5 fit, so
  // boxes 6 and 7 must stay white.
  m.Rect.right = int16_t(m.BoxRect.left + 5 * pitch + (m.BoxRect.right - m.BoxRect.left));  // six boxes fit
  // MarkFrom and MarkTo are inclusive, so boxes 2, 3 and 4 get red frames.
  m.MarkFrom = 2;
  m.MarkTo = 4;
  // Bits 0 and 15 are set. Bit 15's box does not fit, so only box 0 shows a cross.
  demo::V.multi = 0x8001;
  Blank();
  MultiCheck_ModDialogIcons(demo::kMulti);
  const int32_t top = m.BoxRect.top;
  for (int32_t i = 0; i < 8; ++i) {
    const Pixel corner = At(m.BoxRect.left + i * pitch, top);
    if (i >= 6)
      EXPECT_EQ(corner, kWhitePixel) << i;
    else if (i >= 2 && i <= 4)
      EXPECT_EQ(corner, ToPixel(Red_Graphics)) << i;
    else
      EXPECT_EQ(corner, kBlackPixel) << i;
  }
  EXPECT_TRUE(Ink(m.BoxRect.left + 1, top + 1));           // bit 0 crossed
  EXPECT_FALSE(Ink(m.BoxRect.left + pitch + 1, top + 1));  // bit 1 clear
  // MarkFrom = MarkTo = -1: no red box.
  m.MarkFrom = m.MarkTo = -1;
  MultiCheck_ModDialogIcons(demo::kMulti);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(At(m.BoxRect.left + i * pitch, top), kBlackPixel) << i;
}

TEST_F(ModDialogIconsTest, MultiCheckLabelsStopByTheSameRule) {
  DialogItem& label = *Dialog.Items[demo::kLabel];
  const DialogItem& m = *Dialog.Items[demo::kMulti];
  // The text is emptied so that only the digit labels can leave ink in the cells.
  label.Text[0] = '\0';
  label.BoxRect = m.BoxRect;
  label.BoxPitch = 20;
  label.Digits = 10;
  // With 10 digits and a first label of 8, the labels run 8, 9, 0, 1 and so on.
  label.FirstLabel = 8;
  // Top 100, left 10, bottom 116. The right edge is the third cell's left plus one box width minus
  // 2, so three labels fit and the fourth cell must stay blank.
  label.Rect = Rect16{100, 10, 116, int16_t(m.BoxRect.left + 1 + 2 * 20 + (m.BoxRect.right - m.BoxRect.left) - 2)};
  label.TextBase = 12;
  Blank();
  MultiCheckLabel_ModDialogIcons(demo::kLabel);
  // Labels 8 and 9 and 0 ... here three fit: 8, 9, 0.
  for (int32_t i = 0; i < 4; ++i) {
    // Cells are 10 wide at a pitch of 20, starting one pixel right of the box's left edge, and
    // span rows 100 to 116.
    const Rect cell{m.BoxRect.left + 1 + i * 20, 100, m.BoxRect.left + 1 + i * 20 + 10, 116};
    EXPECT_EQ(InkIn(cell) > 0, i < 3) << i;
  }
}

TEST_F(ModDialogIconsTest, PaneOutlineOfAnEmptyPageIsTheBaseLine) {
  DialogItem& pane = *Dialog.Items[demo::kPaneA];
  // An empty page rectangle leaves only the base line under the riders.
  pane.PageRect = Rect16{0, 0, 0, 0};
  Blank();
  DrawPaneRect_ModDialogIcons(demo::kPaneA);
  const int32_t b = pane.Rect.bottom;
  // The base line runs from x = 0, past both ends of the pane's rider, out to item 0's right edge,
  // with a gap under the shown rider.
  EXPECT_TRUE(Ink(0, b));
  EXPECT_TRUE(Ink(pane.Rect.left - 1, b));
  EXPECT_TRUE(Ink(pane.Rect.right + 1, b));
  EXPECT_TRUE(Ink(Dialog.Items[0]->Rect.right - 1, b));
  EXPECT_FALSE(Ink(pane.Rect.left + 20, b));  // the shown rider opens into its pane
  EXPECT_TRUE(Ink(pane.Rect.left + 5, pane.Rect.top));
  // The rider's top edge is inked 5 pixels in, but not at its left corner.
  EXPECT_FALSE(Ink(pane.Rect.left, pane.Rect.top));  // the cut corner
}

TEST_F(ModDialogIconsTest, HiddenRiderHasABottomLine) {
  DialogItem& pane = *Dialog.Items[demo::kPaneB];
  Blank();
  // Value 0 shows pane B's rider as hidden, and the rider is closed by a line along its bottom.
  demo::V.paneB = 0;
  DrawPaneRider_ModDialogIcons(demo::kPaneB);
  EXPECT_TRUE(Ink(pane.Rect.left + 20, pane.Rect.bottom));
}

TEST_F(ModDialogIconsTest, ErrorIndicatorColoursAndDimming) {
  DialogItem& u = User();
  // Top 100, left 100, bottom 130, right 124: an indicator 24 wide and 30 high.
  u.Rect = Rect16{100, 100, 130, 124};
  u.Justify = 1;
  u.HiliteColor = RGBColor{0xFFFF, 0, 0};
  u.BackColor = RGBColor{0, 0, 0xFFFF};
  u.ValueRef = &demo::V.on;
  // The item's value is read through ValueRef, which is pointed here at demo::V.on.
  demo::V.on = 1;
  Blank();
  ErrorIcon_ModDialogIcons(demo::kUser);
  // On gives a hilite-coloured ground with a white letter; off gives a back-coloured ground with a
  // black letter.
  EXPECT_EQ(At(101, 101), ToPixel(u.HiliteColor));
  // The E's top bar: from l + W + 2 back to l + 2 at t + 2, in white on red.
  EXPECT_EQ(At(110, 102), kWhitePixel);
  demo::V.on = 0;
  ErrorIcon_ModDialogIcons(demo::kUser);
  EXPECT_EQ(At(101, 101), ToPixel(u.BackColor));
  EXPECT_EQ(At(110, 102), kBlackPixel);
  // Counts every non-white pixel of the enabled, off drawing. The dimmed drawing must leave fewer
  // back-colour pixels than this count, but some.
  const int32_t enabledBlue = InkIn(Rect{100, 100, 124, 130}) ;
  u.Enabled = false;
  ErrorIcon_ModDialogIcons(demo::kUser);
  int32_t blue = 0;
  for (int32_t y = 100; y < 130; ++y)
    for (int32_t x = 100; x < 124; ++x) blue += At(x, y) == ToPixel(u.BackColor);
  EXPECT_LT(blue, enabledBlue);
  EXPECT_GT(blue, 0);
  // Dimming changes the pen mode, which must be Copy again afterwards.
  EXPECT_EQ(ThePort().penMode, Transfer::Copy);
}

TEST_F(ModDialogIconsTest, KeyBoxWidthAndRightEdge) {
  Port& p = ThePort();
  TextFont_Painter(p, int16_t(Geneva_Graphics));
  TextSize_Painter(p, 9);
  // Top 10, left 50, bottom 21, right 50. GetRightBorder_34 sets the box's edges, with 400 as the
  // right limit.
  Rect16 r{10, 50, 21, 50};
  GetRightBorder_34("F", r, 400);  // narrower than 15 pixels
  // Text narrower than 15 pixels gets a box 19 wide that starts at left 50.
  EXPECT_EQ(r.right - r.left, 19);
  EXPECT_EQ(r.left, 50);
  const char* wide = "com-op-backspace";
  const int32_t t = TextWidth_Painter(p, wide);
  ASSERT_GT(t, 15);
  r = Rect16{10, 380, 21, 380};
  GetRightBorder_34(StrRef::FromC(wide), r, 400);
  // Wide text gets a box t + 5 wide. Starting at 380 it would pass 400, so it is moved left to end
  // at 400.
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.left, 400 - (t + 5));
}

TEST_F(ModDialogIconsTest, CommandKeyBoxesAppearAndGo) {
  DialogItem& check = *Dialog.Items[demo::kCheck];
  const DialogItem before = check;
  Update_ModDialog(&Dialog);
  // The expected key box starts 3 pixels after the label offset and is 19 wide and 11 high. The
  // ring is one pixel larger each way.
  const Rect box{check.Rect.left + check.LabelOffset + 3, check.Rect.top + 1,
                 check.Rect.left + check.LabelOffset + 3 + 19, check.Rect.top + 12};
  const Rect ring{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1};
  // Ink the item itself already puts there; showing the box adds to it, and hiding must bring it
  // back exactly.
  const int32_t plain = InkIn(ring);
  ShowCommandKey_ModDialogIcons(demo::kCheck, true);
  // Showing the key box must not change the item's stored fields.
  EXPECT_EQ(Stored(check), Stored(before));
  EXPECT_GT(InkIn(ring), plain);
  EXPECT_TRUE(Ink(ring.left, ring.top + 3));  // the frame's left edge
  ShowCommandKey_ModDialogIcons(demo::kCheck, false);
  EXPECT_EQ(InkIn(ring), plain);
  // A list shows its second key in a box behind the first.
  SetListCommandKeys_ModDialogUt(Dialog, demo::kRange, kEvCharacter, 'n', kEvCharacter, 'p', 0, false, true);
  ShowCommandKey_ModDialogIcons(demo::kRange, true);
  const DialogItem& range = *Dialog.Items[demo::kRange];
  EXPECT_TRUE(Ink(range.Rect.left + 2, range.Rect.top + 5));           // first box, left edge
  // The second box starts one box width after the first, so its right edge lies 2 x 19 beyond the
  // first box's left.
  EXPECT_TRUE(Ink(range.Rect.left + 3 + 2 * 19, range.Rect.top + 5));  // second box, right edge
}

// The open pane's page is erased when the dialog is redrawn; an item on the
// page stays to be seen also when it is numbered after the pane (the demo's
// Gain), and a closed pane's item is not drawn on the page.
TEST_F(ModDialogIconsTest, AFullRedrawKeepsTheItemsOnTheOpenPage) {
  const DialogItem& gain = *Dialog.Items[demo::kGain];
  // The test needs Gain numbered after PaneA and visible on its page.
  ASSERT_GT(demo::kGain, demo::kPaneA);
  ASSERT_TRUE(IsVisible_ModDialog(&Dialog, demo::kGain));
  const Rect inside{gain.Rect.left + 2, gain.Rect.top + 2, gain.Rect.right - 2, gain.Rect.bottom - 2};
  Update_ModDialog(&Dialog);
  EXPECT_GT(InkIn(inside), 0);
  EXPECT_TRUE(Ink(gain.Rect.left - 1, (gain.Rect.top + gain.Rect.bottom) / 2));  // its frame
  // The full redraw erases the open page, yet Gain is drawn again.
  DoUpdate_66(&Dialog, true);
  EXPECT_GT(InkIn(inside), 0);
  // Switching to pane B hides Gain and erases its area, leaving no ink inside it.
  SetActivePane_ModDialog(&Dialog, demo::kPaneB);
  EXPECT_FALSE(IsVisible_ModDialog(&Dialog, demo::kGain));
  EXPECT_EQ(InkIn(inside), 0);
}

TEST_F(ModDialogIconsTest, EveryItemKindScreenshot) {
  demo::V.check = 1;
  demo::V.multi = 0x0005;
  demo::V.radio = 1;
  Dialog.Items[demo::kMulti]->MarkFrom = 1;
  Dialog.Items[demo::kMulti]->MarkTo = 1;
  // The values set above are drawn by this full update before the picture is saved.
  Update_ModDialog(&Dialog);
  Port& p = ThePort();
  // Clears rows 196 to 250 and columns 10 to 259, where the symbols are drawn below.
  EraseRect_Painter(p, Rect{10, 196, 260, 251});
  for (const int32_t item : {int32_t(demo::kOK), int32_t(demo::kCheck)}) ShowCommandKey_ModDialogIcons(item, true);
  // The symbol family in a row under the dialog's items.
  DialogItem& u = User();
  const Rect16 saved = u.Rect;
  for (int32_t s = 0; s < 10; ++s) {
    // Large row: 20 x 20 squares at a pitch of 24, in rows 200 to 220.
    u.Rect = Rect16{200, int16_t(12 + 24 * s), 220, int16_t(32 + 24 * s)};
    DrawArrow_33(demo::kUser, s);
    // Small row: squares 14 wide and 16 high, in rows 226 to 242.
    u.Rect = Rect16{226, int16_t(14 + 24 * s), 242, int16_t(28 + 24 * s)};
    DrawArrow_33(demo::kUser, s);
  }
  // Restored before the checks so that the user item is judged in its own rectangle.
  u.Rect = saved;
  PictureFolder_DialogTest pictures;
  ASSERT_TRUE(pictures.SaveScreen("item_kinds.png"));
  // Every item kind drawn in its rectangle, and every symbol in its square.
  ExpectInkInItems_DialogTest(Dialog);
  for (int32_t s = 0; s < 10; ++s) {
    EXPECT_GT(InkIn(Rect{12 + 24 * s, 200, 32 + 24 * s, 220}), 0) << "large symbol " << s;
    EXPECT_GT(InkIn(Rect{14 + 24 * s, 226, 28 + 24 * s, 242}), 0) << "small symbol " << s;
  }
}

}  // namespace
