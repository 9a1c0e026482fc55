// Marking by name, the marked-target test, the tree listing on the clipboard
// and the position anchors found again after deletions.
#include "platform/Clipboard.h"
#include "replay/tests/ReplayFixture.h"

#include <cstring>
#include <sstream>

namespace {

class Marks : public ReplayFixture {
 protected:
  // Picks the label field by level: 2 is a series, 3 a sweep, anything else a trace. It zeroes the
  // first 32 bytes and copies at most 31 characters, so the label always ends in a zero byte.
  static void Label(TreeNode node, const char* text) {
    char* label = GetLevel_Tree(node) == 2   ? static_cast<PulsedSeries*>(node)->label
                  : GetLevel_Tree(node) == 3 ? static_cast<PulsedSweep*>(node)->label
                                             : static_cast<PulsedTrace*>(node)->label;
    std::memset(label, 0, 32);
    std::strncpy(label, text, 31);
  }
  // Zeroes the whole pattern buffer and copies one byte less than its size. Any pattern stays
  // terminated, and a longer one is cut short.
  static void SetPattern(const char* pattern) {
    std::memset(LabelToMark_TreeProcs, 0, sizeof LabelToMark_TreeProcs);
    std::strncpy(LabelToMark_TreeProcs, pattern, sizeof LabelToMark_TreeProcs - 1);
  }
};

struct MatchCase {
  const char* pattern;
  const char* label;
  bool match;
};

// Stars work only at the ends. A pattern of stars alone matches nothing, and an empty label
// matches no pattern. A pattern longer than the label cannot match, even with a star.
TEST(MatchLabel, StarsAtEitherEndAndLetterCase) {
  // Letter case counts only with a star: "IV" finds "iv", "IV*" does not
  // find "iv2".
  const MatchCase cases[] = {
      {"IV", "IV", true},      {"IV", "iv", true},      {"IV", "IV2", false},   {"IV*", "IV2", true},
      {"IV*", "iv2", false},   {"IV*", "xIV", false},   {"*IV", "dIV", true},   {"*IV", "IVIV", true},
      {"*IV", "IVd", false},   {"*IV*", "xIVx", true},  {"*IV*", "xVIx", false}, {"*", "IV", false},
      {"*IV", "div", false},   {"*IV*", "xivx", false}, {"iv", "IV", true},
      {"***", "", false},      {"IV", "", false},       {"LongerThanLabel*", "Long", false},
  };
  for (const MatchCase& c : cases)
    EXPECT_EQ(MatchLabel_TreeProcs(StrRef::FromC(c.pattern), StrRef::FromC(c.label)), c.match)
        << c.pattern << " / " << c.label;
}

// "St*" matches only "Step" in sweep 2. The mark spreads down to its two traces and up to the
// series and the group. Sweeps 1 and 3 stay unmarked.
TEST_F(Marks, AMatchingSweepUnderASeriesTargetIsMarkedWithItsTracesAndAncestors) {
  TreeNode series = MakeSeries(3, 2);
  Label(Child(series, 2), "Step");
  Label(Child(series, 3), "Ramp");
  OpenReplay(series);
  SetPattern("St*");
  MarkByName_TreeProcs();
  TreeNode sweep = Child(series, 2);
  EXPECT_TRUE(GetMark_Tree(sweep));
  EXPECT_TRUE(GetMark_Tree(Child(sweep, 1)));
  EXPECT_TRUE(GetMark_Tree(Child(sweep, 2)));
  EXPECT_TRUE(GetMark_Tree(series));
  EXPECT_TRUE(GetMark_Tree(group));
  EXPECT_FALSE(GetMark_Tree(Child(series, 1)));
  EXPECT_FALSE(GetMark_Tree(Child(series, 3)));
  EXPECT_TRUE(TargetHasMarks_TreeProcs());
}

TEST_F(Marks, RefusalsGoToTheNotebook) {
  TreeNode series = MakeSeries(1, 1);
  OpenReplay(series);
  // An empty pattern is refused with a notebook line, before anything is marked.
  SetPattern("");
  MarkByName_TreeProcs();
  EXPECT_TRUE(AlertLine("## Mark by Name: no target name defined. ## "));
  SetPattern("*");
  MarkByName_TreeProcs();
  EXPECT_FALSE(GetMark_Tree(series)) << "a pattern of stars marks nothing";
  EXPECT_FALSE(TargetHasMarks_TreeProcs());
  EXPECT_TRUE(AlertLine("There are no Marked Targets in the Replay Tree! "));
  // With the data file closed, even a valid pattern is refused.
  Close_IOBytes(h().dataFile);
  SetPattern("IV");
  MarkByName_TreeProcs();
  EXPECT_TRUE(AlertLine("## Mark by Name: no file open. ## "));
  EXPECT_FALSE(GetMark_Tree(series));
}

TEST_F(Marks, TheListingNamesEveryNodeWithItsNumbersOneLineEach) {
  TreeNode series = MakeSeries(1, 2, "IV");
  std::strcpy(static_cast<PulsedSeries*>(series)->comment, "cell 3");
  Label(Child(series, 1), "S1");
  Label(Child(Child(series, 1), 1), "Imon");
  Label(Child(Child(series, 1), 2), "Vmon");
  OpenReplay();
  ToClipboard_TreeProcs();
  std::string clip;
  ASSERT_TRUE(OwnFlavor_Clipboard(kTextType_Clipboard, clip));
  std::vector<std::string> lines;
  std::istringstream in(clip);
  // The listing separates its lines with '\r'. It starts with the file name, and each level is
  // indented three spaces more than its parent. A node's line holds its name, label and number,
  // and a series' comment follows " - ".
  for (std::string line; std::getline(in, line, '\r');) lines.push_back(line);
  const std::vector<std::string> expected = {
      h().dataFileName,
      "   Group_1: E-1  1",
      "      Series_1_1: IV  1 - cell 3",
      "         Sweep_1_1_1: S1  1",
      "            Trace_1_1_1_1: Imon  1",
      "            Trace_1_1_1_2: Vmon  2",
  };
  ASSERT_GE(lines.size(), expected.size()) << clip;
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  // At most one extra line is allowed, and only an empty one.
  EXPECT_TRUE(lines.size() == expected.size() || (lines.size() == expected.size() + 1 && lines.back().empty()));
}

struct AnchorCase {
  const char* what;
  int32_t series, sweep;                 // the anchored sweep (1-based)
  std::vector<std::pair<int32_t, int32_t>> deleted;  // series, sweep
  int32_t foundSeries, foundSweep;      // where it is found, counted before the deletions
};

TEST_F(Marks, AnAnchorFindsItsNodeOrTheOneBeforeItAfterDeletions) {
  const AnchorCase cases[] = {
      {"kept", 2, 2, {}, 2, 2},
      {"third sweep after the second and third went", 1, 3, {{1, 3}, {1, 2}}, 1, 1},
      {"first sweep gone: last sweep of the series before", 2, 1, {{2, 1}}, 1, 3},
      {"nothing before: the first remaining sweep", 1, 1, {{1, 1}}, 1, 2},
  };
  for (const AnchorCase& c : cases) {
    // Each case starts over with a fresh fixture holding two series of three sweeps.
    TearDown();
    SetUp();
    TreeNode s[2] = {MakeSeries(3, 1), MakeSeries(3, 1)};
    TreeNode sweeps[2][3];
    for (int32_t i = 0; i < 2; ++i)
      for (int32_t k = 0; k < 3; ++k) sweeps[i][k] = Child(s[i], k + 1);
    TargetAnchor anchor;
    // The anchor is taken before any deletion.
    ASSERT_TRUE(TargetToAnker_TreeProcs(sweeps[c.series - 1][c.sweep - 1], anchor)) << c.what;
    EXPECT_EQ(anchor.level, 3);
    for (auto [series, sweep] : c.deleted) {
      TreeNode node = sweeps[series - 1][sweep - 1];
      Delete_Tree(h().pulsedTree, node);
    }
    // Anchor (1,3) with (1,3) and (1,2) deleted resolves to (1,1), the sweep before it. Anchor
    // (2,1) deleted resolves to the last sweep of series 1, (1,3). Anchor (1,1) deleted, with
    // nothing before it, resolves to the first remaining sweep, (1,2).
    TreeNode expected = sweeps[c.foundSeries - 1][c.foundSweep - 1];
    EXPECT_EQ(AnkerToTarget_TreeProcs(anchor), expected) << c.what;
    // TargetAtAnker is true only when the anchored node itself survived, which here means no
    // deletions.
    EXPECT_EQ(TargetAtAnker_TreeProcs(expected, anchor), c.deleted.empty()) << c.what;
  }
}

TEST_F(Marks, ATraceAnchorRecordsItsIdAndTheNextOne) {
  TreeNode series = MakeSeries(1, 3);
  TreeNode sweep = Child(series, 1);
  TargetAnchor a;
  ASSERT_TRUE(TargetToAnker_TreeProcs(Child(sweep, 2), a));
  EXPECT_EQ(a.level, 4);
  // A trace anchor keeps its own traceCount and the next trace's. After trace 2 goes, the anchor
  // resolves to trace 1.
  EXPECT_EQ(a.traceId, static_cast<PulsedTrace*>(Child(sweep, 2))->traceCount);
  EXPECT_EQ(a.nextTraceId, static_cast<PulsedTrace*>(Child(sweep, 3))->traceCount);
  TreeNode second = Child(sweep, 2);
  Delete_Tree(h().pulsedTree, second);
  EXPECT_EQ(AnkerToTarget_TreeProcs(a), Child(sweep, 1)) << "the trace before the deleted one";
  TargetAnchor none;
  // A null node gives no anchor, level -1, and it resolves to nullptr.
  EXPECT_FALSE(TargetToAnker_TreeProcs(nullptr, none));
  EXPECT_EQ(none.level, -1);
  EXPECT_EQ(AnkerToTarget_TreeProcs(none), nullptr);
}

}  // namespace
