// The emulated YMP400 on the USB layer: the link opens it (its port test
// sends from a thread of its own), its replies come back through the event
// loop, and unplugging it is told as a real unit's is.
#include "interface/Ymp400Emulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/Ymp400_USB.h"
#include "interface/tests/HidFixture.h"

namespace {

class Ymp400Emulator : public hidtest::HidFixture {
 protected:
  void SetUp() override {
    HidFixture::SetUp();
    Attach_Ymp400Emulator();
    InitModule_Ymp400_USB();
    InstallClock_Ymp400_USB(hidtest::VirtualTime);
  }
  void TearDown() override {
    Shutdown_Ymp400_USB();
    Flush_Ymp400_USB();
    InstallClock_Ymp400_USB(nullptr);
    Detach_Ymp400Emulator();
    HidFixture::TearDown();
  }
  // Steps the link until a reply comes (or a few turns pass); `idle` is
  // offered on the first step only.
  static std::string NextReply(const char* idle = "") {
    for (int i = 0; i < 20; ++i) {
      bool detached = false, overflow = false, accepted = false;
      char reply[kTextSize_Ymp400_USB] = {};
      PeriodicTask_Ymp400_USB(detached, overflow, StrRef::FromC(i == 0 ? idle : ""), accepted, reply);
      if (reply[0] != '\0') return reply;
      Pump(1);
      hidtest::AdvanceVirtual(0.06);
    }
    return {};
  }
  static std::vector<std::string> Received() {
    std::vector<std::string> lines;
    Edit_Ymp400Emulator([&](Ymp400Emu& unit) { lines = unit.received; });
    return lines;
  }
};

TEST_F(Ymp400Emulator, OpensAndAnswersThroughTheEventLoop) {
  ASSERT_TRUE(Initialize_Ymp400_USB(0.0, 0, false));
  EXPECT_EQ(Received(), std::vector<std::string>{"get_revision"});
  // The port test's reply arrives once the link listens.
  EXPECT_EQ(NextReply(), "get_revision 12-Mar-2014");
  ASSERT_TRUE(AppendToOutputFifo_Ymp400_USB(StrRef("set_remote on")));
  EXPECT_EQ(NextReply(), "set_remote on");
  EXPECT_EQ(NextReply("get_mode"), "get_mode vc");
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { Panel_Ymp400Emu(unit, "vhold", "0.01"); });
  EXPECT_EQ(NextReply("get_change"), "get_vhold 0.01");
  EXPECT_EQ(Received(), (std::vector<std::string>{"get_revision", "set_remote on", "get_mode", "get_change"}));
}

TEST_F(Ymp400Emulator, UnpluggedUnitIsTold) {
  ASSERT_TRUE(Initialize_Ymp400_USB(0.0, 0, false));
  Unplug_Ymp400Emulator();
  Pump();
  bool detached = false, overflow = false, accepted = false;
  char reply[kTextSize_Ymp400_USB] = {};
  PeriodicTask_Ymp400_USB(detached, overflow, StrRef(""), accepted, reply);
  EXPECT_TRUE(detached);
  EXPECT_FALSE(IsOpen_Ymp400_USB());
  // Gone from the list: it does not open again.
  EXPECT_FALSE(Initialize_Ymp400_USB(0.0, 0, false));
}

TEST_F(Ymp400Emulator, SilentUnitFailsThePortTestNot) {
  // A unit switched off still takes the report: the link opens, and the
  // driver's own waits find that nothing answers.
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { unit.powered = false; });
  ASSERT_TRUE(Initialize_Ymp400_USB(0.0, 0, false));
  EXPECT_EQ(NextReply("get_mode"), "");
}

}  // namespace
