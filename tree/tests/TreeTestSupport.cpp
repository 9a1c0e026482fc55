/*
 * Support for tree tests that use files, scripts and the notebook. It creates scratch folders
 * under the system temporary folder with a fixed prefix and removes only those, reads and writes
 * whole files as bytes, and runs a Python script from the source tests folder, returning its
 * standard output. NotebookCapture_TreeTest installs UI hooks that record written lines, alerts,
 * questions and beeps, and answer questions from a queue. The hooks reach the object through one
 * static pointer, so only the most recently constructed capture receives them, and its destructor
 * installs empty hooks.
 */
#include "tree/tests/TreeTestSupport.h"

#include "tree/TreeHooks.h"

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {
// The hook lambdas capture nothing and reach the active capture through this pointer.
NotebookCapture_TreeTest* current = nullptr;
std::string ScratchPrefix() { return (std::filesystem::temp_directory_path() / "qb-tree-").string(); }
}  // namespace

// A test that cannot have a folder of its own stops: it must never write
// into the shared temporary folder itself.
std::string ScratchDir_TreeTest() {
  std::string pattern = ScratchPrefix() + "XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern becomes the created folder's path.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("no scratch folder for the test");
    std::abort();
  }
  return pattern + "/";
}

void RemoveScratch_TreeTest(const std::string& dir) {
  // Any path without the scratch prefix is ignored, so only folders made by ScratchDir_TreeTest
  // are ever removed; errors are swallowed.
  if (dir.rfind(ScratchPrefix(), 0) != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

std::vector<uint8_t> ReadBytes_TreeTest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The whole file is read; an unreadable file yields an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes_TreeTest(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string RunPython_TreeTest(const std::string& script, const std::string& arguments) {
  const std::string command =
      "/usr/bin/python3 " + std::string(QB_SOURCE_DIR) + "/tree/tests/" + script + " " + arguments;
  // pclose is the deleter, so the pipe is closed on every return; if popen fails the result is an
  // empty string.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
  return out;
}

NotebookCapture_TreeTest::NotebookCapture_TreeTest() {
  current = this;
  UiHooks_Tree hooks{};
  hooks.writeLine = [](StrRef t) { current->lines.emplace_back(t.view()); };
  hooks.writeAlertLine = [](StrRef t) { current->alertLines.emplace_back(t.view()); };
  // Questions are answered from the front of the answers queue, and once it is empty the default
  // answer is returned.
  hooks.yesNo = [](StrRef t, bool yesIsDefault) {
    current->questions.emplace_back(t.view());
    current->questionDefaults.push_back(yesIsDefault);
    if (current->answers.empty()) return yesIsDefault;
    const bool answer = current->answers.front();
    current->answers.erase(current->answers.begin());
    return answer;
  };
  hooks.okAlert = [](StrRef t) { current->alerts.emplace_back(t.view()); };
  hooks.beep = [] { ++current->beeps; };
  InstallUiHooks_TreeHooks(hooks);
}

NotebookCapture_TreeTest::~NotebookCapture_TreeTest() {
  InstallUiHooks_TreeHooks(UiHooks_Tree{});
  current = nullptr;
}
