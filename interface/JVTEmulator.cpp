// The emulated interfaces in place of the hardware: the JVT framework
// emulator for the JVT21, JVT23 and KYV3200, and a joined pair of emulated
// KYV44 units (master and slave) mounted in a private folder, whose unit file
// transfers the KYV44 driver hands to the unit emulator.
#include "interface/EmulatedBench.h"
#include "interface/JVT.h"
#include "interface/JvtBinding.h"
#include "interface/Kyv44InterfaceState.h"
#include "interface/VexaBoards.h"
#include "interface/Ymp400Emulator.h"

#include "base/SysClock.h"
#include "hardware/EmuClock.h"
#include "hardware/JvtEmu.h"
#include "hardware/Kyv44UnitEmu.h"
#include "kyv44/Kyv44File.h"
#include "kyv44/Kyv44MountTable.h"
#include "settings/Setup.h"
#include "settings/TellTaleFile.h"
#include "shell/Alert.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

const Kyv44FileTransfer kEmuTransfer = {ReadOrFile_Kyv44UnitEmu, WriteOrFile_Kyv44UnitEmu,
                                       SyncOrFile_Kyv44UnitEmu};

// The folder of the emulated volumes lives as long as the program.
struct EmulatedVolumes {
  std::string root;
  ~EmulatedVolumes() {
    if (root.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};
EmulatedVolumes volumes;
// The emulator's ids of the master and the slave unit, -1 before mounting.
int32_t unitIds[2] = {-1, -1};

// The configuration's amplifier model number of the Kelo40.
constexpr uint8_t kKelo40Model = 0;

// A Kelo40 on the master unit's amplifier port: its command words out, its
// status bits and its EEPROM's data in on the same port (line mode 2), its
// monitors on analog inputs 4 to 7. Its EEPROM starts erased: the driver's
// side stocks it with what a calibrated amplifier holds.
void AttachKelo40(int32_t id) {
  if (!AttachCommandPort_Kyv44UnitEmu(id, Kyv44UnitEmuPort::Amplifier)) return;
  Kyv44UnitEmuLines lines;
  lines.out = lines.in = Kyv44UnitEmuPort::Amplifier;
  lines.lineMode = 2;
  AttachEeprom_Kyv44UnitEmu(id, Kyv44UnitEmuEeprom::SpiPage, lines);
  AttachKelo40_Kyv44UnitEmu(id, Kyv44UnitEmuPort::Amplifier, 40);
}

bool MountKyv44Units() {
  if (volumes.root.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/quillbrooke-kyv44-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    volumes.root = pattern;
  }
  Reset_Kyv44UnitEmu();
  unitIds[0] = unitIds[1] = -1;
  const std::string prefix = volumes.root + "/VEXA KYV44";
  std::ofstream table(volumes.root + "/mounts");
  table << "/dev/root / ext4 rw 0 0\n";
  // Serial digits as the units' blocks say: revision, firmware and
  // production 0 (the firmware check brings them up to date).
  const char kDevice[] = "000001000000001";
  for (int32_t index = 0; index < 2; ++index) {
    Kyv44UnitEmuSetup setup;
    setup.unitSerial = std::string("00000") + static_cast<char>('1' + index) + "00000000" +
                       static_cast<char>('1' + index);
    setup.deviceSerial = kDevice;
    setup.unitCount = 2;
    setup.unitIndex = index;
    setup.logic = 255;  // no FPGA to check
    const std::string volume = prefix + " " + std::to_string(index + 1);
    const int32_t id = Create_Kyv44UnitEmu(volume, setup);
    if (id < 0) return false;
    unitIds[index] = id;
    if (index == 0 && Settings_Setup.ActiveAmpl == kKelo40Model) AttachKelo40(id);
    std::string escaped;
    for (char c : volume) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    table << "/dev/sd" << static_cast<char>('b' + index) << " " << escaped << " vfat rw 0 0\n";
  }
  table.close();
  if (!table) return false;
  SetMountTablePath_Kyv44(volumes.root + "/mounts");
  SetVolumePrefixes_Kyv44({prefix});
  InstallTransfer_Kyv44File(&kEmuTransfer);
  return true;
}

// The YMP16 Plus is a YMP16 board with a JVT-23 inside: its command words on
// output 9, its multiplexer on input 7, its stimulus on DA 3, and its large
// EEPROM on the command port's lines (data out on input 16), stocked by the
// driver's side like the KYV3200's.
void AttachYmp16Plus(int32_t id) {
  const int32_t stimDacs[4] = {3, 3, 3, 3};
  if (!AttachCommandPort_JvtEmu(id, 9) || !AttachYmp5Rack_JvtEmu(id, 1, true, 7, stimDacs)) return;
  JvtEmuLines lines;
  lines.outPort = 9;
  lines.inPort = 16;
  AttachYmp5Eeprom_JvtEmu(id, Ymp5EepromEmu::Large, lines);
}

// The framework numbers USB devices from here on; below are PCI boards.
constexpr int32_t kFirstUsbDevice = 0x10000;

// The model's faults reach every board of the rack. A dead probe input is
// one board's alone, set in its hidden truth: the input passes nothing of
// the stimulus, so that board's 10 MOhm check reads no gain.
constexpr const char* kDeadProbeInput = "DeadProbeInput";
struct NamedFault {
  const char* name;
  Ymp5FaultEmu fault;
};
constexpr NamedFault kFaults[] = {
    {"MuxGain069", Ymp5FaultEmu::MuxGain069},
    {"DeadFilter2Section", Ymp5FaultEmu::DeadFilter2Section},
    {"DeadCFastAmp2Switch", Ymp5FaultEmu::DeadCFastAmp2Switch},
    {"ExcessCurrentNoise", Ymp5FaultEmu::ExcessCurrentNoise},
    {"DeadCCTracking", Ymp5FaultEmu::DeadCCTracking},
    {"ClippedProbe", Ymp5FaultEmu::ClippedProbe},
    {"StimulusDeadBand", Ymp5FaultEmu::StimulusDeadBand},
};
Ymp5FaultEmu rackFault = Ymp5FaultEmu::None;
int32_t deadProbeBoard = -1;  // from 0, -1 for none

void KillProbeInput(int32_t id, int32_t board) {
  Ymp5TruthEmu truth = Truth_Ymp5ModelEmu(Ymp5Model_JvtEmu(id), board);
  truth.probe.feedThrough = 0;
  SetYmp5Truth_JvtEmu(id, board, truth);
}

}  // namespace

bool SetEmulatedFault_JVT(const char* text) {
  const std::string_view fault = text;
  const std::size_t colon = fault.find(':');
  const std::string_view name = fault.substr(0, colon);
  if (name == kDeadProbeInput) {
    int32_t board = 1;
    if (colon != std::string_view::npos) {
      const std::string_view digits = fault.substr(colon + 1);
      if (digits.size() != 1 || digits[0] < '1' || digits[0] > '0' + kMaxBoards_Ymp5BoardEmu) return false;
      board = digits[0] - '0';
    }
    rackFault = Ymp5FaultEmu::None;
    deadProbeBoard = board - 1;
    return true;
  }
  const auto* named = std::find_if(std::begin(kFaults), std::end(kFaults),
                                   [&](const NamedFault& f) { return f.name == name; });
  if (named == std::end(kFaults) || colon != std::string_view::npos) return false;
  rackFault = named->fault;
  deadProbeBoard = -1;
  return true;
}

const char* EmulatedFaultNames_JVT() {
  static const std::string names = [] {
    std::string list = std::string(kDeadProbeInput) + "[:BOARD]";
    for (const NamedFault& f : kFaults) list += ", " + std::string(f.name);
    return list;
  }();
  return names.c_str();
}

bool SelectEmulator_JVT(bool optionGiven) {
  if (!optionGiven && !Exists_TellTaleFile("JVTEmulator.On")) return false;
  Reset_JvtEmu();
  // The JVT21 and JVT23 come on either bus, as the start window offers them:
  // the first PCI board and the first USB device. The USB JVT-23 is the one
  // inside a YMP16 Plus (the bus a new configuration gives that amplifier);
  // the others carry a YMP4 on their digital lines: its commands on output 8,
  // its telegraph word on input 16, its stimulus from DA 3 and its voltage
  // monitor on AD 5, the channels a new configuration gives them.
  for (const JvtEmuFamily family : {JvtEmuFamily::Jvt21, JvtEmuFamily::Jvt23}) {
    for (const int32_t number : {0, kFirstUsbDevice}) {
      const int32_t id = AddDevice_JvtEmu(family, number);
      if (family == JvtEmuFamily::Jvt23 && number == kFirstUsbDevice) {
        AttachYmp16Plus(id);
      } else if (AttachCommandPort_JvtEmu(id, 8)) {
        AttachYmp4_JvtEmu(id, 16, 'B', 3, 5);
      }
    }
  }
  // The KYV3200 carries a rack of YMP16 boards behind its amplifier port,
  // as many as the configuration's "AmplBoards" (1 to 4): command words on
  // output 9, the selected board's multiplexer on input 7, the stimuli on
  // DA 3, 2, 1 and 0, and the amplifier's large EEPROM on the port's lines
  // (data out on input 28), erased until the driver's side stocks it with
  // what calibrated boards hold.
  const int32_t kyv3200 = AddDevice_JvtEmu(JvtEmuFamily::Kyv3200, 0, 1);
  const int32_t stimDacs[4] = {3, 2, 1, 0};
  const int32_t boards = std::clamp<int32_t>(Settings_Setup.AmplBoards, 1, 4);
  if (AttachCommandPort_JvtEmu(kyv3200, 9) && AttachYmp5Rack_JvtEmu(kyv3200, boards, true, 7, stimDacs)) {
    JvtEmuLines lines;
    lines.outPort = 9;
    lines.inPort = 28;
    AttachYmp5Eeprom_JvtEmu(kyv3200, Ymp5EepromEmu::Large, lines);
    // A probe selector box of eight probes on the user port (output 10, its
    // EEPROM answering on input 27): a configuration with probes finds it.
    AttachSelectorBox_JvtEmu(kyv3200, 10, 27, "EMU001A01x08");
    // The boards' analogue side behind the multiplexer, their test DAC on
    // DA 0, so a self-test measures the boards rather than the driver's beliefs.
    AttachYmp5Model_JvtEmu(kyv3200, 2, 0);
    SetYmp5ModelFault_JvtEmu(kyv3200, rackFault);
    if (deadProbeBoard >= 0 && deadProbeBoard < boards) KillProbeInput(kyv3200, deadProbeBoard);
    // Once the pipettes are off, the probe inputs' own stray capacitance and
    // leak answer, which the automatic calibration measures.
    SetYmp5ProbeCurrents_JvtEmu(kyv3200, Ymp5ProbeCurrentsEmu::On);
  }
  // Nobody stands at an emulated bench: what the user confirms having done
  // to the boards' model circuit is done for him.
  InstallAnsweredProc_Alert(Answered_EmulatedBench);
  SetMode_EmuClock(EmuClockMode::Real);
  // The emulated boards need no wait that ends to the microsecond: the links
  // sleep through their waits instead of polling the last of each, which
  // would keep a core busy for every settling time of an amplifier.
  InstallClock_VexaBoards({SleepSeconds, nullptr});
  SetFramework_JvtBinding(&Framework_JvtEmu());
  MountKyv44Units();
  Attach_Ymp400Emulator();
  return true;
}

bool CableLightSource_JVT(int32_t dacChannel, int32_t adcChannel) {
  // The driver's own map from channel numbers to a unit and its converter
  // (codes 1 to 4 the DACs, 1 to 8 the ADCs).
  int32_t dacUnit = 0;
  int32_t dacCode = 0;
  int32_t adcUnit = 0;
  int32_t adcCode = 0;
  DacProperties_Kyv44Interface(dacChannel, dacUnit, dacCode);
  AdcProperties_Kyv44Interface(adcChannel, adcUnit, adcCode);
  if (dacChannel < 0 || dacCode > 4 || adcChannel < 0 || adcCode > 8) return false;
  if (unitIds[dacUnit] < 0 || unitIds[adcUnit] < 0) return false;
  // A cable moved to other channels leaves nothing on the old ones.
  for (const int32_t id : unitIds) CableLightSource_Kyv44UnitEmu(id, -1, -1);
  if (dacUnit == adcUnit) return CableLightSource_Kyv44UnitEmu(unitIds[dacUnit], dacCode - 1, adcCode - 1);
  return CableLightSource_Kyv44UnitEmu(unitIds[dacUnit], dacCode - 1, -1) &&
         CableLightSource_Kyv44UnitEmu(unitIds[adcUnit], -1, adcCode - 1);
}
