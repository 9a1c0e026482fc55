/*
 * Keeps saved values for every board and probe-selector position of a rack. Switching boards first
 * saves the live amplifier values into the entry being left. The hardware then switches, and
 * Resync_Ymp5n loads the new entry back into the live values and refreshes the windows in a fixed
 * order. SetLastSegAmpl_Ymp5n sends a stimulus's final amplitude to the live holding, to the saved
 * holding of the board whose stimulus DA put it out, or straight to the DA. The read-out path
 * measures current and voltage, derives a membrane resistance corrected for the board's leak
 * conductance, and averages it between displays.
 */
#include "amplifier/Ymp5nStates.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplParams.h"
#include "amplifier/AmplProcs.h"
#include "amplifier/ProbeSelector.h"
#include "amplifier/Ymp5n.h"
#include "interface/Digitizer.h"
#include "settings/Setup.h"
#include "tree/RunState.h"

#include <cmath>

// Holds 8 boards times 16 positions, always addressed through StateIndex_Ymp5n so any board or
// position stays inside the array.
Y5ProbeState Y5States_Ymp5n[kProbeStates_Ymp5n];
// Resync_Ymp5n sets this to the active board on every switch.
int32_t AmplTraceCount_Ymp5n = 0;

namespace {

// Per board position: the running resistance sum, its count and the restart flag.
double amplValues[8] = {};
int32_t amplValueCounts[8] = {};
// Starting true makes the first reading of each board restart its sum instead of adding to stale
// values.
bool amplValuesOn[8] = {true, true, true, true, true, true, true, true};

// Without a driver hook, board 0 is treated as active.
int32_t ActiveBoardIndex() {
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  return h.activeBoard ? h.activeBoard() : 0;
}

bool BoardView(int32_t board, Y5BoardView& v) {
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  return h.board != nullptr && h.board(board, v);
}

// Falls back to position 1 when the board's state cannot be read.
int32_t PositionOf(int32_t board) {
  Y5BoardView v;
  return BoardView(board, v) ? v.position : 1;
}

Y5ProbeState& Entry(int32_t board, int32_t position) { return Y5States_Ymp5n[StateIndex_Ymp5n(board, position)]; }

// A channel outside the digitizer's range, such as an unassigned -1, reads as 0, which later
// blocks the resistance division.
double Reading(int32_t adc) {
  if (adc < 0 || adc >= kAdChannels_Digitizer) return 0.0;
  return (AdcVolts_Amplifier[adc] + IO_Digitizer.ad[adc].offset) * IO_Digitizer.ad[adc].scale;
}

// Resistance is u / i, but only with a nonzero current and either current clamp or an output
// holding of at least 1 mV. With a leak g, the result becomes 1 / (1/rr + g), or 1 / g when rr is
// 0 or the output holding is 0. For example, u = 0.01 V and i = 1e-10 A give 1e8 Ω; with g = 1e-9
// S the total is 1.1e-8 S, so about 9.09e7 Ω.
void Process(int32_t n, int32_t a, int32_t v, double g, double& r, bool show, bool compute, Readouts_Ymp5n* shown) {
  const double i = Reading(a);
  const double u = Reading(v);
  if (show && shown != nullptr) {
    shown->current = i;
    shown->voltage = u;
  }
  double value = r;
  if (compute) {
    double rr = 0.0;
    if (i != 0.0 && (State_Amplifier.recordingMode == RecordingMode::CClamp ||
                     std::fabs(State_Amplifier.lastVHoldOutput) >= 0.001))
      rr = u / i;
    if (Kind_Amplifier() == AmplifierKind::Ymp5n && g != 0.0) {
      const double gg = rr == 0.0 || State_Amplifier.lastVHoldOutput == 0.0 ? g : 1.0 / rr + g;
      if (gg > 0.0) rr = 1.0 / gg;
    }
    // Only a positive resistance reaches the caller.
    value = rr > 0.0 ? rr : 0.0;
    // A zero result leaves the caller's previous resistance in place.
    if (value > 0.0) r = value;
  }
  // Boards outside 0..7 get no read-outs and no averaging.
  if (n < 0 || n > 7) return;
  if (show) {
    ShowReadout_AmplProcs(kBoardImonItem_AmplProcs + n + 1, i);
    ShowReadout_AmplProcs(kBoardVmonItem_AmplProcs + n + 1, u);
  }
  // After each shown mean, or under TestNoise, the sum restarts from this value. Otherwise only
  // positive values are added, so readings of 10, 12 and 14 MΩ show 12 MΩ.
  if (Settings_Setup.TestNoise || amplValuesOn[n]) {
    amplValuesOn[n] = false;
    amplValues[n] = value > 0.0 ? value : 0.0;
    amplValueCounts[n] = value > 0.0 ? 1 : 0;
  } else if (value > 0.0) {
    amplValues[n] += value;
    ++amplValueCounts[n];
  }
  if (show) {
    const double mean = amplValueCounts[n] > 0 ? amplValues[n] / amplValueCounts[n] : 0.0;
    if (shown != nullptr) shown->resistance = mean;
    ShowReadout_AmplProcs(kBoardRmembItem_AmplProcs + n + 1, mean);
    amplValuesOn[n] = true;
  }
}

}  // namespace

void InitState_Ymp5n() {
  for (Y5ProbeState& s : Y5States_Ymp5n) s = Y5ProbeState{};
  for (int32_t n = 0; n < 8; ++n) {
    amplValues[n] = 0.0;
    amplValueCounts[n] = 0;
    amplValuesOn[n] = true;
  }
}

// With fewer than 2 "Probes", every position of a board shares one entry. Board 2, position 5
// gives 36 with 4 probes and 32 with 1.
int32_t StateIndex_Ymp5n(int32_t board, int32_t position) {
  const int32_t b = board < 0 ? 0 : board > 7 ? 7 : board;
  const int32_t p = position < 1 ? 1 : position > 16 ? 16 : position;
  return Settings_Setup.Probes >= 2 ? b * 16 + (p - 1) : b * 16;
}

void SetY5Board_Ymp5n(int32_t board, int32_t position) {
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  if (Kind_Amplifier() != AmplifierKind::Ymp5n || h.windowReady == nullptr || !h.windowReady()) return;
  const int32_t active = ActiveBoardIndex();
  // kOwnPosition_Ymp5n resolves to the target board's position, or to the active board's position
  // when there are no probes or no board state.
  if (position == kOwnPosition_Ymp5n) {
    Y5BoardView v;
    position = Settings_Setup.Probes > 0 && BoardView(board, v) ? v.position : PositionOf(active);
  }
  Y5ProbeState& leave = Entry(active, PositionOf(active));
  // Marking the entry valid lets SetLastSegAmpl_Ymp5n write holdings into it later.
  leave.valid = true;
  leave.holding = State_Amplifier.lastVHold;
  leave.outputHolding = State_Amplifier.lastVHoldOutput;
  leave.cellPotential = Settings_Setup.CellPotential.value;
  leave.sealResistance = Settings_Setup.SealResistance.value;
  leave.pipetteResistance = Settings_Setup.PipetteResistance.value;
  leave.recordingMode = State_Amplifier.recordingMode;
  // Only staying on the same board with an unchanged recording mode avoids the full window
  // refresh.
  const bool modeChanged = !(board == active && Entry(board, position).recordingMode == State_Amplifier.recordingMode);
  // The hardware switches first, so Resync_Ymp5n reads the new board's position.
  if (h.setBoard) h.setBoard(board, position);
  Resync_Ymp5n(modeChanged);
}

void Resync_Ymp5n(bool full) {
  if (Kind_Amplifier() != AmplifierKind::Ymp5n) return;
  const int32_t board = ActiveBoardIndex();
  Y5BoardView v;
  const bool known = BoardView(board, v);
  const Y5ProbeState& e = Entry(board, known ? v.position : 1);
  SetMode_Amplifier(e.recordingMode);
  State_StimBase.recordingMode = static_cast<uint8_t>(e.recordingMode);
  State_Amplifier.lastVHold = e.holding;
  State_Amplifier.lastVHoldOutput = e.outputHolding;
  Settings_Setup.CellPotential.value = e.cellPotential;
  Settings_Setup.SealResistance.value = e.sealResistance;
  Settings_Setup.PipetteResistance.value = e.pipetteResistance;
  AmplTraceCount_Ymp5n = board;
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  if (known) {
    Settings_Setup.CurrentIn = static_cast<int16_t>(v.imon);
    Settings_Setup.VoltageIn = static_cast<int16_t>(v.vmon);
    Settings_Setup.HoldOut = static_cast<int16_t>(v.stimDac);
    State_Amplifier.pipetteOffset = v.liquidJunction;
    State_Amplifier.pipetteOffsetDac = v.offsetDac;
    // The read channel moves to the current monitor, except when it already shows an unused second
    // current input. In that case the multiplexer selection is kept.
    if (v.imon2InUse || ReadChannel_Ymp5n != v.imon2) {
      ReadChannel_Ymp5n = v.imon;
    } else if (h.selectMultiplexer) {
      h.selectMultiplexer();
    }
  }
  UpdateActiveAmplifier_ProbeSelector();
  if (h.forgetShown) h.forgetShown();
  if (full && h.refreshAll) {
    h.refreshAll();
  } else {
    UpdateAdcAndDacValues_AmplGain();
  }
  if (h.redrawValues) h.redrawValues();
}

void SetLastSegAmpl_Ymp5n(double amplitude, int32_t dac) {
  if (dac == Settings_Setup.HoldOut) {
    State_Amplifier.lastVHold = amplitude;
    SetVHold_Amplifier();
    return;
  }
  if (IsYmp5N_Ymp5n()) {
    for (int32_t b = 0; b < Settings_Setup.AmplBoards && b < 8; ++b) {
      Y5BoardView v;
      // The scan stops at the first board whose state cannot be read.
      if (!BoardView(b, v)) break;
      if (v.stimDac != dac) continue;
      Y5ProbeState& e = Entry(b, v.position);
      // For an entry not yet saved, nothing is put out at all.
      if (!e.valid) return;
      e.holding = amplitude;
      double vc = 0.0;
      double cc = 0.0;
      DoSetVHold_Amplifier(dac, e.recordingMode, e.holding, e.cellPotential, e.outputHolding, vc, cc);
      const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
      if (h.boardHolding) h.boardHolding(b, vc, cc);
      return;
    }
  }
  OutputVoltage_Amplifier(dac, amplitude);
}

void UpdateIpipVmonAndRmemb_Ymp5n(double& resistance, bool show, bool compute, Readouts_Ymp5n* shown) {
  const bool rack = IsYmp5N_Ymp5n();
  const int32_t active = rack ? ActiveBoardIndex() : 0;
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  // Every other board gets a fresh resistance with its own leak, starting from 0, so a failed
  // reading stores 0 as its seal resistance.
  if (rack && !Settings_Setup.TestNoise) {
    const int32_t boards = h.boards ? h.boards() : 0;
    for (int32_t b = 0; b < boards && b < 8; ++b) {
      Y5BoardView v;
      if (b == active || !BoardView(b, v)) continue;
      double r = 0.0;
      Process(b, v.imon, v.vmon, v.gLeak, r, show, true, nullptr);
      Entry(b, v.position).sealResistance = r;
    }
  }
  const SettingsRecord& s = Settings_Setup;
  const DriverHooks_Amplifier& d = DriverHooks_AmplifierGet();
  // With TestNoise and the window in front, the active board is read without computing, so the
  // incoming resistance is averaged unchanged.
  if (s.TestNoise && d.windowInFront && d.windowInFront()) {
    Process(active, s.CurrentIn, s.VoltageIn, 0.0, resistance, show, false, shown);
    return;
  }
  Y5BoardView v;
  const double g = Kind_Amplifier() == AmplifierKind::Ymp5n && ActiveBoardView_Ymp5n(v) ? v.gLeak : 0.0;
  Process(active, s.CurrentIn, s.VoltageIn, g, resistance, show, compute, shown);
}
