// The Kelo40's clamp-control alert on a headless desk: it frames the button
// of the present clamp state with Return as its key, stays away while "Show
// Alert" is cleared, and each button hides it before setting its state.
#include "amplwin/KeloAlert.h"

#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "dialog/tests/WindowDesk.h"
#include "kelo/KeClamp.h"
#include "kelo/KeInit.h"
#include "kelo/KeMonitor.h"
#include "platform/Desktop.h"
#include "platform/Font.h"
#include "platform/tests/PictureFolder.h"
#include "shell/MacEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

class KeloAlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InitAllModules_KeInit();
    InitModule_KeloAlert();
  }
  void TearDown() override {
    Shutdown_KeloAlert();
    InitAllModules_KeInit();
    CloseDesk_DialogTest();
  }
  static DialogItem& Item(int32_t item) { return *Dialog_KeloAlert.Items[item]; }
  static bool Framed(int32_t item) {
    return Item(item).DrawProc == KindDraw_ModDialogTools.FrameDefaultButton && Item(item).KeyChar == 13;
  }
  BufferHandle list = nullptr;
};

TEST_F(KeloAlertTest, PresentStatesButtonIsTheDefault) {
  struct Case {
    const char* what;
    bool clamp, tune;
    int32_t framed;
  };
  const Case cases[] = {{"off", false, false, kOff_KeloAlert},
                        {"tune", false, true, kTune_KeloAlert},
                        {"clamp", true, false, kClamp_KeloAlert}};
  for (const Case& c : cases) {
    State_KeClamp.clamp = c.clamp;
    State_KeClamp.tune = c.tune;
    Show_KeloAlert();
    ASSERT_TRUE(Dialog_KeloAlert.Open) << c.what;
    EXPECT_TRUE(Dialog_KeloAlert.Visible) << c.what;
    for (const int32_t item : {kTune_KeloAlert, kClamp_KeloAlert, kOff_KeloAlert}) {
      EXPECT_EQ(Framed(item), item == c.framed) << c.what << " item " << item;
    }
    Hide_KeloAlert();
    EXPECT_FALSE(Dialog_KeloAlert.Visible) << c.what;
  }
  EXPECT_EQ(Item(kText1_KeloAlert).Rect.bottom - Item(kText1_KeloAlert).Rect.top, 36);
}

// As drawn: the present state's button alone has the default button's
// thick frame, 4 pixels outside its own, and the three lines of text stand
// in their places.
TEST_F(KeloAlertTest, FramedButtonIsDrawnRoundThePresentState) {
  struct Case {
    const char* what;
    bool clamp, tune;
    int32_t framed;
  };
  const Case cases[] = {{"off", false, false, kOff_KeloAlert},
                        {"tune", false, true, kTune_KeloAlert},
                        {"clamp", true, false, kClamp_KeloAlert}};
  for (const Case& c : cases) {
    State_KeClamp.clamp = c.clamp;
    State_KeClamp.tune = c.tune;
    Show_KeloAlert();
    Update_ModDialog(&Dialog_KeloAlert);
    const Surface* s = ContentSurface_Desktop(Dialog_KeloAlert.MacWindow);
    ASSERT_NE(s, nullptr) << c.what;
    KeepSurface_Test(*s, std::string("kelo_alert_") + c.what + ".png");
    const Pixel background = s->pixels[0];
    for (const int32_t item : {kTune_KeloAlert, kClamp_KeloAlert, kOff_KeloAlert}) {
      const Rect r = ToRect_ModDialogTools(Item(item).Rect);
      // The thick frame's straight runs above and below the button.
      const Rect above{r.left + 8, r.top - 4, r.right - 8, r.top - 1};
      const Rect below{r.left + 8, r.bottom + 1, r.right - 8, r.bottom + 4};
      const int32_t run = r.right - r.left - 16;
      const int32_t ink = InkIn_DialogTest(*s, above, background) + InkIn_DialogTest(*s, below, background);
      if (item == c.framed) {
        EXPECT_GE(ink, 2 * run) << c.what << " item " << item;
      } else {
        EXPECT_EQ(ink, 0) << c.what << " item " << item;
      }
      EXPECT_GT(InkIn_DialogTest(*s, r, background), 0) << c.what << " item " << item;
    }
    for (const int32_t item : {kText1_KeloAlert, kText2_KeloAlert, kText3_KeloAlert}) {
      EXPECT_GT(InkIn_DialogTest(*s, ToRect_ModDialogTools(Item(item).Rect), background), 0) << item;
    }
    Hide_KeloAlert();
  }
}

// Each line's last glyph is inked inside its item, where the line's width
// at the item's font puts it: no line runs past its item and is clipped.
TEST_F(KeloAlertTest, EachLineEndsInsideItsItem) {
  Show_KeloAlert();
  Update_ModDialog(&Dialog_KeloAlert);
  const Surface* s = ContentSurface_Desktop(Dialog_KeloAlert.MacWindow);
  ASSERT_NE(s, nullptr);
  const Pixel background = s->pixels[0];
  for (const int32_t item : {kText1_KeloAlert, kText2_KeloAlert, kText3_KeloAlert}) {
    const DialogItem& it = Item(item);
    const std::string_view text(it.Text, std::strlen(it.Text));
    const int32_t size = std::max(1, Round_ModDialogTools(it.Size * FontFactor_MacEnv));
    const Rect r = ToRect_ModDialogTools(it.Rect);
    const int32_t end = r.left + it.TextLeft + TextWidth_Font(it.Font, size, it.Style, text);
    const int32_t lastGlyph =
        r.left + it.TextLeft + TextWidth_Font(it.Font, size, it.Style, text.substr(0, text.size() - 1));
    EXPECT_LE(end, r.right) << text;
    EXPECT_GT(InkIn_DialogTest(*s, Rect{lastGlyph, r.top, std::min(end, r.right), r.bottom}, background), 0)
        << text;
  }
}

TEST_F(KeloAlertTest, ClearedShowAlertKeepsItAwayAndStopsTheCheck) {
  State_KeMonitor.showAlert = false;
  EXPECT_FALSE(DoCheck_KeloAlert());
  Show_KeloAlert();
  EXPECT_FALSE(Dialog_KeloAlert.Visible);
  InitModule_KeloAlert();
  EXPECT_TRUE(DoCheck_KeloAlert()) << "back at the next start";
}

// In off state Return presses the framed "Off": the amplifier stays off and
// the alert goes away, open-input mode with it.
TEST_F(KeloAlertTest, OffButtonHidesTheAlertAndKeepsTheAmplifierOff) {
  State_KeClamp.openInput.active = true;
  Show_KeloAlert();
  ASSERT_TRUE(Dialog_KeloAlert.Visible);
  Item(kOff_KeloAlert).ActionProc();
  EXPECT_FALSE(Dialog_KeloAlert.Visible);
  EXPECT_FALSE(InClamp_KeClamp());
  EXPECT_FALSE(InTune_KeClamp());
  EXPECT_FALSE(State_KeClamp.openInput.active);
}

}  // namespace
