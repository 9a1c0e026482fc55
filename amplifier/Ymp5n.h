// The amplifier's side of acquisition: which AD channels carry the current
// and voltage monitors, which DA channels are amplifier stimulus outputs, how
// far a DA channel may be driven and how a stimulus amplitude becomes DA
// units, which recording mode a channel allows, the amplifier fields of a new
// trace, the factor that turns AD samples into amperes and volts, and the
// channels of the configuration after the amplifier is known.
//
// Kinds 1, 2 and 4 use the single configured channel set; the boards of a
// YMP5/16 (kind 0) and the Kelo40's answers (kind 3) come from installed
// procedures of their drivers (not installed: no boards, multiplier 1).
// Main thread only.
#pragma once

#include "amplifier/Amplifier.h"
#include "tree/Tree.h"

#include <cstdint>

struct PulsedTrace;
struct AmplifierStateBlock;
struct StimChannelRecord;

// What this module reads of one YMP5/16 board's state.
struct Y5BoardView {
  int32_t imon = -1, vmon = -1, imon2 = -1;  // AD channels
  int32_t stimDac = -1, extStimDac = -1;     // DA channels
  uint8_t clampMode = 0;                     // 2 current clamp
  uint8_t ccGainCode = 0;                    // 0 0.1, 1 1.0, 2 10, 3 100 pA/mV
  double ccGainFactor = 1.0;                 // the stimulus DA's scale in current clamp
  bool bathSense = false;                    // a bath-sense input: the third electrode
  bool doubledReference = false;
  double stimScale = 1.0;
  double vmonInScale = 0.1;
  double currentGain = 1e9;                  // V/A
  bool currentInvert = false;
  int16_t offsetDac = 0;
  double gLeak = 0.0;
  double liquidJunction = 0.0;
  uint8_t position = 1;                      // probe-selector position
  double vcHolding = 0.0;                    // the board's holdings, volts and amperes
  double ccHolding = 0.0;
  bool imon2InUse = false;
  int32_t muxAdc = 16;                       // the multiplexer's AD input; 16 none
  uint8_t filter2 = 0;                       // what the second filter acts on
  bool clipping = false;
  // What a trace of the board records beside its samples.
  double imonBandwidth = 0.0, vmonBandwidth = 0.0, filter1Bandwidth = 0.0;  // Hz
  uint8_t muxSelect = 0;                     // what the multiplexer input shows
  double rsValue = 0.0;
  bool rsOn = false;
  double cSlow = 0.0;
  bool cSlowOn = false;
  double gSeries = 0.0;
  double gMembrane = 0.0;
};

struct BoardHooks_Ymp5n {
  int32_t (*boards)() = nullptr;                      // Y5Boards_Y5Base
  int32_t (*activeBoard)() = nullptr;
  bool (*board)(int32_t index, Y5BoardView& view) = nullptr;  // FALSE: no state
  bool (*isYmp5N)() = nullptr;                        // several boards
  bool (*extStimPath)() = nullptr;                    // GetExtStimPath_Y5Panel = 1
  char (*boardVersion)() = nullptr;
  double (*keloMultiplier)() = nullptr;
  bool (*ymp4LowGainRange)() = nullptr;
  bool (*differentAmplifier)() = nullptr;
  bool (*keloDefaults)() = nullptr;
  // The probe selector: the active board's current probe is active.
  bool (*probeIsActive)(int32_t board) = nullptr;
  // Board switching: the amplifier window exists; the hardware switches to a
  // board and position; a board's holding fields; the whole window refreshes.
  bool (*windowReady)() = nullptr;
  void (*setBoard)(int32_t board, int32_t position) = nullptr;
  void (*boardHolding)(int32_t board, double vcHold, double ccHold) = nullptr;
  void (*refreshAll)() = nullptr;
  // After every switch: the new board's oscilloscope selection becomes the
  // multiplexer's current signal (when its second current input lies unused
  // under the read channel), the I/O Control window forgets the values it
  // drew, and, last, the amplifier window redraws its values.
  void (*selectMultiplexer)() = nullptr;
  void (*forgetShown)() = nullptr;
  void (*redrawValues)() = nullptr;
  // The automatic filter: whether a board's current-monitor bandwidth may be
  // changed to `hz`, the current filter of the active board (every kind with
  // a driver) and a board's voltage-monitor filter.
  bool (*changeImonBandwidth)(int32_t board, double hz) = nullptr;
  void (*setCurrFilter)(double hz) = nullptr;
  void (*setVmonFilter)(int32_t board, double hz) = nullptr;
  // The clipping bit of every board, read anew from the hardware.
  uint8_t (*clipFlags)() = nullptr;
  // The gain range and the gain step within it of a stored state block, or
  // of the active board's state when `state` is null; FALSE without one.
  bool (*gainRange)(const AmplifierStateBlock* state, int32_t& range, int32_t& step) = nullptr;
};
void InstallBoardHooks_Ymp5n(const BoardHooks_Ymp5n& hooks);
BoardHooks_Ymp5n CurrentBoardHooks_Ymp5n();

// The channel of a stimulation as this module reads and marks it.
struct AmplChannelView {
  uint8_t outputKind = 0;     // StimOutputKind: 1 analogue DA
  int32_t dacChannel = -1;
  uint8_t amplMode = 0;       // 0 any, 1 voltage clamp only, 2 current clamp only
  uint8_t adcInputKind = 0;   // 1 AD channel
  int32_t adcChannel = -1;
  double holding = 0.0;
  bool storeTrace = true;
  int32_t compression = 1;
  uint8_t compressionFlags = 0;
  // Memory only, set by CheckMode_Ymp5n.
  uint8_t monitorAmplMode = 6;
  bool imonFlag = false;
  bool vmonFlag = false;
};

// The active YMP5/16 board's state; FALSE without one.
bool ActiveBoardView_Ymp5n(Y5BoardView& view);
// Several YMP5/16 boards (the driver's flag); FALSE for other kinds.
bool IsYmp5N_Ymp5n();
// The active YMP5/16 board, counted from 0; 0 for other kinds.
int32_t ActiveBoard_Ymp5n();

bool IsImonAdc_Ymp5n(AmplChannelView& channel);
bool IsVmonAdc_Ymp5n(AmplChannelView& channel);
bool IsStimDac_Ymp5n(int32_t dac);
// The first channel in the wrong recording mode alerts "Channel is for
// VC-Mode only !" or "Channel is for CC-Mode only !" and gives FALSE.
bool CheckMode_Ymp5n(AmplChannelView* channels, int32_t count);

double GetMultiplier_Ymp5n();
double GetCCMultiplier_Ymp5n(int32_t dac);
double MaxDacVolt_Ymp5n(int32_t dac, bool currentClamp);
// Stimulus units to DA units of an amplifier stimulus DA; FALSE otherwise.
bool AmplStimFactor_Ymp5n(int32_t dac, double& factor, double& offset);
// 1 / the board's current gain (negated when inverted); 1.0 without a board.
double GetRealGain_Ymp5n(int32_t board);

// What this module reads of a stimulus channel.
AmplChannelView ChannelView_Ymp5n(const StimChannelRecord& channel);
// The amplifier fields of a new trace recorded on `adc`: the configured
// amplifier's values, and for a trace of a YMP5/16 board's monitors that
// board's values, its probe's saved values and its amplifier index (a
// high-throughput sequence also labels it by probe).
void FillTraceParams_Ymp5n(bool highThroughput, PulsedTrace& trace, const AmplChannelView& channel, int32_t adc);
// Factor and zero offset that turn a trace's AD samples into values.
void FixupAdcFactor_Ymp5n(const PulsedTrace* trace, int32_t adc, bool volts, double& factor, double& offset);
// The amplifier states kept with every series belong to the drivers: a
// YMP5/16 board's stored state at a selector position (FALSE: none), the
// Kelo40's state and the default state of other amplifiers written into a
// series' entries, and the lock-in values stored with a series. Without them
// the entries stay as they were made and the series is still filled.
struct StateHooks_Ymp5n {
  bool (*boardState)(int32_t board, int32_t position, AmplifierStateBlock& state) = nullptr;
  bool (*keloState)(int32_t amplSeries) = nullptr;
  bool (*defaultState)(int32_t amplSeries) = nullptr;
  void (*storeLockIn)(int32_t amplSeries) = nullptr;
};
void InstallStateHooks_Ymp5n(const StateHooks_Ymp5n& hooks);
const StateHooks_Ymp5n& InstalledStateHooks_Ymp5n();

// A new series in the data file's amplifier-state tree with one state entry
// per amplifier of the sequence (all selector probes of a high-throughput
// sequence, else one per board); its number, or 0 when an entry cannot be
// made (nothing of it is left in the tree then).
int32_t AddAmplSeries_Ymp5n(bool highThroughput, bool store);
// The amplifier states of a series, written on its first sweep only; FALSE
// when the series or, for the default state, its first entry is missing.
bool FillAmplState_Ymp5n(bool highThroughput, int32_t amplSeries, int32_t sweep);

// With "AutoFilter" the amplifier's filters follow a sequence's sampling: the
// bandwidth 1 / (sample interval x filter factor) goes to the current
// monitor of every YMP5/16 board a channel records (and its voltage monitor
// where the second filter acts on it), or to the current filter of a remote
// YMP4 or a Kelo40 recording "CurrentIn". Nothing without a positive
// interval and factor.
void SetFilterFactor_Ymp5n(TreeNode stimulation);
// The clipping bit of every board, one bit per board (kind 0).
extern uint8_t ClipFlags_Ymp5n;
// After a sweep: the current-monitor traces of a clipping YMP5/16 board get
// the clipping bit.
void FixupClipping_Ymp5n(TreeNode sweep);

// Slow acquisition's current ranging before each reading (at most 0.6 s):
// the YMP5/16's gain steps to a wider range above 80 % of full scale and to
// a narrower one below 10 %, never turning back, each changed gain given
// 0.2 s to settle. `readInputs` reads every input anew (the I/O controls'
// readings); other kinds only read. Always TRUE.
bool AutoCurrentRange_Ymp5n(void (*readInputs)());
// The data file's solutions get every board's internal and external
// solution pair; FALSE at the first one `add` refuses.
bool AddSolutions_Ymp5n(bool (*add)(int32_t number, bool internal));

// The configuration's channels after the amplifier is known.
bool SetDefaultSettings_Ymp5n();
// The AD channel the amplifier window shows.
extern int32_t ReadChannel_Ymp5n;
