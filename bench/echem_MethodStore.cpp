// The method store after every series: 5,000 method blocks each added and
// appended to the ".mth" file, timed alternately with writing the same
// 5,000 records with pwrite at their offsets. The benchmark prints
// x_pwrite, the ratio (wanted: below 2).
#include "echem/MethodProcs.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Each timed pass adds and appends this many blocks, so items processed is iterations times 5000.
constexpr int32_t kBlocks = 5000;

// Only Rate differs between texts: std::to_string prints six decimals and 0.1 + i * 1e-4 stays
// below 1 for i up to 4999, so every text has the same length (i = 4999 gives "0.599900").
std::string Event(int32_t i) {
  return "CV Start=0.000, Rate=" + std::to_string(0.1 + i * 1e-4) + ", Rev1=0.500, Rev2=-0.100, Amin=0.1, "
         "Amax=0.4, Cmin=0.0, Cmax=0.3, Dur=12.000";
}

// A fresh store is created and shut down inside the timed span, so each pass pays for setup and
// teardown as well as one append to the data file after every add.
double StoreOnce(const std::vector<std::string>& texts, const std::string& dataName) {
  const auto t0 = Clock::now();
  MethodStore* store = nullptr;
  char error[256] = {};
  Create_MethodProcs(store, StrRef::FromC("Methods.VX"), StrVar(error, sizeof error - 1));
  for (const std::string& text : texts) {
    int32_t index = 0;
    // The length passed is text.size() + 1, so the terminating NUL counts as part of the block.
    AddMethod_MethodProcs(store, text.c_str(), static_cast<int32_t>(text.size()) + 1, index,
                          StrVar(error, sizeof error - 1));
    AppendToFile_MethodProcs(store, StrRef(dataName), StrVar(error, sizeof error - 1));
  }
  Shutdown_MethodProcs(store);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Writes the records as a 4-byte length n followed by n bytes, with the text zero-padded up to
// BlockSize_MethodProcs of the same length the store is given.
double PwriteOnce(const std::vector<std::string>& texts, const std::string& path) {
  const auto t0 = Clock::now();
  // O_TRUNC makes every pass start from an empty file, as the store starts fresh.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  off_t at = 0;
  char record[4 + kMaxBlock_MethodProcs];
  for (const std::string& text : texts) {
    const int32_t n = BlockSize_MethodProcs(static_cast<int32_t>(text.size()) + 1);
    std::memcpy(record, &n, 4);
    // Clearing all n bytes first leaves the NUL and any padding zero; record has room for
    // kMaxBlock_MethodProcs bytes after the length.
    std::memset(record + 4, 0, n);
    std::memcpy(record + 4, text.c_str(), text.size());
    benchmark::DoNotOptimize(::pwrite(fd, record, 4 + n, at));
    // Records are packed end to end, each starting where the last one ended.
    at += 4 + n;
  }
  ::close(fd);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_MethodStoreAppend(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qb_bench_mth";
  std::filesystem::create_directories(folder);
  const std::string dataName = (folder / "Bench.dat").string();
  std::vector<std::string> texts;
  for (int32_t i = 0; i < kBlocks; ++i) texts.push_back(Event(i));
  double mine = 0.0, yardstick = 0.0;
  for (auto _ : state) {
    mine += StoreOnce(texts, dataName);
    // Both writers run in the same iteration, one after the other, so they meet similar disk and
    // cache conditions.
    yardstick += PwriteOnce(texts, (folder / "Plain.mth").string());
  }
  // The folder and both files are deleted after the loop.
  std::filesystem::remove_all(folder);
  state.SetItemsProcessed(state.iterations() * kBlocks);
  state.counters["x_pwrite"] = yardstick > 0.0 ? mine / yardstick : 0.0;
}
BENCHMARK(BM_MethodStoreAppend)->Unit(benchmark::kMillisecond);

}  // namespace
