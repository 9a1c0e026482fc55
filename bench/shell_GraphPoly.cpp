// Trace drawing: a million samples into a thousand columns, and a whole
// oscilloscope page of 16 such traces stored and drawn from their samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/Buffer.h"
#include "shell/FastGraph.h"
#include "shell/GraphPoly.h"
#include "shell/GraphicsOutput.h"

namespace {

// The window owns its surface, port and host; they start in the order buffers, graphics, surface,
// painter and root window, and the root is disposed before the buffers shut down.
struct Window {
  Surface surface;
  Port port;
  GraphicsHost host;
  GraphicsWindow root = nullptr;
  Window(int32_t w, int32_t h) {
    InitModule_Buffer();
    Initialize_Graphics();
    Create_Surface(surface, w, h);
    Open_Painter(port, &surface);
    host.port = &port;
    root = CreateRoot_Graphics(host, 22, 12);
  }
  ~Window() {
    DisposeRoot_Graphics(host);
    Shutdown_Buffer();
  }
};

// A slow sine plus a small fast one: a million samples span 20 radians, about three periods, and
// stay within ±1.1, inside the ±1.2 scaling.
std::vector<float> Sweep(std::size_t n, double phase) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = float(std::sin(i * 2e-5 + phase) + 0.1 * std::sin(i * 0.37));
  return s;
}

void BM_MillionSamplesIntoThousandColumns(benchmark::State& state) {
  Window w(1002, 200);
  // The x axis runs from 0 to 1 and the y axis from -1.2 to 1.2.
  SetScaling_Graphics(w.root, 0, -1.2, 1, 1.2);
  const std::vector<float> s = Sweep(1000000, 0);
  for (auto _ : state) {
    PolylineReal_GraphPoly(w.root, 0, 0, 1, s.data(), int32_t(s.size()), true, false, false);
    // Reading slot 0's count keeps the stored polyline from being optimised away.
    benchmark::DoNotOptimize(w.root->slots[0].count);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(s.size()));
}
BENCHMARK(BM_MillionSamplesIntoThousandColumns)->Unit(benchmark::kMillisecond);

void BM_TwoHundredThousandByBoundaries(benchmark::State& state) {
  Window w(1002, 200);
  SetScaling_Graphics(w.root, 0, -1.2, 1, 1.2);
  const std::vector<float> s = Sweep(200000, 0);
  for (auto _ : state) PolylineReal_GraphPoly(w.root, 0, 0, 1, s.data(), int32_t(s.size()), true, false, false);
  state.SetItemsProcessed(state.iterations() * int64_t(s.size()));
}
BENCHMARK(BM_TwoHundredThousandByBoundaries)->Unit(benchmark::kMillisecond);

void BM_FiveThousandVectors(benchmark::State& state) {
  Window w(1002, 200);
  SetScaling_Graphics(w.root, 0, -1.2, 1, 1.2);
  const std::vector<float> s = Sweep(5000, 0);
  GraphicsWindow wide = CreateWindowInt_Graphics(w.root, 0, 0, 1002, 200);
  SetScaling_Graphics(wide, 0, -1.2, 0.1, 1.2);  // 5000 samples over ten times the width
  for (auto _ : state) PolylineReal_GraphPoly(wide, 0, 0, 1, s.data(), int32_t(s.size()), true, false, false);
}
BENCHMARK(BM_FiveThousandVectors)->Unit(benchmark::kMicrosecond);

// The oscilloscope page: a 1280 x 960 window with 16 trace areas stacked in
// an off-screen copy, every frame cleared, 16 sweeps of 1,000,000 samples
// stored and drawn, then copied to the screen.
void BM_OscilloscopePage16Traces(benchmark::State& state) {
  Window w(1280, 960);
  // Sixteen rows of 60 pixels fill the 960-pixel height of the off-screen copy.
  GraphicsWindow off = CreateOffscreenWindow_FastGraph(w.root);
  std::vector<GraphicsWindow> rows;
  std::vector<std::vector<float>> sweeps;
  for (int i = 0; i < 16; ++i) {
    GraphicsWindow a = CreateWindowInt_Graphics(off, 0, i * 60, 1280, i * 60 + 60);
    SetScaling_Graphics(a, 0, -1.2, 1, 1.2);
    rows.push_back(a);
    sweeps.push_back(Sweep(1000000, i));
  }
  for (auto _ : state) {
    // Each frame is cleared so that polylines do not pile up, and Update_FastGraph copies the
    // finished page to the screen.
    ClearWindow_Graphics(off);
    for (int i = 0; i < 16; ++i)
      PolylineReal_GraphPoly(rows[i], 0, 0, 1, sweeps[i].data(), 1000000, true, false, false);
    Update_FastGraph(off);
  }
  // Reported as a rate: iterations divided by the elapsed time.
  state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OscilloscopePage16Traces)->Unit(benchmark::kMillisecond);

void BM_Redraw40Slots(benchmark::State& state) {
  Window w(1002, 400);
  SetScaling_Graphics(w.root, 0, -1.2, 1, 1.2);
  const std::vector<float> s = Sweep(100000, 0);
  // Every slot is stored once before the loop, so only redrawing the stored polylines is timed.
  for (int k = 0; k < kPolylineSlots_Graphics; ++k)
    PolylineReal_GraphPoly(w.root, k, 0, 1, s.data(), int32_t(s.size()), true, false, false);
  for (auto _ : state)
    for (int k = 0; k < kPolylineSlots_Graphics; ++k) Draw_GraphPoly(w.root, k);
}
BENCHMARK(BM_Redraw40Slots)->Unit(benchmark::kMicrosecond);

}  // namespace
