// Where every reader of samples gets a trace: traces found by their trace
// count or trace ID, the 37 display slots (one per trace count) that hold the
// shown page of each trace as 4-byte reals, loading a trace into its slot from
// the data file or from a copy in memory, leak and parametric partners, the
// scale index, visibility and drawing properties.
#pragma once

#include "tree/Pulsed.h"
#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t kSlots_Display = 37;  // trace counts 0..36
inline constexpr int32_t kFirstTBuffer_Display = 33;

struct DisplayBufferSlot {
  float* Samples = nullptr;
  int32_t Bytes = 0;  // what the buffer holds, fixed when it was allocated
  TreeNode Trace = nullptr;
  int32_t FirstSample = -1;
  double XStart = 0, XEnd = 0;
  double YMin = 0, YMax = 0;
  bool LabelsDrawn = false;
};

// The display's share of the run state.
struct DisplayState {
  DisplayBufferSlot DisplayBuffers[kSlots_Display];
  double PageNumber = 1.0;
  TreeNode LastDrawnGroup = nullptr, LastDrawnSeries = nullptr, LastDrawnSweep = nullptr, LastDrawnTrace = nullptr;
  bool LastTraceValid = false;
  bool LastSweepValid = false;
  bool Erased = false;
  bool MarkedOnly = false;
  bool IgnoreSweepMark = false;
  bool Printing = false;
  bool DrawingToClipboard = false;
  bool TestZuzevPicture = false;
  uint8_t TestZuzevState = 0;
  double TestZuzevIScale = 1.0;
  double XCoordCorrection = 0;
  double Shift3DX = 0, Shift3DY = 0;
  int32_t FirstShownTrace = 1;
  int32_t MarkerCursor = 0;
  double UserStartTime = 0, UserEndTime = 1;  // the user-set relative X window
  bool CursorMode = false, BoundsLocked = false, MeasureMode = false, ScanMode = false;
};
extern DisplayState State_Display;

// What the display asks of the trace buffers and of the windows above it;
// null fields keep the defaults noted (no trace buffers, no online analysis).
struct Hooks_Display {
  TreeNode (*tBufferTrace)(int32_t count);  // the trace a buffer holds; default none
  bool (*tBufferLoaded)(int32_t count);     // filled slot count itself; default FALSE
  bool (*tBufferVisible)(int32_t count);    // default FALSE
  void (*clearTempBuffer)();                // default nothing
  void (*clearGraphs)();                    // analysis graph windows; default nothing
  bool (*aborted)();                        // the Control window's stop; default FALSE
  void (*memoryAlert)(const char* text);    // default a notebook alert line
  // Before buffer 0..3 is drawn with a sweep: FALSE while a change of the
  // buffer is under way; default TRUE.
  bool (*tBufferSetupDrawing)(int32_t buffer);
  // The part of buffer count - 33 the display shows: its first displayed
  // sample and the displayed samples; FALSE (the default) when it is not
  // shown.
  bool (*tBufferInDisplay)(int32_t count, int32_t& first, int32_t& points);
};
void InstallHooks_Display(const Hooks_Display& hooks);
const Hooks_Display& Hooks_DisplayNow();

PulsedTrace* TraceRecord_Display(TreeNode trace);

// --- lookup ---
bool TraceCountToTrace_Display(TreeNode sweep, int32_t count, TreeNode& trace);
bool TraceIDToTrace_Display(TreeNode sweep, int32_t id, TreeNode& trace);
bool NextTraceByTraceCount_Display(TreeNode sweep, int32_t& count, TreeNode& trace);

// --- samples ---
const float* GetTraceData_Display(TreeNode series, TreeNode sweep, TreeNode trace, bool load);
bool LoadTrace_Display(TreeNode series, TreeNode sweep, TreeNode trace, bool fromFile);
bool ReloadTrace_Display(TreeNode series, TreeNode sweep, TreeNode trace);
void FlushTrace_Display(int32_t count);
void FlushTraces_Display();
bool AllocateTempBuffer_Display(int32_t count, int32_t& bytes);
// The stretch of a trace loadFromFile reads for the present page.
void DataOffset_Display(TreeNode series, const PulsedTrace& trace, int32_t slot, int32_t& first, int32_t& count);

// --- partners ---
bool GetLeakTrace_Display(TreeNode sweep, TreeNode trace, TreeNode& leak);
bool GetLeakToMainTrace_Display(TreeNode leak, TreeNode& main);
int32_t GetScaleIndex_Display(TreeNode trace);

// --- visibility and properties ---
bool CanBeVisible_Display(TreeNode trace);
bool IsVisible_Display(TreeNode trace);
void DrawProperties_Display(int32_t index, bool& line, bool& marker, int32_t& markerKind);

// Called when the module starts: empty slots, page 1, nothing drawn.
void InitModule_Display();
