/*
 * Maps amplifier indices to board and selector positions for high-throughput multi-probe runs. It
 * tracks which probes are active and picks the next active column in turn. It also supplies
 * holdings, parameter banks, trace and sweep labels, and solution values per probe, and it keeps a
 * small store of per-probe holdings. All state lives in State_ProbeSelector and
 * TempStore_ProbeSelector. Setup_ProbeSelector must copy the board and selector counts from the
 * settings before the index math is meaningful, and every change to probeActive goes through
 * Recount so that columnActive stays in line.
 */
#include "amplifier/ProbeSelector.h"

#include "amplifier/Ymp5n.h"
#include "base/Strings.h"
#include "interface/Digitizer.h"
#include "dialog/ModDialogUt.h"
#include "settings/Setup.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "tree/Pulsed.h"

#include <algorithm>
#include <cmath>
#include <limits>

// An entry whose probe is 0 is free.
ProbeStoreEntry TempStore_ProbeSelector[kMaxProbes_ProbeSelector];
ProbeSelectorState State_ProbeSelector;

namespace {

ProbeSelectorState& S() { return State_ProbeSelector; }

bool On() { return Settings_Setup.Probes >= 1; }

// At least 1, so the divisions and modulos in the index math never see zero.
int32_t Boards() { return S().activeAmplifiers > 0 ? S().activeAmplifiers : 1; }

// A column (selector position) is active when any board has that position active.
void Recount() {
  for (int32_t i = 0; i < 16; ++i) {
    bool any = false;
    for (int32_t b = 0; b < 8; ++b) any = any || S().probeActive[b][i];
    S().columnActive[i] = any;
  }
}

}  // namespace

void InitModule_ProbeSelector() {
  State_ProbeSelector = ProbeSelectorState{};
  for (int32_t n = 0; n < kMaxProbes_ProbeSelector; ++n) {
    // NaN marks a solution value that was never set.
    S().intSolValue[n] = std::numeric_limits<double>::quiet_NaN();
    S().extSolValue[n] = std::numeric_limits<double>::quiet_NaN();
  }
  for (ProbeStoreEntry& e : TempStore_ProbeSelector) e = ProbeStoreEntry{};
  ClearRecord_ModDialogUt(Dialog_ProbeSelector);
}

void Setup_ProbeSelector() {
  S().activeAmplifiers = Settings_Setup.AmplBoards;
  S().activeSelectors = Settings_Setup.Probes;
  // Board b and position i + 1 are active exactly when both lie within the configured counts.
  for (int32_t b = 0; b < 8; ++b)
    for (int32_t i = 0; i < 16; ++i) S().probeActive[b][i] = b < S().activeAmplifiers && i < S().activeSelectors;
  Recount();
}

// Positions are 1-based; calls out of range are ignored.
void SetProbeActive_ProbeSelector(int32_t board, int32_t position, bool on) {
  if (board < 0 || board > 7 || position < 1 || position > 16) return;
  S().probeActive[board][position - 1] = on;
  Recount();
}

int32_t GetMaxAmplifiers_ProbeSelector(bool highThroughput, int32_t boards) {
  return highThroughput ? S().activeSelectors * S().activeAmplifiers : boards;
}

// Amplifier indices run across boards first, then positions. With 3 boards, board 1 at position 2
// gives 1 + 1 + 1 * 3 = 5. With fewer than 2 selectors, or position 0, the index is board + 1.
int32_t StateToAmplIndex_ProbeSelector(int32_t board, int32_t position) {
  if (Settings_Setup.Probes >= 2 && position >= 1) return board + 1 + (position - 1) * Boards();
  return board + 1;
}

// The inverse of StateToAmplIndex_ProbeSelector: with 3 boards, amplifier 5 gives board 4 % 3 = 1
// and position 4 / 3 + 1 = 2.
void GetAmplStateIndices_ProbeSelector(bool highThroughput, int32_t amplifier, int32_t& board, int32_t& position) {
  if (highThroughput) {
    board = (amplifier - 1) % Boards();
    position = Settings_Setup.Probes >= 2 ? (amplifier - 1) / Boards() + 1 : 0;
  } else {
    board = amplifier - 1;
    position = 0;
  }
}

bool ProbeIsActive_ProbeSelector(bool highThroughput, int32_t board, int32_t position) {
  if (!highThroughput || !On() || S().activeSelectors < 1) return true;
  if (board < 0 || board > 7) return false;
  // Position 0 is clamped to 1, so it reads the first position's flag.
  const int32_t p = position < 1 ? 1 : position > 16 ? 16 : position;
  return S().probeActive[board][p - 1];
}

uint8_t GetAmplIndex_ProbeSelector(bool highThroughput, int32_t board) {
  Y5BoardView v;
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  if (highThroughput && h.board != nullptr && h.board(board, v))
    return static_cast<uint8_t>(StateToAmplIndex_ProbeSelector(board, v.position));
  return static_cast<uint8_t>(board + 1);
}

// The DA channel's holding serves as the default. A board view overrides it with the current-clamp
// holding in clamp mode 2, else with the voltage-clamp holding, negated when the current is
// inverted. channelIndex is 1-based here.
double PresentHolding_ProbeSelector(bool highThroughput, int32_t channelIndex, int32_t dac) {
  double holding = dac >= 0 && dac < kDaChannels_Digitizer ? IO_Digitizer.da[dac].holding : 0.0;
  Y5BoardView v;
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  if (highThroughput && h.board != nullptr && h.board(channelIndex - 1, v)) {
    if (v.clampMode == 2)
      holding = v.ccHolding;
    else
      holding = v.currentInvert ? -v.vcHolding : v.vcHolding;
  }
  return holding;
}

bool SetDASourceHolding_ProbeSelector(bool highThroughput, int32_t channelIndex, double& holding, int32_t dac) {
  if (!highThroughput) return false;
  holding = PresentHolding_ProbeSelector(true, channelIndex, dac);
  return true;
}

bool ValidHolding_ProbeSelector(bool highThroughput) { return !highThroughput; }

// Voltage sources 2 to 1 + ParamsPerBank_Stim select a parameter in the probe's bank of the pool
// root at bank * ParamsPerBank_Stim + source - 2. Any other case uses the segment's template
// voltage.
double SegmentAmplitude_ProbeSelector(int32_t n, TreeNode stimulation, TreeNode channel, TreeNode segment, double x,
                                      bool carry) {
  if (segment != nullptr) {
    const int32_t source = AsSegment_Stim(segment)->voltageSource;
    int32_t bank = 0;
    if (source >= 2 && source <= 1 + ParamsPerBank_Stim && ChannelParamBank_ProbeSelector(stimulation, channel, bank))
      return AsRoot_Stim(PgfPoolRoot_PgfBase)->params[bank * ParamsPerBank_Stim + source - 2];
  }
  return SegmentTemplateVoltage_StimDecode(n, stimulation, channel, segment, x, carry);
}

bool ChannelParamBank_ProbeSelector(TreeNode stimulation, TreeNode channel, int32_t& bank) {
  const bool highThroughput = stimulation != nullptr && AsStimulation_Stim(stimulation)->runKindMode != 0;
  if (!On() || !highThroughput || PgfPoolRoot_PgfBase == nullptr || channel == nullptr) return false;
  // A DAC that no board drives yields trace ID 0, which has no bank, so the call returns FALSE.
  return ProbeParamBank_ProbeSelector(GetTraceID_ProbeSelector(true, AsChannel_Stim(channel)->dacChannel, 0), bank);
}

// The first board whose stimulus DAC matches wins.
int32_t GetTraceID_ProbeSelector(bool highThroughput, int32_t dac, int32_t fallback) {
  if (!highThroughput) return fallback;
  const BoardHooks_Ymp5n h = CurrentBoardHooks_Ymp5n();
  const int32_t boards = h.boards ? h.boards() : 0;
  for (int32_t b = 0; b < boards; ++b) {
    Y5BoardView v;
    if (h.board != nullptr && h.board(b, v) && v.stimDac == dac) return StateToAmplIndex_ProbeSelector(b, v.position);
  }
  return fallback;
}

int32_t GetTraceIDLeak_ProbeSelector(bool highThroughput, int32_t dac, int32_t fallback) {
  if (!highThroughput) return fallback;
  // Leak IDs follow all regular ones; with 4 selectors and 2 amplifiers, trace 3 becomes leak 11.
  return S().activeSelectors * S().activeAmplifiers + GetTraceID_ProbeSelector(true, dac, fallback);
}

bool ProbeParamBank_ProbeSelector(int32_t probe, int32_t& bank) {
  // The pool root holds eight banks; a probe outside them has none.
  if (probe < 1 || probe > kParamBanks_ProbeSelector) return false;
  bank = probe - 1;
  return true;
}

// Round-robin over the active columns, starting at activeColumn. It stores index + 1 so that the
// next call starts after the one found. With 4 selectors, columns 0 and 2 active and activeColumn
// 1, it returns 2 and stores 3; the next call wraps around, returns 0 and stores 1.
bool NextActivePosition_ProbeSelector(int32_t& index) {
  const int32_t s = S().activeSelectors;
  if (!On() || s < 1) return false;
  const int32_t start = S().activeColumn % s;
  for (int32_t k = 0; k < s; ++k) {
    const int32_t i = (start + k) % s;
    if (S().columnActive[i]) {
      index = i;
      S().activeColumn = i + 1;
      return true;
    }
  }
  return false;
}

// Unsaved traces get a leading "#". Leak wins over Vmon and Vmon over Imon, followed by two digits
// of amplIndex mod 100, with negative indices as 00. Leak amplifier 7, not stored, gives
// "#Leak-07".
std::string TraceLabel_ProbeSelector(bool stored, bool leak, bool vmon, bool imon, int32_t amplIndex) {
  std::string label = stored ? "" : "#";
  if (!leak && !vmon && !imon) return label;
  label += leak ? "Leak-" : vmon ? "Vmon-" : "Imon-";
  const int32_t n = amplIndex < 0 ? 0 : amplIndex % 100;
  label += static_cast<char>('0' + n / 10);
  label += static_cast<char>('0' + n % 10);
  return label;
}

void SetTraceLabel_ProbeSelector(bool highThroughput, PulsedTrace& trace, bool sourceStored, bool vmon, bool imon) {
  if (!highThroughput) return;
  const bool leak = (trace.dataKind & Leak_DataKind) != 0;
  // The cast keeps only the low byte before the label takes the index mod 100.
  const int32_t index = static_cast<uint8_t>(trace.amplIndex);
  Assign_Strings(trace.label, StrRef(TraceLabel_ProbeSelector(sourceStored, leak, vmon, imon, index)));
}

// The range of amplifiers the sweep covers, from the start position to the present column; 2
// amplifiers, start 1 and activeColumn 3 give "1-6".
std::string SweepLabel_ProbeSelector(bool stored, int32_t startPosition) {
  std::string label = stored ? "" : "#";
  const int32_t a = S().activeAmplifiers;
  label += std::to_string(a * (startPosition - 1) + 1) + "-" + std::to_string(a * S().activeColumn);
  return label;
}

void SetSweepLabel_ProbeSelector(bool highThroughput, PulsedSweep& sweep, bool stored, int32_t startPosition) {
  // A sweep that already has a label keeps it.
  if (!highThroughput || sweep.label[0] != '\0' || S().activeSelectors < 1) return;
  Assign_Strings(sweep.label, StrRef(SweepLabel_ProbeSelector(stored, startPosition)));
}

bool ProcessSolutionIndex_ProbeSelector(int32_t target, int32_t number, bool internal, std::string& error) {
  if (target < 0 || target > kMaxProbes_ProbeSelector) {
    error = "Target-Trace of Solution-Index out-of-bounds";
    return false;
  }
  // Target 0 applies to every active selector, capped at kMaxProbes_ProbeSelector, and with no
  // selectors writes nothing yet succeeds; any other target is a single 1-based probe.
  const int32_t first = target == 0 ? 1 : target;
  const int32_t last = target == 0 ? std::min<int32_t>(S().activeSelectors, kMaxProbes_ProbeSelector) : target;
  for (int32_t n = first; n <= last; ++n) (internal ? S().intSolIndex : S().extSolIndex)[n - 1] = number;
  return true;
}

bool ProcessSolutionValue_ProbeSelector(int32_t target, double value, bool internal, StrRef name,
                                        bool solutionBaseOpen, std::string& error) {
  if (solutionBaseOpen) {
    error = "Solution-Value not allowed when Solution-Base is open";
    return false;
  }
  if (target < 0 || target > kMaxProbes_ProbeSelector) {
    error = "Target-Trace of Solution-Value out-of-bounds";
    return false;
  }
  const int32_t first = target == 0 ? 1 : target;
  const int32_t last = target == 0 ? std::min<int32_t>(S().activeSelectors, kMaxProbes_ProbeSelector) : target;
  for (int32_t n = first; n <= last; ++n) {
    (internal ? S().intSolValue : S().extSolValue)[n - 1] = value;
    Assign_Strings(internal ? S().intSolName[n - 1] : S().extSolName[n - 1], name);
  }
  return true;
}

// Two selectors on 3 boards, for example, give width 457 and height (1 + 3 + 1) * 15 + 31 = 106.
void WindowSize_ProbeSelector(int32_t boards, int32_t selectors, int32_t& width, int32_t& height) {
  width = selectors == 1 ? 254 : selectors < 4 ? 457 : selectors * 96 + 73;
  if (boards <= 1) {
    height = selectors < 2 ? 41 : 61;
  } else {
    height = ((selectors > 1 ? 1 : 0) + boards + 1) * 15 + (selectors < 2 ? 11 : 31);
  }
}

bool StoreChannel_ProbeSelector(int32_t probe, double holding, int32_t dac, int32_t adc) {
  if (probe < 1 || probe > kMaxProbes_ProbeSelector) return false;
  // An entry already holding this probe is reused, even when a free one came before it. Otherwise
  // the first free entry is taken, and a full store gives FALSE.
  ProbeStoreEntry* free = nullptr;
  for (ProbeStoreEntry& e : TempStore_ProbeSelector) {
    if (e.probe == probe) {
      free = &e;
      break;
    }
    if (free == nullptr && e.probe == 0) free = &e;
  }
  if (free == nullptr) return false;
  *free = ProbeStoreEntry{holding, dac, adc, static_cast<uint8_t>(probe)};
  return true;
}

bool FixupHolding_ProbeSelector(int32_t amplIndex, double& holding) {
  for (const ProbeStoreEntry& e : TempStore_ProbeSelector) {
    // Free entries (probe 0) never match, so index 0 finds nothing.
    if (e.probe != 0 && e.probe == amplIndex) {
      holding = e.holding;
      return true;
    }
  }
  return false;
}
