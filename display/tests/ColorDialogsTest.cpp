// The "Line Colors" and "Color Selection" dialogs on the headless desktop,
// driven the way macros drive them; the colour picker answers from a script.
#include "display/tests/DisplayFixture.h"

#include "dialog/DialogUt.h"
#include "dialog/ModColorPicker.h"
#include "display/ButtonColors.h"
#include "display/LineColors.h"

namespace {

// The picker's scripted answer and a count of its calls; both are globals, so SetUp resets the
// count for each test.
RGBColor picked{0, 0, 0};
int32_t picks = 0;
// Answers every picker request with the colour in picked and counts the call; it always returns
// true.
bool Pick(int32_t, int32_t, StrRef, const RGBColor&, RGBColor& chosen) {
  ++picks;
  chosen = picked;
  return true;
}

class ColorDialogs : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    InitModule_LineColors();
    InitModule_ButtonColors();
    // Installed after the modules are initialised, so every dialog button in these tests reaches
    // Pick.
    InstallPicker_ModColorPicker(Pick);
    picks = 0;
  }
  void TearDown() override {
    // Removed before the fixture shuts down, so no later test is answered by Pick.
    InstallPicker_ModColorPicker(nullptr);
    DisplayFixture::TearDown();
  }
  // The result of ItemByName is used directly as an index into Items.
  static const RGBColor& Colour(DialogRecord& d, const char* name) { return d.Items[ItemByName(&d, name)]->BackColor; }
};

TEST(ColourRules, DimmedVariantAndInvertedText) {
  RGBColor dimmed;
  // Dimming moves each component half-way to 65535: black gives 65535 / 2 = 32767 (0x7FFF) and
  // white stays at 0xFFFF.
  MakeDimmedRGB_ModColorPicker(RGBColor{0, 0, 0}, dimmed);
  EXPECT_EQ(dimmed.red, 0x7FFF);
  EXPECT_EQ(dimmed.blue, 0x7FFF);
  MakeDimmedRGB_ModColorPicker(RGBColor{0xFFFF, 0xFFFF, 0xFFFF}, dimmed);
  EXPECT_EQ(dimmed.green, 0xFFFF);
  DialogItem item;
  item.Kind = ItemKind::Button;
  // 65535 + 12464 = 77999, one below the 78000 component sum at which DarkBack turns off.
  item.BackColor = RGBColor{65535, 12464, 0};  // 77999
  SetInvertFlag_DialogUt(item);
  EXPECT_TRUE(item.DarkBack);
  item.BackColor = RGBColor{65535, 12465, 0};  // 78000
  SetInvertFlag_DialogUt(item);
  EXPECT_FALSE(item.DarkBack);
}

TEST_F(ColorDialogs, LineColorsPickUndoAndDone) {
  Select_LineColors();
  RunLoop();
  DialogPtr d = DialogById("LineColors");
  ASSERT_EQ(d, &Dialog_LineColors);
  // Each dimmed item sits right after its partner.
  EXPECT_EQ(ItemByName(d, "Trace3"), 10);
  EXPECT_EQ(ItemByName(d, "Trace3Dimmed"), 11);
  EXPECT_EQ(ItemByName(d, "Buffer1"), 70);
  EXPECT_EQ(Colour(*d, "Trace2").red, Settings_Setup.TraceRGB[2].red);
  // Snapshot taken before the pick, so Undo and the unchanged settings can be checked against it.
  const RGBColor_Setup before = Settings_Setup.TraceRGB[3];
  picked = RGBColor{0, 0x2000, 0x4000};
  ASSERT_TRUE(Macro("LineColors Trace3"));
  EXPECT_EQ(picks, 1);
  EXPECT_EQ(Colour(*d, "Trace3").green, 0x2000);
  // Integer arithmetic: (8192 + 65535) / 2 = 36863.
  EXPECT_EQ(Colour(*d, "Trace3Dimmed").green, (0x2000 + 65535) / 2) << "the partner follows";
  EXPECT_EQ(Settings_Setup.TraceRGB[3].green, before.green) << "nothing stored before Done";
  ASSERT_TRUE(Macro("LineColors Undo"));
  EXPECT_EQ(Colour(*d, "Trace3").blue, before.blue);
  // The same scripted colour goes to Buffer2 and Fits; Done stores Buffer2 at TraceRGB[34].
  ASSERT_TRUE(Macro("LineColors Buffer2"));
  ASSERT_TRUE(Macro("LineColors Fits"));
  ASSERT_TRUE(Macro("LineColors Done"));
  EXPECT_EQ(Settings_Setup.TraceRGB[34].blue, 0x4000);
  EXPECT_EQ(Settings_Setup.DimmedTraceRGB[34].blue, (0x4000 + 65535) / 2) << "the invisible dimmed buffer colour";
  EXPECT_EQ(Settings_Setup.FitRGB.green, 0x2000);
  EXPECT_FALSE(Dialog_LineColors.Visible);
  Shutdown_LineColors();
}

TEST_F(ColorDialogs, ColorSelectionTryItAndUndo) {
  // A distinctive terminal background shows whether TryIt keeps it unchanged.
  Settings_Setup.TermWBackRGB = RGBColor_Setup{1, 2, 3};
  const RGBColor_Setup button = Settings_Setup.ButtonRGB;
  Select_ButtonColors();
  RunLoop();
  DialogPtr d = DialogById("ButtonColors");
  ASSERT_EQ(d, &Dialog_ButtonColors);
  picked = RGBColor{0x1111, 0x2222, 0x3333};
  ASSERT_TRUE(Macro("ButtonColors Button"));
  // TryIt writes the picked colour into the settings while the dialog stays open.
  ASSERT_TRUE(Macro("ButtonColors TryIt"));
  EXPECT_EQ(Settings_Setup.ButtonRGB.green, 0x2222);
  EXPECT_EQ(Settings_Setup.TermWBackRGB.blue, 3) << "the terminal background is carried through";
  ASSERT_TRUE(Macro("ButtonColors Undo"));
  EXPECT_EQ(Settings_Setup.ButtonRGB.green, button.green);
  EXPECT_EQ(Colour(*d, "Button").green, button.green);
  Shutdown_ButtonColors();
}

}  // namespace
