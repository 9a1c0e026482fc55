// The start-up's software side and the descriptor's acceptance: a rejected
// descriptor leaves state and headstage constants as they were.
#include "kelo/KeInit.h"
#include "kelo/KePanel.h"
#include "kelo/KeScale.h"
#include "kelo/KeSet.h"
#include "kelo/KeTypes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each test starts and ends on freshly initialised modules, so values one test writes into
// State_KeTypes or the KeScale constants cannot reach the next test.
class KeInitTest : public ::testing::Test {
 protected:
  void SetUp() override { InitAllModules_KeInit(); }
  void TearDown() override { InitAllModules_KeInit(); }

  // A descriptor with the marker, version 1 and letter 'A'. Its channel numbers and shunt values
  // differ from the start-up defaults (StimDac 3, IcelAdc 5, shunt 51000), so the tests can tell
  // whether it was taken over.
  static KeAmplDescr Descr() {
    KeAmplDescr d;
    std::strcpy(d.Marker, "EEPROM_Kelo");
    std::strcpy(d.SerialNumber, "4401234567");
    d.Version = 1;
    d.VersionLetter = 'A';
    d.StimDac = 1;
    d.VcelAdc = 2;
    d.VpelAdc = 0;
    d.IcelAdc = 3;
    d.LeakDac = 2;
    d.CelShuntResistor = 47000;
    d.ClampCtrlMinGain = 2;
    d.CompShuntResistor = 12000;
    return d;
  }
};

struct DescrCase {
  const char* name;
  int32_t version;
  char letter;
  const char* message;
};

// The values checked after each refusal are the ones InitAllModules_KeInit leaves behind. Any of
// them changing means a partly applied descriptor.
TEST_F(KeInitTest, RejectedDescriptorChangesNothing) {
  const DescrCase cases[] = {
      {"unknown version letter", 1, 'B', "Unknown amplifier version"},
      {"unknown layout", 2, 'A', "Unknown amplifier description in EEPROM"},
  };
  for (const DescrCase& c : cases) {
    // Each case is re-initialised so it is judged against the defaults, not against a case before
    // it.
    InitAllModules_KeInit();
    KeAmplDescr d = Descr();
    d.Version = c.version;
    d.VersionLetter = c.letter;
    // The buffer is zeroed so a refusal that writes no message compares as "" rather than as
    // leftover bytes.
    char message[128] = {};
    EXPECT_FALSE(TakeOverAmplDescr_KeInit(d, message)) << c.name;
    EXPECT_STREQ(message, c.message) << c.name;
    EXPECT_EQ(State_KeTypes.StimDac, 3) << c.name;
    EXPECT_EQ(State_KeTypes.IcelAdc, 5) << c.name;
    EXPECT_STREQ(State_KeTypes.SerialNumber, "") << c.name;
    EXPECT_EQ(CelShuntResistor_KeScale, 51000) << c.name;
    EXPECT_EQ(ClampCtrlMinGain_KeScale, 1) << c.name;
  }
}

// A zero version letter is accepted and the board version comes out as 'A'. The ten-digit serial
// is kept as its first eight characters, and ClampCtrlMinGain 2 appears as
// ClampCtrlGainFactor_KeScale.
TEST_F(KeInitTest, AcceptedDescriptorIsTakenOver) {
  KeAmplDescr d = Descr();
  d.VersionLetter = 0;
  char message[128] = {};
  ASSERT_TRUE(TakeOverAmplDescr_KeInit(d, message)) << message;
  EXPECT_EQ(State_KeTypes.BoardVersion, 'A');
  EXPECT_STREQ(State_KeTypes.SerialNumber, "44012345");
  EXPECT_EQ(State_KeTypes.StimDac, 1);
  EXPECT_EQ(State_KeTypes.VpelAdc, 0);
  EXPECT_EQ(State_KeTypes.IcelAdc, 3);
  EXPECT_EQ(CelShuntResistor_KeScale, 47000);
  EXPECT_EQ(ClampCtrlGainFactor_KeScale, 2);
  EXPECT_EQ(CompShuntResistor_KeScale, 12000);
}

// The known-version list is a comma-separated string. Only its letters match, never the comma or a
// space.
TEST_F(KeInitTest, KnownVersions) {
  std::strcpy(KnownVersions_KeInit, "A,C");
  const std::pair<char, bool> cases[] = {{'A', true}, {'C', true}, {'B', false}, {',', false}, {' ', false}};
  for (const auto& [letter, known] : cases) EXPECT_EQ(KnownVersion_KeInit(letter), known) << letter;
}

// Starting without hardware still returns Ok. It leaves SendToHardware_KeSet off and fills state,
// scale and switch shadow from the built-in defaults.
TEST_F(KeInitTest, StartWithoutHardwareRunsOnDefaults) {
  char message[128] = {};
  EXPECT_EQ(InitDevice_KeInit(false, true, message), KeInitResult::Ok);
  EXPECT_FALSE(SendToHardware_KeSet);
  const KeState& s = State_KeTypes;
  EXPECT_STREQ(s.AmplifierName, "Kelo");
  EXPECT_EQ(s.InterfaceKind, 3);
  EXPECT_TRUE(s.OnKyv44);
  EXPECT_EQ(s.MuxAdc, 7);
  EXPECT_TRUE(s.Active);
  EXPECT_TRUE(s.TuneMode);
  EXPECT_EQ(s.VpelScale, 0.01);  // the loaded state's reciprocal of the V-pel filter gain
  EXPECT_STREQ(Scale_KeScale.Marker, "Ke_v9");
  EXPECT_EQ(SwitchState_KeSet[18], 255);  // gain index 3 loaded into the shadow
}

}  // namespace
