// The exports' writers on a stored series: the ".asc" export of 100 sweeps
// of 4 traces of 100,000 samples through the display, timed beside a plain
// std::to_chars writer of the same values in the same layout (x_tochars: our
// export's time over the plain writer's), and the MAT-file export of 10 such
// sweeps beside scipy.io.savemat of the same 40 arrays (savemat_ms: its mean
// save, timed inside python3; x_savemat: our export's mean time over that).
// Every side does the same work as the export: it writes a ".part" file,
// syncs it to the disk and renames it, and the two sides take turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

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
// written in 64 KB pieces, synced and renamed as the export does.
void PlainWriter(int32_t sweeps, const std::string& path) {
  const std::string part = path + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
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
  std::fflush(f);
  ::fsync(fileno(f));
  std::fclose(f);
  std::rename(part.c_str(), path.c_str());
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_AsciiExport(benchmark::State& state) {
  const int32_t sweeps = int32_t(state.range(0));
  ExportDataSet set(sweeps, "export");
  double ours = 0, tochars = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    set.Export(ExportFormat::Ascii, "Bench.asc");
    ours += Seconds(start);
    if (!State_ExpBase.Error.empty()) state.SkipWithError(State_ExpBase.Error.c_str());
    std::filesystem::remove(set.folder + "Bench.asc");
    state.PauseTiming();
    start = std::chrono::steady_clock::now();
    PlainWriter(sweeps, set.folder + "Plain.asc");
    tochars += Seconds(start);
    std::filesystem::remove(set.folder + "Plain.asc");
    state.ResumeTiming();
  }
  state.counters["x_tochars"] = benchmark::Counter(tochars > 0 ? ours / tochars : -1);
}
BENCHMARK(BM_AsciiExport)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// One scipy save of the arrays our export wrote, the way the export saves:
// into a ".part" file, synced, then renamed. Seconds, or -1.
double ScipySave(const std::string& folder) {
  const std::string script =
      "import os, time, scipy.io\n"
      "m = scipy.io.loadmat('" + folder + "Bench.mat')\n"
      "a = {k: v for k, v in m.items() if not k.startswith('__')}\n"
      "f = '" + folder + "Scipy.mat'\n"
      "t = time.perf_counter()\n"
      "with open(f + '.part', 'wb') as h:\n"
      "    scipy.io.savemat(h, a)\n"
      "    h.flush()\n"
      "    os.fsync(h.fileno())\n"
      "os.rename(f + '.part', f)\n"
      "print(time.perf_counter() - t)\n"
      "os.remove(f)\n";
  std::FILE* p = popen(("/usr/bin/python3 -c \"" + script + "\"").c_str(), "r");
  double seconds = -1;
  if (p != nullptr) {
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
    pclose(p);
  }
  return seconds;
}

void BM_MatExport(benchmark::State& state) {
  const int32_t sweeps = int32_t(state.range(0));
  ExportDataSet set(sweeps, "export");
  double ours = 0, scipy = 0;
  int32_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(set.folder + "Bench.mat");  // each writes a new file, as savemat does
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    set.Export(ExportFormat::MatLab, "Bench.mat");
    ours += Seconds(start);
    if (!State_ExpBase.Error.empty()) state.SkipWithError(State_ExpBase.Error.c_str());
    state.PauseTiming();
    const double save = ScipySave(set.folder);
    if (save > 0) {
      scipy += save;
      ++saves;
    }
    state.ResumeTiming();
  }
  const bool compared = saves == int32_t(state.iterations());
  state.counters["savemat_ms"] = benchmark::Counter(compared ? scipy / saves * 1e3 : -1);
  state.counters["x_savemat"] = benchmark::Counter(compared ? ours / scipy : -1);
}
BENCHMARK(BM_MatExport)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
