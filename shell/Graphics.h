// Drawing areas with real-valued coordinates.
//
// Each program window owns a root GraphicsWindow over its content; areas nest
// inside it as a tree, each with its own scaling (x to the right, y upwards),
// pen, colours, font, marker settings, 40 polyline slots and output device.
// Records live in the heap buffer "Graphics.Heap". Every operation accepts a
// NIL area and then does nothing. Drawing primitives are in GraphicsOutput.h.
#pragma once

#include <cstdint>
#include <vector>

#include "base/BaseTypes.h"
#include "base/Buffer.h"
#include "platform/Painter.h"

struct GraphicsRecord;
using GraphicsWindow = GraphicsRecord*;

inline constexpr int32_t kPolylineSlots_Graphics = 40;

enum class OutputDevice : uint8_t { Screen = 0, Printer = 1, PictureFile = 2, Clipboard = 3 };

// One stored polyline (the pixel data of a trace; see GraphPoly.h).
struct PolylineSlot {
  int16_t* points = nullptr;  // pairs of int16 values
  int32_t bufferSize = 0;     // bytes
  int32_t startColumn = 0;
  int32_t count = 0;
  double yLimits[2] = {32766.0, -32766.0};  // low-limit row, high-limit row
  bool vectorMode = false;
  bool ascending = true;
  bool lines = true;
  bool markers = false;
};

// The eight values of one coordinate system.
struct Scaling {
  double xMin = 0, yMin = 0, xMax = 1, yMax = 1;
  double xOffset = 0, xFactor = 1, yOffset = 0, yFactor = 1;
};

// An off-screen world: its own surface and a port whose local coordinates
// are those of the area it shadows.
struct OffscreenWorld {
  Surface surface;
  Port port;
};

struct GraphicsHost;

struct GraphicsRecord {
  char tag[4] = {'G', 'R', 'A', 'F'};
  uint32_t reserved = 0;
  Port* port = nullptr;
  Rect clipRegion;
  bool hasClipRegion = false;
  GraphicsHost* window = nullptr;
  GraphicsWindow parent = nullptr;
  GraphicsWindow next = nullptr;
  GraphicsWindow firstChild = nullptr;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  Scaling real;
  Scaling integer;
  RGBColor foreColor{0, 0, 0};
  RGBColor backColor{0xFFFF, 0xFFFF, 0xFFFF};
  int32_t font = kCourier_Font;
  int32_t textSize = 12;
  int32_t markerSize = 4;
  int32_t markerSpacing = 16;
  int32_t penSize = 1;
  int32_t textMode = 0;
  uint8_t textStyle = 0;
  uint8_t lineType = 0;
  uint8_t markerKind = 0;
  PolylineSlot slots[kPolylineSlots_Graphics];
  OffscreenWorld* offscreenWorld = nullptr;
  bool offscreen = false;
  bool pixelsLocked = false;
  OutputDevice outputDevice = OutputDevice::Screen;
};

// What a program window lends its tree of areas. A window record holds one;
// tests build one over any surface.
struct GraphicsHost {
  Port* port = nullptr;         // the window's port
  Port* printerPort = nullptr;  // the printer's page while printing
  BufferHandle heap = nullptr;  // "Graphics.Heap"
  GraphicsWindow root = nullptr;
  int32_t bitsPerPixel = 32;
  int32_t scaleFactor = 1;
  RGBColor defaultFore{0, 0, 0};
  RGBColor defaultBack{0xFFFF, 0xFFFF, 0xFFFF};
  GraphicsWindow activeArea = nullptr;
};

struct GraphicsPortState {
  Port* world = nullptr;
  Port* device = nullptr;
};

// --- module variables ---
extern RGBColor White_Graphics, Red_Graphics, Green_Graphics, Blue_Graphics, Cyan_Graphics, Magenta_Graphics,
    Yellow_Graphics, Black_Graphics;
extern RGBColor HiliteColor_Graphics;
extern int32_t Helvetica_Graphics, Courier_Graphics, Monaco_Graphics, Paladino_Graphics, Geneva_Graphics;

// --- GraphBase ---
BufferHandle WorkspaceHandle_GraphBase();
void GetPortRect_GraphBase(const Port* window, Rect& r);

// --- roots (the window layer's part of the life cycle) ---
// Builds the root area of a host over its port, rectangle 0, 0, content width,
// content height, with the given font; NIL when the heap has no room.
GraphicsWindow CreateRoot_Graphics(GraphicsHost& host, int32_t font, int32_t size);
// Frees the whole tree including the root and clears host.root.
void DisposeRoot_Graphics(GraphicsHost& host);

// --- tree and state ---
GraphicsWindow CreateWindowInt_Graphics(GraphicsWindow parent, int32_t left, int32_t y1, int32_t right, int32_t y2);
GraphicsWindow CreateWindow_Graphics(GraphicsWindow parent, double x0, double y0, double x1, double y1);
void RemoveWindow_Graphics(GraphicsWindow& area);
void ResizeWindowInt_Graphics(GraphicsWindow area, int32_t left, int32_t y1, int32_t right, int32_t y2);
void ResizeWindow_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1);
void ResetWindow_Graphics(GraphicsWindow area);
void SetDefaultState_Graphics(GraphicsWindow area);
void ActivateWindowParameters_Graphics(GraphicsWindow area);
bool SetPort_Graphics(GraphicsWindow area, GraphicsPortState& state);
void EndPort_Graphics(GraphicsWindow area, GraphicsPortState& state);

// --- scaling and conversions ---
void SetScaling_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1);
void SetScalingInt_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1);
void GetScaling_Graphics(GraphicsWindow area, double& x0, double& y0, double& x1, double& y1);
void GetScalingInt_Graphics(GraphicsWindow area, double& x0, double& y0, double& x1, double& y1);
void GetWindow_Graphics(GraphicsWindow inner, GraphicsWindow outer, double& x0, double& y0, double& x1, double& y1);
void GetResolution_Graphics(GraphicsWindow area, double& dx, double& dy);
void WindowToLocal_Graphics(GraphicsWindow area, double x, double y, int32_t& h, int32_t& v);
void LocalToWindow_Graphics(GraphicsWindow area, int32_t h, int32_t v, double& x, double& y);
void WindowToGlobal_Graphics(GraphicsWindow area, double x, double y, int32_t& h, int32_t& v);
void GlobalToWindow_Graphics(GraphicsWindow area, int32_t h, int32_t v, double& x, double& y);
int32_t GetScaleFactor_Graphics(GraphicsWindow area);
int32_t GetBitplanes_Graphics(GraphicsWindow area);
bool Overlapping_Graphics(GraphicsWindow a, GraphicsWindow b);

// The one real-to-pixel rule: nearest integer, halves away from zero,
// saturated to the 32-bit range (NaN gives 0).
int32_t Nearest_Graphics(double value);

// --- drawing state ---
void SetRGBForeColor_Graphics(GraphicsWindow area, const RGBColor& c);
void SetRGBBackColor_Graphics(GraphicsWindow area, const RGBColor& c);
void SetFont_Graphics(GraphicsWindow area, int32_t font, int32_t size, uint8_t style);
void SetInvertedText_Graphics(GraphicsWindow area, bool on);
void SetLineType_Graphics(GraphicsWindow area, int32_t type);
void SetLineSize_Graphics(GraphicsWindow area, int32_t size);
void SetMarker_Graphics(GraphicsWindow area, int32_t kind);
void SetMarkerSize_Graphics(GraphicsWindow area, int32_t size);

// --- colours, fonts, module start ---
void GetHiliteColor_Graphics();
bool ColorLessThanThreshold_Graphics(const RGBColor& c);
int32_t GetFont_Graphics(StrRef name);
void GetFontName_Graphics(int32_t font, StrVar name);
void InitModule_Graphics();
bool Initialize_Graphics();

// The port an area draws into: its off-screen world's port, the printer's
// page while it prints, else its window's port. NIL for a NIL area.
Port* PortOf_Graphics(GraphicsWindow area);

// The pen pattern of a line type 0..3.
const Pattern& LinePattern_Graphics(int32_t type);
