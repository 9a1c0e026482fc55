// The amplifier menu's "Enable Batch Control" of the amplifier-only variant:
// each choice inverts "BatchCommKind", starts or stops batch remote control
// on the configured folder and sets the entry's mark.
#include "app/tests/AppFixture.h"

#include "amplifier/Amplifier.h"
#include "app/Amplifier2Links.h"
#include "interface/JVTBase.h"
#include "platform/tests/PictureFolder.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"
#include "settings/Setup.h"
#include "shell/ModMenus.h"
#include "tree/RunState.h"
#include "y5/Ymp5Menus.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Sets up the amplifier-only variant with no acquisition board, batch control off, no polling and
// its folder pointed at a temporary picture folder holding an empty "Y5Batch.In", then installs
// the links and the amplifier menu. The tests choose "Enable Batch Control" through the menu
// module and check the setting, the batch flags, the entry's mark and the notebook. TearDown ends
// any batch control still running and resets the kind and the variant flag.
class AmplMenuBatch : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(folder_.Made());
    AmplOnly_StimBase = true;
    State_StimBase.amplifierKind = static_cast<uint8_t>(AmplifierKind::Other);
    SettingsRecord& s = Settings_Setup;
    s.ADBoard = static_cast<uint8_t>(InterfaceType::None);
    s.BatchCommKind = 0;
    s.BatchCommPolling = false;
    const std::string path = folder_.Path("");
    std::memset(s.BatchCommPath, 0, sizeof s.BatchCommPath);
    // The memset leaves the last byte zero, so a path longer than the field is cut and still
    // terminated.
    std::memcpy(s.BatchCommPath, path.data(), std::min(path.size(), sizeof s.BatchCommPath - 1));
    // The partner's command file, as a sender leaves it before its first
    // command.
    std::ofstream(folder_.Path("Y5Batch.In"), std::ios::binary).flush();
    Install_Amplifier2Links();
    InitModule_Ymp5Menus();
    // Installing the handlers reads "BatchCommKind" for the mark; ASenderIsSwitchedOff relies on
    // this by installing again after changing it.
    InstallMenuHandlers_Amplifier2Links();
  }
  void TearDown() override {
    Close_QBComm();
    Shutdown_Ymp5Menus();
    Settings_Setup.BatchCommKind = 0;
    AmplOnly_StimBase = false;
    AppFixture::TearDown();
  }
  // True when any notebook line contains `text` anywhere.
  bool Logged(const std::string& text) {
    const std::vector<std::string> lines = NotebookLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  PictureFolder_Test folder_;
};

TEST_F(AmplMenuBatch, EachChoiceSwitchesBatchControlAndItsMark) {
  // An index above 0 means the entry was installed.
  ASSERT_GT(iBatchControl_Ymp5Menus, 0);
  EXPECT_FALSE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus));

  // Kind 0 becomes 1: a receiver on the configured folder.
  ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus);
  EXPECT_EQ(Settings_Setup.BatchCommKind, 1);
  EXPECT_TRUE(BatchActive_QBComm);
  EXPECT_TRUE(Running_BatchComm());
  EXPECT_TRUE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus));
  EXPECT_TRUE(Logged("Batch processing started as receiver."));

  // The same choice inverts 1 back to 0 and stops it.
  ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus);
  EXPECT_EQ(Settings_Setup.BatchCommKind, 0);
  EXPECT_FALSE(BatchActive_QBComm);
  EXPECT_FALSE(Running_BatchComm());
  EXPECT_FALSE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus));
  EXPECT_TRUE(Logged("Batch processing stopped."));
}

// A sender ("BatchCommKind" 2) is switched off, not turned into a receiver.
TEST_F(AmplMenuBatch, ASenderIsSwitchedOff) {
  Settings_Setup.BatchCommKind = 2;
  // Again, so that the mark shows the sender's kind 2 before the choice.
  InstallMenuHandlers_Amplifier2Links();
  EXPECT_TRUE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus));
  ExecuteMenuProc_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus);
  EXPECT_EQ(Settings_Setup.BatchCommKind, 0);
  EXPECT_FALSE(BatchActive_QBComm);
  EXPECT_FALSE(GetItemChecked_ModMenus(Ymp5Menu_Ymp5Menus, iBatchControl_Ymp5Menus));
}

}  // namespace
