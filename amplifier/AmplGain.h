// The current-monitor gain of the amplifier and the channel scaling that
// follows from it: the gain list of the amplifier windows (20 entries, 6 and
// 13 separate the three ranges), and the rescaling of the live current
// monitor, voltage monitor and stimulus DA channels after every change of
// gain, recording mode, board, monitor or pipette offset. Gains travel as
// their reciprocal: amperes per volt at the monitor output. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "interface/Digitizer.h"

#include <cstdint>

inline constexpr int32_t kGainEntries_AmplGain = 20;

// The list entry of the gain whose reciprocal is `amperesPerVolt`.
int32_t GainToEnum_AmplGain(double amperesPerVolt);
// The reciprocal gain of a list entry; separators and entries past the end
// give 1 / 2e12.
double EnumToGain_AmplGain(int32_t index);
bool IsSeparator_AmplGain(int32_t index);

// The YMP5/16 and Kelo40 drivers scale their own channels; the default (no
// driver) scales as an amplifier without one does.
using DriverScaling_AmplGain = void (*)();
void InstallDriverScaling_AmplGain(DriverScaling_AmplGain proc);

// Whether `channel` names one of the digitizer's AD inputs.
bool ValidAd_AmplGain(int32_t channel);
// A live channel's name, unit, scale and offset, as every driver's scaling
// writes them.
void SetLive_AmplGain(DigitizerChannel& channel, StrRef name, StrRef unit, double scale, double offset);

// Rewrites the live scale, offset, name and unit of "CurrentIn",
// "VoltageIn" and "HoldOut" and copies them into the configured channels.
void UpdateAdcAndDacValues_AmplGain();

// What the gain field shows in V/A; 0 when the stored gain is not usable
// (a zero stored scale would show 1/0).
double DisplayedGain_AmplGain();
// A typed gain in V/A; refused (FALSE) unless it is a positive number.
bool SetTypedGain_AmplGain(double voltsPerAmpere);

// How a gain shown as a number reads: a telegraph table whose first gain is
// below 0.9 mV/pA reads better in mV/nA (x 1e-6), every other in mV/pA
// (x 1e-9).
struct GainNumberFormat_AmplGain {
  const char* unit;
  double factor;
};
GainNumberFormat_AmplGain NumberFormat_AmplGain();
// The decimals of a gain shown as `shown` (the number times its factor):
// fewer as it grows, so that it keeps its width.
int32_t NumberDigits_AmplGain(double shown);

// The largest current the monitor input can show (signed).
double MaxImonCurrent_Amplifier();
// |scale x AD range| of an AD input (above 15: "CurrentIn"), reduced by its
// input range.
double GetYRange_Amplifier(int32_t adc);

// The amplifier window's gain item as its procedures see it: a list of the
// gain entries (value: the entry) or a number in V/A. The window binds its
// item to this record; `built` is FALSE while there is no window, and then
// the procedures below do nothing.
struct AmplGainItem {
  bool built = false;
  bool isList = true;
  int32_t entry = 0;
  int32_t entries = kGainEntries_AmplGain;
  bool enabled[kGainEntries_AmplGain] = {true, true, true, true, true, true, false, true, true, true,
                                         true, true, true, false, true, true, true, true, true, true};
  double number = 0.0;     // V/A
  double drag = 0.0;       // the drag amount of a number item and its step
  double dragStep = 0.0;
};
extern AmplGainItem GainItem_AmplGain;

// What the gain procedures ask of the drivers and the windows above this
// folder. Defaults: no driver (the YMP5/16's entry stays as shown, nothing
// is sent) and nothing to redraw.
struct GainHooks_AmplGain {
  // Kind 0: the list entry of the YMP5/16 state's gain.
  int32_t (*ymp5Entry)() = nullptr;
  // Kinds 0 and 3: the driver applies the item's entry.
  void (*driverSetGain)() = nullptr;
  // Kind 3: the Kelo40 shows its gain.
  void (*keloUpdate)() = nullptr;
  // The I/O Control window's gain and the gain item are redrawn.
  void (*redraw)() = nullptr;
};
void InstallGainHooks_AmplGain(const GainHooks_AmplGain& hooks);
const GainHooks_AmplGain& GainHooksGet_AmplGain();

// Shows the present gain in the item.
void Update_AmplGain();
// The list entry takes the configured gain even while no window has bound
// the item, so that a start sends a unit the gain the window will show.
void FollowSettings_AmplGain();
// A number read from a telegraph input shows the gain the monitor read last
// (redrawn only when that changed): the amplifier's own gain knob follows.
void FollowTelegraph_AmplGain();
// Applies the gain chosen in the item.
void Set_AmplGain();
// The step keys: `towardLower` tries the entries below the present one
// (smaller gains, wider range), else those above; the first enabled entry
// is taken. A number item of a telegraphing amplifier steps through its
// current-gain table.
void Step_AmplGain(bool towardLower);
void Inc_AmplGain();
void Dec_AmplGain();
// The item's action after a user's entry: `typed` is the number typed, or
// FALSE `valid` for text that is not one. With a gain table a typed gain
// is taken back and only a drag (the item's `drag`, beyond its `dragStep`)
// moves the gain, one table entry in its direction.
void SetProc_AmplGain(bool valid, double typed);

// The automatic range of the electrochemical methods: the larger value as a
// fraction of the AD range steers the gain below 80 % and above 20 %; TRUE
// when the gain entry changed. With `report` every round writes a notebook
// line.
bool AdaptRange_Amplifier(double first, double second, bool step, bool report, bool inVolts, int32_t stepsDown);
