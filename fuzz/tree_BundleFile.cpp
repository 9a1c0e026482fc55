// The bundle header and the raw sample reader over arbitrary bytes: the input
// is a data file whose header is read and listed; its last 24 bytes also make
// up one trace record (offset, points, format, kind, interleave size and
// skip, first point) whose samples are then read raw. No tree is loaded here:
// traces of a tree loaded from a bundle, with their corrections and into the
// display buffers, are the target datafile_OpenDataSet.
#include "base/Buffer.h"
#include "fuzz/FuzzFolder.h"
#include "tree/DataFile.h"
#include "tree/DataFileTrace.h"
#include "tree/RunState.h"
#include "tree/TreeHooks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int32_t Int32At(const uint8_t* p) {
  int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzFolder folder("qb-fuzz-bundle");
  if (folder.path.empty()) return 0;
  static const std::string path = folder.path + "Fuzz.dat";
  static std::vector<uint64_t> scratch(8192);
  static const bool ready = [] {
    UiHooks_Tree hooks{};
    hooks.writeLine = [](StrRef) {};
    hooks.writeAlertLine = [](StrRef) {};
    hooks.yesNo = [](StrRef, bool yes) { return yes; };
    hooks.okAlert = [](StrRef) {};
    InstallUiHooks_TreeHooks(hooks);
    InitModule_DataFile();
    State_StimBase.maxSamplePoints = 4096;
    State_StimBase.dataBufferHeap = Create_Buffer("/FuzzBundleHeap", BufferOrganization::Heap);
    State_StimBase.scratchVector = scratch.data();
    State_StimBase.scratchBytes = static_cast<int32_t>(scratch.size() * 8);
    return true;
  }();
  (void)ready;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);

  TreeHandle& h = State_StimBase.handle;
  std::strncpy(h.dataFileName, path.c_str(), sizeof h.dataFileName - 1);
  if (!Open_IOBytes(h.dataFileName, nullptr, 1, h.dataFile)) return 0;
  BundleHeader header{};
  const bool read = ReadHeader_DataFile(header, h.dataFile, false, true);
  if (read) ListHeader_DataFile(header);
  StartPosition_DataFile(h.dataFile);
  if (size >= 24) {
    const uint8_t* d = data + size - 24;
    PulsedTrace trace{};
    trace.dataOffset = Int32At(d);
    trace.dataPoints = Int32At(d + 4);
    trace.dataFormat = d[8] & 7;
    trace.dataKind = d[9];
    trace.interleaveSize = Int32At(d + 12);
    trace.interleaveSkip = Int32At(d + 16);
    trace.dataFactor = 1.0;
    const int32_t start = d[20];
    LoadRawTrace_DataFile(nullptr, &trace, State_StimBase.dataBufferHeap, 4096, start, true, false);
    DeallocateTrace_DataFile(&trace);
    TraceEnd_DataFile(trace);
  }
  Close_DataFile();
  return 0;
}
