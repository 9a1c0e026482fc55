// Shared set-up of the driver's tests: a temporary folder with unit volumes
// served by the unit emulator, a fixture mount table that lists them, and
// the driver's unit-file transfers routed to the emulator.
#pragma once

#include "hardware/EmuClock.h"
#include "hardware/Kyv44UnitEmu.h"
#include "kyv44/Kyv44.h"
#include "kyv44/Kyv44File.h"
#include "kyv44/Kyv44MountTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kyv44test {

inline const Kyv44FileTransfer kEmuTransfer = {ReadOrFile_Kyv44UnitEmu, WriteOrFile_Kyv44UnitEmu,
                                              SyncOrFile_Kyv44UnitEmu};

// Unit serial numbers of the tests' devices: 15 characters, '0'-'9' 'A'-'Z'.
inline Kyv44UnitEmuSetup UnitSetup(const std::string& device, int32_t count, int32_t index) {
  Kyv44UnitEmuSetup s;
  s.deviceSerial = device;
  s.unitSerial = device.substr(0, 13) + "0" + std::to_string(index);
  s.unitCount = count;
  s.unitIndex = index;
  return s;
}

class Kyv44Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kyv44testXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    Reset_EmuClock();
    Reset_Kyv44UnitEmu();
    InstallTransfer_Kyv44File(&kEmuTransfer);
    SetMountTablePath_Kyv44(root_ + "/mounts");
    SetVolumePrefixes_Kyv44({root_ + "/Volumes/VEXA KYV44"});
    mounts_ = {"/dev/root / ext4 rw 0 0"};
    WriteMounts();
  }

  void TearDown() override {
    if (driver_ != nullptr) Kyv44_DriverClose(driver_);
    InstallTransfer_Kyv44File(nullptr);
    InstallSystemDelay_Kyv44(nullptr);
    ResetDiscovery_Kyv44();
    Reset_Kyv44UnitEmu();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A unit volume mounted at "<root>/Volumes/VEXA KYV44<suffix>", listed
  // last in the mount table; the emulator's id.
  int32_t AddUnit(const std::string& suffix, const Kyv44UnitEmuSetup& setup) {
    const std::string volume = root_ + "/Volumes/VEXA KYV44" + suffix;
    const int32_t id = Create_Kyv44UnitEmu(volume, setup);
    std::string escaped;
    for (char c : volume) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    mounts_.push_back("/dev/sd" + std::to_string(mounts_.size()) + " " + escaped + " vfat rw 0 0");
    WriteMounts();
    return id;
  }

  void WriteMounts() {
    std::ofstream out(root_ + "/mounts");
    for (const std::string& line : mounts_) out << line << "\n";
  }

  // Opens the driver and scans.
  void OpenDriver() {
    ASSERT_EQ(Kyv44_DriverOpen(&driver_, 0), 0);
    ASSERT_EQ(Kyv44_DriverRefreshConfiguration(driver_), 0);
  }

  std::string root_;
  std::vector<std::string> mounts_;
  Kyv44DriverHandle driver_ = nullptr;
};

}  // namespace kyv44test
