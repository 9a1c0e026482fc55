// What every module of the Configuration window shares: the window's record,
// its items by number, the pending DA factors of the I/O Control pane, the
// AD and DA channels whose scaling that pane shows, and the procedures the
// program above installs (windows to rebuild, the window switch, the quit,
// the serial ports).
#pragma once

#include <cstdint>

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"

inline constexpr int32_t kItems_SetupDialogBase = 396;

// Fixed item numbers the modules name.
enum Item_SetupDialogBase : int32_t {
  kSave_SetupDialogBase = 1,
  kSaveAs_SetupDialogBase = 2,
  kSetDefWind_SetupDialogBase = 3,
  kSetDef_SetupDialogBase = 4,
  kAmplifier_SetupDialogBase = 26,
  kADBoard_SetupDialogBase = 27,
  kBoardType_SetupDialogBase = 28,
  kConfSerial_SetupDialogBase = 30,
  kSerialIO_SetupDialogBase = 31,
  kDacFactor_SetupDialogBase = 245,
  kFirstTraceRow_SetupDialogBase = 280,
  kWindowSwitch_SetupDialogBase = 395,
};

// Trace rows: the label, kind list and source list of row 1..32.
inline constexpr int32_t TraceLabel_SetupDialogBase(int32_t row) { return 279 + 3 * row; }
inline constexpr int32_t TraceKind_SetupDialogBase(int32_t row) { return 277 + 3 * row; }
inline constexpr int32_t TraceSource_SetupDialogBase(int32_t row) { return 278 + 3 * row; }

extern DialogRecord Dialog_SetupDialog;
extern DialogItemPtr ItemVector_SetupDialogBase[kItems_SetupDialogBase + 1];
extern double DacFactors_SetupDialogBase[8];
extern bool DacTheoChanged_SetupDialogBase;
extern int32_t SelectedAdcTheo_SetupDialogBase;
extern int32_t SelectedDacTheo_SetupDialogBase;

// TRUE when item n was laid out for this run.
bool Made_SetupDialogBase(int32_t item);

// Procedures of the program above this folder. Fields left empty keep their
// defaults: windows that do not exist need no rebuilding, a switch list
// without entries, a quit that only sets the run status, and the serial
// ports found as /dev/tty* devices.
struct Hooks_SetupDialog {
  void (*recreateIOControls)() = nullptr;
  void (*clearOldIOControls)() = nullptr;
  void (*recreateControlDialog)() = nullptr;
  void (*terminate)() = nullptr;
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item) = nullptr;
  void (*listSwitch)(int32_t index) = nullptr;
  int32_t (*portCount)() = nullptr;
  // Port 1..count; an empty name is a port without a device name.
  void (*portName)(int32_t port, StrVar name) = nullptr;
  bool (*portReserved)(int32_t port) = nullptr;
  // Loads another stimulus pool through a chooser and refreshes the
  // windows that show it; the default keeps the pool in use.
  void (*loadStimulusPool)() = nullptr;
  // Asks about unsaved files and quits when the user agrees; the default
  // keeps the program running.
  void (*verifyShutdown)() = nullptr;
};
void InstallHooks_SetupDialog(const Hooks_SetupDialog& hooks);
const Hooks_SetupDialog& Installed_SetupDialog();
