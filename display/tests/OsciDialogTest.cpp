// The "Oscilloscope" window on the headless desktop, addressed as macros
// address it: identifier "O" and item names. Its items, statistics line and
// title, the cursor, measure and scan switches, the scaling controls, and the
// pictures of one sweep, an overlaid series and a paged long trace, checked
// by pixel probes where the samples say the ink must be.
#include "display/tests/DisplayFixture.h"

#include "display/DisplayLabels.h"
#include "tree/MarkerProcs.h"
#include "platform/Png.h"
#include "platform/tests/PictureFolder.h"

namespace {

// Read by the neighbour hooks installed in SetUp: tests flip these to say whether an analysis
// function is selected and whether continuous acquisition runs.
bool analysisSelected = true;
bool continuous = false;
bool AnalysisSelected() { return analysisSelected; }
bool Continuous() { return continuous; }

class Oscilloscope : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    analysisSelected = true;
    continuous = false;
    // Replaces the empty hooks the fixture installed, so the window's mode switches ask the two
    // flags above.
    NeighbourHooks_OsciDialog hooks{};
    hooks.analysisFunctionSelected = AnalysisSelected;
    hooks.continuousRunning = Continuous;
    InstallNeighbourHooks_OsciDialog(hooks);
    Settings_Setup.GridMode = 3;  // the probes look at traces alone unless a test wants labels
    Settings_Setup.ZeroLine = false;
    Settings_Setup.FixedYScale = true;
    Settings_Setup.AutoYScaling = false;
    for (int32_t i = 0; i < kSlots_Display; ++i) {
      Settings_Setup.FixedYmin[i] = -10;
      Settings_Setup.FixedYmax[i] = 10;
    }
    Settings_Setup.FixedXWidth = false;
    Settings_Setup.StartTime = 0;
    Settings_Setup.EndTime = 1;
    Settings_Setup.OverlayTraces = Settings_Setup.OverlaySweeps = Settings_Setup.OverlayAll = false;
    // Trace 1 in green: black is the frame's and the labels' colour.
    Settings_Setup.TraceRGB[1] = RGBColor_Setup{0, 40000, 0};
  }

  // Draws the whole sweep, then lets the queued events run so the picture reaches the window.
  void Show(TreeNode series, TreeNode sweep) {
    ASSERT_TRUE(Sweep_Display(group, series, sweep, true, false, true));
    RunLoop();
  }

  // The screen as a person sees it, saved and read back.
  Surface Picture(const char* name) {
    // Forces a redraw and lets it finish before the screen is saved, so the file shows the current
    // state.
    Update_ModDialog(&Dialog_OsciDialog);
    RunLoop();
    EXPECT_TRUE(pictures.SaveScreen(name));
    Surface image;
    EXPECT_EQ(ReadPng_Surface(pictures.Path(name).c_str(), image), 0) << Error_Png;
    return image;
  }

  // Pixels of `colour` within `radius` of the world point (x, y) of the
  // drawing area.
  // The screen shows the off-screen picture, drawn in slot 1's scaling.
  static void Scale(int32_t count = 1) {
    // Maps the drawing area to the X and Y window of the given slot, so world points convert to
    // the screen pixels where that slot's traces were drawn.
    const DisplayBufferSlot& slot = State_Display.DisplayBuffers[count];
    SetScaling_Graphics(Screen(), slot.XStart, slot.YMin, slot.XEnd, slot.YMax);
  }
  // Counts pixels of the colour in a square 2 × radius + 1 wide around the point: radius 1 is 3 ×
  // 3 pixels.
  static int32_t InkNear(const Surface& s, double x, double y, const RGBColor_Setup& colour, int32_t radius = 1,
                         int32_t count = 1) {
    Scale(count);
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(Screen(), x, y, h, v);
    // The setup colour goes through Colour_Display first, so the comparison uses the colour the
    // display actually draws with.
    return PixelsOf_Test(s, Rect{h - radius, v - radius, h + radius + 1, v + radius + 1}, ToPixel(Colour_Display(colour)));
  }
  // Counts pixels of the colour in the screen rectangle between two world points; min and max
  // order the corners whichever way the axes run.
  static int32_t InkIn(const Surface& s, double x0, double y0, double x1, double y1, const RGBColor_Setup& colour) {
    Scale();
    int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
    WindowToGlobal_Graphics(Screen(), x0, y0, h0, v0);
    WindowToGlobal_Graphics(Screen(), x1, y1, h1, v1);
    return PixelsOf_Test(s, Rect{std::min(h0, h1), std::min(v0, v1), std::max(h0, h1), std::max(v0, v1)},
                         ToPixel(Colour_Display(colour)));
  }

  PictureFolder_Test pictures;
};

// Macros find the window by the identifier "O" and its 43 items by name; item i carries names[i -
// 1], and item 0 is the title.
TEST_F(Oscilloscope, ItsItemsAreNamedTheWayMacrosAddressThem) {
  OpenOscilloscope();
  DialogPtr d = DialogById("O");
  ASSERT_EQ(d, &Dialog_OsciDialog);
  ASSERT_EQ(d->ItemCount, 43);
  const char* names[] = {"MoveLLeft", "MoveLRight", "ToNotebook", "MoveRLeft", "MoveRRight", "OsciWindow", "Username",
                         "Measure", "Scan", "Cursors", "Statistics", "Freeze", "Repaint", "Wipe", "OverlSer",
                         "OverlSwp", "DispTraceCol", "DispTrace", "DFilter", "ResetY", "YScale", "YCenter", "YOffset",
                         "ResetX", "AutoSweep", "AutoYScaleSeries", "Xmin", "Xmax", "ResetP", "PageLeft", "Page",
                         "PageRight", "YScaleInc", "YScaleDec", "YOffsetInc", "YOffsetDec", "XmaxT", "XminT",
                         "DFilterT", "YScaleT", "YOffsetT", "PageH", "WindowSwitch"};
  for (int32_t i = 1; i <= 43; ++i) EXPECT_EQ(ItemByName(d, names[i - 1]), i) << names[i - 1];
  // These items (the drawing area, user name, statistics line, trace colour and the five labels)
  // must not be recorded into macros, unlike the page field.
  for (int32_t i : {6, 7, 11, 17, 37, 38, 39, 40, 41}) EXPECT_FALSE(d->Items[i]->Recordable) << names[i - 1];
  EXPECT_TRUE(d->Items[kPage_OsciDialog]->Recordable);
  // With no series shown, the title is the data file's name.
  EXPECT_STREQ(d->Items[0]->Text, "Display.dat");
  EXPECT_STREQ(d->Items[kYScaleT_OsciDialog]->Text, "Y-max") << "fixed Y scale";
  EXPECT_STREQ(d->Items[kXminT_OsciDialog]->Text, "Start Time");
}

// The statistics line reads group_series_sweep, then the trace count in brackets and "of" the
// count given. Each part is left out when its node is null or the count is 0: with no sweep, only
// "1_3" remains.
TEST_F(Oscilloscope, StatisticsLineAndTitle) {
  OpenOscilloscope();
  TreeNode series = nullptr;
  for (int32_t k = 0; k < 3; ++k) series = NewSeries(1.0, "IV");
  TreeNode sweep = nullptr;
  for (int32_t k = 0; k < 5; ++k) sweep = NewSweep(series);
  TreeNode trace = NewTrace(sweep, std::vector<float>(4, 0.0f), 2);
  const char* line = Dialog_OsciDialog.Items[kStatistics_OsciDialog]->Text;
  struct Case {
    TreeNode sweep, trace;
    int32_t count;
    const char* text;
  };
  for (const Case& c : {Case{sweep, trace, 10, "1_3_5 (2) of 10"}, Case{sweep, nullptr, 10, "1_3_5 of 10"},
                        Case{sweep, trace, 0, "1_3_5"}, Case{nullptr, nullptr, 10, "1_3"}}) {
    UpdateStatistics_OsciDialog(group, series, c.sweep, c.trace, c.count);
    EXPECT_STREQ(line, c.text);
  }
  // The title joins the file's display name and the series label.
  std::strcpy(h().displayName, "E-2025");
  SetTitle_OsciDialog(series, false);
  EXPECT_STREQ(Dialog_OsciDialog.Items[0]->Text, "E-2025 / IV");
  // After the file is closed, the title says "no file".
  Close_DataFile();
  SetTitle_OsciDialog(nullptr, false);
  EXPECT_STREQ(Dialog_OsciDialog.Items[0]->Text, "no file");
}

// The hook's text is added only when amplifier information is asked for and no series is given; a
// named series always yields the plain "name / label" title.
TEST_F(Oscilloscope, TheAmplifierAddsToTheTitleOnlyWhenAskedAndNoSeriesIsNamed) {
  NeighbourHooks_OsciDialog hooks = NeighbourHooks_OsciDialogNow();
  hooks.addToOsciTitle = [](StrVar title) { Concat_Strings(title, " [Pot 2]"); };
  InstallNeighbourHooks_OsciDialog(hooks);
  OpenOscilloscope();
  TreeNode series = NewSeries(1.0, "CV");
  std::strcpy(h().displayName, "E-7");
  struct Case {
    TreeNode series;
    bool amplifierInfo;
    const char* title;
  };
  for (const Case& c : {Case{nullptr, true, "E-7 [Pot 2]"}, Case{nullptr, false, "E-7"},
                        Case{series, true, "E-7 / CV"}, Case{series, false, "E-7 / CV"}}) {
    SetTitle_OsciDialog(c.series, c.amplifierInfo);
    EXPECT_STREQ(Dialog_OsciDialog.Items[0]->Text, c.title) << c.amplifierInfo;
  }
}

// Switching Measure on by macro turns cursor mode off, hides the cursor item and relabels the
// right pair of arrows "v" and "^"; items 1 to 5 stay visible.
TEST_F(Oscilloscope, MeasureWhileCursorModeSwitchesCursorModeOff) {
  OpenOscilloscope();
  State_Display.CursorMode = true;
  SetCursors_OsciDialog();
  EXPECT_TRUE(Dialog_OsciDialog.Items[kCursors_OsciDialog]->Visible);
  ASSERT_TRUE(Macro("O Measure TRUE"));
  RunLoop();
  EXPECT_FALSE(State_Display.CursorMode);
  EXPECT_TRUE(State_Display.MeasureMode);
  EXPECT_FALSE(Dialog_OsciDialog.Items[kCursors_OsciDialog]->Visible);
  EXPECT_STREQ(Dialog_OsciDialog.Items[kMoveRLeft_OsciDialog]->Text, "v");
  EXPECT_STREQ(Dialog_OsciDialog.Items[kMoveRRight_OsciDialog]->Text, "^");
  for (int32_t i = 1; i <= 5; ++i) EXPECT_TRUE(Dialog_OsciDialog.Items[i]->Visible) << i;
  // With no analysis function selected, the running Measure action must refuse and leave all three
  // modes off.
  analysisSelected = false;
  State_Display.MeasureMode = true;  // the switch turned on, its action running
  SetMeasure_OsciDialog();
  EXPECT_FALSE(State_Display.ScanMode || State_Display.MeasureMode || State_Display.CursorMode);
  EXPECT_TRUE(NotebookHas("An analysis function must be selected beforehand!")) << ::testing::PrintToString(NotebookLines());
}

// A mode refused during continuous acquisition is off, and its switch says so.
TEST_F(Oscilloscope, ModesRefusedDuringContinuousAcquisitionLeaveTheirFlagsOff) {
  OpenOscilloscope();
  // Continuous acquisition is reported as running, so the cursor and scan modes must be refused.
  continuous = true;
  State_Display.CursorMode = true;  // the Analysis window switches cursors on first
  SetCursors_OsciDialog();
  EXPECT_TRUE(NotebookHas("Cannot drag cursors during continuous acquisition!"));
  EXPECT_FALSE(State_Display.CursorMode);
  ASSERT_TRUE(Macro("O Scan TRUE"));
  RunLoop();
  EXPECT_TRUE(NotebookHas("Cannot scan during continuous acquisition!"));
  EXPECT_FALSE(State_Display.ScanMode);
}

// With four amplifier bands the trace popup and its colour are hidden, and the selected trace
// edits index 0. With one band it edits its own index again.
TEST_F(Oscilloscope, SeveralAmplifierBandsHideTheTracePopupAndEditIndexZero) {
  Settings_Setup.MultiChannels = 4;
  OpenOscilloscope();
  EXPECT_FALSE(Dialog_OsciDialog.Items[kDispTrace_OsciDialog]->Visible);
  EXPECT_FALSE(Dialog_OsciDialog.Items[kDispTraceCol_OsciDialog]->Visible);
  SelectedTrace_OsciDialog = 3;
  EXPECT_EQ(SelectedIndex_OsciDialog(), 0);
  Settings_Setup.MultiChannels = 1;
  EXPECT_EQ(SelectedIndex_OsciDialog(), 3);
}

// A refused X window leaves the item and the settings alike.
TEST_F(Oscilloscope, StartTimeTypedAfterEndTimeChangesNothing) {
  // The window is 0.2..0.5. Typing -10 stores -0.1 further below, so typing 80 asks for 0.8, after
  // EndTime.
  Settings_Setup.StartTime = 0.2;
  Settings_Setup.EndTime = 0.5;
  OpenOscilloscope();
  ASSERT_TRUE(Macro("O Xmin 80"));
  RunLoop();
  EXPECT_TRUE(NotebookHas("StartTime cannot be after EndTime!"));
  const DialogItem& xmin = *Dialog_OsciDialog.Items[kXmin_OsciDialog];
  // The item reads its value through ValueRef, so after the refusal it must show the unchanged
  // setting.
  const double shown = *static_cast<const double*>(xmin.ValueRef);
  EXPECT_DOUBLE_EQ(shown, Settings_Setup.StartTime);
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, 0.2);
  EXPECT_DOUBLE_EQ(Settings_Setup.EndTime, 0.5);
  ASSERT_TRUE(Macro("O Xmin -10"));  // below EndTime: stored as typed
  RunLoop();
  EXPECT_DOUBLE_EQ(Settings_Setup.StartTime, -0.1);
}

TEST_F(Oscilloscope, KeySteppingInFixedAndGainModes) {
  OpenOscilloscope();
  SelectedTrace_OsciDialog = 1;
  Settings_Setup.FixedYmin[1] = -1;
  Settings_Setup.FixedYmax[1] = 1;
  // In the fixed mode, YScaleInc halves the window around its centre (-1..1 to -0.5..0.5), and
  // YScaleDec doubles it back.
  ASSERT_TRUE(Macro("O YScaleInc"));
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], -0.5);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 0.5);
  ASSERT_TRUE(Macro("O YScaleDec"));
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], -1);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 1);
  // YOffsetInc moves the window -1..1 down by 0.2, a tenth of its width.
  ASSERT_TRUE(Macro("O YOffsetInc"));
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], -1.2);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 0.8);
  // The gain mode with gain 4 and offset 0: one step takes DispOffset to 0.025.
  Settings_Setup.FixedYScale = false;
  Settings_Setup.FreezeZeroLine = false;
  Settings_Setup.DispGain[1] = 4;
  Settings_Setup.DispOffset[1] = 0;
  ConfigureTrace_OsciDialog();
  ASSERT_TRUE(Macro("O YOffsetInc"));
  EXPECT_DOUBLE_EQ(Settings_Setup.DispOffset[1], 0.025);
  const DialogItem& offset = *Dialog_OsciDialog.Items[kYOffset_OsciDialog];
  EXPECT_DOUBLE_EQ(*static_cast<const double*>(offset.ValueRef) * offset.Factor, 0.05) << "the item shows twice";
}

// With two bands, each index's window is twice as wide as index 0's -1..1. Index 1 gets -3..1, so
// the data fill its upper half; index 2 gets -1..3, so they fill its lower half.
TEST_F(Oscilloscope, BandsAreDerivedFromIndexZero) {
  Settings_Setup.MultiChannels = 2;
  Settings_Setup.FixedYmin[0] = -1;
  Settings_Setup.FixedYmax[0] = 1;
  HandleMultiChannels_OsciDialog();
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[1], -3);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[1], 1);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmin[2], -1);
  EXPECT_DOUBLE_EQ(Settings_Setup.FixedYmax[2], 3);
}

// The gains and offsets differ by index, so restoring them after freezing and unfreezing the zero
// line shows that each index is handled on its own.
TEST_F(Oscilloscope, FreezeZeroLineTwiceRestoresTheOffsets) {
  for (int32_t i = 0; i < kSlots_Display; ++i) {
    Settings_Setup.DispGain[i] = 1.5 + i;
    Settings_Setup.DispOffset[i] = 0.1 * i - 1;
  }
  Settings_Setup.FreezeZeroLine = true;
  ConfigureFreezeZero_OsciDialog();
  Settings_Setup.FreezeZeroLine = false;
  ConfigureFreezeZero_OsciDialog();
  for (int32_t i = 0; i < kSlots_Display; ++i) EXPECT_NEAR(Settings_Setup.DispOffset[i], 0.1 * i - 1, 1e-12);
}

// The samples run from -2 to 8. AutoSweep adds 5 % of that range of 10 on each side, giving
// -2.5..8.5. In the gain terms the window is 11 wide against 20, so the gain is 20/11; its centre
// 3 gives the offset -3/11.
TEST_F(Oscilloscope, AutoSweepFitsTheVisibleSamplesWithAMargin) {
  OpenOscilloscope();
  Settings_Setup.FreezeZeroLine = true;
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  NewTrace(sweep, Samples(100, [](int32_t i) { return -2.0 + 10.0 * i / 99; }), 1, 2, 1e-4, 10.0);
  Show(series, sweep);
  SelectedTrace_OsciDialog = 1;
  ASSERT_TRUE(Macro("O AutoSweep"));
  EXPECT_NEAR(Settings_Setup.FixedYmin[1], -2.5, 1e-6);
  EXPECT_NEAR(Settings_Setup.FixedYmax[1], 8.5, 1e-6);
  EXPECT_NEAR(Settings_Setup.DispGain[1], 20.0 / 11, 1e-6);
  EXPECT_NEAR(Settings_Setup.DispOffset[1], -3.0 / 11, 1e-6);
}

// "><" centres the selected trace on its page mean: exactly in the fixed
// and the gain mode, half way in the automatic mode (its offset is half the
// distance over the series range). The trace is 0 V for 90 samples and
// 10 V for 10: its mean is 1 V, its series range 0 .. 10 V.
TEST_F(Oscilloscope, CentringMovesTheWindowToThePageMean) {
  struct Case {
    bool fixed, automatic;
    double centre;
  };
  OpenOscilloscope();
  Settings_Setup.FreezeZeroLine = false;
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  NewTrace(sweep, Samples(100, [](int32_t i) { return i < 90 ? 0.0 : 10.0; }), 1, 2, 1e-4, 10.0);
  SelectedTrace_OsciDialog = 1;
  for (const Case& c : {Case{true, false, 1.0}, Case{false, false, 1.0}, Case{false, true, 3.0}}) {
    Settings_Setup.FixedYScale = c.fixed;
    Settings_Setup.AutoYScaling = c.automatic;
    Settings_Setup.FixedYmin[1] = -10;
    Settings_Setup.FixedYmax[1] = 10;
    Settings_Setup.DispGain[1] = Settings_Setup.AutoGain[1] = 1;
    Settings_Setup.DispOffset[1] = Settings_Setup.AutoOffset[1] = 0;
    // Clears slot 1, so each mode starts from a fresh window and not from the previous case's
    // centred one.
    State_Display.DisplayBuffers[1] = DisplayBufferSlot{};
    Show(series, sweep);
    ASSERT_TRUE(Macro("O YCenter"));
    const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
    // The window's centre is the mean of YMin and YMax.
    EXPECT_NEAR(0.5 * (slot.YMin + slot.YMax), c.centre, 1e-6) << c.fixed << c.automatic;
  }
}

// Switching the fixed Y scale on or off with a sweep shown keeps the
// picture: the new mode's settings are taken from the window on the screen.
TEST_F(Oscilloscope, SwitchingTheFixedScaleKeepsTheWindow) {
  // The trace is shown in the fixed window -1..3 before each switch.
  OpenOscilloscope();
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  NewTrace(sweep, std::vector<float>(100, 1.0f), 1, 2, 1e-4, 10.0);
  Settings_Setup.FixedYmin[1] = -1;
  Settings_Setup.FixedYmax[1] = 3;
  Show(series, sweep);
  for (bool freeze : {false, true}) {
    Settings_Setup.FreezeZeroLine = freeze;
    // Switching to the gain mode must keep the window on the screen, as the redraw shows, and the
    // label reads "Y-scale".
    Settings_Setup.FixedYScale = false;
    ConfigureFixedYScale_OsciDialog();
    DrawLast_OsciProcs();
    const DisplayBufferSlot& slot = State_Display.DisplayBuffers[1];
    EXPECT_NEAR(slot.YMin, -1, 1e-9) << freeze;
    EXPECT_NEAR(slot.YMax, 3, 1e-9) << freeze;
    EXPECT_STREQ(Dialog_OsciDialog.Items[kYScaleT_OsciDialog]->Text, "Y-scale");
    // The fixed limits are zeroed, so the values found after switching back can only come from the
    // window on the screen.
    Settings_Setup.FixedYmin[1] = Settings_Setup.FixedYmax[1] = 0;
    Settings_Setup.FixedYScale = true;
    ConfigureFixedYScale_OsciDialog();
    EXPECT_NEAR(Settings_Setup.FixedYmin[1], -1, 1e-9) << freeze;
    EXPECT_NEAR(Settings_Setup.FixedYmax[1], 3, 1e-9) << freeze;
    EXPECT_STREQ(Dialog_OsciDialog.Items[kYScaleT_OsciDialog]->Text, "Y-max");
    DrawLast_OsciProcs();
  }
}

// 250 samples at 100 µs last 25 ms over 10 ms pages, so the last page is 2.5. A step left from
// 1.05 stops at page 1, and a step right from 2.45 stops at 2.5 and stays there.
TEST_F(Oscilloscope, PageStepsStopAtBothEnds) {
  OpenOscilloscope();
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  NewTrace(sweep, std::vector<float>(250, 1.0f), 1);  // 2.5 pages
  Show(series, sweep);
  State_Display.PageNumber = 1.05;
  ASSERT_TRUE(Macro("O PageLeft"));
  EXPECT_DOUBLE_EQ(State_Display.PageNumber, 1.0);
  State_Display.PageNumber = 2.45;
  ASSERT_TRUE(Macro("O PageRight"));
  EXPECT_NEAR(State_Display.PageNumber, 2.5, 1e-9);
  ASSERT_TRUE(Macro("O PageRight"));
  EXPECT_NEAR(State_Display.PageNumber, 2.5, 1e-9) << "the last page";
}

TEST_F(Oscilloscope, ShiftResetYResetsEveryIndex) {
  Settings_Setup.FixedYScale = false;
  for (int32_t i = 0; i < kSlots_Display; ++i) {
    Settings_Setup.DispGain[i] = 3;
    Settings_Setup.DispOffset[i] = 0.2;
  }
  OpenOscilloscope();
  // A shift-click on ResetY sets gain 1 and offset 0 for every index, not only for the selected
  // one.
  Click("O", "ResetY", 0.5, 0.5, "shift");
  RunLoop();
  for (int32_t i = 0; i < kSlots_Display; ++i) {
    EXPECT_EQ(Settings_Setup.DispGain[i], 1) << i;
    EXPECT_EQ(Settings_Setup.DispOffset[i], 0) << i;
  }
}

// Wipe with shift goes back to page 1 only from a page clearly above it;
// without shift the page stays. The statistics line is emptied either way.
TEST_F(Oscilloscope, ShiftWipeReturnsToTheFirstPage) {
  struct Case {
    double page;
    const char* modifiers;
    double after;
  };
  OpenOscilloscope();
  // Page 1.00000005 is treated as page 1, so a shift-Wipe leaves it; page 1.5 goes back to 1 with
  // shift and stays without it.
  for (const Case& c : {Case{1.5, "shift", 1.0}, Case{1.00000005, "shift", 1.00000005}, Case{1.5, "", 1.5}}) {
    State_Display.PageNumber = c.page;
    // Puts text into the statistics line, so the emptying done by Wipe can be seen.
    UpdateStatistics_OsciDialog(group, nullptr, nullptr, nullptr, 0);
    Click("O", "Wipe", 0.5, 0.5, c.modifiers);
    RunLoop();
    EXPECT_DOUBLE_EQ(State_Display.PageNumber, c.after) << c.page << c.modifiers;
    EXPECT_STREQ(Dialog_OsciDialog.Items[kStatistics_OsciDialog]->Text, "");
  }
}

TEST_F(Oscilloscope, FrozenWindowLoadsSlotsButDrawsNothing) {
  OpenOscilloscope();
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  TreeNode trace = NewTrace(sweep, std::vector<float>(100, 5.0f), 1);
  // Freezes the window before anything is shown.
  ASSERT_TRUE(Macro("O Freeze TRUE"));
  EXPECT_TRUE(Frozen_OsciDialog());
  Show(series, sweep);
  // The frozen window still fills slot 1 with the trace.
  EXPECT_EQ(State_Display.DisplayBuffers[1].Trace, trace);
  const Surface s = Picture("frozen.png");
  // The box 0.5..9.5 ms by -9..9 V covers the whole 5 V trace, so finding no green ink there means
  // nothing was drawn.
  EXPECT_EQ(InkIn(s, 0.0005, -9, 0.0095, 9, Settings_Setup.TraceRGB[1]), 0);
}

TEST_F(Oscilloscope, OneSweepDrawsEachTraceWhereItsSamplesAre) {
  // The page lasts 20 ms, and the three traces take slots 1 to 3 with their own colours.
  OpenOscilloscope(640, 400);
  TreeNode series = NewSeries(0.02);
  TreeNode sweep = NewSweep(series);
  // Three traces of 200 samples over the 20 ms page: a ramp, a sine and a
  // step, stored as int16, real32 and int32.
  const auto ramp = [](int32_t i) { return -8.0 + 16.0 * i / 199; };
  const auto sine = [](int32_t i) { return 5.0 * std::sin(i * 2 * M_PI / 100); };
  const auto step = [](int32_t i) { return i < 100 ? -6.0 : 6.0; };
  NewTrace(sweep, Samples(200, ramp), 1, 0);
  NewTrace(sweep, Samples(200, sine), 2, 2);
  NewTrace(sweep, Samples(200, step), 3, 1);
  // Grid labels are on here, so the probes must find the traces among the labels.
  Settings_Setup.GridMode = 1;
  Show(series, sweep);
  const Surface s = Picture("one_sweep.png");
  // Probes samples 5, 28, …, 189. The sine uses a radius of 2 pixels because its slope is
  // steepest.
  for (int32_t i = 5; i < 200; i += 23) {
    const double x = i * 1e-4;
    EXPECT_GT(InkNear(s, x, ramp(i), Settings_Setup.TraceRGB[1]), 0) << "ramp " << i;
    EXPECT_GT(InkNear(s, x, sine(i), Settings_Setup.TraceRGB[2], 2), 0) << "sine " << i;
    if (i != 97 && i != 102) {
      EXPECT_GT(InkNear(s, x, step(i), Settings_Setup.TraceRGB[3]), 0) << "step " << i;
    }
  }
  // No ink of the step trace away from its two levels.
  EXPECT_EQ(InkIn(s, 0.001, -4, 0.009, 4, Settings_Setup.TraceRGB[3]), 0);
  // The drawing records its sweep as the last one drawn, and marks it valid.
  EXPECT_EQ(State_Display.LastDrawnSweep, sweep);
  EXPECT_TRUE(State_Display.LastSweepValid);
}

// A spectrum computed with the sweep runs over frequency, not over the
// sweep's time: whatever page of the time traces is shown, it is drawn over
// its whole band, its first bin at the left edge and its last at the right,
// in Hz or in decimal logarithms of Hz. It adds no pages to the sweep.
TEST_F(Oscilloscope, ASpectrumIsDrawnOverItsWholeBand) {
  OpenOscilloscope(640, 400);
  // Each case gives the spectrum's unit, first frequency and bin width, and whether page 2 of a
  // fixed 10 ms window is shown.
  const struct {
    const char* unit;
    double start, interval;
    bool fixedPage;
  } cases[] = {{"Hz", 97.65625, 97.65625, false},
               {"log(Hz)", 1.98970, 0.0168, false},
               {"Hz", 97.65625, 97.65625, true}};
  // The phase falls from 8 at bin 0 to -8 at bin 126 (cos π), so each bin's height tells its
  // place.
  const auto phase = [](int32_t k) { return 8.0 * std::cos(M_PI * k / 126); };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + (c.fixedPage ? ", second fixed page" : ""));
    Settings_Setup.FixedXWidth = c.fixedPage;
    Settings_Setup.FixedXmin = 0;
    Settings_Setup.FixedXmax = 0.01;
    State_Display.PageNumber = c.fixedPage ? 2.0 : 1.0;
    TreeNode series = NewSeries(0.02);
    TreeNode sweep = NewSweep(series);
    // A flat 200-sample time trace in slot 1 gives the sweep its 20 ms span.
    NewTrace(sweep, Samples(200, [](int32_t) { return -2.0; }), 1);
    TreeNode spectrum = NewTrace(sweep, Samples(127, phase), 2, 2);
    auto& t = *static_cast<PulsedTrace*>(spectrum);
    // The spectrum is flagged as virtual data with its trace flag set, and its X start and
    // interval are the frequencies of the case.
    t.dataKind |= Virtual_DataKind;
    t.traceFlag = true;
    t.xStart = c.start;
    t.xInterval = c.interval;
    std::memset(t.xUnit, 0, sizeof t.xUnit);
    std::memcpy(t.xUnit, c.unit, std::strlen(c.unit));
    Show(series, sweep);
    const Surface s = Picture("spectrum.png");
    const DisplayBufferSlot& slot = State_Display.DisplayBuffers[2];
    // Slot 2 runs from 0 to 126 bin widths, so the first bin lies at the left edge and the last at
    // the right.
    EXPECT_DOUBLE_EQ(slot.XStart, 0.0);
    EXPECT_DOUBLE_EQ(slot.XEnd, 126 * c.interval);
    for (int32_t k : {0, 1, 30, 63, 100, 125, 126})
      EXPECT_GT(InkNear(s, k * c.interval, phase(k), Settings_Setup.TraceRGB[2], 2, 2), 0) << "bin " << k + 1;
    // At bin 63 the phase is 0; a line held at the first bin's level of 8 would put ink there.
    EXPECT_EQ(InkNear(s, 63 * c.interval, phase(0), Settings_Setup.TraceRGB[2], 2, 2), 0)
        << "no line at the first bin's level";
    // Maps the drawing area to slot 2's scaling before converting the two ends to screen points.
    Scale(2);
    int32_t h = 0, top = 0, bottom = 0;
    WindowToGlobal_Graphics(Screen(), 0, phase(0), h, top);
    WindowToGlobal_Graphics(Screen(), 126 * c.interval, phase(126), h, bottom);
    // On a 400-pixel-high window, the two ends at 8 and -8 must lie more than 100 pixels apart.
    EXPECT_GT(bottom - top, 100) << "the low-frequency end high, the high-frequency end low";
    // The X correction returns the first bin's frequency, which the slot's window of 0.. leaves
    // out.
    EXPECT_DOUBLE_EQ(GetXcoordCorrection_Display(spectrum), c.start) << "labels and cursors read the bin's frequency";
    // The spectrum adds no pages: 20 ms over the free window is 1 page, and over the fixed 10 ms
    // window it is 2.
    EXPECT_NEAR(GetLastPage_Display(series, sweep), c.fixedPage ? 2.0 : 1.0, 1e-9);
  }
}

TEST_F(Oscilloscope, TraceOneLiesOnTop) {
  OpenOscilloscope();
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  // Three equal 2 V traces in slots 1 to 3 share every pixel, so only the colour drawn last can
  // show.
  for (int32_t c = 1; c <= 3; ++c) NewTrace(sweep, std::vector<float>(100, 2.0f), c);
  Show(series, sweep);
  const Surface s = Picture("on_top.png");
  // Only trace 1's colour shows where the three coincide.
  EXPECT_GT(InkIn(s, 0.001, 1, 0.009, 3, Settings_Setup.TraceRGB[1]), 0);
  EXPECT_EQ(InkIn(s, 0.001, 1, 0.009, 3, Settings_Setup.TraceRGB[2]), 0);
  EXPECT_EQ(InkIn(s, 0.001, 1, 0.009, 3, Settings_Setup.TraceRGB[3]), 0);
}

// Whether a second sweep's drawing erases the first one's, by the overlay
// switches and whether the second sweep starts a new series.
TEST_F(Oscilloscope, OverlaySwitchesDecideWhatIsErased) {
  struct Case {
    bool traces, sweeps, all, newSeries, firstKept;
  };
  OpenOscilloscope();
  TreeNode series1 = NewSeries(0.01);
  TreeNode a = NewSweep(series1);
  NewTrace(a, std::vector<float>(100, 5.0f), 1);
  TreeNode b = NewSweep(series1);
  NewTrace(b, std::vector<float>(100, -5.0f), 1);
  TreeNode series2 = NewSeries(0.01);
  TreeNode c2 = NewSweep(series2);
  NewTrace(c2, std::vector<float>(100, -5.0f), 1);
  int32_t n = 0;
  // Nothing overlaid, and Overlay Traces alone, erase the first sweep. Overlaid traces and sweeps
  // keep it within the series but not across series, and Overlay All keeps it even across series.
  for (const Case& c : {Case{false, false, false, false, false}, Case{true, true, false, false, true},
                        Case{true, true, false, true, false}, Case{true, true, true, true, true},
                        Case{true, false, false, false, false}}) {
    Settings_Setup.OverlayTraces = c.traces;
    Settings_Setup.OverlaySweeps = c.sweeps;
    Settings_Setup.OverlayAll = c.all;
    // Without dimming, the earlier sweep keeps trace 1's full colour, which the probe looks for.
    Settings_Setup.GrayBackTrace = false;
    // Wipes the screen and forgets the last trace, so each case starts from an empty picture.
    Wipe_Display();
    State_Display.LastTraceValid = false;
    Show(series1, a);
    Show(c.newSeries ? series2 : series1, c.newSeries ? c2 : b);
    const Surface s = Picture(("overlay" + std::to_string(++n) + ".png").c_str());
    // The second drawing's -5 V line must always be there.
    EXPECT_GT(InkIn(s, 0.001, -6, 0.009, -4, Settings_Setup.TraceRGB[1]), 0) << n;
    EXPECT_EQ(InkIn(s, 0.001, 4, 0.009, 6, Settings_Setup.TraceRGB[1]) > 0, c.firstKept) << n;
  }
}

// While the test pulses run, their own overlay switch decides; when the
// Replay shows single traces without "Overlay Traces", every trace erases.
// The second drawing is another sweep of the series, a sweep of a new
// series, or the other trace of the first sweep.
TEST_F(Oscilloscope, TestPulsesAndSingleTracesDecideWhatIsErased) {
  enum class Next { Sweep, Series, Trace };
  struct Case {
    // Each case gives the test-pulse state, the test pulses' own overlay switch, the replay's
    // display level, what is drawn second, and whether the first trace's +5 V line must survive.
    uint8_t zuzev;
    bool testOverlay;
    int32_t level;
    Next next;
    bool firstKept;
  };
  OpenOscilloscope();
  TreeNode series1 = NewSeries(0.01);
  TreeNode a = NewSweep(series1);
  TreeNode a1 = NewTrace(a, std::vector<float>(100, 5.0f), 1);
  TreeNode a2 = NewTrace(a, std::vector<float>(100, -5.0f), 2);
  TreeNode b = NewSweep(series1);
  NewTrace(b, std::vector<float>(100, -5.0f), 1);
  TreeNode series2 = NewSeries(0.01);
  TreeNode c2 = NewSweep(series2);
  NewTrace(c2, std::vector<float>(100, -5.0f), 1);
  Settings_Setup.OverlayTraces = Settings_Setup.OverlaySweeps = Settings_Setup.OverlayAll = false;
  Settings_Setup.GrayBackTrace = false;
  int32_t n = 0;
  // With test pulses running and their switch on, a new series keeps the first drawing. With the
  // switch off, another sweep of the series keeps it but a new series erases it. Without test
  // pulses, the other trace of the sweep is kept at level 3 and erased at level 4.
  for (const Case& c : {Case{1, true, 3, Next::Series, true}, Case{1, false, 3, Next::Sweep, true},
                        Case{1, false, 3, Next::Series, false}, Case{0, false, 3, Next::Trace, true},
                        Case{0, false, 4, Next::Trace, false}}) {
    ++n;
    Settings_Setup.TestOverlay = c.testOverlay;
    h().targetLevel = c.level;
    // The first trace is drawn with test pulses off, so only the second drawing runs in the case's
    // state.
    State_Display.TestZuzevState = 0;
    Wipe_Display();
    State_Display.LastTraceValid = false;
    ASSERT_TRUE(Trace_Display(group, series1, a, a1, true)) << n;
    State_Display.TestZuzevState = c.zuzev;
    if (c.next == Next::Trace) {
      ASSERT_TRUE(Trace_Display(group, series1, a, a2, true)) << n;
    } else {
      TreeNode series = c.next == Next::Series ? series2 : series1;
      TreeNode sweep = c.next == Next::Series ? c2 : b;
      // Draws the first trace of the chosen sweep.
      ASSERT_TRUE(Trace_Display(group, series, sweep, Get_Tree(sweep, 1), true)) << n;
    }
    RunLoop();
    State_Display.TestZuzevState = 0;
    const Surface s = Picture(("erase" + std::to_string(n) + ".png").c_str());
    EXPECT_EQ(InkIn(s, 0.001, 4, 0.009, 6, Settings_Setup.TraceRGB[1]) > 0, c.firstKept) << n;
  }
  // Puts the handle's target level back, since the test changed it.
  h().targetLevel = 0;
}

TEST_F(Oscilloscope, OverlaidSeriesKeepsEverySweepAndDimsTheEarlierOnes) {
  OpenOscilloscope(640, 400);
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.GrayBackTrace = true;
  // Overlaying sweeps also switches Overlay Traces on.
  UpdateOverlays_OsciProcs();
  EXPECT_TRUE(Settings_Setup.OverlayTraces);
  TreeNode series = NewSeries(0.02);
  std::vector<TreeNode> sweeps;
  for (int32_t k = 0; k < 5; ++k) {
    TreeNode sweep = NewSweep(series);
    // Sweep k sits at (k - 2) × 3 V plus a small sine, and the formats cycle through 0 to 3 and
    // back to 0.
    NewTrace(sweep, Samples(200, [k](int32_t i) { return (k - 2) * 3.0 + std::sin(i * 0.06); }), 1, k % 4);
    sweeps.push_back(sweep);
  }
  for (TreeNode sweep : sweeps) Show(series, sweep);
  const Surface s = Picture("overlaid_series.png");
  // At sample 50, the four earlier sweeps, at -6 to 3 V, are in the dimmed colour.
  for (int32_t k = 0; k < 4; ++k)
    EXPECT_GT(InkNear(s, 50e-4, (k - 2) * 3.0 + std::sin(50 * 0.06), Settings_Setup.DimmedTraceRGB[1]), 0) << k;
  EXPECT_GT(InkNear(s, 50e-4, 6.0 + std::sin(50 * 0.06), Settings_Setup.TraceRGB[1]), 0) << "the newest in full colour";
}

TEST_F(Oscilloscope, PagingThroughAMillionPointTrace) {
  OpenOscilloscope(640, 400);
  // 10 s at 10 µs is a million points, more than the 500,000-point limit, with 0.5 s pages.
  Settings_Setup.FixedXWidth = true;
  Settings_Setup.FixedXmin = 0;
  Settings_Setup.FixedXmax = 0.5;
  TreeNode series = NewSeries(10.0);
  TreeNode sweep = NewSweep(series);
  // 10 s at 10 µs: a staircase whose level is the whole second, plus a
  // 100 Hz sine, so each page's position shows in its picture.
  const auto f = [](int32_t i) { return -8.0 + (i / 100000) * 1.6 + 0.5 * std::sin(i * 2 * M_PI / 1000); };
  TreeNode trace = NewTrace(sweep, Samples(1000000, f), 1, 0, 1e-5, 10.0);
  Show(series, sweep);
  // Twelve steps right from page 1 end on 2.2, a tenth of a page each.
  for (int32_t k = 0; k < 12; ++k) ASSERT_TRUE(Macro("O PageRight"));
  EXPECT_NEAR(State_Display.PageNumber, 2.2, 1e-9);
  State_Display.PageNumber = 15.0;  // 7.0 .. 7.5 s
  // Page 15 starts at 14 × 0.5 = 7.0 s, so point 700,000, and the slot holds that page's 50,000
  // points alone.
  ASSERT_TRUE(Macro("O Page 15"));
  const auto& t = *static_cast<PulsedTrace*>(trace);
  EXPECT_EQ(t.firstLoadedPoint, 700000);
  EXPECT_EQ(t.loadedPoints, 50000);
  const Surface s = Picture("paged_long_trace.png");
  // In second 7 the staircase stands at -8 + 7 × 1.6 = 3.2 V.
  const double level = -8.0 + 7 * 1.6;
  for (double x : {7.0025, 7.1025, 7.2525, 7.4975}) {
    const int32_t i = int32_t(std::lround(x / 1e-5));
    EXPECT_GT(InkNear(s, x, f(i), Settings_Setup.TraceRGB[1], 2), 0) << x;
  }
  // The sine's amplitude is 0.5, so no ink can lie 1.2 V or more from the level.
  EXPECT_EQ(InkIn(s, 7.01, level + 1.2, 7.49, level + 5, Settings_Setup.TraceRGB[1]), 0) << "nothing above the sine";
  EXPECT_EQ(InkIn(s, 7.01, level - 5, 7.49, level - 1.2, Settings_Setup.TraceRGB[1]), 0) << "nothing below it";
  // 10 s over 0.5 s pages gives page 20 as the last.
  for (int32_t k = 0; k < 200; ++k) ASSERT_TRUE(Macro("O PageRight"));
  EXPECT_NEAR(State_Display.PageNumber, 20.0, 1e-9) << "stops at the last page";
}

TEST_F(Oscilloscope, StaircaseShiftsAndColourMap) {
  Settings_Setup.Graph3D = 1;
  Settings_Setup.GraphdX = 0.05;
  Settings_Setup.GraphdY = 0.1;
  // Overlaid sweeps are drawn as a staircase in the mode Graph3D 1.
  Settings_Setup.OverlaySweeps = true;
  OpenOscilloscope();
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = nullptr;
  for (int32_t k = 0; k < 5; ++k) {
    sweep = NewSweep(series);
    NewTrace(sweep, std::vector<float>(100, 1.0f), 1);
  }
  Show(series, sweep);
  // Five sweeps give four shifts: 4 × 0.05 = 0.2 in X and 4 × 0.1 = 0.4 in Y.
  EXPECT_NEAR(State_Display.Shift3DX, 0.2, 1e-12);
  EXPECT_NEAR(State_Display.Shift3DY, 0.4, 1e-12);
  struct Colour {
    double v;
    uint16_t r, g, b;
  };
  // Window 0 .. 5: one colour band per unit.
  for (const Colour& c : {Colour{0.5, 0, 0, 0}, Colour{1.5, 0, 0, 32767}, Colour{2.5, 0, 32767, 65535},
                          Colour{3.5, 0, 65535, 32767}, Colour{4.5, 32767, 65535, 0}, Colour{5.5, 65535, 32767, 0},
                          Colour{7.0, 65535, 0, 0}}) {
    const RGBColor rgb = CurrentToColor_53(c.v, 0.0, 327675.0 / 5);
    EXPECT_NEAR(rgb.red, c.r, 2) << c.v;
    EXPECT_NEAR(rgb.green, c.g, 2) << c.v;
    EXPECT_NEAR(rgb.blue, c.b, 2) << c.v;
  }
}

// The trace buffers shown count as rows of the colour map: with b of them
// over a series of three sweeps, the third sweep's strip is a (3 + b)-th of
// the window high and the strips above it stay free for the buffers.
int32_t shownBuffers = 0;

// In the colour map (Graph3D 2), each of the three overlaid sweeps and each shown trace buffer is
// one row. The third sweep's row is the third from the bottom.
TEST_F(Oscilloscope, ColourMapRowsMakeRoomForTheShownTraceBuffers) {
  Settings_Setup.Graph3D = 2;
  Settings_Setup.OverlaySweeps = true;
  OpenOscilloscope(640, 400);
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = nullptr;
  for (int32_t k = 0; k < 3; ++k) {
    sweep = NewSweep(series);
    NewTrace(sweep, std::vector<float>(100, 5.0f), 1);
  }
  Hooks_Display hooks = Hooks_DisplayNow();
  hooks.tBufferVisible = [](int32_t count) {
    // Buffers kFirstTBuffer_Display up to shownBuffers - 1 past it report as shown.
    return count >= kFirstTBuffer_Display && count - kFirstTBuffer_Display < shownBuffers;
  };
  InstallHooks_Display(hooks);
  // The colour the map gives to 5 V in the -10..10 window, which is every sample's value.
  const RGBColor c = CurrentToColor_53(5.0, -10.0, 327675.0 / 20.0);
  const RGBColor_Setup colour{c.red, c.green, c.blue};
  for (const int32_t buffers : {0, 1, 2}) {
    shownBuffers = buffers;
    Erase_Display(true, true);
    Show(series, sweep);
    const Surface s = Picture(("colour_rows_" + std::to_string(buffers) + ".png").c_str());
    // For b = 0, 1 and 2, the row is 6.67, 5 and 4 V high, and the third row runs 3.33..10, 0..5
    // and -2..2. A tenth of a row is kept off each edge.
    const double row = 20.0 / (3 + buffers), margin = 0.1 * row;
    const double bottom = -10.0 + 2 * row, top = bottom + row;
    EXPECT_GT(InkIn(s, 0.001, bottom + margin, 0.009, top - margin, colour), 1000) << buffers;
    EXPECT_EQ(InkIn(s, 0.001, -9.9, 0.009, bottom - margin, colour), 0) << buffers << ": the earlier sweeps' strips";
    if (buffers > 0) {
      EXPECT_EQ(InkIn(s, 0.001, top + margin, 0.009, 9.9, colour), 0) << buffers << ": the buffers' strips";
    }
  }
  // Puts the empty hooks back, so the hook reading shownBuffers does not stay installed.
  InstallHooks_Display(Hooks_Display{});
}

TEST_F(Oscilloscope, CurrentScaleWarningOnlyAwayFromOne) {
  OpenOscilloscope();
  // The off-screen picture and slot 1 both span the unit square, so world points here address the
  // same pixels.
  SetScaling_Graphics(Dialog_OsciDialog.Items[kOsciWindow_OsciDialog]->OffscreenWindow, 0, 0, 1, 1);
  State_Display.DisplayBuffers[1].XEnd = State_Display.DisplayBuffers[1].YMax = 1;
  State_Display.LastTraceValid = true;  // a picture is shown: the screen is its copy
  // Test pulses are running, with a current scale of 1.05; the warning for that scale is drawn
  // here.
  State_Display.TestZuzevState = 1;
  State_Display.TestZuzevIScale = 1.05;
  TestZuzevWarning_Display();
  // Text is smoothed: its pixels are shades of red on white.
  const auto reddish = [](const Surface& s) {
    // Counts strongly red pixels in the area 0.7..1.0 by 0..0.2 of the unit square.
    Scale();
    int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
    WindowToGlobal_Graphics(Screen(), 0.7, 0.0, h0, v0);
    WindowToGlobal_Graphics(Screen(), 1.0, 0.2, h1, v1);
    int32_t n = 0;
    for (int32_t y = std::min(v0, v1); y < std::max(v0, v1); ++y)
      for (int32_t x = h0; x < h1; ++x) {
        const Pixel p = GetPixel_Surface(s, x, y);
        const int32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        n += r > 200 && g < 150 && b < 150;
      }
    return n;
  };
  Surface s = Picture("no_warning.png");
  // A scale of 1.05 must draw no warning; 0.5 below must draw one.
  EXPECT_EQ(reddish(s), 0);
  State_Display.TestZuzevIScale = 0.5;
  TestZuzevWarning_Display();
  s = Picture("warning.png");
  EXPECT_GT(reddish(s), 10);
}

TEST(DisplayLabels, GridArithmeticAndTexts) {
  double step = 0, first = 0;
  int32_t lines = 0;
  // The range 0..1 at most 10 lines gives a step of 0.1 and ten intervals.
  GridLines_Display(0.0, 1.0, 10, step, first, lines);
  EXPECT_DOUBLE_EQ(step, 0.1);
  EXPECT_EQ(lines, 10) << "eleven lines, 0 .. 1.0";
  EXPECT_NEAR(first + step, 0.1, 1e-15) << "the first label one step up";
  // 23 lines with at most 10 labels gives a label on every third line, 7 labels in all.
  EXPECT_EQ(LabelEvery_Display(23, 10), 3) << "23 lines: 7 labels, every third line";
  EXPECT_EQ(23 / LabelEvery_Display(23, 10), 7);
  EXPECT_EQ(LabelEvery_Display(10, 10), 1);
  char text[40] = {};
  // 1e-17 against a step of 0.1 is printed as zero.
  GridLabel_Display(1e-17, 0.1, false, "V", text);
  EXPECT_STREQ(text, "   0.0 V");
  Settings_Setup.GridYdigits = 3;
  // With three Y digits, 0.0015 V at a 1 mV step is printed in millivolts.
  GridLabel_Display(0.0015, 0.001, false, "V", text);
  EXPECT_STREQ(text, "  1.50 mV");
  char label[128] = {};
  // The marker's index 2 is shown one-based as [3]; a nonzero second argument, here 7, is shown
  // before the text.
  MarkerLabel_Display(2, 0, "text", label);
  EXPECT_STREQ(label, "[3] text");
  MarkerLabel_Display(2, 7, "text", label);
  EXPECT_STREQ(label, "[3] 7: text");
}

}  // namespace

namespace {

// The name of a copied picture: the target address, as far as the overlay
// switches and the replay's display level say the picture holds it.
TEST_F(Oscilloscope, PictureNameFollowsWhatThePictureHolds) {
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  TreeNode trace = NewTrace(sweep, std::vector<float>(10, 0.0f), 2);
  // Makes the new nodes the handle's current target, which the picture name is built from.
  h().group = group;
  h().series = series;
  h().sweep = sweep;
  h().trace = trace;
  struct Case {
    bool traces, sweeps;
    int32_t level;
    const char* tail;
  };
  // The name ends in group_series_sweep_trace. With Overlay Traces it loses the trace, and with
  // sweeps also overlaid at level 2 it loses the sweep. At level 3 the sweep stays even with both
  // overlays on.
  for (const Case& c : {Case{false, false, 0, "_1_1_1_2"}, Case{true, false, 0, "_1_1_1"}, Case{true, true, 2, "_1_1"},
                        Case{true, true, 3, "_1_1_1"}}) {
    Settings_Setup.OverlayTraces = c.traces;
    Settings_Setup.OverlaySweeps = c.sweeps;
    h().onlineDisplayState = c.level;
    char name[300] = {};
    ClipboardName_OsciProcs(name);
    const std::string text(name);
    ASSERT_GE(text.size(), std::strlen(c.tail)) << text;
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.tail)), c.tail) << text;
  }
}

}  // namespace

namespace {

// A held arrow on a clock that moves 50 ms each time the button is looked at.
double heldClock = 0;
double releaseAt = 0;
// The clock the held arrow reads.
double Clock() { return heldClock; }
// Each look at the button moves the clock by 50 ms and says held until releaseAt.
bool Held() {
  heldClock += 0.05;
  return heldClock < releaseAt;
}

TEST_F(Oscilloscope, AHeldArrowStepsATenthOfAPageEveryFifthOfASecond) {
  OpenOscilloscope();
  Hooks_OsciProcs hooks{};
  hooks.now = Clock;
  hooks.buttonDown = Held;
  InstallHooks_OsciProcs(hooks);
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  // 500 samples at 100 µs last 50 ms over 10 ms pages, so the last page is 5.
  NewTrace(sweep, std::vector<float>(500, 1.0f), 1);  // 5 pages
  Show(series, sweep);
  heldClock = 0;
  // Holding until 0.55 s gives steps at 0, 0.2 and 0.4 s, so 3 × 0.1 page gives page 1.3.
  releaseAt = 0.55;  // steps at 0, 0.2 and 0.4 s
  MoveRight_OsciProcs();
  EXPECT_NEAR(State_Display.PageNumber, 1.3, 1e-9);
  releaseAt = heldClock + 100;  // held past the end: stops at the last page
  MoveRight_OsciProcs();
  EXPECT_NEAR(State_Display.PageNumber, 5.0, 1e-9);
  heldClock = 0;
  // Held until 0.35 s: steps at 0 and 0.2 s take page 5.0 back to 4.8.
  releaseAt = 0.35;
  MoveLeft_OsciProcs();
  EXPECT_NEAR(State_Display.PageNumber, 4.8, 1e-9);
}

}  // namespace

namespace {

// A marker near the page's end is labelled to the left of its line, so the
// label stays on the page.
TEST_F(Oscilloscope, EventMarkerNearThePageEndIsLabelledLeftOfItsLine) {
  OpenOscilloscope(640, 400);
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  // The sweep starts at 1000 s, so a marker at 1000.0095 s lies 9.5 ms into the 10 ms page.
  static_cast<PulsedSweep*>(sweep)->time = 1000.0;
  // The trace stays at -9 V, below the area where the label is sought.
  NewTrace(sweep, std::vector<float>(100, -9.0f), 1);
  int32_t index = 0;
  char message[80] = {};
  ASSERT_TRUE(AddMarker_MarkerProcs(0, 7, 1000.0 + 0.0095, "near the end", index, message)) << message;
  Show(series, sweep);
  const Surface s = Picture("marker.png");
  // Counts strongly blue pixels between two world points.
  const auto bluish = [&](double x0, double y0, double x1, double y1) {
    Scale();
    int32_t h0 = 0, v0 = 0, h1 = 0, v1 = 0;
    WindowToGlobal_Graphics(Screen(), x0, y0, h0, v0);
    WindowToGlobal_Graphics(Screen(), x1, y1, h1, v1);
    int32_t n = 0;
    for (int32_t y = std::min(v0, v1); y < std::max(v0, v1); ++y)
      for (int32_t x = std::min(h0, h1); x < std::max(h0, h1); ++x) {
        const Pixel p = GetPixel_Surface(s, x, y);
        n += (p & 255) > 150 && ((p >> 16) & 255) < 120 && ((p >> 8) & 255) < 120;
      }
    return n;
  };
  // The marker's line is a thin column at 9.5 ms.
  EXPECT_GT(bluish(0.00945, -9.5, 0.00955, 9.5), 20) << "the marker's line";
  EXPECT_GT(bluish(0.004, 5, 0.0094, 10), 20) << "its label, left of the line";
  // 9.7 to just under 10 ms: a label drawn to the right of the line would put ink here.
  EXPECT_EQ(bluish(0.0097, 5, 0.00999, 10), 0) << "nothing right of the line";
}

}  // namespace

namespace {

// A trace buffer's trace, held in memory as the trace-buffer module holds it.
std::vector<float> bufferSamples;
// A hook without captures cannot hold the trace, so the trace and its samples are globals the hook
// returns the address of.
PulsedTrace bufferTrace{};

TEST_F(Oscilloscope, ATraceBufferIsShownOverTheSweepAndPaintedOut) {
  OpenOscilloscope(640, 400);
  TreeNode series = NewSeries(0.01);
  TreeNode sweep = NewSweep(series);
  NewTrace(sweep, std::vector<float>(100, -3.0f), 1);
  Show(series, sweep);
  bufferSamples.assign(100, 4.0f);
  bufferTrace = PulsedTrace{};
  bufferTrace.samples = bufferSamples.data();
  bufferTrace.loadedPoints = bufferTrace.dataPoints = 100;
  bufferTrace.xInterval = 1e-4;
  // Buffer 1 is drawn in slot kFirstTBuffer_Display + 1, the slot of its colour below.
  bufferTrace.displaySlot = kFirstTBuffer_Display + 1;
  std::memcpy(bufferTrace.yUnit, "V", 2);
  Hooks_Display hooks = Hooks_DisplayNow();
  hooks.tBufferTrace = [](int32_t count) -> TreeNode {
    return count == kFirstTBuffer_Display + 1 ? &bufferTrace : nullptr;
  };
  InstallHooks_Display(hooks);
  const RGBColor_Setup colour{50000, 0, 50000};
  Settings_Setup.TraceRGB[kFirstTBuffer_Display + 1] = colour;
  Settings_Setup.DrawKind[kFirstTBuffer_Display] = 1;  // another buffer, drawn: left alone

  // Draws trace buffer 1 over the shown sweep; false draws it.
  DrawTBuffer_Display(series, sweep, 1, false);
  Surface s = Picture("tbuffer_shown.png");
  EXPECT_GT(InkNear(s, 0.005, 4.0, colour), 0);
  // -8..2 V covers the sweep's -3 V line but not the buffer's 4 V one.
  EXPECT_EQ(InkIn(s, 0.001, -8, 0.009, 2, colour), 0) << "the buffer's ink only at its samples";
  EXPECT_GT(InkNear(s, 0.005, -3.0, Settings_Setup.TraceRGB[1]), 0) << "the sweep stays";
  EXPECT_EQ(Settings_Setup.DrawKind[kFirstTBuffer_Display], 1) << "the draw kinds come back";

  // true paints the buffer out again, while the sweep's -3 V line stays.
  DrawTBuffer_Display(series, sweep, 1, true);
  s = Picture("tbuffer_erased.png");
  EXPECT_EQ(InkIn(s, 0.001, -8, 0.009, 8, colour), 0);
  EXPECT_GT(InkNear(s, 0.005, -3.0, Settings_Setup.TraceRGB[1]), 0);
  // Puts the empty hooks back, so later tests see no buffer trace.
  InstallHooks_Display(Hooks_Display{});
}

}  // namespace
