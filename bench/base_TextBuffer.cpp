// Appending to a notebook-sized text buffer that is already at its maximum:
// every append drops the oldest line, which must not cost a move of the
// others.
#include "base/BufferText.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void AppendAtMaximum(benchmark::State& state) {
  const auto maximum = static_cast<int32_t>(state.range(0));
  InitModule_Buffer();
  Create_Buffer("/Shell", BufferOrganization::Directory);
  TextBuffer list = Create_Buffer("/Shell/List", BufferOrganization::Text);
  SetMaxRecords_BufferText(list, maximum);
  // Lines of mixed length, as program messages are.
  std::vector<std::string> lines;
  for (int i = 0; i < 97; ++i) lines.push_back(std::string(10 + (i * 37) % 90, static_cast<char>('a' + i % 26)));
  for (int32_t i = 0; i < maximum; ++i) Append_BufferText(list, std::string_view(lines[i % lines.size()]));
  std::size_t next = 0;
  constexpr int kLinesPerRound = 1000000;
  for (auto _ : state) {
    for (int i = 0; i < kLinesPerRound; ++i) {
      Append_BufferText(list, std::string_view(lines[next]));
      next = next + 1 == lines.size() ? 0 : next + 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerRound);
  // Shown in seconds per line with an SI prefix ("85n" is 85 ns).
  state.counters["time/line"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLinesPerRound,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (RecordCount_BufferText(list) != maximum) state.SkipWithError("the buffer did not stay at its maximum");
  Shutdown_Buffer();
}
// The notebook's 20000 lines, and ten times that to show the cost does not
// grow with the buffer.
BENCHMARK(AppendAtMaximum)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
