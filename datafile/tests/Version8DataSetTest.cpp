// Version-8 data sets as the independent fixture script writes them: opening
// one is refused after the version questions, merging one converts its trees
// and copies its samples behind those of the open data set.
#include "datafile/tests/FileIOTestSupport.h"

#include "datafile/Convert8to9.h"
#include "datafile/FileIOStore.h"
#include "datafile/FileMerge.h"
#include "datafile/FilePaths.h"
#include "datafile/StimTreeMin.h"
#include "settings/Setup.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace StimMin;

namespace {

const char* const kRefused = "The old TARVO data file format is no longer supported ";

class Version8DataSetTest : public FileIOTest {
 protected:
  void SetUp() override {
    FileIOTest::SetUp();
    // As at start-up: the version-8 codecs and the stimulus codec.
    InitOldModules_Convert8to9();
    InitModule_StimTreeMin();
    ProgramKind_StimBase = 0;
  }
  // The fixtures of one byte order in a folder of their own ("le/" or "be/").
  std::string Fixtures(char order) {
    const std::string folder = order == '<' ? "le/" : "be/";
    RunPython_FileIOTest("datafile/tests/v8_fixtures.py", "'" + Path(folder) + "' '" + order + "'");
    EXPECT_TRUE(Exists_FilePaths(Path(folder + "Cell1.pul")));
    return folder;
  }
  void Forget() {
    cap.alerts.clear();
    cap.alertLines.clear();
    cap.lines.clear();
    cap.partial.clear();
  }
  bool QuestionAsked(const std::string& text) const {
    for (const std::string& a : cap.alerts) {
      if (a == text) return true;
    }
    return false;
  }
  // The samples at a trace's place in the open ".dat", read without the
  // program's loader (host order after the merge).
  std::vector<double> Stored(const PulsedTrace& t) {
    std::ifstream in(h().dataFileName, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<double> out;
    const std::size_t size = t.dataFormat == 2 ? 4 : 2;
    for (int32_t i = 0; i < t.dataPoints; ++i) {
      const std::size_t at = static_cast<std::size_t>(t.dataOffset) + size * static_cast<std::size_t>(i);
      if (at + size > bytes.size()) break;
      if (size == 2) {
        int16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        out.push_back(v);
      } else {
        float v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        out.push_back(v);
      }
    }
    return out;
  }
};

std::vector<double> Ramp(int32_t n, double first, double step) {
  std::vector<double> v;
  for (int32_t i = 0; i < n; ++i) v.push_back(first + step * i);
  return v;
}

TEST_F(Version8DataSetTest, OpeningIsRefusedAfterTheVersionQuestions) {
  const std::string le = Fixtures('<');
  for (bool writable : {false, true}) {
    Forget();
    EXPECT_FALSE(OpenDataSet(le + "Cell1.dat", writable));
    EXPECT_TRUE(cap.Saw(kRefused)) << writable;
    EXPECT_FALSE(h().dataFile.open);
  }
  // Version 6 is asked about only when the set would be written.
  std::filesystem::copy_file(Path(le + "Cell1.dat"), Path(le + "Old6.dat"));
  Forget();
  EXPECT_FALSE(OpenDataSet(le + "Old6.dat", false));
  EXPECT_FALSE(QuestionAsked("WARNING - Older 'Stim'-version: 6"));
  EXPECT_TRUE(cap.Saw(kRefused));
  Forget();
  EXPECT_FALSE(OpenDataSet(le + "Old6.dat", true));  // "Skip" is the default
  EXPECT_TRUE(QuestionAsked("WARNING - Older 'Stim'-version: 6"));
  EXPECT_FALSE(cap.Saw(kRefused));
  Forget();
  cap.choices = {2, 2};  // "Convert" for both files
  EXPECT_FALSE(OpenDataSet(le + "Old6.dat", true));
  EXPECT_TRUE(QuestionAsked("WARNING - Older 'Pulsed'-version: 6"));
  EXPECT_TRUE(cap.Saw(kRefused));
  EXPECT_FALSE(h().dataFile.open);
}

TEST_F(Version8DataSetTest, MergingConvertsTheTreesAndCopiesTheSamples) {
  for (char order : {'<', '>'}) {
    SCOPED_TRACE(order);
    const std::string folder = Fixtures(order);
    const std::string open = std::string(order == '<' ? "le" : "be") + "A.dat";
    ASSERT_TRUE(CreateDataSet(open));
    AcquireSweep(NewSeries(), 1, 20, 0.0f);
    CloseFiles_FileIO(true);
    ASSERT_TRUE(OpenDataSet(open, true));
    const auto openSamples = AllSamples();
    cap.chosenFiles = {Path(folder + "Cell1.dat")};
    DoMerge_FileIO();
    ASSERT_TRUE(cap.Saw("File merged: "));
    EXPECT_TRUE(Exists_FilePaths(Path(folder + "Cell1.pul")));  // the merged files stay as they were
    EXPECT_FALSE(Exists_FilePaths(Path(folder + "Cell1_v8.pul")));

    ASSERT_EQ(Entries_Tree(h().pulsedRoot), 2);
    EXPECT_EQ(Entries_Tree(h().stimRoot), 3);
    TreeNode group = Get_Tree(h().pulsedRoot, 2);
    EXPECT_EQ(static_cast<PulsedGroup*>(group)->experimentNumber, 7);
    ASSERT_EQ(Entries_Tree(group), 2);
    const int32_t sweeps[2] = {2, 1};
    const int32_t traces[3] = {3, 2, 2};
    const int32_t stimuli[3] = {2, 2, 3};  // behind the open file's one stimulation
    // Tree order: first trace, second trace, photometry, leak.
    const std::vector<std::vector<double>> samples = {
        Ramp(100, 0, 1), Ramp(100, 2000, 1), Ramp(100, 1000, 1), Ramp(100, 3000, 1),
        Ramp(100, 4000, 1), Ramp(100, 5000, 1), Ramp(50, 0.0, 0.5)};
    int32_t w = 0, k = 0;
    for (int32_t s = 1; s <= 2; ++s) {
      TreeNode series = Get_Tree(group, s);
      const int32_t ref = static_cast<PulsedSeries*>(series)->amplStateRef;
      EXPECT_EQ(ref, 1 + s);
      EXPECT_NE(GetSeries_AmplTree(ref), nullptr);
      ASSERT_EQ(Entries_Tree(series), sweeps[s - 1]);
      for (int32_t i = 1; i <= Entries_Tree(series); ++i, ++w) {
        TreeNode sweep = Get_Tree(series, i);
        EXPECT_EQ(static_cast<PulsedSweep*>(sweep)->stimIndex, stimuli[w]);
        ASSERT_EQ(Entries_Tree(sweep), traces[w]);
        for (int32_t t = 1; t <= Entries_Tree(sweep); ++t, ++k) {
          const auto& trace = *static_cast<PulsedTrace*>(Get_Tree(sweep, t));
          EXPECT_EQ(Stored(trace), samples[static_cast<std::size_t>(k)]) << "trace " << k;
        }
      }
    }
    EXPECT_EQ(k, 7);
    const auto structure = Structure();
    const auto all = AllSamples();
    EXPECT_EQ(std::vector<std::vector<float>>(all.begin(), all.begin() + 1), openSamples);
    CloseFiles_FileIO(true);
    ASSERT_TRUE(OpenDataSet(open, false));
    EXPECT_EQ(Structure(), structure);
    EXPECT_EQ(AllSamples(), all);
    CloseFiles_FileIO(false);
  }
}

TEST_F(Version8DataSetTest, ASkippedVersionQuestionLeavesTheOpenSetAlone) {
  const std::string le = Fixtures('<');
  {
    // A stimulus file of a version newer than 8 that this program does not know.
    std::fstream pgf(Path(le + "Cell1.pgf"), std::ios::in | std::ios::out | std::ios::binary);
    pgf.seekp(4 + 4 + 3 * 4);
    const char twelve[2] = {12, 0};
    pgf.write(twelve, 2);
  }
  ASSERT_TRUE(CreateDataSet("A.dat"));
  AcquireSweep(NewSeries(), 1, 20, 0.0f);
  const auto structure = Structure();
  cap.chosenFiles = {Path(le + "Cell1.dat")};
  DoMerge_FileIO();
  EXPECT_TRUE(QuestionAsked("WARNING - Newer 'Stim'-version: 12"));
  EXPECT_FALSE(cap.Saw("File merged: "));
  EXPECT_TRUE(h().dataFile.open);
  EXPECT_EQ(Structure(), structure);
}

}  // namespace
