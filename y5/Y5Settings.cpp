/*
 * Moves the driver's settings between the configuration's amplifier settings record and the
 * driver's globals and active board state. SetSettings_Y5Settings copies the record into the
 * driver, then, on a YMP5n, selects each configured board in turn to bring its stimulus range,
 * C-fast range and current-clamp gain in line, and finally reselects the board that was active.
 * GetSettings_Y5Settings reads the record, overwrites the fields it handles from the driver and
 * stores it again, so fields it does not handle keep their stored values.
 */
#include "y5/Y5Settings.h"

#include "amplifier/AmplInit.h"
#include "amplifier/Amplifier.h"
#include "base/Strings.h"
#include "settings/Setup.h"
#include "y5/Y5Panel.h"
#include "y5/Y5Select.h"
#include "y5/Y5Types.h"
#include "y5/Ymp5Menus.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kBoards = 8;

// The setup's board count is clamped to 0..8 so the per-board arrays of kBoards entries are never
// indexed past their end; for example, 12 gives 8 and -1 gives 0.
int32_t ConfiguredBoards() { return std::clamp<int32_t>(Settings_Setup.AmplBoards, 0, kBoards); }

bool IsYmp5Kind() { return Kind_Amplifier() == AmplifierKind::Ymp5n; }

// The first of the texts that is not empty, cut to the key's 15 characters;
// FALSE when all are empty.
bool FirstNonEmpty(char (&target)[16], std::initializer_list<const char*> texts) {
  for (const char* t : texts) {
    if (t[0] == '\0') continue;
    // At most 15 characters are copied and the rest is zero-filled, so the key always ends in a
    // zero; a 20-character text keeps its first 15. When every text is empty, the target is left
    // as it was.
    const size_t n = std::min(std::strlen(t), sizeof target - 1);
    std::memset(target, 0, sizeof target);
    std::memcpy(target, t, n);
    return true;
  }
  return false;
}

}  // namespace

void SetSettings_Y5Settings() {
  // A configuration that was never stored holds no driver values, so the driver keeps its own.
  if (Settings_Setup.NeverStored) return;
  const AmplSettings a = GetAmplSettings_AmplInit();
  ComputedCFast_Y5Base = a.computedCFast;
  ScaleFromDisk_Y5Base = a.scaleFromDisk;
  WriteCapTrack_Ymp5Base = a.writeCapTrack;
  RmembDelay_Ymp5Base = a.rmembDelay;
  Y5State& s = State_Y5Types;
  s.RepetitiveCSlow = a.repetitiveCSlow;
  s.TimeoutCSlow = a.timeoutCSlow;
  s.CSlowStimVolts = a.cSlowStimVolts;
  s.CSlowCycles = static_cast<int16_t>(a.cSlowCycles);
  s.SearchDelay = a.searchDelay;
  TimeoutCFast_Y5Base = a.timeoutCFast;
  TimeoutOffset_Y5Base = a.timeoutOffset;
  TimeoutGLeak_Y5Base = a.timeoutGLeak;
  TimeoutRsComp_Y5Base = a.timeoutRsComp;
  SetRefGainTrim_Y5Panel(a.refGainTrimOn, s.RefGainTrim);
  if (AmplKind_Y5Base > 1) SyncCommonParameters_Y5Select();
  if (!IsYmp5Kind()) return;
  const int32_t before = State_Y5Types.ActiveBoard;
  // Boards without a state or that cannot be selected are skipped. Ranges are toggled only when
  // the board's state differs from the record, because the menu actions flip the value rather than
  // set it.
  for (int32_t b = 0; b < ConfiguredBoards(); ++b) {
    if (GetStateAdr_Y5Select(b) == nullptr || !SetY5Board_Y5Panel(b)) continue;
    if (State_Y5Types.VrefX2 != a.vrefX2On[b]) ToggleVrefX2_Ymp5Menus();
    if (State_Y5Types.CFastHigh != a.cFastHigh[b]) ToggleCFastRange_Ymp5Menus();
    SetCCGain_Y5Panel(a.ccGain[b]);
  }
  // Selecting boards in the loop changes the active board, so the one active before is selected
  // again.
  if (State_Y5Types.ActiveBoard != before) SetY5Board_Y5Panel(before);
}

void GetSettings_Y5Settings() {
  AmplSettings a = GetAmplSettings_AmplInit();
  a.computedCFast = ComputedCFast_Y5Base;
  a.scaleFromDisk = ScaleFromDisk_Y5Base;
  a.writeCapTrack = WriteCapTrack_Ymp5Base;
  a.rmembDelay = RmembDelay_Ymp5Base;
  const Y5State& s = State_Y5Types;
  a.repetitiveCSlow = s.RepetitiveCSlow;
  a.timeoutCSlow = s.TimeoutCSlow;
  a.cSlowStimVolts = s.CSlowStimVolts;
  a.cSlowCycles = s.CSlowCycles;
  a.searchDelay = s.SearchDelay;
  a.timeoutCFast = TimeoutCFast_Y5Base;
  a.timeoutOffset = TimeoutOffset_Y5Base;
  a.timeoutGLeak = TimeoutGLeak_Y5Base;
  a.timeoutRsComp = TimeoutRsComp_Y5Base;
  a.refGainTrimOn = s.RefGainTrimOn;
  a.ympKind = AmplKind_Y5Base;
  // The selector version is kept only with two or more probes; otherwise it is stored as zero.
  a.selectorVersion = Settings_Setup.Probes >= 2 ? SelectorVersion_Y5Base : '\0';
  FirstNonEmpty(a.serialNumber1, {SerialNumber1_Y5Base, SerialNumber_Y5Base, ExtEEPROMVersion1_Y5Base});
  // FirstNonEmpty leaves the target untouched when both texts are empty, so it is cleared here to
  // avoid storing a previous serial number.
  if (!FirstNonEmpty(a.serialNumber2, {SerialNumber2_Y5Base, ExtEEPROMVersion2_Y5Base}))
    std::memset(a.serialNumber2, 0, sizeof a.serialNumber2);
  // All eight board entries are cleared first, so boards beyond the configured count or without a
  // state are stored as off with gain 0.
  for (int32_t b = 0; b < kBoards; ++b) {
    a.vrefX2On[b] = false;
    a.cFastHigh[b] = false;
    a.ccGain[b] = 0;
  }
  for (int32_t b = 0; IsYmp5Kind() && b < ConfiguredBoards(); ++b) {
    const Y5State* board = GetStateAdr_Y5Select(b);
    if (board == nullptr) continue;
    a.vrefX2On[b] = board->VrefX2;
    a.cFastHigh[b] = board->CFastHigh;
    a.ccGain[b] = board->CCGain;
  }
  SetAmplSettings_AmplInit(a);
}
