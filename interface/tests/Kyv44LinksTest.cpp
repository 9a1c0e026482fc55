// The amplifier-facing links on an emulated KYV44 unit: command words
// through the amplifier port decoded by the emulated amplifier, the TLK19
// loop-back, and the serial EEPROMs read on bit 12 of the user input (bit 14
// for the probe selector). The chips' memories are read directly from the
// emulator as the independent check of what the transport wrote.
#include "interface/VexaBoards.h"
#include "interface/VexaEEPROM.h"
#include "interface/Y5AD.h"

#include "interface/tests/Kyv44Fixture.h"
#include "interface/tests/LinksFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using jvttest::Kyv44Test;

int32_t selectedUnit = -1;
Kyv44UnitEmuEeprom selectedKind = Kyv44UnitEmuEeprom::SpiPage;

void SelectBoard(bool on) {
  SelectEeprom_Kyv44UnitEmu(selectedUnit, selectedKind, on);
}

class Kyv44Links : public Kyv44Test {
 protected:
  void SetUp() override {
    Kyv44Test::SetUp();
    Clock_VexaBoards clock;
    clock.wait = linkstest::EmuWait;
    clock.now = linkstest::EmuNow;
    InstallClock_VexaBoards(clock);
    InitModule_VexaBoards();
    InitModule_VexaEEPROM();
  }

  void TearDown() override {
    Kyv44Test::TearDown();
    InitModule_Y5AD();
    selectedUnit = -1;
    InstallClock_VexaBoards({});
    InstallCommandCacheHooks_JVT({});
  }

  // The unit with an EEPROM of `kind` on the user port, opened.
  void StartWithEeprom(Kyv44UnitEmuEeprom kind, int32_t lineMode) {
    ids_[0] = AddUnit(" 1", jvttest::UnitSetup(jvttest::kSingle, 1, 0));
    Kyv44UnitEmuLines lines;
    lines.lineMode = lineMode;
    ASSERT_TRUE(AttachEeprom_Kyv44UnitEmu(ids_[0], kind, lines));
    ASSERT_TRUE(InitInterface_JVT(static_cast<int32_t>(InterfaceType::Kyv44)));
    selectedUnit = ids_[0];
    selectedKind = kind;
    lineMode_ = lineMode;
  }

  std::vector<uint8_t> Memory(size_t bytes) const {
    std::vector<uint8_t> memory = EepromMemory_Kyv44UnitEmu(ids_[0], selectedKind);
    memory.resize(bytes);
    return memory;
  }

  int32_t lineMode_ = 0;
  char message_[128] = {};
};

TEST_F(Kyv44Links, CachedAndDirectCommandsReachTheAmplifierPort) {
  ids_[0] = AddUnit(" 1", jvttest::UnitSetup(jvttest::kSingle, 1, 0));
  ASSERT_TRUE(AttachCommandPort_Kyv44UnitEmu(ids_[0], Kyv44UnitEmuPort::Amplifier));
  ASSERT_TRUE(InitInterface_JVT(static_cast<int32_t>(InterfaceType::Kyv44)));
  SetProperties_VexaBoards(true, false);
  SendToYmp5Port_VexaBoards(9, 0x0123, false);
  SendToYmp5Port_VexaBoards(9, 0x2A5C, false);
  EXPECT_TRUE(CommandLog_Kyv44UnitEmu(ids_[0]).empty());
  FlushCache_VexaBoards();
  SetProperties_VexaBoards(false, false);
  InitKyvExtBoard_VexaBoards(9);
  std::vector<uint16_t> commands;
  for (const CommandPortEntry& e : CommandLog_Kyv44UnitEmu(ids_[0])) {
    commands.push_back(static_cast<uint16_t>((e.ympPort ? 0x8000 : 0) | e.command));
  }
  EXPECT_EQ(commands, (std::vector<uint16_t>{0x8123, 0xAA5C, 0xAD10, 0xAD20, 0xAD40, 0xAD80}));
}

TEST_F(Kyv44Links, Tlk19FoundByLoopBack) {
  ids_[0] = AddUnit(" 1", jvttest::UnitSetup(jvttest::kSingle, 1, 0));
  ASSERT_TRUE(InitInterface_JVT(static_cast<int32_t>(InterfaceType::Kyv44)));
  // The unit alone echoes its output word: bit 14 never follows bit 15.
  EXPECT_FALSE(TLK19Present_VexaBoards());
  ASSERT_TRUE(AttachTlk19_Kyv44UnitEmu(ids_[0], Kyv44UnitEmuPort::User, Kyv44UnitEmuPort::User));
  EXPECT_TRUE(TLK19Present_VexaBoards());
  EXPECT_TRUE(TLK19Initialize_VexaBoards());
}

// A YMP16_USB binds the KYV44 whatever the caller asks; its command words
// then reach the amplifier port with the chip select left alone.
TEST_F(Kyv44Links, Ymp16UsbCommandsThroughTheAdapter) {
  InitModule_Y5AD();
  ids_[0] = AddUnit(" 1", jvttest::UnitSetup(jvttest::kSingle, 1, 0));
  ASSERT_TRUE(AttachCommandPort_Kyv44UnitEmu(ids_[0], Kyv44UnitEmuPort::Amplifier));
  ASSERT_TRUE(InitInterface_Y5AD(5, 1, true));
  EXPECT_EQ(GetBoardType_JVT(), InterfaceType::Kyv44);
  EXPECT_FALSE(Board_Y5AD.tlk19Active);
  EXPECT_EQ(Board_Y5AD.maxDigBitIn, 15);
  EXPECT_EQ(Board_Y5AD.maxDigBitOut, 15);
  SendByte_Y5AD(0x2D10);
  const std::vector<CommandPortEntry> log = CommandLog_Kyv44UnitEmu(ids_[0]);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].ympPort);
  EXPECT_EQ(log[0].command, 0x2D10);
}

class Kyv44LinksPages : public Kyv44Links, public ::testing::WithParamInterface<int32_t> {};

TEST_P(Kyv44LinksPages, KilobyteWrittenVerifiedAndReadBack) {
  StartWithEeprom(Kyv44UnitEmuEeprom::SpiPage, GetParam());
  std::vector<uint8_t> data(1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  ASSERT_TRUE(WritePagesToEEPROM_VexaEEPROM(0, data.data(), 1024, SelectBoard, lineMode_, 16, 8, message_))
      << message_ << " code " << int(Error_VexaEEPROM);
  EXPECT_EQ(Memory(1024), data);
  std::vector<uint8_t> back(1024, 0xAA);
  ASSERT_TRUE(ReadPagesFromEEPROM_VexaEEPROM(0, back.data(), 1024, SelectBoard, lineMode_, 16, 8, message_));
  EXPECT_EQ(back, data);
}

INSTANTIATE_TEST_SUITE_P(LineModes, Kyv44LinksPages, ::testing::Values(0, 2, 3));

TEST_F(Kyv44Links, TextWrittenAndReadBack) {
  StartWithEeprom(Kyv44UnitEmuEeprom::Small93C46, 0);
  const char text[] = "SN 1234-AB";
  ASSERT_TRUE(WriteStringToEEPROM_VexaEEPROM(StrRef(text, sizeof text - 1), SelectBoard, true, 0, 16, 8))
      << int(Error_VexaEEPROM);
  EXPECT_EQ(Memory(12), (std::vector<uint8_t>{'S', 'N', ' ', '1', '2', '3', '4', '-', 'A', 'B', 0, 0xFF}));
  char back[32] = {};
  ASSERT_TRUE(ReadStringFromEEPROM_VexaEEPROM(back, SelectBoard, true, 0, 16, 8));
  EXPECT_STREQ(back, text);
}

struct FaultCase {
  Kyv44UnitEmuEeprom kind;
  uint8_t code;
};

class Kyv44LinksFaults : public Kyv44Links, public ::testing::WithParamInterface<FaultCase> {};

// A data-out line held low: page data read back differ, a small EEPROM never
// reports ready.
TEST_P(Kyv44LinksFaults, DataLineHeldLowGivesItsCode) {
  StartWithEeprom(GetParam().kind, 0);
  Kyv44UnitEmuFaults faults;
  faults.eepromDataLow = true;
  SetFaults_Kyv44UnitEmu(ids_[0], faults);
  if (GetParam().kind == Kyv44UnitEmuEeprom::SpiPage) {
    std::vector<uint8_t> data(256, 0x5A);
    EXPECT_FALSE(WritePagesToEEPROM_VexaEEPROM(0, data.data(), 256, SelectBoard, 0, 16, 8, message_));
  } else {
    EXPECT_FALSE(WriteStringToEEPROM_VexaEEPROM(StrRef("V1", 2), SelectBoard, true, 0, 16, 8));
  }
  EXPECT_EQ(Error_VexaEEPROM, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Faults, Kyv44LinksFaults,
                         ::testing::Values(FaultCase{Kyv44UnitEmuEeprom::SpiPage, kDataDiffer_VexaEEPROM},
                                           FaultCase{Kyv44UnitEmuEeprom::Small93C46, kNotReady_VexaEEPROM}));

}  // namespace
