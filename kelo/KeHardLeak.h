// Hardware leak compensation on the Kelo40: the leak pulses' cell current is
// recorded raw through the multiplexer, scaled to the main pulse and played
// inverted through the leak output (normally the test DAC routed into the
// cell-current filter) while the main pulse runs, so that the amplifier
// subtracts the leak current before it is recorded.
//
// The six procedures behind the amplifier layer's HardLeakComp_*_Amplifier;
// that layer calls them only while the Kelo40 is active and the sequence asks
// for hardware leak compensation. Main thread only.
#pragma once

#include "amplifier/HardLeakComp.h"
#include "tree/Tree.h"

#include <cstdint>

struct PulsedTrace;

struct KeHardLeak {
  uint8_t oldMux = 0;       // the multiplexer channel the leak pulses borrowed
  uint8_t oldTestStim = 4;  // the test-stimulus mode the routing replaced
  double shiftFactor = -5e-6;  // s, the template's shift against the stimulus
  double leakFactor = 1;
  // The leak channel the compensation took out of the unused channels or
  // copied for the series in set-up, taken out of use again after it. Kept
  // here rather than as a stimulus flag: the stimulus editor's bit 15 means
  // something else, and a user's channel carrying it must stay as it is.
  TreeNode added = nullptr;
};
extern KeHardLeak State_KeHardLeak;

void InitModule_KeHardLeak();

bool HardLeakComp_ExpandStim_KeHardLeak(TreeNode sequence);
int32_t HardLeakComp_BeforeStim_KeHardLeak(const HardLeakSweep& sweep);
void HardLeakComp_RestoreAdc_KeHardLeak(const HardLeakSweep& sweep, int32_t adcSlot);
void HardLeakComp_GetDataScaler_KeHardLeak(PulsedTrace& trace, bool leakTrace);
bool HardLeakComp_GetScaleFactor_KeHardLeak(const PulsedTrace& trace, int32_t adcChannel, double& factor,
                                            double& offset);
void HardLeakComp_EndOfSeries_KeHardLeak(TreeNode sequence);

// The leak output's template for the main pulse from the recorded leak
// response (`leakPoints` samples of `buffer`, amperes).
void CopyLeakDataToStimBufferOfLeakDac(const HardLeakSweep& sweep, const float* buffer, int32_t leakPoints);
// 1 / (leak count x leak size); 0 when either is 0.
double LeakSizeCorrection_KeHardLeak(TreeNode sequence, TreeNode stimChannel);
// Routes the test DAC into the cell-current filter for the leak output, or
// ends that; nothing in tune mode.
void SetTestDacStimulation_KeHardLeak(bool on);

// The window's multiplexer and test-stimulus items redrawn.
struct Hooks_KeHardLeak {
  void (*redraw)() = nullptr;
};
void InstallHooks_KeHardLeak(const Hooks_KeHardLeak& hooks);
