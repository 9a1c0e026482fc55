// "Marked to File" of the Parameters window over a marked series of 10,000
// sweeps of 4 traces (six sweep fields and eight trace fields each, titles
// before the first sweep and each sweep's first trace), alternately with a
// plain formatted writer of the same values (snprintf into one buffer, one
// write): x_plain is the listing's time over the writer's. The same listing
// of a series of 1,000 sweeps gives the per-trace time of the short series;
// x_flat is the long series' time per trace over the short one's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchScratch.h"
#include "export/ExpBase.h"
#include "replay/ShowPulsed.h"
#include "replay/ShowPulsedBase.h"
#include "replay/ShowPulsedProcs.h"
#include "replay/TreeProcs.h"
#include "settings/Setup.h"
#include "settings/SetupDefaults.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/TreeTools.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each sweep gets this many traces, so the long series holds 10,000 × 4 = 40,000 traces, which is
// the divisor of us_per_trace.
constexpr int32_t kTraces = 4;

// Every helper reaches the trees through this one shared handle, so the series built here are the
// ones the Parameters window lists.
TreeHandle& H() { return State_StimBase.handle; }

// These positions, together with those in kTraceFields, are set to 1 in flag group 1 by the
// constructor; the counts six and eight are the field counts per sweep and per trace.
constexpr int32_t kSweepFields[] = {252, 255, 258, 267, 270, 273};
constexpr int32_t kTraceFields[] = {393, 396, 402, 414, 441, 447, 504, 507};

struct Listing {
  BenchScratch scratchFolder{"params"};
  // This initialiser relies on scratchFolder being declared, and so constructed, before folder.
  const std::string folder = scratchFolder.Folder();
  TreeNode group = nullptr;
  TreeNode longSeries = nullptr, shortSeries = nullptr;

  // The separator, digit count and scientific-units switch are changed after the settings are
  // initialised, then the module starts and both series are built before the flags are set.
  Listing() {
    InitSettings_SetupProcs(false);
    std::strcpy(Settings_Setup.ASCIISeparator, ", ");
    Settings_Setup.NotebookDigits = 9;
    Settings_Setup.ScientUnits = true;
    InitModule_ShowPulsed();
    CreateTrees_TreeTools(H());
    group = Get_Tree(H().pulsedRoot, 1);
    longSeries = Series(10000);
    shortSeries = Series(1000);
    H().dataFile.open = true;
    uint8_t* flags = FlagGroup_ShowPulsedBase(1);
    // Only the listed positions are set to 1; every other entry of the group keeps the value it
    // already had.
    for (int32_t p : {0, 3, 936, 937, 933, 934}) flags[p] = 1;
    for (int32_t p : kSweepFields) flags[p] = 1;
    for (int32_t p : kTraceFields) flags[p] = 1;
  }
  // The file is marked closed before the trees it refers to are deleted.
  ~Listing() {
    H().dataFile.open = false;
    DeleteTrees_TreeTools(H());
  }

  TreeNode Series(int32_t sweeps) {
    TreeNode series = nullptr;
    AddSeries_TreeTools(H().pulsedTree, group, series, 0);
    // Offsets start at 512 and grow by 4000 per trace: the traces of sweep 1 sit at 512, 4512,
    // 8512 and 12512, and the first trace of sweep 2 at 16512.
    int32_t offset = 512;
    for (int32_t w = 0; w < sweeps; ++w) {
      TreeNode sweep = nullptr;
      AddSweep_TreeTools(H().pulsedTree, series, sweep, 0);
      auto& s = *static_cast<PulsedSweep*>(sweep);
      // Sweeps are labelled from "step 1"; the time advances by half a second per sweep, so w =
      // 999 gives 4099.5.
      std::snprintf(s.label, sizeof s.label, "step %d", w + 1);
      s.time = 3600.0 + 0.5 * w;
      s.timer = 0.5 * w;
      s.temperature = 21.5;
      for (int32_t k = 1; k <= kTraces; ++k) {
        TreeNode node = nullptr;
        AddTrace_TreeTools(H().pulsedTree, sweep, node, 0);
        auto& t = *static_cast<PulsedTrace*>(node);
        t.dataPoints = 2000;
        t.dataOffset = offset;
        offset += 4000;
        t.adcMode = 1;
        t.adChannel = k - 1;
        t.xInterval = 2e-5;
        t.yRange = 10.0;
        t.holding = -0.07;
        std::snprintf(t.label, sizeof t.label, "Trace%d", k);
      }
    }
    // Marking the whole series lets the listing walk each of its sweeps and traces.
    MarkAllChildren_TreeTools(H(), series, false);
    return series;
  }

  double List(TreeNode series, const char* name) {
    const std::string path = folder + name;
    // The listing takes its output name from State_ExpBase.FileName, and the series it lists from
    // selectedTarget.
    std::strncpy(State_ExpBase.FileName, path.c_str(), sizeof State_ExpBase.FileName - 1);
    H().selectedTarget = series;
    // Only the listing call is timed; building the path is excluded, and a failed listing aborts
    // rather than reporting a time.
    const auto start = Clock::now();
    if (!MarkedToNamedFile_ShowPulsed()) std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // The same values as the listing writes, formatted by snprintf.
  double Plain(TreeNode series, const char* name) {
    // The plain timing covers formatting every line, the single buffer and the single write,
    // matching what the listing does end to end.
    const auto start = Clock::now();
    std::string out;
    char line[1024];
    for (int32_t w = 1; w <= Entries_Tree(series); ++w) {
      TreeNode sweep = Get_Tree(series, w);
      const auto& s = *static_cast<const PulsedSweep*>(sweep);
      std::snprintf(line, sizeof line, "%16s, %16s, %16d, %16.3f, %16.3f, %16.8E\n", "SWEEP_1_1_1", s.label,
                    s.sweepCount, s.time, s.timer, s.temperature);
      out += line;
      for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
        const auto& t = *static_cast<const PulsedTrace*>(Get_Tree(sweep, k));
        std::snprintf(line, sizeof line, "%16s, %16s, %16d, %16s, %16.8E, %16.8E, %16d, %16.8E\n", "TRACE_1_1_1_1",
                      t.label, t.dataPoints, "Adc0", t.xInterval, t.yRange, t.dataOffset, t.holding);
        out += line;
      }
    }
    FILE* f = std::fopen((folder + name).c_str(), "wb");
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

void BM_MarkedToFile(benchmark::State& state) {
  Listing listing;
  double listed = 0, plain = 0, shortListed = 0;
  for (auto _ : state) {
    listed += listing.List(listing.longSeries, "long.asc");
    plain += listing.Plain(listing.longSeries, "plain.txt");
    shortListed += listing.List(listing.shortSeries, "short.asc");
  }
  const double n = double(state.iterations());
  state.counters["ms_listing"] = 1e3 * listed / n;
  state.counters["ms_plain"] = 1e3 * plain / n;
  // For example, 2 s per listing gives 2e6 / 40,000 = 50 µs per trace.
  state.counters["us_per_trace"] = 1e6 * listed / n / (10000.0 * kTraces);
  state.counters["x_plain"] = listed / plain;
  // Per-sweep times of both series: 10 s for 10,000 sweeps against 1 s for 1,000 gives 1.0,
  // meaning the listing's cost grows linearly with length.
  state.counters["x_flat"] = (listed / 10000.0) / (shortListed / 1000.0);
}
// Five fixed iterations; each one runs all three outputs in turn, so any drift touches them alike.
BENCHMARK(BM_MarkedToFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
