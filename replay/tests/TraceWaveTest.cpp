// The target trace's samples replaced from Igor binary waves of either
// version and byte order, written by a script from the byte layout, and its
// shown page written as a wave that python3-igor reads.
#include "platform/FileSys.h"
#include "replay/TreeProcsIgor.h"
#include "replay/tests/OpsFixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

struct PythonWave {
  std::string header;  // name, data units, X units, X step
  std::vector<double> values;
};

class TraceWave : public OpsFixture {
 protected:
  void TearDown() override {
    ClearFaultPlan_FileSys();
    OpsFixture::TearDown();
  }

  // One series of one sweep of one trace, shown, and the trace the target.
  TreeNode ShownTrace(int32_t points = 100) {
    TreeNode series = OpsSeries(1, 1, [](int32_t, int32_t, int32_t i) { return std::cos(0.05 * i) * 1e-9 * (i - 40); },
                                points, 1, "IV", 2);
    static_cast<PulsedSeries*>(series)->pageWidth = points * 1e-4;
    TreeNode trace = TraceAt(series, 1, 1);
    std::strcpy(Tr(trace).xUnit, "s");
    std::strcpy(Tr(trace).yUnit, "A");
    OpenOscilloscope();
    OpenReplay(trace);
    EXPECT_TRUE(ShowAndAnalyze_TreeProcs(false, false));
    return trace;
  }
  std::string Path(const char* name) const { return dir + name; }
  static PythonWave Python(const std::string& arguments) {
    std::istringstream out(RunPython_TreeTest("../../replay/tests/trace_waves.py", arguments));
    PythonWave wave;
    if (arguments.rfind("read", 0) == 0) std::getline(out, wave.header);
    for (double x = 0; out >> x;) wave.values.push_back(x);
    return wave;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Alerted(const std::string& text) {
    for (const ModalQuestion& q : Asked_Responder())
      for (const std::string& t : q.texts)
        if (t.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(TraceWave, AnExportedWaveIsReadByTheIgorPackageAndImportsBack) {
  TreeNode trace = ShownTrace();
  const std::vector<float> samples = Stored(trace);
  const std::string path = Path("shown.ibw");
  ASSERT_TRUE(ExportTraceToFile_TreeProcs(3, StrRef(path)));
  const PythonWave wave = Python("read " + path);
  // The wave is named after the file, as a legal wave name.
  EXPECT_EQ(wave.header, "shown_ibw 'A' 's' 0.0001");
  ASSERT_EQ(wave.values.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(float(wave.values[i]), samples[i]) << i;

  std::vector<float> zeros(samples.size(), 0.0f);
  ASSERT_TRUE(ReplaceTraceSamples_TreeProcs(trace, zeros.data(), int32_t(zeros.size()), false));
  ASSERT_TRUE(ImportTraceFromWave_TreeProcs(StrRef(path), trace, false));
  EXPECT_EQ(Stored(trace), samples);
}

TEST_F(TraceWave, WavesOfEitherVersionAndByteOrderImport) {
  const struct {
    const char* version;
    const char* order;
  } cases[] = {{"2", "'<'"}, {"2", "'>'"}, {"5", "'<'"}, {"5", "'>'"}};
  TreeNode trace = ShownTrace(100);
  for (const auto& c : cases) {
    const std::string path = Path("fixture.ibw");
    // More points than the trace: the first ones replace its samples.
    const PythonWave wave = Python(std::string("write ") + path + " " + c.version + " " + c.order + " f4 130");
    ASSERT_EQ(wave.values.size(), 130u);
    ASSERT_TRUE(ImportTraceFromWave_TreeProcs(StrRef(path), trace, false)) << c.version << c.order;
    const std::vector<float> stored = Stored(trace);
    ASSERT_EQ(stored.size(), 100u);
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], float(wave.values[i])) << c.version << c.order << i;
  }
}

struct RefusedCase {
  const char* arguments;  // of the fixture script; nullptr: no file
  const char* message;
  bool alertAnyway;       // an alert although the import is not interactive
};

TEST_F(TraceWave, WavesThatCannotFillTheTraceChangeNothingAndSaySo) {
  TreeNode trace = ShownTrace(100);
  const std::vector<float> before = Stored(trace);
  const std::string path = Path("refused.ibw");
  const RefusedCase cases[] = {
      {"5 '>' f4 99", "Wave has fewer points than Trace", false},
      {"2 '<' f8 100", "This IGOR-wave is not of type 4-byte real (float)", false},
      {nullptr, "Error opening file", false},
  };
  for (const RefusedCase& c : cases) {
    Remove_FileSys(path);
    if (c.arguments != nullptr) Python("write " + path + " " + c.arguments);
    Reset_Responder();
    EXPECT_FALSE(ImportTraceFromWave_TreeProcs(StrRef(path), trace, false)) << c.message;
    EXPECT_EQ(Alerted(c.message), c.alertAnyway) << c.message;
    EXPECT_TRUE(NotebookHas(c.message)) << c.message;
    EXPECT_EQ(Stored(trace), before) << c.message;
  }
  // A version the reader does not know is an alert whoever asked.
  std::string bytes(400, '\0');
  bytes[0] = 3;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  Reset_Responder();
  EXPECT_FALSE(ImportTraceFromWave_TreeProcs(StrRef(path), trace, false));
  EXPECT_TRUE(Alerted("This IGOR-wave has an unknown format"));
  EXPECT_EQ(Stored(trace), before);
}

// A wave export used to write straight into the chosen file.
TEST_F(TraceWave, AFailedWaveExportKeepsTheOldFile) {
  ShownTrace();
  const std::string path = Path("kept.ibw");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "old wave\n";
  FaultPlan_FileSys plan;
  plan.failWriteAt = 2;  // the samples, after the header
  plan.writeCode = kDiskFull_FileSys;
  SetFaultPlan_FileSys(plan);
  EXPECT_FALSE(ExportTraceToFile_TreeProcs(3, StrRef(path)));
  ClearFaultPlan_FileSys();
  EXPECT_TRUE(Alerted("Error writing file"));
  EXPECT_EQ(Read(path), "old wave\n");
  EXPECT_FALSE(Exists_FileSys(path + ".part"));
}

}  // namespace
