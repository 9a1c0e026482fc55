/*
 * Checks how the protocol module reads and writes event keywords, which event kinds block a run or
 * stop gap-free recording, which version number the tree module picks from the combined-names
 * mode, and that a protocol pool cannot be stored as a tree file. The pool test relies on
 * TestPool_Prot for its temporary folder and on Alerts_ProtTest to catch the refusal.
 */
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtRun.h"
#include "protocol/tests/ProtTestSupport.h"

#include "shell/MacEnv.h"
#include "tree/TreeFiles.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The name is copied into a zeroed record (snprintf cuts it to fit the field), and the kind that
// the ASCII reader then assigns is returned; unknown names come back as 50.
int32_t KindOfName(const char* name) {
  ProtocolEventRecord e{};
  std::snprintf(e.name, sizeof e.name, "%s", name);
  StringToEvent_ProtASCII(e);
  return e.kind;
}

}  // namespace

// Matching ignores case but must be exact: "REPEATX" and "REPEA" both give 50, just as "Invalid"
// and the empty name do.
TEST(ProtTree, KeywordsGiveTheirKindsInAnyCase) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {
      {"REPEAT", 23},   {"repeat", 23},    {"RePeAt", 23},    {"REPEATX", 50}, {"REPEA", 50},
      {"GOTO", 12},     {"goto_mark", 13}, {"SweepMark", 29}, {"SWEEPMARK", 29}, {";", 5},
      {"Invalid", 50},  {"", 50},          {"Thales_EIS", 47}, {"solchanger", 49},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOfName(c.name), c.kind) << c.name;
}

// Writing then reading each kind from 0 to 50 must give back the same kind.
TEST(ProtTree, EveryKindWritesTheKeywordThatReadsBackToIt) {
  for (int32_t kind = 0; kind <= 50; ++kind) {
    ProtocolEventRecord e{};
    e.kind = static_cast<uint8_t>(kind);
    EventToString_ProtASCII(e);
    StringToEvent_ProtASCII(e);
    EXPECT_EQ(e.kind, kind);
  }
  // The reader accepts more names than the writer produces: "sweepmark" reads as a kind whose
  // written keyword is "SweepLabel".
  ProtocolEventRecord e{};
  std::snprintf(e.name, sizeof e.name, "sweepmark");
  StringToEvent_ProtASCII(e);
  EventToString_ProtASCII(e);
  EXPECT_STREQ(e.name, "SweepLabel");
}

// Beep blocks only through its delay: with 0.5 s it blocks, yet the check that ignores delay still
// says no. Kind 50 blocks even with no delay and is written as "Invalid".
TEST(ProtTree, BlockingByKindOrByDelay) {
  ProtocolEventRecord e{};
  e.kind = static_cast<uint8_t>(ProtocolEventKind::Beep);
  EXPECT_FALSE(IsBlockingEvent_ProtRun(e));
  e.delay = 0.5;
  EXPECT_TRUE(IsBlockingEvent_ProtRun(e));
  EXPECT_FALSE(IsBlockingEventIgnoringDelay_49(e));
  e.kind = 50;
  e.delay = 0.0;
  EXPECT_TRUE(IsBlockingEvent_ProtRun(e));
  EventToString_ProtASCII(e);
  EXPECT_STREQ(e.name, "Invalid");

  // The totals cover every kind below EventKinds_ProtTree, so adding or reclassifying a kind
  // changes 24 or 14.
  int32_t blocking = 0, gapFree = 0;
  for (int32_t kind = 0; kind < EventKinds_ProtTree; ++kind) {
    blocking += IsBlockingKind_ProtTree(kind) ? 1 : 0;
    gapFree += StopsGapFree_ProtTree(kind) ? 1 : 0;
  }
  EXPECT_EQ(blocking, 24);
  EXPECT_EQ(gapFree, 14);
  EXPECT_TRUE(StopsGapFree_ProtTree(static_cast<int32_t>(ProtocolEventKind::SetDAC)));
  EXPECT_FALSE(StopsGapFree_ProtTree(static_cast<int32_t>(ProtocolEventKind::SolChanger)));
}

TEST(ProtTree, VersionFollowsTheCombinedNamesMode) {
  // InitModule_ProtTree sets the version from CombinedNames_MacEnv, so the global is saved and put
  // back for the other tests.
  const bool saved = CombinedNames_MacEnv;
  CombinedNames_MacEnv = true;
  InitModule_ProtTree();
  EXPECT_EQ(VersionNumber_ProtTree, 10);
  CombinedNames_MacEnv = false;
  InitModule_ProtTree();
  EXPECT_EQ(VersionNumber_ProtTree, 9);
  CombinedNames_MacEnv = saved;
  EXPECT_EQ(RamSizes_ProtTree[2], 304);
}

TEST(ProtTree, PoolIsNeverStoredAsTreeFile) {
  TestPool_Prot pool;
  pool.AddEvent(pool.AddProtocol("IV"), ProtocolEventKind::Beep);
  // Store_TreeFiles must refuse the protocol tree with a nonzero result, and the first alert the
  // hooks caught must be the refusal text.
  EXPECT_NE(Store_TreeFiles(StrRef(pool.Path("pool.tree")), nullptr, ProtocolTree_ProtBase, false), 0);
  ASSERT_FALSE(Alerts_ProtTest.empty());
  EXPECT_EQ(Alerts_ProtTest.front(), "Protocols cannot not be stored as TREE files ....");
}
