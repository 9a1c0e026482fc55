// The driver on an emulated KYV44 unit with a Kelo40 behind its amplifier
// port: the start-up reading descriptor and calibration record from the
// amplifier's EEPROM, whose select line the driver switches through its
// register, the standby status bit the amplifier reports, and the
// measurements reading back the emulated circuit: offsets, electrode
// resistances, calibration quantities.
#include "kelo/KeEEPROM.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"
#include "kelo/KeMeasure.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"

#include "amplifier/AmplInit.h"
#include "base/TermIO.h"
#include "hardware/Kelo40EmuStock.h"
#include "interface/VexaBoards.h"
#include "settings/Setup.h"
#include "interface/VexaEEPROM.h"
#include "kelo/tests/KeBlocksSupport.h"
#include "kelo/tests/KeEmulatedFixture.h"
#include "base/IOFiles.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

class KeEmulatedTest : public kelotest::KeEmulatedFixture {};

TEST_F(KeEmulatedTest, StartUpReadsTheAmplifiersEeprom) {
  StoreEeprom(Descr(), [](uint8_t*, uint8_t*) {});
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  EXPECT_STREQ(State_KeTypes.SerialNumber, "440077");
  EXPECT_EQ(State_KeTypes.StimDac, 2);
  EXPECT_EQ(CelShuntResistor_KeScale, 47000);
  EXPECT_EQ(Scale_KeScale.MuxGain, 0.97);
  EXPECT_TRUE(State_KeTypes.Active);
  const Kelo40Emu amp = Kelo40_Kyv44UnitEmu(unit_);
  EXPECT_FALSE(EepromSelected_Kelo40Emu(amp));
  EXPECT_FALSE(Standby_Kelo40Emu(amp));
  for (int32_t a = 0; a < kAddresses_KeSet; ++a) {
    EXPECT_EQ(amp.registers[static_cast<size_t>(a)], SwitchState_KeSet[static_cast<size_t>(a)]) << a;
  }
}

TEST_F(KeEmulatedTest, StartUpFailuresKeepTheDefaults) {
  struct Case {
    const char* name;
    std::function<void(uint8_t*, uint8_t*)> damage;
    KeInitResult result;
    const char* message;
  };
  const Case cases[] = {
      {"unknown version letter", [](uint8_t* d, uint8_t*) {
         KeAmplDescr descr;
         char text[8];
         ASSERT_TRUE(ImageToAmplDescr_KeEEPROM(d, descr, text));
         descr.VersionLetter = 'B';
         AmplDescrToImage_KeEEPROM(descr, d);
       },
       KeInitResult::DescriptorFailed, "Kelo40 initialization failed: Unknown amplifier version"},
      {"calibration sum", [](uint8_t*, uint8_t* s) { s[700] ^= 1; }, KeInitResult::ScaleFailed,
       "Kelo40 initialization failed: Reading Scale from EEPROM failed: CRC error"},
      {"empty EEPROM", [](uint8_t* d, uint8_t*) { d[48] = 173; }, KeInitResult::DescriptorFailed,
       "Kelo40 initialization failed: Reading AmplDescr from EEPROM failed: is empty"},
  };
  for (const Case& c : cases) {
    InitAllModules_KeInit();
    StoreEeprom(Descr(), c.damage);
    EXPECT_EQ(InitDevice_KeInit(true, true, message_), c.result) << c.name;
    EXPECT_STREQ(message_, c.message) << c.name;
    EXPECT_EQ(Scale_KeScale.MuxGain, 1.0) << c.name;
    if (c.result == KeInitResult::DescriptorFailed) {
      EXPECT_EQ(CelShuntResistor_KeScale, 51000) << c.name;
      EXPECT_EQ(State_KeTypes.StimDac, 3) << c.name;
    }
  }
}

// Without an interface nothing reaches the amplifier: the registers stay as
// they were, the descriptor is not read and the state runs on the defaults.
TEST_F(KeEmulatedTest, InterfaceThatDoesNotOpenLeavesTheAmplifierAlone) {
  StoreEeprom(Descr(), [](uint8_t*, uint8_t*) {});
  const Kelo40Emu before = Kelo40_Kyv44UnitEmu(unit_);
  Kyv44UnitEmuFaults faults;
  faults.noMagic = true;
  SetFaults_Kyv44UnitEmu(unit_, faults);
  EXPECT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::InterfaceFailed);
  EXPECT_GT(std::strlen(message_), 0u);
  EXPECT_EQ(std::string(message_).find("Kelo40 initialization failed"), std::string::npos) << message_;
  EXPECT_EQ(Kelo40_Kyv44UnitEmu(unit_).registers, before.registers);
  EXPECT_EQ(State_KeTypes.StimDac, 3);
  EXPECT_EQ(CelShuntResistor_KeScale, 51000);
  EXPECT_EQ(Scale_KeScale.MuxGain, 1.0);
  EXPECT_STREQ(State_KeTypes.AmplifierName, "Kelo");
  SetFaults_Kyv44UnitEmu(unit_, {});
}

// A data line stuck low reads an all-zero descriptor whose byte sum matches;
// its version 0 keeps it from replacing the channels and the shunt resistor.
TEST_F(KeEmulatedTest, EepromDataLineStuckLowKeepsTheDefaults) {
  StoreEeprom(Descr(), [](uint8_t*, uint8_t*) {});
  Kyv44UnitEmuFaults faults;
  faults.eepromDataLow = true;
  SetFaults_Kyv44UnitEmu(unit_, faults);
  EXPECT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::DescriptorFailed);
  EXPECT_STREQ(message_, "Kelo40 initialization failed: Unknown amplifier description in EEPROM");
  EXPECT_EQ(State_KeTypes.StimDac, 3);
  EXPECT_EQ(State_KeTypes.IcelAdc, 5);
  EXPECT_EQ(CelShuntResistor_KeScale, 51000);
  EXPECT_EQ(Scale_KeScale.MuxGain, 1.0);
  SetFaults_Kyv44UnitEmu(unit_, {});
}

TEST_F(KeEmulatedTest, CalibrationWrittenAndReadBackThroughTheAmplifier) {
  StoreEeprom(Descr(), [](uint8_t*, uint8_t*) {});
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  KeScale record = Scale_KeScale;
  record.VpelFilterGain = 98.25;
  std::strcpy(record.CalibrationDate, "14-Dec-2026");
  ASSERT_TRUE(WriteScale_KeEEPROM(record, message_)) << message_;
  const std::vector<uint8_t> memory = EepromMemory_Kyv44UnitEmu(unit_, Kyv44UnitEmuEeprom::SpiPage);
  uint8_t image[kScaleImage_KeEEPROM];
  KeScale copy = record;
  ScaleToImage_KeEEPROM(copy, image);
  EXPECT_EQ(std::memcmp(memory.data() + 1024, image, sizeof image), 0);
  KeScale back;
  ASSERT_TRUE(ReadScale_KeEEPROM(back, message_)) << message_;
  EXPECT_EQ(back.VpelFilterGain, 98.25);
  EXPECT_STREQ(back.CalibrationDate, "14-Dec-2026");
}

// The dump copies the pages as stored, damage included, so a record that no
// longer reads can still be sent in.
TEST_F(KeEmulatedTest, DumpScaleStoresTheRawCalibrationPages) {
  StoreEeprom(Descr(), [](uint8_t*, uint8_t* s) { s[700] ^= 1; });
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::ScaleFailed) << message_;
  const ketest::TempFolder folder;
  const std::string path = folder.File("scale.bin");
  ASSERT_TRUE(DumpScale_KeEEPROM(StrRef(path), message_)) << message_;
  const std::vector<uint8_t> memory = EepromMemory_Kyv44UnitEmu(unit_, Kyv44UnitEmuEeprom::SpiPage);
  const std::vector<uint8_t> stored(memory.begin() + 1024, memory.begin() + 1024 + kScaleImage_KeEEPROM);
  EXPECT_EQ(ketest::ReadBytes(path), stored);
  const std::string nowhere = folder.File("missing/scale.bin");
  EXPECT_FALSE(DumpScale_KeEEPROM(StrRef(nowhere), message_));
  EXPECT_EQ(std::string(message_).rfind("Scale: ", 0), 0u) << message_;
  EXPECT_GT(std::strlen(message_), 7u) << message_;
}

// A transfer that fails names the record it was reading and leaves the
// destination and any dump file untouched.
TEST_F(KeEmulatedTest, PageReadFailuresNameTheRecord) {
  StoreEeprom(Descr(), [](uint8_t*, uint8_t*) {});
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  Kyv44UnitEmuFaults faults;
  faults.ioErrorAddress = -1;
  SetFaults_Kyv44UnitEmu(unit_, faults);
  KeScale scale;
  scale.MuxGain = 0.5;
  const KeScale scaleBefore = scale;
  EXPECT_FALSE(ReadScale_KeEEPROM(scale, message_));
  EXPECT_EQ(std::string(message_).rfind("Scale: Reading from EEPROM failed", 0), 0u) << message_;
  EXPECT_EQ(std::memcmp(&scale, &scaleBefore, sizeof scale), 0);
  KeAmplDescr descr = Descr();
  const KeAmplDescr descrBefore = descr;
  EXPECT_FALSE(ReadAmplDescr_KeEEPROM(descr, message_));
  EXPECT_EQ(std::string(message_).rfind("AmplDescr: Reading from EEPROM failed", 0), 0u) << message_;
  EXPECT_EQ(std::memcmp(&descr, &descrBefore, sizeof descr), 0);
  const ketest::TempFolder folder;
  const std::string path = folder.File("scale.bin");
  EXPECT_FALSE(DumpScale_KeEEPROM(StrRef(path), message_));
  EXPECT_EQ(std::string(message_).rfind("Scale: Reading from EEPROM failed", 0), 0u) << message_;
  int64_t length = 0;
  EXPECT_FALSE(Lookup_IOFiles(StrRef(path), length));
  SetFaults_Kyv44UnitEmu(unit_, {});
}

TEST_F(KeEmulatedTest, StandbyReportedByTheAmplifierTurnsActivationOff) {
  StoreEeprom(Descr(), [](uint8_t*, uint8_t*) {});
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  Kelo40EmuFaults faults;
  faults.highVoltage = true;
  SetKelo40Faults_Kyv44UnitEmu(unit_, faults);
  LoadTheState_KePanel();
  EXPECT_TRUE(State_KeTypes.HighVoltage);
  EXPECT_FALSE(State_KeTypes.VcelEnabled);
  faults.standbySwitch = true;
  SetKelo40Faults_Kyv44UnitEmu(unit_, faults);
  SetActive_KePanel(true);
  Flush_KePanel();
  EXPECT_TRUE(Standby_Kelo40Emu(Kelo40_Kyv44UnitEmu(unit_)));
  EXPECT_TRUE((SwitchState_KeSet[6] & 4) != 0);
  EXPECT_FALSE(State_KeTypes.Active);
}

// Each search drives its offset DAC until the monitor cancels the amplifier's
// own offset on that path; with the DAC stuck it gives up, clears its ready
// flag and names what it reached: the voltage searches their last reading,
// the current searches the offset they had added up.
TEST_F(KeEmulatedTest, OffsetSearchesCancelThePathOffsetOrReportFailure) {
  struct Case {
    const char* name;
    bool (*zero)(StrVar);
    bool KeState::*ready;
    int32_t path;  // the emulator's offset DAC
    bool showsOffset;
  };
  const Case cases[] = {
      {"VpelOffset", ZeroVpelOffset_KeMeasure, &KeState::VpelOffsetReady, 1, false},
      {"VcelOffset", ZeroVcelOffset_KeMeasure, &KeState::VcelOffsetReady, 0, false},
      {"IcelOffset", ZeroIcelOffset_KeMeasure, &KeState::IcelOffsetReady, 2, true},
      {"VcompOffset", ZeroVcompOffset_KeMeasure, &KeState::VcompOffsetReady, 3, false},
      {"IcompOffset", ZeroIcompOffset_KeMeasure, &KeState::IcompOffsetReady, 4, true},
  };
  StoreEeprom(Descr(), [](uint8_t*, uint8_t*) {});
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  for (const Case& c : cases) {
    SetKelo40Faults_Kyv44UnitEmu(unit_, {});
    message_[0] = 0;
    EXPECT_TRUE(c.zero(StrVar(message_))) << c.name << ": " << message_;
    EXPECT_TRUE(State_KeTypes.*c.ready) << c.name;
    Kelo40Emu amp = Kelo40_Kyv44UnitEmu(unit_);
    EXPECT_NEAR(OffsetDacVolts_Kelo40Emu(amp, c.path), amp.truth.pathOffset[c.path], 5e-4) << c.name;
    EXPECT_STREQ(message_, "") << c.name;

    Kelo40EmuFaults faults;
    faults.stuckOffsetDac[c.path] = true;
    SetKelo40Faults_Kyv44UnitEmu(unit_, faults);
    EXPECT_FALSE(c.zero(StrVar(message_))) << c.name;
    EXPECT_FALSE(State_KeTypes.*c.ready) << c.name;
    amp = Kelo40_Kyv44UnitEmu(unit_);
    const double stuck = amp.truth.pathOffset[c.path] - OffsetDacVolts_Kelo40Emu(amp, c.path);
    const double muxGain = c.path == 0 || c.path == 3 ? 1.0 : 0.97;  // V-cel and V-comp bypass the multiplexer
    const double expected = (c.showsOffset ? 26 : 1) * stuck / muxGain;
    char name[32] = {};
    double shown = 0;
    ASSERT_EQ(std::sscanf(message_, "%31s failed: %lf V", name, &shown), 2) << message_;
    EXPECT_STREQ(name, c.name);
    EXPECT_NEAR(shown, expected, c.showsOffset ? 0.02 : 0.002) << message_;
  }
}

// The amplifier's start through the facade: with hardware it reads the
// amplifier; declined or failed, the driver runs on its defaults without
// hardware. The configuration gets the identity the driver ends with.
TEST_F(KeEmulatedTest, StartThroughTheFacadeCopiesTheIdentityIntoTheConfiguration) {
  struct Case {
    const char* name;
    bool initialise;
    char letter;
    bool failed;
    const char* serial;
    char version;
  };
  const Case cases[] = {
      {"started", true, 'C', false, "440077", 'C'},
      {"unknown version", true, 'B', true, "", 'A'},
      {"not initialised", false, 'A', false, "", 'A'},
  };
  const SettingsRecord saved = Settings_Setup;
  const AmplSettings savedAmpl = GetAmplSettings_AmplInit();
  for (const Case& c : cases) {
    InitAllModules_KeInit();
    std::strcpy(KnownVersions_KeInit, "AC");
    KeAmplDescr d = Descr();
    d.VersionLetter = c.letter;
    StoreEeprom(d, [](uint8_t*, uint8_t*) {});
    Settings_Setup.ADBoard = 4;
    Settings_Setup.AmplVersion = 'Z';
    AmplSettings a = savedAmpl;
    std::strcpy(a.serialNumber2, "stale");
    SetAmplSettings_AmplInit(a);
    EXPECT_EQ(Initialize_KeHooks(StrRef::FromC(""), c.initialise, true, true, StrRef::FromC("Reset the Kelo40 ?")),
              c.failed)
        << c.name;
    EXPECT_EQ(Settings_Setup.ADBoard, 3) << c.name;
    EXPECT_EQ(Settings_Setup.AmplVersion, c.version) << c.name;
    EXPECT_STREQ(GetAmplSettings_AmplInit().serialNumber2, c.serial) << c.name;
    EXPECT_STREQ(State_KeTypes.SerialNumber, c.serial) << c.name;
  }
  Settings_Setup = saved;
  SetAmplSettings_AmplInit(savedAmpl);
}

// The emulated hardware's amplifier as stocked for the running program: it
// starts with the descriptor's identity, and its monitor inputs are the
// emulator's, so the offset searches converge on them.
TEST_F(KeEmulatedTest, StockedAmplifierStartsOnTheEmulatorsInputs) {
  Stock_Kelo40EmuStock(StockEeprom_KeHooks);
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  EXPECT_STREQ(State_KeTypes.SerialNumber, "EMU4001");
  EXPECT_EQ(State_KeTypes.VpelAdc, 4);
  EXPECT_EQ(State_KeTypes.IcelAdc, 5);
  EXPECT_EQ(State_KeTypes.VcelAdc, 6);
  EXPECT_TRUE(ZeroVcelOffset_KeMeasure(message_)) << message_;
  const Kelo40Emu amp = Kelo40_Kyv44UnitEmu(unit_);
  EXPECT_NEAR(OffsetDacVolts_Kelo40Emu(amp, 0), amp.truth.pathOffset[0], 5e-4);
}

// What the notebook shows, and whether any of it was highlighted.
std::string notebookText;
bool notebookHighlighted = false;

void InstallNotebookCapture() {
  notebookText.clear();
  notebookHighlighted = false;
  NotebookHooks_TermIO hooks{};
  hooks.startLine = [] { notebookText += '\n'; };
  hooks.write = [](StrRef text) { notebookText += std::string(text.view()); };
  hooks.highlight = [](bool on) { notebookHighlighted = notebookHighlighted || on; };
  hooks.eraseDisplay = [] {};
  hooks.forceUpdate = [] {};
  InstallNotebookHooks_TermIO(hooks);
}

// The electrode resistances of the model cell measured in tune mode: each
// within 5 % of what the emulated amplifier's electrodes truly are, for
// several amplifiers, and the routing left as the user had it.
TEST_F(KeEmulatedTest, ElectrodeResistancesReadTheModelCellsElectrodes) {
  for (const uint32_t seed : {11u, 12u, 13u, 14u}) {
    ASSERT_TRUE(AttachKelo40_Kyv44UnitEmu(unit_, Kyv44UnitEmuPort::Amplifier, seed, Kelo40EmuParts::Trimmed));
    InitAllModules_KeInit();
    Stock_Kelo40EmuStock(StockEeprom_KeHooks);
    ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
    State_KeTypes.CompControllerPresent = true;
    SetSaveMode_KePanel(true);
    SetCompScale_KePanel(20);
    SetMuxChannel_KePanel(5);
    const KeState before = State_KeTypes;
    Rpel_KeMeasure();
    Rcel_KeMeasure();
    Rcomp_KeMeasure();
    const Kelo40EmuTruth truth = Kelo40_Kyv44UnitEmu(unit_).truth;
    const KeState& s = State_KeTypes;
    EXPECT_TRUE(s.RpelReady) << seed;
    EXPECT_TRUE(s.RcelReady) << seed;
    EXPECT_TRUE(s.RcompReady) << seed;
    EXPECT_NEAR(s.Rpel, truth.rpel, 0.05 * truth.rpel) << seed;
    EXPECT_NEAR(s.Rcel, truth.rcel, 0.05 * truth.rcel) << seed;
    EXPECT_NEAR(s.Rcomp, truth.rcomp, 0.05 * truth.rcomp) << seed;
    EXPECT_EQ(s.MuxChannel, 5) << seed;
    EXPECT_EQ(s.TestStimMode, before.TestStimMode) << seed;
    EXPECT_EQ(s.StimFilter, before.StimFilter) << seed;
    EXPECT_EQ(s.VcSource, before.VcSource) << seed;
    EXPECT_EQ(s.CompCtrlMode, before.CompCtrlMode) << seed;
    EXPECT_EQ(s.ClampCtrlGain, before.ClampCtrlGain) << seed;
    EXPECT_EQ(s.ClampCtrlTau, before.ClampCtrlTau) << seed;
    // The compensation scale stays at the 1 the measurement needed.
    EXPECT_NEAR(s.CompScale, 1.0, 1e-3) << seed;
  }
}

// R-pel takes a resistance only from a potential well inside the input
// range and inside the accepted resistances.
TEST_F(KeEmulatedTest, RpelRefusesReadingsOutsideItsRanges) {
  struct Case {
    const char* name;
    double rpel;
    double vpelScale;  // 0: as loaded
    Kelo40EmuCellSwitch position;
    bool ready;
  };
  const Case cases[] = {
      {"healthy", 900e3, 0, Kelo40EmuCellSwitch::Bath, true},
      {"in the cell", 900e3, 0, Kelo40EmuCellSwitch::Cell, true},
      {"potential too small", 31e3, 0.3, Kelo40EmuCellSwitch::Bath, false},
      {"resistance too high", 2e6, 0, Kelo40EmuCellSwitch::Bath, false},
      {"open electrode", 900e3, 0, Kelo40EmuCellSwitch::Open, false},
  };
  Stock_Kelo40EmuStock(StockEeprom_KeHooks);
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  const double loadedScale = State_KeTypes.VpelScale;
  for (const Case& c : cases) {
    Kelo40EmuTruth truth = Kelo40_Kyv44UnitEmu(unit_).truth;
    truth.rpel = c.rpel;
    SetKelo40Truth_Kyv44UnitEmu(unit_, truth);
    SetKelo40Cell_Kyv44UnitEmu(unit_, c.position);
    State_KeTypes.VpelScale = c.vpelScale != 0 ? c.vpelScale : loadedScale;
    Rpel_KeMeasure();
    EXPECT_EQ(State_KeTypes.RpelReady, c.ready) << c.name;
    if (c.ready) {
      EXPECT_NEAR(State_KeTypes.Rpel, c.rpel, 0.05 * c.rpel) << c.name;
    } else {
      EXPECT_TRUE(std::isnan(State_KeTypes.Rpel)) << c.name;
    }
    Flush_KePanel();
    EXPECT_FALSE(Kelo40_Kyv44UnitEmu(unit_).registers[2] & 2) << c.name << ": test current left on";
  }
}

// Outside tune mode the two measurements that drive the electrodes refuse
// with a highlighted notebook line and change nothing.
TEST_F(KeEmulatedTest, CelAndCompResistancesNeedTuneMode) {
  Stock_Kelo40EmuStock(StockEeprom_KeHooks);
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  SetSaveMode_KePanel(false);
  State_KeTypes.Rcel = 123;
  State_KeTypes.RcelReady = true;
  State_KeTypes.Rcomp = 45;
  State_KeTypes.RcompReady = true;
  const KeState before = State_KeTypes;
  const auto registers = SwitchState_KeSet;
  struct Case {
    void (*measure)();
    const char* line;
  };
  const Case cases[] = {{Rcel_KeMeasure, "KeMeasure.Rcel: not in \"save mode\"!"},
                        {Rcomp_KeMeasure, "KeMeasure.Rcomp: not in \"save mode\"!"}};
  for (const Case& c : cases) {
    InstallNotebookCapture();
    c.measure();
    InstallNotebookHooks_TermIO({});
    EXPECT_NE(notebookText.find(c.line), std::string::npos) << notebookText;
    EXPECT_TRUE(notebookHighlighted) << c.line;
    const KeState& s = State_KeTypes;
    EXPECT_EQ(s.Rcel, before.Rcel) << c.line;
    EXPECT_EQ(s.RcelReady, before.RcelReady) << c.line;
    EXPECT_EQ(s.Rcomp, before.Rcomp) << c.line;
    EXPECT_EQ(s.RcompReady, before.RcompReady) << c.line;
    EXPECT_EQ(s.MuxChannel, before.MuxChannel) << c.line;
    EXPECT_EQ(s.StimFilter, before.StimFilter) << c.line;
    EXPECT_EQ(s.ClampCtrlTau, before.ClampCtrlTau) << c.line;
    EXPECT_EQ(registers, SwitchState_KeSet) << c.line;
  }
}

// A stimulation that cannot run leaves 0, clears the flag and tells why.
TEST_F(KeEmulatedTest, RcelWithAnImpossibleSquareWaveTellsWhy) {
  Stock_Kelo40EmuStock(StockEeprom_KeHooks);
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  SetSaveMode_KePanel(true);
  RcelCycleCount_KePanel = 200;
  State_KeTypes.Rcel = 5;
  State_KeTypes.RcelReady = true;
  InstallNotebookCapture();
  Rcel_KeMeasure();
  InstallNotebookHooks_TermIO({});
  EXPECT_EQ(State_KeTypes.Rcel, 0);
  EXPECT_FALSE(State_KeTypes.RcelReady);
  EXPECT_NE(notebookText.find("KePanel.MeasureRcel: Parameter error: less than 4 points to average"),
            std::string::npos)
      << notebookText;
}

// The quantities the calibration measures read back the emulated circuit's
// parts: the test DAC's offset and gain, the gain stage at its first high
// gain, a filter setting's gain relative to it, the high-voltage divider.
TEST_F(KeEmulatedTest, CalibrationQuantitiesReadTheCircuit) {
  Stock_Kelo40EmuStock(StockEeprom_KeHooks);
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  const Kelo40EmuTruth truth = Kelo40_Kyv44UnitEmu(unit_).truth;
  EXPECT_NEAR(TestDacOffset_KeMeasure(), truth.testOffset, 3e-4);
  EXPECT_NEAR(TestDacGain_KeMeasure(), truth.testGain, 3e-3);
  double gain = 0, muxOffset = 0, icelOffset = 0;
  ASSERT_TRUE(IcelGainAmpOffset_KeMeasure(3, gain, muxOffset, icelOffset, 0));
  EXPECT_NEAR(gain, 10 * truth.icelGainFactor * truth.testGain, 0.05);
  EXPECT_FALSE(IcelGainAmpOffset_KeMeasure(3, gain, muxOffset, icelOffset, 2));
  double filterGain = 0, filterOffset = 0;
  ASSERT_TRUE(IcelFilterGainAndOffset_KeMeasure(15, filterGain, filterOffset));
  EXPECT_NEAR(filterGain, 1.0, 0.01);
  double ratio = 0;
  HVDividerGain_KeMeasure(ratio);
  EXPECT_NEAR(ratio, 1.0, 0.03);
}

}  // namespace
