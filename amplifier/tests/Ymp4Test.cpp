#include "amplifier/Ymp4.h"
#include "amplifier/tests/AmpFixture.h"

#include <gtest/gtest.h>

namespace {

using amptest::AmpTest;

int ymp4Calls = 0;
int ymp400Calls = 0;

class Dispatch : public AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    ymp4Calls = ymp400Calls = 0;
    Ymp4Driver a;
    a.setGain = [] { ++ymp4Calls; };
    a.periodicTask = [] { ++ymp4Calls; };
    a.setCSlow = [] { ++ymp4Calls; };
    Ymp4Driver b;
    b.setGain = [] { ++ymp400Calls; };
    b.periodicTask = [] { ++ymp400Calls; };
    b.setCSlow = [] { ++ymp400Calls; };
    b.clipping = [] { return true; };
    InstallDrivers_Ymp4(a, b);
  }
  void TearDown() override {
    InstallDrivers_Ymp4({}, {});
    AmpTest::TearDown();
  }
};

TEST_F(Dispatch, KindChoosesTheDriver) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  SetGain_Ymp4();
  SetCSlow_Ymp4();
  EXPECT_FALSE(GetClipping_Ymp4());
  EXPECT_EQ(ymp4Calls, 1) << "C-slow is the YMP400's only";
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
  SetGain_Ymp4();
  SetCSlow_Ymp4();
  EXPECT_TRUE(GetClipping_Ymp4());
  EXPECT_EQ(ymp400Calls, 2);
}

TEST_F(Dispatch, PeriodicTaskOnlyForTheYmp4Family) {
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
  PeriodicTask_Ymp4();
  EXPECT_EQ(ymp4Calls + ymp400Calls, 0);
  State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
  PeriodicTask_Ymp4();
  EXPECT_EQ(ymp4Calls, 1);
}

TEST_F(AmpTest, BoardVersionFromTheSwitchFile) {
  char version = 'X';
  EXPECT_FALSE(GetBoardVersionFromFile_Ymp4(version));
  EXPECT_EQ(version, 'X');
  Switch("Y4Board.On", "Board D");
  EXPECT_TRUE(GetBoardVersionFromFile_Ymp4(version));
  EXPECT_EQ(version, 'D');
}

}  // namespace
