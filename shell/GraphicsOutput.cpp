/*
 * Draws lines, markers, rectangles and text into a drawing area and switches where an area's
 * drawing goes. Real coordinates are converted with WindowToLocal_Graphics, then drawn with the
 * painter. Each real-coordinate primitive wraps its work in a Bracket that begins and ends the
 * area's port, while DrawLine_Graphics and DrawMarker_Graphics work in pixels on the port as it
 * stands. For the clipboard and picture-file devices, SetOutputDevice_Graphics begins the port
 * into gSavedState and attaches the single recorder to it. That bracket stays open while the
 * caller draws, until the next SetOutputDevice_Graphics call ends it in CloseDevice, which hands
 * the picture to the clipboard hook or writes the file.
 */
#include "shell/GraphicsOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/FileSys.h"
#include "platform/Pict.h"

// Each new recording deletes the previous picture. A clipboard picture stays here after the hook
// has seen it, while a file picture is deleted once written.
PictureHandle PictureHandle_Graphics = nullptr;

namespace {

void NoPicture(const PictureData&) {}
void LogIOError(StrRef message, int32_t code) {
  std::fprintf(stderr, "%.*s (%d)\n", int(message.length()), message.chars, int(code));
}
void NoFlush(Port&) {}

OutputHooks_Graphics gHooks{NoPicture, LogIOError, NoFlush};

// The one picture that can be recorded at a time.
PictureRecorder gRecorder;
Port* gRecordingPort = nullptr;
// Port state saved by the picture-device bracket begun in SetOutputDevice_Graphics and ended in
// CloseDevice; it spans all drawing done in between.
GraphicsPortState gSavedState;
int32_t gPictureFile = -1;
// The picture file is written beside its name and renamed over it once it is
// whole, so a failed or dropped picture leaves an earlier file as it was.
std::string gPictureName;
std::string PartName() { return gPictureName + ".part"; }

// Drawing bracket of one operation: begin on construction, end on leaving.
class Bracket {
 public:
  // EndPort_Graphics runs for any non-NIL area even when SetPort_Graphics returned false; port()
  // then gives NIL, so each primitive built on it returns early, and copying is barred so the port
  // is ended once.
  explicit Bracket(GraphicsWindow area) : area_(area), ok_(SetPort_Graphics(area, state_)) {}
  ~Bracket() {
    if (area_) EndPort_Graphics(area_, state_);
  }
  Bracket(const Bracket&) = delete;
  Bracket& operator=(const Bracket&) = delete;
  Port* port() const { return ok_ ? PortOf_Graphics(area_) : nullptr; }

 private:
  GraphicsWindow area_;
  GraphicsPortState state_;
  bool ok_;
};

// Both corners are converted and then ordered, so the result is a proper pixel rectangle whichever
// corners are given and whichever way each axis runs.
Rect ToPixelRect(GraphicsWindow area, double x0, double y0, double x1, double y1) {
  int32_t h0, v0, h1, v1;
  WindowToLocal_Graphics(area, x0, y0, h0, v0);
  WindowToLocal_Graphics(area, x1, y1, h1, v1);
  return {std::min(h0, h1), std::min(v0, v1), std::max(h0, h1), std::max(v0, v1)};
}

void SetDirectChildren(GraphicsWindow area, OutputDevice device) {
  for (GraphicsWindow c = area->firstChild; c; c = c->next) c->outputDevice = device;
}

void ApplyAreaState(GraphicsWindow area) {
  if (area->window) area->window->activeArea = nullptr;
  ActivateWindowParameters_Graphics(area);
}

// Drops any earlier picture, including the last clipboard one, then opens the recorder with the
// area's pixel rectangle as frame and attaches it to the area's port. False, with
// PictureHandle_Graphics NIL, when there is no port or the recorder will not open.
bool OpenPicture(GraphicsWindow area) {
  delete PictureHandle_Graphics;
  PictureHandle_Graphics = nullptr;
  Port* port = PortOf_Graphics(area);
  if (!port || !Open_Pict(gRecorder, {area->left, area->top, area->right, area->bottom})) return false;
  port->picture = &gRecorder;
  gRecordingPort = port;
  PictureHandle_Graphics = new PictureData();
  ApplyAreaState(area);
  return true;
}

// Detaches the recorder so later drawing no longer reaches it, closes it into
// PictureHandle_Graphics when both exist, and resets it, which clears gRecorder.open for the next
// SetOutputDevice_Graphics check.
void StopRecording() {
  if (gRecordingPort) gRecordingPort->picture = nullptr;
  gRecordingPort = nullptr;
  if (gRecorder.open && PictureHandle_Graphics) Close_Pict(gRecorder, PictureHandle_Graphics->bytes);
  gRecorder = PictureRecorder{};
}

// Writes the picture file; 0 or the first file result that went wrong.
int16_t WritePictureFile(const std::vector<uint8_t>& picture) {
  // The 512 zero bytes precede the picture, so a 1000-byte picture makes a 1512-byte file; a write
  // that stores fewer bytes than asked counts as disk full.
  static const uint8_t kZeros[512] = {};
  int64_t count = sizeof kZeros;
  int16_t code = Write_FileSys(gPictureFile, kZeros, count);
  if (code == 0 && count != int64_t(sizeof kZeros)) code = kDiskFull_FileSys;
  if (code == 0) {
    count = int64_t(picture.size());
    code = Write_FileSys(gPictureFile, picture.data(), count);
    if (code == 0 && count != int64_t(picture.size())) code = kDiskFull_FileSys;
  }
  if (code == 0) code = Sync_FileSys(gPictureFile);
  const int16_t closed = Close_FileSys(gPictureFile);
  gPictureFile = -1;
  if (code == 0) code = closed;
  // Only a complete, synced and closed file is renamed over the name; on any failure the .part
  // file is removed and an earlier file of that name stays.
  if (code == 0) code = Rename_FileSys(PartName(), gPictureName);
  if (code != 0) Remove_FileSys(PartName());
  return code;
}

// Ends a picture device after recording stops, ending the port bracket begun by
// SetOutputDevice_Graphics. Screen and printer need only the reset to Screen at the end. False
// only when the file could not be written, after the alert hook has been told.
bool CloseDevice(GraphicsWindow area) {
  bool ok = true;
  if (area->outputDevice == OutputDevice::Clipboard) {
    StopRecording();
    EndPort_Graphics(area, gSavedState);
    ApplyAreaState(area);
    if (PictureHandle_Graphics) gHooks.putPicture(*PictureHandle_Graphics);
  } else if (area->outputDevice == OutputDevice::PictureFile) {
    StopRecording();
    const int16_t code = WritePictureFile(PictureHandle_Graphics ? PictureHandle_Graphics->bytes : std::vector<uint8_t>{});
    if (code != 0) {
      gHooks.ioErrorAlert(StrRef(std::string_view("The picture file could not be written.")), code);
      ok = false;
    }
    delete PictureHandle_Graphics;
    PictureHandle_Graphics = nullptr;
    EndPort_Graphics(area, gSavedState);
    ApplyAreaState(area);
  }
  area->outputDevice = OutputDevice::Screen;
  SetDirectChildren(area, OutputDevice::Screen);
  return ok;
}

// c is the half-size in pixels and d = 3c/4 by integer division, e.g. c = 4 gives d = 3 and c = 1
// gives d = 0, shrinking kinds 4 and 5 to a point. Kind 0 is one point, 1 a plus, 3 a diamond, 4 a
// cross of ±d, 5 a square of ±d; other kinds draw nothing.
void MarkerStrokes(Port& port, int32_t kind, int32_t h, int32_t v, int32_t c) {
  const int32_t d = (3 * c) / 4;
  switch (kind) {
    case 0:
      MoveTo_Painter(port, h, v);
      Line_Painter(port, 0, 0);
      break;
    case 1:
      MoveTo_Painter(port, h - c, v);
      Line_Painter(port, 2 * c, 0);
      Move_Painter(port, -c, -c);
      Line_Painter(port, 0, 2 * c);
      break;
    // A bar from h-c to h+c crossed by two diagonals; with c = 4 and d = 3 they run between h-2
    // and h+2 from v-4 to v+4.
    case 2:
      MoveTo_Painter(port, h - c, v);
      Line_Painter(port, 2 * c, 0);
      Move_Painter(port, -2 * d, -c);
      Line_Painter(port, c, 2 * c);
      Move_Painter(port, -c, 0);
      Line_Painter(port, c, -2 * c);
      break;
    case 3:
      MoveTo_Painter(port, h - c, v);
      Line_Painter(port, c, -c);
      Line_Painter(port, c, c);
      Line_Painter(port, -c, c);
      Line_Painter(port, -c, -c);
      break;
    case 4:
      MoveTo_Painter(port, h - d, v - d);
      Line_Painter(port, 2 * d, 2 * d);
      Move_Painter(port, -2 * d, 0);
      Line_Painter(port, 2 * d, -2 * d);
      break;
    case 5:
      MoveTo_Painter(port, h - d, v - d);
      Line_Painter(port, 2 * d, 0);
      Line_Painter(port, 0, 2 * d);
      Line_Painter(port, -2 * d, 0);
      Line_Painter(port, 0, -2 * d);
      break;
    default:
      break;
  }
}

}  // namespace

// Each missing hook falls back to its default, so gHooks never holds a null pointer.
void InstallOutputHooks_Graphics(OutputHooks_Graphics hooks) {
  gHooks.putPicture = hooks.putPicture ? hooks.putPicture : NoPicture;
  gHooks.ioErrorAlert = hooks.ioErrorAlert ? hooks.ioErrorAlert : LogIOError;
  gHooks.flushPort = hooks.flushPort ? hooks.flushPort : NoFlush;
}

// Detaches and drops the recorder and removes an unfinished .part file. It forgets the saved port
// state without ending the bracket, and areas keep their outputDevice values.
void ResetPictureState_Graphics() {
  if (gRecordingPort) gRecordingPort->picture = nullptr;
  gRecordingPort = nullptr;
  gRecorder = PictureRecorder{};
  if (gPictureFile >= 0) {
    Close_FileSys(gPictureFile);
    Remove_FileSys(PartName());
  }
  gPictureFile = -1;
  delete PictureHandle_Graphics;
  PictureHandle_Graphics = nullptr;
  gSavedState = GraphicsPortState{};
}

// Erases the area's pixel rectangle and empties all 40 polyline slots by zeroing their counts;
// their buffers stay allocated.
void ClearWindow_Graphics(GraphicsWindow area) {
  Bracket b(area);
  Port* port = b.port();
  if (!port) return;
  EraseRect_Painter(*port, {area->left, area->top, area->right, area->bottom});
  for (PolylineSlot& s : area->slots) s.count = 0;
}

void FrameWindow_Graphics(GraphicsWindow area, GraphicsWindow host, int32_t dx, int32_t dy) {
  if (!area || !host || area->window != host->window) return;
  Bracket b(host);
  if (Port* port = b.port())
    FrameRect_Painter(*port, {area->left - dx, area->top - dy, area->right + dx, area->bottom + dy});
}

void Line_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1) {
  Bracket b(area);
  Port* port = b.port();
  if (!port) return;
  int32_t h0, v0, h1, v1;
  WindowToLocal_Graphics(area, x0, y0, h0, v0);
  WindowToLocal_Graphics(area, x1, y1, h1, v1);
  MoveTo_Painter(*port, h0, v0);
  LineTo_Painter(*port, h1, v1);
}

// Pixel coordinates on the area's port as it stands: no bracket, no conversion and no clipping
// check.
void DrawLine_Graphics(GraphicsWindow area, int32_t h0, int32_t v0, int32_t h1, int32_t v1) {
  Port* port = PortOf_Graphics(area);
  if (!port) return;
  MoveTo_Painter(*port, h0, v0);
  LineTo_Painter(*port, h1, v1);
}

bool InsideClippingRect_Graphics(GraphicsWindow area, int32_t h, int32_t v) {
  return area && h >= area->left && h <= area->right && v >= area->top && v <= area->bottom;
}

void Marker_Graphics(GraphicsWindow area, double x, double y) {
  Bracket b(area);
  if (!b.port()) return;
  int32_t h, v;
  WindowToLocal_Graphics(area, x, y, h, v);
  DrawMarker_Graphics(area, h, v);
}

// Draws nothing when the centre lies outside the area; the half-size is markerSize times the scale
// factor, e.g. 4 × 2 = 8 pixels.
void DrawMarker_Graphics(GraphicsWindow area, int32_t h, int32_t v) {
  Port* port = PortOf_Graphics(area);
  if (!port || !InsideClippingRect_Graphics(area, h, v)) return;
  // No surface is larger than this; held in 64 bits so a large size and
  // scale factor cannot overflow into a small or negative marker.
  constexpr int64_t kLargestMarker = 32767;
  const int64_t size = std::min(int64_t{area->markerSize} * GetScaleFactor_Graphics(area), kLargestMarker);
  MarkerStrokes(*port, area->markerKind, h, v, static_cast<int32_t>(size));
}

void Rectangle_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1) {
  Bracket b(area);
  if (Port* port = b.port()) FrameRect_Painter(*port, ToPixelRect(area, x0, y0, x1, y1));
}

void FilledRectangle_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1) {
  Bracket b(area);
  if (Port* port = b.port()) PaintRect_Painter(*port, ToPixelRect(area, x0, y0, x1, y1));
}

void Text_Graphics(GraphicsWindow area, double x, double y, StrRef text) {
  Bracket b(area);
  Port* port = b.port();
  if (!port) return;
  int32_t h, v;
  WindowToLocal_Graphics(area, x, y, h, v);
  MoveTo_Painter(*port, h, v);
  DrawText_Painter(*port, text.chars ? text.view() : std::string_view());
}

// Only the ascent counts, converted through |yFactor|: ascent 9 with yFactor -3 gives 3.0.
double TextHeight_Graphics(GraphicsWindow area) {
  Bracket b(area);
  Port* port = b.port();
  if (!port) return 0;
  FontInfo info;
  GetFontInfo_Painter(*port, info);
  return info.ascent / std::abs(area->real.yFactor);
}

double TextWidth_Graphics(GraphicsWindow area, StrRef text) {
  if (!text.chars || text.length() == 0) return 0;
  Bracket b(area);
  Port* port = b.port();
  if (!port) return 0;
  return std::abs(TextWidth_Painter(*port, text.view()) / area->real.xFactor);
}

// Scrolls the pixels of the real rectangle so that (x, y) becomes its lower-left corner; source
// and destination must both lie within the area. E.g. r = {10, 20, 50, 60} with nh = 30, nv = 100
// gives nt = 60 and a shift of 20, 40. An unchanged corner moves nothing.
void Move_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1, double x, double y) {
  Bracket b(area);
  Port* port = b.port();
  if (!port) return;
  const Rect r = ToPixelRect(area, x0, y0, x1, y1);
  if (r.left < area->left || r.right > area->right || r.top < area->top || r.bottom > area->bottom) return;
  int32_t nh, nv;
  WindowToLocal_Graphics(area, x, y, nh, nv);
  if (!InsideClippingRect_Graphics(area, nh, nv)) return;
  const int32_t nt = nv - (r.bottom - r.top);
  if (nh + (r.right - r.left) > area->right || nt < area->top) return;
  if (nh == r.left && nt == r.top) return;
  ScrollRect_Painter(*port, r, nh - r.left, nt - r.top);
}

void ForceUpdate_Graphics(GraphicsWindow area) {
  if (!area || area->outputDevice != OutputDevice::Screen) return;
  if (Port* port = PortOf_Graphics(area)) gHooks.flushPort(*port);
}

// The current device is closed first, and its result is what success returns. Devices 2 and 3 are
// refused for off-screen areas and while any picture records. Device 1 is the printer, and any
// other value means the screen. Direct children take the new device, grandchildren keep theirs.
bool SetOutputDevice_Graphics(GraphicsWindow area, int32_t device, StrRef fileName) {
  if (!area) return false;
  bool ok = CloseDevice(area);
  if (device == 3 || device == 2) {
    // One picture at a time: another area still recording keeps its picture.
    if (area->offscreen || gRecorder.open) return false;
    if (!SetPort_Graphics(area, gSavedState)) {
      EndPort_Graphics(area, gSavedState);
      return false;
    }
    if (device == 2) {
      const std::string_view name = fileName.chars ? fileName.view() : std::string_view();
      int16_t code = kBadName_FileSys;
      gPictureName = name;
      if (!name.empty())
        code = Open_FileSys(PartName(), kWrite_FileSys | kCreate_FileSys | kTruncate_FileSys, gPictureFile);
      if (code != 0) {
        gPictureFile = -1;
        EndPort_Graphics(area, gSavedState);
        gHooks.ioErrorAlert(StrRef(std::string_view("The picture file could not be opened.")), code);
        return false;
      }
    }
    // If recording cannot start, the device goes back to Screen, the .part file is removed and the
    // bracket ended, without an alert.
    area->outputDevice = device == 3 ? OutputDevice::Clipboard : OutputDevice::PictureFile;
    if (!OpenPicture(area)) {
      if (gPictureFile >= 0) {
        Close_FileSys(gPictureFile);
        Remove_FileSys(PartName());
      }
      gPictureFile = -1;
      area->outputDevice = OutputDevice::Screen;
      EndPort_Graphics(area, gSavedState);
      return false;
    }
  } else if (device == 1) {
    area->outputDevice = OutputDevice::Printer;
    ApplyAreaState(area);
  } else {
    area->outputDevice = OutputDevice::Screen;
  }
  SetDirectChildren(area, area->outputDevice);
  return ok;
}

int32_t GetOutputDevice_Graphics(GraphicsWindow area) { return area ? int32_t(area->outputDevice) : 0; }

void PictureComment_Graphics(GraphicsWindow area, int16_t kind) {
  if (!area || (area->outputDevice != OutputDevice::PictureFile && area->outputDevice != OutputDevice::Clipboard))
    return;
  Port* port = PortOf_Graphics(area);
  if (port && port->picture) Comment_Pict(*port->picture, kind);
}
