#include "measure/ChirpModule.h"

#include "base/Buffer.h"
#include "dialog/ModDialogUt.h"
#include "dialog/tests/WindowDesk.h"
#include "measure/ChirpDialog.h"
#include "measure/ChirpPgf.h"
#include "measure/ChirpSettings.h"
#include "settings/Setup.h"
#include "shell/Alert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Alerts;
void RecordAlert(StrRef message, StrRef) { Alerts.emplace_back(message.view()); }

class ChirpModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartWindowDesk_DialogTest(list));
    InstallAnsweredProc_Alert(RecordAlert);
    Alerts.clear();
    Settings_Setup.SpectroscopyOn = true;
    Settings_Setup.ChirpShow = false;
    Reset_ChirpSettings(ChirpSettings_Chirp);
    InitModule_ChirpPgf();
    InitModule_ChirpDialog();
  }
  void TearDown() override {
    Shutdown_Chirp();
    Shutdown_ChirpPgf();
    InstallAnsweredProc_Alert(nullptr);
    CloseDesk_DialogTest();
  }
  BufferHandle list = nullptr;
};

// A window that cannot be made now (its item buffer is taken) brings the
// spectroscopy up as FALSE, with nothing of it left open, so that the
// start-up ends and the configuration window switches the option off
// again; once the buffer is free it comes up, and again while it is up.
TEST_F(ChirpModuleTest, BringingUpFailsWhenAWindowCannotBeMade) {
  for (const char* window : {"Spectroscopy", "Chirpwave"}) {
    SCOPED_TRACE(window);
    char name[64] = {};
    ItemBufferName_ModDialogUt(StrRef::FromC(window), StrVar(name));
    BufferHandle taken = Create_Buffer(StrRef::FromC(name), BufferOrganization::Heap);
    ASSERT_NE(taken, nullptr);
    Alerts.clear();
    EXPECT_FALSE(Initialize_Chirp());
    EXPECT_FALSE(Dialog_ChirpDialog.Open) << "nothing half made stays";
    EXPECT_FALSE(Alerts.empty()) << "the window said why";
    Delete_Buffer(taken);
    EXPECT_TRUE(Initialize_Chirp());
    EXPECT_TRUE(Dialog_ChirpDialog.Open);
    EXPECT_TRUE(Initialize_Chirp()) << "already up";
    Shutdown_Chirp();
    Shutdown_ChirpPgf();
    EXPECT_FALSE(Dialog_ChirpDialog.Open);
  }
}

}  // namespace
