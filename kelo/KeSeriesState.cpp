/*
 * Writes the active Kelo40 state as a file block into the series' first amplifier-tree entry, then
 * flags that entry as holding a state.
 */
#include "kelo/KeSeriesState.h"

#include "kelo/KeStateFile.h"
#include "kelo/KeTypes.h"
#include "tree/AmplTree.h"

bool FillState_KeSeriesState(int32_t amplSeries) {
  if (GetSeries_AmplTree(amplSeries) == nullptr) return false;
  auto* entry = static_cast<AmplTreeState*>(GetState_AmplTree(amplSeries, 1));
  if (entry == nullptr) return false;
  StateToFile_KeStateFile(State_KeTypes, entry->state.bytes);
  entry->stateFlag = 1;
  return true;
}
