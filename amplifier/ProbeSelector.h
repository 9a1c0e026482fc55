// The probe selector of a YMP5/16 rack: each of up to 8 boards switches
// between up to 16 probes, so up to 128 recording sites. This module keeps
// which probes take part and which position is current, numbers the probes
// (trace identifiers, amplifier indices, parameter banks, solution rows) and
// offers the per-probe services of high-throughput sequences. Off unless
// "Probes" is at least 1; then every service answers as for one amplifier.
// The "Probe Selectors" window (identifier "ProbeSelector") holds which
// probes take part and moves the boards between positions; its calls into
// the windows above this folder go through installed procedures. Main
// thread only.
#pragma once

#include "amplifier/AmplInit.h"
#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

struct PulsedSweep;
struct PulsedTrace;

inline constexpr int32_t kMaxProbes_ProbeSelector = 128;
inline constexpr int32_t kParamBanks_ProbeSelector = 8;

// The channel values saved per probe for the sweep cycle of a
// high-throughput sequence; one entry per probe (128), so every probe of a
// full rack keeps its values.
struct ProbeStoreEntry {
  double holding = 0.0;
  int32_t dacChannel = 0;
  int32_t adcChannel = 0;
  uint8_t probe = 0;  // 0: free
};
extern ProbeStoreEntry TempStore_ProbeSelector[kMaxProbes_ProbeSelector];

struct ProbeSelectorState {
  int32_t activeAmplifiers = 0;  // A
  int32_t activeSelectors = 0;   // S
  int32_t activeColumn = 0;      // 1-based, 0 before the first setting
  int32_t targetParam = 1;
  bool probeActive[8][16] = {};
  bool columnActive[16] = {};
  int32_t intSolIndex[kMaxProbes_ProbeSelector] = {};
  int32_t extSolIndex[kMaxProbes_ProbeSelector] = {};
  double intSolValue[kMaxProbes_ProbeSelector] = {};
  double extSolValue[kMaxProbes_ProbeSelector] = {};
  char intSolName[kMaxProbes_ProbeSelector][32] = {};
  char extSolName[kMaxProbes_ProbeSelector][32] = {};
};
extern ProbeSelectorState State_ProbeSelector;

void InitModule_ProbeSelector();
// A and S from "AmplBoards" and "Probes" (the window's set-up); every probe
// and column active.
void Setup_ProbeSelector();
void SetProbeActive_ProbeSelector(int32_t board, int32_t position, bool on);

int32_t GetMaxAmplifiers_ProbeSelector(bool highThroughput, int32_t boards);
int32_t StateToAmplIndex_ProbeSelector(int32_t board, int32_t position);
void GetAmplStateIndices_ProbeSelector(bool highThroughput, int32_t amplifier, int32_t& board, int32_t& position);
bool ProbeIsActive_ProbeSelector(bool highThroughput, int32_t board, int32_t position);
// The probe number of a board at its present position for a high-throughput
// sequence, else board + 1.
uint8_t GetAmplIndex_ProbeSelector(bool highThroughput, int32_t board);
// The channels' own holdings apply (the sequence is not high-throughput).
bool ValidHolding_ProbeSelector(bool highThroughput);
// A segment's amplitude: for a high-throughput sequence a segment whose
// amplitude comes from pool parameter k takes parameter k of its probe's
// bank; a probe without a bank, and every other segment, keeps the
// template's own value.
double SegmentAmplitude_ProbeSelector(int32_t n, TreeNode stimulation, TreeNode channel, TreeNode segment, double x,
                                      bool carry);
// The parameter bank a channel's segments take their pool parameters from
// when it is played: its probe's bank for a high-throughput sequence; FALSE
// when bank 0 applies (no probe, a probe without a bank, no pool).
bool ChannelParamBank_ProbeSelector(TreeNode stimulation, TreeNode channel, int32_t& bank);
// The probe whose board puts out `dac`, at that board's present position
// (1-based positions per board given); `fallback` when none.
int32_t GetTraceID_ProbeSelector(bool highThroughput, int32_t dac, int32_t fallback);
int32_t GetTraceIDLeak_ProbeSelector(bool highThroughput, int32_t dac, int32_t fallback);
// The holding a channel starts from: its DA's holding, and for a
// high-throughput sequence the holding of the board the channel belongs to
// (channel n of the expanded sequence is board n - 1): its current-clamp
// holding in current clamp, else its voltage-clamp holding, negated when the
// board inverts.
double PresentHolding_ProbeSelector(bool highThroughput, int32_t channelIndex, int32_t dac);
// High-throughput: the channel's holding := the present holding, TRUE;
// otherwise nothing changes.
bool SetDASourceHolding_ProbeSelector(bool highThroughput, int32_t channelIndex, double& holding, int32_t dac);
// The value of pool parameter `param` (1..10) for a probe's parameter bank;
// FALSE for a probe without a bank (0 or above 8): the segment keeps its own
// value.
bool ProbeParamBank_ProbeSelector(int32_t probe, int32_t& bank);

// The next active position after the current one (wrapping); FALSE when none.
bool NextActivePosition_ProbeSelector(int32_t& index);

// "Leak-"/"Vmon-"/"Imon-" and the two-digit amplifier index after the base
// ("" or "#").
std::string TraceLabel_ProbeSelector(bool stored, bool leak, bool vmon, bool imon, int32_t amplIndex);
// High-throughput only: the trace's label names its kind and probe
// ("Imon-03"), "#" first when its source channel is not stored.
void SetTraceLabel_ProbeSelector(bool highThroughput, PulsedTrace& trace, bool sourceStored, bool vmon, bool imon);
// "1-6" for 2 boards, start position 1, current position 3; "#" first when
// not stored.
std::string SweepLabel_ProbeSelector(bool stored, int32_t startPosition);
// The sweep label of a high-throughput sequence, when the sweep has none.
void SetSweepLabel_ProbeSelector(bool highThroughput, PulsedSweep& sweep, bool stored, int32_t startPosition);
// The solutions of probe n (the trace count) into the trace: numbers that
// are set, values that are numbers and names that are not empty.
void SetTraceSolution_ProbeSelector(PulsedTrace& trace);

bool ProcessSolutionIndex_ProbeSelector(int32_t target, int32_t number, bool internal, std::string& error);
bool ProcessSolutionValue_ProbeSelector(int32_t target, double value, bool internal, StrRef name,
                                        bool solutionBaseOpen, std::string& error);

// Saves a probe's channel values for the sweep cycle; FALSE when there is
// no room (never for probes 1..128).
bool StoreChannel_ProbeSelector(int32_t probe, double holding, int32_t dac, int32_t adc);
// Sequential sweeps: the holding saved for a trace's amplifier index.
bool FixupHolding_ProbeSelector(int32_t amplIndex, double& holding);

// The window's size for A boards and S positions.
void WindowSize_ProbeSelector(int32_t boards, int32_t selectors, int32_t& width, int32_t& height);

// --- the acquisition cycle of high-throughput sequences ---
// A sequence whose mode is 1 (sequential sweeps) or 2 (sequential series)
// runs once per active selector position; mode 0 leaves every operation
// without effect. The engine keeps the cycle's values between the calls.
struct ProbeCycle_ProbeSelector {
  bool store = false;         // the first channel's StoreTrace at series start
  int32_t startPosition = 0;  // 1-based
  int32_t pass = 1;           // the pass of the sweep (sequential sweeps)
  int32_t sweepRepeats = 0;
  int32_t seriesCounter = 0;
  int32_t seriesRepeats = 0;  // in: the repeats of the cycle under way
};
// Series set-up: the boards go to the first active position (FALSE after
// a notebook line when none is active); the values of the cycle. A cycle
// that starts anew forgets the probes' saved channels.
bool SetFirstActiveProbe_ProbeSelector(TreeNode sequence, ProbeCycle_ProbeSelector& cycle);
// One channel per board with a state, each recording the monitor the first
// channel records (current unless it is a board's voltage monitor) from
// the board's stimulus at its present holding. FALSE after a notebook line.
bool ExpandStim_ProbeSelector(TreeNode sequence, bool store);
// Back to the one channel of the template.
void CollapseStimSeq_ProbeSelector(TreeNode sequence, bool store, bool redraw);
// Every sweep set-up: channels of probes switched off at the present
// position put out their holding and record nothing; the stored copy takes
// each board's holding and the probes' channels are saved. FALSE (nothing
// done) unless the sequence is high-throughput with two boards or more.
bool DisableChannels_ProbeSelector(TreeNode sequence, TreeNode stored, bool store);
// After a complete main sweep (sequential sweeps): a later pass merges the
// sweep into the one before (`sweep` becomes nullptr), the boards move on,
// and `goOn` tells whether another pass follows. FALSE after a notebook line.
bool Resume_ProbeSelector(TreeNode sequence, TreeNode stored, TreeNode series, TreeNode& sweep,
                          ProbeCycle_ProbeSelector& cycle, bool& goOn);
// End of series. Sequential sweeps: the stored sequence gets a channel per
// probe; sequential series: a later series is merged into the one before
// (`series` becomes nullptr, `changed` set) and the boards move on, `goOn`
// telling whether the next series of the cycle follows. An unstored cycle's
// series is marked "#". FALSE after a notebook line.
bool EndOfSeries_ProbeSelector(TreeNode sequence, TreeNode stored, TreeNode group, TreeNode& series,
                               TreeNode sweep, ProbeCycle_ProbeSelector& cycle, bool noContinue, bool& goOn,
                               bool& changed);

// The cycle's calls into the display, remote control and the Zided
// Generator above this folder. Defaults: nothing is flushed, loaded, told or
// redrawn.
struct CycleHooks_ProbeSelector {
  // FlushTraces_Display: the display forgets the traces it holds.
  void (*flushTraces)() = nullptr;
  // LoadTrace_Display of a merged sweep's trace; FALSE when it fails.
  bool (*loadTrace)(TreeNode series, TreeNode sweep, TreeNode trace) = nullptr;
  // DataFileUpdated_QBCommIO: remote partners learn the file changed.
  void (*dataFileUpdated)() = nullptr;
  // UpdateAll_PgfBase: the Zided Generator shows the pool anew.
  void (*redrawPool)() = nullptr;
};
void InstallCycleHooks_ProbeSelector(const CycleHooks_ProbeSelector& hooks);

// --- the "Probe Selectors" window ---

extern DialogRecord Dialog_ProbeSelector;

// The window's stored place for A boards and S positions: recomputed when
// it was stored for another number of positions (left 10 and top 64 when
// no place was stored).
void WindowGeometry_ProbeSelector(AmplSettings& settings, int32_t boards, int32_t selectors);

// Builds the window when "Probes" is at least 1 (TRUE when there is nothing
// to build or it exists); all boards go to the first position.
bool Initialize_ProbeSelector();
void Shutdown_ProbeSelector();
// Adds "Probe Selector" to the window-switch list at `slot` and counts it,
// with "Probes" at least 1.
void AddWindowSelection_ProbeSelector(int32_t& slot);
// The window's place into the amplifier settings before they are written.
void GetDialogPos_ProbeSelector();

// Position indices are 0-based. The active board, or every board, to a
// position; nothing outside 0..S-1.
void SetSelector_ProbeSelector(int32_t index);
void SetPosition_ProbeSelector(int32_t index);
// Every board to the next active position (wrapping); nothing when no
// position is active.
void SetNextPosition_ProbeSelector();
// Runs `proc` at every active probe, every board ending at its position of
// before and the active board active again.
void ForAllDo_ProbeSelector(void (*proc)());
// The active board's label in red, the others in "HardRGB".
void UpdateActiveAmplifier_ProbeSelector();
// After a change of the pool: the parameter names and fields.
void UpdateParams_ProbeSelector();

// The module's calls into the windows and files above this folder.
// Defaults: no window-switch list or entry, no pool-parameter window to
// redraw, command texts checked and played by the dialog toolkit's own macro
// lines, and no solution list to add to.
struct WindowHooks_ProbeSelector {
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item) = nullptr;
  void (*listSwitch)(int32_t value) = nullptr;
  void (*addSwitchEntry)(int32_t slot, StrRef name, DialogPtr target) = nullptr;
  // UpdatePgfParams_PgfDialog
  void (*updatePgfParams)() = nullptr;
  // CheckMacroText_ProtMacros, ExecuteMacroText_ProtMacros
  bool (*checkMacroText)(StrVar text) = nullptr;
  bool (*executeMacroText)(StrVar text) = nullptr;
  // AddOneSolution_SolFile: a solution a trace refers to joins the data
  // file's solutions.
  void (*addSolution)(int32_t number, bool internal) = nullptr;
};
// Null fields restore their defaults.
void InstallWindowHooks_ProbeSelector(const WindowHooks_ProbeSelector& hooks);
