// Sweeps and traces on the oscilloscope: the erase decision of the overlay
// settings, loading the traces of a sweep into their slots, each slot's page
// and Y window and the drawing scale, grid and labels when due, the traces as
// polylines (stored per trace count, so a trace can be redrawn dimmed), the
// 3-D staircase and the colour map, erasing and wiping, the drawing windows
// (none while frozen) and the test zuzev's current-scale warning.
#pragma once

#include "platform/Painter.h"
#include "settings/Setup.h"
#include "shell/Graphics.h"
#include "tree/Tree.h"

#include <cstdint>

RGBColor Colour_Display(const RGBColor_Setup& c);

bool Sweep_Display(TreeNode group, TreeNode series, TreeNode sweep, bool fromFile, bool checkAbort, bool checkPage);
bool DoSweep_Display(TreeNode group, TreeNode series, TreeNode sweep, bool fromFile, bool checkAbort, bool dimmed,
                     bool checkPage);
bool LoadTracesAndDrawGrids_Display(TreeNode series, TreeNode sweep, bool fromFile, bool dimmed, bool checkPage);
bool Trace_Display(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, bool fromFile);
bool DoTrace_Display(GraphicsWindow window, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace,
                     bool eraseFirst, bool fromFile, bool dimmed);
void DrawTrace_Display(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, GraphicsWindow window,
                       bool update, bool dimmed);
// Shows trace buffer `buffer` (0..3) over the sweep, or paints its drawing
// out in the background colour (`erase`); only this buffer takes a staircase
// place. Nothing without a series, a sweep, the buffer's trace or a window
// to draw in.
void DrawTBuffer_Display(TreeNode series, TreeNode sweep, int32_t buffer, bool erase);
void LastTrace_Display();
void LastSweep_Display();
bool LastSeries_Display();
void Set3DCoords_Display(TreeNode series, TreeNode sweep, TreeNode trace, GraphicsWindow window);
void TestZuzevWarning_Display();

GraphicsWindow GetOnScreenWindow_Display();
GraphicsWindow GetOffScreenWindow_Display();
void MarkForUpdate_Display();
void Erase_Display(bool onScreen, bool offScreen);
void Wipe_Display();

// The colour of a value in the colour map of the window lo .. lo + 327675/scale.
RGBColor CurrentToColor_53(double value, double low, double scale);
