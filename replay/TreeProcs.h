// The current target of the open data file and its replay. Every change of
// target made by the rest of the program (acquisition, file handling, tree
// operations) goes through here, so that the Replay window's selection, the
// oscilloscope's statistics line and title follow it. A replay draws the
// target's sweeps in the oscilloscope trace by trace and hands each sweep to
// the online analysis, the Replay window's selection following down to its
// "Tracing" level.
//
// TreeProcs.cpp holds the selection and the replay, TreeProcsMarks.cpp the
// marks, the tree listing and the position anchors, TreeProcsEdit.cpp the
// deletion of targets and the editing of texts and labels. Main thread only:
// a replay polls the main loop, and `Replaying_TreeProcs` keeps a second one
// from starting meanwhile.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

// TRUE while a replay, a single-sweep display or an online display runs.
extern bool Replaying_TreeProcs;
// Level of the last target replay (0 root .. 4 trace).
extern int32_t ReplayLevel_TreeProcs;

// What the replay asks of the windows above it. Null fields keep the
// defaults noted.
struct Hooks_TreeProcs {
  // The Control window's running activity ("replaying"); default nothing.
  void (*startRunning)(StrRef activity);
  void (*stopRunning)();
  // The Control window's stop request; it also keeps the windows alive
  // while a replay runs. Default FALSE.
  bool (*aborted)();
  // TRUE while the Control window shows a running operation; default FALSE.
  bool (*activityRunning)();
  // The windows above that show the target follow it; default nothing.
  void (*targetShown)();
  // A target is about to be replayed whose sequence asks to tell the
  // remote partners; default nothing.
  void (*notifyPartners)();
};
// The hooks in force (for the other parts of TreeProcs).
const Hooks_TreeProcs& InstalledHooks_TreeProcs();
void InstallHooks_TreeProcs(const Hooks_TreeProcs& hooks);

// --- life cycle ------------------------------------------------------------------

void InitModules_TreeProcs();
// Makes the Replay window; FALSE when it cannot be made.
bool Initialize_TreeProcs();
void Shutdown_TreeProcs();

// --- the current target -----------------------------------------------------------

// The target's relatives (root .. trace, its stimulation and level) from
// `node`, whether or not the Replay window has laid out its view.
void Relatives_TreeProcs(TreeNode node);
// `node` becomes the target and the first node the Replay window shows;
// `clear` erases the tree view before it is drawn again.
void NewSelection_TreeProcs(TreeNode node, bool clear);
// Steps the selection right, down to the "Tracing" level.
void MoveTreeLevel_TreeProcs();
// Steps the selection back left, one step per level from `level` to "Tracing".
void MoveLeft_TreeProcs(int32_t level);
// Lets the selection follow a replay that reached `node` (level 1 group ..
// 4 trace) under `parent`.
void MoveSelection_TreeProcs(TreeNode parent, TreeNode node, int32_t level);
// Draws the Replay view again with its selection; nothing else is updated.
void ResetSelection_TreeProcs();
void UpdateTreeWindow_TreeProcs();
void ShowWindow_TreeProcs();
void BringToFront_TreeProcs();
void FileOpenedOrMerged_TreeProcs();
void FileClosed_TreeProcs();
// The Replay window's place, size and visibility into the configuration
// record (`toRecord`), as the configuration is stored.
void ScaleDialogPos_TreeProcs(bool toRecord);
// The windows that show the target: the oscilloscope's title names the
// target's series once a sweep of it was drawn. Nothing while the test
// zuzev runs.
void UpdateParameters_TreeProcs();

// --- replay ------------------------------------------------------------------------

// Replays the target: every sweep below it drawn (and analysed with
// `analyse`; `advance` counts the sweeps in the analysis' numbering). TRUE
// when the target was replayed completely; FALSE without a data file,
// without a trace below the target, on a load or draw failure, on a user
// stop and while another replay runs ("Cannot replay while replaying... ").
bool ShowAndAnalyze_TreeProcs(bool analyse, bool advance);
// The Replay window's "Show" and the Replay menu's "Show".
void ShowTarget_TreeProcs();
// A replay without counting: the oscilloscope's repaint.
bool ShowSelection_TreeProcs(bool analyse);
// One sweep drawn and analysed, for callers walking sweeps.
bool DisplaySweep_TreeProcs(TreeNode group, TreeNode series, TreeNode sweep);
// Every sweep of a series.
bool DisplaySeries_TreeProcs(TreeNode group, TreeNode series);
// The display of a sweep just acquired (its traces in memory): erased first
// unless sweeps overlay, the series' Y range widened with automatic Y
// scaling (the earlier sweeps of the series drawn again when it changed).
// The acquisition analysed the sweep already.
bool DisplayOnlineSweep_TreeProcs(TreeNode group, TreeNode series, TreeNode sweep, bool advance);

// --- marks, listing and anchors (usable by every walk over marked targets) ---------

// The pattern of "Mark All" (the Replay window's "NameString").
extern char LabelToMark_TreeProcs[32];
// Marks every node under the target whose label matches the pattern (with
// its descendants and the ancestors below the root). '*' at the start or the
// end matches any text there; letter case counts only with a '*'.
void MarkByName_TreeProcs();
// TRUE when the label matches the pattern as MarkByName_TreeProcs matches it.
bool MatchLabel_TreeProcs(StrRef pattern, StrRef label);
// TRUE when the target or one of its descendants is marked; otherwise the
// notebook says so and the answer is FALSE.
bool TargetHasMarks_TreeProcs();
// The Replay window's Copy: the whole data tree as text on the clipboard
// (the window as a picture with the option key).
void ToClipboard_TreeProcs();

// The position of a data-tree node by numbers, found again after deletions:
// level (-1 no node, 0 root .. 4 trace), the stored group, series and sweep
// counts, the trace's stored ID and the ID of the trace after it in its
// sweep (0 for the last). Fields below the level are 0.
struct TargetAnchor {
  int32_t level = -1;
  int32_t groupCount = 0;
  int32_t seriesCount = 0;
  int32_t sweepCount = 0;
  int32_t traceId = 0;
  int32_t nextTraceId = 0;
};
// FALSE (level -1) for no node.
bool TargetToAnker_TreeProcs(TreeNode node, TargetAnchor& anchor);
// TRUE when the node stands at the anchor.
bool TargetAtAnker_TreeProcs(TreeNode node, const TargetAnchor& anchor);
// The node at the anchor or, when it is gone, the node that stood before it
// on its level (the first one after it when nothing stood before); null when
// the tree holds nothing at that level.
TreeNode AnkerToTarget_TreeProcs(const TargetAnchor& anchor);

// --- deleting, texts and labels -------------------------------------------------------

// The Replay menu's "Delete": the target (with the run state's marked-only
// flag its marked traces) after the user agreed.
void DeleteIt_TreeProcs();
// The deletion itself and the new selection, without questions.
void DeleteTarget_TreeProcs();
// Edits the text of the target: root text, group text or series comment.
void TreeText_TreeProcs();
bool SetRootText_TreeProcs(TreeNode root);
bool SetGroupText_TreeProcs(TreeNode group);
bool SetSeriesComment_TreeProcs(TreeNode series);
// Edits the label of the target (groups, series, sweeps and traces).
void TreeLabel_TreeProcs();
