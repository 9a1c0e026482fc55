// Any bytes as a Kelo40 self-test limits file. The reading must stay inside
// its input line, leave the values alone, and never read a file as complete
// that lacks a mark or a section it needs.
#include "amptest/Protocol.h"
#include "base/Buffer.h"
#include "base/IOBytes.h"
#include "fuzz/FuzzFolder.h"
#include "kelo/KeProtocol.h"
#include "platform/Responder.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder folder("kelo_LimitsFile");
  static const bool ready = [] {
    SetAutoAnswer_Responder(AutoAnswer::Always);
    InitModule_Buffer();
    return true;
  }();
  (void)ready;
  if (folder.path.empty()) return 0;
  const std::string path = folder.path + "limits.txt";
  if (!SaveFile_IOBytes(StrRef(path), nullptr, static_cast<int32_t>(size), data)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool marked = text.find("Test Results:") != std::string_view::npos &&
                      text.find("END of SELFTEST") != std::string_view::npos;
  InitModule_Protocol();
  InitModule_KeProtocol();
  Results_KeProtocol.Rpel.value = 42;
  Results_KeProtocol.IcelFilterFQ[1][7].fo.value = 7;
  const bool read = Read_KeProtocol(StrRef(path));
  Check(!read || marked);
  Check(Results_KeProtocol.Rpel.value == 42 && Results_KeProtocol.IcelFilterFQ[1][7].fo.value == 7);
  Check(std::memchr(InLine_Protocol, 0, sizeof InLine_Protocol) != nullptr);
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  return 0;
}
