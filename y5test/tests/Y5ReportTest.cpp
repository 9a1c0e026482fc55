// The self-test report of one slot, read back by selftest_file.py.
#include <gtest/gtest.h>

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
#include "base/IOBase.h"
#include "base/TermIO.h"
#include "interface/Y5AD.h"
#include "shell/MacEnv.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Protocol.h"
#include "y5test/Y5TestUt.h"
#include "y5test/Y5Tester.h"

namespace {

// Fixture that gives each test its own temporary folder, freshly initialised buffer and tester
// modules, and one set of result structures whose header fields describe a P-version YMP16 second
// board with selector 3.
class Y5Report : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/y5test-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so folder_ is read from pattern only after
    // the call succeeds.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    InitModule_Buffer();
    InitAllModules_Y5Tester();
    LineEndMode_IOBase = 2;
    HardwareVersion_Y5Base = 1u << 8;
    AmplKind_Y5Base = static_cast<uint8_t>(Y5AmplKind::Ymp16);
    BoardVersion_Y5Base = 'P';
    Y5MuxResults* mux;
    Y5MainResults* main;
    Y5HFResults* hf;
    // If this assertion fails, gtest skips the test body, so the three pointers are never used
    // unset; TearDown still runs.
    ASSERT_TRUE(InitAllResults_Y5TestUt(0.02, 0.025, mux, main, hf));
    mux_ = mux;
    main_ = main;
    hf_ = hf;
    // snprintf cuts the name to the title's size and always ends it with a terminator.
    std::snprintf(main_->title, sizeof main_->title, "%s", "YMP16");
    main_->board = 2;
    main_->boardVersion = 'P';
    main_->amplKind = AmplKind_Y5Base;
    main_->multiBoard = true;
    main_->selector = 3;
  }
  // Zeroing the board globals and deleting the folder keep one test's board version and report
  // file from reaching the next test; the error_code form of remove_all reports failure instead of
  // throwing.
  void TearDown() override {
    Shutdown_Y5TestUt();
    Shutdown_Buffer();
    HardwareVersion_Y5Base = 0;
    AmplKind_Y5Base = 0;
    BoardVersion_Y5Base = 0;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Every call writes the same Selftest.txt again, so a test can write twice and compare layouts.
  // The file is read in binary so line ends stay exactly as written; `report` picks the report
  // layout, and false picks the limits layout.
  std::string Write(bool report, bool trigger = false) {
    const std::string path = (folder_ / "Selftest.txt").string();
    EXPECT_TRUE(WriteProtocol_Y5Protocol(StrRef(path), *mux_, *main_, *hf_, false, report, trigger, false, false, 0));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Both neighbouring newlines are required, so only a whole line matches; the file's first line
  // can never match because nothing precedes it.
  static bool Has(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
  }
  // Only the preceding newline is required, so any line beginning with `line` matches.
  static bool Starts(const std::string& text, const std::string& line) {
    return text.find("\n" + line) != std::string::npos;
  }

  std::filesystem::path folder_;
  Y5MuxResults* mux_ = nullptr;
  Y5MainResults* main_ = nullptr;
  Y5HFResults* hf_ = nullptr;
};

TEST_F(Y5Report, HeaderNamesBoardAndSelector) {
  const std::string text = Write(true);
  // On failure the first 300 characters are printed, which shows the header.
  EXPECT_TRUE(Has(text, "YMP16 Serial # ............ - P,      2. board, Selector = 3")) << text.substr(0, 300);
  EXPECT_TRUE(Has(text, "Test Protocol - Version 1.0"));
  EXPECT_TRUE(Has(text, " med,  10 kHz:   0.000E+00"));
}

TEST_F(Y5Report, ReportAndLimitsLayoutsEndDifferently) {
  // This is the only value set out of range, and the single failed parameter that both layouts
  // count comes from it.
  main_->outputAmp[1].gain = TestValue{2, 0.9, 1.1};
  const std::string report = Write(true);
  EXPECT_TRUE(Has(report, "Failed parameters: 1"));
  EXPECT_EQ(report.find("Test Results:"), std::string::npos);
  EXPECT_EQ(report.find("END of SELFTEST"), std::string::npos);
  const std::string limits = Write(false);
  EXPECT_TRUE(Has(limits, "Test Results:"));
  EXPECT_TRUE(Has(limits, "END of SELFTEST"));
  EXPECT_NE(limits.find("Units:    Gain    : dimensionless ratio"), std::string::npos);
  EXPECT_TRUE(Has(limits, "HFCal:"));
  EXPECT_TRUE(Has(limits, "Modifications:"));
}

TEST_F(Y5Report, GroupsFollowTheBoard) {
  struct Case {
    char version;
    bool quadro;
    bool ymp3;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const Case cases[] = {
      {'P', false, false, {"R Series", "Rs comp tau", "VMon to ADC-1/3/5", "TestDac-S&H", "Offsets - low :"}, {}},
      {'Y', false, false, {"RefGainTrimDac "}, {"R Series", "Rs comp tau"}},
      {'P', true, false, {"CMR"}, {"Dac1/2 to Test Input", "ExtCCStim"}},
      {'P', false, true, {"YMP3: Input10M", "Offsets - med :", "Noise   - med :"}, {"Offsets - low :", "Noise   - low :"}},
  };
  // The cases share one fixture, so each case sets all three board inputs before writing.
  for (const Case& c : cases) {
    BoardVersion_Y5Base = c.version;
    main_->quadro = c.quadro;
    main_->ymp3 = c.ymp3;
    const std::string text = Write(true);
    for (const char* line : c.present) EXPECT_TRUE(Starts(text, line)) << c.version << " " << line;
    for (const char* line : c.absent) EXPECT_FALSE(Starts(text, line)) << c.version << " " << line;
  }
}

TEST_F(Y5Report, YesNoLinesAndTheirCount) {
  // Three DAC entries give one OK line, one FAILED line and one that is left out. Together with
  // the trigger test that was not performed, this makes the count of 2.
  main_->dacTests[0] = DacTestResult{0, true, true};
  main_->dacTests[1] = DacTestResult{0, true, false};
  main_->dacTests[2] = DacTestResult{0, false, false};
  const std::string text = Write(true, true);
  EXPECT_NE(text.find("\nDacTest-IC4A  is OK\n"), std::string::npos);
  EXPECT_NE(text.find("\nDacTest-IC4B   FAILED\n"), std::string::npos);
  EXPECT_EQ(text.find("DacTest-IC7A"), std::string::npos);
  EXPECT_TRUE(Has(text, "Trigger test FAILED: NOT PERFORMED"));
  EXPECT_TRUE(Has(text, "Failed parameters: 2"));
}

TEST_F(Y5Report, ValuesReadBackIndependently) {
  // The gains are 1, 1.125, 1.25 and 1.375.
  for (int i = 0; i < 4; ++i) mux_->mux[i].gain.value = 1 + 0.125 * i;
  main_->outputAmp[5].offset.value = -0.00375;
  const std::string path = (folder_ / "Selftest.txt").string();
  ASSERT_TRUE(WriteProtocol_Y5Protocol(StrRef(path), *mux_, *main_, *hf_, false, true, false, false, false, 0));
  // The path is single-quoted so the shell passes it as one argument.
  const std::string command =
      std::string("/usr/bin/python3 ") + QB_SOURCE_DIR + "/y5test/tests/selftest_file.py report '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) lines.emplace_back(line, strcspn(line, "\n"));
  EXPECT_EQ(pclose(pipe), 0);
  // The four multiplexer gains follow their title, then "Output Amp"'s sixth
  // transfer carries the offset.
  size_t at = 0;
  while (at < lines.size() && lines[at] != "TITLE MuxTransfer") ++at;
  // Each gain sits three lines after the previous one, at at+1, +4, +7 and +10, so at least 12
  // lines must follow the title.
  ASSERT_LT(at + 12, lines.size());
  auto value = [&lines](size_t index, const char* expectedLabel) {
    std::istringstream in(lines[index]);
    std::string kind, label;
    double x = 0;
    in >> kind >> label >> x;
    EXPECT_EQ(label, expectedLabel) << lines[index];
    return x;
  };
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(value(at + 1 + 3 * i, "Gain"), 1 + 0.125 * i, 5e-4);
  while (at < lines.size() && lines[at] != "TITLE Output Amp") ++at;
  ASSERT_LT(at + 18, lines.size());
  // The sixth transfer starts at at+16 and its offset is the next line, at+17, which is why 18
  // lines must follow.
  EXPECT_NEAR(value(at + 1 + 3 * 5 + 1, "Offset"), -0.00375, 5e-6);
}

}  // namespace
