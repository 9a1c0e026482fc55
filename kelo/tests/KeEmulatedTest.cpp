// The driver on an emulated KYV44 unit with a Kelo40 behind its amplifier
// port: the start-up reading descriptor and calibration record from the
// amplifier's EEPROM, whose select line the driver switches through its
// register, and the standby status bit the amplifier reports.
#include "kelo/KeEEPROM.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"
#include "kelo/KeMeasure.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"

#include "amplifier/AmplInit.h"
#include "interface/VexaBoards.h"
#include "settings/Setup.h"
#include "interface/VexaEEPROM.h"
#include "interface/tests/Kyv44Fixture.h"
#include "interface/tests/LinksFixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

class KeEmulatedTest : public jvttest::Kyv44Test {
 protected:
  void SetUp() override {
    Kyv44Test::SetUp();
    Clock_VexaBoards clock;
    clock.wait = linkstest::EmuWait;
    clock.now = linkstest::EmuNow;
    InstallClock_VexaBoards(clock);
    InitModule_VexaBoards();
    InitModule_VexaEEPROM();
    InitAllModules_KeInit();
    unit_ = AddUnit(" 1", jvttest::UnitSetup(jvttest::kSingle, 1, 0));
    ASSERT_TRUE(AttachCommandPort_Kyv44UnitEmu(unit_, Kyv44UnitEmuPort::Amplifier));
    Kyv44UnitEmuLines lines;
    lines.out = lines.in = Kyv44UnitEmuPort::Amplifier;
    lines.lineMode = 2;
    ASSERT_TRUE(AttachEeprom_Kyv44UnitEmu(unit_, Kyv44UnitEmuEeprom::SpiPage, lines));
    ASSERT_TRUE(AttachKelo40_Kyv44UnitEmu(unit_, Kyv44UnitEmuPort::Amplifier, 11));
  }
  void TearDown() override {
    Shutdown_KePanel();
    InitAllModules_KeInit();
    InstallClock_VexaBoards({});
    InstallCommandCacheHooks_JVT({});
    Kyv44Test::TearDown();
  }

  static KeAmplDescr Descr() {
    KeAmplDescr d;
    std::strcpy(d.SerialNumber, "440077");
    d.VersionLetter = 'A';
    d.StimDac = 2;
    d.VcelAdc = 6;
    d.VpelAdc = 4;
    d.IcelAdc = 5;
    d.LeakDac = 10;
    d.CelShuntResistor = 47000;
    d.IcelInputResistance = 1.3e6;
    d.ClampCtrlMinGain = 2;
    d.CompCtrlMinGain = 1;
    d.CompShuntResistor = 10000;
    d.InputResCompFactor = 26;
    return d;
  }

  // The amplifier's EEPROM with the descriptor and a calibration record;
  // `damage` changes the images before they are stored.
  void StoreEeprom(const KeAmplDescr& descr, const std::function<void(uint8_t*, uint8_t*)>& damage) {
    std::vector<uint8_t> memory = EepromMemory_Kyv44UnitEmu(unit_, Kyv44UnitEmuEeprom::SpiPage);
    KeAmplDescr d = descr;
    std::strcpy(d.Marker, "EEPROM_Kelo");
    d.Version = 1;
    AmplDescrToImage_KeEEPROM(d, memory.data());
    KeScale scale;
    SetDefaults_KeScale(scale);
    std::strcpy(scale.SerialNumber, "440077");
    scale.MuxGain = 0.97;
    ScaleToImage_KeEEPROM(scale, memory.data() + 1024);
    damage(memory.data(), memory.data() + 1024);
    SetEepromMemory_Kyv44UnitEmu(unit_, Kyv44UnitEmuEeprom::SpiPage, memory);
  }

  int32_t unit_ = -1;
  char message_[256] = {};
};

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
  StockEmulatedAmplifier_KeHooks();
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  EXPECT_STREQ(State_KeTypes.SerialNumber, "EMU4001");
  EXPECT_EQ(State_KeTypes.VpelAdc, 4);
  EXPECT_EQ(State_KeTypes.IcelAdc, 5);
  EXPECT_EQ(State_KeTypes.VcelAdc, 6);
  EXPECT_TRUE(ZeroVcelOffset_KeMeasure(message_)) << message_;
  const Kelo40Emu amp = Kelo40_Kyv44UnitEmu(unit_);
  EXPECT_NEAR(OffsetDacVolts_Kelo40Emu(amp, 0), amp.truth.pathOffset[0], 5e-4);
}

}  // namespace
