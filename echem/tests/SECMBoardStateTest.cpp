/*
 * Tests of the board-state layer, run against a recorder (Recorded) or an emulated board on a
 * virtual clock (Emulated). The recorder's utilityData holds the state record the board writes,
 * and one Update_SECM_State pass spreads it over the position, lock-in, analog and trigger globals
 * that the other getters then read. The tests also cover the error latch, input scaling and
 * measure-mode mapping, the demonstration's counter and buffer, buffer fetches, the counter's axis
 * switch, the small utility reads and writes, and SECM trace recognition.
 */
#include "echem/SECMBoardState.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMotion.h"
#include "echem/tests/SecmFixture.h"
#include "replay/TreeProcsOps.h"

#include <cstring>
#include <vector>

namespace {

using SecmBoardState = SecmTest;

TEST_F(SecmBoardState, StateRecordIsReadFromTheBoard) {
  Recorded();
  HW_SECMGlobal.direction[0] = -1;
  ASI_EncoderDir_SECMGlobal = -1.0;  // the counted axis is XX
  SecmStateRecord r{};
  // Only the 400 counts above 2,000,000,000 move the position; the expected 1.0 µm rests on that
  // offset being removed.
  r.counter = 2000000000 + 400;
  r.regulationInput = 0.75f;
  r.zPiezoMicrovolts = 6'000'000;
  r.triggerState = 0;
  r.sfAmplitude = 1.5f;
  r.sfPhase = -30.0f;
  r.adInput = 2.0f;
  std::memcpy(Recorder_SECMBoardRecorder.utilityData, &r, sizeof r);
  Update_SECM_State_SECMGlobal();
  EXPECT_EQ(SECMState_SECMGlobal.zPiezoMicrovolts, 6'000'000);
  EXPECT_DOUBLE_EQ(motor_xxpos_SECMGlobal, 1.0);  // 400 counts of 0.0025 µm, both directions -1
  double phase = 0, amplitude = 0;
  SF_get_LockIn_SECMGlobal(phase, amplitude);
  EXPECT_EQ(phase, -30.0);
  EXPECT_EQ(amplitude, 1.5);
  Gains_SECMGlobal.gain[0] = 0.5;
  // The record's input 2.0 divided by gain[0] of 0.5 gives 4.0 V on channel 1; channel 0 reads 0.
  EXPECT_DOUBLE_EQ(analog_read_volt_SECMGlobal(1), 4.0);
  EXPECT_EQ(analog_read_volt_SECMGlobal(0), 0.0);
  // With trigger state 0, trigger 2 alone of 0..2 reports true.
  EXPECT_TRUE(Get_trigger_state_SECMGlobal(2));
  EXPECT_FALSE(Get_trigger_state_SECMGlobal(1));
  EXPECT_FALSE(Get_trigger_state_SECMGlobal(0));
}

// After a failed read the latch stays: the positions keep their last values.
TEST_F(SecmBoardState, ErrorLatchStays) {
  Recorded();
  // The recorder fails the call with these two numbers, so the first update sets the latch to 1.
  Recorder_SECMBoardRecorder.failingProcTask = 16;
  Recorder_SECMBoardRecorder.failingProc = 26;
  motor_xxpos_SECMGlobal = 3.0;
  Update_SECM_State_SECMGlobal();
  EXPECT_EQ(SECMGlobalError_SECMGlobal, 1);
  // The calls succeed again, yet the latch holds and the update leaves motor_xxpos at its earlier
  // 3.0.
  Recorder_SECMBoardRecorder.failingProc = -1;
  Update_SECM_State_SECMGlobal();
  EXPECT_EQ(SECMGlobalError_SECMGlobal, 1);
  EXPECT_EQ(motor_xxpos_SECMGlobal, 3.0);
  EXPECT_TRUE(HasLine("SECMGlobalError: 1"));
}

TEST_F(SecmBoardState, ScalingAndMeasureModes) {
  // Mode 4 passes the value unchanged; the unknown mode 7 yields 0 and a log line.
  EXPECT_EQ(scale_RT_value_SECMGlobal(5.0, 4), 5.0);
  EXPECT_EQ(scale_RT_value_SECMGlobal(5.0, 7), 0.0);
  EXPECT_TRUE(HasLine("Unknown Input Mode : 7"));
  Gains_SECMGlobal.gain[1] = 0.5;
  EXPECT_EQ(getAmplRange_SECMGlobal(2), 20.0);
  EXPECT_EQ(scale_RT_value_SECMGlobal(1.0, 1), 2.0);
  EXPECT_EQ(adInput_to_microVolts_97(1.0, 1), 500000);
  // A zero gain gives a range of 0 for mode 1, and the unknown mode 9 gets gain 1.0 with its own
  // log line.
  Gains_SECMGlobal.gain[0] = 0.0;
  EXPECT_EQ(getAmplRange_SECMGlobal(1), 0.0);
  EXPECT_EQ(getAmplGain_SECMGlobal(9), 1.0);
  EXPECT_TRUE(HasLine("getAmplGain: unknown Measure Mode : 9"));

  struct Mode {
    int32_t mode;
    uint8_t kind;
    int32_t index;
  };
  // Modes 0 to 3 map to kind 1 with indexes 0, 2, 1, 3; modes 4 to 7 map to kind 10 with indexes 0
  // to 3; the code is the mode plus 1 in every case.
  for (const Mode m : {Mode{0, 1, 0}, Mode{1, 1, 2}, Mode{2, 1, 1}, Mode{3, 1, 3}, Mode{4, 10, 0}, Mode{5, 10, 1},
                       Mode{6, 10, 2}, Mode{7, 10, 3}}) {
    uint8_t kind = 0;
    int32_t index = -1, code = 0;
    ASSERT_TRUE(measure_mode_to_tcount_SECMGlobal(m.mode, kind, index, code));
    EXPECT_EQ(kind, m.kind);
    EXPECT_EQ(index, m.index);
    EXPECT_EQ(code, m.mode + 1);
  }
  uint8_t kind = 99;
  int32_t index = 99, code = 99;
  // Mode 8 is refused, and the 99s show that no output is touched.
  EXPECT_FALSE(measure_mode_to_tcount_SECMGlobal(8, kind, index, code));
  EXPECT_EQ(kind, 99);
  EXPECT_EQ(index, 99);
  EXPECT_EQ(code, 99);
}

TEST_F(SecmBoardState, DemonstrationCounterAndBuffer) {
  SECM_Demo_SECMGlobal = true;
  MaxCounterStart_SECMGlobal = 2000000000;
  MerkTime_SECMGlobal = Seconds();
  ScanFlag_SECMScan = 3;
  // After 2.5 s with ScanFlag 3 the demonstration counter reads 50; with ScanFlag 0 it reads the
  // negated start value.
  AdvanceClock_EmuClock(2'500'000'000);
  EXPECT_EQ(motor_get_pos_counts_SECMGlobal(), 50);
  ScanFlag_SECMScan = 0;
  EXPECT_EQ(motor_get_pos_counts_SECMGlobal(), -2000000000);
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(0, other, ready);
  EXPECT_EQ(ready, 20);
  // 20 ready bytes make 2 points.
  EXPECT_EQ(BufferPoints_SECMGlobal(ready), 2);
}

// A fetch never writes past the host's buffer, whatever the board has waiting.
TEST_F(SecmBoardState, FetchIsClampedToTheHostBuffer) {
  Recorded();
  Recorder_SECMBoardRecorder.buffer.assign(48, 0x11);
  std::vector<uint8_t> host(24, 0);
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, other, ready);
  EXPECT_EQ(ready, 48);
  const int32_t got = get_data_buffer_SECMGlobal(BufferPoints_SECMGlobal(ready) * kPointBytes_SECMGlobal, host.data(),
                                                 static_cast<int32_t>(host.size()));
  // The fetch stops at the host's 24 bytes, and the other 24 stay waiting in the recorder's
  // buffer.
  EXPECT_EQ(got, 24);
  EXPECT_EQ(Recorder_SECMBoardRecorder.buffer.size(), 24u);
}

TEST_F(SecmBoardState, EmulatedLineFillsTheBuffer) {
  Emulated();
  int32_t handle = 0;
  ASSERT_EQ(create_data_buffer_SECMGlobal(handle, 16384, 8), 0);
  HandleBuffer_SECMGlobal = handle;
  Board_SECMBoardEmu.adInput = 0.25f;
  ASSERT_TRUE(Do_Init_RT_Parameters_SECMGlobal(0, 0, 0, 100, 100, 0, 0, 101, 0, 0, 0, 0));
  AdvanceClock_EmuClock(2'000'000'000);
  int32_t other = 0, ready = 0;
  Do_get_buffer_status_SECMGlobal(handle, other, ready);
  EXPECT_EQ(ready, 101 * kPointBytes_SECMGlobal);
  // Each point is three floats with the measured input first, so index 0 and index 300 hold the
  // first and the 101st point's input.
  float points[3 * 101] = {};
  EXPECT_EQ(get_data_buffer_SECMGlobal(ready, points, sizeof points), ready);
  EXPECT_EQ(points[0], 0.25f);
  EXPECT_EQ(points[3 * 100], 0.25f);
  // Once the 101-point line is done, the scan state reads 2.
  EXPECT_EQ(GetScanState_SECMGlobal(), 2);
}

TEST_F(SecmBoardState, CounterFollowsTheSwitchedAxis) {
  Emulated();
  HW_SECMGlobal.direction[2] = -1;
  Board_SECMBoardEmu.encoderSign[2] = -1;
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), 5.0);
  AdvanceClock_EmuClock(1'000'000'000);
  // The counter now follows ZZ (input 2), and the next move is read back through it; direction −1
  // and encoder sign −1 cancel to 7.5.
  motor_set_counter_input_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ));
  EXPECT_EQ(counter_input_SECMGlobal, 2);
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), 7.5);
  AdvanceClock_EmuClock(1'000'000'000);
  Update_SECM_State_SECMGlobal();
  EXPECT_NEAR(motor_zzpos_SECMGlobal, 7.5, 1e-9);
}

// The small reads and writes: on the board outside the demonstration,
// nothing (or 0) in it.
TEST_F(SecmBoardState, SmallCallsReachTheBoardOnlyOutsideTheDemonstration) {
  for (const bool demo : {false, true}) {
    // Each pass starts a fresh recorder, so the demonstration pass sees none of the first pass's
    // writes.
    Recorded();
    SECM_Demo_SECMGlobal = demo;
    SECMBoardRecorder& r = Recorder_SECMBoardRecorder;
    const uint16_t error = 9, cycles = 1234;
    std::memcpy(r.utilityParams + 4, &error, 2);
    std::memcpy(r.utilityData + 46, &cycles, 2);
    EXPECT_EQ(Get_RT_Error_SECMGlobal(), demo ? 0 : 9) << demo;
    EXPECT_EQ(SF_get_cycleCount_SECMGlobal(), demo ? 0 : 1234) << demo;
    const int32_t word = 77;
    RT_write_data_SECMGlobal(16, 100, 4, &word);
    EXPECT_EQ(r.utilityData[100], demo ? 0 : 77) << demo;
    SF_set_approach_state_SECMGlobal(3);  // also in the demonstration
    int64_t state = 0;
    // The approach state lands at task 16, offset 68, one byte, in both passes.
    ASSERT_TRUE(Written_SECMBoardRecorder(16, 68, 1, state)) << demo;
    EXPECT_EQ(state, 3);
  }
}

// The approach reads where the Z piezo stands and the measured input.
TEST_F(SecmBoardState, ApproachDataIsZAndTheMeasuredInput) {
  Recorded();
  SecmStateRecord r{};
  r.zPiezoMicrovolts = 6'000'000;  // 1 V above the middle: 10 µm of 100 µm over 10 V
  r.adInput = 2.0f;
  std::memcpy(Recorder_SECMBoardRecorder.utilityData, &r, sizeof r);
  Gains_SECMGlobal.gain[0] = 0.5;
  double z = 0, signal = 0;
  SF_get_approach_data_SECMGlobal(z, signal);
  EXPECT_NEAR(z, 10.0, 1e-9);
  // The same 2.0 / 0.5 scaling as analog_read_volt gives the signal.
  EXPECT_DOUBLE_EQ(signal, 4.0);
}

TEST(SecmBase, SecmTracesAndDeconvolution) {
  InitModule_SECMBase();
  EXPECT_FLOAT_EQ(DeconvFactor_SECMBase, 0.9f);
  // Numbers 81 and 90 pass with flags 0x04 and 0x05; 91 fails, and so does 85 with flag 0x00.
  EXPECT_TRUE(IsSecmTrace_SECMBase(0x04, 81));
  EXPECT_TRUE(IsSecmTrace_SECMBase(0x05, 90));
  EXPECT_FALSE(IsSecmTrace_SECMBase(0x04, 91));
  EXPECT_FALSE(IsSecmTrace_SECMBase(0x00, 85));
}

}  // namespace
