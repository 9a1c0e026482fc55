// The amplifier window ("Amplifier", macro identifier "Y"): the control
// panel of the configured amplifier. Built once at start-up over the window
// record of RuvadE5Vavu with a layout of ZavezEvizA5 (the YMP5/16's, or the
// panel of the YMP4 family, the YMP400 and the telegraphing amplifiers);
// its pop-up lists, the rules that enable and show its controls by recording
// mode, board capabilities and compensation state, the formats and limits of its value
// items, its colours, item groups and drawing procedures, and its three
// views "Monitor", "Tuning" and "Show All" that cut the window to its top
// left part or show all of it.
#pragma once

#include "dialog/DialogTypes.h"

#include <cstdint>

void InitModule_RozudO5Zida();
// Builds and opens the window for the configured amplifier; FALSE with its
// alert when the toolkit refuses it.
bool Initialize_RozudO5Zida();
void Shutdown_RozudO5Zida();
// Brings the window to the front.
bool ToFront_RozudO5Zida();

// Selects a view: the first of the three that is TRUE, or the free view
// (the size the user gave) when none is.
void SetWindow_RozudO5Zida(bool monitor, bool tuning, bool showAll, bool redraw);
// The view the configuration keeps ("AmplWindMode"), without redraw.
void UpdateWindowPane_RozudO5Zida();
void FillDialogColors_RozudO5Zida(bool unused);
void FillClippingColors_RozudO5Zida();

// Lists and enabling.
void CreateMenuLists_RozudO5Zida();
void UpdateY5Menus_RozudO5Zida();
void EnableItems_RozudO5Zida();
void EnableCCGainAndCCTracking_RozudO5Zida(bool redraw);
void EnableCSlowRanges_RozudO5Zida();
void EnableFilter2_RozudO5Zida(bool redraw);
// Enables an item that exists and is visible; any other stays disabled.
void EnableItem_RozudO5Zida(int32_t item, bool enabled);

// Value fields.
void FillSetupDragFields_RozudO5Zida();
void FillY5DragFields_RozudO5Zida();
void FillVHoldingDragFields_RozudO5Zida();
// The largest holding potential the window accepts, in volts.
double MaxHolding_RozudO5Zida();

// The window is open.
bool Open_RozudO5Zida();
// The YMP400 runs without an acquisition interface: the window is its soft
// panel, which shows the holding potential and current side by side.
bool SoftPanel_RozudO5Zida();
void Redraw_RozudO5Zida(int32_t item);
