// The two analysis graph windows ("Analysis1" and "Analysis2") and the
// display description of each of the 16 graphs of the current method: the
// cell grid a window is split into, the axis graph of every cell with the
// ranges, units and title taken from the method, the function labels, the
// marker colours, the rules for rebuilding a layout, measuring with the mouse,
// the window's picture on the clipboard, and the descriptions kept aside
// while the graphs are laid out on a printing page. What the graphs store and
// when they draw is the run's (OnlineRunDraw.h). Main thread only.
#pragma once

#include "analysis/OnlineBase.h"
#include "dialog/DialogTypes.h"
#include "shell/Graph.h"

#include <cstdint>

struct AnalysisGraphDescription {
  double xMin, xMax, yMin, yMax;  // the ranges the graph is drawn with
  double histoHalfRange[EntriesPerGraph_OnlineBase];
  GraphRecord graph;
  GraphicsWindow cell;  // the graph's cell in its window or on the printing page
};

extern AnalysisGraphDescription GraphDescr_OnlineGraphs[Graphs_OnlineBase];
extern DialogRecord GraphDialog1_OnlineDialog;
extern DialogRecord GraphDialog2_OnlineDialog;
// Set while the graphs are drawn onto a printing page or into a picture for
// the clipboard: nothing is erased then.
extern bool Printing_OnlineGraphs;
extern bool DrawingToClipboard_OnlineGraphs;

// --- life cycle ---

void InitModule_OnlineGraphs();
// Makes both windows; FALSE after an alert.
bool Initialize_OnlineGraphs();
void Shutdown_OnlineGraphs();

// --- layout ---

// TRUE when the current method's graph is switched on and placed in a window.
bool GraphActive_OnlineGraphs(int32_t g);
// Lays out the graphs of the windows asked for, on the screen (page nullptr)
// or on a printing page.
void GraphInit_OnlineGraphs(GraphicsWindow page, bool window1, bool window2);
// TRUE when the asked windows must be laid out again.
bool RecreateGraphs_OnlineGraphs(bool force, bool window1, bool window2);
void MarkAsChanged_OnlineGraphs(int32_t window);
void MarkForUpdate_OnlineGraphs(bool window1, bool window2);
void ClearGraphs_OnlineGraphs();
// The cell grid of a window: columns and rows.
void GridSize_OnlineGraphs(int32_t window, int32_t& columns, int32_t& rows);
// The cell of graph g in its window's grid; FALSE when it has none.
bool CellOf_OnlineGraphs(int32_t g, int32_t running, int32_t& column, int32_t& row);

// --- properties ---

void InitGraphProperties_OnlineGraphs(const AnalysisMethodRecord& method, int32_t g);
void SetGraphScale_OnlineGraphs(int32_t g);
void SetLabelType_OnlineGraphs(int32_t g);
void SetMarkerColor_OnlineGraphs(int32_t g, int32_t entry, GraphicsWindow area);
void DrawLabels_OnlineGraphs(int32_t g);
// The larger side in pixels of the drawing area of the graph's window; 0
// when the graph has no window or the window is not open.
int32_t WindowMaxSize_OnlineGraphs(int32_t g);

// --- printing, clipboard, measuring ---

void StartPrinting_OnlineGraphs();
void EndPrinting_OnlineGraphs();
// Edit > Copy of an analysis window.
void ToClipboard_OnlineGraphs(int32_t window);
// A click in a window's drawing area: the graph under the pointer is
// measured until the button is released.
void DoMeasure_OnlineGraphs(int32_t window);
// The read-out text of a measured point against its anchor (exposed for the
// tests of its rules).
void MeasureText_OnlineGraphs(int32_t g, double x, double y, double anchorX, double anchorY, StrVar text);

// The dialog record of window 1 or 2; nullptr for other numbers.
DialogRecord* GraphDialog_OnlineGraphs(int32_t window);
