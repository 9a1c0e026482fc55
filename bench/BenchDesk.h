#pragma once
// The headless desktop the window benchmarks draw on: the shell's buffers,
// graphics, terminal, line editor and dialog loop started as the program
// starts them, and the settings at their defaults for the benchmark to adjust;
// the data buffers and a new data file beside it.
#include <cstdint>
#include <string>
#include <vector>

#include "BenchScratch.h"

void OpenHeadless_BenchDesk(int32_t width, int32_t height);
// The trace buffers and the run state's scratch vector (`scratch`, kept by
// the caller) for traces of up to maxPoints samples.
void DataBuffers_BenchDesk(int32_t maxPoints, std::vector<uint64_t>& scratch);
// A new, empty, writable data file `name` in the scratch folder; answers its
// path.
std::string NewDataFile_BenchDesk(const BenchScratch& scratch, const char* name);
