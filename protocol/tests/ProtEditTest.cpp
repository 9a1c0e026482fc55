// The editing rules of the event list: levels, partners, nesting, blocks.
#include "base/Strings.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtPayload.h"
#include "protocol/ProtProcs.h"
#include "protocol/tests/ProtTestSupport.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using K = ProtocolEventKind;

// Edit-string hook that accepts whatever text it is offered, unchanged.
bool AcceptName(StrRef, StrVar) { return true; }

class ProtEdit : public ::testing::Test {
 protected:
  // Each test starts from fresh event state with the accepting hook installed. TearDown removes
  // the hooks and resets the events, so editor globals do not carry over into the next test.
  void SetUp() override {
    InitEvents_ProtProcs();
    Hooks_ProtProcs h{};
    h.editString = AcceptName;
    InstallHooks_ProtProcs(h);
  }
  void TearDown() override {
    InstallHooks_ProtProcs({});
    InitEvents_ProtProcs();
  }
  // Makes the protocol current, then recounts its events. Tests that add events to the current
  // protocol later must call GetMaxEvents_ProtProcs again.
  void Use(TreeNode protocol) {
    SwitchProtocol_ProtProcs(protocol);
    GetMaxEvents_ProtProcs();
  }
  void Append(K kind) { DoAppend_ProtProcs(static_cast<int32_t>(kind)); }
  // "kind/level" of every event; skipped events get a "*".
  std::string Shape() const {
    std::string s;
    for (int32_t i = 0; i < Entries_Tree(Protocol_ProtBase); ++i) {
      const ProtocolEventRecord& e = *EventAt_ProtProcs(i);
      if (!s.empty()) s += ' ';
      s += std::string(Keyword_ProtTree(e.kind)) + "/" + std::to_string(e.level) + (e.skipped ? "*" : "");
    }
    return s;
  }
  std::string LastLine() const { return Notebook_ProtTest.empty() ? "" : Notebook_ProtTest.back(); }

  TestPool_Prot pool;
};

// A Sweep appended to an empty protocol is wrapped in a REPEAT with RepMode 2. The cursor is left
// on the Sweep at index 1.
TEST_F(ProtEdit, ASweepComesInItsOwnSweepsLoop) {
  Use(pool.AddProtocol("P"));
  Append(K::Sweep);
  EXPECT_EQ(Shape(), "REPEAT/0 Sweep/1 END_REPEAT/1");
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  EXPECT_EQ(As_ProtPayload<RepeatPayload>(*EventAt_ProtProcs(0)).RepMode, 2);
}

// A new event follows the level of the event in front of it. After Beep/2, the IF goes to 2 and
// its END_IF to 3. After that END_IF, a Beep drops back to 2, the level of the closed IF.
TEST_F(ProtEdit, LevelsFollowTheBlockInFront) {
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, K::Beep, 2);
  Use(p);
  Append(K::If);
  EXPECT_EQ(Shape(), "Beep/2 IF/2 END_IF/3");
  DoScroll_ProtProcs(2);
  Append(K::Beep);
  EXPECT_EQ(Shape(), "Beep/2 IF/2 END_IF/3 Beep/2");
}

// InsertionAllowed_ProtProcs refuses an ELSE or ELSIF placed against an existing ELSE. It writes
// the exact reason as the last notebook line.
TEST_F(ProtEdit, BranchRulesRefuseWithTheirWords) {
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, K::If, 0);
  pool.AddEvent(p, K::Beep, 1);
  pool.AddEvent(p, K::Else, 1);
  pool.AddEvent(p, K::Beep, 1);
  pool.AddEvent(p, K::EndIf, 1);
  pool.AddEvent(p, K::Beep, 0);
  Use(p);
  const struct {
    int32_t current;
    K kind;
    bool after;
    const char* words;
  } cases[] = {
      {3, K::Else, true, "No \"ELSE\" allowed before \"ELSE\"."},
      {2, K::Elsif, false, "No \"ELSE\" allowed after \"ELSIF\"."},
  };
  for (const auto& c : cases) {
    DoScroll_ProtProcs(c.current);
    Notebook_ProtTest.clear();
    EXPECT_FALSE(InsertionAllowed_ProtProcs(static_cast<int32_t>(c.kind), c.after)) << c.words;
    EXPECT_EQ(LastLine(), c.words);
  }
  // Outside any IF block there is no IF to belong to; inside one without
  // an ELSE an ELSIF is welcome.
  TreeNode q = pool.AddProtocol("Q");
  pool.AddEvent(q, K::Beep, 0);
  pool.AddEvent(q, K::If, 0);
  pool.AddEvent(q, K::Beep, 1);
  pool.AddEvent(q, K::EndIf, 1);
  Use(q);
  DoScroll_ProtProcs(0);
  Notebook_ProtTest.clear();
  EXPECT_FALSE(InsertionAllowed_ProtProcs(static_cast<int32_t>(K::Elsif), true));
  EXPECT_EQ(LastLine(), "No \"IF\" found before \"ELSIF\".");
  DoScroll_ProtProcs(2);
  EXPECT_TRUE(InsertionAllowed_ProtProcs(static_cast<int32_t>(K::Elsif), true));
  EXPECT_TRUE(InsertionAllowed_ProtProcs(static_cast<int32_t>(K::Else), true));
}

// A Series cannot go inside a REPEAT that holds a Sweep. After the END_REPEAT at index 3 it is
// allowed.
TEST_F(ProtEdit, NoSeriesInsideASweepLoop) {
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, K::Repeat, 0);
  pool.AddEvent(p, K::Beep, 1);
  pool.AddEvent(p, K::Sweep, 1);
  pool.AddEvent(p, K::EndRepeat, 1);
  Use(p);
  DoScroll_ProtProcs(1);
  EXPECT_FALSE(InsertionAllowed_ProtProcs(static_cast<int32_t>(K::Series), true));
  EXPECT_EQ(LastLine(), "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop.");
  DoScroll_ProtProcs(3);
  EXPECT_TRUE(InsertionAllowed_ProtProcs(static_cast<int32_t>(K::Series), true));
}

// Method kinds such as CV are wrapped like a Sweep. Their REPEAT records the owner keyword and a
// count of 1.
TEST_F(ProtEdit, AMethodEventIsWrappedInItsLoop) {
  Use(pool.AddProtocol("P"));
  Append(K::CV);
  EXPECT_EQ(Shape(), "REPEAT/0 CV/1 END_REPEAT/1");
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  const RepeatPayload& r = As_ProtPayload<RepeatPayload>(*EventAt_ProtProcs(0));
  EXPECT_STREQ(r.RepOwner, "CV");
  EXPECT_EQ(r.RepCount, 1);
}

// An END event cannot be deleted by itself. Deleting the REPEAT at index 1 removes its body and
// END_REPEAT, and the result shows the Comment after the block removed as well.
TEST_F(ProtEdit, DeletingABlockTakesItsBodyAndEndsAreKept) {
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, K::Beep, 0);
  pool.AddEvent(p, K::Repeat, 0);
  pool.AddEvent(p, K::Beep, 1);
  pool.AddEvent(p, K::EndRepeat, 1);
  pool.AddEvent(p, K::Comment, 0);
  pool.AddEvent(p, K::Beep, 0);
  Use(p);
  DoScroll_ProtProcs(3);
  DoDeleteEvent_ProtProcs();
  EXPECT_EQ(LastLine(), "\"END\" events cannot be deleted.");
  DoScroll_ProtProcs(1);
  DoDeleteEvent_ProtProcs();
  EXPECT_EQ(Shape(), "Beep/0 Beep/0");
}

// DoSkip_ProtProcs spreads the flag already set on the REPEAT to its body and END_REPEAT. The
// Comment keeps its own flag, and the Beep after the block is untouched.
TEST_F(ProtEdit, SkippingARepeatSkipsItsBodyButNotItsComments) {
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, K::Repeat, 0);
  pool.AddEvent(p, K::Beep, 1);
  pool.AddEvent(p, K::Comment, 1);
  pool.AddEvent(p, K::EndRepeat, 1);
  pool.AddEvent(p, K::Beep, 0);
  Use(p);
  DoScroll_ProtProcs(0);
  EventAt_ProtProcs(0)->skipped = 1;
  DoSkip_ProtProcs();
  EXPECT_EQ(Shape(), "REPEAT/0* Beep/1* ;/1 END_REPEAT/1* Beep/0");
}

// The protocol made for the first event of an empty pool gets a name no
// other protocol bears, whatever the user confirms.
TEST_F(ProtEdit, TheProtocolMadeForANewEventIsNamedUniquely) {
  pool.AddProtocol("Prot-2");
  // With no current protocol, allocating an event first makes a protocol. The proposed name passes
  // over the taken "Prot-2" and becomes "Prot-3".
  SwitchProtocol_ProtProcs(nullptr);
  int32_t count = 0;
  ASSERT_TRUE(AllocateEvent_ProtProcs(static_cast<int32_t>(K::Beep), 0, count));
  ASSERT_EQ(Entries_Tree(ProtocolRoot_ProtBase), 2);
  const std::string made(StrRef(AsProtocol_ProtTree(Protocol_ProtBase)->name).view());
  EXPECT_EQ(made, "Prot-3");
  Hooks_ProtProcs h{};
  // This hook answers with the taken name, yet the protocol must still end up with a unique one.
  h.editString = [](StrRef, StrVar text) {
    Assign_Strings(text, StrRef::FromC("Prot-2"));
    return true;
  };
  InstallHooks_ProtProcs(h);
  SwitchProtocol_ProtProcs(nullptr);
  ASSERT_TRUE(AllocateEvent_ProtProcs(static_cast<int32_t>(K::Beep), 0, count));
  const std::string second(StrRef(AsProtocol_ProtTree(Protocol_ProtBase)->name).view());
  EXPECT_NE(second, "Prot-2");
  EXPECT_TRUE(NameIsUnique_ProtProcs(StrRef(second), Protocol_ProtBase));
}

// A duplicate obeys the nesting rules: an ELSIF copied behind the ELSE of its
// block is refused.
TEST_F(ProtEdit, ADuplicateObeysTheNestingRules) {
  // Duplicating the ELSIF would place a second one behind the ELSE, so nothing is added.
  // Duplicating an ordinary Beep adds its copy right after it.
  TreeNode p = pool.AddProtocol("P");
  pool.AddEvent(p, K::If, 0);
  pool.AddEvent(p, K::Elsif, 1);
  pool.AddEvent(p, K::Else, 1);
  pool.AddEvent(p, K::EndIf, 1);
  Use(p);
  DoScroll_ProtProcs(1);
  DoDuplEvent_ProtProcs();
  EXPECT_EQ(Shape(), "IF/0 ELSIF/1 ELSE/1 END_IF/1");
  EXPECT_EQ(LastLine(), "No \"ELSE\" allowed after \"ELSIF\".");
  pool.AddEvent(p, K::Beep, 0);
  // The Beep was added outside the editor, so the event count is refreshed before scrolling to it.
  GetMaxEvents_ProtProcs();
  DoScroll_ProtProcs(4);
  DoDuplEvent_ProtProcs();
  EXPECT_EQ(Shape(), "IF/0 ELSIF/1 ELSE/1 END_IF/1 Beep/0 Beep/0");
}

// A key matches only after RecordLast_ProtProcs has stored it. A default StoredKey with the second
// flag true matches while a key is recorded, but not after InvalidateLast_ProtProcs.
TEST_F(ProtEdit, KeysCompareWithTheLastKeyPressed) {
  InvalidateLast_ProtProcs();
  const StoredKey f5{30, 0};
  EXPECT_FALSE(IsLast_ProtProcs(f5, false, false));
  RecordLast_ProtProcs(30, 0);
  EXPECT_TRUE(IsLast_ProtProcs(f5, false, false));
  EXPECT_TRUE(IsLast_ProtProcs(StoredKey{}, true, false));
  EXPECT_FALSE(IsLast_ProtProcs(StoredKey{}, false, false));
  InvalidateLast_ProtProcs();
  EXPECT_FALSE(IsLast_ProtProcs(StoredKey{}, true, false));
}

}  // namespace

namespace {

// Reuses the ProtEdit setup and teardown for tests of single item handlers.
class ProtItemsTest : public ProtEdit {};

// The chain target first holds the chain's own name padded with blanks. Finding "Other" stores
// "Other" and raises the self-chain alert. Choosing protocol 1, the own protocol, from the list
// raises it once more and leaves "Other". List number 5 does not exist and is refused with a
// notebook line.
TEST_F(ProtItemsTest, AChainCannotNameItsOwnProtocol) {
  TreeNode p = pool.AddProtocol("Main");
  pool.AddProtocol("Other");
  ProtocolEventRecord& chain = pool.AddEvent(p, K::Chain);
  Use(p);
  DoScroll_ProtProcs(0);
  std::strcpy(As_ProtPayload<ChainPayload>(chain).ChainProtocol, "  Main ");
  FindProtocol_ProtProcs(StrRef::FromC("Other"));
  EXPECT_STREQ(As_ProtPayload<ChainPayload>(chain).ChainProtocol, "Other");
  ASSERT_FALSE(Alerts_ProtTest.empty());
  EXPECT_EQ(Alerts_ProtTest.back(), "A Protocol cannot chain to itself.");
  Alerts_ProtTest.clear();
  DoProtList_ProtProcs(1);
  EXPECT_EQ(Alerts_ProtTest.size(), 1u) << "chosen from the list too";
  EXPECT_STREQ(As_ProtPayload<ChainPayload>(chain).ChainProtocol, "Other");
  DoProtList_ProtProcs(5);
  EXPECT_EQ(LastLine(), "Protocol-5 not found.");
}

// Setting the new-experiment switch clears new-group, the switch set before it. FileClose stays
// set through both calls.
TEST_F(ProtItemsTest, FileSwitchesExcludeEachOtherButClose) {
  TreeNode p = pool.AddProtocol("P");
  FilePayload& f = As_ProtPayload<FilePayload>(pool.AddEvent(p, K::File));
  Use(p);
  DoScroll_ProtProcs(0);
  f.FileNewGroup = 1;
  f.FileClose = 1;
  SetFileSwitch_ProtProcs(0);
  f.FileNewExperiment = 1;
  SetFileSwitch_ProtProcs(1);
  EXPECT_EQ(f.FileNewGroup, 0);
  EXPECT_EQ(f.FileNewExperiment, 1);
  EXPECT_EQ(f.FileClose, 1);
}

// The input modes, 28 for values and 26 for the DAC, put the title into the text. Moving from 28
// to mode 7 empties it again. CheckDigNumber_ProtProcs stores the channel it is given, replacing
// 14 with 11.
TEST_F(ProtItemsTest, TheInputOperationShowsItsTitleAndLeavingItEmptiesTheText) {
  TreeNode p = pool.AddProtocol("P");
  ValuePayload& v = As_ProtPayload<ValuePayload>(pool.AddEvent(p, K::Value));
  SetDacPayload& d = As_ProtPayload<SetDacPayload>(pool.AddEvent(p, K::SetDAC));
  DigitalPayload& g = As_ProtPayload<DigitalPayload>(pool.AddEvent(p, K::SetOneDig));
  Use(p);
  DoScroll_ProtProcs(0);
  v.ValMode = 28;
  SetValOp1_ProtProcs(0);
  EXPECT_STREQ(v.ValText, "-- title --");
  v.ValMode = 7;
  SetValOp1_ProtProcs(28);
  EXPECT_STREQ(v.ValText, "");
  DoScroll_ProtProcs(1);
  d.DacMode = 26;
  SetDacOp_ProtProcs(0);
  EXPECT_STREQ(d.DacText, "-- title --");
  DoScroll_ProtProcs(2);
  g.DigChannel = 14;
  CheckDigNumber_ProtProcs(11);
  EXPECT_EQ(g.DigChannel, 11);
}

}  // namespace
