// A photometry series in the running program with a grating monochromator:
// the sequence's light-source channel alternates 380 nm and 505 nm over
// three cycles; its photometry channels record W1 and W2 and compute the
// ratio and calcium. The traces take their photometry labels and ranges,
// one point a cycle, and the series records the photometry parameters.
#include "app/tests/ConfiguredStart.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/RoadPool.h"
#include "datafile/FileIOStore.h"
#include "hardware/LightSourceEmu.h"
#include "measure/PhotoChannels.h"
#include "measure/PhotoLight.h"
#include "measure/PhotoPool.h"
#include "measure/PhotoSettings.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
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
// 5 ms each, repeated `cycles` times at the series start; W1, W2, ratio and
// calcium recorded from the emission on AD-3.
bool WriteRatioPool(const fs::path& file, int32_t cycles) {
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
  light.cycle.cycles = cycles;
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

using Keys = std::vector<std::pair<const char*, std::string>>;

// The folder `run` configured for the grating (the keys of `more` after the
// common ones) runs sequence 1 once in a new file and quits.
::testing::AssertionResult RunRatioSeries(const fs::path& run, const Keys& more, int32_t cycles = kCycles) {
  fs::create_directories(run);
  const fs::path pool = run / "Ratio.pgf";
  if (!WriteRatioPool(pool, cycles) || !CopyConfiguration_ConfiguredStart(run))
    return ::testing::AssertionFailure() << "no pool or configuration";
  Keys keys = {{"PhotoKind", "1"},          {"Photo_Version", "1"},      {"Photo_Device", "1"},
               {"Photo_DacFilter", "1"},    {"Photo_Adc1Signal", "3"},   {"Photo_FOffset", "1.82"},
               {"Photo_FSlope", "0.0725"},  {"Photo_DegreeOffset", "30"}, {"Photo_MinVolt", "-10"},
               {"Photo_MaxVolt", "10"},     {"Photo_Resting", "280"},    {"Photo_Volt1", "-4.5"},
               {"Photo_Volt2", "2.5"},      {"Photo_DeadTime", "0.002"}, {"Photo_Kd", "2.5e-7"},
               {"Photo_Rmin", "0.2"},       {"Photo_Rmax", "5"},         {"Photo_CreateRatio", "TRUE"},
               {"Photo_CreateCa", "TRUE"},  {"CRC", "0"}};
  keys.insert(keys.end(), more.begin(), more.end());
  for (const auto& [key, value] : keys)
    if (!SetKey_ConfiguredStart(run, key, std::string(key) + " " + value))
      return ::testing::AssertionFailure() << "key " << key;
  if (!Name_RoadPool(run, pool)) return ::testing::AssertionFailure() << "pool not named";
  const int status = programrun::RunMacro(run, "--emulate-hardware",
                                          "MACRO-FILE 900\r"
                                          "  @  File  \"New...\"\r"
                                          "  N  PG1  TRUE\r"
                                          "  @  File  \"Quit\"\r");
  if (status != 0) return ::testing::AssertionFailure() << "exit " << status;
  return ::testing::AssertionSuccess();
}

// The sweep's W1, W2, ratio and calcium traces (channels 2 to 5).
std::vector<const PulsedTrace*> PhotoTraces(TreeNode series) {
  TreeNode sweep = Get_Tree(series, 1);
  std::vector<const PulsedTrace*> traces;
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    const auto* t = static_cast<const PulsedTrace*>(Get_Tree(sweep, n));
    if (t->adChannel >= 2 && t->adChannel <= 5) traces.push_back(t);
  }
  return traces;
}

TEST_F(PhotometrySeries, ARatioSeriesTakesItsLabelsRangesAndParameters) {
  const fs::path run = fs::path(dir) / "ratio";
  Grating();
  ASSERT_TRUE(RunRatioSeries(run, {})) << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("trace not found"), std::string::npos) << notebook;

  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, DataFile(run).filename().string(), 1, series)) << notebook;
  const std::vector<const PulsedTrace*> traces = PhotoTraces(series);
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


class EmulatedLightSource : public PhotometrySeries, public ::testing::WithParamInterface<int32_t> {};

// The emulated light source behind the running program: its monochromator on
// DA-1, the fluorescence it excites on AD-3. Its two peaks lie just beside the
// voltages of 380 nm and 505 nm, so each wavelength's signal tells where the
// monochromator stood. The stored W1 and W2 are that fluorescence less the
// backgrounds, and ratio and calcium follow from them; the light source's
// log shows the monochromator taking the wavelengths' volts, cycle by cycle.
// A sweep of three cycles is computed after the sweep; one of a second (100
// cycles) is read in chunks, each chunk computed as it arrives.
TEST_P(EmulatedLightSource, GivesTheRatioAndCalciumOfItsFluorescence) {
  const int32_t cycles = GetParam();
  Grating();
  const double v380 = WavelengthToVolts_Photometry(380.0);
  const double v505 = WavelengthToVolts_Photometry(505.0);
  const double v280 = WavelengthToVolts_Photometry(280.0);
  const double peak1 = v380 + 0.04;
  const double peak2 = v505 - 0.04;
  SetPeaks_LightSourceEmu({{peak1, 12000.0, 0.08}, {peak2, 9000.0, 0.08}});
  const auto text = [](double x) {
    std::ostringstream o;
    o.precision(17);
    o << x;
    return o.str();
  };
  const fs::path run = fs::path(dir) / "light";
  fs::create_directories(run);
  std::ofstream(run / "LightSourceLog.On", std::ios::binary) << "light.log\n";
  const double background1 = 0.05;
  const double background2 = 0.02;
  ASSERT_TRUE(RunRatioSeries(run,
                             {{"Photo_Volt1", text(peak1)},
                              {"Photo_Volt2", text(peak2)},
                              {"Photo_Background1", text(background1)},
                              {"Photo_Background2", text(background2)}},
                             cycles))
      << Read(run / "out.txt");
  const std::string notebook = Read(run / "notebook.txt");
  EXPECT_EQ(notebook.find("not cabled"), std::string::npos) << notebook;

  // The model: the DA's and the AD's steps of 1/3200 V; the emission in codes
  // of a 10 V full scale.
  const auto step = [](double volts) { return std::nearbyint(volts * 3200.0) / 3200.0; };
  const auto signal = [&](double volts) { return step(Emission_LightSourceEmu(step(volts)) * 10.0 / 32768.0); };
  const double w1 = signal(v380) - background1;
  const double w2 = signal(v505) - background2;
  const double ratio = w1 / w2;
  const double calcium = kKd * (ratio - 0.2) / (5.0 - ratio);
  ASSERT_GT(std::fabs(ratio - 1.0), 0.2);  // the peaks are seen, not the floor alone

  TreeNode series = nullptr;
  ASSERT_TRUE(OpenSeriesOf(run, DataFile(run).filename().string(), 1, series)) << notebook;
  const std::vector<const PulsedTrace*> traces = PhotoTraces(series);
  ASSERT_EQ(traces.size(), 4u) << notebook;
  const std::vector<std::vector<double>> samples = programrun::ReaderSamples(DataFile(run).string(), traces);
  CloseFiles_FileIO(false);
  ASSERT_EQ(samples.size(), 4u);
  // Each point is the mean of its wavelength's samples behind the dead time;
  // the last cycle's point may be the compression's zeroed tail.
  const double expected[] = {w1, w2, ratio, calcium};
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(samples[i].size(), static_cast<size_t>(cycles)) << i;
    for (size_t k = 0; k + 1 < samples[i].size(); ++k)
      EXPECT_NEAR(samples[i][k], expected[i], 1e-5 * std::fabs(expected[i])) << i << " " << k;
  }

  // DA-1's volts as the interface's frames gave them to the monochromator,
  // within half a DA step of the conversion: the two wavelengths of each
  // cycle. (A direct output between frames makes the next frame's volts
  // logged again.) The direct outputs put it at rest, and none comes while
  // the series runs: the window the macro's run leaves does not rest it then.
  std::vector<double> direct;
  std::ifstream log(run / "light.log");
  std::vector<double> volts;
  std::ostringstream seen;
  int64_t time = 0;
  char kind = 0;
  int32_t channel = 0;
  std::string order;  // the log's kinds in its order
  for (double value = 0; log >> time >> kind >> channel >> value;) {
    seen << kind << channel << ' ' << value << ' ';
    order += kind;
    if (kind == 'I' && channel == 1 && (volts.empty() || value != volts.back())) volts.push_back(value);
    if (kind == 'A' && channel == 1) direct.push_back(value);
  }
  const size_t firstFrame = order.find('I');
  const size_t lastFrame = order.rfind('I');
  ASSERT_NE(firstFrame, std::string::npos);
  EXPECT_EQ(order.substr(firstFrame, lastFrame - firstFrame + 1).find_first_not_of('I'), std::string::npos) << order;
  std::vector<double> want;
  for (int32_t c = 0; c < cycles; ++c) want.insert(want.end(), {v380, v505});
  ASSERT_EQ(volts.size(), want.size()) << seen.str();
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(volts[i], want[i], 0.5 / 3200.0 + 1e-12) << i;
  ASSERT_FALSE(direct.empty());
  for (double v : direct) EXPECT_NEAR(v, v280, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, EmulatedLightSource, ::testing::Values(kCycles, 100),
                         [](const ::testing::TestParamInfo<int32_t>& i) {
                           return i.param == kCycles ? std::string("AfterTheSweep") : std::string("PerChunk");
                         });

}  // namespace
