// A protocol run as a user runs it: the built program is started headless
// with a macro that presses the Control window's first protocol button. The
// protocol of the ".pro" file repeats three times: sequence "A", then by an
// IF on the analysis of A's last sweep "B" or "C". With the threshold below
// A's step the data file holds A, B three times; above it A, C; the samples
// are the sequences' templates as the independent reader finds them.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"
#include "tree/Pulsed.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using namespace protocolroad;

class ProtocolRoad : public programrun::ProgramRunTest {
 protected:
  // A configured folder with the pool and the protocol file of `threshold`.
  fs::path Prepare(const std::string& name, double threshold) {
    const fs::path run = fs::path(dir) / name;
    fs::create_directories(run);
    EXPECT_TRUE(CopyConfiguration_ConfiguredStart(run));
    EXPECT_TRUE(Install(run, threshold));
    return run;
  }
  static int Run(const fs::path& run, const std::string& options, const char* macro = kMacro_ProtocolRoad) {
    return ProgramRunTest::Run(run, options, macro);
  }
};

class ProtocolRoadBranch : public ProtocolRoad, public testing::WithParamInterface<double> {};

TEST_P(ProtocolRoadBranch, TheDataFileHoldsTheBranchTakenThreeTimes) {
  const double threshold = GetParam();
  const fs::path run = Prepare("branch", threshold);
  ASSERT_EQ(Run(run, "--screenshot " + (run / "end.png").string()), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_NE(notebook.find("Execute protocol:   Branch"), std::string::npos) << notebook;
  ASSERT_NE(notebook.find("IF result: Analysis = "), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Series \"A\": simulated data, no interface acquired it."), std::string::npos) << notebook;
  ASSERT_TRUE(OpenDataFileOf(run, "Branch.dat")) << notebook;
  TreeNode group = LastGroup();
  ASSERT_NE(group, nullptr);
  const std::string second = threshold < 0.02 ? "B" : "C";
  const std::vector<std::string> expected = {"A", second, "A", second, "A", second};
  ASSERT_EQ(Entries_Tree(group), int32_t(expected.size())) << notebook;
  std::vector<const PulsedTrace*> traces;
  std::vector<double> steps;
  for (int32_t n = 1; n <= Entries_Tree(group); ++n) {
    TreeNode series = Get_Tree(group, n);
    const std::string label(StrRef(static_cast<PulsedSeries*>(series)->label).view());
    EXPECT_EQ(label, expected[size_t(n - 1)]) << n;
    // The configured interface did not answer: the data are simulated, and
    // the series says so.
    EXPECT_EQ(std::string(StrRef(static_cast<PulsedSeries*>(series)->comment).view()).rfind("SIMULATED DATA; ", 0), 0u)
        << n;
    int32_t sweeps = 0;
    for (const Sequence& s : kSequences)
      if (expected[size_t(n - 1)] == s.name) sweeps = s.sweeps;
    ASSERT_EQ(Entries_Tree(series), sweeps) << n << " " << notebook;
    for (int32_t w = 1; w <= sweeps; ++w) {
      traces.push_back(static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, w), 1)));
      steps.push_back(StepOf(expected[size_t(n - 1)], w));
      ASSERT_EQ(traces.back()->dataPoints, 3 * kPoints);
    }
  }
  // The independent reader finds each sweep's template: the step, then
  // holding.
  const std::vector<std::vector<double>> samples = programrun::ReaderSamples(Path("Branch.dat"), traces);
  ASSERT_EQ(samples.size(), traces.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    ASSERT_EQ(samples[k].size(), size_t(3 * kPoints)) << k;
    EXPECT_NEAR(samples[k][kPoints / 2], steps[k], 0.5 / 3200.0) << k;
    EXPECT_NEAR(samples[k][kPoints + kPoints / 2], 0.0, 1e-9) << k;
    EXPECT_NEAR(samples[k][2 * kPoints + kPoints / 2], 0.0, 1e-9) << k;
  }
}

// The Protocols menu runs the protocols of the pool; its entries keep their
// macro names "Execute Protocol n" whatever protocol they show.
TEST_F(ProtocolRoad, TheProtocolsMenuRunsAProtocolOfThePool) {
  const fs::path run = Prepare("menu", 0.025);
  ASSERT_EQ(Run(run, "", "MACRO-FILE 900\n  @  File  \"New...\"\n  @  Protocols  \"Execute Protocol 1\"\n  @  File  \"Quit\"\n"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Execute protocol:   Branch"), std::string::npos) << notebook;
  ASSERT_TRUE(OpenDataFileOf(run, "Menu.dat")) << notebook;
  TreeNode group = LastGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 6) << notebook;
  EXPECT_STREQ(static_cast<PulsedSeries*>(Get_Tree(group, 6))->label, "C");
}

// Sweep events acquire their sequence sweep by sweep into one series; once
// its last sweep is in, the next Sweep event starts a new series.
TEST_F(ProtocolRoad, SweepEventsFillOneSeriesAndTheNextStartsANewOne) {
  const fs::path run = Prepare("sweeps", 0.015);
  ASSERT_TRUE(WriteSweepProtocol(run / "Branch.pro"));
  ASSERT_EQ(Run(run, ""), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  ASSERT_TRUE(OpenDataFileOf(run, "Sweeps.dat")) << notebook;
  TreeNode group = LastGroup();
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 2) << notebook;
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 1)), 3) << notebook;
  EXPECT_EQ(Entries_Tree(Get_Tree(group, 2)), 1) << notebook;
}

// 15 mV lies below A's last step of 20 mV, 25 mV above it.
INSTANTIATE_TEST_SUITE_P(Thresholds, ProtocolRoadBranch, testing::Values(0.015, 0.025));

}  // namespace
