// The I/O Control window: the interface's digital input and output words,
// the DA and AD channels, the free values, the solution numbers and the
// recorded parameter rows, each group only when the configuration asks for
// it. The window is the place through which the program sets the DA and
// digital outputs when the change is to be seen, so a value typed into the
// window and one set by a protocol take the same road. Its refresh draws only
// the items whose value differs from what they last showed.
// With a solution base in use ("SolBaseOn") a popup of base entries sits
// under each solution number. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

#include <cstdint>

enum : int32_t {
  kSerial_IOControls = 1,
  kSerialConfig_IOControls = 2,
  kSerialSend_IOControls = 3,
  kSerialH_IOControls = 4,
  kDigClear_IOControls = 5,
  kDigBitsOut_IOControls = 6,
  kDigWordOut_IOControls = 7,
  kDigIn_IOControls = 8,
  kDigMode_IOControls = 9,
  kDigLabel_IOControls = 10,
  kDigOutH_IOControls = 11,
  kDigInH_IOControls = 12,
  kDac0_IOControls = 13,  // "Dac0" .. "Dac7"
  kDacsH_IOControls = 21,
  kAd0_IOControls = 22,  // "AD0" .. "AD15"
  kAdH_IOControls = 38,
  kValue1_IOControls = 39,   // "Value1" .. "Value32"
  kValueH1_IOControls = 71,  // "ValueH1" .. "ValueH32"
  kValuesH_IOControls = 104,
  kSolAmpl_IOControls = 105,
  kIntSolList_IOControls = 106,
  kExtSolList_IOControls = 107,
  kIntSol_IOControls = 108,
  kIntSolH_IOControls = 109,
  kExtSol_IOControls = 110,
  kExtSolH_IOControls = 111,
  kCurrentGain_IOControls = 112,
  kAdScale0_IOControls = 114,  // two items per AD channel
  kUser1_IOControls = 146,     // two items per user parameter
  kBandwidth_IOControls = 166,
  kLockInExtPhase_IOControls = 168,
  kTemperature_IOControls = 170,
  kCSlow_IOControls = 172,
  kRSeries_IOControls = 174,
  kRsValue_IOControls = 176,
  kGLeak_IOControls = 178,
  kCellPotential_IOControls = 180,
  kPipettePressure_IOControls = 182,
  kPipetteResistance_IOControls = 184,
  kSealResistance_IOControls = 186,
  kRMSNoise_IOControls = 188,
  kWindowSwitch_IOControls = 190,
  kItems_IOControls = 190,
};

extern DialogRecord Dialog_IOControls;
// The digital input word as last read.
extern uint16_t DigitalIn_IOControls;

// --- life cycle ---
void InitModule_IOControls();
// Builds and opens the window; TRUE when it is open. FALSE after the alert
// "Cannot setup IODialog" or "Cannot initialize IODialog".
bool Initialize_IOControls();
void Shutdown_IOControls();
// The window's height for the configuration; clamps "ShownValues" to the 32
// values the configuration holds and, as the window is built, forces the
// serial and value groups off where the run kind has none.
int32_t ComputeHeight_IOControls();
// Rebuilds the open window after a configuration change, keeping its place,
// its visibility and every item's command key.
void Recreate_IOControls();
// After the serial configuration changed: rebuilds the window when the serial
// group must appear or vanish, else only renames its caption.
void RecreateSerial_IOControls();

// --- refresh ---
// Every value item differs once: the next refresh draws them all.
void ClearOld_IOControls();
// Draws the items whose data changed since they were last drawn.
void Refresh_IOControls();
// For n below 32 redraws the field of "Value" n + 1.
void UpdateValue_IOControls(int32_t n);
void UpdateAdc_IOControls(int32_t channel);
// Single rows redrawn when their channel differs from what they show.
void UpdateGain_IOControls();
void UpdateCSlow_IOControls();
void UpdateRSeries_IOControls();
void UpdateGLeak_IOControls();
void UpdateRsValue_IOControls();
void UpdateBandwidth_IOControls();
void UpdateRpip_IOControls();
void UpdateUsers_IOControls();
// The electrode area (the "SealResistance" channel in run kind 2) taken as
// its stored value and its row redrawn.
void UpdateElectrodeArea_IOControls();
// Draws the electrode-area field: fixed notation with the item's digits, or
// scientific notation for an area of 0.00999 or less, with its unit.
void FrameElectrodeArea_IOControls(int32_t item);
// Refreshes the readings: with resetTimer the monitor's next pass runs at
// once; then, unless the run is analysis-only and only while the hardware may
// be touched, one monitor pass, which ends with Refresh_IOControls.
void UpdateAll_IOControls(double reference, bool readAdcs, bool showRmemb, bool noZuzev, bool resetTimer);
// The refresh protocols and the amplifier ask for: every input read again.
void UpdateReadings_IOControls();
// The time of the monitor's last pass; 0 forces the next one.
extern double MonitorLastUpdate_IOControls;
// One pass of the amplifier's monitor: inputs read into the AD readings and
// parameter channels, then Refresh_IOControls. The default, while no monitor
// exists, reads nothing and redraws what changed.
using MonitorProc_IOControls = void (*)(double reference, bool readAdcs, bool showRmemb, bool noZuzev);
void InstallMonitor_IOControls(MonitorProc_IOControls monitor);

// --- solutions ---
// The solution base as the popups need it: positions count from 1. The
// default is an empty base (every popup entry "...", the one in use
// "undefined"), so a number is never taken from a base that is not there.
struct SolutionBase_IOControls {
  int32_t (*count)();
  // The solution at `position`: its number and name; FALSE when none.
  bool (*entry)(int32_t position, int32_t& number, StrVar name);
  // The position of the solution with `number`; 0 when it is not in the base.
  int32_t (*positionOf)(int32_t number);
};
void InstallSolutionBase_IOControls(const SolutionBase_IOControls& base);
// After the solution base was loaded or edited: both popups rebuilt.
void UpdateSolutionMenus_IOControls();
// Fills one popup with the base's first 30 solutions and, in entry 31, the
// one with `number` when it lies further down ("undefined" when it is not in
// the base); selects it. The base position entry 31 stands for (0: none).
int32_t UpdateSolutionMenu_IOControls(DialogRecord& window, int32_t listItem, int32_t number);
// After the solution numbers were changed elsewhere: the numbers redrawn and
// selected in the popups, "Solution not found in Solution Base." when asked.
void UpdateSolutions_IOControls(bool alertInternal, bool alertExternal);
// Selects the popup entry of `number`. A number not in the base makes entry
// 31 "undefined" when allowed, else the number typed is undone.
void SolutionIndexToList_IOControls(DialogRecord& window, int32_t listItem, int32_t number, int32_t& remembered,
                                    bool allowUndefined, bool alert);
// Takes the popup's choice into the solution number.
void SolutionListToIndex_IOControls(DialogRecord& window, int32_t listItem, int32_t numberItem, int32_t& number,
                                    int32_t& remembered);
// The output bits the window controls (bits 0 to the highest output bit).
uint16_t LowMask_IOControls();
void UpdateLimits_IOControls();

// --- DA outputs ---
void SetDac_IOControls(int32_t channel, double volts);
// scaled: x is in the channel's unit, else in volts at the DA.
void SetDacWithScaleOption_IOControls(int32_t channel, double x, bool scaled);
// The channel's value := x, its field shows x times the scale; outputs nothing.
void ScaleAndUpdateDac_IOControls(int32_t channel, double x);
void ResetDacs_IOControls();

// --- digital outputs and input ---
// Writes the controlled bits of `word`, keeping the others.
void SetDigs_IOControls(uint16_t word);
// A bit above the highest output bit is ignored.
void SetDig_IOControls(int32_t bit, bool on);
void ResetDigs_IOControls();
// `word` becomes the recorded output word without being written.
void UpdateDigitals_IOControls(uint16_t word);
void UpdateDigIn_IOControls(uint16_t word);
// Brings the test zuzev's trigger bit to its idle level in the recorded word.
void CheckTriggerBit_IOControls();
void SetDigMode_IOControls(bool enabled);
// 0 stays 0; otherwise only the highest set bit.
uint16_t GetHighestBit_IOControls(uint16_t word);
