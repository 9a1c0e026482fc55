// Automatic names of new data files and export files: a name descriptor with
// bracketed terms for date, time, user, the open file's name and one counter
// is expanded, and counted up until the name is free. Also the check of typed
// file names, hidden ("$") folders and the renumbering of an empty group.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

// name (255 characters) receives the expanded name on TRUE, the reason on FALSE.
bool GetAutoName_FileIO(StrVar name, StrRef userName, StrRef descriptor, int32_t count, bool allowName,
                        bool& counterUsed, bool& tooLong);
// fullName := folder + expanded name + extension, naming no existing file
// unless noCheck; on FALSE the user has been told why.
bool MakeAutoName_FileIO(StrVar fullName, StrRef folder, StrRef extension, StrRef descriptor, bool noCheck,
                         bool allowName);
bool CheckFilename_48(StrRef path);
bool IsHidden_FileIO(StrRef path, bool honourRights);
void SetNewExpNumber_FileIO();
