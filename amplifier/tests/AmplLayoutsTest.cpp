// The amplifier window's layout files under the dialog toolkit's
// write-all-dialogs switch, with a window that the test builds or refuses
// and a layout store that only notes the file names.
#include "amplifier/AmplInit.h"
#include "amplifier/Ymp4Dialog.h"
#include "amplifier/tests/AmpFixture.h"
#include "dialog/DialogHooks.h"
#include "dialog/ModDialog.h"
#include "platform/Responder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using amptest::AmpTest;

// Records the layout file names stored, the amplifier name each window build saw, the model whose
// build fails (255 refuses none), and how often the window record was cleared.
struct World {
  std::vector<std::string> stored;
  std::vector<std::string> built;  // the amplifier name each build saw
  uint8_t refusedModel = 255;
  int cleared = 0;
};
World world;
DialogRecord window;

// Notes the run state's amplifier name when the window is built, which shows the amplifier start
// finished before the build. The build fails for the chosen model.
bool Build() {
  world.built.push_back(State_StimBase.amplifierName);
  return Settings_Setup.ActiveAmpl != world.refusedModel;
}

class AmplLayouts : public AmpTest {
 protected:
  // Every question is answered automatically, so an alert cannot stop the run. The dialog hooks
  // are saved, then the layout store is replaced by one that only notes file names. All three hide
  // flags start set, so the test can see writing every layout clear them.
  void SetUp() override {
    AmpTest::SetUp();
    world = World{};
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    savedDialogHooks = InstalledHooks_ModDialog();
    Hooks_ModDialog hooks = savedDialogHooks;
    hooks.storeLayout = [](DialogPtr, StrRef file) {
      world.stored.emplace_back(file.view());
      return true;
    };
    InstallHooks_ModDialog(hooks);
    StartHooks_AmplInit start;
    start.buildWindow = Build;
    start.clearWindow = [] { ++world.cleared; };
    start.window = &window;
    start.windowName = "Amplifier";
    InstallStartHooks_AmplInit(start);
    Settings_Setup.ActiveAmpl = 4;
    Settings_Setup.HideCompItems = Settings_Setup.HideChargeItems = Settings_Setup.HideDensityItems = true;
  }
  // Puts back the dialog hooks saved in SetUp and empties the start hooks, so later tests see
  // neither the fake store nor the fake window.
  void TearDown() override {
    Shutdown_Ymp4Dialog();
    WriteAllDialogs_ModDialog = false;
    InstallHooks_ModDialog(savedDialogHooks);
    InstallStartHooks_AmplInit({});
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::ByBackend);
    AmpTest::TearDown();
  }
  Hooks_ModDialog savedDialogHooks{};
};

// Collects the texts of every question asked, across all questions, for searching.
std::vector<std::string> AlertTexts() {
  std::vector<std::string> texts;
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) texts.push_back(t);
  return texts;
}

// Matches a substring, since the alert text may hold more than the window's name.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t.find(text) != std::string::npos) return true;
  return false;
}

// The YMP4 mode window's own layout, written last, needs the window system:
// the program's test sees it.
TEST_F(AmplLayouts, EveryAmplifierGetsItsLayoutInOrder) {
  // Eight layouts are stored in a fixed order, each built after a clear. The first build saw YMP3
  // and the last YMP16_USB. The configuration is left on model 1 with 8 boards, and no question
  // was asked.
  WriteAllDialogs_ModDialog = true;
  EXPECT_TRUE(InitializeDialog_AmplInit());
  const std::vector<std::string> expected = {
      "Amplifier_YMP3.dia",          "Amplifier_Kelo40.dia",       "Amplifier_YMP16_Plus.dia",
      "Amplifier_YMP400_remote.dia", "Amplifier_YMP400_local.dia", "Amplifier_YMP4_remote.dia",
      "Amplifier_YMP4_local.dia",    "Amplifier_YMP16_USB.dia"};
  EXPECT_EQ(world.stored, expected);
  EXPECT_EQ(world.cleared, 8) << "each window is built from a cleared record";
  // The amplifier layer finished its start for the pretended amplifier
  // before its window was built.
  EXPECT_EQ(world.built.front(), "YMP3");
  EXPECT_EQ(world.built.back(), "YMP16_USB");
  EXPECT_FALSE(Settings_Setup.HideCompItems || Settings_Setup.HideChargeItems || Settings_Setup.HideDensityItems)
      << "hidden items are laid out too";
  EXPECT_EQ(Settings_Setup.ActiveAmpl, 1) << "the configuration is left at the last amplifier";
  EXPECT_EQ(Settings_Setup.AmplBoards, 8);
  EXPECT_TRUE(AlertTexts().empty());
}

// Refusing model 2 raises an alert naming its layout, and only seven files are stored. The file
// after the refused one takes its place at index 2, so the run goes on past the failure.
TEST_F(AmplLayouts, AWindowThatCannotBeBuiltIsToldAndTheOthersAreStillWritten) {
  WriteAllDialogs_ModDialog = true;
  world.refusedModel = 2;
  EXPECT_TRUE(InitializeDialog_AmplInit());
  EXPECT_TRUE(Contains(AlertTexts(), "Error initializing: Amplifier_YMP16_Plus")) << ::testing::PrintToString(AlertTexts());
  EXPECT_EQ(world.stored.size(), 7u);
  for (const std::string& name : world.stored) EXPECT_NE(name, "Amplifier_YMP16_Plus.dia");
  EXPECT_EQ(world.stored[2], "Amplifier_YMP400_remote.dia");
}

// Without the switch, only the configured model's window is built, and a refused build makes the
// start fail. In the analysis-only run no window is built and the start still succeeds. The
// configured model stays at 4 in every case.
TEST_F(AmplLayouts, WithoutTheSwitchTheWindowOfTheConfigurationIsBuiltAndNothingStored) {
  struct Case {
    bool analysisOnly;
    bool refused;
    bool result;
    size_t builds;
  };
  // Each case gives analysis-only, whether the build is refused, the expected result and the
  // number of builds.
  const Case cases[] = {{false, false, true, 1}, {false, true, false, 1}, {true, false, true, 0}};
  for (const Case& c : cases) {
    world = World{};
    State_StimBase.analysisOnly = c.analysisOnly;
    world.refusedModel = c.refused ? Settings_Setup.ActiveAmpl : 255;
    EXPECT_EQ(InitializeDialog_AmplInit(), c.result) << c.analysisOnly << c.refused;
    EXPECT_EQ(world.built.size(), c.builds);
    EXPECT_TRUE(world.stored.empty());
    EXPECT_EQ(Settings_Setup.ActiveAmpl, 4);
  }
  State_StimBase.analysisOnly = false;
}

}  // namespace
