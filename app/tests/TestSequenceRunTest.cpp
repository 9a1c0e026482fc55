// The built program runs a test sequence: with "VCTestZuzev" 4 and the
// amplifier's "TestSeries0" naming pool sequence "A", a protocol's TestZuzev
// event starts "A" as a series (on simulated data, as no interface is
// there). Each stored sweep gives the membrane resistance, which the next
// sweep's trace carries: the step of the stimulus between segments 1 and 2
// over the step of the stored current between them.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"
#include "tree/DataFileTrace.h"
#include "tree/Pulsed.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsequencerun {
namespace {

namespace fs = std::filesystem;
using K = ProtocolEventKind;
using namespace protocolroad;

// The protocol "Seal": one TestZuzev event, then a wait while the test
// series runs.
bool WriteSeal(const fs::path& file) {
  return WriteOneProtocol(file, "SealSeq.VX", "Seal", [](const AddEvent& add) {
    add(K::TestZuzev, 0);
    WaitPayload& w = As_ProtPayload<WaitPayload>(add(K::Wait, 0));
    w.WaitMode = 1;
    w.WaitTime = 3.0;
  });
}

class TestSequenceRun : public programrun::ProgramRunTest {
 protected:
  // The mean of the second half of samples [first, first + count).
  static double SecondHalf(const std::vector<float>& v, size_t first, size_t count) {
    double sum = 0.0;
    for (size_t i = first + count / 2; i < first + count / 2 * 2; ++i) sum += v[i];
    return sum / static_cast<double>(count / 2);
  }
};

TEST_F(TestSequenceRun, TheTestZuzevOfKindFourRunsTheSequenceAndFindsTheResistance) {
  const fs::path run = fs::path(dir) / "seq";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const int32_t holdOut = Key_RoadPool(run / "Quillbrooke.set", "HoldOut");
  const int32_t currentIn = Key_RoadPool(run / "Quillbrooke.set", "CurrentIn");
  ASSERT_GE(holdOut, 0);
  ASSERT_GE(currentIn, 0);
  // The stimulus on the amplifier's output, recorded on its current input.
  ASSERT_TRUE(WritePool(run / "Seal.pgf", int16_t(holdOut), int16_t(currentIn)));
  ASSERT_TRUE(WriteSeal(run / "Seal.pro"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "PgfFile", "PgfFile \"" + (run / "Seal.pgf").string() + "\""));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Seal.pro").string() + "\""));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "VCTestZuzev", "VCTestZuzev 4"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "TestSeries0", "TestSeries0 \"A\""));
  ASSERT_EQ(Run(run, "", kMacro_ProtocolRoad), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Execute protocol:   Seal"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("not found"), std::string::npos) << notebook;

  const fs::path data = DataFile(run);
  ASSERT_FALSE(data.empty()) << notebook;
  fs::copy_file(data, fs::path(dir) / "Seal.dat");
  ASSERT_TRUE(OpenDataSet("Seal.dat", false)) << notebook;
  TreeNode group = Get_Tree(h().pulsedRoot, Entries_Tree(h().pulsedRoot));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(Entries_Tree(group), 1) << notebook;
  TreeNode series = Get_Tree(group, 1);
  EXPECT_STREQ(static_cast<PulsedSeries*>(series)->label, "A");
  ASSERT_EQ(Entries_Tree(series), 2) << notebook;
  TreeNode sweep = Get_Tree(series, 1);
  TreeNode trace = Get_Tree(sweep, 1);
  PulsedTrace& t = *static_cast<PulsedTrace*>(trace);
  ASSERT_TRUE(LoadRawTrace_DataFile(sweep, trace, State_StimBase.dataBufferHeap, t.dataPoints, 0, true, true));
  const std::vector<float> first(t.samples, t.samples + t.loadedPoints);
  DeallocateTrace_DataFile(trace);
  ASSERT_EQ(first.size(), size_t(3 * kPoints));
  // Sweep 1 steps from 10 mV in segment 1 to 0 V in segment 2.
  const double deflection = SecondHalf(first, kPoints, kPoints) - SecondHalf(first, 0, kPoints);
  ASSERT_NE(deflection, 0.0);
  const double expected = -StepOf("A", 1) / deflection;
  const PulsedTrace& next = *static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, 2), 1));
  EXPECT_NEAR(next.sealResistance, expected, std::fabs(expected) * 1e-4) << notebook;
}

}  // namespace
}  // namespace testsequencerun
