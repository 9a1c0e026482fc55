#include "display/CursorLasso.h"

#include "base/Strings.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogLoop.h"
#include "display/CursorUt.h"
#include "display/DisplayBuffers.h"
#include "display/DisplayDraw.h"
#include "display/DisplayPages.h"
#include "display/OsciDialog.h"
#include "platform/Desktop.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "shell/GraphicsOutput.h"
#include "shell/Mouse.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

SettingsRecord& Set() { return Settings_Setup; }
DisplayState& S() { return State_Display; }

constexpr double kFirstZoomOut = 0.333;   // seconds after the click
constexpr double kZoomOutRepeat = 0.2;
constexpr double kShortestLasso = 0.5;    // a shorter one is taken as a slip
constexpr double kCrossAnimation = 0.5;
constexpr int64_t kPassMillis = 50;       // a held, still mouse is looked at this often
constexpr double kLowEdge = 0.005, kHighEdge = 1.005;

enum : uint16_t { kPlain = 1, kShift = 2, kCapsLock = 4, kOption = 8, kControl = 16, kCommand = 32 };

// What a lasso may change, so that a slip or a cancel can put it all back.
struct Snapshot {
  double start = 0, end = 0, xmin = 0, xmax = 0, page = 1;
  double fixedYmin[kSlots_Display] = {}, fixedYmax[kSlots_Display] = {};
  double dispGain[kSlots_Display] = {}, dispOffset[kSlots_Display] = {};

  void Take() {
    start = Set().StartTime;
    end = Set().EndTime;
    xmin = Set().FixedXmin;
    xmax = Set().FixedXmax;
    page = S().PageNumber;
    std::memcpy(fixedYmin, Set().FixedYmin, sizeof fixedYmin);
    std::memcpy(fixedYmax, Set().FixedYmax, sizeof fixedYmax);
    std::memcpy(dispGain, Set().DispGain, sizeof dispGain);
    std::memcpy(dispOffset, Set().DispOffset, sizeof dispOffset);
  }
  void PutBack() const {
    Set().StartTime = start;
    Set().EndTime = end;
    Set().FixedXmin = xmin;
    Set().FixedXmax = xmax;
    S().PageNumber = page;
    std::memcpy(Set().FixedYmin, fixedYmin, sizeof fixedYmin);
    std::memcpy(Set().FixedYmax, fixedYmax, sizeof fixedYmax);
    std::memcpy(Set().DispGain, dispGain, sizeof dispGain);
    std::memcpy(Set().DispOffset, dispOffset, sizeof dispOffset);
  }
  bool Same() const {
    Snapshot now;
    now.Take();
    return std::memcmp(this, &now, sizeof now) == 0;
  }
};

void Normalise(GraphicsWindow w, double& px, double& py) {
  SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
  GetResolution_Graphics(w, px, py);
  px = std::fabs(px);
  py = std::fabs(py);
}

// The clean picture of the sweep, from the off-screen copy when there is one.
void RestorePicture(GraphicsWindow w) {
  const DialogItem* item = DrawingItem_OsciDialog();
  if (item != nullptr && item->OffscreenWindow != nullptr) {
    UpdateWindow_OsciDialog();
  } else {
    Erase_Display(true, false);
    LastSweep_Display();
  }
  SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
}

void DrawRectangle(GraphicsWindow w, double x0, double y0, double x, double y, double px, double py, int32_t slot) {
  SetRGBForeColor_Graphics(w, Red_Graphics);
  SetLineType_Graphics(w, 2);
  Rectangle_Graphics(w, x0, y0, x + px, y - py);
  SetLineType_Graphics(w, 0);
  SetRGBForeColor_Graphics(w, Colour_Display(Set().TraceRGB[std::clamp(slot, 0, kSlots_Display - 1)]));
}

void ShowNewScaling() {
  UpdatePageNumber_Display();
  RedrawYItems_OsciDialog();
  RefreshPageItems_OsciDialog();
  Erase_Display(true, true);
  LastSweep_Display();
}

void ForSlots(int32_t slot, bool allSlots, void (*each)(int32_t)) {
  if (allSlots) {
    for (int32_t i = 1; i < kSlots_Display; ++i) each(i);
  } else {
    each(std::clamp(slot, 0, kSlots_Display - 1));
    HandleMultiChannels_OsciDialog();
  }
}

void WidenY(int32_t i) {
  if (Set().FixedYScale) {
    const double d = 0.1 * std::fabs(Set().FixedYmax[i] - Set().FixedYmin[i]);
    Set().FixedYmin[i] -= d;
    Set().FixedYmax[i] += d;
  } else {
    Set().DispGain[i] *= 0.9;
  }
}

}  // namespace

void AutoYScalingAlert_CursorLasso() {
  const int32_t answer = Choice_Alert(
      StrRef::FromC("You cannot change the Y-scale while \"Auto Y-scale\" is active."
                    " Would you like to switch to \"Fixed Y-scale\" and try again?"),
      StrRef(), StrRef::FromC("Yes"), StrRef::FromC("No"), 2);
  if (answer == 2) Hooks_CursorUtNow().toggleFixedYScale();
}

void ComputeDispGainAndOffset_CursorLasso(int32_t slot, double a, double b) {
  const int32_t i = std::clamp(slot, 0, kSlots_Display - 1);
  if (Set().FixedYScale) {
    const double r = Set().FixedYmax[i] - Set().FixedYmin[i];
    // The new top is measured from the old bottom, so the top goes first.
    Set().FixedYmax[i] = Set().FixedYmin[i] + r * a;
    Set().FixedYmin[i] = Set().FixedYmin[i] + r * b;
  } else if (!Set().AutoYScaling) {
    const double g = Set().DispGain[i];
    const double o = Set().DispOffset[i];
    double h = a - b;
    double c = (a + b) / 2.0 - 0.5;
    const int32_t n = Set().MultiChannels;
    if (n > 1) {
      h *= n;
      c /= n;
    }
    // An empty band or a zero gain has no scaling to give.
    if (h > 0.0 && g != 0.0) {
      Set().DispGain[i] = g / h;
      Set().DispOffset[i] = Set().FreezeZeroLine ? (o - c) / g * (g / h) : o - c / g;
    }
  }
  HandleMultiChannels_OsciDialog();
}

namespace {

// The X window in its own units (fractions of the sweep, or seconds with a
// fixed X width). The Oscilloscope shows it moved by (page - 1) of its own
// widths, so a change of width on a later page also moves what is shown:
// the arithmetic works on the stretch shown instead.
double& WindowLow() { return Set().FixedXWidth ? Set().FixedXmin : Set().StartTime; }
double& WindowHigh() { return Set().FixedXWidth ? Set().FixedXmax : Set().EndTime; }

void Shown(double& begin, double& end) {
  const double width = WindowHigh() - WindowLow();
  begin = WindowLow() + (S().PageNumber - 1.0) * width;
  end = begin + width;
}

// Shows begin .. end, never before the sweep's start. On the first page the
// window itself moves; on a later page it starts at 0 and the page number
// carries the offset, so that paging keeps stepping by the new width.
void Show(double begin, double end) {
  begin = std::max(begin, 0.0);
  const double width = end - begin;
  if (S().PageNumber == 1.0 || !(width > 0.0)) {
    WindowLow() = begin;
    WindowHigh() = end;
    return;
  }
  WindowLow() = 0.0;
  WindowHigh() = width;
  S().PageNumber = 1.0 + begin / width;
}

}  // namespace

bool ZoomOut_CursorLasso(double x, double y, double& x0, int32_t slot, bool allSlots, bool xFrozen) {
  Snapshot before;
  before.Take();
  if (y < kLowEdge || y > kHighEdge) ForSlots(slot, allSlots, WidenY);
  if (!xFrozen && (x < kLowEdge || x > kHighEdge)) {
    double begin = 0, end = 0;
    Shown(begin, end);
    const double d = 0.1 * (end - begin);
    if (Set().FixedXWidth) {
      if (x > 1.0)
        end += d;
      else
        begin -= d;
    } else if (x > kHighEdge) {
      x0 /= 1.1;
      if (x0 < 0.05) {
        begin -= d;
        x0 = 0.0;
      }
      end += d;
    } else {
      x0 += 0.1 * (1.0 - x0);
      if (x0 > 0.95) {
        end += d;
        x0 = 1.0;
      }
      x0 = std::min(x0, 1.0);
      begin -= d;
    }
    Show(begin, end);
  }
  return !before.Same();
}

void ZoomX_CursorLasso(double x0, double x) {
  double begin = 0, end = 0;
  Shown(begin, end);
  const double w = end - begin;
  Show(begin + w * x0, begin + w * x);
}

void ChangeCoords_CursorLasso(int32_t slot) {
  if (!GetTrace_CursorUt()) return;
  SetCursorShape_Mouse(S().BoundsLocked ? CursorShape::Arrow : CursorShape::CrossHair);
  LastSweep_Display();
  const GraphicsWindow w = GetOnScreenWindow_Display();
  if (w == nullptr) return;
  const Hooks_CursorUt& hooks = Hooks_CursorUtNow();
  double t0 = hooks.now();
  const double started = t0;
  Snapshot saved;
  saved.Take();

  double px = 0, py = 0;
  Normalise(w, px, py);
  double x0 = 0, y0 = 0;
  MouseButtons clickButtons = 0;
  ReadEvent_Mouse(w, w, x0, y0, clickButtons);
  if (S().BoundsLocked || AbortAction_ModDialog || clickButtons == 0) return;
  double x = x0, y = y0;
  double nextZoomOut = started + kFirstZoomOut;
  int32_t crossStep = 0;
  bool changed = false;
  bool cancelled = false;
  bool xFrozen = false, allSlots = false;
  for (;;) {
    ForceUpdate_ModDialog(&Dialog_OsciDialog);
    // One pass of the program's periodic work; the window system's other
    // events wait in the desktop until the button is up.
    CallGlobalFilter_ModDialogLoop(0);
    if (State_StimBase.runStatus >= RunStatus::Quit) return;
    EventPoint where;
    StillDownWithin_Desktop(where, kPassMillis);
    double mx = 0, my = 0;
    MouseButtons buttons = 0;
    const bool inside = Read_Mouse(w, w, mx, my, buttons);
    cancelled = AbortAction_ModDialog || (buttons & (kOption | kCommand)) != 0;
    if (cancelled || buttons == 0) break;
    const double now = hooks.now();
    if ((buttons & kControl) != 0 && now >= t0 + kCrossAnimation) {
      SelectCrossCursor_Mouse(++crossStep, true);
      t0 = now;
    }
    xFrozen = (buttons & kCapsLock) != 0 || NeighbourHooks_OsciDialogNow().continuousRunning();
    allSlots = (buttons & kShift) != 0 && Set().MultiChannels <= 1;
    if (mx != x || my != y) {
      if (Set().AutoYScaling) {
        AutoYScalingAlert_CursorLasso();
        return;
      }
      RestorePicture(w);
      DrawRectangle(w, x0, y0, mx, my, px, py, slot);
      x = mx;
      y = my;
      changed = true;
    }
    if (!inside && now >= nextZoomOut && !Set().AutoYScaling) {
      if (ZoomOut_CursorLasso(mx, my, x0, slot, allSlots, xFrozen)) {
        Erase_Display(true, true);
        LastSweep_Display();
        SetScaling_Graphics(w, 0.0, 0.0, 1.0, 1.0);
        DrawRectangle(w, x0, y0, x, y, px, py, slot);
        nextZoomOut = now + kZoomOutRepeat;
        UpdatePageNumber_Display();
        RedrawYItems_OsciDialog();
        changed = true;
      }
    }
  }
  if (Set().AutoYScaling) return;
  const double left = std::min(x0, x), right = std::max(x0, x);
  const double bottom = std::min(y0, y), top = std::max(y0, y);
  if (cancelled || hooks.now() < started + kShortestLasso) {
    // A slip or a cancel: also the zoom-out steps made meanwhile go.
    saved.PutBack();
  } else if (right - left > 3.0 * px && top - bottom > 3.0 * py) {
    changed = true;
    if (!xFrozen && left >= 0.0 && right <= 1.0) ZoomX_CursorLasso(left, right);
    if (allSlots) {
      for (int32_t i = 1; i < kSlots_Display; ++i) ComputeDispGainAndOffset_CursorLasso(i, top, bottom);
    } else {
      ComputeDispGainAndOffset_CursorLasso(slot, top, bottom);
    }
  }
  if (changed) ShowNewScaling();
}
