/*
 * Runs the tip down as a state machine on ScanFlag_SECMScan. The start refuses fewer than two
 * points or no width, and in Z-piezo mode first relaxes a piezo sitting below -0.05. The sweep
 * step opens a one-sweep series, records the ZZ, piezo and input-1 start values and turns the stop
 * level into low and high bounds. After a 0.5 s settle, each ramp is set up on the board and
 * drained into the sweep. At its end the points are rotated to the front once shifting is on, and
 * the piezo is relaxed before the next ramp. A board scan state above 1 ends the tip down.
 */
#include "echem/SECMTipDown.h"

#include "base/TermIO.h"
#include "echem/SECMAq.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMLoop.h"
#include "echem/SECMMotion.h"
#include "echem/SECMScan.h"
#include "echem/SECMSettings.h"

#include <algorithm>
#include <cmath>

SecmTipDownParams ScanParam_SECMTipDown;

namespace {

SecmTipDownParams& TD() { return ScanParam_SECMTipDown; }

constexpr int16_t kRampStart = 1, kRamp = 2, kDrawBack = 3, kTipDownEnd = 4, kMakeSweep = 5, kTipDownBack = 16;

// Where the ramp's next point goes, and when a ramp may start: the probe
// settles first.
int32_t rampWritePos_ = 0;
double rampAt_ = 0.0;
// The ramp's points have been brought to the front.
bool rampFinished_ = false;

// Only the Z-piezo axis mode relaxes the piezo between ramps.
bool RelaxesPiezo() { return ScanParam_SECMScan.axisMode == static_cast<uint8_t>(ScanAxis_SECMScan::ZPiezo); }

}  // namespace

void FinishRamp_SECMTipDown() {
  const SecmTipDownParams& p = TD();
  // Nothing moves for the first ramp, whose shift flag is still false, and nothing moves twice for
  // one ramp, since only StartRamp clears rampFinished_.
  if (rampFinished_ || !p.shift || Series_SECMAq.sweeps.empty()) return;
  rampFinished_ = true;
  // Only sweep 0 is touched: the series MakeSweep opens has one sweep.
  for (int32_t k = 0; k < Series_SECMAq.traceCount; ++k)
    ShiftRamp_SECMTipDown(Series_SECMAq.sweeps[0].traces[k], p.received);
}

namespace {

void StopTipDown() {
  // The default motor speed is restored before the scan control stops.
  KeepDefaultSpeed_SECMScan();
  StopScan_SECMScan();
}


void MakeSweep() {
  SecmTipDownParams& p = TD();
  motor_set_velocity_SECMGlobal(50.0);
  p.shift = false;
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  // The ramp time sets the sample interval: 10 µm at 2 µm/s takes 5 s, which is 0.05 s a point
  // over 100 points. The x step is 1e-6·10/99 ≈ 1.01e-7 m.
  const double seconds = p.zTravel / std::fabs(p.speed);
  // The sweep runs over the distance travelled.
  if (!OpenSeries_SECMScan(p.points, 1, seconds / p.points, "m", 1e-6 * p.zTravel / (p.points - 1))) {
    StopTipDown();
    return;
  }
  // These start positions are what DoGotoStart returns to.
  p.zzStart = zz_sollpos_SECMGlobal;
  Update_SECM_State_SECMGlobal();
  p.zStart = piezo_get_z_pos_SECMGlobal();
  // The stop bounds are built around input 1 as read now.
  p.startValue = analog_read_volt_SECMGlobal(1);
  // The levels go to the board's ramp only: the oscilloscope's display
  // ranges are the user's settings and stay as they are.
  StopLevels_SECMTipDown(p.startValue, p.breakKind, p.stopLevel[p.breakKind != 0 ? 1 : 0], p.low, p.high);
  if (DebugMode_SECMGlobal) WriteLine_TermIO("TD: Clearing RT buffers");
  rampAt_ = Now_SECMGlobal() + 0.5;
  ScanFlag_SECMScan = kRampStart;
}

void StartRamp() {
  SecmTipDownParams& p = TD();
  // Waits out the 0.5 s settle set by MakeSweep or by the draw back.
  if (Now_SECMGlobal() < rampAt_) return;
  p.received = 0;
  rampFinished_ = false;
  // The ramp writes from the sweep's last point downwards.
  rampWritePos_ = p.points - 1;
  Do_Init_RT_Parameters_SECMGlobal(0, 0.0, -1.0, p.zTravel, p.speed, p.low, p.high, static_cast<uint32_t>(p.points),
                                   p.inputKinds[0], p.inputKinds[1], p.inputKinds[2], 5);
  ScanFlag_SECMScan = kRamp;
}

void CollectRamp() {
  SecmTipDownParams& p = TD();
  // A board scan state above 1 ends the tip down. If a drain in the same call completes or fails,
  // it writes kDrawBack afterwards, and that later value stands.
  if (GetScanState_SECMGlobal() > 1) ScanFlag_SECMScan = kTipDownEnd;
  // The demonstration's board brings neither data nor a ramp end.
  if (SECM_Demo_SECMGlobal) return;
  // At most the points still missing are asked for. A negative count ends the ramp just as a full
  // one does.
  const int32_t stored = DrainBuffer_SECMAq(1, rampWritePos_, -1, p.points - p.received, p.inputKinds,
                                            ScanParam_SECMScan.traceCount);
  if (stored > 0) p.received += stored;
  if (stored < 0 || p.received >= p.points) {
    DoStopScanTask_SECMGlobal();
    ScanFlag_SECMScan = kDrawBack;
  }
}

void RampDrawBack() {
  SecmTipDownParams& p = TD();
  FinishRamp_SECMTipDown();
  // Any points from this ramp make every later ramp shift.
  p.shift = p.received > 0;
  if (RelaxesPiezo()) piezo_z_relax_SECMGlobal(p.zTravel, p.zStart, std::fabs(SpeedAndDirection_SECMScan), true);
  rampAt_ = Now_SECMGlobal() + 0.5;
  ScanFlag_SECMScan = kRampStart;
}

}  // namespace

void StopLevels_SECMTipDown(double start, uint8_t kind, double level, double& low, double& high) {
  // Kind 0 takes a percentage of |start|: start -2.0 with level 10 gives d = 0.2, so low -2.2 and
  // high -1.8. Kind 1 uses the level itself as d.
  const double d = kind == 0 ? std::fabs(start) / 100.0 * level : level;
  low = start - d;
  high = start + d;
}

void ShiftRamp_SECMTipDown(std::vector<float>& trace, int32_t received) {
  const auto n = static_cast<int32_t>(trace.size());
  // A ramp that brought nothing or filled the whole trace leaves it as it is. Otherwise the last
  // `received` values come first: a b c d e with received 2 becomes d e a b c.
  if (received <= 0 || received >= n) return;
  std::rotate(trace.begin(), trace.begin() + (n - received), trace.end());
}

void InitModule_SECMTipDown() {
  ScanParam_SECMTipDown = SecmTipDownParams{};
  rampWritePos_ = 0;
  rampAt_ = 0.0;
  rampFinished_ = false;
}

void InitParameters_SECMTipDown() {
  const SecmScanInputs& in = Inputs_SECMScan;
  SecmTipDownParams& p = TD();
  p = SecmTipDownParams{};
  p.zTravel = in.width;
  p.speed = SpeedAndDirection_SECMScan;
  p.stopLevel[0] = in.stopLevel[0];
  p.stopLevel[1] = in.stopLevel[1];
  p.breakKind = in.stopKind;
  p.points = in.xSamples;
  // The first input's kind is the channel less one, or 0 for a channel of 0 or below; the other
  // two are taken as they are.
  p.inputKinds[0] = static_cast<uint8_t>(in.channel[0] > 0 ? in.channel[0] - 1 : 0);
  p.inputKinds[1] = in.channel[1];
  p.inputKinds[2] = in.channel[2];
  // Approach mode 0 ramps with the Z piezo, and any other mode with the ZZ motor.
  ScanParam_SECMScan.axisMode =
      static_cast<uint8_t>(in.approachMode == 0 ? ScanAxis_SECMScan::ZPiezo : ScanAxis_SECMScan::ZZ);
  ScanParam_SECMScan.mode = ScanMode_SECMScan::TipDown;
}

bool DoStartScan_SECMTipDown() {
  const SecmTipDownParams& p = TD();
  if (p.points < 2 || !(p.zTravel > 0.0)) {
    WriteLine_TermIO("Murovelde: a tip down needs a width and at least 2 points.");
    return false;
  }
  const double z = piezo_get_z_pos_SECMGlobal();
  // A piezo below -0.05 is relaxed by -z towards 0 at speed 10 before the sweep is made.
  if (RelaxesPiezo() && z < -0.05) piezo_z_relax_SECMGlobal(-z, 0.0, 10.0, true);
  ScanFlag_SECMScan = kMakeSweep;
  return true;
}

void DoScan_SECMTipDown() {
  // The piezo's position is refreshed on every call, whatever the state.
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("TD: ScanFlag: ");
    WriteInt_TermIO(ScanFlag_SECMScan, 0);
    WriteLn_TermIO();
  }
  switch (ScanFlag_SECMScan) {
    case kMakeSweep: MakeSweep(); break;
    case kRampStart: StartRamp(); break;
    case kRamp: CollectRamp(); break;
    case kDrawBack: RampDrawBack(); break;
    case kTipDownEnd: StopTipDown(); break;
    case kTipDownBack:
      // The go back waits only for the motors to stop, with no settling time.
      if (motor_IsMoving_SECMGlobal()) return;
      SECM_Event_GoBackDone_SECMScan();
      InitialStartReached_SECMScan();
      break;
    default: UnknownFlag_SECMScan("TipDown Scan: unknown scan flag: "); break;
  }
}

void DoGotoStart_SECMTipDown() {
  const SecmTipDownParams& p = TD();
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZZ), p.zzStart);
  motor_lauf_SECMGlobal(static_cast<uint8_t>(SecmAxis::ZPiezo), p.zStart);
  ScanFlag_SECMScan = kTipDownBack;
}
