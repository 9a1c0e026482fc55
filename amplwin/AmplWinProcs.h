// What the amplifier window's items do: the binding tables of its item
// procedures, the recording-mode change, the gain and holding items, the
// test-zuzev controls, the monitor channel, units and titles, the protocol
// buttons, audio feedback and the broadcast handler. The procedures of the
// amplifier core (amplifier/AmplProcs) hold the rules that need no window;
// these bind them to the window's items and to the YMP5/16 driver's
// setters. Main thread only.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

// What the window asks of the program above it. Defaults: no protocol runs
// (a protocol button answers with its alert), no window-switch list, the
// I/O Control window is not told.
struct Hooks_AmplWinProcs {
  // RunProtocolbyName: TRUE when the protocol of that name ran.
  bool (*runProtocol)(const char* name) = nullptr;
  void (*updateIOControls)() = nullptr;
  // A protocol of that name is in the pool (FindProtocolByName).
  bool (*protocolExists)(const char* name) = nullptr;
  // The I/O Control window shows the pipette resistance anew.
  void (*updateRpip)() = nullptr;
  // The I/O Control window shows the current bandwidth anew.
  void (*updateBandwidth)() = nullptr;
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item) = nullptr;
  void (*listSwitch)(int32_t index) = nullptr;
  // The Kelo40's alert window is in front.
  bool (*keloAlertInFront)() = nullptr;
};
void InstallHooks_AmplWinProcs(const Hooks_AmplWinProcs& hooks);
// The I/O Control window shows the amplifier's values anew.
void UpdateIOControls_AmplWinProcs();
// The gain item's driver procedures, the YMP5/16's channel scaling and the
// window's read-outs, into the amplifier core.
void Install_AmplWinProcs();

// The recording mode the window was last configured for (-1 none).
extern int32_t ConfiguredMode_AmplWinProcs;
// The test zuzev's present duration (s).
extern double ZuzevDuration_AmplWinProcs;

// The "SoundOn" switch: while it is on, the test zuzev sounds the
// resistance it finds.
bool SoundOn_AmplWinProcs();
// The switch goes off and is drawn so (a tone that could not start).
void SoundOff_AmplWinProcs();

bool InFront_AmplProcs();
void ExecuteProtocol_AmplProcs();
// The periodic pipette-offset search: its button is shown inverted while
// the search runs, then the offset and the holding items show the result.
void PeriodicSearch_AmplWinProcs();
// The holding items show the holding the amplifier put out last (a clipped
// output included), whoever set it.
void ShowHolding_AmplWinProcs();
void SetVLiquidJunction_AmplProcs();
bool BroadcastCall_AmplProcs(int32_t code);
bool StopTestZuzev_AmplProcs(int32_t item);
// The window's item check: TRUE refuses the item.
bool CheckItem_AmplWinProcs(int32_t item);

void SetAmplUnits_AmplProcs();
void UpdateTestSeries_AmplProcs();
void UpdateReadChannel_AmplProcs(int32_t channel);
void DoSetOsciChannel_AmplProcs(int32_t channel, bool update);
void ActivateCCGain_AmplProcs();
void ConfigureMode_AmplProcs();
// The test zuzev's current scaling is the user's only while the configuration
// enables it ("TestScalingEnabled"); else it stays at 1 and offset 0.
void UpdateTestScaling_AmplWinProcs();
void ActivateMode_AmplProcs();
void SetMode_AmplProcs(int32_t mode);
// Shows the driver's gain in the gain list; in current clamp the entries
// of the high range cannot be chosen.
void ActivateGainMenu_AmplWinProcs();

void FillGainProcs_AmplProcs();
void FillSetupProcs_AmplProcs();
void FillCommonProcs_AmplProcs();
// Copies every bound value from the amplifier into the window's items.
void Refresh_AmplWinProcs();
void CreateWindowSwitch_AmplWinProcs(DialogRecord& dialog, int32_t item);
