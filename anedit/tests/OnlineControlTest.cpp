/*
 * Tests the start-up and bookkeeping of online control through shared globals.
 * InitializeOnlineControl_40 maps a stored mode onto a usable one and chooses the pool, root and
 * method in use. EntryOfMode_OnlineControl and ModeOfEntry_OnlineControl translate between modes
 * and popup entries. CopyWinNrToAssignedPool_39 copies a window table into the assigned root, and
 * CleanAssignedPool_OnlineDialog trims the data file's tree. Each test sets these globals by hand
 * and puts back the pool and root it changed.
 */
#include "anedit/OnlineControl.h"
#include "anedit/tests/AneditFixture.h"
#include "stimulus/tests/StimTestSupport.h"

namespace {

using ControlTest = AneditTest;

// A stored assigned mode while the assigned pool is off would put the data
// file's tree in use behind a popup showing "Use Selected Method": it starts
// as mode 1 on the analysis pool, as a mode above 3 does.
TEST_F(ControlTest, StoredModesAtStart) {
  // Each case gives the stored mode and the assigned-pool switch, then the mode the start-up
  // should settle on and whether the data file's tree ("plot") ends up in use.
  struct Case {
    int8_t stored;
    uint8_t assignedPool;
    int8_t mode;
    bool usesDataTree;
  } cases[] = {{0, 0, 0, false}, {1, 0, 1, false}, {2, 0, 1, false}, {3, 0, 3, false}, {4, 0, 1, false},
               {7, 1, 1, false}, {2, 1, 2, true},  {3, 1, 3, false}};
  for (const Case& c : cases) {
    // TearDown followed by SetUp gives each case fresh pools and globals, so the trees and
    // switches set by one case cannot leak into the next.
    TearDown();
    SetUp();
    Pool({"IV", "Ramp"});
    AnalysisRootRecord* assigned = Assigned({"Ramp"});
    UseAssignedPool_OnlineBase = c.assignedPool;
    Settings_Setup.OnlineControl = c.stored;
    // The analysis pool is kept here so the expectations below can tell it apart from "plot", and
    // so it can be put back at the end of the case.
    Tree pool = OnlinePool_OnlineBase;

    InitializeOnlineControl_40();

    EXPECT_EQ(Settings_Setup.OnlineControl, c.mode) << int(c.stored);
    // In every case the master pool stays the analysis pool, whichever tree ends up in use.
    EXPECT_EQ(MasterPool_OnlineBase, pool) << int(c.stored);
    EXPECT_EQ(OnlinePool_OnlineBase, c.usesDataTree ? plot : pool) << int(c.stored);
    // Only stored mode 2 with the assigned pool on puts the assigned root in use, and then the
    // method in use is "Ramp" from that root. In every other case it is "IV", the first method of
    // the analysis pool.
    EXPECT_EQ(OnlineRoot_OnlineBase == assigned, c.usesDataTree) << int(c.stored);
    ASSERT_NE(OnlineMethod_OnlineBase, nullptr);
    EXPECT_STREQ(OnlineMethod_OnlineBase->name, c.usesDataTree ? "Ramp" : "IV") << int(c.stored);
    // Converting the settled mode to its popup entry and back must return the same mode, so the
    // popup can always show it.
    const int32_t entry = EntryOfMode_OnlineControl(Settings_Setup.OnlineControl);
    EXPECT_EQ(ModeOfEntry_OnlineControl(entry), Settings_Setup.OnlineControl) << int(c.stored);
    OnlinePool_OnlineBase = pool;
    OnlineRoot_OnlineBase = MasterRoot_OnlineBase;
  }
}

TEST_F(ControlTest, PopupEntriesWithAndWithoutTheAssignedPool) {
  UseAssignedPool_OnlineBase = 1;
  // With the assigned pool on, each of modes 0 to 3 is its own entry.
  for (int32_t m = 0; m <= 3; ++m) EXPECT_EQ(EntryOfMode_OnlineControl(m), m);
  UseAssignedPool_OnlineBase = 0;
  // With the assigned pool off there is no entry for mode 2: modes 0 and 2 both map to entry 0,
  // and mode 3 moves up to entry 2. Going back, entry 2 is mode 3.
  const int32_t entries[] = {0, 1, 0, 2};
  for (int32_t m = 0; m <= 3; ++m) EXPECT_EQ(EntryOfMode_OnlineControl(m), entries[m]) << m;
  const int32_t modes[] = {0, 1, 3};
  for (int32_t e = 0; e <= 2; ++e) EXPECT_EQ(ModeOfEntry_OnlineControl(e), modes[e]) << e;
}

TEST_F(ControlTest, TheDataTreeTakesTheWindowTableOnce) {
  Pool({"IV"});
  AnalysisRootRecord* assigned = Assigned({"IV"});
  // The assigned root starts without a valid window table, so the first copy is allowed.
  assigned->windowsValid = false;
  OnlineRoot_OnlineBase->windowsValid = true;
  OnlineRoot_OnlineBase->graphWindow[0] = 2;
  OnlineRoot_OnlineBase->graphWindow[5] = 1;
  MasterRoot_OnlineBase = OnlineRoot_OnlineBase;
  // The first copy takes entries 0 and 5 from the root in use and marks the assigned table valid.
  EXPECT_TRUE(CopyWinNrToAssignedPool_39());
  EXPECT_EQ(assigned->graphWindow[0], 2);
  EXPECT_EQ(assigned->graphWindow[5], 1);
  EXPECT_TRUE(assigned->windowsValid);
  OnlineRoot_OnlineBase->graphWindow[0] = 1;
  // Once the table is valid, a changed source is not copied again: the call answers false and
  // entry 0 keeps its 2.
  EXPECT_FALSE(CopyWinNrToAssignedPool_39());
  EXPECT_EQ(assigned->graphWindow[0], 2);
}

// Storing the data file drops the methods of its own tree that no sequence
// names; the method in use, when it goes, gives way to the first that stays.
TEST_F(ControlTest, StoringDropsUnassignedMethods) {
  TestPool_Stim stimulus;
  // "IV-Step" names "ramp" in lower case, so "Ramp" in the tree stays by a name match that ignores
  // case. "Plain" names no analysis, and no sequence names "IV" or "Spare".
  std::strcpy(stimulus.AddSequence("IV-Step").analysisName, "ramp");
  std::strcpy(stimulus.AddSequence("Tail").analysisName, "Tail");
  stimulus.AddSequence("Plain");
  State_StimBase.handle.stimRoot = PgfPoolRoot_PgfBase;
  Pool({"IV"});
  Tree pool = OnlinePool_OnlineBase;
  AnalysisRootRecord* assigned = Assigned({"IV", "Ramp", "Spare", "Tail"});
  OnlinePool_OnlineBase = plot;
  OnlineRoot_OnlineBase = assigned;
  // Method 3 is "Spare", one that will be dropped, so the test shows the method in use moving to
  // "Ramp", the first that stays.
  OnlineMethod_OnlineBase = GetMethod_OnlineBase(assigned, 3);
  OnlineFunction_OnlineBase = GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1);

  CleanAssignedPool_OnlineDialog();

  ASSERT_EQ(Entries_Tree(assigned), 2);
  EXPECT_STREQ(GetMethod_OnlineBase(assigned, 1)->name, "Ramp");
  EXPECT_STREQ(GetMethod_OnlineBase(assigned, 2)->name, "Tail");
  EXPECT_EQ(OnlineMethod_OnlineBase, GetMethod_OnlineBase(assigned, 1));
  EXPECT_EQ(OnlineFunction_OnlineBase, GetFunction_OnlineBase(OnlineMethod_OnlineBase, 1));
  // Only the data file's tree is trimmed: the master root still holds its single "IV".
  EXPECT_EQ(Entries_Tree(MasterRoot_OnlineBase), 1);
  State_StimBase.handle.stimRoot = nullptr;
  OnlinePool_OnlineBase = pool;
  OnlineRoot_OnlineBase = MasterRoot_OnlineBase;
}

}  // namespace
