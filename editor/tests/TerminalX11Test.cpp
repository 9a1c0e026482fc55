// Typing into a terminal on the X11 backend, against a private Xvfb server
// that the test starts and stops itself: keys sent with XTest must arrive as
// the same event codes and characters as in the headless tests, and echoing
// them must fill the shadow grid.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/Buffer.h"
#include "editor/ANSIEvents.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "platform/X11Backend.h"
#include "platform/tests/XvfbServer.h"
#include "shell/MacEnv.h"
#include "shell/ModWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Shares one Xvfb server across the suite. Each test opens the desktop on it with a window holding
// a terminal, plus a second X connection, user, through which XTest sends input as a person would.
class TerminalX11 : public testing::Test {
 protected:
  // The server becomes the display only if it started; otherwise SetUp skips every test.
  static void SetUpTestSuite() {
    xvfb = std::make_unique<XvfbServer>();
    if (xvfb->Started()) xvfb->UseAsDisplay();
  }
  // Destroys the server object after the suite's last test.
  static void TearDownTestSuite() { xvfb.reset(); }

  void SetUp() override {
    if (!xvfb->Started()) GTEST_SKIP() << "Xvfb could not be started";
    DesktopOptions options;
    options.backend = "x11";
    options.width = 800;
    options.height = 600;
    options.virtualClock = false;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
    InitModule_Buffer();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    gInBackground_MacEnv = false;
    WindowParameters p;
    p.top = 60;
    p.left = 40;
    p.bottom = 300;
    p.right = 500;
    p.font = 22;
    p.size = 12;
    root = Create_ModWindow(0, p, 4, "Typing", true, true, true);
    ASSERT_NE(root, nullptr);
    t = Create_ANSITerm(false, root);
    ASSERT_NE(t, nullptr);
    // A separate client plays the user, so XTest events reach the window as outside input.
    user = XOpenDisplay(xvfb->Name().c_str());
    ASSERT_NE(user, nullptr);
    xWindow = X11WindowId_X11();
    // The window's origin on the root window, added later to window-relative pointer positions.
    XTranslateCoordinates(user, xWindow, DefaultRootWindow(user), 0, 0, &rootX, &rootY, &child);
    // Offset (300, 200) falls inside the rectangle given to the ModWindow, which spans 40 to 500
    // across and 60 to 300 down.
    XTestFakeMotionEvent(user, DefaultScreen(user), rootX + 300, rootY + 200, CurrentTime);
    XSetInputFocus(user, xWindow, RevertToParent, CurrentTime);
    // Waits until the server has processed the motion and the focus change.
    XSync(user, False);
    // Drains what the window's startup produced for up to 300 ms, so each test sees only its own
    // events.
    Collect(100, 300);
  }
  // Releases in the reverse order of SetUp, the user connection first.
  void TearDown() override {
    if (user) XCloseDisplay(user);
    user = nullptr;
    Close_ANSITerm(t);
    Remove_ModWindow(root);
    Shutdown_Buffer();
    Close_Desktop();
  }

  // Holds the modifier down around one press and release of the key. A keysym missing from the
  // keymap maps to 0 and fails the assertion.
  void Key(KeySym sym, KeySym modifier = 0) {
    const KeyCode mod = modifier != 0 ? XKeysymToKeycode(user, modifier) : 0;
    const KeyCode code = XKeysymToKeycode(user, sym);
    ASSERT_NE(code, 0) << sym;
    if (mod != 0) XTestFakeKeyEvent(user, mod, True, CurrentTime);
    XTestFakeKeyEvent(user, code, True, CurrentTime);
    XTestFakeKeyEvent(user, code, False, CurrentTime);
    if (mod != 0) XTestFakeKeyEvent(user, mod, False, CurrentTime);
    // Waits until the server has handled the fake key events.
    XSync(user, False);
  }

  // The events the terminal delivers, leaving out the window traffic
  // (consumed, activation, redraw) that the server adds on its own.
  std::vector<std::array<uint8_t, 3>> Collect(size_t count, int64_t millis = 3000) {
    std::vector<std::array<uint8_t, 3>> events;
    const int64_t end = Now_Desktop() + millis;
    EventCode code = 0;
    uint8_t character = 0;
    ModifierSet modifiers = 0;
    // Polls until count events or the deadline; on timeout fewer are returned, which the
    // comparisons expose.
    while (events.size() < count && Now_Desktop() < end) {
      if (!NextEvent_ANSITerm(t, code, character, modifiers)) continue;
      if (code == kEvConsumed || code == kEvActivate || code == kEvDeactivate || code == kEvUpdate) continue;
      events.push_back({code, character, modifiers});
    }
    return events;
  }

  // One server for the whole suite, hence static.
  static inline std::unique_ptr<XvfbServer> xvfb;
  GraphicsWindow root = nullptr;
  TerminalHandle t = nullptr;
  Display* user = nullptr;
  ::Window xWindow = 0, child = 0;
  // The window's position on the root window, set in SetUp.
  int rootX = 0, rootY = 0;
};

TEST_F(TerminalX11, TypedKeysArriveAsInTheHeadlessTestsAndEchoIntoTheGrid) {
  Key(XK_h);
  Key(XK_i);
  Key(XK_a, XK_Shift_L);
  Key(XK_F3);
  Key(XK_3, XK_Control_L);
  Key(XK_KP_Enter);
  Key(XK_Left);
  Key(XK_BackSpace);
  Key(XK_Return);
  // Nine events, one per Key call and in the same order.
  const auto events = Collect(9);
  const std::vector<std::array<uint8_t, 3>> expected = {
      {2, 'h', 0}, {2, 'i', 0},  {2, 'A', kModShift}, {27, 0, 0}, {27, 0, kModControl},
      {17, 0, 0},  {5, 0, 0},    {46, 0, 0},          {2, 13, 0}};
  EXPECT_EQ(events, expected);
  for (const auto& e : events) {
    // Only printable characters are echoed: h, i and A, but not Return's 13.
    if (e[0] == kEvCharacter && e[1] >= 32) WriteChar_ANSITerm(t, char(e[1]));
  }
  Update_ANSITerm(t);
  EXPECT_EQ(RowText_ANSITerm(t, 1), "hiA");
}

TEST_F(TerminalX11, AClickLandsOnItsCell) {
  Rect content;
  ContentRect_Desktop(t->window, content);
  // One pixel past the corner of the cell six columns right and three rows down keeps the point
  // off the cell's border. The terminal reports that cell one-based, as column 7 and row 4.
  const int32_t x = content.left + t->textLeft + 6 * t->charWidth + 1;
  const int32_t y = content.top + t->textTop + 3 * t->lineHeight + 1;
  XTestFakeMotionEvent(user, DefaultScreen(user), rootX + x, rootY + y, CurrentTime);
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  XSync(user, False);
  // Only the first event is taken, which is the press.
  const auto events = Collect(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0][0], kEvMouseDown);
  int32_t row = 0, column = 0;
  GetMouseCUP_ANSITerm(t, row, column);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 7);
}

}  // namespace
