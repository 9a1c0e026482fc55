// The samples of a version-8 export: a headerless ".dat" in which each sweep
// holds its first trace, the leak trace and the second trace as int16
// samples in the host's byte order, one after the other.
#pragma once

#include "base/BaseTypes.h"
#include "base/IOBytes.h"
#include "tree/Tree.h"

extern ByteFile File_DataFileV8;

bool Open_DataFileV8(StrRef name);
// Appends the sweep's samples and fills the sample fields of the version-8 sweep.
bool StoreSweepData_DataFileV8(TreeNode sweep, TreeNode sweepV8);
bool Close_DataFileV8();
