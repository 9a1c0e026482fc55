// Two instances of the built program record one experiment together: the
// partner runs headless as the receiver of the batch files and acquires its
// sweep into its own data file (driven by tools/batch_client.py); then the
// controlling instance starts as the sender on the same files and acquires
// a sequence whose channel declares "SLAVE=1". After each of its sweeps it
// asks the partner where its sweep lies and reads the partner's samples
// straight from the partner's file. Its own file then holds the partner's
// samples, byte for byte, in place of what its own input recorded; the
// independent reader finds the partner's samples in the partner's file.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"

#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSegment = 200;  // points per segment, three segments

// The pool "Test", "P": P has three sweeps that step to `step` volts in their
// first segment and then hold at 0 V, recorded as 4-byte reals; its channel
// carries `text` as its build instruction.
bool WritePartnerPool(const fs::path& file, int16_t dac, int16_t adc, double step, const char* text) {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  TreeNode seq = GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "P");
  if (seq == nullptr) return false;
  StimulationRecord& s = *AsStimulation_Stim(seq);
  s.numberSweeps = 3;
  s.numberLeaks = 0;
  s.sampleInterval = Interval_RoadPool;
  s.sweepInterval = 0.5;
  s.checkPassed = true;
  StimChannelRecord& c = *AsChannel_Stim(Child_Stim(seq, 1));
  c.dacChannel = dac;
  c.adcChannel = adc;
  c.leakOn = false;
  c.storeTrace = true;
  c.compressionFlags |= Real4_CompressionFlags;
  std::snprintf(c.buildInstruction, sizeof c.buildInstruction, "%s", text);
  for (int32_t k = 1; k <= 3; ++k) {
    StimSegmentRecord& g = *AsSegment_Stim(Child_Stim(Child_Stim(seq, 1), k));
    g.duration = kSegment * Interval_RoadPool;
    g.voltage = k == 1 ? step : 0.0;
    g.voltageIncMode = static_cast<uint8_t>(IncrementMode::Increase);
    g.voltageIncrement = 0.0;
    g.durationIncrement = 0.0;
  }
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s", file.c_str());
  const bool saved = Save_PgfPool();
  Shutdown_PgfPool();
  return saved;
}

class RemotePartner : public programrun::ProgramRunTest {
 protected:
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // A run folder with its configuration and pool, the batch link on the
  // shared folder as receiver (kind 1) or sender (kind 2).
  static ::testing::AssertionResult Prepare(const fs::path& run, const fs::path& batch, int kind, double step,
                                            const char* text) {
    fs::create_directories(run);
    fs::create_directories(batch);
    if (!CopyConfiguration_ConfiguredStart(run)) return ::testing::AssertionFailure() << "no configuration";
    const fs::path set = run / "Quillbrooke.set";
    const int32_t holdOut = Key_RoadPool(set, "HoldOut");
    const int32_t currentIn = Key_RoadPool(set, "CurrentIn");
    if (holdOut < 0 || currentIn < 0) return ::testing::AssertionFailure() << "no channels";
    if (WritePartnerPool(run / "Partner.pgf", int16_t(holdOut == 0 ? 1 : 0), int16_t(currentIn == 0 ? 1 : 0), step,
                         text) &&
        SetKey_ConfiguredStart(run, "PgfFile", "PgfFile \"" + (run / "Partner.pgf").string() + "\"") &&
        SetKey_ConfiguredStart(run, "BatchCommKind", "BatchCommKind " + std::to_string(kind)) &&
        SetKey_ConfiguredStart(run, "BatchCommPath", "BatchCommPath \"" + batch.string() + "/\""))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run folder " << run << " was not prepared";
  }
};

TEST_F(RemotePartner, TheControllerStoresThePartnersSamplesOfEachSweep) {
  const fs::path batch = fs::path(dir) / "batch";
  const fs::path partner = fs::path(dir) / "partner";
  const fs::path controller = fs::path(dir) / "controller";
  // Different steps: the controller's own input would record 30 mV, the
  // partner's 80 mV.
  ASSERT_TRUE(Prepare(partner, batch, 1, 0.08, ""));
  ASSERT_TRUE(Prepare(controller, batch, 2, 0.03, "SLAVE=1"));
  std::ofstream(controller / "run.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"New...\"\n  N  PG2  TRUE\n"
                                                            "  @  File  \"Quit\"\n";
  const std::string program = std::string(QB_PROGRAM) + " --headless --real-clock";
  const std::string client = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tools/batch_client.py " +
                             batch.string() + " --timeout 60 'OpenFile NEW Partner.dat' 'block:ExecuteSequence P|Query' "
                             "'wait:Query=Query_Idle' SweepInfoExt 'GetParameters DataFile'";
  const std::string script =
      program + " --quit-after 120 --directory " + partner.string() + " --save-notebook " +
      (partner / "notebook.txt").string() + " > " + (partner / "out.txt").string() + " 2>&1 & P=$!; " + client +
      " > " + (partner / "client.txt").string() + " 2>&1 && " + program + " --quit-after 60 --directory " +
      controller.string() + " --save-notebook " + (controller / "notebook.txt").string() + " --macro " +
      (controller / "run.mac").string() + " > " + (controller / "out.txt").string() + " 2>&1; R=$?; kill -TERM $P; wait $P; exit $R";
  const int rc = std::system(script.c_str());
  const std::string diagnosis = ReadBytes(partner / "client.txt") + ReadBytes(partner / "notebook.txt") +
                                ReadBytes(controller / "out.txt") + ReadBytes(controller / "notebook.txt");
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << diagnosis;

  // The partner's sweep: where its reply says, in the file it names.
  const std::vector<std::string> lines = Lines(ReadBytes(partner / "client.txt"));
  ASSERT_GE(lines.size(), 4u) << diagnosis;
  const std::string name = lines.back();
  const std::string info = lines[lines.size() - 3];
  const std::string head = "< Reply_SweepInfoExt Query_Idle, 1_1_3; ";
  ASSERT_EQ(info.rfind(head, 0), 0u) << diagnosis;
  std::vector<std::string> fields;
  std::istringstream in(info.substr(head.size()));
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field.substr(field.find_first_not_of(' ')));
  ASSERT_EQ(fields.size(), 13u) << info;
  EXPECT_EQ(fields[1], std::to_string(3 * kSegment));
  EXPECT_EQ(fields[10], "2") << "stored as 4-byte reals";
  const size_t quote = name.find('"');
  ASSERT_NE(quote, std::string::npos) << name;
  const fs::path partnerFile = name.substr(quote + 1, name.size() - quote - 2);
  const std::string trace = fields[7] + "," + fields[1] + "," + fields[10] + "," + fields[11] + "," + fields[3] +
                            "," + fields[4] + "," + fields[8] + "," + fields[9];
  const std::vector<std::string> out = Lines(RunPython_FileIOTest("tree/tests/data_file.py", partnerFile.string() + " " + trace));
  ASSERT_EQ(out.size(), 2u) << diagnosis;
  std::vector<double> samples;
  std::istringstream values(out[1]);
  for (double x = 0; values >> x;) samples.push_back(x);
  ASSERT_EQ(samples.size(), size_t(3 * kSegment));
  EXPECT_NEAR(samples[kSegment / 2], 0.08, 1e-3) << "the partner's own step";

  // The controller asked once for the file and once per sweep for the sweep,
  // and stored the partner's samples as its three sweeps' trace.
  const std::string notebook = ReadBytes(controller / "notebook.txt");
  EXPECT_EQ(notebook.find("Communication error"), std::string::npos) << notebook;
  const std::string partnerBytes = ReadBytes(partnerFile).substr(static_cast<size_t>(std::stoll(fields[7])),
                                                             static_cast<size_t>(3 * kSegment * 4));
  const fs::path controllerFile = DataFile(controller);
  ASSERT_FALSE(controllerFile.empty()) << diagnosis;
  const std::string own = ReadBytes(controllerFile);
  std::vector<size_t> places;
  for (size_t at = own.find(partnerBytes); at != std::string::npos; at = own.find(partnerBytes, at + 1))
    places.push_back(at);
  ASSERT_EQ(places.size(), 3u) << "each of the controller's three sweeps holds the partner's samples\n" << diagnosis;
  // Read back as the controller's trace: the partner's values, not its own
  // 30 mV step.
  const std::vector<std::string> back = Lines(RunPython_FileIOTest(
      "tree/tests/data_file.py", controllerFile.string() + " " + std::to_string(places[2]) + "," + fields[1] + "," +
                                     fields[10] + "," + fields[11] + ",1,0"));
  ASSERT_EQ(back.size(), 2u);
  std::vector<double> received;
  std::istringstream stored(back[1]);
  for (double x = 0; stored >> x;) received.push_back(x);
  EXPECT_EQ(received, samples);
}

}  // namespace
