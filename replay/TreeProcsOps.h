// The operations of TreeProcs that recompute or create data from the data
// tree of the open data file, and the single-trace files of the target trace.
//
// TreeProcsAverage.cpp holds the common frame of an operation, the result
// series (their group labelled "TempData" when one is made), weighted
// averaging and duplication; TreeProcsZero.cpp the zero offset with its
// dialog; TreeProcsCompress.cpp collapse, compression and deconvolution;
// TreeProcsTraceFile.cpp the import and export of one trace. Main thread
// only, one operation at a time, each within one menu command.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// --- module state (set at start by InitOps_TreeProcs) ----------------------------------

extern double ZeroLeftBound_4;   // fractions of the segment
extern double ZeroRightBound_5;
extern int32_t ZeroSegment_6;    // 0: the channel's own zero segment
extern int32_t ZeroTrace_7;      // the TraceCount that gets a new zero offset
extern int16_t Compression_8;
extern int16_t MaxCompression_9;  // 0: off
extern float DeconvFactor_SECMBase;
// The last file names of the trace import and export, proposed again.
extern char ImportFileName_19[256];
extern char ExportFileName_20[256];

void InitOps_TreeProcs();

// --- the Replay menu's operations on the target ------------------------------------------

void ZeroOffset_TreeProcs();
void AverageSweep_TreeProcs();
void AverageSeries_TreeProcs();
void Duplicate_TreeProcs();
void Collapse_TreeProcs();
void Compress_TreeProcs();
// Started from the scanning-microscope menu (not built yet): the target
// series is copied and the copy's trace at the chosen position undone from
// a first-order smoothing, sweep by sweep.
void DeconvoluteSeries_TreeProcs();

// The traces left out of the last averaging: samples that could not be read,
// and traces without a result trace of their TraceCount. Both are told in
// the notebook at the end of the averaging.
struct AverageSkips_TreeProcs {
  int32_t unreadable = 0;
  int32_t unmatched = 0;
};
extern AverageSkips_TreeProcs LastAverageSkips_TreeProcs;

// The checks of the zero-offset dialog's entries, in the dialog's order;
// nullptr when all pass, else the alert's text. A negative segment is
// refused here; one beyond a trace's stimulus channel is refused for that
// trace when it is met.
const char* ZeroEntryError_TreeProcs(int32_t trace, int32_t left, int32_t right, int32_t segment);

// The checks of the compression dialog: a factor below 1 or a negative
// maximum is refused with the text returned.
const char* CompressionEntryError_TreeProcs(int32_t factor, int32_t maximum);

// The first-order deconvolution of one sweep: y = (x[k] - p f) / (1 - f) with
// p the input sample before (x[0] at the start), forward or backward.
void Deconvolve_TreeProcs(const float* input, float* output, int32_t n, float factor, bool backward);

// --- shared by the operations ---------------------------------------------------------

// The common start (FALSE: refused, nothing changed) and end of an operation.
bool ProcessPrepare_87(bool& savedUpdates, bool needMarks);
void ProcessFinish_88(bool savedUpdates);
// Copies the series with all its traces and samples into a new last series.
bool DuplicateSeries_97(TreeNode group, TreeNode series, bool flag);
// The stimulation of a sweep in the data file's stimulus tree, or nullptr.
TreeNode StimulationOfSweep_TreeProcs(TreeNode sweep);
// The samples of a trace as real32 in its units into `samples` (at most
// `count` points from the first): FALSE when they cannot be read.
bool ReadTraceSamples_TreeProcs(TreeNode sweep, TreeNode trace, std::vector<float>& samples, int32_t count);
// Writes samples over a trace's stored ones in its format.
bool ReplaceTraceSamples_TreeProcs(TreeNode trace, const float* samples, int32_t count, bool asAlert);

// --- single-trace files -------------------------------------------------------------

// The Replay menu's "Import Trace" (1 ASCII, 2 binary, 3 the Igor wave) and
// "Export Trace" (1 ASCII, 2 binary, 3 the Igor wave, 4 stimulus template).
void ImportTrace_TreeProcs(int32_t format);
void ExportTrace_TreeProcs(int32_t format);
// Without a file dialog; with interactive FALSE the messages go to the
// notebook.
bool ImportTraceFromASCIIFile_TreeProcs(StrRef fileName, TreeNode trace, bool interactive);
bool ImportTraceFromBinaryFile_TreeProcs(StrRef fileName, TreeNode trace, bool interactive);
// The shown samples of the target trace written to a file as the format
// says (1 to 4); the file appears whole or not at all: an older file of
// the name stays when writing fails.
bool ExportTraceToFile_TreeProcs(int32_t format, StrRef fileName);
// TRUE when the Replay window's target is a trace; else alerts and FALSE.
bool TargetIsTrace_TreeProcs();
// A name left by the last use is proposed again; else the default name in the
// data file's folder, or alone when that folder is hidden.
void CheckFilename_61(char (&name)[256], const char* defaultName);

// The readers behind the imports, on bytes in memory: `points` values into
// `values` (resized to points). FALSE with the message's text in `error`.
bool ParseAsciiTrace_TreeProcs(std::string_view text, int32_t points, std::vector<float>& values,
                               std::string& error);
// FALSE, with the message's text in `error`, when a value is NaN or
// infinite and the trace stores its samples as integers, which would hold 0
// or their limit instead; `unit` names where the value stood in the file
// ("line" for text, "point" for samples).
bool StorableValues_TreeProcs(TreeNode trace, const std::vector<float>& values, const char* unit, std::string& error);
bool ParseBinaryTrace_TreeProcs(std::string_view bytes, int32_t points, std::vector<float>& values,
                                std::string& error);
// The template factor of a trace: 999999999.9999996 for a current-monitor
// trace in run kinds 0 and 1, else 1.0.
double TemplateFactor_TreeProcs(TreeNode trace);
