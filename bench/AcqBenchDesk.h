#pragma once
// The acquisition engine as the acquisition benchmarks run it: no
// interface (or an emulated one), a virtual clock, the data buffers and a
// new data file of the bench desk, the stimulus pool and the data trees,
// messages kept only for a failure's text; and a sequence of one stimulus
// recorded on every input.
#include "BenchScratch.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>
#include <vector>

struct AcqBenchDesk {
  const char* tag = "acquisition";  // names the pool
  int32_t inputs = 16;
  int32_t maxSamplePoints = 50000;
  int32_t maxStimPoints = 50000;
  double adcUnitsPerVolt = 1.0;
  double (*clock)() = nullptr;
};

// Sets the engine up with its data file in `folder`; `scratch` is the run
// state's scratch vector, kept by the caller. Answers the data file's path.
std::string Open_AcqBenchDesk(const AcqBenchDesk& desk, std::vector<uint64_t>& scratch,
                              const BenchScratch& folder);
void Close_AcqBenchDesk();
// Drops the series of the data tree, closes the data file, removes it and
// starts a new empty one of the same path in `folder`: a run recorded into
// it never meets the file-length limit however many runs came before.
// Answers the path.
std::string NewDataFile_AcqBenchDesk(const BenchScratch& folder);
// The last lines the engine wrote into the notebook.
std::string Notebook_AcqBenchDesk();
// A sequence of `inputs` channels in the pool, sampled at `interval`, all
// stored uncompressed and linked to channel 1, which alone puts out DA 0
// and gets `segments` segments at holding of these durations.
TreeNode Sequence_AcqBenchDesk(const char* name, int32_t inputs, double interval,
                               const std::vector<double>& segments);
// Runs `sequence` as a series, as the main loop does, moving the virtual
// clock `now` on by `step` seconds each poll; without an interface when
// `simulated`, else on the emulated interface, whose clock moves alike.
// FALSE when the series is refused.
bool RunSeries_AcqBenchDesk(TreeNode sequence, double& now, double step, bool simulated = true);

// The emulated interfaces a benchmark can put under the engine.
enum class AcqBenchInterface : uint8_t { Jvt23, Kyv44 };
// Opens the emulated `kind` as the program's interface, its analog inputs
// numbering their frames (hardware/NumberedInput.h), the unit of a KYV44
// mounted in `folder`; series run on it take the emulator's clock. FALSE
// with the interface's error text in `error`; the close is due either way.
bool OpenInterface_AcqBenchDesk(AcqBenchInterface kind, const BenchScratch& folder, std::string& error);
void CloseInterface_AcqBenchDesk();
