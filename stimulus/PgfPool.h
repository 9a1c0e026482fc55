// The stimulus pool: the sequences the user works with, one stimulus tree
// kept in "PoolBuf.VX" and stored as a ".pgf" file. Loads the configured
// file at start-up and on request (the factory pool on the first start, a
// generated default pool when nothing loads), checks every loaded sequence,
// stores the pool, merges the sequences of another pool file and lists a
// sequence as text.
#pragma once

#include "stimulus/Stim.h"

// TRUE while the program starts: the very first load may use the factory pool.
extern bool LoadStartupPgf_PgfBase;
// The file chosen by the last merge; emptied when the default pool is loaded.
extern char MergeFile_PgfPool[256];

// Loads "PgfFile" with checking. A file that cannot be read or loaded leaves
// the pool as it was.
bool Load_PgfPool();
// The start-up load: the configured (or factory) pool, else a generated one.
bool LoadDefPool_PgfPool(bool preAccepted);
bool Save_PgfPool();
bool Merge_PgfPool();
bool GenDefPool_PgfPool();
TreeNode GenDefStimulus_PgfPool(Tree tree, TreeNode parent, StrRef name);
void ShowStimulation_PgfPool(TreeNode stimulation, bool toClipboard);
void Shutdown_PgfPool();

// An empty stimulus tree under the heap name, with the pool's record codec.
Tree DefineTree_PgfPool(StrRef heapName);
// Loads a pool file into tree and root (defined under bufferName) as the
// pool load does, leaving tree and root as they were unless it succeeds.
bool LoadPgfTree_PgfPool(StrRef fileName, StrRef bufferName, Tree& tree, TreeNode& root, bool interactive,
                         bool preAccepted, bool check);
