/*
 * Fills the per-level record sizes of the version-8 stimulus tree; InitModule_StimV8 must run
 * before the table is read.
 */
#include "datafile/StimV8.h"

// Stays zero until InitModule_StimV8 runs; index 0 is the root, 1 the stimulation, 2 the segment.
int32_t RamSizes_StimV8[Levels_StimV8] = {};

void InitModule_StimV8() {
  RamSizes_StimV8[0] = static_cast<int32_t>(sizeof(StimRootV8));
  RamSizes_StimV8[1] = static_cast<int32_t>(sizeof(StimulationV8));
  RamSizes_StimV8[2] = static_cast<int32_t>(sizeof(SegmentV8));
}
