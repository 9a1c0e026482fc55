// Hardware leak compensation as the acquisition engine sees it: six calls at
// fixed points of a series, forwarded to the Kelo40 driver while it is the
// active amplifier and its sequence asks for hardware leak compensation;
// otherwise they change nothing and set-up succeeds.
//
// The engine's descriptor is not visible here: the engine hands over the
// parts the driver needs in the plain record HardLeakSweep. Main thread only.
#pragma once

#include "tree/Tree.h"

#include <cstdint>

struct PulsedTrace;

inline constexpr int32_t Slots_HardLeakComp = 22;

// The zuzev states the engine reports (0 main without leak cycle, 1 leak
// before the main zuzev, 2 main zuzev of a sequence with leak pulses, 3 leak
// after the main zuzev).
enum class HardLeakZuzev : uint8_t { MainOnly = 0, LeakBefore = 1, MainWithLeaks = 2, LeakAfter = 3 };

struct HardLeakSweep {
  TreeNode sequence = nullptr;      // the sequence in use (the pool's)
  TreeNode fileSequence = nullptr;  // its copy in the data file
  int32_t sweepNumber = 1;
  int32_t stimulusPoints = 0;
  HardLeakZuzev zuzev = HardLeakZuzev::MainOnly;
  double leakOffset = 0;  // zero offset of the last recorded leak response, A
  int32_t leakPoints = 0;  // samples of the recorded leak response
  int32_t dacCount = 0;
  int32_t adcCount = 0;
  const int16_t* dacList = nullptr;  // DA channel per output slot
  int16_t* const* dacBuffers = nullptr;  // DA template per output slot
  int16_t* adcList = nullptr;  // AD channel per input slot; BeforeStim may change one
};

// TRUE: the sequence asks for hardware leak compensation.
bool Requested_HardLeakComp(TreeNode sequence);

bool HardLeakComp_ExpandStim_Amplifier(TreeNode sequence);
// The AD slot changed for the leak zuzev, -1 when none.
int32_t HardLeakComp_BeforeStim_Amplifier(const HardLeakSweep& sweep);
void HardLeakComp_RestoreAdc_Amplifier(const HardLeakSweep& sweep, int32_t adcSlot);
void HardLeakComp_GetDataScaler_Amplifier(TreeNode sequence, PulsedTrace& trace, bool leakTrace);
// TRUE: the trace is the recorded leak response, its factor and offset
// (amperes) set.
bool HardLeakComp_GetScaleFactor_Amplifier(TreeNode sequence, const PulsedTrace& trace, int32_t adcChannel,
                                           double& factor, double& offset);
void HardLeakComp_EndOfSeries_Amplifier(TreeNode sequence);

// The Kelo40's procedures; a missing one is skipped (ExpandStim: success).
struct Hooks_HardLeakComp {
  bool (*expandStim)(TreeNode sequence) = nullptr;
  int32_t (*beforeStim)(const HardLeakSweep& sweep) = nullptr;
  void (*restoreAdc)(const HardLeakSweep& sweep, int32_t adcSlot) = nullptr;
  void (*getDataScaler)(PulsedTrace& trace, bool leakTrace) = nullptr;
  bool (*getScaleFactor)(const PulsedTrace& trace, int32_t adcChannel, double& factor, double& offset) = nullptr;
  void (*endOfSeries)(TreeNode sequence) = nullptr;
};
void Install_HardLeakComp(const Hooks_HardLeakComp& hooks);
