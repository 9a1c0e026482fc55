#pragma once
// The built program started in a folder of its own to see how it takes up a
// configured amplifier: a macro plays, the program quits, and the test reads
// what it left in the folder (its notebook, log and output).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

namespace amplifierstart {

class AmplifierStart : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qb_amplstart_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Plays `macro` and then "Quit" with the program's `options`, the notebook
  // saved to notebook.txt and its output to out.txt; the exit status.
  int Run(const std::string& macro, const std::string& options, const std::string& script = "") {
    return Play(macro + "  @  File  \"Quit\"\n", options, script);
  }

  // Plays `macro` with the program's `options` and the event script
  // `script`, whose end (or its "quit") ends the run; the exit status.
  int Play(const std::string& macro, const std::string& options, const std::string& script) {
    std::ofstream(dir / "run.mac", std::ios::binary) << "MACRO-FILE 900\n" << macro;
    std::string command = std::string(QB_PROGRAM) + " --headless " + options + " --directory " + dir.string() +
                          " --save-notebook " + (dir / "notebook.txt").string() + " --macro " +
                          (dir / "run.mac").string();
    if (!script.empty()) {
      std::ofstream(dir / "script.txt", std::ios::binary) << script;
      command += " --script " + (dir / "script.txt").string();
    }
    const int rc = std::system((command + " > " + (dir / "out.txt").string() + " 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // The configuration's line of `key` takes `value`; a key it lacks is
  // left out.
  static void SetKey(std::string& settings, const std::string& key, const std::string& value) {
    const std::size_t at = settings.find("\n" + key + " ");
    if (at == std::string::npos) return;
    const std::size_t end = settings.find('\n', at + 1);
    settings.replace(at + 1, end == std::string::npos ? std::string::npos : end - at - 1, key + " " + value);
  }

  // A first start on the emulated YMP16 writes the configuration, which
  // then names a rack of two boards and takes `keys` besides.
  void StartTwoBoardRack(std::initializer_list<std::pair<std::string, std::string>> keys = {}) {
    ASSERT_EQ(Run("  Startup  YMP16  TRUE\n  Startup  Activate  TRUE\n  Startup  Continue\n", "--emulate-hardware",
                  "answer 4\n"),
              0)
        << Read("out.txt");
    std::string settings = Read("Quillbrooke.set");
    ASSERT_NE(settings.find("\nAmplBoards 1\n"), std::string::npos);
    SetKey(settings, "AmplBoards", "2");
    SetKey(settings, "CRC", "0");
    for (const auto& [key, value] : keys) SetKey(settings, key, value);
    std::ofstream(dir / "Quillbrooke.set", std::ios::binary | std::ios::trunc) << settings;
  }

  // A file the program left, its line ends made '\n'.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    for (char& c : text)
      if (c == '\r') c = '\n';
    return text;
  }

  std::filesystem::path dir;
};

}  // namespace amplifierstart
