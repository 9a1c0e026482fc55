// The scan control in the demonstration, linked as the program links it:
// every SECM module started, the scan hooks installed, the run flags clear.
// LinkProtocolRun() adds the protocol interpreter for the scans that run a
// protocol at each point: a pool with the protocol "Point" (one Beep), the
// interpreter's SECM hooks, the test's own beep and protocol start.
#pragma once

#include "echem/SECMGlobal.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMProcs.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMScan.h"
#include "echem/SECMShearForce.h"
#include "echem/SECMShearForceRun.h"
#include "hardware/SecmRtBoardEmu.h"
#include "echem/tests/SecmFixture.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cstdio>
#include <memory>

// A start of the protocol `name` that the polls then run, as a run from the
// main loop goes on (the program's start runs it to its end).
inline bool StartNamedProtocol(StrRef name) {
  TreeNode protocol = nullptr;
  if (!FindProtocolByName_ProtProcs(name, protocol, 0)) return false;
  SwitchProtocol_ProtProcs(protocol);
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  return true;
}

class SecmScanning : public SecmTest {
 protected:
  void SetUp() override {
    SecmTest::SetUp();
    InitAllModules_SECMProcs();
    SetHardwareDefaults_109(HW_SECMGlobal);
    SECM_Demo_SECMGlobal = true;
    MurovIsActive_SECMGlobal = true;
    Settings_Setup.SECM = true;
    ClearFlags();
    ScanHooks_SECMProcs hooks;
    hooks.step = DoScan_SECMScan;
    hooks.start = StartScan_SECMScan;
    hooks.abort = AbortScan_SECMScan;
    hooks.stop = StopRunning_SECMScan;
    hooks.storeParams = SeriesParams_SECMScan;
    InstallScanHooks_SECMProcs(hooks);
  }

  void TearDown() override {
    if (pool_ != nullptr) {
      StopProtocol_ProtRun();
      InstallHooks_ProtRun({});
      InitEvents_ProtProcs();
    }
    InstallScanHooks_SECMProcs({});
    pool_.reset();
    Settings_Setup.SECM = false;
    ClearFlags();
    SecmTest::TearDown();
  }

  static void ClearFlags() {
    State_StimBase.acquiring = false;
    State_StimBase.scanAcquiring = false;
    State_StimBase.externalEvent = false;
    State_StimBase.protocolRunning = false;
  }

  // The emulated instrument with the board's data buffer that scans drain.
  void EmulatedScanBoard() {
    SECM_Demo_SECMGlobal = false;
    Emulated();
    InitModule_SECMScan();
    int32_t handle = 0;
    ASSERT_EQ(create_data_buffer_SECMGlobal(handle, 16384, 8), 0);
    HandleBuffer_SECMGlobal = handle;
  }

  // The emulated board with the shear-force unit set up and driven at its
  // resonance.
  void ShearForceUnit() {
    SECM_Demo_SECMGlobal = false;
    Emulated();
    HW_SECMGlobal.slotNumbers[4] = 10;  // the shear-force unit
    int32_t handle = 0;
    ASSERT_EQ(create_data_buffer_SECMGlobal(handle, 65536, 8), 0);
    HandleBuffer_SECMGlobal = handle;
    SetInitSettings_SECMShearForce();
    InitModule_SECMShearForce();
    InitModuleRun_SECMShearForce();
    Setup_SECMShearForce();
    SetFrequency_62(Board_SECMBoardEmu.resonanceHz);
  }

  // The shear-force unit over a surface 5 µm below the Z piezo's middle,
  // tilted `tilt` along X; approaches in 0.1 µm steps until the lock-in
  // amplitude has fallen by 0.5 V, then a pull-up of `pullup` metres.
  void EmulatedShearForce(double tilt, double pullup) {
    ASSERT_NO_FATAL_FAILURE(ShearForceUnit());
    SecmRtBoardEmu& board = Board_SECMBoardEmu;
    board.surfaceZ = -5.0;
    board.tiltX = tilt;
    SecmConstDistParams& cd = *CurrentParams_SECMShearForce();
    cd.breakValue = 0.5;  // V of the amplitude
    cd.piezoStepSize = 1e-7;
    cd.measureInt = 0.005;
    cd.pullupDistance = pullup;
    cd.baselineDelay = cd.measureDelay = 0.05;
    InitModule_SECMScan();
  }

  // The interpreter runs "Point" at each point of a scan: `beep` is its one
  // event, `exec` the program's start of a protocol by name.
  void LinkProtocolRun(void (*beep)(), bool (*exec)(StrRef, StrVar)) {
    pool_ = std::make_unique<TestPool_Prot>();
    Settings_Setup.WriteEvents = false;
    Settings_Setup.MinWaitTime = 0.0;
    State_StimBase.runStatus = RunStatus::Run;
    Hooks_ProtRun run{};
    run.now = [] { return Now_SECMGlobal(); };
    run.beep = beep;
    run.execProtocol = exec;
    run.secmEvent = SECM_Event_SECMProcs;
    run.protocolStop = ProtocolStop_SECMProcs;
    InstallHooks_ProtRun(run);
    InstallHooks_ProtProcs({});
    InitEvents_ProtProcs();
    InitModule_ProtRun();
    pool_->AddEvent(pool_->AddProtocol("Point"), ProtocolEventKind::Beep);
    std::snprintf(Inputs_SECMScan.sequence, sizeof Inputs_SECMScan.sequence, "%s", "Point");
  }

  // One main-loop poll, 10 ms on: the interpreter, then the SECM.
  static void Poll() {
    AdvanceClock_EmuClock(10'000'000);
    NextProtocol_ProtRun();
    PeriodicTask_SECMProcs();
  }

  // Polls until neither a scan nor a protocol runs; the polls, or -1 when
  // `limit` passed first.
  static int32_t RunToEnd(int32_t limit) {
    for (int32_t n = 1; n <= limit; ++n) {
      Poll();
      if (ScanFlag_SECMScan == 0 && !State_StimBase.protocolRunning) return n;
    }
    return -1;
  }

  std::unique_ptr<TestPool_Prot> pool_;
};
