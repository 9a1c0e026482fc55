// The Kelo40's part of the amplifier window: its clamp-state and recording-
// mode buttons, the current and stimulus filters, the potential-electrode,
// clamp-controller and compensation-controller groups, the sound source,
// and the service items that only "KeloBoard.On" (or the storing of every
// dialog layout) brings, never in the audited mode. The window builder
// calls these in its fill sequence; the items share the window record
// with the common monitor pane and protocol buttons.
#pragma once

#include <cstdint>

struct AmplifierStateBlock;

// The service items are shown (decided at each fill).
extern bool ShowDebugItems_KeloDialog;

// Creates the Kelo40 items: the monitor-pane rows shifted by `monitorPos`,
// the tuning-pane rows by `tuningPos` less 120, the side items where they
// stand; then the protocol buttons and the pane sizes.
void FillKeloIcons_KeloDialog(int32_t monitorPos, int32_t tuningPos, int32_t unused);
void CreateMenuLists_KeloDialog();
void FillDragFields_KeloDialog();
void DefineItemGroups_KeloDialog();
void SetCustomColors_KeloDialog();
// Binds the items to the driver's state and clamp states.
void FillIconProcs_KeloDialog();
// The items' values taken again from the driver and redrawn.
void ShowClampState_KeloDialog();
// The clamp mode switched as the window's "VC" and "CC" buttons switch it
// (TRUE current clamp), the window's buttons then showing the new state.
void SetRecMode_KeloDialog(bool currentClamp);

// The Show All size: taller with a compensation electrode.
int32_t MaxHeight_KeloDialog();
int32_t MaxWidth_KeloDialog();

// The amplifier-state blocks of data files, as the driver reads and writes
// them. A block is the Kelo40's by its marker; one read from a file of the
// other byte order is held in host order from then on, so that it can be
// written again.
bool IsStateRec_KeloDialog(const uint8_t* block);
void FileToState_KeloDialog(const uint8_t* block, AmplifierStateBlock& state, bool swapped);
bool StateToFile_KeloDialog(const AmplifierStateBlock& state, uint8_t* block);
