/*
 * Checks how DA and AD choices are assigned to channels of a fixture sequence. SetDac_PgfProcs and
 * SetAdc_PgfProcs answer Done or Restore, and refusals are traced through the alert text the
 * responder was asked. The list-value functions are checked to lead from channel fields back to
 * list entries. Deleting, appending and the active channel's fallback are covered too.
 */
#include "stimedit/tests/PgfEditTestSupport.h"

#include "platform/Responder.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

namespace {

using AssignTest = PgfEditTest;

TEST_F(AssignTest, AnOutputAlreadyInUseIsRefusedWithItsOwnWords) {
  struct Case {
    uint8_t otherKind;
    int16_t otherDac, otherBit;
    int32_t entry;
    const char* alert;
  };
  // Channel 1 holds the given output and channel 2 chooses entry. In the first row DA-2 is already
  // on channel 1, so entry 2 is restored with that alert and channel 2 stays without output; the
  // last two rows must be accepted.
  const Case cases[] = {
      {1, 2, 0, 2, "DA-2 is already used!"},
      {3, 0, 3, DacWordEntry_PgfProcs, "Cannot use all digital ports: Dig-3 is already used!"},
      {2, 0, 0, 13 + 4, "Digital port is already used."},
      {3, 0, 5, 13 + 5, nullptr},
      {1, 2, 0, 3, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh pool and responder per case keep one case's alerts out of the next, and
    // auto-answering closes the alerts.
    FreshPool();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    TreeNode s = Sequence("S", 2, 1);
    Channel(s, 1).stimOutputKind = c.otherKind;
    Channel(s, 1).dacChannel = c.otherDac;
    Channel(s, 1).digitalBit = c.otherBit;
    Channel(s, 2).stimOutputKind = 0;
    const PgfResult r = SetDac_PgfProcs(scope, view, s, 2, c.entry);
    if (c.alert != nullptr) {
      EXPECT_EQ(r, PgfResult::Restore) << c.alert;
      EXPECT_TRUE(Asked(c.alert)) << c.alert;
      EXPECT_EQ(Channel(s, 2).stimOutputKind, 0);
    } else {
      EXPECT_EQ(r, PgfResult::Done) << c.entry;
      EXPECT_NE(Channel(s, 2).stimOutputKind, 0);
    }
  }
}

// Channel 3 of four, with its output off, gets AD off too and is deleted, and the active channel 4
// becomes 2. Channel 1 is never deleted that way, and a one-channel sequence refuses to lose its
// last channel.
TEST_F(AssignTest, BothListsOffDeletesTheChannelButNeverTheFirst) {
  TreeNode s = Sequence("S", 4, 1);
  view.chnActive = 4;
  Channel(s, 3).stimOutputKind = 0;
  EXPECT_EQ(SetAdc_PgfProcs(scope, view, s, 3, AdcOffEntry_PgfProcs, ""), PgfResult::Done);
  EXPECT_EQ(Count_Stim(s), 3);
  EXPECT_EQ(view.chnActive, 2);
  Channel(s, 1).adcInputKind = 0;
  EXPECT_EQ(SetDac_PgfProcs(scope, view, s, 1, DacOffEntry_PgfProcs), PgfResult::Restore);
  EXPECT_TRUE(Asked("You cannot delete the first channel"));
  EXPECT_EQ(Count_Stim(s), 3);
  EXPECT_FALSE(DeletedChannel_PgfProcs(PgfPoolTree_PgfBase, s, 1));
  EXPECT_EQ(Count_Stim(s), 3);
  TreeNode one = Sequence("One", 1, 1);
  EXPECT_FALSE(DeletedChannel_PgfProcs(PgfPoolTree_PgfBase, one, 1));
  EXPECT_TRUE(Asked("Cannot delete the last channel of a sequence !"));
}

// Row 2 of a one-channel sequence appends channel 2 with only the chosen DA output; row 3 then
// appends channel 3 with only AD input kind 1, channel 5.
TEST_F(AssignTest, TheEmptyRowMakesAChannelThatRecordsOnlyWhatTheAdListChose) {
  TreeNode s = Sequence("S", 1, 2);
  EXPECT_EQ(SetDac_PgfProcs(scope, view, s, 2, 1), PgfResult::Done);
  ASSERT_EQ(Count_Stim(s), 2);
  EXPECT_EQ(Channel(s, 2).adcInputKind, 0);
  EXPECT_EQ(Channel(s, 2).stimOutputKind, 1);
  EXPECT_EQ(Channel(s, 2).dacChannel, 1);
  EXPECT_EQ(SetAdc_PgfProcs(scope, view, s, 3, 5, "AD-5"), PgfResult::Done);
  ASSERT_EQ(Count_Stim(s), 3);
  EXPECT_EQ(Channel(s, 3).adcInputKind, 1);
  EXPECT_EQ(Channel(s, 3).adcChannel, 5);
}

TEST_F(AssignTest, TheAdChoiceSetsKindChannelUnitAndCompression) {
  struct Case {
    int32_t entry;
    const char* text;
    uint8_t kind;
    int16_t channel;
    const char* unit;
    uint16_t flags;
  };
  // Entry, list text, then the expected kind, channel and unit. Entry 49 "LockIn_Avg" gives kind 4
  // and channel 7, and keeps the preset unit "x" with Real4 compression.
  const Case cases[] = {
      {0, "I-mon", 1, 0, "A", 0},
      {1, "V-mon", 1, 1, "V", 0},
      {23 + 4, "Dig-4", 3, 4, "", 0},
      {AdcWordEntry_PgfProcs, "Dig-in (word)", 2, 0, "", 0},
      {AdcVirtualEntry_PgfProcs, "Virtual", 4, 0, "x", Real4_CompressionFlags},
      {49, "LockIn_Avg", 4, 7, "x", Real4_CompressionFlags},
      {40, "Chirp_Avg", 4, 21, "x", Real4_CompressionFlags},
  };
  Settings_Setup.LockInOn = true;
  Settings_Setup.SpectroscopyOn = true;
  for (const Case& c : cases) {
    TreeNode s = Sequence("S", 2, 1);
    std::snprintf(Channel(s, 2).adcUnit, 8, "x");
    Channel(s, 2).leakStoreMode = 2;
    Channel(s, 2).zeroSegment = 3;
    EXPECT_EQ(SetAdc_PgfProcs(scope, view, s, 2, c.entry, StrRef(std::string_view(c.text))), PgfResult::Done);
    const StimChannelRecord& ch = Channel(s, 2);
    EXPECT_EQ(ch.adcInputKind, c.kind) << c.text;
    EXPECT_EQ(ch.adcChannel, c.channel) << c.text;
    EXPECT_STREQ(ch.adcUnit, c.unit) << c.text;
    // Outside kind 1 the compression flags come from the choice and leak storage is turned off.
    if (c.kind != 1) {
      EXPECT_EQ(ch.compressionFlags, c.flags) << c.text;
      EXPECT_EQ(ch.leakStoreMode, 0) << c.text;
    }
    EXPECT_EQ(AdcListValue_PgfProcs(ch), c.entry) << c.text;
  }
}

TEST_F(AssignTest, ComputedTracesNeedTheirConfigurationSwitch) {
  struct Case {
    int32_t entry;
    const char* alert;
  };
  // With the fixture's configuration each computed entry is refused with its own alert, and
  // channel 2 keeps AD input kind 1.
  for (const Case& c : {Case{49, "\"LockIn\" is not active in the Configuration!"},
                        Case{45, "\"Spectroscopy\" is not active in the Configuration!"},
                        Case{64, "No Photometry/Imaging device has been specified in the Configuration!"}}) {
    TreeNode s = Sequence("S", 2, 1);
    EXPECT_EQ(SetAdc_PgfProcs(scope, view, s, 2, c.entry, ""), PgfResult::Restore);
    EXPECT_TRUE(Asked(c.alert));
    EXPECT_EQ(Channel(s, 2).adcInputKind, 1);
  }
}

TEST_F(AssignTest, TheListValuesThatShowAChannel) {
  StimChannelRecord c{};
  struct DaCase {
    uint8_t kind;
    int16_t dac, bit;
    uint8_t value;
  };
  // DA output off shows as value 9 and DA channel 10 as 30, while DA channel 5 shows as 5.
  for (const DaCase& d :
       {DaCase{0, 0, 0, 9}, DaCase{2, 0, 0, 11}, DaCase{3, 0, 7, 20}, DaCase{1, 5, 0, 5}, DaCase{1, 10, 0, 30}}) {
    c.stimOutputKind = d.kind;
    c.dacChannel = d.dac;
    c.digitalBit = d.bit;
    EXPECT_EQ(DacListValue_PgfProcs(c), d.value);
  }
  c = StimChannelRecord{};
  c.adcInputKind = 4;
  c.adcChannel = 9;  // the last lock-in kind
  // The same lock-in channel maps to other entries under program kind 2 and once photoKind is set.
  EXPECT_EQ(AdcListValue_PgfProcs(c), 62);
  ProgramKind_StimBase = 2;
  EXPECT_EQ(AdcListValue_PgfProcs(c), 49);
  c.photoKind = 1;
  EXPECT_EQ(AdcListValue_PgfProcs(c), 58);  // "Photo_W1", six places earlier
  ProgramKind_StimBase = 0;
  EXPECT_EQ(AdcListValue_PgfProcs(c), 64);
  c.photoKind = 12;
  EXPECT_EQ(AdcListValue_PgfProcs(c), 65);
}

TEST_F(AssignTest, AChannelWithoutSourcesGivesUpBeingActive) {
  TreeNode s = Sequence("S", 3, 1);
  // Channel 3 has lost both sources, so the active channel drops to channel 2, which keeps its AD
  // input.
  view.chnActive = 3;
  Channel(s, 3).stimOutputKind = 0;
  Channel(s, 3).adcInputKind = 0;
  Channel(s, 2).stimOutputKind = 0;
  CheckActiveChannel_PgfProcs(s, view);
  EXPECT_EQ(view.chnActive, 2);
}

}  // namespace
