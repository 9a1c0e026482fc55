/*
 * Checks how result blocks are handed out per board and selector position: board 0's first
 * position gets the static Results0_4, other positions get slots in a buffer named "YmpResults",
 * and a failed allocation falls back to the static slot and writes a notebook message. Seeding
 * copies the first slot's protocol into other boards' slots only once. Also covered are the switch
 * file that turns the tests off unless GLP checking is set, and the connection lines shown for
 * external tests. SetUp routes notebook output into a string and brings up TermIO, Buffer and
 * Y5TestUt in that order; TearDown shuts them down in reverse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Buffer.h"
#include "base/IOBase.h"
#include "base/IOFiles.h"
#include "base/TermIO.h"
#include "interface/Y5AD.h"
#include "settings/GLP.h"
#include "y5/Y5Types.h"
#include "y5test/Y5TestUt.h"

namespace {

// Collects all notebook output through the hook, so tests can search it for messages.
std::string Notebook;

class ResultSlots : public testing::Test {
 protected:
  void SetUp() override {
    Notebook.clear();
    NotebookHooks_TermIO hooks{};
    hooks.write = [](StrRef text) { Notebook += text.view(); };
    InstallNotebookHooks_TermIO(hooks);
    InitModule_TermIO();
    InitModule_Buffer();
    InitModule_Y5TestUt();
    // Every test starts with two boards and no selector, unless it sets MaxSelectors_Y5Base
    // itself.
    Y5Boards_Y5Base = 2;
    MaxSelectors_Y5Base = 0;
  }
  void TearDown() override {
    Shutdown_Y5TestUt();
    Shutdown_Buffer();
    InstallNotebookHooks_TermIO({});
    Y5Boards_Y5Base = 0;
    MaxSelectors_Y5Base = 0;
  }
};

TEST_F(ResultSlots, NewSlotIsZeroedAndCarriesTheTolerances) {
  Y5MuxResults* mux;
  Y5MainResults* main;
  Y5HFResults* hf;
  ASSERT_TRUE(InitAllResults_Y5TestUt(0.02, 0.025, mux, main, hf));
  EXPECT_EQ(main, &Results0_4.main);
  main->f1Transfer[0].gain.value = 3;
  // Board 1 gets a heap slot that starts zeroed, so the 3 written into the static slot must not
  // show through.
  ASSERT_TRUE(SetResultsPointers_Y5TestUt(1, 5, mux, main, hf));
  EXPECT_NE(main, &Results0_4.main);
  EXPECT_EQ(main->f1Transfer[0].gain.value, 0);
  EXPECT_EQ(main->f1Transfer[0].gain.max, 0);
  EXPECT_EQ(hf->range[1].maxPeakDeviation, 0.02);
  EXPECT_EQ(hf->range[2].maxPeakDeviation, 0.025);
  EXPECT_NE(Lookup_Buffer("YmpResults"), nullptr);
  // Without a selector every position is the slot of index 0.
  EXPECT_EQ(Slot_Y5TestUt(1, 0), reinterpret_cast<Y5ResultBlock*>(mux));
  Y5MainResults* again;
  // Asking again for the same board returns the same block, not a fresh one.
  ASSERT_TRUE(SetResultsPointers_Y5TestUt(1, 0, mux, again, hf));
  EXPECT_EQ(again, main);
}

TEST_F(ResultSlots, SelectorPositionsHaveSlotsOfTheirOwn) {
  MaxSelectors_Y5Base = 4;
  Y5MuxResults* mux;
  Y5MainResults* a;
  Y5MainResults* b;
  Y5HFResults* hf;
  ASSERT_TRUE(SetResultsPointers_Y5TestUt(0, 2, mux, a, hf));
  ASSERT_TRUE(SetResultsPointers_Y5TestUt(0, 3, mux, b, hf));
  EXPECT_NE(a, b);
  EXPECT_NE(a, &Results0_4.main);
  // Position p lives in slot p - 1: the first position of board 0 is the
  // static slot, and no position reaches past the last of the selector.
  struct Case {
    int32_t board, position, index;
  };
  // With four positions, p maps to index p - 1; board 1's position 5 lies past the selector and
  // lands on index 0.
  for (const Case c : {Case{0, 1, 0}, Case{0, 2, 1}, Case{0, 4, 3}, Case{1, 1, 0}, Case{1, 3, 2}, Case{1, 5, 0}}) {
    Y5MainResults* main = nullptr;
    ASSERT_TRUE(SetResultsPointers_Y5TestUt(c.board, c.position, mux, main, hf));
    EXPECT_EQ(reinterpret_cast<Y5ResultBlock*>(mux), Slot_Y5TestUt(c.board, c.index))
        << "board " << c.board << ", position " << c.position;
  }
  // Index 4 lies past the four positions, so neither board has such a slot.
  EXPECT_EQ(Slot_Y5TestUt(0, 4), nullptr);
  EXPECT_EQ(Slot_Y5TestUt(1, 4), nullptr);
}

TEST_F(ResultSlots, SeedingKeepsTheFirstCopy) {
  Y5MuxResults* mux;
  Y5MainResults* main;
  Y5HFResults* hf;
  ASSERT_TRUE(InitAllResults_Y5TestUt(0.02, 0.025, mux, main, hf));
  main->limitsRead = true;
  main->outputAmp[2].noise.max = 0.001;
  // Copies the first slot's protocol into the other boards' slots and marks them copied.
  CopyProtocols_Y5TestUt(*mux, *main, *hf);
  Y5ResultBlock* other = Slot_Y5TestUt(1, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->copied);
  EXPECT_TRUE(other->main.limitsRead);
  EXPECT_EQ(other->main.outputAmp[2].noise.max, 0.001);
  EXPECT_EQ(Slot_Y5TestUt(2, 0), nullptr);  // only the boards found
  other->main.outputAmp[2].noise.value = 0.0005;
  main->outputAmp[2].noise.max = 0.5;
  // A second seeding leaves the already copied slot alone: its old limit and its measured value
  // both stay.
  CopyProtocols_Y5TestUt(*mux, *main, *hf);
  EXPECT_EQ(other->main.outputAmp[2].noise.max, 0.001);
  EXPECT_EQ(other->main.outputAmp[2].noise.value, 0.0005);
}

TEST_F(ResultSlots, NoBlockFallsBackToTheStaticSlot) {
  Y5MuxResults* mux;
  Y5MainResults* main;
  Y5HFResults* hf;
  // A plain file of the same name keeps the heap from being made.
  BufferHandle taken = Create_Buffer("YmpResults", BufferOrganization::Block);
  ASSERT_NE(taken, nullptr);
  EXPECT_FALSE(SetResultsPointers_Y5TestUt(1, 0, mux, main, hf));
  // On failure the outputs still point at the static slot, so a caller always has somewhere to
  // write.
  EXPECT_EQ(main, &Results0_4.main);
  EXPECT_NE(Notebook.find("allocation error in YmpTest. "), std::string::npos);
  Delete_Buffer(taken);
}

TEST(TestSwitch, SwitchFileSkipsTestsUnlessGlpChecks) {
  // mkdtemp rewrites the XXXXXX in place, so pattern then names the real folder, which is removed
  // at the end.
  char pattern[] = "/tmp/y5test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/";
  const std::string previous = DefaultDir_IOBase;
  ASSERT_TRUE(SetDirectory_IOFiles(StrRef::FromC(folder.c_str())));
  struct Case {
    bool glp;
    bool file;
    bool execute;
  };
  // YmpTest.Off stops the tests only while Check_GLP is false; with Check_GLP set they run whether
  // or not the file exists.
  for (const Case c : {Case{false, false, true}, Case{false, true, false}, Case{true, true, true},
                       Case{true, false, true}}) {
    Check_GLP = c.glp;
    std::filesystem::remove(folder + "YmpTest.Off");
    if (c.file) std::ofstream(folder + "YmpTest.Off") << "";
    EXPECT_EQ(ExecuteTests_Y5TestUt(), c.execute) << c.glp << c.file;
  }
  Check_GLP = false;
  SetDirectory_IOFiles(StrRef::FromC(previous.c_str()));
  std::filesystem::remove_all(pattern);
}

TEST(ExternalTestLines, ByAmplifierAndRack) {
  struct Case {
    Y5AmplKind kind;
    int32_t boards;
    int32_t board;
    bool second;
    std::vector<std::string> lines;
  };
  // The cases show that with several boards only the stimulus and FILTER-1 lines are listed, with
  // numbers shifted by board (board 2 of three uses Dac-2, Dac-3, Adc-6), and that the second
  // amplifier starts at Dac-4 and Adc-8.
  const Case cases[] = {
      {Y5AmplKind::Ymp16, 1, 0, false,
       {"Dac-0 to Ext. Stim. Input CC", "Dac-1 to Ext. Stim. Input VC", "Adc-0 to V-Monitor", "Adc-1 to FILTER-1",
        "Adc-2 to FILTER-2"}},
      {Y5AmplKind::Ymp5, 3, 2, false, {"Dac-2 to Test Input", "Dac-3 to Stim Input", "Adc-6 to FILTER-1"}},
      {Y5AmplKind::Ymp5, 1, 0, true,
       {"Dac-4 to Test Input", "Dac-5 to Stim Input", "Adc-8 to V-Monitor", "Adc-9 to FILTER-1",
        "Adc-10 to FILTER-2"}},
      {Y5AmplKind::Ymp16Plus, 2, 1, true,
       {"Dac-5 to Ext. Stim. Input CC", "Dac-4 to Ext. Stim. Input VC", "Adc-8 to FILTER-1"}},
      {Y5AmplKind::Ymp16, 3, 0, false, {"Dac-0 to Ext. Stim. Input VC", "Adc-0 to FILTER-1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConnectionLines_Y5TestUt(static_cast<uint8_t>(c.kind), c.boards, c.board, c.second), c.lines)
        << c.boards << " " << c.board;
  }
  // The second flag moves the sample-and-hold connection from Dac-0/Adc-0 to Dac-4/Adc-8.
  EXPECT_EQ(TestDacSHText_Y5TestUt(false), "Connect: Dac-0 to Adc-0");
  EXPECT_EQ(TestDacSHText_Y5TestUt(true), "Connect: Dac-4 to Adc-8");
}

}  // namespace
