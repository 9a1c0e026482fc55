// The built program's start with a YMP400 in remote mode configured and no
// acquisition interface: with --emulate-hardware the emulated unit on the
// USB layer is put into remote mode, reset, and its identity written to the
// notebook; without any unit the start says so and, nobody answering, goes
// on without amplifier control. The start's waits run on the program's
// clock: headless on the virtual clock, they take none of the wall clock's.
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

#include "app/tests/AmplifierStart.h"

#include "app/tests/ConfiguredStart.h"

namespace {

using amplifierstart::AmplifierStart;

class Ymp400StartRun : public AmplifierStart {
 protected:
  void SetUp() override {
    AmplifierStart::SetUp();
    ASSERT_TRUE(CopyConfiguration_ConfiguredStart(dir, "Quillbrooke.set", false, "  Startup  YMP400remote  TRUE\n"));
    ASSERT_TRUE(SetKey_ConfiguredStart(dir, "ADBoard", "ADBoard \"No AD-Board\""));
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(Ymp400StartRun, TheEmulatedUnitIsTakenIntoRemoteMode) {
  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("YMP400 serial number:      X40001C"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("YMP400 firmware revision:  12-Mar-2014"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("communication"), std::string::npos) << notebook;
  EXPECT_EQ(Read("QB_Log.txt").find("YMP400"), std::string::npos) << "the start asked nothing: " << Read("QB_Log.txt");
}

// The start sends the unit the configured gain, the one its window shows,
// and not the gain list's first entry.
TEST_F(Ymp400StartRun, TheStartSendsTheUnitTheConfiguredGain) {
  std::ofstream(dir / "Y400Debug.On", std::ios::binary) << "1\n";
  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("\"set_gain 1.0\""), std::string::npos) << notebook;
  EXPECT_EQ(notebook.find("\"set_gain 0.005\""), std::string::npos) << notebook;
}

// The local time of day now, in seconds since midnight.
double WallTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const double fraction = std::chrono::duration<double>(now - std::chrono::system_clock::from_time_t(t)).count();
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

// The time of day of a trace line's "hh:mm:ss.mmm" at `at`, in seconds.
double TraceTimeOfDay(const std::string& text, std::size_t at) {
  const auto number = [&](std::size_t from, std::size_t length) { return std::stod(text.substr(at + from, length)); };
  return number(0, 2) * 3600.0 + number(3, 2) * 60.0 + number(6, 6);
}

// `a` after `b` in seconds, across midnight.
double After(double a, double b) { return std::remainder(a - b, 86400.0); }

// The driver's trace stamps each command with the program's time of day:
// the first command after the power-up wait is 10 s of the program's time
// after the launch, and still ahead of the wall clock when the run is over.
TEST_F(Ymp400StartRun, ThePowerUpWaitTakesTheProgramsTimeNotTheWallClocks) {
  std::ofstream(dir / "Y400Debug.On", std::ios::binary) << "1\n";
  const double launched = WallTimeOfDay();
  ASSERT_EQ(Run("", "--emulate-hardware"), 0) << Read("out.txt");
  const double ended = WallTimeOfDay();
  const std::string notebook = Read("notebook.txt");
  const std::string appending = "appending: ";
  const std::size_t at = notebook.find(appending, notebook.find("Initialize YMP400"));
  ASSERT_NE(at, std::string::npos) << notebook;
  const double firstCommand = TraceTimeOfDay(notebook, at + appending.size());
  EXPECT_GE(After(firstCommand, launched), 10.0) << "the program's time did not pass the power-up wait\n" << notebook;
  EXPECT_GT(After(firstCommand, ended), 0.0) << "the power-up wait slept on the wall clock\n" << notebook;
  EXPECT_NE(notebook.find("YMP400 serial number:      X40001C"), std::string::npos) << notebook;
}

TEST_F(Ymp400StartRun, WithoutAUnitTheStartAsksThenGoesOn) {
  ASSERT_EQ(Run("", ""), 0) << Read("out.txt");
  const std::string notebook = Read("notebook.txt");
  EXPECT_NE(notebook.find("running without amplifier control"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Welcome to Quillbrooke"), std::string::npos) << notebook;
  EXPECT_EQ(Count(Read("QB_Log.txt"), "YMP400: USB communication failed!"), 3) << Read("QB_Log.txt");
}

}  // namespace
