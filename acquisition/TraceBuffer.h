// The four user trace buffers "Buffer 1" to "Buffer 4" (trace counts 33 to
// 36): memory traces of real32 samples with a description of their own, into
// which stored traces are added, subtracted, accumulated into a running mean
// or taken out of it again, from the "Buffer" menu; the display draws them
// over the sweep and subtracts them from traces that ask for it. The same
// sample areas are the accumulators of the running average of sweeps: with a
// running-average count of 2 or more every sweep is acquired that many times
// and its traces (leak traces included, at most 4) are replaced by the mean
// of all repetitions so far (TraceBufferAverage.cpp). Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

struct DialogRecord;
#include <string_view>
#include <vector>

inline constexpr int32_t Buffers_TraceBuffer = 4;
inline constexpr int32_t FirstCount_TraceBuffer = 33;
inline constexpr int32_t MaxAverageTraces_TraceBuffer = 4;

enum class TraceBufferOp : uint8_t { None = 0, Add = 1, Subtract = 2, Accumulate = 3, Deaccumulate = 4, Imported = 5 };

struct TraceBufferRecord {
  float** Samples;       // the buffer's sample area (its handle variable)
  int32_t Capacity;      // bytes, MaxSamplePoints x 4
  int32_t Points;        // valid samples; 0 = empty
  int32_t AccumCount;    // traces averaged in by "Accumulate"
  bool EventBusy;
  bool ScaleSource;
  PulsedTrace BufferTrace;  // the description; its samples are the display copy
  TraceBufferOp Operation;
  bool Failed;
  int32_t SourceCount;   // the trace count chosen in "  Use"
  char BufferName[256];
  char ImportName[256];
};

extern TraceBufferRecord Records_TraceBuffer[Buffers_TraceBuffer];
// The selected buffer 0..3, -1 for none.
extern int32_t SelectedBuffer_TraceBuffer;

struct AverageEntry {
  float** Samples;    // the accumulator: the sample area of trace buffer i
  int32_t Capacity;   // bytes, MaxSamplePoints x 4
  int32_t Points;     // samples of the last averaged trace
  int32_t MaxPoints;  // the most samples any averaged trace of this entry had
  double ZeroOffset;  // running mean of the traces' zero offsets
};

struct AverageState {
  int32_t AverageWanted;
  int32_t AverageDone;
  int32_t AverageTraces;
  AverageEntry Entries[MaxAverageTraces_TraceBuffer];
  bool AverageActive;
};

extern AverageState Average_TraceBuffer;
extern bool AveragePrimed_TraceBuffer;

// --- life cycle ---
// No target, empty records without sample areas, no menu; the running
// average primes its state anew.
void InitModule_TraceBuffer();
// Builds the "Buffer" menu; the first time it also names the buffers and
// makes buffer 1 the target.
void InstallMenu_TraceBuffer();
void UpdateMenu_TraceBuffer();

// --- trace counts and trace lists ---
// 0..3 for trace counts 33..36, else -1; and back (0 for other buffers).
int32_t Target_TraceBuffer(int32_t count);
int32_t Index_TraceBuffer(int32_t buffer);
// Positions of trace lists: the "ShownTraces" data traces, a separator, the
// four buffers.
int32_t TraceSelectionToTraceCount_TraceBuffer(int32_t position);
int32_t TraceCountToTraceSelection_TraceBuffer(int32_t count);
// Appends the trace list's names to the pop-up list `item` of `dialog`, each
// after `prefix`: the shown data traces, with `withBuffers` also the
// separator and the four buffers.
void AppendTraceMenuList_TraceBuffer(DialogRecord& dialog, int32_t item, bool withBuffers, StrRef prefix);

// --- for the display and the data file ---
bool Visible_TraceBuffer(int32_t count);
int32_t VisibleTBuffers_TraceBuffer();
// Buffer 0..3 as the display shows it: FALSE when it is not visible, else
// its first displayed sample and the displayed samples.
bool InDisplay_TraceBuffer(int32_t buffer, int32_t& first, int32_t& points);
// The description of a buffer with data, else nullptr.
TreeNode Trace_TraceBuffer(int32_t buffer);
// Fills the display copy of buffer count - 33 (filtered for the display).
bool Loaded_TraceBuffer(int32_t count);
// A buffer's drawing is erased before every change and the buffers are not
// drawn again until the change is shown, so that a redraw in between never
// shows a buffer half changed. "Clear" also ends the block.
void EraseDrawing_TraceBuffer(int32_t buffer);
void ShowDrawing_TraceBuffer(int32_t buffer);
// For the display, before it draws a buffer: the display copy filtered and
// TRUE, or FALSE while drawing is blocked.
bool SetupDrawing_TraceBuffer(int32_t buffer);
// The display sample index + the window start, and its time; nullptr / NaN
// outside the samples.
const float* Data_TraceBuffer(int32_t buffer, int32_t index, double& time);
double Value_TraceBuffer(int32_t buffer, int32_t index, double& time);
// trace := trace - buffer over their common points.
void TraceSubtraction_TraceBuffer(TreeNode trace, int32_t buffer);

// --- operations on the target buffer ---
// Applies an add, subtract, accumulate or deaccumulate of the source trace
// to the target buffer, as the menu does with the Replay selection.
void Operate_TraceBuffer(TraceBufferOp op, TreeNode group, TreeNode series, TreeNode sweep, TreeNode source);
// The same with every marked trace of the "  Use" trace count below the
// Replay target; FALSE when nothing ran or a source failed.
bool OperateMarked_TraceBuffer(TraceBufferOp op);
void Select_TraceBuffer(int32_t buffer);
// Empties a buffer and gives it its name ("TraceBuffer_" and its number).
void ResetNamed_TraceBuffer(int32_t buffer);
// b := b x factor + offset over the target's samples; FALSE without data.
bool ScaleTarget_TraceBuffer(double factor, double offset);
void Clear_TraceBuffer();
void ClearAll_TraceBuffer();
// An import: the first count samples of the buffer become sample + value
// (a longer buffer keeps its other samples, a shorter one grows, its new
// samples from 0); then the buffer takes its description. FALSE, the buffer
// unchanged, without values or memory.
bool AddImported_TraceBuffer(int32_t buffer, const float* values, int32_t count);
// Writes the target buffer over a stored trace and into the data file.
void ReplaceTrace_TraceBuffer(TreeNode trace);
// A protocol's TraceBuffer event on buffer `target` (0..3), the selected
// buffer kept: cleared and its drawing erased when asked; the trace of count
// `source` + 1 of the Replay target sweep (32..35 the buffers) added,
// subtracted, accumulated or deaccumulated (`operation` 1..4), scaled on the
// way in with `scaleKind` 1 and `scaleTarget` 0; the buffer scaled with
// `scaleKind` 1 and `scaleTarget` 1; with `scaleKind` 2 `equation` becomes
// the buffer's equation and is applied; written over the trace of count
// `replace` (0 none); drawn with `redraw`. Failures are notebook lines.
// Returns 0.
int32_t ExecuteEvent_TraceBuffer(double factor, double offset, StrRef equation, uint8_t source, uint8_t target,
                                 uint8_t operation, uint8_t replace, uint8_t scaleKind, uint8_t scaleTarget,
                                 bool clear, bool redraw);

// --- equations ---
// Rewrites the buffer's raw samples by its equation ("TBufEquation"), x the
// time from its X start, other traces read from the Replay target sweep; its
// drawing erased first, its description recalculated after. Without data
// "No data available in Trace Buffer n." goes to an alert (`alerts`) or the
// notebook; the evaluator's message is a highlighted notebook line. FALSE
// when nothing was evaluated.
bool ApplyEquation_TraceBuffer(int32_t buffer, bool alerts);
// The menu's "Equation": shows the target's equation and offers "Cancel",
// "Edit" (the Equation Editor, then this step again) and "Do It".
void EquationCommand_TraceBuffer();

// What the trace buffers need of the online analysis and the Igor library,
// which sit above this folder. Null fields restore the defaults noted.
struct Hooks_TraceBuffer {
  // Evaluates `equation` once per sample over count samples in place;
  // returns the samples evaluated, 0 with the evaluator's message. Default:
  // 0 with "Equations are not available.".
  int32_t (*computeEquation)(TreeNode sweep, double xStart, double dt, int32_t count, float* samples,
                             StrRef equation, StrVar errorText);
  // The real32 samples of an Igor binary wave, at most maxPoints: 0, or -1
  // unknown format, -2 unknown data format, -3 not real32, -4 parameter
  // error, -5 a header the file cannot hold, -6 no reader, another negative
  // number a file result. Default: -6.
  int32_t (*readWave)(const char* path, float* values, int32_t maxPoints, int32_t& pointsRead);
  // Writes one real32 wave of that name into path, X step in seconds;
  // FALSE with the file result in code, or with code 0 after an alert of
  // its own. Default: the alert "Igor waves are not available.".
  bool (*writeWave)(const char* path, const float* samples, int32_t points, double xInterval, StrRef yUnit,
                    StrRef waveName, int32_t& code);
  // Makes name (an array of size characters) a legal wave name in place.
  // Default: the name as it is.
  void (*legalWaveName)(char* name, int32_t size);
};
void InstallHooks_TraceBuffer(const Hooks_TraceBuffer& hooks);
const Hooks_TraceBuffer& HooksNow_TraceBuffer();

// --- buffer files (TraceBufferFile.cpp) ---
// Text: one value a line; raw: real32 values in the host's byte order, no
// header; a template is raw with the template factor applied.
enum class BufferFileForm : uint8_t { Ascii = 1, Binary = 2, Igor = 3, Template = 4 };
// The values of a text file, one a line, each line a whole number with an
// optional magnitude letter ("2.5m"); an empty line or the end of the text
// ends them; at most `limit`. FALSE when a non-empty line is no number;
// badLine is then the count of values before it.
bool ReadAsciiValues_TraceBuffer(std::string_view text, int32_t limit, std::vector<float>& values,
                                 int32_t& badLine);
// Adds the values of the file to the buffer (AddImported_TraceBuffer); an
// alert names a failure, which leaves the buffer as it was.
bool ImportFile_TraceBuffer(int32_t buffer, BufferFileForm form, const char* path);
// Writes the buffer's samples; "No data in TraceBuffer!" for an empty one.
bool ExportFile_TraceBuffer(int32_t buffer, BufferFileForm form, const char* path);
// 1, or just below 1e9 for a buffer that came from a current monitor in the
// patch-clamp run kinds (templates are in amperes, stimulus units in nA).
double TemplateFactor_TraceBuffer(int32_t buffer);
// The "ImportBuffer" and "ExportBuffer" submenus at the entries of `menu`.
void AttachFileMenus_TraceBuffer(int32_t menu, int32_t importEntry, int32_t exportEntry);

// --- the running average of sweeps ---
// At the end of every sweep's set-up: starts an average of wanted repetitions
// over the current sweep's traces. FALSE (the set-up fails) with more than 4
// traces or without memory for an accumulator.
bool InitAverage_TraceBuffer(int32_t wanted, bool continuousRunning);
// Just before a trace is written: averages it when the series is stored. The
// result is the in-place flag of the store: TRUE overwrites the stored samples.
bool StoreAveraged_TraceBuffer(TreeNode trace);
// When all pulses of a sweep are done: TRUE when it is to be acquired again.
bool StillAveraging_TraceBuffer();
// Repetitions averaged so far.
int32_t AverageCount_TraceBuffer();
// After a sweep was read: closes the average after a break and tells whether
// the partial average makes a complete sweep.
void FinishedAverage_TraceBuffer();

// The handle variable of buffer i's sample area (shared with the average),
// and an area of at least bytes for it; FALSE without memory.
float** SampleArea_TraceBuffer(int32_t buffer);
bool AllocateArea_TraceBuffer(int32_t buffer, int32_t bytes);
