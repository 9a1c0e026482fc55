// Printing: the export target's traces drawn by the Oscilloscope's own code
// into pages divided into a grid of cells ("PrinterParams": rows, columns,
// margins, frame and comment lines). What shares a cell follows the
// overlay switches; every cell gets a title, the comment and a frame. The
// analysis windows' graphs are drawn by the analysis engine into a cell.
#pragma once

#include "settings/Setup.h"

#include <cstdint>

// The exporter of format 4.
void Print_ExpPrinter();
// The analysis windows' graphs of the current method for the selected
// series, one cell per window; refused while printing and when the
// analysis holds nothing.
void PrintGraphs_ExpPrinter();
// The page layout dialog; TRUE when confirmed.
bool PagePropertiesTraces_ExpPrinter();
void InitModule_ExpPrinter();

// Cell index (from 1) on its page as fractions of the page with y upwards.
struct CellRect_ExpPrinter {
  double x0, y0, x1, y1;
};
CellRect_ExpPrinter Cell_ExpPrinter(const PrintLayout& layout, int32_t index, bool audit);
