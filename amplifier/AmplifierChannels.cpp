/*
 * Answers whether an AD channel carries an amplifier monitor and how much the current-clamp
 * stimulus is scaled, asking the active amplifier's driver through its hook tables. Amplifier
 * kinds other than Kelo40 and Ymp5n have no monitor channels and a scale of 1.
 */
#include "amplifier/Amplifier.h"

#include "amplifier/Ymp5n.h"

namespace {

// Only the voltage monitor and the second current monitor match; the first current monitor (imon)
// is not counted here.
bool IsYmp5nMonitor(int32_t adc, const Y5BoardView& b) { return adc == b.vmon || adc == b.imon2; }

}  // namespace

bool IsAmplifierChannel_Amplifier(int32_t adc) {
  if (adc < 0) return false;
  switch (Kind_Amplifier()) {
    case AmplifierKind::Kelo40: {
      const DriverHooks_Amplifier& h = DriverHooks_AmplifierGet();
      int32_t imon = -1, vmon = -1, icomp = -1, vcel = -1;
      if (h.keloInputs == nullptr || !h.keloInputs(imon, vmon, icomp, vcel)) return false;
      return adc == imon || adc == vmon || adc == icomp || adc == vcel;
    }
    case AmplifierKind::Ymp5n: {
      Y5BoardView b;
      // Outside a rack only the active board is asked; in a rack each board the hook fills is
      // tried, and one match is enough.
      if (!IsYmp5N_Ymp5n()) return ActiveBoardView_Ymp5n(b) && IsYmp5nMonitor(adc, b);
      const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
      const int32_t boards = h.boards != nullptr ? h.boards() : 0;
      for (int32_t i = 0; i < boards; ++i)
        if (h.board != nullptr && h.board(i, b) && IsYmp5nMonitor(adc, b)) return true;
      return false;
    }
    default: return false;
  }
}

double CCStimScaler_Amplifier() {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return 1.0;
  Y5BoardView b;
  if (!ActiveBoardView_Ymp5n(b)) return 1.0;
  // Example: ccGainFactor 2 and a multiplier of 5 give a divisor of 10 and a scaler of 0.1.
  const double divisor = b.ccGainFactor * GetMultiplier_Ymp5n();
  // A board whose calibration left no current-clamp scale keeps the
  // stimulus as it is rather than scaling it without bound.
  return divisor != 0.0 ? 1.0 / divisor : 1.0;
}
