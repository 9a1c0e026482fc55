/*
 * Answers channel, scale and trace-parameter questions for the amplifiers; YMP5n boards are seen
 * only through installed hooks and saved probe states. Channel checks decide whether an ADC input
 * is a current or voltage monitor and whether a DAC is a stimulus output. They look at the setup's
 * channels first, then the active board, then every board. Stimulus scaling, trace filling,
 * amplifier-tree states, auto filter, clipping marks and auto range read the same board views.
 * When the amplifier is not a YMP5n or a hook is missing, each path falls back to the setup's
 * values, 1.0, or no action. ReadChannel_Ymp5n and ClipFlags_Ymp5n hold results set here.
 */
#include "amplifier/Ymp5n.h"

#include "amplifier/AmplGain.h"
#include "amplifier/AmplParams.h"
#include "amplifier/ProbeSelector.h"
#include "amplifier/Ymp5nStates.h"
#include "interface/Digitizer.h"
#include "interface/JVT.h"
#include "interface/JVTBase.h"
#include "interface/VexaBoards.h"
#include "settings/Setup.h"
#include "shell/Alert.h"
#include "stimulus/Stim.h"
#include "tree/AmplTree.h"
#include "tree/Pulsed.h"
#include "tree/RunState.h"
#include "tree/Tree.h"

#include <cmath>

// Set to the setup's current input whenever the default settings are applied.
int32_t ReadChannel_Ymp5n = 0;
// One bit per board, refreshed from the clip hook by FixupClipping_Ymp5n; bit b set marks board b
// as clipping.
uint8_t ClipFlags_Ymp5n = 0;

namespace {

BoardHooks_Ymp5n hooks;
StateHooks_Ymp5n stateHooks;

constexpr uint8_t kAdcInput = 1;
constexpr uint8_t kDacOutput = 1;
// monitorAmplMode for a channel that monitors no amplifier.
constexpr uint8_t kNoMode = 6;

bool Ymp5nKind() { return Kind_Amplifier() == AmplifierKind::Ymp5n; }

// Zero when the amplifier is not a YMP5n or the hook is missing, so the board loops below run no
// passes.
int32_t Boards() { return Ymp5nKind() && hooks.boards ? hooks.boards() : 0; }

// False when the hook is missing; callers then skip the board.
bool Board(int32_t index, Y5BoardView& view) { return hooks.board != nullptr && hooks.board(index, view); }

bool ActiveBoard(Y5BoardView& view) {
  return Ymp5nKind() && hooks.activeBoard != nullptr && Board(hooks.activeBoard(), view);
}

// Code 1 -> 0.1, 2 -> 0.01, 3 -> 0.001; any other code -> 1.0.
double Multiplier(uint8_t code) {
  switch (code) {
    case 1: return 0.1;
    case 2: return 0.01;
    case 3: return 0.001;
    default: return 1.0;
  }
}

bool IsCClamp() { return State_Amplifier.recordingMode == RecordingMode::CClamp; }

// Without the hook every probe counts as active, so the mode checks still run.
bool ProbeActive(int32_t board) { return hooks.probeIsActive == nullptr || hooks.probeIsActive(board); }

// amplMode 1 fails in current clamp and 2 fails outside it, each after a beep and an alert; any
// other value fits both.
bool ModeFits(uint8_t amplMode, bool currentClamp) {
  if (amplMode == 1 && currentClamp) {
    Beep_Alert();
    OK_Alert(StrRef("Channel is for VC-Mode only !"));
    return false;
  }
  if (amplMode == 2 && !currentClamp) {
    Beep_Alert();
    OK_Alert(StrRef("Channel is for CC-Mode only !"));
    return false;
  }
  return true;
}

}  // namespace

void InstallBoardHooks_Ymp5n(const BoardHooks_Ymp5n& h) { hooks = h; }
BoardHooks_Ymp5n CurrentBoardHooks_Ymp5n() { return hooks; }

bool ActiveBoardView_Ymp5n(Y5BoardView& view) { return ActiveBoard(view); }

int32_t ActiveBoard_Ymp5n() { return Ymp5nKind() && hooks.activeBoard != nullptr ? hooks.activeBoard() : 0; }

bool IsYmp5N_Ymp5n() { return Ymp5nKind() && hooks.isYmp5N != nullptr && hooks.isYmp5N(); }

bool IsImonAdc_Ymp5n(AmplChannelView& c) {
  c.imonFlag = false;
  // The flag is cleared first, so a channel that is not an ADC input ends with it false.
  if (c.adcInputKind != kAdcInput) return false;
  bool is = c.adcChannel == Settings_Setup.CurrentIn;
  Y5BoardView b;
  // The second current monitor counts only on the active board; other boards are checked only for
  // their first one.
  if (!is && ActiveBoard(b)) is = c.adcChannel == b.imon || c.adcChannel == b.imon2;
  // The loop stops at the first match because the test includes !is.
  for (int32_t i = 0; !is && i < Boards(); ++i) is = Board(i, b) && c.adcChannel == b.imon;
  c.imonFlag = is;
  return is;
}

bool IsVmonAdc_Ymp5n(AmplChannelView& c) {
  c.vmonFlag = false;
  if (c.adcInputKind != kAdcInput) return false;
  bool is = c.adcChannel == Settings_Setup.VoltageIn;
  Y5BoardView b;
  if (!is && ActiveBoard(b)) is = c.adcChannel == b.vmon;
  for (int32_t i = 0; !is && i < Boards(); ++i) is = Board(i, b) && c.adcChannel == b.vmon;
  c.vmonFlag = is;
  return is;
}

bool IsStimDac_Ymp5n(int32_t dac) {
  if (dac == Settings_Setup.HoldOut) return true;
  Y5BoardView b;
  if (ActiveBoard(b) && dac == b.stimDac) return true;
  for (int32_t i = 0; i < Boards(); ++i)
    if (Board(i, b) && dac == b.stimDac) return true;
  return false;
}

bool CheckMode_Ymp5n(AmplChannelView* channels, int32_t count) {
  const int32_t active = Ymp5nKind() && hooks.activeBoard ? hooks.activeBoard() : 0;
  for (int32_t k = 0; k < count; ++k) {
    AmplChannelView& c = channels[k];
    if (c.outputKind == kDacOutput) {
      // The hold DAC is checked against the program's recording mode; any other DAC is checked
      // against each board whose stimulus DAC it is, with clamp mode 2 counted as current clamp.
      if (c.dacChannel == Settings_Setup.HoldOut) {
        if (ProbeActive(active) && !ModeFits(c.amplMode, IsCClamp())) return false;
      } else {
        Y5BoardView b;
        for (int32_t i = 0; i < Boards(); ++i) {
          // The loop goes on after a match, so every board sharing the DAC is checked, and the
          // first misfit fails the whole check.
          if (Board(i, b) && b.stimDac == c.dacChannel && ProbeActive(i) && !ModeFits(c.amplMode, b.clampMode == 2))
            return false;
        }
      }
    }
    // The monitor fields are reset for every channel before they are set again below.
    c.monitorAmplMode = kNoMode;
    c.imonFlag = false;
    c.vmonFlag = false;
    if (c.adcInputKind != kAdcInput) continue;
    const uint8_t mode = static_cast<uint8_t>(State_Amplifier.recordingMode);
    if (c.adcChannel == Settings_Setup.CurrentIn) {
      c.monitorAmplMode = mode;
      c.imonFlag = true;
      continue;
    }
    if (c.adcChannel == Settings_Setup.VoltageIn) {
      c.monitorAmplMode = mode;
      c.vmonFlag = true;
      continue;
    }
    Y5BoardView b;
    // Only the active board's second current monitor takes the program's recording mode.
    if (ActiveBoard(b) && c.adcChannel == b.imon2) {
      c.monitorAmplMode = mode;
      c.imonFlag = true;
      continue;
    }
    for (int32_t i = 0; i < Boards(); ++i) {
      if (!Board(i, b)) continue;
      // The first board whose monitor matches sets the monitored mode from its own clamp mode, not
      // from the program's.
      if (c.adcChannel == b.imon || c.adcChannel == b.vmon) {
        c.monitorAmplMode = b.clampMode == 2 ? static_cast<uint8_t>(RecordingMode::CClamp)
                                             : static_cast<uint8_t>(RecordingMode::WholeCell);
        c.imonFlag = c.adcChannel == b.imon;
        c.vmonFlag = c.adcChannel == b.vmon;
        break;
      }
    }
  }
  return true;
}

double GetMultiplier_Ymp5n() {
  switch (Kind_Amplifier()) {
    case AmplifierKind::Ymp5n: {
      Y5BoardView b;
      return ActiveBoard(b) ? Multiplier(b.ccGainCode) : 1.0;
    }
    case AmplifierKind::Ymp4:
    // Both YMP4 kinds give 0.01 in the low gain range and 1.0 otherwise.
    case AmplifierKind::Ymp400: return hooks.ymp4LowGainRange && hooks.ymp4LowGainRange() ? 0.01 : 1.0;
    case AmplifierKind::Kelo40: return hooks.keloMultiplier ? hooks.keloMultiplier() : 1.0;
    default: return 1.0;
  }
}

double GetCCMultiplier_Ymp5n(int32_t dac) {
  // For other amplifiers only the hold DAC carries a multiplier.
  if (!Ymp5nKind()) return dac == Settings_Setup.HoldOut ? GetMultiplier_Ymp5n() : 1.0;
  Y5BoardView b;
  // The active board is checked first, then every board; a DAC that no board drives gets 1.0.
  if (ActiveBoard(b) && b.stimDac == dac) return Multiplier(b.ccGainCode);
  for (int32_t i = 0; i < Boards(); ++i)
    if (Board(i, b) && b.stimDac == dac) return Multiplier(b.ccGainCode);
  return 1.0;
}

double MaxDacVolt_Ymp5n(int32_t dac, bool currentClamp) {
  const double d = State_StimBase.daRange;
  const SettingsRecord& s = Settings_Setup;
  // A DAC that is not a stimulus output keeps the plain DA range.
  if (!IsStimDac_Ymp5n(dac)) return d;
  const AmplifierKind kind = Kind_Amplifier();
  if (currentClamp) {
    if (kind == AmplifierKind::Ymp5n || kind == AmplifierKind::Kelo40)
      return d * s.VCStimScale / 1e-9 * s.CCStimScale / GetCCMultiplier_Ymp5n(dac);
    // Example: d = 10 and CCStimScale 1e-10 give 10 / 1e-9 * 1e-10 = 1.
    return d / 1e-9 * s.CCStimScale;
  }
  Y5BoardView b;
  // On a board with a doubled reference the voltage-clamp limit is 2.0, whatever the range.
  if (ActiveBoard(b) && b.doubledReference) return 2.0;
  return d * s.VCStimScale;
}

bool AmplStimFactor_Ymp5n(int32_t dac, double& factor, double& offset) {
  // A DAC outside the table is taken as 3200 units per volt.
  const double unitsPerVolt = dac >= 0 && dac < kDacChannels_JVTBase ? DacUnitsPerVolt_JVTBase[dac] : 3200.0;
  if (IsStimDac_Ymp5n(dac)) {
    // The digitizer's calibration is used only for channels it has; others get scale 1 and offset
    // 0.
    const bool known = dac >= 0 && dac < kDaChannels_Digitizer;
    factor = (known ? IO_Digitizer.da[dac].scale : 1.0) * unitsPerVolt;
    offset = known ? IO_Digitizer.da[dac].offset : 0.0;
    return true;
  }
  Y5BoardView b;
  // The external stimulus path counts only on a YMP5N, for the active board's external DAC, with
  // the path hook on and the board not in clamp mode 2.
  if (hooks.isYmp5N && hooks.isYmp5N() && ActiveBoard(b) && dac == b.extStimDac && hooks.extStimPath &&
      hooks.extStimPath() && b.clampMode != 2) {
    factor = b.stimScale * unitsPerVolt;
    offset = 0.0;
    return true;
  }
  // False: the DAC gets no amplifier factor.
  return false;
}

double GetRealGain_Ymp5n(int32_t board) {
  Y5BoardView b;
  // A missing board or a zero gain gives 1.0 instead of dividing by zero.
  if (!Ymp5nKind() || !Board(board, b) || b.currentGain == 0.0) return 1.0;
  // An inverted current channel gets a negative factor.
  return b.currentInvert ? -1.0 / b.currentGain : 1.0 / b.currentGain;
}

AmplChannelView ChannelView_Ymp5n(const StimChannelRecord& c) {
  AmplChannelView v;
  v.outputKind = c.stimOutputKind;
  v.dacChannel = c.dacChannel;
  v.amplMode = c.amplMode;
  v.adcInputKind = c.adcInputKind;
  v.adcChannel = c.adcChannel;
  v.holding = c.holding;
  v.storeTrace = c.storeTrace;
  v.compression = c.compression;
  v.compressionFlags = static_cast<uint8_t>(c.compressionFlags);
  v.monitorAmplMode = c.monitorAmplMode;
  v.imonFlag = c.imonFlag;
  v.vmonFlag = c.vmonFlag;
  return v;
}

namespace {

enum class BoardInput { None, Vmon, Imon, Mux };

// The voltage monitor is tested first, so a channel that a board gives as both monitors counts as
// Vmon.
BoardInput InputOfBoard(const Y5BoardView& b, int32_t board, int32_t adc) {
  if (adc == b.vmon) return BoardInput::Vmon;
  if (adc == b.imon) return BoardInput::Imon;
  const int32_t active = hooks.activeBoard != nullptr ? hooks.activeBoard() : 0;
  // The second current monitor counts only for the active board.
  if (adc == b.imon2 && board == active) return BoardInput::Mux;
  return BoardInput::None;
}

// A trace recorded on one of board `board`'s inputs takes that board's
// values, and those saved for its current probe.
void FillFromBoard(bool highThroughput, PulsedTrace& t, const AmplChannelView& c, int32_t board,
                   const Y5BoardView& b, BoardInput input) {
  t.amplIndex = static_cast<char>(GetAmplIndex_ProbeSelector(highThroughput, board));
  switch (input) {
    case BoardInput::Vmon: t.bandwidth = b.vmonBandwidth; break;
    case BoardInput::Imon: t.bandwidth = b.imonBandwidth; break;
    case BoardInput::Mux:
      // Only these three selections set a bandwidth; any other keeps the value already in the
      // trace.
      if (b.muxSelect == 10) t.bandwidth = b.vmonBandwidth;
      if (b.muxSelect == 11) t.bandwidth = b.imonBandwidth;
      if (b.muxSelect == 14) t.bandwidth = b.filter1Bandwidth;
      break;
    case BoardInput::None: break;
  }
  const bool currentClamp = b.clampMode == 2;
  // Clamp mode 2 gives current clamp and the current-clamp holding; any other value gives whole
  // cell and the voltage-clamp holding.
  t.recordingMode = static_cast<uint8_t>(currentClamp ? RecordingMode::CClamp : RecordingMode::WholeCell);
  t.holding = currentClamp ? b.ccHolding : b.vcHolding;
  t.cSlow = !currentClamp && b.cSlowOn ? b.cSlow : 0.0;
  t.rsValue = b.rsOn ? b.rsValue : 0.0;
  t.gSeries = b.gSeries;
  t.leakCompensation = b.gLeak;
  t.membraneConductance = b.gMembrane;
  // The saved state is looked up by board and probe position. Either branch below replaces the
  // mode set above: the probe's mode when the state is valid, else the program's.
  const Y5ProbeState& probe = Y5States_Ymp5n[StateIndex_Ymp5n(board, b.position)];
  if (probe.valid) {
    t.recordingMode = static_cast<uint8_t>(probe.recordingMode);
    t.pipetteResistance = probe.pipetteResistance;
    t.sealResistance = probe.sealResistance;
    t.cellPotential = probe.cellPotential;
  } else {
    t.recordingMode = static_cast<uint8_t>(State_Amplifier.recordingMode);
  }
  // Traces on the multiplexed input keep their existing label.
  if (input != BoardInput::Mux) {
    SetTraceLabel_ProbeSelector(highThroughput, t, c.storeTrace, input == BoardInput::Vmon,
                                input == BoardInput::Imon);
  }
  // Per-board solutions are used only with ShowSol 2, a trace tied to an amplifier, and a board
  // within 0..7.
  if (Settings_Setup.ShowSol == 2 && t.amplIndex != 0 && board >= 0 && board < 8) {
    t.intSolution = Settings_Setup.IntSols[board];
    t.extSolution = Settings_Setup.ExtSols[board];
  }
}

}  // namespace

void FillTraceParams_Ymp5n(bool highThroughput, PulsedTrace& t, const AmplChannelView& c, int32_t adc) {
  const SettingsRecord& s = Settings_Setup;
  // Starts from the setup's values for amplifier 1; the board values below override them.
  t.amplIndex = 1;
  if (adc == s.CurrentIn) t.bandwidth = s.Bandwidth.value;
  t.pipetteResistance = s.PipetteResistance.value;
  t.sealResistance = s.SealResistance.value;
  t.cellPotential = s.CellPotential.value;
  t.cSlow = s.CSlow.value;
  t.leakCompensation = s.GLeak.value;
  t.rsValue = s.RsValue.value;
  t.membraneConductance = 0.0;
  t.intSolution = s.IntSols[0];
  t.extSolution = s.ExtSols[0];
  t.holding = c.holding;
  t.gSeries = s.RSeries.value > 0.0 ? 1.0 / s.RSeries.value : 0.0;
  if (Ymp5nKind()) {
    Y5BoardView b;
    // Every board is checked, so a later board matching the same input overwrites an earlier one's
    // values.
    for (int32_t i = 0; i < Boards(); ++i) {
      if (!Board(i, b)) continue;
      const BoardInput input = InputOfBoard(b, i, adc);
      if (input != BoardInput::None) FillFromBoard(highThroughput, t, c, i, b, input);
    }
  } else if (adc == s.CurrentIn || adc == s.VoltageIn) {
    t.recordingMode = static_cast<uint8_t>(State_Amplifier.recordingMode);
  }
  // Example: with flag bit 2 set, 10000 Hz and compression 4 give 2500 Hz.
  if ((c.compressionFlags & 0x4) != 0 && c.compression > 0) t.bandwidth /= c.compression;
}

void FixupAdcFactor_Ymp5n(const PulsedTrace* trace, int32_t adc, bool volts, double& factor, double& offset) {
  const double u = adc >= 0 && adc < kAdcChannels_JVTBase ? AdcUnitsPerVolt_JVTBase[adc] : 3200.0;
  // With the interface closed, the current input gets the fixed factor 1e-8 * VmonInScale / u and
  // offset 0.
  if (Status_JVT() == InterfaceState::Closed && adc == Settings_Setup.CurrentIn) {
    offset = 0.0;
    factor = 1e-8 * Settings_Setup.VmonInScale / u;
    return;
  }
  const bool known = adc >= 0 && adc < kAdChannels_Digitizer;
  const double s = known ? IO_Digitizer.ad[adc].scale : 1.0;
  const double o = known ? IO_Digitizer.ad[adc].offset : 0.0;
  // Example: u = 3200, s = 2, o = 0.01. In volts this gives factor 2 and offset 32. With a trace
  // and not in volts it gives factor 0.000625 and offset 0.02.
  offset = trace == nullptr || volts ? o * u : o * s;
  factor = volts ? s : s / u;
}

void InstallStateHooks_Ymp5n(const StateHooks_Ymp5n& h) { stateHooks = h; }
const StateHooks_Ymp5n& InstalledStateHooks_Ymp5n() { return stateHooks; }

int32_t AddAmplSeries_Ymp5n(bool highThroughput, bool store) {
  TreeHandle& handle = State_StimBase.handle;
  // 0 means no series was made.
  if (handle.amplTree == nullptr || handle.amplRoot == nullptr) return 0;
  TreeNode series = Create_Tree(handle.amplTree, handle.amplRoot);
  if (series == nullptr) return 0;
  auto* s = static_cast<AmplTreeSeries*>(series);
  s->mark = 0;
  // The series number is the root's entry count taken after Create_Tree.
  s->seriesNumber = Entries_Tree(handle.amplRoot);
  SetStore_Tree(series, store);
  // One state per amplifier, numbered from 1.
  const int32_t amplifiers = GetMaxAmplifiers_ProbeSelector(highThroughput, Settings_Setup.AmplBoards);
  for (int32_t n = 1; n <= amplifiers; ++n) {
    auto* state = static_cast<AmplTreeState*>(Create_Tree(handle.amplTree, series));
    if (state == nullptr) {
      // A series with missing amplifiers would give its traces the states of
      // others; it goes as a whole.
      Delete_Tree(handle.amplTree, series);
      return 0;
    }
    state->mark = 0;
    state->stateNumber = n;
    state->stateFlag = 1;
  }
  return s->seriesNumber;
}

bool FillAmplState_Ymp5n(bool highThroughput, int32_t amplSeries, int32_t sweep) {
  // Only the first sweep fills the states; later sweeps succeed without changes.
  if (sweep > 1) return true;
  switch (Kind_Amplifier()) {
    case AmplifierKind::Ymp5n: {
      TreeNode series = GetSeries_AmplTree(amplSeries);
      if (series == nullptr) return false;
      // The lock-in values are stored once per series, before the states.
      if (stateHooks.storeLockIn) stateHooks.storeLockIn(amplSeries);
      for (int32_t n = 1; n <= Entries_Tree(series); ++n) {
        auto* entry = static_cast<AmplTreeState*>(Get_Tree(series, n));
        int32_t board = 0;
        int32_t position = 0;
        GetAmplStateIndices_ProbeSelector(highThroughput, entry->stateNumber, board, position);
        // stateFlag is set only when the hook filled the state; entries the hook fails keep their
        // flag.
        if (stateHooks.boardState && stateHooks.boardState(board, position, entry->state)) entry->stateFlag = 1;
      }
      return true;
    }
    case AmplifierKind::Kelo40:
      if (stateHooks.keloState) return stateHooks.keloState(amplSeries);
      // Without a hook, success only means the series exists.
      return GetSeries_AmplTree(amplSeries) != nullptr;
    default:
      if (stateHooks.defaultState) return stateHooks.defaultState(amplSeries);
      return GetState_AmplTree(amplSeries, 1) != nullptr;
  }
}

void SetFilterFactor_Ymp5n(TreeNode stimulation) {
  if (!Settings_Setup.AutoFilter || stimulation == nullptr) return;
  const StimulationRecord& st = *AsStimulation_Stim(stimulation);
  // A zero or damaged factor would ask for an infinite bandwidth.
  if (!(st.sampleInterval > 0.0) || !(st.filterFactor > 0.0)) return;
  // Example: a 20 µs sample interval and factor 5 give 1 / (20e-6 * 5) = 10000 Hz.
  const double f = 1.0 / (st.sampleInterval * st.filterFactor);
  const int32_t channels = Entries_Tree(stimulation);
  const AmplifierKind kind = Kind_Amplifier();
  if (kind == AmplifierKind::Ymp5n) {
    // The active board is remembered so it can be restored after the boards are switched below.
    const int32_t remembered = hooks.activeBoard ? hooks.activeBoard() : 0;
    int32_t active = remembered;
    for (int32_t b = 0; b < Boards(); ++b) {
      Y5BoardView v;
      if (!Board(b, v)) continue;
      for (int32_t k = 1; k <= channels; ++k) {
        const StimChannelRecord& c = *AsChannel_Stim(Get_Tree(stimulation, k));
        if (c.adcInputKind != kAdcInput) continue;
        // The current-monitor bandwidth changes only when filter2 is at most 2 and the hook
        // accepts it. The board is then made active so the current filter applies to it.
        if (c.adcChannel == v.imon && v.filter2 <= 2 && hooks.changeImonBandwidth &&
            hooks.changeImonBandwidth(b, f)) {
          if (hooks.setBoard) hooks.setBoard(b, v.position);
          active = b;
          if (hooks.setCurrFilter) hooks.setCurrFilter(f);
        }
        // The voltage monitor's filter changes only when filter2 is between 2 and 4.
        if (c.adcChannel == v.vmon && v.filter2 >= 2 && v.filter2 <= 4 && hooks.setVmonFilter)
          hooks.setVmonFilter(b, f);
      }
    }
    Y5BoardView r;
    // If the loop switched boards, the remembered board is made active again at its own position.
    if (active != remembered && hooks.setBoard && Board(remembered, r)) hooks.setBoard(remembered, r.position);
    return;
  }
  const bool remoteYmp4 =
      kind == AmplifierKind::Ymp4 && Settings_Setup.ActiveAmpl == static_cast<uint8_t>(AmplifierModel::Ymp4Remote);
  // Of the other amplifiers, only a remote YMP4 and a Kelo40 get an automatic filter.
  if (!remoteYmp4 && kind != AmplifierKind::Kelo40) return;
  for (int32_t k = 1; k <= channels; ++k) {
    const StimChannelRecord& c = *AsChannel_Stim(Get_Tree(stimulation, k));
    // The first channel recording the current input sets the filter and ends the search.
    if (c.adcInputKind == kAdcInput && c.adcChannel == Settings_Setup.CurrentIn) {
      if (hooks.setCurrFilter) hooks.setCurrFilter(f);
      return;
    }
  }
}

void FixupClipping_Ymp5n(TreeNode sweep) {
  if (!Ymp5nKind() || sweep == nullptr) return;
  // The flags are refreshed on every call.
  if (hooks.clipFlags) ClipFlags_Ymp5n = hooks.clipFlags();
  const int32_t active = hooks.activeBoard ? hooks.activeBoard() : 0;
  const uint8_t model = Settings_Setup.ActiveAmpl;
  // A rack reports every board's clipping; the others only the active one's.
  const bool perBoard = model == static_cast<uint8_t>(AmplifierModel::Ymp16) ||
                        model == static_cast<uint8_t>(AmplifierModel::Ymp16Usb);
  Y5BoardView activeView;
  const bool activeClips = ActiveBoard(activeView) && activeView.clipping;
  for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
    auto& trace = *static_cast<PulsedTrace*>(Get_Tree(sweep, t));
    // Only current-monitor traces are marked.
    if ((trace.dataKind & CurrentMon_DataKind) == 0) continue;
    // amplIndex counts boards from 1; an index of 0 or less means the active board.
    const int32_t board = trace.amplIndex > 0 ? trace.amplIndex - 1 : active;
    // Example: ClipFlags 0b00000100 marks only traces of board 2 (amplIndex 3) on a rack.
    const bool clipped = perBoard ? board >= 0 && board < 8 && (ClipFlags_Ymp5n & (1u << board)) != 0
                                  : board == active && activeClips;
    if (clipped) trace.dataKind = static_cast<uint16_t>(trace.dataKind | Clipping_DataKind);
  }
}

bool SetDefaultSettings_Ymp5n() {
  SettingsRecord& s = Settings_Setup;
  switch (Kind_Amplifier()) {
    case AmplifierKind::Kelo40:
      if (hooks.keloDefaults) hooks.keloDefaults();
      break;
    case AmplifierKind::Ymp5n: {
      Y5BoardView b;
      const char version = hooks.boardVersion ? hooks.boardVersion() : 0;
      const bool several = hooks.isYmp5N && hooks.isYmp5N();
      if (ActiveBoard(b)) {
        // The channel assignment is rewritten only when settings were never stored, the board
        // version changed, several boards are present, or the hook reports a different amplifier;
        // otherwise the user's channels are kept.
        if (s.NeverStored || s.LastY5 != version || several ||
            (hooks.differentAmplifier && hooks.differentAmplifier())) {
          // The remembered version is updated only for a single board.
          if (!several) {
            s.LastY5 = version;
            s.WasYmp5N = false;
          }
          s.CurrentIn = static_cast<int16_t>(b.imon);
          s.VoltageIn = static_cast<int16_t>(b.vmon);
          s.HoldOut = static_cast<int16_t>(b.stimDac);
        }
        // A zero stimScale keeps the old VCStimScale instead of dividing by zero.
        s.VCStimScale = b.stimScale != 0.0 ? 1.0 / b.stimScale : s.VCStimScale;
        s.CCStimScale = 1e-9;
        s.VmonInScale = b.vmonInScale;
      }
      // Without the board-count hook one board is assumed.
      s.AmplBoards = static_cast<int16_t>(hooks.boards ? hooks.boards() : 1);
      break;
    }
    default:
      s.AmplBoards = 1;
      s.LastY5 = 0;
      s.WasYmp5N = false;
      break;
  }
  // A test trigger in mode 1 on the hold DAC is switched off.
  if (s.TestTrigMode == 1 && s.TestTrigChannel == s.HoldOut) s.TestTrigMode = 0;
  ReadChannel_Ymp5n = s.CurrentIn;
  return CheckTestTrigMode_Amplifier();
}

bool AutoCurrentRange_Ymp5n(void (*readInputs)()) {
  const DriverHooks_Amplifier& driver = DriverHooks_AmplifierGet();
  // Uses the driver's clock when it is installed, else the device links' clock.
  auto now = [&driver] { return driver.now != nullptr ? driver.now() : GetTime_VexaBoards(); };
  if (readInputs != nullptr) readInputs();
  if (!Ymp5nKind()) return true;
  // The search is limited to 0.6 s.
  const double limit = now() + 0.6;
  bool started = false;
  bool widening = false;
  do {
    Y5BoardView b;
    const int32_t c = Settings_Setup.CurrentIn;
    if (!ActiveBoard(b) || b.currentGain == 0.0 || c < 0 || c >= kAdChannels_Digitizer) break;
    const double current = std::fabs(ScaledAdcInput_Amplifier(c, AdcVolts_Amplifier[c]));
    const double fullScale = MaxInVolts_JVTBase / b.currentGain;
    const int32_t before = GainItem_AmplGain.entry;
    bool stepped = false;
    // The first step fixes the direction. After a step up only further steps up follow, and after
    // a step down only further steps down, so the range cannot swing back and forth. Example: 9 of
    // 10 units full scale is above 80% and steps with true.
    if (current > 0.8 * fullScale && (!started || widening)) {
      Step_AmplGain(true);
      widening = true;
      stepped = true;
    } else if (current < 0.1 * fullScale && (!started || !widening)) {
      Step_AmplGain(false);
      widening = false;
      stepped = true;
    }
    started = true;
    // The search stops when no step was due, or when the gain entry did not change at the end of
    // the list.
    if (!stepped || GainItem_AmplGain.entry == before) break;
    // Waits 0.2 s for the new range to settle, then reads the inputs again.
    Wait_VexaBoards(0.2);
    if (readInputs != nullptr) readInputs();
  } while (now() < limit);
  // Always true, also when the search ended early.
  return true;
}

bool AddSolutions_Ymp5n(bool (*add)(int32_t number, bool internal)) {
  Y5BoardView b;
  // At most eight boards are checked. The first failed add, or a missing add function once any
  // board exists, gives false.
  for (int32_t i = 0; i < Boards() && i < 8; ++i) {
    if (!Board(i, b)) continue;
    if (add == nullptr || !add(Settings_Setup.IntSols[i], true) || !add(Settings_Setup.ExtSols[i], false))
      return false;
  }
  return true;
}
