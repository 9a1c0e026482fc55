// The device links' tests: the fake HID backend, a virtual clock for the port
// test and the links' pacing, and a headless desktop whose event loop
// delivers the devices' reports and unplug notices.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>
#include <thread>

#include "base/TermIO.h"
#include "interface/UnivUSB.h"
#include "interface/tests/FakeHid.h"
#include "platform/Desktop.h"

namespace hidtest {

// Microseconds of virtual time; read by the port test's thread too.
inline std::atomic<int64_t>& VirtualMicros() {
  static std::atomic<int64_t> micros{0};
  return micros;
}
inline double VirtualSeconds() { return double(VirtualMicros().load()) * 1e-6; }
inline void AdvanceVirtual(double seconds) { VirtualMicros().fetch_add(int64_t(seconds * 1e6 + 0.5)); }
// A wait of the virtual clock: the time jumps, and a moment of real time lets
// the other thread run.
inline void VirtualWait(double seconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  AdvanceVirtual(seconds);
}
// The links' TimeSeconds: a day into the time scale, then virtual.
inline double VirtualTime() { return 86400.0 + VirtualSeconds(); }

// Lines written to the notebook.
inline std::vector<std::string>& Notebook() {
  static std::vector<std::string> lines;
  return lines;
}
inline void NotebookStartLine() { Notebook().emplace_back(); }
inline void NotebookWrite(StrRef text) {
  if (Notebook().empty()) Notebook().emplace_back();
  Notebook().back() += std::string(text.view());
}

class HidFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_FakeHid();
    InitModule_UnivUSB();
    VirtualMicros() = 0;
    InstallClock_UnivUSB({VirtualSeconds, VirtualWait});
    DesktopOptions options;
    ASSERT_EQ(Open_Desktop(options), kDesktopOk);
    Notebook().clear();
    NotebookHooks_TermIO hooks{};
    hooks.startLine = NotebookStartLine;
    hooks.write = NotebookWrite;
    InstallNotebookHooks_TermIO(hooks);
  }
  void TearDown() override {
    InitModule_UnivUSB();
    ReleaseHangs_FakeHid();
    // Sends given up end once released; wait for them so nothing outlives the test.
    for (int i = 0; i < 2000 && AbandonedSends_UnivUSB() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(AbandonedSends_UnivUSB(), 0);
    Reset_FakeHid();
    InstallBackend_UnivUSB({});
    InstallClock_UnivUSB({});
    InstallNotebookHooks_TermIO({});
    Close_Desktop();
  }
  // Turns the event loop until nothing more arrives.
  static void Pump(int turns = 5) {
    Event e;
    for (int i = 0; i < turns; ++i) WaitEvent_Desktop(e, 10);
  }
};

}  // namespace hidtest
