// The "Parameters" window: field by field the current target of the open
// data file and its ancestors (root, group, series, sweep, trace), the
// amplifier state stored with the series and its scan parameters; editing of
// the root text, group text, series comment and a trace's solutions; the four
// groups of show flags that choose what the listings write ("WriteFlags");
// listings of the target or the marked targets to the notebook, a file or
// the clipboard, and the info listings of a replay. It follows every change
// of target (`Target_ShowPulsed`).
#pragma once

#include "base/BaseTypes.h"
#include "dialog/DialogTypes.h"
#include "tree/Tree.h"

#include <cstdint>

extern DialogRecord Dialog_ShowPulsed;

// The scan parameters of a scanning-microscope series, as the window shows
// them.
struct ScanParams_ShowPulsed {
  uint8_t scanMode = 0, scanAxis = 0, operationMode = 0, regulationInput = 0;
  bool alternate = false, collisionPrevention = false;
  double xOrigin = 0, yOrigin = 0, zOrigin = 0, xStart = 0, yStart = 0, zStart = 0;
  double xSlope = 0, ySlope = 0, scanSpeed = 0, stopLevel = 0, lineWait = 0, hpglScaling = 0;
  double minIncrement = 0, cdAmplitude = 0, cdFrequency = 0, breakAfterDelta = 0, yIncrement = 0;
  double xIncrement = 0, pullUpDistance = 0, piezoStepSize = 0, measureInterval = 0;
  double cdDistance = 0, cdSlopeDistance = 0, trackSetPoint = 0, trackSlope = 0, trackKp = 0;
  uint16_t matrixXIndex = 0, matrixYIndex = 0;
};

// What the window asks of the program above it. Null fields keep the
// defaults: no window-switch list and no switching; no solution base (no
// solution is found, the solution editor does not open); no scan decoder
// (only the scan-mode byte is shown); nothing is acquired.
struct Hooks_ShowPulsed {
  void (*createWindowSwitchList)(DialogRecord& dialog, int32_t item);
  void (*listSwitch)(int32_t value);
  // TRUE when the open data file's solution base holds solution `number`.
  bool (*locateSolution)(int32_t number);
  // Opens the solution editor on solution `number`.
  void (*editSolution)(StrRef title, int32_t number, bool readOnly);
  // The scan parameters of a series; FALSE when it holds none.
  bool (*scanParameters)(TreeNode series, ScanParams_ShowPulsed& params);
};
void InstallHooks_ShowPulsed(const Hooks_ShowPulsed& hooks);

// --- life cycle ------------------------------------------------------------------------
void InitModule_ShowPulsed();
// Reads (FALSE) or writes (TRUE) "WriteFlags" in the settings pass in progress.
bool ProcessSettings_ShowPulsed(bool toDisk);
bool Initialize_ShowPulsed();
void Shutdown_ShowPulsed();
// Version of the settings file the flags were last read from ("FileVersion").
void ConvertFlags_ShowPulsed(int32_t fileVersion, const uint8_t* oldBlock);

// --- the target ------------------------------------------------------------------------
void Target_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace,
                       int32_t level);
void TargetReset_ShowPulsed();
void Update_ShowPulsed();
void NewFileOpened_ShowPulsed();
void SpinMouse_ShowPulsed();
void ShowWindow_ShowPulsed();

// --- flags -----------------------------------------------------------------------------
// The edited flag group (1..4).
int32_t EditedGroup_ShowPulsed();
void SetEditedGroup_ShowPulsed(int32_t group);
// The defaults in group 1 (position 0 marks them done).
void SetDefaultFlags_65();
// The group the info listings and copies use: the group "Info to Notebook"
// names ("Gr.1" to "Gr.4").
uint8_t* InfoGroup_ShowPulsed();

// --- panes -----------------------------------------------------------------------------
// 948..954 for the panes 1..7, 2 for the collapsed view.
void SetPane_56(int32_t paneItem);
// The active pane: 0 collapsed, 1..7.
int32_t ActivePane_ShowPulsed();

// --- editing ---------------------------------------------------------------------------
void EditSolution_73(StrRef title, int32_t number, bool internal);

// --- listings --------------------------------------------------------------------------
void DoTargetToNotebook_37();
void DoMarkedToNotebook_38();
void DoTargetToFile_39();
void DoMarkedToFile_40();
void ToClipboard_79();
// Runs a listing into a fresh "Edit.Paste" buffer and hands that to the
// system clipboard, the listing's output state kept ("Could not create paste
// buffer." in the notebook when there is none).
void ListToClipboard_ShowPulsed(void (*listing)());
// One listing of the current target with the output state in force.
void DoWrite_36();
// The listing of the marked targets below the current one to the file
// already chosen in `State_ExpBase.FileName`, without asking; FALSE when the
// file could not be written. The tests and the benchmark list through it.
bool MarkedToNamedFile_ShowPulsed();
void RootInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);
void GroupInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);
void SeriesInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);
void SweepInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);
void TraceInfo_ShowPulsed(TreeNode root, TreeNode group, TreeNode series, TreeNode sweep, TreeNode trace);

// --- shared by the module's sources (ShowPulsedShow.cpp, ShowPulsedList.cpp) --------
// The target last shown at a level (0 root .. 4 trace); null when none.
TreeNode LastTarget_ShowPulsed(int32_t level);
void ResetLastTarget_ShowPulsed();
// Copies the value store into the window's items.
void SyncItems_ShowPulsed();
// The solution items of a trace.
void SetSolutions_50(TreeNode trace);
// The internal (or external) solution number of the trace's counterparts in
// the last shown sweep and the sweeps after it.
void SetSolutionNumber_ShowPulsed(TreeNode trace, int32_t number, bool internal);
const Hooks_ShowPulsed& InstalledHooks_ShowPulsed();
void CreateWindowSwitch_ShowPulsed(DialogRecord& dialog, int32_t item);
