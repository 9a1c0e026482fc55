// An emulated KYV44 unit with a Kelo40 behind its amplifier port (command
// port, SPI EEPROM on the port's lines, status bits), on the emulated clock,
// and the driver's modules reset; helpers to stock the amplifier's EEPROM.
#pragma once

#include "kelo/KeEEPROM.h"
#include "kelo/KeHooks.h"
#include "kelo/KeInit.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/tests/KeLimitsSupport.h"

#include "hardware/Kelo40EmuStock.h"

#include "interface/JVT.h"
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "interface/tests/Kyv44Fixture.h"
#include "interface/tests/LinksFixture.h"

#include <cstring>
#include <functional>
#include <vector>

namespace kelotest {

class KeEmulatedFixture : public jvttest::Kyv44Test {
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
    ASSERT_TRUE(AttachKelo40_Kyv44UnitEmu(unit_, Kyv44UnitEmuPort::Amplifier, 11, Kelo40EmuParts::Trimmed));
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

  // Starts the driver from the EEPROM the program stocks, on the model cell
  // whose resistors the self-test's limits are made for.
  void StartOnTheSelfTestCell() {
    Stock_Kelo40EmuStock(StockEeprom_KeHooks);
    ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
    Kelo40EmuTruth truth = Kelo40_Kyv44UnitEmu(unit_).truth;
    truth.rpel = kSelfTestRpel;
    truth.rcel = kSelfTestRcel;
    truth.rcomp = kSelfTestRcomp;
    SetKelo40Truth_Kyv44UnitEmu(unit_, truth);
  }

  int32_t unit_ = -1;
  char message_[256] = {};
};

}  // namespace kelotest
