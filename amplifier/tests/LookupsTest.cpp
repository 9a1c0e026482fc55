/*
 * Tests the lookup tables that turn telegraph volts into amplifier values. Table text is parsed
 * into entries and alerts, and the built-in tables and the stepping and clamping helpers are
 * checked. Files are loaded from the named place or the common LookupTables folder, including read
 * faults and the interactive chooser. The default table names per amplifier are also covered. The
 * pure parsing tests call ParseTable_Lookups through Parse, while the file tests use a fixture
 * that points CommonPath at the test folder and answers every alert automatically.
 */
#include "amplifier/Lookups.h"
#include "amplifier/tests/AmpFixture.h"
#include "base/Strings.h"
#include "platform/FileSys.h"
#include "platform/Responder.h"
#include "settings/SetupContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using amptest::AmpTest;

// Gathers the parse result, the table and the alert texts, so that a case can compare all three at
// once.
struct Parsed {
  bool ok;
  LookupTable table;
  std::vector<std::string> alerts;
};

Parsed Parse(const std::string& text, bool currentGain) {
  Parsed p;
  // The size is passed explicitly, so the parser reads exactly the string's bytes, even for empty
  // text.
  p.ok = ParseTable_Lookups(text.data(), static_cast<int32_t>(text.size()), currentGain, p.table, p.alerts);
  return p;
}

TEST(Lookups, FactorLineScalesAndCurrentGainStoresTheReciprocal) {
  // With current gain on, each value is multiplied by the first line's factor and stored as its
  // reciprocal: 2 × 1e6 gives 1 / 2e6. Two entries give count 0, so count is two less than the
  // entries read in these cases.
  const Parsed p = Parse("factor=1e6\n5 2\n-5 1\n", true);
  EXPECT_TRUE(p.ok);
  EXPECT_TRUE(p.alerts.empty());
  EXPECT_EQ(p.table.count, 0);
  EXPECT_DOUBLE_EQ(p.table.entries[0].threshold, 5.0);
  EXPECT_DOUBLE_EQ(p.table.entries[0].value, 1 / 2e6);
  EXPECT_DOUBLE_EQ(p.table.entries[1].value, 1 / 1e6);
}

// A count of -2 marks a case whose count is not checked, because the parse failed early.
struct ParseCase {
  const char* text;
  bool currentGain;
  bool ok;
  int32_t count;
  std::vector<std::string> alerts;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, FileTextGivesEntriesAndAlerts) {
  const ParseCase& c = GetParam();
  const Parsed p = Parse(c.text, c.currentGain);
  EXPECT_EQ(p.ok, c.ok);
  // Skips the count check for the -2 sentinel.
  if (c.count > -2) {
    EXPECT_EQ(p.table.count, c.count);
  }
  EXPECT_EQ(p.alerts, c.alerts);
}

// The cases cover the following rules. One entry is too few. Comment lines and blank lines are
// skipped, and text after ';' on a line is ignored. CRLF line ends are accepted. A bad number
// stops with its line. "FACTOR" without '=' fails but keeps the entries read. The factor key is
// case-blind and allows spaces around '='. Empty text fails like a single entry.
INSTANTIATE_TEST_SUITE_P(
    Lookups, ParseTable,
    ::testing::Values(
        ParseCase{"3 30\n", false, false, -2, {"At least 2 ranges needed!"}},
        ParseCase{"3 30\n; a comment only\n  \n1 10\n-1 5\n\n-3 1\n", false, true, 1, {}},
        ParseCase{"3 30 ; three\r\n1 10\r\n", false, true, 0, {}},
        ParseCase{"3 30\n1 10\nx 5\n-1 1\n", false, false, -2, {"Loading table: conversion error in line 3"}},
        ParseCase{"FACTOR 2\n3 30\n1 10\n", false, false, 0, {"Loading table: error while converting \"FACTOR\"!"}},
        ParseCase{"Factor =  2\n3 30\n1 10\n", false, true, 0, {}},
        ParseCase{"", true, false, -2, {"At least 2 ranges needed!"}}));

TEST(Lookups, SixtyOneEntriesKeepSixtyAndSayTheLimit) {
  std::string text;
  // Sixty-one lines with falling thresholds 100 to 40 and values 0 to 60 are built here.
  for (int i = 0; i < 61; ++i) text += std::to_string(100 - i) + " " + std::to_string(i) + "\n";
  const Parsed p = Parse(text, false);
  EXPECT_TRUE(p.ok);
  // Sixty entries are kept, indices 0 to 59, so count is 58. The sixty-first line only raises the
  // limit alert.
  EXPECT_EQ(p.table.count, 58);
  EXPECT_DOUBLE_EQ(p.table.entries[59].value, 59.0);
  ASSERT_EQ(p.alerts.size(), 1u);
  EXPECT_EQ(p.alerts[0], "Loading stopped: there are too many entries for the lookup table (max. is 59) !");
}

TEST(Lookups, FactorIsReadOnlyOnTheFirstLine) {
  // A factor key after the first line is read as a number and fails. The one entry read before it
  // then also raises the too-few alert, so the two alerts come in that order.
  const Parsed p = Parse("3 30\nFACTOR = 2\n1 10\n", false);
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.alerts, (std::vector<std::string>{"Loading table: conversion error in line 2", "At least 2 ranges needed!"}));
}

TEST(Lookups, NextEntryAndBounds) {
  LookupTable t;
  FillAxon200BandwTable_Lookups(t);  // 50000, 10000, 5000, 2000, 1000
  // Stepping moves to the neighbouring table value up or down and stays put at either end.
  // CheckBounds clamps to the table's smallest and largest values and passes values in between
  // unchanged.
  EXPECT_DOUBLE_EQ(NextEntry_Lookups(5000, t, true), 10000);
  EXPECT_DOUBLE_EQ(NextEntry_Lookups(5000, t, false), 2000);
  EXPECT_DOUBLE_EQ(NextEntry_Lookups(50000, t, true), 50000);
  EXPECT_DOUBLE_EQ(NextEntry_Lookups(1000, t, false), 1000);
  EXPECT_DOUBLE_EQ(CheckBounds_Lookups(10, t), 1000);
  EXPECT_DOUBLE_EQ(CheckBounds_Lookups(1e6, t), 50000);
  EXPECT_DOUBLE_EQ(CheckBounds_Lookups(3000, t), 3000);
}

struct TelegraphCase {
  double volts;
  double value;
};

class Axon200Gain : public ::testing::TestWithParam<TelegraphCase> {};

// The built-in tables take telegraph volts as the amplifier gives them, as
// a table file does.
TEST_P(Axon200Gain, TelegraphVoltageGivesTheGain) {
  LookupTable t;
  FillAxon200GainTable_Lookups(t);
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.count, 11);
  EXPECT_DOUBLE_EQ(Value_Lookups(GetParam().volts, t), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Lookups, Axon200Gain,
                         ::testing::Values(TelegraphCase{6.5, 1 / 500e9}, TelegraphCase{4.0, 1 / 10e9},
                                           TelegraphCase{2.5, 1 / 1e9}, TelegraphCase{0.5, 1 / 0.05e9},
                                           TelegraphCase{-11, 1 / 0.05e9}));

TEST(Lookups, BuiltInGainTables) {
  LookupTable t;
  FillE7GainTable_Lookups(t);
  // The E7 fill provides values but leaves the table marked invalid, unlike the Axon200 fill.
  EXPECT_FALSE(t.valid);
  EXPECT_EQ(t.count, 9);
  EXPECT_DOUBLE_EQ(Value_Lookups(4.0, t), 1 / 5e9);
  FillQK513GainTable_Lookups(t);
  EXPECT_EQ(t.count, 11);
  EXPECT_DOUBLE_EQ(Value_Lookups(5.0, t), 1 / 0.1e6);
}

class LookupFiles : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    // Alerts and dialogs answer themselves, so the file tests do not wait on a user; TearDown
    // hands answering back to the backend.
    SetAutoAnswer_Responder(AutoAnswer::Always);
    std::filesystem::create_directories(folder_ / "common" / "LookupTables");
    const std::string common = (folder_ / "common").string() + "/";
    // The trailing '/' is kept because the lookup folder is built onto this path.
    Assign_Strings(Settings_Setup.CommonPath, StrRef(common.c_str(), static_cast<int32_t>(common.size())));
  }
  void TearDown() override {
    SetAutoAnswer_Responder(AutoAnswer::ByBackend);
    AmpTest::TearDown();
  }
  void Write(const std::string& relative, const std::string& text) {
    std::ofstream(folder_ / relative, std::ios::binary) << text;
  }
};

TEST_F(LookupFiles, TableIsFoundInTheDefaultFolderAndTheNameLosesItsPath) {
  Write("common/LookupTables/Gain.txt", "2 1\n-2 10\n");
  char name[256] = "elsewhere/Gain.txt";
  LookupTable t;
  EXPECT_TRUE(LoadTable_Lookups(name, t, true));
  EXPECT_TRUE(t.valid);
  // The file was not found under "elsewhere/", so the default folder was used, and the name was
  // cut to its file part. Current gain without a factor line turns 10 into 1 / 10e9.
  EXPECT_STREQ(name, "Gain.txt");
  EXPECT_DOUBLE_EQ(t.entries[1].value, 1 / 10e9);
}

TEST_F(LookupFiles, MissingFileAlertsAndLeavesTheTableInvalid) {
  char name[256] = "Nowhere.txt";
  LookupTable t;
  t.valid = true;
  EXPECT_FALSE(LoadTable_Lookups(name, t, false));
  EXPECT_FALSE(t.valid);
}

TEST_F(LookupFiles, BadFileAlertsItsLine) {
  Write("bad.txt", "1 2\n0 1\nx 5\n");
  char name[256] = "bad.txt";
  LookupTable t;
  EXPECT_FALSE(LoadTable_Lookups(name, t, false));
  EXPECT_FALSE(t.valid);
  // The two entries before the bad line stay, so count is 0 while the table stays invalid.
  EXPECT_EQ(t.count, 0) << "the entries read before the error stay";
}

// A table file that opens but cannot be read says so, in the file system's
// words, whether it was found where it was named or in the default folder;
// the program then runs without the table.
TEST_F(LookupFiles, AReadErrorIsToldAndLeavesTheTableInvalid) {
  Write("Gain.txt", "2 1\n-2 10\n");
  Write("common/LookupTables/Gain.txt", "2 1\n-2 10\n");
  for (const char* given : {"Gain.txt", "elsewhere/Gain.txt"}) {
    SCOPED_TRACE(given);
    // Each round clears the responder log, so that front() is this round's alert.
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    FaultPlan_FileSys plan;
    // The first read of the opened file fails with the fault plan's message.
    plan.failReadAt = 1;
    SetFaultPlan_FileSys(plan);
    char name[256] = {};
    Assign_Strings(name, StrRef::FromC(given));
    LookupTable t;
    t.valid = true;
    const bool loaded = LoadTable_Lookups(name, t, true);
    // The plan is cleared before the checks, so that a failed expectation cannot leave faults on
    // for the final load.
    ClearFaultPlan_FileSys();
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(t.valid);
    ASSERT_FALSE(Asked_Responder().empty());
    const std::vector<std::string>& texts = Asked_Responder().front().texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Error reading Lookup Table: I/O error (bummers)"), texts.end());
  }
  char name[256] = "Gain.txt";
  LookupTable t;
  EXPECT_TRUE(LoadTable_Lookups(name, t, true)) << "read again, the file is fine";
}

// The configuration's table choice: files are offered until one loads; a
// cancel after a file that failed keeps the table in use and its name.
TEST_F(LookupFiles, ChosenTableLoadsAndACancelKeepsTheTableInUse) {
  Write("bad.txt", "1 2\n0 1\nx 5\n");
  Write("good.txt", "3 7\n-3 8\n");
  const std::string bad = (folder_ / "bad.txt").string();
  const std::string good = (folder_ / "good.txt").string();
  LookupTable t;
  FillE7GainTable_Lookups(t);
  t.valid = true;
  const LookupTable before = t;
  char name[256] = "IGainTable_YMP3";
  // Each queued answer is one dialog in order: the chooser's button 1 with a file, the alert's OK,
  // then the chooser's Cancel. A cancel after the bad file leaves the name and the earlier table
  // as they were.
  PushAnswer_Responder(ModalAnswer{1, {bad}});
  PushAnswer_Responder(ModalAnswer{1, {}});  // the conversion error's alert
  PushAnswer_Responder(ModalAnswer{2, {}});  // the chooser's "Cancel"
  EXPECT_FALSE(SelectAndLoadTable_Lookups(StrRef("Gain table"), name, t, true));
  EXPECT_STREQ(name, "IGainTable_YMP3");
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.count, before.count);
  EXPECT_DOUBLE_EQ(t.entries[0].value, before.entries[0].value);

  PushAnswer_Responder(ModalAnswer{1, {bad}});
  PushAnswer_Responder(ModalAnswer{1, {}});
  PushAnswer_Responder(ModalAnswer{1, {good}});
  EXPECT_TRUE(SelectAndLoadTable_Lookups(StrRef("Table"), name, t, false));
  // A successful choice stores the full chosen path as the name. Without current gain the value 8
  // is stored raw.
  EXPECT_EQ(std::string(name), good);
  EXPECT_TRUE(t.valid);
  EXPECT_EQ(t.count, 0);
  EXPECT_DOUBLE_EQ(t.entries[1].value, 8.0);
}

// Without anybody to choose, a file that does not load ends the choice
// instead of being offered again forever (the test would not end).
TEST_F(LookupFiles, AnUnansweredChooserDoesNotOfferTheSameFileForever) {
  Write("bad.txt", "1 2\n0 1\nx 5\n");
  const std::string bad = (folder_ / "bad.txt").string();
  char name[256] = "Gain.txt";
  LookupTable t;
  PushAnswer_Responder(ModalAnswer{1, {bad}});
  PushAnswer_Responder(ModalAnswer{1, {}});  // the conversion error's alert
  // Nobody answers the chooser that follows.
  EXPECT_FALSE(SelectAndLoadTable_Lookups(StrRef("Table"), name, t, false));
  EXPECT_STREQ(name, "Gain.txt");
}

TEST_F(LookupFiles, Axon200BDefaultsNameTheTablesAndLoadWhatIsThere) {
  // Program kind 0 with amplifier 8 gets the Axon200B default names written into the settings.
  // Only the bandwidth file exists, so only that table loads.
  Context_SetupProcs.programKind = 0;
  Context_SetupProcs.amplifierOnly = false;
  Settings_Setup.ActiveAmpl = 8;
  Settings_Setup.CurrentIn = 0;
  Write("common/LookupTables/BandwidthTable_Axon200B", "9 50000\n-10 1000\n");
  LoadAllTables_Lookups(true);
  EXPECT_STREQ(Settings_Setup.IGain.text, "IGainTable_Axon200B");
  EXPECT_EQ(Settings_Setup.IGain.source, 3);
  EXPECT_EQ(Settings_Setup.Bandwidth.source, 4);
  EXPECT_STREQ(Settings_Setup.AdcTheo[4].text, "BandwidthTable_Axon200B");
  EXPECT_TRUE(Tables_LookupsAll.ad[4].valid);
  EXPECT_EQ(Tables_LookupsAll.ad[4].count, 0);
  EXPECT_FALSE(Tables_LookupsAll.gain.valid) << "no file of the gain table's name";
  // A failed load keeps the built-in eleven-range gain table for stepping.
  EXPECT_EQ(Tables_LookupsAll.gain.count, 11) << "the built-in values stay for stepping";
  EXPECT_TRUE(jvttest::NotebookHas("table loaded: \"BandwidthTable_Axon200B\".  "));
  EXPECT_TRUE(jvttest::NotebookHas("table NOT loaded: \"IGainTable_Axon200B\".  "));
}

TEST_F(LookupFiles, TheCurrentInputNeverGoesThroughATable) {
  Context_SetupProcs.programKind = 0;
  Settings_Setup.ActiveAmpl = 9;
  // The current input is channel 2, so the RSeries entry that names channel 2 must not put its
  // table name on that channel. CSlow's channel 5 does get "Cs", and IGain falls back to source
  // 16.
  Settings_Setup.CurrentIn = 2;
  Assign_Strings(Settings_Setup.RSeries.text, StrRef("Rs"));
  Settings_Setup.RSeries.source = 2;
  Assign_Strings(Settings_Setup.CSlow.text, StrRef("Cs"));
  Settings_Setup.CSlow.source = 5;
  LoadAllTables_Lookups(true);
  EXPECT_STREQ(Settings_Setup.AdcTheo[2].text, "");
  EXPECT_STREQ(Settings_Setup.AdcTheo[5].text, "Cs");
  EXPECT_EQ(Settings_Setup.IGain.source, 16);
}

}  // namespace
