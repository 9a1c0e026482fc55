// The window's automatic compensations on an emulated YMP16 with a pipette
// and a cell on its probe: its buttons find C-fast, C-slow and the leak as
// the driver's own runs do, a failed run lights its indicator, and tracking
// follows a cell that grows on the emulated clock.
#include "amplwin/tests/AmplWindowFixture.h"
#include "amplwin/VavudUdi5.h"
#include "amplwin/Ymp5Debug.h"

#include "base/Strings.h"
#include "hardware/Ymp5BoardEmu.h"
#include "hardware/Ymp5CellEmu.h"
#include "interface/JVT.h"
#include "interface/JVTState.h"
#include "platform/Responder.h"
#include "y5/Y5Hooks.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Init.h"
#include "y5/Y5ScaleFiles.h"
#include "y5/Ymp5Menus.h"

#include <fstream>
#include <vector>

namespace {

using namespace ampl;
using linkstest::EmuNow;
using linkstest::EmuWait;

Ymp5CellParams Bath() { return Ymp5CellParams{.Cp = 4e-12, .tauP = 2e-6, .Gseal = 1e-7, .offset = 0.004}; }

Ymp5CellParams Cell(double cm) {
  return Ymp5CellParams{.Cp = 4e-12, .tauP = 2e-6, .Cm = cm, .Rs = 6e6, .Gm = 5e-10, .Gseal = 1e-9};
}

class AmplAuto : public AmplWindowTest {
 protected:
  // One YMP16 behind a KYV3200, started with its calibration, its window
  // open, a pipette in the bath.
  void SetUp() override {
    AmplWindowTest::SetUp();
    ASSERT_TRUE(Init(InterfaceType::Kyv3200));
    ASSERT_TRUE(AttachCommandPort_JvtEmu(device_, FrameworkOutput_JVT(9)));
    const int32_t dacs[4] = {FrameworkOutput_JVT(3), FrameworkOutput_JVT(2), FrameworkOutput_JVT(1),
                             FrameworkOutput_JVT(0)};
    ASSERT_TRUE(AttachYmp5Rack_JvtEmu(device_, 1, true, FrameworkInput_JVT(7), dacs));
    Switch("Y16Version.On", "X12Y34S1");
    Assign_Strings(SerialNumber_Y5Base, "X12Y34");
    LoadDefaults_Y5Scale();
    Scale_Y5Scale.BoardVersion = 'S';
    uint8_t file[kScaleFileSize_Y5ScaleFiles];
    int32_t length = 0;
    ScaleToFile_Y5ScaleFiles(Scale_Y5Scale, file, length);
    std::ofstream(folder_ / "SCALE-X12Y34.YMP", std::ios::binary).write(reinterpret_cast<const char*>(file), length);
    Y5CFastTable table = {};
    std::vector<uint8_t> cfast(kCFastFileSize_Y5ScaleFiles);
    CFastToFile_Y5ScaleFiles(table, cfast.data(), length);
    std::ofstream(folder_ / "CFAST-X12Y34.YMP", std::ios::binary)
        .write(reinterpret_cast<const char*>(cfast.data()), length);
    SerialNumber_Y5Base[0] = 0;
    InitAllModules_Y5Init();
    Reset_Responder();
    SetAutoAnswer_Responder(AutoAnswer::Always);
    bool noHardware = true, quit = true;
    InitializeAndCheckForLife_Ymp5Init(3, false, false, true, true, noHardware, quit);
    ASSERT_FALSE(noHardware);
    ComputedCFast_Y5Base = false;
    SetRange_Y5Panel(1);
    SetGain_Y5Panel(2);
    SetVHold_Y5Panel(0);
    Flush_Y5Panel();
    Settings_Setup.ShowCapTrack = true;
    ASSERT_NO_FATAL_FAILURE(Open());
    Attach(Bath());
  }
  void TearDown() override {
    InstallTrackProcs_VavudUdi5({});
    Settings_Setup.ShowCapTrack = false;
    WriteCapTrack_Ymp5Base = false;
    AmplWindowTest::TearDown();
  }
  void Attach(const Ymp5CellParams& cell) {
    ASSERT_TRUE(AttachYmp5Cell_JvtEmu(device_, 0, cell, FrameworkInput_JVT(State_Y5Types.ImonAdc),
                                      EmulatedBoardAnalog_Y5Hooks));
  }
  static bool On(int32_t item) { return *static_cast<const bool*>(Item(item).ValueRef); }
};

TEST_F(AmplAuto, TheButtonsCompensateTheCell) {
  Execute_ModDialog(&Dialog_Ymp5Base, kAutoCFast);
  const Y5State& s = State_Y5Types;
  EXPECT_NEAR(s.CFastAmp1 + s.CFastAmp2, Bath().Cp, 2e-14);
  EXPECT_FALSE(On(kCFastError));
  Refresh_AmplWinProcs();
  EXPECT_NEAR(*static_cast<double*>(Item(kCFastTot).ValueRef), Bath().Cp, 2e-14);

  const Ymp5CellParams cell = Cell(22e-12);
  Attach(cell);
  Execute_ModDialog(&Dialog_Ymp5Base, kAutoCSlow);
  EXPECT_NEAR(s.CSlow / cell.Cm, 1.0, 0.1);
  EXPECT_NEAR(s.GSeries * cell.Rs, 1.0, 0.1);
  EXPECT_FALSE(On(kCSlowError));
  EXPECT_EQ(*static_cast<double*>(Item(kCSlow).ValueRef), s.CSlow);

  Attach(Ymp5CellParams{.Gseal = 2e-9});
  SetVHold_Y5Panel(-0.06);
  Flush_Y5Panel();
  Execute_ModDialog(&Dialog_Ymp5Base, kAutoGLeak);
  EXPECT_NEAR(s.GLeak, 2e-9, 0.05e-9);
}

TEST_F(AmplAuto, AFailedRunLightsItsIndicatorAndItsClickRunsAgain) {
  const double timeout = TimeoutCFast_Y5Base;
  TimeoutCFast_Y5Base = 0.05;
  Execute_ModDialog(&Dialog_Ymp5Base, kAutoCFast);
  EXPECT_TRUE(On(kCFastError));
  TimeoutCFast_Y5Base = timeout;
  Execute_ModDialog(&Dialog_Ymp5Base, kCFastError);
  EXPECT_FALSE(On(kCFastError));
  EXPECT_NEAR(State_Y5Types.CFastAmp1 + State_Y5Types.CFastAmp2, Bath().Cp, 2e-14);
}

TEST_F(AmplAuto, TrackingFollowsAGrowingCell) {
  Execute_ModDialog(&Dialog_Ymp5Base, kAutoCFast);
  Attach(Cell(30e-12));
  TrackProcs_VavudUdi5 procs;
  procs.now = EmuNow;
  InstallTrackProcs_VavudUdi5(procs);
  ASSERT_TRUE(Macro("Delay 10"));
  ASSERT_TRUE(Macro("CapTrack TRUE"));
  EXPECT_NEAR(State_Y5Types.CSlow / 30e-12, 1.0, 0.1);
  Attach(Cell(100e-12));
  const double end = EmuNow() + 25;
  while (EmuNow() < end) {
    CheckCapTrack_VavudUdi5();
    EmuWait(1);
  }
  EXPECT_NEAR(State_Y5Types.CSlow / 100e-12, 1.0, 0.1);
  EXPECT_FALSE(On(kCSlowError));
  EXPECT_EQ(*static_cast<double*>(Item(kCSlow).ValueRef), State_Y5Types.CSlow);
}

// With "Gentle CC-Switch: ON" back in voltage clamp the board holds the
// potential the cell had in current clamp; without it, the holding it had.
TEST_F(AmplAuto, TheGentleSwitchTakesOverThePotential) {
  State_Y5Types.HasInternalVmon = true;
  State_Y5Types.VmonFactor = 1;
  State_Y5Types.VmonOffset = 0;
  SetCell_JvtEmu(device_, FrameworkInput_JVT(State_Y5Types.VmonAdc), ModelCellParams{.offset = -0.0571});
  const struct {
    const char* gentle;
    double hold;
  } cases[] = {{"GentleSwitch 1", -0.058}, {"GentleSwitch 0", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gentle);
    ASSERT_TRUE(Macro("Mode 3"));
    SetVHold_Y5Panel(0);
    Flush_Y5Panel();
    ASSERT_TRUE(Macro(c.gentle));
    ASSERT_TRUE(Macro("Mode 4"));
    ASSERT_EQ(State_Y5Types.Mode, 2);
    ASSERT_TRUE(Macro("Mode 3"));
    EXPECT_NEAR(State_Y5Types.VHold, c.hold, 1e-12);
    // The program's holding is the board's.
    EXPECT_DOUBLE_EQ(State_Amplifier.lastVHold, State_Y5Types.VHold);
  }
}

// The board's V-monitor cabled to the voltage input: the check reads ten
// times the command there and fails once the offset puts it 0.15 V off.
TEST_F(AmplAuto, TheCableCheckReadsTheBoardsVoltageMonitor) {
  Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp5);
  State_Y5Types.HasInternalVmon = false;
  State_Y5Types.StimDacScale = 10;
  State_Y5Types.Mode = 1;
  SetVHold_Y5Panel(-0.06);
  Flush_Y5Panel();
  const struct {
    double offset;  // V at the monitor output
    bool asked;
  } cases[] = {{0.0, false}, {1.49, false}, {-1.49, false}, {1.5, true}, {-1.5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    ASSERT_TRUE(AttachYmp5Vmon_JvtEmu(device_, 0, FrameworkInput_JVT(Settings_Setup.VoltageIn), c.offset));
    VmonChecked_VavudUdi5 = false;
    Reset_Responder();
    jvttest::Notebook().clear();
    if (c.asked) PushAnswer_Responder({3, {}});
    CheckVinConnection_VavudUdi5();
    EXPECT_EQ(!Asked_Responder().empty(), c.asked);
    EXPECT_EQ(jvttest::NotebookHas("Checking V-monitor - measured:"), c.asked);
  }
  VmonChecked_VavudUdi5 = false;
}

// With the service pane: the current-clamp offset trim samples the board's
// own current monitor, whose mean its offset DAC moves.
TEST_F(AmplAuto, TheOffsetTrimZeroesTheEmulatedMonitor) {
  Shutdown_RozudO5Zida();
  WriteAllDialogs_ModDialog = true;
  InitModule_RozudO5Zida();
  ASSERT_NO_FATAL_FAILURE(Open());
  WriteAllDialogs_ModDialog = false;
  ASSERT_TRUE(Defined(307));
  ASSERT_TRUE(Macro("Mode 4"));
  ASSERT_EQ(State_Y5Types.Mode, 2);
  const int32_t k = State_Y5Types.CCGain & 3;
  Scale_Y5Scale.CCOffsetDac[k] = 0;
  TrimPasses_Ymp5Debug = 0;
  Execute_ModDialog(&Dialog_Ymp5Base, 307);
  EXPECT_GT(TrimPasses_Ymp5Debug, 1);
  EXPECT_LE(TrimPasses_Ymp5Debug, 26);
  EXPECT_NEAR(Scale_Y5Scale.CCOffsetDac[k], kCCOffsetZero_Ymp5BoardEmu, 16);
  EXPECT_EQ(Ymp5Rack_JvtEmu(device_).mirror[0][15], Scale_Y5Scale.CCOffsetDac[k]);
}

}  // namespace
