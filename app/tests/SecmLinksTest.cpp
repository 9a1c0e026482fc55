// The program's SECM answers to the lower folders: the amplifier's hardware
// shutdown stops the running scan before the amplifier's own, and the
// configuration's window places take the SECM windows after those installed
// before.
#include "amplifier/Amplifier.h"
#include "app/SecmLinks.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMProcs.h"
#include "echem/SECMSettings.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string calls_;

TEST(SecmLinks, TheAmplifiersShutdownStopsTheScanFirst) {
  const DriverHooks_Amplifier saved = DriverHooks_AmplifierGet();
  DriverHooks_Amplifier driver = saved;
  driver.shutdownHardware = [] { calls_ += "amplifier "; };
  InstallDriverHooks_Amplifier(driver);
  Install_SecmLinks();
  ScanHooks_SECMProcs scan;
  scan.stop = [] { calls_ += "scan "; };
  InstallScanHooks_SECMProcs(scan);
  calls_.clear();
  MurovIsActive_SECMGlobal = true;
  DriverHooks_AmplifierGet().shutdownHardware();
  EXPECT_EQ(calls_, "scan amplifier ");
  calls_.clear();
  MurovIsActive_SECMGlobal = false;
  DriverHooks_AmplifierGet().shutdownHardware();
  EXPECT_EQ(calls_, "amplifier ") << "no instrument, no scan to stop";
  InstallScanHooks_SECMProcs({});
  InstallDriverHooks_Amplifier(saved);
}

TEST(SecmLinks, WindowPlacesFollowThoseInstalledBefore) {
  const NeighbourHooks_Setup saved = Neighbours_Setup;
  NeighbourHooks_Setup before{};
  before.scaleAllDialogPos = [](SettingsRecord&, bool toRecord) { calls_ += toRecord ? "before(to) " : "before "; };
  InstallNeighbours_Setup(before);
  Install_SecmLinks();
  SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
  MurovIsActive_SECMGlobal = true;
  calls_.clear();
  Neighbours_Setup.scaleAllDialogPos(Settings_Setup, true);
  EXPECT_EQ(calls_, "before(to) ");
  // The Scan window was never made: it is kept as hidden.
  EXPECT_FALSE(SECMSettings_SECMGlobal.scanShow);
  calls_.clear();
  Neighbours_Setup.scaleAllDialogPos(Settings_Setup, false);
  EXPECT_EQ(calls_, "before ");
  MurovIsActive_SECMGlobal = false;
  Neighbours_Setup = saved;
}

}  // namespace
