// The Kelo40's entries of other windows' AD and DA channel lists, on the
// demo dialog's list item: the monitors and the stimulus output named and
// enabled unless the caller disables them; the multiplexer listed only when
// it is an input of the interface, and chosen only with a compensation
// electrode (or the service items).
#include "kelo/KeFacade.h"
#include "kelo/KeInit.h"
#include "kelo/KeTypes.h"

#include "dialog/DialogUt.h"
#include "dialog/tests/DialogFixture.h"
#include "interface/JVTBase.h"

#include <map>
#include <string>

namespace {

class KeListsTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    adcCount_ = NumberAdcChannels_JVTBase;
    dacCount_ = NumberDacChannels_JVTBase;
    NumberAdcChannels_JVTBase = 16;
    NumberDacChannels_JVTBase = 8;
    InitAllModules_KeInit();
    ASSERT_TRUE(demo::Open("D"));
    d_ = &demo::Dialog;
  }
  void TearDown() override {
    NumberAdcChannels_JVTBase = adcCount_;
    NumberDacChannels_JVTBase = dacCount_;
    DebugItems_KeFacade = false;
    InitAllModules_KeInit();
    DialogFixture::TearDown();
  }
  std::string Text(int32_t entry) {
    char text[80] = {};
    GetListText_ModDialogUt(*d_, demo::kRange, entry, text);
    return text;
  }
  bool Enabled(int32_t entry) { return ItemEnabled_ModDialogUt(*d_, demo::kRange, entry); }

  DialogPtr d_ = nullptr;
  int32_t adcCount_ = 0, dacCount_ = 0;
};

TEST_F(KeListsTest, MonitorEntriesNamedAndEnabledAsAsked) {
  struct Case {
    const char* what;
    int16_t muxAdc;
    bool compElectrode;
    bool debugItems;
    const char* muxText;
    bool muxEnabled;  // with disable FALSE
  };
  const Case cases[] = {
      {"with a compensation electrode", 7, true, false, "I-comp", true},
      {"without one", 7, false, false, "I-comp", false},
      {"service items", 7, false, true, "Mux", true},
      {"multiplexer on no input", 18, true, false, "AD-7", true},
  };
  for (const Case& c : cases) {
    State_KeTypes.MuxAdc = c.muxAdc;
    State_KeTypes.CompControllerPresent = c.compElectrode;
    DebugItems_KeFacade = c.debugItems;
    for (const bool disable : {false, true}) {
      AdcList_DialogUt(d_, demo::kRange, false, false);
      UpdateAdcMenu_KeFacade(d_, demo::kRange, disable);
      const std::map<int32_t, const char*> names = {{5, "V-mon"}, {7, "V-cel"}, {6, "I-mon"}, {8, c.muxText}};
      for (const auto& [entry, text] : names) EXPECT_EQ(Text(entry), text) << c.what << " entry " << entry;
      for (const int32_t entry : {5, 6, 7}) EXPECT_EQ(Enabled(entry), !disable) << c.what << " entry " << entry;
      if (c.muxAdc == 7) {
        EXPECT_EQ(Enabled(8), c.muxEnabled && !disable) << c.what << " disable " << disable;
      }
      EXPECT_EQ(Text(1), "AD-0") << c.what;
    }
  }
}

TEST_F(KeListsTest, StimulusEntryNamedAndEnabledAsAsked) {
  for (const bool disable : {false, true}) {
    DacList_DialogUt(d_, demo::kRange, true, false, false, false, false);
    UpdateDacMenu_KeFacade(d_, demo::kRange, disable);
    EXPECT_EQ(Text(4), "Stim");
    EXPECT_EQ(Enabled(4), !disable);
    EXPECT_EQ(Text(1), "DA-0");
  }
}

}  // namespace
