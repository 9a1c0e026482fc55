/*
 * Holds the in-memory sizes of the marker root and the marker record, set at load and again by
 * InitModule.
 */
#include "tree/MarkerBase.h"

int32_t RamSizes_MarkerBase[2] = {static_cast<int32_t>(sizeof(MarkerRoot)), static_cast<int32_t>(sizeof(MarkerRecord))};

void InitModule_MarkerBase() {
  RamSizes_MarkerBase[0] = static_cast<int32_t>(sizeof(MarkerRoot));
  RamSizes_MarkerBase[1] = static_cast<int32_t>(sizeof(MarkerRecord));
}
