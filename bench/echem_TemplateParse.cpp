// Parsing a template of 10,000 points (a polyline of 10,000 pairs, ten a
// line, drawn without an increment so that every pair is a point), timed
// alternately with reading the same file's lines. The benchmark prints
// x_lines, the ratio (wanted: below 2).
#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "echem/SECMHPGL.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Each pair is "x.5,y.25"; for i = 1000, 1000 % 977 * 3 = 69 and 1000 % 613 * 5 = 1935, giving
// "69.5,1935.25". Pairs are separated by commas, a CRLF follows every tenth pair, and ";\r\n" ends
// the last one.
std::string WriteTemplate() {
  const std::string path = (std::filesystem::temp_directory_path() / "bench_template.plt").string();
  std::ofstream out(path, std::ios::binary);
  out << "IN;PU0,0;PD";
  for (int32_t i = 1; i <= kMaxPoints_SECMHPGL; ++i) {
    char pair[40];
    std::snprintf(pair, sizeof pair, "%d.5,%d.25", i % 977 * 3, i % 613 * 5);
    out << pair << (i == kMaxPoints_SECMHPGL ? ";\r\n" : i % 10 == 0 ? "\r\n" : ",");
  }
  return path;
}

double ParseOnce(const std::string& path) {
  const auto t0 = Clock::now();
  std::string failure;
  // Each call parses the whole file into a new failure string.
  const int32_t points = ParseFile_SECMHPGL(StrRef(path), failure);
  benchmark::DoNotOptimize(points);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double LinesOnce(const std::string& path) {
  const auto t0 = Clock::now();
  ByteFile file;
  // If the open fails, only the failed open is timed.
  if (Open_IOBytes(StrRef(path), nullptr, kRead_FileOpenMode, file)) {
    char line[256];
    int32_t count = 255;
    while (ReadLine_IOBytes(file, count, StrVar(line, 255))) {
      benchmark::DoNotOptimize(line[0]);
      // count is set back to 255 before each read to match the line buffer.
      count = 255;
    }
    Close_IOBytes(file);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_TemplateParse(benchmark::State& state) {
  InitModule_SECMHPGL();
  SetIncrement_SECMHPGL(0.0);
  const std::string path = WriteTemplate();
  std::string failure;
  // One untimed parse must return every point, or the benchmark skips and reports why.
  if (ParseFile_SECMHPGL(StrRef(path), failure) != kMaxPoints_SECMHPGL) {
    state.SkipWithError(("not every point: " + failure).c_str());
    return;
  }
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    mine += ParseOnce(path);
    yardstick += LinesOnce(path);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kMaxPoints_SECMHPGL);
  // The ratio is zero when no time was measured.
  state.counters["x_lines"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_TemplateParse);

}  // namespace
