// Events inserted, deleted, pasted and loaded from inside item procedures
// while a pane is bound: the pane's items keep no event address, so the
// next edit lands in the event that is current then (the address sanitizer
// sees every stale write). And a ".pro" file written after edits in the
// panes is read back by the independent reader with the values edited.
#include "protedit/tests/ProtEditFixture.h"

#include "base/Strings.h"
#include "dialog/CopyToClipboard.h"
#include "editor/EditMenus.h"
#include "shell/ModMenus.h"
#include "protocol/ProtASCII.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtTree.h"

#include <string>

namespace {

using K = ProtocolEventKind;

std::string chosenFile;
bool ChooseFile(bool, StrRef, StrVar name) {
  Assign_Strings(name, StrRef(chosenFile));
  return true;
}

class ProtEditLifetime : public ProtEditor {
 protected:
  void SetUp() override {
    ProtEditor::SetUp();
    Hooks_ProtProcs pool{};
    pool.selectFile = ChooseFile;
    pool.updateGUI = [](bool) { UpdateEvents_ProtDialog(true); };
    InstallHooks_ProtProcs(pool);
  }
  void TearDown() override {
    InstallHooks_ProtProcs({});
    ProtEditor::TearDown();
  }
};

TEST_F(ProtEditLifetime, EditsAfterInsertDeleteAndLoadLandInTheCurrentEvent) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Protocol({K::Wait, K::Repeat, K::EndRepeat});
  ASSERT_TRUE(Set("WaitDur", "1"));
  // Deleted from its own pane's procedure: the next pane binds the event
  // that moved up.
  ASSERT_TRUE(Set("DelEvent", "1"));
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->kind, 23);
  std::memset(As_ProtPayload<RepeatPayload>(*Current()).RepOwner, 0, 32);
  UpdateEvents_ProtDialog(false);
  ASSERT_TRUE(Set("RepeatN", "9"));
  EXPECT_EQ(As_ProtPayload<RepeatPayload>(*Current()).RepCount, 9);
  // Many inserts move the pool's events in memory while the pane is bound.
  for (int32_t n = 0; n < 40; ++n) ASSERT_TRUE(Set("InsertBefore", "14"));
  ASSERT_EQ(Current()->kind, 33);
  ASSERT_TRUE(Set("WaitDur", "3"));
  EXPECT_DOUBLE_EQ(As_ProtPayload<WaitPayload>(*Current()).WaitTime, 3.0);
  // The pool replaced from the file while the pane shows an event of the
  // old pool.
  chosenFile = pool->Path("saved.pro");
  ASSERT_TRUE(Save_ProtASCII(StrRef(chosenFile), ProtocolRoot_ProtBase));
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->modified = 0;
  ASSERT_TRUE(Set("Load", "1"));
  ASSERT_NE(Protocol_ProtBase, nullptr);
  DoScroll_ProtProcs(0);
  UpdateEvents_ProtDialog(false);
  ASSERT_NE(Current(), nullptr);
  ASSERT_EQ(Current()->kind, 33);
  ASSERT_TRUE(Set("WaitDur", "4"));
  EXPECT_DOUBLE_EQ(As_ProtPayload<WaitPayload>(*Current()).WaitTime, 4.0);
  // Paste from the Edit menu adds the clipboard's lines.
  InitModule_CopyToClipboard();
  CreateAndAppend_EditMenus();
  Activate_ProtProcs();
  const int32_t before = Entries_Tree(Protocol_ProtBase);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 4);
  ExecuteMenuProc_ModMenus(EditMenu_ModMenus, 5);
  EXPECT_GT(Entries_Tree(Protocol_ProtBase), before);
  UpdateEvents_ProtDialog(false);
  ASSERT_TRUE(Set("End", "1"));
  ASSERT_NE(Current(), nullptr);
}

// Edits made in the panes reach the file: the independent reader finds the
// edited values in the saved lines.
TEST_F(ProtEditLifetime, ASavedFileHoldsTheEditedValues) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Settings_Setup.ActiveAmpl = 3;
  Protocol({K::Wait, K::Repeat, K::Comment, K::Command, K::SetAllDig, K::Goto, K::Amplifier, K::SqrVoltamm, K::EIS,
            K::ThalesEIS, K::EndRepeat});
  ASSERT_TRUE(Set("WaitDur", "2.5"));
  ASSERT_TRUE(Set("Up", "1"));
  std::memset(As_ProtPayload<RepeatPayload>(*Current()).RepOwner, 0, 32);
  UpdateEvents_ProtDialog(false);
  ASSERT_TRUE(Set("RepeatN", "7"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("Note", "edited note"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("MacroText", "Protocol Load TRUE"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("SetDigWord", "40000"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("Goto", "there"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("AmplDoVHold", "1"));
  ASSERT_TRUE(Set("AmplVHold", "-0.0625"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("SqTau", "0.0375"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("EIS_FreqPerDec", "5"));
  ASSERT_TRUE(Set("Up", "1"));
  ASSERT_TRUE(Set("ThEis_Nwl", "17"));
  const std::string path = pool->Path("edited.pro");
  ASSERT_TRUE(Save_ProtASCII(StrRef(path), ProtocolRoot_ProtBase));
  const std::string read = RunPython_ProtTest("read " + path);
  for (const char* expected : {"Wait 0 |", "2.5", "REPEAT", " 7", "edited note", "Protocol Load TRUE", "1001110001000000",
                               "there", "-62.5", "Tau= 37.500ms", "FreqPerDec=50", "Nwl=17"})
    EXPECT_NE(read.find(expected), std::string::npos) << expected << "\n" << read;
}

}  // namespace
