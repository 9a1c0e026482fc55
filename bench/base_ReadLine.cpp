// ReadLine_IOBytes over a 10 MB text file of lines of 0 to 120 characters:
// the read-ahead must make a line cost no system call of its own.
#include "BenchScratch.h"
#include "base/IOBytes.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

const std::string& TextFile() {
  static const std::string path = [] {
    static const BenchScratch scratch("readline");
    std::string name = scratch.File("lines.txt");
    std::mt19937 random(3);
    std::string text;
    while (text.size() < 10 * 1024 * 1024) {
      text.append(random() % 121, static_cast<char>('a' + random() % 26));
      text += random() % 4 == 0 ? "\r\n" : "\n";
    }
    FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return name;
  }();
  return path;
}

void BM_ReadLine(benchmark::State& state) {
  const std::string& path = TextFile();
  int64_t bytes = 0;
  for (auto _ : state) {
    ByteFile file;
    Open_IOBytes(StrRef(path), nullptr, 1, file);
    char line[256];
    int64_t lines = 0;
    for (int32_t count = 255; ReadLine_IOBytes(file, count, line); count = 255) ++lines;
    int32_t length = 0;
    GetLength_IOBytes(file, length);
    bytes += length;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

}  // namespace
