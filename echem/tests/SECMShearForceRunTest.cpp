#include "echem/SECMAq.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMLoop.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "echem/SECMShearForceWindow.h"
#include "echem/tests/SecmScanFixture.h"
#include "platform/Responder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The distance control on the lock-in amplitude, with the shear-force unit.
class SecmShearForceRun : public SecmScanning {
 protected:
  void SetUp() override {
    SecmScanning::SetUp();
    HW_SECMGlobal.slotNumbers[4] = 10;
    SetInitSettings_SECMShearForce();
    InitModule_SECMShearForce();
    InitModuleRun_SECMShearForce();
  }
  void TearDown() override {
    if (IsZTrackActive_SECMShearForce()) DoStartZTrack_SECMShearForce();
    if (IsSpectraRunning_SECMShearForce()) RecordSpectra_SECMShearForce();
    SecmScanning::TearDown();
  }

  // The emulated board with the data buffer the runs read.
  void EmulatedBoard() {
    SECM_Demo_SECMGlobal = false;
    Emulated();
    HW_SECMGlobal.slotNumbers[4] = 10;
    int32_t handle = 0;
    ASSERT_EQ(create_data_buffer_SECMGlobal(handle, 65536, 8), 0);
    HandleBuffer_SECMGlobal = handle;
  }

  // Main-loop polls 10 ms apart while `running` holds; the polls, or -1
  // when `limit` passed first.
  template <typename Running>
  static int32_t PollWhile(Running running, int32_t limit) {
    for (int32_t n = 1; n <= limit; ++n) {
      AdvanceClock_EmuClock(10'000'000);
      PeriodicTask_SECMProcs();
      if (!running()) return n;
    }
    return -1;
  }
};

// 200 to 800 kHz at one sample a kHz: 601 points a 25 ms after a second of
// settling; the amplitude peaks at the emulated tip's resonance, within one
// step of the frequency axis, and the oscillator returns to the mode's
// frequency.
TEST_F(SecmShearForceRun, AnEmulatedSpectrumShowsTheResonanceWithinOneStep) {
  EmulatedBoard();
  Setup_SECMShearForce();
  SecmSpectrumSettings& band = Spectrum_SECMShearForce;
  band = {800000.0, 200000.0, 0, 1, 0.0};  // exchanged before use
  const double started = Seconds();
  ASSERT_TRUE(StartSpectraScan_SECMShearForce());
  ASSERT_TRUE(IsSpectraRunning_SECMShearForce());
  EXPECT_EQ(band.fStart, 200000.0);
  EXPECT_EQ(SpectraParam_SECMShearForce.points, 601);
  EXPECT_NEAR(SpectraParam_SECMShearForce.sweepRate, 39933.44, 0.01);
  EXPECT_EQ(ScanParam_SECMScan.mode, 10);
  const double swept = Seconds();
  EXPECT_GE(swept - started, 1.0) << "the oscillator settles at the start frequency first";
  // The poll that finds the last point (stopping takes the controller's
  // time of its own).
  double found = 0.0;
  for (int32_t n = 0; n < 2000 && IsSpectraRunning_SECMShearForce(); ++n) {
    AdvanceClock_EmuClock(10'000'000);
    found = Seconds();
    PeriodicTask_SECMProcs();
  }
  ASSERT_FALSE(IsSpectraRunning_SECMShearForce());
  EXPECT_NEAR(found - swept, 601 * 0.025, 0.02);
  EXPECT_EQ(SpectraParam_SECMShearForce.pointsTaken, 601);
  ASSERT_EQ(Series_SECMAq.sweeps.size(), 1u);
  const std::vector<float>& amplitude = Series_SECMAq.sweeps[0].traces[0];
  const std::vector<float>& phase = Series_SECMAq.sweeps[0].traces[1];
  ASSERT_EQ(amplitude.size(), 601u);
  const auto peak = std::max_element(amplitude.begin(), amplitude.end()) - amplitude.begin();
  const double step = (band.fEnd - band.fStart) / 600.0;
  EXPECT_LE(std::fabs(band.fStart + static_cast<double>(peak) * step - Board_SECMBoardEmu.resonanceHz), step);
  EXPECT_NEAR(amplitude[static_cast<size_t>(peak)], Board_SECMBoardEmu.freeAmplitude, 0.05);
  // The phase turns through 90° at the resonance.
  EXPECT_GT(phase.front(), 170.0f);
  EXPECT_LT(phase.back(), 10.0f);
  EXPECT_NEAR(phase[static_cast<size_t>(peak)], 90.0, 10.0);
  EXPECT_NEAR(Board_SECMBoardEmu.oscVolts, FrequencyToVolts_47(CurrentParams_SECMShearForce()->frequency), 1e-6);
  EXPECT_FALSE(Scanning_SECMAq());
}

// A band narrower than 10 kHz is refused with the alert and starts
// nothing; exactly 10 kHz runs. The demonstration's board brings two
// points a poll.
TEST_F(SecmShearForceRun, TheBandMustSpanTenKilohertz) {
  Setup_SECMShearForce();
  struct Case {
    double fEnd;
    bool runs;
  } cases[] = {{209900.0, false}, {210000.0, true}};
  for (const Case& c : cases) {
    Reset_Responder();
    Spectrum_SECMShearForce = {200000.0, c.fEnd, 0, 1, 0.0};
    RecordSpectra_SECMShearForce();
    EXPECT_EQ(IsSpectraRunning_SECMShearForce(), c.runs) << c.fEnd;
    EXPECT_EQ(Asked("\"End frequency\" must be > \"Start frquency\" + 10 kHz "), !c.runs) << c.fEnd;
    if (!c.runs) continue;
    EXPECT_EQ(SpectraParam_SECMShearForce.points, 11);
    AdvanceClock_EmuClock(10'000'000);
    PeriodicTask_SECMProcs();
    EXPECT_EQ(SpectraParam_SECMShearForce.pointsTaken, 2);
    EXPECT_EQ(PollWhile([] { return IsSpectraRunning_SECMShearForce(); }, 10), 5);
    EXPECT_EQ(SpectraParam_SECMShearForce.pointsTaken, 11);
  }
}

// With 3 points left and 5 records waiting, 3 are stored and the spectrum
// ends; a point that cannot be stored ends it too.
TEST_F(SecmShearForceRun, TheLastPointEndsTheSpectrum) {
  Setup_SECMShearForce();
  Spectrum_SECMShearForce = {200000.0, 210000.0, 0, 1, 0.0};
  RecordSpectra_SECMShearForce();
  ASSERT_TRUE(IsSpectraRunning_SECMShearForce());
  SpectraParam_SECMShearForce.pointsTaken = SpectraParam_SECMShearForce.pointIndex = 8;
  const float records[15] = {1, 10, 0, 2, 20, 0, 3, 30, 0, 4, 40, 0, 5, 50, 0};
  EXPECT_EQ(StoreSpectrumRecords_SECMShearForce(records, 5), 3);
  EXPECT_EQ(ReadTrace_SECMAq(1, 1, 10), 3.0);
  EXPECT_EQ(ReadTrace_SECMAq(1, 2, 8), 10.0);
  EXPECT_EQ(SECMState_SECMGlobal.sfAmplitude, 1.0f) << "the first record of a read is the readout's";
  AdvanceClock_EmuClock(10'000'000);
  PeriodicTask_SECMProcs();
  EXPECT_FALSE(IsSpectraRunning_SECMShearForce());

  RecordSpectra_SECMShearForce();
  ASSERT_TRUE(IsSpectraRunning_SECMShearForce());
  SpectraParam_SECMShearForce.pointIndex = 11;  // past the traces' end
  EXPECT_EQ(StoreSpectrumRecords_SECMShearForce(records, 5), 0);
  EXPECT_FALSE(IsSpectraRunning_SECMShearForce());
}

// On the emulated board the tracking loop holds the lock-in amplitude at
// the set point while the probe crosses a tilted surface: the Z piezo
// climbs with it. Track again stops it; the piezo at the end of its travel
// stops it too.
TEST_F(SecmShearForceRun, ZTrackingHoldsTheSetPointOverATiltedSurface) {
  EmulatedBoard();
  Setup_SECMShearForce();
  SecmRtBoardEmu& board = Board_SECMBoardEmu;
  SetFrequency_62(board.resonanceHz);
  board.surfaceZ = -10.0;
  board.tiltX = 0.05;
  const double setPoint = CurrentZTrack_SECMShearForce()->setPoint;
  DoStartZTrack_SECMShearForce();
  ASSERT_TRUE(IsZTrackActive_SECMShearForce());
  EXPECT_EQ(PollWhile([] { return IsZTrackActive_SECMShearForce(); }, 300), -1);
  double amplitude = 0.0, phase = 0.0;
  LockIn_SecmRtBoardEmu(board, amplitude, phase);
  EXPECT_NEAR(amplitude, setPoint, 0.01);
  const double zBefore = Position_SecmPiezoStageEmu(board.stage, 2);
  // The X piezo crosses 80 µm in 8 s: the surface rises 4 µm under the tip.
  double worst = 0.0;
  for (int32_t step = 1; step <= 800; ++step) {
    const double x = 0.1 * step;
    Drive_SecmPiezoStageEmu(board.stage, 0,
                            static_cast<int32_t>(std::lround((1.0 + x / board.stage.axis[0].rangeUm * 10.0) * 1e6)));
    ASSERT_EQ(PollWhile([] { return IsZTrackActive_SECMShearForce(); }, 1), -1) << step;
    LockIn_SecmRtBoardEmu(board, amplitude, phase);
    worst = std::max(worst, std::fabs(amplitude - setPoint));
  }
  EXPECT_LT(worst, 0.05);
  EXPECT_NEAR(Position_SecmPiezoStageEmu(board.stage, 2) - zBefore, 4.0, 0.1);
  DoStartZTrack_SECMShearForce();
  EXPECT_FALSE(IsZTrackActive_SECMShearForce());
  EXPECT_FALSE(board.loopRunning);

  // A surface out of the piezo's reach: the loop runs to its end.
  board.surfaceZ = -200.0;
  DoStartZTrack_SECMShearForce();
  ASSERT_TRUE(IsZTrackActive_SECMShearForce());
  EXPECT_GT(PollWhile([] { return IsZTrackActive_SECMShearForce(); }, 3000), 0);
  EXPECT_FALSE(IsZTrackActive_SECMShearForce());
}

// A pause leaves the Track switch as it is; a sync starts tracking again
// only with the switch on.
TEST_F(SecmShearForceRun, ASyncRestartsTrackingOnlyWithTheSwitchOn) {
  EmulatedBoard();
  Setup_SECMShearForce();
  DoStartZTrack_SECMShearForce();
  DoPauseZTrack_SECMShearForce();
  EXPECT_FALSE(IsZTrackActive_SECMShearForce());
  EXPECT_FALSE(Board_SECMBoardEmu.loopRunning);
  EXPECT_TRUE(TrackSwitch_SECMShearForce());
  SyncZTrack_SECMShearForce();
  EXPECT_TRUE(IsZTrackActive_SECMShearForce());
  EXPECT_TRUE(Board_SECMBoardEmu.loopRunning);
  DoStartZTrack_SECMShearForce();
  EXPECT_FALSE(TrackSwitch_SECMShearForce());
  SyncZTrack_SECMShearForce();
  EXPECT_FALSE(IsZTrackActive_SECMShearForce());
}

}  // namespace
