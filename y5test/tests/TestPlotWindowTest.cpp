// The "Test Plot" window on the headless desktop: where its panes go, what
// its switches and keys do to the test-run flags, that the user cannot close
// it, and the curves its plots leave in the panes, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "amptest/TestBase.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/tests/TempLog.h"
#include "dialog/tests/DialogFixture.h"
#include "dialog/tests/PictureCheck.h"
#include "dialog/ModDialogTools.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "platform/Surface.h"
#include "shell/Graphics.h"
#include "platform/Responder.h"
#include "y5test/Y5CalibMenu.h"
#include "y5test/Y5TestGraphics.h"
#include "y5test/Y5Tester.h"

namespace {

constexpr char kId[] = "TestPlot";

class TestPlotWindow : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_JVTBase();
    InitModule_JVT();
    InitModule_TestBase();
    InitModule_Y5TestGraphics();
  }
  void TearDown() override {
    Shutdown_Y5TestGraphics();
    DialogFixture::TearDown();
  }
  static DialogRecord& D() { return GraphDialog_Y5TestGraphics; }
  static Rect PaneRect(const char* name) { return ToRect_ModDialogTools(Item(kId, name).Rect); }
  static const Surface& Screen() { return *ContentSurface_Desktop(D().MacWindow); }
  // A band of rows of a pane around a fraction of its height (0 bottom, 1 top).
  static Rect Band(const Rect& pane, double fromBottom, int32_t halfHeight = 2) {
    const int32_t y = pane.bottom - 1 - static_cast<int32_t>(std::lround(fromBottom * (pane.bottom - pane.top - 1)));
    return {pane.left + 2, y - halfHeight, pane.right - 2, y + halfHeight + 1};
  }
};

const Pixel kBlack = MakePixel(0, 0, 0);

TEST_F(TestPlotWindow, PanesTakeTheirLayoutAndOnlyTheAskedSwitchesShow) {
  struct Case {
    bool data, top, bottom, controls;
  };
  const Case cases[] = {
      {true, true, true, true}, {true, true, false, true}, {false, true, true, false}, {false, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.data << c.top << c.bottom << c.controls);
    Initialize_Y5TestGraphics(c.data, c.top, c.bottom, c.controls);
    RunLoop();
    ASSERT_TRUE(DialogOpen_Y5TestGraphics());
    const PaneLayout_Y5TestGraphics l = Layout_Y5TestGraphics(c.data, c.top, c.bottom, c.controls);
    const struct {
      const char* name;
      bool wanted;
      GraphicsWindow pane;
      int32_t height, bottom;
    } panes[] = {{"DataWindow", c.data, DataWindow_Y5TestGraphics, l.dataHeight, l.dataBottom},
                 {"TopWindow", c.top, TopWindow_Y5TestGraphics, l.topHeight, l.topBottom},
                 {"BottomWindow", c.bottom, BottomWindow_Y5TestGraphics, l.bottomHeight, l.bottomBottom}};
    for (const auto& p : panes) {
      SCOPED_TRACE(p.name);
      const DialogItem& it = Item(kId, p.name);
      EXPECT_EQ(it.Visible, p.wanted);
      EXPECT_EQ(p.pane != nullptr, p.wanted);
      if (!p.wanted) continue;
      EXPECT_EQ(it.Rect.bottom, p.bottom);
      EXPECT_EQ(it.Rect.bottom - it.Rect.top, p.height);
      EXPECT_EQ(it.Rect.left, 2);
      EXPECT_EQ(it.Rect.right, 505);
    }
    EXPECT_EQ(Item(kId, "Abort").Visible, c.controls);
    EXPECT_EQ(Item(kId, "WriteState").Visible, c.controls);
    for (const char* hidden : {"Stop", "Continue", "Repeat", "Generator"}) EXPECT_FALSE(Item(kId, hidden).Visible);
  }
}

TEST_F(TestPlotWindow, AskingForNothingOpensNothingButClearsTheFlags) {
  Aborted_TestBase = Stopped_TestBase = Continue_TestBase = true;
  Initialize_Y5TestGraphics(false, false, false, false);
  EXPECT_FALSE(DialogOpen_Y5TestGraphics());
  EXPECT_FALSE(Aborted_TestBase || Stopped_TestBase || Continue_TestBase);
  EXPECT_EQ(DataWindow_Y5TestGraphics, nullptr);
}

TEST_F(TestPlotWindow, SwitchesAndKeysSetTheFlagsAndTheWindowStaysOpen) {
  Initialize_Y5TestGraphics(true, false, false, true);
  RunLoop();
  Activate_Y5TestGraphics(true, true, true, true, false);
  EXPECT_TRUE(Item(kId, "Repeat").Visible && Item(kId, "Stop").Visible && Item(kId, "Continue").Visible);
  RunLoop();
  Click(kId, "Abort");
  RunLoop();
  EXPECT_TRUE(DoAbort_Y5TestGraphics());
  Type("S");
  Submit();
  EXPECT_TRUE(DoStop_Y5TestGraphics());
  Key("space");
  Submit();
  EXPECT_TRUE(DoRepeat_Y5TestGraphics());
  EXPECT_FALSE(Repeat_TestBase);
  // A key no switch takes means "go on".
  Type("x");
  Submit();
  EXPECT_TRUE(DoContinue_Y5TestGraphics());
  Activate_Y5TestGraphics(false, false, false, false, false);
  EXPECT_FALSE(Stopped_TestBase || Continue_TestBase || Repeat_TestBase);
  EXPECT_FALSE(Item(kId, "Stop").Visible);
  EXPECT_FALSE(Close_ModDialog(&D()));
  EXPECT_TRUE(DialogOpen_Y5TestGraphics());
  Hide_Y5TestGraphics();
  EXPECT_EQ(DataWindow_Y5TestGraphics, nullptr);
  Shutdown_Y5TestGraphics();
  EXPECT_FALSE(DialogOpen_Y5TestGraphics());
}

// A pending press answers the question in the window, also without asking.
TEST_F(TestPlotWindow, TheAbortQuestionReadsTheWindow) {
  Initialize_Y5TestGraphics(true, false, false, true);
  RunLoop();
  EXPECT_FALSE(Abort_Y5TestGraphics(false));
  Type("q");
  Submit();
  EXPECT_TRUE(Abort_Y5TestGraphics(false));
}

// Without a person at the desktop the wait is a question to the modal
// responder: a queued answer presses the switch it names when that switch
// shows, and the default presses Continue, never Abort.
TEST_F(TestPlotWindow, TheWaitIsAnsweredWithoutAPerson) {
  Initialize_Y5TestGraphics(true, false, false, true);
  RunLoop();
  struct Case {
    int32_t answer;  // 0: none queued
    bool aborted, stopped, continued, generator;
    const char* took;  // as the log has it
  };
  const Case cases[] = {{0, false, false, true, false, "item 3 (Continue)"},
                        {1, true, false, false, false, "item 1 (Abort)"},
                        {3, false, false, true, false, "item 3 (Continue)"},
                        {5, false, false, false, true, "item 5 (Generator)"},
                        {2, false, false, false, false, "item 2"}};  // Stop does not show
  TempLog log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Aborted_TestBase = GeneratorOn_TestBase = false;
    Activate_Y5TestGraphics(false, false, true, true, false);
    if (c.answer != 0) PushAnswer_Responder(ModalAnswer{c.answer, {}});
    const std::size_t asked = Asked_Responder().size();
    WaitForInput_Y5TestGraphics();
    ASSERT_EQ(Asked_Responder().size(), asked + 1);
    EXPECT_EQ(Asked_Responder().back().texts, (std::vector<std::string>{"Test Plot", "Abort", "Continue", "Generator"}));
    EXPECT_EQ(Asked_Responder().back().defaultItem, 3);
    EXPECT_EQ(Aborted_TestBase, c.aborted);
    EXPECT_EQ(Stopped_TestBase, c.stopped);
    EXPECT_EQ(Continue_TestBase, c.continued);
    EXPECT_EQ(GeneratorOn_TestBase, c.generator);
  }
  // Every answer, a script's too, is logged with the question it took.
  std::istringstream text(log.Text());
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), std::size(cases)) << log.Text();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].ends_with(std::string(" - Test Plot Abort Continue Generator -> ") + cases[i].took))
        << lines[i];
  }
  // The abort question that asks waits the same way and goes on.
  Aborted_TestBase = false;
  EXPECT_FALSE(Abort_Y5TestGraphics(true));
  PushAnswer_Responder(ModalAnswer{1, {}});
  EXPECT_TRUE(Abort_Y5TestGraphics(true));
  Aborted_TestBase = GeneratorOn_TestBase = false;
}

// A run opens the window only while the switch file "Y5Debug.On" exists,
// and closes it when it ends.
TEST_F(TestPlotWindow, ARunOpensTheWindowOnlyWithTheServiceSwitchFile) {
  char pattern[] = "/tmp/y5test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/";
  const std::string previous = DefaultDir_IOBase;
  ASSERT_TRUE(SetDirectory_IOFiles(StrRef::FromC(folder.c_str())));
  for (const bool service : {false, true, false}) {
    SCOPED_TRACE(service);
    std::filesystem::remove(folder + "Y5Debug.On");
    if (service) std::ofstream(folder + "Y5Debug.On") << "1\n";
    {
      TestWindow_Y5CalibMenu window;
      RunLoop();
      EXPECT_EQ(DialogOpen_Y5TestGraphics(), service);
      EXPECT_EQ(DataWindow_Y5TestGraphics != nullptr && TopWindow_Y5TestGraphics != nullptr &&
                    BottomWindow_Y5TestGraphics != nullptr,
                service);
      if (service) {
        EXPECT_TRUE(Item(kId, "Abort").Visible && Item(kId, "WriteState").Visible);
      }
    }
    EXPECT_FALSE(DialogOpen_Y5TestGraphics());
  }
  SetDirectory_IOFiles(StrRef::FromC(previous.c_str()));
  std::filesystem::remove_all(pattern);
}

TEST_F(TestPlotWindow, SamplePlotDrawsTheCurveWhereItsValuesSay) {
  Initialize_Y5TestGraphics(true, false, false, true);
  RunLoop();
  // Three quarters of the way up, across the whole pane.
  std::vector<int16_t> samples(200, 500);
  PlotData_Y5TestGraphics(-1000, 1000, int32_t(samples.size()), samples.data(), true);
  RunLoop();
  const Rect pane = PaneRect("DataWindow");
  const Surface& s = Screen();
  EXPECT_GT(PixelsOf_DialogTest(s, Band(pane, 0.75), kBlack), (pane.right - pane.left) / 2);
  EXPECT_EQ(PixelsOf_DialogTest(s, Band(pane, 0.25, 10), kBlack), 0);
  // The zero axes in blue at the middle (y = 0) and near the top (y = 1 of 1000).
  const Pixel blue = ToPixel(Blue_Graphics);
  EXPECT_GT(PixelsOf_DialogTest(s, Band(pane, 0.5), blue), (pane.right - pane.left) / 2);
  // The next record keeps the previous one in yellow behind it.
  std::vector<int16_t> lower(200, -500);
  PlotData_Y5TestGraphics(-1000, 1000, int32_t(lower.size()), lower.data(), false);
  RunLoop();
  const Surface& t = Screen();
  EXPECT_GT(PixelsOf_DialogTest(t, Band(pane, 0.75), ToPixel(Yellow_Graphics)), (pane.right - pane.left) / 2);
  EXPECT_GT(PixelsOf_DialogTest(t, Band(pane, 0.25), kBlack), (pane.right - pane.left) / 2);
  KeepSurface_Test(t, "test-plot-samples.png");
}

// Gain 5 and phase -30 up to bin 63, then -250: the gain line runs on, the
// phase line breaks at the jump of 220 degrees; the reference curve is red.
// The values lie off the grid lines.
TEST_F(TestPlotWindow, BodePlotsDrawGainPhaseAndTheReference) {
  Initialize_Y5TestGraphics(false, true, true, true);
  RunLoop();
  const int32_t n = 256;
  const double dt = 5e-6;
  std::vector<float> values(2 * n, 0);
  for (int32_t i = 0; i < n; ++i) {
    values[i] = 5;
    values[n + i] = i < 64 ? -30 : -250;
  }
  AxesForGainAndPhase_Y5TestGraphics(n, dt, 2, -1, -270, TopWindow_Y5TestGraphics, BottomWindow_Y5TestGraphics);
  PlotGainAndPhase_Y5TestGraphics(n, values.data(), dt, TopWindow_Y5TestGraphics, BottomWindow_Y5TestGraphics);
  RunLoop();
  const Rect gain = PaneRect("TopWindow");
  const Rect phase = PaneRect("BottomWindow");
  const Surface& s = Screen();
  const double xMin = -0.5 - std::log10(n * dt), xMax = 0.5 - std::log10(2 * dt);
  auto column = [&](const Rect& p, double f) {
    return p.left + static_cast<int32_t>((std::log10(f) - xMin) / (xMax - xMin) * (p.right - p.left));
  };
  const double df = 1 / (n * dt);
  const int32_t early = column(gain, 10 * df), late = column(gain, 100 * df);
  const Rect g = Band(gain, (std::log10(5.0) + 1) / 3);
  EXPECT_GT(PixelsOf_DialogTest(s, {early, g.top, late, g.bottom}, kBlack), (late - early) / 2);
  const Rect lowPhase = Band(phase, 240.0 / 360);
  const Rect highPhase = Band(phase, 20.0 / 360);
  EXPECT_GT(PixelsOf_DialogTest(s, {column(phase, 5 * df), lowPhase.top, column(phase, 50 * df), lowPhase.bottom},
                                kBlack),
            (column(phase, 50 * df) - column(phase, 5 * df)) / 2);
  EXPECT_GT(PixelsOf_DialogTest(s, {column(phase, 70 * df), highPhase.top, column(phase, 120 * df),
                                    highPhase.bottom},
                                kBlack),
            (column(phase, 120 * df) - column(phase, 70 * df)) / 2);
  // No line joins the two phases at the jump between bins 63 and 64 (rows
  // between the grid lines of -180 and -90).
  const int32_t jump = column(phase, 63.5 * df);
  EXPECT_EQ(PixelsOf_DialogTest(s, {jump - 1, Band(phase, 0.45).bottom, jump + 2, Band(phase, 0.28).top}, kBlack), 0);
  const Pixel red = ToPixel(Red_Graphics);
  EXPECT_EQ(PixelsOf_DialogTest(s, gain, red), 0);
  PlotReferenceGainAndPhase_Y5TestGraphics(5, 14000, 0.7, TopWindow_Y5TestGraphics, BottomWindow_Y5TestGraphics);
  RunLoop();
  const Surface& t = Screen();
  // Below its corner the reference runs at gain 5 too, in red.
  const int32_t flat = column(gain, 2000);
  EXPECT_GT(PixelsOf_DialogTest(t, {gain.left, g.top, flat, g.bottom}, red), 5);
  EXPECT_GT(PixelsOf_DialogTest(t, phase, red), 20);
  KeepSurface_Test(t, "test-plot-bode.png");
}

TEST_F(TestPlotWindow, RawPlotsDrawAxesInGreenAndTheSamples) {
  Initialize_Y5TestGraphics(true, false, false, true);
  RunLoop();
  std::vector<int16_t> samples(100, 16000);
  PlotRawData_Y5TestGraphics(-32768, 32767, 1e-4, 0, int32_t(samples.size()), samples.data(), true,
                             Yellow_Graphics);
  RunLoop();
  const Rect pane = PaneRect("DataWindow");
  const Surface& s = Screen();
  EXPECT_GT(PixelsOf_DialogTest(s, pane, ToPixel(Green_Graphics)), 100);
  // 16000 of 32767 above the middle; drawn from x 0 (0.14 of the width in).
  const Rect band = Band(pane, (16000.0 + 32768) / 65535);
  const int32_t start = pane.left + static_cast<int32_t>(0.14 / 1.14 * (pane.right - pane.left)) + 3;
  EXPECT_GT(PixelsOf_DialogTest(s, {start, band.top, pane.right - 3, band.bottom}, kBlack), (pane.right - start) / 2);
  EXPECT_EQ(PixelsOf_DialogTest(s, {pane.left + 2, band.top, start - 6, band.bottom}, kBlack), 0);
  KeepSurface_Test(s, "test-plot-raw.png");
  // An input without its scaling has no volts to label: the samples alone.
  AdcUnitsPerVolt_JVTBase[0] = 0;
  PlotRawData_Y5TestGraphics(-32768, 32767, 1e-4, 0, int32_t(samples.size()), samples.data(), true,
                             Yellow_Graphics);
  RunLoop();
  EXPECT_EQ(PixelsOf_DialogTest(Screen(), pane, ToPixel(Green_Graphics)), 0);
  EXPECT_GT(PixelsOf_DialogTest(Screen(), {start, band.top, pane.right - 3, band.bottom}, kBlack), 0);
}

TEST_F(TestPlotWindow, WithoutTheWindowPlotsAndWaitsReturnAtOnce) {
  std::vector<int16_t> samples(10, 1);
  PlotData_Y5TestGraphics(-1, 1, 10, samples.data(), true);
  PlotRawData_Y5TestGraphics(-1, 1, 1e-3, 0, 10, samples.data(), true, Yellow_Graphics);
  Pausing_TestBase = true;
  Wait_Y5TestGraphics();
  EXPECT_FALSE(DialogOpen_Y5TestGraphics());
}

}  // namespace

namespace {

int32_t stateWrites = 0;

// The pause point after a measurement, answered in the window: without
// pausing it takes the pending answer; with pausing it waits for Continue or
// Abort and hides its switches again; the state writer runs when asked for.
TEST_F(TestPlotWindow, ThePausePointWaitsForContinueOrAbort) {
  Initialize_Y5TestGraphics(true, false, false, true);
  RunLoop();
  void (*const writer)() = WriteStateProc_Protocol;
  WriteStateProc_Protocol = [] { ++stateWrites; };
  struct Case {
    bool pausing;
    const char* keys;
    bool goOn;
  };
  const Case cases[] = {{false, nullptr, true}, {false, "q", false}, {true, "C", true}, {true, "Q", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pausing << (c.keys ? c.keys : "-"));
    Aborted_TestBase = false;
    Pausing_TestBase = c.pausing;
    if (c.keys != nullptr) Type(c.keys);
    Submit();
    stateWrites = 0;
    WriteState_TestBase = true;
    EXPECT_EQ(TestSignal_Y5Tester(0, 0, 1.0, 5e-6, 1.0), c.goOn);
    EXPECT_EQ(stateWrites, 1);
    EXPECT_FALSE(Item(kId, "Continue").Visible);
    EXPECT_FALSE(Item(kId, "Generator").Visible);
  }
  // While pausing, the generator switch starts the live signal, plotted in
  // the data pane around its middle (no interface answers: a flat record).
  DataPlotting_TestBase = true;
  Pausing_TestBase = true;
  Aborted_TestBase = false;
  Type("GC");
  Submit();
  EXPECT_TRUE(TestSignal_Y5Tester(0, 0, 1.0, 5e-6, 1.0));
  RunLoop();
  const Rect pane = PaneRect("DataWindow");
  EXPECT_GT(PixelsOf_DialogTest(Screen(), Band(pane, 0.5), kBlack), (pane.right - pane.left) / 2);
  DataPlotting_TestBase = false;
  Pausing_TestBase = false;
  WriteStateProc_Protocol = writer;
  WriteState_TestBase = false;
}

}  // namespace
