// The data-file commands of the File menu, the start-up file dialog, the
// Control window's store switch, protocols, remote control and the command
// line: new, open for modification, open read-only, close, information,
// byte-order conversion, new group and new experiment, and the shutdown that
// stores and closes the open data set at program end.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

bool DoNew_FileIO();
bool DoOpenModify_FileIO();
bool DoOpenReadOnly_FileIO();
void DoClose_FileIO();
void DoInfo_FileIO();
void DoConvertToPPC_FileIO();
void DoConvertToIntel_FileIO();
bool NewGroup_FileIO();
bool NewExperiment_FileIO();
bool CreateGroup_91(int32_t number, StrRef kindName);
void UpdateMenu_47();
void Shutdown_FileIO();
