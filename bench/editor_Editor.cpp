// The editor on a full notebook of 20000 lines in a window of 60 rows and 100
// columns: cursor moves, scrolling and appending a line redraw only what
// changed. A counting terminal reports terminal calls and cells written per
// operation beside the time; the last benchmark draws through a real
// terminal on the headless desktop.
#include <benchmark/benchmark.h>

#include <string>

#include "base/Buffer.h"
#include "base/BufferText.h"
#include "editor/ANSITerm.h"
#include "editor/EditDisplay.h"
#include "editor/EditKeys.h"
#include "editor/EditState.h"
#include "editor/EditUndo.h"
#include "editor/EditUtility.h"
#include "platform/Desktop.h"
#include "shell/Graphics.h"
#include "shell/ModWindow.h"

namespace {

constexpr int32_t kLines = 20000;
constexpr int32_t kRows = 60;
constexpr int32_t kColumns = 100;

int64_t calls = 0;
int64_t cells = 0;

TerminalOps_EditDisplay CountingOps() {
  TerminalOps_EditDisplay ops{};
  ops.moveTo = [](TerminalHandle, int32_t, int32_t) { ++calls; };
  ops.write = [](TerminalHandle, std::string_view text) {
    ++calls;
    cells += static_cast<int64_t>(text.size());
  };
  ops.eraseLine = [](TerminalHandle) { ++calls; };
  ops.eraseDisplay = [](TerminalHandle) { ++calls; };
  ops.insertLines = [](TerminalHandle, int32_t) { ++calls; };
  ops.deleteLines = [](TerminalHandle, int32_t) { ++calls; };
  ops.scrollRegion = [](TerminalHandle, int32_t, int32_t) { ++calls; };
  ops.rendition = [](TerminalHandle, int32_t) { ++calls; };
  return ops;
}

TextBuffer OpenNotebook() {
  InitModule_Buffer();
  TextBuffer notebook = Create_Buffer("/List", BufferOrganization::Text);
  SetMaxRecords_BufferText(notebook, kLines);
  for (int32_t i = 1; i <= kLines; ++i) {
    Append_BufferText(notebook, StrRef("notebook line " + std::to_string(i) + ": sweep 12, 3.25 mV, 120 ms"));
  }
  EditBuffer_EditState = notebook;
  CursorLine_EditState = CursorColumn_EditState = DesiredColumn_EditState = 1;
  FirstLine_EditState = 1;
  FirstColumn_EditState = 0;
  WindowHeight_EditState = kRows;
  WindowWidth_EditState = kColumns;
  WindowBandSize_EditState = 1;
  Forward_EditState = true;
  TraceUpdate_EditState = true;
  Initialize_EditUndo();
  return notebook;
}

void Report(benchmark::State& state, int64_t calls0, int64_t cells0) {
  const double n = static_cast<double>(state.iterations());
  state.counters["calls/op"] = static_cast<double>(calls - calls0) / n;
  state.counters["cells/op"] = static_cast<double>(cells - cells0) / n;
}

// Down one line at a time through the whole notebook: one row scrolls in.
void BM_CursorDown(benchmark::State& state) {
  InstallTerminalOps_EditDisplay(CountingOps());
  OpenNotebook();
  NewDisplay_EditDisplay();
  const int64_t calls0 = calls, cells0 = cells;
  for (auto _ : state) {
    if (CursorLine_EditState >= kLines) MoveCursor_EditDisplay(1, 1);
    ArrowDown_EditKeys(1);
  }
  Report(state, calls0, cells0);
  Shutdown_Buffer();
}
BENCHMARK(BM_CursorDown);

// Left and right inside one line: no row is redrawn.
void BM_CursorAlongALine(benchmark::State& state) {
  InstallTerminalOps_EditDisplay(CountingOps());
  OpenNotebook();
  MoveCursor_EditDisplay(kLines / 2, 1);
  const int64_t calls0 = calls, cells0 = cells;
  bool right = true;
  for (auto _ : state) {
    if (CursorColumn_EditState >= 30) right = false;
    if (CursorColumn_EditState <= 1) right = true;
    if (right) {
      ArrowRight_EditKeys(1);
    } else {
      ArrowLeft_EditKeys(1);
    }
  }
  Report(state, calls0, cells0);
  Shutdown_Buffer();
}
BENCHMARK(BM_CursorAlongALine);

// The scroll bar's arrow: one line, one row drawn.
void BM_ScrollOneLine(benchmark::State& state) {
  InstallTerminalOps_EditDisplay(CountingOps());
  OpenNotebook();
  const int64_t calls0 = calls, cells0 = cells;
  for (auto _ : state) {
    Scroll_EditDisplay(FirstLine_EditState + kRows > kLines ? 3 : 4);
    if (FirstLine_EditState + kRows > kLines) SetPosition_EditDisplay(1, 0);
  }
  Report(state, calls0, cells0);
  Shutdown_Buffer();
}
BENCHMARK(BM_ScrollOneLine);

// A page is a full redraw of the window's rows, no more.
void BM_PageDown(benchmark::State& state) {
  InstallTerminalOps_EditDisplay(CountingOps());
  OpenNotebook();
  const int64_t calls0 = calls, cells0 = cells;
  for (auto _ : state) {
    if (FirstLine_EditState + 2 * kRows > kLines) SetPosition_EditDisplay(1, 0);
    Scroll_EditDisplay(43);
  }
  Report(state, calls0, cells0);
  Shutdown_Buffer();
}
BENCHMARK(BM_PageDown);

// Logging into a full notebook that shows its end: the oldest line goes, so
// the text moves up one line under the window, and the window follows the
// new last line with one row moved and one row drawn.
void BM_AppendWhileLogging(benchmark::State& state) {
  InstallTerminalOps_EditDisplay(CountingOps());
  TextBuffer notebook = OpenNotebook();
  MoveCursor_EditDisplay(kLines, 1);
  const int64_t calls0 = calls, cells0 = cells;
  int64_t n = 0;
  for (auto _ : state) {
    Append_BufferText(notebook, StrRef("logged sweep " + std::to_string(++n)));
    --FirstLine_EditState;
    --CursorLine_EditState;
    MoveCursor_EditDisplay(RecordCount_BufferText(notebook), 1);
  }
  Report(state, calls0, cells0);
  Shutdown_Buffer();
}
BENCHMARK(BM_AppendWhileLogging);

// Cursor down through a real terminal on the headless desktop.
void BM_CursorDownOnATerminal(benchmark::State& state) {
  DesktopOptions options;
  options.width = 1280;
  options.height = 1024;
  if (Open_Desktop(options) != kDesktopOk) {
    state.SkipWithError("no desktop");
    return;
  }
  OpenNotebook();
  Initialize_Graphics();
  Initialize_ANSITerm();
  WindowParameters placement{40, 20, 1000, 1000, 22, 10};
  GraphicsWindow window = Create_ModWindow(0, placement, 4, StrRef("Notebook"), true, true, true);
  TerminalHandle terminal = Create_ANSITerm(false, window);
  Console_EditState = terminal;
  Window_EditState = window;
  SetSize_ANSITerm(terminal);
  NewDisplay_EditDisplay();
  const int64_t text0 = terminal->textCalls;
  for (auto _ : state) {
    if (CursorLine_EditState >= kLines) MoveCursor_EditDisplay(1, 1);
    ArrowDown_EditKeys(1);
  }
  state.counters["textCalls/op"] =
      static_cast<double>(terminal->textCalls - text0) / static_cast<double>(state.iterations());
  state.counters["rows"] = WindowHeight_EditState;
  Console_EditState = nullptr;
  Window_EditState = nullptr;
  Close_ANSITerm(terminal);
  Remove_ModWindow(window);
  Shutdown_Buffer();
  Close_Desktop();
}
BENCHMARK(BM_CursorDownOnATerminal);

}  // namespace
