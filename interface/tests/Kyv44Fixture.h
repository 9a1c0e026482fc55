// The facade on emulated KYV44 units: unit volumes in the test's folder, a
// mount table listing them, the driver's unit-file transfers routed to the
// unit emulator, and the driver's waits moving the emulated clock, so that a
// second of recording takes a few milliseconds.
#pragma once

#include "interface/Kyv44InterfaceState.h"
#include "interface/Kyv44Tools.h"
#include "interface/tests/JvtFixture.h"

#include "hardware/Kyv44UnitEmu.h"
#include "kyv44/Kyv44File.h"
#include "kyv44/Kyv44MountTable.h"
#include "platform/Responder.h"

#include <chrono>
#include <thread>

namespace jvttest {

inline const Kyv44FileTransfer kKyv44Transfer = {ReadOrFile_Kyv44UnitEmu, WriteOrFile_Kyv44UnitEmu,
                                              SyncOrFile_Kyv44UnitEmu};

// A wait moves the emulated clock on by its length and lets other threads run.
inline void EmulatedWait(double seconds) {
  AdvanceClock_EmuClock(static_cast<int64_t>(seconds * 1e9));
  std::this_thread::sleep_for(std::chrono::microseconds(300));
}

inline Kyv44UnitEmuSetup UnitSetup(const std::string& device, int32_t count, int32_t index) {
  Kyv44UnitEmuSetup s;
  s.deviceSerial = device;
  // A slave has a serial number of its own (position 6 differs).
  s.unitSerial = device.substr(0, 5) + static_cast<char>(device[5] + index) + device.substr(6, 8) +
                 static_cast<char>(count < 2 ? '0' : index == 0 ? '1' : '2');
  s.unitCount = count;
  s.unitIndex = index;
  s.logic = 255;
  return s;
}

// Items of a three-button choice: the buttons are items 2, 3 and 4.
inline constexpr int32_t kAbortItem = 2;
inline constexpr int32_t kThirdItem = 4;

// Whether a modal question showed `text`.
inline bool Asked(const std::string& text) {
  for (const ModalQuestion& q : Asked_Responder()) {
    for (const std::string& t : q.texts) {
      if (t.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

inline constexpr char kMaster[] = "123456000000001";
inline constexpr char kSingle[] = "654321000000000";

class Kyv44Test : public JvtTest {
 protected:
  void SetUp() override {
    JvtTest::SetUp();
    Reset_Kyv44UnitEmu();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    InstallTransfer_Kyv44File(&kKyv44Transfer);
    InstallSystemDelay_Kyv44(EmulatedWait);
    InstallSettleWait_Kyv44Tools(EmulatedWait);
    SetMountTablePath_Kyv44((folder_ / "mounts").string());
    SetVolumePrefixes_Kyv44({(folder_ / "VEXA KYV44").string()});
    mounts_ = {"/dev/root / ext4 rw 0 0"};
    WriteMounts();
    SetMode_EmuClock(EmuClockMode::Stepped, 2000);
    InitModule_Kyv44Tools();
  }

  void TearDown() override {
    Shutdown_JVT();
    Close_Kyv44Interface();
    InstallSettleWait_Kyv44Tools(nullptr);
    InstallSystemDelay_Kyv44(nullptr);
    InstallTransfer_Kyv44File(nullptr);
    ResetDiscovery_Kyv44();
    Reset_Kyv44UnitEmu();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::ByBackend);
    JvtTest::TearDown();
  }

  // A unit volume "VEXA KYV44<suffix>", listed in the mount table.
  int32_t AddUnit(const std::string& suffix, const Kyv44UnitEmuSetup& setup) {
    const std::string volume = (folder_ / ("VEXA KYV44" + suffix)).string();
    const int32_t id = Create_Kyv44UnitEmu(volume, setup);
    std::string escaped;
    for (char c : volume) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    mounts_.push_back("/dev/sd" + std::to_string(mounts_.size()) + " " + escaped + " vfat rw 0 0");
    WriteMounts();
    return id;
  }

  void RemoveLastMount() {
    mounts_.pop_back();
    WriteMounts();
  }

  void WriteMounts() {
    std::ofstream out(folder_ / "mounts");
    for (const std::string& line : mounts_) out << line << "\n";
  }

  // One single unit, or a joined pair, opened through the facade.
  bool InitSingle(const Kyv44UnitEmuSetup& setup = UnitSetup(kSingle, 1, 0)) {
    ids_[0] = AddUnit(" 1", setup);
    return InitInterface_JVT(static_cast<int32_t>(InterfaceType::Kyv44));
  }

  bool InitPair(ModelCellParams cell = {}) {
    Kyv44UnitEmuSetup master = UnitSetup(kMaster, 2, 0);
    Kyv44UnitEmuSetup slave = UnitSetup(kMaster, 2, 1);
    master.cell = slave.cell = cell;
    ids_[0] = AddUnit(" 1", master);
    ids_[1] = AddUnit(" 2", slave);
    return InitInterface_JVT(static_cast<int32_t>(InterfaceType::Kyv44));
  }

  Kyv44DeviceInformation Block(int32_t id) {
    uint8_t bytes[512];
    PeekEeprom_Kyv44UnitEmu(id, kDeviceInformationAddress_Kyv44Tools, bytes, sizeof bytes);
    Kyv44DeviceInformation block;
    DecodeDeviceInformation_Kyv44Tools(bytes, block);
    return block;
  }

  void PutBlock(int32_t id, const Kyv44DeviceInformation& block) {
    uint8_t bytes[512];
    EncodeDeviceInformation_Kyv44Tools(block, bytes);
    PokeEeprom_Kyv44UnitEmu(id, kDeviceInformationAddress_Kyv44Tools, bytes, sizeof bytes);
  }

  std::vector<std::string> mounts_;
  int32_t ids_[2] = {-1, -1};
};

}  // namespace jvttest
