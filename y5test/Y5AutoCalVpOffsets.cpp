// The pipette offset of each gain range, measured with a resistor on the
// probe by the driver's own automatic pipette offset, so that the offsets
// are those the user's zeroing will meet in each range.
#include "shell/Mouse.h"
#include "y5/Y5Auto.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Scale.h"
#include "y5/Y5Select.h"
#include "y5/Y5Types.h"
#include "y5test/Y5AutoCal.h"

bool VpOffsets_Y5AutoCal(bool freeze, bool useStored) {
  if (freeze) FreezeScale_Y5Select();
  SetWaitCursor_Mouse();
  GetDefaultState_Y5Panel();
  if (useStored) LoadScaleAndCFast_Y5Select();
  for (double& offset : Scale_Y5Scale.PipetteOffsets) offset = 0;
  LoadTheState_Y5Panel();
  const struct {
    int32_t range, gain;
  } ranges[3] = {{0, 5}, {1, 5}, {2, 0}};
  for (const auto& r : ranges) {
    SetWaitCursor_Mouse();
    SetRange_Y5Panel(r.range);
    SetGain_Y5Panel(r.gain);
    if (!VpOffset_Y5Auto()) return false;
    Scale_Y5Scale.PipetteOffsets[r.range] = State_Y5Types.VpOffset;
  }
  if (useStored) {
    FreezeScale_Y5Select();
  } else if (freeze) {
    UnfreezeAll_Y5Select();
  }
  return true;
}
