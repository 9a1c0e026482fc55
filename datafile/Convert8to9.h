// Conversion of version-8 data into the current trees: a version-8 stimulus
// pool alone, or a version-8 pulsed tree with its stimulus tree, becomes a
// current stimulus tree and pulsed data tree whose traces point at the old
// sample positions. The user decides about files of other versions; on
// request the old files are kept under a "_v8." name.
#pragma once

#include "base/BaseTypes.h"
#include "tree/Tree.h"

#include <cstdint>

// TRUE: convert the file. Asks with "Convert" and "Skip" unless the answer
// is clear from the version.
bool IsOldPgfVersion_Convert8to9(int32_t version, StrRef label, bool acceptOlder);
bool IsOldPulVersion_Convert8to9(int32_t version, StrRef label, bool acceptOlder);

// On FALSE the caller deletes whatever trees were handed out (non-null).
bool Pgf_Convert8to9(StrRef pgfName, Tree& stimTree, TreeNode& stimRoot, bool keepOldFiles);
bool PulAndPgf_Convert8to9(StrRef pgfName, StrRef pulName, Tree& stimTree, TreeNode& stimRoot, Tree& pulsedTree,
                           TreeNode& pulsedRoot, bool keepOldFiles);

// Fills the record-size tables of the version-8 codecs.
void InitOldModules_Convert8to9();

// Empty version-8 trees, also used by the export; null with Error_Tree set.
Tree DefinePulsedTreeV8_Convert8to9();
Tree DefineStimTreeV8_Convert8to9();

// The name under which an old file is kept: "Cell1.pgf" gives "Cell1_v8.pgf".
void KeptName_Convert8to9(StrRef name, StrVar kept);
