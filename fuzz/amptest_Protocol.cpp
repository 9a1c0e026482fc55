// Any bytes as a limits file, read record by record to its end, each record
// then written into a report. The input line and every report line must stay
// terminated inside their arrays, the line index inside the buffer,
// and the reading must end.
#include "amptest/Protocol.h"
#include "base/IOBytes.h"
#include "fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckBuffers() {
  Check(std::memchr(InLine_Protocol, 0, sizeof InLine_Protocol) != nullptr);
  Check(OutputIndex_Protocol >= 0 && OutputIndex_Protocol < kLines_Protocol);
  for (const auto& line : Lines_Protocol) Check(std::memchr(line, 0, sizeof line) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzFolder folder("amptest_Protocol");
  if (folder.path.empty()) return 0;
  const std::string path = folder.path + "limits.YMP";
  if (!SaveFile_IOBytes(StrRef(path), nullptr, static_cast<int32_t>(size), data)) return 0;
  InitModule_Protocol();
  if (!OpenInFile_Protocol(StrRef(path))) return 0;
  Buffering_Protocol = true;
  // Each round reads at least one line, so the file's length bounds the rounds.
  for (size_t round = 0; round <= size; ++round) {
    TestTransfer t;
    TestSpan s;
    TestFQ f;
    TestExponential e;
    TestRiseTime r;
    TestOffsetDac d;
    ReadTransfer_Protocol(t);
    ReadSpan_Protocol(s);
    ReadFQ_Protocol(f);
    ReadExponential_Protocol(e);
    ReadRisetime_Protocol(r);
    ReadOffsetDac_Protocol(d);
    CheckBuffers();
    WriteTransfer_Protocol(t);
    WriteSpan_Protocol(s);
    WriteFQ_Protocol(f);
    WriteExponential_Protocol(e);
    WriteRisetime_Protocol(r);
    WriteOffsetDac_Protocol(d);
    CheckBuffers();
    FindString_Protocol("Calib");
    CheckBuffers();
    if (FileError_Protocol) break;
  }
  Check(FileError_Protocol);
  InitModule_Protocol();
  return 0;
}
