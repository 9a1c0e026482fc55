// The built program played in a folder of its own: the macro run with the
// notebook saved and the output kept, or with a script and its module steps
// traced, the files it left read back as they are, and a fixture that makes
// the folder and removes it again.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace programrun {

// Plays the macro file `macro` in the folder `run` with the program's
// `options`, the notebook saved to notebook.txt and the output to out.txt;
// the exit status, -1 when the program did not exit.
inline int RunMacro(const std::filesystem::path& run, const std::string& options, const std::string& macro) {
  std::ofstream(run / "run.mac", std::ios::binary) << macro;
  const std::string command = std::string(QB_PROGRAM) + " --headless --directory " + run.string() +
                              " --save-notebook " + (run / "notebook.txt").string() + " --macro " +
                              (run / "run.mac").string() + " " + options + " > " + (run / "out.txt").string() +
                              " 2>&1";
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Plays `macro` (its lines after the file's first) in the folder `dir` with
// the script `script` of answers and events and the program's `options`,
// each module step written to trace.txt and the output to out.txt; the exit
// status, -1 when the program did not exit.
inline int RunTraced(const std::filesystem::path& dir, const std::string& macro, const std::string& script,
                     const std::string& options = "") {
  std::ofstream(dir / "run.mac", std::ios::binary) << "MACRO-FILE 900\n" << macro;
  std::ofstream(dir / "script.txt", std::ios::binary) << script;
  std::filesystem::remove(dir / "trace.txt");
  const std::string command = "QB_MODULE_TRACE=" + (dir / "trace.txt").string() + " " + QB_PROGRAM +
                              " --headless " + options + " --directory " + dir.string() + " --macro " +
                              (dir / "run.mac").string() + " --script " + (dir / "script.txt").string() + " > " +
                              (dir / "out.txt").string() + " 2>&1";
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A file's bytes as they are.
inline std::string ReadBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The data file the program left in `run`; empty when there is none.
inline std::filesystem::path FindDataFile(const std::filesystem::path& run) {
  std::filesystem::path data;
  for (const auto& e : std::filesystem::directory_iterator(run))
    if (e.path().extension() == ".dat") data = e.path();
  return data;
}

// A temporary folder `run` for each test, the program's screen kept in
// shot.png.
class RunFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qb_run_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    run = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(run); }

  int Run(const std::string& macro) const {
    return RunMacro(run, "--screenshot " + (run / "shot.png").string(), macro);
  }
  static std::string Read(const std::filesystem::path& file) { return ReadBytes(file); }
  std::filesystem::path DataFile() const { return FindDataFile(run); }

  std::filesystem::path run;
};

}  // namespace programrun
