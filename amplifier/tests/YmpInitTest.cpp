/*
 * Checks amplifier naming, the enabling of gain-menu groups, and the start-up sequence. Titles and
 * GainGroupTable run over case tables of model or kind settings. The start-up tests install
 * DriverHooks_YmpInit lambdas that hand back a prepared Ymp5Found. They then call
 * InitializeAndCheckForLife_YmpInit before FinishInitialization_YmpInit, which applies what was
 * found to the settings.
 */
#include "amplifier/YmpInit.h"
#include "amplifier/AmplInit.h"
#include "amplifier/tests/AmpFixture.h"
#include "interface/Y5AD.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using amptest::AmpTest;

struct TitleCase {
  uint8_t model;
  char version;
  const char* name;
  const char* title;
};

class Titles : public AmpTest, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(Titles, ModelGivesNameAndWindowTitle) {
  const TitleCase& c = GetParam();
  Settings_Setup.ActiveAmpl = c.model;
  Settings_Setup.AmplVersion = c.version;
  char title[64];
  SetAmplifierName_YmpInit(title);
  EXPECT_STREQ(State_StimBase.amplifierName, c.name);
  EXPECT_STREQ(title, c.title);
  // The interface board's title is the amplifier name cut to 15 characters.
  EXPECT_STREQ(Board_Y5AD.title, std::string(c.name).substr(0, 15).c_str());
}

// Model 6 at version 'C' reads as local and model 5 at 'D' as remote. Models 9 and 10 give the
// bare names as titles.
INSTANTIATE_TEST_SUITE_P(YmpInit, Titles,
                         ::testing::Values(TitleCase{6, 'C', "YMP400", "YMP400 Local"},
                                           TitleCase{5, 'D', "OVZ4", "OVZ4 Remote"},
                                           TitleCase{3, 0, "YMP16", "YMP16 Amplifier"},
                                           TitleCase{7, 0, "YMP3", "YMP3 Amplifier"},
                                           TitleCase{8, 0, "Axon200B", "Axon-200B Amplifier"},
                                           TitleCase{9, 0, "Amplifier", "Amplifier"},
                                           TitleCase{10, 0, "Undefined", "Undefined"}));

TEST(YmpInit, SuffixedNames) {
  char text[32];
  // With the flag set, the suffix is joined by an underscore instead of a space.
  ToAmplifierName_YmpInit(6, 'C', true, text);
  EXPECT_STREQ(text, "YMP400_Local");
}

struct GroupCase {
  AmplifierKind kind;
  char version;
  bool currentClamp;
  uint8_t ccGain;
  bool lowRange;
  bool highCFast;
  bool low, medium, high;
};

class GainGroupTable : public AmpTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GainGroupTable, ModeEnablesTheGainGroups) {
  const GroupCase& c = GetParam();
  State_StimBase.amplifierKind = static_cast<uint8_t>(c.kind);
  Settings_Setup.AmplVersion = c.version;
  const GainGroups g = ActivateGainMenu_YmpInit(c.currentClamp, c.ccGain, c.lowRange, c.highCFast);
  EXPECT_EQ(g.low, c.low);
  EXPECT_EQ(g.medium, c.medium);
  EXPECT_EQ(g.high, c.high);
}

// Here a YMP5N in voltage clamp enables all groups, and a high C-fast range drops the high group.
// In current clamp, gain code 2 leaves only low and code 1 only medium. A YMP4 at 'A' keeps
// medium, and at 'B' low.
INSTANTIATE_TEST_SUITE_P(
    YmpInit, GainGroupTable,
    ::testing::Values(GroupCase{AmplifierKind::Ymp5n, 0, false, 0, false, false, true, true, true},
                      GroupCase{AmplifierKind::Ymp5n, 0, false, 0, false, true, true, true, false},
                      GroupCase{AmplifierKind::Ymp5n, 0, true, 2, false, false, true, false, false},
                      GroupCase{AmplifierKind::Ymp5n, 0, true, 1, false, false, false, true, false},
                      GroupCase{AmplifierKind::Ymp400, 'C', true, 0, true, false, true, false, false},
                      GroupCase{AmplifierKind::Ymp4, 'A', true, 0, true, false, false, true, false},
                      GroupCase{AmplifierKind::Ymp4, 'B', true, 0, true, false, true, false, false},
                      GroupCase{AmplifierKind::Other, 0, true, 0, false, false, true, true, false}));

// The lambdas copy this without captures, so it lives at namespace scope.
Ymp5Found found;

TEST_F(AmpTest, Ymp16StartThatFindsAPlusRenamesTheModelAndLimitsProbesAndTraces) {
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.ADBoard = 2;
  Settings_Setup.Probes = 20;
  Settings_Setup.MaxStimTraces = 2;
  ActiveAmplToAmplKind_Amplifier();
  found = Ymp5Found{};
  found.amplKind = 4;
  found.boardVersion = 'Q';
  found.boards = 3;
  found.maxSelectors = 16;
  found.selectorVersion = 'B';
  DriverHooks_YmpInit h;
  h.checkForLife = [](bool& f, bool& failure, Ymp5Found& r) {
    f = true;
    failure = false;
    r = found;
  };
  h.finish = [](Ymp5Found& r) { r = found; };
  InstallDriverHooks_YmpInit(h);
  bool ok = false;
  bool failure = true;
  InitializeAndCheckForLife_YmpInit(ok, failure);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(failure);
  // The found amplifier kind 4 turns the selected model 3 into 2 during the check.
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 2);
  FinishInitialization_YmpInit();
  EXPECT_EQ(Settings_Setup.Probes, 16);
  // Finishing takes the 16 selectors as the probe limit, three boards, version 'Q' and selector
  // version 'B'. The name gains the Plus suffix.
  EXPECT_EQ(Settings_Setup.MaxStimTraces, 3);
  EXPECT_EQ(Settings_Setup.AmplBoards, 3);
  EXPECT_EQ(Settings_Setup.AmplVersion, 'Q');
  EXPECT_EQ(GetAmplSettings_AmplInit().selectorVersion, 'B');
  EXPECT_STREQ(State_StimBase.amplifierName, "YMP16_Plus");
  InstallDriverHooks_YmpInit({});
}

TEST_F(AmpTest, StartWithoutInterfaceIsNoUnknownBoard) {
  Settings_Setup.ADBoard = 4;
  bool found = false;
  bool failure = true;
  InitializeAndCheckForLife_YmpInit(found, failure);
  EXPECT_FALSE(failure);
  // AD board 4 counts as no interface: no failure and no notebook entry. Board 5 is unknown.
  EXPECT_FALSE(jvttest::NotebookHas("unknown AD-board."));
  Settings_Setup.ADBoard = 5;
  InitializeAndCheckForLife_YmpInit(found, failure);
  EXPECT_TRUE(failure);
  EXPECT_TRUE(jvttest::NotebookHas("unknown AD-board."));
}

TEST_F(AmpTest, FinishingATelegraphAmplifierClearsItsBoardVersion) {
  Settings_Setup.ActiveAmpl = 8;
  Settings_Setup.AmplVersion = 'B';
  Settings_Setup.AmplBoards = 3;
  ActiveAmplToAmplKind_Amplifier();
  FinishInitialization_YmpInit();
  EXPECT_EQ(Settings_Setup.AmplVersion, 0);
  // A model 8 amplifier keeps no board version and only one board.
  EXPECT_EQ(Settings_Setup.AmplBoards, 1);
  EXPECT_STREQ(State_StimBase.amplifierName, "Axon200B");
}

}  // namespace
