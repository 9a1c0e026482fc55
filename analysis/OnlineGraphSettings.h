// What the analysis window's graph, axis and entry items do to the current
// method's graphs: choosing the current graph and switching graphs on,
// copying a graph, shared X axes within a window, the rules between scaling
// modes, fixed limits, wrap and overlay, choosing an entry's function (also
// by number beyond the first 16), keeping entries valid, and redrawing or
// printing the graphs. The window's items call these; they act on the
// current method (OnlineMethod_OnlineBase) and graph (ActiveGraphIndex_OnlineBase).
#pragma once

#include "analysis/OnlineBase.h"
#include "base/BaseTypes.h"

#include <cstdint>

// The row of an entry list that asks for a function by number.
inline constexpr int32_t SelectByIndexRow_OnlineProcs = 17;

// --- current graph ---

// Makes graph 0..11 current and scrolls the graph list to it.
void DoSetOnlineGraph_OnlineProcs(int32_t graph);
// The "Active" box of graph list row r (0..2) changed to `on`.
void SetOnlineWindow_OnlineProcs(int32_t row, bool on);
// Asks for the number of the graph to copy into the current one.
void CopyGraph_OnlineProcs();

// --- shared X axes ---

void CopyXScaling_OnlineProcs(int32_t source, int32_t target);
// With the "SharedX" box on: the current graph's wrap and X axis go to every
// shown graph of its window.
void SyncSharedX_OnlineProcs();
// The "SharedX" box changed.
void SetSharedX_OnlineProcs(bool on);
// What the "SharedX" box shows for the current graph; FALSE in `enabled`
// when the graph is in no window.
bool SharedXShown_OnlineProcs(bool& enabled);

// --- scaling modes, fixed limits, wrap and overlay ---

// "Fixed with last Min/Max" (a mode above 2) becomes Fixed with the limits
// kept; TRUE when the limits changed. A fixed axis has no nice values.
bool DoSetScaleMode_OnlineProcs(AxisScalingRecord& axis);
void SetXScaleMode_OnlineProcs();
void SetYScaleMode_OnlineProcs();
// "XMin", "XMax", "YMin", "YMax" edited: a fixed axis remembers its limits.
void CopyXfixed_OnlineProcs();
void CopyYfixed_OnlineProcs();
// Wrap needs fixed axes and a linear X axis; with `message` the notebook
// says so when it is switched off.
void CheckWrap_OnlineProcs(bool message);
// TRUE when the window shows "Wrap", FALSE when it shows "OvrlSwp" instead.
bool WrapItemShown_OnlineProcs();
void CheckOverlay_OnlineProcs();
void CheckOvrlSwp_OnlineProcs();

// --- entries ---

void GetGraphEntries_OnlineProcs();
void SetGraphEntries_OnlineProcs();
// Entry e's X (isX) or Y list chose `row` (0-based; 17 asks for a number).
// FALSE when nothing changed.
bool SetGraphEntry_OnlineProcs(int32_t e, bool isX, int32_t row);
// The text of the last row of entry e's X or Y list.
void EntryListLastRow_OnlineProcs(int32_t e, bool isX, StrVar text);
void CheckEntry_OnlineProcs(int32_t e);
void CheckGraphEntries_OnlineProcs();

// --- redraw and print ---

void RedrawActiveGraph_OnlineProcs();
