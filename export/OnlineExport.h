// The analysis results in the exports of stored data: the X and Y values of
// every active entry of the current method's graphs that hold stored rows,
// written into the same ".asc" or ".mat" file as the traces, after each
// series (graphs without overlay) and once at the end of the export (graphs
// with overlay, accumulated over all exported series). Trace-valued graphs
// go out as one pair of curve columns per stored row, recomputed from the
// data file. The export walks reach these procedures through the installed
// procedures of ExpBase, which the program installs. Main thread only.
#pragma once

#include "analysis/OnlineBase.h"
#include "tree/Tree.h"

#include <array>
#include <cstdint>
#include <string>

// Graph g, entry e is written in the current pass.
using EntryTable_OnlineExport = std::array<std::array<bool, EntriesPerGraph_OnlineBase>, Graphs_OnlineBase>;

void InitModule_OnlineExport();
// Re-arms the notice that nothing is to be exported; at every export's start.
void ResetSomethingToExport_OnlineExport();

// Mode 0 a single sweep, 1 a series after its sweeps, 2 the end of an export
// of the file, a group or a series (the graphs with overlay).
bool SomethingToExport_OnlineExport(int32_t mode);
// Whether the export must call Export_OnlineExport for the series and mode.
bool ExportOnline_OnlineExport(TreeNode series, int32_t mode);
// TRUE when the analysis is exported and the method has a trace-valued function.
bool ParametricPlotToExport_OnlineExport();
// Writes the pass by "ExportTarget" (ASCII, Igor text or MATLAB; other
// formats write nothing and succeed).
bool Export_OnlineExport(TreeNode series, int32_t mode);

// The Igor text form: text waves of the entries, with "IgorGraph" a graph
// per analysis graph; FALSE when an entry names a function that does not
// exist or a write failed.
bool ExportToIgor_OnlineExport(TreeNode series, int32_t mode);

// TRUE when a shown graph of the window (1 or 2) with an active entry has
// that overlay setting.
bool OverlayInGraphs_OnlineExport(int32_t window, bool overlay);

// The export name of graph g: the export file's body, "_group_series" with a
// series, "_Online" and the graph number; cut to a legal matrix name
// without losing the suffix.
std::string MakeGraphName_OnlineExport(TreeNode series, int32_t g);
// "_group_series", or nothing without a series.
std::string TreeSuffix_OnlineExport(TreeNode series);
// The open data file's name without its folder and extension.
std::string DataFileBody_OnlineExport();
// Appends the separator and the function's quoted heading (label and
// "[unit]") to the work line.
void AddFunctionName_OnlineExport(int32_t function);

// The trace-valued entries marked in the table, after the ordinary graphs.
// ASCII: FALSE when the column store cannot be had (an alert says so).
// MATLAB: one matrix per graph, each curve a column, NaN after its end;
// FALSE when a matrix would not fit a MAT-file element.
bool ExportToASCII_ParametricPlot(const EntryTable_OnlineExport& selection);
bool ExportToMatLab_ParametricPlot(const EntryTable_OnlineExport& selection);
