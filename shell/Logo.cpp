/*
 * Shows a small About window drawn straight onto its content surface through logoPort: the
 * program's name and version, an artwork, a message line and, in the modal box, an OK button.
 * CreateOrShow makes or fronts the window and opens the port. Each show, mark or update redraws
 * into the port and then calls Flush so the desktop takes the drawn content. The window id, the
 * shown and suppressed flags and the last message are shared module state that ResetLogo_MacEnv
 * clears. AboutLogo_MacEnv reads events through an installable input function, DefaultInput unless
 * replaced, until an answer arrives.
 */
#include "shell/Logo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Strings.h"
#include "platform/Desktop.h"
#include "platform/Painter.h"
#include "shell/Graphics.h"
#include "shell/MacEnv.h"
#include "shell/ModSound.h"
#include "shell/Mouse.h"

int32_t LogoWindowPtr_MacEnv = 0;
bool LogoShown_MacEnv = false;
bool LogoSuppressed_MacEnv = false;

namespace {

char LogoMessage_2[81];
Port logoPort;

// Event codes of the console terminal that the About box tells apart.
constexpr int32_t kKeyCode = 2;
constexpr int32_t kMouseDown = 48;
constexpr int32_t kActivate = 57;
constexpr int32_t kMoved = 56;
constexpr int32_t kResized = 58;
constexpr int32_t kClosed = 60;
constexpr int32_t kUpdate = 54;
constexpr int32_t kClickElsewhere = 55;
constexpr int32_t kMenuBar = 61;
constexpr int32_t kSuspendResume = 62;

// Layout units scale by ScreenFactor_MacEnv and round to the nearest pixel, e.g. 140 at factor 2
// gives 280; font sizes never drop below 1.
int32_t S(double layout) { return int32_t(std::lround(layout * ScreenFactor_MacEnv)); }
int32_t FontSize(double points) { return std::max<int32_t>(1, int32_t(std::lround(points * FontFactor_MacEnv))); }
Rect R(int32_t left, int32_t top, int32_t right, int32_t bottom) { return {S(left), S(top), S(right), S(bottom)}; }

// Turns one desktop event into a console event code, saving the event in theEvent_MacEnv. No event
// yields 0, or the suspend code once input is exhausted. A press in another window gives
// kClickElsewhere, and one on the logo window or on no window gives kMouseDown. A quit request
// runs QuitProc_MacEnv and returns the suspend code.
int32_t DefaultInput(int32_t& window) {
  window = 0;
  PollSignals_MacEnv();
  if (Terminated_MacEnv) return kSuspendResume;
  Event e;
  if (!WaitEvent_Desktop(e, 250)) return InputExhausted_MacEnv() ? kSuspendResume : 0;
  theEvent_MacEnv = e;
  switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::AutoKey:
      return kKeyCode;
    case EventKind::MouseDown: {
      const WindowPart part = FindWindow_Desktop(e.where, window);
      if (part == WindowPart::MenuBar) return kMenuBar;
      return window != 0 && window != LogoWindowPtr_MacEnv ? kClickElsewhere : kMouseDown;
    }
    case EventKind::Update: {
      window = e.window;
      if (window == LogoWindowPtr_MacEnv) return kUpdate;
      // Other windows keep their pixels; taking the update stops it coming back.
      std::vector<Rect> area;
      AcceptUpdate_Desktop(window, area);
      return 0;
    }
    case EventKind::Activate:
      window = e.window;
      return kActivate;
    case EventKind::WindowMoved:
      return kMoved;
    case EventKind::WindowResized:
      return kResized;
    case EventKind::WindowClosed:
      return kClosed;
    case EventKind::SuspendResume:
      return kSuspendResume;
    case EventKind::QuitRequest:
      if (QuitProc_MacEnv) QuitProc_MacEnv();
      return kSuspendResume;
    default:
      return 0;
  }
}

Input_Logo input = DefaultInput;

// Marks the whole port rectangle drawn and flushes; does nothing without a window.
void Flush() {
  if (LogoWindowPtr_MacEnv == 0) return;
  ContentDrawn_Desktop(LogoWindowPtr_MacEnv, logoPort.portRect);
  Flush_Desktop();
}

// Creates or shows the window; false when there is none.
bool CreateOrShow() {
  if (LogoWindowPtr_MacEnv != 0 && Exists_Desktop(LogoWindowPtr_MacEnv)) {
    SelectWindow_Desktop(LogoWindowPtr_MacEnv);
  } else if (!LogoSuppressed_MacEnv) {
    WindowRequest request;
    request.content = R(140, 102, 468, 344);
    request.frame = WindowFrame::Plain;
    request.title = "About";
    request.inFront = true;
    request.closeBox = false;
    request.visible = true;
    const int32_t id = NewWindow_Desktop(request);
    // A non-positive id leaves no window, so LogoShown_MacEnv becomes false.
    LogoWindowPtr_MacEnv = id > 0 ? id : 0;
    if (LogoWindowPtr_MacEnv != 0) Open_Painter(logoPort, ContentSurface_Desktop(LogoWindowPtr_MacEnv));
  }
  LogoShown_MacEnv = LogoWindowPtr_MacEnv != 0;
  return LogoShown_MacEnv;
}

// Sets the whole text state on each call, since all drawing shares logoPort; positions are layout
// units and the background is white.
void Text(int32_t x, int32_t y, double points, const RGBColor& color, StrRef text, Transfer mode) {
  TextFont_Painter(logoPort, kGeneva_Font);
  TextSize_Painter(logoPort, FontSize(points));
  TextFace_Painter(logoPort, 0);
  TextMode_Painter(logoPort, mode);
  RGBForeColor_Painter(logoPort, color);
  RGBBackColor_Painter(logoPort, White_Graphics);
  MoveTo_Painter(logoPort, S(x), S(y));
  DrawText_Painter(logoPort, text.view());
}

// The artwork: a small recording screen with a voltage step and the current
// it draws from a cell, capacitive spikes on both edges.
void DrawArtwork() {
  const Rect screen = R(10, 76, 318, 192);
  const Rect savedClip = logoPort.clipRect;
  // All artwork is clipped to the screen rectangle, and the earlier clip is restored at the end.
  SetClip_Painter(logoPort, screen);
  RGBForeColor_Painter(logoPort, {0x1C00, 0x2400, 0x3000});
  PaintRect_Painter(logoPort, screen);
  RGBForeColor_Painter(logoPort, {0x3A00, 0x5000, 0x5A00});
  for (int32_t x = 10 + 44; x < 318; x += 44) {
    MoveTo_Painter(logoPort, S(x), screen.top + 1);
    LineTo_Painter(logoPort, S(x), screen.bottom - 2);
  }
  for (int32_t y = 76 + 29; y < 192; y += 29) {
    MoveTo_Painter(logoPort, screen.left + 1, S(y));
    LineTo_Painter(logoPort, screen.right - 2, S(y));
  }
  PenSize_Painter(logoPort, 2, 2);
  RGBForeColor_Painter(logoPort, {0x4000, 0xFF00, 0x7000});
  const double base = 142.0;
  Point last{S(14), S(base)};
  for (int32_t x = 14; x <= 312; x += 2) {
    double y = base;
    // Tracing points: y stays at 142 up to x = 89; at x = 90 it jumps to 142 - 8 - 40 = 94 and
    // decays with a 7-unit constant toward 134; at x = 230 it jumps to 182 and decays back to 142.
    // Points 2 units apart are joined.
    if (x >= 90 && x < 230) y = base - 8.0 - 40.0 * std::exp(-(x - 90) / 7.0);
    if (x >= 230) y = base + 40.0 * std::exp(-(x - 230) / 7.0);
    const Point p{S(x), S(y)};
    MoveTo_Painter(logoPort, last.h, last.v);
    LineTo_Painter(logoPort, p.h, p.v);
    last = p;
  }
  PenSize_Painter(logoPort, 1, 1);
  RGBForeColor_Painter(logoPort, {0xFFFF, 0xD000, 0x3000});
  MoveTo_Painter(logoPort, S(14), S(96));
  LineTo_Painter(logoPort, S(89), S(96));
  LineTo_Painter(logoPort, S(89), S(84));
  LineTo_Painter(logoPort, S(229), S(84));
  LineTo_Painter(logoPort, S(229), S(96));
  LineTo_Painter(logoPort, S(312), S(96));
  SetClip_Painter(logoPort, savedClip);
}

void DrawLogo() {
  PenNormal_Painter(logoPort);
  RGBBackColor_Painter(logoPort, White_Graphics);
  EraseRect_Painter(logoPort, logoPort.portRect);
  Text(10, 24, 18, Blue_Graphics, LongName_MacEnv, Transfer::Or);
  Text(10, 62, 12, Red_Graphics, Version_MacEnv, Transfer::Or);
  DrawArtwork();
}

// Erases the whole message strip first, so a shorter message leaves nothing of a longer one.
void DrawMessage(StrRef message) {
  RGBBackColor_Painter(logoPort, White_Graphics);
  EraseRect_Painter(logoPort, R(0, 201, 324, 230));
  Text(10, 224, 12, Blue_Graphics, message, Transfer::Or);
}

void DrawButton() {
  const Rect button = R(124, 211, 204, 230);
  PenNormal_Painter(logoPort);
  RGBForeColor_Painter(logoPort, Black_Graphics);
  FrameRoundRect_Painter(logoPort, button, 10, 10);
  PenSize_Painter(logoPort, 3, 3);
  FrameRoundRect_Painter(logoPort, {button.left - 4, button.top - 4, button.right + 4, button.bottom + 4}, 16, 16);
  PenSize_Painter(logoPort, 1, 1);
  TextFont_Painter(logoPort, kGeneva_Font);
  TextSize_Painter(logoPort, FontSize(12));
  TextMode_Painter(logoPort, Transfer::Or);
  FontInfo info;
  GetFontInfo_Painter(logoPort, info);
  const int32_t width = TextWidth_Painter(logoPort, "OK");
  // Centres the label: at factor 1, with width 16, ascent 9 and descent 3, it starts at h = (124 +
  // 204 - 16) / 2 = 156 on baseline v = (211 + 230 + 9 - 3) / 2 = 223.
  const int32_t x = (button.left + button.right - width) / 2;
  const int32_t y = (button.top + button.bottom + info.ascent - info.descent) / 2;
  MoveTo_Painter(logoPort, x, y);
  DrawText_Painter(logoPort, "OK");
}

void AcceptLogoUpdate() {
  std::vector<Rect> area;
  if (LogoWindowPtr_MacEnv != 0) AcceptUpdate_Desktop(LogoWindowPtr_MacEnv, area);
}

}  // namespace

// A null function restores DefaultInput.
void InstallInput_Logo(Input_Logo in) { input = in ? in : DefaultInput; }

// Forgets the window without disposing of it and clears the kept message.
void ResetLogo_MacEnv() {
  LogoWindowPtr_MacEnv = 0;
  LogoShown_MacEnv = false;
  LogoSuppressed_MacEnv = false;
  LogoMessage_2[0] = '\0';
}

void ShowLogo_MacEnv(StrRef message) {
  if (!CreateOrShow()) return;
  DrawLogo();
  DrawMessage(message);
  Assign_Strings(LogoMessage_2, message);
  Flush();
}

void MarkLogo_MacEnv(char mark) {
  if (!LogoShown_MacEnv || LogoWindowPtr_MacEnv == 0) return;
  SelectWindow_Desktop(LogoWindowPtr_MacEnv);
  char one[2] = {mark, '\0'};
  // Two spaces drawn in Copy mode go where the previous mark stood, then the new mark is drawn 4
  // units further right.
  Text(270, 224, 12, Blue_Graphics, "  ", Transfer::Copy);
  Text(274, 224, 12, Blue_Graphics, one, Transfer::Copy);
  Flush();
}

void UpdateLogo_MacEnv() {
  if (!LogoShown_MacEnv || LogoWindowPtr_MacEnv == 0) return;
  DrawLogo();
  DrawMessage(LogoMessage_2);
  AcceptLogoUpdate();
  Flush();
}

void HideLogo_MacEnv() {
  if (LogoWindowPtr_MacEnv != 0) HideWindow_Desktop(LogoWindowPtr_MacEnv);
  LogoShown_MacEnv = false;
}

void DisposeLogo_MacEnv() {
  if (LogoWindowPtr_MacEnv != 0) DisposeWindow_Desktop(LogoWindowPtr_MacEnv);
  LogoWindowPtr_MacEnv = 0;
  LogoShown_MacEnv = false;
}

// Hides any shown logo, then reuses the window as a modal box; sound is switched off and the arrow
// cursor shown, and the saved cursor returns at the end.
void AboutLogo_MacEnv() {
  HideLogo_MacEnv();
  if (!CreateOrShow()) return;
  const CursorShape saved = GetCursorShape_Mouse();
  DrawLogo();
  DrawButton();
  Flush();
  Off_ModSound();
  SetArrowCursor_Mouse();
  WaitButtonUp_Mouse();
  for (bool done = false; !done;) {
    int32_t window = 0;
    const int32_t code = input(window);
    // An update of the logo window redraws it with its button and accepts the update.
    if (code == kUpdate && window == LogoWindowPtr_MacEnv) {
      DrawLogo();
      DrawButton();
      AcceptLogoUpdate();
      Flush();
    } else if (code == kUpdate) {
      // Another window's update is no answer to the box.
    } else if (code == kClickElsewhere) {
      done = window != LogoWindowPtr_MacEnv;
    } else if (code >= 2 && code <= 62 && !(code >= 49 && code <= 53) && !(code >= 56 && code <= 60)) {
      done = true;
    }
    // Termination ends the box whatever the input.
    if (Terminated_MacEnv) done = true;
  }
  SetCursorShape_Mouse(saved);
  FlushEvents_Desktop();
  HideLogo_MacEnv();
}
