// Photometry in the running program: a configuration with a grating
// monochromator ("PhotoKind" set, its "Photo_" keys) and a protocol whose
// "Photometry" event sets a new wavelength and whose "Pagemir" event takes
// a snapshot. Both events run (none is skipped as not available), the
// wavelength reaches the photometry record, and the configuration stored at
// the quit keeps it in the Photometry section. The Photometry window, opened
// from the Windows menu, runs the calibration scan on the emulated light
// source and computes the factors from the two voltages it finds. The
// Zided Generator's "Photometry" opens the photometry parameters window on
// the light-source channel (Cancel, Expand); with an imaging light source
// its "Imaging" opens the imaging parameters window, whose "Prime" writes
// and expands the imaging cycle, and remote control's imaging commands
// prime a pool sequence the same way.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ImagingRun.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProtocolRoad.h"
#include "app/tests/RoadPool.h"
#include "datafile/FileIOStore.h"
#include "platform/Png.h"
#include "platform/Surface.h"
#include "platform/tests/PictureFolder.h"

#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

using namespace protocolroad;
using namespace imagingrun;

class PhotometryRun : public programrun::ProgramRunTest {};

using KeyLines = std::vector<std::pair<const char*, const char*>>;

// A grating monochromator on DA-1 whose record says its lines lie at -4.5 V
// (380 nm) and 2.5 V (505 nm); the emulated light source peaks there.
const KeyLines kGrating = {{"PhotoKind", "1"},          {"Photo_Version", "1"},        {"Photo_Device", "1"},
                           {"Photo_DacFilter", "1"},    {"Photo_FOffset", "1.82"},     {"Photo_FSlope", "0.0725"},
                           {"Photo_DegreeOffset", "30"}, {"Photo_MinVolt", "-10"},     {"Photo_MaxVolt", "10"},
                           {"Photo_Resting", "280"},    {"Photo_WaveLength1", "380"}, {"Photo_WaveLength2", "505"},
                           {"Photo_Volt1", "-4.5"},     {"Photo_Volt2", "2.5"},       {"CtrlTop", "900"}};

// An item of the Photometry window, from its content's coordinates: the
// content starts at left 60, top 98.
Rect Item(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return Rect{60 + left, 98 + top, 60 + right, 98 + bottom};
}

// Ink inside an item, whatever its fill: pixels unlike its inner corner's.
int32_t Inked(const Surface& shot, Rect r) { return InkIn_Test(shot, r, GetPixel_Surface(shot, r.left, r.top)); }

TEST_F(PhotometryRun, ProtocolEventsReachTheLightSource) {
  const fs::path run = fs::path(dir) / "photometry";
  fs::create_directories(run);
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const std::string fresh = Read(run / "Quillbrooke.set");
  ASSERT_FALSE(std::isnan(KeyValue(fresh, "Photo_WaitPeriod"))) << "the Photometry section is written";
  for (const auto& [key, value] : {std::pair<const char*, const char*>{"PhotoKind", "1"},
                                   {"Photo_Version", "1"},
                                   {"Photo_Device", "1"},
                                   {"Photo_DacFilter", "1"},
                                   {"Photo_FOffset", "1.82"},
                                   {"Photo_FSlope", "0.0725"},
                                   {"Photo_DegreeOffset", "30"},
                                   {"Photo_MinVolt", "-10"},
                                   {"Photo_MaxVolt", "10"},
                                   {"Photo_Resting", "280"}}) {
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, std::string(key) + " " + value)) << key;
  }
  ASSERT_TRUE(WriteOneProtocol(run / "Light.pro", "PhotometryRun.VX", "Light", [](const AddEvent& add) {
    PhotometryPayload& light = As_ProtPayload<PhotometryPayload>(add(ProtocolEventKind::Photometry, 0));
    light.PhotoWavelength = 380.0;
    light.PhotoNewWavelength = 1;
    light.PhotoOpen = 1;
    As_ProtPayload<PagemirPayload>(add(ProtocolEventKind::Pagemir, 0)).PagmAction = 1;
  }));
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "ProtocolFile", "ProtocolFile \"" + (run / "Light.pro").string() + "\""));
  ASSERT_EQ(Run(run, "--emulate-hardware", kMacro_ProtocolRoad), 0) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_NE(notebook.find("Execute protocol:   Light"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("event skipped"), std::string::npos) << notebook;
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_DOUBLE_EQ(KeyValue(set, "Photo_WaveLength0"), 380.0) << set.substr(set.find("Photo_"), 400);
}

TEST_F(PhotometryRun, TheCalibrationScanFindsTheLightSourcesLinesAndDrawsTheLastScan) {
  const fs::path run = fs::path(dir) / "window";
  fs::create_directories(run);
  ASSERT_TRUE(Configure(run, kGrating));
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 500\n";
  // The upper scan starts at 0 V, above the lower line.
  ASSERT_EQ(Run(run, "--emulate-hardware --script " + (run / "wait.txt").string() + " --screenshot " +
                         (run / "shot.png").string(),
                "MACRO-FILE 900\r"
                "  @  Windows  \"Photometry\"\r"
                "  Photometry  ShowCalib  TRUE\r"
                "  Photometry  Scan1  TRUE\r"
                "  Photometry  MinVolt  0\r"
                "  Photometry  Scan2  TRUE\r"
                "  Photometry  ComputeFactors  TRUE\r"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(run / "shot.png", "photometry_calibration.png");
  const std::string set = Read(run / "Quillbrooke.set");
  const double volt1 = KeyValue(set, "Photo_Volt1"), volt2 = KeyValue(set, "Photo_Volt2");
  // Each scan lands on one of its steps within a step of the line, never on
  // the configured value itself.
  EXPECT_NEAR(volt1, -4.5, 20.0 / 398) << set.substr(set.find("Photo_"), 600);
  EXPECT_NE(volt1, -4.5);
  EXPECT_NEAR(volt2, 2.5, 10.0 / 398);
  EXPECT_NE(volt2, 2.5);
  EXPECT_EQ(KeyValue(set, "Photo_MinVolt"), 0.0);
  // The grating factors of the two points found, near those of the line.
  EXPECT_NEAR(KeyValue(set, "Photo_FSlope"), 0.072511, 0.0015);
  EXPECT_NE(KeyValue(set, "Photo_FSlope"), 0.0725) << "the factors were computed";

  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  // The Control window is moved below the Photometry window.
  EXPECT_GT(Inked(shot, Item(13, 199, 240, 209)), 20) << "\"Wavelength Calibration\"";
  EXPECT_GT(Inked(shot, Item(192, 399, 238, 410)), 10) << "the lower \"Scan\"";
  EXPECT_GT(Inked(shot, Item(452, 399, 498, 410)), 10) << "the upper \"Scan\"";
  EXPECT_GT(Inked(shot, Item(375, 423, 495, 434)), 30) << "\"Compute Factors\"";
  EXPECT_GT(Inked(shot, Item(98, 399, 183, 410)), 10) << "the lower voltage";
  EXPECT_GT(Inked(shot, Item(12, 142, 248, 154)), 30) << "\"Compute Traces of Marked Targets\"";
  EXPECT_GT(Inked(shot, Item(87, 116, 173, 128)), 10) << "the dead time";
  EXPECT_GT(Inked(shot, Item(12, 72, 68, 84)), 10) << "\"R-max\"";
  EXPECT_GT(Inked(shot, Item(210, 171, 292, 183)), 10) << "the \"Switch to\" list";
  EXPECT_GT(Inked(shot, Item(202, 116, 243, 128)), 10) << "\"Emit-1\"";
  EXPECT_GT(Inked(shot, Item(327, 116, 413, 128)), 10) << "the first emission input's value";
  EXPECT_GT(Inked(shot, Item(262, 142, 303, 154)), 10) << "\"Emit-2\"";
  EXPECT_GT(Inked(shot, Item(358, 399, 443, 410)), 10) << "the upper voltage";
  // The graph (content 10..508 by 220..370) shows the last scan, 400 steps
  // from 0 V to 10 V: its line reaches the top where the upper voltage lies
  // and nowhere above the bottom far from it; "max at:" stands at its top left.
  const Pixel white = MakePixel(255, 255, 255);
  const int32_t peak = 10 + static_cast<int32_t>(std::lround(498.0 * (volt2 / (10.0 / 398)) / 399));
  EXPECT_GT(InkIn_Test(shot, Item(peak - 4, 224, peak + 5, 236), white), 2) << "the peak at " << peak;
  EXPECT_EQ(InkIn_Test(shot, Item(peak + 150, 224, peak + 200, 350), white), 0) << "no line far from the peak";
  EXPECT_GT(InkIn_Test(shot, Item(14, 226, peak - 20, 242), white), 40) << "\"max at:\"";
}

// The Zided Generator's content stands here (its "PgfLeft" and "PgfTop").
constexpr int32_t kPgfLeft = 20, kPgfTop = 60;

TEST_F(PhotometryRun, PrimeInTheImagingWindowWritesAndExpandsTheCycle) {
  const fs::path run = fs::path(dir) / "imaging";
  fs::create_directories(run);
  const fs::path pool = run / "Camera.pgf";
  ASSERT_TRUE(WriteCameraPool(pool));
  ASSERT_TRUE(Configure(run, {{"ImagingKind", "1"}, {"Photo_Version", "1"}, {"Photo_Device", "1"},
                              {"Photo_DeadTime", "0.002"}, {"Photo_CameraTrigger", "11"},
                              {"PgfLeft", "20"},
                              {"PgfTop", "60"}, {"CtrlTop", "900"}, {"CRC", "0"}}));
  ASSERT_TRUE(Name_RoadPool(run, pool));
  NoPartnerToLaunch(run);
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 500\n";
  ASSERT_EQ(Run(run, "--script " + (run / "wait.txt").string() + " --screenshot " + (run / "shot.png").string(),
                "MACRO-FILE 900\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  Imaging  TRUE\r"
                "  ImagingWave  PhotoExposureTime1  0.005\r"
                "  ImagingWave  PhotoExposureTime2  0.005\r"
                "  ImagingWave  PhotoExposureTime3  0.005\r"
                "  ImagingWave  PhotoReadoutTime  0.01\r"
                "  ImagingWave  PhotoMaxCycles  3\r"
                "  ImagingWave  PhotoPrime  TRUE\r"
                "  PgfEditor  List  TRUE\r"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(run / "shot.png", "imaging_parameters.png");
  const std::string notebook = Read(run / "notebook.txt");
  // The camera-trigger and the wavelength channel, each with the start wait
  // and three cycles of nine segments.
  EXPECT_EQ(LinesStarting(notebook, "CHANNEL: "), 2u) << notebook;
  EXPECT_EQ(LinesStarting(notebook, "28: "), 2u) << notebook;
  EXPECT_EQ(LinesStarting(notebook, "29: "), 0u) << notebook;

  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  // The window's content starts 180 points left of the "Imaging" button's
  // right edge (294 + 70) and 27 above its top (75 - 14): its frame is the
  // column just left of that, black down the window's 352 points.
  const int32_t left = kPgfLeft + 294 + 70 - 180, top = kPgfTop + 75 - 14 - 27;
  int32_t frame = 0;
  for (int32_t y = top + 4; y < top + 348; ++y) frame += GetPixel_Surface(shot, left - 1, y) == MakePixel(0, 0, 0);
  EXPECT_GT(frame, 330) << "the window's left edge";
  const Pixel back = GetPixel_Surface(shot, left + 2, top + 2);
  // "Number of Cycles" in the label column, "Prime" at the right of the
  // lower button rows.
  EXPECT_GT(InkIn_Test(shot, Rect{left + 8, top + 26, left + 120, top + 38}, back), 20) << "\"Number of Cycles\"";
  EXPECT_GT(InkIn_Test(shot, Rect{left + 131, top + 310, left + 188, top + 322}, back), 10) << "\"Prime\"";
}

// The pool's first sequence with a light-source channel of three 5 ms
// segments.
bool WriteWavelengthPool(const fs::path& file) {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  TreeNode seq = Child_Stim(PgfPoolRoot_PgfBase, 1);
  if (seq == nullptr) return false;
  AsStimulation_Stim(seq)->numberSweeps = 1;
  AsStimulation_Stim(seq)->sampleInterval = 1e-4;
  TreeNode channel = Child_Stim(seq, 1);
  AsChannel_Stim(channel)->stimFlags |= Wavelength_StimFlags;
  for (int32_t k = 1; k <= Count_Stim(channel); ++k) AsSegment_Stim(Child_Stim(channel, k))->duration = 0.005;
  return Save_RoadPool(file);
}

// In photometry mode the window edits the light-source channel's cycle
// directly: Cancel puts back what it found, and Expand repeats the cycle.
// A row whose input becomes "Photo_W1" records one value a cycle. A series
// start repeats a cycle set but not expanded.
TEST_F(PhotometryRun, ThePhotometryWindowCancelsAndExpandsTheLightSourcesCycle) {
  const fs::path run = fs::path(dir) / "cycle";
  fs::create_directories(run);
  const fs::path pool = run / "Light.pgf";
  ASSERT_TRUE(WriteWavelengthPool(pool));
  KeyLines keys = kGrating;
  keys.push_back({"CRC", "0"});
  ASSERT_TRUE(Configure(run, keys));
  ASSERT_TRUE(Name_RoadPool(run, pool));
  ASSERT_EQ(Run(run, "",
                "MACRO-FILE 900\r"
                "  @  Windows  \"Zided Generator\"\r"
                "  PgfEditor  Photometry  TRUE\r"
                "  PhotometryWave  PhotoSegmentNo  2\r"
                "  PhotometryWave  PhotoMaxCycles  4\r"
                "  PhotometryWave  PhotoCancel  TRUE\r"
                "  PgfEditor  Photometry  TRUE\r"
                "  PhotometryWave  PhotoExpand  TRUE\r"
                "  PgfEditor  List  TRUE\r"
                "  PhotometryWave  PhotoSegmentNo  3\r"
                "  PhotometryWave  PhotoMaxCycles  2\r"
                "  PhotometryWave  PhotoExpand  TRUE\r"
                "  PgfEditor  List  TRUE\r"
                "  PgfEditor  Chan2AD  64\r"
                "  PgfEditor  List  TRUE\r"
                "  PhotometryWave  PhotoMaxCycles  3\r"
                "  PhotometryWave  PhotoDone  TRUE\r"
                "  PgfEditor  Execute  TRUE\r"
                "  PgfEditor  List  TRUE\r"
                "  @  File  \"Quit\"\r"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  std::vector<std::string> listings;
  for (size_t at = notebook.find("PGF-stimulus: "); at != std::string::npos;) {
    const size_t next = notebook.find("PGF-stimulus: ", at + 1);
    listings.push_back(notebook.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  ASSERT_EQ(listings.size(), 4u) << notebook;
  // After Cancel the channel has no cycle again, which Expand refuses (four
  // cycles of two segments had made 8): the first listing has the three
  // segments, the second two cycles of three.
  EXPECT_EQ(LinesStarting(listings[0], "3: "), 1u) << listings[0];
  EXPECT_EQ(LinesStarting(listings[0], "4: "), 0u) << listings[0];
  EXPECT_EQ(LinesStarting(listings[1], "6: "), 1u) << listings[1];
  EXPECT_EQ(LinesStarting(listings[1], "7: "), 0u) << listings[1];
  // "Photo_W1" as the second row's input: a photometry channel of the light
  // source, one mean a 15 ms cycle (150 samples).
  const size_t second = listings[2].find("CHANNEL: 2");
  ASSERT_NE(second, std::string::npos) << listings[2];
  EXPECT_NE(listings[2].find("Comp.Factor: 150,  Comp.Mode: 00000011", second), std::string::npos) << listings[2];
  EXPECT_NE(listings[2].find("Link Channel: 1", second), std::string::npos) << listings[2];
  // Three cycles set but not expanded: the series start repeats the cycle
  // before the series copies the sequence, and the series is acquired.
  EXPECT_EQ(LinesStarting(listings[3], "9: "), 1u) << listings[3];
  EXPECT_EQ(LinesStarting(listings[3], "10: "), 0u) << listings[3];
  EXPECT_EQ(notebook.find("Expand Photo/Imaging"), std::string::npos) << notebook;
  EXPECT_FALSE(DataFile(run).empty()) << notebook;
}

// The imaging partner primes the same sequence through remote control: the
// cycle is written and expanded with its ROI channels, and read back.
TEST_F(PhotometryRun, RemoteImagingCommandsPrimeAPoolSequence) {
  const fs::path run = fs::path(dir) / "remote";
  fs::create_directories(run / "batch");
  const fs::path pool = run / "Camera.pgf";
  ASSERT_TRUE(WriteCameraPool(pool));
  ASSERT_TRUE(Configure(run, {{"ImagingKind", "1"}, {"Photo_Version", "1"}, {"Photo_Device", "1"},
                              {"Photo_DeadTime", "0.002"}, {"Photo_CameraTrigger", "11"}, {"CRC", "0"},
                              {"BatchCommKind", "1"}}));
  ASSERT_TRUE(Name_RoadPool(run, pool));
  NoPartnerToLaunch(run);
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommPath", "BatchCommPath \"" + (run / "batch").string() + "/\""));
  std::string client = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tools/batch_client.py " +
                       (run / "batch").string() + " --timeout 60";
  for (const char* c : {"ImagingPrimeSeq Test ET1= 0.005 ET2= 0.005 ET3= 0.005 ROT= 0.01 SWT= 0.01 RP= 2 ROI= 2",
                        "ImagingGetParams Test", "ImagingSetSeqROI Test 9", "ImagingGetParams Test",
                        "ImagingGetParams Missing", "Terminate"})
    client += std::string(" '") + c + "'";
  const std::string script = std::string(QB_PROGRAM) + " --headless --real-clock --quit-after 120 --directory " +
                             run.string() + " > " + (run / "out.txt").string() + " 2>&1 & P=$!; " + client + " > " +
                             (run / "client.txt").string() + " 2>&1; R=$?; kill -TERM $P; wait $P; exit $R";
  const int rc = std::system(script.c_str());
  const std::string transcript = Read(run / "client.txt");
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << transcript << Read(run / "out.txt");
  std::vector<std::string> replies;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("< Reply_Imaging", 0) == 0) replies.push_back(line.substr(2));
  ASSERT_EQ(replies.size(), 5u) << transcript;
  EXPECT_EQ(replies[0], "Reply_ImagingPrimeSeq  Done");
  // Wavelengths, exposures, readout and the 30 ms cycle, then adapt, cycles,
  // binning, rows and ROIs.
  EXPECT_EQ(replies[1].rfind("Reply_ImagingGetParams  \"Test\",", 0), 0u) << replies[1];
  EXPECT_NE(replies[1].find(",0,2,0,0,2"), std::string::npos) << replies[1];
  EXPECT_NE(replies[1].find("1.00000E-02, 3.00000E-02,"), std::string::npos) << "readout and cycle: " << replies[1];
  EXPECT_EQ(replies[2], "Reply_ImagingSetSeqROI  Done");
  EXPECT_NE(replies[3].find(",0,2,0,0,6"), std::string::npos) << "nine ROIs are six: " << replies[3];
  EXPECT_EQ(replies[4], "Reply_ImagingGetParams  not_found");
  EXPECT_EQ(transcript.find("not active"), std::string::npos) << transcript;
}

}  // namespace

namespace {

// The emulated imaging partner on the batch link: the pool sequence primed
// with two ROIs (two frames a cycle, three cycles) and acquired twice into
// a new data file, then the partner's offline ROI values for each series,
// little-endian for the first and big-endian (from 100 on) for the second:
// both land in their series' ROI traces, where the independent reader finds
// them. Values are numbered c V + k R + r with V = R F. A histogram block
// that no request asked for is refused by photometry, not "not active".
// Then, with the partner started by the program as "ImagingName.On" names
// it, the Imaging window's "Compute Histograms of Marked Targets" on the
// marked group asks the partner for each series in turn, and its blocks
// become the series "Histo1_1" and "Histo1_2": a sweep per frame, a trace
// per ROI holding the counts sent.
TEST_F(PhotometryRun, ThePartnersRoiValuesAndHistogramsLandInTheDataFile) {
  const fs::path run = fs::path(dir) / "partner";
  fs::create_directories(run / "batch");
  const fs::path pool = run / "Camera.pgf";
  ASSERT_TRUE(WriteCameraPool(pool));
  ASSERT_TRUE(Configure(run, {{"ImagingKind", "1"}, {"Photo_Version", "1"}, {"Photo_Device", "1"},
                              {"Photo_DeadTime", "0.002"}, {"Photo_CameraTrigger", "11"}, {"CRC", "0"},
                              {"Photo_CreateRatio", "TRUE"}, {"BatchCommKind", "1"}}));
  ASSERT_TRUE(Name_RoadPool(run, pool));
  NoPartnerToLaunch(run);
  ASSERT_TRUE(SetKey_ConfiguredStart(run, "BatchCommPath", "BatchCommPath \"" + (run / "batch").string() + "/\""));
  std::ofstream(run / "new.mac", std::ios::binary) << "MACRO-FILE 900\n  @  File  \"New...\"\n";
  // The partner's "Terminate" asks what to do without it: "Restart
  // Imaging" (no partner to launch again) keeps imaging on for the second run.
  std::ofstream(run / "restart.txt", std::ios::binary) << "answer 4\n";
  std::string partner = "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tools/imaging_partner.py " +
                        (run / "batch").string() + " --timeout 60";
  for (const char* c : {"ImagingPrimeSeq Test ET1= 0.005 ET2= 0.005 ET3= 0 ROT= 0.01 SWT= 0.01 RP= 3 ROI= 2",
                        "block:ExecuteSequence Test|Query", "wait:Query=Query_Idle", "block:ExecuteSequence Test|Query",
                        "wait:Query=Query_Idle", "roi:1,1,1,2,12,little", "roi:1,2,1,2,12,big,100",
                        "histo:1,1,6,2,4,little", "Terminate"})
    partner += std::string(" '") + c + "'";
  const std::string script = std::string(QB_PROGRAM) + " --headless --real-clock --quit-after 120 --directory " +
                             run.string() + " --macro " + (run / "new.mac").string() + " --script " +
                             (run / "restart.txt").string() + " > " +
                             (run / "out.txt").string() + " 2>&1 & P=$!; " + partner + " > " +
                             (run / "partner.txt").string() + " 2>&1; R=$?; kill -TERM $P; wait $P; exit $R";
  const int rc = std::system(script.c_str());
  const std::string transcript = Read(run / "partner.txt");
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << transcript << Read(run / "out.txt");
  std::vector<std::string> replies;
  std::istringstream in(transcript);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("< Reply_Imaging", 0) == 0) replies.push_back(line.substr(2));
  ASSERT_EQ(replies.size(), 4u) << transcript;
  EXPECT_EQ(replies[1], "Reply_ImagingSetSeriesROI  Done") << "little-endian";
  EXPECT_EQ(replies[2], "Reply_ImagingSetSeriesROI  Done") << "big-endian";
  EXPECT_EQ(replies[3], "Reply_ImagingSetHisto  failed (Source series is NIL !)") << "no histograms were asked for";
  EXPECT_EQ(KeyValue(Read(run / "Quillbrooke.set"), "ImagingKind"), 1.0) << "restarted, not stopped";

  TreeNode first = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, "Partner.dat", 1, first)) << Read(run / "notebook.txt");
  ASSERT_EQ(Entries_Tree(LastGroup()), 2);
  for (int32_t s = 1; s <= 2; ++s) {
    TreeNode sweep = Get_Tree(Get_Tree(LastGroup(), s), 1);
    std::vector<const PulsedTrace*> rois;
    std::vector<std::string> labels;
    for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
      const auto* t = static_cast<const PulsedTrace*>(Get_Tree(sweep, n));
      if (t->adChannel < 31 || t->adChannel > 60) continue;
      rois.push_back(t);
      labels.emplace_back(t->label);
    }
    ASSERT_EQ(rois.size(), 6u) << "W1, W2 and ratio of two ROIs";
    const std::vector<std::vector<double>> samples = programrun::ReaderSamples(DataFile(run).string(), rois);
    ASSERT_EQ(samples.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      const int32_t roi = int32_t(i) / 3, kind = int32_t(i) % 3;
      ASSERT_EQ(samples[i].size(), 3u) << labels[i];
      for (int32_t c = 0; c < 3; ++c) {
        const double w1 = (s == 1 ? 0 : 100) + 4 * c + roi, w2 = w1 + 2;
        EXPECT_NEAR(samples[i][size_t(c)], kind == 0 ? w1 : kind == 1 ? w2 : w1 / w2, 1e-5)
            << "series " << s << " " << labels[i] << " cycle " << c;
      }
    }
  }
  CloseFiles_FileIO(false);

  std::ofstream(run / "histo.mac", std::ios::binary) << "MACRO-FILE 900\n"
                                                       "  @  File  \"Close\"\n"
                                                       "  @  File  \"Open Modify...\"\n"
                                                       "  @  Windows  \"Replay\"\n"
                                                       "  Replay  ScrollRight\n"
                                                       "  Replay  MarkIt\n"
                                                       "  Replay  ScrollDown\n"
                                                       "  Replay  MarkIt\n"
                                                       "  Replay  ScrollLeft\n"
                                                       "  @  Windows  \"Imaging\"\n"
                                                       "  Imaging  ImagingHisto  TRUE\n";
  // This time the program starts the partner itself, as the switch file
  // names it: a bundle whose program runs the emulator.
  fs::create_directories(run / "Partner.app");
  const fs::path launcher = run / "Partner.app" / "Partner";
  std::ofstream(launcher, std::ios::binary)
      << "#!/bin/sh\nexec /usr/bin/python3 " << QB_SOURCE_DIR << "/tools/imaging_partner.py "
      << (run / "batch").string() << " --timeout 60 --rois 2 --bins 4 serve:2,60 Terminate > "
      << (run / "serve.txt").string() << " 2>&1\n";
  fs::permissions(launcher, fs::perms::owner_all);
  std::ofstream(run / "ImagingName.On", std::ios::binary) << (run / "Partner").string() << "\n";
  // The program runs until the partner has its reply to "Terminate".
  const fs::path transcript2 = run / "serve.txt";
  const std::string second = std::string(QB_PROGRAM) + " --headless --real-clock --quit-after 120 --directory " +
                             run.string() + " --macro " + (run / "histo.mac").string() + " " +
                             DataFile(run).string() + " > " + (run / "out2.txt").string() +
                             " 2>&1 & P=$!; R=1; for i in $(seq 900); do if grep -q Reply_Terminated " +
                             transcript2.string() + " 2>/dev/null; then R=0; break; fi; sleep 0.1; done; " +
                             "kill -TERM $P; wait $P; exit $R";
  const int served = std::system(second.c_str());
  const std::string requests = Read(transcript2);
  ASSERT_TRUE(WIFEXITED(served) && WEXITSTATUS(served) == 0) << requests << Read(run / "out2.txt");
  const std::string stem = DataFile(run).stem().string();
  for (const char* series : {"1", "2"}) {
    const std::string request = std::string("? ImagingComputeHisto \"Test\", 6, 1, ") + series + ", \"" + stem + "\"";
    EXPECT_NE(requests.find(request), std::string::npos) << request << "\n" << requests;
  }
  EXPECT_EQ(requests.find("failed"), std::string::npos) << requests;

  ASSERT_TRUE(OpenDataFileOf(run, "Histograms.dat"));
  TreeNode group = LastGroup();
  ASSERT_EQ(Entries_Tree(group), 4);
  for (int32_t s = 1; s <= 2; ++s) {
    TreeNode histo = Get_Tree(group, 2 + s);
    EXPECT_EQ(static_cast<PulsedSeries*>(histo)->label, "Histo1_" + std::to_string(s));
    std::vector<const PulsedTrace*> traces;
    ASSERT_TRUE(SweepTraces(histo, 2, traces));
    ASSERT_EQ(traces.size(), 12u) << "six frames of two ROIs";
    const std::vector<std::vector<double>> counts = programrun::ReaderSamples(Path("Histograms.dat"), traces);
    ASSERT_EQ(counts.size(), 12u);
    for (size_t h = 0; h < 12; ++h) {
      EXPECT_STREQ(traces[h]->label, h % 2 == 0 ? "ROI_1" : "ROI_2");
      EXPECT_EQ(counts[h], (std::vector<double>{4.0 * h, 4.0 * h + 1, 4.0 * h + 2, 4.0 * h + 3})) << s << " " << h;
    }
  }
}

}  // namespace

namespace {

// A Lambda-10 filter changer: the Photometry window shows its position and
// speed where a monochromator has its output; the speed and the shutter
// type set there are the record's, kept by the configuration at the quit,
// while the position goes back to the resting one (0) as the window is
// closed. "Shutter Open" is shown once there is a shutter.
TEST_F(PhotometryRun, AFilterChangersPositionSpeedAndShutterAreSetInTheWindow) {
  const fs::path run = fs::path(dir) / "filter";
  fs::create_directories(run);
  ASSERT_TRUE(Configure(run, {{"PhotoKind", "3"}, {"Photo_Version", "1"}, {"Photo_Device", "3"}, {"CtrlTop", "900"}}));
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 500\n";
  ASSERT_EQ(Run(run, "--emulate-hardware --script " + (run / "wait.txt").string() + " --screenshot " +
                         (run / "shot.png").string(),
                "MACRO-FILE 900\r"
                "  @  Windows  \"Photometry\"\r"
                "  Photometry  FilterPos  5\r"
                "  Photometry  Speed  3\r"
                "  Photometry  ShutterType  1\r"
                "  Photometry  ShutterOpen  TRUE\r"),
            0)
      << Read(run / "out.txt");
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_EQ(KeyValue(set, "Photo_Speed"), 3.0) << set.substr(set.find("Photo_"), 600);
  EXPECT_EQ(KeyValue(set, "Photo_FilterPos"), 0.0);
  EXPECT_EQ(KeyValue(set, "Photo_Shutter"), 1.0) << "the shutter controller";
  KeepFile_Test(run / "shot.png", "photometry_filter.png");
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  EXPECT_GT(Inked(shot, Item(12, 36, 68, 48)), 10) << "\"Position\"";
  EXPECT_GT(Inked(shot, Item(77, 36, 133, 48)), 3) << "the position";
  EXPECT_GT(Inked(shot, Item(147, 36, 193, 48)), 10) << "\"Speed\"";
  EXPECT_EQ(Inked(shot, Item(372, 28, 500, 40)), 0) << "no monochromator factors";
  EXPECT_GT(Inked(shot, Item(12, 54, 158, 66)), 20) << "\"Shutter Controller\"";
  EXPECT_GT(Inked(shot, Item(172, 54, 288, 66)), 20) << "\"Shutter Open\", shown with a shutter";
}

}  // namespace

namespace {

// An imaging light source's window has the camera trigger's row above its
// buttons, which move down by it: a free DA channel is taken as the
// trigger; the stimulus output (DA-3 here) and the monochromator's DA
// channel are refused (their alerts are the light source's, tested there)
// and the trigger stays.
TEST_F(PhotometryRun, TheImagingWindowTakesAFreeCameraTriggerAndRefusesTheOthers) {
  const fs::path run = fs::path(dir) / "camera";
  fs::create_directories(run);
  ASSERT_TRUE(Configure(run, {{"ImagingKind", "1"}, {"Photo_Version", "1"}, {"Photo_Device", "1"},
                              {"Photo_DacFilter", "1"}, {"Photo_CameraTrigger", "11"}, {"CtrlTop", "900"},
                              {"CRC", "0"}}));
  ASSERT_EQ(KeyValue(Read(run / "Quillbrooke.set"), "HoldOut"), 3.0) << "the stimulus output";
  NoPartnerToLaunch(run);
  std::ofstream(run / "wait.txt", std::ios::binary) << "wait 500\n";
  ASSERT_EQ(Run(run, "--script " + (run / "wait.txt").string() + " --screenshot " + (run / "shot.png").string(),
                "MACRO-FILE 900\r"
                "  @  Windows  \"Imaging\"\r"
                "  Imaging  CameraTrigger  5\r"
                "  Imaging  CameraTrigger  3\r"
                "  Imaging  CameraTrigger  1\r"),
            0)
      << Read(run / "out.txt");
  KeepFile_Test(run / "shot.png", "photometry_imaging.png");
  const std::string set = Read(run / "Quillbrooke.set");
  EXPECT_EQ(KeyValue(set, "Photo_CameraTrigger"), 5.0) << set.substr(set.find("Photo_"), 600);
  Surface shot;
  ASSERT_EQ(ReadPng_Surface((run / "shot.png").c_str(), shot), 0) << Error_Png;
  EXPECT_GT(Inked(shot, Item(12, 166, 108, 178)), 20) << "\"Camera Trigger\"";
  EXPECT_GT(Inked(shot, Item(117, 166, 213, 178)), 10) << "the trigger's output";
  EXPECT_GT(Inked(shot, Item(12, 195, 88, 207)), 10) << "\"Undo\" below the row";
  EXPECT_GT(Inked(shot, Item(108, 142, 304, 154)), 30) << "\"Compute Traces of Marked Targets: All\"";
}

}  // namespace
