// Feeds arbitrary bytes as a wave file to the ".ibw" reader, as a file the
// user picks for an import would be. The file lives in memory (memfd) and is
// reached by its /proc path. The reader never reports more points than the
// file holds or than were asked for, and never writes past the buffer.
#include "base/IOBytes.h"
#include "export/IgorBinary.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  static const int fd = memfd_create("qb_ibw", 0);
  static const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const int32_t wanted = 1 + data[0] % 64;
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;

  IgorWave wave;
  if (ReadWave_IgorBinary(name, wave) == 0) {
    if (wave.samples.size() * 2 > size) abort();
    if (int64_t(wave.samples.size()) != wave.info.points) abort();
  }
  for (WaveSampleType type : {WaveSampleType::Int16, WaveSampleType::Real32, WaveSampleType::Real64}) {
    ByteFile file;
    if (!OpenIgorFile_IgorBinary(StrRef(std::string_view(name)), kRead_FileOpenMode, file)) abort();
    const int32_t bytes = BytesPerPoint_IgorBinary(type, false);
    std::vector<uint8_t> buffer(std::size_t(wanted) * std::size_t(bytes));
    int32_t read = -1;
    ReadIgorData_IgorBinary(file, buffer.data(), type, wanted, read);
    if (read < 0 || read > wanted || int64_t(read) * bytes > int64_t(size)) abort();
  }
  return 0;
}
