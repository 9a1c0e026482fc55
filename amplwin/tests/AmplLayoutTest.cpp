// Where the YMP5/16 layout puts its items for the configurations that move
// them (boards of a rack, hidden compensation, the second C-slow, the
// model's extra controls), the view sizes it writes, and the Show All size.
#include "amplwin/tests/AmplSoundFixture.h"
#include "amplwin/ZavezEvizA5.h"
#include "base/Buffer.h"
#include "dialog/ModDialogUt.h"
#include "platform/Responder.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace ampl;

using AmplLayout = AmplSoundTest;

// Describes one configuration: the name only labels the trace, and configure runs after the loop
// has reset the settings to one plain YMP16 board. Bottoms pairs each item with its expected
// bottom edge, and the two heights are the Monitor and Tuning view heights.
struct LayoutCase {
  const char* name;
  std::function<void()> configure;
  std::vector<std::pair<int32_t, int32_t>> bottoms;  // item, bottom edge
  int32_t monitorHeight, tuningHeight;
};

TEST_F(AmplLayout, ItemsMoveWithTheBlocksAboveThem) {
  // Kept because two cases change the board version; it is put back before each case and again
  // after the loop.
  const char version = BoardVersion_Y5Base;
  // Expected values are written as base plus shift. A rack of three boards moves Zap from 464 to
  // 553 and the Tuning height from 381 to 470, with the board rows 37 apart (69, 106, 143). Hidden
  // compensation brings the Tuning height down to 235.
  const std::vector<LayoutCase> cases = {
      {"one YMP16 board",
       [] {},
       {{kZap, 464}, {kSoundOn, 464}, {kReset, 464}, {kZapH, 499}, {kSaveRpip, 35}, {kLastVHold, 91},
        {kTestOverlay, 91}, {kListState, 109}, {kIScaleH, 130}, {kSoundH, 189}, {kFilter2H, 380}},
       84, 381},
      {"a rack of three boards",
       [] { Settings_Setup.AmplBoards = 3; },
       {{kAmpl1, 69}, {kAmpl1 + 1, 106}, {kAmpl1 + 2, 143}, {kIpip1, 87}, {kIpip1 + 1, 124}, {kIpip1 + 2, 161},
        {kRmembH, 173}, {kZap, 464 + 89}},
       173, 381 + 89},
      {"compensation hidden",
       [] { Settings_Setup.HideCompItems = true; },
       {{kFilter2H, 234}, {kZapH, 330}},
       84, 235},
      {"second C-slow with tracking",
       [] {
         // With tracking, the filter row moves 38 rather than the 19 it moves without tracking,
         // while the C-slow item moves 32 in both cases.
         Settings_Setup.ShowCSlow2 = true;
         Settings_Setup.ShowCapTrack = true;
       },
       {{kCSlowH, 320 + 32}, {kFilter2H, 380 + 38}, {kCapTrack, 317 + 32}},
       84, 381 + 38},
      {"second C-slow without tracking",
       [] { Settings_Setup.ShowCSlow2 = true; },
       {{kCSlowH, 301 + 32}, {kFilter2H, 380 + 19}},
       84, 381 + 19},
      {"a board with the reference-gain trim has no Rs row",
       [] { BoardVersion_Y5Base = 'Y'; },
       {{kFilter2H, 380 - 42}, {kCSlowH, 282 + 32}},
       84, 381 - 42},
      {"a YMP5 has the CC speed switch",
       [] { Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp5); },
       {{kCCSpeed, 75 + 16}, {kLastVHold, 91 + 18}, {kSoundH, 189 + 18}},
       84, 381},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds the window anew, so the layout reflects only this case's settings.
    Shutdown_RozudO5Zida();
    SettingsRecord& s = Settings_Setup;
    // Without these resets, a case would inherit the board count, flags or model left by the case
    // before it.
    s.AmplBoards = 1;
    s.HideCompItems = s.ShowCSlow2 = s.ShowCapTrack = false;
    s.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16);
    BoardVersion_Y5Base = version;
    c.configure();
    ASSERT_TRUE(Initialize_RozudO5Zida());
    for (const auto& [item, bottom] : c.bottoms) {
      ASSERT_TRUE(Defined(item)) << item;
      EXPECT_EQ(Bottom(item), bottom) << Item(item).Name;
    }
    EXPECT_EQ(YposMonitor_RuvadE5Vavu, c.monitorHeight);
    EXPECT_EQ(YposTuning_RuvadE5Vavu, c.tuningHeight);
    // The Monitor and Tuning views keep a width of 212 whatever the configuration.
    EXPECT_EQ(WidthTuning_RuvadE5Vavu, 212);
    // The Rs compensation item is built only when the board version is not 'Y' and compensation is
    // shown.
    EXPECT_EQ(Defined(kRsComp), BoardVersion_Y5Base != 'Y' && !s.HideCompItems);
  }
  // Restored so that later tests see the board version the fixture had.
  BoardVersion_Y5Base = version;
}

TEST_F(AmplLayout, WhatAConfigurationLeavesOutIsNotThere) {
  Settings_Setup.HideCompItems = true;
  // No device reports sound, so the sound items are left out along with the compensation items.
  Neighbours_Setup.soundAvailable = [](int32_t) { return false; };
  ASSERT_TRUE(Initialize_RozudO5Zida());
  for (int32_t item : {kCFastTot, kAutoCFast, kCSlow, kRsComp, kGLeak, kSoundOn, kSoundH, kCCSpeed, kCapTrack})
    EXPECT_FALSE(Defined(item)) << item;
  for (int32_t item : {kGain, kVHold, kMode, kTestAdc, kFilter1, kFilter2, kStimFilter, kZap, kTestOverlay})
    EXPECT_TRUE(Defined(item)) << item;
  // The holding current lies on the holding potential and is hidden outside
  // current clamp.
  EXPECT_FALSE(Item(kIHold).Visible);
  // Equal tops mean the holding current and the holding potential share one place, with only one
  // of them visible at a time.
  EXPECT_EQ(Item(kIHold).Rect.top, Item(kVHold).Rect.top);
  // The window-switch list lies left of the window until it is configured.
  EXPECT_LT(Item(kWindowSwitch).Rect.right, 0);
}

TEST_F(AmplLayout, ARackHasClippingIndicatorsPerBoardUnlessItIsAYmp16Plus) {
  Settings_Setup.AmplBoards = 3;
  ASSERT_TRUE(Initialize_RozudO5Zida());
  // Each of the three boards gets its own enabled clipping indicator and an item named Ampl1,
  // Ampl2 or Ampl3.
  for (int32_t b = 0; b < 3; ++b) {
    EXPECT_TRUE(Defined(kClipping1 + b));
    EXPECT_TRUE(Item(kClipping1 + b).Enabled);
    EXPECT_EQ(std::string(Item(kAmpl1 + b).Name), "Ampl" + std::to_string(b + 1));
  }
  EXPECT_FALSE(Defined(kClipping1 + 3));
  EXPECT_FALSE(Item(kClipping1 + 3).Enabled);
  // Thirteen characters is exactly the length of the prefix being compared.
  EXPECT_EQ(Entry(kTestDacToStim1 + 1, 5).substr(0, 13), "AutoCSlow -> ");

  Shutdown_RozudO5Zida();
  // AmplBoards is still 3 here, yet the YMP16 Plus gets a single indicator at left 71, no second
  // one, and the ADC range item.
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp16Plus);
  ASSERT_TRUE(Initialize_RozudO5Zida());
  EXPECT_TRUE(Defined(kClipping1));
  EXPECT_EQ(Item(kClipping1).Rect.left, 71);
  EXPECT_EQ(Bottom(kClipping1), 30);
  EXPECT_FALSE(Defined(kClipping2));
  EXPECT_TRUE(Defined(kAdcRange));
  EXPECT_EQ(Bottom(kLastVHold), 91 + 20);
}

// Height is the expected Show All height before the test subtracts the Rs row.
struct SizeCase {
  const char* name;
  int16_t boards;
  bool cslow2, capTrack, hideComp;
  int32_t height;
};

TEST_F(AmplLayout, TheShowAllSizeFollowsTheBlocks) {
  // The one-board heights work out to 502 and 335.
  const SizeCase cases[] = {
      {"one board", 1, false, false, false, 519 - 17 - 0},
      {"rack of four with second C-slow and tracking", 4, true, true, false, 666},
      {"compensation hidden", 1, false, false, true, 519 - 17 - 167},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Shutdown_RozudO5Zida();
    SettingsRecord& s = Settings_Setup;
    s.AmplBoards = c.boards;
    s.ShowCSlow2 = c.cslow2;
    s.ShowCapTrack = c.capTrack;
    s.HideCompItems = c.hideComp;
    ASSERT_TRUE(Initialize_RozudO5Zida());
    EXPECT_EQ(ZoomWidth_RuvadE5Vavu, 374);
    // Boards without the reference-gain trim have the Rs row.
    EXPECT_EQ(ZoomHeight_RuvadE5Vavu, c.height - (HasRefGainTrim_Y5Panel() && !c.hideComp ? 40 : 0));
  }
}

TEST_F(AmplLayout, ViewsCutTheWindowAndTheConfigurationKeepsTheChoice) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // A first start shows the Tuning view.
  EXPECT_EQ(Settings_Setup.AmplWindMode, 2);
  // Style 1 marks the bold tab.
  EXPECT_EQ(Item(kTune).Style, 1);
  // Each row gives a tab's macro name, the AmplWindMode it stores and the window size it should
  // produce.
  const struct {
    const char* tab;
    uint8_t mode;
    int32_t width, height;
  } views[] = {
      {"Monitor", 1, 212, YposMonitor_RuvadE5Vavu},
      {"ShowAll", 3, ZoomWidth_RuvadE5Vavu, ZoomHeight_RuvadE5Vavu},
      {"Tune", 2, 212, YposTuning_RuvadE5Vavu},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.tab);
    ASSERT_TRUE(Macro(std::string(v.tab) + " TRUE"));
    EXPECT_EQ(Settings_Setup.AmplWindMode, v.mode);
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&Dialog_Ymp5Base, top, left, height, width);
    EXPECT_EQ(width, v.width);
    EXPECT_EQ(height, v.height);
    // Summing the three Style values checks that exactly one tab is bold after each switch.
    int32_t bold = 0;
    for (int32_t tab : {kMonitor, kTune, kShowAll}) bold += Item(tab).Style;
    EXPECT_EQ(bold, 1);
  }
  // A size of the user's own: no tab bold, the Show All tab's value TRUE.
  SetWindow_RozudO5Zida(false, false, false, true);
  // Mode 0 stands for a size set by the user, which matches none of the three views.
  EXPECT_EQ(Settings_Setup.AmplWindMode, 0);
  for (int32_t tab : {kMonitor, kTune, kShowAll}) EXPECT_EQ(Item(tab).Style, 0);
  EXPECT_TRUE(*static_cast<bool*>(Item(kShowAll).ValueRef));
}

// A record that cannot be prepared (its item buffer left by an earlier
// build) stops the build with the window's own alert: nothing is laid out,
// the window stays shut and its record is marked done.
TEST_F(AmplLayout, ARecordThatCannotBePreparedStopsTheBuildWithAnAlert) {
  // ItemBufferName_ModDialogUt writes into this 64-byte array the buffer name the build will use
  // for the window.
  char name[64] = {};
  ItemBufferName_ModDialogUt("Amplifier", name);
  // Creating a buffer under that name first makes the build's own preparation of the record fail.
  BufferHandle stale = Create_Buffer(name, BufferOrganization::Heap);
  ASSERT_NE(stale, nullptr);
  // Clearing the responder means only questions asked by this build are searched.
  Reset_Responder();
  EXPECT_FALSE(Initialize_RozudO5Zida());
  bool alerted = false;
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) alerted = alerted || t == "Amplifier Dialog could not be initialized!";
  EXPECT_TRUE(alerted);
  EXPECT_TRUE(Dialog_Ymp5Base.Done);
  EXPECT_FALSE(Dialog_Ymp5Base.Open);
  EXPECT_EQ(Dialog_Ymp5Base.Items, nullptr);
  Delete_Buffer(stale);
  // With the stale buffer gone the next build succeeds.
  InitModule_RozudO5Zida();
  EXPECT_TRUE(Initialize_RozudO5Zida());
}

}  // namespace
