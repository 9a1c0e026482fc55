// The panel of the amplifiers other than the YMP5/16: where its items lie
// and of which kind they are for a remote or local YMP4, an OVZ4, a YMP400
// with and without its compensation, a telegraphing amplifier, a JVT23 and
// the number of protocol buttons; the YMP400's soft panel without an
// acquisition interface; the Show All size; and every item drawn.
#include "amplwin/tests/AmplSoundFixture.h"
#include "amplifier/Ymp4Ampl.h"
#include "amplwin/ZavezEvizA5.h"
#include "dialog/ModDialogTools.h"
#include "dialog/tests/PictureCheck.h"
#include "interface/JVTBase.h"
#include "platform/Desktop.h"
#include "settings/SetupContext.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace ampl;

// Fixture for the YMP4-family and other non-YMP5 panels: each test sets the globals through
// Configure and then builds the window, and TearDown undoes what Configure and the cases change.
class AmplPanel : public AmplSoundTest {
 protected:
  // The base TearDown runs first; the global settings are then put back to fixed values whatever a
  // test left: no protocol buttons, version 'B', compensation shown, JVT board 0, gain source 17,
  // search mode off.
  void TearDown() override {
    AmplSoundTest::TearDown();
    State_StimBase.noInterface = false;
    SettingsRecord& s = Settings_Setup;
    s.AmplProtocols = 0;
    s.HideCompItems = false;
    s.AmplVersion = 'B';
    s.ADBoard = 0;
    s.IGain.source = 17;
    SearchMode_Ymp4Ampl = false;
  }
  // `model` of the YMP4 family with board version `version` ('B' YMP4,
  // 'C' YMP400, 'D' OVZ4), or another amplifier.
  static void Configure(AmplifierModel model, char version) {
    // Every case starts from the same base: gain source 17, four protocol buttons and a JVT21
    // interface. Cases change single fields after this call.
    SettingsRecord& s = Settings_Setup;
    s.ActiveAmpl = static_cast<uint8_t>(model);
    s.AmplVersion = version;
    s.IGain.source = 17;
    s.AmplProtocols = 4;
    s.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
    // The kind comes from model and version together, so the cases use one Ymp4Remote model with
    // 'B', 'C' or 'D' for the YMP4, YMP400 and OVZ4.
    State_StimBase.amplifierKind = static_cast<uint8_t>(KindOf_Amplifier(s.ActiveAmpl, version));
  }
};

// One panel to check: the listed items' bottom edges and kinds are compared, every absent item
// must be undefined, and the Show All height must match.
struct PanelCase {
  const char* name;
  std::function<void()> configure;
  std::vector<std::pair<int32_t, int32_t>> bottoms;  // item, bottom edge
  std::vector<std::pair<int32_t, ItemKind>> kinds;
  std::vector<int32_t> absent;
  // Expected ZoomHeight_RuvadE5Vavu: 308 for the YMP4-sized panels, 438 for the full YMP400 and
  // 312 with its compensation hidden.
  int32_t showAllHeight;
};

TEST_F(AmplPanel, ItemsLieWhereTheirAmplifierPutsThem) {
  using K = ItemKind;
  // Protocol buttons sit two to a row, 18 apart. With four protocols, buttons 0 and 1 end at 188
  // and buttons 2 and 3 at 206. With twenty-four, button 23 lies in row 23 / 2 = 11, so it ends at
  // 152 + 36 + 18 * 11 = 386.
  const std::vector<PanelCase> cases = {
      {"YMP4 remote",
       [] { Configure(AmplifierModel::Ymp4Remote, 'B'); },
       {{kGain, 49}, {kFilter2H, 252}, {kFilter2, 248}, {kSearchMode, 229}, {kCCSpeed, 229}, {kZap, 271},
        {kSoundOn, 271}, {kZapH, 306}, {kSaveRpip, 35}, {kTestOverlay, 53}, {kIScaleH, 74}, {kSoundH, 133},
        {kWindowSwitch, 149}, {kProtocolH, 208}, {kProtAssign, 170}, {kProtocol0, 188}, {kProtocol0 + 1, 188},
        {kProtocol0 + 2, 206}, {kProtocol0 + 3, 206}},
       {{kGain, K::List}, {kMode, K::List}, {kFilter2, K::List}, {kCCSpeed, K::Switch}, {kSearchMode, K::Switch}},
       {kClipping1, kCFastTot, kLFVCVmemb, kReset, kAdcRange, kNoise},
       308},
      {"YMP4 local: the front panel's values are only shown",
       [] { Configure(AmplifierModel::Ymp4Local, 'B'); },
       {{kFilter2H, 252}, {kZap, 271}},
       {{kGain, K::FramedList}, {kMode, K::FramedList}, {kStimFilter, K::FramedList}, {kFilter2, K::FramedList},
        {kCCSpeed, K::FramedBool}, {kSearchMode, K::FramedBool}, {kVHold, K::Drag}, {kIHold, K::Drag}},
       {},
       308},
      {"OVZ4",
       [] { Configure(AmplifierModel::Ymp4Remote, 'D'); },
       {{kFilter2H, 252}, {kSearchMode, 229}},
       {{kSearchMode, K::Switch}},
       {kCCSpeed},
       308},
      {"YMP400 remote",
       [] { Configure(AmplifierModel::Ymp4Remote, 'C'); },
       {{kClipping1, 30}, {kSearchMode, 230}, {kCFastH, 274}, {kFilter2H, 381}, {kZap, 400}, {kSoundOn, 400},
        {kReset, 400}, {kZapH, 435}, {kLFVCVmemb, 49}, {kLFVCVmembTau, 68}, {kSaveRpip, 88}, {kTestOverlay, 106},
        {kRsComp, 301 + 53}},
       {{kSearchMode, K::Switch}, {kCFastTot, K::Drag}, {kCSlowRange, K::List}, {kReset, K::Button},
        {kVmembToLFVCVmemb, K::Button}, {kAutoCFast, K::Button}},
       {kCCSpeed, kNoise},
       438},
      {"YMP400 local has neither automatic buttons nor reset",
       [] { Configure(AmplifierModel::Ymp4Local, 'C'); },
       {{kFilter2H, 381}},
       {{kCFastTot, K::FramedNumber}, {kLFVCVmembTau, K::FramedList}},
       {kAutoCFast, kAutoCSlow, kReset, kVmembToLFVCVmemb, kVmonToLFVCVmemb},
       438},
      {"YMP400 with the compensation hidden",
       [] {
         Configure(AmplifierModel::Ymp4Remote, 'C');
         // Configure leaves this flag alone; the loop clears it again before each case.
         Settings_Setup.HideCompItems = true;
       },
       {{kFilter2H, 254}, {kZap, 273}, {kZapH, 309}},
       {},
       {kRsMode, kAutoCFast, kCFastTau, kCFastTot, kCFastH, kAutoCSlow, kCSlowRange, kCSlowRangeH, kRSeries,
        kRSeriesH, kCSlow, kCSlowH, kRsComp, kRsCompH},
       312},
      {"a telegraphing YMP3",
       [] {
         Configure(AmplifierModel::Ymp3, 'B');
         // Source 3 replaces Configure's 17; with it the YMP3 panel has a stimulus filter list and
         // no second filter list.
         Settings_Setup.IGain.source = 3;
       },
       {{kFilter2H, 254}, {kZap, 272}, {kSearchMode, 230}, {kStimFilter, 250}},
       {{kStimFilter, K::List}, {kSearchMode, K::Switch}},
       {kClipping1, kCCSpeed, kCFastTot, kLFVCVmemb, kReset, kFilter2, kStimFilterH},
       308},
      {"a JVT23 adds its input ranges",
       [] {
         Configure(AmplifierModel::Ymp4Remote, 'B');
         // The JVT23's input-range row takes 24 points: the window switch moves from 149 to 173
         // and the protocol heading from 208 to 232.
         Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt23);
       },
       {{kAdcRangeIndex, 151}, {kAdcRange, 151}, {kWindowSwitch, 173}, {kProtocolH, 208 + 24}},
       {{kAdcRange, K::List}},
       {},
       308},
      {"twenty-four protocols",
       [] {
         Configure(AmplifierModel::Ymp4Remote, 'B');
         // Twenty-four buttons fill twelve rows, so the protocol heading ends at 388 instead of
         // 208.
         Settings_Setup.AmplProtocols = 24;
       },
       {{kProtocolH, 152 + 236}, {kProtocol0 + 23, 152 + 36 + 18 * 11}},
       {},
       {},
       308},
      {"no protocols",
       [] {
         Configure(AmplifierModel::Ymp4Remote, 'B');
         // With zero buttons, the heading, the Assign button and the first button are all
         // undefined.
         Settings_Setup.AmplProtocols = 0;
       },
       {},
       {},
       {kProtocolH, kProtAssign, kProtocol0},
       308},
  };
  // Each case shuts the window down and builds it anew from its own settings. HideCompItems is
  // cleared here because TearDown, the only other reset, runs after all cases.
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.name);
    Shutdown_RozudO5Zida();
    Settings_Setup.HideCompItems = false;
    c.configure();
    ASSERT_TRUE(Initialize_RozudO5Zida());
    for (const auto& [item, bottom] : c.bottoms) {
      // ASSERT returns from the whole test, so an undefined item ends the remaining cases rather
      // than reading a missing item's bounds.
      ASSERT_TRUE(Defined(item)) << item;
      EXPECT_EQ(Bottom(item), bottom) << Item(item).Name;
    }
    for (const auto& [item, kind] : c.kinds) EXPECT_EQ(Item(item).Kind, kind) << Item(item).Name;
    for (int32_t item : c.absent) EXPECT_FALSE(Defined(item)) << Item(item).Name;
    // Width, monitor position and tuning width are the same for every panel; only the height
    // differs.
    EXPECT_EQ(ZoomWidth_RuvadE5Vavu, 374);
    EXPECT_EQ(ZoomHeight_RuvadE5Vavu, c.showAllHeight);
    EXPECT_EQ(YposMonitor_RuvadE5Vavu, 85);
    // Tuning starts where the filter heading ends: 252 for the YMP4, 381 for the full YMP400.
    EXPECT_EQ(YposTuning_RuvadE5Vavu, Bottom(kFilter2H));
    EXPECT_EQ(WidthTuning_RuvadE5Vavu, 212);
  }
}

TEST_F(AmplPanel, TheItemsKeepTheNamesOfTheYmp5Window) {
  Configure(AmplifierModel::Ymp4Remote, 'C');
  ASSERT_TRUE(Initialize_RozudO5Zida());
  const std::pair<int32_t, const char*> names[] = {
      {kFilter2, "Filter2"},     {kSearchMode, "SearchMode"},   {kCFastTot, "CFastTot"},
      {kLFVCVmemb, "LFVCVmemb"}, {kLFVCVmembTau, "LFVCVmembTau"}, {kReset, "Reset"},
      {kRsMode, "RsMode"},       {kGain, "Gain"},               {kVmonToLFVCVmemb, "VmonToLFVCVmemb"},
  };
  for (const auto& [item, name] : names) EXPECT_EQ(std::string(Item(item).Name), name);
  // The YMP400's filter list ends with its own two bandwidths.
  EXPECT_EQ(Item(kFilter2).EntryCount, 11);
  // Entry 11 is the last, since the list holds 11 entries.
  EXPECT_EQ(Entry(kFilter2, 11), "100 kHz");
  // Text items, the clipping flag and the monitor values are not recorded;
  // the controls are.
  EXPECT_FALSE(Item(kFilter2H).Recordable);
  EXPECT_FALSE(Item(kClipping1).Recordable);
  EXPECT_FALSE(Item(kIpip1).Recordable);
  EXPECT_TRUE(Item(kFilter2).Recordable);
  EXPECT_TRUE(Item(kCFastTot).Recordable);
}

TEST_F(AmplPanel, AYmp4sFilterListEndsWithItsFullBandwidth) {
  Configure(AmplifierModel::Ymp4Remote, 'B');
  ASSERT_TRUE(Initialize_RozudO5Zida());
  // One entry more than the YMP400's 11; the last is the full bandwidth.
  EXPECT_EQ(Item(kFilter2).EntryCount, 12);
  EXPECT_EQ(Entry(kFilter2, 4), "700 Hz");
  EXPECT_EQ(Entry(kFilter2, 12), "Full Bandwidth");
  EXPECT_TRUE(Item(kFilter2).Enabled);
}

TEST_F(AmplPanel, AYmp400WithoutAnInterfaceHasItsSoftPanel) {
  Configure(AmplifierModel::Ymp4Remote, 'C');
  // Set before the window is built, so the build sees no interface.
  State_StimBase.noInterface = true;
  ASSERT_TRUE(Initialize_RozudO5Zida());
  for (int32_t item : {kNoise, kNoiseH, kIHoldH, kLFVCVmemb, kReset, kAutoZero, kCFastTot, kRsComp, kFilter2})
    EXPECT_TRUE(Defined(item)) << Item(item).Name;
  for (int32_t item : {kZuzevOff, kTestAdc, kLjunc, kSearchMode, kZap, kSoundOn, kIScale, kProtocolH, kWindowSwitch,
                       kMonitor, kSaveRpip})
    EXPECT_FALSE(Defined(item)) << Item(item).Name;
  // The compensation lies 18 higher than in the full panel, the filters at 96.
  EXPECT_EQ(Bottom(kCFastTot), 198 - 18);
  // 214 + 96 = 310, against 381 in the full YMP400 panel.
  EXPECT_EQ(Bottom(kFilter2H), 214 + 96);
  EXPECT_EQ(Item(kCFastH).TextLeft, 1);
  EXPECT_EQ(Item(kDragFrame).Rect.left, 250);
  // Both views end at 312, two below the filter heading's bottom at 310.
  EXPECT_EQ(YposMonitor_RuvadE5Vavu, 312);
  EXPECT_EQ(YposTuning_RuvadE5Vavu, 312);
  EXPECT_EQ(ZoomHeight_RuvadE5Vavu, 438);
  // The holding potential and current are side by side, both shown under
  // their own titles whatever the mode.
  EXPECT_EQ(Item(kMode).EntryCount, 7);
  // ConfigureMode_AmplProcs runs after each mode is set, and both holding items must still be
  // visible under fixed titles.
  for (RecordingMode mode : {RecordingMode::WholeCell, RecordingMode::CClamp}) {
    State_Amplifier.recordingMode = mode;
    ConfigureMode_AmplProcs();
    EXPECT_TRUE(Item(kIHold).Visible);
    EXPECT_TRUE(Item(kVHold).Visible);
    EXPECT_EQ(std::string(Item(kVHoldH).Text), "V-membrane");
    EXPECT_EQ(std::string(Item(kIHoldH).Text), "I-membrane");
  }
}

TEST_F(AmplPanel, EveryItemOfAPanelIsDrawnInItsPlace) {
  const struct {
    const char* name;
    AmplifierModel model;
    char version;
    bool noInterface;
  } panels[] = {
      {"YMP4 remote", AmplifierModel::Ymp4Remote, 'B', false},
      {"YMP400 remote", AmplifierModel::Ymp4Remote, 'C', false},
      {"YMP400 soft panel", AmplifierModel::Ymp4Remote, 'C', true},
      {"YMP3", AmplifierModel::Ymp3, 'B', false},
  };
  for (const auto& p : panels) {
    SCOPED_TRACE(p.name);
    // Shutting down between panels keeps one panel's items from carrying into the next.
    Shutdown_RozudO5Zida();
    Configure(p.model, p.version);
    // Configure does not touch this flag; TearDown clears it after the last panel.
    State_StimBase.noInterface = p.noInterface;
    ASSERT_NO_FATAL_FAILURE(Open());
    SetWindow_RozudO5Zida(false, false, true, true);
    ExpectInkInItems_DialogTest(Dialog_Ymp5Base, {kWindowSwitch, kDragFrame});
  }
}

TEST_F(AmplPanel, ALocalYmp4sSwitchesKeepTheirLabelsLitByTheFrontPanel) {
  Configure(AmplifierModel::Ymp4Local, 'B');
  // The front panel's search mode is set on before the window is opened and drawn.
  SearchMode_Ymp4Ampl = true;
  ASSERT_NO_FATAL_FAILURE(Open());
  SetWindow_RozudO5Zida(false, false, true, true);
  const Surface* s = ContentSurface_Desktop(Dialog_Ymp5Base.MacWindow);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(Item(kSearchMode).Text), "Search Mode");
  EXPECT_EQ(std::string(Item(kCCSpeed).Text), "CC Fast Speed");
  const Rect search = ToRect_ModDialogTools(Item(kSearchMode).Rect);
  const Rect speed = ToRect_ModDialogTools(Item(kCCSpeed).Rect);
  // More than half of the search switch's area must be red.
  const int32_t area = (search.right - search.left) * (search.bottom - search.top);
  // The front panel's search mode is on: red; its fast current clamp is
  // off: white, with the label's ink.
  EXPECT_GT(PixelsOf_DialogTest(*s, search, MakePixel(255, 0, 0)), area / 2);
  EXPECT_EQ(PixelsOf_DialogTest(*s, speed, MakePixel(255, 0, 0)), 0);
  EXPECT_GT(InkIn_DialogTest(*s, speed, MakePixel(255, 255, 255)), 40);
}

}  // namespace
