// The imaging partner in acquisition, in the running program with the
// emulated partner on the batch link: a series started by the user waits
// for the partner, which starts it ("ExecuteSequence") once the program has
// told it the sequence ("ImagingStartSeq "); the frames it sends meanwhile
// complete the sweep, while a partner that sends none neither holds the
// sweep beyond its wait nor misses the break at the series' end. A partner
// that falls silent on a link the program sends on is told in the notebook
// once.
#include "app/tests/ImagingRun.h"
#include "app/tests/ProgramRun.h"
#include "datafile/FileIOStore.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace imagingrun;

class ImagingRun : public programrun::ProgramRunTest {
 protected:
  // A configuration with imaging on, a pool sequence with a camera cycle of
  // two ROIs and the batch link in `run`/batch, the program its receiver.
  void Prepare(const fs::path& run, const char* waitPeriod, int32_t cycles = 3) {
    fs::create_directories(run / "batch");
    const fs::path pool = run / "Camera.pgf";
    std::string message;
    ASSERT_TRUE(WriteImagingPool(pool, 2, message, cycles)) << message;
    ASSERT_TRUE(Configure(run, {{"ImagingKind", "1"}, {"Photo_Version", "1"}, {"Photo_Device", "1"},
                                {"Photo_DeadTime", "0.002"}, {"Photo_CameraTrigger", "11"}, {"CRC", "0"},
                                {"Photo_CreateRatio", "TRUE"}, {"Photo_WaitPeriod", waitPeriod},
                                {"BatchCommKind", "1"}}));
    ASSERT_TRUE(Name_RoadPool(run, pool));
    ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommPath", "BatchCommPath \"" + (run / "batch").string() + "/\""));
    NoPartnerToLaunch(run);
    // A new data file, the sequence started as the user starts it, then
    // the target the series left shown again in the Replay window.
    std::ofstream(run / "start.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                          "  @  File  \"New...\"\n"
                                                          "  @  Windows  \"Zided Generator\"\n"
                                                          "  PgfEditor  Execute  TRUE\n"
                                                          "  @  Windows  \"Replay\"\n"
                                                          "  Replay  ShowIt\n";
  }

  // Runs the program with the emulated interface beside the partner with
  // `actions`; the partner's transcript.
  std::string RunWithPartner(const fs::path& run, const std::vector<const char*>& actions) {
    std::string partner = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tools/imaging_partner.py " +
                          (run / "batch").string() + " --timeout 60";
    for (const char* a : actions) partner += std::string(" '") + a + "'";
    // On the virtual clock the program's time runs ahead while it waits for
    // the partner: it quits once the partner is done, not by its own limit.
    const std::string program = std::string(QB_PROGRAM) + " --headless --emulate-hardware --quit-after 86400" +
                                " --directory " + run.string() + " --save-notebook " +
                                (run / "notebook.txt").string() + " --macro " + (run / "start.mac").string();
    const std::string script = program + " > " + (run / "out.txt").string() + " 2>&1 & P=$!; " + partner + " > " +
                               (run / "partner.txt").string() + " 2>&1; R=$?; kill -TERM $P; wait $P; exit $R";
    const int rc = std::system(script.c_str());
    const std::string transcript = Read(run / "partner.txt");
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << transcript << Read(run / "out.txt");
    return transcript;
  }
};

// The ROI traces of ROIs 1 and 2 in the first sweep of `series`, in their
// order, and their samples as the independent reader reads them.
std::vector<const PulsedTrace*> RoiTraces(TreeNode series) {
  TreeNode sweep = Get_Tree(series, 1);
  std::vector<const PulsedTrace*> rois;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    const auto* t = static_cast<const PulsedTrace*>(Get_Tree(sweep, n));
    if ((t->dataKind & Virtual_DataKind) != 0 && t->adChannel >= 31 && t->adChannel <= 60) rois.push_back(t);
  }
  return rois;
}

// W1, W2 and their ratio of ROIs 1 and 2: value number c V + k R + r (0,
// 1, ... as the partner sends them) is ROI r's frame k in cycle c; no
// background is set.
void ExpectPartnersValues(const fs::path& file, const std::vector<const PulsedTrace*>& rois, int32_t cycles) {
  const std::vector<std::string> labels = {"W340_1", "W380_1", "Ratio_1", "W340_2", "W380_2", "Ratio_2"};
  ASSERT_EQ(rois.size(), labels.size());
  // One point a cycle, at the middle of its frame: W1's frame first, W2's
  // after it, the ratio between them, all within the cycle.
  for (size_t r = 0; r < labels.size(); r += 3) {
    const PulsedTrace &w1 = *rois[r], &w2 = *rois[r + 1], &ratio = *rois[r + 2];
    EXPECT_GT(w1.timeOffset, 0.0) << w1.label;
    EXPECT_LT(w1.timeOffset, ratio.timeOffset) << ratio.label;
    EXPECT_LT(ratio.timeOffset, w2.timeOffset) << ratio.label;
    EXPECT_LT(w2.timeOffset, w2.xInterval) << w2.label;
    EXPECT_EQ(w1.xInterval, w2.xInterval);
    EXPECT_EQ(w1.xInterval, ratio.xInterval);
  }
  const std::vector<std::vector<double>> values = programrun::ReaderSamples(file.string(), rois);
  ASSERT_EQ(values.size(), labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    const int32_t roi = int32_t(i) / 3, kind = int32_t(i) % 3;
    EXPECT_EQ(std::string(rois[i]->label), labels[i]);
    EXPECT_EQ(rois[i]->adChannel, 31 + 5 * roi + (kind == 2 ? 3 : kind)) << labels[i];
    ASSERT_EQ(values[i].size(), size_t(cycles)) << labels[i];
    for (int32_t c = 0; c < cycles; ++c) {
      const double w1 = 4 * c + roi, w2 = 4 * c + 2 + roi;
      EXPECT_FLOAT_EQ(values[i][size_t(c)], kind == 0 ? w1 : kind == 1 ? w2 : w1 / w2) << labels[i] << " cycle " << c;
    }
  }
}

// The start line names the sequence, its 6 frames (1 sweep x 3 cycles x 2
// frames), group 1, series 1, and the data file. The sweep waits for the
// partner's 12 values (V = R F = 4 a cycle), which the debug level of
// "ImagingDebug.On" shows ("all acquired"), not for the hour of
// "Photo_WaitPeriod" after which it would go on without them. The values go
// into the sweep's ROI traces, W1, W2 and their ratio for each ROI, stored
// with the sweep; the partner, having sent them all, gets no break.
// Shown again in the Replay window, the series' target goes to the partner.
TEST_F(ImagingRun, TheSeriesWaitsForThePartnerWhichStartsItAndSendsItsFrames) {
  const fs::path run = fs::path(dir) / "live";
  ASSERT_NO_FATAL_FAILURE(Prepare(run, "3600"));
  std::ofstream(run / "ImagingDebug.On", std::ios::binary) << "1\n";
  const std::string transcript =
      RunWithPartner(run, {"startseq:60,live", "watch:ImagingTargetSelected ", "Terminate"});
  const std::string notebook = Read(run / "notebook.txt");
  const std::string stem = DataFile(run).stem().string();
  EXPECT_NE(transcript.find("? ImagingStartSeq \"Test\", 6, 1, 1, 0,           0.0050, 0, \"" + stem + "\""),
            std::string::npos)
      << transcript;
  EXPECT_NE(transcript.find("< Reply_ExecuteSequence  Done"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("< Reply_ImagingSetSeriesROI  Done"), std::string::npos) << transcript;
  // The Replay window shows the series' sweep: the partner is shown its
  // first frame.
  EXPECT_NE(transcript.find("< ImagingTargetSelected 0, 1, 1, \"" + stem + "\""), std::string::npos) << transcript;
  EXPECT_NE(notebook.find(" => all acquired "), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("Imaging: not all frames"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("Imaging not active"), std::string::npos) << notebook;
  // The recorded trace is stored with its samples.
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Live.dat", 1, series)) << notebook;
  const auto* recorded = static_cast<const PulsedTrace*>(Get_Tree(Get_Tree(series, 1), 1));
  ASSERT_GT(recorded->dataPoints, 0);
  const std::vector<std::vector<double>> samples = programrun::ReaderSamples(DataFile(run).string(), {recorded});
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].size(), size_t(recorded->dataPoints));
  EXPECT_EQ(std::count_if(samples[0].begin(), samples[0].end(), [](double v) { return std::isnan(v); }), 0);
  EXPECT_EQ(notebook.find("no ROI trace found"), std::string::npos) << notebook;
  EXPECT_EQ(transcript.find("ImagingBreak"), std::string::npos) << transcript;
  ExpectPartnersValues(DataFile(run), RoiTraces(series), 3);
  CloseFiles_FileIO(false);
}

// A sweep of 60 imaging cycles (over a second) is read chunk by chunk. The
// partner's 240 values arrive in batches of 60 (15 cycles of V = 4) while it
// runs; each goes into the ROI traces with the chunk that follows, so the
// cycles written per chunk add up to the sweep's 60, and the sweep ends
// once they are all in, without a break.
TEST_F(ImagingRun, AChunkWiseSweepTakesThePartnersValuesChunkByChunk) {
  const fs::path run = fs::path(dir) / "chunks";
  ASSERT_NO_FATAL_FAILURE(Prepare(run, "3600", 60));
  std::ofstream(run / "ImagingDebug.On", std::ios::binary) << "1\n";
  const std::string transcript =
      RunWithPartner(run, {"startseq:60,live", "watch:ImagingTargetSelected ", "Terminate"});
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(transcript.find("? ImagingStartSeq \"Test\", 120, 1, 1, "), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("ImagingBreak"), std::string::npos) << transcript;
  EXPECT_EQ(notebook.find("Imaging: not all frames"), std::string::npos) << notebook;
  std::istringstream lines(notebook);
  int32_t chunks = 0, cycles = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ImagingProcessChunk  ", 0) != 0) continue;
    const int32_t written = std::stoi(line.substr(21));
    EXPECT_LE(written, 15) << line;
    chunks += written > 0;
    cycles += written;
  }
  EXPECT_GE(chunks, 2) << notebook;
  EXPECT_EQ(cycles, 60) << notebook;
  // Shown again in the Replay window, the chunk-wise sweep's target goes to
  // the partner as a sweep read at its end does.
  EXPECT_NE(transcript.find("< ImagingTargetSelected 0, 1, 1, \"" + DataFile(run).stem().string() + "\""),
            std::string::npos)
      << transcript;
  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, DataFile(run).filename().string(), 1, series)) << notebook;
  ExpectPartnersValues(DataFile(run), RoiTraces(series), 60);
  CloseFiles_FileIO(false);
}

// A partner that starts the series but sends no frame: the sweep waits its
// stimulus and the 0.3 s of "Photo_WaitPeriod", goes on with one notebook
// line, and the series' end sends the partner "ImagingBreak". Its ROI traces
// keep a point for every cycle, with no value. Its end of the link stops
// imaging. A sweep of 3 cycles is read after it ends, one of 60 chunk by
// chunk.
TEST_F(ImagingRun, APartnerWithoutFramesGetsTheBreakAfterTheWait) {
  for (const int32_t cycles : {3, 60}) {
    SCOPED_TRACE(cycles);
    const fs::path run = fs::path(dir) / ("silent" + std::to_string(cycles));
    ASSERT_NO_FATAL_FAILURE(Prepare(run, "0.3", cycles));
    const std::string transcript = RunWithPartner(run, {"startseq:60", "watch:ImagingBreak", "Terminate"});
    EXPECT_NE(transcript.find("< ImagingBreak"), std::string::npos) << transcript;
    const std::string notebook = Read(run / "notebook.txt");
    EXPECT_EQ(LinesStarting(notebook, "Imaging: not all frames of sweep 1 "), 1u) << notebook;
    TreeNode series = nullptr;
    const std::string name = "Silent" + std::to_string(cycles) + ".dat";
    ASSERT_TRUE(OpenSeriesOf(run, name, 1, series)) << "the sweep is kept without its frames";
    const std::vector<const PulsedTrace*> rois = RoiTraces(series);
    EXPECT_EQ(rois.size(), 6u);
    for (const PulsedTrace* t : rois) EXPECT_EQ(t->dataPoints, cycles) << t->label;
    for (const std::string& line : programrun::ReaderLines(DataFile(run).string(), rois)) {
      std::istringstream values(line);
      std::vector<std::string> samples;
      for (std::string v; values >> v;) samples.push_back(v);
      EXPECT_EQ(samples.size(), size_t(cycles)) << line;
      for (const std::string& v : samples) EXPECT_TRUE(std::isnan(std::stod(v))) << line;
    }
    // The partner's "Terminate" asked what to do; nobody answered, and the
    // default stopped imaging rather than quit or start the partner again.
    EXPECT_EQ(KeyValue(Read(run / "Quillbrooke.set"), "ImagingKind"), 0.0);
    CloseFiles_FileIO(false);
  }
}

// The program sends on the link, as to an imaging partner; the partner
// answers its first block and falls silent. The link's time-out shows at
// the next check of the imaging link as one highlighted line, however long
// the silence lasts.
TEST_F(ImagingRun, ASilentPartnerIsToldOnceAsABreakdown) {
  const fs::path run = fs::path(dir) / "breakdown";
  fs::create_directories(run / "batch");
  ASSERT_TRUE(Configure(run, {{"ImagingKind", "1"}, {"Photo_Version", "1"}, {"Photo_Device", "1"}, {"CRC", "0"},
                              {"BatchCommKind", "2"}, {"BatchCommPolling", "TRUE"}}));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommPath", "BatchCommPath \"" + (run / "batch").string() + "/\""));
  NoPartnerToLaunch(run);
  const std::string partner = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tools/imaging_partner.py " +
                              (run / "batch").string() + " --receiver silent:3";
  const std::string program = std::string(QB_PROGRAM) + " --headless --quit-after 86400 --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string();
  const std::string script = program + " > " + (run / "out.txt").string() + " 2>&1 & P=$!; " + partner + " > " +
                             (run / "partner.txt").string() + " 2>&1; R=$?; kill -TERM $P; wait $P; exit $R";
  const int rc = std::system(script.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << Read(run / "partner.txt") << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Batch processing started as sender, polling."), std::string::npos) << notebook;
  EXPECT_EQ(LinesStarting(notebook, "Imaging: communication breakdown! "), 1u) << notebook;
}

// Without an active partner a camera sequence runs at once, told so in the
// notebook. Then, at debug level 2 of "ImagingDebug.On", "Compute Traces of
// Marked Targets: All" asks no partner: the values it would send (0, 1, ...
// for 3 ROIs, V = R F = 6 a cycle) are simulated, and the series gets its
// ROI traces in the data file, where the independent reader finds them.
TEST_F(ImagingRun, ADebugReloadSimulatesThePartnersValuesInTheDataFile) {
  const fs::path run = fs::path(dir) / "debug";
  fs::create_directories(run);
  std::string message;
  ASSERT_TRUE(WriteImagingPool(run / "Camera.pgf", 2, message)) << message;
  ASSERT_TRUE(Configure(run, {{"ImagingKind", "0"}, {"Photo_Version", "1"}, {"Photo_Device", "1"},
                              {"Photo_DeadTime", "0.002"}, {"Photo_CameraTrigger", "11"}, {"CRC", "0"}}));
  ASSERT_TRUE(Name_RoadPool(run, run / "Camera.pgf"));
  NoPartnerToLaunch(run);
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 3000\n";
  ASSERT_EQ(Run(run, "--emulate-hardware --script " + (run / "wait.txt").string(),
                "MACRO-FILE 900\r"
                "  @  File  \"New...\"\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  Execute  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string acquired = Read(run / "notebook.txt");
  EXPECT_EQ(LinesStarting(acquired, "Stimulus for Imaging: Imaging not active, acquiring without."), 1u) << acquired;

  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ImagingKind", "ImagingKind 1"));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "CRC", "CRC 0"));
  std::ofstream(run / "ImagingDebug.On", std::ios::binary) << "2\n";
  ASSERT_FALSE(DataFile(run).empty()) << acquired;
  ASSERT_EQ(Run(run, "--script " + (run / "wait.txt").string() + " " + DataFile(run).string(),
                "MACRO-FILE 900\r"
                "  @  File  \"Close\"\r"
                "  @  File  \"Open Modify...\"\r"
                "  @  Windows  \"Replay\"\r"
                "  Replay  ScrollRight\r"
                "  Replay  MarkIt\r"
                "  Replay  ScrollLeft\r"
                "  @  Windows  \"Imaging\"\r"
                "  Imaging  ReloadROI  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(LinesStarting(notebook, "RequestSeriesROI - debug"), 1u) << notebook;

  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, DataFile(run).filename().string(), 1, series)) << notebook;
  TreeNode sweep = Get_Tree(series, 1);
  std::vector<const PulsedTrace*> rois;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    const auto* t = static_cast<const PulsedTrace*>(Get_Tree(sweep, n));
    if ((t->dataKind & Virtual_DataKind) != 0 && t->adChannel >= 31 && t->adChannel <= 60) rois.push_back(t);
  }
  ASSERT_EQ(rois.size(), 6u) << "W1 and W2 of three simulated ROIs\n" << notebook;
  // Each at the middle of its frame within the cycle.
  EXPECT_GT(rois[0]->timeOffset, 0.0);
  EXPECT_LT(rois[0]->timeOffset, rois[1]->timeOffset);
  EXPECT_LT(rois[1]->timeOffset, rois[1]->xInterval);
  const std::vector<std::vector<double>> samples = programrun::ReaderSamples(DataFile(run).string(), rois);
  ASSERT_EQ(samples.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const int32_t roi = int32_t(i) / 2, kind = int32_t(i) % 2;
    ASSERT_EQ(samples[i].size(), 3u) << rois[i]->label;
    for (int32_t c = 0; c < 3; ++c)
      EXPECT_EQ(samples[i][size_t(c)], 6 * c + 3 * kind + roi) << rois[i]->label << " cycle " << c;
  }
  CloseFiles_FileIO(false);
}

}  // namespace
