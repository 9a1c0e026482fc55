// Feeds arbitrary bytes to the receiving batch link as the partner's command
// file: as a whole file (signature lines of any shape) or as the lines of a
// complete block, which the dispatcher and the generic commands then answer.
// Every answer must be a reply line; nothing may crash, hang or write
// outside the folder.
#include "base/IOFiles.h"
#include "fuzz/FuzzFolder.h"
#include "remote/BatchComm.h"
#include "remote/QBComm.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

double fuzzClock = 1000.0;
int32_t number = 2;

bool Start(const std::string& folder) {
  std::FILE* in = std::fopen((folder + "Y5Batch.In").c_str(), "wb");
  if (in == nullptr) return false;
  std::fputs("+00000000\nStarted\n", in);
  std::fclose(in);
  return Startup_BatchComm(false, true, 1, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder folder("remote_Batch");
  static bool initialised = false;
  if (folder.path.empty() || size == 0 || size > 1 << 16) return 0;
  if (!initialised) {
    InitModules_QBComm();
    Hooks_BatchComm hooks{};
    hooks.now = [] { return fuzzClock; };
    InstallHooks_BatchComm(hooks);
    SetPath_BatchComm(folder.path);
    SetDirectory_IOFiles(StrRef(folder.path));
    WriteToTermIO_BatchComm = false;
    initialised = true;
  }
  if (!Running_BatchComm() && !Start(folder.path)) return 0;
  const bool wholeFile = (data[0] & 1) != 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!wholeFile) {
    number = number >= 99999990 ? 2 : number + 2;
    char signature[16];
    std::snprintf(signature, sizeof signature, "+%08d\n", number);
    bytes = signature + bytes;
  }
  std::FILE* in = std::fopen((folder.path + "Y5Batch.In").c_str(), "wb");
  if (in == nullptr) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  fuzzClock += 1.0;
  // A long block is answered a slice per poll: poll until its reply is done.
  for (int i = 0; i < 4096 && Process_BatchComm(Process_QBCommands, Process_ShutdownProgram, Process_EndCommunication);
       ++i) {
  }
  // The readers on the same text as one line.
  if (StartLine_BatchComm(bytes)) {
    std::string word;
    int32_t n = 0;
    double x = 0.0;
    for (int i = 0; i < 64 && GetNextString_BatchComm(word, 127); ++i) {
    }
    GetNextNumber_BatchComm(n, -5, 5);
    GetNextReal_BatchComm(x);
    GetNextBlock_BatchComm(word, 100);
    FinishLine_BatchComm();
    BinhexToChar_BatchComm(word, static_cast<int32_t>(word.size()));
  }
  return 0;
}
