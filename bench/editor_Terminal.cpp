// The notebook's terminal on a headless screen: redrawing a full page of 60
// rows of 100 characters, and scrolling a region by one line as logging does.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Buffer.h"
#include "editor/ANSITerm.h"
#include "platform/Desktop.h"
#include "shell/ModWindow.h"

namespace {

// Builds the headless desktop, the buffer, graphics and terminal modules, a notebook window and a
// terminal inside it, so that each benchmark starts from a fresh screen; lines holds the 60 rows
// of 100 characters that the benchmarks write.
struct Page {
  GraphicsWindow root = nullptr;
  TerminalHandle t = nullptr;
  std::string lines[60];

  Page() {
    DesktopOptions options;
    options.width = 1280;
    options.height = 1100;
    Open_Desktop(options);
    InitModule_Buffer();
    Initialize_Graphics();
    Initialize_ANSITerm();
    WindowParameters p;
    p.top = 40;
    p.left = 10;
    p.right = 10 + 900;
    p.font = 22;
    p.size = 12;
    p.bottom = 40 + 1020;
    root = Create_ModWindow(0, p, 4, "Notebook", true, true, true);
    t = Create_ANSITerm(false, root);
    for (int r = 0; r < 60; ++r) {
      // Each row is padded with letters chosen by the current length modulo 26; row 0 starts as
      // "Sweep 1: " (9 characters), so the next letter is 'a'+9 = 'j', and it grows to 100.
      lines[r] = "Sweep " + std::to_string(r + 1) + ": ";
      while (lines[r].size() < 100) lines[r].push_back(char('a' + lines[r].size() % 26));
    }
  }
  // Teardown runs in the reverse order of setup: the terminal before its window, and the buffer
  // module before the desktop.
  ~Page() {
    Close_ANSITerm(t);
    Remove_ModWindow(root);
    Shutdown_Buffer();
    Close_Desktop();
  }
};

void FullRedraw(benchmark::State& state) {
  Page page;
  TerminalHandle t = page.t;
  // The timed loop writes 100 characters into each of rows 1 to 60, so a null handle or a smaller
  // grid ends the run with an error.
  if (!t || t->rows < 60 || t->columns < 100) {
    state.SkipWithError("the window does not hold 60 x 100 cells");
    return;
  }
  for (auto _ : state) {
    // The screen is cleared, then each line is placed at column 1 of its 1-based row, and the
    // screen is updated only once per page.
    EDc_ANSITerm(t);
    for (int32_t r = 0; r < 60; ++r) {
      CUP_ANSITerm(t, r + 1, 1);
      Write_ANSITerm(t, StrRef(std::string_view(page.lines[r])));
    }
    Update_ANSITerm(t);
  }
  state.SetItemsProcessed(state.iterations() * 60 * 100);
}
BENCHMARK(FullRedraw)->Unit(benchmark::kMillisecond);

void ScrollRegionOneLine(benchmark::State& state) {
  Page page;
  TerminalHandle t = page.t;
  if (!t || t->rows < 60) {
    state.SkipWithError("the window does not hold 60 rows");
    return;
  }
  // The scroll region is rows 1 to 60, so IND at row 60 scrolls the whole region up one line.
  DECSTBM_ANSITerm(t, 1, 60);
  int32_t n = 0;
  for (auto _ : state) {
    CUP_ANSITerm(t, 60, 1);
    IND_ANSITerm(t);
    // n++ % 60 cycles through the rows; the 61st iteration writes lines[0] again.
    Write_ANSITerm(t, StrRef(std::string_view(page.lines[n++ % 60])));
    Update_ANSITerm(t);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ScrollRegionOneLine)->Unit(benchmark::kMicrosecond);

void InsertLineInRegion(benchmark::State& state) {
  Page page;
  TerminalHandle t = page.t;
  DECSTBM_ANSITerm(t, 1, 60);
  for (auto _ : state) {
    CUP_ANSITerm(t, 20, 1);
    // One line is inserted at row 20 of the region per iteration, with no Update_ANSITerm call in
    // this loop.
    IL_ANSITerm(t, 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(InsertLineInRegion)->Unit(benchmark::kMicrosecond);

}  // namespace
