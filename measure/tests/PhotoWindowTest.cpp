#include "measure/PhotoWindow.h"

#include "dialog/tests/WindowDesk.h"
#include "measure/PhotoEvents.h"
#include "measure/PhotoLight.h"
#include "measure/PhotoSettings.h"
#include "settings/Setup.h"
#include "settings/TextFile.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace photowindowtest {

std::vector<int32_t> Read;
double Volts(int32_t channel) {
  Read.push_back(channel);
  return 0.25 * channel;
}
double Closed(int32_t) { return std::nan(""); }
std::vector<std::string> Notes;
void Note(StrRef line, bool) { Notes.emplace_back(line.view()); }

// The Photometry window of a grating monochromator on a headless desk, its
// emission inputs on AD-2 and AD-5.
class PhotoWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    saved = Settings_Setup;
    Settings_Setup.PhotoKind = 1;
    Settings_Setup.ImagingKind = 0;
    Settings_Setup.Pagemir = false;
    InitParams_Photometry(Params_Photometry, LightSourceDevice::TillCairn, false);
    Params_Photometry.Adc1Signal = 2;
    Params_Photometry.Adc2Signal = 5;
    Read.clear();
    InstallWindowHooks_Photometry({nullptr, nullptr, Volts});
    Configure_Photometry();
    ASSERT_TRUE(Dialog_Photometry.Open);
  }
  void TearDown() override {
    Shutdown_Photometry();
    InstallWindowHooks_Photometry({});
    State_StimBase.acquiring = false;
    Settings_Setup = saved;
    InitModule_Photometry();
    CloseDesk_DialogTest();
  }
  BufferHandle list = nullptr;
  SettingsRecord saved{};
};

// Both inputs are read at most every 0.3 s, none while a series runs or
// the interface cannot be read, and the second not at all once it is off.
TEST_F(PhotoWindowTest, TheEmissionInputsShowTheirPresentValues) {
  ShowEmission_Photometry(100.0);
  EXPECT_EQ(Read, (std::vector<int32_t>{2, 5}));
  EXPECT_DOUBLE_EQ(Emission_Photometry(1), 0.5);
  EXPECT_DOUBLE_EQ(Emission_Photometry(2), 1.25);
  ShowEmission_Photometry(100.2);
  EXPECT_EQ(Read.size(), 2u) << "not again within 0.3 s";
  State_StimBase.acquiring = true;
  ShowEmission_Photometry(101.0);
  EXPECT_EQ(Read.size(), 2u) << "not while a series runs";
  State_StimBase.acquiring = false;
  ASSERT_TRUE(PlayLine_DialogTest("  Photometry  Adc2Signal  17"));
  EXPECT_EQ(Params_Photometry.Adc2Signal, 17);
  ASSERT_TRUE(PlayLine_DialogTest("  Photometry  Adc1Signal  3"));
  ShowEmission_Photometry(102.0);
  EXPECT_EQ(Read, (std::vector<int32_t>{2, 5, 3}));
  EXPECT_DOUBLE_EQ(Emission_Photometry(1), 0.75);
  InstallWindowHooks_Photometry({nullptr, nullptr, Closed});
  ShowEmission_Photometry(103.0);
  EXPECT_DOUBLE_EQ(Emission_Photometry(1), 0.75) << "the last value stays";
}

// The monochromator's channel chosen in the window: a free one is taken,
// the stimulus output refused.
TEST_F(PhotoWindowTest, TheMonochromatorsChannelIsChosenInTheWindow) {
  Settings_Setup.HoldOut = 0;
  Settings_Setup.TestTrigMode = 0;
  ASSERT_TRUE(PlayLine_DialogTest("  Photometry  DacFilter  4"));
  EXPECT_EQ(Params_Photometry.DacFilter, 4);
  ASSERT_TRUE(PlayLine_DialogTest("  Photometry  DacFilter  0"));
  EXPECT_EQ(Params_Photometry.DacFilter, 4);
}

// A light source changed in the configuration: the record takes the new
// device's defaults and the window is made for it; a filter changer goes
// to its position. Without a light source a running series is told in the
// notebook, not by an alert.
TEST_F(PhotoWindowTest, ConfiguringAnotherDeviceTakesItsDefaults) {
  Params_Photometry.Rmax = 7.0;
  Settings_Setup.PhotoKind = 3;
  Configure_Photometry();
  ASSERT_TRUE(Dialog_Photometry.Open);
  EXPECT_EQ(Params_Photometry.Device, 3);
  EXPECT_NE(Params_Photometry.Rmax, 7.0) << "the Lambda-10's defaults";
  Settings_Setup.PhotoKind = 0;
  State_StimBase.acquiring = true;
  Notes.clear();
  InstallNotebook_TextFile(Note);
  Configure_Photometry();
  InstallNotebook_TextFile(nullptr);
  EXPECT_EQ(Notes,
            std::vector<std::string>{"The Photometry Option in the Configuration Window has not been activated yet!"});
}

std::vector<double> Outputs;
void Output(int32_t, double volts) { Outputs.push_back(volts); }

// Leaving the window (another window to the front, or the window hidden)
// rests the light source, except while a protocol runs or a series is
// acquired: then the light source is the stimulus's, and a direct output
// would land in the middle of a sweep. The rest follows once they are done,
// unless the window has come to the front again.
TEST_F(PhotoWindowTest, LeavingTheWindowRestsTheLightSourceOnlyWhenNothingRuns) {
  struct Case {
    bool protocol, acquiring, hide, rests;
  } const cases[] = {
      {false, false, false, true}, {false, false, true, true}, {true, false, false, false},
      {false, true, false, false}, {true, true, true, false},
  };
  const double resting = WavelengthToVolts_Photometry(Params_Photometry.Resting);
  InstallLightPort_Photometry({Output, nullptr, nullptr, nullptr, nullptr, nullptr});
  for (const Case& c : cases) {
    Params_Photometry.WaveLength0 = 380.0;
    Outputs.clear();
    State_StimBase.protocolRunning = c.protocol;
    State_StimBase.acquiring = c.acquiring;
    if (c.hide) {
      EXPECT_TRUE(Dialog_Photometry.Handlers.HideProc(0));
    } else {
      Dialog_Photometry.Handlers.DeactivateProc();
    }
    State_StimBase.protocolRunning = false;
    State_StimBase.acquiring = false;
    const std::string what = std::string(c.hide ? "hidden" : "deactivated") + (c.protocol ? ", protocol" : "") +
                             (c.acquiring ? ", acquiring" : "");
    if (c.rests) {
      EXPECT_EQ(Outputs, std::vector<double>{resting}) << what;
      EXPECT_EQ(Params_Photometry.WaveLength0, Params_Photometry.Resting) << what;
    } else {
      EXPECT_TRUE(Outputs.empty()) << what;
      EXPECT_EQ(Params_Photometry.WaveLength0, 380.0) << what;
    }
    Outputs.clear();
    RestIfOwed_Photometry();
    EXPECT_EQ(Outputs, c.rests ? std::vector<double>{} : std::vector<double>{resting}) << what << ", owed";
  }
  // Owed, but the window came to the front again before the series ended.
  State_StimBase.acquiring = true;
  Dialog_Photometry.Handlers.DeactivateProc();
  Dialog_Photometry.Handlers.ActivateProc();
  State_StimBase.acquiring = false;
  Outputs.clear();
  RestIfOwed_Photometry();
  EXPECT_TRUE(Outputs.empty());
  // Owed, but a protocol's light event set the light source afterwards.
  State_StimBase.protocolRunning = true;
  Dialog_Photometry.Handlers.DeactivateProc();
  PhotometryPayload event{};
  event.PhotoNewWavelength = true;
  event.PhotoWavelength = 505.0;
  std::string message;
  PhotometryEvent_Photometry(reinterpret_cast<const uint8_t*>(&event), message);
  State_StimBase.protocolRunning = false;
  Outputs.clear();
  RestIfOwed_Photometry();
  EXPECT_TRUE(Outputs.empty());
  EXPECT_EQ(Params_Photometry.WaveLength0, 505.0);
  // Opened from the Windows menu during a series, the window outputs nothing.
  State_StimBase.acquiring = true;
  Configure_Photometry();
  State_StimBase.acquiring = false;
  EXPECT_TRUE(Outputs.empty());
  Configure_Photometry();
  EXPECT_EQ(Outputs.size(), 1u);
  InstallLightPort_Photometry({});
}

}  // namespace photowindowtest
