// Protocol text over arbitrary bytes: a ".pro" file read into a fresh tree,
// and the same lines pasted into a pool with a current event inside a block.
// Whatever reads must write again with every line shorter than 255
// characters; a file read without any notebook line must read back to the
// same lines; errors are notebook lines, never a crash.
#include "protocol/ProtASCII.h"
#include "protocol/ProtBase.h"
#include "protocol/ProtDecode.h"
#include "protocol/ProtFile.h"

#include "base/BufferText.h"
#include "shell/ScrapUtil.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace {

// Counts the lines sent to the notebook through the hooks installed at start.
int32_t NotebookLines = 0;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "pro file: %s\n", what);
  std::abort();
}

// Gives the whole file, or an empty string when it does not open.
std::string Load(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
  }
  return bytes;
}

// Every segment between '\n' must be under 255 characters, including a last one without a newline.
void CheckLines(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    Require(end - start < 255, "a written line reaches 255 characters");
    start = end + 1;
  }
}

// A read pool is written, read again and written again to the same text.
void RoundTrip(const std::string& path, const std::string& again) {
  Tree tree = DefineTree_ProtFile("FuzzProtocol.VX");
  TreeNode root = nullptr;
  NotebookLines = 0;
  // The counter is reset just before the read, so clean means this read raised no notebook line.
  const bool clean = Read_ProtASCII(StrRef(path), tree, root) && NotebookLines == 0;
  // A root left by a failed read is still written; only its line lengths are checked.
  if (root != nullptr && Save_ProtASCII(StrRef(again), root)) {
    CheckLines(Load(again));
  }
  // A clean read must survive write, read and write again byte for byte.
  if (clean && Save_ProtASCII(StrRef(again), root)) {
    const std::string first = Load(again);
    CheckLines(first);
    Tree second = DefineTree_ProtFile("FuzzProtocol2.VX");
    TreeNode secondRoot = nullptr;
    Require(Read_ProtASCII(StrRef(again), second, secondRoot), "a written pool does not read");
    Require(Save_ProtASCII(StrRef(again), secondRoot), "a pool read back does not write");
    Require(Load(again) == first, "a pool read back writes differently");
    Shutdown_Tree(second);
  }
  Shutdown_Tree(tree);
}

// Builds root, then protocol "current", then a Repeat event and a current event at level 1, so the
// paste lands inside a block.
void Paste(const uint8_t* data, size_t size, const std::string& again) {
  ProtocolTree_ProtBase = DefineTree_ProtFile("Protocol.VX");
  ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
  AsRoot_ProtTree(ProtocolRoot_ProtBase)->version = VersionNumber_ProtTree;
  Protocol_ProtBase = Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase);
  std::snprintf(AsProtocol_ProtTree(Protocol_ProtBase)->name, 32, "current");
  ProtocolEventRecord* repeat = AsEvent_ProtTree(Create_Tree(ProtocolTree_ProtBase, Protocol_ProtBase));
  repeat->kind = static_cast<uint8_t>(ProtocolEventKind::Repeat);
  Event_ProtBase = Create_Tree(ProtocolTree_ProtBase, Protocol_ProtBase);
  AsEvent_ProtTree(Event_ProtBase)->level = 1;
  char name[] = "Fuzz.Paste";
  TextBuffer text = Create_Buffer(name, BufferOrganization::Text);
  std::vector<std::string> lines;
  SplitLines_ScrapUtil(std::string_view(reinterpret_cast<const char*>(data), size), lines);
  for (const std::string& line : lines) AppendChars_BufferText(text, line.data(), static_cast<int32_t>(line.size()));
  PasteText_ProtASCII(text);
  Delete_Buffer(text);
  if (Save_ProtASCII(StrRef(again), ProtocolRoot_ProtBase)) CheckLines(Load(again));
  // The globals are cleared before the tree is shut down, so none of them points into it
  // afterwards.
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Shutdown_Tree(ProtocolTree_ProtBase);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps the temporary files of parallel fuzzing processes apart.
  static const std::string path = "/tmp/qb-fuzz-pro-" + std::to_string(getpid()) + ".pro";
  static const std::string again = path + ".back";
  static const bool ready = [] {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) { ++NotebookLines; };
    hooks.writeAlertLine = [](StrRef) { ++NotebookLines; };
    // Every question is answered with its default, and alerts are dropped.
    hooks.yesNo = [](StrRef, bool yes) { return yes; };
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_ProtTree();
    InitModule_ProtFile();
    return true;
  }();
  (void)ready;
  FILE* f = std::fopen(path.c_str(), "wb");
  // An input is skipped when its file cannot be created.
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  RoundTrip(path, again);
  Paste(data, size, again);
  // Both files are removed so that each input starts without them.
  unlink(again.c_str());
  unlink(path.c_str());
  return 0;
}
