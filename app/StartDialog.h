// The "Startup Selection" window, shown instead of the program's windows
// when the configuration names no amplifier: the user picks the amplifier
// (or potentiostat), the racks of amplifier boards, the acquisition
// interface and its bus, whether the hardware is to be activated, and, when
// it is not, the amplifier's board version. Every choice goes straight into
// the configuration; "Continue" creates the windows from inside the main
// loop, "Quit" ends the program.
#pragma once

#include <cstdint>

#include "dialog/DialogTypes.h"

extern DialogRecord Dialog_StartDialog;

// Item numbers of the window.
enum Item_StartDialog : int32_t {
  kContinue_StartDialog = 1,
  kQuit_StartDialog = 2,
  kFirstAmplifier_StartDialog = 3,
  kLastAmplifier_StartDialog = 17,
  kRacks_StartDialog = 18,
  kKYV3200_StartDialog = 19,
  kJVT21_StartDialog = 20,
  kJVT23_StartDialog = 21,
  kJVT3200_StartDialog = 22,
  kKYV44_StartDialog = 23,
  kNoADBoard_StartDialog = 24,
  kActivate_StartDialog = 25,
  kBusType_StartDialog = 26,
  kYmpVersion_StartDialog = 27,
  kTitle_StartDialog = 28,
};

// Builds and shows the window as the main loop's first dialog; FALSE when
// the window cannot be built.
bool StartMenu_StartDialog();
void Shutdown_StartDialog();

// The rules behind the items, on the configuration and the run state; the
// window calls them and tests drive them directly.
// Applies an amplifier (or potentiostat) choice.
void DoSetAmplifier_8(int32_t item);
// The amplifier item that shows the configuration.
int32_t ConfiguredItem_StartDialog();
// The racks' counts clamped to the model.
void CheckAmplifierBoards_3();
void SetAutoDetect_2();
// The interface choice of items 19..24.
void SetADBoard_17(int32_t item);
// The choice of the version list's entry (0-based); its letter.
void SetVersion_12(int32_t entry);
// The entries of the version list in force (empty texts are absent entries).
int32_t VersionCount_StartDialog();
void VersionText_StartDialog(int32_t entry, char (&text)[40]);
bool VersionEnabled_StartDialog(int32_t entry);
// "Continue": the start-up goes on from inside the main loop.
void HandleDone_5();
// The amplifier kind of a model and board letter (0 YMP5/16, 1 YMP4/OVZ4,
// 2 YMP400, 3 Kelo40, 4 other).
uint8_t ActiveAmplToAmplKind_StartDialog(uint8_t model, char letter);
// The "Activate AD/DA-board" check box and its enabling.
extern bool Activate_StartDialog;
bool ActivateEnabled_StartDialog();
extern bool AutoDetect_StartDialog;
