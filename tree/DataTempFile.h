// The temporary data file ".tmp": a headerless file of samples, host order,
// appended from offset 0, for computed traces of a data set that is open
// read-only. It lives while the data set is open and is deleted at close; a
// trace whose samples go there carries the held-in-temporary-file flag.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// Decides where a new computed trace's samples go: TRUE with useTemp FALSE
// when the data file is writable, TRUE with useTemp TRUE once the temporary
// file is open, FALSE when it cannot be opened.
bool UseIt_DataTempFile(bool& useTemp);
bool Open_DataTempFile(StrRef dataFileName);
// The file's length, -1 when it cannot be read.
int32_t GetWritePos_DataTempFile();
void CloseAndDelete_DataTempFile();
// The name of the temporary file for a data file ("TempPath" or the data
// file's folder, the extension replaced by ".tmp"); folder empty = beside it.
void MakeName_DataTempFile(StrRef dataFileName, StrRef folder, StrVar name);
