// Runs the X11 backend against a private Xvfb server that the test starts and
// stops itself; a second X connection plays the user and other programs.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clipboard.h"
#include "platform/Desktop.h"
#include "platform/Menus.h"
#include "platform/Responder.h"
#include "platform/X11Backend.h"
#include "platform/tests/XvfbServer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Made in SetUpTestSuite and removed in TearDownTestSuite. Its display name is used by the user
// connection and by the foreign clipboard thread.
std::unique_ptr<XvfbServer> xvfb;

// The same scene on whichever backend is open.
void DrawScene() {
  // Menus are cleared first, so every call builds the same menu bar whatever the desktop held
  // before.
  ClearAll_Menus();
  NewMenu_Menus(2, "File");
  NewMenu_Menus(3, "Edit");
  AppendItem_Menus(2, "Open");
  // Both menus are inserted with 0 as the second argument; menu 2 holds one item.
  InsertMenu_Menus(2, 0);
  InsertMenu_Menus(3, 0);
  WindowRequest request;
  request.frame = WindowFrame::TitledGrowZoom;
  request.content = {30, 60, 300, 260};
  request.title = "Notebook";
  // Content rectangles are left, top, right, bottom. Window one spans x 30 to 300 and y 60 to 260,
  // so the click at (210,170) in the input test lands in it.
  const int32_t one = NewWindow_Desktop(request);
  request.frame = WindowFrame::Titled;
  request.content = {200, 150, 520, 400};
  // A title with byte 0xB5, so a non-ASCII title is drawn in both backends.
  request.title = "Scope 5 \xB5V";
  const int32_t two = NewWindow_Desktop(request);
  for (const int32_t w : {one, two}) {
    Surface* s = ContentSurface_Desktop(w);
    // Each window gets a background colour of its own plus a green 50x20 block at (10,10).
    // ContentDrawn_Desktop then reports the whole content as drawn.
    FillRect_Surface(*s, s->Bounds(), w == one ? MakePixel(0xFF, 0xF8, 0xE0) : MakePixel(0xE0, 0xF0, 0xFF));
    FillRect_Surface(*s, {10, 10, 60, 30}, MakePixel(0x10, 0x80, 0x30));
    ContentDrawn_Desktop(w, s->Bounds());
    SetRefCon_Desktop(w, 1);
  }
  // Composes the screen, so the scene is complete in Screen_Desktop when DrawScene returns.
  Flush_Desktop();
}

class X11Smoke : public ::testing::Test {
 protected:
  // The server starts once for the suite. If it fails, it is not made the display, and every SetUp
  // skips its test.
  static void SetUpTestSuite() {
    xvfb = std::make_unique<XvfbServer>();
    if (xvfb->Started()) xvfb->UseAsDisplay();
  }
  static void TearDownTestSuite() { xvfb.reset(); }

  void SetUp() override {
    if (!xvfb->Started()) GTEST_SKIP() << "Xvfb could not be started";
    DesktopOptions options;
    options.backend = "x11";
    options.width = 640;
    options.height = 480;
    // Every test starts on an open x11 desktop of 640x480; Error_Desktop is printed if opening
    // fails.
    ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
    // A second connection to the same server plays the user and other programs: it sends synthetic
    // input and reads window contents.
    user = XOpenDisplay(xvfb->Name().c_str());
    ASSERT_NE(user, nullptr);
    // The backend's own top-level X window, which focus, input, resize and image reads target.
    window = X11WindowId_X11();
    ASSERT_NE(window, 0u);
  }
  void TearDown() override {
    // The user connection is closed and menus reset before the desktop closes, so the next test
    // starts from nothing.
    if (user != nullptr) XCloseDisplay(user);
    user = nullptr;
    ClearAll_Menus();
    Close_Desktop();
  }

  // The events of interest that arrive within the time, in order.
  static std::vector<Event> Collect(std::size_t count, int64_t millis = 3000) {
    std::vector<Event> events;
    const int64_t end = Now_Desktop() + millis;
    Event e;
    // Stops at count events or after millis, so it returns fewer events on timeout; Collect(100,
    // 300) therefore just drains for about 300 ms. Each wait lasts at most 50 ms, and kinds not
    // listed, such as key releases, are skipped.
    while (events.size() < count && Now_Desktop() < end) {
      if (!WaitEvent_Desktop(e, 50)) continue;
      // Update events are accepted and dropped, so pending redraw requests do not pile up while
      // events are gathered.
      if (e.kind == EventKind::Update) {
        std::vector<Rect> area;
        AcceptUpdate_Desktop(e.window, area);
        continue;
      }
      if (e.kind == EventKind::KeyDown || e.kind == EventKind::MouseDown || e.kind == EventKind::MouseUp ||
          e.kind == EventKind::AutoKey || e.kind == EventKind::ScreenResized || e.kind == EventKind::QuitRequest) {
        events.push_back(e);
      }
    }
    return events;
  }

  // Holds the modifier, if any, around one press and release of sym. XSync returns only after the
  // server has processed all four requests. A keysym with no key code fails the test.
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

  Display* user = nullptr;
  ::Window window = 0;
};

TEST_F(X11Smoke, ShowsTheSamePixelsAsTheHeadlessScreen) {
  // Render headless first, then the same on X.
  Close_Desktop();
  // The fixture opened x11; it is closed so the headless backend can draw the reference image
  // first.
  DesktopOptions options;
  options.backend = "headless";
  options.width = 640;
  options.height = 480;
  ASSERT_EQ(Open_Desktop(options), kDesktopOk);
  DrawScene();
  // The headless screen's pixels, row by row with 640 per row, are the expected image.
  const std::vector<Pixel> expected = Screen_Desktop().pixels;
  ClearAll_Menus();
  Close_Desktop();
  options.backend = "x11";
  ASSERT_EQ(Open_Desktop(options), kDesktopOk) << Error_Desktop;
  window = X11WindowId_X11();
  DrawScene();
  // The x11 backend's own screen buffer must match exactly before the server's window is compared.
  ASSERT_EQ(Screen_Desktop().pixels, expected);

  // Starts at -1 so the loop runs at least once. Up to 40 rounds of 50 ms event waiting give the
  // window time to be repainted, stopping at the first full match.
  int mismatches = -1;
  for (int attempt = 0; attempt < 40 && mismatches != 0; ++attempt) {
    Event e;
    WaitEvent_Desktop(e, 50);  // lets Expose repaint
    XImage* image = XGetImage(user, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    mismatches = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Only the low 24 bits of each server pixel are compared.
        const unsigned long p = XGetPixel(image, x, y) & 0xFFFFFF;
        if (p != expected[std::size_t(y) * 640 + std::size_t(x)]) ++mismatches;
      }
    }
    XDestroyImage(image);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(X11Smoke, SyntheticInputArrivesAsEvents) {
  DrawScene();
  int rootX = 0;
  int rootY = 0;
  ::Window child = 0;
  // Finds the window's origin on the root, so pointer moves can be given relative to the window.
  XTranslateCoordinates(user, window, DefaultRootWindow(user), 0, 0, &rootX, &rootY, &child);
  XTestFakeMotionEvent(user, DefaultScreen(user), rootX + 100, rootY + 100, CurrentTime);
  // The pointer is placed inside the window and focus given to it, so the keys below reach the
  // backend; Collect then drains what this causes.
  XSetInputFocus(user, window, RevertToParent, CurrentTime);
  XSync(user, False);
  Collect(100, 300);  // focus and motion settle

  // Alt is expected as kCommandKey, while Shift and Control map to themselves. F3 and keypad Enter
  // arrive unmodified, with characters 16 and 3.
  Key(XK_a, XK_Alt_L);
  Key(XK_b, XK_Shift_L);
  Key(XK_F3);
  Key(XK_KP_Enter);
  Key(XK_3, XK_Control_L);
  XTestFakeMotionEvent(user, DefaultScreen(user), rootX + 210, rootY + 170, CurrentTime);
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  XSync(user, False);

  struct Expect {
    EventKind kind;
    uint8_t keyCode, character;
    uint16_t modifiers;
  };
  // Releases are not collected, so the five presses and one click give these seven events in this
  // order.
  const Expect expected[] = {
      {EventKind::KeyDown, 0x00, 'a', kCommandKey}, {EventKind::KeyDown, 0x0B, 'B', kShiftKey},
      {EventKind::KeyDown, 0x63, 16, 0},            {EventKind::KeyDown, 0x4C, 3, 0},
      {EventKind::KeyDown, 0x14, '3', kControlKey}, {EventKind::MouseDown, 0, 0, 0},
      {EventKind::MouseUp, 0, 0, 0},
  };
  const std::vector<Event> got = Collect(std::size(expected));
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, expected[i].kind) << i;
    EXPECT_EQ(got[i].keyCode, expected[i].keyCode) << i;
    EXPECT_EQ(got[i].character, expected[i].character) << i;
    // Only the modifier bits are compared.
    EXPECT_EQ(got[i].modifiers & kModifierKeys, expected[i].modifiers) << i;
  }
  // The press arrives in window coordinates as a single click, inside window one's content.
  EXPECT_EQ(got[5].where, (EventPoint{210, 170}));
  EXPECT_EQ(got[5].clickCount, 1);
  int32_t hit = 0;
  EXPECT_EQ(FindWindow_Desktop(got[5].where, hit), WindowPart::Content);
  EXPECT_EQ(got[6].where, (EventPoint{210, 170}));
}

// A paste through a typing tool sends keys far faster than the program reads
// them: once the event queue is full the rest waits with the window system.
TEST_F(X11Smoke, AFloodOfKeysLosesNone) {
  DrawScene();
  XSetInputFocus(user, window, RevertToParent, CurrentTime);
  XSync(user, False);
  Collect(100, 300);
  const KeyCode code = XKeysymToKeycode(user, XK_a);
  // Twice the queue's capacity, so the queue fills while the server still holds keys.
  const std::size_t keys = 2 * EventQueue::kCapacity;
  for (std::size_t i = 0; i < keys; ++i) {
    XTestFakeKeyEvent(user, code, True, CurrentTime);
    XTestFakeKeyEvent(user, code, False, CurrentTime);
  }
  XSync(user, False);
  Event first;
  // The first peek makes the backend read everything already sent, more than its queue holds,
  // before any event is taken.
  ASSERT_TRUE(PeekEvent_Desktop(first));  // reads everything the server has sent
  // Releases are skipped, so exactly one KeyDown or AutoKey per press is expected, within 10
  // seconds.
  const std::vector<Event> got = Collect(keys, 10000);
  EXPECT_EQ(got.size(), keys);
}

TEST_F(X11Smoke, WarpMovesTheServersPointer) {
  DrawScene();
  // The desktop reports the new position at once, before the server is asked.
  ASSERT_EQ(WarpPointer_Desktop({123, 77}), kDesktopOk);
  EXPECT_EQ(Pointer_Desktop(), (EventPoint{123, 77}));
  int x = -1;
  int y = -1;
  // Polls the server's pointer relative to the window through the user connection, up to 50 times,
  // with 20 ms of event waiting in between.
  for (int attempt = 0; attempt < 50 && (x != 123 || y != 77); ++attempt) {
    Event e;
    WaitEvent_Desktop(e, 20);
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int mask = 0;
    ASSERT_TRUE(XQueryPointer(user, window, &root, &child, &rootX, &rootY, &x, &y, &mask));
  }
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 77);
  // The warp's own motion event leaves the pointer where it was put.
  Collect(100, 200);
  EXPECT_EQ(Pointer_Desktop(), (EventPoint{123, 77}));
}

TEST_F(X11Smoke, MicroKeyAndModifiersHeldNow) {
  XSetInputFocus(user, window, RevertToParent, CurrentTime);
  // Give a spare key code the micro sign, as a European layout would.
  int low = 0;
  int high = 0;
  XDisplayKeycodes(user, &low, &high);
  int spare = 0;
  // Scans down from the highest key code for one with no keysym at group 0, level 0.
  for (int code = high; code >= low && spare == 0; --code) {
    if (XkbKeycodeToKeysym(user, KeyCode(code), 0, 0) == NoSymbol) spare = code;
  }
  ASSERT_NE(spare, 0);
  KeySym micro = XK_mu;
  // Gives that one key code the mu keysym, with one keysym per code.
  XChangeKeyboardMapping(user, spare, 1, &micro, 1);
  XSync(user, False);
  Collect(100, 300);  // the mapping change reaches our connection

  XTestFakeKeyEvent(user, KeyCode(spare), True, CurrentTime);
  XTestFakeKeyEvent(user, KeyCode(spare), False, CurrentTime);
  XSync(user, False);
  const std::vector<Event> got = Collect(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, EventKind::KeyDown);
  // The micro keysym arrives as character 0xB5.
  EXPECT_EQ(got[0].character, 0xB5);

  // Shift alone gives no key event but shows in the modifiers at once.
  XTestFakeKeyEvent(user, XKeysymToKeycode(user, XK_Shift_L), True, CurrentTime);
  XSync(user, False);
  Collect(100, 200);
  // Once events are drained, Modifiers_Desktop shows Shift while it is held and 0 after it is
  // released.
  EXPECT_EQ(Modifiers_Desktop(), kShiftKey);
  XTestFakeKeyEvent(user, XKeysymToKeycode(user, XK_Shift_L), False, CurrentTime);
  XSync(user, False);
  Collect(100, 200);
  EXPECT_EQ(Modifiers_Desktop(), 0);
}

TEST_F(X11Smoke, WindowSystemResizeAndCloseRequests) {
  // The user side resizes the window and sends a WM_DELETE_WINDOW message, as a window manager
  // would. Both must arrive in that order.
  XResizeWindow(user, window, 700, 500);
  Atom protocols = XInternAtom(user, "WM_PROTOCOLS", False);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = window;
  message.xclient.message_type = protocols;
  message.xclient.format = 32;
  // The protocol atom goes in the first long of the message data, with format 32.
  message.xclient.data.l[0] = long(XInternAtom(user, "WM_DELETE_WINDOW", False));
  XSendEvent(user, window, False, 0, &message);
  XSync(user, False);
  const std::vector<Event> got = Collect(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, EventKind::ScreenResized);
  EXPECT_EQ(got[0].width, 700);
  // The screen follows the window's new size.
  EXPECT_EQ(Screen_Desktop().width, 700);
  EXPECT_EQ(Screen_Desktop().height, 500);
  EXPECT_EQ(got[1].kind, EventKind::QuitRequest);
}

// Another program that owns the clipboard with a UTF-8 text and serves it.
void ServeForeignClipboard(const std::string& utf8, std::atomic<bool>& ready, std::atomic<bool>& stop) {
  // A connection of its own makes this a separate client. If it cannot connect, it returns without
  // setting ready.
  Display* d = XOpenDisplay(xvfb->Name().c_str());
  if (d == nullptr) return;
  const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8Atom = XInternAtom(d, "UTF8_STRING", False);
  // XSync makes sure the server has recorded the new owner before ready lets the test ask.
  XSetSelectionOwner(d, clipboard, w, CurrentTime);
  XSync(d, False);
  ready = true;
  while (!stop) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      // Only selection requests are served, each with a SelectionNotify reply.
      if (ev.type != SelectionRequest) continue;
      const XSelectionRequestEvent& req = ev.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = req.requestor;
      reply.selection = req.selection;
      reply.target = req.target;
      reply.time = req.time;
      // property None refuses the request. Only a UTF8_STRING target gets the text, written into
      // the requestor's property in 8-bit format.
      reply.property = None;
      if (req.target == utf8Atom) {
        XChangeProperty(d, req.requestor, req.property, utf8Atom, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
        reply.property = req.property;
      }
      XSendEvent(d, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
      XFlush(d);
    }
    // Waits up to 20 ms for data instead of spinning, so stop is checked at least that often.
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 20);
  }
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}

TEST_F(X11Smoke, ClipboardRoundTripWithMicro) {
  // Ours to theirs: Mac OS Roman with CR becomes UTF-8 with LF.
  ASSERT_EQ(PutScrap_Clipboard(kTextType_Clipboard, "5 \xB5V\rline 2"), 0);
  // Our side owns the clipboard after PutScrap; the reader window below asks for it as UTF8_STRING
  // in property TEST_PASTE.
  const Atom clipboard = XInternAtom(user, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(user, "UTF8_STRING", False);
  const Atom property = XInternAtom(user, "TEST_PASTE", False);
  const ::Window reader = XCreateSimpleWindow(user, DefaultRootWindow(user), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(user, clipboard, utf8, property, reader, CurrentTime);
  XFlush(user);
  XEvent ev;
  bool answered = false;
  // Up to 200 waits of 10 ms; the backend answers the request only while WaitEvent_Desktop runs.
  for (int i = 0; i < 200 && !answered; ++i) {
    Event e;
    WaitEvent_Desktop(e, 10);  // our side serves the request while it waits for events
    answered = XCheckTypedWindowEvent(user, reader, SelectionNotify, &ev);
  }
  ASSERT_TRUE(answered);
  ASSERT_EQ(ev.xselection.property, property);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads up to 1024 32-bit units and deletes the property; for 8-bit data, count is the byte
  // count.
  ASSERT_EQ(XGetWindowProperty(user, reader, property, 0, 1024, True, AnyPropertyType, &type, &format, &count, &after,
                               &data),
            Success);
  EXPECT_EQ(type, utf8);
  // Byte 0xB5 became the two bytes C2 B5, and CR became LF.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), "5 \xC2\xB5V\nline 2");
  XFree(data);

  // Theirs to ours: UTF-8 with CR LF becomes Mac OS Roman with CR.
  std::atomic<bool> ready{false};
  std::atomic<bool> stop{false};
  // The literal is split after each \xB5 so the hex escape stops before 'A'. Each two-byte UTF-8
  // sequence should become one byte, and CR LF a single CR.
  std::thread other(ServeForeignClipboard, std::string("\xCE\xA9 10 \xC2\xB5" "A\r\nnext"), std::ref(ready),
                    std::ref(stop));
  // Waits up to 2.5 s (500 times 5 ms) for the other client to own the clipboard.
  for (int i = 0; i < 500 && !ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string text;
  EXPECT_EQ(GetScrapText_Clipboard(text), 0);
  EXPECT_EQ(text, "\xBD 10 \xB5" "A\rnext");
  // Putting takes it back; then our own copy answers.
  PutScrap_Clipboard(kTextType_Clipboard, "ours");
  // Putting took ownership back from the thread, so this get is served from our copy even though
  // the thread still runs.
  EXPECT_EQ(GetScrapText_Clipboard(text), 0);
  EXPECT_EQ(text, "ours");
  // Ends the serve loop; join waits until the thread has destroyed its window and closed its
  // connection.
  stop = true;
  other.join();
  XDestroyWindow(user, reader);
}

}  // namespace
