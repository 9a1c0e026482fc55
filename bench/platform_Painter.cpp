// Raster hot paths: a notebook page of text (60 rows of 100 characters),
// scrolling a whole window, and line drawing.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Painter.h"

namespace {

// The surface is declared before the port, so it already exists when its address is passed to
// Open_Painter.
struct Screen {
  Surface surface;
  Port port;
  Screen(int32_t w, int32_t h) {
    Create_Surface(surface, w, h);
    Open_Painter(port, &surface);
  }
};

void BM_TextPage60x100(benchmark::State& state) {
  Screen s(1000, 1000);
  TextFont_Painter(s.port, kMonaco_Font);
  TextSize_Painter(s.port, 12);
  FontInfo fi;
  GetFontInfo_Painter(s.port, fi);
  // The row pitch is ascent plus descent plus leading, and each row's baseline is fi.ascent + r *
  // line.
  const int32_t line = fi.ascent + fi.descent + fi.leading;
  std::string row;
  // (i * 7) % 95 keeps every character in the printable range 32..126; for example, i = 1 gives
  // code 39.
  for (int i = 0; i < 100; ++i) row += char(' ' + (i * 7) % 95);
  for (auto _ : state) {
    for (int r = 0; r < 60; ++r) {
      MoveTo_Painter(s.port, 2, fi.ascent + r * line);
      DrawText_Painter(s.port, row);
    }
  }
  // There are 60 rows of 100 characters, so each iteration draws 6000 characters.
  state.SetItemsProcessed(state.iterations() * 6000);
}
BENCHMARK(BM_TextPage60x100)->Unit(benchmark::kMillisecond);

void BM_ScrollFullWindow(benchmark::State& state) {
  Screen s(1280, 1024);
  for (auto _ : state) ScrollRect_Painter(s.port, s.port.portRect, 0, -15);
  // Each scroll counts 1280 × 1024 pixels at 4 bytes each, about 5.2 MB.
  state.SetBytesProcessed(state.iterations() * int64_t(1280) * 1024 * 4);
}
BENCHMARK(BM_ScrollFullWindow)->Unit(benchmark::kMicrosecond);

void BM_DiagonalLines(benchmark::State& state) {
  Screen s(1024, 1024);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      MoveTo_Painter(s.port, i, 0);
      // Line i runs from (i, 0) to (1023 - i, 1023), so i = 0 is the full diagonal and all the
      // lines cross near the centre.
      LineTo_Painter(s.port, 1023 - i, 1023);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DiagonalLines)->Unit(benchmark::kMillisecond);

}  // namespace
