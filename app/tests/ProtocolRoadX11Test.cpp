// The protocol run on the X11 backend against a private Xvfb server: the
// macro presses the Control window's first protocol button; the screen taken
// while the protocol runs shows the Control window's status field busy, and
// the screen after it the status idle again.
#include <gtest/gtest.h>

#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramOnDisplay.h"
#include "app/tests/ProtocolRoad.h"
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
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct StatusBox {
  int left, top, right, bottom;
};
// The Control window's status field on the screen of this configuration.
constexpr StatusBox kStatusBox = {6, 492, 98, 506};

// Pixels of the box in other colours than its most common one.
int StatusInk(const Surface& s, const StatusBox& b) {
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

class ProtocolRoadX11 : public testing::Test {
 protected:
  void SetUp() override {
    xvfb = std::make_unique<XvfbServer>("1280x1024x24");
    if (!xvfb->Started()) GTEST_SKIP() << "Xvfb could not be started";
    dir = fs::temp_directory_path() / ("qb_protocol_x11_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir));
    // Above the threshold "C" (three sweeps) follows every "A": the protocol
    // runs about six seconds.
    ASSERT_TRUE(protocolroad::Install(dir, 0.025));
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

  std::unique_ptr<XvfbServer> xvfb;
  pid_t program = 0;
  fs::path dir;
  Display* user = nullptr;
};

TEST_F(ProtocolRoadX11, TheScreenMidRunShowsTheControlWindowBusy) {
  // Without the macro's Quit: the program waits in its main loop afterwards.
  std::ofstream(dir / "road.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"New...\"\n  N  Pr1  TRUE\n";
  ASSERT_TRUE(Spawn_ProgramOnDisplay(
      program, xvfb->Name(), {"--x11", "--quit-after", "120", "--directory", dir.string(), "--macro",
                              (dir / "road.mac").string()}));
  user = XOpenDisplay(xvfb->Name().c_str());
  ASSERT_NE(user, nullptr);
  for (int i = 0; i < 1000 && !DataFileMade(); ++i) ::usleep(20000);
  ASSERT_TRUE(DataFileMade());
  // The protocol acquires about six seconds; the screen is looked at
  // every quarter second while it runs, and once more when it has ended.
  std::vector<int> looks;
  for (int i = 0; i < 24; ++i) {
    ::usleep(250000);
    const Surface s = Grab();
    ASSERT_EQ(s.width, 1280);
    looks.push_back(StatusInk(s, kStatusBox));
    if (i == 4) KeepSurface_Test(s, "protocol_x11_running.png");
  }
  // After the protocol the program waits in its main loop.
  ::usleep(4000000);
  const Surface after = Grab();
  KeepSurface_Test(after, "protocol_x11_after.png");
  ASSERT_EQ(after.width, 1280);
  const int idle = StatusInk(after, kStatusBox);
  int running = 0;
  for (int ink : looks) running += ink > idle + 20;
  EXPECT_GT(running, 0) << "no look showed the status field busy (against \"idle\" after the protocol)";
}

}  // namespace
