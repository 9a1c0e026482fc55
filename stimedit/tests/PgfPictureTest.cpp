// The stimulus picture and the item texts, on the window's own drawing area.
#include "stimedit/tests/PgfEditorFixture.h"

#include "dialog/ModDialogTools.h"
#include "interface/Digitizer.h"
#include "platform/Desktop.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "shell/GraphicsOutput.h"
#include "stimedit/PgfIcons.h"
#include "stimedit/PgfPicture.h"
#include "stimulus/StimGen.h"

#include <cmath>

namespace {

TEST_F(PgfEditor, TimeTextsShowDaysOrClockTime) {
  const struct { double t; bool special; const char* text; } cases[] = {
      {90061, true, "  1d 01h 01m"}, {3725.3, true, "01:02:05.3"}, {99.5, false, ""}, {100, false, ""}};
  for (const auto& c : cases) {
    char text[64];
    EXPECT_EQ(TimeText_PgfIcons(c.t, text), c.special) << c.t;
    if (c.special) {
      EXPECT_STREQ(text, c.text) << c.t;
    }
  }
}

TEST_F(PgfEditor, StimToDacTextsNameTheFlags) {
  const struct { uint16_t flags; const char* text; } cases[] = {
      {0, "absolute voltage"}, {StimScale_StimFlags | LockIn_StimFlags, "StimScale, LockIn"},
      {Relative_StimFlags, "Relative"}, {Edited_StimFlags | StimScale_StimFlags, "reserved"}};
  for (const auto& c : cases) {
    char text[96];
    StimToDacText_PgfIcons(c.flags, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(PgfEditor, RangesFollowTheOutputKind) {
  TreeNode s = AddSequence("IV");
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(s, 1));
  // Kind 1 takes the segment extremes; kinds 2 and 3 take fixed spans. The top adds 3% of the
  // span, so for kind 1 it is 0.02 + 0.03 x 0.09 = 0.0227.
  const struct { uint8_t kind; double lowest, highest; } cases[] = {{1, -0.07, 0.02}, {2, 0, 1}, {3, -1, 1}};
  for (const auto& k : cases) {
    c.stimOutputKind = k.kind;
    const Range_PgfPicture r = GetRange_PgfPicture(s, Child_Stim(s, 1), false, false, false);
    ASSERT_TRUE(r.valid);
    EXPECT_NEAR(r.lowest, k.lowest, 1e-9) << int(k.kind);
    EXPECT_NEAR(r.highest, k.highest, 1e-9) << int(k.kind);
    EXPECT_NEAR(r.top, k.highest + 0.03 * (k.highest - k.lowest), 1e-9);
  }
}

// A light source's channel rests at the light source's resting value, as
// the stimulus puts it out; any other channel at its own holding.
TEST_F(PgfEditor, ALightSourcesChannelIsDrawnFromItsRestingValue) {
  TreeNode s = AddSequence("Light");
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(s, 1));
  c.stimOutputKind = 1;
  c.holding = -0.07;
  // A copy of the installed hooks whose resting wavelength returns 320; without the Wavelength
  // flag the channel's own holding of -0.07 is used.
  Hooks_StimGen hooks = InstalledHooks_StimGen();
  hooks.restingWavelength = [](int32_t) { return 320.0; };
  InstallHooks_StimGen(hooks);
  EXPECT_NEAR(GetHolding_PgfPicture(1, s, Child_Stim(s, 1)), -0.07, 1e-12);
  c.stimFlags = Wavelength_StimFlags;
  EXPECT_DOUBLE_EQ(GetHolding_PgfPicture(1, s, Child_Stim(s, 1)), 320.0);
  // Empty hooks are installed at the end, not the copy taken above.
  InstallHooks_StimGen({});
}

TEST_F(PgfEditor, TheOutputLimitNeedsAScaleToDivideBy) {
  TreeNode s = AddSequence("IV");
  const double saved = IO_Digitizer.da[0].scale;
  // Scales 10 and -10 both expect 1.024, the DA range of 10.24 over the scale's size; 0 and NaN
  // must give a finite 0.
  const struct { double scale, limit; } cases[] = {{10, 1.024}, {-10, 1.024}, {0, 0}, {NAN, 0}};
  for (const auto& c : cases) {
    IO_Digitizer.da[0].scale = c.scale;
    const double limit = OutputLimit_PgfPicture(Child_Stim(s, 1));
    EXPECT_TRUE(std::isfinite(limit)) << c.scale;
    EXPECT_NEAR(limit, c.limit, 1e-12) << c.scale;
  }
  IO_Digitizer.da[0].scale = saved;
}

// The window's picture area in the window's content, and where a level of
// the picture's scale lies in it.
struct PictureProbe {
  const Surface* surface;
  Rect area;
  // Maps a level to a pixel row through the picture's draw window, at time 0.
  int32_t Row(double level) const {
    GraphicsWindow w = Dialog_PgfDialog.Items[kPicture]->DrawWindow;
    int32_t h = 0, v = 0;
    WindowToLocal_Graphics(w, 0, level, h, v);
    return v;
  }
  int32_t InkInRow(int32_t row, Pixel background) const {
    // Counts pixels that are not background in a three-row band around row, one pixel in from each
    // side of the area.
    return InkIn_Test(*surface, {area.left + 1, row - 1, area.right - 1, row + 2}, background);
  }
};

// The tests take the probe after Flush_Desktop, so the surface holds the finished drawing.
PictureProbe Probe() {
  const DialogItem& it = *Dialog_PgfDialog.Items[kPicture];
  return {ContentSurface_Desktop(Dialog_PgfDialog.MacWindow), ToRect_ModDialogTools(it.Rect)};
}

TEST_F(PgfEditor, ThePictureHasInkAtTheSegmentLevelsInEveryView) {
  AddSequence("IV", 2, 3);
  IO_Digitizer.da[0].scale = 1;
  PictureFolder_Test folder;
  const struct { int8_t view; const char* file; } views[] = {{0, "full.png"}, {2, "condensed.png"}, {1, "cartoon.png"}};
  for (const auto& v : views) {
    Settings_Setup.PgfViewKind = v.view;
    Open();
    UpdateEverything_PgfBase(false);
    Flush_Desktop();
    const PictureProbe p = Probe();
    ASSERT_NE(p.surface, nullptr);
    const Pixel white = MakePixel(255, 255, 255);
    // The rows for the -70 mV holding, the +20 mV step and -25 mV, which lies halfway between
    // them.
    const int32_t holding = p.Row(-0.07), step = p.Row(0.02), between = p.Row(-0.025);
    EXPECT_GT(p.InkInRow(holding, white), 20) << v.file << " holding at -70 mV";
    EXPECT_GT(p.InkInRow(step, white), 20) << v.file << " step at +20 mV";
    // Between the levels only the vertical edges cross, so the ink must be less than half of the
    // step row's.
    EXPECT_LT(p.InkInRow(between, white), p.InkInRow(step, white) / 2) << v.file << " only the edges between";
    EXPECT_GT(step, p.area.top) << v.file << " the step lies inside the picture";
    // Each view's screen is saved to its own PNG file.
    EXPECT_TRUE(folder.SaveScreen(v.file));
    Shutdown_PgfDialog();
    InitModules_PgfDialog();
  }
}

TEST_F(PgfEditor, AChannelWithoutOutputSaysSo) {
  TreeNode s = AddSequence("IV");
  AsChannel_Stim(Child_Stim(s, 1))->stimOutputKind = 0;
  Open();
  UpdateEverything_PgfBase(false);
  Flush_Desktop();
  const PictureProbe p = Probe();
  // With output kind 0 the picture area must still hold more than 30 inked pixels.
  EXPECT_GT(InkIn_Test(*p.surface, p.area, MakePixel(255, 255, 255)), 30) << "No D/A-output";
}

TEST_F(PgfEditor, ADenseSineIsDrawnPerPixelColumn) {
  TreeNode s = AddSequence("Sine", 1, 1);
  TreeNode seg = Child_Stim(Child_Stim(s, 1), 1);
  AsSegment_Stim(seg)->segClass = uint8_t(SegmentClass::Sine);
  // A 10 s segment with a 1 ns cycle and 10 mV amplitude: the 9 mV row must show more than 100
  // inked pixels across the columns.
  AsSegment_Stim(seg)->duration = 10;
  AsSegment_Stim(seg)->voltage = 0;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(s, 1));
  c.sineCycle = 1e-9;  // far below a pixel, also a cycle "near zero"
  c.sineAmplitude = 0.01;
  Open();
  UpdateEverything_PgfBase(false);
  Flush_Desktop();
  const PictureProbe p = Probe();
  EXPECT_GT(p.InkInRow(p.Row(0.009), MakePixel(255, 255, 255)), 100) << "the band of the wave";
}

// The chirp sketch's first peak comes late for a rising chirp (its first
// stroke is the widest) and early for a falling one; the direction is the
// start frequency against the end frequency, whatever the other values.
TEST_F(PgfEditor, TheChirpSketchFollowsTheSweepDirection) {
  const struct {
    double start, end;
    double firstPeak;  // of the segment's width
  } cases[] = {{10, 1000, 2.53125 / 10.15625}, {1000, 10, 0.5 / 10.15625}};
  TreeNode s = AddSequence("Chirp", 1, 1);
  TreeNode seg = Child_Stim(Child_Stim(s, 1), 1);
  AsSegment_Stim(seg)->segClass = uint8_t(SegmentClass::Chirp);
  AsSegment_Stim(seg)->voltage = 0;
  StimChannelRecord& ch = *AsChannel_Stim(Child_Stim(s, 1));
  ch.chirpAmplitude = 0.01;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    ch.chirpParam1 = 5000;  // the offset field: no say in the direction
    ch.chirpParam2 = c.start;
    ch.chirpParam3 = c.end;
    Open();
    UpdateEverything_PgfBase(false);
    Flush_Desktop();
    const PictureProbe p = Probe();
    GraphicsWindow w = Dialog_PgfDialog.Items[kPicture]->DrawWindow;
    int32_t left = 0, right = 0, expected = 0, v = 0;
    WindowToLocal_Graphics(w, 0, 0, left, v);
    // Times 0 and 0.01 map to the picture's left and right columns, and expected is the column at
    // 0.01 x firstPeak.
    WindowToLocal_Graphics(w, 0.01, 0, right, v);
    WindowToLocal_Graphics(w, 0.01 * c.firstPeak, 0, expected, v);
    const int32_t peak = p.Row(0.01);
    int32_t first = -1;
    // Scans right from left+1 for the first column with ink at the 10 mV row; it must lie within 3
    // px of expected.
    for (int32_t h = left + 1; h < right && first < 0; ++h)
      if (InkIn_Test(*p.surface, {h, peak - 1, h + 1, peak + 2}, MakePixel(255, 255, 255)) > 0) first = h;
    EXPECT_NEAR(first, expected, 3) << left << ".." << right;
    Shutdown_PgfDialog();
    InitModules_PgfDialog();
  }
}

TEST_F(PgfEditor, LevelsBeyondTheOutputAreMarkedRed) {
  TreeNode s = AddSequence("IV", 1, 3);
  // Segment 2 sits at 1.5. A scale of 10 gives a limit of 1.024, so a red band must show above the
  // 1.1 row. Scale 1 gives 10.24, which is out of reach, and scale 0 draws no band.
  AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 2))->voltage = 1.5;
  const double saved = IO_Digitizer.da[0].scale;
  const Pixel red = ToPixel(Red_Graphics);
  const struct { double scale; bool band; } cases[] = {{10, true}, {0, false}, {1, false}};
  for (const auto& c : cases) {
    IO_Digitizer.da[0].scale = c.scale;
    Open();
    UpdateEverything_PgfBase(false);
    Flush_Desktop();
    const PictureProbe p = Probe();
    const Rect above{p.area.left + 1, p.area.top + 1, p.area.right - 1, p.Row(1.1)};
    EXPECT_EQ(PixelsOf_Test(*p.surface, above, red) > 100, c.band) << "scale " << c.scale;
    Shutdown_PgfDialog();
    InitModules_PgfDialog();
  }
  IO_Digitizer.da[0].scale = saved;
}

TEST_F(PgfEditor, AnUnstoredSegmentTakesNoWidthAndIsMarkedOnce) {
  // Three sweeps, with segment 2 not stored and stepping by 10 mV per sweep.
  TreeNode s = AddSequence("IV", 1, 3, 3);
  AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 2))->storeKind = 0;
  AsSegment_Stim(Child_Stim(Child_Stim(s, 1), 2))->voltageIncrement = 0.01;
  Open();
  UpdateEverything_PgfBase(false);
  Flush_Desktop();
  const PictureProbe p = Probe();
  const Range_PgfPicture r = GetRange_PgfPicture(s, Child_Stim(s, 1), false, false, false);
  // Only the two stored 10 ms segments count toward the length, 0.02.
  EXPECT_NEAR(r.length, 0.02, 1e-9) << "two stored segments of 10 ms";
  GraphicsWindow w = Dialog_PgfDialog.Items[kPicture]->DrawWindow;
  int32_t h = 0, v = 0;
  WindowToLocal_Graphics(w, 0.01, 0, h, v);
  // A strip 3 px wide at the t = 0.01 column, where the unstored segment is cut out, must hold
  // more than 20 red pixels.
  const Rect cut{h - 1, p.area.top + 1, h + 2, p.area.bottom - 1};
  EXPECT_GT(PixelsOf_Test(*p.surface, cut, ToPixel(Red_Graphics)), 20) << "the red line at the cut";
}

}  // namespace
