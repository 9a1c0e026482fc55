/*
 * Builds the default amplifier state for a tree series and recognises it in stored blocks. The
 * active YMP5/16 state is copied, stamped with a version marker and the configured interface and
 * board version, then serialised into the series' first state entry.
 */
#include "y5/AmplState.h"

#include "y5/Y5StateFile.h"
#include "y5/Y5Types.h"

#include "settings/Setup.h"
#include "tree/AmplTree.h"

#include <cstring>

bool FillDefaultState_AmplState(int32_t amplSeries) {
  if (GetSeries_AmplTree(amplSeries) == nullptr) return false;
  auto* entry = static_cast<AmplTreeState*>(GetState_AmplTree(amplSeries, 1));
  if (entry == nullptr) return false;
  Y5State state = State_Y5Types;
  // Clears the whole version field first, so the 7-character marker is followed by zeros and not
  // by leftover bytes of the active state's version.
  std::memset(state.StateVersion, 0, sizeof state.StateVersion);
  std::memcpy(state.StateVersion, "AMPL_v9", 7);
  state.BoardInterface = Settings_Setup.ADBoard;
  state.BoardVersion = Settings_Setup.AmplVersion;
  StateToFile_Y5StateFile(state, entry->state.bytes);
  // The flag is set only after the bytes are fully written; a missing series or entry returns
  // before anything changes.
  entry->stateFlag = 1;
  return true;
}

bool IsDefState_AmplState(const uint8_t* block) {
  // Only the first three bytes are compared, so any block starting with "AMP" counts as a default
  // state. The null test runs first and short-circuits, so a null block gives FALSE without being
  // read.
  return block != nullptr && block[0] == 'A' && block[1] == 'M' && block[2] == 'P';
}
