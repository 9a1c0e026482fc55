// Board identification and the start-up: version strings, letters per
// interface, capability words, error texts, and a rack of emulated boards
// found, identified and calibrated from its scale files.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Init.h"
#include "y5/Y5ScaleFiles.h"

#include "base/Strings.h"
#include "hardware/EmuClock.h"
#include "interface/JVTState.h"
#include "interface/VexaBoards.h"
#include "platform/Responder.h"
#include "settings/GLP.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using y5test::Y5Test;

// Each case passes one version string to ApplyVersionString_Y5Init with ADBoard_Y5Base 3. The
// accepted cases read it as a six-character serial, a letter and a trailing board count. For
// example, "X12Y34T3" yields serial "X12Y34", letter 'T' and three boards. "X12Y34S" has no count
// and yields one board with 'S' turned into 'R'.
TEST_F(Y5Test, VersionStrings) {
  struct Case {
    const char* version;
    uint8_t adBoard;
    bool ok;
    uint8_t error;
    char letter;
    const char* serial;
    int32_t boards;
  };
  const Case cases[] = {
      {"X12Y345", 3, false, 14, 0, "", 0},     {"X12Y34T3", 3, true, 0, 'T', "X12Y34", 3},
      {"X12Y34T5", 3, false, 8, 0, "", 0},     {"X12Y3", 3, false, 7, 0, "", 0},
      {"X12Y34S", 3, true, 0, 'R', "X12Y34", 1},  // S is no KYV44 board: replaced by R
  };
  for (const Case& c : cases) {
    // The driver is reset for each case, so the board count and rack flag checked below come from
    // this string and not from the case before.
    y5test::ResetDriver();
    ADBoard_Y5Base = c.adBoard;
    // Cleared so the expected code 0 of an accepted string cannot be a leftover from a refused
    // one.
    Error_Y5Error = 0;
    char serial[16] = {};
    char letter = 0;
    bool fromEEPROM = false;
    EXPECT_EQ(ApplyVersionString_Y5Init(StrRef::FromC(c.version), false, serial, letter, fromEEPROM), c.ok)
        << c.version;
    EXPECT_EQ(Error_Y5Error, c.error) << c.version;
    // A refused string is checked only for its error code: 14 for "X12Y345", 8 for "X12Y34T5" and
    // 7 for the short "X12Y3". Letter, serial and count have no expected value then.
    if (!c.ok) continue;
    EXPECT_EQ(letter, c.letter) << c.version;
    EXPECT_STREQ(serial, c.serial) << c.version;
    EXPECT_EQ(Y5Boards_Y5Base, c.boards) << c.version;
    // The rack flag follows the count: three boards from "X12Y34T3" set it, and the single board
    // of "X12Y34S" leaves it clear.
    EXPECT_EQ(IsYmp5N_Y5Base, c.boards > 1) << c.version;
  }
}

// Each letter is mapped to a capability word. The word starts at 0x1234, so the refused 'V' and
// lowercase 't' show that a refusal leaves it untouched and sets error 14.
TEST_F(Y5Test, CapabilityWords) {
  struct Case {
    char letter;
    bool rack;
    bool ok;
    uint16_t word;
  };
  const Case cases[] = {{'A', false, true, 0x0030}, {'T', true, true, 0x7FFE}, {'C', true, true, 0x005E},
                        {'Z', false, true, 0x002E}, {'M', false, true, 0x1FFE}, {'V', false, false, 0x1234},
                        {'t', false, false, 0x1234}};
  for (const Case& c : cases) {
    // The rack flag changes the word. For example, 'C' in a real rack gives 0x005E.
    IsYmp5N_Y5Base = c.rack;
    EmulateYmp5N_Y5Base = false;
    Error_Y5Error = 0;
    uint16_t word = 0x1234;
    EXPECT_EQ(BoardVersionToHardwareVersion_Y5Init(c.letter, word), c.ok) << c.letter;
    EXPECT_EQ(word, c.word) << c.letter;
    if (!c.ok) {
      EXPECT_EQ(Error_Y5Error, 14);
    }
  }
  // An emulated rack does not get bit 6.
  IsYmp5N_Y5Base = true;
  // In an emulated rack the same 'C' gives 0x001E, which is 0x005E without 0x40.
  EmulateYmp5N_Y5Base = true;
  uint16_t word = 0;
  ASSERT_TRUE(BoardVersionToHardwareVersion_Y5Init('C', word));
  EXPECT_EQ(word, 0x001E);
  EXPECT_FALSE(KnownVersion_Y5Init(','));
  EXPECT_FALSE(KnownVersion_Y5Init('X'));
}

// Codes 2 and 40 both get the same fallback text, so only the listed codes have texts of their
// own.
TEST_F(Y5Test, ErrorTexts) {
  struct Case {
    uint8_t code;
    const char* text;
  };
  for (const Case& c : {Case{0, "no error"}, Case{3, "no SCALE file loaded"}, Case{25, "range error"},
                        Case{32, "not implemented"}, Case{2, "unknow error"}, Case{40, "unknow error"}}) {
    Error_Y5Error = c.code;
    // 64 characters hold the longest expected text, "no SCALE file loaded".
    char text[64] = "";
    ErrorText_Y5Init(text);
    EXPECT_STREQ(text, c.text) << static_cast<int>(c.code);
  }
}

TEST_F(Y5Test, ModelTitleGoesIntoTheMessage) {
  AmplKind_Y5Base = 3;
  BoardVersion_Y5Base = 'S';
  // The model's title is written into Title_Y5Base first, so the replacement below has the name
  // "YMP16" for AmplKind_Y5Base 3 and letter 'S'.
  GetName_Y5Base(3, Title_Y5Base);
  char message[128] = "YMP5 NOT responding! Please, check  power and connections.";
  ReplaceAmplType_Y5Init(message);
  EXPECT_STREQ(message, "YMP16 NOT responding! Please, check  power and connections.");
}

// The KYV3200 with two YMP16 boards (letter S) behind its command port.
class Y5StartTest : public Y5Test {
 protected:
  void StartRack(int32_t boards, bool writeScaleFiles) {
    ASSERT_TRUE(Init(InterfaceType::Kyv3200));
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, boards, true, FrameworkInput_JVT(7), dacs));
    // The rack's version string is stored in a file the start-up reads, with the board count
    // appended. For example, two boards give "X12Y34S2".
    Switch("Y16Version.On", "X12Y34S" + std::to_string(boards));
    if (writeScaleFiles) {
      // The serial is set only while the files are named and is emptied again, so the serial
      // checked after the start cannot be left over from here.
      Assign_Strings(SerialNumber_Y5Base, "X12Y34");
      for (int32_t b = 0; b < boards; ++b) {
        LoadDefaults_Y5Scale();
        // Board 0 gets 5e8 and board 1 gets 5.1e8. Only this gain tells their stored calibrations
        // apart.
        Scale_Y5Scale.Range[1].RangeGain = 5e8 + b * 1e7;  // tells the boards apart
        Scale_Y5Scale.BoardVersion = 'S';
        uint8_t file[kScaleFileSize_Y5ScaleFiles];
        int32_t length = 0;
        ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
        // Board 0's files end in ".YMP" and later boards' in ".YM" plus their 1-based number. For
        // example, board 1 uses ".YM2".
        const std::string ext = b == 0 ? ".YMP" : ".YM" + std::to_string(b + 1);
        std::ofstream(folder_ / ("SCALE-X12Y34" + ext), std::ios::binary)
            .write(reinterpret_cast<const char*>(file), length);
        Y5CFastTable table = {};
        std::vector<uint8_t> cfast(kCFastFileSize_Y5ScaleFiles);
        CFastToFile_Y5ScaleFiles(table, cfast.data(), length);
        std::ofstream(folder_ / ("CFAST-X12Y34" + ext), std::ios::binary)
            .write(reinterpret_cast<const char*>(cfast.data()), length);
      }
      SerialNumber_Y5Base[0] = 0;
    }
    // Modules are set up only after the files exist.
    InitAllModules_Y5Init();
  }
};

TEST_F(Y5StartTest, ARackOfTwoBoardsStartsWithItsCalibration) {
  StartRack(2, true);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  bool noHardware = true, quit = true;
  InitializeAndCheckForLife_Ymp5Init(3, false, false, true, true, noHardware, quit);
  EXPECT_FALSE(noHardware);
  EXPECT_FALSE(quit);
  EXPECT_EQ(Y5Boards_Y5Base, 2);
  EXPECT_EQ(BoardVersion_Y5Base, 'S');
  EXPECT_STREQ(SerialNumber1_Y5Base, "X12Y34");
  // 16382 is 0x3FFE. The 0x40 is the bit a rack that is not emulated adds, as CapabilityWords
  // shows for 'C'.
  EXPECT_EQ(HardwareVersion_Y5Base, 16382 | 0x40);
  // Each board keeps its own calibration.
  const Y5StoredState* second = StoredState_Y5Select(1, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(second->scale.Range[1].RangeGain), 5.1e8f);
  const Y5StoredState* first = StoredState_Y5Select(0, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(first->scale.Range[1].RangeGain), 5e8f);
  // The notebook names both boards with their dates.
  EXPECT_TRUE(jvttest::NotebookHas("Calibration date of YMP16: "));
  EXPECT_TRUE(jvttest::NotebookHas("   YMP16_1: "));
  EXPECT_TRUE(jvttest::NotebookHas("   YMP16_2: "));
  EXPECT_FALSE(jvttest::NotebookHas("unavailable"));
  // With every question auto-answered, an empty record means nothing failed along the way.
  EXPECT_TRUE(Asked_Responder().empty());  // nothing to ask the user
  // The active board's hardware holds what the driver believes.
  FlushCache_VexaBoards();
  const Ymp5BoardEmu rack = Ymp5Rack_JvtEmu(device_);
  const int32_t active = SelectedBoard_Ymp5BoardEmu(rack);
  // The emulated board's mirror is compared only after the rack is known to have the driver's
  // active board selected.
  ASSERT_EQ(active, State_Y5Types.ActiveBoard);
  EXPECT_EQ(rack.mirror[active], SwitchState_Y5Set);
}

// A board with two probe-selector positions: each position's calibration
// comes from its own file, is kept with the position, and is reported.
TEST_F(Y5StartTest, EachSelectorPositionGetsItsOwnCalibration) {
  StartRack(1, true);
  Assign_Strings(SerialNumber_Y5Base, "X12Y34");
  LoadDefaults_Y5Scale();
  Scale_Y5Scale.Range[1].RangeGain = 6e8;
  Scale_Y5Scale.BoardVersion = 'S';
  uint8_t file[kScaleFileSize_Y5ScaleFiles];
  int32_t length = 0;
  ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
  // The "_2" suffix names the files for selector position 2, with gain 6e8 so they differ from
  // position 1's 5e8.
  std::ofstream(folder_ / "SCALE-X12Y34.YMP_2", std::ios::binary).write(reinterpret_cast<const char*>(file), length);
  std::vector<uint8_t> cfast(kCFastFileSize_Y5ScaleFiles);
  Y5CFastTable table = {};
  CFastToFile_Y5ScaleFiles(table, cfast.data(), length);
  std::ofstream(folder_ / "CFAST-X12Y34.YMP_2", std::ios::binary)
      .write(reinterpret_cast<const char*>(cfast.data()), length);
  SerialNumber_Y5Base[0] = 0;
  InitAllModules_Y5Init();
  // The box is attached after the modules are set up. Its text should yield number "SEL001" and
  // version 'B', as checked at the end.
  ASSERT_TRUE(AttachSelectorBox_JvtEmu(device_, FrameworkOutput_JVT(8), FrameworkInput_JVT(16), "SEL001B01x02"));
  MaxSelectors_Y5Base = 2;
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  bool noHardware = true, quit = true;
  InitializeAndCheckForLife_Ymp5Init(3, false, false, true, true, noHardware, quit);
  EXPECT_FALSE(noHardware);
  EXPECT_TRUE(Asked_Responder().empty());
  const Y5StoredState* second = StoredState_Y5Select(0, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(second->scale.Range[1].RangeGain), 6e8f);
  // After both positions are loaded, position 1 is active again, and the working scale holds its
  // 5e8 rather than the last file read.
  EXPECT_EQ(State_Y5Types.SelectorPosition, 1);
  EXPECT_FLOAT_EQ(static_cast<float>(Scale_Y5Scale.Range[1].RangeGain), 5e8f) << "position 1 active again";
  EXPECT_TRUE(jvttest::NotebookHas("   YMP16_1_1: ")) << ::testing::PrintToString(jvttest::Notebook());
  EXPECT_TRUE(jvttest::NotebookHas("   YMP16_1_2: ")) << ::testing::PrintToString(jvttest::Notebook());
  EXPECT_FALSE(jvttest::NotebookHas("unavailable"));
  // The box told who it is and was left at its first position.
  EXPECT_STREQ(SelectorNumber_Y5Base, "SEL001");
  EXPECT_EQ(SelectorVersion_Y5Base, 'B');
  FlushCache_VexaBoards();
  // The emulator counts positions from 0, so 0 is the box's first position.
  EXPECT_EQ(SelectorBox_JvtEmu(device_).position[0], 0);
}

// A configured selector whose box does not answer with its text stops the
// start with the box's message rather than driving probes that may not be
// there.
TEST_F(Y5StartTest, ASelectorWithoutItsTextStopsTheStart) {
  StartRack(1, true);
  // Two selectors are configured but no box is attached, so the start must return error 28 with
  // the box's message.
  MaxSelectors_Y5Base = 2;
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  char message[256] = {};
  int32_t firstError = 0, lastError = 0;
  EXPECT_EQ(InitializeAndCheckForLife_Y5Init(message, firstError, lastError, 3, false, false, false, nullptr, nullptr),
            28);
  EXPECT_STREQ(message, "YMP5 initialization failed: Empty Selector EEPROM");
}

TEST_F(Y5StartTest, AMissingScaleFileOffersContinue) {
  // No scale files are written, so the start cannot find a calibration.
  StartRack(1, false);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  // Answer numbers are one above the button's place: 2 is the first button, 3 the second and 4 the
  // third.
  PushAnswer_Responder(ModalAnswer{2, {}});  // the file chooser of the last attempt: "Cancel"
  PushAnswer_Responder(ModalAnswer{3, {}});  // "Continue" (the second button)
  bool noHardware = true, quit = true;
  InitializeAndCheckForLife_Ymp5Init(3, false, false, true, true, noHardware, quit);
  EXPECT_FALSE(noHardware);
  EXPECT_FALSE(quit);
  EXPECT_FALSE(ScaleFileLoaded_Y5Init);
  EXPECT_DOUBLE_EQ(Scale_Y5Scale.Range[1].RangeGain, 5e8);  // the defaults
  EXPECT_FALSE(jvttest::NotebookHas("Calibration date of"));
  // Two questions are recorded: the file chooser, then the message whose texts are checked below.
  ASSERT_EQ(Asked_Responder().size(), 2u);
  std::string shown;
  for (const std::string& t : Asked_Responder()[1].texts) shown += t + "|";
  EXPECT_NE(shown.find("No SCALE file loaded."), std::string::npos) << shown;
  EXPECT_NE(shown.find("Continue"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Exit"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Repeat"), std::string::npos) << shown;
}

TEST_F(Y5StartTest, AnAbsentBoardIsReported) {
  StartRack(1, true);
  // The rack answers for no board: nothing on the multiplexer.
  const int32_t dacs[4] = {0, 0, 0, 0};
  // The rack is replaced by one without multiplexer outputs. With the version file removed, the
  // start has to measure and finds no board.
  ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, false, FrameworkInput_JVT(7), dacs));
  std::remove((folder_ / "Y16Version.On").c_str());
  char message[256] = {};
  int32_t first = 0, last = 0;
  InitializeAndCheckForLife_Y5Init(message, first, last, 3, false, false, true, LoadScaleFile_Ymp5Init,
                                   LoadCFastFile_Ymp5Init);
  // The start is expected to report error 5 as the first error.
  EXPECT_EQ(first, 5);
  EXPECT_STREQ(message, "YMP5 NOT responding! Please, check  power and connections.");
}

// Nobody answering takes the default "Repeat": after a few searches the
// program goes on without the amplifier. A person's "Repeat" searches again
// every time, until the person chooses otherwise.
TEST_F(Y5StartTest, OnlyUnansweredRepeatsEndTheSearch) {
  StartRack(1, true);
  const int32_t dacs[4] = {0, 0, 0, 0};
  ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, false, FrameworkInput_JVT(7), dacs));
  std::remove((folder_ / "Y16Version.On").c_str());
  Clock_VexaBoards clock;
  // Waits advance the emulated clock, so the repeated searches take no real time.
  clock.wait = [](double seconds) { AdvanceClock_EmuClock(static_cast<int64_t>(seconds * 1e9)); };
  InstallClock_VexaBoards(clock);
  struct Case {
    bool person;
    std::size_t asked;
    bool quit;
  };
  // Unattended, three questions are asked and the program goes on without quitting. A person's
  // five "Repeat" answers and a final "Exit" give six questions and a quit.
  for (const Case& c : {Case{false, 3, false}, Case{true, 6, true}}) {
    Reset_Responder();
    if (c.person) {
      SetAutoAnswer_Responder(AutoAnswer::Never);
      for (int32_t i = 0; i < 5; ++i) PushAnswer_Responder(ModalAnswer{4, {}});  // "Repeat"
      PushAnswer_Responder(ModalAnswer{2, {}});                                   // "Exit"
    } else {
      SetAutoAnswer_Responder(AutoAnswer::Always);
    }
    bool noHardware = false, quit = false;
    InitializeAndCheckForLife_Ymp5Init(3, false, false, true, true, noHardware, quit);
    EXPECT_EQ(Asked_Responder().size(), c.asked) << c.person;
    EXPECT_TRUE(noHardware);
    EXPECT_EQ(quit, c.quit);
  }
  // The default clock is restored so later tests do not wait on the emulated one.
  InstallClock_VexaBoards({});
}

// Under enforced GLP a YMP16_USB needs its device's serial number: without
// one the start says so before it looks, offers no default, and "Exit" ends
// the program.
TEST_F(Y5Test, AnUndefinedDeviceNumberUnderGLPIsAskedAbout) {
  struct Case {
    bool exitAllowed;
    const char* buttons;
    int32_t answer;
    bool quit;
  };
  // With Exit allowed the buttons are "Exit", an empty one and "Repeat". Otherwise the first is
  // empty and the second is "Continue". The answer chosen is the button's place, pushed as one
  // higher.
  for (const Case& c : {Case{true, "Exit||Repeat|", 1, true}, Case{false, "|Continue|Repeat|", 2, false}}) {
    y5test::ResetDriver();
    // The GLP setting is saved and restored before any ASSERT, so a failing assertion cannot leave
    // it enforced for the next case.
    const bool enforce = Enforce_GLP;
    Enforce_GLP = true;
    DeviceNumber_Y5Base[0] = 0;
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Never);
    PushAnswer_Responder(ModalAnswer{c.answer + 1, {}});
    bool noHardware = false, quit = false;
    InitializeAndCheckForLife_Ymp5Init(5, false, true, true, c.exitAllowed, noHardware, quit);
    Enforce_GLP = enforce;
    ASSERT_EQ(Asked_Responder().size(), 1u);
    const ModalQuestion& q = Asked_Responder()[0];
    std::string shown;
    for (const std::string& t : q.texts) shown += t + "|";
    EXPECT_NE(shown.find("YMP16_USB error: KYV 4+4 error: Undefined Device Serial Number."), std::string::npos)
        << shown;
    EXPECT_NE(shown.find(c.buttons), std::string::npos) << shown;
    // A default item of 0 means no button is preselected.
    EXPECT_EQ(q.defaultItem, 0) << "no default under GLP";
    EXPECT_EQ(quit, c.quit);
    EXPECT_TRUE(noHardware);
  }
}

}  // namespace
