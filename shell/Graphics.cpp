/*
 * Keeps a tree of drawing areas, each a record placed in a shared heap buffer with its own pixel
 * rectangle, two coordinate scalings (real and integer), pen and text state, clip rectangle and
 * polyline slots. A root covers the host's port; children are carved from a parent's real
 * coordinates, inherit its state and are pushed onto the front of its child list, and freeing
 * walks a subtree children first. Drawing state reaches the port lazily: SetPort_Graphics applies
 * it only when the area is not the host's activeArea, and ApplyState makes it that. Setters go
 * through ChangeState, which brackets the record change with SetPort and EndPort. A real point
 * maps to pixels as (x + offset) * factor.
 */
#include "shell/Graphics.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "base/Strings.h"
#include "platform/Font.h"
#include "shell/FastGraph.h"
#include "shell/GraphicsOutput.h"

// The classic eight colours as colour displays have always shown them.
RGBColor White_Graphics{0xFFFF, 0xFFFF, 0xFFFF};
RGBColor Red_Graphics{0xDD6B, 0x08C2, 0x06A2};
RGBColor Green_Graphics{0x0000, 0x8000, 0x11B0};
RGBColor Blue_Graphics{0x0000, 0x0000, 0xD400};
RGBColor Cyan_Graphics{0x0241, 0xAB54, 0xEAFF};
RGBColor Magenta_Graphics{0xF2D7, 0x0856, 0x84EC};
RGBColor Yellow_Graphics{0xFC00, 0xF37D, 0x052F};
RGBColor Black_Graphics{0x0000, 0x0000, 0x0000};
RGBColor HiliteColor_Graphics{0x9999, 0xCCCC, 0xFFFF};
int32_t Helvetica_Graphics = 0, Courier_Graphics = 0, Monaco_Graphics = 0, Paladino_Graphics = 0,
        Geneva_Graphics = 0;

namespace {

// Compared against the plain sum of the three 16-bit channels: black sums to 0 and tests below it,
// white sums to 196605 and does not.
constexpr int32_t kInvertThreshold = 78000;

// Line type 0 is solid; the others are dashes, dots and sparse dots, chosen
// so that horizontal and vertical lines both show them.
constexpr Pattern kLinePatterns[4] = {
    kBlackPattern,
    {{0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F}},
    {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    {{0x88, 0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11}},
};

// Maps xMin to left+1 and xMax to right-1, and yMin to bottom-1 so y grows upward. Example: left
// 0, right 102, range 0..1 gives xFactor 100 and xOffset 0.01, so x=0 lands on pixel 1 and x=1 on
// pixel 101; with top 0 and bottom 102, yFactor is -100 and yOffset is -1.01, so y=0 lands on 101.
// A box two pixels wide gives factor 0, and the offset falls back to -min.
void Recompute(Scaling& s, const GraphicsRecord& a) {
  s.xFactor = double(a.right - a.left - 2) / (s.xMax - s.xMin);
  s.xOffset = s.xFactor != 0 ? double(a.left + 1) / s.xFactor - s.xMin : -s.xMin;
  s.yFactor = -double(a.bottom - a.top - 2) / (s.yMax - s.yMin);
  s.yOffset = s.yFactor != 0 ? double(a.bottom - 1) / s.yFactor - s.yMin : -s.yMin;
}

void RecomputeBoth(GraphicsRecord& a) {
  Recompute(a.real, a);
  Recompute(a.integer, a);
}

void SetRanges(Scaling& s, double x0, double y0, double x1, double y1) {
  s.xMin = x0;
  s.yMin = y0;
  s.xMax = x1;
  s.yMax = y1;
}

// Only the low three bits of the mode pick the transfer mode, so 4 and 12 give the same mode.
Transfer TextTransferOf(int32_t mode) { return Transfer(uint8_t(mode) & 7); }

// Marks the area active before anything else, so later SetPort_Graphics calls for it skip this
// work until another area takes the port. Text size is multiplied by the host scale factor;
// offscreen areas keep whatever clip their port has.
void ApplyState(GraphicsWindow area) {
  GraphicsHost* host = area->window;
  if (host) host->activeArea = area;
  Port* port = PortOf_Graphics(area);
  if (!port) return;
  if (!area->offscreen && area->hasClipRegion) SetClip_Painter(*port, area->clipRegion);
  PenMode_Painter(*port, Transfer::Copy);
  TextFont_Painter(*port, int16_t(area->font));
  TextSize_Painter(*port, area->textSize * GetScaleFactor_Graphics(area));
  TextFace_Painter(*port, area->textStyle);
  TextMode_Painter(*port, TextTransferOf(area->textMode));
  PenPat_Painter(*port, LinePattern_Graphics(area->lineType));
  PenSize_Painter(*port, area->penSize, area->penSize);
  RGBForeColor_Painter(*port, area->foreColor);
  RGBBackColor_Painter(*port, area->backColor);
}

// Steps 5 to 7 of creating a child: the parent's state, own clip, applied.
void TakeOverParent(GraphicsWindow child) {
  // Copies drawing state and both coordinate ranges, but not markerSpacing or slots. Recomputing
  // against the child's own rectangle makes the same real range span the child's smaller pixel
  // box.
  const GraphicsRecord& p = *child->parent;
  child->outputDevice = p.outputDevice;
  child->font = p.font;
  child->textSize = p.textSize;
  child->textStyle = p.textStyle;
  child->textMode = p.textMode;
  child->penSize = p.penSize;
  child->lineType = p.lineType;
  child->markerKind = p.markerKind;
  child->markerSize = p.markerSize;
  child->foreColor = p.foreColor;
  child->backColor = p.backColor;
  SetRanges(child->real, p.real.xMin, p.real.yMin, p.real.xMax, p.real.yMax);
  SetRanges(child->integer, p.integer.xMin, p.integer.yMin, p.integer.xMax, p.integer.yMax);
  RecomputeBoth(*child);
  if (!child->offscreen) {
    child->clipRegion = {child->left, child->top, child->right, child->bottom};
    child->hasClipRegion = true;
  }
  ActivateWindowParameters_Graphics(child);
}

// The record was built by placement new in the heap, so it is destroyed explicitly and its memory
// returned to that heap rather than deleted. Clearing activeArea keeps the host from later
// matching a freed record.
void FreeRecord(GraphicsWindow area) {
  GraphicsHost* host = area->window;
  Deallocate_FastGraph(area);
  area->hasClipRegion = false;
  BufferHandle heap = host ? host->heap : nullptr;
  for (PolylineSlot& s : area->slots) {
    void* p = s.points;
    if (p) Deallocate_Buffer(heap, s.bufferSize, p);
    s.points = nullptr;
    s.bufferSize = 0;
  }
  if (host && host->activeArea == area) host->activeArea = nullptr;
  area->tag[0] = '\0';
  area->~GraphicsRecord();
  void* mem = area;
  Deallocate_Buffer(heap, int32_t(sizeof(GraphicsRecord)), mem);
}

void FreeSubtree(GraphicsWindow area) {
  // The sibling link is read before the child is freed; the order is post-order, so grandchildren
  // go before their parent.
  GraphicsWindow c = area->firstChild;
  while (c) {
    GraphicsWindow next = c->next;
    FreeSubtree(c);
    FreeRecord(c);
    c = next;
  }
  area->firstChild = nullptr;
}

// Yields null without a host, without a heap, or when allocation fails. Records from here must be
// released through FreeRecord.
GraphicsWindow NewRecord(GraphicsHost* host) {
  void* mem = nullptr;
  if (host && host->heap) Allocate_Buffer(host->heap, int32_t(sizeof(GraphicsRecord)), mem);
  if (!mem) return nullptr;
  GraphicsWindow r = new (mem) GraphicsRecord();
  r->window = host;
  return r;
}

// Each edge moves by its own delta, and children get the same deltas first. If a parent's right
// edge grows by 10, every child's right edge also grows by 10 while left edges stay. Offscreen
// areas are offset instead of being given a new clip.
void MoveEdges(GraphicsWindow a, int32_t dl, int32_t dt, int32_t dr, int32_t db) {
  for (GraphicsWindow c = a->firstChild; c; c = c->next) MoveEdges(c, dl, dt, dr, db);
  a->left += dl;
  a->top += dt;
  a->right += dr;
  a->bottom += db;
  RecomputeBoth(*a);
  if (a->offscreen) {
    OffsetWindowInt_FastGraph(a);
  } else {
    a->clipRegion = {a->left, a->top, a->right, a->bottom};
    a->hasClipRegion = true;
    if (Port* port = PortOf_Graphics(a)) SetClip_Painter(*port, a->clipRegion);
  }
}

// A real rectangle of the parent to sorted pixels; false when not inside it.
bool RealRectToPixels(GraphicsWindow parent, double x0, double y0, double x1, double y1, Rect& r) {
  // The results are sorted because the real y axis points up while pixel v points down. r is
  // filled even when false is returned.
  int32_t h0, v0, h1, v1;
  WindowToLocal_Graphics(parent, x0, y0, h0, v0);
  WindowToLocal_Graphics(parent, x1, y1, h1, v1);
  r = {std::min(h0, h1), std::min(v0, v1), std::max(h0, h1), std::max(v0, v1)};
  return r.left >= parent->left && r.right <= parent->right && r.top >= parent->top && r.bottom <= parent->bottom;
}

// Shifts the clip by the port's global origin, so areas in different windows can be compared in
// one space.
Rect GlobalClip(GraphicsWindow a) {
  Rect r = a->clipRegion;
  if (Port* port = PortOf_Graphics(a)) r = OffsetRect(r, port->globalH, port->globalV);
  return r;
}

}  // namespace

int32_t Nearest_Graphics(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r >= double(INT32_MAX)) return INT32_MAX;
  if (r <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(r);
}

// Out-of-range types are clamped instead of rejected: -1 draws solid and 7 draws the last pattern.
const Pattern& LinePattern_Graphics(int32_t type) { return kLinePatterns[std::clamp(type, 0, 3)]; }

// Printer output falls back to the area's own port when the host has no printer port; an offscreen
// area without a world has no port at all.
Port* PortOf_Graphics(GraphicsWindow area) {
  if (!area) return nullptr;
  if (area->offscreen) return area->offscreenWorld ? &area->offscreenWorld->port : nullptr;
  if (area->outputDevice == OutputDevice::Printer && area->window && area->window->printerPort)
    return area->window->printerPort;
  return area->port;
}

// Creates the named buffer on first use. A buffer already under that name with another
// organization yields null, which makes Initialize_Graphics fail.
BufferHandle WorkspaceHandle_GraphBase() {
  static const char kName[] = "Graphics.Heap";
  BufferHandle b = Lookup_Buffer(kName);
  if (!b) return Create_Buffer(kName, BufferOrganization::Heap);
  return GetOrganization_Buffer(b) == BufferOrganization::Heap ? b : nullptr;
}

void GetPortRect_GraphBase(const Port* window, Rect& r) { r = window ? window->portRect : Rect{}; }

GraphicsWindow CreateRoot_Graphics(GraphicsHost& host, int32_t font, int32_t size) {
  if (!host.heap) host.heap = WorkspaceHandle_GraphBase();
  GraphicsWindow root = NewRecord(&host);
  if (!root) return nullptr;
  root->port = host.port;
  Rect content;
  GetPortRect_GraphBase(host.port, content);
  root->left = 0;
  root->top = 0;
  root->right = content.right - content.left;
  root->bottom = content.bottom - content.top;
  root->clipRegion = {root->left, root->top, root->right, root->bottom};
  root->hasClipRegion = true;
  SetDefaultState_Graphics(root);
  root->font = font;
  if (size >= 1 && size <= 32767) root->textSize = size;
  host.root = root;
  ResetWindow_Graphics(root);
  return root;
}

// Clearing activeArea forces the next area to push its full state to the port.
void DisposeRoot_Graphics(GraphicsHost& host) {
  if (!host.root) return;
  FreeSubtree(host.root);
  FreeRecord(host.root);
  host.root = nullptr;
  host.activeArea = nullptr;
}

// Only the two y values are sorted; left and right are taken as given. Defaults come first so that
// fields TakeOverParent does not copy, such as marker spacing and slots, start clean.
GraphicsWindow CreateWindowInt_Graphics(GraphicsWindow parent, int32_t left, int32_t y1, int32_t right, int32_t y2) {
  if (!parent) return nullptr;
  GraphicsWindow c = NewRecord(parent->window);
  if (!c) return nullptr;
  c->port = parent->port;
  c->parent = parent;
  c->next = parent->firstChild;
  parent->firstChild = c;
  c->left = left;
  c->right = right;
  c->top = std::min(y1, y2);
  c->bottom = std::max(y1, y2);
  SetDefaultState_Graphics(c);
  TakeOverParent(c);
  return c;
}

// Yields null when any corner of the real rectangle falls outside the parent.
GraphicsWindow CreateWindow_Graphics(GraphicsWindow parent, double x0, double y0, double x1, double y1) {
  if (!parent) return nullptr;
  Rect r;
  if (!RealRectToPixels(parent, x0, y0, x1, y1, r)) return nullptr;
  return CreateWindowInt_Graphics(parent, r.left, r.top, r.right, r.bottom);
}

// Children are freed before the area is unlinked from its siblings; the caller's handle is nulled
// only after the record itself is freed.
void RemoveWindow_Graphics(GraphicsWindow& area) {
  if (!area) return;
  FreeSubtree(area);
  GraphicsWindow parent = area->parent;
  if (!parent) return;
  if (parent->firstChild == area) {
    parent->firstChild = area->next;
  } else {
    GraphicsWindow p = parent->firstChild;
    while (p && p->next != area) p = p->next;
    if (!p) return;
    p->next = area->next;
  }
  FreeRecord(area);
  area = nullptr;
}

// The areas moved set the port's clip through MoveEdges.
void ResizeWindowInt_Graphics(GraphicsWindow area, int32_t left, int32_t y1, int32_t right, int32_t y2) {
  if (!area) return;
  const int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  MoveEdges(area, left - area->left, top - area->top, right - area->right, bottom - area->bottom);
  // The port now clips to the last area moved; make the next begin apply its own.
  if (area->window) area->window->activeArea = nullptr;
}

// Coordinates are in the parent's real scaling, and a rectangle leaving the parent is ignored.
void ResizeWindow_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1) {
  if (!area || !area->parent) return;
  Rect r;
  if (!RealRectToPixels(area->parent, x0, y0, x1, y1, r)) return;
  ResizeWindowInt_Graphics(area, r.left, r.top, r.right, r.bottom);
}

// A child loses its children, re-inherits its parent's state and is cleared when it draws to
// screen or printer. A root keeps its font and colours and only gets its output, clip and scaling
// reset.
void ResetWindow_Graphics(GraphicsWindow area) {
  if (!area) return;
  if (area->parent) {
    FreeSubtree(area);
    TakeOverParent(area);
    if (area->outputDevice == OutputDevice::Screen || area->outputDevice == OutputDevice::Printer)
      ClearWindow_Graphics(area);
    return;
  }
  area->outputDevice = OutputDevice::Screen;
  area->clipRegion = {area->left, area->top, area->right, area->bottom};
  area->hasClipRegion = true;
  RecomputeBoth(*area);
  ActivateWindowParameters_Graphics(area);
}

// Slot buffers are released here, so calling it on a live area drops its stored traces. Colours
// are left unchanged when the area has no host.
void SetDefaultState_Graphics(GraphicsWindow area) {
  if (!area) return;
  area->font = kCourier_Font;
  area->textSize = 12;
  area->textStyle = 0;
  area->textMode = 0;
  area->penSize = 1;
  area->lineType = 0;
  area->markerKind = 0;
  area->markerSize = 4;
  area->markerSpacing = 16;
  area->offscreen = false;
  area->pixelsLocked = false;
  area->offscreenWorld = nullptr;
  SetRanges(area->real, 0, 0, 1, 1);
  SetRanges(area->integer, -32767, -32767, 32767, 32767);
  RecomputeBoth(*area);
  if (area->window) {
    area->foreColor = area->window->defaultFore;
    area->backColor = area->window->defaultBack;
  }
  BufferHandle heap = area->window ? area->window->heap : nullptr;
  for (PolylineSlot& s : area->slots) {
    void* p = s.points;
    if (p) Deallocate_Buffer(heap, s.bufferSize, p);
    s = PolylineSlot{};
  }
}

// Unlike SetPort_Graphics, which skips the active area, this always pushes the state to the port.
void ActivateWindowParameters_Graphics(GraphicsWindow area) {
  GraphicsPortState state;
  if (!area) return;
  SetPort_Graphics(area, state);
  ApplyState(area);
  EndPort_Graphics(area, state);
}

// The state is reset before any early return, so EndPort_Graphics can always be called afterwards.
// Yields false when no port can be found, in which case nothing is applied.
bool SetPort_Graphics(GraphicsWindow area, GraphicsPortState& state) {
  state = GraphicsPortState{};
  if (!area) return false;
  bool ok = true;
  if (area->offscreen) ok = SetPort_FastGraph(area, state);
  if (!PortOf_Graphics(area)) ok = false;
  if (ok && (!area->window || area->window->activeArea != area)) ApplyState(area);
  return ok;
}

void EndPort_Graphics(GraphicsWindow area, GraphicsPortState& state) {
  if (area && area->offscreen) EndPort_FastGraph(area, state);
}

// Equal bounds would divide by zero in Recompute, so they are ignored. Reversed bounds are
// accepted and flip the axis; only the real scaling changes.
void SetScaling_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1) {
  if (!area || x0 == x1 || y0 == y1) return;
  SetRanges(area->real, x0, y0, x1, y1);
  Recompute(area->real, *area);
}

void SetScalingInt_Graphics(GraphicsWindow area, double x0, double y0, double x1, double y1) {
  if (!area || x0 == x1 || y0 == y1) return;
  SetRanges(area->integer, x0, y0, x1, y1);
  Recompute(area->integer, *area);
}

// No window reads as all zero ranges.
static void GetRanges(const Scaling* s, double& x0, double& y0, double& x1, double& y1) {
  if (!s) {
    x0 = y0 = x1 = y1 = 0;
    return;
  }
  x0 = s->xMin;
  y0 = s->yMin;
  x1 = s->xMax;
  y1 = s->yMax;
}

void GetScaling_Graphics(GraphicsWindow area, double& x0, double& y0, double& x1, double& y1) {
  GetRanges(area ? &area->real : nullptr, x0, y0, x1, y1);
}

void GetScalingInt_Graphics(GraphicsWindow area, double& x0, double& y0, double& x1, double& y1) {
  GetRanges(area ? &area->integer : nullptr, x0, y0, x1, y1);
}

// The inner area's bottom-left corner goes to x0,y0 because real y grows upward. The outputs stay
// untouched for null areas and are zeroed for different hosts or when inner is not within outer.
void GetWindow_Graphics(GraphicsWindow inner, GraphicsWindow outer, double& x0, double& y0, double& x1, double& y1) {
  if (!inner || !outer) return;
  const bool inside = inner->left >= outer->left && inner->right <= outer->right && inner->top >= outer->top &&
                      inner->bottom <= outer->bottom;
  if (inner->window != outer->window || !inside) {
    x0 = y0 = x1 = y1 = 0;
    return;
  }
  LocalToWindow_Graphics(outer, inner->left, inner->bottom, x0, y0);
  LocalToWindow_Graphics(outer, inner->right, inner->top, x1, y1);
}

// Gives real units per pixel: an xFactor of 100 gives dx 0.01.
void GetResolution_Graphics(GraphicsWindow area, double& dx, double& dy) {
  if (!area) return;
  dx = 1.0 / std::abs(area->real.xFactor);
  dy = 1.0 / std::abs(area->real.yFactor);
}

void WindowToLocal_Graphics(GraphicsWindow area, double x, double y, int32_t& h, int32_t& v) {
  if (!area) return;
  h = Nearest_Graphics((x + area->real.xOffset) * area->real.xFactor);
  v = Nearest_Graphics((y + area->real.yOffset) * area->real.yFactor);
}

// The inverse of WindowToLocal_Graphics, without rounding.
void LocalToWindow_Graphics(GraphicsWindow area, int32_t h, int32_t v, double& x, double& y) {
  if (!area) return;
  x = h / area->real.xFactor - area->real.xOffset;
  y = v / area->real.yFactor - area->real.yOffset;
}

// The port is set first because the painter converts relative to the current port.
void WindowToGlobal_Graphics(GraphicsWindow area, double x, double y, int32_t& h, int32_t& v) {
  if (!area) return;
  WindowToLocal_Graphics(area, x, y, h, v);
  GraphicsPortState state;
  SetPort_Graphics(area, state);
  if (Port* port = PortOf_Graphics(area)) {
    Point p{h, v};
    LocalToGlobal_Painter(*port, p);
    h = p.h;
    v = p.v;
  }
  EndPort_Graphics(area, state);
}

void GlobalToWindow_Graphics(GraphicsWindow area, int32_t h, int32_t v, double& x, double& y) {
  if (!area) return;
  Point p{h, v};
  GraphicsPortState state;
  SetPort_Graphics(area, state);
  if (Port* port = PortOf_Graphics(area)) GlobalToLocal_Painter(*port, p);
  EndPort_Graphics(area, state);
  LocalToWindow_Graphics(area, p.h, p.v, x, y);
}

// Never less than 1, so text sizes in ApplyState are never scaled to zero.
int32_t GetScaleFactor_Graphics(GraphicsWindow area) {
  return area && area->window ? std::max(1, area->window->scaleFactor) : 1;
}

int32_t GetBitplanes_Graphics(GraphicsWindow area) { return area && area->window ? area->window->bitsPerPixel : 0; }

// Offscreen areas never count as overlapping. Areas in one host compare clip rectangles directly;
// areas in different hosts are compared in global coordinates.
bool Overlapping_Graphics(GraphicsWindow a, GraphicsWindow b) {
  if (!a || !b || a->offscreen || b->offscreen) return false;
  Rect ra = a->clipRegion, rb = b->clipRegion;
  if (a->window != b->window) {
    ra = GlobalClip(a);
    rb = GlobalClip(b);
  }
  return !EmptyRect(IntersectRect(ra, rb));
}

namespace {

// ApplyState is called explicitly because SetPort_Graphics skips it when the area is already
// active. When no port is found, the record is left unchanged.
template <class Change>
void ChangeState(GraphicsWindow area, Change&& change) {
  GraphicsPortState state;
  if (!SetPort_Graphics(area, state)) {
    EndPort_Graphics(area, state);
    return;
  }
  change(*area);
  ApplyState(area);
  EndPort_Graphics(area, state);
}

}  // namespace

void SetRGBForeColor_Graphics(GraphicsWindow area, const RGBColor& c) {
  ChangeState(area, [&](GraphicsRecord& a) { a.foreColor = c; });
}

void SetRGBBackColor_Graphics(GraphicsWindow area, const RGBColor& c) {
  ChangeState(area, [&](GraphicsRecord& a) { a.backColor = c; });
}

// A size outside 1..32767 leaves the font, size and style unchanged.
void SetFont_Graphics(GraphicsWindow area, int32_t font, int32_t size, uint8_t style) {
  if (size < 1 || size > 32767) return;
  ChangeState(area, [&](GraphicsRecord& a) {
    a.font = font;
    a.textSize = size;
    a.textStyle = style;
  });
}

void SetInvertedText_Graphics(GraphicsWindow area, bool on) {
  // Mode 4 reaches the port through TextTransferOf's low three bits.
  ChangeState(area, [&](GraphicsRecord& a) { a.textMode = on ? 4 : 0; });
}

void SetLineType_Graphics(GraphicsWindow area, int32_t type) {
  if (type < 0 || type > 3) return;
  ChangeState(area, [&](GraphicsRecord& a) { a.lineType = uint8_t(type); });
}

void SetLineSize_Graphics(GraphicsWindow area, int32_t size) {
  ChangeState(area, [&](GraphicsRecord& a) { a.penSize = size; });
}

// Only the record changes; nothing is sent to the port, and kinds outside 0..5 are ignored.
void SetMarker_Graphics(GraphicsWindow area, int32_t kind) {
  if (area && kind >= 0 && kind <= 5) area->markerKind = uint8_t(kind);
}

void SetMarkerSize_Graphics(GraphicsWindow area, int32_t size) {
  if (area && size >= 0) area->markerSize = size;
}

// Resets the colour to the same value it is initialized with.
void GetHiliteColor_Graphics() { HiliteColor_Graphics = RGBColor{0x9999, 0xCCCC, 0xFFFF}; }

bool ColorLessThanThreshold_Graphics(const RGBColor& c) {
  return int32_t(c.red) + int32_t(c.green) + int32_t(c.blue) < kInvertThreshold;
}

int32_t GetFont_Graphics(StrRef name) { return GetFNum_Font(name.view()); }

void GetFontName_Graphics(int32_t font, StrVar name) {
  const std::string n = GetFontName_Font(int16_t(font));
  Assign_Strings(name, StrRef(std::string_view(n)));
}

void InitModule_Graphics() { ResetPictureState_Graphics(); }

// Fonts are looked up by name at start; success depends only on getting the heap buffer.
bool Initialize_Graphics() {
  ResetPictureState_Graphics();
  GetHiliteColor_Graphics();
  Helvetica_Graphics = GetFont_Graphics("Helvetica");
  Courier_Graphics = GetFont_Graphics("Courier");
  Monaco_Graphics = GetFont_Graphics("Monaco");
  Paladino_Graphics = GetFont_Graphics("Paladino");
  Geneva_Graphics = GetFont_Graphics("Geneva");
  return WorkspaceHandle_GraphBase() != nullptr;
}
