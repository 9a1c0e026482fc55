// The one door through which the rest of the program reaches the configured
// amplifier. It owns the amplifier enumerations, derives the dispatch kind
// from the configuration, converts stimulus voltages to DA units with
// clipping, puts out the holding potential, keeps the amplifier's run values
// (recording mode, pipette offset, holding) and runs the amplifier's periodic
// task.
//
// The amplifier drivers (YMP5/16, YMP4/OVZ4, YMP400, Kelo40), the amplifier
// window and the Control window sit above this folder or come later; the
// facade reaches them through installed procedures (DriverHooks_Amplifier)
// whose defaults do nothing, answer "no driver" and never touch hardware the
// driver would own. Main thread only.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

struct PulsedTrace;
struct DialogRecord;
struct AmplifierStateBlock;

// Configuration key "ActiveAmpl": 10 and above is "Undefined".
enum class AmplifierModel : uint8_t {
  Kelo40 = 0,
  Ymp16Usb = 1,
  Ymp16Plus = 2,
  Ymp16 = 3,
  Ymp5 = 4,
  Ymp4Remote = 5,
  Ymp4Local = 6,
  Ymp3 = 7,
  Axon200B = 8,
  Telegraph = 9,
  Undefined = 10
};

// The dispatch key (ProgramState::amplifierKind).
enum class AmplifierKind : uint8_t { Ymp5n = 0, Ymp4 = 1, Ymp400 = 2, Kelo40 = 3, Other = 4 };

// Modes 0..3 are voltage clamp.
enum class RecordingMode : uint8_t { InOut = 0, OnCell = 1, OutOut = 2, WholeCell = 3, CClamp = 4 };

// The amplifier's run values the acquisition, the windows and the automatic
// zero share.
struct AmplifierRun {
  RecordingMode recordingMode = RecordingMode::WholeCell;
  bool currentInverted = false;
  bool clampActive = true;
  double lastVHold = 0.0;         // V, the holding as shown
  double lastVHoldOutput = 0.0;   // V, the holding put out
  double pipetteOffset = 0.0;     // V at the amplifier's stimulus input
  int32_t pipetteOffsetDac = 0;   // the same in DA units of "HoldOut"
  double testSampleInterval = 1e-4;
  bool autoSearchOn = false;
  double nextSearchTime = 0.0;
  bool testZuzevOn = false;
  int8_t testZuzevType = 0;       // 0 off, 1..3 built-in shapes, 4 a sequence
  bool amplEventPending = false;
};
extern AmplifierRun State_Amplifier;
// FALSE: the voltage and digital outputs leave the interface alone.
extern bool EnableJVT_Amplifier;

// What the facade asks of the drivers and the windows above it.
struct DriverHooks_Amplifier {
  // Sends the pending commands of a YMP5/16 (kind 0) or Kelo40 (kind 3) panel.
  void (*flushYmp5n)() = nullptr;
  void (*flushKelo)() = nullptr;
  // Kind 0: the probe selector keeps the holding of the active position.
  void (*selectorVHold)(double value) = nullptr;
  // The YMP5/16 state (the amplifier state stored with every series, for
  // every kind but the Kelo40) keeps the holding: the current in current
  // clamp, else the potential put out and the one shown.
  void (*stateHolding)(bool currentClamp, double value, double shown) = nullptr;
  // Kind 3: the Kelo40's state keeps the holding of its clamp mode (volts
  // in voltage clamp, amperes in current clamp).
  void (*keloHolding)(double voltageClamp, double currentClamp) = nullptr;
  // The driver's interface start for the configured amplifier (after the
  // board number is set); default: the interface alone. TRUE on success.
  bool (*initializeInterface)(int32_t interfaceType) = nullptr;
  // Remote control's hardware lock (Control window); defaults: access allowed.
  void (*checkHardwareAccess)() = nullptr;
  bool (*allowHardwareAccess)() = nullptr;
  // The amplifier window exists (its dialog record is initialised).
  bool (*windowReady)() = nullptr;
  bool (*windowInFront)() = nullptr;
  // The test zuzev: acquiring now, stop it.
  bool (*testZuzevAcquiring)() = nullptr;
  void (*stopTestZuzev)() = nullptr;
  // The periodic search of the pipette offset (the window marks its item
  // around it) and its delay in seconds; defaults: this folder's search and
  // "Ampl_SearchDelay".
  void (*searchAutoZero)() = nullptr;
  double (*searchDelay)() = nullptr;
  // Kelo40 monitor loop or capacitance tracking, then the window readings.
  void (*monitorLoop)() = nullptr;
  void (*monitorAll)() = nullptr;
  // The I/O Control window shows a DA value put out.
  void (*showDac)(int32_t dac, double volts) = nullptr;
  // Time in seconds.
  double (*now)() = nullptr;
  // The SECM stage stops and the YMP5/16 driver ends its hardware use.
  void (*shutdownHardware)() = nullptr;
  // The connected amplifier's serial numbers (first rack, second rack; empty
  // when it has none or there is no driver).
  void (*serialNumbers)(StrVar first, StrVar second) = nullptr;
  // The login: audit mode, a user who may only read.
  bool (*auditMode)() = nullptr;
  bool (*readOnlyUser)() = nullptr;
  // The YMP5/16 board and selector position of a series' stored state of
  // amplifier `stateNumber`; FALSE when the series has none.
  bool (*storedBoard)(TreeNode series, int32_t stateNumber, int32_t& board, int32_t& position) = nullptr;
  // The Kelo40's monitor inputs; FALSE without its driver.
  bool (*keloInputs)(int32_t& imon, int32_t& vmon, int32_t& icomp, int32_t& vcel) = nullptr;
  // The Kelo40's own entries of an AD or DA channel list; without its
  // driver the lists keep their names.
  void (*keloAdcList)(DialogRecord* dialog, int32_t item, bool disable) = nullptr;
  void (*keloDacList)(DialogRecord* dialog, int32_t item, bool disable) = nullptr;
  // The amplifier window's holding items are drawn again.
  void (*drawHolding)() = nullptr;
  // The model name and serial number of a stored YMP5/16 state (FALSE when
  // the block holds none); with `state` null the connected amplifier's
  // serial number.
  bool (*nameAndSerial)(const AmplifierStateBlock* state, StrVar name, StrVar serial) = nullptr;
  // The amplifier menu marks batch remote control on or off.
  void (*showBatchControl)(bool enabled) = nullptr;
  // Builds the amplifier menu of the run's amplifier; TRUE when there is one.
  bool (*installMenu)() = nullptr;
  // The amplifier window's title and the amplifier menu's texts follow the
  // display name `title` (each where it exists).
  void (*showTitle)(StrRef title) = nullptr;
  // The amplifier's version text (model, boards, serial number, interface).
  void (*versionInfo)(StrVar text) = nullptr;
};
void InstallDriverHooks_Amplifier(const DriverHooks_Amplifier& hooks);
const DriverHooks_Amplifier& DriverHooks_AmplifierGet();

// Module start: outputs enabled, run values to their start values.
void InitModules_Amplifier();

// 'B' 1 (YMP4), 'C' 2 (YMP400), 'D' 3 (OVZ4), any other letter 0.
int32_t Ymp4Kind_Y5Base(char boardVersion);
// The kind of `model` and board version.
AmplifierKind KindOf_Amplifier(uint8_t model, char boardVersion);
// Derives the kind from "ActiveAmpl" and "AmplVersion" and stores it in the
// run state.
AmplifierKind ActiveAmplToAmplKind_Amplifier();
AmplifierKind Kind_Amplifier();

// The model's name; a YMP4-family model is named by its board version, with
// "_Remote" or "_Local" when `suffix` is set.
void ToAmplifierName_Amplifier(uint8_t model, char boardVersion, bool suffix, StrVar text);
// The configuration window's amplifier list, both ways.
int32_t AmplifierToChar_Amplifier(uint8_t model, char boardVersion);
void CharToAmplifier_Amplifier(int32_t index, uint8_t& model, char& boardVersion);
// The configuration window's change of model: interface, board version and
// kinds follow the model, the hardware and the amplifier window are built
// again. Returns the new "ActiveAmpl".
uint8_t ChangeAmplifier_Amplifier(uint8_t model);

// The current monitor reads inverted in In-Out and On-Cell.
bool InvertCurrent_Amplifier(RecordingMode mode);
bool IsVoltageClamp_Amplifier(RecordingMode mode);

// The DA value of `volts` on `dac`; `volts` becomes the (clipped) voltage put out.
int32_t VoltToDacUnits_Amplifier(double& volts, int32_t dac);
void OutputVoltage_Amplifier(int32_t dac, double& volts);
// On a JVT21 with a YMP5/16 or YMP4 the command strobe is kept idle.
void OutputDigital_Amplifier(uint16_t word);
void Flush_Amplifier();

// Puts out the holding of `mode` on `dac` (On-Cell subtracts the cell
// potential); `shown` follows a clipped output.
void DoSetVHold_Amplifier(int32_t dac, RecordingMode mode, double& shown, double cellPotential, double& output,
                          double& vcValue, double& ccValue);
// The active amplifier's holding ("HoldOut", run state, "CellPotential").
void SetVHold_Amplifier();
// The amplifier window shows the holding again, unless the user is dragging
// one of its items while it is in front.
void UpdateVHold_Amplifier();
void SetMode_Amplifier(RecordingMode mode);

// TRUE when the test-trigger configuration may stay; otherwise corrected, FALSE.
bool CheckTestTrigMode_Amplifier();
// Refuses an unknown "ADBoard" with "unknown AD-board."; else sets the board
// number and starts the interface. TRUE on success.
bool CheckADBoard_Amplifier();
// The hardware start (the amplifier settings' own, then in audit mode the
// serial-number check): `ask` FALSE starts without touching the hardware;
// `later` FALSE only in the program's start-up. FALSE ends the start.
bool InitializeHardware_Amplifier(bool ask, bool later);
// The amplifier drivers leave the hardware (the interface stays open).
void ShutdownHardware_Amplifier();
// Program end: the YMP4 family's driver, then the hardware of every driver
// and the amplifier window.
void Shutdown_Amplifier();

bool AllowCCMode_Amplifier();

// TRUE when AD channel `adc` carries a monitor of the active amplifier that
// is not the current input: a YMP5/16's voltage monitor or second current
// input (of any board of a rack), any of the Kelo40's four monitors.
bool IsAmplifierChannel_Amplifier(int32_t adc);
// What a current-clamp stimulus is scaled by: 1 except for a YMP5/16, whose
// active board's current-clamp gain and range divide it.
double CCStimScaler_Amplifier();
void SetAutoFilter_Amplifier(bool on);

// Every main-loop poll.
void PeriodicTask_Amplifier();

// The trace-kind code of a trace of `series` that is an amplifier monitor:
// 2 (n - 1) for the current and 2 (n - 1) + 1 for the voltage monitor of
// amplifier n (a YMP5/16 probe's number, else 1); the Kelo40's I-mon, V-mon,
// I-comp and V-cel inputs are 0 to 3. FALSE for any other trace, for the
// first current monitor of a YMP5/16 without "Ymp16Quadro", and for a trace
// whose amplifier state is missing.
bool Trace_to_TcAmplKind_Amplifier(TreeNode series, const PulsedTrace& trace, int32_t& code);

// The amplifier's own entries of an AD or DA channel list (AmplifierLists.cpp):
// a YMP5/16's monitors ("Imon1", "Vmon", "Imon2"; per board of a rack
// "Imon1 (active)", "Vmon-n", "Imon-n") and stimulus outputs ("Stim-DA";
// per board "Stim-n", and "Test-DA" while the external stimulus path is in
// use), enabled unless `disable` is set; the entries of channels the
// interface does not have are disabled for every kind. The Kelo40's names
// come from its driver (`keloAdcList`, `keloDacList`).
void UpdateAdcMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable);
void UpdateDacMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable);
// Disables the entries of the interface's DA channels that are stimulus
// outputs of the amplifier or of any YMP5/16 board.
void DisableStimDACsInList_Amplifier(DialogRecord* dialog, int32_t item);

// Volts read on an AD channel in the channel's units (its scale and offset).
double ScaledAdcInput_Amplifier(int32_t adc, double volts);
// Older data files keep the amplifier state and its lock-in values in the
// series record: they move into a new state entry (amplifier 1) of the
// series' record `amplSeries` of the amplifier-state tree and are cleared in
// the series. FALSE when the entry cannot be made (nothing moves then).
bool MoveStates_Amplifier(Tree amplTree, TreeNode series, TreeNode amplSeries);
// A trace of an older data file names no amplifier: it belongs to amplifier
// 1. A trace that names one keeps it.
void MapTrace_Amplifier(TreeNode trace);
// The current range of a series' stored amplifier state, or of the active
// one when `series` is null: -(6 x gain range + gain step), -1 for
// amplifiers other than the YMP5/16 and for a series without a state.
int32_t EIS_GetCurrentRangeIndex_Amplifier(TreeNode series);
// "<model>_<serial number>" of a series' stored amplifier state (serial cut
// to 8 characters), or of the connected amplifier when `series` is null (16
// characters); "000000" for an empty serial number, "NoName - 000000" when
// the series has no stored state. Names the files kept per amplifier.
void NameAndSerialNumber_Amplifier(TreeNode series, StrVar text);

// The amplifier window built for the configured amplifier, and built again
// with the present settings (AmplInit).
bool InitializeDialog_Amplifier();
void Recreate_Amplifier();
// The amplifier and its window follow a changed configuration (the
// installed window's reset; nothing without a window).
void ResetSettings_Amplifier();
// The amplifier menu (the installed builder's) with the YMP5/16's
// calibration menu hung on it.
void InstallMenu_Amplifier();
// The amplifier's display name into the run state and the driver, then,
// except in the analysis-only run, into the amplifier window's title and
// the amplifier menu.
void SetTestZuzevTitle_Amplifier();
// Appends the amplifier's version text in double quotes (at most 80
// characters between them); "" without a driver to tell it.
void AppendAmplDescr_Amplifier(std::string& text);
// The samples held in memory are scaled by the trace's data factor alone.
void GetDataFactor_Amplifier(PulsedTrace& trace);

// Forwards to the modules behind the facade.
void InitAdcAndDac_Amplifier();
void UpdateAdcAndDacValues_Amplifier();
void UpdateGain_Amplifier();
// The interface's display name ("JVT-21" … "No AD-Board").
void ToInterfaceName_Amplifier(int32_t interfaceType, StrVar text);
void TestZuzev_Amplifier();
void StopTestZuzev_Amplifier();
void SetZuzevType_Amplifier(bool noise, int8_t type);
// The membrane resistance from a stored sweep of the test sequence.
void RmembFromTestSeq_Amplifier(TreeNode sweep);
// One step to the next higher gain; TRUE.
bool DecreaseGain_Amplifier();
// The amplifier has no automatic sampling: the sequence keeps its sample
// interval, TRUE with an empty `message` (a refusal would stop every series
// that asks for it).
bool SetAutoSample_Amplifier(TreeNode sequence, StrVar message);
// The amplifiers here have neither automatic current ranging nor stimulus
// ranging to switch: nothing changes, and the state before was off (FALSE).
bool SetAutoRanging_Amplifier(bool on);
bool SetStimRanging_Amplifier(bool on);
// The sequence as it is: no amplifier here scales a stimulus to a range.
TreeNode StimRanging_Amplifier(TreeNode sequence);

// Amplifier states go into the data file's amplifier-state tree.
bool UseStateTree_Amplifier();
// The potentiostat hooks. No amplifier here has switchable current ranges
// (0 of them, and a range cannot be selected: FALSE) or voltage ranges; the
// model cell used for a calibration is 1.0 (ohm); the electrode area is
// nobody's business but the I/O Control window's.
int32_t EIS_GetCurrentRanges_Amplifier();
bool EIS_SetCurrentRange_Amplifier(int32_t range);
double ModelCellResistance_Amplifier();
void SetVoltageRange_Amplifier(double volts);
void UpdateElectrodeArea_Amplifier();
// The holding as last set (V), which the stimulus DA carries.
double GetStimDacHolding_Amplifier();
// The amplifier adds nothing to the oscilloscope's title and no window to
// the window switch list (`slot` stays the next free slot).
void AddToOsciTitle_Amplifier(StrVar title);
void AddPotWindows_Amplifier(int32_t& slot);

#include "amplifier/AmplifierSettings.h"
