// Scaling and drawing of the analysis graphs. After each analysed sweep every
// active graph stores its row, adjusts its axis ranges by its scaling mode
// (automatic after each sweep, after a series, or fixed with wrapped pages)
// and draws what is new: the newest point when nothing else changed, all rows
// after a change of scale. The same procedures redraw a window from the
// stored rows, print it and draw it for the clipboard. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "shell/Graphics.h"
#include "tree/Tree.h"

#include <cstdint>

// Stores, scales and draws every graph of the windows named (0, 1 or 2).
void DoDraw_OnlineRun(TreeNode series, GraphicsWindow printWindow, int32_t sweepIndex, bool newSeries,
                      bool redrawAll, bool lastSweep, bool plotOnly, bool allowNewSeries, int32_t windowA,
                      int32_t windowB);
// Redraws a window (1 or 2) from the stored rows of the series last shown.
void DrawLast_OnlineRun(int32_t window);
void ToClipboard_OnlineRun(int32_t window);
void PrintGraph_OnlineRun(TreeNode series, GraphicsWindow printWindow, int32_t window);
// Recomputes the graphs' active flags; tells whether any graph is in window 1 or 2.
void SetActive_OnlineRun(bool& window1Used, bool& window2Used);
// Whether window 1 (index 0) or 2 (index 1) has shown a series.
bool HasGraph_OnlineRun(int32_t index);
bool HasParametric_OnlineRun();
// The series and sweep the run analysed last (what a redraw shows).
void SetLastShown_OnlineRun(TreeNode series, int32_t sweepIndex);

// The value on an axis of that transform (linear, log10, 1/x, sqrt, x²); an
// invalid x stays as it is.
double TransformToAxisType_OnlineRun(double x, uint8_t transform);
bool CheckValidAxisValue_OnlineRun(double x, uint8_t transform);

// Adjusts graph g's drawn X or Y range to its scaling mode after a row was
// stored; TRUE when the range changed.
bool CheckXminXmax_OnlineRun(int32_t g, bool newSeries);
bool CheckYminYmax_OnlineRun(int32_t g, bool newSeries);
// Moves the X range of a fixed wrapping graph to the page of its newest
// point; TRUE on a new page.
bool WrapOne_OnlineRun(int32_t g);
void CombineSharedXaxis_OnlineRun(int32_t window);
// Counts the drawing operations of the ordinary graphs (points and lines)
// since the last reset: what a sweep costs to draw.
int32_t DrawOperations_OnlineRun();
void ResetDrawOperations_OnlineRun();
