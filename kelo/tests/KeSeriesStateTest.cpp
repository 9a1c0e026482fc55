// The state written into a series' entry of the amplifier tree.
#include "kelo/KePanel.h"
#include "kelo/KeSeriesState.h"
#include "kelo/KeStateFile.h"
#include "kelo/KeTypes.h"

#include "amplifier/Ymp5n.h"
#include "settings/Setup.h"
#include "stimulus/StimBase.h"
#include "tree/AmplTree.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class KeSeriesStateTest : public ::testing::Test {
 protected:
  // The amplifier tree is defined before its root is created. The series code reads the tree and
  // root through State_StimBase's handle.
  void SetUp() override {
    InitModule_KePanel();
    InitModule_AmplTree();
    ASSERT_TRUE(DefineTree_AmplTree(State_StimBase.handle.amplTree));
    State_StimBase.handle.amplRoot = Create_Tree(State_StimBase.handle.amplTree, nullptr);
    Settings_Setup.AmplBoards = 1;
  }
  // Shuts the tree down and clears the root pointer that pointed into it, so no later test finds
  // it set.
  void TearDown() override {
    Shutdown_Tree(State_StimBase.handle.amplTree);
    State_StimBase.handle.amplRoot = nullptr;
    InitModule_KePanel();
  }
};

TEST_F(KeSeriesStateTest, SeriesCarriesTheActiveState) {
  std::strcpy(State_KeTypes.SerialNumber, "440077");
  State_KeTypes.VHold = -0.03;
  // A positive return is the new series' index.
  const int32_t series = AddAmplSeries_Ymp5n(false, true);
  ASSERT_GT(series, 0);
  ASSERT_TRUE(FillState_KeSeriesState(series));
  // The state is read back from the series' entry at index 1.
  const auto* entry = static_cast<const AmplTreeState*>(GetState_AmplTree(series, 1));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->stateFlag, 1);
  // The bytes are checked as Ke state before FileToState_KeStateFile decodes them into a separate
  // KeState, so the compared values come from the stored bytes alone.
  ASSERT_TRUE(Is_Ke_State_KeStateFile(entry->state.bytes));
  KeState back;
  FileToState_KeStateFile(entry->state.bytes, back, false);
  EXPECT_STREQ(back.SerialNumber, "440077");
  EXPECT_EQ(back.VHold, -0.03);
  // For a series that does not exist, FillState_KeSeriesState returns false.
  EXPECT_FALSE(FillState_KeSeriesState(series + 5));
}

}  // namespace
