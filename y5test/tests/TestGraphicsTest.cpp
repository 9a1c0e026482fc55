/*
 * Checks the test-graphics module with no plot window open. It covers how typed keys answer the
 * abort question and set the test-run flags, that a wait returns at once, that starting all
 * modules clears a previous run's flags, and the pure helpers for pane layout, raw axis steps and
 * Bode curves. The key tests type through headless scripts into a terminal fixture, and each case
 * starts the test base afresh so one case's flags cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "amptest/TestBase.h"
#include "editor/EditState.h"
#include "editor/tests/TerminalFixture.h"
#include "platform/HeadlessBackend.h"
#include "y5test/NoiseSpectrum.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5Tester.h"

namespace {

class NotebookKeys : public TerminalFixture {
 protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    ListConsole_EditState = t;
    InitModule_TestBase();
    InitModule_Y5TestGraphics();
  }
  void TearDown() override {
    // Cleared before the fixture's own teardown so no later test keeps this fixture's console.
    ListConsole_EditState = nullptr;
    TerminalFixture::TearDown();
  }
  void Type(const char* text) {
    std::string error;
    // The text goes through a headless "type" script; a script that fails stops the test with its
    // error.
    ASSERT_TRUE(RunScript_Headless(("type " + std::string(text) + "\n").c_str(), error)) << error;
  }
};

TEST_F(NotebookKeys, WithoutTheWindowKeysAnswerTheAbortQuestion) {
  struct Case {
    const char* keys;  // nullptr: none typed
    bool aborted, stopped, continued;
    char control = 0;  // a letter typed with Control instead
  };
  const Case cases[] = {
      {nullptr, false, false, false}, {"q", true, false, false}, {"Q", true, false, false},
      {"s", false, true, false},      {"S", false, true, false}, {"x", false, false, true},
      // Control-B types the character of code 2, which aborts like Q.
      {"^B", true, false, false, 'b'},
      // Control-C (code 3) is just another key.
      {"^C", false, false, true, 'c'},
  };
  for (const Case& c : cases) {
    // Clears the abort, stop and continue flags the case before left.
    InitModule_TestBase();
    Settle();
    // Control cases are checked first; their keys text only labels the failure message.
    if (c.control != 0) {
      Control(c.control);
    } else if (c.keys != nullptr) {
      Type(c.keys);
    }
    EXPECT_EQ(Abort_Y5TestGraphics(true), c.aborted) << (c.keys ? c.keys : "none");
    EXPECT_EQ(Stopped_TestBase, c.stopped) << (c.keys ? c.keys : "none");
    EXPECT_EQ(Continue_TestBase, c.continued) << (c.keys ? c.keys : "none");
  }
  // Once aborted it stays so without reading keys.
  InitModule_TestBase();
  Settle();
  Type("q");
  ASSERT_TRUE(Abort_Y5TestGraphics(false));
  // If this key were read it would set Continue, so Continue staying false below shows the keys go
  // unread.
  Type("x");
  EXPECT_TRUE(Abort_Y5TestGraphics(false));
  EXPECT_FALSE(Continue_TestBase);
}

TEST(TestGraphics, WaitDoesNotWaitWithoutTheWindow) {
  Pausing_TestBase = true;
  Wait_Y5TestGraphics();
  // Reset before the check so a failure cannot leave pausing on for later tests.
  Pausing_TestBase = false;
  EXPECT_FALSE(DialogOpen_Y5TestGraphics());
}

// A run starts with the modules as at program start: an abort or stop a
// user gave the run before does not end this one at its first pause, and the
// spectra bin as they should.
TEST(TestGraphics, AllModulesStartClearOfTheRunBefore) {
  Aborted_TestBase = true;
  Stopped_TestBase = true;
  BinConstant_SpectrumReal = 3;
  InitAllModules_Y5Tester();
  EXPECT_FALSE(Aborted_TestBase);
  EXPECT_FALSE(Stopped_TestBase);
  EXPECT_EQ(BinConstant_SpectrumReal, 10);
}

TEST(TestGraphics, PaneLayout) {
  struct Case {
    bool data, top, bottom, controls;
    PaneLayout_Y5TestGraphics layout;
  };
  // Each tuple gives a height and a bottom row for the data, top and bottom panes. In the first
  // case the data pane ends at 114, the top pane's 54 rows end at 172 and the bottom's at 230. A
  // pane not asked for has zeros, and without controls the last pane reaches 254.
  const Case cases[] = {
      {true, true, true, true, {112, 114, 54, 172, 54, 230}},
      {true, true, false, true, {150, 152, 73, 230, 0, 0}},
      {true, false, true, false, {166, 168, 0, 0, 81, 254}},
      {false, true, true, true, {0, 0, 112, 114, 112, 230}},
      {false, false, true, false, {0, 0, 0, 0, 252, 254}},
  };
  for (const Case& c : cases) {
    const PaneLayout_Y5TestGraphics l = Layout_Y5TestGraphics(c.data, c.top, c.bottom, c.controls);
    EXPECT_EQ(l.dataHeight, c.layout.dataHeight);
    EXPECT_EQ(l.dataBottom, c.layout.dataBottom);
    EXPECT_EQ(l.topHeight, c.layout.topHeight);
    EXPECT_EQ(l.topBottom, c.layout.topBottom);
    EXPECT_EQ(l.bottomHeight, c.layout.bottomHeight);
    EXPECT_EQ(l.bottomBottom, c.layout.bottomBottom);
  }
}

TEST(TestGraphics, RawAxisSteps) {
  EXPECT_DOUBLE_EQ(RawAxisStep_Y5TestGraphics(0.9), 0.05);
  EXPECT_DOUBLE_EQ(RawAxisStep_Y5TestGraphics(20.0), 2.0);
  EXPECT_DOUBLE_EQ(RawAxisStep_Y5TestGraphics(100.0), 10.0);
}

TEST(TestGraphics, BodeCurveStartsAtTheFirstPositiveGainAndBreaksPhaseJumps) {
  const int32_t n = 16;
  // The first n values are the gains and the next n the phases; only the first 8 bins are set.
  std::vector<float> values(2 * n, 0.0f);
  const float gains[8] = {0, -1, 0, 1, 0.5f, 0.25f, 0.1f, 0};
  const float phases[8] = {0, 0, 0, -10, -20, -230, -240, 0};
  for (int32_t i = 0; i < 8; ++i) {
    values[i] = gains[i];
    values[n + i] = phases[i];
  }
  const double dt = 1e-3;
  const auto curve = BodeCurve_Y5TestGraphics(n, values.data(), dt, -270);
  ASSERT_EQ(curve.size(), 4u);  // bins 3..6; 1 and 2 have no positive gain
  EXPECT_TRUE(std::isfinite(curve[0].gain));
  // x is the decimal log of bin 3's frequency: 3 / (16 * 1e-3) = 187.5 Hz.
  EXPECT_DOUBLE_EQ(curve[0].x, std::log10(3 / (n * dt)));
  EXPECT_DOUBLE_EQ(curve[0].gain, 0);
  // Bin 4 joins its phase to bin 3's (-10 to -20); bin 5's jump of 210 degrees breaks the line;
  // bin 6 joins again (-230 to -240).
  EXPECT_TRUE(curve[1].phaseLine);
  EXPECT_FALSE(curve[2].phaseLine);  // -20 to -230
  EXPECT_TRUE(curve[3].phaseLine);
}

}  // namespace
