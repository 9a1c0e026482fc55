// The remote commands that run the experiment: sequences of the stimulus
// pool listed, selected, started and deleted, protocols listed and started,
// the pool stored, the test-zuzev mode, the hardware access, the version,
// and the user interface locked while the partner is in control.
#pragma once

#include <string>
#include <string_view>

#include "tree/Tree.h"

void InitModule_QBCommProcs();

// The first sequence of the pool with exactly this name; nullptr when none.
TreeNode FindSequence_QBCommProcs(std::string_view name);

// The folders remote commands may write into: the common path, the data
// file's folder and the pool file's folder as configured when the link was
// switched on. A partner cannot make the program write anywhere else.
void RememberFolders_QBCommProcs();
bool PathAllowed_QBCommProcs(std::string_view path);

// TRUE while "DisableUserActions" holds the user interface locked.
bool UserActionsDisabled_QBCommProcs();
// Gives the user interface back (the link ended, the partner went away).
void UnlockUserActions_QBCommProcs();

void ExecuteSequence_QBCommProcs();
void SelectSequence_QBCommProcs();
void DeleteSequence_QBCommProcs();
void ExecuteProtocol_QBCommProcs();
void ListSequences_QBCommProcs();
void ListProtocols_QBCommProcs();
void SavePgfPool_QBCommProcs();
void HardwareAccess_QBCommProcs();
void SetZuzevMode_QBCommProcs();
void GetVersion_QBCommProcs();
void DisableUserActions_QBCommProcs();
void EnableUserActions_QBCommProcs();
