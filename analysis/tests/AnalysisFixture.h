// An analysis method in memory for the run's tests: the analysis tree with
// one method, functions added by kind with the fields the run reads, the
// result matrix allocated, and (for the run) a data set with a sweep whose
// traces come from given samples and a stimulus sequence with one channel of
// three segments.
#pragma once

#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "display/ParserProcs.h"
#include "settings/Setup.h"
#include "stimulus/tests/StimTestSupport.h"
#include "tree/TreeTools.h"
#include "tree/tests/DataFileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

struct AnalysisTree {
  AnalysisTree() {
    OnlinePool_OnlineBase = DefineTree_OnlineProcs("AnalysisTest.VX");
    TreeNode root = Create_Tree(OnlinePool_OnlineBase, nullptr);
    OnlineRoot_OnlineBase = AsRoot_OnlineBase(root);
    method = AsMethod_OnlineBase(Create_Tree(OnlinePool_OnlineBase, root));
    std::strcpy(method->name, "IV");
    OnlineMethod_OnlineBase = method;
  }
  ~AnalysisTree() {
    OnlineMethod_OnlineBase = nullptr;
    OnlineRoot_OnlineBase = nullptr;
    Shutdown_Tree(OnlinePool_OnlineBase);
  }
  AnalysisTree(const AnalysisTree&) = delete;
  AnalysisTree& operator=(const AnalysisTree&) = delete;

  // A function of the kind measuring trace 1 over its whole segment, with
  // the notebook flag off.
  AnalysisFunctionRecord& Add(AnalysisFunctionKind kind, const char* label = "") {
    AnalysisFunctionRecord& f = *AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, method));
    std::memset(&f, 0, sizeof f);
    f.kind = static_cast<uint8_t>(kind);
    f.leftOperand = 1;
    f.rightOperand = HasXTrace_OnlineBase(f.kind) ? 0 : 1;
    f.rightBound = 1.0;
    f.yTrace = 1;
    f.cursorMode = IsCurveKind_OnlineBase(f.kind) ? 1 : 0;
    std::strncpy(f.label, label, sizeof f.label - 1);
    return f;
  }
  // Entry e of graph g plots function y against function x.
  void Plot(int32_t g, int32_t e, int16_t x, int16_t y) {
    method->graphs[g].active = true;
    method->graphs[g].overlay = true;
    if (OnlineRoot_OnlineBase->graphWindow[g] == 0) OnlineRoot_OnlineBase->graphWindow[g] = 1;
    GraphEntryRecord& entry = method->graphs[g].entries[e];
    entry.active = true;
    entry.xFunction = x;
    entry.yFunction = y;
  }

  AnalysisMethodRecord* method = nullptr;
};

// The results' settings every test starts from.
inline void ResultSettings(int32_t sweeps, int32_t results) {
  Settings_Setup.OnlineSweeps = sweeps;
  Settings_Setup.OnlineResults = results;
  Settings_Setup.OnlineMaxSwp = 10;
  Settings_Setup.OnlineExtend = false;
  Settings_Setup.IncludeAnaHeaders = true;
  Settings_Setup.NotebookDigits = 8;
  Settings_Setup.ScientUnits = false;
  std::strcpy(Settings_Setup.ASCIISeparator, "  ");
  Settings_Setup.OnlineControl = 0;
  Settings_Setup.WipeAtStart = true;
  Settings_Setup.BatchCommKind = 0;
}

class ResultsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResultSettings(100, 32);
    InitModule_OnlineRun();
    ASSERT_TRUE(Initialize_OnlineRun());
  }
  void TearDown() override { Shutdown_OnlineRun(); }

  // Starts a sweep and records the values as functions 1, 2, ...
  void Sweep(const std::vector<double>& values) {
    StartSweep_OnlineRun();
    for (size_t i = 0; i < values.size(); ++i) {
      AnalysisFunctionRecord f{};
      PutInMatrix_OnlineRun(f, values[i], false, "v", "");
    }
  }
  bool Store(int32_t g, bool restart = false) {
    return StoreFunctionResultsToGraph_OnlineRun(*tree.method, nullptr, 1, g, restart);
  }
  std::vector<int32_t> Visit(int32_t g, bool all) {
    std::vector<int32_t> rows;
    int32_t row = 0;
    uint8_t state = 0;
    while (ForEachDo_OnlineRun(g, all, row, state)) rows.push_back(row);
    return rows;
  }

  AnalysisTree tree;
};

// A data set with one sweep and a sequence of one channel: segment 1 of 10 ms
// at 0 V, segment 2 (the measured one) of 50 ms at -80 mV, segment 3 of 10 ms
// at 0 V; 0.1 ms per sample.
class RunFixture : public DataSetTest {
 protected:
  void SetUp() override {
    DataSetTest::SetUp();
    ResultSettings(100, 32);
    InitModule_OnlineRun();
    ASSERT_TRUE(Initialize_OnlineRun());
    Hooks_ParserProcs symbols{};
    symbols.lastResult = GetLastResult_OnlineRun;
    InstallHooks_ParserProcs(symbols);
    StimulationRecord& s = pool.AddSequence("IV", 1e-4, 3);
    std::strcpy(s.analysisName, "IV");
    stimulation = pool.Sequence(1);
    StimChannelRecord& c = pool.AddChannel(stimulation);
    c.linkedChannel = 1;
    c.relevantXSegment = 2;
    c.relevantYSegment = 2;
    std::strcpy(c.dacUnit, "V");
    std::strcpy(c.adcUnit, "A");
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01);
    pool.AddSegment(pool.Channel(1, 1), -0.08, 0.05);
    pool.AddSegment(pool.Channel(1, 1), 0.0, 0.01);
    series = NewSeries();
  }
  void TearDown() override {
    Shutdown_OnlineRun();
    InstallHooks_ParserProcs(Hooks_ParserProcs{});
    DataSetTest::TearDown();
  }

  // A new sweep of the series whose trace 1 holds the samples.
  TreeNode AddSweep(const std::vector<float>& samples, double time = 1000.0) {
    TreeNode sweep = NewSweep(series);
    auto& w = *static_cast<PulsedSweep*>(sweep);
    w.sweepCount = GetEntry_Tree(sweep);
    w.time = time;
    // Every output's holding as the acquisition records it with the sweep.
    for (int32_t c = 1; c <= Count_Stim(stimulation); ++c) {
      const StimChannelRecord& out = *AsChannel_Stim(Child_Stim(stimulation, c));
      if (out.stimOutputKind == static_cast<uint8_t>(StimOutputKind::Analog) && out.dacChannel >= 0 &&
          out.dacChannel <= 15) {
        w.daHoldings[out.dacChannel] = out.holding;
      }
    }
    TreeNode trace = NewTrace(sweep, samples, 2, 1.0);
    auto& t = *static_cast<PulsedTrace*>(trace);
    t.displaySlot = 1;
    t.adChannel = 1;
    t.daChannel = 1;
    std::strcpy(t.yUnit, "A");
    std::strcpy(t.xUnit, "s");
    return sweep;
  }

  TestPool_Stim pool;
  AnalysisTree tree;
  TreeNode stimulation = nullptr;
  TreeNode series = nullptr;
};
