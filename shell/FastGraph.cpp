/*
 * Gives a graphics area an off-screen twin: a child window whose port draws into a private surface
 * shaped like the area's clip rectangle. SetPort_FastGraph and EndPort_FastGraph bracket any work
 * on an area, and each SetPort needs an EndPort with the same state. For an off-screen area they
 * point CurrentWorld_FastGraph at its world and back, and mark its pixels locked. CopyWindow moves
 * pixels between a world and an on-screen port in either direction, and Update copies a child to
 * its parent. OffsetWindowInt reshapes a world after its area moved; Deallocate frees it.
 */
#include "shell/FastGraph.h"

#include <new>

#include "shell/GraphicsOutput.h"

Port* CurrentWorld_FastGraph = nullptr;

namespace {

// Shapes a world after an area's rectangle: local coordinates of the world's
// port equal those of the area in its window.
bool ShapeWorld(OffscreenWorld& world, const Rect& r, const Port* windowPort) {
  // Failure to resize fails the whole shaping. The origin makes area coordinates address the
  // surface: an area spanning 100 to 300 gets a surface 200 wide, and coordinate 150 lands on
  // pixel 50. The global offsets come from the window's port, so conversions to global coordinates
  // match the on-screen area.
  if (!Resize_Surface(world.surface, r.right - r.left, r.bottom - r.top)) return false;
  world.port.picture = nullptr;
  Open_Painter(world.port, &world.surface);
  SetOrigin_Painter(world.port, r.left, r.top);
  world.port.globalH = windowPort ? windowPort->globalH : 0;
  world.port.globalV = windowPort ? windowPort->globalV : 0;
  return true;
}

// Needs a non-null world. Its port rectangle is in area coordinates, after SetOrigin_Painter.
Rect WorldBounds(GraphicsWindow a) { return a->offscreenWorld->port.portRect; }

}  // namespace

GraphicsWindow CreateOffscreenWindow_FastGraph(GraphicsWindow area) {
  // Only an area with a clip region gets a twin, and the child takes that rectangle.
  if (!area || !area->hasClipRegion) return nullptr;
  const Rect bounds = area->clipRegion;
  GraphicsWindow child = CreateWindowInt_Graphics(area, bounds.left, bounds.top, bounds.right, bounds.bottom);
  // The area's parameters are made current again whether or not the child was created.
  ActivateWindowParameters_Graphics(area);
  if (!child) return nullptr;
  // The current world is saved and restored around building the new world, so creating it leaves
  // the drawing target as it was.
  Port* saved = CurrentWorld_FastGraph;
  OffscreenWorld* world = new (std::nothrow) OffscreenWorld();
  if (world && !ShapeWorld(*world, bounds, area->port)) {
    delete world;
    world = nullptr;
  }
  CurrentWorld_FastGraph = saved;
  if (!world) {
    // The child is removed on every failure after its creation, so no half-built window remains.
    RemoveWindow_Graphics(child);
    return nullptr;
  }
  child->offscreen = true;
  child->pixelsLocked = false;
  child->offscreenWorld = world;
  child->port = &world->port;
  child->hasClipRegion = false;
  // The child's bounds come from the world's port rectangle, which equals the area's clip region
  // in area coordinates.
  const Rect wb = WorldBounds(child);
  child->left = wb.left;
  child->top = wb.top;
  child->right = wb.right;
  child->bottom = wb.bottom;
  GraphicsPortState state;
  // A trial SetPort and EndPort pair checks that the world can be made current before the child is
  // cleared and returned.
  const bool ok = SetPort_FastGraph(child, state);
  EndPort_FastGraph(child, state);
  if (!ok) {
    RemoveWindow_Graphics(child);
    return nullptr;
  }
  ResetWindow_Graphics(child);
  ClearWindow_Graphics(child);
  return child;
}

bool SetPort_FastGraph(GraphicsWindow area, GraphicsPortState& state) {
  // The state is reset first, so EndPort after a failed SetPort restores nothing stale. On-screen
  // areas return true without touching the current world or the lock.
  state = GraphicsPortState{};
  if (!area) return false;
  state.world = CurrentWorld_FastGraph;
  state.device = CurrentWorld_FastGraph;
  if (!area->offscreen) return true;
  if (!area->offscreenWorld) return false;
  CurrentWorld_FastGraph = &area->offscreenWorld->port;
  area->pixelsLocked = true;
  return true;
}

void EndPort_FastGraph(GraphicsWindow area, GraphicsPortState& state) {
  if (area && area->pixelsLocked) area->pixelsLocked = false;
  // The world is restored only for off-screen areas, matching SetPort, which changes it only for
  // them.
  if (area && area->offscreen) CurrentWorld_FastGraph = state.world;
  state = GraphicsPortState{};
}

// Nothing happens when either window is null or both are the same. An off-screen source copies its
// whole world into the destination's port. An on-screen source copies its clip region into the
// destination's world, and nothing is drawn if the destination has none.
void CopyWindow_FastGraph(GraphicsWindow source, GraphicsWindow destination) {
  if (!source || !destination || source == destination) return;
  GraphicsPortState state;
  if (!SetPort_FastGraph(source, state)) {
    EndPort_FastGraph(source, state);
    return;
  }
  Port* from;
  Rect fromRect;
  Port* to;
  if (source->offscreen) {
    from = &source->offscreenWorld->port;
    fromRect = WorldBounds(source);
    to = destination->port;
  } else {
    from = source->port;
    fromRect = source->clipRegion;
    to = destination->offscreenWorld ? &destination->offscreenWorld->port : nullptr;
  }
  EndPort_FastGraph(source, state);
  if (!SetPort_FastGraph(destination, state)) {
    EndPort_FastGraph(destination, state);
    return;
  }
  GraphicsWindow through;
  Rect toRect;
  // The port is set through the source when the destination is off-screen, otherwise through the
  // destination.
  if (destination->offscreen) {
    toRect = WorldBounds(destination);
    through = source;
  } else {
    toRect = destination->clipRegion;
    through = destination;
  }
  EndPort_FastGraph(destination, state);
  GraphicsPortState drawState;
  if (SetPort_Graphics(through, drawState) && from && to) {
    // The destination's foreground and background are set to black and white for the copy and put
    // back after it, so its drawing colours stay as they were.
    const RGBColor fore = to->fore, back = to->back;
    RGBForeColor_Painter(*to, Black_Graphics);
    RGBBackColor_Painter(*to, White_Graphics);
    CopyBits_Painter(*from, fromRect, *to, toRect, Transfer::Copy);
    RGBForeColor_Painter(*to, fore);
    RGBBackColor_Painter(*to, back);
  }
  EndPort_Graphics(through, drawState);
}

void Update_FastGraph(GraphicsWindow area) {
  if (area && area->offscreen && area->parent) CopyWindow_FastGraph(area, area->parent);
}

void Deallocate_FastGraph(GraphicsWindow area) {
  if (!area || !area->offscreen || !area->offscreenWorld) return;
  // A world that is current is dropped as the target first, so no later drawing reaches freed
  // memory.
  if (CurrentWorld_FastGraph == &area->offscreenWorld->port) CurrentWorld_FastGraph = nullptr;
  delete area->offscreenWorld;
  area->offscreenWorld = nullptr;
  area->offscreen = false;
}

void OffsetWindowInt_FastGraph(GraphicsWindow area) {
  if (!area || !area->offscreen || !area->offscreenWorld) return;
  Port* saved = CurrentWorld_FastGraph;
  const Port* windowPort = area->parent ? area->parent->port : nullptr;
  // The world is reshaped after the area's current rectangle, with the parent port's global
  // offsets. On success the bounds are rewritten from the world, the window's active area is
  // dropped and the area is cleared. On failure the old bounds stay. The current world is kept in
  // both cases.
  if (ShapeWorld(*area->offscreenWorld, {area->left, area->top, area->right, area->bottom}, windowPort)) {
    const Rect wb = WorldBounds(area);
    area->left = wb.left;
    area->top = wb.top;
    area->right = wb.right;
    area->bottom = wb.bottom;
    if (area->window) area->window->activeArea = nullptr;
    ClearWindow_Graphics(area);
  }
  CurrentWorld_FastGraph = saved;
}
