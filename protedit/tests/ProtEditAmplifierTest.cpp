// The Amplifier pane: its two forms and their optional rows, its lists by
// run kind and amplifier, the rows its event's choices show, and the edit
// of the recording mode between voltage and current clamp.
#include "protedit/tests/ProtEditFixture.h"

#include "dialog/ModDialogUt.h"
#include "protocol/ProtPayload.h"

#include <set>

namespace {

using K = ProtocolEventKind;

// Starts each test with amplifier 3 active, one board, no probes and amplifier kind 0; TearDown
// clears amplifierKind and isYmp5N again because the base fixture's ResetRunState leaves both
// fields alone.
class ProtEditAmplifier : public ProtEditor {
 protected:
  void SetUp() override {
    ProtEditor::SetUp();
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.AmplBoards = 1;
    Settings_Setup.Probes = 0;
    State_StimBase.amplifierKind = 0;
    State_StimBase.isYmp5N = false;
  }
  void TearDown() override {
    State_StimBase.amplifierKind = 0;
    State_StimBase.isYmp5N = false;
    ProtEditor::TearDown();
  }
  // Does the same shutdown and module init as the base TearDown, so Open builds the window again
  // from the settings the test has just changed.
  void Reopen() {
    Shutdown_ProtDialog();
    InitModules_ProtDialog();
    ASSERT_NO_FATAL_FAILURE(Open());
  }
  // Reads the current event's payload as an AmplifierPayload, so the current event must be an
  // Amplifier event, as Protocol({K::Amplifier}) makes it.
  static AmplifierPayload& Amplifier() { return As_ProtPayload<AmplifierPayload>(*Current()); }
  // Entry n (from 1) of a list.
  static std::string Entry(int32_t item, int32_t n) {
    // The buffer is zero-filled so the returned text stays terminated even if the call writes
    // nothing.
    char text[256] = {};
    GetListText_ModDialogUt(Dialog_ProtDialog, item, n, StrVar(text));
    return text;
  }
};

// Which of items 78 to 90 exist depends on run kind, amplifier kind, rack flag and probe count.
// For example, adding a rack and four probes to patch clamp adds 78 to 81, and run kind 3 defines
// none of them.
TEST_F(ProtEditAmplifier, TheFormFollowsRunKindAndSetUp) {
  const struct {
    const char* what;
    uint8_t run, amplifier;
    bool several;
    int16_t probes;
    std::set<int32_t> defined;
  } cases[] = {
      {"patch clamp, one board", 0, 0, false, 0, {83, 84, 85, 86, 87, 88, 89, 90}},
      {"patch clamp, rack and probes", 0, 0, true, 4, {78, 79, 80, 81, 83, 84, 85, 86, 87, 88, 89, 90}},
      {"analysis, YMP400", 1, 2, false, 1, {83, 84, 85, 86, 88, 89, 90}},
      {"electrochemistry, YMP5/16 rack", 2, 0, true, 4, {80, 81, 82, 83, 85, 86, 87, 89, 90}},
      {"electrochemistry, other amplifier", 2, 4, true, 0, {82, 85, 86, 89, 90}},
      {"chart recorder", 3, 0, true, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramKind_StimBase = c.run;
    State_StimBase.amplifierKind = c.amplifier;
    State_StimBase.isYmp5N = c.several;
    Settings_Setup.Probes = c.probes;
    // The form is chosen when the dialog opens, so the dialog is reopened after every change of
    // settings.
    ASSERT_NO_FATAL_FAILURE(Reopen());
    // Comparing whole sets reports missing items and extra items alike.
    std::set<int32_t> defined;
    for (int32_t item = 78; item <= 90; ++item)
      if (Defined(item)) defined.insert(item);
    EXPECT_EQ(defined, c.defined);
  }
  // The two forms place the mode list and name item 83 each their own way.
  ProgramKind_StimBase = 2;
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Item(90).Rect.left, 309 + 119);
  EXPECT_EQ(Item(90).Rect.bottom, 166 + 22);
  EXPECT_STREQ(Item(83).Name, "AmplARange");
  EXPECT_EQ(Item(81).Kind, ItemKind::CheckBox);
  ProgramKind_StimBase = 0;
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(Item(90).Rect.left, 309 + 128);
  EXPECT_EQ(Item(90).Rect.bottom, 166 + 20);
  EXPECT_STREQ(Item(83).Name, "AmplCFast");
  EXPECT_EQ(Item(81).Kind, ItemKind::List);
}

// The mode, select and position lists depend on run kind, active amplifier and probes. For
// example, amplifier 3 gives five modes, from "In Out" to "C-Clamp", while amplifier 0 gives two.
TEST_F(ProtEditAmplifier, TheListsFollowTheAmplifier) {
  const struct {
    uint8_t run, active;
    int16_t probes;
    int16_t modes;
    const char* firstMode;
    const char* lastMode;
    int16_t selects, positions;
  } cases[] = {
      {0, 3, 0, 5, "In Out", "C-Clamp", 2, 0},
      {0, 0, 1, 2, "C-Clamp", "V-Clamp", 3, 0},
      {1, 3, 4, 5, "In Out", "C-Clamp", 3, 4},
      {2, 3, 4, 4, "Standby", "Galvanostatic", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.run) + "/" + std::to_string(c.active) + "/" + std::to_string(c.probes));
    ProgramKind_StimBase = c.run;
    Settings_Setup.ActiveAmpl = c.active;
    Settings_Setup.Probes = c.probes;
    State_StimBase.isYmp5N = true;
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ASSERT_EQ(Item(90).EntryCount, c.modes);
    EXPECT_EQ(Entry(90, 1), c.firstMode);
    EXPECT_EQ(Entry(90, c.modes), c.lastMode);
    // Item 81 is a list only in run kinds 0 and 1; in run kind 2 it is a check box.
    if (c.run <= 1) {
      EXPECT_EQ(Item(81).EntryCount, c.selects);
    }
    // Item 78 may be undefined, and then 0 stands in for its count; run kind 1 with four probes
    // lists four positions.
    EXPECT_EQ(Defined(78) ? Item(78).EntryCount : 0, c.positions);
  }
  // These read the dialog left by the last case: electrochemistry with a rack and four probes.
  EXPECT_EQ(Entry(80, 2), "Amplifier-2");
  EXPECT_EQ(Entry(87, 3), "Auto Filters: OFF");
}

// The first row shown is the holding for amplifiers without boards to
// choose, the board or the probe rows for the YMP5/16 as the event asks;
// a lone YMP5/16 has no board rows, so its pane begins at "Auto C-fast".
TEST_F(ProtEditAmplifier, TheEventsChoicesDecideTheRowsShown) {
  // A YMP5/16 rack with AmplSelect 1 starts at row 80 and with AmplSelect 0 at row 81. With four
  // probes, AmplProbeSelect 2 starts at row 78 and 0 at row 79.
  const struct {
    const char* what;
    uint8_t amplifier, active;
    bool several;
    int16_t probes;
    uint8_t select, probeSelect;
    int32_t first;
  } cases[] = {
      {"YMP4", 1, 6, false, 0, 1, 0, 85},
      {"YMP400 of the YMP4 family", 2, 5, true, 0, 1, 0, 81},
      {"YMP5/16 alone", 0, 3, false, 0, 1, 0, 83},
      {"YMP5/16 rack, set", 0, 3, true, 0, 1, 0, 80},
      {"YMP5/16 rack, keep", 0, 3, true, 0, 0, 0, 81},
      {"one probe", 0, 3, true, 1, 1, 0, 80},
      {"probes, set position", 0, 3, true, 4, 1, 2, 78},
      {"probes, keep position", 0, 3, true, 4, 1, 0, 79},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase.amplifierKind = c.amplifier;
    State_StimBase.isYmp5N = c.several;
    Settings_Setup.ActiveAmpl = c.active;
    Settings_Setup.Probes = c.probes;
    // Three boards give the board rows choices to offer.
    Settings_Setup.AmplBoards = 3;
    ASSERT_NO_FATAL_FAILURE(Reopen());
    Protocol({K::Amplifier});
    Amplifier().AmplSelect = c.select;
    Amplifier().AmplProbeSelect = c.probeSelect;
    // The payload was written directly, so the pane is updated again before it is read.
    UpdateEvents_ProtDialog(false);
    int32_t first = 0;
    // The scan stops at the first shown item; if no item is shown, first stays 0.
    for (int32_t item = 78; item <= 90 && first == 0; ++item)
      if (Shown(item)) first = item;
    EXPECT_EQ(first, c.first);
    EXPECT_TRUE(Shown(90));
  }
}

// Going from mode 3 to mode 1 keeps the holding and the capacitances. Going to mode 4 sets them to
// zero, disables items 83 and 84, changes the unit from V to A and the label to "I-membrane".
TEST_F(ProtEditAmplifier, SwitchingToCurrentClampStartsFromZero) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Amplifier});
  AmplifierPayload& a = Amplifier();
  a.AmplMode = 3;
  a.AmplHolding = -0.07;
  a.AmplCFast = a.AmplCSlow = a.AmplCSlowLeak = 1;
  UpdateEvents_ProtDialog(false);
  EXPECT_STREQ(Item(86).Unit, " V");
  ASSERT_TRUE(Set("AmplMode", "1"));
  EXPECT_DOUBLE_EQ(Amplifier().AmplHolding, -0.07);
  EXPECT_EQ(Amplifier().AmplCFast, 1);
  ASSERT_TRUE(Set("AmplMode", "4"));
  EXPECT_EQ(Amplifier().AmplMode, 4);
  EXPECT_EQ(Amplifier().AmplHolding, 0.0);
  EXPECT_EQ(Amplifier().AmplCFast + Amplifier().AmplCSlow + Amplifier().AmplCSlowLeak, 0);
  EXPECT_FALSE(Item(83).Enabled);
  EXPECT_FALSE(Item(84).Enabled);
  EXPECT_STREQ(Item(86).Unit, " A");
  EXPECT_STREQ(Item(85).Text, "I-membrane");
  // A small nonzero holding shows that the switch back to mode 3 sets the holding to zero as well.
  Amplifier().AmplHolding = 1e-10;
  ASSERT_TRUE(Set("AmplMode", "3"));
  EXPECT_EQ(Amplifier().AmplHolding, 0.0);
  EXPECT_TRUE(Item(83).Enabled);
  EXPECT_STREQ(Item(85).Text, "V-membrane");
}

// In the electrochemistry run kind "OCP" is the current clamp; the label
// names the electrode.
TEST_F(ProtEditAmplifier, TheElectrodeHoldingFollowsTheOcpMode) {
  // In run kind 2, mode 2 shows "E-initial" and mode 1 shows "I-initial". The switch to mode 1
  // sets the holding to zero.
  ProgramKind_StimBase = 2;
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Amplifier});
  Amplifier().AmplMode = 2;
  Amplifier().AmplHolding = 0.2;
  UpdateEvents_ProtDialog(false);
  EXPECT_STREQ(Item(85).Text, "E-initial");
  ASSERT_TRUE(Set("AmplMode", "1"));
  EXPECT_EQ(Amplifier().AmplHolding, 0.0);
  EXPECT_STREQ(Item(85).Text, "I-initial");
  EXPECT_FALSE(Item(83).Enabled);
}

TEST_F(ProtEditAmplifier, AReadOnlyPoolKeepsTheMode) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Amplifier});
  Amplifier().AmplMode = 3;
  Amplifier().AmplHolding = -0.05;
  UpdateEvents_ProtDialog(false);
  // The flag is set after the pane shows the event. Set's result is left unchecked: the refusal is
  // judged by the unchanged payload and the notebook line.
  State_StimBase.protocolReadOnly = true;
  Set("AmplMode", "4");
  EXPECT_EQ(Amplifier().AmplMode, 3);
  EXPECT_DOUBLE_EQ(Amplifier().AmplHolding, -0.05);
  EXPECT_TRUE(NotebookHas("Cannot modify read-only protocol."));
}

}  // namespace
