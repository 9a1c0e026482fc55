// The test zuzev a patch-clamp user watches while approaching a cell, forming
// a seal and breaking in: a short stimulus of one of three shapes is sent
// again and again on the stimulus DA channel while the current and voltage
// inputs are sampled; each response is drawn, and the membrane (seal)
// resistance or the RMS noise computed from it is handed to the parameter
// monitor. The module also sends the zap that ruptures a patch and chooses
// the filter that suits the test zuzev's sampling.
//
// Everything runs on the main thread; the waits of an immediate sweep are
// bounded by their deadlines on the program's clock (the device links'
// clock, which tests replace by the emulated one). With the interface closed
// the templates stand in for the samples, so the cycle runs and shows the
// scaling's simulated cell. Kind 4 starts the active amplifier's test
// sequence (TestSequence). The windows, the tone and the Control window sit
// above this folder and are reached through Hooks_StimSeal; every default
// leaves the hardware alone.
#pragma once

#include <cstdint>

// Test-zuzev kinds (configuration "VCTestZuzev"/"CCTestZuzev").
enum class TestZuzevKind : uint8_t { Off = 0, Single = 1, Double = 2, Ramp = 3, Sequence = 4 };

// The run state's test-zuzev state.
enum class TestZuzevState : uint8_t { Idle = 0, Zuzev = 1, Noise = 2, Sequence = 3 };

inline constexpr int32_t kBudget_StimSeal = 1000;

// The module state (the values after Reset_StimSeal in brackets).
struct StimSealState {
  uint8_t mode = 0;            // kind of the sweep in flight [0]
  uint8_t traces = 2;          // 0 current, 1 voltage, 2 both [2]
  int32_t channel = 0;         // AD channel read as the current input [0]
  bool noise = false;          // the sweep in flight is a noise sweep
  double amplitude = 0.0;      // V in voltage clamp, nA in current clamp
  int32_t samples = 0;         // per channel of the sweep in flight; 0 none
  int32_t sampMax = kBudget_StimSeal;
  double totLength = 0.0;      // s
  int32_t length = 0;          // samples per segment
  double interval = 0.0;       // s
  double nextTime = 0.0;       // earliest start of the next sweep
  double lastYRange1 = 0.0, lastYRange2 = 0.0;
  bool immediate = false;      // the data are already in the buffers
  int16_t dataInt1[kBudget_StimSeal] = {};
  int16_t dataInt2[kBudget_StimSeal] = {};
  float dataReal1[kBudget_StimSeal] = {};
  float dataReal2[kBudget_StimSeal] = {};
  int16_t adcChannels[2] = {};
  int16_t dacChannels[2] = {};
  int32_t dacCount = 0;
  // The amplifier window's I-scale and I-offset keys; kept over a reset.
  double currentScale = 1.0;
  double currentOffset = 0.0;
};
extern StimSealState State_StimSeal;
// The tone: Hz per megaohm and volume.
extern double SoundHz_StimSeal;
extern double SoundVolume_StimSeal;
extern TestZuzevState TestZuzevState_StimSeal;

// One drawn sweep: x from 0 to `totLength`, the current axis -currentOffset
// .. currentSpan - currentOffset and the voltage axis alike.
struct TestZuzevPicture {
  const float* current = nullptr;   // what the current trace draws
  const float* voltage = nullptr;
  int32_t samples = 0;
  double interval = 0.0;
  double totLength = 0.0;
  double currentSpan = 0.0, currentOffset = 0.0;
  double voltageSpan = 0.0, voltageOffset = 0.0;
  int32_t currentAdc = 0, voltageAdc = 0;
  uint8_t traces = 2;
  bool overlay = false;             // the window is not cleared
};

// What the cycle asks of the windows and services above this folder; a null
// field keeps the default noted.
struct Hooks_StimSeal {
  // The amplifier window is in front; default the facade's windowInFront.
  bool (*windowInFront)() = nullptr;
  // The Control window shows a named activity; default FALSE.
  bool (*namedActivity)() = nullptr;
  // A macro is being recorded; the program awaits a login; gap-free
  // acquisition runs; the user drags or tracks an item. Defaults FALSE.
  bool (*macroRecording)() = nullptr;
  bool (*locked)() = nullptr;
  bool (*gapFreeRunning)() = nullptr;
  bool (*tracking)() = nullptr;
  // The protocol's tuning wait; default FALSE.
  bool (*tuningWait)() = nullptr;
  // Stops a running protocol or sequence; default nothing.
  void (*stopRun)() = nullptr;
  // The Control window's run status back to run; default the run state.
  void (*statusToRun)() = nullptr;
  // Draws a sweep; default nothing.
  void (*draw)(const TestZuzevPicture& picture) = nullptr;
  // The I/O controls and the parameter monitor show `value`; default nothing.
  void (*showValues)(double value, bool noZuzev, bool force) = nullptr;
  // The test-zuzev state changed (the Control window and the display keep a
  // copy); default nothing.
  void (*stateChanged)(TestZuzevState state) = nullptr;
  // The sound switch, the tone (FALSE: could not start), the tone off and the
  // switch turned off and redrawn. Defaults: switch off, nothing started.
  bool (*soundOn)() = nullptr;
  bool (*startTone)(double hz, double volume) = nullptr;
  void (*toneOff)() = nullptr;
  void (*soundSwitchOff)() = nullptr;
  // The audit item "Test Zided"; default nothing.
  void (*audit)() = nullptr;
  // The automatic filter: the current filter, or the voltage-monitor filter
  // of the active board (`voltageMonitor`); default nothing.
  void (*setFilter)(bool voltageMonitor, double hz) = nullptr;
  // The filter-2 response of the active board (0 Bessel, 1 Butterworth,
  // 2 bypass, 3 V-Bessel, 4 V-Butterworth); default 0.
  uint8_t (*filterResponse)() = nullptr;
  // The YMP5/16 multiplexer's AD input; default -1 (none).
  int32_t (*muxAdc)() = nullptr;
  // The YMP5/16 driver's noise measure: the variances within 64-point
  // segments and of their means, in AD units squared, with the driver's
  // temporary tracking state put back and its quick path to the
  // multiplexer's input set for `muxInput`. Default: the other amplifiers'
  // measure, which leaves the amplifier as it is.
  void (*measureVariance)(int32_t adc, double interval, double& within, double& between, bool muxInput) = nullptr;
  // Reads every input for the monitor; default nothing.
  void (*readAllInputs)() = nullptr;
  // The amplifier window's clipping indicators show the latches anew (a
  // cycle that only reads the inputs); default nothing.
  void (*showClipping)() = nullptr;
};
void InstallHooks_StimSeal(const Hooks_StimSeal& hooks);

// The module state to its reset values.
void Reset_StimSeal();
// The cycle of every poll (force FALSE) or of a forced zuzev.
void MonitorAllParameters_StimSeal(bool force);
// One forced cycle: started at once, waited for, drawn; the state it found
// is kept.
void TestZuzev_StimSeal();
// One zuzev of the last kind 1..3, noise off; the next cycle draws it.
void OneZuzev_StimSeal();
// A sweep is in flight.
bool Acquiring_StimSeal(bool force);
void Stop_StimSeal();
// The resistance rule: b base, p zuzev level, a amplitude (V, or A in current
// clamp), g the leak conductance. `r` is the resistance, or 0 when it cannot
// be computed (then FALSE). With `display` the tone and "SealResistance"
// follow.
bool CalcRmemb_StimSeal(double base, double zuzev, double amplitude, double gLeak, int32_t adc, int32_t voltageIn,
                        int32_t currentIn, bool display, double& r);
// The automatic filter of the test zuzev's sampling.
void SetTestFilter_StimSeal();
// The zap: refused with a beep outside On-Cell when "ZapOnCellOnly" is on.
// FALSE when refused.
bool Zap_StimSeal();

// Steps of a sweep, for the tests and the test sequence.
// Sets the sweep size, templates and channels; starts the sweep unless the
// interface is closed. FALSE when an immediate sweep missed its deadline.
bool AcquireTestZuzev_StimSeal(bool force);
// The result of the sweep in flight once drawn: the resistance (0 when none)
// or the RMS noise. FALSE when its data are not there.
bool DisplayTestZuzev_StimSeal(double& result);
// The zap template: samples at the zap level and the interval, given the
// interface's sampling limits.
void ZapTemplate_StimSeal(double duration, double minInterval, double maxInterval, int32_t& zapSamples,
                          double& interval);
