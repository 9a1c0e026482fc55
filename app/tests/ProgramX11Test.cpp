// Runs the built program on the X11 backend against a private Xvfb server
// that the test starts and stops itself, types into the console with XTest
// and quits with the command key: the typed text must reach the notebook's
// buffer, which the program stores when it ends.
#include <gtest/gtest.h>

#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramOnDisplay.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/tests/XvfbServer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program's top-level window once the server shows it; 0 before.
::Window ShownWindow(Display* display) {
  ::Window root = 0, parent = 0;
  ::Window* children = nullptr;
  unsigned int count = 0;
  ::Window shown = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && shown == 0; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
      shown = children[i];
  }
  if (children) XFree(children);
  return shown;
}

class ProgramX11 : public testing::Test {
 protected:
  void SetUp() override {
    xvfb = std::make_unique<XvfbServer>("1280x1024x24");
    if (!xvfb->Started()) GTEST_SKIP() << "Xvfb could not be started";
    displayName = xvfb->Name();
    dir = fs::temp_directory_path() / ("qb_program_x11_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir)) << "the configuration the program starts with";
    // These runs are about the Notebook: the Control window, the main window
    // that would stand in front of it, starts hidden.
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "CtrlShow", "CtrlShow  FALSE"));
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

  void Key(KeySym sym, KeySym modifier = 0) {
    const KeyCode mod = modifier != 0 ? XKeysymToKeycode(user, modifier) : 0;
    const KeyCode code = XKeysymToKeycode(user, sym);
    ASSERT_NE(code, 0) << sym;
    if (mod != 0) XTestFakeKeyEvent(user, mod, True, CurrentTime);
    XTestFakeKeyEvent(user, code, True, CurrentTime);
    XTestFakeKeyEvent(user, code, False, CurrentTime);
    if (mod != 0) XTestFakeKeyEvent(user, mod, False, CurrentTime);
    XSync(user, False);
  }

  void Spawn(std::vector<std::string> args) {
    ASSERT_TRUE(Spawn_ProgramOnDisplay(program, displayName, std::move(args)));
  }

  std::unique_ptr<XvfbServer> xvfb;
  pid_t program = 0;
  std::string displayName;
  fs::path dir;
  Display* user = nullptr;
};

TEST_F(ProgramX11, KeysTypedIntoTheConsoleReachTheNotebook) {
  const fs::path notebook = dir / "notebook.txt";
  // The time limit only keeps a broken run from hanging the test.
  Spawn({"--x11", "--quit-after", "60", "--directory", dir.string(), "--save-notebook", notebook.string()});

  user = XOpenDisplay(displayName.c_str());
  ASSERT_NE(user, nullptr);
  // The version in the log means the start procedure runs; the window is
  // shown before it.
  ::Window window = 0;
  for (int i = 0; i < 500 && (window == 0 || ReadAll(dir / "QB_Log.txt").find("Quillbrooke v0.1") == std::string::npos);
       ++i) {
    ::usleep(20000);
    window = ShownWindow(user);
  }
  ASSERT_NE(window, 0u) << "the program shows no window";
  XSetInputFocus(user, window, RevertToParent, CurrentTime);
  XSync(user, False);

  // The Notebook's cursor starts on its last line; End goes behind it.
  Key(XK_End);
  Key(XK_Return);
  for (KeySym sym : {XK_x, XK_1, XK_1, XK_space, XK_o, XK_k}) Key(sym);
  Key(XK_q, XK_Alt_L);
  // The quit question waits for a person on a visible display: its default
  // button stores the configuration and quits.
  ::usleep(500000);
  Key(XK_Return);

  int status = -1;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  program = 0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = ReadAll(dir / "QB_Log.txt");
  EXPECT_NE(log.find(" - Quit"), std::string::npos) << log;
  EXPECT_LT(log.find(" - Quit"), log.find("Shutting down")) << log;
  const std::string text = ReadAll(notebook);
  EXPECT_EQ(text, "\nKYV 4+4 error: No Device. Please, check power and connections.\nQuillbrooke v0.1, 12-Dec-2026\n\nWelcome to Quillbrooke - v0.1, 12-Dec-2026\nConfiguration file: \"" +
                      (dir / "Quillbrooke.set").string() + "\"\n\nx11 ok\n");
}

// A question nobody answers on a visible display (here: no configuration in
// the folder) must not outlast the time limit: it takes its cancelling answer
// and the program ends in order, as on a termination signal.
TEST_F(ProgramX11, TheTimeLimitEndsAQuestionNobodyAnswers) {
  fs::remove(dir / "Quillbrooke.set");
  Spawn({"--x11", "--quit-after", "1", "--directory", dir.string()});
  int status = -1;
  pid_t ended = 0;
  for (int i = 0; i < 1500 && ended == 0; ++i) {
    ended = waitpid(program, &status, WNOHANG);
    if (ended == 0) ::usleep(20000);
  }
  ASSERT_EQ(ended, program) << "still waiting 30 s after a time limit of 1 s";
  program = 0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = ReadAll(dir / "QB_Log.txt");
  EXPECT_NE(log.find("CONFIGURATION File not found: -> item 2 (program ended)"), std::string::npos) << log;
  EXPECT_NE(log.find("Shutting down"), std::string::npos) << log;
}

}  // namespace
