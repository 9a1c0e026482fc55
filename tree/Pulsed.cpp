/*
 * Holds the memory size of each pulsed-tree level's record, from root to trace. InitModule_Pulsed
 * stores the same sizes again at module start.
 */
#include "tree/Pulsed.h"

int32_t RamSizes_Pulsed[Levels_Pulsed] = {
    static_cast<int32_t>(sizeof(PulsedRoot)), static_cast<int32_t>(sizeof(PulsedGroup)),
    static_cast<int32_t>(sizeof(PulsedSeries)), static_cast<int32_t>(sizeof(PulsedSweep)),
    static_cast<int32_t>(sizeof(PulsedTrace))};

void InitModule_Pulsed() {
  RamSizes_Pulsed[0] = static_cast<int32_t>(sizeof(PulsedRoot));
  RamSizes_Pulsed[1] = static_cast<int32_t>(sizeof(PulsedGroup));
  RamSizes_Pulsed[2] = static_cast<int32_t>(sizeof(PulsedSeries));
  RamSizes_Pulsed[3] = static_cast<int32_t>(sizeof(PulsedSweep));
  RamSizes_Pulsed[4] = static_cast<int32_t>(sizeof(PulsedTrace));
}
