// Identification that asks the hardware: old JVT21 boards without an EEPROM
// chip select told apart by their multiplexer's answers, and the version of
// the KYV3200's extension board read from its own EEPROM.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Init.h"

#include "base/Strings.h"
#include "interface/JVTBase.h"
#include "interface/JVTState.h"
#include "interface/VexaBoards.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using y5test::Y5Test;

class Y5OldBoardTest : public Y5Test {
 protected:
  // A JVT21 with one old board of `version` behind its command port.
  void StartOld(char version) {
    ASSERT_TRUE(Init(InterfaceType::Jvt21));
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, 8));
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(3), FrameworkOutput_JVT(3),
                             FrameworkOutput_JVT(3)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, false, FrameworkInput_JVT(7), dacs));
    ASSERT_TRUE(SetYmp5OldBoards_JvtEmu(device_, version, FrameworkOutput_JVT(2)));
    InitAllModules_Y5Init();
    ASSERT_TRUE(InitInterface_Y5Init(2, 0));
  }
};

TEST_F(Y5OldBoardTest, TheMeasurementTellsTheOldBoardsApart) {
  struct Case {
    char board;
    char letter;
    uint16_t word;
  };
  // A 'C' board keeps its version in an EEPROM that no chip select reaches
  // here: the interface's default letter.
  for (const Case& c : {Case{'A', 'A', 48}, Case{'P', 'P', 49}, Case{'B', 'B', 50}, Case{'C', 'C', 30}}) {
    SetUp();
    StartOld(c.board);
    BoardVersion_Y5Base = 'D';
    uint16_t word = 0;
    EXPECT_EQ(MeasuredBoardVersion_Y5Init(word), c.letter) << c.board;
    EXPECT_EQ(word, c.word) << c.board;
    EXPECT_EQ(BoardVersion_Y5Base, 'D') << c.board;  // the letter in use stays
    TearDown();
  }
}

// The start identifies an old board by measuring it; a board that needs its
// EEPROM and cannot be read is reported.
TEST_F(Y5OldBoardTest, TheStartFindsAnOldBoard) {
  struct Case {
    char board;
    int32_t error;
    char letter;
    uint16_t word;
    const char* message;
  };
  for (const Case& c : {Case{'A', 0, 'A', 48, "YMP5 initialized."}, Case{'P', 0, 'P', 49, "YMP5 initialized."},
                        Case{'B', 0, 'B', 50, "YMP5 initialized."}}) {
    SetUp();
    StartOld(c.board);
    char message[256] = {};
    int32_t firstError = 0, lastError = 0;
    EXPECT_EQ(InitializeAndCheckForLife_Y5Init(message, firstError, lastError, 2, false, false, false, nullptr, nullptr),
              c.error)
        << c.board;
    EXPECT_STREQ(message, c.message) << c.board;
    if (c.error == 0) {
      EXPECT_EQ(BoardVersion_Y5Base, c.letter) << c.board;
      EXPECT_EQ(HardwareVersion_Y5Base, c.word) << c.board;
    }
    TearDown();
  }
}

// A KYV3200 whose command port reaches a rack of YMP16 boards (or none) and
// the interface's extension board with its small EEPROM.
class Y5ExtensionTest : public Y5Test {
 protected:
  void StartRack(int32_t boards, const char* extVersion) {
    ASSERT_TRUE(Init(InterfaceType::Kyv3200));
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, boards, true, FrameworkInput_JVT(7), dacs));
    JvtEmuLines lines;
    lines.outPort = FrameworkOutput_JVT(9);
    lines.inPort = FrameworkInput_JVT(17);
    if (boards > 0) {
      ASSERT_TRUE(AttachYmp5Eeprom_JvtEmu(device_, Ymp5EepromEmu::Large, lines));
    }
    ASSERT_TRUE(AttachYmp5ExtEeprom_JvtEmu(device_, lines));
    std::vector<uint8_t> memory(128, 0xFF);
    if (extVersion != nullptr) {
      std::memcpy(memory.data(), extVersion, std::strlen(extVersion) + 1);
    }
    SetEepromMemory_JvtEmu(device_, JvtEmuEeprom::Small93C46, memory);
    InitAllModules_Y5Init();
  }
};

TEST_F(Y5ExtensionTest, TheExtensionVersionIsReadAndChecked) {
  struct Case {
    const char* stored;
    bool ok;
    const char* text;
    char letter;
    uint8_t error;
    const char* report;
  };
  const Case cases[] = {
      {"901234A", true, "901234", 'A', 0, ""},
      {"9012345A", false, "", 0, 7, "KYV 3200 error: version string faulty (1). "},
      {"811234A", false, "", 0, 8, "KYV 3200 error: version string faulty (2). "},
      {"901234B", false, "", 0, 14, "KYV 3200 error: unknown version. "},
      {"", false, "", 0, 0, "KYV 3200 error: error reading version. "},
  };
  for (const Case& c : cases) {
    SetUp();
    StartRack(1, c.stored);
    ASSERT_TRUE(InitInterface_Y5Init(3, 2));
    FlushCache_VexaBoards();
    const Ymp5BoardEmu before = Ymp5Rack_JvtEmu(device_);
    Error_Y5Error = 0;
    char text[32] = {};
    char letter = 0;
    EXPECT_EQ(IsKYVBoard_50(text, letter, false, true), c.ok) << c.stored;
    EXPECT_STREQ(text, c.text) << c.stored;
    EXPECT_EQ(letter, c.letter) << c.stored;
    EXPECT_EQ(Error_Y5Error, c.error) << c.stored;
    if (c.report[0] != 0) {
      EXPECT_TRUE(jvttest::NotebookHas(c.report)) << c.stored;
    }
    // The amplifier board is latched again, as it was, with its EEPROM off.
    FlushCache_VexaBoards();
    const Ymp5BoardEmu after = Ymp5Rack_JvtEmu(device_);
    EXPECT_EQ(SelectedBoard_Ymp5BoardEmu(after), 0) << c.stored;
    EXPECT_EQ(after.mirror[0], before.mirror[0]) << c.stored;
    EXPECT_FALSE(ExtEepromSelected_Ymp5BoardEmu(after)) << c.stored;
    TearDown();
  }
}

// A second rack is looked for only where the interface has its inputs.
TEST_F(Y5ExtensionTest, NoSecondRackOnEightInputs) {
  StartRack(1, "901234A");
  ASSERT_TRUE(InitInterface_Y5Init(3, 2));
  ASSERT_LE(NumberAdcChannels_JVTBase, 8);
  char text[32] = "old";
  char letter = 0;
  EXPECT_FALSE(IsKYVBoard_50(text, letter, true, false));
  EXPECT_STREQ(text, "");
}

// The interface started for the amplifier: without YMP16 boards the
// extension board's version names the interface; with boards, their serial
// number does.
TEST_F(Y5ExtensionTest, TheInterfaceStartFindsWhatIsBehindIt) {
  struct Case {
    int32_t boards;
    const char* version;
    char letter;
  };
  for (const Case& c : {Case{0, "901234", 'A'}, Case{2, "X12Y34", 'S'}}) {
    SetUp();
    StartRack(c.boards, "901234A");
    Switch("Y16Version.On", "X12Y34S2");
    if (c.boards == 0) std::remove((folder_ / "Y16Version.On").c_str());
    EXPECT_TRUE(InitializeInterface_Y5Init(3, 2, false)) << c.boards;
    EXPECT_STREQ(ExtEEPROMVersion1_Y5Base, c.version) << c.boards;
    EXPECT_EQ(BoardVersion_Y5Base, c.letter) << c.boards;
    EXPECT_EQ(AmplKind_Y5Base, 3) << c.boards;
    EXPECT_FALSE(IsYmp5N_Y5Base) << c.boards;
    TearDown();
  }
}

// A KYV44 names its version in its unit's serial number; without a unit
// there is none, rather than a version made of nothing.
TEST_F(Y5Test, AKyv44WithoutAUnitHasNoExtensionVersion) {
  ADBoard_Y5Base = 3;
  char text[32] = "old";
  char letter = 0;
  EXPECT_FALSE(ReadExtEEPROM_Y5Init(text, false, false));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(IsKYVBoard_50(text, letter, true, false));
  EXPECT_EQ(letter, 0);
}

}  // namespace
