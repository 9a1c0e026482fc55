// The stimulus editor window "Zided Generator" (identifier "PgfEditor"):
// creating it, opening it on the pool or, read only, on the template of the
// replayed series, the item veto, the refresh after every action and the
// item procedures of the window itself. What it needs of the program above
// it (the window-switch list, the Control window, a series start) comes
// through installed procedures.
#pragma once

#include "dialog/DialogTypes.h"
#include "stimulus/Stim.h"

#include <cstdint>
#include <vector>

extern DialogRecord Dialog_PgfDialog;

struct Hooks_PgfDialog {
  // The window-switch list and a choice in it.
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t index);
  // Starts the pool sequence at that position as a new series; FALSE when
  // refused. The default starts it through the protocol interpreter.
  bool (*execSequence)(int32_t position);
  // The Control window's pool buttons show the same page.
  void (*updateControlPool)();
  // Brings the Oscilloscope to the front (a closed editor leaves it shown).
  void (*showOscilloscope)();
  // "Edit" beside the analysis name: the named method made the active one
  // and shown in the "Analysis" window; FALSE when no method has that name.
  // Default FALSE: no analysis editor knows it.
  bool (*showAnalysis)(StrRef name);
  // Whether an analysis method of that name exists, for the notebook line a
  // newly typed name gets; default TRUE (no analysis editor to ask).
  bool (*analysisFound)(StrRef name);
  // "Sine Wave" and "Square Wave": the wave window on the selected channel.
  // Default nothing.
  void (*waveExtension)(bool square);
  // Whether a wave window is open; the editor then leaves its own
  // deactivation alone. Default FALSE.
  bool (*inExtension)();
  // The editor closes (cancel TRUE: the open wave window is cancelled) or
  // becomes active again (FALSE: the open flag is cleared). Default nothing.
  void (*endExtension)(bool cancel);
  // "Chirp Wave": the chirp window on the selected channel. Default nothing.
  void (*chirpExtension)();
  // "Photometry" and "Imaging": the photometry or imaging parameters window
  // on the selected sequence. Default nothing.
  void (*photoExtension)();
  // A channel row's input chosen as "Photo_W1" to "Photo_Ca" (kind 1 to 5):
  // photometry makes the channel one of its own, telling the user why not
  // (the duplicate kind only with alert). Default FALSE: no photometry, the
  // row records a plain computed trace.
  bool (*setPhotoChannel)(TreeNode sequence, int32_t channel, int32_t kind, bool alert);
};
void InstallHooks_PgfDialog(const Hooks_PgfDialog& hooks);
// The installed lookup of analysis method names.
bool AnalysisFound_PgfDialog(StrRef name);
// The installed set-up of a photometry channel (1-based channel).
bool SetPhotoChannel_PgfDialog(TreeNode sequence, int32_t channel, int32_t kind, bool alert);

// An edit of the stimulus records behind an item. The window binds its
// items to record fields, so an edit that adds or removes records runs
// through here: every binding is dropped before the edit and made anew
// from the records afterwards, so no item keeps the address of a record
// the edit released.
using Edit_PgfDialog = void (*)(int32_t item);
void InstallItemEdit_PgfDialog(int32_t item, Edit_PgfDialog edit);

void InitModules_PgfDialog();
bool Initialize_PgfDialog();
void Shutdown_PgfDialog();

TreeNode GetCurrentSequence_PgfDialog();
// The sequence the items and the picture show: the pool entry, or the copy
// of the replayed series' template.
TreeNode ShownSequence_PgfDialog();
TreeNode GetCurrentChannel_PgfDialog();
TreeNode GetIndexedSequence_PgfDialog(int32_t position);
TreeNode FindSequence_PgfDialog(StrRef name);

bool AllowToActivate_PgfDialog();
void Activate_PgfDialog();
void Deactivate_PgfDialog();
void CloseIfShowReplay_PgfDialog();
// The Edit menu's Copy while the window is active: the picture in the
// cartoon view, else the listing of the shown sequence.
void ToClipboard_PgfDialog();

// Opening from the window switch: on the pool, or on the replayed series'
// template (the Replay menu's "Show PGF-Template").
bool ToPGF_PgfDialog();
bool ToReplayPGF_PgfDialog();
// Copies a stored template into the pool under a name the user gives and
// shows the copy; a template shown read only gives way to it. FALSE when
// nothing was copied (a read-only pool, a cancelled or taken name).
bool CopyToPool_PgfDialog(TreeNode sequence);

void InitAll_PgfBase(TreeNode sequence, bool redraw, bool check);
void InitSeqMenu_PgfBase(TreeNode sequence, bool redraw);
void UpdateEverything_PgfBase(bool check);
void UpdateAll_PgfBase();
void UpdateCartoon_PgfBase();
void UpdateReplay_PgfDialog(bool force);
void UpdatePgfParams_PgfDialog();
void SetTitle_PgfBase();

// The veto before an item's procedure: TRUE refuses.
bool CheckModification_PgfDialog(int32_t item);
// The refresh after the item the user operated.
void UpdateIfNeeded_PgfDialog(int32_t item);
void CreateWindowSwitch_PgfDialog(DialogRecord& dialog, int32_t item);

// The item fill from the shown sequence (in PgfItems.cpp).
void InitPGFMenu_PgfItems(TreeNode sequence);
// Points every item that shows a record field at its own value.
void UnbindRecords_PgfItems();
// The size figures of the shown sequence.
struct SizeFigures_PgfDialog {
  double sweepLength = 0, templateLength = 0, channelLength = 0;
  int64_t templatePoints = 0, channelPoints = 0, storedBytes = 0;
  int32_t traces = 0;
  std::vector<int64_t> points;  // of every channel, channel 1 first
};
SizeFigures_PgfDialog ComputeSizeFigures_PgfDialog(TreeNode sequence, TreeNode channel);
// The window's own variables (view tabs, checking, picture mode, switch).
bool IsWindowValue_PgfDialog(const void* value);
