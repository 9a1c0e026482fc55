// The analysis editor's method lookup and activation over the tree in use:
// the analysis pool, or in the assigned mode the data file's own tree.
// The protocol's Analysis event, the stimulus editor and the engine find and
// select methods by name through these; the method list shows four rows.
#pragma once

#include "analysis/OnlineBase.h"
#include "base/Strings.h"
#include "stimulus/Stim.h"

#include <cstdint>

// Rows of the method list.
inline constexpr int32_t MethodRows_OnlineDialog = 4;

// The first method of `root` whose name equals `name` ignoring letter case,
// with its 1-based index; nullptr and 0 when none, for an empty name and for
// no root.
void NameToMethod_OnlineDialog(StrRef name, const AnalysisRootRecord* root, AnalysisMethodRecord*& method,
                               int32_t& index);
// Index of the named method in the tree in use; 0 when absent.
int32_t GetAnalysisIndex_31(StrRef name);
bool AnalysisFound_OnlineDialog(StrRef name);
// Makes the named method of the tree in use the active one; FALSE for an
// empty name, no active method or an unknown name.
bool SelectAnalysis_OnlineDialog(StrRef name);
// Brings method `index` into the four visible rows and selects it when the
// rows moved or `force` asks.
void ActivateAnalysis_32(int32_t index, bool force);
// An active method and a current function in the tree in use, made when
// missing; nothing without a tree in use. The current function is the one
// of the selected function row, or the first with its row selected.
void CheckMethodExists_38();
// The first sequence of the open data file that names the method for its
// analysis, ignoring case; FALSE without a data file.
bool MethodInStimTree_OnlineDialog(StrRef name, StimulationRecord*& sequence);
// New axis limits from automatic scaling; a fixed axis keeps its own.
// TRUE when the stored limit changed.
bool SetMinValue_OnlineDialog(AnalysisGraphRecord& graph, double value, bool isX);
bool SetMaxValue_OnlineDialog(AnalysisGraphRecord& graph, double value, bool isX);

// The commands between the pools, offered in the assigned mode. The selected
// series is the Replay window's target series with its sequence.
// `Assign`: the selected series' sequence names the active method.
void DoAssign_33();
// `Duplicate`: a copy of the active method under the next free name of the
// form base_n (an earlier "_n" cut off, at most 28 characters before it) in
// the tree in use, made active and named by the selected series' sequence;
// a copy already named "_n" that no other method shares is assigned as it is.
void DoDuplicate_34();
// "To Pool": the active method copied into the analysis pool under a name
// asked for; a name the pool holds may replace that method, whose place the
// copy takes. The old method goes only once the copy is made, and a
// read-only analysis is left as it is.
void DoCopyToPool_35();
// The method row and scroll offset kept in the configuration, applied once
// the analysis file is loaded: to the rows of the analysis pool in use, or
// in the assigned mode as the analysis pool's remembered method. A row past
// the pool's methods starts the list at its first method.
void ApplySavedMethodRow_OnlineDialog();
// The method row and scroll offset of the analysis pool into the
// configuration before it is stored.
void CopyMethodRowToSettings_OnlineDialog();

// The oscilloscope's cursors on the current function's bounds over the
// displayed sweep's trace of the function's Y trace: the "Oscilloscope"
// comes to the front with its cursor mode on. Bounds are locked while the
// Analysis window's bound fields cannot be edited; a locked function that
// copies no cursors then measures over its whole trace. Nothing without a
// current function, a displayed sweep or that trace.
void SetCursor_OnlineDialog();
