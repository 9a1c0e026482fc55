// The small services every data-file command needs: the alert that also
// writes the notebook, the guard against file access while acquiring, the
// read-only state of configuration and pool files, the version check of a
// data set's tree files, the notebook lines of name, status and free space,
// the update command, the move of old solution numbers into the traces, the
// file-dialog wrapper with its extension and replace rules, and the notebook
// that travels with the data file.
#pragma once

#include "base/BaseTypes.h"
#include "tree/DataFile.h"

#include <cstdint>

void AlertOK_FileIO(StrRef text, bool wide);
bool FileAccessAllowed_FileIO();

void SetupReadOnly_FileIO();
void PgfReadOnly_FileIO();
void ProtReadOnly_FileIO();
void OnlineReadOnly_FileIO();
void SolFileReadOnly_FileIO();

// The version word of a tree file, -1 on error (reported).
int32_t ReadVersion_FileIO(StrRef path, bool allowShort);
// path: any name of the data set; isOldFormat tells a version-8 set.
bool CheckTreeVersions_FileIO(StrRef path, bool& isOldFormat, bool writable);

void WriteFileName_FileIO(StrRef path);
void WriteFileStatus_FileIO();
void WriteFreeSpace_FileIO();

void DoUpdate_FileIO();
void FixTraceSolutions_FileIO();

// mode: 0, 2 save ("Select new "), 1, 3, 4 open ("Select existing "), higher
// open ("Select 'read-only' ").
bool DoSelectFile_64(StrVar path, StrRef prompt, StrRef extension, int32_t mode, bool noReplace,
                     bool setDefaultFolder);
bool SelectFile_FileIO(StrVar path, StrRef prompt, StrRef extension, int32_t mode, bool setDefaultFolder);
void GetFullPath_FileIO(StrVar path);

void LoadNotebook_FileIO();
void DoLoadNotebook_65(StrRef dataPath, const BundleHeader& header);
