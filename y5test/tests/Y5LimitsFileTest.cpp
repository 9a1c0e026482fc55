// The self-test limits file, written by selftest_file.py (which shares no
// code with ours) and read into a slot's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "base/Buffer.h"
#include "base/RealTime.h"
#include "base/TermIO.h"
#include "interface/ADMeasure.h"
#include "platform/Responder.h"
#include "shell/tests/AlertFixture.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Protocol.h"
#include "y5test/Y5TestUt.h"
#include "y5test/Y5Tester.h"

namespace {

std::string LimitsNotebook;

std::vector<std::pair<double, double>> Written(const std::string& path, const std::string& options) {
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                              "/y5test/tests/selftest_file.py write '" + path + "' " + options;
  std::vector<std::pair<double, double>> limits;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return limits;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream in(line);
    std::string lo, hi;
    in >> lo >> hi;
    limits.emplace_back(std::stod(lo), std::stod(hi));
  }
  EXPECT_EQ(pclose(pipe), 0);
  return limits;
}

// What selftest_file.py's round trip printed, one entry per line; the file
// it wrote back goes to target.
std::vector<std::string> RoundTrip(const std::string& source, const std::string& target) {
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR +
                              "/y5test/tests/selftest_file.py roundtrip '" + source + "' '" + target + "'";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) lines.emplace_back(line, strcspn(line, "\n"));
  EXPECT_EQ(pclose(pipe), 0);
  return lines;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The numbers of a "LIMIT label min max" or "VALUE label x" line, after the
// label that the line must carry.
std::vector<double> Numbers(const std::string& line, const std::string& kind, const std::string& label) {
  std::vector<double> numbers;
  const std::string head = kind + " " + label + " ";
  if (line.compare(0, head.size(), head) != 0) return numbers;
  std::istringstream in(line.substr(head.size()));
  double x = 0;
  while (in >> x) numbers.push_back(x);
  return numbers;
}

// The quantities in the order the file gives their limits; null where a
// later line of the file replaces what an earlier one gave.
std::vector<const TestValue*> FileOrder(const Y5MuxResults& mux, const Y5MainResults& m, int32_t lastF1) {
  std::vector<const TestValue*> v;
  auto t = [&v](const TestTransfer& r) { v.insert(v.end(), {&r.gain, &r.offset, &r.noise}); };
  auto s = [&v](const TestSpan& r) { v.insert(v.end(), {&r.min, &r.max, &r.offset, &r.noise}); };
  auto f = [&v](const TestFQ& r) { v.insert(v.end(), {&r.fo, &r.q}); };
  auto e = [&v](const TestExponential& r) { v.insert(v.end(), {&r.tau, &r.amp, &r.base}); };
  auto skip = [&v](int n) { v.insert(v.end(), n, nullptr); };
  for (int i = 0; i < 3; ++i) v.push_back(&CFastNoise_Y5Protocol[i]);
  skip(2);  // the HF tolerances, checked on their own
  for (const auto& r : mux.mux) t(r);
  for (int i = 0; i <= lastF1; ++i) {
    t(m.f1Transfer[i]);
    f(m.f1Response[i]);
  }
  for (const auto& r : m.probeOffsetDac) s(r);
  for (const auto& r : m.slowTau) e(r);
  for (const auto& r : m.hfComp) t(r);
  skip(1);  // HF, read again among the options
  t(m.probeToIMon1);
  for (const auto& r : m.outputAmp) t(r);
  for (int i = 0; i <= lastF1; ++i) t(m.outputAmpFilter[i]);
  for (const auto& r : m.filter2) t(r);
  s(m.clipping);
  t(m.muxSource);
  for (const auto& r : m.f2Response) f(r);
  s(m.offsetDac);
  t(m.out1pF);
  t(m.out10pF);
  f(m.autoZero);
  t(m.stimBuffer);
  for (const auto& r : m.stimScaling) t(r);
  for (const auto& r : m.stimDacAndFilter) t(r);
  for (const auto& r : m.stimFilter) f(r);
  skip(3 + 2);  // CC feed-through and step response, read again
  v.push_back(&m.ccVmon);
  for (const auto& r : m.ccStim) v.push_back(&r);
  for (const auto& r : m.gLeak) t(r);
  v.push_back(&m.gLeakFeedThru);
  t(m.vRef);
  s(m.vpOffsetDac);
  v.push_back(&m.stimTo10pF);
  for (const auto& r : m.rSeries) t(r);
  for (const auto& r : m.rsCompTau) e(r);
  for (const auto& r : m.cfastAmp) t(r);
  for (const auto& r : m.cfastTaus) e(r);
  for (const auto& r : m.cslow) t(r);
  for (const auto& r : m.gSeries) e(r);
  e(m.rsFactor);
  for (const auto& r : m.cslowTo1pF) t(r);
  for (const auto& r : m.cslowTo10pF) t(r);
  for (int i : {0, 1, 3, 4, 5, 6, 7, 8}) t(m.external[i]);
  t(m.input10M);
  t(m.cmr);
  for (const auto& r : m.offsets) v.push_back(&r);
  for (const auto& r : m.probeOut) v.push_back(&r);
  for (const auto& r : m.test1pF) t(r);
  for (const auto& r : m.test10pF) t(r);
  for (const auto& range : m.noise) {
    for (const auto& r : range) v.push_back(&r);
  }
  for (const auto& r : m.noiseTest) v.push_back(&r);
  v.push_back(&m.hfGain);
  t(m.ccFeedThru);
  for (const auto& r : m.ccStepResponse) v.push_back(&r);
  for (const auto& r : m.ccGains) t(r);
  for (int i = 0; i <= m.ccTrackMax; ++i) v.push_back(&m.ccTracking[i]);
  t(m.testDacSH[0]);
  skip(3);  // the second transfer's limits come from the fifth line
  for (const auto& r : m.testDacSHSpan) s(r);
  t(m.testDacSH[1]);
  t(m.external[2]);
  t(m.vRefX2);
  t(m.vmonFilter);
  v.insert(v.end(), {&m.f1RiseTime.amp, &m.f1RiseTime.y1, &m.f1RiseTime.y2, &m.f1RiseTime.y3});
  return v;
}

class Y5LimitsFile : public AlertFixture {
 protected:
  void SetUp() override {
    AlertFixture::SetUp();
    char pattern[] = "/tmp/y5test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    LimitsNotebook.clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = [] { LimitsNotebook += '\n'; };
    hooks.write = [](StrRef text) { LimitsNotebook += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    InitAllModules_Y5Tester();
    TestWriteMode_ADMeasure = 1;
    HardwareVersion_Y5Base = (1u << 6) | (1u << 8) | (1u << 12) | (1u << 14);
    ADBoard_Y5Base = 2;
    BoardVersion_Y5Base = 'P';
    ASSERT_TRUE(InitAllResults_Y5TestUt(0.02, 0.025, mux_, main_, hf_));
  }
  void TearDown() override {
    Shutdown_Y5TestUt();
    InstallNotebookHooks_TermIO({});
    TestWriteMode_ADMeasure = 0;
    HardwareVersion_Y5Base = 0;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    AlertFixture::TearDown();
  }
  std::string Path() const {
    char name[64];
    MakeRangesName_Y5Tester("Selftest_", name);
    return (folder_ / name).string();
  }
  bool ReadBack() { return ReadProtocol_Y5Protocol(StrRef(Path()), *mux_, *main_, *hf_); }

  std::filesystem::path folder_;
  Y5MuxResults* mux_ = nullptr;
  Y5MainResults* main_ = nullptr;
  Y5HFResults* hf_ = nullptr;
};

TEST_F(Y5LimitsFile, NameFollowsTheVersionWithEveryDotAnX) {
  char name[64];
  MakeRangesName_Y5Tester("Selftest_", name);
  EXPECT_STREQ(name, "Selftest_1x0.YMP");
  MakeRangesName_Y5Tester("Self.test_", name);
  EXPECT_STREQ(name, "Selfxtest_1x0.YMP");
  EXPECT_STREQ(RangeVersion_Y5Tester, "Version 1.0");
  // The name and the version line follow the driver's version text, eight
  // characters at most.
  const struct {
    const char *version, *name, *line;
  } versions[] = {{"2.90", "Selftest_2x90.YMP", "Version 2.90"},
                  {"2.90b", "Selftest_2x90b.YMP", "Version 2.90b"},
                  {"12.34.56", "Selftest_12x34x56.YMP", "Version 12.34.56"}};
  char saved[sizeof SoftwareVersion_Ymp5Base];
  std::memcpy(saved, SoftwareVersion_Ymp5Base, sizeof saved);
  for (const auto& v : versions) {
    std::strncpy(SoftwareVersion_Ymp5Base, v.version, sizeof SoftwareVersion_Ymp5Base - 1);
    InitAllModules_Y5Tester();
    MakeRangesName_Y5Tester("Selftest_", name);
    EXPECT_STREQ(name, v.name);
    EXPECT_STREQ(RangeVersion_Y5Tester, v.line);
  }
  std::memcpy(SoftwareVersion_Ymp5Base, saved, sizeof saved);
  InitAllModules_Y5Tester();
}

TEST_F(Y5LimitsFile, IndependentlyWrittenFileFillsEveryLimit) {
  const auto limits = Written(Path(), "");
  ASSERT_TRUE(ReadBack()) << LimitsNotebook;
  EXPECT_TRUE(main_->limitsRead);
  EXPECT_NE(LimitsNotebook.find(" successful."), std::string::npos);
  EXPECT_EQ(main_->ccTrackMax, 5);
  const auto order = FileOrder(*mux_, *main_, 3);
  ASSERT_EQ(order.size(), limits.size());
  for (size_t i = 0; i < order.size(); ++i) {
    if (order[i] == nullptr) continue;
    const double tolerance = 1e-9 * std::max({1e-15, std::fabs(limits[i].first), std::fabs(limits[i].second)});
    EXPECT_NEAR(order[i]->min, limits[i].first, tolerance) << "quantity " << i;
    EXPECT_NEAR(order[i]->max, limits[i].second, tolerance) << "quantity " << i;
  }
  EXPECT_EQ(hf_->range[1].maxPeakDeviation, 0.02);
  EXPECT_EQ(hf_->range[2].maxPeakDeviation, 0.025);
  // Every third DAC test names a number (i + 0.6): rounded, not passed.
  for (int i = 0; i < kDacTests_Y5TestRecords; ++i) {
    EXPECT_FALSE(main_->dacTests[i].performed);
    EXPECT_EQ(main_->dacTests[i].passed, i % 3 != 0) << i;
    EXPECT_EQ(main_->dacTests[i].value, i % 3 == 0 ? i + 1 : 0) << i;
  }
}

TEST_F(Y5LimitsFile, TrackingCountOutsideTheRecordIsClamped) {
  struct Case {
    const char* option;
    int expected;
    bool warned;
  };
  for (const Case c : {Case{"--trackmax 2", 2, false}, Case{"--trackmax none", 5, false},
                       Case{"--trackmax 9", 5, true}, Case{"--trackmax -3", 0, true}, Case{"--trackmax 0", 0, false},
                       Case{"--trackmax 5.4", 5, false}}) {
    Written(Path(), c.option);
    LimitsNotebook.clear();
    main_->limitsRead = false;
    EXPECT_TRUE(ReadBack()) << c.option << LimitsNotebook;
    EXPECT_EQ(main_->ccTrackMax, c.expected) << c.option;
    const std::string warning = "WARNING: CCTrackMax outside 0..5 in the limits file; " +
                                std::to_string(c.expected) + " is taken.";
    EXPECT_EQ(LimitsNotebook.find(warning) != std::string::npos, c.warned) << c.option << LimitsNotebook;
    EXPECT_EQ(LimitsNotebook.find("CCTrackMax outside") != std::string::npos, c.warned) << c.option;
    if (c.expected == 2) {
      EXPECT_EQ(main_->ccTracking[3].max, 0);  // cleared, not read
    }
  }
}

TEST_F(Y5LimitsFile, MissingSectionsGiveTheirErrors) {
  struct Case {
    const char* omit;
    std::vector<const char*> alerts;
  };
  const Case cases[] = {
      {"'CFast Table:'", {"ERROR (1) reading range file."}},
      {"HFCal:", {"ERROR (2) reading range file."}},
      {"'Test Results:'", {"ERROR (3) reading range file."}},
      {"'END of SELFTEST'", {"ERROR (4) reading range file: end string not found!"}},
      {"Modifications:",
       {"ERROR (6) reading range file: Modifications not found.",
        "ERROR (4) reading range file: end string not found!"}},
  };
  for (const Case& c : cases) {
    Written(Path(), std::string("--omit ") + c.omit);
    Reset_Responder();
    LimitsNotebook.clear();
    EXPECT_FALSE(ReadBack()) << c.omit;
    EXPECT_FALSE(main_->limitsRead);
    const auto& asked = Asked_Responder();
    ASSERT_EQ(asked.size(), c.alerts.size()) << c.omit;
    for (size_t i = 0; i < asked.size(); ++i) {
      bool shown = false;
      for (const std::string& text : asked[i].texts) shown = shown || text == c.alerts[i];
      EXPECT_TRUE(shown) << c.omit << ": " << c.alerts[i];
    }
    EXPECT_NE(LimitsNotebook.find(" failed."), std::string::npos) << c.omit;
  }
}

TEST_F(Y5LimitsFile, OtherVersionAsksBeforeLoading) {
  Written(Path(), "--version 0.9");
  // Nobody answers: the default is not to load.
  EXPECT_FALSE(ReadBack());
  EXPECT_NE(LimitsNotebook.find("ERROR (5): invalid range file version!"), std::string::npos);
  EXPECT_NE(LimitsNotebook.find("   file: \"Selftest_1x0.YMP\""), std::string::npos);
  EXPECT_NE(LimitsNotebook.find("   Tester Version 1.0"), std::string::npos);
  EXPECT_EQ(mux_->mux[0].gain.max, 0);  // nothing read
  Answer(2);  // Yes, the second button when No is the default
  EXPECT_TRUE(ReadBack()) << LimitsNotebook;
  EXPECT_NEAR(mux_->mux[0].gain.max, 1.011, 1e-12);
}

// A file the program wrote in the limits layout carries every section a
// limits file has, and the independent reader writes it back unchanged.
TEST_F(Y5LimitsFile, ProgramWrittenFileRoundTripsByteForByte) {
  hf_->range[1].maxPeakDeviation = 0.03;
  hf_->range[2].maxPeakDeviation = 0.0375;
  for (int i = 0; i < 4; ++i) mux_->mux[i].gain = TestValue{1 + 0.125 * i, 0.5, 2};
  main_->outputAmp[1].gain = TestValue{2, 0.9, 1.1};  // fails: its limits line follows
  main_->ccTrackMax = 2;
  const std::string written = (folder_ / "written.YMP").string();
  const std::string again = (folder_ / "again.YMP").string();
  ASSERT_TRUE(WriteProtocol_Y5Protocol(StrRef(written), *mux_, *main_, *hf_, false, false, false, false, false, 0));
  const auto out = RoundTrip(written, again);
  const std::string text = Bytes(written);
  EXPECT_EQ(Bytes(again), text);
  // Every section, in the order a reading looks for them.
  size_t at = 0;
  for (const char* section : {"CFast Table:", "HFCal:", "Test Results:", "MuxTransfer", "Modifications:", "TrueCC",
                              "CCTrackMax 2", "TestDac-S&H", "ExtCCStim", "V-ref_x2", "VmonFilter",
                              "YMP16-F1_100kHz_Risetime", "END of SELFTEST"}) {
    const size_t next = text.find(std::string("\n") + section, at);
    ASSERT_NE(next, std::string::npos) << section;
    at = next + 1;
  }
  // Tracking values 0..2 only, each on its own line.
  const size_t tracking = text.rfind("\nCCTracking");
  const size_t testDac = text.rfind("\nTestDac-S&H");
  EXPECT_EQ(std::count(text.begin() + static_cast<std::ptrdiff_t>(tracking),
                       text.begin() + static_cast<std::ptrdiff_t>(testDac), 'E'), 3);
  std::vector<double> med, high, gains, failed;
  for (const std::string& line : out) {
    if (auto n = Numbers(line, "VALUE", "med"); n.size() == 1) med = n;
    if (auto n = Numbers(line, "VALUE", "high"); n.size() == 1) high = n;
    if (auto n = Numbers(line, "VALUE", "Gain"); n.size() == 1 && gains.size() < 4) gains.push_back(n[0]);
    if (auto n = Numbers(line, "LIMIT", "Gain"); n.size() == 2) failed = n;
  }
  ASSERT_EQ(med.size(), 1u);
  EXPECT_NEAR(med[0], 0.03, 1e-12);
  ASSERT_EQ(high.size(), 1u);
  EXPECT_NEAR(high[0], 0.0375, 1e-12);
  ASSERT_EQ(gains.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(gains[i], 1 + 0.125 * i, 5e-4);
  ASSERT_EQ(failed.size(), 2u);
  EXPECT_NEAR(failed[0], 0.9, 1e-12);
  EXPECT_NEAR(failed[1], 1.1, 1e-12);
}

// A file the program wrote in the limits layout, its values made exact
// limits by the independent tool, loads into a fresh slot: every quantity's
// limits are the value that was written, so the slot, its values taken from
// them, writes the same file again byte for byte but for its time stamp.
TEST_F(Y5LimitsFile, ProgramWrittenLayoutLoadsIntoASlotAndWritesBackTheSame) {
  hf_->range[1].maxPeakDeviation = 0.03;
  hf_->range[2].maxPeakDeviation = 0.0375;
  for (int i = 0; i < 4; ++i) mux_->mux[i].gain.value = 1 + 0.125 * i;
  main_->outputAmp[1].gain.value = 2;
  main_->outputAmp[1].offset.value = -0.0125;
  main_->slowTau[2].tau.value = 25e-6;
  main_->f1Response[1].fo.value = 42000;
  main_->probeOffsetDac[0].max.value = 0.5;
  main_->ccTrackMax = 2;
  for (int i = 0; i <= 2; ++i) main_->ccTracking[i].value = 0.25 * (i + 1);
  // The DAC tests and the noise test are written only when they ran.
  for (DacTestResult& t : main_->dacTests) t.performed = t.passed = true;
  const std::string written = (folder_ / "written.YMP").string();
  const std::string limits = Path();
  const std::string again = (folder_ / "again.YMP").string();
  // Written without comparing, so no line is marked failed.
  DoCompare_Protocol = false;
  ASSERT_TRUE(WriteProtocol_Y5Protocol(StrRef(written), *mux_, *main_, *hf_, false, false, false, false, true, 0));
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_file.py exact '" +
                              written + "' '" + limits + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_NE(Bytes(limits), Bytes(written));

  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
  ASSERT_TRUE(SetResultsPointers_Y5TestUt(1, 0, mux, main, hf));
  ASSERT_TRUE(ReadProtocol_Y5Protocol(StrRef(limits), *mux, *main, *hf)) << LimitsNotebook;
  EXPECT_TRUE(main->limitsRead);
  EXPECT_EQ(main->ccTrackMax, 2);
  EXPECT_NEAR(hf->range[1].maxPeakDeviation, 0.03, 1e-12);
  EXPECT_NEAR(hf->range[2].maxPeakDeviation, 0.0375, 1e-12);
  EXPECT_NEAR(mux->mux[3].gain.min, 1.375, 1e-12);
  EXPECT_NEAR(main->outputAmp[1].offset.max, -0.0125, 1e-12);
  std::vector<const TestValue*> values = FileOrder(*mux, *main, LastF1Filter_Y5Tester());
  values.push_back(&main->hfGain);
  // A quantity the layout does not carry (the second probe-offset span, an
  // option of another board) keeps the presets; the bytes written back show
  // that every one it carries was read.
  for (size_t i = 0; i < values.size(); ++i) {
    const TestValue* v = values[i];
    if (v == nullptr || (v->min == kNoMin_Protocol && v->max == kNoMax_Protocol)) continue;
    EXPECT_EQ(v->min, v->max) << "quantity " << i;
    const_cast<TestValue*>(v)->value = v->min;
  }
  // The C-fast table's noise limits too, behind their colon.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(CFastNoise_Y5Protocol[i].min, CFastNoise_Y5Protocol[i].max) << i;
  for (DacTestResult& t : main->dacTests) {
    EXPECT_TRUE(t.passed);  // " is OK" names no number
    t.performed = true;
  }
  ASSERT_TRUE(WriteProtocol_Y5Protocol(StrRef(again), *mux, *main, *hf, false, false, false, false, true, 0));
  DoCompare_Protocol = true;
  // The first line and the "Date - " line carry the time of writing.
  const auto undated = [](std::string text) {
    text.erase(0, text.find('\n'));
    const size_t date = text.find("\nDate - ");
    if (date != std::string::npos) text.erase(date, text.find('\n', date + 1) - date);
    return text;
  };
  EXPECT_EQ(undated(Bytes(again)), undated(Bytes(written)));
}

// A slot's results as the independent writer lays them out (the limits
// layout our writer uses for a slot, every section of a limits file in it)
// load into a fresh slot, and the slot, its values taken from the limits the
// reading found, writes the file again byte for byte. A reading takes the
// first number of a record's line as its lower limit and no further; the
// writer gives each such number its own value, so that a line read into
// the wrong record shows, and writes what a reading cannot bring back (the
// numbers behind it, a tolerance of the HF check) as a slot keeps them.
// The time of writing is the one text the records do not hold: the
// program's clock is set to the moment the writer was given.
TEST_F(Y5LimitsFile, SlotLayoutWrittenIndependentlyLoadsAndWritesBackByteForByte) {
  const std::string stamp = "2026/12/15 01:02:03.456";
  const std::string written = Path();
  const std::string again = (folder_ / "again.YMP").string();
  const std::string command = std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_file.py slot '" +
                              written + "' --stamp '" + stamp + "' --title YMP16 --serial 1234 --board P --trackmax 2";
  ASSERT_EQ(std::system(command.c_str()), 0);

  // The C-fast table's checks are the module's own, shared by every slot:
  // given back as they were once the file is written back.
  TestValue cfastNoise[3];
  std::copy(std::begin(CFastNoise_Y5Protocol), std::end(CFastNoise_Y5Protocol), cfastNoise);
  Y5MuxResults* mux = nullptr;
  Y5MainResults* main = nullptr;
  Y5HFResults* hf = nullptr;
  ASSERT_TRUE(SetResultsPointers_Y5TestUt(1, 0, mux, main, hf));
  ASSERT_TRUE(ReadProtocol_Y5Protocol(StrRef(written), *mux, *main, *hf)) << LimitsNotebook;
  EXPECT_EQ(main->ccTrackMax, 2);
  // The first lines of the file, each in its own record.
  EXPECT_DOUBLE_EQ(CFastNoise_Y5Protocol[2].min, 3e-15);
  EXPECT_DOUBLE_EQ(mux->mux[0].gain.min, 1.004);
  EXPECT_DOUBLE_EQ(mux->mux[3].gain.min, 1.007);
  EXPECT_DOUBLE_EQ(main->f1Transfer[0].gain.min, 1.008);
  EXPECT_DOUBLE_EQ(main->f1Response[0].fo.min, 1009);
  EXPECT_EQ(mux->mux[0].offset.min, kNoMin_Protocol);

  std::vector<const TestValue*> values = FileOrder(*mux, *main, LastF1Filter_Y5Tester());
  values.push_back(&main->hfGain);
  for (const TestValue* v : values) {
    if (v != nullptr && v->min != kNoMin_Protocol) const_cast<TestValue*>(v)->value = v->min;
  }
  for (TestValue& v : CFastNoise_Y5Protocol) v.value = v.min;
  // What a reading leaves to the slot: the DAC tests it lists as run, and
  // the board the file was written for.
  for (DacTestResult& t : main->dacTests) t.performed = true;
  std::strncpy(main->title, "YMP16", sizeof main->title);
  std::strncpy(main->serial, "1234", sizeof main->serial);
  main->boardVersion = 'P';
  main->board = 1;

  // The header carries the time of writing to the millisecond. The clock is
  // set to the file's stamp just before the write; on a busy machine it may
  // have run on by some milliseconds when the header is written, and only
  // those digits of the time may then differ.
  const double shift = FromDate_RealTime(StrRef(stamp)) + 0.0002 - GetTime_RealTime();
  Resync_RealTime(shift);
  const bool wroteBack =
      WriteProtocol_Y5Protocol(StrRef(again), *mux, *main, *hf, false, false, false, false, true, 0);
  Resync_RealTime(-shift);
  std::copy(std::begin(cfastNoise), std::end(cfastNoise), CFastNoise_Y5Protocol);
  ASSERT_TRUE(wroteBack);
  std::string back = Bytes(again);
  const size_t toTheSecond = stamp.find('.');
  ASSERT_NE(toTheSecond, std::string::npos);
  const std::string backStamp = back.substr(0, stamp.size());
  ASSERT_EQ(backStamp.compare(0, toTheSecond, stamp, 0, toTheSecond), 0) << backStamp;
  for (size_t at = back.find(backStamp); at != std::string::npos; at = back.find(backStamp, at + stamp.size())) {
    back.replace(at, stamp.size(), stamp);
  }
  EXPECT_EQ(back, Bytes(written));
}

// Hand-written lines in every form of the limits grammar, with every kind of
// line end: each number keeps its text, and each limit text gives the
// limits the grammar says (report units, before any scaling).
TEST_F(Y5LimitsFile, GrammarVariantsRoundTripWithTheirLimits) {
  struct Case {
    const char* line;
    std::vector<const char*> expected;  // "LIMIT label" or "VALUE label" or "REFUSED label"
    std::vector<double> numbers;        // the numbers of the expected lines, in order
    bool nulEnd = false;
  };
  const Case cases[] = {
      {"Gain 1 # 0.01    Offset 0 # 5   Noise 0 / 0.2\r\n",
       {"LIMIT Gain", "LIMIT Offset", "LIMIT Noise"},
       {0.99, 1.01, -5, 5, 0, 0.2}},
      {"Fo 3000 # 10%  Q   0.70 # 0.10\r", {"LIMIT Fo", "LIMIT Q"}, {2700, 3300, 0.6, 0.8}},
      {"Fo 3000 # 10 %\n", {"LIMIT Fo"}, {2990, 3010}},
      {"Offset < 5  Gain > 0.5\n", {"LIMIT Offset", "LIMIT Gain"}, {-5, 5, 0.5, 1e20}},
      {"Gain 1 \xB1 0.01  Gain 1\xF1" "0.01\n", {"LIMIT Gain", "LIMIT Gain"}, {0.99, 1.01, 0.99, 1.01}},
      {"Gain ? / 2  Gain 1 # ?%  Gain -.5/.5\n",
       {"LIMIT Gain", "LIMIT Gain", "LIMIT Gain"},
       {-1e20, 2, 1, 1e20, -0.5, 0.5}},
      {"Gain 1.5E-3 # 2e-4   Tau +10 # -1  Fo -100 # 10%\n",
       {"LIMIT Gain", "LIMIT Tau", "LIMIT Fo"},
       {0.0013, 0.0017, 9, 11, -110, -90}},
      {"Gain\t1 # 0.01   \n", {"REFUSED Gain"}, {}},
      {" med,  30 kHz:   4.500E-12  Gain    1.000", {"VALUE med, 30 kHz:", "VALUE Gain"}, {4.5e-12, 1}},
      {"Noise 0 / 1", {"LIMIT Noise"}, {0, 1}, true},
      {"CFastAmp1_10pF y1 2 # 1", {"LIMIT CFastAmp1_10pF y1"}, {1, 3}},
  };
  std::string file;
  std::vector<std::string> expected;
  std::vector<double> numbers;
  for (const Case& c : cases) {
    file += c.line;
    if (c.nulEnd) file += std::string(1, '\0');
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    numbers.insert(numbers.end(), c.numbers.begin(), c.numbers.end());
  }
  const std::string source = (folder_ / "hand.YMP").string();
  const std::string target = (folder_ / "again.YMP").string();
  std::ofstream(source, std::ios::binary) << file;
  const auto out = RoundTrip(source, target);
  EXPECT_EQ(Bytes(target), file);
  ASSERT_EQ(out.size(), expected.size());
  size_t k = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const std::string head(expected[i]);
    const std::string kind = head.substr(0, head.find(' '));
    const std::string label = head.substr(head.find(' ') + 1);
    EXPECT_EQ(out[i].compare(0, head.size(), head), 0) << out[i] << " / " << head;
    if (kind == "REFUSED") continue;
    const auto n = Numbers(out[i], kind, label);
    ASSERT_EQ(n.size(), kind == "LIMIT" ? 2u : 1u) << out[i];
    for (double x : n) {
      ASSERT_LT(k, numbers.size());
      EXPECT_NEAR(x, numbers[k], 1e-9 * std::max(1.0, std::fabs(numbers[k]))) << out[i];
      ++k;
    }
  }
  EXPECT_EQ(k, numbers.size());
}

// The nominal rows whose readings lie near half the sampling rate hold what
// a chirp reads of the nominal circuit on either interface over its parts'
// tolerances (selftest_sampled.py, its own model of the staircase, its
// images and the transform's corrections): each of the fourteen values'
// span lies inside its row.
TEST(NominalLimits, TheSampledRowsHoldTheCircuitsSpanOnEitherInterface) {
  const std::string command =
      std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_sampled.py check";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  int32_t held = 0;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    output += line;
    if (std::strncmp(line, "ok ", 3) == 0) ++held;
  }
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(held, 14) << output;
}

}  // namespace
