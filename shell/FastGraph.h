// Off-screen drawing: an area's off-screen child of the same size, drawn into
// out of sight and copied to the screen in one step, for pictures that are
// redrawn often (oscilloscope traces, live dialog graphics).
//
// Our off-screen worlds are plain surfaces whose pixels are never purged, so
// locking always succeeds; rebuilding happens when the area moves.
#pragma once

#include "shell/Graphics.h"

// The world that drawing currently goes to (NIL: the windows' own ports).
extern Port* CurrentWorld_FastGraph;

GraphicsWindow CreateOffscreenWindow_FastGraph(GraphicsWindow area);
bool SetPort_FastGraph(GraphicsWindow area, GraphicsPortState& state);
void EndPort_FastGraph(GraphicsWindow area, GraphicsPortState& state);
void CopyWindow_FastGraph(GraphicsWindow source, GraphicsWindow destination);
void Update_FastGraph(GraphicsWindow area);
void Deallocate_FastGraph(GraphicsWindow area);
void OffsetWindowInt_FastGraph(GraphicsWindow area);
