// The built program shows a data file written by the data-file modules in its
// Oscilloscope: several series, traces in all four stored formats, a series
// of overlaid sweeps and a 1,000,000-point trace paged through by macro. The
// screenshots are read back, and the traces' ink is looked for where their
// samples put it: each trace's level in its own colour, in the order of the
// levels, and a page later in the trace drawn where that page's samples lie.
#include "app/tests/ConfiguredStart.h"
#include "base/Buffer.h"
#include "datafile/FileIOStore.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "settings/Setup.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class DisplayRun : public FileIOTest {
 protected:
  // Room for storing a million samples in one piece.
  void SetUp() override {
    FileIOTest::SetUp();
    scratch.assign(1000000, 0);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = int32_t(scratch.size() * sizeof(uint64_t));
    State_StimBase.maxSamplePoints = 1000000;
  }
  // One sweep whose traces are stored in the given formats, sample i of
  // trace k being f(k, i).
  void Acquire(TreeNode series, const std::vector<uint8_t>& formats, int32_t points, double dt,
               const std::function<double(int32_t, int32_t)>& f) {
    TreeNode sweep = nullptr;
    ASSERT_TRUE(AddSweep_TreeTools(h().pulsedTree, series, sweep, 0));
    static_cast<PulsedSweep*>(sweep)->stimIndex = Entries_Tree(h().stimRoot);
    for (int32_t k = 0; k < int32_t(formats.size()); ++k) {
      TreeNode trace = nullptr;
      ASSERT_TRUE(AddTrace_TreeTools(h().pulsedTree, sweep, trace, 0));
      auto& t = *static_cast<PulsedTrace*>(trace);
      t.dataFormat = formats[k];
      t.dataFactor = t.scaleFactor = formats[k] == 0 ? 1e-3 : (formats[k] == 1 ? 1e-6 : 1.0);
      t.xInterval = dt;
      t.dataPoints = points;
      t.yRange = 10.0;
      std::memcpy(t.yUnit, "V", 2);
      std::memcpy(t.xUnit, "s", 2);
      void* block = nullptr;
      Allocate_Buffer(State_StimBase.dataBufferHeap, points * 4, block);
      ASSERT_NE(block, nullptr);
      auto* samples = static_cast<float*>(block);
      for (int32_t i = 0; i < points; ++i) samples[i] = float(f(k, i));
      t.samples = samples;
      t.sampleBuffer = State_StimBase.dataBufferHeap;
      t.blockBytes = points * 4;
      t.loadedPoints = points;
      ASSERT_TRUE(StoreTrace_DataFile(trace, false, false, true));
      DeallocateTrace_DataFile(trace);
    }
    AppendSweep_FileIO(GetParent_Tree(series), series, sweep, false);
  }
  TreeNode Series(double pageWidth) {
    TreeNode s = NewSeries();
    static_cast<PulsedSeries*>(s)->pageWidth = pageWidth;
    return s;
  }

  // Runs the program on the data file with the macro and then the event
  // script; the screenshot.
  Surface Run(const std::string& data, const std::string& macro, const std::string& script = "") {
    const fs::path run = fs::path(dir) / "run";
    fs::create_directories(run);
    EXPECT_TRUE(CopyConfiguration_ConfiguredStart(run));
    std::ofstream(run / "run.mac", std::ios::binary) << "MACRO-FILE 900\n  @  Windows  \"Oscilloscope\"\n" << macro;
    // The run ends when this script has run out: time for the windows to draw.
    std::ofstream(run / "wait.txt", std::ios::binary) << script << "wait 1500\n";
    const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                                " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                                (run / "run.mac").string() + " --script " + (run / "wait.txt").string() + " --screenshot " + (run / "shot.png").string() + " " +
                                Path(data) + " > " + (run / "out.txt").string() + " 2>&1";
    const int rc = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "out.txt");
    notebook = Read(run / "notebook.txt");
    log = Read(run / "QB_Log.txt");
    KeepFile_Test(Path(data), "display_run_" + data);
    KeepFile_Test(run / "shot.png", "display_run_" + data + ".png");
    Surface shot;
    EXPECT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
    fs::remove_all(run);
    return shot;
  }
  void ExpectNoLoadErrors() {
    for (const char* text : {"Display -", "LoadTrace", "Read - Error", "not a known", "Trace too long"})
      EXPECT_EQ(notebook.find(text), std::string::npos) << text << "\n" << notebook;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Mean row and count of the pixels of a colour on the screen.
  static std::pair<double, int32_t> Rows(const Surface& s, Pixel colour) {
    double sum = 0;
    int32_t n = 0;
    for (int32_t y = 0; y < s.height; ++y)
      for (int32_t x = 0; x < s.width; ++x)
        if (GetPixel_Surface(s, x, y) == colour) {
          sum += y;
          ++n;
        }
    return {n > 0 ? sum / n : -1, n};
  }
  static Pixel Of(const RGBColor_Setup& c) { return MakePixel(c.red >> 8, c.green >> 8, c.blue >> 8); }

  // The drawing area's Y scale, read from its grid: in the configuration's
  // gain mode the window of every trace is -10 .. 10 V (a Y range of 10 V),
  // and its dotted lines in the grid colour lie every 2 V, from the top row
  // (10 V) to the bottom row (-10 V).
  struct Volts {
    int32_t top = 0, bottom = 0;
    double Row(double v) const { return 0.5 * (top + bottom) - v * (bottom - top) / 20.0; }
  };
  static Volts Grid(const Surface& s) {
    const Pixel grid = Of(RGBColor_Setup{0, 0x9FFF, 0x9FFF});
    Volts g;
    for (int32_t y = 0; y < s.height; ++y) {
      int32_t n = 0;
      for (int32_t x = 0; x < s.width; ++x) n += GetPixel_Surface(s, x, y) == grid;
      if (n < 60) continue;
      if (g.top == 0) g.top = y;
      g.bottom = y;
    }
    return g;
  }
  // Pixels of a colour in the rows lo .. hi.
  static int32_t InkInRows(const Surface& s, Pixel colour, double lo, double hi) {
    int32_t n = 0;
    for (int32_t y = std::max(0, int32_t(std::ceil(lo))); y <= std::min(s.height - 1, int32_t(std::floor(hi))); ++y)
      for (int32_t x = 0; x < s.width; ++x) n += GetPixel_Surface(s, x, y) == colour;
    return n;
  }
  // A trace that runs between v0 and v1 volts: ink in those rows (a pixel
  // and a half either side for the line's width), none elsewhere in the
  // area above the strip of the plot labels.
  static void ExpectInkBetween(const Surface& s, const Volts& g, Pixel colour, double v0, double v1,
                               const std::string& what) {
    const double lo = g.Row(v1) - 1.5, hi = g.Row(v0) + 1.5;
    EXPECT_GT(InkInRows(s, colour, lo, hi), 100) << what;
    EXPECT_EQ(InkInRows(s, colour, g.top, lo - 0.5) + InkInRows(s, colour, hi + 0.5, g.bottom - 12), 0) << what;
  }

  std::string notebook;
  std::string log;
};

const RGBColor_Setup kRed{65535, 0, 0}, kBlue{0, 0, 65535};

TEST_F(DisplayRun, OneSweepOfEveryStoredFormat) {
  ASSERT_TRUE(CreateDataSet("Formats.dat"));
  // Trace k at level 6 - 4k volts with a small sine: red above blue.
  Acquire(Series(0.05), {0, 1, 2, 3}, 500, 1e-4,
          [](int32_t k, int32_t i) { return 6.0 - 4.0 * k + 0.3 * std::sin(i * 0.1); });
  CloseFiles_FileIO(true);
  const Surface s = Run("Formats.dat", "  O  Repaint\n");
  ExpectNoLoadErrors();
  const auto red = Rows(s, Of(kRed));
  const auto blue = Rows(s, Of(kBlue));
  EXPECT_GT(red.second, 100) << "trace 2 drawn";
  EXPECT_GT(blue.second, 100) << "trace 3 drawn";
  EXPECT_LT(red.first, blue.first) << "2 V lies above -2 V";
  // Each trace lies at its level, its 0.3 V sine wide.
  const Volts g = Grid(s);
  ASSERT_GT(g.bottom - g.top, 100) << "the grid is seen";
  const Pixel green = Of(RGBColor_Setup{0, 45900, 0});
  for (const auto& [k, colour] : {std::pair{1, Of(kRed)}, {2, Of(kBlue)}, {3, green}}) {
    const double level = 6.0 - 4.0 * k;
    ExpectInkBetween(s, g, colour, level - 0.3, level + 0.3, "trace " + std::to_string(k + 1));
  }
}

TEST_F(DisplayRun, AnOverlaidSeriesKeepsItsSweeps) {
  ASSERT_TRUE(CreateDataSet("Overlay.dat"));
  TreeNode series = Series(0.05);
  for (int32_t sweep = 0; sweep < 5; ++sweep)
    Acquire(series, {2, 2}, 500, 1e-4, [sweep](int32_t k, int32_t i) {
      return k == 0 ? 0.0 : -8.0 + 4.0 * sweep + 0.2 * std::sin(i * 0.1);
    });
  CloseFiles_FileIO(true);
  const Surface alone = Run("Overlay.dat", "  O  OverlSwp  FALSE\n  O  Repaint\n");
  const Surface overlaid = Run("Overlay.dat", "  O  OverlSwp  TRUE\n  O  Repaint\n");
  // Only the last sweep's red trace without overlay; with it, all five sweeps
  // in the picture (the earlier ones dimmed or red).
  const int32_t last = Rows(alone, Of(kRed)).second;
  EXPECT_GT(last, 100);
  int32_t ink = 0;
  for (int32_t y = 0; y < overlaid.height; ++y)
    for (int32_t x = 0; x < overlaid.width; ++x) {
      const Pixel p = GetPixel_Surface(overlaid, x, y);
      ink += p != GetPixel_Surface(alone, x, y);
    }
  EXPECT_GT(ink, 4 * last / 2) << "four more sweeps drawn";
  // The newest sweep at 8 V in the trace's colour, the four before it at
  // -8, -4, 0 and 4 V in its dimmed colour.
  const Volts g = Grid(overlaid);
  ASSERT_GT(g.bottom - g.top, 100) << "the grid is seen";
  ExpectInkBetween(overlaid, g, Of(kRed), 7.8, 8.2, "the newest sweep");
  const Pixel dimmed = Of(RGBColor_Setup{65535, 32767, 32767});
  for (int32_t sweep = 0; sweep < 4; ++sweep) {
    const double level = -8.0 + 4.0 * sweep;
    EXPECT_GT(InkInRows(overlaid, dimmed, g.Row(level + 0.2) - 1.5, g.Row(level - 0.2) + 1.5), 100) << sweep;
  }
  EXPECT_EQ(InkInRows(overlaid, dimmed, g.Row(9.0), g.Row(8.5)), 0) << "the newest is not dimmed";
}

TEST_F(DisplayRun, PagingThroughAMillionPointTrace) {
  ASSERT_TRUE(CreateDataSet("Long.dat"));
  Acquire(Series(0.05), {0, 2}, 500, 1e-4, [](int32_t k, int32_t) { return k == 0 ? 1.0 : -1.0; });
  // 10 s at 10 µs; trace 2 climbs one step each second.
  Acquire(Series(10.0), {1, 0}, 1000000, 1e-5,
          [](int32_t k, int32_t i) { return k == 0 ? 0.0 : -8.0 + 1.6 * (i / 100000) + 0.2 * std::sin(i * 0.01); });
  CloseFiles_FileIO(true);
  // A 0.5 s window: page 1 is 0 .. 0.5 s, page 15 is 7.0 .. 7.5 s.
  const Surface first = Run("Long.dat", "  O  Xmax  5\n  O  Repaint\n");
  const Surface later = Run("Long.dat", "  O  Xmax  5\n  O  Repaint\n  O  PageRight\n  O  PageRight\n  O  Page  15\n");
  ExpectNoLoadErrors();
  const auto a = Rows(first, Of(kRed));
  const auto b = Rows(later, Of(kRed));
  ASSERT_GT(a.second, 100);
  ASSERT_GT(b.second, 100);
  EXPECT_LT(b.first, a.first - 20) << "at 7 s the trace lies 11.2 V higher than at 0 s";
  // Page 1 holds the first second's level, -8 V; page 15 (7.0 .. 7.5 s) the
  // eighth second's, -8 + 7 x 1.6 = 3.2 V; each with its 0.2 V sine.
  const Volts g = Grid(first);
  ASSERT_GT(g.bottom - g.top, 100) << "the grid is seen";
  ExpectInkBetween(first, g, Of(kRed), -8.2, -7.8, "page 1");
  ExpectInkBetween(later, Grid(later), Of(kRed), 3.0, 3.4, "page 15");
}

// The Display menu's entries redraw the Oscilloscope with their settings:
// without labels and zero line no line of the grid's colour is left, and
// automatic Y scaling stretches a trace that keeps within 0.6 V over the
// drawing area.
TEST_F(DisplayRun, TheDisplayMenuRedrawsTheOscilloscope) {
  ASSERT_TRUE(CreateDataSet("Menu.dat"));
  Acquire(Series(0.05), {2, 2}, 500, 1e-4,
          [](int32_t k, int32_t i) { return k == 0 ? 0.0 : 6.0 + 0.3 * std::sin(i * 0.1); });
  CloseFiles_FileIO(true);
  const Surface plain = Run("Menu.dat", "  O  Repaint\n");
  const Surface bare =
      Run("Menu.dat", "  O  Repaint\n  @  Labeling  \"No Labels\"\n  @  Display  \"Show Zero Line\"\n");
  const Surface scaled = Run("Menu.dat", "  O  Repaint\n  @  Display  \"Auto Y-scale\"\n");
  // The drawing area: the rows and columns of the grid's dotted lines.
  const Volts g = Grid(plain);
  ASSERT_GT(g.bottom - g.top, 100) << "the grid is seen";
  const Pixel grid = Of(RGBColor_Setup{0, 0x9FFF, 0x9FFF});
  int32_t left = plain.width, right = -1;
  for (int32_t x = 0; x < plain.width; ++x) {
    int32_t n = 0;
    for (int32_t y = g.top; y <= g.bottom; ++y) n += GetPixel_Surface(plain, x, y) == grid;
    if (n < 60) continue;
    left = std::min(left, x);
    right = std::max(right, x);
  }
  ASSERT_GT(right - left, 100) << "the grid's columns are seen";
  const auto inArea = [&](const Surface& s, Pixel colour) {
    int32_t n = 0;
    for (int32_t y = g.top; y <= g.bottom; ++y)
      for (int32_t x = left; x <= right; ++x) n += GetPixel_Surface(s, x, y) == colour;
    return n;
  };
  EXPECT_GT(inArea(plain, grid), 1000) << "the grid and the zero line";
  EXPECT_EQ(inArea(bare, grid), 0) << "no labels, no zero line";
  // The rows the red trace covers, above the strip of the plot labels.
  const auto span = [&](const Surface& s) {
    int32_t top = s.height, bottom = -1;
    for (int32_t y = g.top; y < g.bottom - 12; ++y)
      for (int32_t x = left; x <= right; ++x)
        if (GetPixel_Surface(s, x, y) == Of(kRed)) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return bottom - top;
  };
  EXPECT_LT(span(plain), (g.bottom - g.top) / 10) << "0.6 V of 20 V";
  EXPECT_GT(span(scaled), (g.bottom - g.top) / 2) << "scaled to the trace";
}

// The drawing area on the screen, between the grid's outer dotted lines: a
// point in it as a script gives it, from fractions of its width and height
// (0 at the bottom).
struct Area {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string At(double fx, double fy) const {
    return std::to_string(int32_t(left + fx * (right - left))) + " " +
           std::to_string(int32_t(bottom - fy * (bottom - top)));
  }
};

// A lasso drawn while the Y scale is automatic asks whether to switch to
// the fixed scale; "Yes" switches for good: the next lasso, with shift for
// every trace, zooms into the upper half of the picture without asking
// again, so the trace, which filled the area about its middle, now lies
// with its centre at the bottom.
TEST_F(DisplayRun, YesAtTheLassosQuestionLeavesAutomaticScaling) {
  ASSERT_TRUE(CreateDataSet("Lasso.dat"));
  Acquire(Series(0.05), {2, 2}, 500, 1e-4,
          [](int32_t k, int32_t i) { return k == 0 ? 0.0 : 6.0 + 0.3 * std::sin(i * 0.05); });
  CloseFiles_FileIO(true);
  const Surface plain = Run("Lasso.dat", "  O  Repaint\n");
  const Volts g = Grid(plain);
  Area a{plain.width, g.top, -1, g.bottom};
  const Pixel grid = Of(RGBColor_Setup{0, 0x9FFF, 0x9FFF});
  for (int32_t x = 0; x < plain.width; ++x) {
    int32_t n = 0;
    for (int32_t y = g.top; y <= g.bottom; ++y) n += GetPixel_Surface(plain, x, y) == grid;
    if (n < 60) continue;
    a.left = std::min(a.left, x);
    a.right = std::max(a.right, x);
  }
  ASSERT_GT(a.right - a.left, 100);
  ASSERT_GT(a.bottom - a.top, 100);
  const std::string macro = "  O  Repaint\n  @  Display  \"Auto Y-scale\"\n";
  const std::string asked = "wait 2000\ndown " + a.At(0.2, 0.3) + "\nwait 50\nmove " + a.At(0.6, 0.6) +
                            "\nanswer 3\nwait 50\nup " + a.At(0.6, 0.6) + "\nwait 500\n";
  const Surface once = Run("Lasso.dat", macro, asked);
  const Surface zoomed = Run("Lasso.dat", macro,
                             asked + "down " + a.At(0.02, 0.5) + " shift\nwait 50\nmove " + a.At(0.98, 0.97) +
                                 " shift\nwait 800\nup " + a.At(0.98, 0.97) + " shift\n");
  // The log has the question the script answered, and no other.
  const std::size_t question = log.find("You cannot change the Y-scale");
  ASSERT_NE(question, std::string::npos) << log;
  EXPECT_NE(log.find("-> item 3", question), std::string::npos) << log;
  EXPECT_EQ(log.find("You cannot change the Y-scale", question + 1), std::string::npos) << "asked once only\n" << log;
  ASSERT_GT(Rows(once, Of(kRed)).second, 100);
  ASSERT_GT(Rows(zoomed, Of(kRed)).second, 100);
  // Scaled to the trace, the sine's flat troughs lie in the low band above
  // the strip of the plot labels; zoomed into the upper half, its troughs
  // are gone below the area and only its steep crossings of its middle
  // level pass that band, in far fewer columns.
  const auto columns = [&](const Surface& s) {
    const int32_t height = a.bottom - a.top;
    const int32_t lo = a.bottom - int32_t(0.15 * height), hi = a.bottom - int32_t(0.05 * height);
    int32_t n = 0;
    for (int32_t x = a.left; x <= a.right; ++x) {
      bool ink = false;
      for (int32_t y = lo; y <= hi; ++y) ink = ink || GetPixel_Surface(s, x, y) == Of(kRed);
      n += ink ? 1 : 0;
    }
    return n;
  };
  const int32_t troughs = columns(once), crossings = columns(zoomed);
  EXPECT_GT(troughs, 20) << "the troughs";
  EXPECT_GT(crossings, 0) << "the crossings";
  EXPECT_LT(2 * crossings, troughs) << "zoomed into the upper half";
  int32_t changed = 0;
  for (int32_t y = a.top; y <= a.bottom; ++y)
    for (int32_t x = a.left; x <= a.right; ++x)
      changed += (GetPixel_Surface(once, x, y) == Of(kRed)) != (GetPixel_Surface(zoomed, x, y) == Of(kRed));
  EXPECT_GT(changed, 500) << "the second lasso zoomed";
}

}  // namespace

namespace {

// The colour dialogs open from the Configuration window's Display pane and
// the trace properties from the Display menu, and they answer their items.
TEST_F(DisplayRun, TheColourDialogsAndTheTracePropertiesOpenFromTheirPlaces) {
  ASSERT_TRUE(CreateDataSet("Colours.dat"));
  Acquire(Series(0.05), {0}, 100, 1e-4, [](int32_t, int32_t) { return 0.0; });
  CloseFiles_FileIO(true);
  Run("Colours.dat",
      "  @  Windows  \"Enable Icon Configuration\"\n  @  Windows  \"Enable Icon Configuration\"\n"
      "  @  Windows  \"Configuration\"\n  S  PaneDisplay\n"
      "  S  LineCol\n  LineColors  Undo\n  LineColors  Done\n"
      "  S  BottonCol\n  ButtonColors  TryIt\n  ButtonColors  Done\n"
      "  S  PaneMisc\n  S  WindowSwitch  0\n"
      "  @  Display  \"Trace Properties\"\n  T  Marker2  1\n  T  Done\n");
  EXPECT_NE(notebook.find("Macro file played"), std::string::npos) << notebook;
}

}  // namespace

namespace {

// The configuration's amplifier bands are derived from index 0 as soon as
// the configuration is loaded, not only after an edit in the Oscilloscope:
// the configuration stored at quit holds the bands' windows.
TEST(DisplayStart, BandsAreDerivedWhenTheConfigurationIsLoaded) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qb-bands-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir));
  const fs::path set = dir / "Quillbrooke.set";
  const auto read = [&] {
    std::ifstream in(set, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::string text = read();
  const auto replace = [&](const std::string& key, const std::string& value) {
    const std::size_t at = text.find("\n" + key + " ");
    ASSERT_NE(at, std::string::npos) << key;
    const std::size_t end = text.find_first_of("\r\n", at + 1);
    text.replace(at + 1, end - at - 1, key + "  " + value);
  };
  replace("MultiChannels", "2");
  replace("FixedYmin0", "-1.0");
  replace("FixedYmax0", "1.0");
  replace("VerifyExit", "FALSE");
  replace("StoreOnExit", "TRUE");
  std::ofstream(set, std::ios::binary | std::ios::trunc) << text;
  std::ofstream(dir / "quit.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"Quit\"\n";
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + dir.string() + " --macro " +
                              (dir / "quit.mac").string() + " > " + (dir / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  text = read();
  const auto value = [&](const std::string& key) {
    const std::size_t at = text.find("\n" + key + " ");
    return at == std::string::npos ? std::nan("") : std::strtod(text.c_str() + at + key.size() + 2, nullptr);
  };
  // N = 2: the window -1 .. 1 of index 0 is shown in band i for trace i.
  EXPECT_DOUBLE_EQ(value("FixedYmin1"), -3);
  EXPECT_DOUBLE_EQ(value("FixedYmax1"), 1);
  EXPECT_DOUBLE_EQ(value("FixedYmin2"), -1);
  EXPECT_DOUBLE_EQ(value("FixedYmax2"), 3);
  fs::remove_all(dir);
}

}  // namespace
