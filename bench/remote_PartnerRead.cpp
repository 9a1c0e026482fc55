// A partner trace as the controlling program reads it after each sweep:
// 500,000 real32 samples in the other byte order at a place in the partner's
// data file (a scratch file here), read and byte-swapped into a sample
// buffer by ReadPartnerSamples_QBCommIO. Each iteration times one such read
// and, beside it, the yardstick: a pread of the same bytes and a plain swap
// loop over them. The benchmark prints both medians in milliseconds and
// x_pread, the ratio of the medians (wanted: at most 1.5).
#include "BenchScratch.h"
#include "remote/QBCommPartner.h"

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kPoints = 500000;
constexpr int64_t kOffset = 4096 + 52;  // behind a header, not page aligned

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

void BM_PartnerTraceRead(benchmark::State& state) {
  BenchScratch scratch("partner");
  const std::string file = scratch.File("partner.dat");
  std::vector<uint32_t> words(kPoints);
  for (int32_t i = 0; i < kPoints; ++i)
    words[static_cast<size_t>(i)] = __builtin_bswap32(std::bit_cast<uint32_t>(static_cast<float>(i) * 1e-3f));
  const int out = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    state.SkipWithError("no scratch file");
    return;
  }
  const std::vector<char> head(kOffset, 'H');
  const bool written = ::pwrite(out, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
                       ::pwrite(out, words.data(), words.size() * 4, kOffset) == static_cast<ssize_t>(words.size() * 4);
  ::close(out);
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (!written || fd < 0) {
    state.SkipWithError("scratch file not written");
    return;
  }
  const bool foreign = std::endian::native != std::endian::little;
  std::vector<float> samples(kPoints);
  std::vector<uint32_t> plain(kPoints);
  std::vector<double> ours, yardstick;
  std::string error;
  for (auto _ : state) {
    const auto a = Clock::now();
    if (!ReadPartnerSamples_QBCommIO(fd, kOffset, kPoints, foreign, samples.data(), error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const auto b = Clock::now();
    (void)!::pread(fd, plain.data(), plain.size() * 4, kOffset);
    for (uint32_t& w : plain) w = __builtin_bswap32(w);
    const auto c = Clock::now();
    benchmark::DoNotOptimize(samples.data());
    benchmark::DoNotOptimize(plain.data());
    ours.push_back(std::chrono::duration<double, std::milli>(b - a).count());
    yardstick.push_back(std::chrono::duration<double, std::milli>(c - b).count());
  }
  ::close(fd);
  if (samples[kPoints - 1] != static_cast<float>(kPoints - 1) * 1e-3f) state.SkipWithError("wrong samples");
  const double mine = Median(ours), theirs = Median(yardstick);
  state.counters["read_ms"] = mine;
  state.counters["pread_swap_ms"] = theirs;
  state.counters["x_pread"] = theirs > 0.0 ? mine / theirs : 0.0;
}
BENCHMARK(BM_PartnerTraceRead)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
