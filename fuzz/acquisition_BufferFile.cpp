// Feeds arbitrary bytes to the trace buffers' file readers: the text reader
// straight (the text in a heap array of exactly its length), then both
// imports from a file holding the bytes into a buffer of 64 samples. Every
// import either leaves the buffer as it was or adds at most 64 values.
#include "acquisition/TraceBuffer.h"
#include "base/Buffer.h"
#include "fuzz/FuzzFolder.h"
#include "platform/Responder.h"
#include "tree/RunState.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

FuzzFolder folder("qb-fuzz-bufferfile");

void Prepare() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  SetAutoAnswer_Responder(AutoAnswer::Always);
  State_StimBase.maxSamplePoints = 64;
  State_StimBase.dataBufferHeap = Create_Buffer("/FuzzBufferFileHeap", BufferOrganization::Heap);
  InitModule_TraceBuffer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  auto copy = std::make_unique<char[]>(size + 1);
  std::memcpy(copy.get(), data, size);
  std::vector<float> values;
  int32_t badLine = -1;
  const bool ok = ReadAsciiValues_TraceBuffer(std::string_view(copy.get(), size), 64, values, badLine);
  Check(values.size() <= 64);
  Check(ok || (values.empty() && badLine >= 0 && badLine < 64));
  if (folder.path.empty()) return 0;
  const std::string path = folder.path + "input";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (const BufferFileForm form : {BufferFileForm::Ascii, BufferFileForm::Binary}) {
    ResetNamed_TraceBuffer(0);
    ImportFile_TraceBuffer(0, form, path.c_str());
    const TraceBufferRecord& r = Records_TraceBuffer[0];
    Check(r.Points >= 0 && r.Points <= 64);
  }
  Reset_Responder();
  return 0;
}
