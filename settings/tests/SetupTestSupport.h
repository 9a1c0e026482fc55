// A scratch folder as the default directory, captured notebook lines and
// alerts, and a fresh configuration context for every settings test.
#pragma once

#include "base/IOFiles.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "settings/SetupContext.h"
#include "settings/SetupProcs.h"
#include "settings/TextFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace setup_test {

inline std::vector<std::string> g_notebook;
inline std::vector<std::string> g_alerts;
inline std::vector<int32_t> g_choices;  // answers to the three-button alert, in turn

inline void Capture(StrRef line, bool highlighted) {
  g_notebook.push_back((highlighted ? "!" : "") + std::string(line.view()));
}
inline void Ok(StrRef text) { g_alerts.emplace_back(text.view()); }
inline int32_t Choice(StrRef text, StrRef, StrRef, StrRef, int32_t defaultButton) {
  g_alerts.emplace_back(text.view());
  if (g_choices.empty()) return defaultButton;
  const int32_t answer = g_choices.front();
  g_choices.erase(g_choices.begin());
  return answer;
}
inline void IOError(StrRef text, int32_t code) { g_alerts.push_back(std::string(text.view()) + " " + std::to_string(code)); }
inline void Big(StrRef a, StrRef, StrRef, StrRef) { g_alerts.emplace_back(a.view()); }

inline std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Replaces the whole line that starts with the key and a blank.
inline std::string ReplaceLine(std::string text, const std::string& key, const std::string& line) {
  const std::size_t at = text.rfind("\n" + key + " ") + 1;
  EXPECT_NE(at, 0u) << key;
  const std::size_t end = text.find('\n', at);
  return text.replace(at, end - at, line);
}

inline std::string RemoveLine(std::string text, const std::string& key) {
  const std::size_t at = text.find("\n" + key + " ");
  EXPECT_NE(at, std::string::npos) << key;
  const std::size_t end = text.find('\n', at + 1);
  return text.erase(at, end - at);
}

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    previousFolder = DefaultDir_IOBase;
    ASSERT_TRUE(SetDirectory_IOFiles(StrRef::FromC(folder.c_str())));
    g_notebook.clear();
    g_alerts.clear();
    g_choices.clear();
    Context_SetupProcs = SetupContext{};
    ResetHooks_Setup();
    InstallNotebook_TextFile(Capture);
    AlertHooks_Setup alerts{};
    alerts.ok = Ok;
    alerts.choice = Choice;
    alerts.ioError = IOError;
    alerts.big = Big;
    InstallAlerts_Setup(alerts);
    settingsPath = folder + "Quillbrooke.set";
    Assign_Strings(Context_SetupProcs.settingsFile, StrRef::FromC(settingsPath.c_str()));
    InitModule_SetupProcs();
  }

  void TearDown() override {
    InstallNotebook_TextFile(nullptr);
    ResetHooks_Setup();
    const std::string back = previousFolder.empty() ? std::filesystem::temp_directory_path().string() + "/" : previousFolder;
    SetDirectory_IOFiles(StrRef::FromC(back.c_str()));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  bool HasAlert(const std::string& text) const {
    for (const std::string& a : g_alerts) {
      if (a.find(text) != std::string::npos) return true;
    }
    return false;
  }

  bool HasNotebook(const std::string& text) const {
    for (const std::string& a : g_notebook) {
      if (a.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string folder;
  std::string previousFolder;
  std::string settingsPath;
};

}  // namespace setup_test
