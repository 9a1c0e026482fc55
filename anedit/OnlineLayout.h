// The layout of the "Analysis" window: 140 items in fixed numbers (the rows
// of methods, functions, graphs and entries by formula), their value
// formats and the popup lists. With more than one amplifier
// ("MultiChannels" > 1) the window is 44 pixels lower and the trace rows,
// the graph scroll buttons, the third graph, the shared X axis and the
// graph positions are left out; every other item keeps its place.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

inline constexpr int32_t kItems_OnlineLayout = 146;
inline constexpr int32_t kWidth_OnlineLayout = 429;

enum : int32_t {
  kGraphWin1 = 1, kGraphWin2 = 2, kGraphsLabel = 3, kGraphWin1H = 4, kGraphWin2H = 5,
  kOABegin = 14, kOAPageLeft = 15, kOAPageRight = 16, kOAEnd = 17, kAssign = 18, kDuplicate = 19,
  kCopyToPool = 20, kLoad = 21, kSave = 22, kMerge = 23, kDelete = 24, kNew = 25, kCopy = 26, kMove = 27,
  kName = 28, kOnlineControl = 29, kWindowSwitch = 30,
  kGraphBegin = 31, kGraphPageLeft = 32, kGraphPageRight = 33, kGraphEnd = 34,
  kGrCopy = 41, kGrSave = 42, kPrint = 44,
  kFuncBegin = 53, kFuncPageLeft = 54, kFuncPageRight = 55, kFuncEnd = 56, kNewFunction = 57,
  kCopyFunction = 58, kDelFunction = 59, kMoveFunction = 60, kListFunction = 61, kChangeFuncKind = 62,
  kCursor = 63, kLBound = 64, kRBound = 65, kType = 66, kTypeH = 67, kYTrace = 68, kYTraceH = 69, kXOffs = 70,
  kYOffs = 71, kSegOffsH = 72, kConstant = 73, kLeftOp = 74, kRightOp = 75, kOperationH = 76, kSourceVal = 77,
  kTargetVal = 78, kDoFit = 79, kNotebook = 80, kResultUnit = 81, kResultUnitH = 82, kCursorSource = 83,
  kCursorAnker = 84, kCursorAnkerH = 85, kBaseline = 86, kSearchDir = 87, kAvgPoints = 88, kAvgPointsH = 89,
  kXTraceAmpl = 90, kXTraceScale = 91, kXTraceH = 92, kParseEdit = 93, kParseText = 94, kParseTextH = 95,
  kFName = 96, kFNameH = 97, kFInputH = 98, kFOptionsH = 99, kFOutputH = 100, kFCursorH = 101,
  kMinH = 102, kMaxH = 103, kScaleH = 104, kXH = 105, kXMin = 106, kXMax = 107, kXScale = 108, kYH = 109,
  kYMin = 110, kYMax = 111, kYScale = 112, kScMore = 113, kOverlay = 114, kOvrlSwp = 115, kSharedX = 116,
  kWrap = 117, kXEntryH = 123, kYEntryH = 129,
  kGraphWinBack = 140, kAxisBack = 141, kEntriesBack = 142, kFuncBack = 143, kGraphsBack = 144, kOABack = 145,
};

// Repeated rows: method and function rows r = 1..4, graph rows g = 1..3,
// entry columns e = 0..3.
inline constexpr int32_t MethodRow_OnlineLayout(int32_t r) { return 4 + 2 * r; }
inline constexpr int32_t FunctionRow_OnlineLayout(int32_t r) { return 43 + 2 * r; }
inline constexpr int32_t GraphRow_OnlineLayout(int32_t g) { return 34 + g; }
inline constexpr int32_t GraphActive_OnlineLayout(int32_t g) { return 37 + g; }
inline constexpr int32_t EntryOn_OnlineLayout(int32_t e) { return 118 + e; }
inline constexpr int32_t EntryX_OnlineLayout(int32_t e) { return 124 + e; }
inline constexpr int32_t EntryY_OnlineLayout(int32_t e) { return 130 + e; }
inline constexpr int32_t EntryMore_OnlineLayout(int32_t e) { return 135 + e; }

// Where the layout draws: the window's record.
void SetDialog_OnlineLayout(DialogRecord* dialog);
int32_t DialogHeight_OnlineLayout();
void FillDialog_OnlineLayout();
void CreateMenuLists_OnlineLayout();
void FillDragFields_OnlineLayout();
// The operand fields reach up to the configured number of results.
void SetMatrixLimits_OnlineLayout();
void CustomColors_OnlineLayout();
// Shows or hides an item, enabling it alike; no redraw.
void HideShow_OnlineLayout(int32_t item, bool show);
