// Any bytes as a self-test limits file, read into a slot's records for a
// board with the fast and one with the true current clamp. The tracking count
// must stay inside the record's six values, the input line terminated in its
// array, and a file that lacks a section the reading needs never reads as
// successful.
#include "amptest/Protocol.h"
#include "base/Buffer.h"
#include "base/IOBytes.h"
#include "fuzz/FuzzFolder.h"
#include "platform/Responder.h"
#include "y5/Y5Types.h"
#include "y5test/Y5Protocol.h"
#include "y5test/Y5TestUt.h"
#include "y5test/Y5Tester.h"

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
  static FuzzFolder folder("y5test_LimitsFile");
  static const bool ready = [] {
    SetAutoAnswer_Responder(AutoAnswer::Always);
    InitModule_Buffer();
    return true;
  }();
  (void)ready;
  if (folder.path.empty()) return 0;
  const std::string path = folder.path + "Selftest_1x0.YMP";
  if (!SaveFile_IOBytes(StrRef(path), nullptr, static_cast<int32_t>(size), data)) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool complete = text.find("CFast Table:") != std::string_view::npos &&
                        text.find("HFCal:") != std::string_view::npos &&
                        text.find("Test Results:") != std::string_view::npos &&
                        text.find("Modifications:") != std::string_view::npos &&
                        text.find("END of SELFTEST") != std::string_view::npos;
  for (const uint16_t bits : {uint16_t{1u << 3}, uint16_t{(1u << 8) | (1u << 12) | (1u << 14)}}) {
    HardwareVersion_Y5Base = bits;
    InitAllModules_Y5Tester();
    Y5MuxResults* mux;
    Y5MainResults* main;
    Y5HFResults* hf;
    InitAllResults_Y5TestUt(0.02, 0.025, mux, main, hf);
    const bool read = ReadProtocol_Y5Protocol(StrRef(path), *mux, *main, *hf);
    Check(read == main->limitsRead);
    Check(!read || complete);
    Check(main->ccTrackMax <= 5);
    Check(std::memchr(InLine_Protocol, 0, sizeof InLine_Protocol) != nullptr);
    Shutdown_Y5TestUt();
  }
  HardwareVersion_Y5Base = 0;
  Reset_Responder();
  SetAutoAnswer_Responder(AutoAnswer::Always);
  return 0;
}
