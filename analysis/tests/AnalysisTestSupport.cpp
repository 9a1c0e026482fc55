#include "analysis/tests/AnalysisTestSupport.h"

#include "analysis/OnlineFile.h"
#include "analysis/OnlineProcs.h"
#include "dialog/DialogUt.h"
#include "platform/Responder.h"
#include "platform/tests/RunCommand.h"
#include "settings/Setup.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

std::vector<std::string> AnalysisTest::notebook;

TempFolder_Analysis::TempFolder_Analysis() {
  std::string pattern = (std::filesystem::temp_directory_path() / "analysis_test_XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) folder = pattern;
}

TempFolder_Analysis::~TempFolder_Analysis() {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

std::string RunPython_Analysis(const std::string& arguments) {
  return RunCommand("/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/analysis/tests/onl_file.py " + arguments);
}

namespace {

int32_t SetupValue(StrRef key, int32_t index) {
  const std::string k(key.view());
  if (k == "ShownTraces") return 32;
  if (index < 0 || index >= kTraceEntries_Setup) return 0;
  if (k == "TcKind") return Settings_Setup.TcKind[index];
  if (k == "TcEnumerator") return Settings_Setup.TcEnumerator[index];
  return 0;
}

}  // namespace

void AnalysisTest::SetUp() {
  notebook.clear();
  UiHooks_Tree h{};
  h.writeLine = [](StrRef t) { notebook.emplace_back(t.view()); };
  h.writeAlertLine = [](StrRef t) { notebook.emplace_back(t.view()); };
  InstallUiHooks_TreeHooks(h);
  Services_DialogUt services{};
  services.setupValue = SetupValue;
  InstallServices_DialogUt(services);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  for (int32_t i = 0; i < kTraceEntries_Setup; ++i) {
    Settings_Setup.TcKind[i] = 0;
    Settings_Setup.TcEnumerator[i] = int16_t(i - 1);
  }
  Settings_Setup.MultiChannels = 1;
  Settings_Setup.OnlineControl = 0;
  Settings_Setup.NeverStored = false;
  ProgramKind_StimBase = 0;
  State_StimBase.configLocked = false;
  State_StimBase.onlineReadOnly = false;
  State_StimBase.onlineModified = false;
  State_StimBase.alertsAllowed = true;
  State_StimBase.glp = false;
  InitModule_OnlineFile();
  Shutdown_OnlineProcs();
}

void AnalysisTest::TearDown() {
  Shutdown_OnlineProcs();
  InstallUiHooks_TreeHooks(UiHooks_Tree{});
  InstallServices_DialogUt(Services_DialogUt{});
  Reset_Responder();
  Settings_Setup.MultiChannels = 1;
  Settings_Setup.OnlineControl = 0;
}

bool AnalysisTest::Noted(const std::string& line) {
  return std::find(notebook.begin(), notebook.end(), line) != notebook.end();
}

void AnalysisTest::MakePool(int32_t functions) {
  InitAnalyses_94();
  for (int32_t i = 1; i < functions; ++i) {
    auto* f = AsFunction_OnlineBase(Create_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase));
    FillDefaultFunction_OnlineProcs(f, int32_t(AnalysisFunctionKind::Extremum));
  }
}

AnalysisFunctionRecord& AnalysisTest::Function(int32_t n) {
  return *GetFunction_OnlineBase(OnlineMethod_OnlineBase, n);
}

AnalysisMethodRecord& AnalysisTest::Method(int32_t n) { return *GetMethod_OnlineBase(OnlineRoot_OnlineBase, n); }

void AnalysisTest::SetPath(char (&field)[256], const std::string& path) {
  std::snprintf(field, sizeof field, "%s", path.c_str());
}
