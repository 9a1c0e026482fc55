#pragma once
// The YMP4 family's tests: a person's answers to the driver's questions, the
// headless desktop they are asked on, and a YMP4 in remote mode on the
// emulated JVT21's digital lines.
#include "amplifier/tests/AmpFixture.h"

#include "amplifier/Ymp4Ampl.h"
#include "platform/Desktop.h"
#include "platform/Responder.h"
#include "shell/DialogUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace ymp4test {

// How many of the questions asked so far held `text`.
inline int32_t Asked(const std::string& text) {
  int32_t n = 0;
  for (const ModalQuestion& q : Asked_Responder()) {
    for (const std::string& t : q.texts) {
      if (t.find(text) != std::string::npos) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// A person presses button 1, 2 or 3 of the next alert (its items 2 to 4).
inline void Press(int32_t button) { PushAnswer_Responder({button + 1, {}}); }

// The headless desktop open, no answer waiting, the alerts ready.
inline void OpenDesktop() {
  DesktopOptions options;
  ASSERT_EQ(Open_Desktop(options), kDesktopOk);
  Reset_Responder();
  InitModule_DialogUtils();
}

class Ymp4Test : public amptest::AmpTest {
 protected:
  // A YMP4 in remote mode with board version 'B' configured on the JVT21.
  void ConfigureRemote() {
    Start(InterfaceType::Jvt21);
    SettingsRecord& s = Settings_Setup;
    s.ActiveAmpl = static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
    s.AmplVersion = 'B';
    s.ADBoard = static_cast<uint8_t>(InterfaceType::Jvt21);
    // The emulated interface wires DA 0 to AD 0: the stimulus path answers
    // with a gain of 1.
    s.HoldOut = 0;
    s.VoltageIn = 0;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Ymp4);
    State_StimBase.noInterface = false;
  }
  // The driver installed and its module started, in whole-cell mode.
  static void StartDriver() {
    SetMode_Amplifier(RecordingMode::WholeCell);
    InstallDrivers_Ymp4(Driver_Ymp4Ampl(), {});
    InitModule_Ymp4Ampl();
  }
};

}  // namespace ymp4test
