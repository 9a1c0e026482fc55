/*
 * Gives each test a fresh temporary folder that serves as both the batch link's folder and the
 * working directory. The link's clock reads a static value that Send advances, and terminal hooks
 * collect notebook output into a static list of lines. SetUp installs the hooks and saves the
 * settings and the current directory; TearDown shuts the link down, clears the hooks, restores
 * what was saved and deletes the folder. Tests write the partner's blocks to Y5Batch.In and read
 * our replies from Y5Batch.Out.
 */
#include "remote/tests/RemoteTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/IOFiles.h"
#include "base/TermIO.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"

// Static because the clock hook at SetUp is a captureless lambda, which can reach only statics.
double RemoteTest::clock = 0.0;
std::vector<std::string> RemoteTest::notebook;

namespace {

// Each new line opens an empty entry and each write appends to the last entry, so the notebook
// must never be empty when a write arrives; SetUp seeds one entry for this.
void StartLine() { RemoteTest::notebook.emplace_back(); }
void WriteText(StrRef text) { RemoteTest::notebook.back() += std::string(text.view()); }

}  // namespace

void RemoteTest::SetUp() {
  // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
  char name[] = "/tmp/remote-test-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  folder = name;
  // Reset for every test so that times from one test never carry into the next.
  clock = 36000.25;
  notebook.clear();
  notebook.emplace_back();
  NotebookHooks_TermIO hooks{};
  hooks.startLine = StartLine;
  hooks.write = WriteText;
  InstallNotebookHooks_TermIO(hooks);
  InitModules_QBComm();
  Hooks_BatchComm link{};
  link.now = [] { return clock; };
  InstallHooks_BatchComm(link);
  InstallHooks_QBComm({});
  SetPath_BatchComm(folder + "/");
  // A copy of the settings lets a test change Settings_Setup freely; TearDown copies it back.
  settings = std::make_unique<SettingsRecord>(Settings_Setup);
  char current[256] = "";
  GetDirectory_IOFiles(current);
  directory = current;
  SetDirectory_IOFiles(StrRef(folder + "/"));
}

void RemoteTest::TearDown() {
  // The link is shut down first, while its hooks and folder are still in place.
  Shutdown_BatchComm();
  InitModules_QBComm();
  InstallHooks_BatchComm({});
  InstallHooks_QBComm({});
  SetMacroAllowList_BatchComm("");
  InstallNotebookHooks_TermIO({});
  // Null when SetUp stopped at the failed folder assertion before the copy was taken.
  if (settings) Settings_Setup = *settings;
  SetDirectory_IOFiles(StrRef(directory));
  std::error_code error;
  // The error_code overload reports a failure instead of throwing during teardown.
  std::filesystem::remove_all(folder, error);
}

std::string RemoteTest::Read(const std::string& name) const {
  // A missing file gives an empty string.
  std::ifstream in(Path(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void RemoteTest::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
}

std::string RemoteTest::Block(int number, const std::vector<std::string>& lines, char state) {
  char sig[16];
  // Block(7, {"Started"}) gives "+00000007\nStarted\n": the state character, the number
  // zero-padded to 8 digits, then LF; 11 bytes fit in the 16-byte buffer.
  std::snprintf(sig, sizeof sig, "%c%08d\n", state, number);
  std::string block = sig;
  for (const std::string& line : lines) block += line + "\n";
  return block;
}

std::vector<std::string> RemoteTest::Replies() const {
  std::istringstream in(Read("Y5Batch.Out"));
  std::vector<std::string> lines;
  std::string line;
  // The first line is the block's signature line, not a reply, and is skipped.
  std::getline(in, line);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string> RemoteTest::TakeNotebook() {
  std::vector<std::string> lines;
  // Only entries added since the last call are returned, and empty entries (lines started but
  // never written) are dropped.
  for (size_t i = taken; i < notebook.size(); ++i)
    if (!notebook[i].empty()) lines.push_back(notebook[i]);
  taken = notebook.size();
  return lines;
}

// Searches the whole notebook, including lines already returned by TakeNotebook.
bool RemoteTest::NotebookHas(const std::string& text) const {
  for (const std::string& line : notebook)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

bool RemoteTest::StartReceiver(bool polling) {
  // The partner's block 0 must be in the input file before startup so the receiver finds it.
  Write("Y5Batch.In", Block(0, {"Started"}));
  return Startup_BatchComm(false, polling, 1, 0);
}

bool RemoteTest::Send(int number, const std::vector<std::string>& lines) {
  Write("Y5Batch.In", Block(number, lines));
  // One virtual second passes per block, so each poll sees time move on.
  clock += 1.0;
  return Process_BatchComm(Process_QBCommands, Process_ShutdownProgram, Process_EndCommunication);
}
