// The self-test limits file, written by selftest_file.py (which shares no
// code with ours) and read into a slot's records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "amptest/Protocol.h"
#include "base/Buffer.h"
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
                       Case{"--trackmax 9", 5, true}}) {
    Written(Path(), c.option);
    LimitsNotebook.clear();
    main_->limitsRead = false;
    EXPECT_TRUE(ReadBack()) << c.option << LimitsNotebook;
    EXPECT_EQ(main_->ccTrackMax, c.expected) << c.option;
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

}  // namespace
