// Small services many windows share: the key listing of the Help menu and the
// key-assignment file, the front-window commands of the Windows menu, the
// dialog colours and font from the configuration, blocking asynchronous
// updates around long work, arrow buttons, and the naming of trace kinds.
// What it reads of the configuration, the run state, the window switcher and
// the display comes through Services_DialogUt, which those modules install.
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

struct Services_DialogUt {
  // Numeric configuration fields by key ("DialogFont", "ShownTraces",
  // "TcKind" with its index, ...), their writing, colours ("HardRGB", ...)
  // and texts ("CommonPath").
  int32_t (*setupValue)(StrRef key, int32_t index);
  void (*setSetupValue)(StrRef key, int32_t index, int32_t value);
  RGBColor (*setupColor)(StrRef key);
  void (*setupText)(StrRef key, StrVar text);
  // The run state: the program's name, the run kind and numeric fields by
  // name ("MultiAmplifier", "ActiveAmplifier", ...).
  void (*programName)(StrVar name);
  int32_t (*stateValue)(StrRef key);
  // The Windows menu and its window-switch entries; a slot counts the switch
  // entries from 0 at firstSwitchItem.
  int32_t (*windowsMenu)();
  int32_t (*firstSwitchItem)();
  int32_t (*switchFunctionKey)(int32_t slot);
  void (*appendSwitchTarget)(int32_t slot, StrVar text);
  // The oscilloscope window (NIL when it does not exist).
  DialogPtr (*osciDialog)();
  // AD channel names of the interface (0 to 15).
  void (*adcName)(int32_t channel, StrVar name);
  // The amplifier's own entries of AD and DA lists: naming, enabling, and
  // disabling its stimulus DAs.
  void (*updateAdcMenuAmplifier)(DialogPtr dialog, int32_t item, bool flag);
  void (*updateDacMenuAmplifier)(DialogPtr dialog, int32_t item, bool flag);
  void (*disableStimDacs)(DialogPtr dialog, int32_t item);
};

// Null fields get safe defaults (zero, empty, none).
void InstallServices_DialogUt(const Services_DialogUt& services);
const Services_DialogUt& Services_DialogUtInstalled();

void InitModule_DialogUt();

// --- key listing ---
void ShowKeys_DialogUt();
void HideKeys_DialogUt();
void ListKeys_DialogUt();
void SaveKeys_DialogUt();
// The key file's name: "CommonPath", the program's name and ".key".
void KeyFileName_DialogUt(StrVar name);

// --- front window ---
void CloseFront_DialogUt();
void StoreFront_DialogUt();
void ResetFront_DialogUt();
void IconizeDialog_DialogUt(DialogPtr dialog);

// --- colours and fonts ---
void SetDialogColors_DialogUt(DialogPtr dialog);
void SetInvertFlag_DialogUt(DialogItem& item);
void SetInvertFlags_DialogUt(DialogPtr dialog);
void SetColors_DialogUt(DialogPtr dialog, Proc_ModDialog procedure);
void SetFont_DialogUt(DialogPtr dialog, Proc_ModDialog procedure);

// --- other ---
void BlockAsyncUpdates_DialogUt(bool& saved);
void RestoreAsyncUpdates_DialogUt(bool saved);
void UpdateAll_DialogUt();
bool UseOffscreen_DialogUt(DialogPtr dialog, int32_t item);
void MoveHideIcon_DialogUt(DialogItem& item, bool show);
void LeftArrow_DialogUt(int32_t item);
void RightArrow_DialogUt(int32_t item);
void UpArrow_DialogUt(int32_t item);
void DownArrow_DialogUt(int32_t item);

// --- trace kinds and names ---
// Setup keys read through setupValue: "ShownTraces", "TcKind" and
// "TcEnumerator" (by trace count), "AmplBoards", "Probes", "ActiveAmpl";
// state keys through stateValue: "ProgramKind", "MultiAmplifier",
// "ActiveAmplifier"; for the channel lists also the setup keys "CurrentIn",
// "VoltageIn", "HoldOut", "TestTrigMode", "TestTrigChannel", "TestTrigBit",
// "LockInOn", "SpectroscopyOn", "PhotoKind" and the state keys
// "NumberAdcChannels", "NumberDacChannels", "HighestDigitalBit", "TestDA",
// "AmplifierKind", "LockInExtended", "LockInMode".
enum class TcKind : uint8_t {
  Trace = 0,
  Amplifier = 1,
  Adc = 2,
  Leak = 3,
  Digital = 4,
  Virtual = 5,
  LockIn = 6,
  Chirp = 7,
  Photometry = 8,
  Imaging = 9,
  Secm = 10,
  SqVoltammetry = 11,
};

// A trace as the classification reads and writes it (the fields of the
// data tree's trace record that matter here).
struct TraceFacts_DialogUt {
  char Label[32] = {};
  int32_t TraceNumber = 0;  // as recorded, from 1
  uint16_t DataKind = 0;    // bit 1 leak, 2 virtual, 3 current monitor, 4 voltage monitor
  uint8_t AdcMode = 0;      // 1 AD channel, 2 digital word, 3 digital bit, 4 virtual
  int16_t AdcChannel = 0;   // virtual traces: the computed-trace type
  int32_t LeakMainTrace = 0;
  int32_t LeakNumber = 0;
  uint8_t Kind = 0;
  int32_t KindIndex = 0;
  int32_t TraceCount = 0;  // 0 none
};

// What the classification asks of the amplifier and the stimulus: whether
// the amplifier takes the trace as one of its monitors (then it sets kind
// and index), and the trace's AD source channel (FALSE: none).
struct TraceContext_DialogUt {
  bool (*amplifierMonitor)(TraceFacts_DialogUt& trace) = nullptr;
  bool (*adSource)(const TraceFacts_DialogUt& trace, int16_t& adChannel, int32_t& photoKind) = nullptr;
};

void TcKind_to_String_DialogUt(uint8_t kind, int32_t index, StrVar name);
void TraceMenuIndex_to_Name_DialogUt(int32_t position, StrRef prefix, StrVar name);
// Classifies trace `position` (from 0) of a sweep when it is not yet
// classified and chooses its trace count among the sweep's traces.
void Trace_to_TcKind_DialogUt(TraceFacts_DialogUt* sweep, int32_t count, int32_t position,
                              const TraceContext_DialogUt& context, bool reassign);
void AssignDefaultTraceCounts_DialogUt(TraceFacts_DialogUt* sweep, int32_t count);
int32_t GetTraceIndex_DialogUt(uint8_t kind, int32_t index, int32_t fallback);
int32_t AmplTrace_to_TraceID_DialogUt(int32_t fallback, bool current);
// Appends "group_series_sweep_trace" for the counts given, stopping at the
// first that is negative (a missing record).
void AppendTargetID_DialogUt(StrVar text, int32_t group, int32_t series, int32_t sweep, int32_t traceCount);

// --- AD and DA channel lists ---
void AdcList_DialogUt(DialogPtr dialog, int32_t item, bool offEnabled, bool full);
void DacList_DialogUt(DialogPtr dialog, int32_t item, bool offEnabled, bool full, bool clearAll, bool digitalWord,
                      bool testDA);
void UpdateAdcMenu_DialogUt(DialogPtr dialog, int32_t item, bool redraw, bool noMonitorNames, bool amplifierFlag);
void UpdateDacMenu_DialogUt(DialogPtr dialog, int32_t item, bool redraw, bool noStimName, bool showTrigger,
                            bool withDigitalBits, bool digitalWord, bool amplifierFlag);
void CleanAdcMenu_DialogUt(DialogPtr dialog, int32_t item);
void CleanDacMenu_DialogUt(DialogPtr dialog, int32_t item, bool disableStim);
void EnableChirpList_DialogUt(DialogPtr dialog, int32_t item);
void EnableLockInList_DialogUt(DialogPtr dialog, int32_t item);
void EnablePhotoList_DialogUt(DialogPtr dialog, int32_t item);
uint8_t MenuSelectionToAdcList_DialogUt(uint8_t value);
