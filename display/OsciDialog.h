// The "Oscilloscope" window (identifier "O"): its 43 items, the selected
// trace, freeze, the statistics line and the title, the cursor, measure and
// scan switches, resizing and broadcasts; and the scaling controls of its
// right-hand column (Y scale and offset per mode, display filter, X window,
// page) with their key stepping, the mode switches and the amplifier bands.
#pragma once

#include "dialog/DialogTypes.h"
#include "tree/Tree.h"

#include <cstdint>

enum : int32_t {
  kMoveLLeft_OsciDialog = 1,
  kMoveLRight_OsciDialog,
  kToNotebook_OsciDialog,
  kMoveRLeft_OsciDialog,
  kMoveRRight_OsciDialog,
  kOsciWindow_OsciDialog,
  kUsername_OsciDialog,
  kMeasure_OsciDialog,
  kScan_OsciDialog,
  kCursors_OsciDialog,
  kStatistics_OsciDialog,
  kFreeze_OsciDialog,
  kRepaint_OsciDialog,
  kWipe_OsciDialog,
  kOverlSer_OsciDialog,
  kOverlSwp_OsciDialog,
  kDispTraceCol_OsciDialog,
  kDispTrace_OsciDialog,
  kDFilter_OsciDialog,
  kResetY_OsciDialog,
  kYScale_OsciDialog,
  kYCenter_OsciDialog,
  kYOffset_OsciDialog,
  kResetX_OsciDialog,
  kAutoSweep_OsciDialog,
  kAutoSeries_OsciDialog,
  kXmin_OsciDialog,
  kXmax_OsciDialog,
  kResetP_OsciDialog,
  kPageLeft_OsciDialog,
  kPage_OsciDialog,
  kPageRight_OsciDialog,
  kYScaleInc_OsciDialog,
  kYScaleDec_OsciDialog,
  kYOffsetInc_OsciDialog,
  kYOffsetDec_OsciDialog,
  kXmaxT_OsciDialog,
  kXminT_OsciDialog,
  kDFilterT_OsciDialog,
  kYScaleT_OsciDialog,
  kYOffsetT_OsciDialog,
  kPageH_OsciDialog,
  kWindowSwitch_OsciDialog,
  kItems_OsciDialog = kWindowSwitch_OsciDialog,
};

extern DialogRecord Dialog_OsciDialog;
extern DialogItemPtr ItemVector_OsciBase[kItems_OsciDialog + 1];
extern int32_t SelectedTrace_OsciDialog;

// What the window needs of the program above it; null fields keep the
// defaults noted.
struct NeighbourHooks_OsciDialog {
  // Fills the "Switch to" list; default: an empty list.
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  // Runs entry n of the switch list; default: nothing.
  void (*listSwitch)(int32_t entry);
  // The interface colours of the program; default: nothing.
  void (*setColors)(DialogRecord& dialog);
  // An analysis function is selected in the Analysis window; default FALSE.
  bool (*analysisFunctionSelected)();
  // Continuous acquisition runs; default FALSE.
  bool (*continuousRunning)();
  // The amplifier's own words after the file name in the title, asked only
  // when no series is named; default: nothing appended.
  void (*addToOsciTitle)(StrVar title);
};
void InstallNeighbourHooks_OsciDialog(const NeighbourHooks_OsciDialog& hooks);
const NeighbourHooks_OsciDialog& NeighbourHooks_OsciDialogNow();

void InitModule_OsciDialog();
bool Initialize_OsciDialog();
void Shutdown_OsciDialog();

bool Frozen_OsciDialog();
void Freeze_OsciDialog();
void Unfreeze_OsciDialog(bool redraw);
void UpdateUser_OsciDialog();
void UpdateStatistics_OsciDialog(TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace, int32_t sweepCount);
void ClearStatistics_OsciDialog();
void SetTitle_OsciDialog(TreeNode series, bool amplifierInfo);
int32_t SelectedIndex_OsciDialog();
void UpdateWindow_OsciDialog();
void UpdateOverlays_OsciDialog();
void CursorsOff_OsciDialog();
void SetCursors_OsciDialog();
void SetMeasure_OsciDialog();
void ConcatTime_OsciDialog(StrVar text, double time);
// The drawing item, or NIL while the window is not open.
DialogItem* DrawingItem_OsciDialog();
// Redraws "Page" and, unless one is being edited, "Xmin" and "Xmax".
void RefreshPageItems_OsciDialog();
void RedrawYItems_OsciDialog();

// --- scaling controls ---
void ConfigureTrace_OsciDialog();
void ConfigureFixedYScale_OsciDialog();
void ConfigureFreezeZero_OsciDialog();
void ConfigureXWidth_OsciDialog();
void HandleMultiChannels_OsciDialog();
