// The "Markers" window: adds event markers to the open data file, steps
// through the markers, edits and deletes them, jumps between a marker and the
// sweep whose time span holds it, and writes the list of markers and series
// to the notebook or the clipboard. All marker data stay in the marker tree;
// the window only shows one selected marker and the fields of a new one.
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"
#include "tree/Tree.h"

#include <cstdint>

extern DialogRecord Dialog_MarkerDialog;

// Resets the selection and texts and clears the dialog record.
void InitModule_MarkerDialog();
// Creates the window (shown when the configuration's "MarkerShow" is on);
// TRUE when it is open already or was opened.
bool Initialize_MarkerDialog();
// After a data file was opened, created or closed.
void Reset_MarkerDialog();
// Adds a marker for other modules and keeps the window's counters and its
// selection on the marker it showed.
bool AddMarker_MarkerDialog(uint8_t kind, int32_t number, double time, StrRef text, int32_t& index,
                            StrVar message);
void Shutdown_MarkerDialog();
// The Edit menu's Copy while the window is in front: the listing of markers
// and series as text on the clipboard (the window as a picture with option).
void Copy_MarkerDialog();

// The window's calls into higher subsystems (trace names, window switching,
// the Edit menu, dialog colours, the oscilloscope and the Replay window).
// Every field has a harmless default, so the window works without them.
struct NeighbourHooks_MarkerDialog {
  // Appends the names of the data traces to a list item (default: "Trace 1"
  // up to the configuration's "ShownTraces").
  void (*appendTraceMenuList)(DialogRecord& dialog, int32_t item);
  // Fills and follows the "Switch to" list (default: no entries, nothing).
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t value);
  // Binds the Edit menu's Copy and Paste to the front window's procedures.
  void (*setCopyPasteProcs)(bool copyEnabled, void (*copy)(), bool pasteEnabled, void (*paste)());
  // With the option key down copies the front dialog as a picture: TRUE.
  bool (*optionCopyDialog)();
  // Applies the program's dialog colours.
  void (*setColors)(DialogRecord& dialog);
  // Oscilloscope: redraw the last sweep, clear the picture, apply a page
  // number, draw a sweep.
  void (*drawLast)();
  void (*wipeDisplay)();
  void (*setPage)(double page);
  void (*sweepDisplay)(TreeNode group, TreeNode series, TreeNode sweep);
  // Makes a node the current target (default: the tree handle's relatives).
  void (*newSelection)(TreeNode node, bool update);
};

// Null fields restore their defaults.
void InstallNeighbourHooks_MarkerDialog(const NeighbourHooks_MarkerDialog& hooks);
