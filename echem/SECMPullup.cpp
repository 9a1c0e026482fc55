/*
 * Runs the pull-up scan as a small state machine driven by the SECM scan control.
 * InitParameters_SECMPullup copies the Scan window's values and the Z piezo position into
 * ScanParam_SECMPullup. DoStartScan_SECMPullup checks them, opens the series and starts the
 * board's loop. Each poll of DoScan_SECMPullup then drains samples until all points have arrived,
 * and DoStopScan_SECMPullup moves the piezo to the travel's end. DoGotoStart_SECMPullup instead
 * steps ScanFlag_SECMScan through the go back states, which return the piezo to zStart and end in
 * InitialStartReached_SECMScan.
 */
#include "echem/SECMPullup.h"

#include "base/TermIO.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMotion.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"
#include "shell/Alert.h"

#include <cmath>

SecmPullupParams ScanParam_SECMPullup;

namespace {

SecmPullupParams& PU() { return ScanParam_SECMPullup; }

int32_t pullupWritePos_ = 0;

constexpr int16_t kPulling = 1, kPullupBack = 16, kPullupBackWait = 17, kPullupBackDone = 18;

// The largest admissible count: a sample per 10 ms of travel at most.
bool PullupSamplesFit() {
  SecmPullupParams& p = PU();
  // width / |speed| is the travel time in seconds, so 100 times it counts 10 ms intervals, and one
  // is added for the first sample: 10 µm at 1 µm/s gives 1001, which GetXSamplesDown_SECMScan may
  // lower further. A refused count is written back as the window's sample count.
  const uint32_t possible =
      GetXSamplesDown_SECMScan(static_cast<uint32_t>(std::lround(100.0 * p.width / std::fabs(p.speed)) + 1));
  if (static_cast<int64_t>(possible) >= p.points) return true;
  Inputs_SECMScan.xSamples = static_cast<int32_t>(possible);
  WriteString_TermIO("Murovelde: too many samples. Max samples = ");
  WriteInt_TermIO(static_cast<int32_t>(possible), 0);
  WriteLn_TermIO();
  return false;
}

void ReadPullup() {
  SecmPullupParams& p = PU();
  // The step's sign follows the speed, as the write position's start in DoStartScan_SECMPullup
  // does: 0 for a positive speed, points - 1 for a negative one.
  const int32_t step = p.speed > 0.0 ? 1 : -1;
  const int32_t stored = DrainBuffer_SECMAq(1, pullupWritePos_, step, p.points - p.pointIndex, p.inputKinds,
                                            ScanParam_SECMScan.traceCount);
  if (stored < 0) {
    StopScan_SECMScan();
    return;
  }
  p.pointIndex += stored;
  // Only the batch that completes the series computes the speed error and stops: 10 µm at 2 µm/s
  // plans 5 s, so 5.5 s on the timer gives 10 %.
  if (p.pointIndex < p.points) return;
  p.speedError = SpeedError_SECMScan(Get_timer_SECMGlobal() - p.startTime, p.width, p.speed);
  DoStopScan_SECMPullup();
}

}  // namespace

void InitModule_SECMPullup() {
  ScanParam_SECMPullup = SecmPullupParams{};
  pullupWritePos_ = 0;
}

void InitParameters_SECMPullup() {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmPullupParams& p = PU();
  p = SecmPullupParams{};
  p.width = in.width;
  p.speed = SpeedAndDirection_SECMScan;
  // Start and reference are both the current piezo position: the go back returns to zStart, and
  // the end move measures from zRef.
  p.zStart = p.zRef = piezo_get_z_pos_SECMGlobal();
  p.points = in.xSamples;
  // The first channel is stored one lower, with 0 kept as 0, the same mapping OpenSeries_SECMScan
  // gives its sequence's mode.
  p.inputKinds[0] = static_cast<uint8_t>(in.channel[0] > 0 ? in.channel[0] - 1 : 0);
  p.inputKinds[1] = in.channel[1];
  p.inputKinds[2] = in.channel[2];
  ScanParam_SECMScan.axisMode = static_cast<uint8_t>(ScanAxis_SECMScan::ZPiezo);
  ScanParam_SECMScan.mode = ScanMode_SECMScan::PullUp;
}

void DoStartScan_SECMPullup() {
  SecmPullupParams& p = PU();
  p.direction = p.speed > 0.0 ? 1.0 : -1.0;
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal = Now_SECMGlobal();
  // Every spacing divides by points - 1.
  if (p.points < 2 || !(p.width > 0.0)) {
    WriteLine_TermIO("Murovelde: a pull-up needs a width and at least 2 points.");
    StopScan_SECMScan();
    return;
  }
  if (!PullupSamplesFit()) {
    StopScan_SECMScan();
    return;
  }
  if (piezo_exceeds_range_SECMGlobal(piezo_get_z_pos_SECMGlobal() + p.direction * p.width)) {
    OK_Alert("Murovelde: Piezo out of range ");
    StopScan_SECMScan();
    return;
  }
  pullupWritePos_ = p.speed > 0.0 ? 0 : p.points - 1;
  motor_set_counter_input_SECMGlobal(static_cast<uint8_t>(SecmAxis::XX));
  // The sample interval is the travel time divided by the point count, and the X step converts the
  // width from µm to metres: 20 µm over 11 points gives 2e-6 m.
  const double seconds = p.width / std::fabs(p.speed);
  // The sweep runs over the distance travelled.
  if (!OpenSeries_SECMScan(p.points, 1, seconds / p.points, "m", p.width / 1e6 / (p.points - 1))) {
    StopScan_SECMScan();
    return;
  }
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  Update_SECM_State_SECMGlobal();
  Do_Init_RT_Parameters_SECMGlobal(motor_get_pos_counts_SECMGlobal(), 0.0, p.direction, p.width, p.speed, 0.0, 0.0,
                                   static_cast<uint32_t>(p.points), p.inputKinds[0], p.inputKinds[1],
                                   p.inputKinds[2], 4);
  motor_set_velocity_SECMGlobal(std::fabs(p.speed));
  WriteLine_TermIO("--> PullUp started");
  // The timer is read only after the loop is set up, and kPulling is set last, so from the next
  // poll on DoScan_SECMPullup drains samples.
  p.startTime = Get_timer_SECMGlobal();
  ScanFlag_SECMScan = kPulling;
}

void DoScan_SECMPullup() {
  const SecmPullupParams& p = PU();
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  switch (ScanFlag_SECMScan) {
    case kPulling: ReadPullup(); break;
    // kPullupBack only advances, so the wait for the motor starts on the following poll.
    case kPullupBack: ScanFlag_SECMScan = kPullupBackWait; break;
    case kPullupBackWait:
      if (motor_IsMoving_SECMGlobal()) return;
      piezo_z_relax_SECMGlobal(p.zStart - piezo_get_z_pos_SECMGlobal(), p.zStart, 25.0, false);
      ScanFlag_SECMScan = kPullupBackDone;
      break;
    case kPullupBackDone:
      // GoBackDone releases the protocol's wait, and InitialStartReached_SECMScan clears the step
      // to 0, which ends the state machine.
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      break;
    default: UnknownFlag_SECMScan("Murovelde PullUp: unknown scan flag:"); break;
  }
}

void DoGotoStart_SECMPullup() { ScanFlag_SECMScan = kPullupBack; }

void DoStopScan_SECMPullup() {
  const SecmPullupParams& p = PU();
  StopScan_SECMScan();
  KeepDefaultSpeed_SECMScan();
  motor_get_pos_SECMGlobal(0);
  // StopScan_SECMScan can itself start a go back through SECM_Event_Terminated_SECMScan, which
  // leaves ScanFlag_SECMScan non-zero; in that case the end move is skipped.
  if (GoBackWaiting_SECMGlobal || ScanFlag_SECMScan != 0) return;
  const double c = HW_SECMGlobal.direction[2] < 0 ? -1.0 : 1.0;
  // For a nonzero speed both branches give zRef plus the width in the speed's sign, whatever c is.
  // With c = -1 and speed 5, speed * c < 0, so end = zRef - width * -1 = zRef + width.
  const double end = p.speed * c > 0.0 ? p.zRef + p.width * c : p.zRef - p.width * c;
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), end);
}
