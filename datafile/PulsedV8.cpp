/*
 * Records each level's memory struct size. FileToRam_PulsedFileV8 clears records by these sizes,
 * so this must run first.
 */
#include "datafile/PulsedV8.h"

int32_t RamSizes_PulsedV8[Levels_PulsedV8] = {};

void InitModule_PulsedV8() {
  RamSizes_PulsedV8[0] = static_cast<int32_t>(sizeof(PulsedRootV8));
  RamSizes_PulsedV8[1] = static_cast<int32_t>(sizeof(PulsedGroupV8));
  RamSizes_PulsedV8[2] = static_cast<int32_t>(sizeof(PulsedSeriesV8));
  RamSizes_PulsedV8[3] = static_cast<int32_t>(sizeof(PulsedSweepV8));
}
