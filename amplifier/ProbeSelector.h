// The probe selector of a YMP5/16 rack: each of up to 8 boards switches
// between up to 16 probes, so up to 128 recording sites. This module keeps
// which probes take part and which position is current, numbers the probes
// (trace identifiers, amplifier indices, parameter banks, solution rows) and
// offers the per-probe services of high-throughput sequences. Off unless
// "Probes" is at least 1; then every service answers as for one amplifier.
// The "Probe Selectors" window is not built yet: the activation flags are
// set through the procedures below. Main thread only.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>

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
// The probe whose board puts out `dac`, at that board's present position
// (1-based positions per board given); `fallback` when none.
int32_t GetTraceID_ProbeSelector(bool highThroughput, int32_t dac, int32_t fallback);
int32_t GetTraceIDLeak_ProbeSelector(bool highThroughput, int32_t dac, int32_t fallback);
// The value of pool parameter `param` (1..10) for a probe's parameter bank;
// FALSE for a probe without a bank (0 or above 8): the segment keeps its own
// value.
bool ProbeParamBank_ProbeSelector(int32_t probe, int32_t& bank);

// The next active position after the current one (wrapping); FALSE when none.
bool NextActivePosition_ProbeSelector(int32_t& index);

// "Leak-"/"Vmon-"/"Imon-" and the two-digit amplifier index after the base
// ("" or "#").
std::string TraceLabel_ProbeSelector(bool stored, bool leak, bool vmon, bool imon, int32_t amplIndex);
// "1-6" for 2 boards, start position 1, current position 3; "#" first when
// not stored.
std::string SweepLabel_ProbeSelector(bool stored, int32_t startPosition);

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
