// The analysis pool and its methods and functions: the record defaults and
// the consistency repairs every editor calls; the pool operations (methods
// new, copied, moved, renamed, deleted, selected; functions new, copied,
// moved, deleted, with their references kept right); function labels and the
// equation check; loading, saving and merging ".onl" files; the per-amplifier
// expansion of methods. Everything works on the globals of OnlineBase.
#pragma once

#include "analysis/OnlineBase.h"
#include "base/BaseTypes.h"

#include <cstdint>
#include <string>

// --- defaults and repairs ---------------------------------------------------------

void FillDefaultRoot_OnlineProcs(AnalysisRootRecord* root);
// root: the root under which method was just created (its child count names it).
void FillDefaultMethod_OnlineProcs(AnalysisRootRecord* root, AnalysisMethodRecord* method);
void InitScalingRecord_92(AxisScalingRecord& scaling);
void FillDefaultFunction_OnlineProcs(AnalysisFunctionRecord* function, int32_t kind);
// Forces the fields a kind does not use to neutral values, then repairs operands.
void CheckFunction_OnlineProcs(AnalysisFunctionRecord* function);
void CheckOperands_OnlineProcs(AnalysisFunctionRecord* function);
// The user's functions: all with one amplifier, else the leading stored ones.
int32_t GetVisibleFunctions_67(const AnalysisMethodRecord* method);
void InitVariables_OnlineProcs();

// An empty analysis tree under the heap name, with the ".onl" record codec.
Tree DefineTree_OnlineProcs(StrRef heapName);

// --- the pool -------------------------------------------------------------------

// Resets the module and registers the analysis record codec for the copy of
// the methods that every data file carries.
void InitModule_OnlineProcs();

bool AllocateOnline_93();
void InitAnalyses_94();
void Shutdown_OnlineProcs();

// --- methods --------------------------------------------------------------------

void DoNewOnline_OnlineProcs();
void DoCopyOnline_OnlineProcs();
bool CreateOnline_112(bool copy);
void TruncateMethod_72(AnalysisMethodRecord* method);
void DoMoveOnline_OnlineProcs();
void DoDeleteOnline_OnlineProcs();
// The "Name" field was edited to text.
void DoNameOnline_OnlineProcs(StrRef text);
bool UniqueName_97(StrVar name, AnalysisRootRecord* root, AnalysisMethodRecord* self, bool ask);
bool NameIsUnique_OnlineProcs(StrRef name, const AnalysisRootRecord* root, const AnalysisMethodRecord* self);
// Stimulation records of the open data file that name a method (mode 2).
bool RenameInStimTree_100(StrRef oldName, StrRef newName);
bool RemoveRefrencesInStimTree_104(StrRef name);
// A click on method row 1..4: selects its method or creates one.
void DoSetOnlinePool_OnlineProcs(int32_t row);
void DoBeginOnlineScroll_OnlineProcs();
void DoLeftOnlineScroll_OnlineProcs();
void DoRightOnlineScroll_OnlineProcs();
void DoEndOnlineScroll_OnlineProcs();
void SetOnline_OnlineProcs();
// mode: 0 page up, 1 page down, 2 first, 3 last, 4 new method, 5 keep.
void ScrollOnline_113(int32_t mode);
void SwitchMethod_96(AnalysisMethodRecord* method);
void SetOnlinePool_OnlineProcs(bool update);
void ReInitialize_99(bool update);
// The list scrolling shared by the method and function lists.
void DoScroll_OnlineProcs(int32_t& row, int32_t& offset, int32_t entries, int32_t rows, int32_t step, int32_t mode);

// --- functions ------------------------------------------------------------------

void DoNewFunction_OnlineProcs();
// A click on function row 1..4: selects its function, or creates one on an empty row.
void DoSetActiveFunction_OnlineProcs(int32_t row);
bool DoAllocateFunction_91(AnalysisFunctionRecord*& function, int32_t position);
void DoCopyFunction_OnlineProcs();
void DoDeleteFunction_OnlineProcs();
void DoMoveFunction_OnlineProcs();
// A reference equal to a becomes p; those between move one step to close the gap.
int16_t FixupEntryIndex_108(int32_t reference, int32_t a, int32_t p);
void ScrollFunction_105(int32_t mode);
void DoBeginFunctionScroll_OnlineProcs();
void DoLeftFunctionScroll_OnlineProcs();
void DoRightFunctionScroll_OnlineProcs();
void DoEndFunctionScroll_OnlineProcs();
// After the current function's kind was chosen; `accepted` (the chooser
// ended) also switches off the active graph's entries the kind no longer fits.
void ReturnFromFunctionKind_OnlineProcs(bool accepted);
void CheckDoFit_OnlineProcs();

// The label of function number of the current method, as every list shows it.
std::string GenerateFunctionLabel_OnlineProcs(int32_t number, bool storedOnly);
// Parses the current function's equation; show: report the value or the error.
bool CheckParserText_OnlineProcs(bool show);

// --- files ----------------------------------------------------------------------

bool Load_OnlineProcs(bool withDialog);
// The start-up load: the file a load without the dialog reads; when it does
// not exist, the default pool stays without a word in the notebook.
bool LoadAtStart_OnlineProcs();
void DoLoad_OnlineProcs();
bool Save_OnlineProcs();
void DoSave_OnlineProcs();
void DoMerge_OnlineProcs();
void FixOnlineTree_103(AnalysisRootRecord* root);
void FixScaling_102(AxisScalingRecord& scaling);
// The merge file remembered between merges; emptied by InitVariables_OnlineProcs.
extern char MergeFile_OnlineProcs[256];

// --- per-amplifier expansion -------------------------------------------------------

void Expand_OnlineProcs();
void ExpandMethod_73(AnalysisMethodRecord* method);
void CloneFunction_70(const AnalysisFunctionRecord& source, AnalysisFunctionRecord* target, int32_t j, int32_t n);
void CloneGraphs_71(AnalysisMethodRecord* method, int32_t n);
void FixupTraceEquation_69(AnalysisFunctionRecord& function, int32_t j, int32_t n);
// Rewrites the index after the first key (any case) to value or index + value.
bool FindAndFixup_68(char* text, int32_t size, const char* key, int32_t value, bool relative);
void Collapse_OnlineProcs();
