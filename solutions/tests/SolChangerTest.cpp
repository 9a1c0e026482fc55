/*
 * Tests the solution changer, a table of entries that each drive one output, chosen by index, by a
 * protocol event or from a settings file. The hooks installed in SetUp turn every output call into
 * a text line in the fixture's log through the global outputs pointer. Each test can then compare
 * the exact calls and their order. Tests fill Solutions_SolChanger and StoredSolutions_SolChanger
 * and call Initialize_SolChanger before selecting.
 */
#include "solutions/SolChanger.h"

#include "base/Strings.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Global because the hooks are captureless lambdas; it points at the fixture's log between SetUp
// and TearDown.
std::vector<std::string>* outputs = nullptr;

class SolChangerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    outputs = &log;
    InitModule_SolChanger();
    Hooks_SolChanger h{};
    // std::to_string prints a double with six decimals, which gives lines such as "DA3=2.000000".
    h.setDac = [](int32_t c, double v) { outputs->push_back("DA" + std::to_string(c) + "=" + std::to_string(v)); };
    h.setDig = [](int32_t b, bool on) { outputs->push_back("Dig" + std::to_string(b) + (on ? " high" : " low")); };
    h.setDigs = [](uint16_t w) { outputs->push_back("Word=" + std::to_string(w)); };
    h.solutionsChanged = [] { outputs->push_back("solutions shown"); };
    h.addMarker = [](StrRef text, StrVar) {
      outputs->push_back("marker " + std::string(text.view()));
      return true;
    };
    h.showSelected = [](int32_t) {};
    h.alertLine = [](StrRef text) { outputs->push_back("alert " + std::string(text.view())); };
    InstallHooks_SolChanger(h);
    State_StimBase.acquiring = false;
    // Zeroed so each test sees only what a selection writes into them.
    Settings_Setup.IntSols[0] = Settings_Setup.ExtSols[0] = 0;
  }
  void TearDown() override {
    // Empty hooks and a fresh module leave no table or callbacks for the next test.
    InstallHooks_SolChanger(Hooks_SolChanger{});
    InitModule_SolChanger();
    outputs = nullptr;
  }
  static void Entry(int32_t n, uint8_t kind, double volt, int32_t sol, bool internal, uint16_t word = 0) {
    // The fields in order are voltage, solution index, digital word, kind and internal.
    Solutions_SolChanger[n] = SolutionChangerEntry{volt, sol, word, kind, internal};
  }
  std::vector<std::string> log;
};

// Entries 1 and 2 drive DA 3, entry 3 bit 5, entry 4 the digital word,
// entry 5 "Clear all".
void Example() {
  Solutions_SolChanger[1] = {1.0, 11, 0, 3, false};
  // Entry 2 is the only internal entry, so selecting it sets IntSols[0] to 12 and the later
  // external entries leave that value alone.
  Solutions_SolChanger[2] = {2.0, 12, 0, 3, true};
  Solutions_SolChanger[3] = {0.0, 13, 0, 18, false};
  Solutions_SolChanger[4] = {0.0, 14, 0x00F0, 11, false};
  Solutions_SolChanger[5] = {0.0, 15, 0, 29, false};
  StoredSolutions_SolChanger = 6;
  Initialize_SolChanger();
}

TEST_F(SolChangerTest, SelectingAnEntryResetsTheOthersAndDrivesItsOwnOutput) {
  Example();
  struct Case {
    int32_t entry;
    std::vector<std::string> outputs;
    int32_t intSol, extSol;
  };
  // A selection first resets the other entries' outputs and then drives its own. Entry 2 sets bit
  // 5 low but not DA 3, which it then drives at 2.0, and entry 4 writes 0x00F0, that is 240. Entry
  // 0 gives only the resets and no "solutions shown", and no case resets the word.
  const Case cases[] = {
      {2, {"Dig5 low", "DA3=2.000000", "solutions shown"}, 12, 0},
      {3, {"DA3=0.000000", "Dig5 high", "solutions shown"}, 12, 13},
      {4, {"DA3=0.000000", "Dig5 low", "Word=240", "solutions shown"}, 12, 14},
      {5, {"DA3=0.000000", "Dig5 low", "solutions shown"}, 12, 15},
      {0, {"DA3=0.000000", "Dig5 low"}, 12, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    log.clear();
    EXPECT_TRUE(DoSetSolution_SolChanger(c.entry));
    EXPECT_EQ(log, c.outputs);
    EXPECT_EQ(Settings_Setup.IntSols[0], c.intSol);
    EXPECT_EQ(Settings_Setup.ExtSols[0], c.extSol);
  }
}

TEST_F(SolChangerTest, NothingChangesWhileASeriesIsAcquired) {
  Example();
  log.clear();
  // Cleared right after the call, so the remaining checks run outside acquisition.
  State_StimBase.acquiring = true;
  EXPECT_FALSE(DoSetSolution_SolChanger(2));
  State_StimBase.acquiring = false;
  EXPECT_EQ(log, std::vector<std::string>{"alert Cannot change solutions while acquiring a Series!"});
  EXPECT_EQ(Settings_Setup.IntSols[0], 0);
}

TEST_F(SolChangerTest, TheProtocolEventSelectsAndMarksOnlyAnEntryInUse) {
  uint8_t payload[256] = {};
  char message[256] = {};
  // Byte 0 is the entry number, and the text from byte 2 on becomes the marker, which is added
  // before any output.
  payload[0] = 2;
  payload[1] = 1;
  std::memcpy(payload + 2, "wash in", 7);
  EXPECT_FALSE(ExecuteEvent_SolChanger(payload, message)) << "no changer yet";
  Example();
  StoredSolutions_SolChanger = 4;
  Initialize_SolChanger();
  log.clear();
  EXPECT_TRUE(ExecuteEvent_SolChanger(payload, message));
  EXPECT_EQ(log, (std::vector<std::string>{"marker wash in", "Dig5 low", "DA3=2.000000", "solutions shown"}));
  payload[0] = 5;  // only entries 0..3 are in use
  log.clear();
  message[0] = '\0';
  // An entry past the count fails before anything is driven, and the reason is written into
  // message.
  EXPECT_FALSE(ExecuteEvent_SolChanger(payload, message));
  EXPECT_TRUE(log.empty()) << "not even the marker";
  EXPECT_STREQ(message, "Solution Changer has no entry 5");
}

TEST_F(SolChangerTest, TheEntryCountFollowsTheConfiguration) {
  struct Case {
    int32_t stored, active, height;
  };
  // Counts of 0 and 18 fall back to 9 active entries. The height is 49 plus 16 per entry: 49 + 16
  // × 4 = 113.
  for (const Case c : {Case{0, 9, 193}, Case{18, 9, 193}, Case{4, 4, 113}, Case{17, 17, 321}, Case{1, 1, 65}}) {
    StoredSolutions_SolChanger = c.stored;
    Initialize_SolChanger();
    EXPECT_EQ(ActiveSolutions_SolChanger, c.active) << c.stored;
    EXPECT_EQ(WindowHeight_SolChanger(), c.height) << c.stored;
  }
  // SetCount_SolChanger reports whether it changed the count; setting 3 again and setting 18 both
  // return false.
  EXPECT_TRUE(SetCount_SolChanger(3));
  EXPECT_EQ(StoredSolutions_SolChanger, 3);
  EXPECT_FALSE(SetCount_SolChanger(3));
  EXPECT_FALSE(SetCount_SolChanger(18));
}

// Kinds the window cannot choose (its separators, or beyond "Clear all")
// come back from an edited file as "off": they drive no output at all.
TEST_F(SolChangerTest, KindsNoWindowCanChooseReadAsOff) {
  std::string text = "SolChanger_Solutions 5\n";
  const int32_t kinds[] = {3, 8, 10, 12, 200};
  for (int32_t i = 0; i < 5; ++i) {
    text += "SolChanger_Kind" + std::to_string(i) + " " + std::to_string(kinds[i]) + "\n";
    text += "SolChanger_Volt" + std::to_string(i) + " 1.5\n";
    text += "SolChanger_SolIndex" + std::to_string(i) + " " + std::to_string(i + 20) + "\n";
  }
  TextImage_TextFile image;
  image.bytes = text;
  InitVariables_TextFile(image, false);
  ASSERT_TRUE(ProcessSettings_SolChanger(false));
  std::vector<int32_t> read;
  for (int32_t i = 0; i < 5; ++i) read.push_back(Solutions_SolChanger[i].kind);
  EXPECT_EQ(read, (std::vector<int32_t>{3, 9, 9, 9, 9}));
  EXPECT_EQ(Solutions_SolChanger[4].solIndex, 24);
  EXPECT_EQ(StoredSolutions_SolChanger, 5);
  Initialize_SolChanger();
  log.clear();
  // Selecting entry 0 resets the others first, and as kind 9 they write nothing, so DA 3 at 1.5 is
  // the only call.
  EXPECT_TRUE(DoSetSolution_SolChanger(0));
  EXPECT_EQ(log, std::vector<std::string>{"DA3=1.500000"}) << "entry 0 drives DA 3; the others touch nothing";
}

}  // namespace
