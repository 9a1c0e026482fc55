// The "Kelo40" menu: its entries by program variant and service switch, the
// dialogs' checks at their edges, the amplifier's identity line, and the
// fourteen configuration keys written in order and read back.
#include "kelo/KeInit.h"
#include "kelo/KeMenu.h"
#include "kelo/KeMonitor.h"
#include "kelo/KePanel.h"
#include "kelo/KeTypes.h"

#include "hardware/Kelo40EmuStock.h"
#include "kelo/KeClamp.h"
#include "kelo/KeHooks.h"
#include "kelo/tests/KeEmulatedFixture.h"
#include "kelo/tests/KeLimitsSupport.h"
#include "platform/Responder.h"
#include "settings/TextFile.h"
#include "shell/ModMenus.h"
#include "tree/RunState.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Builds the menu module before the amplifier modules so Install_KeMenu has a menu system to add
// to.
class KeMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ModMenus();
    InitAllModules_KeInit();
  }
  // The menu is removed and the program variant restored because tests change both.
  void TearDown() override {
    Shutdown_KeMenu();
    AmplOnly_StimBase = false;
    InitAllModules_KeInit();
  }
  // Reads one menu entry's text by its position.
  std::string Entry(int32_t entry) {
    char text[64] = {};
    GetItemText_ModMenus(Menu_KeMenu, entry, StrVar(text));
    return text;
  }
};

// Without the service switch, the test entry is absent (0) and calibrate sits at 10. The switch
// inserts "Test Kelo40" at 10 and shifts calibrate and info down by one. The amplifier-only
// variant shifts every entry down by one more, starting at background 2.
TEST_F(KeMenuTest, EntriesFollowTheVariantAndTheServiceSwitch) {
  struct Case {
    bool amplOnly, debugItems;
    int32_t background, test, calibrate, info;
  };
  const Case cases[] = {{false, false, 1, 0, 10, 13}, {false, true, 1, 10, 11, 14}, {true, true, 2, 11, 12, 15}};
  // Set first because the entries' texts carry the amplifier's name.
  std::strcpy(State_KeTypes.AmplifierName, "Kelo40");
  for (const Case& c : cases) {
    AmplOnly_StimBase = c.amplOnly;
    // The item count equals the info position after every install, so each install leaves only its
    // own entries, with info last.
    Install_KeMenu(c.debugItems);
    EXPECT_EQ(Entries_KeMenu.background, c.background);
    EXPECT_EQ(Entries_KeMenu.test, c.test);
    EXPECT_EQ(Entries_KeMenu.info, c.info);
    EXPECT_EQ(CountItems_ModMenus(Menu_KeMenu), c.info);
    EXPECT_EQ(Entry(c.background), "Enable Background");
    if (c.test > 0) {
      EXPECT_EQ(Entry(c.test), "Test Kelo40");
    }
    EXPECT_EQ(Entry(c.calibrate), "Calibrate Kelo40");
    EXPECT_EQ(Entries_KeMenu.calibrate, c.calibrate);
    EXPECT_EQ(Entry(c.info), "Kelo40 info");
  }
}

// With a serial the line reads name, serial, dash and board letter. An empty serial falls back to
// "<name> info".
TEST_F(KeMenuTest, IdentityLineNamesSerialAndVersion) {
  std::strcpy(State_KeTypes.AmplifierName, "Kelo40");
  std::strcpy(State_KeTypes.SerialNumber, "440077");
  State_KeTypes.BoardVersion = 'A';
  char text[64] = {};
  AmplInfo_KeMenu(StrVar(text));
  EXPECT_STREQ(text, "Kelo40, Serial No 440077-A");
  State_KeTypes.SerialNumber[0] = '\0';
  AmplInfo_KeMenu(StrVar(text));
  EXPECT_STREQ(text, "Kelo40 info");
}

// Each check returns nullptr to accept, or the refusal text shown to the user.
TEST_F(KeMenuTest, DialogChecksAtTheirEdges) {
  struct Case {
    const char* what;
    const char* refusal;  // nullptr: accepted
  };
  const auto range = [](double lo, double up) { return CheckRange_KeMenu("R-cel", lo, up); };
  const auto params = [](double s, double l, int32_t c) { return CheckMeasureParameters_KeMenu(s, l, c); };
  const auto shutoff = [](double lo, double up) { return CheckShutoff_KeMenu(lo, up); };
  // The cases sit on the edges. A 10 µA step and a 1 ms cycle pass, while 11 µA and 0.9 ms fail.
  // Counts run from 1 to 100. Shut-off limits of ±150 µA pass, and 160 µA on either side fails.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {range(0, 1), nullptr},
      {range(-1, 1), "Lower R-cel limit cannot be negative."},
      {range(0, 0), "Upper R-cel limit must > 0."},
      {range(5e5, 5e5), "Upper R-cel limit must be > lower R-cel limit."},
      {CheckRange_KeMenu("R-pel", 2, 1), "Upper R-pel limit must be > lower R-pel limit."},
      {params(1e-5, 0.001, 100), nullptr},
      {params(1e-6, 0.1, 1), nullptr},
      {params(-1e-9, 0.02, 10), "Step current cannot be negative."},
      {params(1.1e-5, 0.02, 10), "Step current cannot be greater than 10 \xB5" "A"},
      {params(1e-6, 0.0009, 10), "Cycle length must be > 1 ms."},
      {params(1e-6, 0.11, 10), "Cycle length must be < 100 ms."},
      {params(1e-6, 0.02, 0), "Cycle count must be > 0"},
      {params(1e-6, 0.02, 101), "Cycle count must be <= 100"},
      {shutoff(-1.5e-4, 1.5e-4), nullptr},
      {shutoff(-1.6e-4, 1e-5), "Lower limit not reasonable."},
      {shutoff(-1e-5, 1.6e-4), "Upper limit not reasonable."},
      {shutoff(1e-5, 1e-5), "Upper limit must be > lower limit."},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const char* got = cases[i].first;
    const char* want = cases[i].second;
    if (want == nullptr) {
      EXPECT_EQ(got, nullptr) << "case " << i << ": " << got;
    } else {
      ASSERT_NE(got, nullptr) << "case " << i;
      EXPECT_STREQ(got, want) << "case " << i;
    }
  }
  // NaN fails every comparison, so it must not slip through as in range.
  EXPECT_NE(range(NAN, 1), nullptr) << "a value that is not a number never passes";
}

// Six of the fourteen settings get values unlike their defaults, so the read-back can prove they
// came from the file.
TEST_F(KeMenuTest, FourteenKeysInOrderAndBack) {
  MinRcelValue_KePanel = 1.5e5;
  MaxRpelValue_KePanel = 2e6;
  EnableVcelInterval_KeMonitor = 7;
  RcelCycleCount_KePanel = 33;
  RcompStepCurrent_KePanel = 2e-6;
  SoundHzPerMillivolt_KeMonitor = 250;
  TextImage_TextFile image;
  InitVariables_TextFile(image, true);
  // True on both calls selects writing, so the settings land in image.bytes.
  ProcessSettings_KeMenu(true);
  std::vector<std::string> keys;
  size_t at = 0;
  // The key is each non-empty line up to its first separator. A CR LF pair yields an empty line,
  // which is skipped.
  while (at < image.bytes.size()) {
    size_t end = image.bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = image.bytes.size();
    const std::string line = image.bytes.substr(at, end - at);
    if (!line.empty()) keys.push_back(line.substr(0, line.find_first_of(" =:\t")));
    at = end + 1;
  }
  const std::vector<std::string> expected = {
      "Ampl_MinRcelValue",     "Ampl_MaxRcelValue",    "Ampl_MinRpelValue",    "Ampl_MaxRpelValue",
      "Ampl_MinRcompValue",    "Ampl_MaxRcompValue",   "Ampl_EnableVcelInterval", "Ampl_RcelStepCurrent",
      "Ampl_RcelCycleLength",  "Ampl_RcelCycleCount",  "Ampl_RcompStepCurrent", "Ampl_RcompCycleLength",
      "Ampl_RcompCycleCount",  "Ampl_SoundHz_Pro_mV"};
  EXPECT_EQ(keys, expected);

  // Re-initialising restores the defaults (MinRcel 300000), so the values after reading can only
  // come from the written text.
  InitAllModules_KeInit();
  ASSERT_EQ(MinRcelValue_KePanel, 300000);
  const std::string written = image.bytes;
  TextImage_TextFile reading;
  reading.bytes = written;
  InitVariables_TextFile(reading, false);
  ProcessSettings_KeMenu(false);
  EXPECT_EQ(MinRcelValue_KePanel, 1.5e5);
  EXPECT_EQ(MaxRpelValue_KePanel, 2e6);
  EXPECT_EQ(EnableVcelInterval_KeMonitor, 7);
  EXPECT_EQ(RcelCycleCount_KePanel, 33);
  EXPECT_EQ(RcompStepCurrent_KePanel, 2e-6);
  EXPECT_EQ(SoundHzPerMillivolt_KeMonitor, 250);
}

class KeMenuEmulatedTest : public kelotest::KeEmulatedFixture {};

// "Test Kelo40" runs the self-test's sections and writes their report only
// while the service switch file is there; either way tune mode follows.
TEST_F(KeMenuEmulatedTest, TestEntryRunsTheSectionsOnlyWithTheServiceSwitch) {
  // The emulated unit gets the stock EEPROM, and the device is started on the hardware.
  Stock_Kelo40EmuStock(StockEeprom_KeHooks);
  ASSERT_EQ(InitDevice_KeInit(true, true, message_), KeInitResult::Ok) << message_;
  const std::filesystem::path report = folder_ / "Kelo40 Test Results.txt";
  Reset_Responder();
  // Without the switch file the entry only answers with one message, writes no report and still
  // leaves tune mode on.
  DoTest_KeMenu();
  ASSERT_EQ(Asked_Responder().size(), 1u);
  const std::vector<std::string>& texts = Asked_Responder().front().texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Not implemented yet."), texts.end());
  EXPECT_FALSE(std::filesystem::exists(report));
  EXPECT_TRUE(InTune_KeClamp());

  // Clamp off before each run makes tune mode afterwards the test entry's doing.
  SetClampOff_KeClamp();
  // An empty file by this name is the service switch.
  std::ofstream(folder_ / "Y5Debug.On", std::ios::binary) << "";
  Reset_Responder();
  DoTest_KeMenu();
  EXPECT_TRUE(Asked_Responder().empty());
  ASSERT_TRUE(std::filesystem::exists(report));
  std::stringstream text;
  text << std::ifstream(report, std::ios::binary).rdbuf();
  EXPECT_NE(text.str().find("Version 1.0"), std::string::npos);
  EXPECT_NE(text.str().find("CompCtrlController"), std::string::npos);
  // Without a limits file the report has values but no verdicts.
  EXPECT_EQ(text.str().find("FAILED"), std::string::npos) << "without limits nothing is judged";
  EXPECT_TRUE(InTune_KeClamp());

  // Limits beside the report judge the values; a file that cannot be read
  // stops the test before anything is measured or written.
  const std::filesystem::path limits = folder_ / "Kelo40 Test Limits.txt";
  // The multiplexer's gain of 1 held to 5 within 1 %.
  std::string tight = kelotest::HealthyLimits_KeTest();
  const std::string mux = "\nMuxTransfer\n";
  // Replaces the first line after the MuxTransfer header, its gain limit, with 5 ±1 % so the
  // emulated gain of about 1 must fail.
  const std::size_t line = tight.find(mux) + mux.size();
  ASSERT_NE(tight.find(mux), std::string::npos);
  tight.replace(line, tight.find('\n', line) + 1 - line,
                kelotest::TransferLine(kelotest::Relative(5, 1), kelotest::Spec(0, 5), "0 / 1"));
  std::ofstream(limits, std::ios::binary) << tight;
  std::filesystem::remove(report);
  SetClampOff_KeClamp();
  DoTest_KeMenu();
  text.str("");
  text << std::ifstream(report, std::ios::binary).rdbuf();
  // The report writes a failing value's label in capitals. Adding 13 skips "MuxTransfer\n " so the
  // newline found ends the gain line, and "FAILED" must be its last six characters.
  const std::size_t failed = text.str().find("MuxTransfer\n GAIN ");
  ASSERT_NE(failed, std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("FAILED", failed), text.str().find('\n', failed + 13) - 6);

  // A limits file with only its header lines cannot be read as limits. The test is refused and no
  // report is written.
  std::ofstream(limits, std::ios::binary) << "Kelo Serial # EMU4001 - \nTest Protocol - Version 1.0\n";
  std::filesystem::remove(report);
  SetClampOff_KeClamp();
  Reset_Responder();
  DoTest_KeMenu();
  ASSERT_FALSE(Asked_Responder().empty());
  const std::vector<std::string>& refused = Asked_Responder().back().texts;
  EXPECT_NE(std::find(refused.begin(), refused.end(),
                      "The test limits in \"Kelo40 Test Limits.txt\" could not be read: no test was run."),
            refused.end());
  EXPECT_FALSE(std::filesystem::exists(report));
}

}  // namespace
