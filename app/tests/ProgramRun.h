// A test that starts the built program in a configured folder of its own
// and reads back what it left there: the stimulus tree's codec registered so
// that its data file opens with the pool's records, its text files read with
// their line ends made '\n', and the data file it wrote found by its ending
// and opened, its samples as the independent reader finds them.
#pragma once

#include "app/tests/RunFolder.h"
#include "datafile/tests/FileIOTestSupport.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "tree/Pulsed.h"
#include "tree/TreeTools.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace programrun {

// The lines the independent reader prints for the traces of the data file
// `path`, one a trace in their order, the samples as text: a trace without
// values reads as NaN, which a stream of doubles does not take.
inline std::vector<std::string> ReaderLines(const std::string& path, const std::vector<const PulsedTrace*>& traces) {
  std::ostringstream a;
  a.precision(17);
  a << path;
  for (const PulsedTrace* t : traces)
    a << ' ' << t->dataOffset << ',' << t->dataPoints << ',' << int(t->dataFormat) << ',' << t->dataKind << ','
      << t->dataFactor << ',' << t->integerOffset;
  std::istringstream out(RunPython_FileIOTest("tree/tests/data_file.py", a.str()));
  std::string line;
  std::getline(out, line);  // the header line
  std::vector<std::string> lines;
  while (std::getline(out, line)) lines.push_back(line);
  return lines;
}

// The samples of each trace as the independent reader finds them in `path`.
inline std::vector<std::vector<double>> ReaderSamples(const std::string& path,
                                                      const std::vector<const PulsedTrace*>& traces) {
  std::vector<std::vector<double>> all;
  for (const std::string& line : ReaderLines(path, traces)) {
    std::istringstream values(line);
    all.emplace_back();
    for (double x = 0; values >> x;) all.back().push_back(x);
  }
  return all;
}

class ProgramRunTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    RegisterTreeCodec_TreeTools(TreeKind_TreeTools::Stimulus,
                                {Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                                 RamToFile_StimFile, RecordInit_StimFile,
                                 [](TreeNode root) { FillDefaultRoot_PgfPool(AsRoot_Stim(root)); }});
  }
  // The stimulus codec goes with this fixture: a data set of a later test
  // must not get a stimulus tree it does not expect.
  void TearDown() override {
    FileIOTest::TearDown();
    ClearTreeCodecs_TreeTools();
  }

  // Plays the macro file `macro` in the folder `run` with the program's
  // `options`, the notebook saved to notebook.txt and the output to out.txt;
  // the exit status, -1 when the program did not exit.
  static int Run(const std::filesystem::path& run, const std::string& options, const std::string& macro) {
    return RunMacro(run, options, macro);
  }

  // A file's bytes as they are.
  static std::string ReadBytes(const std::filesystem::path& p) { return programrun::ReadBytes(p); }

  // A text file the program left, its line ends made '\n'.
  static std::string Read(const std::filesystem::path& p) {
    std::string text = ReadBytes(p);
    for (char& c : text)
      if (c == '\r') c = '\n';
    return text;
  }

  // The data file the program left in `run`; empty when there is none.
  static std::filesystem::path DataFile(const std::filesystem::path& run) { return FindDataFile(run); }

  // Opens the data file the program left in `run`, copied into the test's
  // folder as `name`.
  ::testing::AssertionResult OpenDataFileOf(const std::filesystem::path& run, const std::string& name) {
    const std::filesystem::path data = DataFile(run);
    if (data.empty()) return ::testing::AssertionFailure() << "no data file in " << run;
    std::filesystem::copy_file(data, std::filesystem::path(dir) / name);
    if (!OpenDataSet(name, false)) return ::testing::AssertionFailure() << name << " does not open";
    return ::testing::AssertionSuccess();
  }

  // The last group of the open data set.
  static TreeNode LastGroup() { return Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot)); }

  // Opens the data file as OpenDataFileOf does; `series` gets the first
  // series of its last group, which must hold `sweeps` sweeps.
  ::testing::AssertionResult OpenSeriesOf(const std::filesystem::path& run, const std::string& name, int32_t sweeps,
                                          TreeNode& series) {
    const ::testing::AssertionResult opened = OpenDataFileOf(run, name);
    if (!opened) return opened;
    series = Get_Tree(LastGroup(), 1);
    if (series == nullptr) return ::testing::AssertionFailure() << name << " holds no series";
    if (Entries_Tree(series) != sweeps)
      return ::testing::AssertionFailure() << name << ": " << Entries_Tree(series) << " sweeps, not " << sweeps;
    return ::testing::AssertionSuccess();
  }

  // Adds the traces of the sweeps of `series` to `traces`, sweep by sweep;
  // each sweep must hold `perSweep` of them.
  static ::testing::AssertionResult SweepTraces(TreeNode series, int32_t perSweep,
                                                std::vector<const PulsedTrace*>& traces) {
    for (int32_t n = 1; n <= Entries_Tree(series); ++n) {
      TreeNode sweep = Get_Tree(series, n);
      if (Entries_Tree(sweep) != perSweep)
        return ::testing::AssertionFailure() << "sweep " << n << " holds " << Entries_Tree(sweep) << " traces";
      for (int32_t k = 1; k <= perSweep; ++k) traces.push_back(static_cast<const PulsedTrace*>(Get_Tree(sweep, k)));
    }
    return ::testing::AssertionSuccess();
  }
};

// The same with the program's folder "run" inside the test's folder.
class ProgramRunFolderTest : public ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    run = std::filesystem::path(dir) / "run";
    std::filesystem::create_directories(run);
  }
  std::filesystem::path run;
};

}  // namespace programrun
