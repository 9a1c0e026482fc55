/*
 * Checks, through ItemsOfKind_OnlineFill, which dialog items each analysis function kind switches
 * on, together with its auto-bounds flag, fit caption, constant format and caption texts. One
 * table sorts every kind into a group with one expected outcome. Further tables check how the
 * count in leftOperand is brought into range, how the cursor, baseline and value-source settings
 * change the items, and what kinds past the last one get. Items are compared as sets of names
 * built by Names and On, so their order never matters.
 */
#include "analysis/OnlineKindItems.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Position i names the item at index i of the `on` array, since On looks names up by that index;
// reordering either side mislabels every result.
constexpr const char* kItemNames[kKindItems_OnlineFill] = {
    "YTraceH",    "YTrace",     "XTraceH",     "XTraceAmpl", "XTraceScale",  "LeftOp",   "SourceVal", "OperationH",
    "RightOp",    "Constant",   "Notebook",    "TargetVal",  "ResultUnit",   "ResultUnitH", "DoFit",  "Baseline",
    "SearchDir",  "ParseTextH", "ParseText",   "ParseEdit",  "AvgPointsH",   "AvgPoints", "CursorSource",
    "CursorAnker", "CursorAnkerH", "XOffs",    "YOffs",      "LBound",       "RBound",   "Cursor",
};

// Splits on whitespace into a set: leading spaces in the fragments below do no harm, duplicates
// collapse and an empty string gives an empty set.
std::set<std::string> Names(const std::string& list) {
  std::set<std::string> names;
  std::istringstream words(list);
  for (std::string w; words >> w;) names.insert(w);
  return names;
}

// Names of the items switched on, for comparison with a Names set.
std::set<std::string> On(const KindItems_OnlineFill& items) {
  std::set<std::string> names;
  for (int32_t i = 0; i < kKindItems_OnlineFill; ++i)
    if (items.on[std::size_t(i)]) names.insert(kItemNames[i]);
  return names;
}

// The decision per kind for a function measuring between its own cursors
// relative to the segment, baseline mode 0, typed value, averaging count 5.
struct KindGroup {
  // All kinds in one group must give exactly the same result.
  std::vector<int32_t> kinds;
  // Expected autoBoundsEnabled.
  bool autoBounds;
  FitCaption fit;
  ConstantFormat constant;
  // nullptr here means the item must return a null pointer, which EXPECT_STREQ accepts as equal to
  // another null.
  const char* avgCaption;
  const char* sourceEntry;
};

// Fragments begin with a space so they can be appended to another list.
const std::string kCursors = " Cursor LBound RBound YOffs";
const std::string kAnchor = " CursorAnker CursorAnkerH";
// The smallest set; kinds past the last one also get exactly this.
const std::string kStart = "YTraceH YTrace Notebook TargetVal";

// Both ends included: Range(108, 115) gives eight kinds.
std::vector<int32_t> Range(int32_t first, int32_t last) {
  std::vector<int32_t> kinds;
  for (int32_t k = first; k <= last; ++k) kinds.push_back(k);
  return kinds;
}

// Takes a by value, so the caller's list is never changed.
std::vector<int32_t> Join(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(KindItemsTest, EveryKindShowsItsRowOfItems) {
  using F = FitCaption;
  using C = ConstantFormat;
  // Functions that measure between cursors add the cursor source, the anchor and the cursor items
  // to the start set; peak, threshold and ramp kinds extend this further.
  const std::string measured = kStart + " CursorSource" + kAnchor + kCursors;
  const std::string peak = measured + " DoFit Baseline";
  const std::string threshold = measured + " SourceVal Constant SearchDir AvgPointsH AvgPoints";
  const std::string ramps = "YTraceH YTrace CursorSource DoFit" + kCursors;
  const std::vector<std::pair<KindGroup, std::string>> table = {
      {{Join({0, 1, 2, 3, 19, 20, 24, 52, 60, 61, 64}, Range(108, 115)), false, F::Keep, C::Keep,
        nullptr, nullptr},
       "Notebook TargetVal ResultUnit ResultUnitH"},
      {{{4, 5, 6, 26, 54}, false, F::Keep, C::Keep, nullptr, nullptr}, kStart + " Cursor XOffs"},
      {{{7, 8, 9, 14, 75, 76}, true, F::Fit, C::Keep, nullptr, nullptr}, peak},
      {{{53, 103, 104}, true, F::Fit, C::Keep, nullptr, nullptr}, peak + " XTraceH XTraceAmpl"},
      {{{10, 12}, false, F::Keep, C::Keep, nullptr, nullptr}, measured},
      {{{11, 15, 16}, false, F::Keep, C::Keep, nullptr, nullptr}, measured + " Baseline"},
      {{{13, 102, 105}, false, F::Keep, C::Keep, nullptr, nullptr}, measured + " XTraceH XTraceScale"},
      {{{17, 18, 21, 22, 23, 55, 56, 57, 58, 59, 62, 63, 67, 68, 69, 71, 72, 80, 81, 82, 83, 96, 97, 106, 107},
        false, F::Keep, C::Keep, nullptr, nullptr},
       kStart},
      {{Join({25, 70}, Range(39, 47)), false, F::RampsOnly, C::Keep, nullptr, nullptr}, ramps},
      {{{78}, false, F::RampsOnly, C::Keep, nullptr, nullptr}, ramps + " ParseTextH ParseText ParseEdit"},
      {{{27}, false, F::Keep, C::Keep, nullptr, nullptr},
       "Notebook TargetVal ParseTextH ParseText ParseEdit ResultUnit ResultUnitH"},
      {{{28}, false, F::Keep, C::Engineering, nullptr, "Use Constant Value"},
       "Notebook TargetVal SourceVal Constant ResultUnit ResultUnitH"},
      {{{98}, false, F::Keep, C::Engineering, nullptr, "Use Given Value"}, kStart + " SourceVal Constant"},
      {{{29, 30, 31, 32, 65}, false, F::Keep, C::Keep, nullptr, nullptr},
       "Notebook TargetVal LeftOp OperationH RightOp ResultUnit ResultUnitH"},
      {{{33, 34, 35, 36, 37, 38, 73, 74}, false, F::Keep, C::Keep, nullptr, nullptr},
       "Notebook TargetVal OperationH RightOp ResultUnit ResultUnitH"},
      {{{100, 101}, false, F::Keep, C::Keep, nullptr, nullptr}, kStart + " LeftOp OperationH"},
      {{{48, 49}, false, F::Keep, C::Keep, nullptr, nullptr}, "YTraceH YTrace"},
      {{{50}, false, F::Keep, C::Keep, nullptr, nullptr}, "YTraceH YTrace CursorSource" + kCursors},
      {{{51}, false, F::Keep, C::Keep, "Histogram Bins", nullptr}, "AvgPointsH AvgPoints ResultUnit ResultUnitH"},
      {{{66}, false, F::Keep, C::Keep, "Average Points", nullptr},
       measured + " AvgPointsH AvgPoints XTraceH XTraceAmpl"},
      {{{77, 99}, false, F::Keep, C::Engineering, "Average Points", "Use Given Value"}, threshold},
      {{{79}, false, F::Keep, C::Engineering, "Average Points", "Use Given Value"},
       threshold + " XTraceH XTraceAmpl"},
      {{{84}, false, F::Keep, C::Keep, nullptr, nullptr}, kStart + " YOffs"},
      {{Range(85, 88), false, F::Keep, C::Keep, nullptr, nullptr}, kStart + " CursorSource" + kCursors},
      {{Range(89, 95), false, F::Keep, C::Percent, nullptr, nullptr},
       kStart + " CursorSource Constant OperationH" + kCursors},
  };
  std::set<int32_t> seen;
  for (const auto& [group, on] : table) {
    for (int32_t kind : group.kinds) {
      SCOPED_TRACE(kind);
      // Fails if a kind appears in two groups.
      EXPECT_TRUE(seen.insert(kind).second);
      AnalysisFunctionRecord f{};
      f.kind = uint8_t(kind);
      // 5 is odd and inside every averaging range, so no kind may change it.
      f.leftOperand = 5;
      const KindItems_OnlineFill items = ItemsOfKind_OnlineFill(f);
      EXPECT_EQ(On(items), Names(on));
      EXPECT_EQ(items.autoBoundsEnabled, group.autoBounds);
      EXPECT_EQ(items.fitCaption, group.fit);
      EXPECT_EQ(items.constantFormat, group.constant);
      EXPECT_STREQ(items.avgPointsCaption, group.avgCaption);
      EXPECT_STREQ(items.sourceValueEntry, group.sourceEntry);
      EXPECT_EQ(f.leftOperand, 5);
    }
  }
  // Together with the uniqueness check, the table must list as many distinct kinds as there are
  // function kinds.
  EXPECT_EQ(seen.size(), std::size_t(FunctionKinds_OnlineBase));
}

struct CountCase {
  int32_t kind;
  int16_t before, after;
};

// Kind 51 raises 0 and 1 to 128 and caps at 1024, while 2 is kept. Kind 77 moves an even count up
// to the next odd one (4 to 5, 250 to 251), raises 0 and below to 3 and caps at 251. Kinds 10 and
// 8 keep their value.
TEST(KindItemsTest, BinAndAveragingCountsAreBroughtIntoRange) {
  const CountCase table[] = {
      {51, 0, 128},  {51, 1, 128},   {51, 2, 2},      {51, 200, 200}, {51, 1024, 1024}, {51, 2000, 1024},
      {77, 4, 5},    {77, 5, 5},     {77, 0, 3},      {77, -7, 3},    {77, 300, 251},   {77, 250, 251},
      {77, 251, 251}, {77, 252, 251}, {66, 1, 1},     {79, 2, 3},     {99, 100, 101},   {10, 4, 4},
      {8, 0, 0},
  };
  for (const CountCase& c : table) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(c.kind);
    f.leftOperand = c.before;
    ItemsOfKind_OnlineFill(f);
    EXPECT_EQ(f.leftOperand, c.after) << c.kind << " from " << c.before;
    // Every kind except 51 must give the same result from MakeAvgPointsOdd_OnlineFill alone; kinds
    // without an averaging count must stay unchanged there too.
    if (c.kind != 51) {
      f.leftOperand = c.before;
      MakeAvgPointsOdd_OnlineFill(f);
      EXPECT_EQ(f.leftOperand, c.after) << c.kind << " from " << c.before;
    }
  }
}

// Names in shown and hidden are separated by spaces; items not named in either may be on or off.
struct OptionCase {
  const char* what;
  int32_t kind;
  uint8_t cursorMode, cursorSource, baselineMode;
  int16_t sourceValue;
  const char* shown;   // must be on
  const char* hidden;  // must be off
  FitCaption fit;
};

// With kind 39, a cursor mode of 1 gives FitCaption::Keep and a mode of 0 gives RampsOnly. A
// cursor source of 2 hides the bounds and the anchor for kind 8, and a source value of 3 on kind
// 28 hides the constant.
TEST(KindItemsTest, OptionRulesFollowTheFunctionsSettings) {
  const OptionCase table[] = {
      {"value source 3 hides the constant", 28, 0, 0, 0, 3, "SourceVal", "Constant", FitCaption::Keep},
      {"auto bounds hides the fit", 7, 0, 0, 2, 0, "Baseline", "DoFit", FitCaption::Keep},
      {"cursors on the trace", 39, 1, 0, 0, 0, "Cursor", "DoFit YOffs", FitCaption::Keep},
      {"cursors on the segment", 39, 0, 0, 0, 0, "DoFit YOffs Cursor", "", FitCaption::RampsOnly},
      {"copied cursors", 8, 0, 2, 0, 0, "Cursor YOffs", "LBound RBound CursorAnker CursorAnkerH", FitCaption::Fit},
      {"peak on the trace", 8, 1, 0, 0, 0, "Cursor LBound", "YOffs", FitCaption::Fit},
      {"percent whatever the source", 92, 0, 0, 0, 7, "Constant OperationH", "SourceVal", FitCaption::Keep},
      {"threshold with a shared value", 77, 0, 0, 0, 1, "SourceVal SearchDir", "Constant", FitCaption::Keep},
      {"baseline keeps YOffs on the trace", 84, 1, 0, 0, 0, "YOffs", "Cursor", FitCaption::Keep},
  };
  for (const OptionCase& c : table) {
    SCOPED_TRACE(c.what);
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(c.kind);
    f.cursorMode = c.cursorMode;
    f.cursorSource = c.cursorSource;
    f.baselineMode = c.baselineMode;
    f.sourceValue = c.sourceValue;
    const std::set<std::string> on = On(ItemsOfKind_OnlineFill(f));
    for (const std::string& name : Names(c.shown)) EXPECT_TRUE(on.count(name)) << name;
    for (const std::string& name : Names(c.hidden)) EXPECT_FALSE(on.count(name)) << name;
    EXPECT_EQ(ItemsOfKind_OnlineFill(f).fitCaption, c.fit);
  }
}

// Baseline mode 2 turns auto bounds on for kind 7, but kind 11 shows its Baseline item while auto
// bounds stay off.
TEST(KindItemsTest, AutoBoundsOnlyForThePeakKinds) {
  AnalysisFunctionRecord f{};
  f.kind = 7;
  f.baselineMode = 2;
  EXPECT_TRUE(ItemsOfKind_OnlineFill(f).autoBoundsEnabled);
  f.kind = 11;
  const KindItems_OnlineFill integral = ItemsOfKind_OnlineFill(f);
  // Items can also be read through the KindItem index.
  EXPECT_TRUE(integral[KindItem::Baseline]);
  EXPECT_FALSE(integral.autoBoundsEnabled);
}

TEST(KindItemsTest, ValuesAboveTheLastKindGetTheStartSettings) {
  // 116 is the first value past kind 115, the last one in the table, and 255 is the largest value
  // a uint8_t kind can hold.
  for (int32_t kind : {116, 255}) {
    AnalysisFunctionRecord f{};
    f.kind = uint8_t(kind);
    EXPECT_EQ(On(ItemsOfKind_OnlineFill(f)), Names(kStart));
    EXPECT_FALSE(CursorSourceVisible_OnlineFill(f));
  }
}

}  // namespace
