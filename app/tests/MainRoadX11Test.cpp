// The main road on the X11 backend against a private Xvfb server: a macro
// makes a data file and runs the ten-sweep sequence from the Control
// window's pool; the screen taken while the series runs shows the Control
// window's status line busy and the Oscilloscope drawing the current sweep,
// and the screen after the series the status line idle again.
#include <gtest/gtest.h>

#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramOnDisplay.h"
#include "app/tests/RoadPool.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"
#include "platform/tests/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Box {
  int left, top, right, bottom;
};

// Places on the screen of the configuration's windows (the Control window
// at the bottom left, the Oscilloscope above it).
constexpr Box kStatusField = {6, 492, 98, 506};
// The lower part of the Oscilloscope's drawing area (its Y window starts at
// 0 V at the bottom), in the middle third of the page, where the step of the
// sweep lies, and in the last third, where the trace is back at 0 V.
constexpr Box kStepArea = {345, 290, 450, 346};
constexpr Box kHoldingArea = {460, 290, 570, 346};

class MainRoadX11 : public testing::Test {
 protected:
  void SetUp() override {
    xvfb = std::make_unique<XvfbServer>("1280x1024x24");
    if (!xvfb->Started()) GTEST_SKIP() << "Xvfb could not be started";
    dir = fs::temp_directory_path() / ("qb_road_x11_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir));
    // Sweeps of 1 s, one after the other: the trace spans the page.
    ASSERT_TRUE(Install_RoadPool(dir, 6600, 1.0));
  }
  void TearDown() override {
    if (user) XCloseDisplay(user);
    if (program > 0) {
      kill(program, SIGKILL);
      waitpid(program, nullptr, 0);
    }
    xvfb.reset();
    if (!dir.empty()) fs::remove_all(dir);
  }

  bool DataFileMade() const {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".dat") return true;
    return false;
  }

  // The program's screen as the X server shows it.
  Surface Grab() {
    Surface s;
    XImage* image = XGetImage(user, DefaultRootWindow(user), 0, 0, 1280, 1024, AllPlanes, ZPixmap);
    if (image == nullptr) return s;
    s.width = s.stride = 1280;
    s.height = 1024;
    s.pixels.resize(1280 * 1024);
    for (int y = 0; y < 1024; ++y)
      for (int x = 0; x < 1280; ++x) s.Row(y)[x] = Pixel(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return s;
  }

  void Keep(const Surface& s, const char* name) { KeepSurface_Test(s, name); }

  std::unique_ptr<XvfbServer> xvfb;
  pid_t program = 0;
  fs::path dir;
  Display* user = nullptr;
};

// Pixels of the box in other colours than its most common one: the ink of
// the text, whichever way round the field is highlighted.
int Ink(const Surface& s, const Box& b) {
  std::map<Pixel, int> count;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) ++count[s.Row(y)[x]];
  int most = 0, all = 0;
  for (const auto& [pixel, n] : count) {
    most = std::max(most, n);
    all += n;
  }
  return all - most;
}

// Rows of the box that hold a pixel of a colour other than white and the
// grid's: where a trace is drawn.
std::vector<int> TraceRows(const Surface& s, const Box& b) {
  std::map<Pixel, int> count;
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) ++count[s.Row(y)[x]];
  // White and the dotted grid are the two commonest colours of an
  // oscilloscope without a trace.
  Pixel first = 0, second = 0;
  int n1 = 0, n2 = 0;
  for (const auto& [pixel, n] : count) {
    if (n > n1) {
      second = first, n2 = n1;
      first = pixel, n1 = n;
    } else if (n > n2) {
      second = pixel, n2 = n;
    }
  }
  std::vector<int> rows;
  for (int y = b.top; y < b.bottom; ++y) {
    int other = 0;
    for (int x = b.left; x < b.right; ++x) other += s.Row(y)[x] != first && s.Row(y)[x] != second;
    if (other > 0) rows.push_back(y);
  }
  return rows;
}

TEST_F(MainRoadX11, TheScreenMidSeriesShowsTheRunStatusAndTheCurrentSweep) {
  std::ofstream(dir / "road.mac", std::ios::binary)
      << "MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n";
  ASSERT_TRUE(Spawn_ProgramOnDisplay(
      program, xvfb->Name(), {"--x11", "--quit-after", "120", "--directory", dir.string(), "--macro",
                              (dir / "road.mac").string()}));
  user = XOpenDisplay(xvfb->Name().c_str());
  ASSERT_NE(user, nullptr);

  // The series begins once the data file is made and lasts 10 s. The
  // screen is looked at every quarter second while it runs (a loaded
  // machine may be late with the first sweep), and once more after it.
  for (int i = 0; i < 1000 && !DataFileMade(); ++i) ::usleep(20000);
  if (!DataFileMade()) Keep(Grab(), "qb_road_x11_start.png");
  ASSERT_TRUE(DataFileMade()) << ReadAll(dir / "QB_Log.txt");
  struct Look {
    int statusInk, stepOnly;
  };
  std::vector<Look> looks;
  for (int i = 0; i < 40; ++i) {
    ::usleep(250000);
    const Surface s = Grab();
    ASSERT_EQ(s.width, 1280);
    // The current sweep is drawn: its step stands on rows that the
    // trace's holding part does not touch.
    const std::vector<int> step = TraceRows(s, kStepArea);
    const std::vector<int> holding = TraceRows(s, kHoldingArea);
    int stepOnly = 0;
    for (int y : step) stepOnly += std::find(holding.begin(), holding.end(), y) == holding.end();
    looks.push_back({Ink(s, kStatusField), stepOnly});
    if (i == 14) Keep(s, "qb_road_x11_running.png");
  }
  // After the series the program waits in its main loop.
  ::usleep(6000000);
  const Surface after = Grab();
  Keep(after, "qb_road_x11_after.png");
  ASSERT_EQ(after.width, 1280);
  const int idle = Ink(after, kStatusField);
  int running = 0;
  for (const Look& l : looks) running += l.statusInk > idle + 20 && l.stepOnly > 0;
  EXPECT_GT(running, 0) << "no look showed the status line busy (\"acquiring\", against \"idle\" after the "
                           "series) together with a sweep in the Oscilloscope";
}

}  // namespace
