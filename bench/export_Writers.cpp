// The exports' writers on a stored series: the ".asc" export of 100 sweeps
// of 4 traces of 100,000 samples through the display, timed beside a plain
// std::to_chars writer of the same values in the same layout (x_tochars),
// and the MAT-file export of 10 such sweeps beside scipy.io.savemat of the
// same 40 arrays (savemat_ms: the mean of five saves into new files, timed
// inside python3; x_savemat: our export's mean time over that).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportDataSet.h"
#include "export/ExpBase.h"

namespace {

void AppendField(std::string& line, double value) {
  char digits[32];
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 9);
  const std::size_t n = std::size_t(r.ptr - digits);
  line += ", ";
  if (n < 16) line.append(16 - n, ' ');
  line.append(digits, n);
}

// The same rows from the same values, formatted with std::to_chars and
// written in 64 KB pieces.
void PlainWriter(int32_t sweeps, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string out, line;
  for (int32_t w = 1; w <= sweeps; ++w) {
    for (int32_t i = 0; i < kPoints_ExportDataSet; ++i) {
      line.clear();
      const std::string row = std::to_string(i);
      line.append(7 - std::min<std::size_t>(7, row.size()), ' ');
      line += row;
      for (int32_t k = 1; k <= kTraces_ExportDataSet; ++k) {
        AppendField(line, i * kInterval_ExportDataSet);
        AppendField(line, Sample_ExportDataSet(w, k, i));
      }
      out += line;
      out += '\n';
      if (out.size() >= (1 << 16)) {
        std::fwrite(out.data(), 1, out.size(), f);
        out.clear();
      }
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

void BM_AsciiExport(benchmark::State& state) {
  const int32_t sweeps = int32_t(state.range(0));
  ExportDataSet set(sweeps, "export");
  double tochars = 0;
  for (auto _ : state) {
    set.Export(ExportFormat::Ascii, "Bench.asc");
    if (!State_ExpBase.Error.empty()) state.SkipWithError(State_ExpBase.Error.c_str());
    std::filesystem::remove(set.folder + "Bench.asc");
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    PlainWriter(sweeps, set.folder + "Plain.asc");
    tochars += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove(set.folder + "Plain.asc");
    state.ResumeTiming();
  }
  state.counters["x_tochars"] = benchmark::Counter(tochars / double(state.iterations()));
}
BENCHMARK(BM_AsciiExport)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MatExport(benchmark::State& state) {
  const int32_t sweeps = int32_t(state.range(0));
  ExportDataSet set(sweeps, "export");
  double ours = 0;
  int32_t exports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(set.folder + "Bench.mat");  // each writes a new file, as savemat does
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    set.Export(ExportFormat::MatLab, "Bench.mat");
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++exports;
    if (!State_ExpBase.Error.empty()) state.SkipWithError(State_ExpBase.Error.c_str());
  }
  // The same arrays saved by scipy, timed in python.
  const std::string script =
      "import time, numpy, scipy.io\n"
      "m = scipy.io.loadmat('" + set.folder + "Bench.mat')\n"
      "a = {k: v for k, v in m.items() if not k.startswith('__')}\n"
      "import os\n"
      "total = 0\n"
      "for k in range(5):\n"
      "    f = '" + set.folder + "Scipy%d.mat' % k\n"
      "    t = time.perf_counter()\n"
      "    scipy.io.savemat(f, a)\n"
      "    total += time.perf_counter() - t\n"
      "    os.remove(f)\n"
      "print(total / 5)\n";
  std::FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
  double savemat = -1;
  if (p != nullptr) {
    if (std::fscanf(p, "%lf", &savemat) != 1) savemat = -1;
    pclose(p);
  }
  state.counters["savemat_ms"] = benchmark::Counter(savemat * 1e3);
  state.counters["x_savemat"] = benchmark::Counter(savemat > 0 && exports > 0 ? ours / exports / savemat : -1);
}
BENCHMARK(BM_MatExport)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
