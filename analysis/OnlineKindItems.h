// Which items of the analysis window's function areas apply to a function:
// the decision by kind and by the function's cursor, baseline and value
// settings, as data the window binds to its items. Deciding also corrects
// the two counts that must stay in range (histogram bins, averaging points)
// in the record itself.
#pragma once

#include "analysis/OnlineBase.h"

#include <array>
#include <cstdint>

// The switched items. Shown items are enabled with their visibility; the
// cursor fields XOffs .. Cursor stay visible and are only enabled.
enum class KindItem : uint8_t {
  YTraceH, YTrace, XTraceH, XTraceAmpl, XTraceScale, LeftOp, SourceVal, OperationH, RightOp, Constant,
  Notebook, TargetVal, ResultUnit, ResultUnitH, DoFit, Baseline, SearchDir, ParseTextH, ParseText, ParseEdit,
  AvgPointsH, AvgPoints, CursorSource, CursorAnker, CursorAnkerH,
  XOffs, YOffs, LBound, RBound, Cursor,
};
constexpr int32_t kKindItems_OnlineFill = int32_t(KindItem::Cursor) + 1;

// The caption and unchecked value of DoFit; Keep leaves both as they were.
enum class FitCaption : uint8_t { Keep, Fit, RampsOnly };
// The number format of Constant when it is shown; Keep when it is hidden.
enum class ConstantFormat : uint8_t { Keep, Engineering, Percent };

struct KindItems_OnlineFill {
  std::array<bool, kKindItems_OnlineFill> on{};  // shown (or, for the cursor fields, enabled)
  bool autoBoundsEnabled = false;                // entry "Auto Bounds" of Baseline
  FitCaption fitCaption = FitCaption::Keep;
  ConstantFormat constantFormat = ConstantFormat::Keep;
  const char* avgPointsCaption = nullptr;  // nullptr: the caption stays
  const char* sourceValueEntry = nullptr;  // entry 1 of SourceVal; nullptr: it stays

  bool operator[](KindItem item) const { return on[std::size_t(item)]; }
};

// The items for the function, after correcting its bin or averaging count.
KindItems_OnlineFill ItemsOfKind_OnlineFill(AnalysisFunctionRecord& function);

// TRUE when the kind measures between cursor bounds on a trace.
bool CursorSourceVisible_OnlineFill(const AnalysisFunctionRecord& function);

// The averaging count of the threshold and crossing kinds (66, 77, 79, 99)
// brought into the odd numbers 1..251; other kinds are left alone.
void MakeAvgPointsOdd_OnlineFill(AnalysisFunctionRecord& function);
