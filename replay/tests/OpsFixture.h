// The tree operations over a data file whose series carry their own
// stimulation in the data file's stimulus tree: traces real32 (or another
// format) with their AD and DA channel 1, marks set as a test needs, and the
// stored samples read back by our reader and by the independent one.
#pragma once

#include "replay/TreeProcsOps.h"
#include "replay/tests/ReplayFixture.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimTree.h"
#include "tree/DataFileTrace.h"
#include "tree/TreeTools.h"
#include "tree/VectorUt.h"
#include "tree/tests/TreeTestSupport.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

class OpsFixture : public ReplayFixture {
 protected:
  void SetUp() override {
    InitModule_StimTree();
    ReplayFixture::SetUp();
    ASSERT_NE(h().stimRoot, nullptr);
    InitOps_TreeProcs();
  }
  void TearDown() override {
    ReplayFixture::TearDown();
    ClearTreeCodecs_TreeTools();
  }

  using Values = std::function<double(int32_t sweep, int32_t trace, int32_t i)>;

  // A series of sweeps of one stimulation; trace t of sweep w holds f(w, t, i).
  TreeNode OpsSeries(int32_t sweeps, int32_t traces, const Values& f, int32_t points = 100, int32_t averageCount = 1,
                     const char* label = "IV", uint8_t format = 2) {
    TreeNode stim = GenDefStimulus_PgfPool(h().stimTree, h().stimRoot, StrRef::FromC(label));
    EXPECT_NE(stim, nullptr);
    AsStimulation_Stim(stim)->numberSweeps = sweeps;
    const int32_t index = Entries_Tree(h().stimRoot);
    TreeNode series = NewSeries(0.01, label);
    static_cast<PulsedSeries*>(series)->numberOfSweeps = sweeps;
    for (int32_t w = 1; w <= sweeps; ++w) {
      TreeNode sweep = NewSweep(series);
      static_cast<PulsedSweep*>(sweep)->stimIndex = index;
      for (int32_t t = 1; t <= traces; ++t) {
        TreeNode trace = NewTrace(sweep, Samples(points, [&](int32_t i) { return f(w, t, i); }), t, format);
        PulsedTrace& r = Tr(trace);
        r.adChannel = r.daChannel = 1;
        r.averageCount = averageCount;
      }
    }
    return series;
  }

  static PulsedTrace& Tr(TreeNode n) { return *static_cast<PulsedTrace*>(n); }
  static TreeNode TraceAt(TreeNode series, int32_t sweep, int32_t trace) {
    return Get_Tree(Get_Tree(series, sweep), trace);
  }
  static TreeNode StimOf(TreeNode series) {
    return StimulationOfSweep_TreeProcs(Get_Tree(series, 1));
  }
  static TreeNode LastSeries() {
    TreeNode root = h().pulsedRoot;
    TreeNode g = Get_Tree(root, Entries_Tree(root));
    return Get_Tree(g, Entries_Tree(g));
  }

  // Marks the node and everything below it (and its containers).
  static void MarkBelow(TreeNode node) {
    SetMark_TreeTools(node, &node, GetLevel_Tree(node));
    for (int32_t i = 1; i <= Entries_Tree(node); ++i) MarkBelow(Get_Tree(node, i));
  }

  static std::vector<float> Stored(TreeNode trace) {
    std::vector<float> v;
    EXPECT_TRUE(ReadTraceSamples_TreeProcs(GetParent_Tree(trace), trace, v, Tr(trace).dataPoints));
    return v;
  }

  // The trace as the independent reader takes it.
  static std::string Descriptor(TreeNode trace) {
    const PulsedTrace& t = Tr(trace);
    std::ostringstream d;
    d.precision(17);
    d << t.dataOffset << ',' << t.dataPoints << ',' << int(t.dataFormat) << ',' << t.dataKind << ',' << t.dataFactor
      << ',' << t.integerOffset;
    return d.str();
  }
  // "ok" when the result's stored samples are what numpy makes of the sources.
  static std::string ReadBack(const std::string& mode, TreeNode result, const std::vector<TreeNode>& sources) {
    std::vector<std::string> described;
    for (TreeNode s : sources) described.push_back(Descriptor(s));
    return ReadBack(mode, result, described);
  }
  static std::string ReadBack(const std::string& mode, TreeNode result, const std::vector<std::string>& sources) {
    std::string arguments = std::string(h().dataFileName) + " " + mode + " " + Descriptor(result);
    for (const std::string& s : sources) arguments += " " + s;
    std::string out = RunPython_TreeTest("../../replay/tests/ops_readback.py", arguments);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
};
