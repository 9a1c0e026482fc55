// The amplifier's own entries of the AD and DA channel lists, on the demo
// dialog's list item: the monitor and stimulus names of a single YMP5/16 and
// of a rack, enabled or disabled as the caller asks, the entries of channels
// the interface lacks disabled for every kind, and the stimulus outputs
// taken out of a cleaned DA list.
#include "amplifier/tests/AmpFixture.h"
#include "dialog/DialogUt.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/DialogFixture.h"
#include "interface/JVTBase.h"

#include <map>
#include <string>
#include <utility>

namespace {

// Two board views that the installed `board` hook copies out by index; `SetUp` refills them before
// each test, so a test may change one (as `rackBoards[1].stimDac` is changed further down) without
// affecting the next test.
Y5BoardView rackBoards[2];
// The hook lambdas capture nothing, so they read these file-scope flags each time they are called;
// this is why a change such as setting `extStimPath` takes effect without installing the hooks
// again.
bool rackFlag = false;
bool extStimPath = false;

// Reports one board, or two when `rack` is set; `isYmp5N` follows `rack`, and the active board is
// always 0.
void InstallBoards(bool rack) {
  rackFlag = rack;
  BoardHooks_Ymp5n h;
  h.boards = [] { return rackFlag ? 2 : 1; };
  h.activeBoard = [] { return 0; };
  h.board = [](int32_t i, Y5BoardView& v) {
    // Indices outside the reported boards are refused; for example, with a single board a request
    // for index 1 returns false and leaves `v` untouched.
    if (i < 0 || i > (rackFlag ? 1 : 0)) return false;
    v = rackBoards[i];
    return true;
  };
  h.isYmp5N = [] { return rackFlag; };
  h.extStimPath = [] { return extStimPath; };
  InstallBoardHooks_Ymp5n(h);
}

// Each test starts on a YMP5/16 with an interface of 16 AD and 8 DA channels and an open demo
// dialog; the earlier channel counts are saved here and restored in `TearDown`.
class AmplifierLists : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    amptest::ResetAmplifierWorld(AmplifierKind::Ymp5n);
    adcCount_ = NumberAdcChannels_JVTBase;
    dacCount_ = NumberDacChannels_JVTBase;
    NumberAdcChannels_JVTBase = 16;
    NumberDacChannels_JVTBase = 8;
    // Board 0 puts Imon on AD 0, Imon2 on AD 1, Vmon on AD 2, its stimulus on DA 0 and the
    // external stimulus on DA 7; board 1 uses AD 3, 4 and 5 and DA 1.
    rackBoards[0] = Y5BoardView{};
    rackBoards[0].imon = 0;
    rackBoards[0].vmon = 2;
    rackBoards[0].imon2 = 1;
    rackBoards[0].stimDac = 0;
    rackBoards[0].extStimDac = 7;
    rackBoards[1] = Y5BoardView{};
    rackBoards[1].imon = 3;
    rackBoards[1].vmon = 4;
    rackBoards[1].imon2 = 5;
    rackBoards[1].stimDac = 1;
    extStimPath = false;
    ASSERT_TRUE(demo::Open("D"));
    d_ = &demo::Dialog;
  }
  void TearDown() override {
    NumberAdcChannels_JVTBase = adcCount_;
    NumberDacChannels_JVTBase = dacCount_;
    // Empty hooks, so later tests do not see these boards.
    InstallBoardHooks_Ymp5n({});
    DialogFixture::TearDown();
  }
  void AdList() { AdcList_DialogUt(d_, demo::kRange, false, false); }
  void DaList() { DacList_DialogUt(d_, demo::kRange, true, false, false, false, false); }
  std::string Text(int32_t entry) {
    char text[80] = {};
    GetListText_ModDialogUt(*d_, demo::kRange, entry, text);
    return text;
  }
  bool Enabled(int32_t entry) { return ItemEnabled_ModDialogUt(*d_, demo::kRange, entry); }

  DialogPtr d_ = nullptr;
  int32_t adcCount_ = 0, dacCount_ = 0;
};

// `names` maps a list entry to its expected text; entry e stands for channel e−1, so the "AD-3"
// expected at entry 4 is the default name of channel 3.
struct AdCase {
  const char* what;
  AmplifierKind kind;
  bool rack, quadro;
  std::map<int32_t, const char*> names;  // entry -> text
};

TEST_F(AmplifierLists, MonitorEntriesAreNamedByBoard) {
  const AdCase cases[] = {
      {"single board", AmplifierKind::Ymp5n, false, false, {{1, "Imon1"}, {2, "Imon2"}, {3, "Vmon"}, {4, "AD-3"}}},
      {"rack",
       AmplifierKind::Ymp5n,
       true,
       false,
       {{1, "Imon1 (active)"}, {2, "Imon-1"}, {3, "Vmon-1"}, {4, "Imon1 (active)"}, {5, "Vmon-2"}, {6, "Imon-2"}}},
      {"quadro rack", AmplifierKind::Ymp5n, true, true, {{1, "AD-0"}, {2, "Imon-1"}, {3, "Vmon-1"}, {4, "AD-3"}}},
      {"telegraphing amplifier", AmplifierKind::Other, false, false, {{1, "AD-0"}, {2, "AD-1"}, {3, "AD-2"}}},
      {"Kelo40 without its driver", AmplifierKind::Kelo40, false, false, {{1, "AD-0"}, {3, "AD-2"}}},
  };
  for (const AdCase& c : cases) {
    State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
    Settings_Setup.Ymp16Quadro = c.quadro;
    InstallBoards(c.rack);
    // Each case is checked with `disable` off and on, and the list is built again each time
    // because the update has already renamed its entries.
    for (const bool disable : {false, true}) {
      AdList();
      UpdateAdcMenu_Amplifier(d_, demo::kRange, disable);
      for (const auto& [entry, text] : c.names) {
        EXPECT_EQ(Text(entry), text) << c.what << " entry " << entry;
        // An entry counts as the amplifier's when its text differs from the default
        // "AD-<entry−1>"; only such entries are expected to be disabled, and only when `disable`
        // is set. In the Kelo40 case every entry keeps its default name, so every entry stays
        // enabled.
        const bool amplifiers = Text(entry) != "AD-" + std::to_string(entry - 1);
        EXPECT_EQ(Enabled(entry), !(amplifiers && disable)) << c.what << " entry " << entry << " disable " << disable;
      }
    }
  }
}

TEST_F(AmplifierLists, EntriesBeyondTheInterfacesChannelsAreDisabledForEveryKind) {
  for (const AmplifierKind kind : {AmplifierKind::Ymp5n, AmplifierKind::Ymp4, AmplifierKind::Kelo40}) {
    State_StimBase.amplifierKind = static_cast<uint8_t>(kind);
    InstallBoards(false);
    // Set inside the loop, after `SetUp`'s 16/8: AD entries 1–8 and DA entries 1–2 stay enabled,
    // and the rest are disabled whatever the kind.
    NumberAdcChannels_JVTBase = 8;
    NumberDacChannels_JVTBase = 2;
    AdList();
    UpdateAdcMenu_Amplifier(d_, demo::kRange, false);
    for (int32_t e = 1; e <= 16; ++e) EXPECT_EQ(Enabled(e), e <= 8) << "AD entry " << e;
    DaList();
    UpdateDacMenu_Amplifier(d_, demo::kRange, false);
    for (int32_t e = 1; e <= 8; ++e) EXPECT_EQ(Enabled(e), e <= 2) << "DA entry " << e;
    EXPECT_TRUE(Enabled(10)) << "\"off\" is no channel";
  }
}

// The driver's names come first; the interface's limits still disable the
// entries of channels it does not have, whatever the driver enabled.
TEST_F(AmplifierLists, TheKelo40DriverNamesItsEntriesBeforeTheInterfaceLimits) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Kelo40);
  DriverHooks_Amplifier h;
  h.keloAdcList = [](DialogPtr d, int32_t item, bool disable) {
    for (const auto& [channel, name] : {std::pair{1, "V-mon"}, std::pair{11, "V-cel"}}) {
      // The list entry is the channel + 1: channel 11 lands on entry 12, which lies beyond the 8
      // AD channels and so must end up disabled even when `disable` is false.
      ChangeListText_ModDialogUt(*d, item, channel + 1, StrRef(name));
      EnableItemInList_ModDialogUt(*d, item, channel + 1, !disable);
    }
  };
  h.keloDacList = [](DialogPtr d, int32_t item, bool disable) {
    ChangeListText_ModDialogUt(*d, item, 6, StrRef("Stim"));
    EnableItemInList_ModDialogUt(*d, item, 6, !disable);
  };
  InstallDriverHooks_Amplifier(h);
  NumberAdcChannels_JVTBase = 8;
  NumberDacChannels_JVTBase = 4;
  for (const bool disable : {false, true}) {
    AdList();
    UpdateAdcMenu_Amplifier(d_, demo::kRange, disable);
    EXPECT_EQ(Text(2), "V-mon");
    EXPECT_EQ(Enabled(2), !disable);
    EXPECT_EQ(Text(12), "V-cel");
    EXPECT_FALSE(Enabled(12)) << "the interface has no AD-11";
    DaList();
    UpdateDacMenu_Amplifier(d_, demo::kRange, disable);
    EXPECT_EQ(Text(6), "Stim");
    EXPECT_FALSE(Enabled(6)) << "the interface has no DA-5";
  }
  InstallDriverHooks_Amplifier({});
}

// With one board, entry 1 is board 0's stimulus DA 0. With a rack and `disable` set, entries 1 and
// 2 (DA 0 and DA 1) are the two boards' stimuli and are disabled.
TEST_F(AmplifierLists, StimulusEntriesAndTheTestDaOfTheExternalPath) {
  InstallBoards(false);
  DaList();
  UpdateDacMenu_Amplifier(d_, demo::kRange, false);
  EXPECT_EQ(Text(1), "Stim-DA");
  EXPECT_EQ(Text(2), "DA-1");

  InstallBoards(true);
  DaList();
  UpdateDacMenu_Amplifier(d_, demo::kRange, true);
  EXPECT_EQ(Text(1), "Stim-1");
  EXPECT_EQ(Text(2), "Stim-2");
  EXPECT_FALSE(Enabled(1));
  EXPECT_FALSE(Enabled(2));
  // Entry 8 is DA 7, board 0's external stimulus DA; it is renamed only once the external path is
  // in use.
  EXPECT_EQ(Text(8), "DA-7") << "the external path is not in use";

  // No new `InstallBoards` is needed, because the hook reads this flag when it is called.
  extStimPath = true;
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
  DaList();
  UpdateDacMenu_Amplifier(d_, demo::kRange, false);
  EXPECT_EQ(Text(8), "Test-DA");
  EXPECT_TRUE(Enabled(8));
  // A quadro rack on a KYV44 feeds the external path without the test DA.
  Settings_Setup.Ymp16Quadro = true;
  Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Kyv44);
  DaList();
  UpdateDacMenu_Amplifier(d_, demo::kRange, false);
  EXPECT_EQ(Text(8), "DA-7");
}

TEST_F(AmplifierLists, StimulusOutputsLeaveACleanedList) {
  InstallBoards(true);
  // With board 2's stimulus moved to DA 3 and `HoldOut` on DA 2, the four DA channels are entries
  // 1–4: entries 1, 3 and 4 must be disabled, and entry 2 is left free.
  rackBoards[1].stimDac = 3;
  Settings_Setup.HoldOut = 2;
  NumberDacChannels_JVTBase = 4;
  Services_DialogUt s{};
  // The cleaned list asks for "NumberDacChannels" through this service, and it answers 4 here;
  // every other key gets 0.
  s.stateValue = [](StrRef key) { return key.view() == "NumberDacChannels" ? NumberDacChannels_JVTBase : 0; };
  InstallServices_DialogUt(s);
  DaList();
  CleanDacMenu_DialogUt(d_, demo::kRange, false);
  // After cleaning, entry 5 lies past the four channels and reads "-". This precondition makes
  // sure the disabling below is checked on a cleaned list.
  ASSERT_EQ(Text(5), "-");
  DisableStimDACsInList_Amplifier(d_, demo::kRange);
  EXPECT_FALSE(Enabled(1)) << "board 1's stimulus";
  EXPECT_TRUE(Enabled(2));
  EXPECT_FALSE(Enabled(3)) << "\"HoldOut\"";
  EXPECT_FALSE(Enabled(4)) << "board 2's stimulus";
  EXPECT_TRUE(Enabled(6)) << "\"off\"";
  // Empty services, so later tests do not read this channel count.
  InstallServices_DialogUt({});
}

}  // namespace
