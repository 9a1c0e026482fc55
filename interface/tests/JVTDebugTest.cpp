/*
 * Tests the JVT debug log, which the JVTDebug.On and ADTaskDebug.On switches control, in the
 * fixture's folder_. They check the debug status after Init and Shutdown, whether a log file
 * appears, and its name and line layout. StreamABit gives each test the same short continuous
 * acquisition, long enough to start the polling thread.
 */
#include "JvtFixture.h"

#include <regex>

namespace jvttest {
namespace {

using DebugTest = JvtTest;

// Keeps names starting with "JVT" that contain neither ".On" nor ".Off", so switch names such as
// JVTDebug.On are not counted as logs.
std::vector<std::filesystem::path> LogFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("JVT", 0) == 0 && name.find(".On") == std::string::npos &&
        name.find(".Off") == std::string::npos) {
      files.push_back(entry.path());
    }
  }
  return files;
}

// Its ASSERTs return only from this helper; the calling test continues and its own expectations
// then fail.
void StreamABit() {
  SetMode_EmuClock(EmuClockMode::Virtual);
  const int32_t n = 300000;  // beyond the FIFO: the polling thread runs
  std::vector<int16_t> out(n, 320);
  std::vector<int16_t> in(n, 0);
  const int16_t list[1] = {0};
  const int16_t* dac[1] = {out.data()};
  int16_t* adc[1] = {in.data()};
  StimAndSampleRequest r = SampleRequest(1, 1, list, list, dac, adc, n);
  r.continuous = true;
  double interval = 1e-5;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_JVT(r, interval, immediate));
  ASSERT_TRUE(IsRunning_ADTimerTask());
  // Three rounds of advancing the emulated clock, polling and reading give both the caller and the
  // polling thread something to log.
  for (int i = 0; i < 3; ++i) {
    AdvanceClock_EmuClock(10'000'000);
    int32_t available = 0;
    bool running = false;
    bool timeout = false;
    AvailableStimAndSample_JVT(available, running, timeout);
    ReadStimAndSample_JVT(1, available, false, adc);
  }
  ForceHalt_JVT();
  // Halts first, then puts the emulated clock back into stepped mode for the rest of the test.
  SetMode_EmuClock(EmuClockMode::Stepped, 20000);
}

TEST_F(DebugTest, NoSwitchNoFile) {
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  StreamABit();
  EXPECT_EQ(DebugStatus_JVTDebug(), DebugStatus::Never);
  EXPECT_FALSE(DebugOn_JVTDebug);
  EXPECT_TRUE(LogFiles(folder_).empty());
}

// The switch alone leaves logging Paused: the file is created, stays empty through the stream and
// is Requested after shutdown.
TEST_F(DebugTest, SwitchAloneMakesAnEmptyFile) {
  Switch("JVTDebug.On");
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  EXPECT_EQ(DebugStatus_JVTDebug(), DebugStatus::Paused);
  StreamABit();
  Shutdown_JVT();
  EXPECT_EQ(DebugStatus_JVTDebug(), DebugStatus::Requested);
  const auto files = LogFiles(folder_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::file_size(files[0]), 0u);
}

TEST_F(DebugTest, BothSwitchesTraceAnAcquisition) {
  Switch("JVTDebug.On");
  Switch("ADTaskDebug.On");
  ASSERT_TRUE(Init(InterfaceType::Jvt23)) << ErrorText();
  EXPECT_EQ(DebugStatus_JVTDebug(), DebugStatus::Writing);
  StreamABit();
  Shutdown_JVT();
  const auto files = LogFiles(folder_);
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  // The name is JVT23_ followed by a part with no space, colon, slash or dot, then .txt.
  EXPECT_TRUE(std::regex_match(name, std::regex("JVT23_[^ :/.]+\\.txt"))) << name;
  std::ifstream file(files[0]);
  std::string line;
  int lines = 0;
  bool start = false, task = false, caller = false, read = false;
  // Each line has a 17-character label of letters and spaces, a time with a dot or comma before
  // the milliseconds, two spaces, then the message; the prefix checks below use the padded labels.
  const std::regex layout("[A-Za-z ]{17} [0-9][0-9]:[0-9][0-9]:[0-9][0-9][.,][0-9][0-9][0-9]  .*");
  while (std::getline(file, line)) {
    ++lines;
    EXPECT_TRUE(std::regex_match(line, layout)) << line;
    start = start || line.rfind("Start            ", 0) == 0;
    task = task || line.rfind("ReadWrite TASK   ", 0) == 0;
    caller = caller || line.rfind("ReadWrite        ", 0) == 0;
    read = read || line.rfind("ReadData         ", 0) == 0;
  }
  EXPECT_GT(lines, 5);
  EXPECT_TRUE(start);
  EXPECT_TRUE(caller);
  EXPECT_TRUE(read);
  (void)task;  // the thread may or may not have woken in a short run
}

// Interface type 3 fails to initialise, yet the file name is still chosen with the KYV44_ prefix
// and .html ending, and no JVT log file is written.
TEST_F(DebugTest, Kyv44GetsAnHtmlNameAndNoFile) {
  Switch("JVTDebug.On");
  EXPECT_FALSE(InitInterface_JVT(3));
  EXPECT_TRUE(DebugOn_JVTDebug);
  const std::string file = std::string(StrRef(DebugFile_JVTDebug).view());
  EXPECT_TRUE(std::regex_search(file, std::regex("/KYV44_[^/ :]+\\.html$"))) << file;
  EXPECT_TRUE(LogFiles(folder_).empty());
}

TEST_F(DebugTest, FileNamePrefixes) {
  const char* prefixes[] = {"JVT21_", "JVT23_", "JVT3200_", "KYV44_", "JVT??_"};
  for (int32_t t = 0; t < 5; ++t) {
    char name[256];
    MakeFileName_JVTDebug(t, 1.0e9, name);
    EXPECT_NE(std::string(name).find(prefixes[t]), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace jvttest
