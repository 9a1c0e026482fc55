// A data set in a scratch folder for the tests of the data file modules: the
// trees of a new data set, a scratch vector and sample heap in the run state,
// a ".dat" file with a "DAT1" header open for writing, and traces made from
// given samples.
#pragma once

#include "platform/FileSys.h"
#include "settings/Setup.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/tests/TreeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class DataSetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static TreeHandle& h() { return State_StimBase.handle; }
  // Creates (or re-creates) the data file with a fresh header, open for writing.
  void OpenNewDataFile();
  // Opens an existing data file (read-only unless writable) and reads its header.
  bool OpenDataFile(const std::string& path, bool writable);
  void SetScratchBytes(int32_t bytes);

  TreeNode NewSeries();
  TreeNode NewSweep(TreeNode series);
  // A trace whose samples (memory units) are given; not yet stored.
  TreeNode NewTrace(TreeNode sweep, const std::vector<float>& samples, uint8_t format, double factor,
                    double integerOffset = 0.0);
  std::vector<float> Loaded(TreeNode trace) const;
  // Runs `step` with "FileFlush" on and the first sync failing; gives its
  // result. SetUp turns "FileFlush" off again for the next test.
  template <class Step>
  bool WithFailingFlush(Step step) {
    Settings_Setup.FileFlush = 1;
    FaultPlan_FileSys plan;
    plan.failSyncAt = 1;
    SetFaultPlan_FileSys(plan);
    const bool result = step();
    ClearFaultPlan_FileSys();
    return result;
  }

  std::unique_ptr<NotebookCapture_TreeTest> notebook;
  std::string dir;
  std::string datPath;
  std::vector<uint64_t> scratch;
  TreeNode group = nullptr;
};

// Samples as stored in memory: a ramp with a sign change, a few large values.
std::vector<float> Ramp_DataFileTest(int32_t n, double step, double start);
