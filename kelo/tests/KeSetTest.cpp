// The register layer: command words of each register kind on the emulated
// command port, the shadow with sending off, the named switches' latch
// values, the unit conversions and the readable forms.
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"

#include "base/TermIO.h"
#include "hardware/Kelo40Emu.h"
#include "interface/Y5AD.h"
#include "interface/tests/LinksFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

class KeSetTest : public linkstest::LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    InitModule_Y5AD();
    InitModule_KeSet();
  }
  void TearDown() override {
    InitModule_KeSet();
    InitModule_Y5AD();
    LinksTest::TearDown();
  }

  // Starts an emulated device with its command port on a stepped clock and sends through that
  // port. The cache is flushed and the log cleared last, so only words written after OpenPort
  // returns are seen.
  void OpenPort() {
    device_ = AddDevice_JvtEmu(JvtEmuFamily::Jvt21, 0);
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, 8));
    SetMode_EmuClock(EmuClockMode::Stepped, 20000);
    ASSERT_TRUE(InitInterface_Y5AD(2, 1, false));
    State_KeTypes.CommandPort = State_Y5AD.commandChannel;
    SendToHardware_KeSet = true;
    FlushCache_VexaBoards();
    ClearCommandLog_JvtEmu(device_);
  }

  // The cache is flushed first, so buffered commands reach the log. Only Ymp-port entries are
  // kept, cut to their low 14 bits. The log is cleared, so each call returns just the words since
  // the last call.
  std::vector<uint16_t> Words() {
    FlushCache_VexaBoards();
    std::vector<uint16_t> words;
    for (const CommandPortEntry& e : CommandLog_JvtEmu(device_)) {
      if (e.ympPort) words.push_back(static_cast<uint16_t>(e.command & 0x3FFF));
    }
    ClearCommandLog_JvtEmu(device_);
    return words;
  }
};

struct WordCase {
  const char* name;
  std::function<void()> act;
  std::vector<uint16_t> words;
};

TEST_F(KeSetTest, RegisterWritesBecomeTheirWords) {
  OpenPort();
  // A 12-bit write is four words with the address in the high byte, then a nibble index and a
  // nibble, lowest nibble first. 0x123 at address 10 gives 0A03, 0A12, 0A21, 0A30. Channel B uses
  // indexes 4 to 7 through address 40. An 8-bit write is a single word, so 200 at address 33 gives
  // 0x21C8.
  const std::vector<WordCase> cases = {
      {"12-bit channel B through the even address", [] { CompCtrlOffset_KeSet(4095); },
       {0x284F, 0x285F, 0x286F, 0x2870}},
      {"12-bit channel A lowest nibble first", [] { VcelOffset_KeSet(0x123); }, {0x0A03, 0x0A12, 0x0A21, 0x0A30}},
      {"8-bit DAC", [] { ClampCtrlGain_KeSet(200); }, {0x21C8}},
      {"filter sections write both DACs", [] { IcelFilt2Freq_KeSet(11); }, {0x160B, 0x170B}},
      {"latch keeps the nibble above it",
       [] {
         // The latch word for address 14 carries 6 in its high nibble and 8 below it, giving
         // 0x0E68.
         Set4Switches_73(15, 6);
         IcelGainRange_KeSet(true);
       },
       {0x0E68}},
      {"multiplexer channel out of range sends nothing", [] { MuxChannel_KeSet(16); }, {}},
      {"clamp mode other than 0 or 1 sends nothing", [] { ClampMode_KeSet(2); }, {}},
  };
  for (const WordCase& c : cases) {
    // The shadow is zeroed and the log drained before each case, so expected words hold no bits or
    // words left by earlier cases.
    SwitchState_KeSet.fill(0);
    Words();
    c.act();
    EXPECT_EQ(Words(), c.words) << c.name;
  }
  EXPECT_EQ(SwitchState_KeSet[34], 0);
}

// The service pane writes any register by the chip behind its address:
// every address 0 to 47 has one, anything else is refused unsent.
TEST_F(KeSetTest, ServiceWritesFollowTheChipAtTheAddress) {
  OpenPort();
  struct Case {
    int32_t address, value;
    bool sent;
    uint16_t stored;
    std::vector<uint16_t> words;
  };
  // Service values are clipped to the chip at the address. 300 at 8-bit address 4 becomes 255,
  // 5000 at address 10 becomes 4095, and 20 at latch 14 becomes 15. A value for address 15 goes
  // out through address 14's word as the high nibble.
  const Case cases[] = {
      {4, 300, true, 255, {0x04FF}},
      {10, 5000, true, 4095, {0x0A0F, 0x0A1F, 0x0A2F, 0x0A30}},
      {14, 20, true, 15, {0x0E0F}},
      {15, 3, true, 3, {0x0E30}},
      {-1, 1, false, 0, {}},
      {48, 1, false, 0, {}},
  };
  // A refused address says so in the notebook.
  static std::string notebook;
  // Only the write hook is installed, which is enough to catch the refusal message.
  NotebookHooks_TermIO hooks{};
  hooks.write = [](StrRef text) { notebook += std::string(text.view()); };
  InstallNotebookHooks_TermIO(hooks);
  for (const Case& c : cases) {
    SwitchState_KeSet.fill(0);
    Words();
    notebook.clear();
    EXPECT_EQ(SendRegister_KeSet(c.address, c.value), c.sent) << c.address;
    if (c.sent) {
      EXPECT_EQ(SwitchState_KeSet[static_cast<size_t>(c.address)], c.stored) << c.address;
    }
    // The "unknown IC address" message must appear for refused addresses and never for sent ones.
    EXPECT_EQ(notebook.find("unknown IC address") != std::string::npos, !c.sent) << c.address << ": " << notebook;
    EXPECT_EQ(Words(), c.words) << c.address;
  }
  InstallNotebookHooks_TermIO({});
  int32_t latches = 0;
  // Every address is kind 0, 1 or 2, or kind 4 at an odd address whose even neighbour is a latch
  // (kind 2). That kind-4 case is the high nibble of a latch pair, as at 15 and 47.
  for (int32_t a = 0; a < kAddresses_KeSet; ++a) {
    const int32_t kind = IC_Kind_KeSet(a);
    const bool upper = kind == 4 && (a & 1) != 0 && IC_Kind_KeSet(a - 1) == 2;
    EXPECT_TRUE(kind <= 2 || upper) << "address " << a << " has no chip";
    latches += kind == 2;
  }
  // Twelve addresses are latches (kind 2).
  EXPECT_EQ(latches, 12);
}

TEST_F(KeSetTest, ShadowChangesWithSendingOff) {
  OpenPort();
  // Sending is off after the port is open, so an empty word list shows the writes were held back
  // rather than lost to a closed port.
  SendToHardware_KeSet = false;
  CompCtrlOffset_KeSet(4095);
  ClampCtrlMode_KeSet(0);
  EXPECT_TRUE(Words().empty());
  // The channel-B offset sits at shadow 41, although its words go through address 40.
  EXPECT_EQ(SwitchState_KeSet[41], 4095);
  EXPECT_EQ(SwitchState_KeSet[30], 14);
}

struct LatchCase {
  const char* name;
  std::function<void()> act;
  int32_t address;
  uint16_t value;
};

TEST_F(KeSetTest, NamedSwitchesSetTheirLatches) {
  const std::vector<LatchCase> cases = {
      {"test stimulus internal", [] { TestStimExternal_KeSet(false); }, 2, 1},
      {"ground test stimulus clears", [] { GroundTestStim_KeSet(true); }, 2, 0},
      {"standby", [] { SetActive_KeSet(false); }, 6, 4},
      {"EEPROM deselected", [] { EEPROMSelect_KeSet(false); }, 6, 8},
      {"V-comp source", [] { VCSrc_KeSet(1); }, 6, 1},
      {"filter range high", [] { IcelFiltFreqRange_KeSet(1); }, 16, 10},
      {"filter range low", [] { IcelFiltFreqRange_KeSet(0); }, 16, 5},
      {"clamp P", [] { ClampCtrlMode_KeSet(0); }, 30, 14},
      {"clamp PI on test input", [] { ClampCtrlMode_KeSet(3); }, 30, 1},
      {"comp off", [] { CompCtrlMode_KeSet(0); }, 42, 14},
      {"comp PI", [] { CompCtrlMode_KeSet(2); }, 42, 2},
      {"comp P on test input", [] { CompCtrlMode_KeSet(3); }, 42, 13},
      {"multiplexer channel", [] { MuxChannel_KeSet(11); }, 34, 11},
      {"comp scale range", [] { CompScaleRange_KeSet(false); }, 36, 4},
      {"test DAC into filter", [] { TestDacToIcelFilter_KeSet(true); }, 36, 8},
  };
  for (const LatchCase& c : cases) {
    // The shadow is zeroed per case, so each expected value holds only the bits that one switch
    // sets. For example, the two filter ranges give the complementary patterns 10 and 5.
    SwitchState_KeSet.fill(0);
    c.act();
    EXPECT_EQ(SwitchState_KeSet[static_cast<size_t>(c.address)], c.value) << c.name;
  }
}

TEST_F(KeSetTest, UnitConversionsClip) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN becomes mid-scale, 2048 for 12 bits and 128 for 8 bits. The second argument is a floor: 3
  // with floor 10 becomes 10. The 8-bit clip rounds 2.5 up to 3.
  EXPECT_EQ(ClipToDac12_KeSet(nan, 0), 2048);
  EXPECT_EQ(ClipToDac12_KeSet(-1, 0), 0);
  EXPECT_EQ(ClipToDac12_KeSet(5000, 0), 4095);
  EXPECT_EQ(ClipToDac8_KeSet(nan, 0), 128);
  EXPECT_EQ(ClipToDac8_KeSet(3, 10), 10);
  EXPECT_EQ(ClipToDac8_KeSet(300, 0), 255);
  EXPECT_EQ(ClipToDac8_KeSet(2.5, 0), 3);
  EXPECT_EQ(VoltsToDac12Units_KeSet(0), 2048);
  EXPECT_EQ(VoltsToDac8Units_KeSet(-0.512), 0);
  EXPECT_DOUBLE_EQ(Dac12UnitsToVolts_KeSet(2048), 0);
  EXPECT_DOUBLE_EQ(Dac8UnitsToVolts_KeSet(128), 0);
  EXPECT_EQ(IcelFilterSection1ToSection2Units_KeSet(100), 112);
}

TEST_F(KeSetTest, ReadableForms) {
  ClampCtrlMode_KeSet(0);
  char text[40] = {};
  SwitchToString_KeSet(30, text);
  // 14 has bits 1 to 3 set, so latch 30 shows -BCD.
  EXPECT_STREQ(text, "IC46  [30] -BCD");
  SwitchState_KeSet[41] = 4095;
  DacToString_KeSet(41, text);
  EXPECT_STREQ(text, "IC814B[41] 4095");
  DacToString_KeSet(47, text);
  EXPECT_STREQ(text, "????  [47]    0");
  const std::pair<int32_t, int32_t> kinds[] = {{4, 0}, {19, 0}, {45, 1}, {46, 2}, {0, 2}, {47, 4}, {1, 4}};
  for (const auto& [address, kind] : kinds) EXPECT_EQ(IC_Kind_KeSet(address), kind) << address;
}

TEST_F(KeSetTest, EmulatedAmplifierMirrorsTheShadow) {
  OpenPort();
  // The words replayed below include those InitHardware_KeSet sends. The emulator then mirrors
  // every shadow address, including ones this test never set.
  InitHardware_KeSet(false);
  CompCtrlOffset_KeSet(0xABC);
  VcelOffset_KeSet(0x123);
  MuxChannel_KeSet(9);
  Kelo40Emu amp;
  Reset_Kelo40Emu(amp, 7);
  for (const uint16_t w : Words()) Command_Kelo40Emu(amp, w);
  for (int32_t a = 0; a < kAddresses_KeSet; ++a) {
    EXPECT_EQ(amp.registers[static_cast<size_t>(a)], SwitchState_KeSet[static_cast<size_t>(a)]) << a;
  }
  // After these words the emulator is in standby, with status bit 10 set and the EEPROM
  // deselected. The two switches below clear both.
  EXPECT_TRUE(Standby_Kelo40Emu(amp));
  EXPECT_EQ(StatusWord_Kelo40Emu(amp), 1u << 10);
  EXPECT_FALSE(EepromSelected_Kelo40Emu(amp));
  SetActive_KeSet(true);
  EEPROMSelect_KeSet(true);
  for (const uint16_t w : Words()) Command_Kelo40Emu(amp, w);
  EXPECT_EQ(StatusWord_Kelo40Emu(amp), 0);
  EXPECT_TRUE(EepromSelected_Kelo40Emu(amp));
  // The V-cel offset DAC's volts through the truth's gain and offset.
  const double volts = 0x123 / 4000.0 - 0.512;
  EXPECT_DOUBLE_EQ(OffsetDacVolts_Kelo40Emu(amp, 0), amp.truth.offsetDacGain[0] * volts + amp.truth.offsetDacOffset[0]);
  // A second emulator reset with the same seed, 7, gets the same truth values.
  Kelo40Emu same;
  Reset_Kelo40Emu(same, 7);
  EXPECT_EQ(same.truth.offsetDacGain[3], amp.truth.offsetDacGain[3]);
}

}  // namespace
