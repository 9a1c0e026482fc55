#pragma once
// A stored series for the export benchmarks: a data file in a scratch
// folder with sweeps of 4 traces of 100,000 real32 samples each, written
// through the data file and released from memory, so that an export reads
// them back as it would after a recording.
#include <cstdint>
#include <string>
#include <vector>

#include "BenchScratch.h"
#include "export/ExpBase.h"
#include "tree/Tree.h"

inline constexpr int32_t kTraces_ExportDataSet = 4;
inline constexpr int32_t kPoints_ExportDataSet = 100000;
inline constexpr double kInterval_ExportDataSet = 1e-5;

// The value stored at point i of a trace: the plain writers the exports
// are timed against compute the same numbers.
float Sample_ExportDataSet(int32_t sweep, int32_t trace, int32_t i);

struct ExportDataSet {
  std::vector<uint64_t> scratch = std::vector<uint64_t>(1 << 20);
  BenchScratch scratchFolder;
  const std::string folder;  // the scratch folder, ending in '/'
  TreeNode series = nullptr;

  // `tag` names the scratch folder.
  ExportDataSet(int32_t sweeps, const char* tag);
  ~ExportDataSet();
  ExportDataSet(const ExportDataSet&) = delete;
  ExportDataSet& operator=(const ExportDataSet&) = delete;

  // Exports the series into `name` in the scratch folder, overwriting.
  void Export(ExportFormat format, const std::string& name);
};
