/*
 * Tests how Do_Init_RT_Parameters_SECMGlobal sets up the board's real-time loop for each scan
 * mode, by reading back the recorder's captured (task, offset, width) writes. Each mode's
 * arguments and expected writes sit in one table row, and the fixed writes are checked for every
 * row. Other tests cover the loop rate from divisor and multiplier, refused or failed starts, the
 * demonstration mode, and a relaxation run on the emulated board. Each test reads the board state
 * its calls leave behind, so the order of calls within a test matters.
 */
#include "echem/SECMLoop.h"
#include "echem/tests/SecmFixture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

class SecmLoop : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    Recorded();  // Z piezo 100 µm over 0 to 10 V: R = 0.1 V/µm, sZ = +1
  }
  // True once the recorder has seen a proc call on task 18, number 2; the tests treat that call as
  // the loop's start.
  bool Started() const {
    for (const auto& p : Recorder_SECMBoardRecorder.procs) {
      if (p == std::make_pair(18, 2)) return true;
    }
    return false;
  }
  // Returns the value the recorder holds for that task, offset and width; if nothing was written
  // there, the expectation fails and 0 comes back.
  int64_t Written(int32_t task, int32_t offset, int32_t width) const {
    int64_t v = 0;
    EXPECT_TRUE(Written_SECMBoardRecorder(task, offset, width, v)) << task << "/" << offset;
    return v;
  }
};

// One row per mode, whose fields are passed to the init call as C, A, B, L, V, P, Q, N, followed
// by the mode. The map lists only the writes that are particular to that mode.
struct LoopCase {
  const char* name;
  uint8_t mode;
  int32_t C;
  double A, B, L, V;
  uint32_t N;
  // (task, offset, width) → value
  std::map<std::tuple<int32_t, int32_t, int32_t>, int64_t> writes;
  // Only tip down, shear-force approach, Z tracking and the collision-safe move set P or Q.
  double P = 0, Q = 0;
};

// The bits of a real32 as the recorder reads four written bytes back.
// The Z piezo's output the board's state block holds, µV.
constexpr int32_t kZOut = 3456789;

// IEEE-754 single-precision bit patterns of 0.25, 0.5, 1 and 2, compared against the four-byte
// writes of float parameters.
constexpr int64_t kReal025 = 1048576000, kReal05 = 1056964608, kReal1 = 1065353216, kReal2 = 1073741824;

TEST_F(SecmLoop, ParametersPerMode) {
  // The counter modes expect C added to this base at (16,36); the counter line with C = 40 expects
  // 2000000040, while the spectrum writes its 123 without the base.
  const int32_t S0 = 2000000000;
  // In the counter modes (16,40) holds A × 1000: 2.5 gives 2500 and 0.5 gives 500. The spectrum's
  // 7.4 gives 7.
  const LoopCase cases[] = {
      {"relax", 7, 0, 0, 0.25, 0, 0, 201, {{{16, 48, 4}, 25000}, {{18, 6, 2}, 11892}, {{18, 8, 2}, 1}, {{16, 72, 1}, 0}}},
      {"2D time base", 0, 0, 0, 0, 100, 100, 101, {{{16, 48, 4}, 0}, {{18, 6, 2}, 11982}, {{18, 8, 2}, 1}}},
      {"counter line", 1, 40, 2.5, 1.0, 0, 0, 11,
       {{{16, 48, 4}, 25000}, {{16, 36, 4}, S0 + 40}, {{16, 40, 4}, 2500}, {{18, 6, 2}, 1189}, {{18, 8, 2}, 1}}},
      {"YY line", 2, 0, 1.0, 2.0, 0, 0, 11, {{{18, 5, 1}, 1}, {{16, 48, 4}, 50000}, {{16, 36, 4}, S0}}},
      {"spectrum", 10, 123, 7.4, 0, 0, 0.004, 601,
       {{{16, 36, 4}, 123}, {{16, 40, 4}, 7}, {{18, 6, 2}, 1189}, {{18, 8, 2}, 4}}},
      {"Z-tracked 3D", 15, 5, 0.5, 0, 0, 0, 3, {{{16, 36, 4}, S0 + 5}, {{16, 40, 4}, 500}, {{18, 6, 2}, 11890}}},
      {"fast X piezo", 13, 0, 0, 1.0, 10, 0.002, 11,
       {{{18, 29, 1}, 0}, {{16, 48, 4}, -100000}, {{16, 40, 4}, 100000}, {{18, 6, 2}, 1189}, {{18, 8, 2}, 2}}},
      {"fast Y piezo", 14, 0, 0, 1.0, 10, 0.002, 11,
       {{{18, 29, 1}, 1}, {{16, 48, 4}, -100000}, {{16, 40, 4}, 100000}, {{18, 6, 2}, 1189}, {{18, 8, 2}, 2}}},
      {"pull-up", 4, 0, 0, 1.0, 10, 100, 11,
       {{{16, 48, 4}, 100000}, {{18, 6, 2}, 11982}, {{18, 8, 2}, 1}}},
      {"ZZ line runs as the counter line", 3, 7, 0.5, 1.0, 0, 0, 11,
       {{{18, 5, 1}, 1}, {{16, 48, 4}, 0}, {{16, 36, 4}, S0 + 7}, {{16, 40, 4}, 500}, {{18, 6, 2}, 1189}, {{18, 8, 2}, 1}}},
      // The break levels in µV as the measure mode reads them (mode 4: volts
      // as they are); the start is the Z piezo's present output.
      {"tip down", 5, 0, 0, 0, 0, 5, 11,
       {{{16, 92, 4}, 500000}, {{16, 88, 4}, 200000}, {{16, 36, 4}, kZOut}, {{16, 40, 4}, 5000}, {{18, 6, 2}, 11892},
        {{18, 8, 2}, 1}},
       0.5, 0.2},
      {"shear-force approach", 6, 0, 3.4, 0, 0, 0.002, 50,
       {{{16, 32, 4}, 50}, {{16, 100, 4}, kReal025}, {{16, 69, 1}, 1}, {{16, 70, 1}, 2}, {{16, 40, 4}, 3},
        {{18, 6, 2}, 1189}, {{18, 8, 2}, 2}},
       0.25},
      {"Z tracking", 9, 0, 0, 200000, 0.5, 0, 11,
       {{{16, 69, 1}, 1}, {{16, 70, 1}, 2}, {{16, 104, 4}, kReal2}, {{16, 100, 4}, kReal05}, {{16, 112, 4}, kReal025},
        {{16, 108, 4}, kReal1}, {{18, 6, 2}, 11892}, {{18, 8, 2}, 1}},
       0.25, 1.0},
      {"collision-safe move", 12, 0, 2, 0, 0, 100, 11,
       {{{16, 100, 4}, kReal05}, {{16, 69, 1}, 1}, {{16, 70, 1}, 2}, {{16, 76, 4}, 50000}, {{18, 6, 2}, 1189},
        {{18, 8, 2}, 5}},
       0.5},
  };
  // These globals apply to every row and are set back to 0 at the end so later tests start from
  // zero.
  RegulationMode_SECMGlobal = 1;
  RegulationInput_SECMGlobal = 2;
  measure_mode_SECMGlobal = 4;
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recording per row, so one row's writes cannot satisfy the next row's checks.
    Recorded();
    // Plants the Z piezo output in the state block; every row expects it back at (16,44), and tip
    // down also expects it at (16,36).
    std::memcpy(Recorder_SECMBoardRecorder.utilityData + offsetof(SecmStateRecord, zPiezoMicrovolts), &kZOut,
                sizeof kZOut);
    ASSERT_TRUE(Do_Init_RT_Parameters_SECMGlobal(c.C, c.A, c.B, c.L, c.V, c.P, c.Q, c.N, 0, 1, 2, c.mode));
    EXPECT_EQ(Written(16, 32, 4), c.N);
    EXPECT_EQ(Written(16, 73, 1), 1);
    EXPECT_EQ(Written(16, 74, 1), 1);
    EXPECT_EQ(Written(16, 75, 1), 2);
    for (const auto& [where, value] : c.writes) {
      const auto [task, offset, width] = where;
      EXPECT_EQ(Written(task, offset, width), value) << task << "/" << offset;
    }
    EXPECT_EQ(Written(16, 44, 4), kZOut);
    // The lines on the Z piezo and the tip down leave the ZZ axis's servo at 2.
    const std::vector<std::string>& sent = Recorder_SECMBoardRecorder.sent;
    // Only modes 0, 4 and 5 send "MA Z=2", exactly once; every other mode sends it never.
    const bool servo = c.mode == 0 || c.mode == 4 || c.mode == 5;
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "MA Z=2"), servo ? 1 : 0);
    EXPECT_TRUE(Started());
    EXPECT_TRUE(LoopRunning_SECMGlobal());
  }
  measure_mode_SECMGlobal = 0;
  RegulationMode_SECMGlobal = 0;
  RegulationInput_SECMGlobal = 0;
}

// Before controller version 4 the YY line has no counter: it runs on the
// time base, its Z step against the piezo's direction.
TEST_F(SecmLoop, YYLineOfAnOldControllerRunsOnTheTimeBase) {
  // Below version 4 the YY line writes 2 at (18,5), a negative step at (16,48), and no counter at
  // (16,36).
  HW_SECMGlobal.controllerVersion = 3;
  ASSERT_TRUE(Do_Init_RT_Parameters_SECMGlobal(7, 0.5, 1.0, 10, 50, 0, 0, 11, 0, 1, 2, 2));
  EXPECT_EQ(Written(18, 5, 1), 2);
  EXPECT_EQ(Written(16, 48, 4), -100000);
  EXPECT_EQ(Written(18, 6, 2), 11892);
  EXPECT_EQ(Written(18, 8, 2), 2);
  int64_t unused = 0;
  EXPECT_FALSE(Written_SECMBoardRecorder(16, 36, 4, unused));
}

TEST_F(SecmLoop, FrequencyOfDivisorAndMultiplier) {
  // The values fit f = 1,189,200 × multiplier / divisor: 1189 gives 1000.17 Hz and 11982 gives
  // 99.25 Hz. A multiplier of 0 gives 0.
  EXPECT_NEAR(LoopFrequency_SECMGlobal(1189, 1), 1000.2, 0.05);
  EXPECT_NEAR(LoopFrequency_SECMGlobal(11890, 1), 100.02, 0.005);
  EXPECT_DOUBLE_EQ(LoopFrequency_SECMGlobal(11892, 1), 100.0);
  EXPECT_NEAR(LoopFrequency_SECMGlobal(11982, 1), 99.25, 0.005);
  EXPECT_EQ(LoopFrequency_SECMGlobal(11982, 0), 0.0);
}

TEST_F(SecmLoop, TooFastTimeBaseWarnsAndDividesNothing) {
  DebugMode_SECMGlobal = true;
  // V = 100000 over 101 samples is too fast for the time base: the multiplier written at (18,8) is
  // 0, and the reported frequency is 0.
  ASSERT_TRUE(Do_Init_RT_Parameters_SECMGlobal(0, 0, 0, 100, 100000, 0, 0, 101, 0, 0, 0, 0));
  EXPECT_EQ(Written(18, 8, 2), 0);
  EXPECT_TRUE(HasLine("WARNING: ST_par_off_sample_ext is 0 !! Please reduce speed or number of samples"));
  EXPECT_TRUE(HasLine("RT Freq (Hz):         0.0000000000"));
}

// A mode the loop does not know starts nothing.
TEST_F(SecmLoop, UnknownModesStartNothing) {
  // Each mode gets a fresh recorder and responder, so the alert and the absent start belong to
  // that mode alone.
  for (uint8_t mode : {8, 11, 16}) {
    Recorded();
    Reset_Responder();
    EXPECT_FALSE(Do_Init_RT_Parameters_SECMGlobal(0, 1, 1, 1, 1, 0, 0, 10, 0, 0, 0, mode));
    EXPECT_TRUE(Asked("Murovelde: Unknown Scan Mode"));
    EXPECT_FALSE(Started()) << int(mode);
    EXPECT_FALSE(LoopRunning_SECMGlobal());
  }
}

TEST_F(SecmLoop, FastPiezoScanBelowOneMillisecond) {
  // At 0.0005 mode 13 has already written (16,40) when it refuses, but never reaches the divisor
  // at (18,6) or the start.
  EXPECT_FALSE(Do_Init_RT_Parameters_SECMGlobal(0, 0, 1.0, 10, 0.0005, 0, 0, 11, 0, 0, 0, 13));
  EXPECT_TRUE(HasLine("Murovelde Error: RT_Loop Interval is < 0 ms"));
  int64_t v = 0;
  EXPECT_TRUE(Written_SECMBoardRecorder(16, 40, 4, v));
  EXPECT_FALSE(Written_SECMBoardRecorder(18, 6, 2, v));
  EXPECT_FALSE(Started());
}

TEST_F(SecmLoop, FailedStartLeavesTheLoopStopped) {
  // Makes the start proc fail, so the init returns false and the loop must not count as running.
  Recorder_SECMBoardRecorder.failingProcTask = 18;
  Recorder_SECMBoardRecorder.failingProc = 2;
  EXPECT_FALSE(Do_Init_RT_Parameters_SECMGlobal(0, 0, 0.25, 0, 0, 0, 0, 10, 0, 0, 0, 7));
  EXPECT_FALSE(LoopRunning_SECMGlobal());
}

TEST_F(SecmLoop, DemonstrationWritesNothing) {
  // In demonstration mode the call returns false before any board write.
  SECM_Demo_SECMGlobal = true;
  EXPECT_FALSE(Do_Init_RT_Parameters_SECMGlobal(0, 0, 0.25, 0, 0, 0, 0, 10, 0, 0, 0, 7));
  EXPECT_TRUE(Recorder_SECMBoardRecorder.writes.empty());
}

// On the emulated board a relaxation loop steps the Z piezo by its step
// every 10 ms and then reports state 2.
TEST_F(SecmLoop, EmulatedBoardRunsTheRelaxation) {
  Emulated();
  ASSERT_TRUE(Do_Init_RT_Parameters_SECMGlobal(0, 0, 0.25, 5, 25, 0, 0, 20, 0, 0, 0, 7));
  // N = 20 steps of B = 0.25 bring the Z piezo to 5.0. After the first advance the loop is still
  // running (state 1); after the second it has finished (state 2).
  AdvanceClock_EmuClock(100'000'000);
  EXPECT_EQ(GetScanState_SECMGlobal(), 1);
  AdvanceClock_EmuClock(150'000'000);
  EXPECT_EQ(GetScanState_SECMGlobal(), 2);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(Board_SECMBoardEmu.stage, 2), 5.0, 1e-6);
}

}  // namespace
