/*
 * Tests three parts of the system-call layer: the beep counter with its installable procedure,
 * free disk space checked against Python's statvfs, and starting a program. The beep test uses the
 * file-level `beeps` vector and the counter, neither of which is reset between tests, so it works
 * from differences.
 */
#include "base/SysCalls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Never cleared, so the beep test can expect exactly {3}: the beep of 1 comes before the procedure
// is installed and the beep of 4 after it is removed.
std::vector<int16_t> beeps;
void RecordBeep(int16_t duration) { beeps.push_back(duration); }

TEST(SysCalls, BeepCountsAndCallsTheInstalledProcedure) {
  // The count persists across tests, so the test measures from this reading. Ending at before + 3
  // shows every Sys_Beep counts, whether or not a procedure is installed.
  const int32_t before = BeepCount_SysCalls();
  Sys_Beep(1);
  EXPECT_EQ(BeepCount_SysCalls(), before + 1);
  InstallBeepProc_SysCalls(RecordBeep);
  Sys_Beep(3);
  InstallBeepProc_SysCalls(nullptr);
  Sys_Beep(4);
  EXPECT_EQ(beeps, std::vector<int16_t>{3});
  EXPECT_EQ(BeepCount_SysCalls(), before + 3);
}

// What Python's statvfs says the unprivileged user may still write.
double PythonFreeBytes(const std::string& path) {
  // The path is pasted into the Python source inside single quotes. f_frsize * f_bavail gives the
  // bytes an unprivileged user may write.
  const std::string command =
      "/usr/bin/python3 -c \"import os; s = os.statvfs('" + path + "'); print(s.f_frsize * s.f_bavail)\"";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  double bytes = -1;
  // Any output that is not a number gives -1, which the caller's ASSERT_GT rejects.
  if (std::fscanf(pipe, "%lf", &bytes) != 1) bytes = -1;
  pclose(pipe);
  return bytes;
}

TEST(SysCalls, FreeDiskBytes) {
  const std::string tmp = std::filesystem::temp_directory_path().string();
  const double ours = FreeDiskBytes(tmp.c_str());
  const double python = PythonFreeBytes(tmp);
  ASSERT_GT(python, 0);
  // The free space can change between the two readings, hence 2% plus 64e6 bytes of slack. For
  // example, with 10e9 bytes free the two values may differ by up to 264e6.
  EXPECT_NEAR(ours, python, python * 0.02 + 64e6);

  std::string longest = tmp;
  while (longest.size() < 1024) longest += "/.";
  longest.resize(1024);
  if (longest.back() == '/') longest.back() = '.';
  EXPECT_GT(FreeDiskBytes(longest.c_str()), 0.0) << "1024 characters are still allowed";
  // One character past 1024 must fail. Like the missing, empty and null paths below, a failure
  // answers 0.0.
  EXPECT_EQ(FreeDiskBytes((longest + ".").c_str()), 0.0);
  EXPECT_EQ(FreeDiskBytes("/no/such/folder/here"), 0.0);
  EXPECT_EQ(FreeDiskBytes(""), 0.0);
  EXPECT_EQ(FreeDiskBytes(nullptr), 0.0);
}

TEST(SysCalls, ApplicationStartRunsTheProgram) {
  // The process id keeps concurrent test runs from sharing the folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qb_launch_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path marker = dir / "ran";
  const std::filesystem::path script = dir / "app.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  }
  // Only the script gets execute permission. plain.txt is left without it, so it is expected to be
  // refused below.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::filesystem::path plain = dir / "plain.txt";
  std::ofstream(plain) << "not a program\n";

  ASSERT_TRUE(ApplicationStart(script.c_str(), nullptr, true));
  bool ran = false;
  // Polls for the marker for at most 500 × 20 ms = 10 s, because the started program may not have
  // finished when ApplicationStart returns.
  for (int i = 0; i < 500 && !ran; ++i) {
    ran = std::filesystem::exists(marker);
    if (!ran) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ran);

  EXPECT_FALSE(ApplicationStart((dir / "missing").c_str(), nullptr, false));
  EXPECT_FALSE(ApplicationStart(plain.c_str(), nullptr, false));
  EXPECT_FALSE(ApplicationStart("", nullptr, false));
  EXPECT_FALSE(ApplicationStart(nullptr, nullptr, false));
  std::filesystem::remove_all(dir);
}

}  // namespace
