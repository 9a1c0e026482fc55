// The YMP400 link on the fake HID backend and a virtual clock: queue order
// and merging, pacing, reply queue overflow, unplugging, the delay change,
// the trace counters, and commands lost to a full queue.
#include "interface/Ymp400_USB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/tests/HidFixture.h"

namespace {

using hidtest::AdvanceVirtual;

// The three flags and the reply text that one call of PeriodicTask_Ymp400_USB hands back, gathered
// so a test can check them together.
struct Step {
  bool detached = false;
  bool overflow = false;
  bool accepted = false;
  std::string reply;
};

// One step of the link; `command` is offered as the command to send while the queue is empty, and
// the empty default offers nothing.
Step Periodic(const char* command = "") {
  Step s;
  char reply[kTextSize_Ymp400_USB];
  PeriodicTask_Ymp400_USB(s.detached, s.overflow, StrRef::FromC(command), s.accepted, reply);
  s.reply = reply;
  return s;
}

class Ymp400Link : public hidtest::HidFixture {
 protected:
  void SetUp() override {
    HidFixture::SetUp();
    InitModule_Ymp400_USB();
    InstallClock_Ymp400_USB(hidtest::VirtualTime);
    // Each test starts with one fake unit opened at index 0; the open's port test has already sent
    // get_revision, and clearing the record leaves each test only its own sends.
    device = Add_FakeHid(kMakerVendor_UnivUSB, kProductYmp400_UnivUSB, 0x300);
    ASSERT_TRUE(Initialize_Ymp400_USB(0.0, 0, false));
    EXPECT_EQ(Sent_FakeHid(device), std::vector<std::string>{"get_revision"});
    ClearSent_FakeHid(device);
  }
  void TearDown() override {
    Shutdown_Ymp400_USB();
    Flush_Ymp400_USB();
    InstallClock_Ymp400_USB(nullptr);
    HidFixture::TearDown();
  }
  // Sends everything queued, one step per send delay.
  std::vector<std::string> Drain() {
    // Each step moves the clock 0.051 s, just past the 0.05 s send delay, so every step may send
    // one command; 2 * kFifoSize steps cover a full queue twice over.
    for (int i = 0; i < 2 * kFifoSize_Ymp400_USB; ++i) {
      Periodic();
      AdvanceVirtual(0.051);
    }
    std::vector<std::string> sent = Sent_FakeHid(device);
    ClearSent_FakeHid(device);
    return sent;
  }
  int32_t device = -1;
};

// As the cases show, set commands go before get commands and each group keeps its own order, while
// a command whose text up to the first blank matches the start of the entry queued just before it
// replaces that entry, as set_gain 2.0 replaces set_gain 1.0.
TEST_F(Ymp400Link, QueueMergesAndOrders) {
  struct Case {
    std::vector<const char*> queued;
    std::vector<std::string> sent;
  } cases[] = {
      {{"set_gain 1.0", "set_gain 2.0"}, {"set_gain 2.0"}},
      {{"get_gain", "get_gain"}, {"get_gain"}},
      {{"get_gain", "get_mode", "set_mode vc"}, {"set_mode vc", "get_gain", "get_mode"}},
      {{"set_mode vc", "get_gain", "set_gain 1.0"}, {"set_mode vc", "set_gain 1.0", "get_gain"}},
      {{"set_mode vc", "set_mode cc"}, {"set_mode cc"}},
      {{"set_mode vc", "set_gain 1"}, {"set_mode vc", "set_gain 1"}},
      // Without a blank only an identical command merges; case counts.
      {{"reset", "reset", "Reset"}, {"reset", "Reset"}},
      // The last entry's first p characters are compared, whatever its own first word.
      {{"set_gainx 1", "set_gain 2"}, {"set_gain 2"}},
      {{"set_gain 1", "set_gainx 2"}, {"set_gain 1", "set_gainx 2"}},
      {{"get_gain", "set_a 1", "get_mode", "set_b 2"}, {"set_a 1", "set_b 2", "get_gain", "get_mode"}},
  };
  // Drain sends everything and clears the record, so each case starts from an empty queue and an
  // empty list of sends.
  for (const Case& c : cases) {
    for (const char* command : c.queued) EXPECT_TRUE(AppendToOutputFifo_Ymp400_USB(StrRef::FromC(command)));
    EXPECT_EQ(Drain(), c.sent) << c.queued.front();
  }
}

TEST_F(Ymp400Link, AFullQueueLosesTheCommandAndSaysSo) {
  // Each command has its own first word, so none merges and the queue fills; with set_x49 queued
  // last, the queue holds 50.
  for (int i = 0; i < kFifoSize_Ymp400_USB; ++i) {
    const std::string command = "set_x" + std::to_string(i) + " 1";
    ASSERT_TRUE(AppendToOutputFifo_Ymp400_USB(StrRef(command)));
  }
  const std::string last = "set_x" + std::to_string(kFifoSize_Ymp400_USB - 1) + " 2";
  // set_x49 2 would merge into the last entry, yet the full queue refuses it, so the last command
  // sent still carries 1.
  EXPECT_FALSE(AppendToOutputFifo_Ymp400_USB(StrRef(last))) << "dropped even though it would have merged";
  EXPECT_FALSE(PrependToOutputFifo_Ymp400_USB("set_y 1"));
  EXPECT_EQ(LostCommands_Ymp400_USB(), 2);
  const std::vector<std::string> sent = Drain();
  ASSERT_EQ(sent.size(), std::size_t(kFifoSize_Ymp400_USB));
  EXPECT_EQ(sent.back(), "set_x49 1");
}

TEST_F(Ymp400Link, PrependPutsInFrontOnceUnlessAlreadyFirst) {
  AppendToOutputFifo_Ymp400_USB("set_a 1");
  PrependToOutputFifo_Ymp400_USB("get_status");
  PrependToOutputFifo_Ymp400_USB("get_status");
  EXPECT_EQ(Drain(), (std::vector<std::string>{"get_status", "set_a 1"}));
}

TEST_F(Ymp400Link, TheGivenCommandIsTakenOnlyIntoAnEmptyQueueWhenTheDelayHasPassed) {
  // The queue is empty here, so the given command is taken and sent in the same call.
  Step s = Periodic("get_mode");
  EXPECT_TRUE(s.accepted);
  EXPECT_EQ(Sent_FakeHid(device), std::vector<std::string>{"get_mode"}) << "sent in the same step";
  AdvanceVirtual(0.01);
  s = Periodic("get_gain");
  EXPECT_FALSE(s.accepted) << "before the next send time";
  EXPECT_EQ(Sent_FakeHid(device).size(), 1u) << "two steps 0.01 s apart send one command";
  // By now 0.05 s have passed since the first send, but the queued set_mode vc goes out instead
  // and the given command is refused.
  AdvanceVirtual(0.04);
  AppendToOutputFifo_Ymp400_USB("set_mode vc");
  s = Periodic("get_gain");
  EXPECT_FALSE(s.accepted) << "the queue was not empty";
  EXPECT_EQ(Sent_FakeHid(device), (std::vector<std::string>{"get_mode", "set_mode vc"}));
}

TEST_F(Ymp400Link, ChangingTheDelayMovesThePendingSend) {
  Periodic("get_mode");
  // The new delay counts from the last send: with 0.2 s, the queued get_gain waits until 0.2 s
  // after get_mode instead of 0.05 s.
  SetSendDelay_Ymp400_USB(0.2);
  AppendToOutputFifo_Ymp400_USB("get_gain");
  AdvanceVirtual(0.199);
  Periodic();
  EXPECT_EQ(Sent_FakeHid(device).size(), 1u) << "0.15 s later than with 0.05";
  AdvanceVirtual(0.001);
  Periodic();
  EXPECT_EQ(Sent_FakeHid(device).size(), 2u);
}

TEST_F(Ymp400Link, RepliesComeOnePerStepAndOverflowIsReportedOnce) {
  Report_FakeHid(device, "");  // counted, not queued
  // Fifty-one replies arrive one event-loop turn apart; with a queue of 50 the last is dropped,
  // and the overflow flag comes with the first reply handed out and is clear after it.
  for (int i = 1; i <= kFifoSize_Ymp400_USB + 1; ++i) {
    Report_FakeHid(device, "gain " + std::to_string(i));
    hidtest::HidFixture::Pump(1);
  }
  Pump();
  Step s = Periodic();
  EXPECT_TRUE(s.overflow);
  EXPECT_EQ(s.reply, "gain 1");
  s = Periodic();
  EXPECT_FALSE(s.overflow);
  EXPECT_EQ(s.reply, "gain 2");
  for (int i = 3; i <= kFifoSize_Ymp400_USB; ++i) EXPECT_EQ(Periodic().reply, "gain " + std::to_string(i));
  EXPECT_EQ(Periodic().reply, "") << "the 51st was dropped";
}

TEST_F(Ymp400Link, UnplugIsReportedOnceAndClosesTheLink) {
  Report_FakeHid(device, "mode vc");
  Pump();
  Unplug_FakeHid(device);
  Pump();
  EXPECT_FALSE(IsOpen_Ymp400_USB());
  EXPECT_FALSE(IsConnected_Ymp400_USB());
  Step s = Periodic("get_mode");
  EXPECT_TRUE(s.detached);
  EXPECT_EQ(s.reply, "") << "a closed link hands out nothing";
  EXPECT_FALSE(s.accepted);
  EXPECT_FALSE(Periodic().detached);
  // Opened again when the device is back.
  device = Add_FakeHid(kMakerVendor_UnivUSB, kProductYmp400_UnivUSB, 0x300);
  // A device added again under the same vendor and product opens at index 0 like a new one.
  EXPECT_TRUE(Initialize_Ymp400_USB(0.0, 0, false));
  EXPECT_TRUE(IsConnected_Ymp400_USB());
}

TEST_F(Ymp400Link, TheTraceCounterWrapsAt16Bits) {
  SetDebug_Ymp400_USB(true);
  Periodic("get_mode");
  ASSERT_FALSE(hidtest::Notebook().empty());
  const std::string first = hidtest::Notebook().back();
  EXPECT_EQ(first.rfind("sending:       1 - ", 0), 0u) << first;
  EXPECT_NE(first.find(" - \"get_mode\""), std::string::npos) << first;
  SetDebug_Ymp400_USB(false);
  // With tracing off the counter keeps counting: the first traced send and the 65534 here make
  // 65535, so the next send, the 65536th, prints 0 once wrapped to 16 bits.
  for (int i = 1; i < 65535; ++i) {
    AdvanceVirtual(0.051);
    Periodic("get_mode");
  }
  SetDebug_Ymp400_USB(true);
  AdvanceVirtual(0.051);
  Periodic("get_mode");
  EXPECT_EQ(hidtest::Notebook().back().rfind("sending:       0 - ", 0), 0u) << hidtest::Notebook().back();
  Report_FakeHid(device, "mode vc");
  Pump();
  // Received lines have a counter of their own, so the first reply prints 1.
  EXPECT_EQ(hidtest::Notebook().back().rfind("received:      1 - ", 0), 0u) << hidtest::Notebook().back();
}

// Built without the fixture: it resets the fake backend and the clock itself, and puts back empty
// ones at the end so later tests do not inherit them.
TEST(Ymp400Open, FailuresLeaveTheLinkClosedWithTheirText) {
  hidtest::VirtualMicros() = 0;
  Reset_FakeHid();
  InitModule_UnivUSB();
  InitModule_Ymp400_USB();
  InstallClock_UnivUSB({hidtest::VirtualSeconds, hidtest::VirtualWait});
  char text[64];
  EXPECT_FALSE(Initialize_Ymp400_USB(0.0, 0, false));
  GetErrorText_Ymp400_USB(text);
  EXPECT_STREQ(text, "YMP400: USB port initialization failed.");
  const int32_t d = Add_FakeHid(kMakerVendor_UnivUSB, kProductYmp400_UnivUSB, 1);
  EXPECT_FALSE(Initialize_Ymp400_USB(0.0, 1, false)) << "index 1 is the second device";
  SetHang_FakeHid(d, true);
  EXPECT_FALSE(Initialize_Ymp400_USB(0.0, 0, false));
  GetErrorText_Ymp400_USB(text);
  EXPECT_STREQ(text, "YMP400: USB port not responding.");
  EXPECT_FALSE(IsOpen_Ymp400_USB());
  // A unit that hangs during the port test leaves no device open.
  EXPECT_EQ(OpenDevices_UnivUSB(), 0);
  ReleaseHangs_FakeHid();
  // The send abandoned to the hang finishes only after the hang is released; this waits up to 2000
  // times 1 ms for it.
  for (int i = 0; i < 2000 && AbandonedSends_UnivUSB() > 0; ++i) usleep(1000);
  EXPECT_EQ(AbandonedSends_UnivUSB(), 0);
  Reset_FakeHid();
  InstallBackend_UnivUSB({});
  InstallClock_UnivUSB({});
}

}  // namespace
