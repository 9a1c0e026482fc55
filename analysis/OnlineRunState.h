// The run's private state shared by the files of OnlineRun and by the
// graphs' windows and curves that draw from it (not for other folders):
// the graph stores and the hooks.
#pragma once

#include "analysis/OnlineRun.h"

#include <vector>

namespace onlinerun {

struct ValueRow {
  double x[EntriesPerGraph_OnlineBase];
  double y[EntriesPerGraph_OnlineBase];  // raw; normalised when read
};

struct TraceRow {
  TraceValueEntry e[EntriesPerGraph_OnlineBase];
};

struct GraphStore {
  std::vector<ValueRow> values;
  std::vector<TraceRow> traces;
  bool parametric = false;
  int32_t lastRow = -1;
  int32_t highestRow = -1;
  int32_t wrapPage = 0;
  int32_t methodIndex = 0;
  int32_t firstGroup = 0, firstSeries = 0;
  uint8_t normalize = 0;  // GraphNormalize of the rows stored
  double normMax[EntriesPerGraph_OnlineBase];
  double normMin[EntriesPerGraph_OnlineBase];
  bool active = false, needsClear = true, drawAxes = false, foldWrap = false, rescale = false,
       scaleChanged = true, drawGraph = false, redrawAllRows = false;
};

extern GraphStore Graphs[Graphs_OnlineBase];
extern Hooks_OnlineRun Hooks;
extern bool Cleared;
extern bool Plotted[2];

void SetClearedFlags(int32_t g);
void SetAllClearedFlags();
void ClearNormY(GraphStore& s);
void FreeAllValues();
// Matrix life cycle (OnlineRunResults.cpp).
bool AllocateMatrix(int32_t columns);
void DeallocateMatrix();
int32_t ResultNumber();

}  // namespace onlinerun
