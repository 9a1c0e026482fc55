#pragma once
// The YMP400 driver against the emulated unit on the USB layer, every wait on
// a virtual clock: the fixture and its helpers.
#include "amplifier/tests/AmpFixture.h"
#include "amplifier/tests/Ymp4Fixture.h"

#include "amplifier/Ymp400Ampl.h"
#include "amplifier/Ymp400Reply.h"
#include "dialog/ModDialogLoop.h"
#include "interface/UnivUSB.h"
#include "interface/Y5AD.h"
#include "interface/Ymp400Emulator.h"
#include "interface/Ymp400_USB.h"
#include "platform/Desktop.h"
#include "platform/FdWatch.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ymp400test {

using Lines = std::vector<std::string>;

inline std::atomic<int64_t> micros{0};
inline double Seconds() { return double(micros.load()) * 1e-6; }
inline void Advance(double seconds) { micros.fetch_add(int64_t(seconds * 1e6 + 0.5)); }
// The port test's wait: a moment of real time lets its thread run.
inline void PortWait(double seconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Advance(seconds);
}
inline double TimeOfDay() { return 86400.0 + Seconds(); }

inline bool NotebookHas(const std::string& text) { return jvttest::NotebookHas(text); }

using ymp4test::Asked;
using ymp4test::Press;

// An answer for the mode window: its left button is item 6, the middle 7.
inline void PressInModeWindow(int32_t button) { PushAnswer_Responder({button + 5, {}}); }

// The amplifier window as being there, taking the unit's mode as the
// program's; the window's copy of the unit starts empty.
inline void ShowTestWindow() {
  Window_Ymp400Ampl = Ymp400Items{};
  WindowHooks_Ymp400Ampl h;
  h.exists = [] { return true; };
  h.takeMode = SetMode_Amplifier;
  InstallWindowHooks_Ymp400Ampl(h);
}

inline void RemoveTestWindow() {
  InstallWindowHooks_Ymp400Ampl({});
  Window_Ymp400Ampl = Ymp400Items{};
}

inline Lines Received() {
  Lines lines;
  Edit_Ymp400Emulator([&](Ymp400Emu& unit) { lines = unit.received; });
  return lines;
}

inline void ClearReceived() {
  Edit_Ymp400Emulator([](Ymp400Emu& unit) { unit.received.clear(); });
}

// `wanted` appears in `lines` in this order (others may come between).
inline bool InOrder(const Lines& lines, const Lines& wanted) {
  auto at = lines.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, lines.end(), w);
    if (at == lines.end()) return false;
    ++at;
  }
  return true;
}

class Ymp400AmplTest : public amptest::AmpTest {
 protected:
  void SetUp() override {
    AmpTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(ymp4test::OpenDesktop());
    micros = 0;
    InstallClock_UnivUSB({Seconds, PortWait});
    InstallClock_Ymp400_USB(TimeOfDay);
    InstallClock_Ymp400Ampl({TimeOfDay, Advance});
    Attach_Ymp400Emulator();
    Settings_Setup.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
    Settings_Setup.AmplVersion = 'C';
    Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::None);
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp400);
    State_StimBase.noInterface = true;
    InstallDrivers_Ymp4({}, Driver_Ymp400Ampl());
    InitModule_Ymp400Ampl();
  }
  void TearDown() override {
    Shutdown_Ymp400_USB();
    Flush_Ymp400_USB();
    InitModule_UnivUSB();
    for (int i = 0; i < 2000 && AbandonedSends_UnivUSB() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Detach_Ymp400Emulator();
    InstallClock_UnivUSB({});
    InstallClock_Ymp400_USB(nullptr);
    InstallClock_Ymp400Ampl({});
    InstallDrivers_Ymp4({}, {});
    State_StimBase.noInterface = false;
    Reset_Responder();
    Close_Desktop();
    AmpTest::TearDown();
  }
  // Main-loop steps of the amplifier layer, each after a send delay, until
  // `done` holds (or a bounded number of steps passed).
  template <typename Done>
  static bool Steps(Done done, int32_t most = 400) {
    for (int32_t i = 0; i < most; ++i) {
      if (done()) return true;
      Dispatch_FdWatch(0, -1);
      PeriodicTask_Ymp4();
      Advance(0.06);
    }
    return done();
  }
  bool StartRemote() { return Initialize_Ymp4(true, StrRef("Exit")); }
};

// With an interface: the holding knobs and the clamp mode are watched.
class Ymp400WithInterface : public Ymp400AmplTest {
 protected:
  void SetUp() override {
    Ymp400AmplTest::SetUp();
    Start(InterfaceType::Jvt21);
    Settings_Setup.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
    State_StimBase.noInterface = false;
    SetMode_Amplifier(RecordingMode::WholeCell);
  }
  void StartQuietly() {
    // The emulated interface has no unit behind its outputs: the wiring
    // test's finding goes to the notebook.
    ShowAlerts_Ymp400Ampl = false;
    ASSERT_TRUE(StartRemote());
    ASSERT_TRUE(IsActive_Ymp400Ampl());
    ASSERT_TRUE(Steps([] { return Received().back() == "set_vp 0.0"; }));
    ShowAlerts_Ymp400Ampl = true;
  }
  static void Knob(const char* name, const char* value) {
    Edit_Ymp400Emulator([&](Ymp400Emu& unit) { Panel_Ymp400Emu(unit, name, value); });
  }
  static bool ChangeTold() {
    bool told = false;
    Edit_Ymp400Emulator([&](Ymp400Emu& unit) { told = unit.changed.empty(); });
    return told;
  }
};

}  // namespace ymp400test
