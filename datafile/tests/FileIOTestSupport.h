// A scratch data-set world for the data-file tests: a temporary folder, the
// run state with a scratch vector and sample heap, a small stimulus codec,
// scripted answers for alerts and the file chooser, a fixed clock and user,
// and the notebook lines captured. Helpers acquire sweeps the way the
// acquisition engine does: samples stored first, then the sweep appended.
#pragma once

#include "tree/RunState.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct Capture_FileIOTest {
  std::vector<std::string> lines;       // finished notebook lines
  std::vector<std::string> alertLines;  // highlighted notebook lines
  std::vector<std::string> alerts;      // OK alerts and choice texts
  std::vector<std::string> ioErrors;
  std::deque<int32_t> choices;          // answers; empty = the default button
  std::deque<std::string> chosenFiles;  // answers of the file chooser; empty = cancel
  std::vector<std::string> filePrompts;
  int32_t beeps = 0;
  bool optionKey = false;
  int32_t controlToFront = 0;
  std::string partial;
  bool Saw(const std::string& text) const;  // in any of the captured texts
};

class FileIOTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static TreeHandle& h() { return State_StimBase.handle; }
  std::string Path(const std::string& name) const { return dir + name; }

  // New data set (non-interactive), open for writing.
  bool CreateDataSet(const std::string& name);
  bool OpenDataSet(const std::string& name, bool writable);
  // A new series in the last group with its stimulation and amplifier-state series.
  TreeNode NewSeries();
  // Adds, stores and appends one sweep of `traces` int16 traces.
  TreeNode AcquireSweep(TreeNode series, int32_t traces, int32_t points, float base);
  // Every sample of every trace, for comparing data sets.
  std::vector<std::vector<float>> AllSamples();
  std::vector<std::string> Structure();  // one line per node: level and its counters
  static int32_t Count(int32_t level);
  // Empties the scratch folder, for the next round of a loop over faults.
  void EmptyFolder() const;
  // Name and bytes of every file in the scratch folder.
  std::map<std::string, std::string> Files() const;
  // Opens a data set that a stopped merge or rebuild may have left. A
  // read-only open that finds it needing recovery must write nothing and say
  // so; an open for modification then restores it. Ends with the set open
  // read-only; TRUE when the read-only open was refused.
  bool OpenAfterStop(const std::string& name);

  Capture_FileIOTest cap;
  std::string dir;
  std::vector<uint64_t> scratch;
};

std::string RunPython_FileIOTest(const std::string& script, const std::string& arguments);
