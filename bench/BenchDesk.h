#pragma once
// The headless desktop the window benchmarks draw on: the shell's buffers,
// graphics, terminal, line editor and dialog loop started as the program
// starts them, and the settings at their defaults for the benchmark to adjust.
#include <cstdint>

void OpenHeadless_BenchDesk(int32_t width, int32_t height);
