/*
 * Tests the after-procedure table of the user queue. ExecuteAfterStack_UserQueue runs the
 * registered procedures from the highest slot down, so the last registered runs first. A procedure
 * that has run is not run again, since a second run adds only what was left. Freed slots are
 * reused, a duplicate registration succeeds without a second entry, and the table holds 50
 * procedures. Each procedure appends its letter to `ran`.
 */
#include "base/UserQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string ran;

void A() { ran += 'A'; }
void B() { ran += 'B'; }
void C() { ran += 'C'; }
void D() { ran += 'D'; }
// Registers D while the table runs.
void RegistersD() {
  ran += 'R';
  InstallAfterProc_UserQueue(D);
}

class UserQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_UserQueue();
    ran.clear();
  }
};

// The cases: A removed leaves slot 1 free, so C takes it below B and runs after B ("BC"). With
// slot 1 free, D lands below RegistersD and still runs ("RD"). With A in slot 1, D goes above the
// running slot and waits for the second run ("RAD").
TEST_F(UserQueueTest, RunsLastRegisteredFirst) {
  struct Case {
    const char* name;
    void (*script)();
    const char* order;
    const char* afterSecondRun;
  } cases[] = {
      {"plain", [] { InstallAfterProc_UserQueue(A), InstallAfterProc_UserQueue(B), InstallAfterProc_UserQueue(C); },
       "CBA", "CBA"},
      {"twice", [] { InstallAfterProc_UserQueue(A), InstallAfterProc_UserQueue(A); }, "A", "A"},
      {"freed slot reused",
       [] {
         InstallAfterProc_UserQueue(A);
         InstallAfterProc_UserQueue(B);
         RemoveAfterProc_UserQueue(A);
         InstallAfterProc_UserQueue(C);
       },
       "BC", "BC"},
      {"registered below the running slot",
       [] {
         InstallAfterProc_UserQueue(A);
         InstallAfterProc_UserQueue(RegistersD);
         RemoveAfterProc_UserQueue(A);
       },
       "RD", "RD"},
      {"registered above the running slot",
       [] { InstallAfterProc_UserQueue(A), InstallAfterProc_UserQueue(RegistersD); }, "RA", "RAD"},
  };
  for (const Case& c : cases) {
    InitModule_UserQueue();
    // `ran` is not cleared between the two runs, so the second expectation is the first order plus
    // anything the second run added.
    ran.clear();
    c.script();
    ExecuteAfterStack_UserQueue();
    EXPECT_EQ(ran, c.order) << c.name;
    ExecuteAfterStack_UserQueue();
    EXPECT_EQ(ran, c.afterSecondRun) << c.name << ": a second run runs only what was left";
  }
}

TEST_F(UserQueueTest, FiftySlots) {
  // Fifty distinct procedures: lambdas without captures, one type each.
  using Proc = void (*)();
  Proc procs[51];
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((procs[I] = [] { ran += static_cast<char>('0' + I % 10); }), ...);
  }(std::make_index_sequence<51>{});
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(InstallAfterProc_UserQueue(procs[i])) << i;
  EXPECT_TRUE(InstallAfterProc_UserQueue(procs[7])) << "already there";
  // The 51st distinct procedure does not fit. Re-registering procs[7] just before still succeeded,
  // since it was already present.
  EXPECT_FALSE(InstallAfterProc_UserQueue(procs[50]));
  ExecuteAfterStack_UserQueue();
  EXPECT_EQ(ran.size(), 50u);
  // Last registered first: procs[49], [48] and [47] give "987".
  EXPECT_EQ(ran.substr(0, 3), "987");
}

TEST_F(UserQueueTest, RemoveReportsWhetherItWasThere) {
  EXPECT_FALSE(RemoveAfterProc_UserQueue(A));
  InstallAfterProc_UserQueue(A);
  EXPECT_TRUE(RemoveAfterProc_UserQueue(A));
  EXPECT_FALSE(RemoveAfterProc_UserQueue(A));
  ExecuteAfterStack_UserQueue();
  EXPECT_EQ(ran, "");
}

}  // namespace
