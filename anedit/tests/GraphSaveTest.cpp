// Saving an analysis graph into the open data file: the trace pairs of a
// summary graph read back from the stored tree file and samples by an
// independent reader, the refusals that leave the data tree as it was, and
// the replace and append paths, whose failure takes back what the save added.
#include "anedit/GraphSave.h"
#include "analysis/ParametricPlot.h"
#include "analysis/tests/AnalysisFixture.h"
#include "export/ExpBase.h"
#include "platform/Responder.h"
#include "platform/tests/RunCommand.h"
#include "stimulus/Stim.h"
#include "stimulus/StimTree.h"
#include "base/SysClock.h"
#include "dialog/DialogUt.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/TreeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Thirty-two shown traces, every one free for any kind.
int32_t SetupValue(StrRef key, int32_t index) {
  // The key is copied into a std::string only to compare it with literals. "ShownTraces" reads the
  // setting on each call, so a test that sets it to 0 changes the answer without reinstalling the
  // service. "TcEnumerator" answers index - 1, so index 3 gives 2. Any other key gives 0.
  const std::string k(key.view());
  if (k == "ShownTraces") return Settings_Setup.ShownTraces;
  if (k == "TcEnumerator") return index - 1;
  return 0;
}

// Builds on RunFixture with three Extremum functions: Peak in A, Volt in V and Base in A. Graph 0
// plots them in the order Row feeds them.
class GraphSave : public RunFixture {
 protected:
  // InitModule_StimTree must run before RunFixture::SetUp, because that is what builds the data
  // file.
  void SetUp() override {
    // The data file's stimulus tree holds the editor's full records.
    InitModule_StimTree();
    RunFixture::SetUp();
    InitModule_ParametricPlot();
    // Reset_Responder clears both the queued answers and the record of dialogs asked.
    // AutoAnswer::Always answers any dialog that no pushed answer covers.
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    InitModule_GraphSave();
    Services_DialogUt services{};
    services.setupValue = SetupValue;
    InstallServices_DialogUt(services);
    // The setting is saved here so TearDown can put it back. 32 gives the SetupValue service 32
    // shown traces.
    savedShown = Settings_Setup.ShownTraces;
    Settings_Setup.ShownTraces = 32;
    std::strcpy(tree.Add(AnalysisFunctionKind::Extremum, "Peak").unit, "A");
    std::strcpy(tree.Add(AnalysisFunctionKind::Extremum, "Volt").unit, "V");
    std::strcpy(tree.Add(AnalysisFunctionKind::Extremum, "Base").unit, "A");
    tree.Plot(0, 0, 2, 1);
    // Index 0 is the graph the save works on. The refusal messages name it "graph 1".
    ActiveGraphIndex_OnlineBase = 0;
    // The first test expects this time on the saved sweep.
    static_cast<PulsedSeries*>(series)->time = 1234.5;
  }
  // Undoes SetUp in reverse order. RunFixture comes last because it was set up before the modules
  // that depend on it.
  void TearDown() override {
    Settings_Setup.ShownTraces = savedShown;
    InstallServices_DialogUt(Services_DialogUt{});
    Reset_Responder();
    Shutdown_ParametricPlot();
    RunFixture::TearDown();
  }

  // One analysed sweep: functions 1, 2 and 3 give y, x and a second y.
  void Row(double y, double x, double y2 = 0.0) {
    // Each row is one new sweep of two samples. The three values go into the matrix in function
    // order. With y2 left out, the third function gets 0.
    TreeNode sweep = AddSweep({0.0f, 1.0f});
    StartSweep_OnlineRun();
    for (double v : {y, x, y2}) {
      AnalysisFunctionRecord f{};
      PutInMatrix_OnlineRun(f, v, false, "v", "");
    }
    // ASSERT_TRUE inside a void helper returns only from Row. The calling test goes on.
    ASSERT_TRUE(StoreFunctionResultsToGraph_OnlineRun(*tree.method, series, GetEntry_Tree(sweep), 0, false));
  }
  // Answers the name dialog with button 1 and the typed name. Answers are pushed in the order the
  // save asks for them: the name first, then the Replace/Append question.
  static void Name(const std::string& name) { PushAnswer_Responder({1, {name}}); }
  // "Replace", "Append" or "Cancel".
  static void Choose(int32_t button) { PushAnswer_Responder({button + 1, {}}); }

  // Walks every group under pulsedRoot and every series in it, with 1-based entries. It returns
  // all matches, so a test can tell one series from a duplicate.
  std::vector<TreeNode> Named(const std::string& name) const {
    std::vector<TreeNode> found;
    for (int32_t g = 1; g <= Entries_Tree(h().pulsedRoot); ++g) {
      TreeNode grp = Get_Tree(h().pulsedRoot, g);
      for (int32_t s = 1; s <= Entries_Tree(grp); ++s) {
        TreeNode n = Get_Tree(grp, s);
        if (name == static_cast<PulsedSeries*>(n)->label) found.push_back(n);
      }
    }
    return found;
  }
  // Counts only the fixture's group. Sequences counts all entries under the stimulus root.
  int32_t AllSeries() const { return Entries_Tree(group); }
  int32_t Sequences() const { return Entries_Tree(h().stimRoot); }
  static std::string LastError() { return State_ExpBase.Error; }

  int16_t savedShown = 0;
};

// Sorting orders each pair by x. The rows give x = 3, 1, 2, so Y_Peak is read back as -20, -30,
// -10 and Y_Base as 10, 20, 30. The x span from 1 to 3 gives a page width of 2.0, and the segment
// duration of 2.0 matches that span.
TEST_F(GraphSave, ASummaryGraphIsOneSweepOfSortedTracePairsReadBackIndependently) {
  tree.method->graphs[0].sort = true;
  tree.Plot(0, 1, 2, 3);
  Row(-10, 3, 30);
  Row(-20, 1, 10);
  Row(-30, 2, 20);
  // Counted before the save so the new sequence can be found at sequences + 1. The saved sweep's
  // stimIndex points at it.
  const int32_t sequences = Sequences();
  Name("IV curve");
  ASSERT_TRUE(DoSaveGraph_30()) << LastError();

  const std::vector<TreeNode> saved = Named("IV curve");
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(Entries_Tree(saved[0]), 1) << "one sweep";
  const auto& w = *static_cast<PulsedSweep*>(Get_Tree(saved[0], 1));
  EXPECT_EQ(w.stimIndex, sequences + 1);
  EXPECT_DOUBLE_EQ(w.time, 1234.5) << "the source series' time";
  ASSERT_EQ(Sequences(), sequences + 1);
  TreeNode sequence = Child_Stim(h().stimRoot, sequences + 1);
  EXPECT_EQ(std::string(AsStimulation_Stim(sequence)->entryName), "IV curve");
  EXPECT_DOUBLE_EQ(AsStimulation_Stim(sequence)->sampleInterval, 1.0);
  // Two channels, one per pair of the graph. Channel 2 is linked to channel 1.
  ASSERT_EQ(Count_Stim(sequence), 2) << "one channel per entry";
  const StimChannelRecord& c = *AsChannel_Stim(Child_Stim(sequence, 2));
  EXPECT_EQ(c.linkedChannel, 1);
  EXPECT_EQ(c.adcInputKind, 4);
  EXPECT_DOUBLE_EQ(AsSegment_Stim(Child_Stim(Child_Stim(sequence, 2), 1))->duration, 2.0);

  // The tree is stored and the data file closed before the external reader runs, so the reader
  // sees both files complete.
  const std::string pul = dir + "Graph.pul";
  ASSERT_EQ(Store_TreeFiles(StrRef(pul), nullptr, h().pulsedTree, true), 0);
  Close_DataFile();
  const std::string out =
      RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/anedit/tests/graph_traces.py " + pul + " " + datPath);
  // On a little-endian host each expected kind is one higher: 4 becomes 5, and 0x84 becomes 0x85.
  const std::string little = IsLittleEndian() ? "1" : "0";
  EXPECT_NE(out.find("series IV curve pagewidth=2.0\n"), std::string::npos) << out;
  struct Case {
    std::string line;
  };
  // These fields must match on all four traces. Only the trace name, count, kind, index, xref and
  // values differ.
  const std::string fixed = "b66=1 tckind=5 format=2 b71=0 xint=1.0 xstart=1.0 da=1 b220=1 s222=0 ad=1 w288=1 ";
  // X_Volt appears twice, once for each pair, with counts 2 and 4.
  for (const Case& t :
       {Case{"trace Y_Peak count=1 points=3 kind=" + std::to_string(4 + (little == "1")) + " " + fixed +
             "index=1 xref=2 values=-20,-30,-10"},
        Case{"trace X_Volt count=2 points=3 kind=" + std::to_string(0x84 + (little == "1")) + " " + fixed +
             "index=0 xref=0 values=1,2,3"},
        Case{"trace Y_Base count=3 points=3 kind=" + std::to_string(4 + (little == "1")) + " " + fixed +
             "index=1 xref=4 values=10,20,30"},
        Case{"trace X_Volt count=4 points=3 kind=" + std::to_string(0x84 + (little == "1")) + " " + fixed +
             "index=0 xref=0 values=1,2,3"}})
    EXPECT_NE(out.find(t.line), std::string::npos) << t.line << "\n" << out;
}

// Each case must leave both the series count and the sequence count unchanged, and must set the
// error text exactly. The last check closes the data file, so it must come after the loop.
TEST_F(GraphSave, RefusalsLeaveTheDataTreeAsItWas) {
  struct Case {
    const char* name;
    int32_t rows;
    int32_t maxPoints;
    bool twoNamed;
    const char* error;
  };
  for (const Case& c : {Case{"one point", 1, 1000, false, "Cannot store graph 1: at least 2 points are required."},
                        Case{"more points than a buffer", 3, 2, false,
                             "Cannot store graph 1: its 3 points are more than \"Max. Sample Points\" (2)."},
                        Case{"two series named", 2, 1000, true,
                             "Cannot store graph: Multiple series with name \"Twice\" exists."}}) {
    SCOPED_TRACE(c.name);
    // Clears the graph so each case starts from only its own rows. Case 1 has one row against the
    // 2 points required; case 2 has 3 rows against a maximum of 2.
    ClearGraphs_OnlineRun();
    for (int32_t r = 0; r < c.rows; ++r) Row(r, r);
    if (c.twoNamed)
      for (int32_t k = 0; k < 2; ++k) std::strcpy(static_cast<PulsedSeries*>(NewSeries())->label, "Twice");
    // Set anew in every case. Only case 2 is below its row count.
    State_StimBase.maxSamplePoints = c.maxPoints;
    const int32_t series = AllSeries(), sequences = Sequences();
    Name("Twice");
    EXPECT_FALSE(DoSaveGraph_30());
    EXPECT_EQ(LastError(), c.error);
    EXPECT_EQ(AllSeries(), series);
    EXPECT_EQ(Sequences(), sequences);
    // Empties the answer queue so that an answer the refused save never read cannot reach the next
    // case.
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
  }
  Close_DataFile();
  EXPECT_FALSE(DoSaveGraph_30());
  EXPECT_EQ(LastError(), "Cannot store graph: No data file is open.");
}

// Asking for a name that two series bear is refused before the save tidies
// the group, so a series never stored, last in the group, is still there.
TEST_F(GraphSave, ARefusedNameKeepsASeriesNeverStored) {
  Row(1, 1);
  Row(2, 2);
  for (int32_t k = 0; k < 2; ++k) std::strcpy(static_cast<PulsedSeries*>(NewSeries())->label, "Twice");
  TreeNode fresh = NewSeries();
  std::strcpy(static_cast<PulsedSeries*>(fresh)->label, "Fresh");
  // The series is marked as never stored; the tidying that the refusal precedes would take such a
  // series out of the group.
  SetStore_Tree(fresh, false);
  const int32_t series = AllSeries();
  Name("Twice");
  EXPECT_FALSE(DoSaveGraph_30());
  EXPECT_EQ(LastError(), "Cannot store graph: Multiple series with name \"Twice\" exists.");
  EXPECT_EQ(AllSeries(), series);
  // It is compared by node, so it must be the very series created above, not one put back in its
  // place.
  ASSERT_EQ(Named("Fresh").size(), 1u);
  EXPECT_EQ(Named("Fresh").front(), fresh);
}

// The first save makes Graph_1. Append (2) adds a second sweep to that same series and reuses its
// sequence. Replace (1) then leaves one series with one sweep, with the series and sequence counts
// as they were after the first save.
TEST_F(GraphSave, AppendReusesTheSequenceAndReplaceWritesBeforeItRemoves) {
  Row(1, 1);
  Row(2, 2);
  Name("Graph_1");
  ASSERT_TRUE(DoSaveGraph_30()) << LastError();
  const int32_t sequences = Sequences();
  const int32_t series = AllSeries();

  Name("Graph_1");
  Choose(2);
  ASSERT_TRUE(DoSaveGraph_30()) << LastError();
  ASSERT_EQ(Named("Graph_1").size(), 1u);
  EXPECT_EQ(Entries_Tree(Named("Graph_1")[0]), 2) << "a second sweep";
  EXPECT_EQ(static_cast<PulsedSeries*>(Named("Graph_1")[0])->numberOfSweeps, 2);
  EXPECT_EQ(Sequences(), sequences) << "the series' sequence is reused";

  Name("Graph_1");
  Choose(1);
  ASSERT_TRUE(DoSaveGraph_30()) << LastError();
  ASSERT_EQ(Named("Graph_1").size(), 1u);
  EXPECT_EQ(Entries_Tree(Named("Graph_1")[0]), 1) << "the old series went";
  EXPECT_EQ(AllSeries(), series);
  EXPECT_EQ(Sequences(), sequences) << "the old sequence went with it";
}

// The old series goes only once the new one is written, and a failed save
// takes back the sweeps it added to an appended series.
TEST_F(GraphSave, AFailedSaveKeepsWhatWasThere) {
  Row(1, 1);
  Row(2, 2);
  Name("Kept");
  ASSERT_TRUE(DoSaveGraph_30()) << LastError();
  TreeNode kept = Named("Kept")[0];
  const int32_t series = AllSeries(), sequences = Sequences();
  // With no traces free the save cannot write. Each case expects it to fail while the kept series
  // stays the same node, with its one sweep of two traces.
  Settings_Setup.ShownTraces = 0;
  struct Case {
    const char* name;
    int32_t button;
  };
  for (const Case& c : {Case{"Replace", 1}, Case{"Append", 2}}) {
    SCOPED_TRACE(c.name);
    Name("Kept");
    Choose(c.button);
    EXPECT_FALSE(DoSaveGraph_30());
    ASSERT_EQ(Named("Kept").size(), 1u);
    EXPECT_EQ(Named("Kept")[0], kept);
    EXPECT_EQ(Entries_Tree(kept), 1);
    EXPECT_EQ(Entries_Tree(Get_Tree(kept, 1)), 2) << "its traces stay";
    EXPECT_EQ(AllSeries(), series);
    EXPECT_EQ(Sequences(), sequences);
  }
  // No Replace/Append answer is pushed here: the name is new, so the failed save must remove both
  // the series and the sequence it made.
  Name("New");
  EXPECT_FALSE(DoSaveGraph_30());
  EXPECT_TRUE(Named("New").empty()) << "a new series goes again";
  EXPECT_EQ(Sequences(), sequences) << "and its sequence";
}

// With no title the first proposal is Graph_1, and it stays Graph_1 after Graph_1 was typed. Once
// Mine has been typed, Mine is proposed. A title of IV proposes IV_1.
TEST_F(GraphSave, TheNameProposedFollowsTheTitleAndTheLastName) {
  Row(1, 1);
  Row(2, 2);
  struct Case {
    const char* title;
    const char* proposed;
    const char* typed;
  };
  for (const Case& c : {Case{"", "Graph_1", "Graph_1"}, Case{"", "Graph_1", "Mine"}, Case{"", "Mine", "Mine"},
                        Case{"IV", "IV_1", "IV_1"}}) {
    SCOPED_TRACE(c.typed);
    std::strcpy(tree.method->graphs[0].title, c.title);
    // Checked before saving: a name already in use makes the save ask Replace/Append, and Append
    // is chosen so the existing series is kept.
    const bool exists = !Named(c.typed).empty();
    Name(c.typed);
    if (exists) Choose(2);
    ASSERT_TRUE(DoSaveGraph_30()) << LastError();
    ASSERT_FALSE(Asked_Responder().empty());
    const std::vector<std::string>& texts = Asked_Responder().front().texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.proposed), texts.end()) << "proposed " << c.proposed;
    EXPECT_FALSE(Named(c.typed).empty());
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
  }
}

// Each stored curve becomes a sweep of its own; a curve whose sweep an
// earlier row already gave is left out.
TEST_F(GraphSave, AParametricGraphStoresOneSweepPerCurve) {
  // Functions 4 and 5 give each sweep's x and y curve. With overlaySweeps set, each curve becomes
  // a sweep of its own.
  AnalysisFunctionRecord& time = tree.Add(AnalysisFunctionKind::TraceX, "Time");
  AnalysisFunctionRecord& curve = tree.Add(AnalysisFunctionKind::Trace, "Curve");
  tree.Plot(0, 0, 4, 5);
  tree.method->graphs[0].overlaySweeps = true;
  struct Row {
    std::vector<float> samples;
    int32_t points;
    int32_t sweep;  // 0: a new sweep, else the sweep of that earlier row
  };
  std::vector<TreeNode> sweeps;
  // Row 1 has 3 points and row 2 has 2; row 3 reuses row 1's sweep, so only two sweeps are saved.
  for (const Row& r : {Row{{1, 2, 3}, 3, 0}, Row{{5, 6, 7}, 2, 0}, Row{{}, 3, 1}}) {
    // Only rows that make a new sweep push it, so r.sweep - 1 indexes the rows that came before.
    TreeNode sweep = r.sweep > 0 ? sweeps[size_t(r.sweep - 1)] : AddSweep(r.samples);
    if (r.sweep == 0) {
      sweeps.push_back(sweep);
      auto& t = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
      t.xInterval = 0.5;
      t.traceCount = 1;
      // Interval and count are set on the first trace before it is written. The interval of 0.5 is
      // expected back on each saved x trace.
      ASSERT_TRUE(StoreTrace_DataFile(Get_Tree(sweep, 1), false, false, true));
    }
    for (AnalysisFunctionRecord* f : {&time, &curve}) {
      // Both functions take the same range, so x and y have r.points points each.
      f->rangeFirst = 0;
      f->rangeCount = r.points;
    }
    ASSERT_TRUE(StoreFunctionResultsToGraph_OnlineRun(*tree.method, series, GetEntry_Tree(sweep), 0, false));
  }
  Name("Curves");
  ASSERT_TRUE(DoSaveGraph_30()) << LastError();
  ASSERT_EQ(Named("Curves").size(), 1u);
  TreeNode saved = Named("Curves")[0];
  ASSERT_EQ(Entries_Tree(saved), 2) << "the third row repeats the first one's sweep";
  struct Pair {
    int32_t points;
    double interval;
  };
  const Pair pairs[] = {{3, 0.5}, {2, 0.5}};
  for (int32_t w = 0; w < 2; ++w) {
    TreeNode sweep = Get_Tree(saved, w + 1);
    ASSERT_EQ(Entries_Tree(sweep), 2);
    const auto& y = *static_cast<PulsedTrace*>(Get_Tree(sweep, 1));
    const auto& x = *static_cast<PulsedTrace*>(Get_Tree(sweep, 2));
    EXPECT_EQ(std::string(y.label), "Y_Curve");
    EXPECT_EQ(y.dataPoints, pairs[w].points);
    EXPECT_EQ(x.dataPoints, pairs[w].points);
    EXPECT_DOUBLE_EQ(x.xInterval, pairs[w].interval);
    EXPECT_EQ(y.traceWordC, 2);
  }
  // Three points at 0.5 span (3 - 1) * 0.5 = 1.0. Two points span only 0.5, so the page width is
  // 1.0.
  EXPECT_DOUBLE_EQ(static_cast<PulsedSeries*>(saved)->pageWidth, 1.0) << "the largest span";
}

}  // namespace
