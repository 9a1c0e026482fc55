// Test helper: the spectroscopy's windows on a headless desk, the option on
// and its settings at their defaults, the alerts recorded instead of shown.
// A fixture derives from ChirpDeskTest and sets what else it needs after
// ChirpDeskTest::SetUp.
#pragma once

#include "base/Buffer.h"
#include "dialog/tests/WindowDesk.h"
#include "measure/ChirpDialog.h"
#include "measure/ChirpModule.h"
#include "measure/ChirpPgf.h"
#include "measure/ChirpSettings.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class ChirpDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InstallAnsweredProc_Alert(RecordAlert);
    alerts().clear();
    Settings_Setup.SpectroscopyOn = true;
    Settings_Setup.ChirpShow = false;
    Reset_ChirpSettings(ChirpSettings_Chirp);
    InitModule_ChirpPgf();
    InitModule_ChirpDialog();
  }
  // Whatever of the spectroscopy a test brought up is taken down.
  void TearDown() override {
    Shutdown_Chirp();
    Shutdown_ChirpPgf();
    InstallAnsweredProc_Alert(nullptr);
    CloseDesk_DialogTest();
  }

  // The alerts shown since SetUp, in order.
  static std::vector<std::string>& alerts() {
    static std::vector<std::string> shown;
    return shown;
  }
  static bool AlertSaid(const std::string& text) {
    for (const std::string& a : alerts())
      if (a.find(text) != std::string::npos) return true;
    return false;
  }

  BufferHandle list = nullptr;

 private:
  static void RecordAlert(StrRef message, StrRef) { alerts().emplace_back(message.view()); }
};
