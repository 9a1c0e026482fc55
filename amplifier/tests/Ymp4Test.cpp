/*
 * Checks that the YMP4 dispatch entries send each call to one of two installed drivers, chosen by
 * State_StimBase.amplifierKind. Driver slots are filled with lambdas that bump counters. Each test
 * sets the kind, calls the dispatcher, and compares the counters. Operations that only the YMP400
 * has are checked in one loop over member-pointer slots. Reading the board version from the switch
 * file is checked last.
 */
#include "amplifier/Ymp4.h"
#include "amplifier/tests/AmpFixture.h"

#include <gtest/gtest.h>

namespace {

using amptest::AmpTest;

// The installed lambdas have no captures, so the counts they raise live at namespace scope.
int ymp4Calls = 0;
int ymp400Calls = 0;

class Dispatch : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    // The counters outlive each test, so they are zeroed before the new drivers are installed.
    ymp4Calls = ymp400Calls = 0;
    Ymp4Driver a;
    a.setGain = [] { ++ymp4Calls; };
    a.periodicTask = [] { ++ymp4Calls; };
    a.setCSlow = [] { ++ymp4Calls; };
    Ymp4Driver b;
    b.setGain = [] { ++ymp400Calls; };
    b.periodicTask = [] { ++ymp400Calls; };
    b.setCSlow = [] { ++ymp400Calls; };
    // Only the YMP400 driver reports clipping. Driver a leaves its clipping slot unset, and the
    // test expects false from it.
    b.clipping = [] { return true; };
    InstallDrivers_Ymp4(a, b);
  }
  void TearDown() override {
    // Empty drivers are installed so that no counting lambda survives into the next test.
    InstallDrivers_Ymp4({}, {});
    AmpTest::TearDown();
  }
};

TEST_F(Dispatch, KindChoosesTheDriver) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  SetGain_Ymp4();
  SetCSlow_Ymp4();
  EXPECT_FALSE(GetClipping_Ymp4());
  // The YMP4 count is 1 and not 2: SetGain reaches driver a, but SetCSlow does not.
  EXPECT_EQ(ymp4Calls, 1) << "C-slow is the YMP400's only";
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
  SetGain_Ymp4();
  SetCSlow_Ymp4();
  EXPECT_TRUE(GetClipping_Ymp4());
  // On the YMP400 both SetGain and SetCSlow reach driver b, giving 2.
  EXPECT_EQ(ymp400Calls, 2);
}

TEST_F(Dispatch, PeriodicTaskOnlyForTheYmp4Family) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  PeriodicTask_Ymp4();
  // A kind outside the YMP4 family reaches neither driver.
  EXPECT_EQ(ymp4Calls + ymp400Calls, 0);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  PeriodicTask_Ymp4();
  EXPECT_EQ(ymp4Calls, 1);
}

// Every operation the YMP400 alone has: its slot in a driver and the
// dispatcher's entry.
using Proc = void (*)();
struct Ymp400Op {
  const char* name;
  // A pointer to a member lets the loop below assign any slot through both.*o.slot.
  Proc Ymp4Driver::*slot;
  Proc op;
};

int opCalls = 0;

TEST_F(AmpTest, OperationsOfTheYmp400AloneReachOnlyItsDriver) {
  const Ymp400Op ops[] = {
      {"SetCFast", &Ymp4Driver::setCFast, SetCFast_Ymp4},
      {"SetCFastTau", &Ymp4Driver::setCFastTau, SetCFastTau_Ymp4},
      {"GetCSlow", &Ymp4Driver::getCSlow, GetCSlow_Ymp4},
      {"SetCSlow", &Ymp4Driver::setCSlow, SetCSlow_Ymp4},
      {"SetCSlowRange", &Ymp4Driver::setCSlowRange, SetCSlowRange_Ymp4},
      {"GetRSeries", &Ymp4Driver::getRSeries, GetRSeries_Ymp4},
      {"SetRSeries", &Ymp4Driver::setRSeries, SetRSeries_Ymp4},
      {"GetRsValue", &Ymp4Driver::getRsValue, GetRsValue_Ymp4},
      {"SetRsValue", &Ymp4Driver::setRsValue, SetRsValue_Ymp4},
      {"SetRsMode", &Ymp4Driver::setRsMode, SetRsMode_Ymp4},
      {"SetStimFilter", &Ymp4Driver::setStimFilter, SetStimFilter_Ymp4},
      {"SetLFVCMode", &Ymp4Driver::setLFVCMode, SetLFVCMode_Ymp4},
      {"SetLFVCHold", &Ymp4Driver::setLFVCHold, SetLFVCHold_Ymp4},
      {"Reset", &Ymp4Driver::reset, Reset_Ymp4},
      {"AutoCFast", &Ymp4Driver::autoCFast, AutoCFast_Ymp4},
      {"AutoCSlow", &Ymp4Driver::autoCSlow, AutoCSlow_Ymp4},
  };
  for (const Ymp400Op& o : ops) {
    Ymp4Driver both;
    both.*o.slot = [] { ++opCalls; };
    // The same driver serves both kinds. A count of 0 on the YMP4 therefore shows that the
    // dispatcher itself holds the call back.
    InstallDrivers_Ymp4(both, both);
    // The counter is zeroed after each install, so every operation starts from 0.
    opCalls = 0;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
    o.op();
    EXPECT_EQ(opCalls, 0) << o.name << " on a YMP4";
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
    o.op();
    EXPECT_EQ(opCalls, 1) << o.name << " on a YMP400";
  }
  // This test uses the plain fixture, which installs nothing back, so the drivers are cleared
  // here.
  InstallDrivers_Ymp4({}, {});
}

TEST_F(Dispatch, BandwidthToEnumGoesToTheKindsDriver) {
  Ymp4Driver a;
  a.bandwidthToEnum = [] { ++ymp4Calls; };
  Ymp4Driver b;
  b.bandwidthToEnum = [] { ++ymp400Calls; };
  InstallDrivers_Ymp4(a, b);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  BandwidthToEnum_Ymp4();
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
  BandwidthToEnum_Ymp4();
  // Unlike PeriodicTask, kind Other still reaches the YMP4 driver here: one call each.
  EXPECT_EQ(ymp4Calls, 1);
  EXPECT_EQ(ymp400Calls, 1);
}

TEST_F(AmpTest, BoardVersionFromTheSwitchFile) {
  char version = 'X';
  // Without the switch the call fails and leaves the caller's character as it was.
  EXPECT_FALSE(GetBoardVersionFromFile_Ymp4(version));
  EXPECT_EQ(version, 'X');
  Switch("Y4Board.On", "Board D");
  EXPECT_TRUE(GetBoardVersionFromFile_Ymp4(version));
  EXPECT_EQ(version, 'D');
}

}  // namespace
