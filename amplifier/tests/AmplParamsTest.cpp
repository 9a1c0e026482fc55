/*
 * Tests the numbered amplifier parameters: their menu and short names, finding a short name inside
 * a text, reading values from settings, digitizer volts and hooks, condition text, and amplifier
 * events. It also covers open-circuit potential (OCP) mode across amplifier kinds and the
 * GetYmpParams reply. Hooks given to InstallParamHooks_Amplifier stand in for the clock, the
 * drivers and the boards. A test that installs hooks installs an empty set before it ends, so
 * later tests see none.
 */
#include "amplifier/AmplParams.h"
#include "amplifier/tests/AmpFixture.h"
#include "base/Strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using amptest::AmpTest;

// ParamMenuName_Amplifier fills a 32-character buffer, and StrRef reads it up to its terminator.
std::string Menu(int32_t i) {
  char text[32];
  ParamMenuName_Amplifier(i, text);
  return std::string(StrRef(text).view());
}

std::string Short(int32_t i) {
  // The buffer starts empty because AppendParamName_Amplifier appends to it. For an unknown index
  // nothing is appended, so "" comes back.
  char text[32] = "";
  AppendParamName_Amplifier(i, text);
  return std::string(StrRef(text).view());
}

TEST(AmplParams, NamesOfTheNumbering) {
  EXPECT_EQ(Menu(0), "I-mon");
  EXPECT_EQ(Menu(5), "Leak Comp.");
  EXPECT_EQ(Short(5), "G-leak");
  EXPECT_EQ(Menu(22), "User_10");
  EXPECT_EQ(Short(29), "Piezo-pos");
  EXPECT_EQ(Menu(30), "???");
  EXPECT_EQ(Short(30), "");
}

// start is where the scan begins. end is the position the call leaves behind. index is checked
// only when found is true.
struct NameCase {
  const char* text;
  int32_t start;
  bool found;
  int32_t index;
  int32_t end;
};

class ParamNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(ParamNameTable, LongestShortNameWins) {
  const NameCase& c = GetParam();
  const std::string text = c.text;
  // position is in/out: the call moves it past what it consumed.
  int32_t position = c.start;
  int32_t index = -1;
  EXPECT_EQ(IsParamName_Amplifier(StrRef(text.c_str(), static_cast<int32_t>(text.size())), position, index), c.found);
  if (c.found) {
    EXPECT_EQ(index, c.index);
  }
  EXPECT_EQ(position, c.end);
}

// Matching ignores case ("USER_10" finds User_10 at 22) and skips leading spaces. When one name is
// a prefix of another, the longer one wins: "USER_10" gives 22, not USER_1's 13, and "TIMER" gives
// 23 over TIME's 25. On a miss ("   FOO"), position still moves past the spaces to 3.
INSTANTIATE_TEST_SUITE_P(AmplParams, ParamNameTable,
                         ::testing::Values(NameCase{"USER_10 > 3", 0, true, 22, 7}, NameCase{"USER_1 > 3", 0, true, 13, 6},
                                           NameCase{"  TIMER", 0, true, 23, 7}, NameCase{"TIME", 0, true, 25, 4},
                                           NameCase{"X=C-SLOW", 2, true, 3, 8}, NameCase{"   FOO", 0, false, -1, 3},
                                           NameCase{"PIEZO-POS", 0, true, 29, 9}));

// Parameter 0 is the CurrentIn ADC's volts times its scale: 0.5 * 1e-9 = 0.5e-9. Parameter 3 is
// the C-slow setting, and 22 is UserParam[9].
TEST_F(AmpTest, ParameterValuesComeFromTheirSources) {
  Settings_Setup.CurrentIn = 2;
  IO_Digitizer.ad[2].scale = 1e-9;
  AdcVolts_Amplifier[2] = 0.5;
  Settings_Setup.CSlow.value = 12e-12;
  Settings_Setup.UserParam[9].value = 7.0;
  double v = -1;
  EXPECT_TRUE(GetParam_Amplifier(0, v));
  EXPECT_DOUBLE_EQ(v, 0.5e-9);
  EXPECT_TRUE(GetParam_Amplifier(3, v));
  EXPECT_DOUBLE_EQ(v, 12e-12);
  EXPECT_TRUE(GetParam_Amplifier(22, v));
  EXPECT_DOUBLE_EQ(v, 7.0);
  // A failed read also sets v to 0.0.
  EXPECT_FALSE(GetParam_Amplifier(2, v)) << "C-fast needs the YMP5/16 driver";
  EXPECT_DOUBLE_EQ(v, 0.0);
  EXPECT_FALSE(GetParam_Amplifier(30, v));
  // Parameter 23 is the hook's now minus timerStart: 50 - 20 = 30.
  ParamHooks_Amplifier h;
  h.now = [] { return 50.0; };
  h.timerStart = [] { return 20.0; };
  InstallParamHooks_Amplifier(h);
  EXPECT_TRUE(GetParam_Amplifier(23, v));
  EXPECT_DOUBLE_EQ(v, 30.0);
  InstallParamHooks_Amplifier({});
}

// The condition text starts with the parameter's name and " = ", followed by the value with its
// unit. A user parameter (13 is UserParam[0]) uses the name and unit set in the settings.
TEST_F(AmpTest, ConditionTextAndSecmOff) {
  Settings_Setup.NotebookDigits = 4;
  Settings_Setup.CSlow.value = 12e-12;
  char text[80] = "";
  double v = 0;
  EXPECT_TRUE(GetParamValue_Amplifier(3, v, text));
  EXPECT_EQ(std::string(StrRef(text).view()).rfind("C-slow = ", 0), 0u);
  EXPECT_NE(std::string(StrRef(text).view()).find("pF"), std::string::npos);
  Assign_Strings(Settings_Setup.UserParam[0].name, StrRef("Flow"));
  Assign_Strings(Settings_Setup.UserParam[0].unit, StrRef("ml"));
  text[0] = '\0';
  EXPECT_TRUE(GetParamValue_Amplifier(13, v, text));
  EXPECT_EQ(std::string(StrRef(text).view()).rfind("Flow = ", 0), 0u);
  text[0] = '\0';
  // With SECM off, parameter 26 fails and leaves the text empty. The highest index falls from 29
  // to 25, so 26..29 depend on SECM.
  Settings_Setup.SECM = false;
  EXPECT_FALSE(GetParamValue_Amplifier(26, v, text));
  EXPECT_STREQ(text, "");
  EXPECT_EQ(MaxParamsM1_Amplifier(), 25);
  Settings_Setup.SECM = true;
  EXPECT_EQ(MaxParamsM1_Amplifier(), 29);
}

TEST_F(AmpTest, AmplifierEventSetsModeHoldingAndFilter) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  // Payload layout used here: bytes 0..7 hold the holding potential as a double. Byte 10 asks to
  // set the holding, byte 11 asks to set the mode, byte 13 is the mode, and byte 18 switches the
  // auto filter.
  uint8_t payload[24] = {};
  const double hold = -0.07;
  std::memcpy(payload, &hold, sizeof hold);
  payload[10] = 1;  // set holding
  payload[11] = 1;  // set mode
  payload[13] = 1;  // On-Cell
  payload[18] = 1;  // auto filter on
  State_StimBase.recordingMode = 3;
  ExecuteAmplEvent_Amplifier(ReadAmplEvent_Amplifier(payload, sizeof payload));
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::OnCell);
  EXPECT_EQ(State_StimBase.recordingMode, 1) << "the program's recording mode follows the event";
  // On-Cell mode also inverts the current.
  EXPECT_TRUE(State_Amplifier.currentInverted);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, -0.07);
  EXPECT_DOUBLE_EQ(IO_Digitizer.da[0].holding, -0.07);
  EXPECT_TRUE(Settings_Setup.AutoFilter);
}

// With AmplVersion 'D', a current-clamp event (mode 4) leaves the mode at WholeCell, and
// SetOCPMode_Amplifier refuses.
TEST_F(AmpTest, Ovz4RefusesCurrentClampFromEventsAndOcp) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  Settings_Setup.AmplVersion = 'D';
  AmplifierEvent e;
  e.setMode = true;
  e.mode = 4;
  ExecuteAmplEvent_Amplifier(e);
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::WholeCell);
  EXPECT_FALSE(SetOCPMode_Amplifier());
  // With version 'B', OCP mode is taken and clears the last holding value. SetOCPValue_Amplifier
  // then stores its argument there.
  Settings_Setup.AmplVersion = 'B';
  State_Amplifier.lastVHold = 0.01;
  EXPECT_TRUE(SetOCPMode_Amplifier());
  EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.0);
  SetOCPValue_Amplifier(2e-10);
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 2e-10);
}

// These globals record the hook calls for the checks below, because the hook lambdas capture
// nothing.
std::vector<int32_t> ccGainsSet;
int32_t ccGainNow = 0;
uint8_t gentleSwitch = 0;
std::vector<uint8_t> gentleAtActivation;

// The YMP5/16 reads the open-circuit potential at its lowest current-clamp
// gain, set only when another one stands; taking current clamp again for
// the value goes through the gentle switch, whose choice comes back after.
TEST_F(AmpTest, Ymp5nOcpTakesTheLowestCcGainAndSwitchesGently) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp5n);
  ParamHooks_Amplifier h;
  h.ccGain = [] { return ccGainNow; };
  h.setCCGain = [](int32_t gain) { ccGainsSet.push_back(gain); };
  h.gentleCCSwitch = &gentleSwitch;
  h.activateMode = [] { gentleAtActivation.push_back(gentleSwitch); };
  InstallParamHooks_Amplifier(h);
  const struct {
    int32_t gainBefore;
    uint8_t gentleBefore;
    std::vector<int32_t> gainsSet;
  } cases[] = {{2, 0, {0}}, {0, 1, {}}, {3, 0, {0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gainBefore);
    ccGainNow = c.gainBefore;
    gentleSwitch = c.gentleBefore;
    ccGainsSet.clear();
    gentleAtActivation.clear();
    SetMode_Amplifier(RecordingMode::WholeCell);
    ASSERT_TRUE(SetOCPMode_Amplifier());
    EXPECT_EQ(ccGainsSet, c.gainsSet);
    EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
    EXPECT_EQ(gentleAtActivation, std::vector<uint8_t>({c.gentleBefore})) << "current clamp taken as chosen";
    // Setting the OCP value activates the mode a second time with the gentle switch at 1, then
    // restores the earlier choice.
    SetOCPValue_Amplifier(0.12);
    EXPECT_EQ(gentleAtActivation, std::vector<uint8_t>({c.gentleBefore, 1})) << "then gently";
    EXPECT_EQ(gentleSwitch, c.gentleBefore) << "the choice given back";
    EXPECT_EQ(State_Amplifier.recordingMode, RecordingMode::CClamp);
    EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, 0.12);
  }
  InstallParamHooks_Amplifier({});
}

std::vector<bool> keloModes;

// The Kelo40's driver switches its own clamp mode: events, OCP and the OCP
// value ask it for current clamp and back for voltage clamp.
TEST_F(AmpTest, Kelo40ModeChangesGoThroughItsDriver) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Kelo40);
  ParamHooks_Amplifier h;
  h.keloSetRecMode = [](bool currentClamp) {
    keloModes.push_back(currentClamp);
    // The driver itself sets the recording mode, as the hook does here.
    State_Amplifier.recordingMode = currentClamp ? RecordingMode::CClamp : RecordingMode::WholeCell;
  };
  InstallParamHooks_Amplifier(h);
  keloModes.clear();
  SetMode_Amplifier(RecordingMode::WholeCell);
  AmplifierEvent e;
  e.setMode = true;
  e.mode = 0;  // the Kelo40's current clamp
  ExecuteAmplEvent_Amplifier(e);
  // The second, identical event finds current clamp already set and asks the driver nothing.
  ExecuteAmplEvent_Amplifier(e);
  EXPECT_EQ(keloModes, std::vector<bool>({true})) << "the same mode asks nothing";
  // The OCP value asks the driver for voltage clamp (false) and stores -0.03 as the holding value.
  // SetOCPMode_Amplifier then asks for current clamp again.
  SetOCPValue_Amplifier(-0.03);
  EXPECT_EQ(keloModes, std::vector<bool>({true, false}));
  EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, -0.03);
  EXPECT_TRUE(SetOCPMode_Amplifier());
  EXPECT_EQ(keloModes, std::vector<bool>({true, false, true}));
  InstallParamHooks_Amplifier({});
}

// Only boards 0 and 1 exist, so board 3 or 9 gives error 2 in the table below.
bool Board(int32_t board, YmpBoardParams& p) {
  if (board > 1) return false;
  p.gain = 1e9;
  p.vHold = -0.06;
  p.gSeries = 0.0;
  p.clampMode = 2;
  return true;
}

struct YmpCase {
  AmplifierKind kind;
  const char* arguments;
  const char* reply;
  int32_t error;
};

class GetYmpParamsTable : public ::testing::TestWithParam<YmpCase> {};

TEST_P(GetYmpParamsTable, ReplyAndErrorCode) {
  const YmpCase& c = GetParam();
  amptest::ResetAmplifierWorld(c.kind);
  ParamHooks_Amplifier h;
  h.boardParams = Board;
  InstallParamHooks_Amplifier(h);
  int32_t error = -1;
  EXPECT_EQ(GetYmpParams_Amplifier(c.arguments, error), c.reply);
  EXPECT_EQ(error, c.error);
  InstallParamHooks_Amplifier({});
}

// Arguments are a board number and then names separated by commas, in any case, optionally quoted.
// A space after a name ends the list, so "gain ,vhold" returns only the gain. A bad board number
// gives error 1 with only the prefix. A board with no parameters gives error 2. An unknown name or
// an open quote gives error 1 after whatever was already answered. A non-Ymp5n kind gets an error
// text with code 0.
INSTANTIATE_TEST_SUITE_P(
    AmplParams, GetYmpParamsTable,
    ::testing::Values(YmpCase{AmplifierKind::Ymp5n, "2 gain,vhold", "GetYmpParams-2 1mV/pA,-60.0mV", 0},
                      YmpCase{AmplifierKind::Ymp5n, "2 gain ,vhold", "GetYmpParams-2 1mV/pA", 0},
                      YmpCase{AmplifierKind::Ymp5n, "1 \"Mode\",RSeries", "GetYmpParams-1 CC,0.1MOhm", 0},
                      YmpCase{AmplifierKind::Ymp5n, "9 gain", "GetYmpParams-", 2},
                      YmpCase{AmplifierKind::Ymp5n, "x gain", "GetYmpParams-", 1},
                      YmpCase{AmplifierKind::Ymp5n, "1 bogus", "GetYmpParams-1 ", 1},
                      YmpCase{AmplifierKind::Ymp5n, "1 mode,bogus", "GetYmpParams-1 CC", 1},
                      YmpCase{AmplifierKind::Ymp5n, "1 \"mode", "GetYmpParams-1 ", 1},
                      YmpCase{AmplifierKind::Ymp5n, "3 gain", "GetYmpParams-3 ", 2},
                      YmpCase{AmplifierKind::Ymp4, "1 gain", "GetYmpParams-1  error: limited to Ymp5/16", 0}));

}  // namespace
