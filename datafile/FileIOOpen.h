// Opening and creating data sets: the name is chosen (dialog, automatic name
// or the configured path), the open data set is stored and closed, the ".dat"
// file is opened new, for modification or read-only, every tree is loaded
// from its bundle slot or its separate file, older data is repaired, and a
// bundle opened for writing is split before any sample is written.
#pragma once

#include "base/BaseTypes.h"
#include "tree/DataFile.h"
#include "tree/Tree.h"
#include "tree/TreeTools.h"

#include <cstdint>

// Modes: 2 new, 3 and 4 modify, 5 (and any other) read-only.
bool OpenFiles_FileIO(bool skipAccessCheck, bool interactive, uint8_t mode, bool mayStoreAnalysis);

bool GetFilename_88(bool interactive, uint8_t mode, StrVar name, bool& isNew, bool& writable);
bool DoOpenFiles_89(StrVar name, bool isNew, bool writable, bool mayStoreAnalysis);
bool OpenDataFile_86(StrVar name, BundleHeader& header, bool isNew, bool writable);
bool OpenTreeFiles_84(StrVar name, const BundleHeader& header, bool writable, bool inBundle, bool oldVersion);
bool BackupFile_79();
bool CreateTrees_71();
void ResetTreeWindow_70();
bool DoAutoName_55(StrVar name);

// A tree of the given codec on its own heap; null (Error_Tree set) when the
// codec is missing or the definition fails. The stimulus, analysis-plot and
// solution codecs are registered with the tree tools by their owners.
Tree DefineCodec_FileIO(const TreeCodec_TreeTools* codec, StrRef heapName);
