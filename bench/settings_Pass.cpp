// The settings file pass: writing the whole record, reading a file of the
// same order (one sweep), reading an older file that lacks many keys, and
// reading a damaged file whose header is followed by megabytes of lines that
// hold no key at all (every key of the record is missing).
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "settings/SetupFile.h"
#include "settings/TextFile.h"

#include <benchmark/benchmark.h>

#include <string>

static void Silent(StrRef, bool) {}

static std::string DefaultsFile() {
  InstallNotebook_TextFile(Silent);
  InitSettings_SetupProcs(false);
  TextImage_TextFile image;
  Save_SetupFile(image);
  return image.bytes;
}

static void BM_WriteSettings(benchmark::State& state) {
  DefaultsFile();
  for (auto _ : state) {
    TextImage_TextFile image;
    benchmark::DoNotOptimize(Process_26(image, true));
  }
}
BENCHMARK(BM_WriteSettings);

static void BM_ReadSettings(benchmark::State& state) {
  TextImage_TextFile image;
  image.bytes = DefaultsFile();
  for (auto _ : state) benchmark::DoNotOptimize(Process_26(image, false));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.bytes.size()));
}
BENCHMARK(BM_ReadSettings);

// Every other line dropped: about half of the keys are new to the file.
static void BM_ReadOldSettings(benchmark::State& state) {
  const std::string full = DefaultsFile();
  TextImage_TextFile image;
  std::size_t start = 0;
  for (int line = 0; start < full.size(); ++line) {
    const std::size_t end = full.find('\n', start) + 1;
    if (line < 8 || line % 2 == 0 || full.compare(start, 4, "CRC ") == 0) image.bytes += full.substr(start, end - start);
    start = end;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Process_26(image, false));
  state.counters["missing"] = ID_NotFound_TextFile;
}
BENCHMARK(BM_ReadOldSettings);

static void BM_ReadDamagedSettings(benchmark::State& state) {
  const std::string full = DefaultsFile();
  std::size_t header = 0;
  for (int line = 0; line < 7; ++line) header = full.find('\n', header) + 1;
  TextImage_TextFile image;
  image.bytes = full.substr(0, header);
  const std::string junk(60, 'x');
  while (image.bytes.size() + junk.size() < 4u * 1024u * 1024u) image.bytes += junk + "\n";
  for (auto _ : state) benchmark::DoNotOptimize(Process_26(image, false));
  state.counters["missing"] = ID_NotFound_TextFile;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.bytes.size()));
}
BENCHMARK(BM_ReadDamagedSettings)->Unit(benchmark::kMillisecond);
