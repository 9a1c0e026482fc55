/*
 * Decides, for one analysis function, which items of its function area are shown or enabled and
 * which captions, formats and entries change, and returns the decision as a KindItems_OnlineFill.
 * ItemsOfKind_OnlineFill first switches on the trace, notebook and target items and, for cursor
 * kinds, the cursor source. ApplyKindRow then sets the items of the function's kind, and
 * ApplyOptionRules adjusts them for the cursor mode, baseline mode, source value and cursor
 * source. The result unit and the x-trace heading are settled last, from what is shown by then.
 * For kinds 51, 66, 77, 79 and 99 the bin or averaging count is corrected in the record itself.
 */
#include "analysis/OnlineKindItems.h"

namespace {

bool KindIn(int32_t kind, int32_t first, int32_t last) { return kind >= first && kind <= last; }

// Kinds 25, 39..47, 70 and 78 hide the notebook and target items, show the cursor fields, and
// offer DoFit with the "ramps only" caption when the cursor is not on the trace.
bool RampKind(int32_t kind) { return kind == 25 || KindIn(kind, 39, 47) || kind == 70 || kind == 78; }

// These kinds show baseline, anchor and cursor fields, enable "Auto Bounds", and get a DoFit
// captioned Fit unless baselineMode is 2.
bool PeakFitKind(int32_t kind) {
  switch (kind) {
    case 7: case 8: case 9: case 14: case 53: case 75: case 76: case 103: case 104: return true;
    default: return false;
  }
}

// These share the source value, search direction and odd averaging count with kind 66.
bool AveragedThresholdKind(int32_t kind) { return kind == 77 || kind == 79 || kind == 99; }

// Show and Hide only overwrite flags, so a later call wins over an earlier one; ApplyOptionRules
// relies on this to hide items that the kind row showed.
class ItemSwitch {
 public:
  explicit ItemSwitch(KindItems_OnlineFill& r) : r_(r) {}
  void Show(std::initializer_list<KindItem> items) { Set(items, true); }
  void Hide(std::initializer_list<KindItem> items) { Set(items, false); }
  void CursorFields() { Show({KindItem::Cursor, KindItem::LBound, KindItem::RBound, KindItem::YOffs}); }
  void Anchor() { Show({KindItem::CursorAnker, KindItem::CursorAnkerH}); }
  void ResultRow() { Hide({KindItem::YTraceH, KindItem::YTrace}); }
  bool operator[](KindItem item) const { return r_[item]; }

 private:
  void Set(std::initializer_list<KindItem> items, bool on) {
    for (KindItem i : items) r_.on[std::size_t(i)] = on;
  }
  KindItems_OnlineFill& r_;
};

// Exactly one branch applies per kind, and a kind with no branch keeps only the items switched on
// beforehand. ResultRow hides the Y trace, which at the end makes the result unit show instead.
void ApplyKindRow(AnalysisFunctionRecord& f, KindItems_OnlineFill& r) {
  ItemSwitch s(r);
  const int32_t kind = f.kind;
  if (kind <= 3 || kind == 19 || kind == 20 || kind == 24 || kind == 52 || kind == 60 || kind == 61 ||
      kind == 64 || KindIn(kind, 108, 115)) {
    s.ResultRow();
  } else if (KindIn(kind, 4, 6) || kind == 26 || kind == 54) {
    s.Show({KindItem::Cursor, KindItem::XOffs});
  } else if (PeakFitKind(kind)) {
    s.Show({KindItem::Baseline});
    s.Anchor();
    s.CursorFields();
    r.autoBoundsEnabled = true;
    if (kind == 53 || kind == 103 || kind == 104) s.Show({KindItem::XTraceAmpl});
  } else if (kind == 10 || kind == 12) {
    s.Anchor();
    s.CursorFields();
  } else if (kind == 11 || kind == 15 || kind == 16) {
    s.Show({KindItem::Baseline});
    s.Anchor();
    s.CursorFields();
  } else if (kind == 13 || kind == 102 || kind == 105) {
    s.Show({KindItem::XTraceScale});
    s.Anchor();
    s.CursorFields();
  } else if (RampKind(kind)) {
    s.Hide({KindItem::Notebook, KindItem::TargetVal});
    s.CursorFields();
    if (kind == 78) s.Show({KindItem::ParseTextH, KindItem::ParseText, KindItem::ParseEdit});
  } else if (kind == 27) {
    s.Show({KindItem::ParseTextH, KindItem::ParseText, KindItem::ParseEdit});
    s.ResultRow();
  } else if (kind == 28) {
    s.Show({KindItem::SourceVal});
    s.ResultRow();
    r.sourceValueEntry = "Use Constant Value";
  } else if (kind == 98) {
    s.Show({KindItem::SourceVal});
    r.sourceValueEntry = "Use Given Value";
  } else if (KindIn(kind, 29, 32) || kind == 65) {
    s.Show({KindItem::LeftOp, KindItem::OperationH, KindItem::RightOp});
    s.ResultRow();
  } else if (KindIn(kind, 33, 38) || kind == 73 || kind == 74) {
    s.Show({KindItem::OperationH, KindItem::RightOp});
    s.ResultRow();
  } else if (kind == 100 || kind == 101) {
    s.Show({KindItem::LeftOp, KindItem::OperationH});
  } else if (kind == 48 || kind == 49) {
    s.Hide({KindItem::Notebook, KindItem::TargetVal});
  } else if (kind == 50) {
    s.Hide({KindItem::Notebook, KindItem::TargetVal});
    s.CursorFields();
  } else if (kind == 51) {
    s.Show({KindItem::AvgPointsH, KindItem::AvgPoints});
    s.Hide({KindItem::Notebook, KindItem::TargetVal});
    s.ResultRow();
    r.avgPointsCaption = "Histogram Bins";
    // The bin count is forced into 2..1024: 0 becomes 128 and 2000 becomes 1024.
    if (f.leftOperand < 2) f.leftOperand = 128;
    if (f.leftOperand > 1024) f.leftOperand = 1024;
  } else if (kind == 66) {
    s.Show({KindItem::AvgPointsH, KindItem::AvgPoints, KindItem::XTraceAmpl});
    s.Anchor();
    s.CursorFields();
    r.avgPointsCaption = "Average Points";
    MakeAvgPointsOdd_OnlineFill(f);
  } else if (AveragedThresholdKind(kind)) {
    s.Show({KindItem::SourceVal, KindItem::SearchDir, KindItem::AvgPointsH, KindItem::AvgPoints});
    if (kind == 79) s.Show({KindItem::XTraceAmpl});
    s.Anchor();
    s.CursorFields();
    r.sourceValueEntry = "Use Given Value";
    r.avgPointsCaption = "Average Points";
    MakeAvgPointsOdd_OnlineFill(f);
  } else if (kind == 84) {
    s.Show({KindItem::YOffs});
  } else if (KindIn(kind, 85, 88)) {
    s.CursorFields();
  } else if (KindIn(kind, 89, 95)) {
    s.Show({KindItem::OperationH});
    s.CursorFields();
  }
}

// Runs after the kind row, so its hides override what the row showed. A cursor that sits on the
// trace (cursorMode 1) needs no Y offset.
void ApplyOptionRules(const AnalysisFunctionRecord& f, KindItems_OnlineFill& r) {
  ItemSwitch s(r);
  const int32_t kind = f.kind;
  const bool onTrace = f.cursorMode == 1;
  if (s[KindItem::Cursor] && onTrace) s.Hide({KindItem::YOffs});
  if (PeakFitKind(kind)) {
    if (f.baselineMode != 2) {
      s.Show({KindItem::DoFit});
      r.fitCaption = FitCaption::Fit;
    }
  } else if (RampKind(kind)) {
    if (!onTrace) {
      s.Show({KindItem::DoFit});
      r.fitCaption = FitCaption::RampsOnly;
    }
  }
  if (kind == 28 || kind == 98 || AveragedThresholdKind(kind)) {
    // The constant is offered only when no source value above 0 is chosen.
    if (f.sourceValue <= 0) {
      s.Show({KindItem::Constant});
      r.constantFormat = ConstantFormat::Engineering;
    }
  } else if (KindIn(kind, 89, 95)) {
    s.Show({KindItem::Constant});
    r.constantFormat = ConstantFormat::Percent;
  }
  // A non-zero cursorSource hides the bounds and the anchor, whatever the kind row showed.
  if (f.cursorSource != 0) s.Hide({KindItem::LBound, KindItem::RBound, KindItem::CursorAnker, KindItem::CursorAnkerH});
}

}  // namespace

bool CursorSourceVisible_OnlineFill(const AnalysisFunctionRecord& function) {
  const int32_t kind = function.kind;
  return KindIn(kind, 7, 16) || kind == 25 || KindIn(kind, 39, 47) || kind == 50 || kind == 53 || kind == 66 ||
         kind == 70 || KindIn(kind, 75, 79) || KindIn(kind, 85, 95) || kind == 99 || KindIn(kind, 102, 105);
}

// n / 2 * 2 + 1 rounds an even count up and keeps an odd one: 4 becomes 5, 7 stays 7. Counts of 0
// or less become 3 and counts of 252 or more become 251.
void MakeAvgPointsOdd_OnlineFill(AnalysisFunctionRecord& function) {
  if (function.kind != 66 && !AveragedThresholdKind(function.kind)) return;
  int16_t& n = function.leftOperand;
  if (n <= 0) {
    n = 3;
  } else if (n >= 252) {
    n = 251;
  } else {
    n = int16_t(n / 2 * 2 + 1);
  }
}

KindItems_OnlineFill ItemsOfKind_OnlineFill(AnalysisFunctionRecord& function) {
  KindItems_OnlineFill r;
  ItemSwitch s(r);
  s.Show({KindItem::YTraceH, KindItem::YTrace, KindItem::Notebook, KindItem::TargetVal});
  if (CursorSourceVisible_OnlineFill(function)) s.Show({KindItem::CursorSource});
  ApplyKindRow(function, r);
  ApplyOptionRules(function, r);
  // Exactly one of the Y trace and the result unit is shown.
  if (s[KindItem::YTrace]) {
    s.Hide({KindItem::ResultUnit, KindItem::ResultUnitH});
  } else {
    s.Show({KindItem::ResultUnit, KindItem::ResultUnitH});
  }
  // The x-trace heading appears whenever either x-trace item does.
  if (s[KindItem::XTraceAmpl] || s[KindItem::XTraceScale]) s.Show({KindItem::XTraceH});
  return r;
}
