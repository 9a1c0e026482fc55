// The lock-in in the running program: a sequence whose first channel plays a
// lock-in sine and records it, with a second channel computing Real(Y) and
// Imag(Y) from it, is acquired by a macro; the simulated acquisition reads
// the input as the stimulus template, a 1 S conductance, which the data
// file's lock-in traces must show, and the notebook gets the report.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/LockInPool.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "tree/Pulsed.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LockInRun : public programrun::ProgramRunFolderTest {
 protected:
  // The configuration with the pool "Lock" and lock-in on in `mode`, with
  // the Manual calibration and the notebook report.
  ::testing::AssertionResult Prepare(const fs::path& folder, int mode, int32_t sineCycles = 20) {
    if (!CopyConfiguration_ConfiguredStart(folder)) return ::testing::AssertionFailure() << "no configuration";
    const fs::path set = folder / "Quillbrooke.set";
    const int32_t holdOut = Key_RoadPool(set, "HoldOut");
    const int32_t currentIn = Key_RoadPool(set, "CurrentIn");
    const fs::path pool = folder / "Lock.pgf";
    if (holdOut < 0 || currentIn < 0 ||
        !Write_LockInPool(pool, int16_t(holdOut == 0 ? 1 : 0), int16_t(currentIn == 0 ? 1 : 0), sineCycles,
                          {LockInTraceKind::RealY, LockInTraceKind::ImagY}) || !Name_RoadPool(folder, pool))
      return ::testing::AssertionFailure() << "no pool";
    // A first start with lock-in on makes the lock-in settings the
    // configured amplifier's; the quit stores them.
    if (!SetKey_ConfiguredStart(folder, "LockInOn", "LockInOn TRUE") ||
        Run(folder, "", "MACRO-FILE 900\n  @  File  \"Quit\"\n") != 0)
      return ::testing::AssertionFailure() << Read(folder / "out.txt");
    // Edited by hand, the stored file is taken without its checksum.
    if (SetKey_ConfiguredStart(folder, "CRC", "CRC 0") &&
        SetKey_ConfiguredStart(folder, "LockIn_LMode", "LockIn_LMode " + std::to_string(mode)) &&
        SetKey_ConfiguredStart(folder, "LockIn_Calibration", "LockIn_Calibration 2") &&
        SetKey_ConfiguredStart(folder, "LockIn_WriteFlag", "LockIn_WriteFlag TRUE"))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the lock-in keys are missing";
  }
};

// A sweep of over a second is recorded chunk by chunk, its lock-in traces
// computed block by block as the points arrive: they hold the same values.
TEST_F(LockInRun, AnAcquiredLockInSineGivesItsTracesAndItsReport) {
  const struct {
    const char* what;
    int32_t sineCycles;
  } cases[] = {{"a sweep read whole", 20}, {"a sweep read chunk by chunk", 1000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const fs::path folder = run / std::to_string(k.sineCycles);
    fs::create_directories(folder);
    ASSERT_TRUE(Prepare(folder, 1, k.sineCycles));
    ASSERT_EQ(Run(folder, "", "MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n"), 0)
        << Read(folder / "out.txt");
    const std::string notebook = Read(folder / "notebook.txt");
    EXPECT_NE(notebook.find("  Phase:"), std::string::npos) << notebook;

    TreeNode series = nullptr;
    const std::string copy = "Lock" + std::to_string(k.sineCycles) + ".dat";
    ASSERT_TRUE(OpenSeriesOf(folder, copy, 1, series)) << notebook;
    std::vector<const PulsedTrace*> traces;
    ASSERT_TRUE(SweepTraces(series, 3, traces));
    // The reader prints a value that is not computed as "nan", which a
    // stream of doubles does not read.
    std::vector<std::vector<double>> reader;
    for (const std::string& line : programrun::ReaderLines(Path(copy), traces)) {
      std::istringstream words(line);
      reader.emplace_back();
      for (std::string w; words >> w;) reader.back().push_back(std::strtod(w.c_str(), nullptr));
    }
    ASSERT_EQ(reader.size(), 3u);
    // The averages after the first 5 ms (5 averages) lie in the sine segment.
    const std::vector<double>& re = reader[1];
    const std::vector<double>& im = reader[2];
    const size_t last = 5 + static_cast<size_t>(k.sineCycles);
    ASSERT_GE(re.size(), last);
    ASSERT_GE(im.size(), last);
    EXPECT_TRUE(std::isnan(re[0])) << "a constant segment has no lock-in value";
    for (size_t i = 5; i < last; ++i) {
      EXPECT_NEAR(re[i], 1.0, 0.01) << i;
      EXPECT_NEAR(im[i], 0.0, 0.01) << i;
    }
    EXPECT_EQ(std::string(traces[1]->label).substr(0, 7), "Real(Y)");
  }
}

}  // namespace

namespace {

// The remote "LockIn" query answers the last computation's CM and GM: in
// On Cell mode those of the 1 S conductance are 0 F and 1 S.
TEST_F(LockInRun, TheRemoteQueryGivesTheLastValues) {
  ASSERT_TRUE(Prepare(run, 3));
  fs::create_directories(run / "batch");
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommKind", "BatchCommKind 1"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommPath", "BatchCommPath \"" + (run / "batch").string() + "/\""));
  std::string client = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tools/batch_client.py " +
                       (run / "batch").string() + " --timeout 60";
  for (const char* c : {"GetParameters LockIn", "block:ExecuteSequence Lock|Query", "wait:Query=Query_Idle",
                        "GetParameters LockIn", "Terminate"})
    client += std::string(" '") + c + "'";
  const std::string script = std::string(QB_PROGRAM) + " --headless --real-clock --quit-after 120 --directory " +
                             run.string() + " > " + (run / "out.txt").string() + " 2>&1 & P=$!; " + client + " > " +
                             (run / "client.txt").string() + " 2>&1; R=$?; kill -TERM $P; wait $P; exit $R";
  const int rc = std::system(script.c_str());
  const std::string transcript = Read(run / "client.txt");
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << transcript << Read(run / "out.txt");
  std::vector<std::string> replies;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("< Reply_GetParameters ", 0) == 0) replies.push_back(line.substr(22));
  }
  ASSERT_EQ(replies.size(), 2u) << transcript;
  EXPECT_EQ(replies[0], "0.0, 0.0") << "nothing computed yet";
  const std::size_t comma = replies[1].find(',');
  ASSERT_NE(comma, std::string::npos) << replies[1];
  EXPECT_NEAR(std::strtod(replies[1].c_str(), nullptr), 0.0, 1e-6) << replies[1];
  EXPECT_NEAR(std::strtod(replies[1].c_str() + comma + 1, nullptr), 1.0, 0.01) << replies[1];
}

}  // namespace

namespace {

// Without the measured calibration it asks for, a lock-in series is refused
// before its first sweep: the notebook says why and nothing is computed.
TEST_F(LockInRun, ASeriesWithoutItsMeasuredCalibrationIsRefused) {
  ASSERT_TRUE(Prepare(run, 1));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "LockIn_Calibration", "LockIn_Calibration 0"));
  ASSERT_EQ(Run(run, "", "MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n  @  File  \"Quit\"\n"), 0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("SetupSeries - illegal LockIn parameters."), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("  Phase:"), std::string::npos) << notebook;
}

}  // namespace
