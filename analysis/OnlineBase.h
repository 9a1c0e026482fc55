// The analysis tree's records and the state every analysis module shares.
// The tree has three levels of the tree library: one root, the methods as its
// children, the functions as the children of a method. Functions are numbered
// 1.. in list order; graph entries, operands, cursor sources and anchors name
// them by that number. The tree in use, the current method, function and
// graph, and the analysis window's list positions are the globals below.
#pragma once

#include "platform/Painter.h"
#include "tree/Tree.h"

#include <cstdint>

inline constexpr int32_t Levels_OnlineBase = 3;
inline constexpr int32_t Graphs_OnlineBase = 16;
inline constexpr int32_t StoredGraphs_OnlineBase = 12;  // graphs 12..15 are never stored
inline constexpr int32_t EntriesPerGraph_OnlineBase = 4;
inline constexpr int32_t CurrentVersion_OnlineBase = 11;

// --- enumerations -------------------------------------------------------------

// What a function computes: the byte `kind` of a function. Values 116..255
// can come from a file and are kept as they are (they have no name).
enum class AnalysisFunctionKind : uint8_t {
  SweepCount = 0, Time = 1, Timer = 2, RealTime = 3,
  Amplitude = 4, Duration = 5, ScanRate = 6,
  Extremum = 7, Maximum = 8, Minimum = 9, Mean = 10, Integral = 11, Variance = 12, Slope = 13,
  PeakTime = 14, AnodicQ = 15, CathodicQ = 16,
  CSlow = 17, RSeries = 18, Param1 = 19, Param2 = 20,
  LockInCM = 21, LockInGM = 22, LockInGS = 23,
  SeriesTime = 24, Stimulus = 25, SegTimeAbs = 26,
  MathEquation = 27, Constant = 28,
  Add = 29, Subtract = 30, Multiply = 31, Divide = 32,
  Abs = 33, Log = 34, Sqr = 35, Inverse = 36, InverseLog = 37, InverseSqr = 38,
  Trace = 39, Charge = 40, InverseTrace = 41, InverseCharge = 42, LnTrace = 43, LnCharge = 44,
  LogTrace = 45, LogCharge = 46, TraceX = 47,
  Frequency = 48, Density = 49, HistoAmpl = 50, HistoBins = 51,
  AnalysisIndex = 52, ExtremumAmplitude = 53, SegTimeRel = 54,
  CellPotential = 55, SealResistance = 56, RsValue = 57, LeakComp = 58, MConductance = 59,
  Temperature = 60, PipettePressure = 61, IntSolution = 62, ExtSolution = 63, DigitalIn = 64,
  AInB = 65, Reversal = 66, LockInPhase = 67, LockInFrequency = 68,
  Unused69 = 69,  // not offered; converted to Mean when read from a file
  TraceDt = 70, IntSolValue = 71, ExtSolValue = 72, Atan = 73, InverseAtan = 74,
  MinTime = 75, MaxTime = 76, ThreshTime = 77, TraceEquation = 78, ThreshY = 79,
  XPosition = 80, YPosition = 81, ZPosition = 82, TCount = 83,
  ApBaseline = 84, ApAmplitude = 85, ApTimeToMax = 86, ApRepolAmpl = 87, ApTimeToMin = 88,
  ApRiseTime = 89, ApUpSlope = 90, ApRiseDelay = 91, ApDecayTime = 92, ApDownSlope = 93,
  ApDecayDelay = 94, ApDecayTau = 95,
  MatrixX = 96, MatrixY = 97, YOfX = 98, ThreshC = 99, X3D = 100, Y3D = 101,
  Intercept = 102, MinAmplitude = 103, MaxAmplitude = 104, Tau = 105, ZeroOffset = 106,
  LockInAmpl = 107,
  Param3 = 108, Param4 = 109, Param5 = 110, Param6 = 111, Param7 = 112, Param8 = 113, Param9 = 114,
  Param10 = 115,
};
inline constexpr int32_t FunctionKinds_OnlineBase = 116;

// An axis's `mode`. Values above 2 are the analysis window's list entries
// "-" (3) and "Fixed with last Min/Max" (4); neither is ever kept.
enum class AxisScalingMode : uint8_t { Fixed = 0, AutoAfterSeries = 1, AutoAfterSweep = 2 };
enum class AxisTransform : uint8_t { Linear = 0, Log = 1, Inverse = 2, Sqrt = 3, Square = 4 };
enum class GraphMarkerKind : uint8_t { Point = 0, Plus = 1, Star = 2, Diamond = 3, Cross = 4, Square = 5 };
// Configuration key "OnlineControl".
enum class OnlineControlMode : uint8_t {
  UseSelectedMethod = 0, AutoStimControlPool = 1, AutoStimControlAssigned = 2, NoAnalysis = 3
};

// --- records ------------------------------------------------------------------

struct AxisScalingRecord {
  double min;
  double max;
  double lastFixedMin;  // the last range entered while the mode was Fixed
  double lastFixedMax;
  double gridFactor;    // kept within 0.01..100
  int16_t reserved;     // stored, not used by the analysis
  int16_t ticCount;     // tick intervals when niceValues is FALSE
  uint8_t axisOption;   // handed unchanged to the graph library's axis
  uint8_t position;     // crossing: 0 other axis's minimum, 1 its zero, 2 its maximum
  uint8_t transform;    // AxisTransform
  uint8_t mode;         // AxisScalingMode
  bool zeroLine;
  bool grid;
  bool omitUnit;
  bool niceValues;
  bool labels;
  bool centered;
  bool includeZero;
  int32_t niceTicCount;  // tick intervals when niceValues is TRUE; not stored
};

struct GraphEntryRecord {
  int16_t xFunction;  // 1-based function numbers
  int16_t yFunction;
  int16_t markerSize;
  RGBColor color;
  uint8_t marker;  // GraphMarkerKind
  bool active;
  bool connect;
  bool traceColor;  // draw in the measured trace's colour
};

struct AnalysisGraphRecord {
  char title[32];
  uint8_t active;  // 0 or 1; a loaded file of version 9 holds the window number until repaired
  bool overlay;
  bool overlaySweeps;
  bool sort;
  uint8_t wrap;       // 0 no wrap, 1 wrap and wipe, 2 wrap without wipe
  uint8_t normalize;  // 0 none, 1 y/max, 2 (y-min)/(max-min)
  AxisScalingRecord xScaling;
  AxisScalingRecord yScaling;
  GraphEntryRecord entries[EntriesPerGraph_OnlineBase];
};

struct AnalysisRootRecord {
  int32_t mark;
  int32_t version;
  char versionText[32];  // of the program that last wrote the tree
  uint8_t graphWindow[Graphs_OnlineBase];  // 0 none, 1 or 2: "Analysis Window 1"/"2"
  bool windowsValid;
};

struct AnalysisMethodRecord {
  int32_t mark;
  char name[32];  // unique within the tree, compared without regard to case
  AnalysisGraphRecord graphs[Graphs_OnlineBase];
  bool sharedX1;
  bool sharedX2;
  bool expanded;  // copies for further amplifiers are present and current
};

struct AnalysisFunctionRecord {
  int32_t mark;
  char name[32];  // given by the user; empty: the generated label is used
  char unit[8];
  int16_t leftOperand;   // function number of operators and 3-D kinds; averaged points of thresholds
  int16_t rightOperand;  // function number of operators; the X trace's trace count of some kinds
  double leftBound;      // cursor bounds, fractions 0..1 of the segment or trace
  double rightBound;
  double constant;
  int32_t xSegOffset;
  int32_t ySegOffset;
  int16_t yTrace;       // trace count of the measured trace
  int16_t targetValue;  // 0 or the user value 1..32 that receives the result
  int16_t sourceValue;  // 0 or the user value 1..32 used as the constant
  uint8_t kind;         // AnalysisFunctionKind
  bool toNotebook;
  bool doFit;
  uint8_t cursorMode;    // 0 bounds relative to the segment, 1 to the whole trace
  uint8_t cursorSource;  // 0 own cursors; n: those of function n
  int16_t anchorFunction;
  uint8_t baselineMode;
  uint8_t searchDirection;
  char equation[64];
  char label[32];  // rebuilt from name, kind and operands; never stored
  // Work fields of the evaluation of one sweep; never stored.
  double resultTime;
  int32_t rangeFirst;
  int32_t rangeCount;
};

inline AnalysisRootRecord* AsRoot_OnlineBase(TreeNode n) { return static_cast<AnalysisRootRecord*>(n); }
inline AnalysisMethodRecord* AsMethod_OnlineBase(TreeNode n) { return static_cast<AnalysisMethodRecord*>(n); }
inline AnalysisFunctionRecord* AsFunction_OnlineBase(TreeNode n) {
  return static_cast<AnalysisFunctionRecord*>(n);
}
inline AnalysisFunctionKind KindOf_OnlineBase(const AnalysisFunctionRecord& f) {
  return static_cast<AnalysisFunctionKind>(f.kind);
}

extern const int32_t RamSizes_OnlineTree[Levels_OnlineBase];

// --- kind classes ---------------------------------------------------------------

// Operators with two function operands a = leftOperand, b = rightOperand.
bool IsBinaryOperator_OnlineBase(int32_t kind);
// Operators with one function operand in rightOperand.
bool IsUnaryOperator_OnlineBase(int32_t kind);
// Kinds whose rightOperand is the trace count of a second (X) trace.
bool HasXTrace_OnlineBase(int32_t kind);
// Kinds whose X trace is stored as trace kind and number (a subset of the above).
bool StoresXTraceByKind_OnlineBase(int32_t kind);
// Kinds that locate a position and can anchor another function's cursors.
bool IsAnchorKind_OnlineBase(int32_t kind);
// Kinds that measure a stimulus segment property and use xSegOffset.
bool IsSegmentKind_OnlineBase(int32_t kind);
// Kinds 25, 39..47, 70 and 78: curves that default to whole-trace cursors.
bool IsCurveKind_OnlineBase(int32_t kind);
// Every kind that yields a curve per sweep: the curves, spectra and histograms.
bool IsTraceValued_OnlineBase(int32_t kind);
bool IsActionPotentialKind_OnlineBase(int32_t kind);
// Kinds that measure no trace: their yTrace is 1 and their label has no trace suffix.
bool MeasuresNoTrace_OnlineBase(int32_t kind);

// --- module state ---------------------------------------------------------------

extern Tree OnlinePool_OnlineBase;  // the tree in use
extern AnalysisRootRecord* OnlineRoot_OnlineBase;
extern AnalysisMethodRecord* OnlineMethod_OnlineBase;      // the current method
extern AnalysisFunctionRecord* OnlineFunction_OnlineBase;  // the current function of the editor
extern Tree MasterPool_OnlineBase;  // the pool last loaded from an ".onl" file
extern AnalysisRootRecord* MasterRoot_OnlineBase;
extern int32_t MasterMethod_OnlineBase;
extern int32_t ActiveMethodIndex_OnlineBase;  // row 1..4 of the method list
extern int32_t MethodScrollOffset_OnlineBase;
extern int32_t ActiveFunctionIndex_OnlineBase;  // absolute, 1-based
extern int32_t FunctionScrollOffset_OnlineBase;
extern int32_t ActiveGraphIndex_OnlineBase;  // 0..15
extern int32_t GraphScrollOffset_OnlineBase;
extern int16_t XWaveCopy_OnlineBase[EntriesPerGraph_OnlineBase];
extern int16_t YWaveCopy_OnlineBase[EntriesPerGraph_OnlineBase];
extern int16_t XWaveDisp_OnlineBase[EntriesPerGraph_OnlineBase];
extern int16_t YWaveDisp_OnlineBase[EntriesPerGraph_OnlineBase];
extern int32_t LastEntrySelection_OnlineBase;
extern uint8_t IsOnlineAnalysis_OnlineBase;
extern uint8_t SendOnlineAnalysis_OnlineBase;
extern uint8_t SendOfflineAnalysis_OnlineBase;
extern uint8_t UseAssignedPool_OnlineBase;

// Function n (1-based) of a method; nullptr when there is none.
AnalysisFunctionRecord* GetFunction_OnlineBase(const AnalysisMethodRecord* method, int32_t n);
// Method n (1-based) of a root; nullptr when there is none.
AnalysisMethodRecord* GetMethod_OnlineBase(const AnalysisRootRecord* root, int32_t n);
