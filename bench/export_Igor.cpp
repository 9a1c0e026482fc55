// The Igor export's writers: a binary wave of 5,000,000 32-bit reals beside
// a plain write of the same bytes into a new file (x_plain: the wave's time
// over the plain write's; plain_s: the plain write's seconds), and the Igor
// text export of 100 sweeps of 4 traces of 100,000 samples as text waves
// through the display beside a std::to_chars writer of the same values in the
// same lines (x_tochars: the export's time over the writer's; tochars_s: the
// writer's seconds).
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportDataSet.h"
#include "export/ExpBase.h"
#include "export/IgorBinary.h"
#include "settings/Setup.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_IgorBinaryWave(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  std::vector<float> samples(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) samples[std::size_t(i)] = float(i % 977) * 1e-4f;
  const BenchScratch scratch("ibw");
  const std::string& folder = scratch.Folder();
  double wave = 0, plain = 0;
  // Each into a new file; the two take turns at going first, so that
  // neither always meets the room the other has just given back.
  auto writePlain = [&] {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen((folder + "plain.bin").c_str(), "wb");
    std::fwrite(samples.data(), sizeof(float), samples.size(), f);
    std::fclose(f);
    plain += Seconds(start);
    std::filesystem::remove(folder + "plain.bin");
  };
  bool plainFirst = true;
  for (auto _ : state) {
    state.PauseTiming();
    if (plainFirst) writePlain();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!WriteWave_IgorBinary(samples.data(), n, WaveSampleType::Real32, WaveSampleType::Real32, false, 1e-5, "s",
                              "A", "bench", folder + "bench.ibw", false))
      state.SkipWithError("wave not written");
    wave += Seconds(start);
    state.PauseTiming();
    std::filesystem::remove(folder + "bench.ibw");
    if (!plainFirst) writePlain();
    plainFirst = !plainFirst;
    state.ResumeTiming();
  }
  state.counters["plain_s"] = benchmark::Counter(plain / double(state.iterations()));
  state.counters["x_plain"] = benchmark::Counter(wave / plain);
}
BENCHMARK(BM_IgorBinaryWave)->Arg(5000000)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void AppendValueLine(std::string& out, double value) {
  char digits[32];
  const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 9);
  const std::size_t n = std::size_t(r.ptr - digits);
  if (n < 16) out.append(16 - n, ' ');
  out.append(digits, n);
  out += '\n';
}

// The same text waves from the same values, formatted with std::to_chars
// and written in 64 KB pieces.
void PlainWriter(int32_t sweeps, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string out = "IGOR\n\n";
  for (int32_t w = 1; w <= sweeps; ++w) {
    for (int32_t k = 1; k <= kTraces_ExportDataSet; ++k) {
      out += "WAVES Bench_1_1_" + std::to_string(w) + "_" + std::to_string(k) + "\nBEGIN\n";
      for (int32_t i = 0; i < kPoints_ExportDataSet; ++i) {
        AppendValueLine(out, Sample_ExportDataSet(w, k, i));
        if (out.size() >= (1 << 16)) {
          std::fwrite(out.data(), 1, out.size(), f);
          out.clear();
        }
      }
      out += "END\n\n";
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

void BM_IgorTextExport(benchmark::State& state) {
  const int32_t sweeps = int32_t(state.range(0));
  ExportDataSet set(sweeps, "igor");
  Settings_Setup.IgorMode = 2;
  Settings_Setup.IgorGraph = false;
  Settings_Setup.IgorLayout = false;
  double igor = 0, tochars = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    set.Export(ExportFormat::Igor, "Bench.itx");
    igor += Seconds(start);
    if (!State_ExpBase.Error.empty()) state.SkipWithError(State_ExpBase.Error.c_str());
    state.PauseTiming();
    std::filesystem::remove(set.folder + "Bench.itx");
    start = std::chrono::steady_clock::now();
    PlainWriter(sweeps, set.folder + "Plain.itx");
    tochars += Seconds(start);
    std::filesystem::remove(set.folder + "Plain.itx");
    state.ResumeTiming();
  }
  state.counters["tochars_s"] = benchmark::Counter(tochars / double(state.iterations()));
  state.counters["x_tochars"] = benchmark::Counter(igor / tochars);
}
BENCHMARK(BM_IgorTextExport)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
