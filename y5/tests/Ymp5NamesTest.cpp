// The amplifier core names a series' stored state by the driver's model name
// and the state's serial number; the state that amplifiers without this
// driver store names no amplifier.
#include "y5/tests/Y5Fixture.h"

#include "y5/Y5Hooks.h"
#include "y5/Y5StateFile.h"
#include "y5/Y5Types.h"

#include "amplifier/AmplInit.h"
#include "amplifier/AmplParams.h"
#include "amplifier/Amplifier.h"
#include "amplifier/AutoZero.h"
#include "amplifier/YmpInit.h"
#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace y5names {

using y5test::Y5Test;

// The driver's hooks reach every corner of the amplifier core; they are all
// taken back, or a later test finds the holding on a board's stimulus DA.
class Y5AmplifierNames : public Y5Test {
 protected:
  void SetUp() override {
    Y5Test::SetUp();
    boards_ = CurrentBoardHooks_Ymp5n();
    start_ = StartHooksGet_AmplInit();
  }
  void TearDown() override {
    InstallDriverHooks_Amplifier({});
    InstallBoardHooks_Ymp5n(boards_);
    InstallStartHooks_AmplInit(start_);
    InstallDriverHooks_YmpInit({});
    InstallStateHooks_Ymp5n({});
    InstallDriverHooks_Y5AD({});
    InstallDriverHooks_AutoZero({});
    InstallParamHooks_Amplifier({});
    Y5Test::TearDown();
  }
  BoardHooks_Ymp5n boards_;
  StartHooks_AmplInit start_;
};

TEST_F(Y5AmplifierNames, AStoredStateGivesItsModelAndSerialNumber) {
  Install_Y5Hooks();
  const auto ask = DriverHooks_AmplifierGet().nameAndSerial;
  ASSERT_NE(ask, nullptr);
  struct Row {
    const char* version;
    uint8_t amplKind;
    const char* serial;
    bool known;
    const char* name;
  };
  const Row rows[] = {
      {"YMP_v9", 3, "61234", true, "YMP16"},
      {"YMP_v9", 4, "", true, "YMP16_Plus"},
      {"AMPL_v9", 3, "61234", false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.version) + " " + std::to_string(r.amplKind));
    Y5State stored;
    std::strcpy(stored.StateVersion, r.version);
    stored.AmplKind = r.amplKind;
    std::strcpy(stored.SerialNumber, r.serial);
    AmplifierStateBlock block{};
    StateToFile_Y5StateFile(stored, block.bytes);
    char name[32] = "";
    char serial[32] = "";
    EXPECT_EQ(ask(&block, StrVar(name), StrVar(serial)), r.known);
    EXPECT_STREQ(name, r.name);
    EXPECT_STREQ(serial, r.known ? r.serial : "");
  }
  std::strcpy(SerialNumber_Y5Base, "0123456789ABCDEF");
  Assign_Strings(State_StimBase.amplifierName, "YMP16");
  char text[64] = "";
  NameAndSerialNumber_Amplifier(nullptr, StrVar(text));
  EXPECT_STREQ(text, "YMP16_0123456789ABCDEF");
  SerialNumber_Y5Base[0] = '\0';
}

}  // namespace y5names
