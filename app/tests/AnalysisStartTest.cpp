// The program's own start steps of the online analysis, the others stood in
// for: an amplifier-only start reads no analysis file, makes no analysis
// pool and no Analysis window, while a full start reads the configured file.
#include "analysis/OnlineBase.h"
#include "analysis/OnlineProcs.h"
#include "anedit/OnlineWindow.h"
#include "app/AnalysisEditLinks.h"
#include "app/ModuleRegistry.h"
#include "app/QBInitialize.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "tree/RunState.h"
#include "tree/TreeFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

bool Nothing() { return true; }

class AnalysisStart : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb_analysisstart_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    savedSettings = Settings_Setup;
    savedAmplifierOnly = Context_SetupProcs.amplifierOnly;
    Settings_Setup.NeverStored = false;
    // An analysis file of one method, "FromFile".
    InitAnalyses_94();
    std::strcpy(OnlineMethod_OnlineBase->name, "FromFile");
    const std::string file = (folder / "Start.onl").string();
    std::strncpy(Settings_Setup.OnlineFile, file.c_str(), sizeof Settings_Setup.OnlineFile - 1);
    ASSERT_EQ(Store_TreeFiles(Settings_Setup.OnlineFile, nullptr, OnlinePool_OnlineBase, true), 0);
    Shutdown_OnlineProcs();
    InitVariables_OnlineProcs();
  }
  void TearDown() override {
    Clear_ModuleRegistry();
    Shutdown_OnlineProcs();
    InitVariables_OnlineProcs();
    Context_SetupProcs.amplifierOnly = savedAmplifierOnly;
    Settings_Setup = savedSettings;
    std::filesystem::remove_all(folder);
  }

  // The program's start sequence with only `real` of its steps run.
  static bool Start(const std::set<std::string>& real) {
    Clear_ModuleRegistry();
    Register_QBInitialize();
    Register_AnalysisEditLinks();
    for (const std::string& name : Names_ModuleRegistry(Phase_ModuleRegistry::Initialize)) {
      if (real.count(name) != 0) continue;
      Entry_ModuleRegistry stand{};
      stand.phase = Phase_ModuleRegistry::Initialize;
      stand.place = 1;
      stand.name = Keep(name);
      stand.step = Nothing;
      Add_ModuleRegistry(stand);
    }
    return RunInitialize_ModuleRegistry();
  }
  static const char* Keep(const std::string& name) { return kept.insert(name).first->c_str(); }

  static inline std::set<std::string> kept;
  std::filesystem::path folder;
  SettingsRecord savedSettings{};
  bool savedAmplifierOnly = false;
};

TEST_F(AnalysisStart, AnAmplifierOnlyStartLoadsNoAnalysisFile) {
  Context_SetupProcs.amplifierOnly = true;
  ASSERT_TRUE(Start({"Load_OnlineProcs", "InitializeOnlineControl_40", "Initialize_OnlineWindow"}));
  EXPECT_EQ(OnlinePool_OnlineBase, nullptr);
  EXPECT_EQ(OnlineMethod_OnlineBase, nullptr);
  EXPECT_EQ(MasterPool_OnlineBase, nullptr);
  EXPECT_FALSE(Dialog_OnlineWindow.Open);

  // The same steps of a full start read the file.
  Context_SetupProcs.amplifierOnly = false;
  ASSERT_TRUE(Start({"Load_OnlineProcs", "InitializeOnlineControl_40"}));
  ASSERT_NE(OnlineMethod_OnlineBase, nullptr);
  EXPECT_STREQ(OnlineMethod_OnlineBase->name, "FromFile");
  EXPECT_EQ(MasterPool_OnlineBase, OnlinePool_OnlineBase);
}

}  // namespace
