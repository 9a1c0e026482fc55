// A photometry series in the running program with a grating monochromator:
// the sequence's light-source channel alternates 380 nm and 505 nm over
// three cycles; its photometry channels record W1 and W2 and compute the
// ratio and calcium. The traces take their photometry labels and ranges,
// one point a cycle, and the series records the photometry parameters.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "datafile/FileIOStore.h"
#include "measure/PhotoChannels.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class PhotometrySeries : public programrun::ProgramRunTest {};

constexpr int32_t kCycles = 3;
constexpr double kKd = 2.5e-7;

// The light source of the configuration below, in this process too.
void Grating() {
  InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, true);
  PhotometryParams& p = Params_Photometry;
  p.DacFilter = 1;
  p.Adc1Signal = 3;
  p.FOffset = 1.82;
  p.FSlope = 0.0725;
  p.DegreeOffset = 30.0;
  p.MinVolt = -10.0;
  p.MaxVolt = 10.0;
  p.DeadTime = 0.002;
}

// Sequence 1: the light source on DA-1, one cycle of 380 nm and 505 nm of
// 5 ms each, repeated three times at the series start; W1, W2, ratio and
// calcium recorded from the emission on AD-3.
bool WriteRatioPool(const fs::path& file) {
  InitModule_StimFile();
  if (!GenDefPool_PgfPool()) return false;
  TreeNode seq = Child_Stim(PgfPoolRoot_PgfBase, 1);
  if (seq == nullptr) return false;
  AsStimulation_Stim(seq)->numberSweeps = 1;
  AsStimulation_Stim(seq)->numberLeaks = 0;
  AsStimulation_Stim(seq)->sampleInterval = 1e-4;
  PhotoSequence_Photometry model = Read_PhotoPool(seq);
  PhotoChannel_Photometry& light = model.channels[0];
  light.record.stimFlags = Wavelength_StimFlags;
  light.record.stimOutputKind = static_cast<uint8_t>(StimOutputKind::Analog);
  light.record.dacChannel = 1;
  light.record.leakOn = false;
  light.segments.resize(2, light.segments.front());
  light.segments[0].voltage = 380.0;
  light.segments[1].voltage = 505.0;
  for (StimSegmentRecord& g : light.segments) {
    g.duration = 0.005;
    g.segClass = static_cast<uint8_t>(SegmentClass::Constant);
  }
  light.cycle.segmentsPerCycle = 2;
  light.cycle.cycles = kCycles;
  light.cycle.adapt = false;
  model.channels.resize(5, light);
  const PhotoConfig_Photometry config{true, false, 1e-4};
  const int32_t kinds[] = {1, 2, 4, 5};
  for (size_t i = 1; i < 5; ++i) {
    StimChannelRecord& c = model.channels[i].record;
    c.stimFlags = 0;
    c.stimOutputKind = 0;
    c.linkedChannel = 1;
    c.storeTrace = true;
    std::string message;
    if (!SetPhotoChannel_Photometry(model, i, kinds[i - 1], config, message)) return false;
  }
  return Replace_PhotoPool(PgfPoolTree_PgfBase, seq, model) && Save_RoadPool(file);
}

TEST_F(PhotometrySeries, ARatioSeriesTakesItsLabelsRangesAndParameters) {
  const fs::path run = fs::path(dir) / "ratio";
  fs::create_directories(run);
  Grating();
  const fs::path pool = run / "Ratio.pgf";
  ASSERT_TRUE(WriteRatioPool(pool));
  ASSERT_TRUE(CopyConfiguration_ConfiguredStart(run));
  const std::vector<std::pair<const char*, std::string>> keys = {
      {"PhotoKind", "1"},          {"Photo_Version", "1"},      {"Photo_Device", "1"},
      {"Photo_DacFilter", "1"},    {"Photo_Adc1Signal", "3"},   {"Photo_FOffset", "1.82"},
      {"Photo_FSlope", "0.0725"},  {"Photo_DegreeOffset", "30"}, {"Photo_MinVolt", "-10"},
      {"Photo_MaxVolt", "10"},     {"Photo_Resting", "280"},    {"Photo_Volt1", "-4.5"},
      {"Photo_Volt2", "2.5"},      {"Photo_DeadTime", "0.002"}, {"Photo_Kd", "2.5e-7"},
      {"Photo_Rmin", "0.2"},       {"Photo_Rmax", "5"},         {"Photo_CreateRatio", "TRUE"},
      {"Photo_CreateCa", "TRUE"},  {"CRC", "0"}};
  for (const auto& [key, value] : keys)
    ASSERT_TRUE(SetKey_ConfiguredStart(run, key, std::string(key) + " " + value)) << key;
  ASSERT_TRUE(Name_RoadPool(run, pool));
  ASSERT_EQ(Run(run, "--emulate-hardware",
                "MACRO-FILE 900\r"
                "  @  File  \"New...\"\r"
                "  N  PG1  TRUE\r"
                "  @  File  \"Quit\"\r"),
            0)
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("trace not found"), std::string::npos) << notebook;

  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, DataFile(run).filename().string(), 1, series)) << notebook;
  TreeNode sweep = Get_Tree(series, 1);
  std::vector<const PulsedTrace*> traces;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    const auto* t = static_cast<const PulsedTrace*>(Get_Tree(sweep, n));
    if (t->adChannel >= 2 && t->adChannel <= 5) traces.push_back(t);
  }
  ASSERT_EQ(traces.size(), 4u) << notebook;
  const char* labels[] = {"W380", "W505", "Ratio", "Ca"};
  for (size_t i = 0; i < 4; ++i) EXPECT_STREQ(traces[i]->label, labels[i]);
  EXPECT_DOUBLE_EQ(traces[2]->yRange, 10.024);
  const PulsedSeries& s = *static_cast<const PulsedSeries*>(series);
  EXPECT_STREQ(s.seriesDescriptors[0].name, "Photo1_Background");
  EXPECT_STREQ(s.seriesDescriptors[5].name, "PhotoCa_Rmax");
  EXPECT_DOUBLE_EQ(s.seriesParams[3], kKd);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(traces[i]->dataPoints, kCycles) << labels[i];
  const std::vector<std::vector<double>> samples = programrun::ReaderSamples(DataFile(run).string(), traces);
  CloseFiles_FileIO(false);
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[0].size(), size_t{kCycles});
  EXPECT_EQ(samples[1].size(), size_t{kCycles});
}

}  // namespace
