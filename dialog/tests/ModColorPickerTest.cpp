// The colour table, dimming, the picker's placement and its answers.
#include "dialog/ModColorPicker.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"
#include "shell/TemplateDialog.h"

namespace {

// The table has 16 entries, from 0 to 15. Any index past 15, up to the largest 32-bit value, gives
// black. The output starts as {1,2,3}, so each case also proves that the colour is always written.
TEST(ColourTable, IndexToColour) {
  struct Case {
    uint32_t index;
    RGBColor colour;
  } cases[] = {{0, {0, 0, 0}},           {1, {0x8000, 0, 0}},      {3, {0x8000, 0x8000, 0}},
               {6, {0, 0x8000, 0x8000}}, {8, {0xC000, 0xC000, 0xC000}}, {11, {0xFFFF, 0xFFFF, 0}},
               {13, {0xFFFF, 0, 0xFFFF}}, {15, {0xFFFF, 0xFFFF, 0xFFFF}}, {16, {0, 0, 0}},
               {4294967295u, {0, 0, 0}}};
  for (const Case& c : cases) {
    RGBColor got{1, 2, 3};
    WIN32sIndexToColor_ModColorPicker(c.index, got);
    EXPECT_EQ(got, c.colour) << c.index;
  }
}

TEST(ColourTable, DimmingMovesHalfWayToWhite) {
  // Each component moves halfway to 65535, rounding down. 0 gives 65535/2 = 32767. 32768 gives
  // 98303/2 = 49151. 65535 stays 65535.
  EXPECT_EQ(MakeDimmedColor_4(0), 32767);
  EXPECT_EQ(MakeDimmedColor_4(32768), 49151);
  EXPECT_EQ(MakeDimmedColor_4(65535), 65535);
  RGBColor dimmed;
  MakeDimmedRGB_ModColorPicker(RGBColor{0, 0, 0}, dimmed);
  EXPECT_EQ(dimmed, (RGBColor{32767, 32767, 32767}));
  MakeDimmedRGB_ModColorPicker(RGBColor{0xFFFF, 0xFFFF, 0xFFFF}, dimmed);
  EXPECT_EQ(dimmed, (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
}

int32_t gLeft = 0, gTop = 0;
std::string gPrompt;
// Records where the picker was placed and its prompt, then writes a colour and returns false. This
// shows that a cancelled pick leaves the caller's colour alone even after the output was written.
bool FakePicker(int32_t left, int32_t top, StrRef prompt, const RGBColor&, RGBColor& chosen) {
  gLeft = left;
  gTop = top;
  gPrompt = std::string(prompt.view());
  chosen = RGBColor{1, 2, 3};  // written, then cancelled
  return false;
}

TEST(ColourPicker, PlacementAndCancel) {
  InstallPicker_ModColorPicker(FakePicker);
  RGBColor c{10, 20, 30};
  // The position passed is not used as is: (0,-5) places the picker at (180,83), and (300,200)
  // places it at (400,203).
  GetColor_ModColorPicker(c, 0, -5);
  EXPECT_EQ(gLeft, 180);
  EXPECT_EQ(gTop, 83);
  EXPECT_EQ(gPrompt, "Color Picker");
  EXPECT_EQ(c, (RGBColor{10, 20, 30}));
  GetColor_ModColorPicker(c, 300, 200);
  EXPECT_EQ(gLeft, 400);
  EXPECT_EQ(gTop, 203);
  // The fake picker is removed so that later tests reach the built-in picker.
  InstallPicker_ModColorPicker(nullptr);
}

class BuiltInPickerTest : public DialogFixture {};

TEST_F(BuiltInPickerTest, AnswersThroughTheResponder) {
  RGBColor c{10, 20, 30};
  // Answer 1 takes the three texts as red, green and blue, with blanks trimmed. The question shows
  // the prompt and the start components, such as 30 for blue.
  PushAnswer_Responder(ModalAnswer{1, {"100", " 200 ", "65535"}});
  GetColor_ModColorPicker(c, 50, 60);
  EXPECT_EQ(c, (RGBColor{100, 200, 65535}));
  ASSERT_FALSE(Asked_Responder().empty());
  const ModalQuestion& q = Asked_Responder().back();
  EXPECT_NE(std::find(q.texts.begin(), q.texts.end(), "Color Picker"), q.texts.end());
  EXPECT_NE(std::find(q.texts.begin(), q.texts.end(), "30"), q.texts.end());  // the start colour
  // Answer 2 cancels, and the colour from the previous pick stays.
  PushAnswer_Responder(ModalAnswer{2, {"1", "2", "3"}});
  GetColor_ModColorPicker(c, 50, 60);
  EXPECT_EQ(c, (RGBColor{100, 200, 65535}));
  // A component that is not a number 0..65535 is never taken.
  for (const char* bad : {"70000", "-1", "12x", ""}) {
    // One bad component rejects the whole answer: out of range, negative, trailing letters or
    // empty.
    PushAnswer_Responder(ModalAnswer{1, {"5", bad, "5"}});
    GetColor_ModColorPicker(c, 50, 60);
    EXPECT_EQ(c, (RGBColor{100, 200, 65535})) << bad;
  }
}

TemplateDialogPtr gShown = nullptr;
PictureFolder_DialogTest* gPictures = nullptr;
int32_t gStartColourPixels = 0;
// Runs when the template dialog is shown. It saves a screenshot and requires non-white ink in the
// box, widened by one pixel, of every visible item that has text or is an edit field. It also
// counts the pixels of the start colour, which the test passes as 0xFFFF, 0x8000, 0 and which
// appears as 255, 128, 0 on screen.
void Shot(TemplateDialogPtr d) {
  gShown = d;
  EXPECT_TRUE(gPictures->SaveScreen("colour_picker.png"));
  const Surface& content = *ContentSurface_Desktop(d->window);
  for (std::size_t n = 0; n < d->items.size(); ++n) {
    const TemplateItem& it = d->items[n];
    if (!it.visible || (it.text.empty() && it.kind != DialogItemKind::EditText)) continue;
    const Rect r{it.box.left - 1, it.box.top - 1, it.box.right + 1, it.box.bottom + 1};
    EXPECT_GT(InkIn_DialogTest(content, r, MakePixel(255, 255, 255)), 0) << "item " << n + 1 << " " << it.text;
  }
  gStartColourPixels = PixelsOf_DialogTest(content, content.Bounds(), MakePixel(255, 128, 0));
  ExpectTitleInPlace_DialogTest(d->window, "Color Picker");
}

// The picker as the screen shows it: its items drawn, the start colour shown.
TEST_F(BuiltInPickerTest, ScreenshotOnTheDesktop) {
  PictureFolder_DialogTest pictures;
  gPictures = &pictures;
  gStartColourPixels = 0;
  InstallShownProc_TemplateDialog(Shot);
  // Auto answer Never lets the real dialog run, and the scripted return key closes it. The colour
  // is unchanged because no field was edited.
  SetAutoAnswer_Responder(AutoAnswer::Never);
  Script("wait 300\nkey return\n");
  Submit();
  RGBColor c{0xFFFF, 0x8000, 0};
  GetColor_ModColorPicker(c, 200, 150);
  InstallShownProc_TemplateDialog(nullptr);
  SetAutoAnswer_Responder(AutoAnswer::ByBackend);
  ASSERT_NE(gShown, nullptr);
  EXPECT_EQ(c, (RGBColor{0xFFFF, 0x8000, 0}));
  EXPECT_GT(gStartColourPixels, 100);
}

}  // namespace
