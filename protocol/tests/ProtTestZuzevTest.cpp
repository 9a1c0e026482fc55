// The TestZuzev event gives one test zuzev, whose resistance the protocol
// then finds in "SealResistance".
#include "amplifier/Amplifier.h"
#include "amplifier/StimSeal.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtProcs.h"
#include "protocol/ProtRun.h"
#include "protocol/tests/ProtTestSupport.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <string>

namespace prottestzuzev {
namespace {

using K = ProtocolEventKind;

// Stands in for the protocol clock through the ProtRun now hook. SetUp sets it to 100.0 and
// nothing advances it, so every time read during a run is the same.
double clockNow = 0.0;
// Counts calls to the StimSeal draw hook; one TestZuzev event is expected to draw exactly one
// picture.
int32_t draws = 0;

class ProtTestZuzev : public ::testing::Test {
 protected:
  // Each global the test changes is saved before it is overwritten, so TearDown can put back the
  // setup that the other tests see.
  void SetUp() override {
    clockNow = 100.0;
    draws = 0;
    Hooks_ProtRun h{};
    h.now = [] { return clockNow; };
    InstallHooks_ProtRun(h);
    InstallHooks_ProtProcs({});
    InitEvents_ProtProcs();
    InitModule_ProtRun();
    Hooks_StimSeal seal;
    seal.draw = [](const TestZuzevPicture&) { ++draws; };
    InstallHooks_StimSeal(seal);
    Reset_StimSeal();
    saved = Settings_Setup;
    savedKind = State_StimBase.amplifierKind;
    savedMode = State_StimBase.recordingMode;
    savedRange = State_StimBase.daRange;
    // A fixed range and the same conversion factor on both DAC and ADC channels make the computed
    // resistance independent of whatever setup was loaded before.
    State_StimBase.daRange = 10.24;
    for (int32_t c : {0, 1}) {
      savedUnits[c][0] = DacUnitsPerVolt_JVTBase[c];
      savedUnits[c][1] = AdcUnitsPerVolt_JVTBase[c];
      DacUnitsPerVolt_JVTBase[c] = AdcUnitsPerVolt_JVTBase[c] = 3200.0;
    }
    savedIO = IO_Digitizer;
    savedAmplifier = State_Amplifier;
    // Unit scale on every digitizer channel, so the templates reach the resistance calculation
    // unscaled.
    for (DigitizerChannel& c : IO_Digitizer.da) c.scale = 1.0;
    for (DigitizerChannel& c : IO_Digitizer.ad) c.scale = 1.0;
    State_StimBase.runStatus = RunStatus::Run;
    State_StimBase.protocolRunning = false;
    State_StimBase.acquiring = false;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
    State_StimBase.recordingMode = static_cast<uint8_t>(RecordingMode::WholeCell);
    State_Amplifier.clampActive = true;
    Settings_Setup.WriteEvents = false;
    Settings_Setup.VCDuration = 0.005;
    Settings_Setup.TestAmplitude = 0.01;
    Settings_Setup.TestZuzevKind = 1;
    Settings_Setup.TestVScale = 10.0;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.VmonInScale = 1.0;
    Settings_Setup.VCStimScale = 1.0;
    // Cleared so that a nonzero value after the run can only come from the TestZuzev event.
    Settings_Setup.SealResistance.value = 0.0;
  }
  void TearDown() override {
    // The protocol is stopped before the settings and hooks it uses are restored.
    StopProtocol_ProtRun();
    Settings_Setup = saved;
    State_StimBase.amplifierKind = savedKind;
    State_StimBase.recordingMode = savedMode;
    State_StimBase.daRange = savedRange;
    for (int32_t c : {0, 1}) {
      DacUnitsPerVolt_JVTBase[c] = savedUnits[c][0];
      AdcUnitsPerVolt_JVTBase[c] = savedUnits[c][1];
    }
    IO_Digitizer = savedIO;
    State_Amplifier = savedAmplifier;
    Reset_StimSeal();
    InstallHooks_StimSeal({});
    InstallHooks_ProtRun({});
    InitEvents_ProtProcs();
  }
  SettingsRecord saved{};
  uint8_t savedKind = 0, savedMode = 0;
  double savedRange = 0.0;
  double savedUnits[2][2] = {};
  DigitizerChannels savedIO{};
  AmplifierRun savedAmplifier{};
  TestPool_Prot pool;
};

// Without an interface the templates stand in for the samples: the
// scaling's simulated cell answers 10 mV with 100 pA.
TEST_F(ProtTestZuzev, EventRunsOneTestZuzev) {
  // With the interface open, real samples would replace the simulated cell and the expected value
  // would not hold.
  ASSERT_EQ(Status_JVT(), InterfaceState::Closed);
  TreeNode p = pool.AddProtocol("Seal");
  pool.AddEvent(p, K::TestZuzev, 0, 0.0);
  SwitchProtocol_ProtProcs(p);
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  NextProtocol_ProtRun();
  EXPECT_EQ(draws, 1);
  // 10 mV over 100 pA gives 0.01 / 1e-10 = 1e8 ohms, checked to within 100 ohms.
  EXPECT_NEAR(Settings_Setup.SealResistance.value, 100e6, 1.0e2);
  // No notebook line may report the event as skipped.
  for (const std::string& line : Notebook_ProtTest) EXPECT_EQ(line.find("skipped"), std::string::npos) << line;
}

}  // namespace
}  // namespace prottestzuzev
