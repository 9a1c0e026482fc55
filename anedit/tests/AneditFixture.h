// An analysis pool in memory for the editor's tests: methods named as asked,
// each with one Extremum function, and optionally a data file's own analysis
// tree standing for the assigned pool.
#pragma once

#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

struct AneditTest : ::testing::Test {
  void SetUp() override {
    savedControl = Settings_Setup.OnlineControl;
    savedAssigned = UseAssignedPool_OnlineBase;
    InitAnalyses_94();
  }
  void TearDown() override {
    State_StimBase.handle.onlinePlotTree = nullptr;
    State_StimBase.handle.onlinePlotRoot = nullptr;
    Shutdown_OnlineProcs();
    Shutdown_Tree(plot);
    Settings_Setup.OnlineControl = savedControl;
    UseAssignedPool_OnlineBase = savedAssigned;
  }

  static AnalysisMethodRecord* AddMethod(Tree tree, TreeNode root, const char* name) {
    auto* m = AsMethod_OnlineBase(Create_Tree(tree, root));
    FillDefaultMethod_OnlineProcs(AsRoot_OnlineBase(root), m);
    std::strncpy(m->name, name, sizeof m->name - 1);
    FillDefaultFunction_OnlineProcs(AsFunction_OnlineBase(Create_Tree(tree, m)),
                                    static_cast<int32_t>(AnalysisFunctionKind::Extremum));
    return m;
  }
  // The pool holds exactly the named methods.
  void Pool(std::initializer_list<const char*> names) {
    TreeNode first = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1);
    Delete_Tree(OnlinePool_OnlineBase, first);
    for (const char* n : names) AddMethod(OnlinePool_OnlineBase, OnlineRoot_OnlineBase, n);
    OnlineMethod_OnlineBase = GetMethod_OnlineBase(OnlineRoot_OnlineBase, 1);
    ActiveMethodIndex_OnlineBase = 1;
    MethodScrollOffset_OnlineBase = 0;
  }
  // A data file's analysis tree with the named methods.
  AnalysisRootRecord* Assigned(std::initializer_list<const char*> names) {
    plot = DefineTree_OnlineProcs("AneditPlot.VX");
    TreeNode root = Create_Tree(plot, nullptr);
    FillDefaultRoot_OnlineProcs(AsRoot_OnlineBase(root));
    for (const char* n : names) AddMethod(plot, root, n);
    State_StimBase.handle.onlinePlotTree = plot;
    State_StimBase.handle.onlinePlotRoot = root;
    return AsRoot_OnlineBase(root);
  }

  Tree plot = nullptr;
  int8_t savedControl = 0;
  uint8_t savedAssigned = 0;
};
