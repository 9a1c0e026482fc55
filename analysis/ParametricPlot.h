// Trace-valued graph entries: functions whose result for a sweep is a whole
// curve (the samples between the cursors, their charge, reciprocal,
// logarithms, slope or equation, the stimulus, the time axis, a histogram,
// a power spectrum). No curve is stored with the results: every drawing,
// range and export computes it again from the row's sweep in the open data
// file. Main thread only; the curve buffers are reused by every load.
#pragma once

#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t MaxHistoBins_ParametricPlot = 1024;

enum class FunctionCategory : uint8_t { None = 0, Spectrum = 1, Curve = 2, Histogram = 3 };

FunctionCategory GetFunctionCategory_ParametricPlot(int32_t kind);

void InitModule_ParametricPlot();
void Shutdown_ParametricPlot();

// Validity of an entry (its function numbers below 1 become 1); the message
// (at most 80 characters) says why not.
bool IsEntryValid_ParametricPlot(GraphEntryRecord& entry, StrVar message);
bool IsGraphValid_ParametricPlot(const AnalysisGraphRecord& graph);
bool IsExportable_ParametricPlot(const AnalysisFunctionRecord* function);
bool IsGraphable_ParametricPlot(const AnalysisGraphRecord& graph);
bool IsParametric_ParametricPlot(const AnalysisGraphRecord& graph);

// The curve of one function for one row of graph g: `values` receives
// 32-bit reals (64-bit for spectra, `isLong`); FALSE when the trace is
// missing or cannot be read. The count may be 0.
bool GetFunctionData_ParametricPlot(int32_t g, int32_t entry, void* values, int32_t& count, TreeNode series,
                                    TreeNode sweep, const EntryTraceParams& params, TreeNode& trace);
// The two curves of an entry for a row; the values are the module's
// buffers, valid until the next load.
bool LoadOne_ParametricPlot(int32_t g, int32_t entry, int32_t row, TreeNode& series, TreeNode& sweep,
                            TreeNode& xTrace, TreeNode& yTrace, const void*& xValues, const void*& yValues,
                            int32_t& count, bool& isLong);
void AutoRange_ParametricPlot(int32_t g, const AnalysisGraphRecord& graph, bool allowNew, bool newSeries);
void Draw_ParametricPlot(int32_t g, const AnalysisGraphRecord& graph);

// The group factor of the screen compression of a curve: 1 when the window
// is not open (limit below 1) or the page fits.
int32_t CompressionFactor_ParametricPlot(double pageSeconds, double dt, int32_t windowMaxSize);
