// The Kelo40's watch on every main-loop poll while its window is open: the
// high-voltage indicator blinking while the amplifier reports high voltage,
// the V-cel monitor enabled again some seconds after it, the front panel's
// "CLAMP OFF" button turning the window off, the tracked electrode
// resistances measured at their interval, the audio monitor's tone, and the
// open-input protection: a current-electrode potential of 40 V or more held
// for 3 s lowers the controllers and shows the clamp-control alert. Times
// come from the hooks' clock. Main thread only.
#pragma once

#include <cstdint>

struct Run_KeMonitor {
  double nextHighVoltageTick = 0;  // 0 while there is no high voltage
  double nextEnableVcelTick = 0;
  double nextMeasureResTick = 0;
  bool highVoltageShown = false;   // the "HV" indicator lit
  bool trackRpel = false, trackRcel = false, trackRcomp = false;
  bool showAlert = true;           // the alert's "Show Alert" box
};
extern Run_KeMonitor State_KeMonitor;

// Seconds after the last high voltage until V-cel is enabled again, and
// between two tracked resistance measurements.
extern double EnableVcelInterval_KeMonitor;
extern double TrackInterval_KeMonitor;

// What the loop reads and shows beyond the amplifier. Defaults: the
// interface's clock, the amplifier's status port, no keys, nothing drawn.
struct Hooks_KeMonitor {
  double (*now)() = nullptr;
  // The status word (bit 9 high voltage, bit 10 standby).
  uint16_t (*statusWord)() = nullptr;
  // Without hardware: the shift key stands for high voltage, the control
  // key for an open input.
  bool (*simulated)() = nullptr;
  bool (*shiftKey)() = nullptr;
  bool (*controlKey)() = nullptr;
  // The "HV" indicator and the V-cel and V-comp "E" switches redrawn.
  void (*showHighVoltage)() = nullptr;
  void (*showVcelSwitches)() = nullptr;
  // The clamp-control alert shown (with its beep).
  void (*showAlert)() = nullptr;
  // The audio monitor's source value (volts or ohms by the sound mode).
  double (*soundValue)(int32_t mode) = nullptr;
};
void InstallHooks_KeMonitor(const Hooks_KeMonitor& hooks);

// All times 0, default intervals, no tracking.
void InitModule_KeMonitor();

// One poll.
void MonitorLoop_KeMonitor();
// The open-input check (only while "Show Alert" is set and the mode is off).
void CheckForOpenInput_KeMonitor();

// The audio monitor: 0 off, 1 V-mon, 2 V-cel or V-comp, 3 R-pel, 4 R-cel,
// 5 R-comp; hertz per millivolt and per 100 kOhm; volume 0 to 1.
extern int32_t SoundMode_KeMonitor;
extern double SoundHzPerMillivolt_KeMonitor;
extern double SoundHzPer100kOhm_KeMonitor;
extern double SoundVolume_KeMonitor;
// The tone's frequency for a source value; below 100 Hz the tone stops.
double ToneFrequency_KeMonitor(int32_t mode, double value);
