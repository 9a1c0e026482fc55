// Continuous KYV44 streaming against two emulated units (master and slave,
// 2 inputs and 2 outputs per frame at 20 microseconds): the cost of one poll
// that moves 80 ms of frames each way through the unit file's blocks and the
// session rings, and the frames per second of host time that gives.
#include "BenchScratch.h"
#include "hardware/EmuClock.h"
#include "hardware/Kyv44UnitEmu.h"
#include "kyv44/Kyv44.h"
#include "kyv44/Kyv44File.h"
#include "kyv44/Kyv44MountTable.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int64_t EmuRead(int fd, int64_t address, int32_t size, void* data) {
  int64_t result = 0;
  if (Read_Kyv44UnitEmu(fd, address, size, data, result)) return result;
  return -EIO;
}
int64_t EmuWrite(int fd, int64_t address, int32_t size, const void* data) {
  int64_t result = 0;
  if (Write_Kyv44UnitEmu(fd, address, size, data, result)) return result;
  return -EIO;
}
int32_t EmuSync(int fd) {
  int32_t result = 0;
  return Sync_Kyv44UnitEmu(fd, result) ? result : EIO;
}
const Kyv44FileTransfer kTransfer = {EmuRead, EmuWrite, EmuSync};

void StreamPoll(benchmark::State& state) {
  const BenchScratch scratch("kyv44");
  if (!scratch.Made()) return;
  // The folder without its trailing '/', as the mount table names volumes.
  const std::string root = scratch.Folder().substr(0, scratch.Folder().size() - 1);
  Reset_EmuClock();
  Reset_Kyv44UnitEmu();
  InstallTransfer_Kyv44File(&kTransfer);
  std::ofstream(root + "/mounts") << "/dev/root / ext4 rw 0 0\n"
                                  << "/dev/a " << root << "/VEXA\\040KYV44\\0401 vfat rw 0 0\n"
                                  << "/dev/b " << root << "/VEXA\\040KYV44\\0402 vfat rw 0 0\n";
  SetMountTablePath_Kyv44(root + "/mounts");
  SetVolumePrefixes_Kyv44({root + "/VEXA KYV44"});
  for (int32_t u = 0; u < 2; ++u) {
    Kyv44UnitEmuSetup s;
    s.unitCount = 2;
    s.unitIndex = u;
    s.unitSerial = "00000102030400" + std::to_string(u);
    Create_Kyv44UnitEmu(root + "/VEXA KYV44 " + std::to_string(u + 1), s);
  }
  Kyv44DriverHandle driver = nullptr;
  Kyv44DeviceHandle device = nullptr;
  Kyv44_DriverOpen(&driver, 0);
  Kyv44_DriverRefreshConfiguration(driver);
  Kyv44_DeviceOpen(driver, 0, 0, &device);
  const int32_t in1[] = {10, 1}, in2[] = {0, 0}, out1[] = {6, 1}, out2[] = {0, 0};
  for (int32_t u = 0; u < 2; ++u) Kyv44_ContinuousInitialize(device, u, 2, in1, in2, out1, out2, 4, 0, 0);
  std::vector<int16_t> a(100000, 1), b(100000, 2);
  int16_t* slots[2] = {a.data(), b.data()};
  for (int32_t u = 0; u < 2; ++u) Kyv44_ContinuousOutputWrite(device, u, 100000, slots);
  // The polling thread's waits stay real and long: the benchmark polls.
  InstallSystemDelay_Kyv44([](double) { usleep(200000); });
  Kyv44_ContinuousArm(device);
  Kyv44_ContinuousStart(device);
  int64_t frames = 0;
  for (auto _ : state) {
    AdvanceClock_EmuClock(80'000'000);  // 4000 frames per unit
    for (int32_t u = 0; u < 2; ++u) {
      int32_t status = 0, clipping = 0, in = 0, out = 0;
      Kyv44_ContinuousGetUnitStatus(device, u, -1, &status, &clipping, &in, &out);
      if (in > 0) Kyv44_ContinuousInputRead(device, u, in, slots);
      if (out > 0) Kyv44_ContinuousOutputWrite(device, u, std::min<int32_t>(out, 100000), slots);
      frames += in;
    }
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  Kyv44_ContinuousStop(device);
  Kyv44_DeviceClose(device);
  Kyv44_DriverClose(driver);
  InstallSystemDelay_Kyv44(nullptr);
  InstallTransfer_Kyv44File(nullptr);
  ResetDiscovery_Kyv44();
  Reset_Kyv44UnitEmu();
}
BENCHMARK(StreamPoll)->Unit(benchmark::kMicrosecond);

}  // namespace
