// Storing the open data set: while it is open for writing, every tree lives
// in a file of its own beside the ".dat" file and each acquired sweep is
// appended to those files once its samples are stored; at close the trees are
// written behind the samples and listed in the bundle header, which is the one
// write that makes the bundle valid, and only then are the separate files
// deleted. A tree that cannot be written offers another path.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>
#include <string>

// Set when an older file was backed up and opened for writing: the bundle
// made at close gets the current version text and format marker.
extern bool ConvertedOnOpen_FileIO;

bool Storing_FileIO();
void AppendSweep_FileIO(TreeNode group, TreeNode series, TreeNode sweep, bool overwrite);
// The same for a sweep still being recorded, whose records are written again
// as it grows: batch partners are told once it is finished, not every time.
void KeepSweep_FileIO(TreeNode group, TreeNode series, TreeNode sweep, bool overwrite);
// errorText: 127 characters.
bool CheckAppend_FileIO(TreeNode group, TreeNode series, StrVar errorText);
void ReplaceTrace_FileIO(TreeNode record);
bool StoreTree_FileIO(StrRef dataFileName, Tree tree, StrRef extension);
void StoreAnalysisTree_FileIO();
void CloseFiles_FileIO(bool store);

bool DoStoreTreeFiles_73(bool final);
// Writes every tree to its separate file, then resets a "DAT2" header to a
// "DAT1" header: a bundle opened for writing must be split before the first
// new sample lands where its sub-files lie, even when its pulsed tree is empty.
bool SplitBundle_FileIO();
void StoreTreeFiles_74();
// text: at least 256 characters.
void TreeError_72(StrVar text, StrRef extension, int32_t code);
void DoCloseFiles_75(bool store);
void FlushDataFile_46();
void StoreNotebook_66();

// The separate tree files of the open data set kept aside while a merge or a
// rebuild replaces them: a failure half-way puts them back.
struct TreeFileCopies_FileIO {
  std::string base;  // the data file's path without extension
  bool existed[7] = {};
};
bool KeepTreeFiles_FileIO(TreeFileCopies_FileIO& copies);
void RestoreTreeFiles_FileIO(const TreeFileCopies_FileIO& copies);
void DropTreeFiles_FileIO(const TreeFileCopies_FileIO& copies);
// A merge or rebuild stopped (machine stop, killed program) before the trees
// of its new image were stored leaves the old image (".old") beside the kept
// tree files: that pair is the data set, so it takes its names back before
// the data file at dataFileName is opened. FALSE only when it could not.
bool RecoverInterrupted_FileIO(StrRef dataFileName);
// TRUE when a stopped merge or rebuild left the evidence that
// RecoverInterrupted_FileIO acts on. Looks only; writes nothing.
bool NeedsRecovery_FileIO(StrRef dataFileName);
// A rebuild of the raw data stores the trees of the rebuilt file before the
// old image goes (called at start-up).
void InstallRebuildStore_FileIO();
