// The step items beside gain, holding and scaling, and the row of
// amplifier-protocol buttons: where they lie, "Assign" putting a protocol's
// name on a button, and a button running the protocol named on it.
#include "amplwin/ZavarAvudI3.h"
#include "amplwin/tests/AmplWindowFixture.h"
#include "platform/Responder.h"
#include "settings/SetupContext.h"

#include <string>
#include <vector>

namespace {

using namespace ampl;

std::vector<std::string> ran;

class AmplProtocols : public AmplWindowTest {
 protected:
  void SetUp() override {
    AmplWindowTest::SetUp();
    saved = Neighbours_Setup;
    Neighbours_Setup.soundAvailable = [](int32_t device) { return device == 2; };
    Settings_Setup.AmplProtocols = 4;
    const char* names[4] = {"Setup", "IV", "IV", ""};
    for (int32_t i = 0; i < 4; ++i) Assign_Strings(Settings_Setup.AmplProtName[i], StrRef::FromC(names[i]));
    ran.clear();
    Hooks_AmplWinProcs hooks;
    hooks.protocolExists = [](const char* name) { return std::string(name) == "IV" || std::string(name) == "Setup"; };
    hooks.runProtocol = [](const char* name) {
      ran.emplace_back(name);
      return std::string(name) != "";
    };
    InstallHooks_AmplWinProcs(hooks);
  }
  void TearDown() override {
    Settings_Setup.AmplProtocols = 0;
    AmplWindowTest::TearDown();
    Neighbours_Setup = saved;
  }
  NeighbourHooks_Setup saved;
};

TEST_F(AmplProtocols, TheButtonsFillTwoColumnsBelowTheWindowSwitch) {
  ASSERT_TRUE(Initialize_RozudO5Zida());
  EXPECT_EQ(Item(kProtocolH).Rect.top, Bottom(kWindowSwitch) + 4);
  EXPECT_EQ(Item(kProtocolH).Rect.top, 210);
  EXPECT_EQ(Bottom(kProtocolH), 266);
  EXPECT_EQ(Bottom(kProtAssign), 228);
  EXPECT_EQ(Item(kProtAssign).Rect.left, 291);
  const struct {
    int32_t i, left, bottom;
  } buttons[] = {{0, 214, 246}, {1, 291, 246}, {2, 214, 264}, {3, 291, 264}};
  for (const auto& b : buttons) {
    EXPECT_EQ(Item(kProtocol0 + b.i).Rect.left, b.left) << b.i;
    EXPECT_EQ(Bottom(kProtocol0 + b.i), b.bottom) << b.i;
  }
  EXPECT_FALSE(Defined(kProtocol0 + 4));
  // The step items lie on the gain and holding headings.
  EXPECT_EQ(Item(kGainDec).Rect.left, Item(kGainH).Rect.left);
  EXPECT_EQ(Bottom(kGainDec), Item(kGainH).Rect.top + 14);
  EXPECT_EQ(Item(kHoldInc1).Rect.left, Item(kVHoldH).Rect.left + 27);
  EXPECT_EQ(Bottom(236), Item(kVOffset).Rect.top + 24);  // VOffsetInc

  Shutdown_RozudO5Zida();
  Settings_Setup.AmplProtocols = 0;
  ASSERT_TRUE(Initialize_RozudO5Zida());
  EXPECT_FALSE(Defined(kProtocolH));
  EXPECT_FALSE(Defined(kProtAssign));
}

TEST_F(AmplProtocols, AssignKeepsANameOnOneButtonAndOnlyAProtocolsName) {
  ASSERT_NO_FATAL_FAILURE(Open());
  PushAnswer_Responder({1, {"4"}});
  PushAnswer_Responder({1, {"IV"}});
  ASSERT_TRUE(Macro("ProtAssign 0"));
  EXPECT_STREQ(Settings_Setup.AmplProtName[3], "IV");
  EXPECT_STREQ(Item(kProtocol0 + 3).Text, "IV");
  EXPECT_STREQ(Settings_Setup.AmplProtName[1], "");
  EXPECT_STREQ(Settings_Setup.AmplProtName[2], "");
  EXPECT_STREQ(Settings_Setup.AmplProtName[0], "Setup");
  // A name no protocol has is not kept.
  PushAnswer_Responder({1, {"1"}});
  PushAnswer_Responder({1, {"Nothing"}});
  ASSERT_TRUE(Macro("ProtAssign 0"));
  EXPECT_STREQ(Settings_Setup.AmplProtName[0], "");
  // An index outside the buttons ends it.
  PushAnswer_Responder({1, {"5"}});
  ASSERT_TRUE(Macro("ProtAssign 0"));
  EXPECT_STREQ(Settings_Setup.AmplProtName[3], "IV");
}

TEST_F(AmplProtocols, AButtonRunsTheProtocolNamedOnIt) {
  ASSERT_NO_FATAL_FAILURE(Open());
  Execute_ModDialog(&Dialog_Ymp5Base, kProtocol0 + 1);
  ASSERT_EQ(ran, std::vector<std::string>{"IV"});
  // A protocol that cannot be run is told in an alert.
  Execute_ModDialog(&Dialog_Ymp5Base, kProtocol0 + 3);
  ASSERT_EQ(ran.size(), 2u);
  bool told = false;
  for (const ModalQuestion& q : Asked_Responder())
    for (const std::string& t : q.texts) told |= t.find("could not be run") != std::string::npos;
  EXPECT_TRUE(told);
}

}  // namespace
