// Removing groups, series, sweeps and traces from the open data set: samples
// in memory are released, containers that become empty go too, the series'
// stimulation and method block go with it and the indices later series hold
// into those stores shift down, and the tree files are brought up to date.
// Also the emptiness test of the pulsed tree and deleting a data set's files.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

bool PulsedTreeIsEmpty_FileIO();
// Nothing worth keeping: no stored series and no markers.
bool DataSetIsEmpty_FileIO();
bool Remove_FileIO(TreeNode target, bool keepGroup, bool flush);
bool RemoveSweep_FileIO(TreeNode root, TreeNode& group, TreeNode& series, TreeNode& sweep, TreeNode& stimulation,
                        bool keepGroup);
void RemoveNonStored_FileIO(TreeNode group, bool& changed, bool keepGroup);

void DeleteFile_67(StrRef path, StrRef extension);
void DeleteAllTreeFiles_68(StrRef path);
void DeleteAllFiles_69(StrRef path, bool withDataFile);
