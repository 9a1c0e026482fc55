// The per-sweep analysis run and its results. After every acquired, replayed
// or rebuilt sweep the functions of the active method are evaluated in list
// order; each yields one number (NaN when it cannot be measured: a run never
// stops). The numbers go into the result matrix (read by function number:
// the parser's f[n], protocols, remote control), into the notebook and
// remote-control lines, and into the ring of stored rows of every active
// graph. OnlineRun.cpp holds the run, OnlineRunResults.cpp the matrix and
// the texts, OnlineRunGraphs.cpp the graph stores. Main thread only.
#pragma once


#include "analysis/OnlineBase.h"
#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t MaxNoteResults_OnlineRun = 16;
inline constexpr int32_t TextLength_OnlineRun = 2048;
inline constexpr int32_t GrowRows_OnlineRun = 1024;

// --- life cycle ---------------------------------------------------------------

// No matrix, no graph rows, a new series next; every graph cleared.
void InitModule_OnlineRun();
// Allocates the matrix of "OnlineResults" columns and clears the graphs;
// FALSE after "Allocating Analysis storage failed".
bool Initialize_OnlineRun();
void Shutdown_OnlineRun();
// After the user changed "OnlineSweeps" or "OnlineResults": a new column
// count reallocates the matrix (FALSE and nothing changed when that fails),
// a new row count frees every graph's rows.
bool ReallocateMatrix_OnlineRun(int32_t sweeps, int32_t results);

// --- the run ------------------------------------------------------------------

// After each acquired sweep (and replay in online mode).
void OnlineAnalysis_OnlineRun(TreeNode series, TreeNode sweep, TreeNode stimulation, bool firstSweep,
                              bool lastSweep);
// For replayed sweeps: a new series starts with `newSeries` or the series'
// first (marked) sweep.
void OfflineAnalysis_OnlineRun(TreeNode series, TreeNode sweep, TreeNode stimulation, bool newSeries,
                               bool countSweep);
// After a trace-buffer event rebuilt the sweep: nothing is evaluated or sent,
// only trace-valued graphs store a row.
void OnlinePlot_OnlineRun(TreeNode series, TreeNode sweep, TreeNode stimulation, bool newPlot);
// The common run; the entry points above call it.
void DoAnalysis_OnlineRun(TreeNode series, TreeNode sweep, TreeNode stimulation, bool firstSweep, bool lastSweep,
                          bool countSweep, bool plotOnly, bool allowNewSeries, bool online);
// FALSE for the kinds that measure a property of the X segment.
bool UseYSegment_OnlineRun(const AnalysisFunctionRecord& function);
// First and last sweep of a series, by index or, in marked-only replay, by
// the marked sweeps.
bool IsFirstSweep_OnlineRun(TreeNode series, TreeNode sweep);
bool IsLastSweep_OnlineRun(TreeNode series, TreeNode sweep);
// The cursor range of a function in its trace: first point and count (the
// count may be <= 0). dt is the trace's X-interval (for the anchor's shift),
// points its sample count, segmentStart and segmentPoints the segment's
// first point and length. Lengths are counted in points, never derived from
// seconds: points × dt / dt need not give the points back.
void TraceBounds_OnlineRun(AnalysisFunctionRecord& function, const AnalysisMethodRecord* method, double dt,
                           int32_t points, int32_t segmentStart, int64_t segmentPoints, int32_t& first,
                           int32_t& count);

// What the run asks of the modules above and beside it. Null fields keep
// the defaults noted.
struct Hooks_OnlineRun {
  // Selects the analysis method of the given name; default FALSE (keep the
  // current one).
  bool (*selectMethod)(StrRef name);
  // Copies the named method into the data file; default FALSE.
  bool (*copyMethod)(StrRef name);
  // Writes a line to the connection served by remote control; default
  // nothing (no remote control).
  void (*remoteLine)(StrRef line);
  // TRUE while remote control is active; default FALSE.
  bool (*remoteActive)();
  // Redraws user value n (1..32) in the I/O window; default nothing.
  void (*valueChanged)(int32_t n);
  // Counts a notebook line for the export; default nothing.
  void (*countNotebookLine)();
};
void InstallHooks_OnlineRun(const Hooks_OnlineRun& hooks);

// The lock-in wave of a driving stimulus channel, as the lock-in reads it:
// its cycle in s and its sine's peak amplitude. Defaults: cycle 0 and
// amplitude NaN (no lock-in: both kinds give NaN).
struct LockInHooks_OnlineRun {
  double (*cycle)(TreeNode da);
  double (*sineAmplitude)(TreeNode da);
};
void InstallLockInHooks_OnlineRun(const LockInHooks_OnlineRun& hooks);

struct SecmScanBlock;
// The matrix column and row a series' scan block tells, for the kinds
// "Matrix-X", "Matrix-Y", "3D_X" and "3D_Y"; FALSE when the block describes
// no scan. nullptr restores the default: no series has them, those kinds
// stay unmeasured.
void InstallScanIndices_OnlineRun(bool (*indices)(const SecmScanBlock& block, uint16_t& x, uint16_t& y));

// --- the result matrix ------------------------------------------------------------

// Function n of the last analysed sweep; NaN for n outside 1 .. "OnlineResults",
// before the first sweep and for functions not evaluated.
double GetLastResult_OnlineRun(int32_t n);
int32_t GetNoteResultCount_OnlineRun();
// Copies up to 16 values / descriptions (label in the first 32 characters,
// unit in the last 8); returns the count.
int32_t GetNoteResults_OnlineRun(double* values);
int32_t GetNoteResultsDescr_OnlineRun(char (*descriptions)[40]);

// --- for the run and its tests ----------------------------------------------------

// Starts a sweep: matrix NaN, texts empty, first column next.
void StartSweep_OnlineRun();
// Records one function result: notebook and remote texts, the target user
// value, the next matrix column.
void PutInMatrix_OnlineRun(const AnalysisFunctionRecord& function, double value, bool isInteger, StrRef label,
                           StrRef unit);
// Writes the notebook header and value line of the sweep when a function
// had its notebook flag set.
void WriteNotebookLines_OnlineRun(int32_t sweepCount, bool anyNotebook);
// Writes the remote-control lines of the sweep.
void SendAnalysisResults_OnlineRun(StrRef prefix, TreeNode series, TreeNode sweep);
// The texts of the sweep so far (each at most 2048 characters).
const char* NotebookHeader_OnlineRun();
const char* NotebookValues_OnlineRun();
const char* RemoteHeader_OnlineRun();
const char* RemoteValues_OnlineRun();
// TRUE while the sweep starts a new series (labels, units and headers are
// built only then); what the run sets, tests may set.
extern bool NewSeries_OnlineRun;
// 0 nothing sent, 1 the notebook functions, 2 all functions.
extern uint8_t SendAnalysisMode_OnlineRun;
// Sweeps analysed since the last restart (the value of "Online_i").
extern int32_t SweepNumber_OnlineRun;

// --- graph stores -----------------------------------------------------------------

// A function's settings at the time a trace-valued row was stored, so the
// curve can be rebuilt later.
struct EntryTraceParams {
  int32_t traceCount;
  int32_t leftOperand;
  int32_t firstPoint;
  int32_t pointCount;
  char equation[64];
  uint8_t kind;
  uint8_t fitOption;
};

struct TraceValueEntry {
  int32_t groupIndex, seriesIndex, sweepIndex;  // 1-based, 0 = none
  EntryTraceParams x, y;
};

// Normalisation of a graph's Y values.
enum class GraphNormalize : uint8_t { None = 0, ByMax = 1, MinMax = 2 };

// Stores the sweep's results into graph g of `method` as a new row (restart:
// the graph starts empty). FALSE when no row could be allocated.
bool StoreFunctionResultsToGraph_OnlineRun(const AnalysisMethodRecord& method, TreeNode series, int32_t sweepIndex,
                                           int32_t g, bool restart);
// X and Y of an ordinary entry (Y normalised as the graph asks); NaN for a
// row outside 0 .. highest row.
double GetResult_X_OnlineRun(int32_t row, int32_t graph, int32_t entry);
double GetResult_Y_OnlineRun(int32_t row, int32_t graph, int32_t entry);
// The stored sweep of a trace-valued row, found again in the open data file;
// FALSE for a row outside 0 .. highest row or a sweep that is gone.
bool GetEntryTarget_OnlineRun(int32_t graph, int32_t entry, int32_t row, TreeNode& series, TreeNode& sweep);
// The stored parameters of a trace-valued row; FALSE outside the rows.
bool GetEntryParams_OnlineRun(int32_t graph, int32_t entry, int32_t row, TraceValueEntry& params);
// Visits the stored rows of a graph: every row from the oldest to the newest
// with allRows, else the newest only. The caller sets state to 0 first.
bool ForEachDo_OnlineRun(int32_t graph, bool allRows, int32_t& row, uint8_t& state);
// Forgets a graph's rows (the block stays allocated).
void ClearGraph_OnlineRun(int32_t g);
// Forgets every graph's rows and restarts the sweep counter.
void ClearGraphs_OnlineRun();
// Last and highest row of a graph (-1 when empty).
int32_t LastRow_OnlineRun(int32_t graph);
int32_t HighestRow_OnlineRun(int32_t graph);
// Group and series number of the first series whose results went into the
// graph since it was last cleared; FALSE when none did.
bool FirstSeries_OnlineRun(int32_t graph, int32_t& group, int32_t& series);
// Rows allocated for a graph.
int32_t AllocatedRows_OnlineRun(int32_t graph);
// TRUE when the graph's entries are trace-valued curves.
bool IsParametric_OnlineRun(const AnalysisMethodRecord& method, int32_t graph);
// Flags the drawing reads: the graph must be erased / redrawn with all rows
// / rescaled.
bool NeedsClear_OnlineRun(int32_t graph);
bool RedrawAllRows_OnlineRun(int32_t graph);
bool Rescale_OnlineRun(int32_t graph);
