/*
 * Runs the desktop on an X server. Open loads Xlib at run time, opens the display, accepts only a
 * 24-bit TrueColor visual whose masks match the surface's 0x00RRGGBB pixels, and creates one
 * window. PollEvents drains Xlib's queue through Translate into the desktop's EventQueue, waiting
 * on the connection through the descriptor watcher. Present copies changed rectangles of the
 * composed screen into the window and keeps that surface so Expose events can repaint from it.
 * CLIPBOARD is shared with other clients: ServeSelection answers from the local scrap, and Convert
 * fetches another owner's data. All state sits in the single X11State x, which Open and Close
 * reset.
 */
#include "platform/X11Backend.h"

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Clipboard.h"
#include "platform/Cursors.h"
#include "platform/FdWatch.h"
#include "platform/Events.h"
#include "platform/KeyMap.h"
#include "platform/MacRoman.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace {

// Xlib is loaded when the backend first opens, so a headless run neither maps
// it nor the libraries under it. These pointers stand in for the functions of
// the same names throughout this file.
#define QB_XLIB_FUNCTIONS(F)                                                                                  \
  F(XBell) F(XChangeProperty) F(XCheckTypedWindowEvent) F(XCloseDisplay) F(XConvertSelection)                 \
  F(XCreateBitmapFromData) F(XCreateColormap) F(XCreateFontCursor) F(XCreateGC) F(XCreateImage)              \
  F(XCreatePixmapCursor) F(XCreateWindow) F(XDefineCursor) F(XDeleteProperty) F(XDestroyWindow)              \
  F(XExtendedMaxRequestSize) F(XFlush) F(XFree) F(XFreeCursor) F(XFreeGC) F(XFreePixmap) F(XGetSelectionOwner) \
  F(XGetWindowProperty) F(XInternAtom) F(XLookupKeysym) F(XLookupString) F(XMapWindow) F(XMatchVisualInfo)   \
  F(XMaxRequestSize) F(XNextEvent) F(XOpenDisplay) F(XPending) F(XPutImage) F(XRefreshKeyboardMapping)       \
  F(XResizeWindow) F(XSendEvent) F(XSetSelectionOwner) F(XSetWMProtocols) F(XStoreName) F(XSync)             \
  F(XWarpPointer) F(XkbSetDetectableAutoRepeat)
// Each listed name becomes a file-scope pointer of the real function's type, null until LoadXlib
// fills it; inside this anonymous namespace unqualified calls find these pointers before the
// global declarations.
#define QB_XLIB_POINTER(name) decltype(&::name) name = nullptr;
QB_XLIB_FUNCTIONS(QB_XLIB_POINTER)
#undef QB_XLIB_POINTER

bool LoadXlib(std::string& error) {
  // Set only after every symbol resolved, so a failed attempt leaves it null and the next Open
  // tries the whole load again.
  static void* library = nullptr;
  if (library != nullptr) return true;
  // RTLD_NOW resolves every symbol at load time, so an incomplete library fails here and not at a
  // later call; RTLD_LOCAL keeps Xlib's symbols out of the global lookup of libraries loaded
  // afterwards.
  void* opened = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (opened == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "cannot load libX11.so.6";
    return false;
  }
// Stops at the first missing symbol and names it in the error; pointers resolved before it stay
// set while library stays null.
#define QB_XLIB_LOAD(name)                                                 \
  name = reinterpret_cast<decltype(name)>(dlsym(opened, #name));           \
  if (name == nullptr) {                                                   \
    error = "libX11.so.6 lacks " #name;                                    \
    return false;                                                          \
  }
  QB_XLIB_FUNCTIONS(QB_XLIB_LOAD)
#undef QB_XLIB_LOAD
  library = opened;
  return true;
}
#undef QB_XLIB_FUNCTIONS

// Longest time Convert waits for the selection owner's SelectionNotify before reporting
// kClipboardFailed.
constexpr int64_t kSelectionWaitMillis = 1000;

// Everything about the one open connection. A value-initialised X11State means closed, and each
// public entry point checks display for null before touching Xlib.
struct X11State {
  Display* display = nullptr;
  ::Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Not owned. Present replaces it on every call and Expose events repaint from it, so it must
  // stay valid until the next Present.
  const Surface* screen = nullptr;  // the surface last presented, for Expose
  std::chrono::steady_clock::time_point start;
  // Indexed by the low byte of the X keycode; a press whose bit is already set is reported as
  // AutoKey. Cleared when focus leaves.
  std::bitset<256> keysDown;
  bool ownsClipboard = false;
  // Server time of the latest key or button event, used for selection claims and conversion
  // requests; CurrentTime until input arrives.
  Time lastTime = CurrentTime;
  ::Cursor cursors[6] = {};
  ::Cursor blank = 0;
  Atom wmProtocols = 0;
  Atom wmDelete = 0;
  Atom clipboard = 0;
  Atom utf8 = 0;
  Atom targets = 0;
  Atom textPlainUtf8 = 0;
  Atom pict = 0;
  Atom transfer = 0;
  // Counts key events that no key map entry matched and that are not modifiers; read through
  // UnmappedKeys_X11.
  int64_t unmappedKeys = 0;
};

X11State x;

// Milliseconds since Open stamped start, on the monotonic clock; it is also the backend's clock
// entry and stamps every posted event.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - x.start).count();
}

// Clips r to both the surface and the window's current size, wraps the surface's memory in an
// XImage without copying, and sends only the clipped area. Example: r = {600,400,700,500} on a
// 640x480 surface in a 640x480 window gives area {600,400,640,480}, a 40x80 block put at
// (600,400).
void PutRect(const Surface& s, const Rect& r) {
  const Rect area = IntersectRect(r, IntersectRect(s.Bounds(), {0, 0, x.width, x.height}));
  // The screen is composed before it is shown, so it holds its pixels.
  if (EmptyRect(area) || s.pixels.empty()) return;
  // The image borrows the surface's pixels; it never owns them.
  XImage* image = XCreateImage(x.display, x.visual, unsigned(x.depth), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<Pixel*>(s.pixels.data())), unsigned(s.width),
                               unsigned(s.height), 32, s.stride * 4);
  if (image == nullptr) return;
  // Makes Xlib read each 32-bit pixel least significant byte first, which matches the masks Open
  // demanded.
  image->byte_order = LSBFirst;
  XPutImage(x.display, x.window, x.gc, image, area.left, area.top, area.left, area.top, unsigned(area.right - area.left),
            unsigned(area.bottom - area.top));
  // The borrowed pixels are detached first so destroying the image frees only Xlib's structure,
  // never the surface's vector.
  image->data = nullptr;
  XDestroyImage(image);
}

// Mac text on the clipboard uses CR line ends; other X programs use LF.
std::string ToForeignText(std::string mac) {
  while (!mac.empty() && mac.back() == '\0') mac.pop_back();
  // Trailing NULs are dropped and each CR becomes LF before conversion to UTF-8, so "a\rb\0"
  // leaves as "a\nb" encoded as UTF-8.
  std::replace(mac.begin(), mac.end(), '\r', '\n');
  return MacRomanToUtf8(mac);
}

// Turns another client's text into Mac Roman with CR line ends. With latin1 each byte is taken as
// a code point below 256 and mapped alone; otherwise the bytes are decoded as UTF-8. A CR followed
// by LF is skipped and every LF becomes CR, so "a\r\nb\nc" gives "a\rb\rc".
std::string FromForeignText(std::string_view utf8, bool latin1) {
  std::string mac;
  if (latin1) {
    for (const char c : utf8) mac.push_back(char(UnicodeToMacRoman(uint8_t(c))));
  } else {
    mac = Utf8ToMacRoman(utf8);
  }
  std::string out;
  out.reserve(mac.size());
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (mac[i] == '\r' && i + 1 < mac.size() && mac[i + 1] == '\n') continue;
    out.push_back(mac[i] == '\n' ? '\r' : mac[i]);
  }
  return out;
}

// Answers one SelectionRequest. The reply starts with property None, which tells the requestor the
// conversion was refused; only a branch that stored data on the requestor's window sets it.
// TARGETS lists TARGETS itself, the three text targets when the scrap holds text, and the picture
// target when it holds a picture.
void ServeSelection(const XSelectionRequestEvent& req) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = req.display;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  reply.property = None;
  // A request naming no property is answered on the target atom used as the property name.
  const Atom property = req.property != None ? req.property : req.target;
  // Larger texts would need the incremental protocol, which we do not speak.
  const long maxBytes = std::max(XExtendedMaxRequestSize(x.display), XMaxRequestSize(x.display)) * 4 - 256;
  std::string bytes;
  if (req.selection == x.clipboard && x.ownsClipboard) {
    // bytes is only scratch here: the TARGETS reply needs to know whether each flavour exists, not
    // its data.
    if (req.target == x.targets) {
      std::vector<Atom> list = {x.targets};
      if (OwnFlavor_Clipboard(kTextType_Clipboard, bytes)) {
        list.push_back(x.utf8);
        list.push_back(x.textPlainUtf8);
        list.push_back(XA_STRING);
      }
      if (OwnFlavor_Clipboard(kPictType_Clipboard, bytes)) list.push_back(x.pict);
      XChangeProperty(x.display, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
      reply.property = property;
    } else if ((req.target == x.utf8 || req.target == x.textPlainUtf8 || req.target == XA_STRING) &&
               OwnFlavor_Clipboard(kTextType_Clipboard, bytes)) {
      std::string text = ToForeignText(bytes);
      // STRING means Latin-1: each Mac Roman byte goes to Unicode, stays when below 0x100 and
      // becomes '?' otherwise, CR turns into LF and NULs are dropped. This replaces the UTF-8 text
      // built just above.
      if (req.target == XA_STRING) {
        std::string latin1;
        for (const char c : bytes) {
          const char32_t u = MacRomanToUnicode(uint8_t(c == '\r' ? '\n' : c));
          if (c != '\0') latin1.push_back(u < 0x100 ? char(u) : '?');
        }
        text = latin1;
      }
      // Text larger than one request leaves property None, so the requestor sees a refusal instead
      // of a request the server would reject.
      if (long(text.size()) <= maxBytes) {
        XChangeProperty(x.display, req.requestor, property, req.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        reply.property = property;
      }
    } else if (req.target == x.pict && OwnFlavor_Clipboard(kPictType_Clipboard, bytes) && long(bytes.size()) <= maxBytes) {
      XChangeProperty(x.display, req.requestor, property, x.pict, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
      reply.property = property;
    }
  }
  // An empty event mask sends the reply to the client that created the requestor window, which
  // then reads the property it named.
  XSendEvent(x.display, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
}

// Gives the desktop modifier bit of a modifier keysym: Alt, Meta and Super all act as command,
// level-3 shift and mode switch as option; any other keysym gives 0.
uint16_t ModifierOfKeysym(KeySym sym) {
  switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R:
      return kShiftKey;
    case XK_Control_L:
    case XK_Control_R:
      return kControlKey;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
      return kCommandKey;
    case XK_ISO_Level3_Shift:
    case XK_Mode_switch:
      return kOptionKey;
    default:
      return 0;
  }
}

// Stamps the kind and the backend clock; callers fill the fields their kind needs.
Event Base(EventKind kind) {
  Event e;
  e.kind = kind;
  e.when = Now();
  return e;
}

// Turns one X event into at most one desktop event and returns how many were posted: 1, or 0 when
// nothing applies or the queue refused it. Expose, selection and mapping events are handled here
// for their side effects and post nothing.
int32_t Translate(XEvent& ev, EventQueue& queue) {
  switch (ev.type) {
    case KeyPress:
    case KeyRelease: {
      x.lastTime = ev.xkey.time;
      char buffer[16];
      KeySym keysym = 0;
      // XLookupString gives the keysym after shift and lock are applied, XLookupKeysym with index
      // 0 the unshifted one; the key map gets both together with the modifiers decoded from the
      // state mask.
      XLookupString(&ev.xkey, buffer, sizeof buffer, &keysym, nullptr);
      const KeySym base = XLookupKeysym(&ev.xkey, 0);
      const uint16_t modifiers = ModifiersFromXState_KeyMap(ev.xkey.state);
      KeyId key;
      // Unmatched keys that are not modifiers are counted and dropped.
      if (!KeyFromKeysym_KeyMap(uint32_t(keysym), uint32_t(base), modifiers, key)) {
        if (!IsModifierKey(keysym)) {
          ++x.unmappedKeys;
          return 0;
        }
        // A modifier key alone gives no key event, but "which modifiers are
        // held now" must change at once: tell it by a motion in place.
        const uint16_t bit = ModifierOfKeysym(base);
        Event e = Base(EventKind::MouseMoved);
        // The X state mask is the state just before this event, so the key's own bit is added on
        // press and removed on release: pressing Shift alone posts modifiers == kShiftKey.
        e.modifiers = ev.type == KeyPress ? uint16_t(modifiers | bit) : uint16_t(modifiers & ~bit);
        e.where = {ev.xkey.x, ev.xkey.y};
        return queue.Post(e) ? 1 : 0;
      }
      // X keycodes run 8 to 255, so the low byte keeps the index inside the 256 bits of keysDown.
      const unsigned code = ev.xkey.keycode & 0xFF;
      EventKind kind = EventKind::KeyUp;
      if (ev.type == KeyPress) {
        // A second press with no release between posts AutoKey; the bit stays set until the key's
        // release or focus loss.
        kind = x.keysDown.test(code) ? EventKind::AutoKey : EventKind::KeyDown;
        x.keysDown.set(code);
      } else {
        x.keysDown.reset(code);
      }
      Event e = Base(kind);
      e.keyCode = key.keyCode;
      e.character = key.character;
      e.modifiers = modifiers;
      e.where = {ev.xkey.x, ev.xkey.y};
      return queue.Post(e) ? 1 : 0;
    }
    case ButtonPress:
    case ButtonRelease: {
      x.lastTime = ev.xbutton.time;
      // The right button stands for a control-click, as on a one-button mouse.
      if (ev.xbutton.button != Button1 && ev.xbutton.button != Button3) return 0;
      Event e = Base(ev.type == ButtonPress ? EventKind::MouseDown : EventKind::MouseUp);
      e.modifiers = ModifiersFromXState_KeyMap(ev.xbutton.state);
      // Adds control to whatever modifiers the state mask gave, for both press and release of the
      // right button.
      if (ev.xbutton.button == Button3) e.modifiers |= kControlKey;
      e.where = {ev.xbutton.x, ev.xbutton.y};
      return queue.Post(e) ? 1 : 0;
    }
    case MotionNotify: {
      Event e = Base(EventKind::MouseMoved);
      e.modifiers = ModifiersFromXState_KeyMap(ev.xmotion.state);
      e.where = {ev.xmotion.x, ev.xmotion.y};
      return queue.Post(e) ? 1 : 0;
    }
    // Repaints straight from the last presented surface and posts nothing, so the desktop never
    // hears of exposures.
    case Expose:
      if (x.screen != nullptr) {
        PutRect(*x.screen, {ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height});
      }
      return 0;
    case ConfigureNotify: {
      // Moves and restacking also arrive as ConfigureNotify with an unchanged size and post
      // nothing.
      if (ev.xconfigure.width == x.width && ev.xconfigure.height == x.height) return 0;
      x.width = ev.xconfigure.width;
      x.height = ev.xconfigure.height;
      Event e = Base(EventKind::ScreenResized);
      // Only the posted size is clamped to 64..kMaxSurfaceSide; x.width and x.height keep the real
      // window size for PutRect's clipping. A 30-pixel-wide window posts width 64.
      e.width = std::clamp(x.width, 64, kMaxSurfaceSide);
      e.height = std::clamp(x.height, 64, kMaxSurfaceSide);
      return queue.Post(e) ? 1 : 0;
    }
    case FocusIn:
    case FocusOut: {
      // Focus moves caused by grabs or into a child window are not activation changes.
      if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab || ev.xfocus.detail == NotifyInferior) return 0;
      // Releases that happened while another window had focus never arrived here, so every key is
      // forgotten to keep the next press from reading as a repeat.
      if (ev.type == FocusOut) x.keysDown.reset();
      Event e = Base(EventKind::SuspendResume);
      e.active = ev.type == FocusIn;
      return queue.Post(e) ? 1 : 0;
    }
    case ClientMessage:
      // The window manager's close request arrives as WM_DELETE_WINDOW in the first data word,
      // registered in Open.
      if (ev.xclient.message_type == x.wmProtocols && Atom(ev.xclient.data.l[0]) == x.wmDelete) {
        return queue.Post(Base(EventKind::QuitRequest)) ? 1 : 0;
      }
      return 0;
    case SelectionRequest:
      ServeSelection(ev.xselectionrequest);
      return 0;
    case SelectionClear:
      // Another client took CLIPBOARD; the next ReadClipboardText then asks that owner.
      if (ev.xselectionclear.selection == x.clipboard) x.ownsClipboard = false;
      return 0;
    case MappingNotify:
      // Refreshes Xlib's keyboard tables so later lookups follow the new mapping.
      XRefreshKeyboardMapping(&ev.xmapping);
      return 0;
    default:
      return 0;
  }
}

// Returns the number of desktop events posted.
int32_t Drain(EventQueue& queue) {
  int32_t n = 0;
  // With the queue full the rest stays with Xlib until the program has read
  // on; a paste of typed text is never cut short.
  while (!queue.Full() && XPending(x.display) > 0) {
    XEvent ev;
    XNextEvent(x.display, &ev);
    n += Translate(ev, queue);
  }
  return n;
}

// Waits for the server's input, serving watched descriptors meanwhile; false
// when the time passed or a watched descriptor's procedure ran first.
bool WaitReadable(int64_t millis) {
  // The X connection is passed as the extra descriptor; only its ready bit in the result counts.
  return (Dispatch_FdWatch(millis, ConnectionNumber(x.display)) & kExtraReady_FdWatch) != 0;
}

// ---- backend table

void Close();

// Reopening closes the earlier connection first. Each failure sets error and leaves display null.
// start is set before the map wait because that wait measures its deadline with Now.
bool Open(int32_t width, int32_t height, std::string& error) {
  if (x.display != nullptr) Close();
  x = X11State{};
  if (!LoadXlib(error)) return false;
  x.display = XOpenDisplay(nullptr);
  if (x.display == nullptr) {
    error = "cannot open the X display";
    return false;
  }
  const int screen = DefaultScreen(x.display);
  XVisualInfo info;
  // Surface pixels go to the server unconverted, so only a 24-bit TrueColor visual with exactly
  // these masks is taken.
  if (!XMatchVisualInfo(x.display, screen, 24, TrueColor, &info) || info.red_mask != 0xFF0000 ||
      info.green_mask != 0x00FF00 || info.blue_mask != 0x0000FF) {
    XCloseDisplay(x.display);
    x.display = nullptr;
    error = "the X display has no 24-bit true-colour visual";
    return false;
  }
  x.visual = info.visual;
  x.depth = info.depth;
  x.width = width;
  x.height = height;
  XSetWindowAttributes attributes{};
  // The chosen visual may differ from the root's, and a window with a visual other than its
  // parent's needs its own colormap and an explicit border pixel or creation fails.
  attributes.colormap = XCreateColormap(x.display, RootWindow(x.display, screen), x.visual, AllocNone);
  attributes.background_pixel = 0;
  attributes.border_pixel = 0;
  // StructureNotify brings ConfigureNotify and MapNotify; FocusChange feeds suspend and resume.
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                          ExposureMask | StructureNotifyMask | FocusChangeMask;
  x.window = XCreateWindow(x.display, RootWindow(x.display, screen), 0, 0, unsigned(width), unsigned(height), 0, x.depth,
                           InputOutput, x.visual, CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
  x.gc = XCreateGC(x.display, x.window, 0, nullptr);
  XStoreName(x.display, x.window, "Quillbrooke");
  x.wmProtocols = XInternAtom(x.display, "WM_PROTOCOLS", False);
  x.wmDelete = XInternAtom(x.display, "WM_DELETE_WINDOW", False);
  // With WM_DELETE_WINDOW registered, the window manager sends a ClientMessage instead of cutting
  // the connection when the user closes the window.
  XSetWMProtocols(x.display, x.window, &x.wmDelete, 1);
  x.clipboard = XInternAtom(x.display, "CLIPBOARD", False);
  x.utf8 = XInternAtom(x.display, "UTF8_STRING", False);
  x.targets = XInternAtom(x.display, "TARGETS", False);
  x.textPlainUtf8 = XInternAtom(x.display, "text/plain;charset=utf-8", False);
  x.pict = XInternAtom(x.display, "image/x-pict", False);
  // Property on this window where Convert asks selection owners to leave their data.
  x.transfer = XInternAtom(x.display, "QB_CLIPBOARD", False);
  // Repeats arrive as presses only, so a press of a key already down is an auto-key.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(x.display, True, &supported);
  x.start = std::chrono::steady_clock::now();
  XMapWindow(x.display, x.window);
  XSync(x.display, False);
  // Wait until the window is on the screen, so input aimed at it arrives.
  const int64_t deadline = Now() + 2000;
  XEvent ev;
  // XCheckTypedWindowEvent takes only the MapNotify out of the queue and leaves every other event
  // for PollEvents.
  while (!XCheckTypedWindowEvent(x.display, x.window, MapNotify, &ev)) {
    if (Now() >= deadline) break;
    WaitReadable(50);
  }
  return true;
}

// Frees cursors and the GC before the window and display go, then resets the state so
// X11WindowId_X11 reports 0.
void Close() {
  if (x.display == nullptr) return;
  for (::Cursor c : x.cursors) {
    if (c != 0) XFreeCursor(x.display, c);
  }
  if (x.blank != 0) XFreeCursor(x.display, x.blank);
  if (x.gc != nullptr) XFreeGC(x.display, x.gc);
  XDestroyWindow(x.display, x.window);
  XCloseDisplay(x.display);
  x = X11State{};
}

// Runs watched descriptors' procedures first without waiting; if any ran, this call does not
// block, so the program sees their effect at once. It then takes what Xlib already holds, and only
// with nothing posted and time left does it flush, wait on the connection and drain once more.
int32_t PollEvents(EventQueue& queue, int64_t timeoutMillis) {
  if (x.display == nullptr) return 0;
  if (Count_FdWatch() > 0 && (Dispatch_FdWatch(0, -1) & kRan_FdWatch)) timeoutMillis = 0;
  int32_t n = Drain(queue);
  if (n > 0 || timeoutMillis <= 0) return n;
  // Requests issued since the last flush must reach the server before sleeping, or the events they
  // cause could never arrive.
  XFlush(x.display);
  if (WaitReadable(timeoutMillis)) n = Drain(queue);
  return n;
}

// Keeps the surface for Expose, clips each rectangle in PutRect and flushes once for all of them.
void Present(const Surface& screen, const Rect* rects, int32_t count) {
  if (x.display == nullptr) return;
  x.screen = &screen;
  for (int32_t i = 0; i < count; ++i) PutRect(screen, rects[i]);
  XFlush(x.display);
}

bool Resize(int32_t width, int32_t height) {
  if (x.display == nullptr) return false;
  // Updating x.width and x.height at once makes the ConfigureNotify that follows match, so it
  // posts no ScreenResized; true is returned even when nothing changed.
  if (width != x.width || height != x.height) {
    x.width = width;
    x.height = height;
    XResizeWindow(x.display, x.window, unsigned(width), unsigned(height));
    XFlush(x.display);
  }
  return true;
}

uint32_t Capabilities() { return kCapDisplay | kCapClipboardShared; }

void Beep() {
  if (x.display == nullptr) return;
  XBell(x.display, 0);
  XFlush(x.display);
}

// Hiding uses one 1x1 pixmap cursor built on first need and kept in x.blank; showing maps the id
// through CursorKind_Cursors to one of six font cursors, each made on first use.
void SetCursor(int32_t id, bool visible) {
  if (x.display == nullptr) return;
  ::Cursor cursor = 0;
  if (!visible) {
    if (x.blank == 0) {
      static const char kEmpty[1] = {0};
      Pixmap pixmap = XCreateBitmapFromData(x.display, x.window, kEmpty, 1, 1);
      XColor black{};
      x.blank = XCreatePixmapCursor(x.display, pixmap, pixmap, &black, &black, 0, 0);
      XFreePixmap(x.display, pixmap);
    }
    cursor = x.blank;
  } else {
    // The order must follow CursorKind's numbering, because the same index picks both the shape
    // here and the slot in x.cursors.
    static const unsigned kShapes[6] = {XC_left_ptr, XC_xterm, XC_crosshair, XC_watch, XC_question_arrow, XC_hand2};
    const auto kind = std::size_t(CursorKind_Cursors(id));
    if (x.cursors[kind] == 0) x.cursors[kind] = XCreateFontCursor(x.display, kShapes[kind]);
    cursor = x.cursors[kind];
  }
  XDefineCursor(x.display, x.window, cursor);
  XFlush(x.display);
}

// The claim uses the last input time, and the server ignores a claim older than the current
// owner's, so ownership is read back instead of assumed.
void ClaimClipboard() {
  if (x.display == nullptr) return;
  XSetSelectionOwner(x.display, x.clipboard, x.window, x.lastTime);
  x.ownsClipboard = XGetSelectionOwner(x.display, x.clipboard) == x.window;
  XFlush(x.display);
}

// Asks the owner for one target; waits for its answer without losing other events.
int32_t Convert(Atom target, std::string& bytes) {
  // Clears the transfer property first so data from an earlier conversion cannot be read as this
  // answer.
  XDeleteProperty(x.display, x.window, x.transfer);
  XConvertSelection(x.display, x.clipboard, target, x.transfer, x.window, x.lastTime);
  XFlush(x.display);
  const int64_t deadline = Now() + kSelectionWaitMillis;
  XEvent ev;
  // Only this window's SelectionNotify ends the loop; other events stay queued for PollEvents.
  // Each pass waits at most 20 ms and the whole wait at most kSelectionWaitMillis.
  while (!XCheckTypedWindowEvent(x.display, x.window, SelectionNotify, &ev)) {
    // Requests for our own selection must still be served while we wait.
    while (XCheckTypedWindowEvent(x.display, x.window, SelectionRequest, &ev)) ServeSelection(ev.xselectionrequest);
    const int64_t left = deadline - Now();
    if (left <= 0) return kClipboardFailed;
    WaitReadable(std::min<int64_t>(left, 20));
  }
  // Property None means the owner cannot convert to this target; the caller may try another.
  if (ev.xselection.property == None) return kClipboardNoText;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads the whole property in one call, the length counting 32-bit units, and deletes it, which
  // also tells the owner the transfer is over.
  if (XGetWindowProperty(x.display, x.window, x.transfer, 0, 0x7FFFFFF, True, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success) {
    return kClipboardFailed;
  }
  if (format == 8 && data != nullptr) bytes.assign(reinterpret_cast<const char*>(data), count);
  if (data != nullptr) XFree(data);
  // An INCR type announces an incremental transfer, which this code does not carry out, so the
  // answer counts as failed.
  if (type == XInternAtom(x.display, "INCR", False)) return kClipboardFailed;
  // Only 8-bit data is text; any other format reports no text.
  return format == 8 ? kClipboardText : kClipboardNoText;
}

// Returns kClipboardOwnedHere when this window owns CLIPBOARD or the backend is closed, telling
// the caller to use its own scrap. Otherwise ownership is dropped, UTF8_STRING is asked for, and
// STRING, read as Latin-1, only when the owner refused UTF-8; a timeout or failure ends the
// attempt.
int32_t ReadClipboardText(std::string& macRoman) {
  if (x.display == nullptr) return kClipboardOwnedHere;
  const ::Window owner = XGetSelectionOwner(x.display, x.clipboard);
  if (owner == x.window) return kClipboardOwnedHere;
  x.ownsClipboard = false;
  if (owner == None) return kClipboardNoText;
  std::string bytes;
  int32_t rc = Convert(x.utf8, bytes);
  bool latin1 = false;
  if (rc == kClipboardNoText) {
    rc = Convert(XA_STRING, bytes);
    latin1 = true;
  }
  if (rc != kClipboardText) return rc;
  macRoman = FromForeignText(bytes, latin1);
  return kClipboardText;
}

// The warp's own motion event comes back through the queue like any other
// and finds the desktop's pointer already there.
void WarpPointer(int32_t h, int32_t v) {
  if (x.display == nullptr) return;
  // Source window 0 with zero sizes makes the move unconditional; h and v are relative to the
  // application window.
  XWarpPointer(x.display, 0, x.window, 0, 0, 0, 0, h, v);
  XFlush(x.display);
}

// Entries must follow Backend's field order: name, open, close, poll, present, resize, clock,
// capabilities, beep, cursor, claim, read and warp.
const Backend kX11 = {
    "x11",     Open,           Close,            PollEvents, Present, Resize, Now, Capabilities, Beep,
    SetCursor, ClaimClipboard, ReadClipboardText, WarpPointer,
};

}  // namespace

// The table is a constant, so the same address comes back on every call.
const Backend& X11Backend() { return kX11; }

// Reads through x, so the result is 0 again after Close resets the state.
unsigned long X11WindowId_X11() { return x.display != nullptr ? x.window : 0; }

// Keeps counting across the life of the connection; Open and Close reset it to 0.
int64_t UnmappedKeys_X11() { return x.unmappedKeys; }
