// The SECM hardware layer on a virtual clock: every module reset, the
// settings and hardware records at their defaults, the notebook's lines
// collected, modal questions answered by default, a folder of the test's own.
// Hardware() leaves demonstration mode for the emulated board and stage
// controller (or the recording board).
#pragma once

#include "analysis/tests/NotebookLines.h"
#include "echem/SECMBoard.h"
#include "echem/SECMBoardEmu.h"
#include "echem/SECMBoardRecorder.h"
#include "echem/SECMBoardState.h"
#include "echem/SECMGlobal.h"
#include "echem/SECMHardware.h"
#include "echem/SECMSettings.h"
#include "hardware/EmuClock.h"
#include "interface/VexaBoards.h"
#include "platform/Responder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class SecmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_EmuClock();
    Clock_VexaBoards clock;
    clock.wait = [](double s) { AdvanceClock_EmuClock(static_cast<int64_t>(s * 1e9)); };
    clock.now = [] { return static_cast<double>(Now_EmuClock()) * 1e-9; };
    InstallClock_VexaBoards(clock);
    Reset_Responder();
    InstallBackend_SECMBoard({});
    InitModule_SECMGlobal();
    InitModule_SECMBase();
    SetInitSettings_SECMSettings(SECMSettings_SECMGlobal);
    SetHardwareDefaults_109(HW_SECMGlobal);
    notebook_ = std::make_unique<NotebookLines>();
    std::string pattern = (std::filesystem::temp_directory_path() / "qb_secm_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }

  void TearDown() override {
    notebook_.reset();
    InstallBackend_SECMBoard({});
    InstallClock_VexaBoards({});
    Reset_Responder();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // Real hardware described by the defaults with piezo directions set.
  void HardwareRecord(bool focus) {
    SECM_Demo_SECMGlobal = false;
    SetHardwareDefaults_109(HW_SECMGlobal);
    HW_SECMGlobal.xPiezoDirection = HW_SECMGlobal.yPiezoDirection = HW_SECMGlobal.zPiezoDirection = 1;
    HW_SECMGlobal.hasFocusAxis = focus ? 1 : 0;
    MaxCounterStart_SECMGlobal = 2000000000;
  }

  void Emulated(bool focus = false) {
    HardwareRecord(focus);
    Install_SECMBoardEmu();
    Do_Counter_Initialize_SECMGlobal();
  }

  void Recorded() {
    HardwareRecord(false);
    Install_SECMBoardRecorder();
  }

  double Seconds() const { return static_cast<double>(Now_EmuClock()) * 1e-9; }

  bool HasLine(const std::string& text) const {
    return std::find(notebook_->lines.begin(), notebook_->lines.end(), text) != notebook_->lines.end();
  }

  bool Asked(const std::string& part) const {
    for (const ModalQuestion& q : Asked_Responder()) {
      for (const std::string& t : q.texts) {
        if (t.find(part) != std::string::npos) return true;
      }
    }
    return false;
  }

  std::unique_ptr<NotebookLines> notebook_;
  std::filesystem::path folder_;
};
